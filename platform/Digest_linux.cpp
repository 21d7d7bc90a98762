/*
 * Hashes a file with SHA-256 through OpenSSL's EVP interface, fed block by block from
 * readInBlocks; any failing step answers an empty string.
 */
#include "platform/Digest.h"
#include "platform/FileBlocks.h"

#include <openssl/evp.h>

#include <memory>

namespace t0rv4::platform
{
juce::String sha256OfFile (const juce::File& file)
{
    // The deleter frees the context on every return path.
    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new (), EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex (context.get (), EVP_sha256 (), nullptr) != 1)
        return {};

    if (!readInBlocks (file, [&context] (const void* data, size_t size)
            { return EVP_DigestUpdate (context.get (), data, size) == 1; }))
        return {};

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex (context.get (), digest, &length) != 1)
        return {};
    // For SHA-256 length is 32, which gives 64 hex digits with no separator between bytes.
    return juce::String::toHexString (digest, (int) length, 0);
}
} // namespace t0rv4::platform
