/*
 * Runs each exchange on libcurl's multi interface. The exchange takes this thread's idle multi
 * handle, or a new one, and adds a single easy handle set up from the request. connect and read
 * drive the transfer only while they want bytes. The write callback copies body data straight into
 * the waiting reader's buffer and keeps any excess in a pending vector. Once that vector holds a
 * bound's worth, the transfer pauses until a later read drains it. cancel sets an atomic flag and
 * wakes curl_multi_poll, and drive checks the flag on every turn. On destruction the multi handle
 * goes back to the thread's slot, so its connections can be reused.
 */
#include "web/HttpStream.h"

#include "platform/BoundedRead.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>

// libcurl's multi interface, waited on with curl_multi_poll: a cancel wakes the wait
// at once, and nothing ever sleeps for a fixed time.
namespace t0rv4
{
namespace
{
// libcurl hands over at most this much at a time: the transfers' own chunk size, so a
// read mostly takes one delivery whole, straight into the reader's buffer.
constexpr long receiveBufferBytes = 512 * 1024;

// What the write callback may hold beyond the reader's buffer before the transfer pauses.
constexpr size_t maxPendingBytes = 1024 * 1024;

// Below this many bytes a second for as long as the connection time-out, an exchange has stalled.
constexpr long stalledBytesPerSecond = 100;

// The static local makes curl_global_init run once per process. If it failed, every later call
// returns null and valid() stays false.
CURLM* createMulti ()
{
    static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
    return initialised == CURLE_OK ? curl_multi_init () : nullptr;
}

/** One multi handle per thread, kept between exchanges: it holds the connections
    that the next exchange of the thread reuses. */
struct MultiHandle
{
    CURLM* const multi;
    MultiHandle ()
        : multi (createMulti ())
    {
    }
    ~MultiHandle ()
    {
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }
};

// The slot holds at most one idle handle per thread. An exchange takes it, and its Impl destructor
// puts its own handle back. When two exchanges on one thread are destroyed in turn, the later
// one's handle replaces the one stored before.
thread_local std::unique_ptr<MultiHandle> idleMulti;

std::unique_ptr<MultiHandle> takeMulti ()
{
    if (idleMulti != nullptr)
        return std::move (idleMulti);
    return std::make_unique<MultiHandle> ();
}

// Every result in the list is evaluated before the call, so all options are tried. The function
// answers true only when each of them returned CURLE_OK.
bool allSet (std::initializer_list<CURLcode> results)
{
    for (auto r : results)
        if (r != CURLE_OK)
            return false;
    return true;
}
} // namespace

struct HttpStream::Impl
{
    // Members start in declaration order. owner is never null, but multi and easy may be, and
    // valid() checks both before use.
    explicit Impl (HttpRequest r)
        : request (std::move (r))
        , owner (takeMulti ())
        , multi (owner->multi)
        , easy (curl_easy_init ())
    {
    }

    // The easy handle leaves the multi handle first. The mime form and header list are freed only
    // after the easy handle, which points at them.
    ~Impl ()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (mime != nullptr)
            curl_mime_free (mime);
        if (headerList != nullptr)
            curl_slist_free_all (headerList);
        // Only a usable multi handle goes back to the thread's slot.
        if (multi != nullptr)
            idleMulti = std::move (owner);
    }

    bool valid () const { return multi != nullptr && easy != nullptr; }

    // The header list, the body and this Impl are handed to curl by pointer. They live in Impl, so
    // they outlast the easy handle.
    bool setOptions ()
    {
        for (auto& line : juce::StringArray::fromLines (request.headers))
            if (line.isNotEmpty ())
                headerList = curl_slist_append (headerList, line.toRawUTF8 ());
        // Bodies go out at once, without waiting for a "100 Continue".
        headerList = curl_slist_append (headerList, "Expect:");

        // The time-out is rounded up to whole seconds: 20000 ms gives 20 and 1500 ms gives 2. This
        // is how long the transfer may stay below 100 bytes a second.
        const auto timeoutSeconds = (long)(request.connectionTimeoutMs + 999) / 1000;
        // What starts encrypted stays so: no redirect from https to plain http.
        const auto redirectProtocols = request.address.startsWithIgnoreCase ("https:") ? "https" : "http,https";
        const bool ok = allSet ({
            curl_easy_setopt (easy, CURLOPT_URL, request.address.toRawUTF8 ()),
            curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https"),
            curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols),
            curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L),
            curl_easy_setopt (easy, CURLOPT_USERAGENT, (juce::String ("curl/") + LIBCURL_VERSION).toRawUTF8 ()),
            curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L),
            curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long)request.maxRedirects),
            curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long)request.connectionTimeoutMs),
            curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, stalledBytesPerSecond),
            curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds),
            curl_easy_setopt (easy, CURLOPT_BUFFERSIZE, receiveBufferBytes),
            curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList),
            curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Impl::writeCallback),
            curl_easy_setopt (easy, CURLOPT_WRITEDATA, this),
            curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Impl::headerCallback),
            curl_easy_setopt (easy, CURLOPT_HEADERDATA, this),
        });
        if (!ok)
            return false;

        // A form takes precedence; the raw body is used only when there is no form.
        const bool sendsBody = request.form.has_value () || !request.body.isEmpty ();
        if (request.form.has_value ())
        {
            if (!setForm (*request.form))
                return false;
        }
        else if (sendsBody
            && !allSet ({ curl_easy_setopt (easy, CURLOPT_POSTFIELDS, request.body.getData ()),
                curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.body.getSize ()) }))
        {
            return false;
        }
        // A verb other than the one the body implies is named outright.
        return request.verb == (sendsBody ? "POST" : "GET")
            || curl_easy_setopt (easy, CURLOPT_CUSTOMREQUEST, request.verb.toRawUTF8 ()) == CURLE_OK;
    }

    // The text fields become parts in their given order. The file part comes last and names the
    // file on disk, which curl reads while the request is sent. mime is freed in the destructor,
    // even after a failure here.
    bool setForm (const HttpForm& form)
    {
        mime = curl_mime_init (easy);
        if (mime == nullptr)
            return false;
        for (auto& [name, value] : form.fields)
        {
            auto* part = curl_mime_addpart (mime);
            if (part == nullptr || curl_mime_name (part, name.toRawUTF8 ()) != CURLE_OK
                || curl_mime_data (part, value.toRawUTF8 (), CURL_ZERO_TERMINATED) != CURLE_OK)
                return false;
        }
        auto* part = curl_mime_addpart (mime);
        return part != nullptr && curl_mime_name (part, form.fileField.toRawUTF8 ()) == CURLE_OK
            && curl_mime_filedata (part, form.file.getFullPathName ().toRawUTF8 ()) == CURLE_OK
            && curl_mime_filename (part, form.file.getFileName ().toRawUTF8 ()) == CURLE_OK
            && curl_mime_type (part, form.fileType.toRawUTF8 ()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MIMEPOST, mime) == CURLE_OK;
    }

    // Runs the transfer until body bytes arrived, it ended or it was cancelled.
    void drive ()
    {
        // arrived is cleared so that only bytes that come during this call end the loop.
        arrived = false;
        while (!finished && !arrived)
        {
            if (cancelled.load ())
            {
                // Ending with an abort code makes brokeOff report the cut, and no further turns
                // run.
                finish (CURLE_ABORTED_BY_CALLBACK);
                return;
            }
            // take sets paused only when pending is full, and read calls drive only once pending
            // is empty. That makes this the point to resume. Resuming may deliver the held data
            // within the call, so arrived is checked at once.
            if (paused)
            {
                paused = false;
                curl_easy_pause (easy, CURLPAUSE_CONT);
                if (arrived)
                    return;
            }

            int running = 0;
            if (curl_multi_perform (multi, &running) != CURLM_OK)
            {
                finish (CURLE_RECV_ERROR);
                return;
            }
            int queued = 0;
            // Messages for other easy handles on a shared multi handle are read and ignored.
            while (auto* message = curl_multi_info_read (multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    finish (message->data.result);

            // A paused transfer delivers nothing until it is resumed, so waiting here would not
            // help.
            if (finished || arrived || paused)
                return;
            // The wait lasts at most one second. Socket activity or curl_multi_wakeup from cancel
            // end it sooner, and the loop then checks the flag again.
            curl_multi_poll (multi, nullptr, 0, 1000, nullptr);
        }
    }

    void finish (CURLcode code)
    {
        finished = true;
        result = code;
    }

    // For example, with 100 bytes of room and a 300-byte delivery, 100 bytes go to the reader and
    // 200 are kept in pending.
    size_t take (char* data, size_t size)
    {
        // Straight into the reader's buffer when one is waiting; the rest is kept.
        size_t used = 0;
        if (target != nullptr && targetRoom > 0)
        {
            used = juce::jmin (size, targetRoom);
            std::memcpy (target, data, used);
            target += used;
            targetRoom -= used;
            targetFilled += used;
            arrived = true;
        }
        else if (pending.size () - pendingStart >= maxPendingBytes)
        {
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (used < size)
        {
            pending.insert (pending.end (), data + used, data + size);
            arrived = true;
        }
        return size;
    }

    static size_t writeCallback (char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Impl*> (user)->take (data, size * count);
    }

    // The header list is cleared at each status line, so only the final answer of a redirect chain
    // stays. The blank line that ends a head is skipped. The full size is returned, because
    // anything else would make curl fail the transfer.
    static size_t headerCallback (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        // A header line that is not UTF-8 is passed over, never made into text.
        const auto line = utf8Text (data, size * count).value_or (juce::String ()).trimEnd ();
        // Each answer of a redirect chain starts over with its status line.
        if (line.startsWithIgnoreCase ("HTTP/") && !line.containsChar (':'))
            self.responseHeaders.clear ();
        else if (line.isNotEmpty ())
            self.responseHeaders.add (line);
        return size * count;
    }

    int readPending (char* buffer, int maxBytes)
    {
        const auto n = juce::jmin ((size_t)maxBytes, pending.size () - pendingStart);
        if (n > 0) // an empty vector may have no data at all
            std::memcpy (buffer, pending.data () + pendingStart, n);
        pendingStart += n;
        // A partial drain only moves pendingStart forward. The vector is emptied once every kept
        // byte has been handed over.
        if (pendingStart == pending.size ())
        {
            pending.clear ();
            pendingStart = 0;
        }
        return (int)n;
    }

    HttpRequest request;
    std::unique_ptr<MultiHandle> owner;
    CURLM* const multi;
    CURL* const easy;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    bool added = false;

    std::atomic<bool> cancelled { false };
    bool finished = false;
    bool arrived = false;
    bool paused = false;
    CURLcode result = CURLE_OK;

    int statusCode = 0;
    // -1 until connect reads a length from curl.
    juce::int64 totalLength = -1;
    // Bytes handed to the reader; brokeOff compares them with totalLength.
    juce::int64 received = 0;
    juce::StringArray responseHeaders;

    std::vector<char> pending;
    size_t pendingStart = 0;
    // These are set only while read drives the transfer, so take copies into the caller's buffer.
    char* target = nullptr;
    size_t targetRoom = 0;
    size_t targetFilled = 0;
};

HttpStream::HttpStream (HttpRequest request)
    : impl (std::make_unique<Impl> (std::move (request)))
{
}

HttpStream::~HttpStream () = default;

bool HttpStream::connect ()
{
    auto& i = *impl;
    if (!i.valid () || i.cancelled.load () || !i.setOptions ())
        return false;
    if (curl_multi_add_handle (i.multi, i.easy) != CURLM_OK)
        return false;
    i.added = true;

    // drive returns when the first body bytes arrive, the transfer ends, or it is cancelled. By
    // then the answer's head has been read.
    i.drive ();
    long status = 0;
    curl_easy_getinfo (i.easy, CURLINFO_RESPONSE_CODE, &status);
    i.statusCode = (int)status;
    curl_off_t length = -1;
    if (curl_easy_getinfo (i.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        i.totalLength = length;

    // A failure before any answer, or a redirect chain longer than allowed, is no answer.
    if (i.cancelled.load () || i.statusCode <= 0 || i.result == CURLE_TOO_MANY_REDIRECTS)
        return false;
    return true;
}

int HttpStream::getStatusCode () const
{
    return impl->statusCode;
}

juce::int64 HttpStream::getTotalLength () const
{
    return impl->totalLength;
}

juce::StringPairArray HttpStream::getResponseHeaders () const
{
    juce::StringPairArray headers;
    for (auto& line : impl->responseHeaders)
    {
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim ();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim ();
        // The keys are compared without regard to case, so repeated names are joined. For example,
        // "Vary: a" and "vary: b" give "a,b".
        const auto previous = headers[name];
        headers.set (name, previous.isEmpty () ? value : previous + "," + value);
    }
    return headers;
}

int HttpStream::read (void* buffer, int maxBytes)
{
    auto& i = *impl;
    if (maxBytes <= 0 || !i.added || i.cancelled.load ())
        return 0;

    // Kept bytes are served first. The transfer is driven only when none are left and it has not
    // finished.
    int n = i.readPending (static_cast<char*> (buffer), maxBytes);
    if (n == 0 && !i.finished)
    {
        i.target = static_cast<char*> (buffer);
        i.targetRoom = (size_t)maxBytes;
        i.targetFilled = 0;
        i.drive ();
        n = (int)i.targetFilled;
        i.target = nullptr;
        i.targetRoom = 0;
        // When nothing went straight into the buffer, the bytes that drive left in pending are
        // served. If there are none, 0 marks the end.
        if (n == 0)
            n = i.readPending (static_cast<char*> (buffer), maxBytes);
    }
    i.received += n;
    return n;
}

bool HttpStream::brokeOff () const
{
    const auto& i = *impl;
    // For example, with 1000 bytes announced and 800 received when the body ended, this answers
    // true.
    return i.cancelled.load () || i.result != CURLE_OK || (i.totalLength >= 0 && i.received < i.totalLength);
}

void HttpStream::cancel ()
{
    impl->cancelled.store (true);
    // curl_multi_wakeup makes a curl_multi_poll in the reading thread return at once.
    curl_multi_wakeup (impl->multi);
}
} // namespace t0rv4
