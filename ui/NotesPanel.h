#pragma once

#include "catalog/Catalog.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace t0rv4
{
/** One product block of the release-notes window. */
struct NotesEntry
{
    juce::String title; // the product's name
    juce::String fromVersion; // the version before an update; empty for release notes
    juce::String toVersion; // the version after an update; empty for release notes
    juce::String installedVersion; // releases newer than this get NEW; empty = no tags
    std::vector<ProductRelease> releases; // in catalogue order
};

/** The two titles the window is opened with. */
inline constexpr const char* releaseNotesTitle = "RELEASE NOTES";
inline constexpr const char* whatsNewTitle = "WHAT'S NEW";

/** Opens the release-notes window over owner (centred around it; may be null) and
    returns at once. With a settings file the window offers the "notesAfterUpdate"
    tick box. The window is modal and deleted when dismissed. */
void showNotesWindow (
    juce::Component* owner, const juce::String& title, std::vector<NotesEntry> entries, juce::PropertiesFile* settings);

/** Launches one of the program's own dialogs and returns at once: modal, with the
    system's title bar, resizable without a resize corner, closed by Escape, centred
    over owner (the screen when null), the content at its present size. The window
    owns the content and is deleted when dismissed. */
juce::DialogWindow* launchDialog (
    juce::Component* owner, const juce::String& title, juce::Colour background, juce::Component* content);

/** Styled text: one text in runs of font and colour, laid out as the framework lays
    out an attributed string that is left-justified, wrapped by word and 3 pixels
    apart in its lines. Unlike that string, an append costs time in the appended part
    only and a layout time linear in the text, so long notes stay quick. */
class StyledNotes
{
public:
    struct Run
    {
        int start = 0, end = 0; // characters of the text
        juce::Font font;
        juce::Colour colour;
    };

    static constexpr float lineSpacing = 3.0f;

    /** Adds a part; it joins the last run when font and colour are the same. */
    void append (const juce::String& part, const juce::Font& font, juce::Colour colour);

    juce::String getText () const;
    juce::String getText (const Run& run) const;
    const std::vector<Run>& getRuns () const noexcept { return runs; }

    /** Replaces the layout's lines with the text laid out at a width. */
    void layOut (juce::TextLayout& layout, float width) const;

private:
    std::vector<juce::juce_wchar> chars;
    std::vector<Run> runs;
};

/** The styled text of the entries, with headings, dates, NEW tags and the notes' marks. */
StyledNotes buildNotesText (const std::vector<NotesEntry>& entries);

/** Appends one line of notes with its inline marks: **bold**, `code` and [link](address)
    (the address is not shown). Linear in the line's length. */
void appendMarkupLine (StyledNotes& text, const juce::String& line, const juce::Font& normalFont,
    const juce::Font& boldFont, const juce::Font& codeFont, juce::Colour colour);

/** "05 Mar 2024" in local time for an ISO 8601 date; the first 10 characters when it
    cannot be read; empty for fewer than 10 characters. */
juce::String formatReleaseDate (const juce::String& date);

/** The line under the window's title. */
juce::String notesSubtitle (const std::vector<NotesEntry>& entries);

/** The styled notes, laid out by the panel. */
class NotesText : public juce::Component
{
public:
    explicit NotesText (StyledNotes styledText);
    ~NotesText () override;

    /** Lays the text out at a width; returns the layout's height. */
    float layOut (float width);

    const StyledNotes& getStyledText () const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    StyledNotes text;
    juce::TextLayout layout;
};

/** The window's content (720 x 640): title, subtitle, the scrolling notes, the
    "Show after every update" tick box (with a settings file only) and CLOSE. */
class NotesPanel : public juce::Component
{
public:
    NotesPanel (const juce::String& title, const std::vector<NotesEntry>& entries, juce::PropertiesFile* settings);
    ~NotesPanel () override;

    void paint (juce::Graphics&) override;
    void resized () override;

    /** The notes as they are shown, without their styles. */
    juce::String getNotesText () const { return text.getStyledText ().getText (); }

private:
    juce::String title;
    juce::String subtitle;
    NotesText text;
    juce::Viewport viewport;
    juce::TextButton closeButton { "CLOSE" };
    juce::PropertiesFile* settings = nullptr;
    juce::ToggleButton showAfterUpdateToggle { "Show after every update" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesPanel)
};
} // namespace t0rv4
