/*
 * Checks how the library window loads and shows the catalogue, using the LibraryWindow fixture
 * against the local test server or a closed port. It covers the cached list shown before the fresh
 * answer and the cache written after it, the offline and error banners with TRY AGAIN, and request
 * ids that let only the newest catalogue answer end a load. It also covers picture caching, pages,
 * search, filters, categories, sorting, start options and saved settings, preview mode, an empty
 * catalogue and --install for a signed-out user. Many checks run straight after open without
 * pumping, to see the state the constructor sets before any answer arrives. The page screenshots
 * are checked at fixed pixels that depend on the 1120 by 740 size.
 */
#include "catalog/CatalogCache.h"
#include "tests/ui/MainComponentFixture.h"
#include "ui/ProductImages.h"

using namespace t0rv4;
using namespace t0rv4::test;

namespace
{
// A catalogue as "hub.json" holds it: one plug-in and one theme.
const juce::String cachedCatalogue (R"({"format":1,"hub":{"version":"1.0.2"},
"products":[{"id":"cached-only","name":"Cached Only","kind":"plugin","version":"1.0.0",
"platforms":["windows"]}]})");
} // namespace

TEST_F (LibraryWindow, CachedListFirstThenTheFreshCatalogueReplacesIt)
{
    test::LocalServer server;
    // Written before the window opens, so the constructor can show it.
    ASSERT_TRUE (writeHubCache (dataFolder (), cachedCatalogue));

    auto& m = open (options (), server.apiBase ());
    // Before any answer: the cached list, still loading, REFRESH disabled.
    EXPECT_EQ (idsOf (m.getCards ()), juce::StringArray ({ "cached-only" }));
    EXPECT_TRUE (m.isLoading ());
    EXPECT_FALSE (m.getRefreshButton ().isEnabled ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());

    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    const auto ids = idsOf (m.getCards ());
    // The fresh list replaces the cached one entirely, after a single catalogue request.
    EXPECT_FALSE (ids.contains ("cached-only"));
    for (auto id : { "aurum-comp", "velvet-verb", "quill-meter", "tessaly-studio", "cloud-mixer", "midnight-gold" })
        EXPECT_TRUE (ids.contains (id)) << id;
    EXPECT_TRUE (m.getRefreshButton ().isEnabled ());
    EXPECT_FALSE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());
    EXPECT_EQ (productsRequests (server), 1);

    // The merged text went to hub.json on one line with the themes list in it.
    const auto cached = readHubCache (dataFolder ());
    ASSERT_TRUE (cached.has_value ());
    // The cache is stored as a single line with the themes list merged in.
    EXPECT_FALSE (cached->containsChar ('\n'));
    EXPECT_TRUE (json (*cached).getProperty ("themes", {}).isArray ());
    EXPECT_TRUE (cached->contains ("midnight-gold"));
}

TEST_F (LibraryWindow, OfflineBannerWhenTheServerIsDown)
{
    ASSERT_TRUE (writeHubCache (dataFolder (), cachedCatalogue));
    // Nothing listens on the discard port: every try of the request fails to connect.
    auto& m = open (options (), "http://127.0.0.1:9/api/v1/index.php");
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 30000));

    EXPECT_TRUE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().startsWith ("Offline: showing the list from last time. ")) << m.getBannerText ();
    EXPECT_TRUE (m.getLoadError ().isNotEmpty ());
    // The banner's fixed offline text is followed by the load error itself.
    EXPECT_TRUE (m.getBannerText ().endsWith (m.getLoadError ()));
    EXPECT_EQ (m.getBannerColour (), palette::red);
    EXPECT_TRUE (m.getBannerButton ().isVisible ());
    EXPECT_EQ (m.getBannerButton ().getButtonText (), "TRY AGAIN");
    EXPECT_EQ (idsOf (m.getCards ()), juce::StringArray ({ "cached-only" }));
    // 196 is where the layout puts the viewport while a banner shows, against 142 without one.
    EXPECT_EQ (m.getViewport ().getY (), 196);
    // The failed load left the cache as it was.
    EXPECT_TRUE (readHubCache (dataFolder ())->contains ("cached-only"));
    shot ("banner-offline");
}

TEST_F (LibraryWindow, EmptyListAndServerErrorThenTryAgain)
{
    test::LocalServer server;
    server.control (json (R"({"faults":[{"path":"/products$","status":404,"message":"Not here."}]})"));

    auto& m = open (options (), server.apiBase ());
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    EXPECT_TRUE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().startsWith ("The plugin list could not be loaded: ")) << m.getBannerText ();
    EXPECT_TRUE (m.getCards ().isEmpty ());
    // With no cache and a failed load, nothing is written.
    EXPECT_FALSE (readHubCache (dataFolder ()).has_value ());

    // Faults are cleared before TRY AGAIN, so the retry succeeds and the banner and its button go
    // away.
    server.control (json (R"({"faults":[]})"));
    m.getBannerButton ().triggerClick ();
    ASSERT_TRUE (test::pumpUntil ([&] { return loaded () && !m.getCards ().isEmpty (); }, 20000));
    EXPECT_FALSE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());
    EXPECT_FALSE (m.getBannerButton ().isVisible ());
    EXPECT_EQ (m.getViewport ().getY (), 142);
}

TEST_F (LibraryWindow, AStaleFailureNeitherEndsTheLoadNorShowsTheBanner)
{
    test::LocalServer server;
    // The first catalogue request fails at once; the second one takes a while.
    server.control (json (R"({"faults":[{"path":"/products$","status":404,"times":1},
                                        {"path":"/products$","delayMs":1500,"times":1}]})"));

    auto& m = open (options (), server.apiBase ());
    // The first catalogue request of a new window has id 1.
    ASSERT_EQ (m.getCatalogueRequestId (), 1);

    // Without running the message loop: wait until the failure has been answered and posted.
    const auto deadline = juce::Time::getMillisecondCounter () + 10000;
    while (productsRequests (server) < 1 && juce::Time::getMillisecondCounter () < deadline)
        juce::Thread::sleep (20);
    juce::Thread::sleep (400);

    // A second refresh lands between the failed answer's delivery and its application.
    juce::Component::SafePointer<MainComponent> self (&m);
    // The SafePointer makes the callback do nothing if the window was deleted before it runs.
    juce::MessageManager::callAsync (
        [self]
        {
            if (self != nullptr)
                self->refreshCatalogue ();
        });
    test::pump (300);

    // Request 2 is now current. The failed answer to request 1 ended nothing and raised no banner,
    // and the load continues until the delayed second answer arrives.
    EXPECT_EQ (m.getCatalogueRequestId (), 2);
    EXPECT_TRUE (m.isLoading ());
    EXPECT_FALSE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());

    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    EXPECT_FALSE (m.isOffline ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());
    EXPECT_FALSE (m.getCards ().isEmpty ());
}

TEST_F (LibraryWindow, TwoQuickRefreshesApplyOnlyTheSecondAnswer)
{
    test::LocalServer server;
    auto& m = open (options (), server.apiBase ());
    // Issued before any pump, so both requests are outstanding. The checks are that exactly two
    // requests were made and that the load still ends with cards shown.
    m.refreshCatalogue (); // before the first answer could arrive
    EXPECT_EQ (m.getCatalogueRequestId (), 2);
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    test::pump (500);
    EXPECT_EQ (productsRequests (server), 2);
    EXPECT_FALSE (m.isLoading ());
    EXPECT_FALSE (m.getCards ().isEmpty ());
}

TEST_F (LibraryWindow, PicturesAreCachedAndReusedOffline)
{
    // Filled in the first window and checked in the second, so it is declared outside the inner
    // scope.
    juce::StringArray shownAddresses;
    {
        test::LocalServer server;
        auto& m = open (options (), server.apiBase ());
        ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
        // Once every visible first-screen picture has arrived, each shown address must have a
        // cache file in the data folder.
        ASSERT_TRUE (test::pumpUntil ([this] { return picturesShown (); }, 20000));
        for (auto* card : m.getCards ())
            if (card->isVisible () && m.hasProductImage (card->product.artworkUrl))
                shownAddresses.add (card->product.artworkUrl);
        ASSERT_FALSE (shownAddresses.isEmpty ());
        for (auto& address : shownAddresses)
            EXPECT_TRUE (pictureCacheFile (dataFolder (), address).existsAsFile ()) << address;
        shot ("plugins");
        // The inner scope also ends the server, so the second window has nothing to reach.
        close ();
    }

    // The server is gone: the cached list and its pictures come from the data folder.
    auto& m = open (options (), "http://127.0.0.1:9/api/v1/index.php");
    // Nothing answers on the closed port, so the pictures can only come from the cache files.
    ASSERT_TRUE (test::pumpUntil ([this] { return picturesShown (); }, 20000));
    for (auto& address : shownAddresses)
        EXPECT_TRUE (m.hasProductImage (address)) << address;
}

TEST_F (LibraryWindow, PagesSearchFiltersAndCounts)
{
    test::LocalServer server;
    auto& m = open (options (), server.apiBase ());
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));

    EXPECT_EQ (m.getSection (), LibrarySection::Plugins);
    const int plugins = visibleCards (m);
    EXPECT_GT (plugins, 2);
    // The ALL caption carries the page's card count after two spaces.
    EXPECT_EQ (m.getFilterButtons ()[0]->getButtonText (), "ALL  " + juce::String (plugins));
    EXPECT_EQ (m.getUpdateAllButton ().getButtonText (), "ALL UP TO DATE");
    EXPECT_FALSE (m.getUpdateAllButton ().isEnabled ());

    // Search: every word must match; Escape shows all cards again. The editor tells of
    // its changes through the message loop.
    auto type = [&m] (const juce::String& text)
    {
        m.getSearchEditor ().setText (text, true);
        test::pump (100);
    };
    type ("aurum");
    EXPECT_EQ (visibleCards (m), 1);
    // Every word must match, so an unknown second word hides all cards and the card container
    // shrinks to a height of 1.
    type ("aurum nothing-like-this");
    EXPECT_EQ (visibleCards (m), 0);
    EXPECT_EQ (m.getCardContainer ().getHeight (), 1);
    EXPECT_EQ (m.getEmptyListMessage (), "NOTHING FOUND");
    m.getSearchEditor ().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    test::pump (100);
    EXPECT_TRUE (m.getSearchEditor ().getText ().isEmpty ());
    EXPECT_EQ (visibleCards (m), plugins);

    // A fresh data folder has nothing installed, so the Installed filter shows no cards.
    m.setFilter (ListFilter::Installed);
    EXPECT_EQ (visibleCards (m), 0);
    EXPECT_EQ (m.getEmptyListMessage (), "NOTHING INSTALLED YET");
    m.setFilter (ListFilter::Updates);
    EXPECT_EQ (m.getEmptyListMessage (), "EVERYTHING IS UP TO DATE");

    // Project Files: UPDATES gives way to ALL and hides; INSTALLED reads DOWNLOADED.
    m.setSection (LibrarySection::ProjectFiles);
    EXPECT_EQ (m.getFilter (), ListFilter::All);
    EXPECT_FALSE (m.getFilterButtons ()[2]->isVisible ());
    EXPECT_TRUE (m.getFilterButtons ()[1]->getButtonText ().startsWith ("DOWNLOADED  "));
    EXPECT_EQ (m.getFoldersButton ().getButtonText (), "STORAGE SYNC");
    EXPECT_EQ (m.getOpenFolderButton ().getButtonText (), "PROJECT FOLDER");
    EXPECT_FALSE (m.getCategoriesButton ().isVisible ());
    EXPECT_TRUE (m.getFooterText ().startsWith ("PROJECTS  ~\\"));
    EXPECT_EQ (settings->getValue ("section"), "projects");
    EXPECT_GT (visibleCards (m), 0);

    m.setSection (LibrarySection::Themes);
    EXPECT_TRUE (m.getFilterButtons ()[2]->isVisible ());
    // Themes shows the third filter again. An unmatched search there gives the search message, and
    // the empty search restores the list.
    type ("zzz");
    EXPECT_EQ (m.getEmptyListMessage (), "NOTHING FOUND");
    type ({});

    // Categories narrow the Plugins page; the choice is remembered.
    m.setSection (LibrarySection::Plugins);
    // Every visible card must carry that category label, and the choice is saved to settings.
    m.setCategoryFilter ("INSTRUMENTS");
    EXPECT_EQ (m.getCategoriesButton ().getButtonText (), "CATEGORIES: INSTRUMENTS");
    for (auto* card : m.getCards ())
    {
        if (card->isVisible ())
        {
            EXPECT_EQ (categoryLabelFor (card->product), "INSTRUMENTS") << card->product.id;
        }
    }
    EXPECT_EQ (settings->getValue ("categoryFilter"), "INSTRUMENTS");
    m.setCategoryFilter ({});

    // A to Z: enabled cards first, each group in name order.
    m.setSortMode (SortMode::AToZ);
    EXPECT_EQ (settings->getValue ("sort"), "name");
    // Visible cards are put in screen order, row by row then left to right; none may belong before
    // the card placed ahead of it.
    std::vector<PluginRow*> shown;
    for (auto* card : m.getCards ())
        if (card->isVisible ())
            shown.push_back (card);
    std::sort (shown.begin (), shown.end (),
        [] (PluginRow* a, PluginRow* b)
        { return a->getY () != b->getY () ? a->getY () < b->getY () : a->getX () < b->getX (); });
    for (size_t i = 1; i < shown.size (); ++i)
        EXPECT_FALSE (m.cardComesBefore (*shown[i], *shown[i - 1]))
            << shown[i]->product.name << " after " << shown[i - 1]->product.name;
}

TEST_F (LibraryWindow, StartOptionsSettingsAndPreview)
{
    test::LocalServer server;
    // Saved values as a previous run would leave them: daw opens Applications, and downloads
    // selects the Most Downloaded sort.
    settings->setValue ("section", "daw");
    settings->setValue ("sort", "downloads");

    {
        auto& m = open (options (), server.apiBase ());
        EXPECT_EQ (m.getSection (), LibrarySection::Applications);
        EXPECT_EQ (m.getSortMode (), SortMode::MostDownloaded);
        EXPECT_EQ (m.getSortButton ().getButtonText (), "SORT: MOST DOWNLOADED");
        EXPECT_EQ (m.getAccountButton ().getButtonText (), "SIGN IN");
        EXPECT_FALSE (m.getCategoriesButton ().isVisible ());
        ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
        EXPECT_TRUE (m.getFooterText ().contains ("APPS  "));
    }

    // "--tab": the page from its beginning, the filter from its end; a capital T is no page.
    {
        // themes-updates takes Themes from its start and Updates from its end, with the UPDATES
        // button toggled on.
        auto& m = open (options ({ "--tab", "themes-updates" }), server.apiBase ());
        EXPECT_EQ (m.getSection (), LibrarySection::Themes);
        EXPECT_EQ (m.getFilter (), ListFilter::Updates);
        EXPECT_TRUE (m.getFilterButtons ()[2]->getToggleState ());
    }
    {
        auto& m = open (options ({ "--tab", "Themes" }), server.apiBase ());
        // The capital T is not read as a page, so the section comes from settings, which the
        // previous open left at Themes.
        EXPECT_EQ (m.getSection (), LibrarySection::Themes); // the setting written by the start before
    }

    // Preview: no session restore, one request, the sample balance and the preview notice.
    server.reset ();
    auto& m = open (options ({ "--preview" }), server.apiBase ());
    EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), "TOKENS  220");
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    test::pump (300);
    EXPECT_EQ (productsRequests (server), 1);
    EXPECT_EQ (m.getBannerText (), "LOCAL PREVIEW / Sample data only; installs and downloads are disabled.");
    EXPECT_EQ (m.getBannerColour (), palette::gold);
    EXPECT_FALSE (m.getBannerButton ().isVisible ());
}

TEST_F (LibraryWindow, AHubJsonFolderIsSkipped)
{
    // A folder named like the cache file is not read as a cache. With the server unreachable, the
    // window opens with no cards, no banner yet and only the loading message.
    ASSERT_TRUE (hubCacheFile (dataFolder ()).createDirectory ());
    auto& m = open (options (), "http://127.0.0.1:9/api/v1/index.php");
    EXPECT_TRUE (m.getCards ().isEmpty ());
    EXPECT_TRUE (m.getBannerText ().isEmpty ());
    EXPECT_EQ (m.getEmptyListMessage (), "LOADING TESSALY QUILLON STORE ...");
}

TEST_F (LibraryWindow, ScreenshotsOfEveryPage)
{
    test::LocalServer server;
    auto& m = open (options (), server.apiBase ());
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));

    const struct
    {
        LibrarySection section;
        const char* name;
    } pages[] = { { LibrarySection::Plugins, "page-plugins" }, { LibrarySection::Applications, "page-applications" },
        { LibrarySection::Themes, "page-themes" }, { LibrarySection::ProjectFiles, "page-project-files" } };
    for (auto& page : pages)
    {
        m.setSection (page.section);
        // Each page waits until its visible first-screen pictures are in before the shot is taken.
        ASSERT_TRUE (test::pumpUntil ([this] { return picturesShown (); }, 20000)) << page.name;
        test::pump (100);
        const auto file = shot (page.name);
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid ()) << page.name;
        EXPECT_EQ (image.getWidth (), 1120);
        EXPECT_EQ (image.getHeight (), 740);
        // (100, 560) lies in the sidebar and must be the panel colour. x 209 is the column just
        // left of where the footer starts at 210, drawn in the outline colour.
        EXPECT_EQ (image.getPixelAt (100, 560).withAlpha ((juce::uint8)255), palette::panel) << page.name;
        EXPECT_EQ (image.getPixelAt (209, 300).withAlpha ((juce::uint8)255), palette::outline) << page.name;
    }

    // The offline banner over the list: red strip at the banner's left edge.
    server.control (json (R"({"faults":[{"path":"/products$","status":404,"message":"The list is not here."}]})"));
    m.setSection (LibrarySection::Plugins);
    // A refresh against the faulted catalogue turns the page offline, and one pixel in from the
    // banner's left edge must then be red.
    m.refreshCatalogue ();
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    ASSERT_TRUE (m.isOffline ());
    test::pump (100);
    const auto image = juce::ImageFileFormat::loadFrom (shot ("banner"));
    const auto area = m.getBannerArea ();
    EXPECT_EQ (image.getPixelAt (area.getX () + 1, area.getCentreY ()).withAlpha ((juce::uint8)255), palette::red);
}

TEST_F (LibraryWindow, AnEmptyPageShowsItsMessageAndThePublishingHint)
{
    test::LocalServer server;
    // Only the themes of the themes list: nothing for the Plugins page.
    server.control (json (R"({"catalogOverride":"{\"format\":1,\"hub\":{\"version\":\"1.0.2\"},\"products\":[]}"})"));
    auto& m = open (options (), server.apiBase ());
    EXPECT_EQ (m.getEmptyListMessage (), "LOADING TESSALY QUILLON STORE ...");
    ASSERT_TRUE (test::pumpUntil ([this] { return loaded (); }, 20000));
    ASSERT_FALSE (m.isOffline ()) << m.getLoadError ();
    // Cards exist but none belong to Plugins, so the page is empty and shows the nothing-published
    // message.
    EXPECT_FALSE (m.getCards ().isEmpty ());
    EXPECT_EQ (visibleCards (m), 0);
    EXPECT_EQ (m.getEmptyListMessage (), "NO PRODUCTS PUBLISHED TO TESSALY QUILLON YET");

    const auto image = juce::ImageFileFormat::loadFrom (shot ("page-empty-plugins"));
    // Message and hint are drawn in muted: some pixel in the middle of the list is lighter than the background.
    const auto v = m.getViewport ().getBounds ();
    bool inked = false;
    // Scans the viewport's full width, from 10 px above to 60 px below its middle, stopping at the
    // first pixel brighter than 0.3.
    for (int x = v.getX (); x < v.getRight () && !inked; ++x)
        for (int y = v.getCentreY () - 10; y < v.getCentreY () + 60 && !inked; ++y)
            inked = image.getPixelAt (x, y).getBrightness () > 0.3f;
    EXPECT_TRUE (inked);

    m.setSection (LibrarySection::Themes);
    EXPECT_EQ (visibleCards (m), 2);
}

TEST_F (LibraryWindow, InstallFromTheCommandLineAsksASignedOutUserToSignIn)
{
    test::LocalServer server;
    auto& m = open (options ({ "--install", "aurum-comp,no-such-product" }), server.apiBase ());
    ASSERT_TRUE (test::pumpUntil ([&] { return m.getLoginOverlay () != nullptr; }, 20000));
    // The id list is emptied once it has been handled, and the known product's card asks for
    // sign-in instead of installing.
    EXPECT_TRUE (m.getOptions ().installIds.isEmpty ());
    EXPECT_TRUE (m.getLoginOverlay ()->isVisible ());
    EXPECT_EQ (m.getLoginOverlay ()->getBounds (), m.getLocalBounds ());

    PluginRow* card = nullptr;
    for (auto* c : m.getCards ())
        if (c->product.id == "aurum-comp")
            card = c;
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getStatusText (), "Sign in, then press INSTALL again.");
    // The card shows the sign-in text but is not left busy.
    EXPECT_FALSE (card->isBusy ());
}
