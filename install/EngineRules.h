#pragma once

#include "catalog/Catalog.h"
#include "install/InstallPaths.h"
#include "web/Transfers.h"

// Rules the install and removal workers share.
namespace t0rv4
{
/** Whether the item lies below one of the folders the installer manages: the
    folders of the kinds, the scan folders, the applications folder and, for a
    theme, the shared themes folder. "installed.json" can be edited by the user,
    so a recorded path elsewhere is never deleted. */
bool isManagedItem (const juce::File& item, const InstallPaths&, const juce::String& productKind);

/** Whether the item is named like a plug-in bundle or file of some kind. */
bool isPluginItem (const juce::File& item);

/** The paths an entry of "installed.json" records. */
juce::StringArray recordedPaths (const juce::var& entry);

/** Whether one of the paths names the item. */
bool containsPath (const juce::StringArray& paths, const juce::File& item);

/** Whether a removal may go ahead: everything installed now was listed in the
    confirmation (items listed but gone since do not matter). */
bool onlyListedPaths (const juce::StringArray& installedNow, const juce::StringArray& listed);

/** Whether the registry records the item for a product other than productId. */
bool recordedForAnotherProduct (const juce::var& registry, const juce::String& productId, const juce::File& item);

/** A package without a checksum is taken only from https, or from a local file
    when the user named the source (local allowed). */
bool mayInstallUnchecked (const juce::String& address, LocalSource);

/** Creates the folder when missing; false when the program cannot write into it. */
bool writableFolder (const juce::File& folder);

/** The sentence for a catalogue name that cannot be used as a file name here. */
juce::String unusableName (const CatalogProduct&);

/** The sentence for a package without a checksum that may not be installed. */
extern const juce::String invalidChecksum;
} // namespace t0rv4
