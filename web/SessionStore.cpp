/*
 * Keeps the remembered sign-in in a small JSON file whose refresh token and e-mail are each
 * enciphered with Blowfish under a key made from the machine identity and the build salt. Saving
 * writes a hidden work file next to the target, limits it to the owner, then swaps it in, so a
 * failed write leaves the previous file in place. Loading reads the file within a size limit,
 * parses it, deciphers one member and turns any failure into an empty text. A protected value is
 * the value's byte count, a colon, then the block's own "count.characters" text encoding, which
 * decodeByteBlock reads back strictly.
 */
#include "web/SessionStore.h"

#include "BuildConfig.h"
#include "platform/BoundedRead.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "web/ApiClient.h"

#include <string_view>

namespace SessionStore
{
namespace
{
// The build fails for a salt of any other length.
static_assert (
    std::string_view (t0rv4::build::sessionSalt).size () == 31, "the session salt is 31 printable ASCII characters");

// A real session file is a few hundred bytes; anything far larger is not one.
constexpr juce::int64 maxFileBytes = 65536;
// Nine digits stay below ten to the ninth, so the int64 in leadingCount cannot overflow.
constexpr int maxCountDigits = 9;

const juce::String fileName { "session.dat" };
// A character's position in this string is its six-bit value when decoding.
constexpr std::string_view encodingAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

juce::uint32 readLittleEndian (const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) | ((juce::uint32)p[3] << 24);
}

void writeLittleEndian (juce::uint8* p, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (value >> (8 * i));
}

// Each 8-byte block on its own: first four bytes the left half, last four the right.
template <typename Step> void forEachBlock (juce::MemoryBlock& block, size_t bytes, Step&& step)
{
    auto* data = static_cast<juce::uint8*> (block.getData ());
    // Trailing bytes that do not fill a whole block are left untouched.
    for (size_t i = 0; i + 8 <= bytes; i += 8)
    {
        auto left = readLittleEndian (data + i);
        auto right = readLittleEndian (data + i + 4);
        step (left, right);
        writeLittleEndian (data + i, left);
        writeLittleEndian (data + i + 4, right);
    }
}

/** The number formed by the leading digits, or -1 when there are none or too many. */
juce::int64 leadingCount (const juce::String& text)
{
    juce::int64 value = 0;
    int digits = 0;
    // Reads only the leading digits, so "12x" gives 12; ten or more digits give -1.
    for (auto p = text.getCharPointer (); p.isDigit (); ++p)
    {
        if (++digits > maxCountDigits)
            return -1;
        value = value * 10 + (*p - '0');
    }
    return digits == 0 ? -1 : value;
}

juce::File defaultSessionFolder ()
{
    const auto appData = t0rv4::platform::specialFolder (t0rv4::platform::Folder::appData);
    // No application-data folder means no session folder, and every caller then does nothing or
    // reads empty.
    if (appData == juce::File ())
        return {};
    return appData.getChildFile ("Tessaly Music Group").getChildFile ("Manager");
}

juce::String loadValue (const juce::String& dataDirOverride, const char* key)
{
    const auto file = sessionFilePath (dataDirOverride);
    const auto text = t0rv4::readTextFileBounded (file, maxFileBytes);
    juce::var parsed;
    // Missing, oversized or unparsable files all read as an empty value.
    if (!text.has_value () || t0rv4::json::parse (*text, parsed).failed ())
        return {};
    auto* object = parsed.getDynamicObject ();
    if (object == nullptr)
        return {};
    const auto& member = object->getProperty (key);
    // A member that is not a string, or that fails to decipher, also gives an empty text.
    return member.isString () ? unprotectText (member.toString ()) : juce::String ();
}
} // namespace

//==============================================================================
juce::File sessionFilePath (const juce::String& dataDirOverride)
{
    juce::File folder;
    bool ours = true;
    if (dataDirOverride.isNotEmpty ())
    {
        // A relative override is refused outright rather than resolved against the working folder.
        if (!juce::File::isAbsolutePath (dataDirOverride))
            return {};
        folder = juce::File (dataDirOverride);
        ours = !folder.isDirectory (); // a folder the user named keeps its rights unless we make it
    }
    else
    {
        folder = defaultSessionFolder ();
        if (folder == juce::File ())
            return {};
    }

    // An empty File returned here makes save, delete and load all quietly do nothing.
    if (!folder.isDirectory () && folder.createDirectory ().failed ())
        return {};
    if (ours)
        t0rv4::platform::restrictToOwner (folder);
    return folder.getChildFile (fileName);
}

void saveSession (
    const juce::String& dataDirOverride, const juce::String& refreshToken, const juce::String& email, bool remember)
{
    if (!remember)
    {
        deleteSessionFile (dataDirOverride);
        return;
    }

    const auto file = sessionFilePath (dataDirOverride);
    if (file == juce::File ())
        return;

    // The var takes ownership of the object, so no delete is needed.
    auto* object = new juce::DynamicObject ();
    const juce::var content (object);
    object->setProperty ("refreshToken", protectText (refreshToken));
    object->setProperty ("email", protectText (email));
    object->setProperty ("savedAtUtc", juce::Time::getCurrentTime ().toISO8601 (true));

    // The work file is private before the secret goes into it; a failure leaves the old file.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    const auto& work = temp.getFile ();
    // If either step fails, the work file is dropped when temp goes out of scope and the old
    // session stays.
    if (!work.create ().wasOk () || !t0rv4::platform::restrictToOwner (work))
        return;
    {
        juce::FileOutputStream out (work);
        if (!out.openedOk ())
            return;
        // Rewinding and truncating make sure the output starts empty instead of being added to
        // what the file already holds.
        out.setPosition (0);
        out.truncate ();
        out.writeText (t0rv4::json::toText (content, true), false, false, "\r\n");
        out.flush ();
        if (out.getStatus ().failed ())
            return;
    }
    temp.overwriteTargetFileWithTemporary ();
}

void deleteSessionFile (const juce::String& dataDirOverride)
{
    const auto file = sessionFilePath (dataDirOverride);
    if (file == juce::File () || !file.existsAsFile ())
        return;
    // Clearing the read-only flag first gives the delete a chance to succeed on a file that was
    // marked read-only.
    if (!file.hasWriteAccess ())
        file.setReadOnly (false);
    file.deleteFile ();
}

juce::String loadStoredRefreshToken (const juce::String& dataDirOverride)
{
    return loadValue (dataDirOverride, "refreshToken");
}

juce::String loadStoredEmail (const juce::String& dataDirOverride)
{
    return loadValue (dataDirOverride, "email");
}

bool hasStoredSession (const juce::String& dataDirOverride)
{
    // A file whose token cannot be deciphered, for example one copied from another computer,
    // counts as no session.
    return sessionFilePath (dataDirOverride).existsAsFile () && loadStoredRefreshToken (dataDirOverride).isNotEmpty ();
}

//==============================================================================
juce::BlowFish makeSessionCipher (const juce::String& identity, const juce::String& salt)
{
    const auto keyText = identity + salt;
    // SHA-256 yields a 32-byte key, which is what Blowfish is given.
    const auto key = juce::SHA256 (keyText.toRawUTF8 (), keyText.getNumBytesAsUTF8 ()).getRawData ();
    return juce::BlowFish (key.getData (), (int)key.getSize ());
}

juce::BlowFish makeSessionCipher ()
{
    return makeSessionCipher (Api::machineIdentity (), t0rv4::build::sessionSalt);
}

juce::String protectText (const juce::String& text, const juce::BlowFish& cipher)
{
    if (text.isEmpty ())
        return {};

    const auto valueBytes = text.getNumBytesAsUTF8 ();
    const auto n = valueBytes + 1; // the terminating zero counts
    // Example: "abc" has 3 bytes, so n is 4 and paddedSize is 8, meaning one block with five zero
    // bytes after the terminator; 8 bytes of text give n 9 and 16 bytes.
    const auto paddedSize = 8 * (n / 8 + 1); // 1 to 8 zero bytes follow the value
    juce::MemoryBlock block (paddedSize, true);
    block.copyFrom (text.toRawUTF8 (), 0, valueBytes);
    forEachBlock (block, paddedSize, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.encrypt (l, r); });
    return juce::String ((juce::int64)n) + ":" + block.toBase64Encoding ();
}

juce::String unprotectText (const juce::String& text, const juce::BlowFish& cipher)
{
    if (text.isEmpty ())
        return {};

    const auto colon = text.indexOfChar (':');
    // The count comes only from the text before the first colon; the decoded block after it
    // carries its own count.
    const auto n = leadingCount (colon < 0 ? text : text.substring (0, colon));
    if (n <= 0 || colon < 0)
        return {};

    auto block = decodeByteBlock (text.substring (colon + 1));
    if (!block)
        return {};

    // Only whole 8-byte blocks can be deciphered.
    const auto usable = block->getSize () - block->getSize () % 8;
    // The announced count must fit inside the deciphered blocks, or the zero check below would
    // read past them.
    if ((size_t)n > usable)
        return {};
    forEachBlock (*block, usable, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.decrypt (l, r); });

    // A foreign key or a damaged file shows in the terminator and padding, which are zero
    // as written, and in text that is no valid UTF-8.
    const auto* bytes = static_cast<const char*> (block->getData ());
    const auto valueBytes = (size_t)n - 1;
    // For n 4 this checks bytes 3 to 7: the terminator and the padding up to the end of its block.
    const auto blockEnd = ((size_t)n + 7) / 8 * 8;
    for (auto i = valueBytes; i < blockEnd; ++i)
        if (bytes[i] != 0)
            return {};
    return t0rv4::utf8Text (bytes, valueBytes).value_or (juce::String ());
}

juce::String protectText (const juce::String& text)
{
    return protectText (text, makeSessionCipher ());
}

juce::String unprotectText (const juce::String& text)
{
    return unprotectText (text, makeSessionCipher ());
}

std::optional<juce::MemoryBlock> decodeByteBlock (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    // A missing dot, or one at the start with no count before it, rejects the text.
    if (dot <= 0)
        return std::nullopt;

    const auto countText = text.substring (0, dot);
    if (!countText.containsOnly ("0123456789"))
        return std::nullopt;
    const auto count = leadingCount (countText);
    if (count < 0)
        return std::nullopt;

    // Exactly as many characters as the count needs: a short or padded block is damaged.
    const auto chars = text.substring (dot + 1);
    // Rounds up to whole six-bit characters: 8 bytes are 64 bits, so exactly 11 characters.
    const auto needed = (count * 8 + 5) / 6;
    if ((juce::int64)chars.length () != needed)
        return std::nullopt;

    // Allocates only the size the checked count allows, with every bit starting at zero.
    juce::MemoryBlock block ((size_t)count, true);
    auto* data = static_cast<juce::uint8*> (block.getData ());
    const auto totalBits = (size_t)count * 8;
    size_t bit = 0;
    for (auto p = chars.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = *p;
        // Characters above 127 are rejected before the search, so a wide character is never cut
        // down to one that matches.
        const auto value = c < 128 ? encodingAlphabet.find ((char)c) : std::string_view::npos;
        if (value == std::string_view::npos)
            return std::nullopt;
        // Bits are laid in from the lowest bit of each byte upward; bits past the count are
        // ignored.
        for (int j = 0; j < 6; ++j, ++bit)
            if (bit < totalBits && ((value >> j) & 1) != 0)
                data[bit / 8] |= (juce::uint8) (1u << (bit % 8));
    }
    return block;
}
} // namespace SessionStore
