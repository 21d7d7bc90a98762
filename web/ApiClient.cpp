/*
 * Runs the web API client. Calls from any thread queue a Request under queueLock and signal
 * wakeEvent. The worker thread's run loop takes requests one at a time and performs each exchange
 * through an HttpStream. It retries transport failures, 429 and 5xx with growing delays, then
 * posts the answer to the message thread. The access token is read and written under its own lock,
 * so a token set during an exchange takes effect from the next one. Downloads stream into a
 * ".partial" sibling, which replaces the target only after a complete body was stored.
 */
#include "web/ApiClient.h"
#include "web/Transfers.h"

#include "BuildConfig.h"
#include "platform/BoundedRead.h"
#include "platform/Json.h"
#include "platform/Platform.h"

#include <juce_cryptography/juce_cryptography.h>

#include <optional>

namespace Api
{
namespace
{
// A request gets five tries at most: shouldRetry refuses once attempt reaches 4, so it is sent
// with attempt 0 up to 4.
constexpr int maxTries = 5;
constexpr int connectionTimeoutMs = 15000;
constexpr int ioBufferSize = 16384;
// How many milliseconds the destructor waits for the worker before it switches to an unbounded
// wait.
constexpr int stopWaitMs = 4000;

/** Hands one answer with its callback to the message thread. */
class ResponseMessage : public juce::CallbackMessage
{
public:
    ResponseMessage (ResponseCallback cb, Response r)
        : callback (std::move (cb))
        , response (std::move (r))
    {
    }
    // Runs on the message thread; the callback gets its own copy of the response.
    void messageCallback () override { callback (response); }

private:
    ResponseCallback callback;
    Response response;
};

// An empty hook posts nothing. A set hook is copied into the async call, so replacing the member
// later does not change a call already posted.
void postHook (const std::function<void ()>& hook)
{
    if (hook)
        juce::MessageManager::callAsync (hook);
}

Request makeRequest (Method method, const juce::String& path, ResponseCallback callback, bool requiresAuth)
{
    Request request;
    request.method = method;
    request.path = path;
    request.callback = std::move (callback);
    request.requiresAuth = requiresAuth;
    return request;
}

juce::String withoutTrailingSlash (const juce::String& address)
{
    // Only one trailing slash is dropped.
    return address.endsWithChar ('/') ? address.dropLastCharacters (1) : address;
}
} // namespace

//==============================================================================
juce::String machineIdentity ()
{
    auto identity = juce::SystemStats::getUniqueDeviceID ();
    // When the framework yields an empty identifier, the host name and the user name are joined
    // instead.
    if (identity.isEmpty ())
        identity = t0rv4::platform::physicalHostName () + t0rv4::platform::userName ();
    return identity;
}

juce::String makeDeviceId ()
{
    const auto identity = machineIdentity ();
    // Hashing keeps the raw host and user names out of the X-Device-Id header and gives a fixed
    // length of 64 hex digits.
    return juce::SHA256 (identity.toRawUTF8 (), identity.getNumBytesAsUTF8 ()).toHexString ();
}

int retryDelayMs (int attempt, int jitter)
{
    // The delay doubles from 400 ms: attempt 0 gives 400, 1 gives 800, 2 gives 1600 and 3 gives
    // 3200, each plus up to 149 ms of jitter. Attempt is clamped to 5 so the shift stays small,
    // and the 8000 ms cap applies from attempt 5 (12800).
    const int delay = (400 << juce::jlimit (0, 5, attempt)) + jitter;
    return juce::jmin (delay, 8000);
}

bool shouldRetry (const Response& response, int attempt)
{
    // The fifth try (attempt 4) is final, whatever its answer.
    if (attempt >= maxTries - 1)
        return false;
    const auto status = response.statusCode;
    // A 4xx other than 429 is delivered at once. Only the status is checked, so a malformed answer
    // with a 5xx status is retried too.
    return response.transportFailed || status == 429 || (status >= 500 && status <= 599);
}

juce::String requestHeaders (const Request& request, const juce::String& deviceId, const juce::String& clientVersion,
    const juce::String& accessToken)
{
    juce::String headers;
    auto add = [&headers] (const char* name, const juce::String& value) { headers << name << ": " << value << "\r\n"; };

    // An upload travels as a multipart form, so it gets no JSON content type.
    if (request.uploadFile.isEmpty ())
        add ("Content-Type", "application/json");
    add ("Accept", "application/json");
    add ("X-Device-Id", deviceId);
    add ("X-Client-Version", clientVersion);
    // The bearer line is sent only for requests that need it. perform has already answered such a
    // request locally when the token is empty.
    if (request.requiresAuth)
        add ("Authorization", "Bearer " + accessToken);
    return headers;
}

//==============================================================================
ApiClient::ApiClient (const juce::String& baseAddress)
    : juce::Thread ("QMVManager-ApiClient")
    , baseUrl (withoutTrailingSlash (baseAddress))
    , deviceId (makeDeviceId ())
    , clientVersion (t0rv4::build::version)
{
    // The worker starts here, so requests queued right after construction are picked up without
    // further setup.
    startThread (juce::Thread::Priority::background);
}

ApiClient::~ApiClient ()
{
    // Set first, so the run loop's stop checks see it before the waits below are ended.
    stopFlag.exchange (true);
    // Wakes an idle worker from its 500 ms wait at once.
    wakeEvent.signal ();
    signalThreadShouldExit (); // also ends the exchange in flight
    notify (); // ends a back-off wait

    // Killing the thread mid-exchange would leave the transfer library and open files
    // in an undefined state; the cancelled exchange ends on its own, so keep waiting.
    if (!waitForThreadToExit (stopWaitMs))
        waitForThreadToExit (-1);

    // Runs only after the worker has exited. Requests still queued, including ones re-queued by a
    // retry, are dropped without calling their callbacks.
    const std::scoped_lock lock (queueLock);
    queue.clear ();
}

void ApiClient::get (const juce::String& path, ResponseCallback callback, bool requiresAuth)
{
    enqueue (makeRequest (Method::Get, path, std::move (callback), requiresAuth));
}

void ApiClient::post (const juce::String& path, const juce::var& body, ResponseCallback callback, bool requiresAuth)
{
    auto request = makeRequest (Method::Post, path, std::move (callback), requiresAuth);
    // Cloned, so the caller's later changes to its objects do not reach the body that the worker
    // thread sends.
    request.body = body.clone ();
    enqueue (std::move (request));
}

void ApiClient::upload (const juce::String& path, const juce::File& file, ResponseCallback callback)
{
    auto request = makeRequest (Method::Post, path, std::move (callback), true);
    request.uploadFile = file.getFullPathName ();
    enqueue (std::move (request));
}

void ApiClient::download (const juce::String& path, const juce::File& target, ResponseCallback callback)
{
    auto request = makeRequest (Method::Get, path, std::move (callback), true);
    request.downloadTo = target.getFullPathName ();
    enqueue (std::move (request));
}

void ApiClient::enqueue (Request request)
{
    {
        const std::scoped_lock lock (queueLock);
        queue.push_back (std::move (request));
    }
    // Signalled outside the lock, so the woken worker does not block at once on queueLock.
    wakeEvent.signal ();
}

bool ApiClient::hasAccessToken () const
{
    const std::scoped_lock lock (tokenLock);
    return accessToken.isNotEmpty ();
}

void ApiClient::setAccessToken (const juce::String& token)
{
    const std::scoped_lock lock (tokenLock);
    accessToken = token;
}

//==============================================================================
void ApiClient::run ()
{
    while (!stopFlag.load ())
    {
        std::optional<Request> next;
        {
            const std::scoped_lock lock (queueLock);
            if (!queue.empty ())
            {
                // Only the pop happens under the lock. The exchange runs unlocked, so callers can
                // keep queueing meanwhile.
                next.emplace (std::move (queue.front ()));
                queue.pop_front ();
            }
        }

        if (!next)
        {
            // The 500 ms timeout bounds how long the loop goes without re-checking stopFlag.
            wakeEvent.wait (500);
            continue;
        }

        auto response = perform (*next);

        // An exchange cut short by shutdown is no answer: nobody is waiting for it.
        if (stopFlag.load () && response.transportFailed)
            break;

        if (shouldRetry (response, next->attempt))
        {
            // Thread::wait, which the destructor's notify ends early. The retried request goes to
            // the back of the queue, behind anything queued meanwhile, so queue order holds only
            // for first tries.
            wait (retryDelayMs (next->attempt, juce::Random::getSystemRandom ().nextInt (150)));
            next->attempt += 1;
            enqueue (std::move (*next));
            continue;
        }

        deliver (*next, response);
    }
}

void ApiClient::deliver (Request& request, const Response& response)
{
    // skipUnauthorizedHook stops the session check that follows a refresh from starting another
    // refresh on its own 401.
    if (request.requiresAuth && response.statusCode == 401 && !request.skipUnauthorizedHook)
        postHook (onUnauthorized);
    // Maintenance is recognised either by status 423 or by the envelope's error code, whatever the
    // status.
    if (response.statusCode == 423 || response.errorCode == "maintenance_mode")
        postHook (onMaintenance);
    if (request.callback)
        (new ResponseMessage (request.callback, response))->post ();
}

Response ApiClient::perform (Request& request)
{
    t0rv4::HttpRequest http;
    http.address = baseUrl + request.path;
    http.verb = verbText (request.method);
    http.connectionTimeoutMs = connectionTimeoutMs;

    if (request.uploadFile.isNotEmpty ())
    {
        const auto file = Transfers::localFile (request.uploadFile);
        // A missing upload file is answered as a transport failure, so it goes through the normal
        // retries before the callback sees network_error.
        if (!file.existsAsFile ())
            return buildResponse (0, {}, true);
        http.form
            = t0rv4::HttpForm { { { "name", file.getFileName () } }, "project", file, "application/octet-stream" };
    }
    else if (request.method == Method::Post || request.method == Method::Put)
    {
        const auto text = t0rv4::json::toText (request.body, true);
        http.body.append (text.toRawUTF8 (), text.getNumBytesAsUTF8 ());
    }

    juce::String token;
    if (request.requiresAuth)
    {
        {
            const std::scoped_lock lock (tokenLock);
            token = accessToken;
        }
        // A missing token ends the exchange locally with not_authenticated and status 0. That
        // answer is never retried, and deliver does not treat it as a 401.
        if (token.isEmpty ())
            return notAuthenticatedResponse ();
    }
    http.headers = requestHeaders (request, deviceId, clientVersion, token);

    t0rv4::HttpStream stream (std::move (http));
    if (!stream.connect ())
        return buildResponse (0, {}, true);
    const int status = stream.getStatusCode ();

    // Only a 2xx body is written to disk. An error answer falls through and is parsed as a JSON
    // envelope like any other call.
    if (request.downloadTo.isNotEmpty () && status >= 200 && status <= 299)
    {
        const auto target = Transfers::localFile (request.downloadTo);
        // A stored path that yields the default File counts as a failure before anything is
        // written.
        if (target == juce::File ())
            return buildResponse (0, {}, true);
        return performDownload (stream, status, target);
    }

    juce::MemoryBlock body;
    // Bodies are capped at Transfers::maxDocumentBytes. An oversized body keeps its status, so
    // with a 5xx it is retried and with a 2xx it is delivered as malformed.
    switch (stream.readBody (body, Transfers::maxDocumentBytes))
    {
    case t0rv4::HttpStream::BodyRead::tooLarge:
        return malformedResponse (status);
    case t0rv4::HttpStream::BodyRead::brokeOff:
        // Half an answer is no answer: tried again like any transport failure.
        return buildResponse (0, {}, true);
    case t0rv4::HttpStream::BodyRead::complete:
        break;
    }
    const auto text = t0rv4::utf8Text (body);
    // Bytes that are not accepted as UTF-8 text give malformed_response with the real status.
    if (!text.has_value ())
        return malformedResponse (status);
    return buildResponse (status, *text, false);
}

Response ApiClient::performDownload (t0rv4::HttpStream& stream, int status, const juce::File& target)
{
    // Built first, so every failure path returns the same network_error transport failure, which
    // the run loop retries.
    const auto failed = buildResponse (0, {}, true);

    target.getParentDirectory ().createDirectory ();
    const auto work = target.getSiblingFile (target.getFileName () + ".partial");
    // FileOutputStream appends to an existing file, so a leftover partial file from an earlier try
    // is removed first.
    work.deleteFile ();

    bool written = false;
    {
        // Scoped so the stream is closed before replaceFileIn moves the file.
        juce::FileOutputStream out (work, ioBufferSize);
        if (out.openedOk ())
        {
            juce::HeapBlock<char> buffer (ioBufferSize);
            // Set only once the file is open. A failed write or a bad stream status clears it.
            written = true;
            for (;;)
            {
                const auto n = stream.read (buffer.get (), ioBufferSize);
                // Zero or a negative count ends the loop. stream.brokeOff below tells a clean end
                // from a broken one.
                if (n <= 0)
                    break;
                if (!out.write (buffer.get (), (size_t)n))
                {
                    written = false;
                    break;
                }
            }
            out.flush ();
            written = written && out.getStatus ().wasOk ();
        }
    }

    // A body cut off by the server or by a broken connection is no download.
    // Replace the target in one step, so an old file survives every failure.
    if (!written || stream.brokeOff () || !work.replaceFileIn (target))
    {
        work.deleteFile ();
        return failed;
    }
    // A stored download carries the status and an empty body, so buildResponse marks a 2xx as ok
    // with no data.
    return buildResponse (status, {}, false);
}
} // namespace Api
