/*
 * Reads JSON with nlohmann's SAX parser straight into juce::var values and writes it through
 * JUCE's writer. VarBuilder keeps a stack of open containers and a matching stack of pending
 * member names, and places each value in the innermost container or into result. parse turns the
 * outcome into a Result, and toText passes JUCE's text through withStrictEscapes.
 */
#include "platform/Json.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

namespace t0rv4::json
{
namespace
{
// Builds the var straight from the parser's events: no second tree, and the nesting
// limit stops the parse the moment a text goes too deep.
class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    // The top-level value, set only while no container is open.
    juce::var result;
    juce::String error;

    bool null () override { return add ({}); }
    bool boolean (bool value) override { return add (value); }

    // For example, 3000000000 lies outside int and becomes int64.
    bool number_integer (number_integer_t value) override
    {
        if (value >= std::numeric_limits<int>::min () && value <= std::numeric_limits<int>::max ())
            return add ((int)value);
        return add ((juce::int64)value);
    }

    // Non-negative integers arrive here; 18446744073709551615 exceeds int64 and becomes a double
    // instead of wrapping to -1.
    bool number_unsigned (number_unsigned_t value) override
    {
        if (value <= (number_unsigned_t)std::numeric_limits<int>::max ())
            return add ((int)value);
        if (value <= (number_unsigned_t)std::numeric_limits<juce::int64>::max ())
            return add ((juce::int64)value);
        return add ((double)value);
    }

    bool number_float (number_float_t value, const string_t&) override { return add (value); }
    bool string (string_t& value) override { return add (textOf (value)); }
    bool binary (binary_t&) override { return false; }

    bool start_object (std::size_t) override { return open (juce::var (new juce::DynamicObject ())); }
    bool start_array (std::size_t) override { return open (juce::var (juce::Array<juce::var> ())); }
    bool end_object () override { return close (); }
    bool end_array () override { return close (); }

    // An empty name stores an invalid Identifier, so add drops that member's value.
    bool key (string_t& name) override
    {
        keys.back () = name.empty () ? juce::Identifier () : juce::Identifier (textOf (name));
        return true;
    }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception& problem) override
    {
        error = describe (problem.what ());
        return false;
    }

private:
    // Open containers, innermost last; each shares its object or array with the copy added to its
    // parent, so later additions reach the tree.
    std::vector<juce::var> containers;
    std::vector<juce::Identifier> keys;

    static juce::String textOf (const std::string& utf8)
    {
        // The parser has checked the UTF-8; only an escaped zero is left to replace.
        if (utf8.find ('\0') == std::string::npos)
            return juce::String::fromUTF8 (utf8.data (), (int)utf8.size ());
        std::string copy;
        copy.reserve (utf8.size () + 8);
        // Only the zero bytes are replaced; UTF-8 never uses a zero byte inside a longer
        // character.
        for (auto c : utf8)
            copy += c == '\0' ? std::string ("\xef\xbf\xbd") : std::string (1, c);
        return juce::String::fromUTF8 (copy.data (), (int)copy.size ());
    }

    // The parser's own words, without the tag in front and without the echo of the
    // bytes it last read, which need not be text at all.
    static juce::String describe (std::string message)
    {
        if (const auto tagEnd = message.find ("] ");
            message.rfind ("[json.exception", 0) == 0 && tagEnd != std::string::npos)
            message.erase (0, tagEnd + 2);
        if (const auto echo = message.find ("; last read:"); echo != std::string::npos)
            message.erase (echo);
        if (!juce::CharPointer_UTF8::isValidString (message.data (), (int)message.size ()))
            return "parse error";
        return juce::String::fromUTF8 (message.data (), (int)message.size ());
    }

    bool add (juce::var value)
    {
        // In an object the value goes under the pending key; setProperty replaces a duplicate, so
        // the last one wins.
        if (containers.empty ())
            result = std::move (value);
        else if (auto* array = containers.back ().getArray ())
            array->add (std::move (value));
        else if (keys.back ().isValid ())
            containers.back ().getDynamicObject ()->setProperty (keys.back (), std::move (value));
        return true;
    }

    // The container is added to its parent before it is pushed, so contents added later through
    // the shared copy appear in the tree.
    bool open (juce::var container)
    {
        // With 64 levels open the next start is refused, and returning false ends the parse at
        // once.
        if ((int)containers.size () >= maxNesting)
        {
            error = "parse error: nested deeper than " + juce::String (maxNesting) + " levels";
            return false;
        }
        add (container);
        containers.push_back (std::move (container));
        keys.emplace_back ();
        return true;
    }

    bool close ()
    {
        containers.pop_back ();
        keys.pop_back ();
        return true;
    }
};

// The framework's writer escapes the bell character as "\a", which strict JSON does
// not know; every backslash it writes starts a two-character escape.
juce::String withStrictEscapes (const juce::String& written)
{
    if (!written.contains ("\\a"))
        return written;

    const auto* bytes = written.toRawUTF8 ();
    const auto size = written.getNumBytesAsUTF8 ();
    juce::MemoryOutputStream out (size + 64);
    for (size_t i = 0; i < size; ++i)
    {
        // Escapes are taken in pairs, so an escaped backslash followed by a letter a is copied
        // unchanged.
        if (bytes[i] == '\\' && i + 1 < size)
        {
            if (bytes[i + 1] == 'a')
                out.write ("\\u0007", 6);
            else
                out.write (bytes + i, 2);
            ++i;
        }
        else
        {
            out.writeByte (bytes[i]);
        }
    }
    return out.toUTF8 ();
}
} // namespace

juce::Result parse (std::string_view utf8, juce::var& out)
{
    VarBuilder builder;
    // sax_parse is strict by default: anything after the value fails the parse.
    const auto ok = nlohmann::json::sax_parse (utf8.begin (), utf8.end (), &builder);
    if (!ok)
    {
        out = juce::var ();
        // The error stays empty when a handler refused without setting it, as binary does.
        return juce::Result::fail (builder.error.isNotEmpty () ? builder.error : juce::String ("parse error"));
    }
    out = std::move (builder.result);
    return juce::Result::ok ();
}

juce::Result parse (const juce::String& text, juce::var& out)
{
    // The view borrows the String's UTF-8 bytes, which stay valid while text lives.
    return parse (std::string_view (text.toRawUTF8 (), text.getNumBytesAsUTF8 ()), out);
}

juce::var parse (const juce::String& text)
{
    juce::var value;
    parse (text, value);
    return value;
}

juce::String toText (const juce::var& value, bool allOnOneLine)
{
    return withStrictEscapes (juce::JSON::toString (value, allOnOneLine));
}
} // namespace t0rv4::json
