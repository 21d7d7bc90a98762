#pragma once

#include "catalog/Catalog.h"

#include <utility>
#include <vector>

// What is installed of a product: the record kept in "installed.json" and the
// maker's bundles found in the plug-in folders by name and metadata.
namespace t0rv4
{
/** The installed state of one product. */
struct InstalledState
{
    juce::String version; // empty when neither the registry nor the metadata tells
    juce::StringArray paths; // the installed items that exist now
    juce::String launch; // what START opens: a program file or a project file
};

/** The maker's names, held as data: former names of renamed products, the one pair
    of name forms that differ only in how an umlaut is written, and the words by
    which a bundle's metadata names the maker or its sister brand. */
struct MakerNames
{
    std::vector<std::pair<juce::String, juce::String>> formerNames; // current name, former name
    std::pair<juce::String, juce::String> umlautPair; // two-letter form, folded form
    juce::StringArray makerWords;
};

const MakerNames& makerNames ();

/** Umlauts folded to their base letter, letters in upper case, then only A-Z and
    0-9 kept. */
juce::String normaliseProductName (const juce::String& name);

/** The normal forms under which a product's bundles may be named. */
juce::StringArray productNameKeys (const CatalogProduct&);

/** Full paths of the bundles with the extension in the folder, at most three
    levels below it; symbolic links and junctions are not followed. */
juce::StringArray findBundles (const juce::File& folder, const juce::String& extension, int depth = 0);

/** The bundle's metadata files as one text; empty for a bundle that is a file. */
juce::String readBundleMetadata (const juce::File& bundle);

/** Whether the metadata names the maker or its sister brand. */
bool isMakerBundle (const juce::String& metadata);

/** The version a metadata text gives ("Version" key, else the bundle's short
    version string); empty when it gives none shorter than 24 characters. */
juce::String versionFromMetadata (const juce::String& metadata);

/** versionFromMetadata of the bundle's metadata, read anew. */
juce::String bundleVersion (const juce::File& bundle);
} // namespace t0rv4
