#include "install/EngineRules.h"
#include "install/FileOperations.h"
#include "install/Installer.h"

namespace t0rv4
{
namespace
{
// A failed item the one elevated deletion may take: a bundle of a kind in one of
// that kind's folders (or below it) that the program cannot write.
bool forElevatedDeletion (const juce::File& item, const InstallPaths& paths)
{
    if (canWriteTo (item.getParentDirectory ()))
        return false;
    for (auto kind : paths.kindsWithFolderAndApps ())
    {
        const auto extension = extensionForKind (kind);
        if (extension.isEmpty () || !item.getFileName ().endsWithIgnoreCase (extension))
            continue;
        for (auto& path : foldersToScan (paths, kind))
            if (const auto folder = fileFromPath (path);
                folder != juce::File () && (samePath (item.getParentDirectory (), folder) || item.isAChildOf (folder)))
                return true;
    }
    return false;
}

const juce::String projectRemoval { "Manage project files in your project folder." };
} // namespace

juce::String Installer::uninstall (const CatalogProduct& product)
{
    if (product.kind == "project")
        return projectRemoval;
    return removeInstalled (product, detectInstalled (product));
}

std::optional<juce::String> Installer::uninstallListed (const CatalogProduct& product, const juce::StringArray& listed)
{
    if (product.kind == "project")
        return projectRemoval;
    // Deletes from the same detection it checked, so a folder changed meanwhile cannot
    // add an item the user never saw.
    const auto installed = detectInstalled (product);
    if (!onlyListedPaths (installed.paths, listed))
        return std::nullopt;
    return removeInstalled (product, installed);
}

juce::String Installer::removeInstalled (const CatalogProduct& product, const InstalledState& installed)
{
    InstallPaths paths;
    {
        const juce::ScopedLock sl (lock);
        paths = folders;
    }
    // Rights are asked for only inside the folders this operation works in.
    setCurrentInstallFolders (paths);

    juce::StringArray failed;
    for (auto& path : installed.paths)
    {
        const auto item = fileFromPath (path);
        if (item == juce::File () || !(item.exists () || item.isSymbolicLink ()))
            continue;
        // "installed.json" can be edited by the user: nothing outside our folders is deleted.
        if (!isManagedItem (item, paths, product.kind))
            continue;
        if (!deleteItem (item))
            failed.add (item.getFullPathName ());
    }

    juce::StringArray chosen;
    for (auto& path : failed)
        if (forElevatedDeletion (juce::File (path), paths))
            chosen.add (path);

    juce::String elevatedSentence;
    if (!chosen.isEmpty ())
    {
        elevatedSentence = deletePathsElevated (chosen);
        for (auto& path : chosen)
            if (path.isEmpty () || !(juce::File (path).exists () || juce::File (path).isSymbolicLink ()))
                failed.removeString (path);
    }

    {
        const juce::ScopedLock sl (lock);
        auto registry = loadInstalled ();
        if (product.id.isNotEmpty ())
            registry.getDynamicObject ()->removeProperty (product.id);
        saveInstalled (registry);
    }

    if (failed.isEmpty ())
        return {};

    const juce::File first (failed[0]);
    const auto parent = first.getParentDirectory ();
    if (canWriteTo (parent))
        return "Could not delete " + failed.joinIntoString (", ") + "." + " Is a DAW open that uses it? Close it and try again.";

    auto sentence = "Not removed: " + first.getFileName () + " is in " + parent.getFullPathName ()
        + ", a folder for all users, and the permission to change it was not given";
    if (elevatedSentence.isNotEmpty ())
        sentence << " (" << elevatedSentence.getLastCharacters (120) << ")";
    return sentence + ". Try again and allow it, or delete it there by hand.";
}
} // namespace t0rv4
