#pragma once

#include "web/ApiTypes.h"
#include "web/HttpStream.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace Api
{
/** The identity text of this computer: the framework's unique device identifier,
    else the physical host name followed by the user name. */
juce::String machineIdentity ();

/** SHA-256 of the machine identity's UTF-8 bytes, as 64 lowercase hex digits. */
juce::String makeDeviceId ();

/** Wait before the next try of a request that has been tried attempt + 1 times;
    jitter is 0 to 149 ms. */
int retryDelayMs (int attempt, int jitter);

/** Whether a request's answer is tried again: transport failures, 429 and 5xx,
    while fewer than five tries have been made. */
bool shouldRetry (const Response&, int attempt);

/** The request header lines, in the order the web API expects them. */
juce::String requestHeaders (
    const Request&, const juce::String& deviceId, const juce::String& clientVersion, const juce::String& accessToken);

/** Carries every exchange with the JSON web API. Requests run one at a time on the
    client's own thread in the order they were queued; every answer is posted with its
    callback to the message thread. Callbacks and hooks must guard their owner
    themselves (weak references): the client never checks whether it still exists. */
class ApiClient : public juce::Thread
{
public:
    /** Starts the worker at once. baseAddress is the API base, e.g. the server
        followed by "/api/v1/index.php"; one trailing "/" is removed. */
    explicit ApiClient (const juce::String& baseAddress);

    /** Cancels the exchange in flight (asking the worker to stop ends it), waits for
        the worker (never kills it) and drops the requests still queued without calling them. */
    ~ApiClient () override;

    // Set once by the sign-in service before the first request; run on the message thread.
    std::function<void ()> onUnauthorized;
    std::function<void ()> onMaintenance;

    void get (const juce::String& path, ResponseCallback callback, bool requiresAuth);
    void post (const juce::String& path, const juce::var& body, ResponseCallback callback, bool requiresAuth);
    void upload (const juce::String& path, const juce::File& file, ResponseCallback callback);
    void download (const juce::String& path, const juce::File& target, ResponseCallback callback);
    void enqueue (Request request);

    bool hasAccessToken () const;
    void setAccessToken (const juce::String& token);

    const juce::String& getBaseUrl () const noexcept { return baseUrl; }
    const juce::String& getDeviceId () const noexcept { return deviceId; }

    /** One synchronous exchange; called on the worker thread. */
    Response perform (Request& request);

private:
    void run () override;
    void deliver (Request& request, const Response& response);
    Response performDownload (t0rv4::HttpStream& stream, int status, const juce::File& target);

    const juce::String baseUrl;
    const juce::String deviceId;
    const juce::String clientVersion;

    mutable std::mutex tokenLock;
    juce::String accessToken;

    std::mutex queueLock;
    std::deque<Request> queue;
    juce::WaitableEvent wakeEvent;
    std::atomic<bool> stopFlag { false };

    JUCE_DECLARE_NON_COPYABLE (ApiClient)
};
} // namespace Api
