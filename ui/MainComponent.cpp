/*
 * Builds and runs the library window's frame. The constructor wires up the sign-in service,
 * installer, toolbar buttons, section tabs, search box and sort button, and applies a catalogue
 * cached on disk when there is one. resized passes the visibility of tabs, filters, categories and
 * banner to computeMainLayout, places every child from its result, and stores the content, footer
 * and banner rectangles that paint later draws into. A 50 ms timer runs automatic catalogue
 * refreshes, repaints busy cards that have no known progress, runs install ids given at launch,
 * and takes the requested screenshot before quitting.
 */
#include "ui/MainComponent.h"

#include "BuildConfig.h"
#include "catalog/CatalogCache.h"
#include "platform/Platform.h"
#include "ui/Look.h"
#include "ui/MainLayout.h"
#include "ui/MainRules.h"

#include <algorithm>

namespace t0rv4
{
namespace
{
// Falls back to JUCE's default font at the same height when no Look exists, so painting still
// works without one.
juce::Font sansFace (float height, int weight)
{
    return currentLook != nullptr ? currentLook->sansFont (height, weight) : juce::Font (height);
}

// Same fallback as sansFace, for the monospaced faces.
juce::Font monoFace (float height, int weight)
{
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}

// Project files live below the home folder's "Documents" when "--home" names another
// folder than the user's own.
juce::File documentsRoot (const juce::File& homeFolder)
{
    // An equal folder means no override, so the platform's own documents folder is used rather
    // than one built from the profile path.
    if (homeFolder != platform::specialFolder (platform::Folder::userProfile))
        return homeFolder.getChildFile ("Documents");
    return platform::specialFolder (platform::Folder::documents);
}
} // namespace

juce::String MainComponent::builtInApiBase ()
{
    // Static so the header's default constructor argument can call it before any instance exists.
    return juce::String (build::serverUrl) + "/api/v1/index.php";
}

MainComponent::MainComponent (
    const LaunchOptions& launchOptions, juce::PropertiesFile* settingsFile, const juce::String& apiBase)
    : options (launchOptions)
    , settings (settingsFile)
{
    // An invalid image here makes paint skip the logo, since paint checks isValid.
    logo = programIcon ();

    // The client and session folder live on the heap so the destructor can free them after the
    // auth service that holds references to them.
    apiClient = std::make_unique<Api::ApiClient> (apiBase);
    // The session folder is the data folder only when "--data" was given; otherwise it is an empty
    // string.
    sessionFolder = std::make_unique<juce::String> (
        options.arguments.contains ("--data") ? options.dataFolder.getFullPathName () : juce::String ());
    authService = std::make_unique<AuthService> (*apiClient, *sessionFolder);
    // The listener is added before restoreSession so an outcome reported during that call still
    // reaches this component.
    authService->addListener (this);

    // Without a stored session the restore reports its outcome before it returns,
    // and that outcome makes the first catalogue request.
    const int requestsBefore = catalogueRefreshes;
    if (!options.preview)
        authService->restoreSession ();

    const auto documents = documentsRoot (options.homeFolder);
    const auto projectsFolder = documents.getChildFile ("Tessaly Studio/Projects");
    const auto storageFolder = documents.getChildFile ("Tessaly Studio/Storage");
    // Created before the installer is made, since the installer is given this path.
    options.dataFolder.createDirectory ();
    installer = makeInstaller (options.dataFolder.getFullPathName (), installFolders (),
        projectsFolder.getFullPathName (), storageFolder.getFullPathName ());

    for (auto* button :
        { &refreshButton, &updateAllButton, &allFilterButton, &installedFilterButton, &updatesFilterButton,
            &bannerButton, &foldersButton, &openFolderButton, &accountButton, &tokenStoreButton, &categoriesButton })
        addAndMakeVisible (button);
    setKind (refreshButton, "ghost");
    setKind (updateAllButton, "solid");
    setKind (bannerButton, "solid");
    for (auto* button : { &foldersButton, &openFolderButton, &accountButton, &tokenStoreButton, &categoriesButton })
        setKind (*button, "ghost");
    if (options.preview)
        tokenStoreButton.setButtonText ("TOKENS  220");
    tokenStoreButton.setTooltip ("Your token balance - open the token store");
    for (auto* button : getFilterButtons ())
        setKind (*button, "tab");
    // Stays hidden until a banner needs it; resized only places it while visible.
    bannerButton.setVisible (false);
    allFilterButton.onClick = [this] { setFilter (ListFilter::All); };
    installedFilterButton.onClick = [this] { setFilter (ListFilter::Installed); };
    updatesFilterButton.onClick = [this] { setFilter (ListFilter::Updates); };

    // setFilter also syncs the three toggle states and lays out the grid again.
    setFilter (filterFromStartTab (options.startTab));

    // Same order and length as getSectionTabs, so tabSections[i] is the section of tabs[i]; the
    // two must change together.
    const std::array<LibrarySection, 4> tabSections { LibrarySection::Plugins, LibrarySection::Applications,
        LibrarySection::Themes, LibrarySection::ProjectFiles };
    const auto tabs = getSectionTabs ();
    for (size_t i = 0; i < tabs.size (); ++i)
    {
        setKind (*tabs[i], "section");
        addAndMakeVisible (tabs[i]);
        // Each lambda captures its own section by value, so a click does not depend on the loop
        // index.
        tabs[i]->onClick = [this, s = tabSections[i]] { setSection (s); };
    }
    applicationsTab.setTooltip ("Tessaly Studio and other Tessaly Music Group applications");
    themesTab.setTooltip ("Browse and install Tessaly Music Group themes");
    projectFilesTab.setTooltip ("Tessaly Studio Project Files");

    // The stored section and category are read first; a start tab then overrides the section but
    // not the category.
    section = sectionFromSetting (getSetting ("section"));
    categoryFilter = getSetting ("categoryFilter");
    categoriesButton.setButtonText (categoriesCaption (categoryFilter));
    categoriesButton.setVisible (section == LibrarySection::Plugins);
    if (const auto asked = sectionFromStartTab (options.startTab))
        section = *asked;
    // Set again because the start tab may have changed the section; the categories button belongs
    // to the plugins page only.
    categoriesButton.setVisible (section == LibrarySection::Plugins);
    // Toggled without notification, so no onClick or setSection runs here; setSection runs once,
    // further down.
    for (size_t i = 0; i < tabs.size (); ++i)
        tabs[i]->setToggleState (tabSections[i] == section, juce::dontSendNotification);

    refreshButton.onClick = [this] { refreshCatalogue (); };
    updateAllButton.onClick = [this] { showUpdateChooser (); };
    accountButton.onClick = [this] { showAccountWindow (); };
    tokenStoreButton.onClick = [this] { showAccountWindow (); };
    // Decided by the section at click time: project storage choices on the project files page,
    // install folder choices elsewhere.
    foldersButton.onClick = [this]
    {
        if (section == LibrarySection::ProjectFiles)
            showProjectStorageMenu ();
        else
            showFoldersMenu ();
    };
    openFolderButton.onClick = [this] { openCurrentFolder (); };
    refreshButton.setTooltip ("Bring apps, plugins, updates and tokens up to date");
    accountButton.setTooltip ("Sign in and see your token balance");
    openFolderButton.setTooltip ("Open the current product folder");

    // The placeholder follows the section known at this point of construction.
    searchEditor.setTextToShowWhenEmpty (
        section == LibrarySection::ProjectFiles ? "Search projects" : "Search", palette::muted);
    searchEditor.setFont (sansFace (15.0f, 0));
    searchEditor.setIndents (10, 7);
    // Every edit runs layoutCards again so the grid follows the new text.
    searchEditor.onTextChange = [this] { layoutCards (); };
    searchEditor.onEscapeKey = [this]
    {
        // Repainting shows the placeholder again, and the grid is laid out for the now empty
        // search.
        searchEditor.clear (); // also forgets the undo history
        searchEditor.repaint ();
        layoutCards ();
    };
    addAndMakeVisible (searchEditor);

    setKind (sortButton, "ghost");
    sortButton.setTooltip ("How the list is sorted");
    sortButton.onClick = [this] { showSortMenu (); };
    addAndMakeVisible (sortButton);
    categoriesButton.onClick = [this] { showCategoriesMenu (); };

    // The stored sort goes through sortFromSetting, which decides what a missing value means.
    setSortMode (sortFromSetting (getSetting ("sort")));

    // false: the viewport does not own the container, which is a member of this component.
    viewport.setViewedComponent (&cardContainer, false);
    viewport.setScrollBarsShown (true, false);
    // No horizontal step; 40 pixels per vertical step.
    viewport.setSingleStepSizes (0, 40);
    addAndMakeVisible (viewport);

    // A cached catalogue is applied with no error and marked as from the cache, so cards can show
    // without waiting for the web.
    if (const auto cached = readHubCache (options.dataFolder))
        applyCatalogue (*cached, {}, true);

    // Runs after the cache is applied, so it acts on any cached cards.
    setSection (section);

    // Asks for the catalogue only when no restore is still running and none was requested during
    // construction. For example, with no stored session the restore finishes at once and requests
    // it, the count goes from 0 to 1, and no second request is made.
    if (!sessionRestorePending && catalogueRefreshes == requestsBefore)
        refreshCatalogue ();

    // 20 ticks a second, so the screenshot limit of 600 ticks is about 30 seconds.
    startTimer (50);
}

MainComponent::~MainComponent ()
{
    // Stopped first so no tick runs a refresh or a screenshot while members are torn down.
    stopTimer ();
    authService->removeListener (this);
    if (loginOverlay != nullptr)
    {
        // The overlay stops reporting to this component before it is destroyed.
        loginOverlay->removeListener (this);
        loginOverlay.reset ();
    }

    // Cancellation is asked of every card before the waits below, so running jobs can end early.
    for (auto* card : cards)
        card->requestCancel ();

    // Jobs are interrupted; the wait is up to 20 seconds for installs and 5 seconds for other
    // work.
    installPool.removeAllJobs (true, 20000);
    workPool.removeAllJobs (true, 5000);

    // Reverse order of creation: the auth service refers to the API client and session folder, so
    // it goes first.
    authService.reset ();
    apiClient.reset ();
    sessionFolder.reset ();
}

//==============================================================================
std::vector<juce::TextButton*> MainComponent::getSectionTabs ()
{
    return { &pluginsTab, &applicationsTab, &themesTab, &projectFilesTab };
}

void MainComponent::setFilter (ListFilter newFilter)
{
    filter = newFilter;
    // Without notification, so the buttons' onClick does not call setFilter again.
    allFilterButton.setToggleState (filter == ListFilter::All, juce::dontSendNotification);
    installedFilterButton.setToggleState (filter == ListFilter::Installed, juce::dontSendNotification);
    updatesFilterButton.setToggleState (filter == ListFilter::Updates, juce::dontSendNotification);
    layoutCards ();
}

bool MainComponent::isAnyCardBusy () const
{
    for (auto* card : cards)
        if (card->isBusy ())
            return true;
    return false;
}

void MainComponent::openCurrentFolder ()
{
    if (installer == nullptr)
        return;

    // The project files page opens the projects folder; every other page opens the VST3 folder.
    const auto path = section == LibrarySection::ProjectFiles ? installer->projectsDir : installer->folders.vst3;
    // Empty or relative paths do nothing.
    if (path.isEmpty () || !juce::File::isAbsolutePath (path))
        return;

    const juce::File folder (path);
    // Created if missing; it is opened only if it is a directory afterwards, so a failed creation
    // opens nothing.
    folder.createDirectory ();
    if (folder.isDirectory ())
        platform::openExternally (folder.getFullPathName ());
}

void MainComponent::setCaptionIfDifferent (juce::Button& button, const juce::String& caption)
{
    if (button.getButtonText () != caption)
        button.setButtonText (caption);
}

juce::String MainComponent::getSetting (const juce::String& key, const juce::String& fallback) const
{
    // Without a settings file every read returns the fallback and setSetting does nothing, so
    // choices last only for the session.
    return settings != nullptr ? settings->getValue (key, fallback) : fallback;
}

void MainComponent::setSetting (const juce::String& key, const juce::String& value)
{
    if (settings != nullptr)
        settings->setValue (key, value);
}

//==============================================================================
void MainComponent::resized ()
{
    // Only sizes and visibility go in; computeMainLayout decides every rectangle, so hiding a tab,
    // filter or the categories button moves the others.
    MainLayoutInput in;
    in.width = getWidth ();
    in.height = getHeight ();
    const auto tabs = getSectionTabs ();
    for (size_t i = 0; i < tabs.size (); ++i)
        in.tabVisible[i] = tabs[i]->isVisible ();
    const auto filters = getFilterButtons ();
    for (size_t i = 0; i < filters.size (); ++i)
        in.filterVisible[i] = filters[i]->isVisible ();
    in.categoriesVisible = categoriesButton.isVisible ();
    in.bannerShown = bannerText.isNotEmpty ();
    in.bannerButtonVisible = bannerButton.isVisible ();

    const auto layout = computeMainLayout (in);
    // Hidden tabs and filters keep their old bounds; they are not placed.
    for (size_t i = 0; i < tabs.size (); ++i)
        if (tabs[i]->isVisible ())
            tabs[i]->setBounds (layout.tabs[i]);
    tokenStoreButton.setBounds (layout.tokenStore);
    accountButton.setBounds (layout.account);
    refreshButton.setBounds (layout.refresh);
    openFolderButton.setBounds (layout.openFolder);
    foldersButton.setBounds (layout.folders);
    updateAllButton.setBounds (layout.updateAll);
    for (size_t i = 0; i < filters.size (); ++i)
        if (filters[i]->isVisible ())
            filters[i]->setBounds (layout.filters[i]);
    if (categoriesButton.isVisible ())
        categoriesButton.setBounds (layout.categories);
    sortButton.setBounds (layout.sort);
    searchEditor.setBounds (layout.search);

    contentTop = layout.contentTop;
    footerArea = layout.footerArea;
    bannerArea = layout.bannerArea;
    // The banner button is placed only when visible and the layout leaves room for it.
    if (bannerButton.isVisible () && !layout.bannerButton.isEmpty ())
        bannerButton.setBounds (layout.bannerButton);
    viewport.setBounds (layout.viewport);

    // The sign-in overlay covers the whole component while shown.
    if (loginOverlay != nullptr && loginOverlay->isVisible ())
        loginOverlay->setBounds (getLocalBounds ());

    // Last, because the card layout depends on the viewport bounds set above.
    layoutCards ();
}

void MainComponent::paint (juce::Graphics& g)
{
    using namespace palette;
    const int W = getWidth ();
    const int H = getHeight ();

    g.fillAll (background);
    g.setColour (panel);
    // The sidebar is 210 pixels wide; its outline is its last column, x = 209.
    g.fillRect (0, 0, 210, H);
    g.setColour (outline);
    g.fillRect (209, 0, 1, H);

    if (logo.isValid ())
        g.drawImageWithin (logo, 16, 20, 42, 42, juce::RectanglePlacement::centred);

    g.setColour (text);
    g.setFont (sansFace (17.0f, 2));
    g.drawFittedText ("Tessaly Quillon", 69, 20, 130, 25, juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (violet);
    g.setFont (monoFace (9.5f, 1));
    g.drawText ("TESSALY MUSIC GROUP", 69, 44, 130, 18, juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (monoFace (10.0f, 1));
    g.drawText ("LIBRARY", 16, 93, 178, 20, juce::Justification::centredLeft, true);
    // Anchored to the bottom: at H = 700 the label is at y 556 and the account box spans y 584 to
    // 682.
    g.drawText ("ACCOUNT", 16, H - 144, 178, 20, juce::Justification::centredLeft, true);

    const juce::Rectangle<float> accountBox (12.0f, (float)(H - 116), 186.0f, 98.0f);
    g.setColour (raised);
    g.fillRoundedRectangle (accountBox, 8.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (accountBox, 8.0f, 1.0f);

    // The space left of the toolbar, capped at 350: W = 1000 gives 160, and W = 1200 gives 360,
    // capped to 350.
    const int titleWidth = juce::jmin (W - 840, 350);
    g.setColour (text);
    g.setFont (sansFace (24.0f, 2));
    g.drawFittedText (pageTitle (section), 232, 12, titleWidth, 32, juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (muted);
    g.setFont (sansFace (12.5f, 0));
    g.drawText ("Install, update, and manage your Tessaly Music Group products.", 232, 43, titleWidth, 22,
        juce::Justification::centredLeft, true);

    g.setColour (outline);
    // Separators under the header at y 77 and at the top of the content area from the layout.
    g.fillRect (210, 77, W - 210, 1);
    g.fillRect (210, contentTop, W - 210, 1);

    if (bannerText.isNotEmpty ())
    {
        // A tint at alpha 31 of 255 fills the banner, with a 3-pixel solid stripe at its left
        // edge.
        g.setColour (bannerColour.withAlpha ((juce::uint8)31));
        g.fillRect (bannerArea);
        g.setColour (bannerColour);
        g.fillRect (bannerArea.getX (), bannerArea.getY (), 3, bannerArea.getHeight ());
        g.setFont (sansFace (15.0f, 1));
        g.drawFittedText (bannerText, bannerTextArea (bannerArea, bannerButton.isVisible ()),
            juce::Justification::centredLeft, 2, 1.0f);
    }

    // A container 1 pixel high or less also gets the message, so a grid laid out with nothing to
    // show is not left blank.
    if (cards.isEmpty () || cardContainer.getHeight () <= 1)
    {
        const auto v = viewport.getBounds ();
        g.setColour (muted);
        g.setFont (monoFace (14.0f, 1));
        g.drawText (getEmptyListMessage (), v, juce::Justification::centred, true);

        EmptyListFacts facts;
        facts.section = section;
        facts.loading = loading;
        // The publish hint considers only cards that belong to the current section.
        facts.anyCardOnPage = std::any_of (cards.begin (), cards.end (),
            [this] (const PluginRow* card) { return librarySection (card->product) == section; });
        if (showsPublishHint (facts, offline))
        {
            g.setFont (sansFace (13.0f, 0));
            g.drawFittedText (publishHint, emptyHintArea (v), juce::Justification::centred, 2, 0.9f);
        }
    }

    g.setColour (outline);
    g.fillRect (
        footerArea.getX (), footerArea.getY (), footerArea.getWidth (), juce::jmin (1, footerArea.getHeight ()));
    g.setColour (muted);
    g.setFont (sansFace (11.5f, 0));
    // 14-pixel insets on both sides, held at zero for very narrow footers.
    g.drawFittedText (getFooterText (), footerArea.getX () + 14, footerArea.getY () + 1,
        juce::jmax (0, footerArea.getWidth () - 28), juce::jmax (0, footerArea.getHeight () - 1),
        juce::Justification::centredLeft, 1, 0.7f);
}

juce::String MainComponent::getFooterText () const
{
    // The footer stays empty until the installer exists.
    if (installer == nullptr)
        return {};
    return footerText (section, installer->folders, installer->projectsDir, installer->storageDir, options.homeFolder);
}

juce::String MainComponent::getEmptyListMessage () const
{
    EmptyListFacts facts;
    facts.loading = loading;
    facts.anyCard = !cards.isEmpty ();
    facts.anyCardOnPage = std::any_of (cards.begin (), cards.end (),
        [this] (const PluginRow* card) { return librarySection (card->product) == section; });
    facts.section = section;
    facts.filter = filter;
    facts.searchEmpty = searchEditor.getText ().isEmpty ();
    return emptyListMessage (facts);
}

//==============================================================================
void MainComponent::timerCallback ()
{
    // Gathers every condition for an automatic refresh; shouldRefreshAutomatically makes the
    // decision.
    RefreshGate gate;
    gate.preview = options.preview;
    gate.restorePending = sessionRestorePending;
    gate.builtInAddress = options.catalogueUrl == builtInCatalogueUrl ();
    gate.loading = loading;
    gate.anyCardBusy = isAnyCardBusy ();
    gate.selfUpdating = selfUpdating;
    gate.now = juce::Time::getMillisecondCounterHiRes ();
    gate.nextRefreshTime = nextRefreshTime;
    if (shouldRefreshAutomatically (gate))
        refreshCatalogue ();

    // Negative progress means unknown, so these cards are repainted each tick to animate.
    for (auto* card : cards)
        if (card->isBusy () && card->getProgress () < 0)
            card->repaint ();

    // Launch install ids wait until the restore is done, the catalogue has loaded and cards exist;
    // clearing them afterwards makes them run once.
    if (options.installIds.isNotEmpty () && !sessionRestorePending && !loading && !cards.isEmpty ())
    {
        const auto ids = splitInstallIds (options.installIds);
        for (auto& id : ids)
            installProduct (id);
        options.installIds = {};
    }

    if (options.screenshotFile != juce::File ())
    {
        const bool picturesReady = firstScreenPicturesReady ();
        ++shotTicks;
        // Settled needs more than 4 ticks, no restore, account or catalogue request pending, and
        // pictures for the first screen. After 600 ticks the shot is taken anyway, but never while
        // a card is busy.
        const bool settled
            = shotTicks > 4 && !sessionRestorePending && !accountRequestPending && !loading && picturesReady;
        if (!isAnyCardBusy () && (settled || shotTicks > 600))
        {
            const auto target = options.screenshotFile;
            // Cleared before the shot so a later tick cannot take it again; the program quits
            // right after.
            options.screenshotFile = juce::File ();
            takeScreenshot (target);
            juce::JUCEApplicationBase::quit ();
        }
    }
}

bool MainComponent::firstScreenPicturesReady () const
{
    // The picture map is read under imageLock, which guards it.
    const juce::ScopedLock sl (imageLock);
    for (auto* card : cards)
    {
        const auto& address = card->product.artworkUrl;
        // A card counts as on the first screen when its top in the container is above the viewport
        // height, as if scrolled to the top.
        if (card->isVisible () && address.isNotEmpty () && card->getBoundsInParent ().getY () < viewport.getHeight ()
            && images.find (address) == images.end ())
            return false;
    }
    return true;
}

void MainComponent::takeScreenshot (const juce::File& target)
{
    // Includes child components, at scale 1.
    const auto image = createComponentSnapshot (getLocalBounds (), true, 1.0f);
    // Deleted first because FileOutputStream appends to an existing file.
    target.deleteFile ();
    juce::FileOutputStream out (target, 16384);
    // If the file cannot be opened nothing is written, and the caller still quits.
    if (out.openedOk ())
        juce::PNGImageFormat ().writeImageToStream (image, out);
}
} // namespace t0rv4
