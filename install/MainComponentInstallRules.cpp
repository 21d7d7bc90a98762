/*
 * Stateless helpers called by the main component's install, removal, relocation and update flows.
 * Each one works only on its parameters and returns a value. ProgressThrottle is the only object
 * here that keeps state between calls, and each install job makes its own. The card lookups share
 * one rule: ids must match exactly. The single-card lookup prefers the newest card, while the list
 * lookup returns every matching card, so a job's result reaches all duplicates.
 */
#include "install/MainComponentInstallRules.h"

#include "install/FileOperations.h"

namespace t0rv4
{
PluginRow* lastCardWithId (const juce::OwnedArray<PluginRow>& cards, const juce::String& productId)
{
    // Walks from the end, so when ids repeat, the card added last is the one returned.
    for (int i = cards.size (); --i >= 0;)
        if (cards[i]->product.id == productId)
            return cards[i];
    return nullptr;
}

std::vector<PluginRow*> cardsWithId (const juce::OwnedArray<PluginRow>& cards, const juce::String& productId)
{
    std::vector<PluginRow*> found;
    for (auto* card : cards)
        if (card->product.id == productId)
            found.push_back (card);
    return found;
}

DownloadKind downloadKindOf (const juce::String& address)
{
    if (address.isEmpty ())
        return DownloadKind::none;
    return address.startsWithIgnoreCase ("qmv://") ? DownloadKind::protectedDownload : DownloadKind::direct;
}

juce::String escapePathSegment (const juce::String& text)
{
    const auto escaped = juce::URL::addEscapeChars (text, true);
    // "." and ".." come out of addEscapeChars unchanged, so they become "%2E" and "%2E%2E". "a.b"
    // keeps its dot because it is not made of dots only.
    if (escaped.isNotEmpty () && escaped.containsOnly ("."))
        return escaped.replace (".", "%2E");
    return escaped;
}

juce::String downloadInfoPath (const juce::String& productId, const juce::String& version)
{
    return "/products/" + escapePathSegment (productId) + "/versions/" + escapePathSegment (version) + "/download";
}

DownloadInfo DownloadInfo::fromData (const juce::var& data)
{
    DownloadInfo info;
    if (data.isObject ())
    {
        info.url = data.getProperty ("url", {}).toString ();
        // Surrounding whitespace would fail the exact 64-character check in isUsable, so the
        // checksum is trimmed before it is stored.
        info.sha256 = data.getProperty ("sha256", {}).toString ().trim ().toLowerCase ();
    }
    return info;
}

bool DownloadInfo::isUsable () const
{
    return url.isNotEmpty () && sha256.length () == 64;
}

namespace
{
juce::String archiveEnding (const juce::String& fileName)
{
    for (auto* ending : { ".tar.gz", ".tgz", ".zip" })
        if (fileName.endsWithIgnoreCase (ending))
            return ending;
    return {};
}
} // namespace

juce::String downloadFileNameFor (const juce::String& catalogueName, const juce::String& url)
{
    // Query and fragment are cut off before the last path segment is read. For example,
    // ".../a/b.zip?t=1#x" yields "b.zip", and its ending ".zip".
    const auto path = url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto addressEnding = archiveEnding (path.fromLastOccurrenceOf ("/", false, false));
    const auto nameEnding = archiveEnding (catalogueName);
    // The catalogue name stays unchanged unless both names have a known ending and the endings
    // differ. For example, "pack.tar.gz" with an address ending in ".zip" becomes "pack.zip",
    // while "pack.bin" stays "pack.bin".
    if (addressEnding.isEmpty () || nameEnding.isEmpty () || addressEnding == nameEnding)
        return catalogueName;
    return catalogueName.dropLastCharacters (nameEnding.length ()) + addressEnding;
}

bool ProgressThrottle::shouldPost (juce::uint32 now, double fraction)
{
    // Unsigned subtraction keeps working when the counter wraps.
    if (anyPosted && now - lastPost <= 60 && fraction < 0.85)
        return false;
    // The first call always posts. After that, a report 60 ms after the last post is dropped and
    // one 61 ms after passes. Any report at fraction 0.85 or more always passes, so the closing
    // steps are never lost.
    anyPosted = true;
    lastPost = now;
    return true;
}

bool queuesWhatsNew (const juce::String& result, const juce::String& previousVersion, const juce::String& latestVersion,
    bool notesAfterUpdate)
{
    // Only a strictly newer latest version qualifies. Reinstalling the same version, or a fresh
    // install with an empty previous version, queues nothing.
    return result.isEmpty () && previousVersion.isNotEmpty () && notesAfterUpdate
        && compareVersions (latestVersion, previousVersion) == 1;
}

NotesEntry whatsNewEntry (const CatalogProduct& product, const juce::String& previousVersion)
{
    NotesEntry entry;
    entry.title = product.name;
    entry.fromVersion = previousVersion;
    entry.toVersion = product.latestVersion;
    entry.installedVersion = previousVersion;
    entry.releases = product.releasesNewerThan (previousVersion);
    return entry;
}

//==============================================================================
juce::String removeConfirmationTitle (const juce::String& productName)
{
    return "REMOVE " + productName.toUpperCase () + "?";
}

juce::String removeConfirmationMessage (const juce::StringArray& displayLines, bool needsElevation)
{
    auto message = "This deletes:\n\n" + displayLines.joinIntoString ("\n")
        + "\n\nProjects that use it will miss it until you install it again.";
    if (needsElevation)
        message << "\n\nPart of it is in a folder for all users: your computer will ask you to allow the change "
                   "(an administrator's password).";
    return message;
}

juce::String pendingRelocationFolder (const InstallPaths& folders, const juce::StringArray& recordedPaths)
{
    for (auto& path : recordedPaths)
    {
        // Recorded paths that no longer exist are skipped. The first existing path that still has
        // a relocation target decides the answer.
        if (!fileFromPath (path).exists ())
            continue;
        const auto target = relocationTarget (folders, path);
        if (target.isNotEmpty ())
            return target;
    }
    return {};
}

juce::String relocationFailedMessage (const juce::String& folder)
{
    return "Could not move it into " + folder + " (where your DAW looks). Press UPDATE or REINSTALL to try again.";
}

//==============================================================================
std::vector<UpdateChoice> collectUpdateChoices (const std::vector<UpdateCandidate>& candidates)
{
    std::vector<UpdateChoice> choices;
    for (auto& c : candidates)
    {
        // Busy cards are left out even when their update is required, so the chooser never offers
        // a product whose job is running.
        if ((c.state != RowState::UpdateAvailable && !c.updateRequired) || c.busy)
            continue;
        choices.push_back ({ c.productId, c.name, c.installedVersion, c.latestVersion, c.updateRequired });
    }
    return choices;
}

juce::Rectangle<int> updateChooserSize (int rows)
{
    // For example, 3 rows give 700 by 388. At 9 rows, 64*9+196 = 772 is capped to 760.
    return { 700, juce::jmin (64 * rows + 196, 760) };
}

juce::Rectangle<int> foldersPanelSize (int rows)
{
    // No cap here: 4 rows give 740 by 386.
    return { 740, 64 * rows + 130 };
}
} // namespace t0rv4
