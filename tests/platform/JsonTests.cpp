/*
 * Tests for the strict JSON reader and writer. json::parse must refuse any text that is not strict
 * JSON, leave the output void and give a short message. It must keep integers from wrapping by
 * choosing int, int64 or double, and keep every character of strings. Output of writeJsonFile is
 * then read back through both json::parse and readJsonObject, in the one-line and the multi-line
 * layout.
 */
#include "platform/Json.h"
#include "platform/JsonFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
// Opens depth brackets and closes the same number, so nested (3) gives "[[[]]]".
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
} // namespace

TEST (JsonReader, RefusesAnythingButStrictJson)
{
    // Each text breaks one rule. The last three test the nesting limit: one level past it, then
    // far past it with arrays and with objects.
    const std::string refused[] = {
        "",
        "{'a': 1}",
        "{\"a\": 'x'}",
        "[1, 2,]",
        "{\"a\": 1,}",
        "// note\n{}",
        "{} /* note */",
        "{} x",
        "{a: 1}",
        "[01]",
        "[NaN]",
        "[Infinity]",
        "[\"bell \\a\"]",
        "[\"tab\tin text\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\\ud800\"]",
        "[\"\xec\"]",
        "\"\xec",
        "[\"\xc0\x80\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        std::string ("[\"a\0b\"]", 7),
        nested (json::maxNesting + 1).toStdString (),
        std::string (100000, '['),
        std::string (100000, '{'),
    };
    for (auto& text : refused)
    {
        // Starting from 42 shows that a failed parse resets the output to void rather than leaving
        // the old value in place.
        juce::var value (42);
        const auto result = json::parse (std::string_view (text), value);
        EXPECT_TRUE (result.failed ()) << text;
        EXPECT_TRUE (value.isVoid ()) << text;
        EXPECT_TRUE (result.getErrorMessage ().isNotEmpty ()) << text;
    }
}

TEST (JsonReader, ReadsPlainValuesAndNestingUpToTheLimit)
{
    juce::var value;
    // Exactly maxNesting levels is still accepted.
    ASSERT_TRUE (json::parse (nested (json::maxNesting), value).wasOk ());
    EXPECT_TRUE (value.isArray ());

    // The three leading bytes, the spaces and the trailing CR LF around the object are all
    // accepted.
    ASSERT_TRUE (json::parse (
        juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf {\"a\": [true, null, 1.5, \"x\"]} \r\n")), value)
                     .wasOk ());
    const auto& list = value["a"];
    ASSERT_EQ (list.size (), 4);
    EXPECT_TRUE (list[0].isBool ());
    // A JSON null arrives as a void var.
    EXPECT_TRUE (list[1].isVoid ());
    EXPECT_DOUBLE_EQ ((double)list[2], 1.5);
    EXPECT_EQ (list[3].toString (), "x");

    // A lone value is JSON too; the callers decide whether it will do.
    ASSERT_TRUE (json::parse (juce::String ("7"), value).wasOk ());
    EXPECT_EQ ((int)value, 7);
}

TEST (JsonReader, NumbersNeverWrap)
{
    // Each row states which of the three kinds the number must become. The boundaries are the
    // int32 and int64 limits, one past each, and values past the unsigned 64-bit range. An
    // exponent makes a double even for a whole value: 1e3 becomes the double 1000.
    const struct
    {
        const char* text;
        bool isInt, isInt64, isDouble;
        double approximately;
    } cases[] = {
        { "2147483647", true, false, false, 2147483647.0 },
        { "-2147483648", true, false, false, -2147483648.0 },
        { "2147483648", false, true, false, 2147483648.0 },
        { "9223372036854775807", false, true, false, 9223372036854775807.0 },
        { "-9223372036854775808", false, true, false, -9223372036854775808.0 },
        { "9223372036854775808", false, false, true, 9223372036854775808.0 },
        { "18446744073709551617", false, false, true, 18446744073709551617.0 },
        { "-18446744073709551617", false, false, true, -18446744073709551617.0 },
        { "1e3", false, false, true, 1000.0 },
    };
    for (auto& c : cases)
    {
        juce::var value;
        ASSERT_TRUE (json::parse (juce::String (c.text), value).wasOk ()) << c.text;
        EXPECT_EQ (value.isInt (), c.isInt) << c.text;
        EXPECT_EQ (value.isInt64 (), c.isInt64) << c.text;
        EXPECT_EQ (value.isDouble (), c.isDouble) << c.text;
        EXPECT_DOUBLE_EQ ((double)value, c.approximately) << c.text;
    }
    // The single-argument parse returns the value itself, and the largest int64 inside an array
    // survives exactly.
    EXPECT_EQ ((juce::int64)json::parse ("[9223372036854775807]")[0], std::numeric_limits<juce::int64>::max ());
}

TEST (JsonReader, TextsKeepEveryCharacter)
{
    juce::var value;
    ASSERT_TRUE (json::parse (
        juce::String (juce::CharPointer_UTF8 ("{\"d\": \"odd\\u0000text\", \"e\": \"\\ud83d\\ude00 \xf0\x9f\x8e\xb9\", "
                                              "\"\": 1, \"k\\u00e9y\": 2}")),
        value)
                     .wasOk ());
    // The escaped zero comes back as the three bytes in the expectation, not as a zero that would
    // end the string early.
    EXPECT_EQ (value["d"].toString (), juce::String (juce::CharPointer_UTF8 ("odd\xef\xbf\xbdtext")));
    const auto emoji = value["e"].toString ();
    // The escaped surrogate pair becomes a single character, so the text has length 3, with both
    // outer characters above 0xFFFF.
    EXPECT_EQ (emoji.length (), 3);
    EXPECT_EQ ((juce::uint32)emoji[0], 0x1f600u);
    EXPECT_EQ ((juce::uint32)emoji[2], 0x1f3b9u);
    // A member without a name cannot be looked up and is left out.
    EXPECT_EQ (value.getDynamicObject ()->getProperties ().size (), 3);
    // A key written with an escape is looked up by its decoded UTF-8 form.
    EXPECT_EQ ((int)value.getProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("k\xc3\xa9y"))), {}), 2);
}

TEST (JsonReader, DescriptionIsShortTextWithoutTheBytesRead)
{
    // Three kinds of failure: an unknown literal, invalid UTF-8 inside a string, and a missing
    // colon.
    for (auto* text : { "{\"a\": tru}", "[\"\xec\xec\"]", "{\"a\" 1}" })
    {
        juce::var value;
        const auto message = json::parse (std::string_view (text), value).getErrorMessage ();
        EXPECT_TRUE (message.startsWith ("parse error")) << message;
        EXPECT_FALSE (message.contains ("json.exception")) << message;
        EXPECT_FALSE (message.contains ("last read")) << message;
    }
    juce::var value;
    // Nesting 100 is past the limit, and the message carries the number 64.
    EXPECT_TRUE (json::parse (nested (100), value).getErrorMessage ().contains ("64"));
}

TEST (JsonWriter, EveryWrittenFileReadsBack)
{
    // The text holds every control character from 1 to 31, plus backslash, quote, slash and 127,
    // and all of them have to survive writing and reading.
    juce::String controls;
    for (juce::juce_wchar c = 1; c < 32; ++c)
        controls << juce::String::charToString (c);
    controls << "\\\"/\x7f";

    auto* entry = new juce::DynamicObject ();
    entry->setProperty ("controls", controls);
    entry->setProperty ("emoji", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80 caf\xc3\xa9 \xe2\x82\xac")));
    entry->setProperty ("big", std::numeric_limits<juce::int64>::max ());
    entry->setProperty ("small", std::numeric_limits<juce::int64>::min ());
    // A double above the int64 range, to check that it is written as a number that reads back with
    // the same value.
    entry->setProperty ("huge", 1.8446744073709552e19);
    entry->setProperty ("fraction", 0.1);
    entry->setProperty ("list", juce::Array<juce::var> { 1, "two", juce::var (), false });
    auto* root = new juce::DynamicObject ();
    // The var takes ownership of root, which in turn holds entry through its own var, so neither
    // object is deleted by hand.
    const juce::var value (root);
    root->setProperty ("product", juce::var (entry));

    test::TempFolder folder;
    for (const bool multiLine : { true, false })
    {
        const auto file = folder.child (multiLine ? "installed.json" : "local-projects.json");
        ASSERT_TRUE (writeJsonFile (file, value, multiLine));
        const auto text = file.loadFileAsString ();
        juce::var strict;
        ASSERT_TRUE (json::parse (text, strict).wasOk ()) << text;
        // Only the multi-line layout may contain a newline, so control characters in values cannot
        // appear raw in the one-line file.
        EXPECT_EQ (text.contains ("\n"), multiLine);

        const auto back = readJsonObject (file);
        // Comparing the two texts checks the whole tree at once, including any value whose type
        // changed on the way.
        EXPECT_EQ (json::toText (back, true), json::toText (value, true));
        EXPECT_EQ (back["product"]["controls"].toString (), controls);
        EXPECT_EQ ((juce::int64)back["product"]["big"], std::numeric_limits<juce::int64>::max ());
        EXPECT_EQ ((juce::int64)back["product"]["small"], std::numeric_limits<juce::int64>::min ());
    }
}
