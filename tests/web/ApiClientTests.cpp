/*
 * Exercises Api::ApiClient against LocalServer, a test server whose faults (fixed statuses,
 * bodies, delays, cut-off bodies) are set through its control call. A Recorder hooked to each
 * client logs answer callbacks and the unauthorized and maintenance hooks in the order they run.
 * The tests pin the request headers, the retry rules and back-off, the queue order after a retry,
 * local answers for requests without a token, multipart uploads, downloads that replace their
 * target only when complete, and cancellation when the client is destroyed. Answers arrive later,
 * so each test waits on the recorder or pumps the message loop before checking the server's log.
 */
#include "tests/web/WebTestHelpers.h"

#include "BuildConfig.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
// Gives each test a fresh server and recorder; clients come from makeClient so the hooks of each
// client are recorded.
class ApiClientTest : public ::testing::Test
{
protected:
    LocalServer server;
    Recorder recorder;

    std::unique_ptr<Api::ApiClient> makeClient ()
    {
        // Hooks are attached before any request is made, so no hook call can be missed.
        auto client = std::make_unique<Api::ApiClient> (server.apiBase ());
        recorder.hookUp (*client);
        return client;
    }

    // faultsJson is a JSON array of rules, each matched by a path pattern; a rule without times
    // applies to every request, as the endless-503 case shows.
    void setFaults (const juce::String& faultsJson) { server.control (json (R"({"faults": )" + faultsJson + "}")); }

    // The web API headers of one logged request, in the order received.
    static juce::StringArray apiHeaders (const juce::var& entry)
    {
        // Only these five headers are compared, matched by name in any case and kept in arrival
        // order; a multipart Content-Type is dropped, so an upload's list starts at Accept.
        static const juce::StringArray ours { "Content-Type", "Accept", "X-Device-Id", "X-Client-Version",
            "Authorization" };
        juce::StringArray lines;
        if (auto* headers = entry["headers"].getArray ())
            for (auto& pair : *headers)
                if (ours.contains (pair[0].toString (), true) && !pair[1].toString ().startsWith ("multipart/"))
                    lines.add (pair[0].toString () + ": " + pair[1].toString ());
        return lines;
    }
};

TEST (ApiClientBasics, BaseAddressLosesOneTrailingSlash)
{
    // Exactly one trailing slash is removed, so api// keeps one.
    const std::pair<const char*, const char*> cases[] = {
        { "http://127.0.0.1:9/api/v1/index.php", "http://127.0.0.1:9/api/v1/index.php" },
        { "http://127.0.0.1:9/api/v1/index.php/", "http://127.0.0.1:9/api/v1/index.php" },
        { "http://127.0.0.1:9/api//", "http://127.0.0.1:9/api/" },
    };
    for (const auto& [given, stored] : cases)
        EXPECT_EQ (Api::ApiClient (given).getBaseUrl (), juce::String (stored));
}

TEST (ApiClientBasics, DeviceIdIs64HexDigits)
{
    // A SHA-256 digest is 32 bytes, hence 64 lower-case hex digits.
    const auto id = Api::makeDeviceId ();
    EXPECT_EQ (id.length (), 64);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
}

TEST (ApiClientBasics, DeviceIdIsTheSha256OfTheMachineIdentity)
{
    // Checked against sha256sum rather than the framework's digest: the system's own,
    // or under Wine the one of the machine that Wine runs on.
    if ((juce::SystemStats::getOperatingSystemType () & juce::SystemStats::Windows) != 0 && !runningUnderWine ())
        GTEST_SKIP () << "Windows has no sha256sum to check against";

    const auto id = Api::makeDeviceId ();
    TempFolder folder;
    const auto identityFile = folder.child ("identity");
    // Written as plain 8-bit text with no byte-order mark and line endings left alone, so
    // sha256sum hashes the identity bytes unchanged.
    identityFile.replaceWithText (Api::machineIdentity (), false, false, nullptr);
    const auto result = runProcess ({ "sha256sum", identityFile.getFullPathName () });
    ASSERT_EQ (result.exitCode, 0);
    // sha256sum prints the digest, then spaces and the file name; only the digest is compared.
    EXPECT_EQ (result.output.upToFirstOccurrenceOf (" ", false, false), id);
}

TEST (ApiClientBasics, RetryDelaysDoubleUpToTheCap)
{
    // Delay = 400·2^attempt + jitter, capped at 8000 ms: attempt 2 gives 1600 + 149 = 1749, and
    // attempt 5 gives 12800 + 100, which the cap cuts to 8000.
    const std::tuple<int, int, int> cases[] = {
        { 0, 0, 400 },
        { 1, 0, 800 },
        { 2, 149, 1749 },
        { 3, 0, 3200 },
        { 4, 0, 6400 },
        { 5, 100, 8000 },
        { 9, 0, 8000 },
    };
    for (const auto& [attempt, jitter, expected] : cases)
        EXPECT_EQ (Api::retryDelayMs (attempt, jitter), expected) << attempt;
}

TEST_F (ApiClientTest, HeadersInOrderForEachKindOfRequest)
{
    auto client = makeClient ();
    const auto token = signInDemo (*client);
    ASSERT_TRUE (token.isNotEmpty ());
    // Clears the sign-in exchange from the log, so it holds only the four requests below.
    server.reset ();
    client->setAccessToken (token);

    TempFolder folder;
    const auto project = folder.child ("Song.zdp");
    writeProjectFile (project);

    // The token is sent only when a request asks for sign-in: the first GET and the POST pass
    // false and carry no Authorization, though the client holds a token.
    client->get ("/products", recorder.as ("get"), false);
    client->get ("/account", recorder.as ("account"), true);
    client->post ("/auth/refresh", json (R"({"refreshToken": "nope"})"), recorder.as ("post"), false);
    client->upload ("/storage/projects/upload", project, recorder.as ("upload"));
    ASSERT_TRUE (recorder.waitFor (4));

    // Every request carries Accept, the device id and the client version; the JSON Content-Type is
    // added except on the upload, whose multipart type apiHeaders filters out.
    const auto common = juce::StringArray { "Accept: application/json", "X-Device-Id: " + client->getDeviceId (),
        "X-Client-Version: 1.0.2" };
    auto expect = [&] (bool json, bool auth)
    {
        juce::StringArray lines;
        if (json)
            lines.add ("Content-Type: application/json");
        lines.addArray (common);
        if (auth)
            lines.add ("Authorization: Bearer " + token);
        return lines;
    };

    const auto log = apiRequests (server);
    ASSERT_EQ (log.size (), 4u);
    // Expected method and header list for each request, in the order the requests were queued.
    const std::tuple<const char*, juce::StringArray> cases[] = {
        { "GET", expect (true, false) },
        { "GET", expect (true, true) },
        { "POST", expect (true, false) },
        { "POST", expect (false, true) },
    };
    for (size_t i = 0; i < log.size (); ++i)
    {
        SCOPED_TRACE (log[i]["path"].toString ());
        EXPECT_EQ (log[i]["method"].toString (), juce::String (std::get<0> (cases[i])));
        EXPECT_EQ (apiHeaders (log[i]), std::get<1> (cases[i]));
    }
    EXPECT_EQ (json (log[2]["body"].toString ())["refreshToken"].toString (), "nope");
    // Ties the version in the expected headers to the build's own, so a version change shows up
    // here.
    EXPECT_EQ (juce::String (t0rv4::build::version), "1.0.2");
}

TEST_F (ApiClientTest, RetriedRequestGoesToTheBackOfTheQueue)
{
    auto client = makeClient ();
    // Only the first /products request fails; its retry is queued behind B and C rather than sent
    // at once.
    setFaults (R"([{"path": "/products$", "status": 503, "times": 1}])");

    client->get ("/products", recorder.as ("A"), false);
    client->get ("/themes", recorder.as ("B"), false);
    client->get ("/auth/session", recorder.as ("C"), false);
    ASSERT_TRUE (recorder.waitFor (3));

    EXPECT_EQ (requestPaths (server), (juce::StringArray { "/products", "/themes", "/auth/session", "/products" }));
    // Callbacks follow completion, so A's answer comes last and carries the successful retry.
    EXPECT_EQ (recorder.events, (juce::StringArray { "B", "C", "A" }));
    EXPECT_TRUE (recorder.answers[2].second.ok);
}

TEST_F (ApiClientTest, WhatIsTriedAgainAndHowOften)
{
    struct Case
    {
        const char* faults;
        int tries;
        int finalStatus;
        const char* code;
    };
    // 503 and 429 are retried, even with a non-JSON body, up to five tries in all, while 404, 401
    // and 400 are answered at once. Four failures followed by a success still succeed on the fifth
    // try, and an endless 503 ends as server_error.
    const Case cases[] = {
        { R"([{"path": "/products$", "status": 503, "times": 4}])", 5, 200, "" },
        { R"([{"path": "/products$", "status": 503}])", 5, 503, "server_error" },
        { R"([{"path": "/products$", "status": 429, "times": 1}])", 2, 200, "" },
        { R"([{"path": "/products$", "status": 503, "body": "busy", "times": 1}])", 2, 200, "" },
        { R"([{"path": "/products$", "status": 404}])", 1, 404, "not_found" },
        { R"([{"path": "/products$", "status": 401}])", 1, 401, "unauthorized" },
        { R"([{"path": "/products$", "status": 400}])", 1, 400, "unknown_error" },
    };

    auto client = makeClient ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        // The client is reused, so the server is reset and its faults set anew for each case, and
        // countRequests sees only this case's requests.
        server.reset ();
        setFaults (c.faults);
        recorder.answers.clear ();

        client->get ("/products", recorder.as ("products"), false);
        // Up to four back-off waits of 400, 800, 1600 and 3200 ms plus jitter fit within the 30 s
        // limit.
        ASSERT_TRUE (recorder.waitFor (1, 30000));
        pump (100); // nothing more arrives
        ASSERT_EQ (recorder.answers.size (), 1u);
        EXPECT_EQ (recorder.last ().statusCode, c.finalStatus);
        EXPECT_EQ (recorder.last ().errorCode, juce::String (c.code));
        EXPECT_EQ (countRequests (server, "/products"), c.tries);
    }
}

TEST (ApiClientBasics, FiveTransportFailuresEndInNetworkError)
{
    // closedPort gives a port with no listener, so each try fails at the transport level.
    Api::ApiClient client ("http://127.0.0.1:" + juce::String (closedPort ()) + "/api/v1/index.php");
    Recorder recorder;
    const auto start = juce::Time::getMillisecondCounter ();
    client.get ("/products", recorder.as ("products"), false);
    ASSERT_TRUE (recorder.waitFor (1, 30000));
    const auto elapsed = juce::Time::getMillisecondCounter () - start;

    pump (100);
    ASSERT_EQ (recorder.answers.size (), 1u);
    // A transport failure carries status 0 and the network_error text, and is reported only after
    // five tries.
    EXPECT_TRUE (recorder.last ().transportFailed);
    EXPECT_EQ (recorder.last ().statusCode, 0);
    EXPECT_EQ (recorder.last ().errorCode, "network_error");
    EXPECT_EQ (recorder.last ().errorMessage, "Could not reach the Tessaly Music Group server.");
    EXPECT_GE (elapsed, 6000u); // waits of 400, 800, 1600 and 3200 ms
}

TEST_F (ApiClientTest, HooksRunBeforeTheAnswerThatCausedThem)
{
    struct Case
    {
        const char* what;
        const char* faults;
        bool requiresAuth;
        juce::StringArray events;
    };
    // The unauthorized hook needs both a 401 and a request that asked for sign-in, and the
    // maintenance hook fires on 423 or on the exact code maintenance_mode at any status. When both
    // apply the unauthorized hook runs first, and every hook runs before the answer.
    const Case cases[] = {
        { "401 with sign-in", R"([{"path": "/products$", "status": 401}])", true, { "unauthorized-hook", "answer" } },
        { "401 without sign-in", R"([{"path": "/products$", "status": 401}])", false, { "answer" } },
        { "423", R"([{"path": "/products$", "status": 423}])", false, { "maintenance-hook", "answer" } },
        { "maintenance code on 400", R"([{"path": "/products$", "status": 400, "code": "maintenance_mode"}])", false,
            { "maintenance-hook", "answer" } },
        { "maintenance code on 401 with sign-in",
            R"([{"path": "/products$", "status": 401, "code": "maintenance_mode"}])", true,
            { "unauthorized-hook", "maintenance-hook", "answer" } },
        { "other code on 400", R"([{"path": "/products$", "status": 400, "code": "maintenance"}])", false,
            { "answer" } },
    };

    auto client = makeClient ();
    client->setAccessToken ("some-token");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setFaults (c.faults);
        recorder.events.clear ();
        recorder.answers.clear ();
        client->get ("/products", recorder.as ("answer"), c.requiresAuth);
        ASSERT_TRUE (recorder.waitFor (1));
        // Lets any late hook arrive, so an extra event would fail the comparison.
        pump (50);
        EXPECT_EQ (recorder.events, c.events);
    }
}

TEST_F (ApiClientTest, AnswerWithoutCallbackStillRunsAndTriggersHooks)
{
    auto client = makeClient ();
    client->setAccessToken ("unknown-token");
    // An empty callback: the answer is still processed, so the 401 still reaches the unauthorized
    // hook, and the request is sent only once.
    client->get ("/account", {}, true);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.events.contains ("unauthorized-hook"); }));
    EXPECT_EQ (requestPaths (server), juce::StringArray { "/account" });
}

TEST_F (ApiClientTest, RequestNeedingATokenWithoutOneIsAnsweredLocally)
{
    auto client = makeClient ();
    EXPECT_FALSE (client->hasAccessToken ());
    // No token and a request that needs one: it is answered on the client with not_authenticated
    // and status 0, with no traffic and no hook.
    client->get ("/account", recorder.as ("account"), true);
    ASSERT_TRUE (recorder.waitFor (1));
    pump (100);

    const auto& r = recorder.last ();
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.statusCode, 0);
    EXPECT_FALSE (r.transportFailed);
    EXPECT_EQ (r.errorCode, "not_authenticated");
    EXPECT_EQ (r.errorMessage, "No active session.");
    EXPECT_EQ (recorder.events, juce::StringArray { "account" });
    EXPECT_TRUE (apiRequests (server).empty ());
}

TEST_F (ApiClientTest, UploadSendsTheNameAndTheProjectFile)
{
    auto client = makeClient ();
    ASSERT_TRUE (signInDemo (*client).isNotEmpty ());

    TempFolder folder;
    // A non-ASCII name checks that the filename survives the multipart encoding unchanged.
    const auto name = juce::String::fromUTF8 ("Grüße Song.zdp");
    const auto project = folder.child (name);
    writeProjectFile (project, 300);
    client->upload ("/storage/projects/upload", project, recorder.as ("upload"));
    ASSERT_TRUE (recorder.waitFor (1));

    ASSERT_TRUE (recorder.last ().ok) << recorder.last ().errorMessage;
    EXPECT_EQ (recorder.last ().data["project"]["name"].toString (), name);

    const auto log = apiRequests (server);
    const auto& form = log.back ()["form"];
    // The text field name comes before the file part project, which is sent as
    // application/octet-stream with all 300 bytes.
    ASSERT_EQ (form.size (), 2);
    EXPECT_EQ (form[0]["name"].toString (), "name");
    EXPECT_EQ (form[1]["name"].toString (), "project");
    EXPECT_EQ (form[1]["filename"].toString (), name);
    EXPECT_EQ (form[1]["contentType"].toString (), "application/octet-stream");
    EXPECT_EQ ((int)form[1]["size"], 300);
}

TEST_F (ApiClientTest, UploadOfAMissingFileFailsWithoutTraffic)
{
    auto client = makeClient ();
    client->setAccessToken ("token");
    TempFolder folder;
    client->upload ("/storage/projects/upload", folder.child ("missing.zdp"), recorder.as ("upload"));
    ASSERT_TRUE (recorder.waitFor (1, 30000));
    EXPECT_EQ (recorder.last ().errorCode, "network_error");
    EXPECT_TRUE (apiRequests (server).empty ());
}

class ApiClientDownloadTest : public ApiClientTest
{
protected:
    void SetUp () override
    {
        // Signs in and lists projects so each download test has the address of a real file and the
        // digest it should have.
        client = makeClient ();
        ASSERT_TRUE (signInDemo (*client).isNotEmpty ());
        client->get ("/storage/projects", recorder.as ("list"), true);
        ASSERT_TRUE (recorder.waitFor (1));
        const auto first = recorder.last ().data["projects"][0];
        // The address is /storage/projects/<id>/<sha256>.zdp, built from the first listed project.
        path = "/storage/projects/" + first["id"].toString () + "/" + first["sha256"].toString () + ".zdp";
        sha256 = first["sha256"].toString ();
        // Cleared so the first download sees only its own answer.
        recorder.answers.clear ();
    }

    // Returns a copy of the answer and clears the recorder, so a test can download twice.
    Api::Response download (const juce::File& target)
    {
        client->download (path, target, recorder.as ("download"));
        EXPECT_TRUE (recorder.waitFor (1, 30000));
        auto r = recorder.last ();
        recorder.answers.clear ();
        return r;
    }

    static juce::String digestOf (const juce::File& file)
    {
        juce::FileInputStream in (file);
        // SHA-256 of the file's bytes as hex, compared with the digest from the listing.
        return juce::SHA256 (in).toHexString ();
    }

    std::unique_ptr<Api::ApiClient> client;
    juce::String path, sha256;
    TempFolder folder;
};

TEST_F (ApiClientDownloadTest, CreatesTheFolderAndReplacesTheTarget)
{
    const auto target = folder.child ("a/b/c/project.zdp");
    auto r = download (target);
    ASSERT_TRUE (r.ok) << r.errorMessage;
    // A successful download carries no JSON data, since the body goes to the file.
    EXPECT_TRUE (r.data.isVoid ());
    EXPECT_EQ (digestOf (target), sha256);

    // An existing target is replaced, and no project.zdp.partial sibling is left behind.
    target.replaceWithText ("old content");
    r = download (target);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (digestOf (target), sha256);
    EXPECT_FALSE (target.getSiblingFile ("project.zdp.partial").exists ());
}

TEST_F (ApiClientDownloadTest, NotFoundLeavesTheTargetUntouched)
{
    const auto target = folder.child ("project.zdp");
    target.replaceWithText ("keep me");
    // A made-up id with the real digest makes the server answer 404, and the old file must
    // survive.
    path = "/storage/projects/0000000000000000/" + sha256 + ".zdp";
    const auto r = download (target);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.statusCode, 404);
    EXPECT_EQ (r.errorCode, "not_found");
    EXPECT_EQ (r.errorMessage, "The requested resource was not found.");
    EXPECT_EQ (target.loadFileAsString (), "keep me");
}

TEST_F (ApiClientDownloadTest, BodyCutOffIsATransportFailureAndKeepsTheOldFile)
{
    const auto target = folder.child ("project.zdp");
    target.replaceWithText ("keep me");
    // The server cuts each download body after 100 bytes, which counts as a transport failure, so
    // it is retried up to five tries and the old file stays as it was.
    setFaults (R"([{"path": "^/api/v1/index.php/storage/projects/.+\\.zdp$", "dropAfter": 100}])");

    const auto r = download (target);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.transportFailed);
    EXPECT_EQ (r.errorCode, "network_error");
    EXPECT_EQ (target.loadFileAsString (), "keep me");
    EXPECT_FALSE (target.getSiblingFile ("project.zdp.partial").exists ());
    EXPECT_EQ (countRequests (server, path), 5);
}

TEST_F (ApiClientTest, ShutdownCancelsTheExchangeInFlightAndDropsTheQueue)
{
    // Closing a WinINet handle ends a request in flight on Windows; Wine's lets it run on.
    if (runningUnderWine ())
        GTEST_SKIP () << "Wine's WinINet does not cancel a request whose handle is closed";

    // /products is held for 8 s, so it is still in flight when the client is destroyed, with two
    // requests queued behind it.
    setFaults (R"([{"path": "/products$", "delayMs": 8000}])");
    auto client = makeClient ();
    client->get ("/products", recorder.as ("slow"), false);
    client->get ("/themes", recorder.as ("queued-1"), false);
    client->get ("/themes", recorder.as ("queued-2"), false);
    // Waits until the server has received the slow request, so the cancel hits an exchange already
    // under way.
    ASSERT_TRUE (pumpUntil ([&] { return apiRequests (server).size () == 1; }));

    const auto start = juce::Time::getMillisecondCounter ();
    // Destroying the client must return well before the 8 s delay, and no callback may run
    // afterwards, neither for the cancelled request nor for the queued ones, which are never sent.
    client.reset ();
    const auto elapsed = juce::Time::getMillisecondCounter () - start;

    pump (300);
    EXPECT_TRUE (recorder.events.isEmpty ()) << recorder.events.joinIntoString (", ").toStdString ();
    EXPECT_LT (elapsed, 4000u); // cancelled, not waited out
    EXPECT_EQ (apiRequests (server).size (), 1u);
}
} // namespace
