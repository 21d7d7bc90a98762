/*
 * Hashes a file with SHA-256 through Windows CNG (BCrypt). An algorithm provider is opened, a hash
 * object is made from it, each block from readInBlocks is hashed in, and the 32-byte result is
 * turned into hex. Two small guards close the handles at scope end; the hash, declared after the
 * algorithm, is destroyed first.
 */
#include "platform/Digest.h"
#include "platform/FileBlocks.h"

#include <windows.h>

#include <bcrypt.h>

namespace t0rv4::platform
{
namespace
{
struct Algorithm
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Algorithm ()
    {
        if (handle != nullptr)
            BCryptCloseAlgorithmProvider (handle, 0);
    }
};

struct Hash
{
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~Hash ()
    {
        if (handle != nullptr)
            BCryptDestroyHash (handle);
    }
};

bool succeeded (NTSTATUS status)
{
    // NTSTATUS success and informational codes are non-negative, while warnings and errors are
    // negative.
    return status >= 0;
}
} // namespace

juce::String sha256OfFile (const juce::File& file)
{
    Algorithm algorithm;
    Hash hash;
    if (!succeeded (BCryptOpenAlgorithmProvider (&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
        || !succeeded (BCryptCreateHash (algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)))
        return {};

    if (!readInBlocks (file, [&hash] (const void* data, size_t size)
            { return succeeded (BCryptHashData (hash.handle, static_cast<PUCHAR> (const_cast<void*> (data)), (ULONG) size, 0)); }))
        return {};

    unsigned char digest[32];
    if (!succeeded (BCryptFinishHash (hash.handle, digest, sizeof (digest), 0)))
        return {};
    return juce::String::toHexString (digest, (int) sizeof (digest), 0);
}
} // namespace t0rv4::platform
