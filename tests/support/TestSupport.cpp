/*
 * Provides the test helpers that work the same on every system: source and program locations,
 * self-deleting temporary folders, the local web server and message-loop pumping. LocalServer
 * starts the Python server as a BackgroundProcess logging into its own TempFolder, reads the
 * chosen port from that log, and talks to the server's control endpoints through exchange().
 * exchange() sends JSON over HttpStream and parses the reply. pumpUntil and pump keep the JUCE
 * message loop turning while a test waits.
 */
#include "tests/support/TestSupport.h"
#include "web/HttpStream.h"

#include <gtest/gtest.h>

// The system-independent helpers; running processes and the unprivileged rerun
// live in TestSupport_posix.cpp and TestSupport_windows.cpp.
namespace t0rv4::test
{
juce::File sourceFolder() { return juce::File (TQ_SOURCE_DIR); }

juce::File programFile()
{
    // A rerun as another user works on a copy of the program it can read.
    const auto copied = juce::SystemStats::getEnvironmentVariable ("TQ_TEST_PROGRAM", {});
    // TQ_TEST_PROGRAM, set by rerunAsUnprivilegedUser, takes precedence over the built path.
    return juce::File (copied.isNotEmpty() ? copied : juce::String (TQ_PROGRAM_PATH));
}

TempFolder::TempFolder()
{
    // A random 64-bit hex suffix, with getNonexistentChildFile as a further guard, keeps
    // concurrent test processes out of each other's folders.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tq-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

LocalServer::LocalServer (int port)
{
    // state is declared before process, so it is built first and the log folder exists before the
    // server starts.
    const auto log = state.child ("server.log");
    process = std::make_unique<BackgroundProcess> (
        juce::StringArray { "python3", "-u", sourceFolder().getChildFile ("tests/server/tqserver.py").getFullPathName(),
                            "--port", juce::String (port), "--state", state.child ("state").getFullPathName() },
        Environment {}, log);

    // The server prints "READY <port>" once it listens.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Polls the log every 20 ms for up to 20 seconds and stops early if the server exits. With
    // port 0 the server picks the port, which is known only from its line: "READY 41873" sets
    // serverPort to 41873.
    while (serverPort == 0 && process->isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        for (auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.startsWith ("READY "))
                serverPort = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        juce::Thread::sleep (20);
    }
    // A failed start is reported as a test failure, not thrown, and serverPort stays 0.
    if (serverPort == 0)
        ADD_FAILURE() << "The local web server did not start:\n" << log.loadFileAsString();
}

// Members are destroyed in reverse order, so the server process is stopped before its state folder
// is deleted.
LocalServer::~LocalServer() = default;

juce::String LocalServer::baseUrl() const { return "http://127.0.0.1:" + juce::String (serverPort); }
juce::String LocalServer::apiBase() const { return baseUrl() + "/api/v1/index.php"; }

namespace
{
// With a body, the request becomes a JSON POST; with a null body, the request's default verb and
// headers are kept. A failed connection, or a body that is incomplete or over 64 MiB, gives a void
// var.
juce::var exchange (const juce::String& address, const juce::String* postBody)
{
    HttpRequest request;
    request.address = address;
    request.connectionTimeoutMs = 10000;
    if (postBody != nullptr)
    {
        request.verb = "POST";
        request.headers = "Content-Type: application/json\r\n";
        request.body.append (postBody->toRawUTF8(), postBody->getNumBytesAsUTF8());
    }
    HttpStream stream (std::move (request));
    juce::MemoryBlock answer;
    if (! stream.connect() || stream.readBody (answer, 64 * 1024 * 1024) != HttpStream::BodyRead::complete)
        return {};
    return juce::JSON::parse (answer.toString());
}
} // namespace

juce::var LocalServer::control (const juce::var& switches) const
{
    const auto body = juce::JSON::toString (switches, true);
    return exchange (baseUrl() + "/__control", &body);
}

void LocalServer::reset() const
{
    const juce::String body ("{}");
    // The reply is not checked.
    exchange (baseUrl() + "/__control/reset", &body);
}

juce::var LocalServer::requests() const
{
    return exchange (baseUrl() + "/__control/requests", nullptr);
}

// The condition is tested before each 5 ms slice of the message loop, so a condition that is
// already true returns at once without pumping. The wait can run past the limit by up to one
// slice.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace t0rv4::test
