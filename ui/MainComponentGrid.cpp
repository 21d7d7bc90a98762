// The main component's card grid: one card per catalogue product, which cards show
// where, the counts on the buttons, pages, sort order and categories.

#include "ui/Look.h"
#include "ui/MainComponent.h"

#include <algorithm>
#include <set>

namespace t0rv4
{
namespace
{
// updateCounts fills sectionUpdates by each section's numeric value but reads it by position in
// this array. These tabs must therefore keep the enum's order.
constexpr std::array<LibrarySection, 4> allSections { LibrarySection::Plugins, LibrarySection::Applications,
    LibrarySection::Themes, LibrarySection::ProjectFiles };

CardOrderKey orderKeyOf (const PluginRow& card)
{
    // The key holds, in order, whether the main action is enabled, the download count, the name
    // and the product time. cardKeyComesBefore decides how sortMode weighs them.
    return { card.isMainActionEnabled (), card.product.downloadCount, card.product.name,
        productTime (card.product.date) };
}

bool cardHasUpdate (const PluginRow& card)
{
    return hasUpdate (card.product, card.installed.paths, card.installed.version);
}
} // namespace

std::vector<PluginRow*> MainComponent::getAllCards ()
{
    // The returned vector is a snapshot: a later rebuildCards can delete cards it points to.
    return { cards.begin (), cards.end () };
}

void MainComponent::rebuildCards ()
{
    // The later of two cards with the same id is the one reused.
    std::map<juce::String, PluginRow*> byId;
    // Map assignment keeps the last card for each id. For cards A1 and A2 that share an id, A2 is
    // the one reused.
    for (auto* card : cards)
        byId[card->product.id] = card;

    std::vector<PluginRow*> old (cards.begin (), cards.end ());
    // The pointers are removed without deleting the cards. Each old card is either reused, kept
    // while busy, or deleted at the end.
    cards.clearQuick (false);

    std::vector<PluginRow*> fresh;
    fresh.reserve (catalog.products.size ());
    std::set<PluginRow*> taken;
    for (auto& product : catalog.products)
    {
        PluginRow* card = nullptr;
        if (auto found = byId.find (product.id); found != byId.end () && found->second != nullptr)
        {
            card = found->second;
            // Clearing the entry means a second product with the same id in the catalogue does not
            // reuse the same card again. It gets a new card instead.
            found->second = nullptr; // a second product with this id gets a card of its own
            taken.insert (card);
            card->product = product;
        }
        else
        {
            card = new PluginRow (this, product);
            cardContainer.addAndMakeVisible (card);
        }
        fresh.push_back (card);

        // A busy card keeps its state until its job's result arrives.
        if (!card->isBusy ())
            card->setInstalledState (
                installer != nullptr ? installer->detectInstalled (card->product) : InstalledState {});
    }

    std::vector<PluginRow*> setAside;
    // Old cards no catalogue product claimed are handled here. Busy ones stay at the end of the
    // list, so their job can finish; idle ones are set aside for deletion.
    for (auto it = old.rbegin (); it != old.rend (); ++it)
    {
        if (taken.count (*it) != 0)
            continue;
        if ((*it)->isBusy ())
            fresh.push_back (*it);
        else
            setAside.push_back (*it);
    }

    // The card array is refilled: catalogue cards in catalogue order first, then the busy
    // leftovers.
    for (auto* card : fresh)
        cards.add (card);
    updateCounts ();
    layoutCards ();

    // The set-aside cards are deleted only after the array has been refilled and the grid laid out
    // again without them.
    for (auto it = setAside.rbegin (); it != setAside.rend (); ++it)
        delete *it;
}

bool MainComponent::cardComesBefore (const PluginRow& a, const PluginRow& b) const
{
    // Both keys are built on each call, so sorting with this recomputes them for every comparison.
    return cardKeyComesBefore (orderKeyOf (a), orderKeyOf (b), sortMode);
}

void MainComponent::layoutCards ()
{
    // The order keys and the tests are derived anew on every call, once per card.
    struct Entry
    {
        PluginRow* card;
        CardOrderKey key;
    };
    std::vector<Entry> order;
    order.reserve ((size_t)cards.size ());
    for (auto* card : cards)
        order.push_back ({ card, orderKeyOf (*card) });
    // The stable sort keeps the array order between cards whose keys compare equal.
    std::stable_sort (order.begin (), order.end (),
        [mode = sortMode] (const Entry& a, const Entry& b) { return cardKeyComesBefore (a.key, b.key, mode); });

    const auto words = searchWords (searchEditor.getText ());

    // Twice at most: the first pass may bring the scroll bar in or out, which changes the width.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The usable width leaves out the scroll bar. When the viewport reports none, for example
        // before layout, its whole width is used.
        int width = viewport.getMaximumVisibleWidth ();
        if (width <= 0)
            width = viewport.getWidth ();
        const auto grid = gridGeometry (width);

        int shown = 0;
        for (auto& entry : order)
        {
            auto& card = *entry.card;
            const auto& product = card.product;
            // A card shows only if it matches the search words, the current section and category,
            // and the ALL, INSTALLED or UPDATES filter.
            const bool visible = matchesSearch (product, words) && librarySection (product) == section
                && passesCategory (product, section, categoryFilter)
                && passesFilter (
                    filter, !card.installed.paths.isEmpty (), card.getState () == RowState::UpdateAvailable);
            card.setVisible (visible);
            if (visible)
                card.setBounds (grid.cardBounds (shown++));
        }

        // The container gets as tall as the grid needs for the visible card count.
        cardContainer.setBounds (cardContainer.getX (), cardContainer.getY (), width, grid.containerHeight (shown));

        const int widthNow = viewport.getMaximumVisibleWidth ();
        // The second pass runs only when the first changed the usable width.
        if (widthNow <= 0 || widthNow == width)
            break;
    }
    repaint ();
}

void MainComponent::updateCounts ()
{
    // Update counts are totalled over every section for the tabs and UPDATE ALL. The filter button
    // counts use only the current section and category, and ignore search and filter.
    std::array<int, 4> sectionUpdates {};
    int totalUpdates = 0, n = 0, installedCount = 0, updates = 0;
    bool anyTheme = false;
    for (auto* card : cards)
    {
        const bool upd = cardHasUpdate (*card);
        const auto cardSection = librarySection (card->product);
        anyTheme = anyTheme || cardSection == LibrarySection::Themes;
        if (upd)
        {
            ++sectionUpdates[(size_t)cardSection];
            ++totalUpdates;
        }
        if (cardSection == section && passesCategory (card->product, section, categoryFilter))
        {
            ++n;
            // For project files this count is labelled DOWNLOADED, otherwise INSTALLED.
            installedCount += card->installed.paths.isEmpty () ? 0 : 1;
            updates += upd ? 1 : 0;
        }
    }

    setCaptionIfDifferent (allFilterButton, "ALL  " + juce::String (n));
    setCaptionIfDifferent (installedFilterButton,
        (section == LibrarySection::ProjectFiles ? "DOWNLOADED  " : "INSTALLED  ") + juce::String (installedCount));
    setCaptionIfDifferent (updatesFilterButton, "UPDATES  " + juce::String (updates));

    updateAllButton.setEnabled (totalUpdates > 0);
    setKind (updateAllButton, totalUpdates > 0 ? "solid" : "ghost");
    setCaptionIfDifferent (updateAllButton,
        totalUpdates > 0 ? "UPDATE ALL (" + juce::String (totalUpdates) + ")" : juce::String ("ALL UP TO DATE"));

    // A tab whose caption changed, or a tab that was shown or hidden, triggers resized, since the
    // tab widths depend on them.
    bool changed = false;
    const auto tabs = getSectionTabs ();
    for (size_t i = 0; i < tabs.size (); ++i)
    {
        const auto caption = sectionTabCaption (allSections[i], sectionUpdates[i]);
        if (tabs[i]->getButtonText () != caption)
        {
            tabs[i]->setButtonText (caption);
            changed = true;
        }
    }

    // The themes tab stays visible while it is the current section, even when no theme cards
    // exist.
    const bool themesVisible = anyTheme || section == LibrarySection::Themes;
    changed = changed || !applicationsTab.isVisible () || themesTab.isVisible () != themesVisible;
    applicationsTab.setVisible (true);
    themesTab.setVisible (themesVisible);

    if (changed)
        resized ();
}

void MainComponent::setSection (LibrarySection newSection)
{
    section = newSection;
    categoriesButton.setVisible (section == LibrarySection::Plugins);
    const auto tabs = getSectionTabs ();
    for (size_t i = 0; i < tabs.size (); ++i)
        tabs[i]->setToggleState (allSections[i] == section, juce::dontSendNotification);

    const bool projects = section == LibrarySection::ProjectFiles;
    // Project files have no updates filter, so a chosen UPDATES filter falls back to ALL.
    if (projects && filter == ListFilter::Updates)
    {
        filter = ListFilter::All;
        updatesFilterButton.setToggleState (false, juce::dontSendNotification);
        allFilterButton.setToggleState (true, juce::dontSendNotification);
    }
    updatesFilterButton.setVisible (!projects);

    setCaptionIfDifferent (openFolderButton, projects ? "PROJECT FOLDER" : "OPEN FOLDER");
    setCaptionIfDifferent (foldersButton, projects ? "STORAGE SYNC" : "FOLDERS");
    foldersButton.setTooltip (projects ? "Add a project to local and private account storage, or sync it"
                                       : "Choose plug-in folders and app preferences");
    // For projects the tooltip shows the projects folder, which is empty without an installer.
    openFolderButton.setTooltip (projects ? (installer != nullptr ? installer->projectsDir : juce::String ())
                                          : juce::String ("Open the VST3 folder"));

    // The chosen section is saved in the settings.
    setSetting ("section", sectionSettingValue (section));
    searchEditor.setTextToShowWhenEmpty (searchPlaceholder (section), palette::muted);

    updateCounts ();
    resized ();
    // The view scrolls back to the top whenever the section, category or sort order changes.
    viewport.setViewPosition (0, 0);
    repaint ();
}

void MainComponent::setCategoryFilter (const juce::String& label)
{
    // An empty label means all categories.
    categoryFilter = label;
    categoriesButton.setButtonText (categoriesCaption (categoryFilter));
    setSetting ("categoryFilter", categoryFilter);
    updateCounts ();
    layoutCards ();
    viewport.setViewPosition (0, 0);
}

void MainComponent::setSortMode (SortMode mode)
{
    sortMode = mode;
    sortButton.setButtonText (sortCaption (sortMode));
    // The sort order is saved in the settings, then the cards are laid out again in the new order.
    setSetting ("sort", sortSettingValue (sortMode));
    layoutCards ();
    viewport.setViewPosition (0, 0);
}

void MainComponent::showSortMenu ()
{
    juce::PopupMenu menu;
    menu.addItem (1, "NEWEST", true, sortMode == SortMode::Newest);
    menu.addItem (2, "MOST DOWNLOADED", true, sortMode == SortMode::MostDownloaded);
    menu.addItem (3, "A - Z", true, sortMode == SortMode::AToZ);

    juce::Component::SafePointer<MainComponent> self (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options ().withTargetComponent (&sortButton).withMinimumWidth (sortButton.getWidth ()),
        [self] (int result)
        {
            // A result of 0 means the menu was dismissed, and nothing changes.
            if (self == nullptr || result <= 0)
                return;
            // Any other positive item falls back to Newest.
            self->setSortMode (result == 2 ? SortMode::MostDownloaded
                    : result == 3          ? SortMode::AToZ
                                           : SortMode::Newest);
        });
}

void MainComponent::showCategoriesMenu ()
{
    juce::StringArray labels;
    std::map<juce::String, int> counts;
    // Only plug-in cards are counted. Cards sharing a label add to one count, so two cards
    // labelled X show as X (2).
    for (auto* card : cards)
    {
        if (librarySection (card->product) != LibrarySection::Plugins)
            continue;
        const auto label = categoryLabelFor (card->product);
        labels.addIfNotAlreadyThere (label);
        ++counts[label];
    }
    // The labels are sorted ignoring case.
    labels.sort (true);

    juce::PopupMenu menu;
    menu.addItem (1, "ALL CATEGORIES", true, categoryFilter.isEmpty ());
    // Item numbers start at 2, because 1 is ALL CATEGORIES and 0 means the menu was dismissed.
    for (int i = 0; i < labels.size (); ++i)
        menu.addItem (
            i + 2, labels[i] + "  (" + juce::String (counts[labels[i]]) + ")", true, labels[i] == categoryFilter);

    juce::Component::SafePointer<MainComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options ()
                            .withTargetComponent (&categoriesButton)
                            .withMinimumWidth (juce::jmax (180, categoriesButton.getWidth ())),
        [self, labels] (int result)
        {
            if (self == nullptr)
                return;
            if (result == 1)
                self->setCategoryFilter ({});
            else if (result >= 2 && result - 2 < labels.size ())
                self->setCategoryFilter (labels[result - 2]);
        });
}
} // namespace t0rv4
