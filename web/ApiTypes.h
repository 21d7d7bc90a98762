#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The records of the JSON web API: one queued call, its answer, and how an HTTP
// result becomes that answer.
namespace Api
{
/** Request verb; any value outside the list is sent as GET. */
enum class Method
{
    Get = 0,
    Post = 1,
    Put = 2,
    Delete = 3
};

/** The verb text sent for a method. */
juce::String verbText (Method);

/** The outcome of one request, always handed to its callback on the message thread. */
struct Response
{
    bool ok = false;
    int statusCode = 0; // 0 when no HTTP answer was received
    bool transportFailed = false; // no answer, or a download that could not be stored
    juce::var data; // the answer's "data" member
    juce::String errorCode; // empty when ok
    juce::String errorMessage; // a sentence for the user; empty when ok
};

using ResponseCallback = std::function<void (Response)>;

/** One queued web API call. Moved through the queue, never copied. */
struct Request
{
    Method method = Method::Get;
    juce::String path; // appended unchanged to the base address
    juce::var body; // sent only with POST and PUT
    bool requiresAuth = false;
    ResponseCallback callback; // may be empty: the answer is then dropped
    int attempt = 0; // tries already made before this one
    juce::String uploadFile; // absolute path: multipart upload of that file
    juce::String downloadTo; // absolute path: a successful body is written there
    // A 401 to this request does not start a token refresh; set by the sign-in
    // service for the session check that follows a refresh.
    bool skipUnauthorizedHook = false;

    Request () = default;
    Request (Request&&) = default;
    Request& operator= (Request&&) = default;
    Request (const Request&) = delete;
    Request& operator= (const Request&) = delete;
};

/** Turns an HTTP result (or a failure to get one) into a Response. Never fails. */
Response buildResponse (int status, const juce::String& bodyText, bool transportFailed);

juce::String errorCodeForStatus (int status);
juce::String errorMessageForStatus (int status);

/** Whether the envelope's "ok" member counts as true. */
bool isTruthy (const juce::var& value);

/** The answer for a body that is neither a JSON object nor a JSON array, or too large to read. */
Response malformedResponse (int status);

/** The local answer for a request that needs a token while none is held. */
Response notAuthenticatedResponse ();
} // namespace Api
