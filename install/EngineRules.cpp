/*
 * Implements the shared install and removal rules as free functions over files, the registry read
 * from "installed.json" and catalogue entries. Recorded paths are strings and are turned into
 * files through fileFromPath, so an empty, "~" or relative path becomes an empty File and matches
 * no item. recordedPaths and containsPath are the building blocks that recordedForAnotherProduct
 * uses, so a removal can skip an item that another product's entry also records.
 */
#include "install/EngineRules.h"

#include "install/FileOperations.h"
#include "install/Installer.h"

#include <algorithm>

namespace t0rv4
{
const juce::String invalidChecksum ("The server provided an invalid SHA-256 checksum.");

bool isManagedItem (const juce::File& item, const InstallPaths& paths, const juce::String& productKind)
{
    // The managed list combines the scan folders, the folders to scan for each kind that has its
    // own folder (applications included) and the applications folder itself.
    juce::StringArray managed (paths.scanFolders);
    for (auto kind : paths.kindsWithFolderAndApps ())
        managed.addArray (foldersToScan (paths, kind));
    managed.add (paths.apps);

    for (auto& folder : managed)
        if (const auto file = fileFromPath (folder); file != juce::File () && item.isAChildOf (file))
            return true;
    // The shared themes folder counts only when the product is a theme.
    return productKind == "theme" && item.isAChildOf (sharedThemesFolder ());
}

bool isPluginItem (const juce::File& item)
{
    for (auto kind : { FolderKind::VST3, FolderKind::AU, FolderKind::LV2, FolderKind::CLAP, FolderKind::STUDIO })
        if (item.getFileName ().endsWithIgnoreCase (extensionForKind (kind)))
            return true;
    return false;
}

juce::StringArray recordedPaths (const juce::var& entry)
{
    juce::StringArray paths;
    if (const auto* recorded = entry.getProperty ("paths", {}).getArray ())
        for (auto& path : *recorded)
            paths.add (path.toString ());
    return paths;
}

bool containsPath (const juce::StringArray& paths, const juce::File& item)
{
    for (auto& path : paths)
        if (samePath (fileFromPath (path), item))
            return true;
    return false;
}

bool onlyListedPaths (const juce::StringArray& installedNow, const juce::StringArray& listed)
{
    const auto isListed = [&listed] (const juce::String& path)
    {
        return std::any_of (listed.begin (), listed.end (),
            [&path] (const juce::String& c)
            {
                const auto file = fileFromPath (c);
                // A listed path matches either as identical text or, when it is absolute, as the
                // same file.
                return c == path || (file != juce::File () && samePath (file, fileFromPath (path)));
            });
    };
    // all_of over an empty list is true, so a product with nothing installed now may always be
    // removed.
    return std::all_of (installedNow.begin (), installedNow.end (), isListed);
}

bool recordedForAnotherProduct (const juce::var& registry, const juce::String& productId, const juce::File& item)
{
    // A registry that is not an object records nothing, so the answer is false; the product's own
    // entry is skipped by its name.
    if (auto* entries = registry.getDynamicObject ())
        for (auto& product : entries->getProperties ())
            if (product.name.toString () != productId)
                if (containsPath (recordedPaths (product.value), item))
                    return true;
    return false;
}

bool mayInstallUnchecked (const juce::String& address, LocalSource local)
{
    if (address.startsWithIgnoreCase ("https://"))
        return true;
    // Without https, only a local path passes, and only when local sources are allowed.
    return local == LocalSource::allowed && !Transfers::isWebAddress (address);
}

bool writableFolder (const juce::File& folder)
{
    // createDirectory also succeeds for an existing folder; canWriteTo then writes and removes a
    // probe file to prove the rights.
    return folder != juce::File () && folder.createDirectory ().wasOk () && canWriteTo (folder);
}

juce::String unusableName (const CatalogProduct& product)
{
    return product.name + " cannot be installed: the catalogue gives it a name that cannot be used as a file name.";
}
} // namespace t0rv4
