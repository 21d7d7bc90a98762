/*
 * Turns release notes into styled text and shows them in a scrolling dialog. buildNotesText writes
 * each entry's header and releases into a StyledNotes, which holds a flat array of characters plus
 * runs of font and colour. appendReleaseNotes handles blank lines, headings and bullets, and
 * appendMarkupLine handles bold, code and links within a line. StyledNotes::layOut wraps the runs
 * into a juce::TextLayout, which NotesText draws inside NotesPanel's viewport. launchDialog opens
 * the panel as an asynchronous dialog that takes ownership of it.
 */
#include "ui/NotesPanel.h"

#include "app/Settings.h"
#include "ui/Look.h"

#include <cmath>
#include <string_view>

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
    // Without a current look the font falls back to a plain one of the given height, and the
    // weight is ignored.
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}

juce::Font sans (float height, int weight)
{
    // In the fallback a weight of 2 or more gives bold; anything lower gives plain.
    return currentLook != nullptr ? currentLook->sansFont (height, weight)
                                  : juce::Font (height, weight >= 2 ? juce::Font::bold : juce::Font::plain);
}

void add (StyledNotes& styled, const juce::String& part, const juce::Font& font, juce::Colour colour)
{
    // Skipping empty parts keeps zero-length pieces from reaching append.
    if (part.isNotEmpty ())
        styled.append (part, font, colour);
}

using Chars = std::vector<juce::juce_wchar>;

Chars charsOf (const juce::String& line)
{
    // One code point per element, so every later position counts characters, not UTF-8 bytes.
    Chars chars;
    for (auto p = line.getCharPointer (); !p.isEmpty ();)
        chars.push_back (p.getAndAdvance ());
    return chars;
}

juce::String stringOf (const juce::juce_wchar* chars, size_t start, size_t end)
{
    // A reversed or empty range gives an empty string; otherwise exactly end - start code points
    // are copied.
    if (end <= start)
        return {};
    return juce::String (juce::CharPointer_UTF32 (chars + start), end - start);
}

/** The first place at or after a position where a mark starts. Asked at positions
    that never go back, it looks at every character at most once. */
class NextMark
{
public:
    NextMark (const Chars& text, std::u32string_view markText)
        : chars (text)
        , mark (markText)
    {
    }

    size_t from (size_t position)
    {
        // The cached answer stands while it is still at or after the asked position, or when no
        // mark was found at all. Trace for "a`b`c`" with mark "`": from (2) scans to 3; from (3)
        // returns 3 without scanning; from (4) sees 3 < 4 and rescans to 5.
        if (searched && (found == std::string::npos || found >= position))
            return found;
        searched = true;
        found = position;
        while (found + mark.size () <= chars.size () && !matchesAt (found))
            ++found;
        // The loop also stops when too few characters remain for a whole mark; that case means no
        // mark is left.
        if (found + mark.size () > chars.size ())
            found = std::string::npos;
        return found;
    }

private:
    bool matchesAt (size_t at) const
    {
        for (size_t i = 0; i < mark.size (); ++i)
            if (chars[at + i] != (juce::juce_wchar)mark[i])
                return false;
        return true;
    }

    const Chars& chars;
    std::u32string_view mark;
    bool searched = false;
    size_t found = 0; // npos once no mark is left
};

void appendReleaseNotes (StyledNotes& styled, const ProductRelease& release, const juce::Font& body,
    const juce::Font& bold, const juce::Font& code)
{
    const auto noteColour = palette::text.withAlpha (noteTextAlpha);
    // Notes that hold only whitespace are replaced by a placeholder line; otherwise the text is
    // used as given, and each line is trimmed below.
    const auto notes = release.notes.trim ().isNotEmpty () ? release.notes : juce::String (text::noNotes);
    juce::StringArray lines;
    lines.addLines (notes);

    auto previousBlank = false;
    for (const auto& line : lines)
    {
        const auto rightTrimmed = line.trimEnd ();
        const auto trimmed = rightTrimmed.trimStart ();

        if (trimmed.isEmpty ())
        {
            // A run of blank lines collapses into one small 8 px break, so stacked empty lines add
            // no extra height.
            if (!previousBlank)
                add (styled, "\n", sans (8.0f, 0), palette::text);
            previousBlank = true;
            continue;
        }
        previousBlank = false;

        if (trimmed.startsWith ("#"))
        {
            const auto heading = trimmed.trimCharactersAtStart ("# \t");
            // A heading that only repeats the release's version, with or without a leading "v", is
            // dropped, since the version already has its own header line.
            if (heading == release.version || heading == "v" + release.version)
                continue;
            appendMarkupLine (styled, heading, bold, bold, code, palette::text);
        }
        else if (trimmed.startsWith ("- ") || trimmed.startsWith ("* ") || trimmed.startsWith (bullet + " "))
        {
            // Two or more leading blanks get the deeper bullet indent. substring (2) drops the
            // marker and the blank after it; with the bullet form this works because that marker
            // is one character long.
            const auto indent = rightTrimmed.length () - trimmed.length ();
            add (styled, juce::String (indent >= 2 ? "      " : "  ") + bullet + "  ", body, palette::gold);
            appendMarkupLine (styled, trimmed.substring (2).trimStart (), body, bold, code, noteColour);
        }
        else
        {
            appendMarkupLine (styled, trimmed, body, bold, code, noteColour);
        }
        // Every non-blank line, including a heading, ends with its own break.
        add (styled, "\n", body, palette::text);
    }
}
} // namespace

void appendMarkupLine (StyledNotes& styled, const juce::String& line, const juce::Font& normalFont,
    const juce::Font& boldFont, const juce::Font& codeFont, juce::Colour colour)
{
    const auto chars = charsOf (line);
    // The scan position only moves forward, so each of the three searchers keeps reusing its last
    // answer instead of rescanning the line.
    NextMark nextTick (chars, U"`"), nextLinkMiddle (chars, U"]("), nextLinkEnd (chars, U")");
    size_t pendingStart = 0;
    auto bold = false;

    // The pending text is always the characters from pendingStart up to the scan.
    const auto flush = [&] (size_t upTo)
    { add (styled, stringOf (chars.data (), pendingStart, upTo), bold ? boldFont : normalFont, colour); };

    size_t i = 0;
    while (i < chars.size ())
    {
        // A pair of asterisks switches bold on or off and is not shown. If an opening pair has no
        // partner, bold simply lasts to the end of the line.
        if (chars[i] == '*' && i + 1 < chars.size () && chars[i + 1] == '*')
        {
            flush (i);
            bold = !bold;
            pendingStart = i += 2;
            continue;
        }
        if (chars[i] == '`')
        {
            // A tick without a closing tick matches no branch and stays in the text as an ordinary
            // character.
            if (const auto close = nextTick.from (i + 1); close != std::string::npos)
            {
                flush (i);
                add (styled, stringOf (chars.data (), i + 1, close), codeFont, codeColour);
                pendingStart = i = close + 1;
                continue;
            }
        }
        if (chars[i] == '[')
        {
            // "[label](target)" shows only the label, in gold; the target is dropped. For example,
            // "see [docs](x) now" gives "see ", then a gold "docs", then " now".
            if (const auto middle = nextLinkMiddle.from (i + 1); middle != std::string::npos)
            {
                if (const auto end = nextLinkEnd.from (middle + 2); end != std::string::npos)
                {
                    flush (i);
                    add (styled, stringOf (chars.data (), i + 1, middle), bold ? boldFont : normalFont, palette::gold);
                    pendingStart = i = end + 1;
                    continue;
                }
            }
        }
        ++i;
    }
    // Whatever is still pending after the last mark goes out in the current weight.
    flush (i);
}

StyledNotes buildNotesText (const std::vector<NotesEntry>& entries)
{
    using namespace palette;
    StyledNotes styled;

    const auto body = sans (15.5f, 0);
    const auto bold = sans (15.5f, 2);
    const auto code = mono (14.0f, 0);

    for (size_t index = 0; index < entries.size (); ++index)
    {
        const auto& entry = entries[index];
        if (index > 0)
            add (styled, "\n\n", body, palette::text);

        // A single entry with no from-version gets no header line, since the panel's subtitle
        // already names it.
        if (entries.size () > 1 || entry.fromVersion.isNotEmpty ())
        {
            add (styled, entry.title, mono (21.0f, 2), palette::text);
            juce::String versions;
            // For example, from 1.0 to 1.2 gives "   v1.0  >  v1.2"; without a from-version only "
            // v1.2" is shown.
            if (entry.fromVersion.isNotEmpty ())
                versions = "   v" + entry.fromVersion + "  >  v" + entry.toVersion;
            else if (entry.toVersion.isNotEmpty ())
                versions = "   v" + entry.toVersion;
            add (styled, versions, mono (15.0f, 1), gold);
            add (styled, "\n", body, palette::text);
        }

        if (entry.releases.empty ())
        {
            add (styled, text::noReleases, body, muted);
            continue;
        }

        for (const auto& release : entry.releases)
        {
            // A release is marked NEW only when an installed version is known and the release
            // compares newer than it.
            const auto isNew
                = entry.installedVersion.isNotEmpty () && compareVersions (release.version, entry.installedVersion) > 0;
            add (styled, "\n", body, palette::text);
            add (styled, "v" + release.version, mono (16.0f, 2), gold);
            if (const auto date = formatReleaseDate (release.date); date.isNotEmpty ())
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
    // Anything shorter than ten characters is dropped. A string that parses to a positive time is
    // written as day, short month name and year; otherwise the first ten characters are shown as
    // they are.
    if (date.length () < 10)
        return {};
    const auto moment = juce::Time::fromISO8601 (date);
    if (moment.toMilliseconds () > 0)
        return moment.formatted ("%d %b %Y");
    return date.substring (0, 10);
}

juce::String notesSubtitle (const std::vector<NotesEntry>& entries)
{
    // One entry shows the update line when it has a from-version, and its title otherwise. Any
    // other count gives the count, so 3 entries give "3 plugins updated" and none give "0 plugins
    // updated".
    if (entries.size () == 1)
        return entries.front ().fromVersion.isNotEmpty () ? juce::String (text::updatedJustNow)
                                                          : entries.front ().title;
    return juce::String ((int)entries.size ()) + text::pluginsUpdated;
}

namespace
{
/** A word, a run of blanks or one line break, within one run of the text. */
struct Token
{
    int run;
    bool isWhitespace, isNewLine;
    float width, height;
    juce::Point<float> position;
    int line = 0;
};

int characterType (juce::juce_wchar c)
{
    // 0 marks a line break, 2 other whitespace and 1 anything else; the tokenizer splits wherever
    // the type changes.
    if (c == '\r' || c == '\n')
        return 0;
    return juce::CharacterFunctions::isWhitespace (c) ? 2 : 1;
}

/** Glyphs of a token are measured without its trailing blanks, unless it is all blanks. */
juce::String measuredText (const juce::String& token)
{
    const auto trimmed = token.trimEnd ();
    // A token of only blanks keeps its length, with each line-break or tab character turned into a
    // space so that it still yields glyphs.
    return trimmed.isEmpty () ? token.replaceCharacters ("\r\n\t", "   ") : trimmed;
}
} // namespace

void StyledNotes::append (const juce::String& part, const juce::Font& font, juce::Colour colour)
{
    const auto start = (int)chars.size ();
    for (auto p = part.getCharPointer (); !p.isEmpty ();)
        chars.push_back (p.getAndAdvance ());
    const auto end = (int)chars.size ();
    if (end == start)
        return;

    // Appending in the same font and colour only extends the last run, so runs stay few and their
    // start and end index the shared character array.
    if (!runs.empty () && runs.back ().font == font && runs.back ().colour == colour)
        runs.back ().end = end;
    else
        runs.push_back ({ start, end, font, colour });
}

juce::String StyledNotes::getText () const
{
    return stringOf (chars.data (), 0, chars.size ());
}

juce::String StyledNotes::getText (const Run& run) const
{
    return stringOf (chars.data (), (size_t)run.start, (size_t)run.end);
}

// The framework's own layout of an attributed string, step for step (tokens, lines,
// runs of glyphs), but over this text's runs, so that no step searches the whole text.
void StyledNotes::layOut (juce::TextLayout& layout, float width) const
{
    // Creating the layout from an empty string clears any previous lines and sets the wrap width.
    layout.createLayout (juce::AttributedString (), width); // no lines, left-justified

    std::vector<Token> tokens;
    std::vector<juce::String> texts;
    for (int r = 0; r < (int)runs.size (); ++r)
    {
        const auto& run = runs[(size_t)r];
        const auto addToken = [&] (int from, int to, bool isWhitespace)
        {
            if (to <= from)
                return;
            const auto text = stringOf (chars.data (), (size_t)from, (size_t)to);
            const auto isNewLine = characterType (chars[(size_t)from]) == 0;
            tokens.push_back (
                { r, isWhitespace, isNewLine, run.font.getStringWidthFloat (text), run.font.getHeight (), {}, 0 });
            texts.push_back (text);
        };

        // As in the framework, a token that a change of type ends counts as blank unless
        // it is a word, one that the run's end ends only when it is blanks.
        auto tokenStart = run.start;
        auto lastType = 0;
        for (auto i = run.start; i < run.end;)
        {
            const auto c = chars[(size_t)i];
            const auto type = characterType (c);
            // Each line-break character closes the token before it and starts its own, and "\r\n"
            // stays a single token. Trace for "ab  c\n": the tokens are "ab", "  ", "c" and "\n".
            if (type == 0 || type != lastType)
            {
                addToken (tokenStart, i, lastType != 1);
                tokenStart = i;
                if (c == '\r' && i + 1 < run.end && chars[(size_t)i + 1] == '\n')
                    ++i;
            }
            ++i;
            lastType = type;
        }
        addToken (tokenStart, run.end, lastType == 2);
    }

    // Place the tokens: a line ends after a line break, or before a word that would
    // pass the width.
    float x = 0, y = 0, lineHeight = 0;
    int lineNumber = 0;
    for (size_t i = 0; i < tokens.size (); ++i)
    {
        auto& token = tokens[i];
        token.position = { x, y };
        token.line = lineNumber;
        x += token.width;
        // The line's height is that of its tallest token plus lineSpacing, so a larger font on one
        // line pushes only the lines after it.
        lineHeight = juce::jmax (lineHeight, token.height + lineSpacing);
        if (i + 1 == tokens.size ())
            break;
        const auto& next = tokens[i + 1];
        // Blank tokens never start a new line, so trailing blanks run past the width instead of
        // wrapping. For example, at width 100 with x at 90, a next word 20 wide moves down to y +=
        // lineHeight.
        if (token.isNewLine || (!next.isWhitespace && x + next.width > width))
        {
            x = 0;
            y += lineHeight;
            lineHeight = 0;
            ++lineNumber;
        }
    }

    // Gather the glyphs into lines and runs of one font and colour.
    int charPosition = 0, lineStart = 0, runStart = 0;
    std::unique_ptr<juce::TextLayout::Line> line;
    std::unique_ptr<juce::TextLayout::Run> glyphRun;
    auto needsLineOrigin = true;

    const auto addRun = [&] (const Token& token)
    {
        const auto& style = runs[(size_t)token.run];
        glyphRun->stringRange = { runStart, charPosition };
        glyphRun->font = style.font;
        glyphRun->colour = style.colour;
        line->ascent = juce::jmax (line->ascent, style.font.getAscent ());
        line->descent = juce::jmax (line->descent, style.font.getDescent ());
        line->runs.add (glyphRun.release ());
    };
    const auto endLine = [&]
    {
        line->stringRange = { lineStart, charPosition };
        // A line that never received an origin had no glyphs placed and is not added to the
        // layout.
        if (!needsLineOrigin)
            layout.addLine (std::move (line));
        needsLineOrigin = true;
    };

    for (size_t i = 0; i < tokens.size (); ++i)
    {
        const auto& token = tokens[i];
        const auto& font = runs[(size_t)token.run].font;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (measuredText (texts[i]), glyphs, offsets);

        if (glyphRun == nullptr)
            glyphRun = std::make_unique<juce::TextLayout::Run> ();
        if (line == nullptr)
            line = std::make_unique<juce::TextLayout::Line> ();

        // charPosition advances by glyphs, not characters, and the run and line ranges below are
        // measured with it.
        charPosition += glyphs.size ();
        // Words always get glyphs. Blank and line-break tokens get them only when they open a
        // line, which gives a line that starts with blanks its origin.
        if (!glyphs.isEmpty () && (!(token.isWhitespace || token.isNewLine) || needsLineOrigin))
        {
            // The origin is the token's baseline, its top plus the font's ascent; glyph positions
            // are stored relative to the line's origin.
            const auto origin = token.position.translated (0, font.getAscent ());
            if (needsLineOrigin)
            {
                needsLineOrigin = false;
                line->lineOrigin = origin;
            }
            const auto offset = origin - line->lineOrigin;
            glyphRun->glyphs.ensureStorageAllocated (glyphRun->glyphs.size () + glyphs.size ());
            for (int g = 0; g < glyphs.size (); ++g)
                glyphRun->glyphs.add (juce::TextLayout::Glyph (
                    glyphs[g], offset.translated (offsets[g], 0), offsets[g + 1] - offsets[g]));
        }

        if (i + 1 == tokens.size ())
        {
            addRun (token);
            endLine ();
            break;
        }

        const auto& next = tokens[i + 1];
        // addRun releases the glyph run, so the next token creates a fresh one in the new font and
        // colour.
        if (next.run != token.run)
        {
            addRun (token);
            runStart = charPosition;
        }
        // A change of line closes both the run and the line, and both ranges start again at the
        // current glyph count.
        if (next.line != token.line)
        {
            if (glyphRun == nullptr)
                glyphRun = std::make_unique<juce::TextLayout::Run> ();
            addRun (token);
            endLine ();
            runStart = lineStart = charPosition;
        }
    }
    // The overall size is recomputed from the added lines, and NotesText::layOut reads the height
    // from it.
    layout.recalculateSize ();
}

NotesText::NotesText (StyledNotes styledText)
    : text (std::move (styledText))
{
}

NotesText::~NotesText () = default;

float NotesText::layOut (float width)
{
    // Returns the laid-out height for this width, which NotesPanel::resized uses to size the
    // component.
    text.layOut (layout, width);
    return layout.getHeight ();
}

void NotesText::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds ().toFloat ());
}

NotesPanel::NotesPanel (
    const juce::String& titleText, const std::vector<NotesEntry>& entries, juce::PropertiesFile* settingsFile)
    : title (titleText)
    , subtitle (notesSubtitle (entries))
    , text (buildNotesText (entries))
    , settings (settingsFile)
{
    setKind (closeButton, "solid");
    // The button closes the enclosing dialog with result 0; outside a dialog it does nothing.
    closeButton.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow> ())
            window->exitModalState (0);
    };
    addAndMakeVisible (closeButton);

    // The toggle exists only when a settings file is given. It starts from the stored flag and
    // writes the flag back on every click.
    if (settings != nullptr)
    {
        showAfterUpdateToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        showAfterUpdateToggle.setToggleState (
            readFlag (*settings, settingKeys::notesAfterUpdate), juce::dontSendNotification);
        showAfterUpdateToggle.onClick = [this]
        { writeFlagNow (*settings, settingKeys::notesAfterUpdate, showAfterUpdateToggle.getToggleState ()); };
        addAndMakeVisible (showAfterUpdateToggle);
    }

    // The viewport must not delete the text, because it is a member of this panel.
    viewport.setViewedComponent (&text, false);
    viewport.setScrollBarsShown (true, false);
    // The second value sets the vertical scroll step of 30 px per step.
    viewport.setSingleStepSizes (0, 30);
    addAndMakeVisible (viewport);

    setSize (720, 640);
}

NotesPanel::~NotesPanel () = default;

void NotesPanel::resized ()
{
    const auto w = getWidth ();
    const auto h = getHeight ();
    const auto span = juce::jmax (w - 48, 0);
    // The viewport sits between the header line at y 70 and the bottom strip, with 24 px side
    // margins.
    viewport.setBounds (24, 71, span, juce::jmax (h - 136, 0));

    // The width leaves room for the scroll bar plus 8 px. The height is the laid-out height
    // rounded up, plus 24 px so that the last line is not flush with the bottom.
    const auto textWidth = juce::jmax (viewport.getWidth () - viewport.getScrollBarThickness () - 8, 0);
    const auto layoutHeight = text.layOut ((float)textWidth);
    text.setSize (textWidth, (int)std::ceil (layoutHeight) + 24);

    // The bottom strip is 64 px, or the whole height if the panel is shorter; with 14 px above and
    // below, the buttons are 36 px tall at full size.
    const auto strip = juce::jmin (h, 64);
    const auto buttonTop = h - strip + 14;
    const auto buttonHeight = juce::jmax (strip - 28, 0);
    const auto closeWidth = juce::jmin (span, 120);
    closeButton.setBounds (24 + span - closeWidth, buttonTop, closeWidth, buttonHeight);
    const auto rest = span - closeWidth;
    // The toggle fills what remains to the left of the close button, less a 16 px gap, or less
    // than that when the room is narrower.
    showAfterUpdateToggle.setBounds (24, buttonTop, rest - juce::jmin (rest, 16), buttonHeight);
}

void NotesPanel::paint (juce::Graphics& g)
{
    using namespace palette;
    const auto w = getWidth ();
    const auto h = getHeight ();
    g.fillAll (panel);

    g.setColour (gold);
    g.setFont (mono (16.0f, 2).withExtraKerningFactor (0.12f));
    g.drawText (title, 24, 16, w - 48, 24, juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (sans (14.0f, 0));
    g.drawText (subtitle, 24, 40, w - 48, 20, juce::Justification::centredLeft, true);

    g.setColour (outline);
    // These lines sit at the same heights as the viewport's top and the button strip in resized.
    g.fillRect (0, 70, w, 1);
    g.fillRect (0, h - 64, w, 1);
}

juce::DialogWindow* launchDialog (
    juce::Component* owner, const juce::String& title, juce::Colour background, juce::Component* content)
{
    // The size is read here because the dialog takes over the content once it is launched.
    const auto width = content->getWidth ();
    const auto height = content->getHeight ();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.componentToCentreAround = owner;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    auto* window = options.launchAsync ();

    // The window was fitted around the content with its own frame before it switched
    // to the system's title bar; fit it again so the content keeps its size.
    window->setContentComponentSize (width, height);
    window->centreAroundComponent (owner, window->getWidth (), window->getHeight ());
    return window;
}

void showNotesWindow (
    juce::Component* owner, const juce::String& title, std::vector<NotesEntry> entries, juce::PropertiesFile* settings)
{
    // The panel is created with new because launchDialog hands it to the dialog, which owns it
    // from then on.
    launchDialog (owner, title, palette::panel, new NotesPanel (title, entries, settings));
}
} // namespace t0rv4
