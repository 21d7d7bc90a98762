#pragma once

#include "catalog/Catalog.h"
#include "install/InstallPaths.h"
#include "ui/NotesPanel.h"
#include "ui/PluginRow.h"

#include <vector>

// The install, update, removal and relocation flows' texts and decisions as plain
// functions: request paths, the download-info answer, the progress throttle, the
// WHAT'S NEW rule, the remove confirmation, the update choices and the two panels' sizes.
namespace t0rv4
{
namespace installFlowText
{
inline const juce::String preview { "Preview mode: real downloads are disabled." };
inline const juce::String signInFirst { "Sign in, then press INSTALL again." };
inline const juce::String invalidDownloadInfo { "The server did not provide a valid download checksum." };
inline const juce::String stopped { "Stopped" };
inline const juce::String waiting { "Waiting" };
inline const juce::String removing { "Removing" };
inline const juce::String removeButton { "REMOVE" };
inline const juce::String cancelButton { "CANCEL" };
inline const juce::String removalListChanged { "What is installed changed after you confirmed, so nothing was "
                                               "removed. Choose Uninstall again to see the new list." };
} // namespace installFlowText

//==============================================================================
/** The product's card: the last card with exactly this id; null when there is none. */
PluginRow* lastCardWithId (const juce::OwnedArray<PluginRow>& cards, const juce::String& productId);

/** Every card with exactly this id, in card order: a job's result goes to each of them. */
std::vector<PluginRow*> cardsWithId (const juce::OwnedArray<PluginRow>& cards, const juce::String& productId);

//==============================================================================
/** The kind of a product's download, judged by its address. */
enum class DownloadKind
{
    none, // no address: nothing to install
    direct, // fetched as it stands, with the catalogue's checksum
    protectedDownload // "qmv://": a signed-in user asks the web API for the address
};

DownloadKind downloadKindOf (const juce::String& address);

/** One segment of a request path: escaped as a URL parameter value (letters, digits
    and _ - . ~ ( ) stay), and a segment of only dots escaped too, so that no text can
    climb to another path. */
juce::String escapePathSegment (const juce::String& text);

/** "/products/<id>/versions/<version>/download", both parts escaped. */
juce::String downloadInfoPath (const juce::String& productId, const juce::String& version);

/** "url" and "sha256" of a product download, as the web API answers them. */
struct DownloadInfo
{
    juce::String url;
    juce::String sha256; // trimmed and lower-cased

    /** Reads the answer's "data"; a missing member (or data that is no object) gives an empty text. */
    static DownloadInfo fromData (const juce::var& data);

    /** An address and a checksum of exactly 64 characters. */
    bool isUsable () const;
};

/** The file name a protected download is saved under: the catalogue's, but with the
    archive ending the address names (".zip", ".tgz", ".tar.gz"), so that the package is
    unpacked as what it is. */
juce::String downloadFileNameFor (const juce::String& catalogueName, const juce::String& url);

/** Lets a job's progress through at most about every 60 ms, and always from 0.85 on.
    Reports in between are dropped, not delayed. The clock is the millisecond counter. */
class ProgressThrottle
{
public:
    bool shouldPost (juce::uint32 now, double fraction);

private:
    juce::uint32 lastPost = 0;
    bool anyPosted = false;
};

/** Whether a finished install queues WHAT'S NEW: it succeeded, replaced an older
    version and the setting "notesAfterUpdate" is on. */
bool queuesWhatsNew (const juce::String& result, const juce::String& previousVersion, const juce::String& latestVersion,
    bool notesAfterUpdate);

/** The WHAT'S NEW block of an update from previousVersion to the product's latest. */
NotesEntry whatsNewEntry (const CatalogProduct&, const juce::String& previousVersion);

//==============================================================================
/** "REMOVE " + the name in upper case + "?". */
juce::String removeConfirmationTitle (const juce::String& productName);

/** The list of items to delete, the projects sentence and, for items in folders for
    all users, the paragraph about the administrator's permission. */
juce::String removeConfirmationMessage (const juce::StringArray& displayLines, bool needsElevation);

/** The folder an item of the recorded list still waits to move into after a failed
    relocation: the target of the first existing item that still has one; empty when none. */
juce::String pendingRelocationFolder (const InstallPaths&, const juce::StringArray& recordedPaths);

/** The card message of a product whose plug-ins could not be moved into the folder. */
juce::String relocationFailedMessage (const juce::String& folder);

//==============================================================================
/** One product offered in the update chooser. */
struct UpdateChoice
{
    juce::String productId;
    juce::String name;
    juce::String installedVersion; // may be empty
    juce::String latestVersion;
    bool required = false; // ticked and locked; the dialog cannot be left without confirming
};

/** What the chooser reads of one card. */
struct UpdateCandidate
{
    juce::String productId, name, installedVersion, latestVersion;
    RowState state = RowState::Installable;
    bool updateRequired = false;
    bool busy = false;
};

/** The idle cards with a newer version or a required update, in card order. */
std::vector<UpdateChoice> collectUpdateChoices (const std::vector<UpdateCandidate>&);

/** The chooser panel's size for a number of rows: 700 wide, 64 per row plus 196 high,
    at most 760. */
juce::Rectangle<int> updateChooserSize (int rows);

/** The folders panel's size: 740 wide, 64 per row plus 130 high. */
juce::Rectangle<int> foldersPanelSize (int rows);
} // namespace t0rv4
