#pragma once

#include "install/InstallPaths.h"
#include "ui/GridRules.h"

// The library window's texts and decisions as plain functions: the empty-list
// message, the footer, the banners, the automatic refresh and "--install".
namespace t0rv4
{
/** What the empty-list message depends on. */
struct EmptyListFacts
{
    bool loading = false;
    bool anyCard = false;
    bool anyCardOnPage = false; // some card belongs to the current page
    LibrarySection section = LibrarySection::Plugins;
    ListFilter filter = ListFilter::All;
    bool searchEmpty = true; // the editor holds no character at all
};

juce::String emptyListMessage (const EmptyListFacts&);

/** The publishing hint under the message: no card on a Plugins or Applications page
    while no load runs and the last load did not fail. */
bool showsPublishHint (const EmptyListFacts&, bool offline);

inline const juce::String publishHint { "Add a product listing, upload its installer ZIP, attach artwork, and "
                                        "publish it in the Tessaly Quillon Vessary." };

/** "~" and a backslash followed by the path relative to the home folder when the
    file lies inside it; otherwise the full path. */
juce::String displayPath (const juce::File& file, const juce::File& homeFolder);

/** The footer's entries joined by five blanks: the project and storage folders on the
    Project Files page, else each install folder (CLAP never, APPS only on the
    Applications page). */
juce::String footerText (LibrarySection, const InstallPaths& folders, const juce::String& projectsDir,
    const juce::String& storageDir, const juce::File& homeFolder);

/** Everything the 30 s refresh waits for. */
struct RefreshGate
{
    bool preview = false;
    bool restorePending = false;
    bool builtInAddress = true; // the catalogue address is exactly the built-in one
    bool loading = false;
    bool anyCardBusy = false;
    bool selfUpdating = false;
    double now = 0;
    double nextRefreshTime = 0;
};

bool shouldRefreshAutomatically (const RefreshGate&);

/** The "--install" value split at every comma; items are neither trimmed nor dropped
    when empty. */
juce::StringArray splitInstallIds (const juce::String& installIds);

//==============================================================================
// Banners.

/** The red banner after a failed load. */
juce::String offlineBannerText (bool productListEmpty, const juce::String& loadError);

/** The gold banner that offers a newer program version. */
juce::String versionBannerText (const juce::String& hubVersion, const juce::String& ownVersion);

inline const juce::String previewBannerText {
    "LOCAL PREVIEW / Sample data only; installs and downloads are disabled."
};

/** Whether a catalogue names a program version newer than ours. */
bool offersNewerProgram (const juce::String& hubVersion, const juce::String& ownVersion);

/** Whether an applied catalogue starts the self-update by itself. */
struct SelfUpdateFacts
{
    bool fromCache = false;
    juce::String hubVersion;
    juce::String hubDownloadUrl;
    bool anyCardBusy = false;
    bool startedUpdated = false; // "--updated"
    juce::String failedVersion; // the setting "selfUpdateFailed"
    bool builtInCatalogue = true; // a catalogue given with "--catalog" only offers the update
};

bool startsSelfUpdate (const SelfUpdateFacts&, const juce::String& ownVersion);
} // namespace t0rv4
