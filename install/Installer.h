#pragma once

#include "catalog/Catalog.h"
#include "install/Archive.h"
#include "install/InstallPaths.h"
#include "install/InstalledProducts.h"
#include "web/Transfers.h"

#include <memory>
#include <optional>
#include <vector>

namespace t0rv4
{
/** The install manager: installs, removes, relocates and detects the catalogue's
    products. Its lock is re-entrant: it guards the folders and every
    read-modify-write of "installed.json". */
class Installer
{
public:
    Installer (const juce::String& dataFolder, const InstallPaths& installFolders, const juce::String& projectsFolder,
        const juce::String& storageFolder);

    juce::String dataDir;
    juce::String projectsDir;
    juce::String storageDir;
    InstallPaths folders;
    juce::CriticalSection lock;

    //==============================================================================
    /** The folders that detection and removal search for a kind. The caller holds
        the lock or owns the only copy. */
    juce::StringArray foldersToScan (FolderKind) const;

    /** Whether a recorded item of the product lies in a folder it must move out of. */
    bool needsRelocation (const CatalogProduct&);

    /** Moves the product's recorded items out of legacy folders and rewrites its
        recorded paths; empty on success, else a sentence for the user. */
    juce::String relocateInstalled (const CatalogProduct&);

    //==============================================================================
    /** "installed.json" in the data folder. */
    juce::File installedFile () const;

    /** The registry as an object; an empty one when there is none. The caller holds the lock. */
    juce::var loadInstalled () const;

    /** Writes the registry; false when the file stayed as it was. The caller holds the lock. */
    bool saveInstalled (const juce::var& registry) const;

    /** What is installed of the product: recorded items that exist, then the maker's
        bundles found under the product's names in the scanned folders. */
    InstalledState detectInstalled (const CatalogProduct&);

    /** Moves registry entries recorded under a former product id to the current id. */
    void migrateInstalledIds (const std::vector<CatalogProduct>& products);

    /** Where a project product's file lies in the project folder; empty when its
        download names no usable ".zdp" file. */
    juce::String projectFilePath (const CatalogProduct&) const;

    //==============================================================================
    /** Downloads, checks, unpacks and places the product, removes copies an earlier
        install left elsewhere and records it. Empty on success, "Stopped" when the
        callback asked to stop, else one sentence. A package without a checksum is
        taken only from https, or from a local file when local is allowed. */
    juce::String install (const CatalogProduct&, ProgressCallback, LocalSource local = LocalSource::refused);

    /** Deletes what is installed of the product and forgets it; empty when
        everything is gone, else one sentence. */
    juce::String uninstall (const CatalogProduct&);

    /** The same after a confirmation that listed these paths: when detection now
        finds an item the list does not hold, nothing is deleted and nothing returned. */
    std::optional<juce::String> uninstallListed (const CatalogProduct&, const juce::StringArray& listed);

    /** Downloads a project product's file into the project folder, never over an
        existing file, and gives the storage folder a copy. Empty on success,
        "Stopped" when the callback asked to stop, else one sentence. */
    juce::String installProject (const CatalogProduct&, ProgressCallback, LocalSource local = LocalSource::refused);

private:
    juce::String removeInstalled (const CatalogProduct&, const InstalledState&);

    /** The theme branch of install, once the package is downloaded and checked;
        checked is false when the package came without a checksum. */
    juce::String installTheme (const CatalogProduct&, const juce::File& package, bool checked, const ProgressCallback&);

    JUCE_DECLARE_NON_COPYABLE (Installer)
};

/** A new installer with these folders. Creates the data folder and empties its
    "downloads" work folder, which a run that ended abruptly may have left. */
std::unique_ptr<Installer> makeInstaller (const juce::String& dataFolder, const InstallPaths& installFolders,
    const juce::String& projectsFolder, const juce::String& storageFolder);

/** Deletes a work folder, with everything in it, when it goes out of scope. */
class WorkFolderGuard
{
public:
    explicit WorkFolderGuard (const juce::File& folder);
    ~WorkFolderGuard ();

    const juce::File folder;

private:
    JUCE_DECLARE_NON_COPYABLE (WorkFolderGuard)
};

/** The themes folder the maker's DAW shares: "TESSALY_THEME_DIR" when set and not
    empty, else "Tessaly Studio/Themes" in the Documents folder. */
juce::File sharedThemesFolder ();

/** The local time in ISO 8601 form with milliseconds and the UTC offset ("Z" at zero). */
juce::String isoTimestamp (const juce::Time&);
} // namespace t0rv4
