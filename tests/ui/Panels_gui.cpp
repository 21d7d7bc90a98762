/*
 * Drives the account and store panel and the release-notes panel as real on-screen components, and
 * checks them by their snapshots, their child widgets and the modal windows they open. Each test
 * runs inside PanelsFixture. It installs Look as the default look and feel, and in TearDown it
 * dismisses any modal window that is left so the next test starts clean. Snapshots go through
 * shot(), which writes a PNG and returns its file, so the pixel checks read back exactly what was
 * painted. The helpers find direct children, top-level windows and near-matching pixel colours.
 * The notes tests share one settings file in the fixture's temp folder, so a value saved by one
 * window is seen by the next.
 */
#include "app/Settings.h"
#include "tests/support/TestSupport.h"
#include "ui/AccountStorePanel.h"
#include "ui/Look.h"
#include "ui/NotesPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace t0rv4;

namespace
{
// Collects only the direct children of parent that are of Type, in child order. Grandchildren are
// not searched, so callers pass the component that owns the widget.
template <typename Type> std::vector<Type*> childrenOf (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}

// Returns the first direct TextButton whose caption equals caption exactly, or nullptr when none
// matches.
juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& caption)
{
    for (auto* button : childrenOf<juce::TextButton> (parent))
        if (button->getButtonText() == caption)
            return button;
    return nullptr;
}

// Walks every top-level window and returns the first one that is a Type and has the given name.
// The dynamic_cast skips windows of other types even when they share the name. The pumpUntil loops
// read nullptr as "not open yet".
template <typename Type = juce::TopLevelWindow> Type* windowNamed (const juce::String& name)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<Type*> (juce::TopLevelWindow::getTopLevelWindow (i));
            window != nullptr && window->getName() == name)
            return window;
    return nullptr;
}

// Treats two colours as equal when each of red, green and blue differs by at most 3, ignoring
// alpha, which absorbs antialiasing and rounding. For example (200,100,50) matches (203,97,50) but
// not (204,100,50).
bool coloursClose (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
        && std::abs (a.getBlue() - b.getBlue()) <= 3;
}

// Counts the pixels in area that are close to colour. The rectangle is half-open, so { 40, 74,
// 200, 48 } scans x 40..239 and y 74..121.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += coloursClose (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}

// Account JSON with five token packs, so the packs are split over pages. It also has history rows
// with no label or a zero amount, and packs with no name or an id containing a space and a slash.
const char* liveAccount = R"({
    "account": {"name": "Ada Quill", "email": "ada@example.com"},
    "tokens": {"bought": 1200, "spent": 450, "environment": "sandbox"},
    "history": [
        {"amount": -80, "label": "Mastering render"}, {"amount": 300, "label": "Bought 300 tokens"},
        {"amount": 0, "label": "Refund check"}, {"amount": -120}, {"amount": 600, "label": "Bought 600 tokens"},
        {"amount": -70, "label": "Stem separation"}, {"amount": -1, "label": "SEVENTH ROW"}, {"amount": 5}],
    "tokenPacks": [
        {"id": "starter-100", "name": "STARTER", "tokens": 100, "price": 4.99},
        {"id": "creator-300", "tokens": 300, "price": 12.99},
        {"id": "studio-600", "name": "STUDIO", "tokens": 250, "price": 4.5},
        {"id": "label-1500", "name": "LABEL", "tokens": 1500, "price": 49},
        {"id": "gift card/2025", "name": "GIFT CARD", "tokens": 250, "price": 10}]})";

// Builds two notes entries. The first has two releases whose text mixes headings, bold spans, a
// nested list item, a link, runs of blank lines and an unmatched backtick, so each markup case is
// met. The second has no releases at all.
std::vector<NotesEntry> sampleEntries()
{
    const juce::String notes = "## 1.3.0\n## Fixes\n- The **reverb tail** no longer clicks\n"
                               "  - nested item with `size=2`\n* See [the manual](https://example.com/m)\n\n\n"
                               "A plain line that is long enough to wrap when the window is narrow, with a **bold "
                               "part** and an unmatched ` tick.";
    return {
        { "Quill Verb", "1.0.0", "1.3.0", "1.0.0",
            { { "1.3.0", "2024-03-05", notes }, { "1.2.0", "2024-01-10T10:00:00Z", "- Smaller installer" } } },
        { "Tessaly Studio", "2.0", "2.1", "2.0", {} },
    };
}

// Shared setup for every panel test. look and folder are members so they live for the whole test,
// and the temp folder receives both snapshots and settings files.
struct PanelsFixture : testing::Test
{
    Look look;
    test::TempFolder folder;

    // Called once for the suite, before any of its tests builds a component.
    static void SetUpTestSuite() { test::tolerateDisplayErrors(); }

    // Installed before the test body runs, so every component the test builds paints with Look.
    PanelsFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    // Reset in the destructor body, which runs before the look member is destroyed, so JUCE is
    // never left holding a default look and feel that no longer exists.
    ~PanelsFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void TearDown() override
    {
        // Leave no modal window behind for the next test.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            // The pump lets queued messages run so the modal component can actually go away.
            // Without it the loop could find the same component again.
            modal->exitModalState (0);
            test::pump (20);
        }
    }

    // TQ_TEST_SHOTS names a folder that keeps the pictures for a look at them.
    juce::File shot (const juce::String& name, juce::Component& component)
    {
        // Empty when the variable is unset. The picture then goes to the test's temporary folder
        // and is removed with it.
        const auto keep = juce::SystemStats::getEnvironmentVariable ("TQ_TEST_SHOTS", {});
        const auto file = (keep.isNotEmpty() ? juce::File (keep) : folder.path()).getChildFile (name);
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream appends to an existing file, so an old picture of the same name
        // is deleted first. Otherwise loadFrom would read the old image in front of the new bytes.
        file.deleteFile();
        // Captures the whole component at its current size, so callers set the size they want
        // before calling.
        const auto image = component.createComponentSnapshot (component.getLocalBounds());
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }
};
} // namespace

TEST_F (PanelsFixture, AccountPanelWithSampleData)
{
    AccountStorePanel panel ({}, true);
    juce::StringArray opened;
    panel.openPage = [&] (const juce::String& address)
    {
        opened.add (address);
        return true;
    };
    // The panel is never sized here, so the 920 px width checked below comes from the panel's own
    // constructor.
    const auto file = shot ("account-preview.png", panel);
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (image.getWidth(), 920);

    // These spots pick areas by position: a corner, inside the balance card, and inside the first
    // pack card. Each must match its palette colour within the tolerance of coloursClose.
    EXPECT_TRUE (coloursClose (image.getPixelAt (3, 3), palette::background));
    EXPECT_TRUE (coloursClose (image.getPixelAt (30, 170), palette::raised)); // balance card
    EXPECT_TRUE (coloursClose (image.getPixelAt (30, 630), palette::raised)); // first pack card
    EXPECT_GT (countPixels (image, { 40, 74, 200, 48 }, palette::gold), 40); // the balance
    EXPECT_GT (countPixels (image, { 500, 200, 400, 240 }, palette::green), 10); // the "+300" rows
    // With sample data this strip stays free of muted text, whereas the live-data test expects
    // muted text in the same rectangle.
    EXPECT_EQ (countPixels (image, { 28, 471, 340, 26 }, palette::muted), 0); // no strip heading

    // BUY explains that checkout is not connected and opens nothing.
    buttonNamed (panel, "BUY 300")->onClick();
    // The alert appears through the message loop, so the test pumps until a window of that type
    // and title exists instead of checking at once.
    ASSERT_TRUE (test::pumpUntil ([] { return windowNamed<juce::AlertWindow> ("TOKEN STORE PREVIEW") != nullptr; }));
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (PanelsFixture, AccountPanelWithPagedPacks)
{
    // Built from the parsed account JSON rather than empty data, so the five packs and their
    // paging are drawn.
    AccountStorePanel panel (juce::JSON::parse (juce::String (liveAccount)), false);
    auto image = juce::ImageFileFormat::loadFrom (shot ("account-live.png", panel));
    EXPECT_GT (countPixels (image, { 28, 471, 340, 26 }, palette::muted), 20); // "TOKEN PACKS   1 - 3 OF 5"
    EXPECT_GT (countPixels (image, { 500, 200, 400, 240 }, palette::green), 10);

    // Moves to the second page, which holds the remaining two of the five packs.
    buttonNamed (panel, "NEXT")->onClick();
    image = juce::ImageFileFormat::loadFrom (shot ("account-page-2.png", panel));
    // Two cards of W / 2 = 438: the second starts at 27 + 438.
    EXPECT_TRUE (coloursClose (image.getPixelAt (27 + 438 + 20, 630), palette::raised));
    // Just left of the second card's start is background, so the first card ends before 27 + 438.
    EXPECT_TRUE (coloursClose (image.getPixelAt (27 + 438 - 5, 630), palette::background));
}

TEST_F (PanelsFixture, AccountWindowOpensAndCloses)
{
    juce::Component owner;
    // The owner is a real desktop component, so the account window has a screen position to centre
    // on. The check below allows 2 px between the two centres.
    owner.setBounds (100, 100, 1120, 740);
    owner.addToDesktop (0);
    owner.setVisible (true);

    // The SafePointer turns null once the panel is deleted, which is how the test sees the window
    // close.
    juce::Component::SafePointer<AccountStorePanel> panel (openAccountWindow (&owner, {}, true));
    ASSERT_NE (panel, nullptr);
    auto* window = windowNamed<juce::DialogWindow> ("TESSALY QUILLON / ACCOUNT");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getContentComponent(), panel.getComponent());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), palette::background);
    EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()), 2);

    // Ending the modal state is expected to close the window and delete its content, so the test
    // waits until the SafePointer reads null.
    window->exitModalState (0);
    EXPECT_TRUE (test::pumpUntil ([&] { return panel == nullptr; }));
}

TEST_F (PanelsFixture, ReleaseNotesWindowAndItsTickBox)
{
    // Settings live in this test's temp folder, so each test starts with no saved value.
    auto settings = openSettings (folder.path());
    showNotesWindow (nullptr, whatsNewTitle, sampleEntries(), settings.get());
    auto* window = windowNamed<juce::DialogWindow> ("WHAT'S NEW");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->getBackgroundColour(), palette::panel);
    juce::Component::SafePointer<juce::Component> content (window->getContentComponent());
    ASSERT_NE (dynamic_cast<NotesPanel*> (content.getComponent()), nullptr);
    // The content has a fixed 720 x 640 size, and the button bounds checked below are measured
    // inside it.
    EXPECT_EQ (content->getWidth(), 720);
    EXPECT_EQ (content->getHeight(), 640);
    shot ("whats-new.png", *content);

    auto toggles = childrenOf<juce::ToggleButton> (*content);
    ASSERT_EQ (toggles.size(), 1u);
    EXPECT_TRUE (toggles[0]->isVisible());
    EXPECT_TRUE (toggles[0]->getToggleState()); // absent setting reads true
    // With 24 px margins in the 720 px content the row is 672 wide. CLOSE takes the last 120 px at
    // 24 + 672 - 120 = 576, and the tick box fills the rest less a 16 px gap, which is 536 px.
    EXPECT_EQ (toggles[0]->getBounds(), juce::Rectangle<int> (24, 590, 672 - 120 - 16, 36));
    EXPECT_EQ (buttonNamed (*content, "CLOSE")->getBounds(), juce::Rectangle<int> (576, 590, 120, 36));

    // Unticking saves the file at once.
    toggles[0]->triggerClick();
    // The click is handled through the message loop, so the test waits for the state to flip
    // before it reads the file.
    ASSERT_TRUE (test::pumpUntil ([&] { return !toggles[0]->getToggleState(); }));
    // A fresh settings object reads the file from disk, so false here proves the value was written
    // and not only held in memory. If the key were absent, the default true would show.
    EXPECT_FALSE (openSettings (folder.path())->getBoolValue (settingKeys::notesAfterUpdate, true));

    buttonNamed (*content, "CLOSE")->triggerClick();
    // CLOSE is expected to delete the content, which clears the SafePointer.
    EXPECT_TRUE (test::pumpUntil ([&] { return content == nullptr; }));

    // A new window reflects the saved state.
    showNotesWindow (nullptr, whatsNewTitle, sampleEntries(), settings.get());
    window = windowNamed<juce::DialogWindow> ("WHAT'S NEW");
    ASSERT_NE (window, nullptr);
    // The new window's tick box starts unticked because it reads the saved false.
    EXPECT_FALSE (childrenOf<juce::ToggleButton> (*window->getContentComponent())[0]->getToggleState());
}

TEST_F (PanelsFixture, ReleaseNotesReflowWhenNarrower)
{
    auto entries = sampleEntries();
    auto& entry = entries.front(); // as the product menu opens it
    // Clearing both versions and setting an installed version makes the entry read as a plain look
    // at the notes rather than as an update report.
    entry.fromVersion = entry.toVersion = {};
    entry.installedVersion = "1.2.0";
    // A null settings pointer leaves nowhere to save the choice, so the tick box is hidden.
    NotesPanel panel (releaseNotesTitle, { entry }, nullptr);
    for (auto* toggle : childrenOf<juce::ToggleButton> (panel))
        EXPECT_FALSE (toggle->isVisible()); // no settings file, no tick box
    shot ("release-notes.png", panel);

    auto viewports = childrenOf<juce::Viewport> (panel);
    ASSERT_EQ (viewports.size(), 1u);
    auto& viewport = *viewports[0];
    auto* notes = viewport.getViewedComponent();

    // Gives the height the notes component should have at a text width: the same notes text laid
    // out at that width, rounded up, plus 24 px.
    const auto expectedHeight = [&] (int width)
    {
        juce::TextLayout layout;
        buildNotesText ({ entries.front() }).layOut (layout, (float) width);
        return (int) std::ceil (layout.getHeight()) + 24;
    };

    int previousHeight = 0;
    // Runs at 720 and then 420. The narrower width wraps more lines, so each height must exceed
    // the one before.
    for (const auto width : { 720, 420 })
    {
        panel.setSize (width, 500);
        // The viewport keeps 24 px side margins, 71 px above and 65 px below. At 720 wide that is
        // (24, 71, 672, 364).
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (24, 71, width - 48, 500 - 136));
        // The text is narrower than the viewport by the scroll bar's thickness and 8 px more, so
        // lines never run under the bar.
        const auto textWidth = width - 48 - viewport.getScrollBarThickness() - 8;
        EXPECT_EQ (notes->getWidth(), textWidth);
        EXPECT_EQ (notes->getHeight(), expectedHeight (textWidth));
        EXPECT_GT (notes->getHeight(), previousHeight);
        previousHeight = notes->getHeight();
    }
    // Because the text width already leaves room for the vertical bar, no horizontal bar appears
    // even at 420 px.
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    shot ("release-notes-narrow.png", panel);
}
