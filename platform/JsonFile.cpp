#include "platform/JsonFile.h"

#include "platform/BoundedRead.h"
#include "platform/Json.h"

namespace t0rv4
{
namespace
{
// Every line feed that does not follow a carriage return gets one. Works on the bytes:
// a catalogue is megabytes long, and appending to a text character by character is not linear.
juce::String withCrLf (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8 ();
    const auto size = text.getNumBytesAsUTF8 ();
    juce::MemoryOutputStream out (size + size / 16 + 16);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
        {
            out.write (bytes + start, i - start);
            out.write ("\r", 1);
            start = i;
        }
    }
    out.write (bytes + start, size - start);
    return out.toUTF8 ();
}
} // namespace

juce::var readJsonObject (const juce::File& file)
{
    juce::var parsed;
    const auto text = readTextFileBounded (file, maxJsonFileBytes);
    if (text.has_value () && json::parse (*text, parsed).wasOk ()
        && parsed.getDynamicObject () != nullptr) // an array counts as an object to var
        return parsed;
    return juce::var (new juce::DynamicObject ());
}

bool replaceWithTextSafely (const juce::File& target, const juce::String& text, bool crlf)
{
    const auto folder = target.getParentDirectory ();
    // A folder in the target's place is never replaced: that would lose its content.
    if (target == juce::File () || target.isDirectory () || !folder.createDirectory ().wasOk ())
        return false;

    const auto temporary = folder.getNonexistentChildFile (
        "." + target.getFileName () + "-" + juce::String::toHexString (juce::Random::getSystemRandom ().nextInt64 ()),
        ".tmp", false);

    bool written = false;
    {
        juce::FileOutputStream out (temporary, 16384);
        if (out.openedOk ())
        {
            const auto content = crlf ? withCrLf (text) : text;
            written = out.write (content.toRawUTF8 (), content.getNumBytesAsUTF8 ());
            out.flush ();
            written = written && out.getStatus ().wasOk ();
        }
    }

    if (written && temporary.replaceFileIn (target))
        return true;
    temporary.deleteFile ();
    return false;
}

bool writeJsonFile (const juce::File& target, const juce::var& value, bool multiLine)
{
    return replaceWithTextSafely (target, json::toText (value, !multiLine), multiLine);
}
} // namespace t0rv4
