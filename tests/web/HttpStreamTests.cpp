/*
 * Checks the HTTP stream and the fetch helper against a local test server. A request is built, the
 * stream connects and sends its verb, headers, body or form, and the body is then read up to a
 * byte limit whose outcome is complete, brokeOff or tooLarge. Server fault rules simulate
 * redirects, dropped connections, delays and slow chunks. Cancels from another thread are timed in
 * each phase of an exchange, and the API client's retries of cut-off answers are counted.
 */
#include "tests/web/WebTestHelpers.h"
#include "web/HttpStream.h"
#include "web/Transfers.h"

#include <thread>

using namespace t0rv4;
using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
using BodyRead = HttpStream::BodyRead;

class HttpStreamTest : public ::testing::Test
{
protected:
    LocalServer server;

    void setFaults (const juce::String& faultsJson) { server.control (json (R"({"faults": )" + faultsJson + "}")); }

    static juce::String bodyText (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData ()), (int)block.getSize ());
    }
};

// A TCP peer that takes connections and never says a word: a TLS handshake with it
// waits for ever.
struct SilentPeer
{
    juce::StreamingSocket socket;
    // Port 0 lets the system choose a free port, which getBoundPort reports. Connections reach the
    // listen queue, but nothing is ever sent back.
    SilentPeer () { socket.createListener (0, "127.0.0.1"); }
    juce::String httpsAddress () const { return "https://127.0.0.1:" + juce::String (socket.getBoundPort ()) + "/x"; }
};

// Runs body on a thread of its own and cancels the stream after a while; how long the
// body took after the cancel.
template <typename Body> juce::uint32 msAfterCancel (HttpStream& stream, Body&& body)
{
    // Written by the canceller thread and read only after join, so the value read is the moment of
    // the cancel.
    std::atomic<juce::uint32> cancelledAt { 0 };
    std::thread canceller (
        [&]
        {
            juce::Thread::sleep (300);
            cancelledAt = juce::Time::getMillisecondCounter ();
            stream.cancel ();
        });
    body ();
    const auto endedAt = juce::Time::getMillisecondCounter ();
    canceller.join ();
    // The counters are unsigned, so a body that ended before the cancel would give a huge
    // difference and fail the bound.
    return endedAt - cancelledAt.load ();
}

TEST_F (HttpStreamTest, ExchangesWithTheLocalServer)
{
    struct Exchange
    {
        const char* what;
        const char* faults;
        juce::String address;
        juce::String verb;
        juce::String body;
        int maxRedirects;
        juce::int64 limit;
        bool answers;
        int status;
        BodyRead outcome;
        int bodySize; // -1: any
    };
    const auto base = server.baseUrl ();
    const auto api = server.apiBase ();
    const auto closed = "http://127.0.0.1:" + juce::String (closedPort ()) + "/x";
    constexpr juce::int64 mb = 1024 * 1024;
    // Limits worth noting: 3 redirects under a limit of 10 succeed, 11 fail to connect, and with a
    // limit of 0 the 302 itself is the answer. A body over the limit reads as tooLarge whether or
    // not its length was announced, while exactly 1000 bytes against 1000 is complete.
    const Exchange cases[] = {
        { "GET", "[]", base + "/bytes/1000", "GET", {}, 0, mb, true, 200, BodyRead::complete, 1000 },
        { "no announced length", "[]", base + "/bytes/300000?length=0", "GET", {}, 0, mb, true, 200, BodyRead::complete,
            300000 },
        { "POST with a body", "[]", api + "/auth/refresh", "POST", R"({"refreshToken":"nope"})", 0, mb, true, 401,
            BodyRead::complete, -1 },
        { "PUT with a body", "[]", api + "/products", "PUT", R"({"a":1})", 0, mb, true, 405, BodyRead::complete, -1 },
        { "DELETE", "[]", api + "/products", "DELETE", {}, 0, mb, true, 405, BodyRead::complete, -1 },
        { "not found", "[]", base + "/files/nothing.zip", "GET", {}, 10, mb, true, 404, BodyRead::complete, -1 },
        { "server error with a body", R"([{"path": "^/bytes/", "status": 503, "body": "busy"}])", base + "/bytes/10",
            "GET", {}, 10, mb, true, 503, BodyRead::complete, 4 },
        { "redirects within the limit", R"([{"path": "^/bytes/", "redirects": 3}])", base + "/bytes/777", "GET", {}, 10,
            mb, true, 200, BodyRead::complete, 777 },
        { "redirect chain over the limit", R"([{"path": "^/bytes/", "redirects": 11}])", base + "/bytes/777", "GET", {},
            10, mb, false, 0, BodyRead::complete, 0 },
        { "redirect not followed", R"([{"path": "/products$", "redirects": 1}])", api + "/products", "GET", {}, 0, mb,
            true, 302, BodyRead::complete, 0 },
        { "dropped connection", R"([{"path": "^/bytes/", "dropAfter": 70000}])", base + "/bytes/200000", "GET", {}, 0,
            mb, true, 200, BodyRead::brokeOff, 0 },
        { "slow answer", R"([{"path": "^/bytes/", "delayMs": 1500}])", base + "/bytes/1000", "GET", {}, 0, mb, true,
            200, BodyRead::complete, 1000 },
        { "slow body", R"([{"path": "^/bytes/", "chunkSize": 1000, "chunkDelayMs": 200}])", base + "/bytes/3000", "GET",
            {}, 0, mb, true, 200, BodyRead::complete, 3000 },
        { "announced body over the limit", "[]", base + "/bytes/2000000", "GET", {}, 0, mb, true, 200,
            BodyRead::tooLarge, 0 },
        { "unannounced body over the limit", "[]", base + "/bytes/2000000?length=0", "GET", {}, 0, mb, true, 200,
            BodyRead::tooLarge, 0 },
        { "body exactly at the limit", "[]", base + "/bytes/1000?length=0", "GET", {}, 0, 1000, true, 200,
            BodyRead::complete, 1000 },
        { "nothing listening", "[]", closed, "GET", {}, 0, mb, false, 0, BodyRead::complete, 0 },
        { "no web address", "[]", "ftp://127.0.0.1/x", "GET", {}, 0, mb, false, 0, BodyRead::complete, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Resetting clears the log and the faults, so the newest log entry is always this case's
        // request.
        server.reset ();
        setFaults (c.faults);

        HttpRequest request;
        request.address = c.address;
        request.verb = c.verb;
        // The body goes out as raw UTF-8 bytes; for GET and DELETE it stays empty.
        request.body.append (c.body.toRawUTF8 (), c.body.getNumBytesAsUTF8 ());
        request.maxRedirects = c.maxRedirects;
        request.connectionTimeoutMs = 15000;
        HttpStream stream (std::move (request));

        ASSERT_EQ (stream.connect (), c.answers);
        if (!c.answers)
            continue;
        EXPECT_EQ (stream.getStatusCode (), c.status);

        juce::MemoryBlock block;
        EXPECT_EQ (stream.readBody (block, c.limit), c.outcome);
        if (c.bodySize >= 0)
        {
            EXPECT_EQ ((int)block.getSize (), c.bodySize);
        }

        const auto log = apiRequests (server);
        ASSERT_FALSE (log.empty ());
        // The log shows the verb and body reached the server even when the status was an error.
        EXPECT_EQ (log.back ()["method"].toString (), c.verb);
        EXPECT_EQ (log.back ()["body"].toString (), c.body);
    }
}

TEST_F (HttpStreamTest, HeadersGoOutInOrderAndComeBackWithTheAnswer)
{
    HttpRequest request;
    request.address = server.apiBase () + "/products";
    // Headers are given as CRLF-terminated lines; the server log must show them in the same order.
    request.headers = "X-First: 1\r\nAccept: application/json\r\nX-Second: two\r\n";
    HttpStream stream (std::move (request));
    ASSERT_TRUE (stream.connect ());
    EXPECT_EQ (stream.getStatusCode (), 200);
    EXPECT_EQ (stream.getResponseHeaders ()["Content-Type"], "application/json");

    const auto entry = apiRequests (server).back ();
    juce::StringArray sent;
    for (auto& pair : *entry["headers"].getArray ())
        if (pair[0].toString ().startsWith ("X-") || pair[0].toString () == "Accept")
            sent.add (pair[0].toString () + ": " + pair[1].toString ());
    EXPECT_EQ (sent, (juce::StringArray { "X-First: 1", "Accept: application/json", "X-Second: two" }));
}

TEST_F (HttpStreamTest, FormSendsItsFieldsThenTheFile)
{
    TempFolder folder;
    // The non-ASCII name checks the filename encoding, and the name field's logged size must equal
    // its UTF-8 byte count.
    const auto file = folder.child (juce::String::fromUTF8 ("Grüße Song.zdp"));
    writeProjectFile (file, 2'000'000);

    HttpRequest request;
    request.address = server.apiBase () + "/storage/projects/upload";
    request.verb = "POST";
    // Form fields first, then the file part with its field name, file and content type; the log
    // must list them in that order.
    request.form = HttpForm { { { "name", file.getFileName () } }, "project", file, "application/octet-stream" };
    HttpStream stream (std::move (request));
    ASSERT_TRUE (stream.connect ());
    EXPECT_EQ (stream.getStatusCode (), 401); // no token; the form was still read and logged

    const auto entry = apiRequests (server).back ();
    const auto& form = entry["form"];
    ASSERT_EQ (form.size (), 2);
    EXPECT_EQ (form[0]["name"].toString (), "name");
    EXPECT_EQ (form[0]["size"].toString (), juce::String (file.getFileName ().getNumBytesAsUTF8 ()));
    EXPECT_EQ (form[1]["name"].toString (), "project");
    EXPECT_EQ (form[1]["filename"].toString (), file.getFileName ());
    EXPECT_EQ (form[1]["contentType"].toString (), "application/octet-stream");
    EXPECT_EQ ((int)form[1]["size"], 2'000'000);
}

TEST_F (HttpStreamTest, SmallReadsOfALargeBodyKeepEveryByteInOrder)
{
    // The network delivers far more than each read takes, so the stream has to hold the
    // rest back (and pause the transfer) without losing or reordering a byte.
    constexpr int size = 12 * 1024 * 1024;
    HttpRequest request;
    request.address = server.baseUrl () + "/bytes/" + juce::String (size);
    HttpStream stream (std::move (request));
    ASSERT_TRUE (stream.connect ());
    EXPECT_EQ (stream.getTotalLength (), size);

    char buffer[1000];
    int received = 0;
    bool inOrder = true;
    for (int n; (n = stream.read (buffer, (int)sizeof (buffer))) > 0; received += n)
        for (int i = 0; i < n; ++i)
            inOrder = inOrder && (juce::uint8)buffer[i] == (juce::uint8) ((received + i) % 256);
    EXPECT_EQ (received, size);
    EXPECT_TRUE (inOrder);
    EXPECT_FALSE (stream.brokeOff ());
}

TEST_F (HttpStreamTest, CancelEndsAnExchangeInEveryPhase)
{
    // Closing a WinINet handle ends a request in flight on Windows; Wine's lets it run on.
    if (runningUnderWine ())
        GTEST_SKIP () << "Wine's WinINet does not cancel a request whose handle is closed";

    // Each phase would last a minute; a cancel ends it long before. (Setting up TLS is
    // work a cancel does not interrupt: seconds in a sanitizer build. A body stops at
    // once: the bound leaves room for a busy machine only.)
    constexpr juce::uint32 farBelowTheTimeOut = 15000;
    constexpr juce::uint32 atOnce = 2000;
    SilentPeer peer;
    // A 60 s delay between 1000-byte chunks makes the body phase last a minute unless it is
    // cancelled.
    setFaults (R"([{"path": "^/bytes/", "chunkSize": 1000, "chunkDelayMs": 60000}])");

    {
        SCOPED_TRACE ("during the TLS handshake");
        HttpRequest request;
        request.address = peer.httpsAddress ();
        request.connectionTimeoutMs = 60000;
        HttpStream stream (std::move (request));
        bool connected = true;
        EXPECT_LT (msAfterCancel (stream, [&] { connected = stream.connect (); }), farBelowTheTimeOut);
        EXPECT_FALSE (connected);
    }
    {
        SCOPED_TRACE ("during the body");
        HttpRequest request;
        request.address = server.baseUrl () + "/bytes/5000";
        request.connectionTimeoutMs = 60000;
        HttpStream stream (std::move (request));
        ASSERT_TRUE (stream.connect ());
        juce::MemoryBlock block;
        auto outcome = BodyRead::complete;
        EXPECT_LT (msAfterCancel (stream, [&] { outcome = stream.readBody (block, 1 << 20); }), atOnce);
        EXPECT_EQ (outcome, BodyRead::brokeOff);
        EXPECT_TRUE (stream.brokeOff ());
    }
    {
        SCOPED_TRACE ("after a cancel nothing more is sent");
        HttpRequest request;
        request.address = server.baseUrl () + "/bytes/5000";
        HttpStream stream (std::move (request));
        // A stream cancelled before connecting refuses to connect.
        stream.cancel ();
        EXPECT_FALSE (stream.connect ());
    }
}

TEST_F (HttpStreamTest, StoppingThePoolJobEndsItsFetch)
{
    if (runningUnderWine ())
        GTEST_SKIP () << "Wine's WinINet does not cancel a request whose handle is closed";

    // The image answer is held back for a minute, so the job is still inside its fetch when the
    // pool is asked to stop.
    setFaults (R"([{"path": "^/images/", "delayMs": 60000}])");
    std::atomic<bool> fetched { true };
    juce::String error;
    juce::ThreadPool pool (1);
    pool.addJob (
        [&]
        {
            juce::MemoryBlock block;
            fetched = fetchToMemory (server.baseUrl () + "/images/avatar.png", block, error);
        });
    ASSERT_TRUE (pumpUntil ([&] { return apiRequests (server).size () == 1; }));

    // Asked to stop, the job ends long before the server answers: nothing is left to kill.
    EXPECT_TRUE (pool.removeAllJobs (true, 5000));
    EXPECT_FALSE (fetched.load ());
    EXPECT_EQ (error, "No connection (is the computer online?)");
}

TEST_F (HttpStreamTest, FetchStopsAtItsLimit)
{
    const std::tuple<const char*, juce::String, juce::int64, bool> cases[] = {
        { "announced, over", server.baseUrl () + "/bytes/3000000", 1'000'000, false },
        { "unannounced, over", server.baseUrl () + "/bytes/3000000?length=0", 1'000'000, false },
        { "at the limit", server.baseUrl () + "/bytes/1000000", 1'000'000, true },
    };
    for (const auto& [what, address, limit, fetched] : cases)
    {
        SCOPED_TRACE (what);
        juce::MemoryBlock block;
        juce::String error;
        // Over the limit the fetch fails with the "Too much" error and an empty block; at the
        // limit it returns exactly limit bytes.
        EXPECT_EQ (fetchToMemory (address, block, error, LocalSource::refused, limit), fetched);
        EXPECT_EQ (error, fetched ? juce::String () : "Too much came back from " + address);
        EXPECT_EQ ((juce::int64)block.getSize (), fetched ? limit : 0);
    }

    TempFolder folder;
    const auto big = folder.child ("big.json");
    big.replaceWithText (juce::String::repeatedString ("x", 2000));
    juce::MemoryBlock block;
    juce::String error;
    // Local files may be read here, and the same byte limit applies to them.
    EXPECT_FALSE (fetchToMemory (big.getFullPathName (), block, error, LocalSource::allowed, 1000));
    EXPECT_EQ (error, "Too much came back from " + big.getFullPathName ());
}

TEST_F (HttpStreamTest, ApiAnswerCutOffIsRetriedLikeATransportFailure)
{
    Api::ApiClient client (server.apiBase ());
    Recorder recorder;
    setFaults (R"([{"path": "/products$", "dropAfter": 10, "times": 1}])");
    client.get ("/products", recorder.as ("products"), false);
    ASSERT_TRUE (recorder.waitFor (1, 30000));
    EXPECT_TRUE (recorder.last ().ok) << recorder.last ().errorMessage;
    // One cut-off answer is retried once, and the second answer succeeds.
    EXPECT_EQ (countRequests (server, "/products"), 2);

    recorder.answers.clear ();
    server.reset ();
    setFaults (R"([{"path": "/products$", "dropAfter": 10}])");
    client.get ("/products", recorder.as ("products"), false);
    ASSERT_TRUE (recorder.waitFor (1, 30000));
    EXPECT_TRUE (recorder.last ().transportFailed);
    EXPECT_EQ (recorder.last ().errorCode, "network_error");
    // When every answer is cut off, the request is sent five times before it reports a transport
    // failure with the network error code.
    EXPECT_EQ (countRequests (server, "/products"), 5);
}
} // namespace
