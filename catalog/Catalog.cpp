/*
 * Compares version texts and finds products in the catalogue. compareVersions drops leading 'v's
 * and everything from '+' or '-', then compares the dot parts as numbers, with a missing part
 * counting as 0. Only when the numbers tie does it order the pre-release tags. releasesNewerThan
 * filters a product's releases with it, and findProduct matches ids regardless of case.
 */
#include "catalog/Catalog.h"

#include <limits>

namespace t0rv4
{
namespace
{
juce::String withoutLeadingVs (juce::String text)
{
    int start = 0;
    // Every leading 'v' goes: "vv1.2" reads as "1.2".
    while (text[start] == 'v' || text[start] == 'V')
        ++start;
    return text.substring (start);
}

// The dot-separated numeric parts: "1..2" has three parts, an empty text none.
juce::StringArray splitVersion (const juce::String& text)
{
    auto rest = withoutLeadingVs (text.trim ());
    // "1.2-rc+b" is cut to "1.2-rc", then to "1.2".
    if (rest.containsChar ('+'))
        rest = rest.upToFirstOccurrenceOf ("+", false, false);
    if (rest.containsChar ('-'))
        rest = rest.upToFirstOccurrenceOf ("-", false, false);

    juce::StringArray parts;
    if (rest.isNotEmpty ())
        parts.addTokens (rest, ".", {});
    return parts;
}

// Reads a part the way strtol does, held to the 32-bit range: white space, one sign,
// then the leading digits; 0 when there are none.
int partValue (const juce::String& part)
{
    auto p = part.getCharPointer ();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance () == '-');

    juce::int64 value = 0;
    constexpr juce::int64 limit = juce::int64 (std::numeric_limits<int>::max ()) + 1;
    while (*p >= '0' && *p <= '9')
    {
        // Clamping inside the loop stops a long run of digits from overflowing: "99999999999" ends
        // as 2147483647, and "-2147483648" stays exact.
        value = juce::jmin (limit, value * 10 + (juce::int64) (p.getAndAdvance () - '0'));
    }
    if (negative)
        value = -value;
    return (int)juce::jlimit<juce::int64> (std::numeric_limits<int>::min (), std::numeric_limits<int>::max (), value);
}

juce::String preReleaseOf (const juce::String& text)
{
    const auto beforePlus = text.upToFirstOccurrenceOf ("+", false, false);
    // "1.0-rc.1+b-2" gives "rc.1"; "1.0+b-2" gives no tag, because its '-' comes after the '+'.
    if (!beforePlus.containsChar ('-'))
        return {};
    return beforePlus.fromFirstOccurrenceOf ("-", false, false);
}

bool isNumericIdentifier (const std::string& identifier)
{
    for (auto c : identifier)
        if (c < '0' || c > '9')
            return false;
    // An empty identifier counts as numeric.
    return true;
}

int sign (int value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

int comparePreReleases (const juce::String& a, const juce::String& b)
{
    juce::StringArray left, right;
    left.addTokens (a, ".", {});
    right.addTokens (b, ".", {});

    const auto common = juce::jmin (left.size (), right.size ());
    for (int i = 0; i < common; ++i)
    {
        const auto x = left[i].toStdString ();
        const auto y = right[i].toStdString ();
        if (x == y)
            continue;

        const bool xNumeric = isNumericIdentifier (x);
        const bool yNumeric = isNumericIdentifier (y);
        // A numeric identifier ranks below a textual one: "1" is below "alpha".
        if (xNumeric != yNumeric)
            return xNumeric ? -1 : 1;
        // For numbers, length decides first: "9" is below "10".
        if (xNumeric && x.size () != y.size ())
            return x.size () < y.size () ? -1 : 1;
        return sign (x.compare (y)); // byte order of the UTF-8 text
    }
    // When every shared identifier is equal, the longer list ranks higher: "rc" is below "rc.1".
    return sign (left.size () - right.size ());
}
} // namespace

const juce::String& defaultCategory ()
{
    static const juce::String synth ("synth");
    return synth;
}

const juce::String& defaultKind ()
{
    static const juce::String plugin ("plugin");
    return plugin;
}

juce::String currentPlatform ()
{
    return platformKey;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto left = splitVersion (a);
    const auto right = splitVersion (b);
    for (int i = 0; i < juce::jmax (left.size (), right.size ()); ++i)
    {
        const auto x = i < left.size () ? partValue (left[i]) : 0;
        const auto y = i < right.size () ? partValue (right[i]) : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }

    const auto preA = preReleaseOf (a);
    const auto preB = preReleaseOf (b);
    // "1.0" and "v1.0+build" both have no tag, so they compare as 0.
    if (preA == preB)
        return 0;
    // A version with no tag ranks above one with a tag: "1.0" is above "1.0-rc".
    if (preA.isEmpty ())
        return 1;
    if (preB.isEmpty ())
        return -1;
    return comparePreReleases (preA, preB);
}

PlatformDownload CatalogProduct::downloadFor (const juce::String& platform) const
{
    const auto found = platformDownloads.find (platform);
    return found != platformDownloads.end () ? found->second : PlatformDownload {};
}

std::vector<ProductRelease> CatalogProduct::releasesNewerThan (const juce::String& version) const
{
    // An empty version returns every release, in stored order.
    if (version.isEmpty ())
        return releases;

    std::vector<ProductRelease> newer;
    for (auto& release : releases)
        if (compareVersions (release.version, version) == 1)
            newer.push_back (release);
    return newer;
}

const CatalogProduct* Catalog::findProduct (const juce::String& id) const
{
    // When ids differ only in case, the first matching product in list order wins.
    const auto wanted = id.toUpperCase ();
    for (auto& product : products)
        if (product.id.toUpperCase () == wanted)
            return &product;
    return nullptr;
}

CatalogProduct* Catalog::findProduct (const juce::String& id)
{
    // The non-const overload reuses the const search; the cast is valid because the object it is
    // called on is non-const.
    return const_cast<CatalogProduct*> (std::as_const (*this).findProduct (id));
}
} // namespace t0rv4
