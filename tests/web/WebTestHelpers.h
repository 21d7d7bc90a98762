#pragma once

#include "tests/support/TestSupport.h"
#include "web/ApiClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Readable failure messages for the framework's texts.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)
{
    *os << '"' << text.toStdString () << '"';
}
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{ ";
    for (auto& t : texts)
        *os << '"' << t.toStdString () << "\" ";
    *os << "}";
}
} // namespace juce

// Shared pieces of the web tests: JSON literals, the server's request log and a
// recorder that keeps answers and hook calls in the order they ran.
namespace t0rv4::test::web
{
inline const juce::String demoEmail { "demo@tessaly.test" };
inline const juce::String demoPassword { "quillon-demo" };

inline juce::var json (const juce::String& text)
{
    juce::var value;
    const auto result = juce::JSON::parse (text, value);
    EXPECT_TRUE (result.wasOk ()) << text << ": " << result.getErrorMessage ();
    return value;
}

/** The requests the server saw below the API base (paths without the base). */
inline std::vector<juce::var> apiRequests (const LocalServer& server)
{
    std::vector<juce::var> found;
    const auto data = server.requests ()["data"]["requests"];
    if (auto* list = data.getArray ())
        for (auto& entry : *list)
            found.push_back (entry);
    return found;
}

inline juce::StringArray requestPaths (const LocalServer& server)
{
    juce::StringArray paths;
    for (auto& entry : apiRequests (server))
        paths.add (entry["path"].toString ().replace ("/api/v1/index.php", ""));
    return paths;
}

inline int countRequests (const LocalServer& server, const juce::String& path)
{
    int count = 0;
    for (auto& p : requestPaths (server))
        count += p == path ? 1 : 0;
    return count;
}

/** Keeps every answer and every hook call in the order they arrived. */
struct Recorder
{
    std::vector<std::pair<juce::String, Api::Response>> answers;
    juce::StringArray events;

    Api::ResponseCallback as (const juce::String& name)
    {
        return [this, name] (Api::Response r)
        {
            events.add (name);
            answers.emplace_back (name, std::move (r));
        };
    }

    void hookUp (Api::ApiClient& client)
    {
        client.onUnauthorized = [this] { events.add ("unauthorized-hook"); };
        client.onMaintenance = [this] { events.add ("maintenance-hook"); };
    }

    bool waitFor (size_t count, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return answers.size () >= count; }, timeoutMs);
    }

    const Api::Response& last () const { return answers.back ().second; }
};

/** Signs the demo user in through the client and hands it the access token. */
inline juce::String signInDemo (Api::ApiClient& client)
{
    Recorder recorder;
    client.post ("/auth/login",
        json (R"({"email": ")" + demoEmail + R"(", "password": ")" + demoPassword
            + R"(", "deviceId": "x", "deviceName": "y"})"),
        recorder.as ("login"), false);
    EXPECT_TRUE (recorder.waitFor (1));
    if (recorder.answers.empty ())
        return {};
    const auto token = recorder.last ().data["accessToken"].toString ();
    client.setAccessToken (token);
    return token;
}

/** A small valid project file. */
inline void writeProjectFile (const juce::File& file, int size = 64)
{
    juce::MemoryOutputStream out;
    out.write ("FLhd", 4);
    out.writeInt (6);
    out.writeShort (0);
    out.writeShort (16);
    out.writeShort (96);
    out.write ("FLdt", 4);
    while ((int)out.getDataSize () < size)
        out.writeByte ((char)(out.getDataSize () % 251));
    file.getParentDirectory ().createDirectory ();
    file.replaceWithData (out.getData (), out.getDataSize ());
}

/** A port on which nothing listens. */
inline int closedPort ()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const int port = socket.getBoundPort ();
    socket.close ();
    return port;
}
} // namespace t0rv4::test::web
