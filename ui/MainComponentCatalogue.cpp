// The main component's catalogue loading: the cached list at start, the fresh one
// from the web API with the themes list merged in, other addresses, and the banner.

#include "BuildConfig.h"
#include "catalog/CatalogCache.h"
#include "catalog/CatalogReader.h"
#include "platform/BoundedRead.h"
#include "platform/Json.h"
#include "ui/Look.h"
#include "ui/MainComponent.h"
#include "ui/MainRules.h"
#include "web/Transfers.h"

namespace t0rv4
{
namespace
{
// The time, in milliseconds, from one catalogue refresh to the next: 30 seconds.
constexpr double refreshIntervalMs = 30000.0;
} // namespace

void MainComponent::refreshCatalogue ()
{
    // Each refresh, whether started by hand or by the timer, moves the next scheduled refresh 30
    // seconds past now. It also refreshes the account in the background.
    ++catalogueRefreshes;
    nextRefreshTime = juce::Time::getMillisecondCounterHiRes () + refreshIntervalMs;
    fetchAccount (false);

    // The loading state and the disabled refresh button last until applyCatalogue receives a
    // result that does not come from the cache.
    loading = true;
    refreshButton.setEnabled (false);
    repaint ();

    juce::Component::SafePointer<MainComponent> self (this);
    // The built-in address goes through the API client. The access token is sent only when the
    // client holds one.
    if (options.catalogueUrl == builtInCatalogueUrl ())
    {
        // The number is checked on every step back in onProductsResponse, so only the latest
        // request can apply a catalogue.
        const int requestId = ++catalogueRequestId;
        apiClient->get (
            "/products",
            [self, requestId] (Api::Response response)
            {
                if (self != nullptr)
                    self->onProductsResponse (requestId, response);
            },
            apiClient->hasAccessToken ());
        return;
    }

    // Another address, or a local file the user named: used as it comes, no request numbers.
    workPool.addJob (
        [self, address = options.catalogueUrl]
        {
            // This runs on a worker thread and may read a local file. A failed fetch leaves its
            // own error text, and a body that is not UTF-8 becomes an unreadable-catalogue error.
            juce::MemoryBlock block;
            juce::String error;
            juce::String text;
            if (fetchToMemory (address, block, error, LocalSource::allowed))
            {
                if (const auto checked = utf8Text (block))
                    text = *checked;
                else
                    error = unreadableCatalogue ("not UTF-8 text");
            }
            // The result is handed back to the message thread. It is applied only if the component
            // still exists, and loads from other addresses carry no request number.
            juce::MessageManager::callAsync (
                [self, text, error]
                {
                    if (self != nullptr)
                        self->applyCatalogue (text, error, false);
                });
        });
}

void MainComponent::onProductsResponse (int requestId, const Api::Response& response)
{
    // An answer for an older request is dropped, because the newer request will end the load
    // itself.
    if (catalogueRequestId != requestId)
        return; // the newer request ends the load

    juce::Component::SafePointer<MainComponent> self (this);
    if (!response.ok)
    {
        // Checked again on delivery: a failure must not end a newer load or show the
        // offline banner while that load is still out.
        juce::MessageManager::callAsync (
            [self, requestId, error = response.errorMessage]
            {
                if (self != nullptr && self->catalogueRequestId == requestId)
                    self->applyCatalogue ({}, error, false);
            });
        return;
    }

    // On success, the catalogue JSON is turned back into text and the themes list is fetched on a
    // worker thread. The two are merged there, together with the cache file's path.
    workPool.addJob (
        [self, requestId, catalogueText = json::toText (response.data, true),
            themesAddress = apiClient->getBaseUrl () + "/themes", hubCache = hubCacheFile (options.dataFolder)]
        {
            juce::MemoryBlock block;
            juce::String error;
            std::optional<juce::String> themesList;
            // A failed themes fetch leaves themesList empty. A body that is not UTF-8 is turned by
            // utf8Text into whatever it returns, which is passed on to mergeThemesList.
            if (fetchToMemory (themesAddress, block, error))
                themesList = utf8Text (block);

            const auto merged = mergeThemesList (catalogueText, themesList, hubCache);
            juce::MessageManager::callAsync (
                [self, requestId, merged]
                {
                    if (self != nullptr && self->catalogueRequestId == requestId)
                        self->applyCatalogue (merged, {}, false);
                });
        });
}

// fromCache marks the cached list read at start. Only results that do not come from the cache end
// the loading state and write the cache.
void MainComponent::applyCatalogue (const juce::String& catalogueText, juce::String error, bool fromCache)
{
    if (!fromCache)
    {
        loading = false;
        refreshButton.setEnabled (true);
    }

    Catalog fresh;
    // When an error is already present, parsing is skipped and the catalogue counts as unreadable.
    const bool parsed = error.isEmpty () && Catalog::parse (catalogueText, fresh, error);
    if (parsed)
    {
        // Only the hub fields and the product list are replaced. Local projects are added to the
        // new list before it is moved in.
        mergeLocalProjects (fresh);
        catalog.hubVersion = fresh.hubVersion;
        catalog.hubPage = fresh.hubPage;
        catalog.hubDownload = fresh.hubDownload;
        catalog.products = std::move (fresh.products);
        loadError.clear ();
        offline = false;
        if (!fromCache)
            writeHubCache (options.dataFolder, catalogueText); // a failed write keeps the older file
        // Installed ids are migrated before rebuildCards, which asks the installer for each card's
        // installed state.
        if (installer != nullptr)
            installer->migrateInstalledIds (catalog.products);
        rebuildCards ();
        if (!fromCache)
            checkPluginPlacement ();
    }
    else if (!fromCache)
    {
        offline = true;
        loadError = error;
        mergeLocalProjects (catalog);
        rebuildCards ();
    }

    // While the program updates itself, the banner and layout are left as they are.
    if (selfUpdating)
        return;

    // rebuildBanner returns false only when it has just started a self-update.
    if (!rebuildBanner (fromCache))
        return;

    resized ();
    repaint ();

    // Required updates are shown once per run, and only after a successful live load outside
    // preview mode.
    if (!fromCache && !offline && !options.preview && !requiredUpdatesShown)
        showRequiredUpdatesOnce ();
}

bool MainComponent::rebuildBanner (bool fromCache)
{
    // The banner is built from scratch each time. Offline shows red with a TRY AGAIN button, and
    // otherwise the self-update rules decide what to show.
    const juce::String ownVersion (build::version);
    bannerText.clear ();
    bannerButton.setVisible (false);

    if (offline)
    {
        bannerColour = palette::red;
        bannerText = offlineBannerText (catalog.products.empty (), loadError);
        bannerButton.setButtonText ("TRY AGAIN");
        bannerButton.onClick = [this] { refreshCatalogue (); };
        bannerButton.setVisible (true);
    }
    else
    {
        SelfUpdateFacts facts;
        facts.fromCache = fromCache;
        facts.hubVersion = catalog.hubVersion;
        facts.hubDownloadUrl = catalog.hubDownload.url;
        facts.anyCardBusy = isAnyCardBusy ();
        facts.startedUpdated = options.updated;
        facts.failedVersion = getSetting ("selfUpdateFailed");
        facts.builtInCatalogue = options.catalogueUrl == builtInCatalogueUrl ();
        // If the rules call for a self-update, it starts at once and the caller skips its layout
        // work.
        if (startsSelfUpdate (facts, ownVersion))
        {
            startSelfUpdate ();
            return false;
        }
        if (offersNewerProgram (catalog.hubVersion, ownVersion))
        {
            bannerColour = palette::gold;
            bannerText = versionBannerText (catalog.hubVersion, ownVersion);
            showSelfUpdateButton ();
        }
    }

    // Preview mode replaces any version text with the preview text, but never the offline message.
    if (options.preview && !offline)
    {
        bannerColour = palette::gold;
        bannerText = previewBannerText;
    }
    return true;
}

bool MainComponent::catalogueIsLocalFile () const
{
    const auto& address = options.catalogueUrl;
    // The built-in address never counts as local. Any other address counts as local if it is a
    // local path or uses the file: scheme.
    return address != builtInCatalogueUrl () && (Transfers::isLocalPath (address) || address.startsWith ("file:"));
}
} // namespace t0rv4
