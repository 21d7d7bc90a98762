/*
 * Pins how Api::buildResponse turns a status, a body text and a transport flag into a response:
 * whether it is ok, its error code and message, and the data it keeps. Table-driven cases cover
 * the JSON envelope, bodies that are empty, not JSON or not objects, the truthiness of the ok
 * member, the status-to-code table and the method names.
 */
#include "web/ApiTypes.h"

#include <gtest/gtest.h>

namespace
{
// One expected outcome per row; code and message are compared as exact strings, so an empty string
// means none.
struct Case
{
    const char* what;
    int status;
    const char* body;
    bool transportFailed;
    bool ok;
    const char* code;
    const char* message;
};

TEST (ApiResponse, EnvelopesBecomeResponses)
{
    // Ok needs a truthy ok member and a non-error status, so 500 fails even with ok true. An error
    // object's code and message are taken as given, even when empty, with a number turned into
    // text and null into an empty string; a missing message is filled from the status, as 409 does
    // for stale. A body that is not JSON gives malformed_response whatever the status, an empty
    // body falls back to the status table, and a transport failure overrides the body.
    const Case cases[] = {
        { "ok object", 200, R"({"ok": true, "data": {"a": 1}})", false, true, "", "" },
        { "data without ok", 200, R"({"data": {"a": 1}})", false, false, "unknown_error", "Something went wrong." },
        { "ok true but 500", 500, R"({"ok": true, "data": {}})", false, false, "server_error",
            "The server encountered an error. Please try again." },
        { "error with code only", 409, R"({"ok": false, "error": {"code": "stale"}})", false, false, "stale",
            "This data was changed elsewhere. Please retry." },
        { "error with empty message", 400, R"({"ok": false, "error": {"code": "bad", "message": ""}})", false, false,
            "bad", "" },
        { "error members null and number", 403, R"({"ok": false, "error": {"code": null, "message": 42}})", false,
            false, "", "42" },
        { "error not an object", 404, R"({"ok": false, "error": "nope"})", false, false, "not_found",
            "The requested resource was not found." },
        { "403 empty body", 403, "", false, false, "forbidden", "You don't have permission to do that." },
        { "204 empty body", 204, "", false, true, "", "" },
        { "html page", 200, "<html><body>hi</body></html>", false, false, "malformed_response",
            "The server returned an unexpected response." },
        { "top-level array", 200, "[1, 2]", false, false, "unknown_error", "Something went wrong." },
        { "plain text 503", 503, "Service Unavailable", false, false, "malformed_response",
            "The server returned an unexpected response." },
        { "json number", 200, "5", false, false, "malformed_response", "The server returned an unexpected response." },
        { "transport failure ignores body", 0, R"({"ok": true})", true, false, "network_error",
            "Could not reach the Tessaly Music Group server." },
        { "401 empty", 401, "", false, false, "unauthorized", "Your session has expired. Please sign in again." },
        { "423 empty", 423, "", false, false, "maintenance_mode",
            "Tessaly Music Group is undergoing maintenance. Please try again shortly." },
        { "429 empty", 429, "", false, false, "rate_limited",
            "Too many requests. Please wait a moment and try again." },
        { "599 empty", 599, "", false, false, "server_error", "The server encountered an error. Please try again." },
        { "302 empty", 302, "", false, false, "unknown_error", "Something went wrong." },
        { "status 0 empty", 0, "", false, false, "unknown_error", "Something went wrong." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = Api::buildResponse (c.status, c.body, c.transportFailed);
        EXPECT_EQ (r.ok, c.ok);
        EXPECT_EQ (r.statusCode, c.status);
        EXPECT_EQ (r.transportFailed, c.transportFailed);
        EXPECT_EQ (r.errorCode, juce::String (c.code));
        EXPECT_EQ (r.errorMessage, juce::String (c.message));
    }
}

TEST (ApiResponse, DataIsKeptWhetherOrNotOk)
{
    // data is kept whether or not ok holds, even when it is an array, and is void when absent.
    const auto good = Api::buildResponse (200, R"({"ok": true, "data": {"url": "u"}})", false);
    EXPECT_EQ (good.data["url"].toString (), "u");

    const auto refused = Api::buildResponse (400, R"({"ok": false, "data": [1, 2, 3], "error": {}})", false);
    ASSERT_TRUE (refused.data.isArray ());
    EXPECT_EQ (refused.data.size (), 3);
    EXPECT_EQ (refused.errorCode, "unknown_error");

    EXPECT_TRUE (Api::buildResponse (200, R"({"ok": true})", false).data.isVoid ());
}

TEST (ApiResponse, WhatCountsAsOk)
{
    // Numbers count when non-zero, objects and arrays always count, and null never does; strings
    // count when they start with a non-zero integer or trim to true or yes in any case, matching
    // juce::var's own rule.
    const std::pair<const char*, bool> cases[] = {
        { "true", true },
        { "false", false },
        { "1", true },
        { "0", false },
        { "-2", true },
        { "0.5", true },
        { "0.0", false },
        { "{}", true },
        { "[]", true },
        { "null", false },
        { "\"yes\"", true },
        { "\" TRUE \"", true },
        { "\"no\"", false },
        { "\"0\"", false },
        { "\"12abc\"", true },
        { "\"000\"", false },
        { "\"\"", false },
        { "\"false\"", false },
    };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        const auto body = juce::String (R"({"ok": )") + value + "}";
        EXPECT_EQ (Api::buildResponse (200, body, false).ok, expected);
    }

    // With no ok member the response is not ok, even on 200.
    EXPECT_FALSE (Api::buildResponse (200, R"({"data": 1})", false).ok);
}

TEST (ApiResponse, StatusTable)
{
    // Only the listed statuses have codes of their own; every status from 500 up, even 1000, is
    // server_error, and anything else, including 200 and 0, is unknown_error.
    const std::tuple<int, const char*> cases[] = {
        { 401, "unauthorized" },
        { 403, "forbidden" },
        { 404, "not_found" },
        { 409, "version_conflict" },
        { 423, "maintenance_mode" },
        { 429, "rate_limited" },
        { 500, "server_error" },
        { 503, "server_error" },
        { 1000, "server_error" },
        { 0, "unknown_error" },
        { 100, "unknown_error" },
        { 200, "unknown_error" },
        { 400, "unknown_error" },
        { 402, "unknown_error" },
        { 422, "unknown_error" },
        { 424, "unknown_error" },
        { 430, "unknown_error" },
        { 499, "unknown_error" },
    };
    for (const auto& [status, code] : cases)
        EXPECT_EQ (Api::errorCodeForStatus (status), juce::String (code)) << status;
}

TEST (ApiResponse, VerbTexts)
{
    EXPECT_EQ (Api::verbText (Api::Method::Get), "GET");
    EXPECT_EQ (Api::verbText (Api::Method::Post), "POST");
    EXPECT_EQ (Api::verbText (Api::Method::Put), "PUT");
    EXPECT_EQ (Api::verbText (Api::Method::Delete), "DELETE");
    // A value outside the enum falls back to GET.
    EXPECT_EQ (Api::verbText (static_cast<Api::Method> (7)), "GET");
}
} // namespace
