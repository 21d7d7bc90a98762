#include "platform/Digest.h"

#include <openssl/evp.h>

#include <memory>

namespace t0rv4::platform
{
juce::String sha256OfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk ())
        return {};

    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new (), EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex (context.get (), EVP_sha256 (), nullptr) != 1)
        return {};

    // Large blocks keep the read calls far below the hashing time.
    juce::HeapBlock<char> buffer (1 << 20);
    for (;;)
    {
        const auto count = in.read (buffer, 1 << 20);
        if (count < 0)
            return {};
        if (count == 0)
            break;
        if (EVP_DigestUpdate (context.get (), buffer, (size_t) count) != 1)
            return {};
    }
    if (in.getStatus ().failed ())
        return {};

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex (context.get (), digest, &length) != 1)
        return {};
    return juce::String::toHexString (digest, (int) length, 0);
}
} // namespace t0rv4::platform
