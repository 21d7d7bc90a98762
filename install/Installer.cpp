/*
 * Keeps the registry "installed.json" in the data folder, an object keyed by product id whose
 * entries hold "paths", "version" and "launch". It combines that registry with folder scans to
 * report and relocate products. Every read-modify-write of the registry happens with the
 * re-entrant lock held. relocateInstalled takes its snapshot under the lock, moves files without
 * it, then reloads the registry under the lock before writing. detectInstalled trusts recorded
 * items only while they still exist on disk.
 */
#include "install/Installer.h"

#include "install/FileOperations.h"
#include "platform/JsonFile.h"

namespace t0rv4
{
namespace
{
juce::var entryFor (const juce::var& registry, const juce::String& productId)
{
    // An empty id cannot form a property identifier, so it yields a void entry. Every property
    // read on that entry is then void too.
    if (productId.isEmpty ())
        return {};
    return registry.getProperty (juce::Identifier (productId), {});
}

juce::String oldCopyRemains (const juce::File& oldCopy)
{
    // Returned only when every move succeeded but a source could not be deleted afterwards.
    return "Moved, but an old copy is still in " + oldCopy.getParentDirectory ().getFullPathName ()
        + " (the permission not given?) - your DAW sees it twice. Delete it there.";
}
} // namespace

Installer::Installer (const juce::String& dataFolder, const InstallPaths& installFolders,
    const juce::String& projectsFolder, const juce::String& storageFolder)
    : dataDir (dataFolder)
    , projectsDir (projectsFolder)
    , storageDir (storageFolder)
    , folders (installFolders)
{
    // relocateInstalled makes the same call again, with a copy of the folders taken under the
    // lock.
    setCurrentInstallFolders (folders);
}

juce::StringArray Installer::foldersToScan (FolderKind kind) const
{
    return t0rv4::foldersToScan (folders, kind);
}

//==============================================================================
bool Installer::needsRelocation (const CatalogProduct& product)
{
    const juce::ScopedLock sl (lock);
    const auto entry = entryFor (loadInstalled (), product.id);
    // True as soon as one recorded item exists and relocationTarget names a folder for it. Missing
    // items never force a relocation.
    if (const auto* paths = entry.getProperty ("paths", {}).getArray ())
        for (auto& path : *paths)
            if (const auto item = fileFromPath (path.toString ());
                item != juce::File () && item.exists () && relocationTarget (folders, path.toString ()).isNotEmpty ())
                return true;
    return false;
}

juce::String Installer::relocateInstalled (const CatalogProduct& product)
{
    InstallPaths folderCopy;
    juce::var recordedPaths;
    {
        const juce::ScopedLock sl (lock);
        folderCopy = folders;
        recordedPaths = entryFor (loadInstalled (), product.id).getProperty ("paths", {});
    }
    setCurrentInstallFolders (folderCopy);
    if (!recordedPaths.isArray ())
        return {};

    juce::Array<juce::var> newPaths;
    juce::String failure;
    juce::File oldCopy;
    for (auto& recorded : *recordedPaths.getArray ())
    {
        const auto path = recorded.toString ();
        const auto item = fileFromPath (path);
        const auto target = relocationTarget (folderCopy, path);
        const auto destination = safeChildFile (fileFromPath (target), item.getFileName ());
        // After the first failure, later items are kept at their old paths untouched. So are items
        // that are gone or have no destination.
        if (failure.isNotEmpty () || item == juce::File () || !item.exists () || destination == juce::File ())
        {
            newPaths.add (path);
            continue;
        }

        // A non-empty sentence from placeItem means this item stayed put. Its old path is kept and
        // the sentence is what the call returns.
        if (const auto sentence = placeItem (item, destination); sentence.isNotEmpty ())
        {
            newPaths.add (path);
            failure = sentence;
            continue;
        }

        // An elevated copy leaves the source behind; a copy that stays would show twice.
        if ((item.exists () || item.isSymbolicLink ()) && !deleteItem (item))
            oldCopy = item;
        newPaths.add (destination.getFullPathName ());
    }

    {
        const juce::ScopedLock sl (lock);
        auto registry = loadInstalled ();
        if (auto* entry = entryFor (registry, product.id).getDynamicObject ())
            entry->setProperty ("paths", newPaths);
        saveInstalled (registry);
    }

    // A move failure takes precedence over the leftover-copy warning.
    if (failure.isNotEmpty ())
        return failure;
    return oldCopy != juce::File () ? oldCopyRemains (oldCopy) : juce::String ();
}

//==============================================================================
juce::File Installer::installedFile () const
{
    const auto folder = fileFromPath (dataDir);
    // An empty data folder gives no file. Loading then yields an empty registry and saving fails.
    return folder == juce::File () ? juce::File () : folder.getChildFile ("installed.json");
}

juce::var Installer::loadInstalled () const
{
    return readJsonObject (installedFile ());
}

bool Installer::saveInstalled (const juce::var& registry) const
{
    return writeJsonFile (installedFile (), registry, true);
}

InstalledState Installer::detectInstalled (const CatalogProduct& product)
{
    InstalledState state;

    // Projects are found only at their expected file path, without the registry or the lock. That
    // file is both the path and what START opens.
    if (product.kind == "project")
    {
        if (const auto file = fileFromPath (projectFilePath (product)); file.existsAsFile ())
        {
            state.launch = file.getFullPathName ();
            state.paths.add (state.launch);
        }
        return state;
    }

    const juce::ScopedLock sl (lock);

    const auto entry = entryFor (loadInstalled (), product.id);
    if (const auto* recorded = entry.getProperty ("paths", {}).getArray ())
        for (auto& path : *recorded)
            if (const auto item = fileFromPath (path.toString ()); item != juce::File () && item.exists ())
                state.paths.add (path.toString ());

    // Version and launch come from the registry only while at least one recorded item still
    // exists. A stale entry contributes nothing.
    if (!state.paths.isEmpty ())
    {
        state.version = entry.getProperty ("version", {}).toString ();
        if (const auto launch = fileFromPath (entry.getProperty ("launch", {}).toString ());
            launch != juce::File () && launch.exists ())
            state.launch = launch.getFullPathName ();
    }

    const auto keys = productNameKeys (product);
    auto alreadyListed = [&state] (const juce::String& bundle)
    {
        for (auto& path : state.paths)
            if (samePath (fileFromPath (path), juce::File (bundle)))
                return true;
        return false;
    };

    for (auto kind : folders.kindsWithFolder ())
        for (auto& folder : foldersToScan (kind))
            for (auto& bundle : findBundles (fileFromPath (folder), extensionForKind (kind)))
            {
                const juce::File file (bundle);
                // The cheap name and duplicate tests come first. Reading metadata from disk only
                // happens for bundles that pass them.
                if (!keys.contains (normaliseProductName (file.getFileNameWithoutExtension ()), false)
                    || alreadyListed (bundle) || !isMakerBundle (readBundleMetadata (file)))
                    continue;

                state.paths.add (bundle);
                // The first maker bundle found gives the version only when the registry gave none.
                if (state.version.isEmpty ())
                    state.version = bundleVersion (file);
            }
    return state;
}

void Installer::migrateInstalledIds (const std::vector<CatalogProduct>& products)
{
    const juce::ScopedLock sl (lock);
    auto registry = loadInstalled ();
    auto* entries = registry.getDynamicObject ();
    if (entries == nullptr)
        return;

    bool moved = false;
    for (auto& product : products)
    {
        if (product.id.isEmpty ())
            continue;
        const juce::Identifier current (product.id);
        for (auto& formerId : product.formerIds)
        {
            // An entry moves only when the current id is free and the former id exists. With
            // several former ids, the first one present wins and the rest stay.
            if (formerId.isEmpty () || entries->hasProperty (current) || !entries->hasProperty (formerId))
                continue;
            entries->setProperty (current, entries->getProperty (formerId));
            entries->removeProperty (formerId);
            moved = true;
        }
    }

    // The file is rewritten only when an entry actually moved.
    if (moved)
        saveInstalled (registry);
}

juce::String Installer::projectFilePath (const CatalogProduct& product) const
{
    const auto name = product.downloadFor (platformKey).fileName;
    // The name must end in ".zdp", survive legal-name cleaning unchanged and carry no separator or
    // colon. Example: "song.zdp" is accepted, while "../song.zdp" is refused for its slash.
    if (projectsDir.isEmpty () || !name.endsWithIgnoreCase (".zdp") || juce::File::createLegalFileName (name) != name
        || name.containsAnyOf ("/\\:"))
        return {};
    const auto file = safeChildFile (fileFromPath (projectsDir), name);
    return file == juce::File () ? juce::String () : file.getFullPathName ();
}
} // namespace t0rv4
