/*
 * Times hashing and a full install against command-line tools, with all four benchmarks sharing
 * one local server, one scratch folder and the inputs built from them. Each input is made by a
 * function-local static on first use, so its cost lands outside the timed loop. sharedServer first
 * calls bench::gui, so the framework set-up exists before the server does. Both install benchmarks
 * delete their output while timing is paused, so every iteration starts from an empty destination.
 */
#include "install/Installer.h"
#include "platform/Digest.h"
#include "tests/bench/BenchGui.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

// The installer's large steps against the command-line tools: hashing a 256 MB
// file, and a whole install of a 256 MB ZIP from the local server (download,
// checksum, unpacking, placement) against curl, openssl and unzip in a row.
namespace
{
using t0rv4::test::LocalServer;
using t0rv4::test::TempFolder;

// This is 256 MiB, written as 256 blocks of 1 MiB.
constexpr juce::int64 hashBytes = 256ll * 1024 * 1024;

// Half of each MiB random, half repeated, as the server's large package: the ZIP
// of 512 MiB of such content is 256 MB.
constexpr juce::int64 packageContentBytes = 512ll * 1024 * 1024;

LocalServer& sharedServer ()
{
    // Because the framework set-up is created first, it outlives the server: statics are destroyed
    // in the reverse order of their creation.
    t0rv4::bench::gui ();
    static LocalServer server;
    return server;
}

TempFolder& scratch ()
{
    static TempFolder folder;
    return folder;
}

const juce::File& hashFile ()
{
    // The file is written once with the fixed seed 1, so every run hashes the same bytes.
    static const juce::File file = []
    {
        const auto made = scratch ().child ("hash.bin");
        juce::FileOutputStream out (made);
        juce::Random random (1);
        juce::HeapBlock<char> block (1 << 20);
        // The loop counts bytes in block-sized steps and ends at exactly hashBytes, because that
        // is a whole number of 1 MiB blocks.
        for (juce::int64 written = 0; written < hashBytes; written += 1 << 20)
        {
            random.fillBitsRandomly (block.get (), 1 << 20);
            out.write (block.get (), 1 << 20);
        }
        return made;
    }();
    return file;
}

struct Package
{
    juce::String url;
    juce::String sha256;
    juce::int64 size = 0;
};

const Package& bigPackage ()
{
    static const Package package = []
    {
        // The server builds the package in a few seconds; curl waits for it.
        const auto body = "{\"name\": \"bench-package.zip\", \"size\": " + juce::String (packageContentBytes) + "}";
        // The 600000 ms timeout leaves room for the server to build the package. The output is the
        // server's JSON answer, whose data object carries the address, checksum and size.
        const auto result = t0rv4::test::runProcess ({ "curl", "-sS", "-X", "POST", "-H", "Content-Type: application/json",
                                                         "--data", body, sharedServer ().baseUrl () + "/__control/package" },
            {}, 600000);
        const auto data = juce::JSON::parse (result.output)["data"];
        // If the request fails, these fields come back empty. BM_Install256MBZip detects that from
        // the checksum length.
        return Package { data["url"].toString (), data["sha256"].toString (), (juce::int64) data["size"] };
    }();
    return package;
}

void BM_Sha256OfFile256MB (benchmark::State& state)
{
    const auto& file = hashFile ();
    for (auto _ : state)
        if (t0rv4::platform::sha256OfFile (file).length () != 64)
            state.SkipWithError ("no digest");
    state.SetBytesProcessed (state.iterations () * hashBytes);
}

void BM_OpensslDgst256MB (benchmark::State& state)
{
    const auto& file = hashFile ();
    for (auto _ : state)
        if (t0rv4::test::runProcess ({ "openssl", "dgst", "-sha256", file.getFullPathName () }).exitCode != 0)
            state.SkipWithError ("openssl failed");
    state.SetBytesProcessed (state.iterations () * hashBytes);
}

void BM_Install256MBZip (benchmark::State& state)
{
    const auto& package = bigPackage ();
    if (package.sha256.length () != 64)
    {
        state.SkipWithError ("no package");
        return;
    }
    t0rv4::InstallPaths paths;
    paths.vst3 = scratch ().child ("VST3").getFullPathName ();
    // Only the VST3 destination is set, and it points inside the scratch folder, so the loop can
    // delete what gets placed there.
    const auto installer = t0rv4::makeInstaller (scratch ().child ("data").getFullPathName (), paths, {}, {});

    t0rv4::CatalogProduct product;
    product.id = "big-bench";
    product.name = "Big Bench";
    product.kind = "plugin";
    product.latestVersion = "1.0.0";
    // The entry under this build's platform key points the installer at the local package and
    // gives the checksum it verifies against.
    product.platformDownloads[t0rv4::platformKey] = { "bench-package.zip", package.url, package.sha256 };

    for (auto _ : state)
    {
        // The progress callback always returns true, so the install is never cancelled from here.
        // An empty string means success.
        if (const auto failure = installer->install (product, [] (double, const juce::String&) { return true; });
            failure.isNotEmpty ())
            state.SkipWithError (failure.toRawUTF8 ());
        // Deleting the placed files and the file installedFile names, with timing paused, makes
        // every round a fresh install rather than one that is already done.
        state.PauseTiming ();
        scratch ().child ("VST3").deleteRecursively ();
        installer->installedFile ().deleteFile ();
        state.ResumeTiming ();
    }
    state.SetBytesProcessed (state.iterations () * package.size);
}

void BM_CurlOpensslUnzip256MBZip (benchmark::State& state)
{
    const auto& package = bigPackage ();
    const auto zip = scratch ().child ("curl-package.zip");
    const auto folder = scratch ().child ("unzipped");
    for (auto _ : state)
    {
        const auto download = t0rv4::test::runProcess ({ "curl", "-sS", "-o", zip.getFullPathName (), package.url });
        const auto digest = t0rv4::test::runProcess ({ "openssl", "dgst", "-sha256", zip.getFullPathName () });
        const auto unzip = t0rv4::test::runProcess ({ "unzip", "-q", "-o", zip.getFullPathName (), "-d", folder.getFullPathName () });
        // The digest passes only if openssl's output contains the expected checksum, which mirrors
        // the installer's own verification.
        if (download.exitCode != 0 || !digest.output.contains (package.sha256) || unzip.exitCode != 0)
            state.SkipWithError ("curl, openssl or unzip failed");
        state.PauseTiming ();
        folder.deleteRecursively ();
        zip.deleteFile ();
        state.ResumeTiming ();
    }
    state.SetBytesProcessed (state.iterations () * package.size);
}
} // namespace

// Runs a fixed five iterations and measures wall-clock time, since the tool benchmarks spend their
// time in outside processes.
BENCHMARK (BM_Sha256OfFile256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_OpensslDgst256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_Install256MBZip)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_CurlOpensslUnzip256MBZip)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
