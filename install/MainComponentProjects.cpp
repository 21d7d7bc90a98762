// The main component's project files: the PROJECT STORAGE menu, adding a project
// to both local folders with its upload, the sync from the web storage, and the
// project index behind the Project Files page.

#include "install/FileOperations.h"
#include "install/ProjectFiles.h"
#include "install/ProjectIndex.h"
#include "platform/Digest.h"
#include "platform/Platform.h"
#include "ui/MainComponent.h"

namespace t0rv4
{
namespace
{
void showProjectAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    // Every alert here is asynchronous, so callers continue at once and never wait for the user.
    juce::AlertWindow::showMessageBoxAsync (icon, title, message);
}

void inform (const juce::String& title, const juce::String& message)
{
    showProjectAlert (juce::MessageBoxIconType::InfoIcon, title, message);
}

void warn (const juce::String& title, const juce::String& message)
{
    showProjectAlert (juce::MessageBoxIconType::WarningIcon, title, message);
}

enum StorageMenuItem
{
    // Item ids start at 1 because the menu reports 0 when it is dismissed.
    addItem = 1,
    syncItem,
    openProjectsItem,
    openStorageItem
};

// Only a folder: a file standing at its place would be opened as a document.
void openFolder (const juce::File& folder)
{
    // The folder is created first, so a missing folder exists before the system is asked to open
    // it.
    folder.createDirectory ();
    if (folder.isDirectory ())
        platform::openExternally (folder.getFullPathName ());
}

// Copies the file to the target unless an equal file is there already; a different
// file under that name is kept and the copy takes a free name beside it. The file
// that now holds the content, or an empty File when the copy failed.
juce::File copyKeepingOthers (const juce::File& source, const juce::File& target)
{
    if (sameContent (source, target))
        return target;
    // A free name beside the target is only used when something already occupies it, so the first
    // copy keeps the plain name.
    const auto free = target.exists () ? freeSibling (target) : target;
    return source.copyFileTo (free) ? free : juce::File ();
}
} // namespace

void MainComponent::showProjectStorageMenu ()
{
    juce::PopupMenu menu;
    menu.addItem (addItem, projectText::addItem);
    // Sync needs a session and no preview mode. Adding a project works offline.
    menu.addItem (syncItem, projectText::syncItem, !options.preview && authService->isSignedIn ());
    menu.addSeparator ();
    menu.addItem (openProjectsItem, projectText::openProjectsItem);
    menu.addItem (openStorageItem, projectText::openStorageItem);

    juce::Component::SafePointer<MainComponent> self (this);
    // Anchored to foldersButton, which is also disabled while an upload or a sync is running.
    menu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&foldersButton).withMinimumWidth (230),
        [self] (int result)
        {
            if (self != nullptr)
                self->onProjectStorageMenuResult (result);
        });
}

void MainComponent::onProjectStorageMenuResult (int result)
{
    switch (result)
    {
    case addItem:
    {
        // Kept in a member while the asynchronous chooser is open. It starts in the projects
        // folder and lists only "*.zdp" files.
        projectChooser = makeProjectChooser (juce::File (installer->projectsDir));
        juce::Component::SafePointer<MainComponent> self (this);
        projectChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [self] (const juce::FileChooser& chooser)
            {
                if (self != nullptr)
                    self->onProjectChosen (chooser);
            });
        break;
    }
    case syncItem:
        requestStorageSync ();
        break;
    case openProjectsItem:
        openFolder (juce::File (installer->projectsDir));
        break;
    case openStorageItem:
        openFolder (juce::File (installer->storageDir));
        break;
    default:
        break;
    }
}

std::unique_ptr<juce::FileChooser> MainComponent::makeProjectChooser (const juce::File& startFolder)
{
    return std::make_unique<juce::FileChooser> (projectText::chooserTitle, startFolder, "*.zdp");
}

void MainComponent::onProjectChosen (const juce::FileChooser& chooser)
{
    if (const auto chosen = chooser.getResult (); chosen != juce::File ())
        addProjectFile (chosen);
}

void MainComponent::addProjectFile (const juce::File& chosen)
{
    // Only accepted files go on. Each of the two refusals gets its own warning.
    switch (checkProjectFile (chosen))
    {
    case ProjectFileCheck::notValid:
        warn (projectText::fileTitle, projectText::notValid);
        return;
    case ProjectFileCheck::notProject:
        warn (projectText::fileTitle, projectText::notProject);
        return;
    case ProjectFileCheck::accepted:
        break;
    }

    const juce::File projectsFolder (installer->projectsDir);
    const juce::File storageFolder (installer->storageDir);
    projectsFolder.createDirectory ();
    storageFolder.createDirectory ();

    // Free in both folders, so that no project the user may have changed is overwritten.
    const auto projectsTarget = freeProjectTarget (projectsFolder, storageFolder, chosen.getFileName ());
    // The storage copy reuses the name that was found free in both folders, so each project has
    // the same name in either place.
    const auto storageTarget = storageFolder.getChildFile (projectsTarget.getFileName ());
    // If either copy fails, the projects copy is deleted and the project is not recorded in the
    // index.
    if (!chosen.copyFileTo (projectsTarget) || !chosen.copyFileTo (storageTarget))
    {
        projectsTarget.deleteFile ();
        warn (projectText::storageTitle, projectText::notSaved);
        return;
    }

    // Recorded before the upload, so the Project Files page shows the project even when the upload
    // fails or is skipped.
    recordLocalProject (projectsTarget);

    if (options.preview || !authService->isSignedIn ())
    {
        inform (projectText::savedTitle, projectText::savedLocally);
        return;
    }

    // Disabled until the answer arrives, so no second upload or sync can start in between. The
    // chosen file is uploaded, not its copies.
    foldersButton.setEnabled (false);
    juce::Component::SafePointer<MainComponent> self (this);
    apiClient->upload ("/storage/projects/upload", chosen,
        [self] (Api::Response response)
        {
            if (self != nullptr)
                self->onProjectUploaded (response);
        });
}

void MainComponent::onProjectUploaded (const Api::Response& response)
{
    foldersButton.setEnabled (true);
    // On failure, the local copies stay in place and the warning adds the saved-for-later sentence
    // to the server's error.
    if (response.ok)
        inform (projectText::savedEverywhereTitle, projectText::savedEverywhere);
    else
        warn (projectText::webUnavailableTitle, response.errorMessage + "\n\n" + projectText::savedForLater);
}

void MainComponent::requestStorageSync ()
{
    // Preview mode also leads to the sign-in view, since no web request may be made in it.
    if (options.preview || !authService->isSignedIn ())
    {
        showSignIn ();
        return;
    }

    foldersButton.setEnabled (false);
    juce::Component::SafePointer<MainComponent> self (this);
    apiClient->get (
        "/storage/projects",
        [self] (Api::Response response)
        {
            if (self != nullptr)
                self->syncProjectsFromWeb (response);
        },
        true);
}

void MainComponent::syncProjectsFromWeb (const Api::Response& response)
{
    if (!response.ok)
    {
        foldersButton.setEnabled (true);
        warn (projectText::storageTitle, response.errorMessage);
        return;
    }

    const auto listed = response.data.getProperty ("projects", {});
    // A missing, non-array or empty "projects" list re-enables the button and only reports empty
    // storage.
    if (!listed.isArray () || listed.size () == 0)
    {
        foldersButton.setEnabled (true);
        inform (projectText::storageTitle, projectText::storageEmpty);
        return;
    }

    const juce::File projectsFolder (installer->projectsDir);
    const juce::File storageFolder (installer->storageDir);
    // Shared by every download callback. Remaining starts at the listed count, and each branch
    // below lowers it once. The branch that brings it to zero re-enables the button and reports
    // the count present.
    auto counters = std::make_shared<SyncCounters> ();
    counters->remaining = listed.size ();
    // An entry listed twice is fetched once: both would share one download file.
    juce::StringArray localNames;

    for (auto& entry : *listed.getArray ())
    {
        const bool isObject = entry.getDynamicObject () != nullptr;
        const auto id = isObject ? entry.getProperty ("id", {}).toString () : juce::String ();
        const auto sha256 = isObject ? entry.getProperty ("sha256", {}).toString () : juce::String ();
        // Non-object entries get an empty id and checksum, which fail the checks below.
        const auto localName = storageLocalName (isObject ? entry.getProperty ("name", {}) : juce::var (), id);
        const auto storageFile = safeChildFile (storageFolder, localName);

        // An entry with a bad id, checksum or unsafe name, or a repeated local name, is counted as
        // done without any message.
        if (!isStorageId (id) || !isStorageChecksum (sha256) || storageFile == juce::File ()
            || !localNames.addIfNotAlreadyThere (localName))
        {
            if (--counters->remaining == 0)
                foldersButton.setEnabled (true);
            continue;
        }

        // Already in storage: nothing is downloaded. The file is only copied into projects when no
        // file with that name is there, so an existing one is never overwritten.
        if (storageFile.existsAsFile ())
        {
            const auto projectsFile = projectsFolder.getChildFile (localName);
            if (!projectsFile.existsAsFile ())
            {
                projectsFolder.createDirectory ();
                storageFile.copyFileTo (projectsFile);
            }
            if (projectsFile.existsAsFile ())
            {
                ++counters->present;
                recordLocalProject (projectsFile);
            }
            // For example, when all 3 listed projects are already stored, the third entry reports
            // "3" with the present suffix.
            if (--counters->remaining == 0)
            {
                foldersButton.setEnabled (true);
                inform (
                    projectText::storageTitle, juce::String (counters->present.load ()) + projectText::presentSuffix);
            }
            continue;
        }

        // Downloaded under a hidden name, so that no unverified file ever carries the
        // final one; whatever an earlier run left there is not trusted.
        const auto download = storageDownloadFile (storageFile);
        // A leftover hidden file from an earlier run is removed before the new download writes
        // there.
        download.deleteFile ();
        juce::Component::SafePointer<MainComponent> self (this);
        // The request path is built only from an id and a checksum that passed isStorageId and
        // isStorageChecksum above.
        apiClient->download ("/storage/projects/" + id + "/" + sha256 + ".zdp", download,
            [self, answer = StorageDownload { storageFile, localName, sha256, counters }] (Api::Response r)
            {
                if (self != nullptr)
                    self->onStorageFileDownloaded (r, answer);
            });
    }

    if (counters->remaining == 0)
        foldersButton.setEnabled (true);
}

void MainComponent::onStorageFileDownloaded (const Api::Response& response, const StorageDownload& answer)
{
    const auto download = storageDownloadFile (answer.storageFile);
    // Verified only when the request succeeded, the hidden file exists and its checksum matches
    // the listed one, ignoring case.
    const bool verified
        = response.ok && download.existsAsFile () && platform::sha256OfFile (download).equalsIgnoreCase (answer.sha256);

    juce::File stored;
    // Identical content already under the final name is kept as it is. Otherwise the download
    // moves to the final name, or to a free name beside it, so a differing file is never replaced.
    if (verified && sameContent (download, answer.storageFile))
    {
        stored = answer.storageFile;
    }
    else if (verified)
    {
        const auto target = answer.storageFile.exists () ? freeSibling (answer.storageFile) : answer.storageFile;
        if (download.moveFileTo (target))
            stored = target;
    }
    // The hidden file is always removed, whether it was rejected or its move failed.
    download.deleteFile ();

    if (stored != juce::File ())
    {
        const juce::File projectsFolder (installer->projectsDir);
        projectsFolder.createDirectory ();
        const auto projectsFile = copyKeepingOthers (stored, projectsFolder.getChildFile (answer.localName));
        if (projectsFile != juce::File ())
        {
            ++answer.counters->present;
            recordLocalProject (projectsFile);
        }
    }

    // Failed downloads still count down, so the final number counts only stored files. For
    // example, 3 listed with 1 failing reports "2" with the synced suffix.
    if (--answer.counters->remaining == 0)
    {
        foldersButton.setEnabled (true);
        inform (projectText::storageTitle, juce::String (answer.counters->present.load ()) + projectText::syncedSuffix);
    }
}

void MainComponent::recordLocalProject (const juce::File& projectFile)
{
    // Missing files and files without the project extension are ignored entirely.
    if (!projectFile.existsAsFile () || !hasProjectExtension (projectFile.getFileName ()))
        return;

    const auto indexFile = projectIndexFile (options.dataFolder);
    const auto entries = readProjectIndex (indexFile);
    const auto sha256 = platform::sha256OfFile (projectFile);
    // Content already indexed under the same checksum is not added again, so one project copied
    // into both folders, or synced twice, gets one entry. An empty checksum is never recorded.
    if (sha256.isNotEmpty () && !isRecordedContent (entries, sha256))
        appendToProjectIndex (
            indexFile, entries, makeLocalProject (projectFile, sha256, juce::Time::getCurrentTime ()));

    // The catalogue is merged and the cards rebuilt on every accepted call, even when nothing new
    // was appended.
    mergeLocalProjects (catalog);
    rebuildCards ();
}

void MainComponent::mergeLocalProjects (Catalog& catalogue)
{
    // Skipped when there is no installer, because the projects folder comes from it.
    if (installer != nullptr)
        mergeProjectIndex (
            catalogue, readProjectIndex (projectIndexFile (options.dataFolder)), juce::File (installer->projectsDir));
}
} // namespace t0rv4
