#include "tests/support/TestSupport.h"
#include "web/ApiClient.h"
#include "web/Transfers.h"

#include <benchmark/benchmark.h>

// Throughput of the web layer against the local server: requests per second through
// the client's queue and delivery, and a large download compared with curl's.
namespace
{
using t0rv4::test::LocalServer;

constexpr int requestsPerRound = 200;
constexpr juce::int64 bigFileBytes = 256ll * 1024 * 1024;

// The benchmarks share one message thread (this one) and one server.
LocalServer& sharedServer ()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static LocalServer server;
    return server;
}

// Requests through the whole client path: queue, worker, answer, post, callback.
void runRequests (benchmark::State& state, bool overNetwork)
{
    auto& server = sharedServer ();
    Api::ApiClient client (server.apiBase ());
    client.setAccessToken (overNetwork ? "unknown-token" : "");

    for (auto _ : state)
    {
        int answered = 0;
        for (int i = 0; i < requestsPerRound; ++i)
        {
            // A token-less request is answered locally; with a token the server answers 401.
            if (overNetwork)
                client.get (
                    "/unknown-endpoint", [&answered] (Api::Response) { ++answered; }, false);
            else
                client.get (
                    "/account", [&answered] (Api::Response) { ++answered; }, true);
        }
        if (!t0rv4::test::pumpUntil ([&] { return answered == requestsPerRound; }, 60000))
            state.SkipWithError ("answers did not arrive");
    }
    state.SetItemsProcessed (state.iterations () * requestsPerRound);
}

void BM_ClientQueueAndDelivery (benchmark::State& state)
{
    runRequests (state, false);
}
void BM_ClientRequestsOverLoopback (benchmark::State& state)
{
    runRequests (state, true);
}

juce::File scratchFile (const juce::String& name)
{
    static t0rv4::test::TempFolder folder;
    return folder.child (name);
}

juce::String bigFileAddress ()
{
    return sharedServer ().baseUrl () + "/bytes/" + juce::String (bigFileBytes);
}

void BM_DownloadToFile256MB (benchmark::State& state)
{
    const auto address = bigFileAddress ();
    const auto dest = scratchFile ("download.bin");
    for (auto _ : state)
    {
        const auto error = downloadToFile (address, dest, [] (double, const juce::String&) { return true; });
        if (error.isNotEmpty () || dest.getSize () != bigFileBytes)
            state.SkipWithError (error.toRawUTF8 ());
    }
    state.SetBytesProcessed (state.iterations () * bigFileBytes);
}

void BM_Curl256MB (benchmark::State& state)
{
    const auto address = bigFileAddress ();
    const auto dest = scratchFile ("curl.bin");
    for (auto _ : state)
    {
        const auto result = t0rv4::test::runProcess ({ "curl", "-sS", "-o", dest.getFullPathName (), address });
        if (result.exitCode != 0 || dest.getSize () != bigFileBytes)
            state.SkipWithError ("curl failed");
    }
    state.SetBytesProcessed (state.iterations () * bigFileBytes);
}
} // namespace

BENCHMARK (BM_ClientQueueAndDelivery)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_ClientRequestsOverLoopback)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_DownloadToFile256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_Curl256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
