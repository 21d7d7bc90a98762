/*
 * Checks the release-notes text: how one markup line becomes styled runs, how entries become
 * headings, release lines and note lines, how release dates are formatted, and that StyledNotes
 * lays out its text exactly as a JUCE attributed string of the same runs would. Actual and
 * expected runs are both turned into strings, one per run, after adjacent runs of the same font
 * and colour are merged. So a mismatch prints the typeface, style, height, colour and text side by
 * side. The fixture pins time zone and locale once for the suite and builds each font the panel is
 * expected to use.
 */
#include "tests/support/TestSupport.h"
#include "ui/Look.h"
#include "ui/NotesPanel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

using namespace t0rv4;

namespace
{
// Dates are written in local time with the system's month names: pin both.
void useUtcAndCLocale ()
{
    // Setting the variables alone does not change the running process. tzset makes local-time
    // conversion reread TZ, and setlocale switches this process to the C locale, so month names
    // and dates come out the same on every machine.
    test::setEnvironmentVariable ("TZ", "UTC");
    test::setEnvironmentVariable ("LC_ALL", "C");
    tzset ();
    std::setlocale (LC_ALL, "C");
}

const juce::Colour text = palette::text;
// Note lines use this altered colour, while headings and line breaks keep palette::text, so the
// two are told apart in the comparisons.
const juce::Colour noteText = palette::text.withAlpha ((juce::uint8)0xeb);
const juce::Colour codeColour { 0xffc69cff };
const juce::String bullet = juce::String::charToString (0x2022);

struct Piece
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
};

// Gives "[typeface style height colour] 'text'", with the height to one decimal and newlines
// written as \n, so a failure shows every property of a run on one line.
juce::String describe (const Piece& run)
{
    return "[" + run.font.getTypefaceName () + " " + run.font.getTypefaceStyle () + " "
        + juce::String (run.font.getHeight (), 1) + " " + run.colour.toDisplayString (true) + "] '"
        + run.text.replace ("\n", "\\n") + "'";
}

// Adjacent runs of the same font and colour read as one, as the styled text keeps them.
std::vector<juce::String> describeMerged (const std::vector<Piece>& runs)
{
    // Empty pieces are dropped before merging, so an empty run on either side never causes a
    // mismatch. For example, "a " and "b" in the same font and colour compare equal to a single "a
    // b".
    std::vector<Piece> merged;
    for (const auto& run : runs)
    {
        if (run.text.isEmpty ())
            continue;
        if (!merged.empty () && merged.back ().font == run.font && merged.back ().colour == run.colour)
            merged.back ().text += run.text;
        else
            merged.push_back (run);
    }
    std::vector<juce::String> out;
    for (const auto& run : merged)
        out.push_back (describe (run));
    return out;
}

std::vector<juce::String> describeRuns (const StyledNotes& styled)
{
    std::vector<Piece> runs;
    // Each run's text is read back through getText and then merged exactly like the expectation.
    for (const auto& run : styled.getRuns ())
        runs.push_back ({ styled.getText (run), run.font, run.colour });
    return describeMerged (runs);
}

// The framework's own layout of the same text, as one attributed string.
juce::TextLayout frameworkLayout (const StyledNotes& styled, float width)
{
    // These settings must match the ones StyledNotes uses for its own layout. The maximum height
    // is set far beyond any text here, so only the width limits the layout.
    juce::AttributedString attributed;
    attributed.setLineSpacing (3.0f);
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    for (const auto& run : styled.getRuns ())
        attributed.append (styled.getText (run), run.font, run.colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, width, 10000000.0f);
    return layout;
}

void expectSameLayout (const juce::TextLayout& actual, const juce::TextLayout& expected, float width)
{
    // Line and run counts use ASSERT, so the loops below never index past the shorter layout.
    // Every other property must be exactly equal, with no tolerance, down to each glyph's code,
    // anchor and width.
    ASSERT_EQ (actual.getNumLines (), expected.getNumLines ()) << "width " << width;
    EXPECT_EQ (actual.getWidth (), expected.getWidth ()) << "width " << width;
    EXPECT_EQ (actual.getHeight (), expected.getHeight ()) << "width " << width;
    for (int l = 0; l < expected.getNumLines (); ++l)
    {
        const auto& a = actual.getLine (l);
        const auto& e = expected.getLine (l);
        const auto where = "width " + juce::String (width) + ", line " + juce::String (l);
        EXPECT_EQ (a.lineOrigin, e.lineOrigin) << where;
        EXPECT_EQ (a.stringRange, e.stringRange) << where;
        EXPECT_EQ (a.ascent, e.ascent) << where;
        EXPECT_EQ (a.descent, e.descent) << where;
        ASSERT_EQ (a.runs.size (), e.runs.size ()) << where;
        for (int r = 0; r < e.runs.size (); ++r)
        {
            const auto& ar = *a.runs[r];
            const auto& er = *e.runs[r];
            EXPECT_EQ (ar.stringRange, er.stringRange) << where << ", run " << r;
            EXPECT_TRUE (ar.font == er.font) << where << ", run " << r;
            EXPECT_EQ (ar.colour, er.colour) << where << ", run " << r;
            ASSERT_EQ (ar.glyphs.size (), er.glyphs.size ()) << where << ", run " << r;
            for (int g = 0; g < er.glyphs.size (); ++g)
            {
                EXPECT_EQ (ar.glyphs.getReference (g).glyphCode, er.glyphs.getReference (g).glyphCode)
                    << where << ", glyph " << g;
                EXPECT_EQ (ar.glyphs.getReference (g).anchor, er.glyphs.getReference (g).anchor)
                    << where << ", glyph " << g;
                EXPECT_EQ (ar.glyphs.getReference (g).width, er.glyphs.getReference (g).width)
                    << where << ", glyph " << g;
            }
        }
    }
}

struct NotesFixture : testing::Test
{
    // Runs once before any test in the fixture, so every date in the suite is formatted in UTC
    // with C-locale month names.
    static void SetUpTestSuite () { useUtcAndCLocale (); }

    Look look;
    // Each role's font must use the same size and second argument as the panel, or every run using
    // it will stop comparing equal.
    juce::Font body = look.sansFont (15.5f, 0);
    juce::Font bold = look.sansFont (15.5f, 2);
    juce::Font code = look.monoFont (14.0f, 0);
    juce::Font gap = look.sansFont (8.0f, 0);
    juce::Font productTitle = look.monoFont (21.0f, 2);
    juce::Font versions = look.monoFont (15.0f, 1);
    juce::Font version = look.monoFont (16.0f, 2);
    juce::Font date = look.monoFont (13.0f, 0);
    juce::Font newTag = look.monoFont (13.0f, 2);

    // The runs of one release line: "\n", version, optional date and NEW, "\n".
    std::vector<Piece> releaseLine (const juce::String& v, const juce::String& dateText = {}, bool isNew = false)
    {
        // A release line opens with a body newline, then the version with "v" in gold. The date
        // and the NEW tag each follow after three spaces, only when asked for, and a body newline
        // ends the line.
        std::vector<Piece> runs { { "\n", body, text }, { "v" + v, version, palette::gold } };
        if (dateText.isNotEmpty ())
            runs.push_back ({ "   " + dateText, date, palette::muted });
        if (isNew)
            runs.push_back ({ "   NEW", newTag, palette::amber });
        runs.push_back ({ "\n", body, text });
        return runs;
    }

    // Concatenates the parts in the order given.
    static std::vector<Piece> join (std::initializer_list<std::vector<Piece>> parts)
    {
        std::vector<Piece> all;
        for (const auto& part : parts)
            all.insert (all.end (), part.begin (), part.end ());
        return all;
    }
};
} // namespace

TEST_F (NotesFixture, InlineMarks)
{
    const auto gold = palette::gold;
    struct Case
    {
        const char* line;
        std::vector<Piece> expected;
    };
    // Unclosed "**" bolds the rest of the line, and "***" gives one bold star. An empty "``"
    // vanishes, while a lone or unclosed backtick stays literal. A link keeps only its label, in
    // gold. The label runs from the first "[" to the first "](" pair, so "[a] b](c) d" links "a]
    // b" and "[x [y](z) w" links "x [y". With no closing parenthesis the text stays literal, and
    // "[](empty)" yields no runs. Multibyte UTF-8 text passes through intact.
    const std::vector<Case> cases {
        { "plain words", { { "plain words", body, text } } },
        { "a **b** c", { { "a ", body, text }, { "b", bold, text }, { " c", body, text } } },
        { "x **rest of line", { { "x ", body, text }, { "rest of line", bold, text } } },
        { "use `cfg.json` now", { { "use ", body, text }, { "cfg.json", code, codeColour }, { " now", body, text } } },
        { "**bold `code` bold**", { { "bold ", bold, text }, { "code", code, codeColour }, { " bold", bold, text } } },
        { "a``b", { { "ab", body, text } } },
        { "lone ` tick", { { "lone ` tick", body, text } } },
        { "see [docs](https://example.com/x) ok",
            { { "see ", body, text }, { "docs", body, gold }, { " ok", body, text } } },
        { "**[Bold link](u)** after", { { "Bold link", bold, gold }, { " after", body, text } } },
        { "[no link here", { { "[no link here", body, text } } },
        { "[open](no close", { { "[open](no close", body, text } } },
        { "[x] (y)", { { "[x] (y)", body, text } } },
        { "[](empty)", {} },
        { "[a] b](c) d", { { "a] b", body, gold }, { " d", body, text } } },
        { "[a](b) and [c](d)", { { "a", body, gold }, { " and ", body, text }, { "c", body, gold } } },
        { "[x [y](z) w", { { "x [y", body, gold }, { " w", body, text } } },
        { ")[x](y)](", { { ")", body, text }, { "x", body, gold }, { "](", body, text } } },
        { "[a [b [c](d", { { "[a [b [c](d", body, text } } },
        { "`a` b `c", { { "a", code, codeColour }, { " b `c", body, text } } },
        { "***", { { "*", bold, text } } },
        { "\xc3\xbc **\xc3\xb6**",
            { { juce::CharPointer_UTF8 ("\xc3\xbc "), body, text },
                { juce::CharPointer_UTF8 ("\xc3\xb6"), bold, text } } },
    };
    for (const auto& c : cases)
    {
        StyledNotes styled;
        // Code spans take codeColour whatever base colour is passed, and a link inside bold gets
        // both bold and gold.
        appendMarkupLine (styled, juce::CharPointer_UTF8 (c.line), body, bold, code, text);
        EXPECT_EQ (describeRuns (styled), describeMerged (c.expected)) << c.line;
    }
}

TEST_F (NotesFixture, ReleaseNotesOfAnInstalledProduct)
{
    // Only 1.3.0, above the installed 1.2.0, is marked NEW. The unpadded date "2024-3-5" shows no
    // date, and whitespace-only notes count as having no notes.
    NotesEntry entry { "Quill Verb", {}, {}, "1.2.0",
        { { "1.3.0", "2024-03-05", "Faster." }, { "1.2.0", "2024-3-5", "" }, { "1.1.0", "", "  \n " } } };
    const auto styled = buildNotesText ({ entry });

    // No heading block: the name is the panel's subtitle.
    const auto expected = join ({
        releaseLine ("1.3.0", "05 Mar 2024", true),
        { { "Faster.", body, noteText }, { "\n", body, text } },
        releaseLine ("1.2.0"),
        { { "(no notes written for this version)", body, noteText }, { "\n", body, text } },
        releaseLine ("1.1.0"),
        { { "(no notes written for this version)", body, noteText }, { "\n", body, text } },
    });
    EXPECT_EQ (describeRuns (styled), describeMerged (expected));
    EXPECT_EQ (notesSubtitle ({ entry }), "Quill Verb");

    // With no installed version, no release is marked NEW.
    entry.installedVersion = {};
    EXPECT_FALSE (buildNotesText ({ entry }).getText ().contains ("NEW"));
}

TEST_F (NotesFixture, WhatsNewHeadingsAndEntriesWithoutReleases)
{
    // With the second and third fields set, the heading shows the title and "v1.0.0  >  v1.2.0".
    // The release is marked NEW because it is above the fourth field.
    const NotesEntry update { "Quill Verb", "1.0.0", "1.2.0", "1.0.0", { { "1.2.0", "", "Better." } } };
    const auto one = buildNotesText ({ update });
    EXPECT_EQ (describeRuns (one),
        describeMerged (join ({
            { { "Quill Verb", productTitle, text }, { "   v1.0.0  >  v1.2.0", versions, palette::gold },
                { "\n", body, text } },
            releaseLine ("1.2.0", {}, true),
            { { "Better.", body, noteText }, { "\n", body, text } },
        })));
    EXPECT_EQ (notesSubtitle ({ update }), "Updated just now - what is new since your version");

    // More than one entry: every block has a heading, blocks are an empty line apart.
    const NotesEntry onlyTo { "Synth", {}, "2.0", {}, {} };
    // With only the third field, the heading shows the name and that version with no arrow. With
    // none, the heading is the name alone. A release-less entry gets a muted "No notes for this
    // version.", and its preceding newline merges into the same muted run.
    const NotesEntry neither { "Drums", {}, {}, {}, {} };
    const auto three = buildNotesText ({ update, onlyTo, neither });
    EXPECT_TRUE (three.getText ().endsWith (
        "\n\nSynth   v2.0\n\nNo notes for this version.\n\nDrums\n\nNo notes for this version."))
        << three.getText ();
    const auto runs = describeRuns (three);
    EXPECT_EQ (runs.back (), describe ({ "\nNo notes for this version.", body, palette::muted }));
    // The subtitle counts entries whatever their content, and an empty list gives "0 plugins
    // updated".
    EXPECT_EQ (notesSubtitle ({ update, onlyTo, neither }), "3 plugins updated");
    EXPECT_EQ (notesSubtitle ({}), "0 plugins updated");
}

TEST_F (NotesFixture, LineRules)
{
    // The "## 1.3.0" and "# v1.3.0" headings repeat the version and produce nothing. CRLF and a
    // lone CR both end lines. "-", "*" and bullet lines all become a gold bullet marker: two
    // leading spaces give the deep indent, one space does not. The three blank lines collapse to
    // one small gap line.
    const juce::String notes = "\n## 1.3.0\r\n# v1.3.0\r## Fixes\n- dash\n* star\n" + bullet
        + " dot\n  - deep\n - shallow\n\n\n\nplain **b**\n#";
    const NotesEntry entry { "P", {}, {}, {}, { { "1.3.0", {}, notes } } };
    const auto expected = join ({
        releaseLine ("1.3.0"), { { "\n", gap, text } }, // the blank first line
        { { "Fixes", bold, text }, { "\n", body, text } },
        { { "  " + bullet + "  ", body, palette::gold }, { "dash", body, noteText }, { "\n", body, text } },
        { { "  " + bullet + "  ", body, palette::gold }, { "star", body, noteText }, { "\n", body, text } },
        { { "  " + bullet + "  ", body, palette::gold }, { "dot", body, noteText }, { "\n", body, text } },
        { { "      " + bullet + "  ", body, palette::gold }, { "deep", body, noteText }, { "\n", body, text } },
        { { "  " + bullet + "  ", body, palette::gold }, { "shallow", body, noteText }, { "\n", body, text } },
        { { "\n", gap, text } }, // three blank lines, one gap
        { { "plain ", body, noteText }, { "b", bold, noteText }, { "\n", body, text } },
        { { "\n", body, text } }, // a heading mark alone: an empty heading
    });
    EXPECT_EQ (describeRuns (buildNotesText ({ entry })), describeMerged (expected));
}

TEST_F (NotesFixture, ReleaseDates)
{
    // Only zero-padded dates are formatted, and an offset can move the day: 23:30 at -02:00 is the
    // next day in UTC. Other text comes back shortened, as "not a date!!" and "2024-03-05 10:00"
    // show, though "2024-3-5" gives empty. The dates 1970-01-01 and earlier stay as written.
    const std::pair<const char*, const char*> cases[] = {
        { "2024-03-05", "05 Mar 2024" },
        { "2024-03-05T23:30:00Z", "05 Mar 2024" },
        { "2024-03-05T23:30:00-02:00", "06 Mar 2024" },
        { "2024-3-5", "" },
        { "", "" },
        { "not a date!!", "not a date" },
        { "2024-03-05 10:00", "2024-03-05" },
        { "1970-01-01", "1970-01-01" },
        { "1969-07-20", "1969-07-20" },
    };
    for (auto& [date, shown] : cases)
        EXPECT_EQ (formatReleaseDate (date), shown) << date;
}

TEST_F (NotesFixture, LaidOutAsTheFrameworkLaysOutTheSameText)
{
    // Mixes every markup and line rule with wrapping lines, a tab, CRLF, an unbroken 120-character
    // word and an unclosed bold. The first entry's name holds a newline as well.
    const juce::String notes = "## Fixes\n- a **bold** fix with `code` and [a link](https://x.test/y) in a line "
                               "long enough to wrap at every width we try here, twice over and once more\n"
                               "   * deep item\twith a tab\n\n\n"
        + bullet + " short\r\nplain words after a gap " + juce::String::repeatedString ("word ", 30) + "\n"
        + juce::String::repeatedString ("x", 120) + "\n[unclosed link\n**";
    const std::vector<NotesEntry> entries {
        { "Quill\nVerb", "1.0.0", "1.2.0", "1.0.0", { { "1.2.0", "2024-03-05", notes }, { "1.1.0", "", "" } } },
        { "Synth", {}, "2.0", {}, {} },
    };
    const auto styled = buildNotesText (entries);
    // The widths go down to 3, so line breaks forced inside words are compared too, not only
    // breaks between words.
    for (const auto width : { 654.0f, 300.0f, 41.0f, 3.0f })
    {
        juce::TextLayout layout;
        styled.layOut (layout, width);
        expectSameLayout (layout, frameworkLayout (styled, width), width);
    }

    juce::TextLayout empty;
    // An empty StyledNotes must lay out to no lines and zero height.
    StyledNotes ().layOut (empty, 100.0f);
    EXPECT_EQ (empty.getNumLines (), 0);
    EXPECT_EQ (empty.getHeight (), 0.0f);
}
