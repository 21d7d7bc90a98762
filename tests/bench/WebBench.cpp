#include "tests/bench/BenchGui.h"
#include "tests/support/TestSupport.h"
#include "web/ApiClient.h"
#include "web/HttpStream.h"
#include "web/Transfers.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <thread>

// Throughput of the web layer against the local server: requests per second through
// the client's queue and delivery, a large download compared with curl's, and how
// long the real program takes to end when closed while its pictures are stalled.
namespace
{
using t0rv4::test::LocalServer;

constexpr int requestsPerRound = 200;
constexpr juce::int64 bigFileBytes = 256ll * 1024 * 1024;

// The benchmarks share one message thread (this one) and one server.
LocalServer& sharedServer ()
{
    t0rv4::bench::gui ();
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
        bool allExpected = true;
        for (int i = 0; i < requestsPerRound; ++i)
        {
            // A token-less request is answered locally; over the network the server answers 404.
            if (overNetwork)
                client.get (
                    "/unknown-endpoint",
                    [&] (Api::Response r)
                    {
                        ++answered;
                        allExpected = allExpected && r.statusCode == 404;
                    },
                    false);
            else
                client.get (
                    "/account", [&answered] (Api::Response) { ++answered; }, true);
        }
        if (!t0rv4::test::pumpUntil ([&] { return answered == requestsPerRound; }, 60000) || !allExpected)
            state.SkipWithError ("answers did not arrive as expected");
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

// How long an exchange runs on after another thread cancels it: 0 while its TLS
// handshake waits for a silent peer, 1 while its body is stalled by the server.
void BM_CancelLatency (benchmark::State& state)
{
    auto& server = sharedServer ();
    server.control (
        juce::JSON::parse (R"({"faults": [{"path": "^/bytes/", "chunkSize": 1000, "chunkDelayMs": 60000}]})"));
    juce::StreamingSocket silentPeer;
    silentPeer.createListener (0, "127.0.0.1");
    const bool handshake = state.range (0) == 0;

    for (auto _ : state)
    {
        t0rv4::HttpRequest request;
        request.address = handshake ? "https://127.0.0.1:" + juce::String (silentPeer.getBoundPort ()) + "/x"
                                    : server.baseUrl () + "/bytes/5000";
        request.connectionTimeoutMs = 60000;
        t0rv4::HttpStream stream (std::move (request));
        if (!handshake && !stream.connect ())
        {
            state.SkipWithError ("no answer");
            break;
        }

        std::atomic<double> cancelledAt { 0.0 };
        std::thread canceller (
            [&]
            {
                juce::Thread::sleep (200);
                cancelledAt = juce::Time::getMillisecondCounterHiRes ();
                stream.cancel ();
            });
        if (handshake)
            stream.connect ();
        else
        {
            juce::MemoryBlock block;
            stream.readBody (block, 1 << 20);
        }
        const auto endedAt = juce::Time::getMillisecondCounterHiRes ();
        canceller.join ();
        state.SetIterationTime ((endedAt - cancelledAt.load ()) / 1000.0);
    }
    server.reset ();
}

// A connection to the X server that closes the program's main window the way a window
// manager's close button does. Opened before the program starts: the framework only
// looks up the close atoms that exist when it starts, and without a window manager
// nobody else makes them.
class WindowCloser
{
public:
    WindowCloser ()
        : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
    }
    ~WindowCloser ()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** candidates: xdotool's lines. The small window is the notification-area icon, and a
        window gone meanwhile is skipped. */
    bool closeMainWindow (const juce::String& candidates)
    {
        if (display == nullptr)
            return false;
        const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        bool sent = false;
        for (auto& line : juce::StringArray::fromLines (candidates))
        {
            const auto window = (Window)line.trim ().getLargeIntValue ();
            XWindowAttributes attributes {};
            if (!line.trim ().containsOnly ("0123456789") || XGetWindowAttributes (display, window, &attributes) == 0
                || attributes.width <= 300)
                continue;
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long)deleteWindow;
            event.xclient.data.l[1] = CurrentTime;
            sent = XSendEvent (display, window, False, NoEventMask, &event) != 0 || sent;
        }
        XSync (display, False);
        XSetErrorHandler (previousHandler);
        return sent;
    }

private:
    Display* const display;
    Atom protocols = 0, deleteWindow = 0;
};

bool pictureFetchesStarted (const LocalServer& server)
{
    const auto log = server.requests ();
    if (auto* list = log["data"]["requests"].getArray ())
        for (auto& entry : *list)
            if (entry["path"].toString ().startsWith ("/images/"))
                return true;
    return false;
}

// The program (TQ_TEST_PROGRAM names another build) shows the server's catalogue while
// every picture host holds its answer back; the time from the close request to the end
// of the process. Needs a display.
void BM_QuitWithStalledPictures (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
    {
        state.SkipWithError ("needs a display");
        return;
    }
    auto& server = sharedServer ();
    int exitCode = 0;
    for (auto _ : state)
    {
        server.reset ();
        server.control (juce::JSON::parse (R"({"faults": [{"path": "^/images/", "delayMs": 60000}]})"));
        t0rv4::test::TempFolder home;
        WindowCloser closer;
        t0rv4::test::BackgroundProcess program (
            { t0rv4::test::programFile ().getFullPathName (), "--catalog", server.baseUrl () + "/catalog.json" },
            t0rv4::test::programEnvironment (home));

        const bool closing = t0rv4::test::pumpUntil (
            [&]
            {
                return pictureFetchesStarted (server)
                    && closer.closeMainWindow (t0rv4::test::runProcess (
                        { "xdotool", "search", "--pid", juce::String (program.pid ()), "--name", "^Tessaly Quillon$" })
                                                   .output);
            },
            30000);
        if (!closing)
        {
            state.SkipWithError ("the program did not show its window with stalled pictures");
            break;
        }

        const auto start = juce::Time::getMillisecondCounterHiRes ();
        const auto code = program.waitForExit (30000);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes () - start) / 1000.0);
        if (code == -1)
            state.SkipWithError ("the program was still running 30 s after the close request");
        if (code != 0)
            exitCode = code;
    }
    state.counters["exitCode"] = exitCode; // 0, or the last other exit code
    server.reset ();
}
} // namespace

BENCHMARK (BM_ClientQueueAndDelivery)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_ClientRequestsOverLoopback)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_DownloadToFile256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_Curl256MB)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (5);
BENCHMARK (BM_CancelLatency)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseManualTime ()->Iterations (5);
BENCHMARK (BM_QuitWithStalledPictures)->Unit (benchmark::kMillisecond)->UseManualTime ()->Iterations (3);
