/*
 * Wraps the framework's WebInputStream in the common interface. The request becomes a URL carrying
 * parameters and a file upload, or POST data. Headers, verb, time-out and redirect count are set
 * on the stream. Status, length, headers and body come straight from the stream. A cancel flag and
 * a received count are added for brokeOff and cancel.
 */
#include "web/HttpStream.h"

#include <atomic>

// The framework's WinINet stream behind the common interface.
namespace t0rv4
{
namespace
{
juce::URL urlFor (const HttpRequest& request)
{
    auto url = juce::URL::createWithoutParsing (request.address);
    if (request.form.has_value ())
    {
        // The form's text fields become URL parameters, which the framework sends together with
        // the attached file.
        for (auto& [name, value] : request.form->fields)
            url = url.withParameter (name, value);
        return url.withFileToUpload (request.form->fileField, request.form->file, request.form->fileType);
    }
    if (!request.body.isEmpty ())
        return url.withPOSTData (request.body);
    return url;
}

// WinINet follows 301, 302, 303 and 307 itself; once the limit runs out it hands back
// the redirect as if it were the final answer.
bool redirectLimitReached (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307;
}
} // namespace

struct HttpStream::Impl
{
    explicit Impl (const HttpRequest& request)
        : stream (urlFor (request), request.form.has_value () || !request.body.isEmpty ())
        , maxRedirects (request.maxRedirects)
    {
        stream.withExtraHeaders (request.headers)
            .withCustomRequestCommand (request.verb)
            .withConnectionTimeout (request.connectionTimeoutMs)
            .withNumRedirectsToFollow (request.maxRedirects);
    }

    juce::WebInputStream stream;
    const int maxRedirects;
    std::atomic<bool> cancelled { false };
    juce::int64 received = 0;
};

HttpStream::HttpStream (HttpRequest request)
    : impl (std::make_unique<Impl> (request))
{
}

HttpStream::~HttpStream () = default;

bool HttpStream::connect ()
{
    auto& i = *impl;
    if (i.cancelled.load () || !i.stream.connect (nullptr))
        return false;
    const auto status = i.stream.getStatusCode ();
    // A 3xx that the stream reports as an error counts as no answer.
    if (i.cancelled.load () || status <= 0 || (i.stream.isError () && status >= 300 && status <= 399))
        return false;
    // For example, with maxRedirects 3, a final 302 means the limit ran out, so connect answers
    // false. With 0 redirects allowed, a 3xx is the answer.
    return !(i.maxRedirects > 0 && redirectLimitReached (status));
}

int HttpStream::getStatusCode () const
{
    return impl->stream.getStatusCode ();
}

juce::int64 HttpStream::getTotalLength () const
{
    return impl->stream.getTotalLength ();
}

juce::StringPairArray HttpStream::getResponseHeaders () const
{
    return impl->stream.getResponseHeaders ();
}

int HttpStream::read (void* buffer, int maxBytes)
{
    if (impl->cancelled.load ())
        return 0;
    // A negative result from the stream is read as 0, the end of the body.
    const auto n = juce::jmax (0, impl->stream.read (buffer, maxBytes));
    impl->received += n;
    return n;
}

bool HttpStream::brokeOff () const
{
    auto& i = *impl;
    const auto total = i.stream.getTotalLength ();
    return i.cancelled.load () || i.stream.isError () || (total >= 0 && i.received < total);
}

void HttpStream::cancel ()
{
    impl->cancelled.store (true);
    // The flag stops later reads; the stream's own cancel ends a call that is blocking.
    impl->stream.cancel ();
}
} // namespace t0rv4
