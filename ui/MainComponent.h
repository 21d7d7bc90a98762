#pragma once

#include "app/LaunchOptions.h"
#include "catalog/Catalog.h"
#include "install/Installer.h"
#include "ui/GridRules.h"
#include "ui/NotesPanel.h"
#include "ui/PluginRow.h"
#include "web/ApiClient.h"
#include "web/AuthService.h"
#include "web/LoginComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace t0rv4
{
struct StorageDownload;

/**
    The library window: sidebar, toolbar, card grid, banner and footer. It owns the
    web API client and the sign-in service, the installer, the two thread pools, the
    product cards and the parsed catalogue.

    Everything runs on the message thread. Web API answers and the results of pool
    jobs come back there through a weak reference and do nothing once the component
    is gone. The frame, catalogue and grid live in ui/MainComponent*.cpp; the install,
    removal, folders, self-update and project operations in install/MainComponent*.cpp.
*/
class MainComponent : public juce::Component,
                      private juce::Timer,
                      private AuthService::Listener,
                      private LoginComponent::Listener,
                      public PluginRow::Listener
{
public:
    /** apiBase is the web API base address; the program always uses the built-in one. */
    MainComponent (
        const LaunchOptions& options, juce::PropertiesFile* settings, const juce::String& apiBase = builtInApiBase ());
    ~MainComponent () override;

    /** The maker's web server followed by "/api/v1/index.php". */
    static juce::String builtInApiBase ();

    void paint (juce::Graphics&) override;
    void resized () override;

    //==============================================================================
    // Frame and toolbar.
    std::vector<juce::TextButton*> getSectionTabs ();
    void setFilter (ListFilter);
    bool isAnyCardBusy () const;

    //==============================================================================
    // Catalogue loading.
    void refreshCatalogue ();
    void applyCatalogue (const juce::String& catalogueText, juce::String error, bool fromCache);

    //==============================================================================
    // Card grid.
    void rebuildCards ();
    void layoutCards ();
    void updateCounts ();
    void setSection (LibrarySection);
    void setCategoryFilter (const juce::String& label);
    void setSortMode (SortMode);
    bool cardComesBefore (const PluginRow& a, const PluginRow& b) const;
    void showSortMenu ();
    void showCategoriesMenu ();

    //==============================================================================
    // Product pictures.
    juce::Image getProductImage (const juce::String& address) override;
    void storeProductImage (const juce::String& address, const juce::Image& picture);

    //==============================================================================
    // Product actions, account and sign-in.
    std::vector<PluginRow*> getAllCards () override;
    void startProduct (const juce::String& productId) override;
    void showProductMenu (PluginRow& card) override;
    void showReleaseNotes (const juce::String& productId);
    void showAccountWindow ();
    void showSignIn ();
    void fetchAccount (bool openWindow);
    void onAccountAnswer (const Api::Response& response);

    /** What a "..." menu result does; 0 (dismissed) and unknown ids do nothing. */
    void onProductMenuResult (const juce::String& productId, bool projectFile, int result);
    void confirmRestoreProduct (const juce::String& productId);
    void copyProductDiagnostics (const juce::String& productId);

    /** The panel of the open account window; null when none is open. */
    juce::Component* getAccountWindow () const noexcept;
    bool isAccountRequestPending () const noexcept { return accountRequestPending; }

    //==============================================================================
    // Install, removal, folders, self-update and project files.
    void installProduct (const juce::String& productId) override;
    void confirmRemove (const juce::String& productId);
    void showUpdateChooser ();
    void showRequiredUpdatesOnce ();
    void showSelfUpdateButton ();
    void startSelfUpdate ();
    void checkPluginPlacement ();
    void mergeLocalProjects (Catalog& catalogue);
    InstallPaths installFolders () const;
    void rescanInstalled ();
    void showFoldersMenu ();
    void showProjectStorageMenu ();

    //==============================================================================
    // Self-update (install/MainComponentSelfUpdate.cpp).
    void reportSelfUpdateProgress (const juce::String& version, double fraction);
    void finishSelfUpdate (const juce::String& error, bool started, const juce::String& version);
    bool isSelfUpdating () const noexcept { return selfUpdating; }
    int getSelfUpdateAttempts () const noexcept { return selfUpdateAttempts; }

    //==============================================================================
    // Project files and the project index (install/MainComponentProjects.cpp).
    void onProjectStorageMenuResult (int result);
    std::unique_ptr<juce::FileChooser> makeProjectChooser (const juce::File& startFolder);
    void onProjectChosen (const juce::FileChooser& chooser);
    void addProjectFile (const juce::File& chosen);
    void onProjectUploaded (const Api::Response& response);
    void requestStorageSync ();
    void syncProjectsFromWeb (const Api::Response& response);
    void onStorageFileDownloaded (const Api::Response& response, const StorageDownload& download);
    void recordLocalProject (const juce::File& projectFile);
    juce::FileChooser* getProjectChooser () const noexcept { return projectChooser.get (); }

    /** What a FOLDERS menu result does; 0 (dismissed) does nothing. */
    void onFoldersMenuResult (int result);
    void showFoldersDialog ();
    void installChosenUpdates (const juce::StringArray& productIds);

    //==============================================================================
    // State that the window and the tests read.
    const LaunchOptions& getOptions () const noexcept { return options; }
    const Catalog& getCatalog () const noexcept { return catalog; }
    LibrarySection getSection () const noexcept { return section; }
    ListFilter getFilter () const noexcept { return filter; }
    SortMode getSortMode () const noexcept { return sortMode; }
    const juce::String& getCategoryFilter () const noexcept { return categoryFilter; }
    const juce::String& getBannerText () const noexcept { return bannerText; }
    juce::Colour getBannerColour () const noexcept { return bannerColour; }
    juce::TextButton& getBannerButton () noexcept { return bannerButton; }
    juce::TextButton& getRefreshButton () noexcept { return refreshButton; }
    juce::TextButton& getUpdateAllButton () noexcept { return updateAllButton; }
    juce::TextButton& getCategoriesButton () noexcept { return categoriesButton; }
    juce::TextButton& getSortButton () noexcept { return sortButton; }
    juce::TextButton& getTokenStoreButton () noexcept { return tokenStoreButton; }
    juce::TextButton& getAccountButton () noexcept { return accountButton; }
    juce::TextButton& getFoldersButton () noexcept { return foldersButton; }
    juce::TextButton& getOpenFolderButton () noexcept { return openFolderButton; }
    std::vector<juce::TextButton*> getFilterButtons ()
    {
        return { &allFilterButton, &installedFilterButton, &updatesFilterButton };
    }
    juce::TextEditor& getSearchEditor () noexcept { return searchEditor; }
    juce::Viewport& getViewport () noexcept { return viewport; }
    juce::Component& getCardContainer () noexcept { return cardContainer; }
    const juce::OwnedArray<PluginRow>& getCards () const noexcept { return cards; }
    const juce::String& getLoadError () const noexcept { return loadError; }
    bool isLoading () const noexcept { return loading; }
    bool isOffline () const noexcept { return offline; }
    bool isSessionRestorePending () const noexcept { return sessionRestorePending; }
    int getCatalogueRequestId () const noexcept { return catalogueRequestId; }
    const std::shared_ptr<Installer>& getInstaller () const noexcept { return installer; }
    AuthService* getAuthService () const noexcept { return authService.get (); }
    LoginComponent* getLoginOverlay () const noexcept { return loginOverlay.get (); }
    juce::Rectangle<int> getBannerArea () const noexcept { return bannerArea; }
    juce::Rectangle<int> getFooterArea () const noexcept { return footerArea; }

    /** The footer's text for the current page. */
    juce::String getFooterText () const;

    /** The empty-list message for the current state, whether or not it is drawn. */
    juce::String getEmptyListMessage () const;

    /** Whether a picture for the address is in the picture map. */
    bool hasProductImage (const juce::String& address) const;

private:
    //==============================================================================
    void timerCallback () override;
    bool firstScreenPicturesReady () const;
    void takeScreenshot (const juce::File& target);

    void authStateChanged (bool signedIn) override;
    void authError (const juce::String& message) override;
    void sessionRestoreStarted () override;
    void sessionRestoreFinished (bool signedIn) override;
    void loginClosed () override;
    void createAccountClicked () override;

    void onProductsResponse (int requestId, const Api::Response& response);
    bool rebuildBanner (bool fromCache); // false when the self-update started and the apply ends
    bool catalogueIsLocalFile () const;
    void openCurrentFolder ();
    void setCaptionIfDifferent (juce::Button& button, const juce::String& caption);

    juce::String getSetting (const juce::String& key, const juce::String& fallback = {}) const;
    void setSetting (const juce::String& key, const juce::String& value);

    // The install half's jobs and their results (install/MainComponentInstall*.cpp).
    void onDownloadInfo (const CatalogProduct& product, const juce::String& previousVersion, const Api::Response&);
    void startInstall (const CatalogProduct& product, const juce::String& url, const juce::String& sha256,
        const juce::String& previousVersion);
    void applyInstallProgress (const juce::String& productId, double fraction, const juce::String& step);
    void finishInstall (const juce::String& productId, const juce::String& result, const juce::String& previousVersion);
    void startRemove (int answer, const juce::String& productId, const juce::StringArray& confirmedPaths);
    void finishRemove (const juce::String& productId, const juce::String& result);
    void finishRelocation (const juce::StringArray& failedNames, const juce::StringArray& failedMessages);
    void onExtraVst3FolderChosen (const juce::FileChooser& chooser);

    //==============================================================================
    juce::String categoryFilter;
    LibrarySection section = LibrarySection::Plugins;
    juce::TextButton pluginsTab { "PLUGINS" }, applicationsTab { "APPLICATIONS" }, themesTab { "THEMES" },
        projectFilesTab { "PROJECT FILES" };
    std::unique_ptr<juce::FileChooser> folderChooser;
    int catalogueRequestId = 0;
    bool placementChecked = false;
    bool selfUpdating = false;
    int selfUpdateAttempts = 0;
    std::vector<NotesEntry> pendingNotes;
    LaunchOptions options;
    juce::PropertiesFile* settings = nullptr;
    std::unique_ptr<Api::ApiClient> apiClient;
    std::unique_ptr<juce::String> sessionFolder;
    std::unique_ptr<AuthService> authService;
    std::unique_ptr<LoginComponent> loginOverlay;
    std::shared_ptr<Installer> installer; // shared with the install pool's jobs, which may outlive the wait at shutdown
    Catalog catalog;
    juce::Component::SafePointer<juce::Component> accountWindow;
    double nextRefreshTime = 0;
    int accountRequestId = 0;
    bool sessionRestorePending = false;
    bool accountRequestPending = false;
    bool openAccountWhenLoaded = false;
    juce::String loadError;
    bool loading = true;
    bool offline = false;
    bool requiredUpdatesShown = false;
    juce::TextButton refreshButton { "REFRESH" };
    juce::TextButton updateAllButton { "UPDATE ALL" };
    juce::TextButton accountButton { "ACCOUNT" };
    juce::TextButton tokenStoreButton { "TOKEN STORE" };
    juce::TextButton categoriesButton { "CATEGORIES: ALL" };
    juce::Image logo;
    juce::TextButton allFilterButton { "ALL" }, installedFilterButton { "INSTALLED" },
        updatesFilterButton { "UPDATES" };
    juce::TextEditor searchEditor;
    juce::TextButton sortButton;
    SortMode sortMode = SortMode::Newest;
    juce::TextButton bannerButton;
    juce::TextButton foldersButton { "FOLDERS" };
    juce::TextButton openFolderButton { "OPEN FOLDER" };
    std::unique_ptr<juce::FileChooser> projectChooser;
    juce::String bannerText;
    juce::Colour bannerColour { 0 };
    ListFilter filter = ListFilter::All;
    juce::Viewport viewport;
    juce::Component cardContainer;
    juce::OwnedArray<PluginRow> cards;
    juce::ThreadPool installPool { 1 };
    juce::ThreadPool workPool { 3 };
    std::map<juce::String, juce::Image> images;
    juce::StringArray pendingImageUrls;
    juce::CriticalSection imageLock;
    int shotTicks = 0;
    int contentTop = 0;
    int catalogueRefreshes = 0; // refreshCatalogue calls, so the construction never adds a second request
    juce::Rectangle<int> footerArea;
    juce::Rectangle<int> bannerArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace t0rv4
