/*
 * Checks how SessionStore protects text with a cipher made from a computer identity and a salt,
 * how it reads that text back, and how it keeps the session file. Protected text is an announced
 * byte count, a colon, then JUCE's MemoryBlock base64 text: the block size, a point, then the
 * characters. The tests pin the exact output against outside references and the shape of the
 * sizes. They check that every damaged or foreign text reads as empty rather than failing. They
 * also check that the file is a one-line, three-key JSON object without the token in clear, and
 * that corrupt files count as no session.
 */
#include "BuildConfig.h"
#include "tests/support/TestSupport.h"
#include "web/ApiClient.h"
#include "web/SessionStore.h"

#include <gtest/gtest.h>

using namespace t0rv4::test;

namespace
{
const juce::String testIdentity { "TQ-TEST-IDENTITY" };
const juce::String testSalt { "0123456789abcdefghijklmnopqrstu" };

// Non-ASCII literals must be read as UTF-8 to give the expected juce::String values.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Enciphers raw bytes (zero-padded to whole blocks) the way the store does, for crafted files.
juce::String encipherRaw (const void* data, size_t size, int announced, const juce::BlowFish& cipher)
{
    // The size is rounded up to whole 8-byte blocks and zero-filled, so 5 bytes become 8 and 8
    // stay 8. Each block is read as two little-endian words, enciphered, and written back
    // little-endian. The announced count is taken as given, so a crafted file can disagree with
    // its content.
    juce::MemoryBlock block (((size + 7) / 8) * 8, true);
    block.copyFrom (data, 0, size);
    auto* bytes = static_cast<juce::uint8*> (block.getData ());
    for (size_t i = 0; i < block.getSize (); i += 8)
    {
        auto l = juce::ByteOrder::littleEndianInt (bytes + i);
        auto r = juce::ByteOrder::littleEndianInt (bytes + i + 4);
        cipher.encrypt (l, r);
        for (int k = 0; k < 4; ++k)
        {
            bytes[i + (size_t)k] = (juce::uint8) (l >> (8 * k));
            bytes[i + 4 + (size_t)k] = (juce::uint8) (r >> (8 * k));
        }
    }
    return juce::String (announced) + ":" + block.toBase64Encoding ();
}

TEST (SessionStore, ProtectedTextMatchesAnIndependentReference)
{
    // Expected texts made outside the program: Python's Blowfish with the halves
    // byte-swapped to little-endian words and a hand-written encoder of the format.
    const auto cipher = SessionStore::makeSessionCipher (testIdentity, testSalt);
    // The announced count is the UTF-8 bytes plus one terminating zero. For the third value, G, r,
    // e and the two hyphens take 1 byte each, ü and ß take 2, the five Cyrillic letters take 10
    // and the check mark takes 3, giving 22 bytes and an announced 23.
    const std::pair<juce::String, const char*> cases[] = {
        { "abc", "4:8.5GkJ5ZmFLpG" },
        { "refresh-token-0123456789", "25:32.AQ6qx7H0P6vW8hUYVSAxSfM816iOVAMSUO3SrX4a+gO" },
        { utf8 ("Grüße-токен-✓"), "23:24.ST9Oj3pjsnIPE86I3w3yB1a.s.DNWl+i" },
    };
    for (const auto& [value, expected] : cases)
    {
        EXPECT_EQ (SessionStore::protectText (value, cipher), juce::String (expected));
        EXPECT_EQ (SessionStore::unprotectText (expected, cipher), value);
    }
}

TEST (SessionStore, ProtectedTextShape)
{
    // The block is always larger than the announced count, so a full 8 bytes get a further block:
    // 3 characters announce 4 in 8 bytes, 7 announce 8 in 16, and 15 announce 16 in 24. The
    // character counts are ceil(bytes*8/6), giving 11, 22 and 32.
    const std::tuple<int, const char*, int> cases[] = { { 3, "4:8.", 11 }, { 7, "8:16.", 22 }, { 15, "16:24.", 32 } };
    for (const auto& [length, prefix, characters] : cases)
    {
        const auto value = juce::String::repeatedString ("x", length);
        // This uses the default cipher; round-tripping needs only that both calls use the same
        // one.
        const auto text = SessionStore::protectText (value);
        EXPECT_TRUE (text.startsWith (prefix)) << text;
        EXPECT_EQ (text.length () - (int)strlen (prefix), characters) << text;
        EXPECT_EQ (SessionStore::unprotectText (text), value);
    }
    // Empty text is stored as empty, with no count or block, and reads back as empty.
    EXPECT_EQ (SessionStore::protectText (""), "");
    EXPECT_EQ (SessionStore::unprotectText (""), "");
}

TEST (SessionStore, DamagedOrForeignProtectedTextsReadAsEmpty)
{
    const auto cipher = SessionStore::makeSessionCipher (testIdentity, testSalt);
    const auto good = SessionStore::protectText ("token-value", cipher); // "12:16. ..."
    const auto encoded = good.fromFirstOccurrenceOf (":", false, false);
    // The block text of a 3-character value (8 bytes), used to pair an announced 12 with only 8
    // bytes.
    const auto eightBytes = SessionStore::protectText ("abc", cipher).fromFirstOccurrenceOf (":", false, false);
    const char invalidUtf8[] = { 'a', (char)0xff, (char)0xfe, 'b', 0 };
    const char innerZero[] = { 'a', 0, 'b', 0 };

    // Every case must read as empty. They cover counts and block sizes that are missing, signed,
    // overflowing or inconsistent, and block text that is short, padded or has a character outside
    // the alphabet. Others carry content that is not valid UTF-8 or has its zero in the wrong
    // place, or were made with another identity or salt, which decrypt to bytes that must not pass
    // as a value.
    const std::pair<const char*, juce::String> cases[] = {
        { "announces 12 bytes, carries 8", "12:" + eightBytes },
        { "no colon and no point", "12" },
        { "no point", "12:abcdef" },
        { "no count", ":" + encoded },
        { "negative count", "-12:" + encoded },
        { "count zero", "0:" + encoded },
        { "huge count", "99999999999999999999:" + encoded },
        { "count larger than the block", "17:" + encoded },
        { "huge block size", "12:999999999." + encoded.fromFirstOccurrenceOf (".", false, false) },
        { "negative block size", "12:-16." + encoded.fromFirstOccurrenceOf (".", false, false) },
        { "short block", "12:" + encoded.dropLastCharacters (3) },
        { "padded block", "12:" + encoded + "AAAA" },
        { "character outside the alphabet", "12:" + encoded.replaceSection (5, 1, "*") },
        { "block not a multiple of 8", "4:7.AAAAAAAAAA" },
        { "invalid UTF-8", encipherRaw (invalidUtf8, sizeof (invalidUtf8), 5, cipher) },
        { "zero inside the value", encipherRaw (innerZero, sizeof (innerZero), 4, cipher) },
        { "terminator missing", encipherRaw ("abcdefgh", 8, 8, cipher) },
        { "another computer",
            SessionStore::protectText ("token-value", SessionStore::makeSessionCipher ("OTHER-PC", testSalt)) },
        { "another salt",
            SessionStore::protectText ("token-value", SessionStore::makeSessionCipher (testIdentity, "x")) },
    };
    // The unaltered text reads back first, so the empty results below come from the alterations.
    ASSERT_EQ (SessionStore::unprotectText (good, cipher), "token-value");
    for (const auto& [what, text] : cases)
        EXPECT_EQ (SessionStore::unprotectText (text, cipher), "") << what << ": " << text;
}

class SessionFileTest : public ::testing::Test
{
protected:
    TempFolder folder;
    juce::String dataDir = folder.child ("data").getFullPathName ();
    // The session file is always session.dat inside the data folder.
    juce::File file () const { return juce::File (dataDir).getChildFile ("session.dat"); }
};

TEST_F (SessionFileTest, RoundTripWithNonAsciiText)
{
    const auto email = utf8 ("jörg.müller@exämple.test");
    const auto token = utf8 ("rt-äöü-日本-") + juce::String::repeatedString ("z", 300);
    // The 300-character tail makes the token span many cipher blocks.
    SessionStore::saveSession (dataDir, token, email, true);

    ASSERT_TRUE (file ().existsAsFile ());
    EXPECT_TRUE (SessionStore::hasStoredSession (dataDir));
    EXPECT_EQ (SessionStore::loadStoredRefreshToken (dataDir), token);
    EXPECT_EQ (SessionStore::loadStoredEmail (dataDir), email);

    const auto text = file ().loadFileAsString ();
    // The file is a single line, with no CR or LF.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("rt-")) << "the token is stored in clear";
    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject ());
    const auto keys = parsed.getDynamicObject ()->getProperties ();
    // Exactly these three keys, in this order; savedAtUtc must parse as an ISO 8601 time after the
    // epoch.
    ASSERT_EQ (keys.size (), 3);
    EXPECT_EQ (keys.getName (0).toString (), "refreshToken");
    EXPECT_EQ (keys.getName (1).toString (), "email");
    EXPECT_EQ (keys.getName (2).toString (), "savedAtUtc");
    EXPECT_TRUE (juce::Time::fromISO8601 (parsed["savedAtUtc"].toString ()).toMilliseconds () > 0);

    // No temporary files remain beside it.
    EXPECT_EQ (juce::File (dataDir).getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    // The count above skips hidden files, so dot-named leftovers are looked for separately.
    EXPECT_EQ (juce::File (dataDir).findChildFiles (juce::File::findFiles, false, ".*").size (), 0);
}

TEST_F (SessionFileTest, RememberOffDeletesEvenAReadOnlyFile)
{
    SessionStore::saveSession (dataDir, "token", "a@b.c", true);
    ASSERT_TRUE (file ().existsAsFile ());
    // Turning remember off must remove the file even when it is read-only, leaving no session.
    file ().setReadOnly (true);
    SessionStore::saveSession (dataDir, "token2", "a@b.c", false);
    EXPECT_FALSE (file ().exists ());
    EXPECT_FALSE (SessionStore::hasStoredSession (dataDir));
}

// Owner-only rights and the default folder, per system: SessionStoreTests_<system>.cpp.

TEST_F (SessionFileTest, CorruptFilesReadAsNoSession)
{
    const auto good = SessionStore::protectText ("token-value");
    const auto otherComputer = SessionStore::protectText (
        "token-value", SessionStore::makeSessionCipher ("ANOTHER-COMPUTER", t0rv4::build::sessionSalt));
    auto withToken = [] (const juce::String& protectedToken)
    { return R"({"refreshToken": ")" + protectedToken + R"(", "email": ""})"; };

    // Each content is written as the session file and must give no token and no session. Some
    // break the JSON and some exceed the nesting limit, which 65 arrays inside the object already
    // do. In one, 20000 brackets follow a single-quoted string holding a double quote, and they
    // must still count as nesting. Others damage the protected token, and the last is too large
    // once 200000 spaces are added.
    const std::pair<const char*, juce::String> cases[] = {
        { "empty file", "" },
        { "not JSON", "session" },
        { "truncated JSON", withToken (good).dropLastCharacters (10) },
        { "top-level array", "[1, 2, 3]" },
        { "token is a number", R"({"refreshToken": 12})" },
        { "token is an object", R"({"refreshToken": {"a": 1}})" },
        { "deeply nested", juce::String::repeatedString ("[", 200000) },
        { "nested inside the object", R"({"refreshToken": )" + juce::String::repeatedString ("[", 50000) + "}" },
        { "nesting behind a single-quoted text",
            R"({"refreshToken": ")" + good + R"(", "x": ['"', )" + juce::String::repeatedString ("[", 20000)
                + juce::String::repeatedString ("]", 20000) + "]}" },
        { "valid JSON nested too deep",
            withToken (good).dropLastCharacters (1) + R"(, "x": )" + juce::String::repeatedString ("[", 65)
                + juce::String::repeatedString ("]", 65) + "}" },
        { "huge announced sizes", withToken ("2000000000:2000000000.AAAA") },
        { "negative sizes", withToken ("-8:-16.AAAA") },
        { "short block", withToken (good.dropLastCharacters (4)) },
        { "another computer", withToken (otherComputer) },
        { "oversized file", withToken (good) + juce::String::repeatedString (" ", 200000) },
    };
    for (const auto& [what, content] : cases)
    {
        SCOPED_TRACE (what);
        // The fixture does not create the data folder, so it is made before writing.
        juce::File (dataDir).createDirectory ();
        ASSERT_TRUE (file ().replaceWithText (content, false, false, nullptr));
        EXPECT_EQ (SessionStore::loadStoredRefreshToken (dataDir), "");
        EXPECT_FALSE (SessionStore::hasStoredSession (dataDir));
    }

    // The same file with the real protected token does read.
    file ().replaceWithText (withToken (good), false, false, nullptr);
    // The same wrapper around an intact token does read, so the failures above come from the
    // contents.
    EXPECT_EQ (SessionStore::loadStoredRefreshToken (dataDir), "token-value");

    // A folder in the file's place is no session either.
    file ().deleteFile ();
    file ().createDirectory ();
    EXPECT_EQ (SessionStore::loadStoredRefreshToken (dataDir), "");
    EXPECT_FALSE (SessionStore::hasStoredSession (dataDir));
}

TEST (SessionStore, DecodesTheFrameworkEncoding)
{
    // A fixed seed gives the same bytes every run; the sizes cover empty, one byte and both sides
    // of 8.
    juce::Random random (42);
    for (int size : { 0, 1, 7, 8, 9, 31, 64, 1000 })
    {
        juce::MemoryBlock block ((size_t)size);
        random.fillBitsRandomly (block.getData (), block.getSize ());
        const auto decoded = SessionStore::decodeByteBlock (block.toBase64Encoding ());
        ASSERT_TRUE (decoded.has_value ()) << size;
        // Compared as text: JUCE compares two empty blocks through a null pointer.
        EXPECT_EQ (decoded->toBase64Encoding (), block.toBase64Encoding ()) << size;
        EXPECT_EQ (decoded->getSize (), block.getSize ()) << size;
    }
    // Refused: no point and size, an empty size, and a size with a plus sign.
    EXPECT_FALSE (SessionStore::decodeByteBlock ("abc").has_value ());
    EXPECT_FALSE (SessionStore::decodeByteBlock (".AAA").has_value ());
    EXPECT_FALSE (SessionStore::decodeByteBlock ("+8.AAAAAAAAAAA").has_value ());
}
} // namespace
