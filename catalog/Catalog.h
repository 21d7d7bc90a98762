#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace t0rv4
{
/** The platform key of this program's downloads. Every build installs the Windows
    packages of the catalogue, so the key is the same on every system. */
inline constexpr const char* platformKey = "windows";

/** The platform key that downloads are looked up under: always "windows". */
juce::String currentPlatform ();

/** The download of a product, or of the program itself, for one platform.
    An empty url counts as no download; sha256 is lower-case hex or empty. */
struct PlatformDownload
{
    juce::String fileName;
    juce::String url;
    juce::String sha256;
};

/** One entry of a product's release history. */
struct ProductRelease
{
    juce::String version; // without leading "v"/"V"
    juce::String date;
    juce::String notes;
};

/** The category and kind of a new record ("synth", "plugin"), shared rather than made anew. */
const juce::String& defaultCategory ();
const juce::String& defaultKind ();

/** One catalogue entry: a plug-in, application, web product, theme or project file. */
struct CatalogProduct
{
    juce::String id;
    juce::StringArray formerIds;
    juce::String name;
    juce::String description;
    juce::String artworkUrl;
    juce::String latestVersion;
    juce::String date;
    juce::String buildNumber;
    juce::String notes;
    std::vector<ProductRelease> releases;
    juce::String page;
    int downloadCount = 0;
    juce::String category { defaultCategory () };
    juce::String kind { defaultKind () };
    juce::String subtitle;
    juce::String openUrl;
    bool requiredUpdate = false;
    juce::StringArray tags;
    std::map<juce::String, PlatformDownload> platformDownloads; // keys compared exactly

    /** A copy of the download stored under exactly this platform key; all fields empty when none. */
    PlatformDownload downloadFor (const juce::String& platform) const;

    /** The releases newer than the given version, in catalogue order; all of them when it is empty. */
    std::vector<ProductRelease> releasesNewerThan (const juce::String& version) const;
};

/** The parsed catalogue. */
struct Catalog
{
    juce::String hubVersion; // unchanged, "v" kept
    juce::String hubPage;
    PlatformDownload hubDownload;
    std::vector<CatalogProduct> products;

    /** The first product whose id equals the given one ignoring case, or nullptr.
        The pointer is valid until the catalogue changes. */
    const CatalogProduct* findProduct (const juce::String& id) const;
    CatalogProduct* findProduct (const juce::String& id);

    /** Reads a catalogue text. On failure returns false, sets error to a sentence for
        the user and leaves out unchanged (except for the empty-list case, where the
        hub fields are set and the products are empty). On success error is untouched. */
    static bool parse (const juce::String& text, Catalog& out, juce::String& error);
};

/** Orders two version texts: 1 when a is newer, -1 when b is, 0 when equal in order.
    Numeric dot parts first (leading "v"/"V", white space and "+..." ignored), then
    the pre-release part after the first "-" in the SemVer order; none ranks highest. */
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace t0rv4
