#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The one HTTP layer of the web client and the transfers. One implementation per
// system: HttpStream_linux.cpp (libcurl), HttpStream_windows.cpp (the framework's
// WinINet stream).
namespace t0rv4
{
/** A multipart form: text fields in order, then one file. */
struct HttpForm
{
    std::vector<std::pair<juce::String, juce::String>> fields;
    juce::String fileField;
    juce::File file; // sent under its own name
    juce::String fileType;
};

/** One request. TLS peers are always verified against the system's certificates. */
struct HttpRequest
{
    juce::String address; // http or https only
    juce::String verb { "GET" };
    juce::String headers; // "Name: value" lines ending in CR LF, sent in this order
    juce::MemoryBlock body; // sent when not empty
    std::optional<HttpForm> form; // sent as multipart/form-data instead of body
    int connectionTimeoutMs = 20000;
    int maxRedirects = 0; // 0: a 3xx answer is the answer
};

/** One HTTP exchange, read as a stream. Blocks the calling thread.
    An exchange ends early when cancel is called from another thread, or when the
    thread or pool job that runs it is asked to stop: within a few milliseconds in any
    phase (name look-up, connection, TLS handshake, waiting, body); only the set-up of
    a TLS connection, which reads the system's certificates, is finished first. */
class HttpStream
{
public:
    explicit HttpStream (HttpRequest);
    ~HttpStream ();

    /** Sends the request and waits for the answer's head. False when no final answer
        came: no connection, time-out, TLS failure, the redirect limit ran out or the
        exchange was cancelled. */
    bool connect ();

    int getStatusCode () const;

    /** The length the answer announces; -1 when it announces none. */
    juce::int64 getTotalLength () const;

    juce::StringPairArray getResponseHeaders () const;

    /** Up to maxBytes of the body; 0 at its end, after a failure or once cancelled. */
    int read (void* buffer, int maxBytes);

    /** After the end of the body: it ended early (a broken connection, fewer bytes than
        announced, or a cancel). */
    bool brokeOff () const;

    /** Ends the exchange from any thread; the stream must still exist. */
    void cancel ();

    enum class BodyRead
    {
        complete,
        tooLarge,
        brokeOff
    };

    /** Reads the rest of the body into block (emptied first), stopping as soon as it
        would pass maxBytes without reading the rest. */
    BodyRead readBody (juce::MemoryBlock& block, juce::int64 maxBytes);

private:
    // Cancels the exchange when the pool job or thread that runs it is asked to stop,
    // so that a shutdown never waits for a time-out.
    class StopWatch : private juce::Thread::Listener
    {
    public:
        explicit StopWatch (HttpStream&);
        ~StopWatch () override;

    private:
        void exitSignalSent () override;

        HttpStream& stream;
        juce::ThreadPoolJob* const job;
        juce::Thread* const thread;
    };

    struct Impl;
    std::unique_ptr<Impl> impl;
    StopWatch stopWatch { *this }; // after impl: it may cancel at once

    JUCE_DECLARE_NON_COPYABLE (HttpStream)
};
} // namespace t0rv4
