/*
 * Checks the sign-in service against a local test server: signing in, remembering a session on
 * disk, refreshing tokens on a timer or on demand, and restoring a session when a new service
 * starts. The fixture builds the server, a temporary data folder, an API client and the service. A
 * listener records each callback as a text event, so every test compares exact event sequences.
 * Tests inject server faults, pump the message loop until a predicate holds, then check the
 * events, the stored session file and the server's request log. Table tests cover the pure helpers
 * for refresh delay, token lifetime and user parsing.
 */
#include "tests/web/WebTestHelpers.h"
#include "web/AuthService.h"
#include "web/SessionStore.h"

#include "platform/Platform.h"

#include <limits>
#include <optional>

using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
// Error texts the service is expected to emit for maintenance, an expired session and an answer
// lacking tokens; the expected event lists build on them, so they must match the service's wording
// exactly.
const juce::String maintenanceSentence { "Tessaly Music Group is undergoing maintenance. Please try again shortly." };
const juce::String expiredSentence { "Your session has expired. Please sign in again." };
const juce::String missingDataSentence { "The server response was missing session data." };

// Turns each callback into one "kind:value" string with booleans as 0 or 1. A failed sign-in then
// reads { "error:…", "state:0" }, and the order of callbacks is kept.
struct AuthEvents : AuthService::Listener
{
    juce::StringArray events;
    void authStateChanged (bool signedIn) override { events.add ("state:" + juce::String ((int)signedIn)); }
    void authError (const juce::String& message) override { events.add ("error:" + message); }
    void sessionRestoreStarted () override { events.add ("restoreStarted"); }
    void sessionRestoreFinished (bool signedIn) override
    {
        events.add ("restoreFinished:" + juce::String ((int)signedIn));
    }
};

class AuthServiceTest : public ::testing::Test
{
protected:
    LocalServer server;
    TempFolder folder;
    juce::String dataDir = folder.child ("data").getFullPathName ();
    AuthEvents listener;
    std::unique_ptr<Api::ApiClient> client = std::make_unique<Api::ApiClient> (server.apiBase ());
    // Members are initialised in declaration order, so the server, folder and listener exist
    // before the client, and the client exists before makeService dereferences it.
    std::unique_ptr<AuthService> auth = makeService ();

    // Ends the service and then the client while the server, folder and listener they were built
    // with are all still alive.
    ~AuthServiceTest () override
    {
        auth.reset ();
        client.reset ();
    }

    std::unique_ptr<AuthService> makeService ()
    {
        auto service = std::make_unique<AuthService> (*client, dataDir);
        service->addListener (&listener);
        return service;
    }

    // Wraps a JSON array of fault rules as {"faults": […]}. Passing "[]" replaces earlier rules
    // with none, which the looping tests use between cases.
    void setFaults (const juce::String& faultsJson) { server.control (json (R"({"faults": )" + faultsJson + "}")); }

    // Waits for a count of events rather than a particular one; callers pump a little longer
    // afterwards so that an extra, unwanted event would still show up in the comparison.
    bool waitForEvents (int count, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return listener.events.size () >= count; }, timeoutMs);
    }

    // Clears the events before and after, so the caller sees only events from its own steps. A
    // failed ASSERT here returns only from this helper, not from the test.
    void signInDemoUser (bool remember = true)
    {
        listener.events.clear ();
        auth->signIn (demoEmail, demoPassword, remember);
        ASSERT_TRUE (waitForEvents (1));
        ASSERT_EQ (listener.events, juce::StringArray { "state:1" });
        listener.events.clear ();
    }

    /** Runs a refresh to its end; the completion's flag. */
    std::optional<bool> refresh ()
    {
        // Stays empty if pumping times out before the completion runs, so a comparison with
        // optional (false) tells "failed" apart from "never finished".
        std::optional<bool> result;
        auth->refreshSession ([&result] (bool ok) { result = ok; });
        pumpUntil ([&] { return result.has_value (); });
        return result;
    }

    // Scans the header pairs of the newest logged request for Authorization and returns an empty
    // string if none was sent. The log must not be empty, since back () is read.
    juce::String lastAuthorization ()
    {
        const auto log = apiRequests (server);
        for (auto& pair : *log.back ()["headers"].getArray ())
            if (pair[0].toString () == "Authorization")
                return pair[1].toString ();
        return {};
    }
};

// The expected delay is one minute before expiry, clamped to 30 s and 24 h. For 3600 s that is
// (3600 − 60) × 1000 = 3540000 ms, and 91 s gives 31000. At 90 s and below the 30000 floor holds,
// and 86460 s reaches the 86400000 ceiling exactly. The huge and minimum int64 cases check that
// the arithmetic neither overflows nor wraps.
TEST (AuthPure, RefreshDelayOneMinuteBeforeExpiryWithinBounds)
{
    const std::pair<juce::int64, int> cases[] = {
        { 3600, 3540000 },
        { 91, 31000 },
        { 90, 30000 },
        { 0, 30000 },
        { -100, 30000 },
        { 86460, 86400000 },
        { 86461, 86400000 },
        { 2200000, 86400000 },
        { 1'000'000'000'000'000, 86400000 },
        { std::numeric_limits<juce::int64>::min (), 30000 },
    };
    for (const auto& [seconds, delay] : cases)
        EXPECT_EQ (refreshDelayMs (seconds), delay) << seconds;
}

// A missing member gives the 3600 s default, and so does a non-object. Null or unparsable text
// gives 0, numeric strings are parsed and fractions are truncated (99.9 → 99). Negatives pass
// through. Very large values are capped: 1e30 gives 10^15 and the long digit string gives 10^15 −
// 1.
TEST (AuthPure, LifetimeMember)
{
    const std::pair<const char*, juce::int64> cases[] = {
        { R"({})", 3600 },
        { R"({"expiresIn": 7200})", 7200 },
        { R"({"expiresIn": null})", 0 },
        { R"({"expiresIn": "900"})", 900 },
        { R"({"expiresIn": "abc"})", 0 },
        { R"({"expiresIn": 99.9})", 99 },
        { R"({"expiresIn": 1e30})", 1'000'000'000'000'000 },
        { R"({"expiresIn": -5})", -5 },
        { R"({"expiresIn": "99999999999999999999999"})", 999'999'999'999'999 },
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ (expiresInFrom (json (text)), seconds) << text;
    EXPECT_EQ (expiresInFrom (juce::var ()), 3600);
}

TEST (AuthPure, UserFromJson)
{
    // A numeric id comes back as text, unknown members are ignored and missing ones stay empty;
    // arrays and plain strings give an empty user.
    const auto user = parseAuthUser (json (R"({"id": 17, "email": "a@b.c", "displayName": "A", "extra": 1})"));
    EXPECT_EQ (user.id, "17");
    EXPECT_EQ (user.email, "a@b.c");
    EXPECT_EQ (user.displayName, "A");
    EXPECT_EQ (user.avatarUrl, "");
    EXPECT_EQ (parseAuthUser (json ("[1]")).email, "");
    EXPECT_EQ (parseAuthUser (juce::var ("text")).id, "");
}

TEST_F (AuthServiceTest, SignInHandsOverTheTokenAndRemembersTheSession)
{
    // The demo login answers with the default 3600 s lifetime, hence the 3540000 ms timer.
    signInDemoUser ();
    EXPECT_TRUE (auth->isSignedIn ());
    EXPECT_TRUE (client->hasAccessToken ());
    EXPECT_EQ (auth->getTimerInterval (), 3540000);
    EXPECT_EQ (auth->getUser ().displayName, "Demo Producer");
    EXPECT_EQ (SessionStore::loadStoredEmail (dataDir), demoEmail);
    EXPECT_TRUE (SessionStore::loadStoredRefreshToken (dataDir).isNotEmpty ());

    // The server is fresh for each fixture, so the first logged request is this login; its body
    // must carry the credentials, the client's device id and the host name.
    const auto body = json (apiRequests (server).front ()["body"].toString ());
    EXPECT_EQ (body["email"].toString (), demoEmail);
    EXPECT_EQ (body["password"].toString (), demoPassword);
    EXPECT_EQ (body["deviceId"].toString (), client->getDeviceId ());
    EXPECT_EQ (body["deviceName"].toString (), t0rv4::platform::physicalHostName ());
}

TEST_F (AuthServiceTest, TimerFollowsTheTokenLifetime)
{
    const std::pair<const char*, int> cases[] = {
        { "91", 31000 },
        { "90", 30000 },
        { "0", 30000 },
        { "-20", 30000 },
        { "2200000", 86400000 },
        { "1000000000000", 86400000 },
    };
    // Each case sets the lifetime the server hands out, then signs in again without remembering.
    // The timer must match what refreshDelayMs gives for the same number.
    for (const auto& [lifetime, delay] : cases)
    {
        SCOPED_TRACE (lifetime);
        server.control (json (juce::String (R"({"expiresIn": )") + lifetime + "}"));
        listener.events.clear ();
        auth->signIn (demoEmail, demoPassword, false);
        ASSERT_TRUE (waitForEvents (1));
        EXPECT_EQ (auth->getTimerInterval (), delay);
    }
}

TEST_F (AuthServiceTest, SignInFailures)
{
    struct Case
    {
        const char* what;
        juce::String faults;
        juce::String password;
        juce::StringArray events;
    };
    const Case cases[] = {
        { "wrong password", "[]", "wrong", { "error:The e-mail address or password is not correct.", "state:0" } },
        { "401 without error object", R"([{"path": "/auth/login", "status": 401, "body": ""}])", demoPassword,
            { "error:" + expiredSentence, "state:0" } },
        { "failure without a sentence", R"([{"path": "/auth/login", "status": 400, "message": ""}])", demoPassword,
            { "error:Unable to sign in. Please try again.", "state:0" } },
        { "maintenance", R"([{"path": "/auth/login", "status": 423, "message": "Back soon."}])", demoPassword,
            { "error:" + maintenanceSentence, "error:Back soon.", "state:0" } },
        { "refresh token missing",
            R"([{"path": "/auth/login", "status": 200, "contentType": "application/json",
               "body": "{\"ok\": true, \"data\": {\"accessToken\": \"a\", \"user\": {\"displayName\": \"New\"}}}"}])",
            demoPassword, { "error:" + missingDataSentence, "state:0" } },
    };
    // Every failure must leave the service signed out with its timer stopped and no session file,
    // even though remember is on. In the maintenance case the fixed sentence comes first and the
    // server's own message follows it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setFaults (c.faults);
        listener.events.clear ();
        auth->signIn (demoEmail, c.password, true);
        ASSERT_TRUE (waitForEvents (c.events.size ()));
        // Extra pumping after the expected count lets any surplus event arrive before the exact
        // comparison.
        pump (100);
        EXPECT_EQ (listener.events, c.events);
        EXPECT_FALSE (auth->isSignedIn ());
        EXPECT_FALSE (auth->isTimerRunning ());
        EXPECT_FALSE (SessionStore::sessionFilePath (dataDir).exists ());
    }
    // The last case's answer had a user but no refresh token, so the user was taken over before
    // the tokens were checked.
    EXPECT_EQ (auth->getUser ().displayName, "New"); // replaced before the tokens were checked
}

TEST_F (AuthServiceTest, RememberOffDeletesTheSessionFile)
{
    signInDemoUser (true);
    ASSERT_TRUE (SessionStore::hasStoredSession (dataDir));
    // Making the file read-only checks that signing in with remember off still removes it.
    SessionStore::sessionFilePath (dataDir).setReadOnly (true);
    signInDemoUser (false);
    EXPECT_FALSE (SessionStore::sessionFilePath (dataDir).exists ());
}

TEST_F (AuthServiceTest, RefreshWithoutATokenSendsNothing)
{
    // With no refresh token held, the refresh completes with false and sends no request.
    EXPECT_EQ (refresh (), std::optional<bool> (false));
    EXPECT_TRUE (apiRequests (server).empty ());
}

TEST_F (AuthServiceTest, RefreshStoresTheRotatedToken)
{
    signInDemoUser ();
    const auto before = SessionStore::loadStoredRefreshToken (dataDir);
    EXPECT_EQ (refresh (), std::optional<bool> (true));
    EXPECT_EQ (listener.events, juce::StringArray { "state:1" });
    const auto after = SessionStore::loadStoredRefreshToken (dataDir);
    EXPECT_TRUE (after.isNotEmpty ());
    EXPECT_NE (after, before);
    // A refresh posts the held refresh token, then confirms with a session check; the second
    // logged request is the refresh and must carry the token stored by the sign-in.
    EXPECT_EQ (requestPaths (server), (juce::StringArray { "/auth/login", "/auth/refresh", "/auth/session" }));
    EXPECT_EQ (json (apiRequests (server)[1]["body"].toString ())["refreshToken"].toString (), before);

    // The new token works: a second refresh succeeds too.
    EXPECT_EQ (refresh (), std::optional<bool> (true));
}

TEST_F (AuthServiceTest, FailingSessionCheckSignsNobodyOut)
{
    signInDemoUser ();
    // A 403 from the session check fails the refresh but keeps the user signed in without any new
    // event.
    setFaults (R"([{"path": "/auth/session", "status": 403}])");
    EXPECT_EQ (refresh (), std::optional<bool> (false));
    EXPECT_TRUE (auth->isSignedIn ());
    EXPECT_EQ (listener.events, juce::StringArray { "state:1" });
}

TEST_F (AuthServiceTest, UnauthorizedSessionCheckStartsNoFurtherRefresh)
{
    signInDemoUser ();
    setFaults (R"([{"path": "/auth/session", "status": 401}])");
    EXPECT_EQ (refresh (), std::optional<bool> (false));
    // Time enough for an unauthorized hook to start another refresh; the counts show none was
    // started.
    pump (1500);
    EXPECT_EQ (countRequests (server, "/auth/refresh"), 1);
    EXPECT_EQ (countRequests (server, "/auth/session"), 1);
    EXPECT_TRUE (auth->isSignedIn ());
}

TEST_F (AuthServiceTest, RefreshAnswerWithoutTokensSkipsTheSessionCheck)
{
    signInDemoUser ();
    // An answer with an access token but no refresh token fails with the missing-data error, signs
    // out, and no session check follows.
    setFaults (R"([{"path": "/auth/refresh", "status": 200, "contentType": "application/json",
                    "body": "{\"ok\": true, \"data\": {\"accessToken\": \"only-access\"}}"}])");
    EXPECT_EQ (refresh (), std::optional<bool> (false));
    pump (300);
    EXPECT_EQ (listener.events, (juce::StringArray { "error:" + missingDataSentence, "state:0" }));
    EXPECT_EQ (countRequests (server, "/auth/session"), 0);
}

TEST_F (AuthServiceTest, RequestsFailingTogetherShareOneRefresh)
{
    signInDemoUser ();
    // From here the server rejects the current access token, so both requests get a 401 and both
    // trigger the unauthorized path.
    server.control (json (R"({"expireAccessTokens": true})"));
    Recorder answers;
    client->get ("/account", answers.as ("first"), true);
    client->get ("/account", answers.as ("second"), true);
    ASSERT_TRUE (answers.waitFor (2));
    ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/auth/session") == 1; }));
    pump (500);

    EXPECT_EQ (answers.answers[0].second.statusCode, 401);
    EXPECT_EQ (answers.answers[1].second.statusCode, 401);
    // The two failing requests share one refresh, and their own answers stay at 401; only a
    // request sent later uses the new token.
    EXPECT_EQ (countRequests (server, "/auth/refresh"), 1);
    EXPECT_TRUE (auth->isSignedIn ());
    EXPECT_EQ (listener.events, juce::StringArray { "state:1" });

    // The refreshed token is accepted.
    client->get ("/account", answers.as ("third"), true);
    ASSERT_TRUE (answers.waitFor (3));
    EXPECT_TRUE (answers.last ().ok);
}

TEST_F (AuthServiceTest, TimerTickDuringARefreshJoinsIt)
{
    signInDemoUser ();
    // Delaying the refresh answer by 400 ms keeps it pending while the timer tick and the second
    // call arrive; both callers must receive the one result.
    setFaults (R"([{"path": "/auth/refresh", "delayMs": 400}])");
    std::vector<bool> results;
    auth->refreshSession ([&] (bool ok) { results.push_back (ok); });
    auth->timerCallback ();
    auth->refreshSession ([&] (bool ok) { results.push_back (ok); });
    ASSERT_TRUE (pumpUntil ([&] { return results.size () == 2; }));
    pump (300);

    EXPECT_EQ (results, (std::vector<bool> { true, true }));
    EXPECT_EQ (countRequests (server, "/auth/refresh"), 1);
    EXPECT_TRUE (auth->isSignedIn ());
    EXPECT_TRUE (auth->isTimerRunning ()); // armed again by the refresh
}

TEST_F (AuthServiceTest, FailedRefreshKeepsTheOldAccessToken)
{
    signInDemoUser ();
    // The first request records the Authorization header in use before the refresh fails.
    client->get ("/account", {}, true);
    ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/account") == 1; }));
    const auto before = lastAuthorization ();
    ASSERT_TRUE (before.startsWith ("Bearer "));

    setFaults (R"([{"path": "/auth/refresh", "status": 401}])");
    EXPECT_EQ (refresh (), std::optional<bool> (false));
    EXPECT_EQ (listener.events, (juce::StringArray { "error:" + expiredSentence, "state:0" }));
    EXPECT_FALSE (auth->isSignedIn ());

    client->get ("/account", {}, true);
    ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/account") == 2; }));
    // A failed refresh signs out but leaves the client's old access token in place, so the next
    // request still sends it.
    EXPECT_EQ (lastAuthorization (), before);
}

TEST_F (AuthServiceTest, RestoreWithoutAFileFinishesAtOnce)
{
    // Without a session file the finish event fires synchronously, with no start event and no
    // request.
    auth->restoreSession ();
    EXPECT_EQ (listener.events, juce::StringArray { "restoreFinished:0" }); // before any message was run
    pump (200);
    EXPECT_TRUE (apiRequests (server).empty ());
}

TEST_F (AuthServiceTest, RestoreSequences)
{
    struct Case
    {
        const char* what;
        juce::String faults;
        bool forgetTokens;
        juce::StringArray events;
    };
    const Case cases[] = {
        { "restored", "[]", false, { "restoreStarted", "state:1", "restoreFinished:1" } },
        { "session check fails", R"([{"path": "/auth/session", "status": 403}])", false,
            { "restoreStarted", "state:1", "restoreFinished:0" } },
        { "token no longer known", "[]", true,
            { "restoreStarted", "error:" + expiredSentence, "state:0", "restoreFinished:0" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a clean server and a new service, signs in to store a refresh
        // token, and then may reset the server again so that token is no longer known.
        server.reset ();
        auth = makeService ();
        signInDemoUser ();
        const auto stored = SessionStore::loadStoredRefreshToken (dataDir);
        if (c.forgetTokens)
            server.reset ();
        setFaults (c.faults);

        // The next start: a new service restores what the last one stored.
        auth = makeService ();
        listener.events.clear ();
        auth->restoreSession ();
        ASSERT_TRUE (waitForEvents (c.events.size ()));
        pump (200);
        EXPECT_EQ (listener.events, c.events);

        const auto now = SessionStore::loadStoredRefreshToken (dataDir);
        // The stored token changes exactly when the restore signed in, because a restore rotates
        // and stores it again; the stored email survives in every case.
        EXPECT_EQ (now != stored, auth->isSignedIn ()); // a restored session is remembered again
        EXPECT_EQ (SessionStore::loadStoredEmail (dataDir), demoEmail);
    }
}

TEST_F (AuthServiceTest, RestoreOfAForeignFileSendsNothing)
{
    // A token protected with a different machine's cipher cannot be read back, so the restore
    // finishes at once without contacting the server.
    const auto foreign = SessionStore::protectText (
        "token", SessionStore::makeSessionCipher ("ANOTHER-COMPUTER", "0123456789abcdefghijklmnopqrstu"));
    juce::File (dataDir).createDirectory ();
    SessionStore::sessionFilePath (dataDir).replaceWithText (R"({"refreshToken": ")" + foreign + R"(", "email": ""})");
    auth->restoreSession ();
    EXPECT_EQ (listener.events, juce::StringArray { "restoreFinished:0" });
    pump (200);
    EXPECT_TRUE (apiRequests (server).empty ());
}

TEST_F (AuthServiceTest, AnswersForADeletedServiceAreDropped)
{
    signInDemoUser ();
    // The 500 ms delay keeps the refresh in flight while the service is destroyed.
    setFaults (R"([{"path": "/auth/refresh", "delayMs": 500}])");
    bool completed = false;
    auth->refreshSession ([&] (bool) { completed = true; });
    auth.reset ();

    // The unauthorized hook of the deleted service does nothing either.
    client->setAccessToken ("expired");
    client->get ("/account", {}, true);
    ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/account") == 1; }));
    pump (1200);
    EXPECT_FALSE (completed);
    EXPECT_TRUE (listener.events.isEmpty ());
    // Only the refresh sent before the reset reaches the server; its answer and the later 401
    // produce no completion and no event.
    EXPECT_EQ (countRequests (server, "/auth/refresh"), 1);
}

TEST_F (AuthServiceTest, MaintenanceAnswerToAnyRequestIsReported)
{
    signInDemoUser ();
    // The trailing $ limits the fault to the product list, so a plain request answered with 423
    // reports only the maintenance sentence and the user stays signed in.
    setFaults (R"([{"path": "/products$", "status": 423}])");
    client->get ("/products", {}, false);
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (listener.events, juce::StringArray { "error:" + maintenanceSentence });
    EXPECT_TRUE (auth->isSignedIn ());
}

TEST_F (AuthServiceTest, RefreshAnsweredAfterANewSignInChangesNothing)
{
    // The refresh's first tries fail and wait for their retry; a sign-in queued meanwhile
    // is answered first, so the refresh answer then comes for a token no longer held.
    const std::pair<const char*, const char*> cases[] = {
        { "the old refresh succeeds", R"([{"path": "/auth/refresh", "status": 503, "times": 2}])" },
        { "the old refresh fails",
            R"([{"path": "/auth/refresh", "status": 503, "times": 2}, {"path": "/auth/refresh", "status": 401}])" },
    };
    for (const auto& [what, faults] : cases)
    {
        SCOPED_TRACE (what);
        signInDemoUser ();
        setFaults (faults);
        const auto refreshesBefore = countRequests (server, "/auth/refresh");

        std::optional<bool> result;
        auth->refreshSession ([&result] (bool ok) { result = ok; });
        ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/auth/refresh") > refreshesBefore; }));
        auth->signIn (demoEmail, demoPassword, true);
        ASSERT_TRUE (waitForEvents (1));
        const auto signedInToken = SessionStore::loadStoredRefreshToken (dataDir);

        ASSERT_TRUE (pumpUntil ([&] { return result.has_value (); }, 30000));
        pump (300);
        // In both cases the refresh completes with true, and neither its success nor its 401
        // replaces the sign-in's stored token or adds an event.
        EXPECT_EQ (result, std::optional<bool> (true));
        EXPECT_EQ (listener.events, juce::StringArray { "state:1" }); // the sign-in's only
        EXPECT_TRUE (auth->isSignedIn ());
        EXPECT_EQ (SessionStore::loadStoredRefreshToken (dataDir), signedInToken);
        // Three tries: the two 503 answers, then the last one.
        EXPECT_EQ (countRequests (server, "/auth/refresh"), refreshesBefore + 3);
        // Clears the rules so the next case's sign-in and refresh start unfaulted.
        setFaults ("[]");
    }
}
} // namespace
