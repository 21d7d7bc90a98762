#pragma once

#include <juce_cryptography/juce_cryptography.h>

#include <optional>

/** The remembered sign-in: refresh token and e-mail in "session.dat", each enciphered
    under a key derived from this computer's identity. Every function takes the sign-in
    service's data-folder override (empty: the default folder). Nothing here reports a
    failure: a missing, unreadable, corrupt or foreign file reads as empty values. */
namespace SessionStore
{
juce::File sessionFilePath (const juce::String& dataDirOverride);

/** With remember writes the file, otherwise deletes it. */
void saveSession (
    const juce::String& dataDirOverride, const juce::String& refreshToken, const juce::String& email, bool remember);
void deleteSessionFile (const juce::String& dataDirOverride);

juce::String loadStoredRefreshToken (const juce::String& dataDirOverride);
juce::String loadStoredEmail (const juce::String& dataDirOverride);
bool hasStoredSession (const juce::String& dataDirOverride);

/** "n:" followed by the framework's text encoding of the enciphered bytes. */
juce::String protectText (const juce::String& text);
juce::String unprotectText (const juce::String& text);

/** Keyed with this computer's identity and the build's salt. */
juce::BlowFish makeSessionCipher ();

// The same with the identity and salt given, so the format can be checked anywhere.
juce::BlowFish makeSessionCipher (const juce::String& identity, const juce::String& salt);
juce::String protectText (const juce::String& text, const juce::BlowFish& cipher);
juce::String unprotectText (const juce::String& text, const juce::BlowFish& cipher);

/** Inverse of MemoryBlock::toBase64Encoding that refuses malformed, short or
    oversized input instead of allocating what the text announces. */
std::optional<juce::MemoryBlock> decodeByteBlock (const juce::String& text);
} // namespace SessionStore
