/*
 * Helpers shared by the installer tests. EngineFolders builds an installer whose data, plug-in,
 * application, project and storage folders all sit under one temporary folder, and it can read
 * back or seed the installer's registry of installed products. ProgressLog keeps every progress
 * call it receives and lets a test decide, call by call, whether the work goes on. The free
 * functions build catalog products for the running platform and list a folder's entries in a
 * stable order.
 */
#pragma once

#include "install/Installer.h"
#include "platform/Digest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// An installer with its own data, plug-in, application, project and storage
// folders in a temporary folder, and a record of the progress it reports.
namespace t0rv4::test
{
struct EngineFolders
{
    TempFolder temp;
    // Kept equal to the installer's folders: it is filled before the installer is made, and
    // setVst3Folder copies the installer's folders back into it.
    InstallPaths paths;
    std::unique_ptr<Installer> installer;

    EngineFolders ()
    {
        paths.vst3 = temp.child ("VST3").getFullPathName ();
        paths.clap = temp.child ("CLAP").getFullPathName ();
        paths.studio = temp.child ("Studio").getFullPathName ();
        paths.apps = temp.child ("Apps").getFullPathName ();
        // The data folder is the one whose "downloads" subfolder workFolderLeft inspects.
        installer = makeInstaller (temp.child ("data").getFullPathName (), paths,
            temp.child ("Projects").getFullPathName (), temp.child ("Storage").getFullPathName ());
    }

    // Gives a void var when the registry has no entry for the product, so callers can test for
    // that directly.
    juce::var record (const juce::String& productId) const
    {
        return installer->loadInstalled ().getProperty (juce::Identifier (productId), {});
    }

    // Gives an empty list when the product is absent or its entry has no "paths" array, so a
    // missing record and an empty record read the same.
    juce::StringArray recorded (const juce::String& productId) const
    {
        juce::StringArray paths;
        const auto entry = record (productId);
        if (const auto* list = entry.getProperty ("paths", {}).getArray ())
            for (auto& path : *list)
                paths.add (path.toString ());
        return paths;
    }

    /** Records the product in "installed.json" with these paths, as an earlier install would. */
    void registerPaths (const juce::String& productId, const juce::StringArray& paths) const
    {
        // Loads the whole registry, adds or overwrites one entry and saves it back, so entries for
        // other products are kept.
        auto registry = installer->loadInstalled ();
        auto* entry = new juce::DynamicObject ();
        entry->setProperty ("version", "0.9.0");
        entry->setProperty ("paths", paths);
        registry.getDynamicObject ()->setProperty (productId, juce::var (entry));
        installer->saveInstalled (registry);
    }

    void setVst3Folder (const juce::File& folder)
    {
        // Takes the installer's lock so the change does not race with work that reads the folders
        // on another thread.
        const juce::ScopedLock sl (installer->lock);
        installer->folders.vst3 = folder.getFullPathName ();
        paths = installer->folders;
    }

    // True only when the downloads folder under the data folder still holds at least one file or
    // folder.
    bool workFolderLeft () const { return temp.child ("data/downloads").getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0; }
};

struct ProgressLog
{
    std::vector<std::pair<double, juce::String>> steps;
    // Always returns true by default; a test can replace it to return false at a chosen step, and
    // that result is what the installer gets back from the callback.
    std::function<bool (double, const juce::String&)> goOn = [] (double, const juce::String&) { return true; };

    // The lambda captures this, so the log must outlive every use of the returned callback.
    ProgressCallback callback ()
    {
        return [this] (double fraction, const juce::String& text)
        {
            steps.emplace_back (fraction, text);
            return goOn (fraction, text);
        };
    }

    // Compares the fraction with exact equality, so a test must pass the very value the installer
    // reported, such as 0.5 rather than a recomputed sum.
    bool reported (double fraction, const juce::String& text) const
    {
        for (auto& step : steps)
            if (step.first == fraction && step.second == text)
                return true;
        return false;
    }
};

inline CatalogProduct makeProduct (const juce::String& id, const juce::String& name, const juce::String& kind,
    const juce::String& url, const juce::String& fileName, const juce::String& sha256,
    const juce::String& version = "1.0.0")
{
    CatalogProduct product;
    product.id = id;
    product.name = name;
    product.kind = kind;
    product.latestVersion = version;
    // Only the running platform's entry is filled, so the product has no download for any other
    // platform.
    product.platformDownloads[platformKey] = { fileName, url, sha256 };
    return product;
}

/** A product whose download is a local package file. */
inline CatalogProduct localProduct (const juce::String& id, const juce::String& name, const juce::String& kind,
    const juce::File& package, const juce::String& version = "1.0.0")
{
    // The hash is taken from the package as it is now, so the file must exist and keep its
    // contents until the install reads it.
    return makeProduct (id, name, kind, package.getFullPathName (), package.getFileName (),
        platform::sha256OfFile (package), version);
}

inline juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    // Lists one level only and does not follow symbolic links.
    for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (child.getFileName ());
    // Sorts case-sensitively, so names that differ only in case keep a fixed order.
    names.sort (false);
    return names;
}
} // namespace t0rv4::test
