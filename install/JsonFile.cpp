/*
 * Reads and writes the JSON files the installer keeps. Reading is forgiving: a missing, unparsable
 * or non-object file gives a fresh empty object. Writing goes to a hidden temporary file in the
 * target's folder, which then replaces the target, so a failed write leaves the old file as it
 * was.
 */
#include "install/JsonFile.h"

namespace t0rv4
{
namespace
{
juce::String withCrLf (const juce::String& text)
{
    juce::String result;
    // 64 bytes of headroom cover a few inserted carriage returns before the string must grow.
    result.preallocateBytes (text.getNumBytesAsUTF8 () + 64);
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = *p;
        // Only a bare LF gains a CR, so existing CRLF pairs are not doubled. Example: "a\r\nb\nc"
        // becomes "a\r\nb\r\nc".
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << c;
        previous = c;
    }
    return result;
}
} // namespace

juce::var readJsonObject (const juce::File& file)
{
    juce::var parsed;
    if (file.existsAsFile () && juce::JSON::parse (file.loadFileAsString (), parsed).wasOk ()
        && parsed.getDynamicObject () != nullptr) // an array counts as an object to var
        return parsed;
    return juce::var (new juce::DynamicObject ());
}

bool replaceWithTextSafely (const juce::File& target, const juce::String& text, bool crlf)
{
    const auto folder = target.getParentDirectory ();
    if (target == juce::File () || !folder.createDirectory ().wasOk ())
        return false;

    // The temporary file sits in the same folder as the target with a random hex suffix, so
    // concurrent writers do not collide on the name.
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
    // On any failure the temporary file is removed and the target is left unchanged.
    temporary.deleteFile ();
    return false;
}

bool writeJsonFile (const juce::File& target, const juce::var& value, bool multiLine)
{
    // Multi-line output is also written with CRLF line ends. Single-line output is written as is.
    return replaceWithTextSafely (target, juce::JSON::toString (value, !multiLine), multiLine);
}
} // namespace t0rv4
