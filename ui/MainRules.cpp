/*
 * Turns facts about the library window into its texts and yes/no decisions, each as a function of
 * its arguments alone. The empty-list message is picked by an ordered chain of rules. The footer
 * lists folders through InstallPaths, shortened against the home folder. The refresh and
 * self-update checks are conjunctions of flags, so any single flag can block them.
 */
#include "ui/MainRules.h"

#include "install/FileOperations.h"

namespace t0rv4
{
juce::String emptyListMessage (const EmptyListFacts& f)
{
    using S = LibrarySection;
    // The first rule that matches wins, so the order decides the message. For example, a load with
    // no cards yet shows the loading text even on the Project Files page.
    if (f.loading && !f.anyCard)
        return "LOADING TESSALY QUILLON STORE ...";
    if (f.section == S::ProjectFiles && f.filter == ListFilter::Installed && f.searchEmpty)
        return "NO DOWNLOADED PROJECTS";
    if (f.section == S::ProjectFiles && f.filter == ListFilter::All && f.searchEmpty)
        return "NO PROJECT FILES PUBLISHED YET";
    // These two rules come before the anyCard rule, so an empty Plugins or Applications page names
    // its own section even when other pages have cards.
    if (!f.anyCardOnPage && f.section == S::Plugins)
        return "NO PRODUCTS PUBLISHED TO TESSALY QUILLON YET";
    if (!f.anyCardOnPage && f.section == S::Applications)
        return "NO APPS PUBLISHED TO TESSALY QUILLON YET";
    // Past this point at least one card exists somewhere, so the remaining messages explain why
    // the current page shows none of them.
    if (!f.anyCard)
        return "NO PRODUCTS TO SHOW";
    if (f.section == S::Applications && f.filter == ListFilter::All && f.searchEmpty)
        return "NO APPS PUBLISHED YET";
    if (f.section == S::Themes && f.filter == ListFilter::All && f.searchEmpty)
        return "NO THEMES PUBLISHED YET";
    if (f.filter == ListFilter::Installed)
        return "NOTHING INSTALLED YET";
    if (f.filter == ListFilter::Updates)
        return "EVERYTHING IS UP TO DATE";
    return "NOTHING FOUND";
}

bool showsPublishHint (const EmptyListFacts& f, bool offline)
{
    // The hint appears only with the section-specific "no products / no apps" messages, and only
    // when no load runs and the last one did not fail.
    return !f.anyCardOnPage && !f.loading && !offline
        && (f.section == LibrarySection::Plugins || f.section == LibrarySection::Applications);
}

juce::String displayPath (const juce::File& file, const juce::File& homeFolder)
{
    // A default-constructed home folder switches the shortening off. The separator after "~" is a
    // backslash whatever the platform.
    if (homeFolder != juce::File () && file.isAChildOf (homeFolder))
        return "~\\" + file.getRelativePathFrom (homeFolder);
    return file.getFullPathName ();
}

juce::String footerText (LibrarySection section, const InstallPaths& folders, const juce::String& projectsDir,
    const juce::String& storageDir, const juce::File& homeFolder)
{
    // Each folder setting is turned into a file first so that displayPath can test whether it lies
    // inside the home folder.
    auto shown = [&homeFolder] (const juce::String& path)
    { return displayPath (fileFromPath (path), homeFolder); };

    juce::StringArray entries;
    if (section == LibrarySection::ProjectFiles)
    {
        entries.add ("PROJECTS  " + shown (projectsDir));
        entries.add ("STORAGE  " + shown (storageDir));
    }
    else
    {
        for (auto kind : folders.kindsWithFolderAndApps ())
        {
            // CLAP is never listed, and APPS only on the Applications page; the remaining kinds
            // keep the order kindsWithFolderAndApps gives them.
            if (kind == FolderKind::CLAP || (kind == FolderKind::APPS && section != LibrarySection::Applications))
                continue;
            entries.add (labelForKind (kind) + "  " + shown (folders.folderFor (kind)));
        }
    }
    return entries.joinIntoString ("     ");
}

bool shouldRefreshAutomatically (const RefreshGate& g)
{
    // Every flag must allow it, and the time test includes equality, so a refresh is due exactly
    // at nextRefreshTime.
    return !g.preview && !g.restorePending && g.builtInAddress && !g.loading && !g.anyCardBusy && !g.selfUpdating
        && g.now >= g.nextRefreshTime;
}

juce::StringArray splitInstallIds (const juce::String& installIds)
{
    juce::StringArray items;
    int start = 0;
    for (;;)
    {
        // Trace for "a,,b,": a comma at 1 gives "a", one at 2 gives "", one at 4 gives "b", and
        // then no comma is left, so the tail "" is added. An empty input gives a single empty
        // item.
        const int comma = installIds.indexOfChar (start, ',');
        if (comma < 0)
        {
            items.add (installIds.substring (start));
            return items;
        }
        items.add (installIds.substring (start, comma));
        start = comma + 1;
    }
}

//==============================================================================
juce::String offlineBannerText (bool productListEmpty, const juce::String& loadError)
{
    // The error text is appended unchanged after the prefix; an empty product list means nothing
    // cached could be shown.
    return (productListEmpty ? "The plugin list could not be loaded: " : "Offline: showing the list from last time. ")
        + loadError;
}

juce::String versionBannerText (const juce::String& hubVersion, const juce::String& ownVersion)
{
    return "Tessaly Quillon " + hubVersion + " is available (you have " + ownVersion + ").";
}

bool offersNewerProgram (const juce::String& hubVersion, const juce::String& ownVersion)
{
    // Only a result of exactly 1 from compareVersions counts as newer, and an empty hub version
    // never does.
    return hubVersion.isNotEmpty () && compareVersions (hubVersion, ownVersion) == 1;
}

bool startsSelfUpdate (const SelfUpdateFacts& f, const juce::String& ownVersion)
{
    // A hub version equal to failedVersion is not retried automatically. A catalogue read from
    // cache, or one not built in, can still offer the update without starting it.
    return offersNewerProgram (f.hubVersion, ownVersion) && !f.fromCache && f.hubDownloadUrl.isNotEmpty ()
        && !f.anyCardBusy && !f.startedUpdated && f.failedVersion != f.hubVersion && f.builtInCatalogue;
}
} // namespace t0rv4
