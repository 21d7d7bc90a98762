/*
 * Checks compareVersions against a table of pairs and a pre-release chain compared pairwise, then
 * the defaults and lookups of CatalogProduct and Catalog. Each table pair also runs reversed and
 * must give the negated result. The record tests pin the default field values, the exact-key
 * lookup in downloadFor, the filter in releasesNewerThan and the case-insensitive first match of
 * findProduct.
 */
#include "catalog/Catalog.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (VersionOrder, WorkedOrderingsInBothDirections)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The sign of a against b, compared exactly, so compareVersions must return -1, 0 or 1 and
        // no other magnitude.
        int expected;
    };
    // Leading spaces and v's are ignored, and missing or empty parts count as zero. Leading zeros,
    // trailing letters, build metadata after + and a lone trailing hyphen make no difference, and
    // out-of-range numbers clamp. A pre-release sorts below its release, numeric identifiers below
    // text ones, uppercase below lowercase, and a longer list above its prefix. "01" with its
    // leading zero counts as text, so it sorts above 2.
    const Case cases[] = {
        { "1.10", "1.9", 1 },
        { "v2.0", "2.0", 0 },
        { "V1.2", "v1.2.0", 0 },
        { "1.0", "1.0.0", 0 },
        { "1.2a", "1.2", 0 },
        { "1.02", "1.2", 0 },
        { "", "0", 0 },
        { "2", "1.99.99", 1 },
        { "2026.1", "2025.12.31", 1 },
        { "1.0.0+build.5", "1.0.0", 0 },
        { "1.0+meta-x", "1.0", 0 },
        { "1.0-", "1.0", 0 },
        { "1.0.0-beta", "1.0.0", -1 },
        { "1.0-beta-2", "1.0-beta", 1 },
        { "1.0.0-1", "1.0.0-a", -1 },
        { "1.0.0-B", "1.0.0-a", -1 },
        { "1.0.0-rc.01", "1.0.0-rc.2", 1 },
        // White space around the text, repeated "v"s, empty parts and out-of-range parts.
        { "  1.3 ", "v1.2", 1 },
        { "vV1.5", "1.5.0", 0 },
        { "1..2", "1.0.2", 0 },
        { "99999999999", "2147483647", 0 },
        { "1.-1", "1.0", -1 }, // the "-" starts a pre-release part: "1.-1" is a pre-release of 1.0
        { "1.0.0-alpha.", "1.0.0-alpha", 1 },
        { "1.0.0-rc.1+build.7", "1.0.0-rc.1", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

TEST (VersionOrder, SemVerPreReleaseChain)
{
    // Listed in ascending order, so every pair i, j must compare exactly as i against j.
    const char* chain[] = { "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0" };
    for (size_t i = 0; i < std::size (chain); ++i)
        for (size_t j = 0; j < std::size (chain); ++j)
            EXPECT_EQ (compareVersions (chain[i], chain[j]), i < j ? -1 : (i > j ? 1 : 0))
                << chain[i] << " vs " << chain[j];
}

TEST (CatalogRecords, NewProductHoldsItsDefaults)
{
    const CatalogProduct product;
    // A default record is a synth plugin with no downloads and no update flag; the test also
    // expects currentPlatform to report windows.
    EXPECT_EQ (product.category, "synth");
    EXPECT_EQ (product.kind, "plugin");
    EXPECT_EQ (product.downloadCount, 0);
    EXPECT_FALSE (product.requiredUpdate);
    EXPECT_TRUE (product.id.isEmpty () && product.name.isEmpty () && product.page.isEmpty ());
    EXPECT_TRUE (product.releases.empty () && product.platformDownloads.empty () && product.tags.isEmpty ());
    EXPECT_EQ (currentPlatform (), "windows");
}

TEST (CatalogRecords, DownloadForMatchesThePlatformKeyExactly)
{
    CatalogProduct product;
    // The braced fields are file name, URL and checksum, in that order.
    product.platformDownloads["windows"] = { "a.zip", "https://example.test/a.zip", "" };

    EXPECT_EQ (product.downloadFor ("windows").url, "https://example.test/a.zip");
    // The lookup is case-sensitive, and a missing key yields an all-empty download rather than an
    // error.
    const auto missing = product.downloadFor ("Windows");
    EXPECT_TRUE (missing.fileName.isEmpty () && missing.url.isEmpty () && missing.sha256.isEmpty ());
}

TEST (CatalogRecords, ReleasesNewerThanKeepsCatalogueOrder)
{
    CatalogProduct product;
    product.releases = { { "2.1", "", "" }, { "1.9", "", "" }, { "2.0.1", "", "" }, { "2.0", "", "" } };

    auto versions = [] (const std::vector<ProductRelease>& releases)
    {
        juce::StringArray list;
        for (auto& r : releases)
            list.add (r.version);
        return list.joinIntoString (",");
    };
    // An empty version keeps every release. 2.0 keeps only the strictly newer 2.1 and 2.0.1 in
    // their listed order, and 3 keeps none.
    EXPECT_EQ (versions (product.releasesNewerThan ("")), "2.1,1.9,2.0.1,2.0");
    EXPECT_EQ (versions (product.releasesNewerThan ("2.0")), "2.1,2.0.1");
    EXPECT_EQ (versions (product.releasesNewerThan ("3")), "");
}

TEST (CatalogRecords, FindProductIgnoresCaseAndTakesTheFirst)
{
    Catalog catalog;
    catalog.products.resize (3);
    catalog.products[0].id = "other";
    catalog.products[1].id = "project-0123456789abcdef";
    catalog.products[1].name = "first";
    catalog.products[2].id = "project-0123456789abcdef";
    catalog.products[2].name = "second";

    // The lookup ignores case and returns the first of two equal ids, or null when none matches.
    const auto* found = catalog.findProduct ("PROJECT-0123456789ABCDEF");
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->name, "first");
    EXPECT_EQ (catalog.findProduct ("missing"), nullptr);
}
