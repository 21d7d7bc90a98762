#include "ui/NotesPanel.h"

#include "app/Settings.h"
#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace t0rv4
{
namespace
{
const juce::Colour codeColour { 0xffc69cff };
constexpr juce::uint8 noteTextAlpha = 0xeb;
const juce::String bullet = juce::String::charToString (0x2022);

namespace text
{
constexpr const char* noReleases = "\nNo notes for this version.";
constexpr const char* noNotes = "(no notes written for this version)";
constexpr const char* updatedJustNow = "Updated just now - what is new since your version";
constexpr const char* pluginsUpdated = " plugins updated";
constexpr const char* newTag = "   NEW";
} // namespace text

juce::Font mono (float height, int weight)
{
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}

juce::Font sans (float height, int weight)
{
    return currentLook != nullptr ? currentLook->sansFont (height, weight)
                                  : juce::Font (height, weight >= 2 ? juce::Font::bold : juce::Font::plain);
}

void add (juce::AttributedString& styled, const juce::String& part, const juce::Font& font, juce::Colour colour)
{
    if (part.isNotEmpty())
        styled.append (part, font, colour);
}

using Chars = std::vector<juce::juce_wchar>;

Chars charsOf (const juce::String& line)
{
    Chars chars;
    for (auto p = line.getCharPointer(); !p.isEmpty();)
        chars.push_back (p.getAndAdvance());
    return chars;
}

juce::String stringOf (const Chars& chars, size_t start, size_t end)
{
    if (end <= start)
        return {};
    return juce::String (juce::CharPointer_UTF32 (chars.data() + start), end - start);
}

/** Index of the first needle at or after from, or npos. */
size_t find (const Chars& chars, const juce::String& needle, size_t from)
{
    const auto wanted = charsOf (needle);
    for (auto i = from; i + wanted.size() <= chars.size(); ++i)
        if (std::equal (wanted.begin(), wanted.end(), chars.begin() + (std::ptrdiff_t) i))
            return i;
    return std::string::npos;
}

bool startsWithAt (const Chars& chars, size_t at, const juce::String& prefix)
{
    const auto wanted = charsOf (prefix);
    return at + wanted.size() <= chars.size()
        && std::equal (wanted.begin(), wanted.end(), chars.begin() + (std::ptrdiff_t) at);
}

void appendReleaseNotes (juce::AttributedString& styled, const ProductRelease& release, const juce::Font& body,
    const juce::Font& bold, const juce::Font& code)
{
    const auto noteColour = palette::text.withAlpha (noteTextAlpha);
    const auto notes = release.notes.trim().isNotEmpty() ? release.notes : juce::String (text::noNotes);
    juce::StringArray lines;
    lines.addLines (notes);

    auto previousBlank = false;
    for (const auto& line : lines)
    {
        const auto rightTrimmed = line.trimEnd();
        const auto trimmed = rightTrimmed.trimStart();

        if (trimmed.isEmpty())
        {
            if (!previousBlank)
                add (styled, "\n", sans (8.0f, 0), palette::text);
            previousBlank = true;
            continue;
        }
        previousBlank = false;

        if (trimmed.startsWith ("#"))
        {
            const auto heading = trimmed.trimCharactersAtStart ("# \t");
            if (heading == release.version || heading == "v" + release.version)
                continue;
            appendMarkupLine (styled, heading, bold, bold, code, palette::text);
        }
        else if (trimmed.startsWith ("- ") || trimmed.startsWith ("* ") || trimmed.startsWith (bullet + " "))
        {
            const auto indent = rightTrimmed.length() - trimmed.length();
            add (styled, juce::String (indent >= 2 ? "      " : "  ") + bullet + "  ", body, palette::gold);
            appendMarkupLine (styled, trimmed.substring (2).trimStart(), body, bold, code, noteColour);
        }
        else
        {
            appendMarkupLine (styled, trimmed, body, bold, code, noteColour);
        }
        add (styled, "\n", body, palette::text);
    }
}
} // namespace

void appendMarkupLine (juce::AttributedString& styled, const juce::String& line, const juce::Font& normalFont,
    const juce::Font& boldFont, const juce::Font& codeFont, juce::Colour colour)
{
    const auto chars = charsOf (line);
    juce::String pending;
    auto bold = false;

    const auto flush = [&]
    {
        add (styled, pending, bold ? boldFont : normalFont, colour);
        pending.clear();
    };

    for (size_t i = 0; i < chars.size();)
    {
        if (startsWithAt (chars, i, "**"))
        {
            flush();
            bold = !bold;
            i += 2;
            continue;
        }
        if (chars[i] == '`')
        {
            if (const auto close = find (chars, "`", i + 1); close != std::string::npos)
            {
                flush();
                add (styled, stringOf (chars, i + 1, close), codeFont, codeColour);
                i = close + 1;
                continue;
            }
        }
        if (chars[i] == '[')
        {
            if (const auto middle = find (chars, "](", i + 1); middle != std::string::npos)
            {
                if (const auto end = find (chars, ")", middle + 2); end != std::string::npos)
                {
                    flush();
                    add (styled, stringOf (chars, i + 1, middle), bold ? boldFont : normalFont, palette::gold);
                    i = end + 1;
                    continue;
                }
            }
        }
        pending += chars[i];
        ++i;
    }
    flush();
}

juce::AttributedString buildNotesText (const std::vector<NotesEntry>& entries)
{
    using namespace palette;
    juce::AttributedString styled;
    styled.setLineSpacing (3.0f);
    styled.setJustification (juce::Justification::left);
    styled.setWordWrap (juce::AttributedString::byWord);

    const auto body = sans (15.5f, 0);
    const auto bold = sans (15.5f, 2);
    const auto code = mono (14.0f, 0);

    for (size_t index = 0; index < entries.size(); ++index)
    {
        const auto& entry = entries[index];
        if (index > 0)
            add (styled, "\n\n", body, palette::text);

        if (entries.size() > 1 || entry.fromVersion.isNotEmpty())
        {
            add (styled, entry.title, mono (21.0f, 2), palette::text);
            juce::String versions;
            if (entry.fromVersion.isNotEmpty())
                versions = "   v" + entry.fromVersion + "  >  v" + entry.toVersion;
            else if (entry.toVersion.isNotEmpty())
                versions = "   v" + entry.toVersion;
            add (styled, versions, mono (15.0f, 1), gold);
            add (styled, "\n", body, palette::text);
        }

        if (entry.releases.empty())
        {
            add (styled, text::noReleases, body, muted);
            continue;
        }

        for (const auto& release : entry.releases)
        {
            const auto isNew
                = entry.installedVersion.isNotEmpty() && compareVersions (release.version, entry.installedVersion) > 0;
            add (styled, "\n", body, palette::text);
            add (styled, "v" + release.version, mono (16.0f, 2), gold);
            if (const auto date = formatReleaseDate (release.date); date.isNotEmpty())
                add (styled, "   " + date, mono (13.0f, 0), muted);
            if (isNew)
                add (styled, text::newTag, mono (13.0f, 2), amber);
            add (styled, "\n", body, palette::text);
            appendReleaseNotes (styled, release, body, bold, code);
        }
    }
    return styled;
}

juce::String formatReleaseDate (const juce::String& date)
{
    if (date.length() < 10)
        return {};
    const auto moment = juce::Time::fromISO8601 (date);
    if (moment.toMilliseconds() > 0)
        return moment.formatted ("%d %b %Y");
    return date.substring (0, 10);
}

juce::String notesSubtitle (const std::vector<NotesEntry>& entries)
{
    if (entries.size() == 1)
        return entries.front().fromVersion.isNotEmpty() ? juce::String (text::updatedJustNow)
                                                          : entries.front().title;
    return juce::String ((int) entries.size()) + text::pluginsUpdated;
}

NotesText::NotesText (juce::AttributedString styledText)
    : text (std::move (styledText))
{
}

NotesText::~NotesText() = default;

float NotesText::layOut (float width)
{
    layout.createLayout (text, width, 10000000.0f);
    return layout.getHeight();
}

void NotesText::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
}

NotesPanel::NotesPanel (
    const juce::String& titleText, const std::vector<NotesEntry>& entries, juce::PropertiesFile* settingsFile)
    : title (titleText)
    , subtitle (notesSubtitle (entries))
    , text (buildNotesText (entries))
    , settings (settingsFile)
{
    setKind (closeButton, "solid");
    closeButton.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    };
    addAndMakeVisible (closeButton);

    if (settings != nullptr)
    {
        showAfterUpdateToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        showAfterUpdateToggle.setToggleState (
            readFlag (*settings, settingKeys::notesAfterUpdate), juce::dontSendNotification);
        showAfterUpdateToggle.onClick = [this]
        { writeFlagNow (*settings, settingKeys::notesAfterUpdate, showAfterUpdateToggle.getToggleState()); };
        addAndMakeVisible (showAfterUpdateToggle);
    }

    viewport.setViewedComponent (&text, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setSingleStepSizes (0, 30);
    addAndMakeVisible (viewport);

    setSize (720, 640);
}

NotesPanel::~NotesPanel() = default;

void NotesPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto span = juce::jmax (w - 48, 0);
    viewport.setBounds (24, 71, span, juce::jmax (h - 136, 0));

    const auto textWidth = juce::jmax (viewport.getWidth() - viewport.getScrollBarThickness() - 8, 0);
    const auto layoutHeight = text.layOut ((float) textWidth);
    text.setSize (textWidth, (int) std::ceil (layoutHeight) + 24);

    const auto strip = juce::jmin (h, 64);
    const auto buttonTop = h - strip + 14;
    const auto buttonHeight = juce::jmax (strip - 28, 0);
    const auto closeWidth = juce::jmin (span, 120);
    closeButton.setBounds (24 + span - closeWidth, buttonTop, closeWidth, buttonHeight);
    const auto rest = span - closeWidth;
    showAfterUpdateToggle.setBounds (24, buttonTop, rest - juce::jmin (rest, 16), buttonHeight);
}

void NotesPanel::paint (juce::Graphics& g)
{
    using namespace palette;
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (panel);

    g.setColour (gold);
    g.setFont (mono (16.0f, 2).withExtraKerningFactor (0.12f));
    g.drawText (title, 24, 16, w - 48, 24, juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (sans (14.0f, 0));
    g.drawText (subtitle, 24, 40, w - 48, 20, juce::Justification::centredLeft, true);

    g.setColour (outline);
    g.fillRect (0, 70, w, 1);
    g.fillRect (0, h - 64, w, 1);
}

juce::DialogWindow* launchDialog (
    juce::Component* owner, const juce::String& title, juce::Colour background, juce::Component* content)
{
    const auto width = content->getWidth();
    const auto height = content->getHeight();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.componentToCentreAround = owner;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    auto* window = options.launchAsync();

    // The window was fitted around the content with its own frame before it switched
    // to the system's title bar; fit it again so the content keeps its size.
    window->setContentComponentSize (width, height);
    window->centreAroundComponent (owner, window->getWidth(), window->getHeight());
    return window;
}

void showNotesWindow (
    juce::Component* owner, const juce::String& title, std::vector<NotesEntry> entries, juce::PropertiesFile* settings)
{
    launchDialog (owner, title, palette::panel, new NotesPanel (title, entries, settings));
}
} // namespace t0rv4
