/*
 * Turns HTTP outcomes into Api::Response values. A transport failure gives network_error, and an
 * empty body is judged by its status alone. A JSON envelope is ok only when its "ok" member is
 * truthy and the status is 2xx. Error codes and messages come from a status table, then the
 * envelope's own "error" code or message replaces them where present.
 */
#include "web/ApiTypes.h"

#include "platform/Json.h"

namespace Api
{
namespace
{
struct StatusRow
{
    int status;
    const char* code;
    const char* message;
};

// Statuses 500 and above share the server_error row; anything not listed is unknown_error.
constexpr StatusRow statusTable[] = {
    { 401, "unauthorized", "Your session has expired. Please sign in again." },
    { 403, "forbidden", "You don't have permission to do that." },
    { 404, "not_found", "The requested resource was not found." },
    { 409, "version_conflict", "This data was changed elsewhere. Please retry." },
    { 423, "maintenance_mode", "Tessaly Music Group is undergoing maintenance. Please try again shortly." },
    { 429, "rate_limited", "Too many requests. Please wait a moment and try again." },
    { 500, "server_error", "The server encountered an error. Please try again." },
};
// Returned for statuses with no row, including 0 and unlisted 4xx such as 400.
constexpr StatusRow unknownRow { 0, "unknown_error", "Something went wrong." };

constexpr const char* networkErrorCode = "network_error";
constexpr const char* networkErrorMessage = "Could not reach the Tessaly Music Group server.";
constexpr const char* malformedCode = "malformed_response";
constexpr const char* malformedMessage = "The server returned an unexpected response.";
constexpr const char* notAuthenticatedCode = "not_authenticated";
constexpr const char* notAuthenticatedMessage = "No active session.";

const StatusRow& rowFor (int status)
{
    // Example: 503 and 599 both use the 500 row, while 418 matches nothing and gets unknownRow.
    const int key = status >= 500 ? 500 : status;
    for (auto& row : statusTable)
        if (row.status == key)
            return row;
    return unknownRow;
}

bool isSuccess (int status)
{
    return status >= 200 && status <= 299;
}

// A text counts as true when its leading integer is not 0, or when it reads "true" or "yes".
bool isTruthyText (const juce::String& text)
{
    auto p = text.getCharPointer ();
    while (p.isWhitespace ())
        ++p;
    // Example: " -0012" skips the sign and returns true at the digit 1. "0", "+00" and "" find no
    // non-zero digit and fall through to the word check, giving false.
    if (*p == '-' || *p == '+')
        ++p;
    for (; p.isDigit (); ++p)
        if (*p != '0')
            return true;

    const auto trimmed = text.trim ();
    return trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}

juce::String memberText (const juce::var& value)
{
    return value.isVoid () || value.isUndefined () ? juce::String () : value.toString ();
}
} // namespace

juce::String verbText (Method method)
{
    switch (method)
    {
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Delete:
        return "DELETE";
    case Method::Get:
        break;
    }
    // Reached by Get and by any value outside the listed enumerators.
    return "GET";
}

juce::String errorCodeForStatus (int status)
{
    return rowFor (status).code;
}
juce::String errorMessageForStatus (int status)
{
    return rowFor (status).message;
}

bool isTruthy (const juce::var& value)
{
    if (value.isBool ())
        return (bool)value;
    // A number counts when it is non-zero: 0.5 is true, while 0 and -0.0 are false.
    if (value.isInt () || value.isInt64 ())
        return (juce::int64)value != 0;
    if (value.isDouble ())
        return (double)value != 0.0;
    // Any object or array counts as true, even an empty one.
    if (value.isObject () || value.isArray ())
        return true;
    if (value.isString ())
        return isTruthyText (value.toString ());
    // Void, undefined, methods and binary data all count as false.
    return false;
}

Response buildResponse (int status, const juce::String& bodyText, bool transportFailed)
{
    Response response;
    response.statusCode = status;
    response.transportFailed = transportFailed;

    auto useTable = [&]
    {
        response.errorCode = errorCodeForStatus (status);
        response.errorMessage = errorMessageForStatus (status);
    };

    if (transportFailed)
    {
        response.errorCode = networkErrorCode;
        response.errorMessage = networkErrorMessage;
        return response;
    }

    // Example: 204 with no body is ok, and 404 with no body gets not_found with its table message.
    if (bodyText.isEmpty ())
    {
        response.ok = isSuccess (status);
        if (!response.ok)
            useTable ();
        return response;
    }

    juce::var parsed;
    // A scalar such as true or 42 parses but is no envelope, so it is malformed as well.
    if (t0rv4::json::parse (bodyText, parsed).failed () || !(parsed.isObject () || parsed.isArray ()))
        return malformedResponse (status);

    auto* object = parsed.getDynamicObject ();
    if (object == nullptr) // a top-level array: an object without members
    {
        // For status 200 this gives unknown_error, since 200 has no row, and ok stays false.
        useTable ();
        return response;
    }

    // data is copied even when the answer is not ok, so callers can read details sent with an
    // error.
    response.ok = isTruthy (object->getProperty ("ok")) && isSuccess (status);
    response.data = object->getProperty ("data");
    if (response.ok)
        return response;

    // Example: 400 with {"ok":false,"error":{"code":"bad_input"}} gives the code bad_input and the
    // unknown row's message, because only members that are present replace the table text. A
    // member present as null gives empty text.
    useTable ();
    if (auto* error = object->getProperty ("error").getDynamicObject ())
    {
        if (error->hasProperty ("code"))
            response.errorCode = memberText (error->getProperty ("code"));
        if (error->hasProperty ("message"))
            response.errorMessage = memberText (error->getProperty ("message"));
    }
    return response;
}

Response malformedResponse (int status)
{
    Response response;
    response.statusCode = status;
    // Not a transport failure, so the status alone decides whether shouldRetry tries again.
    response.errorCode = malformedCode;
    response.errorMessage = malformedMessage;
    return response;
}

Response notAuthenticatedResponse ()
{
    // Status 0 and no transport failure, so the answer is never retried and never taken for a 401.
    Response response;
    response.errorCode = notAuthenticatedCode;
    response.errorMessage = notAuthenticatedMessage;
    return response;
}
} // namespace Api
