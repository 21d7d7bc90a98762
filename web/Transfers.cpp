#include "web/Transfers.h"

#include "platform/BoundedRead.h"
#include "platform/FileChecks.h"
#include "web/HttpStream.h"

#include <optional>

namespace
{
constexpr int connectionTimeoutMs = 20000;
constexpr int maxRedirects = 10;
constexpr int chunkSize = 512 * 1024;

// The sentences of both transfers.
namespace say
{
juce::String fileNotFound (const juce::String& path)
{
    return "File not found: " + path;
}
juce::String refused (const juce::String& address)
{
    return "This address cannot be opened: " + address;
}
const juce::String noConnection { "No connection (is the computer online?)" };
juce::String serverAnswered (int status)
{
    return "The server answered " + juce::String (status);
}
juce::String nothingCameBack (const juce::String& address)
{
    return "Nothing came back from " + address;
}
juce::String notThere (int status)
{
    return "The download is not there (the server answered " + juce::String (status) + ")";
}
juce::String couldNotWrite (const juce::File& file)
{
    return "Could not write " + file.getFullPathName ();
}
const juce::String diskFull { "The disk is full?" };
const juce::String stopped { "Stopped" };
const juce::String brokeOff { "The download broke off. Please try again." };
juce::String tooMuch (const juce::String& address)
{
    return "Too much came back from " + address;
}
} // namespace say


// "file://C:/x": a drive letter and its colon are no host name, so no share is meant.
bool namesADrive (const juce::String& rest)
{
#if JUCE_WINDOWS
    return juce::CharacterFunctions::isLetter (rest[0]) && rest[1] == ':';
#else
    juce::ignoreUnused (rest);
    return false;
#endif
}

juce::String describe (const juce::File& file, const juce::String& fallback)
{
    return file == juce::File () ? fallback : file.getFullPathName ();
}

/** Opens a plain GET; nullptr when no final answer could be had (no connection,
    or the redirect limit ran out). */
std::unique_ptr<t0rv4::HttpStream> openWebStream (const juce::String& address, int& status)
{
    t0rv4::HttpRequest request;
    request.address = address;
    request.connectionTimeoutMs = connectionTimeoutMs;
    request.maxRedirects = maxRedirects;
    auto stream = std::make_unique<t0rv4::HttpStream> (std::move (request));
    if (!stream->connect ())
        return nullptr;
    status = stream->getStatusCode ();
    return stream;
}

/** Writes the body into file with progress; empty on success, else the sentence. */
juce::String receiveInto (
    t0rv4::HttpStream& stream, const juce::File& file, const juce::File& dest, const ProgressCallback& progress)
{
    // Unbuffered: every chunk goes straight to the file, so nothing is left to flush at
    // the end (the framework's flush also waits until the disk has the whole file).
    juce::FileOutputStream out (file, 0);
    if (!out.openedOk ())
        return say::couldNotWrite (dest);

    const auto total = stream.getTotalLength ();
    juce::int64 received = 0;
    juce::HeapBlock<char> buffer (chunkSize);
    for (;;)
    {
        const auto n = stream.read (buffer.get (), chunkSize);
        if (n <= 0)
            break;
        if (!out.write (buffer.get (), (size_t)n))
            return say::diskFull;
        received += n;
        if (progress
            && !progress (Transfers::progressFraction (received, total), Transfers::progressText (received, total)))
            return say::stopped;
    }

    if (out.getStatus ().failed ())
        return say::diskFull;
    if (received == 0 || stream.brokeOff ())
        return say::brokeOff;
    return {};
}
} // namespace

namespace Transfers
{
bool isLocalPath (const juce::String& text)
{
    if (text.startsWithChar ('\\') || (text.length () > 1 && text[1] == ':'))
        return true;
#if !JUCE_WINDOWS
    if (text.startsWithChar ('/'))
        return true;
#endif
    return false;
}

juce::File localFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File ();
}

bool isWebAddress (const juce::String& text)
{
    return text.startsWithIgnoreCase ("http://") || text.startsWithIgnoreCase ("https://");
}

juce::File fileFromAddress (const juce::String& fileAddress)
{
    auto rest = fileAddress.fromFirstOccurrenceOf ("file:", false, false);
    if (rest.startsWith ("//"))
    {
        rest = rest.substring (2);
        // "file:///path" and "file://localhost/path" name a local path.
        if (rest.startsWithIgnoreCase ("localhost/"))
            rest = rest.substring (9);
        else if (!rest.startsWithChar ('/') && !namesADrive (rest))
            rest = "//" + rest; // a host: a network share
    }
    rest = juce::URL::removeEscapeChars (rest.replace ("+", "%2B"));
#if JUCE_WINDOWS
    if (rest.length () > 2 && rest[0] == '/' && rest[2] == ':')
        rest = rest.substring (1);
    rest = rest.replaceCharacter ('/', '\\');
#endif
    return localFile (rest);
}

juce::String progressText (juce::int64 received, juce::int64 total)
{
    constexpr double megabyte = 1048576.0;
    auto text = "Downloading " + juce::String ((double)received / megabyte, 1) + " MB";
    if (total > 0)
        text << " / " << juce::String ((double)total / megabyte, 1) << " MB";
    return text;
}

double progressFraction (juce::int64 received, juce::int64 total)
{
    if (total <= 0)
        return -1.0;
    return juce::jmin (0.8, 0.8 * (double)received / (double)total);
}
} // namespace Transfers

bool fetchToMemory (const juce::String& urlOrPath, juce::MemoryBlock& block, juce::String& error, LocalSource local,
    juce::int64 maxBytes)
{
    block.reset ();

    const bool isPath = Transfers::isLocalPath (urlOrPath);
    if (isPath || urlOrPath.startsWith ("file://"))
    {
        if (local != LocalSource::allowed)
        {
            error = say::refused (urlOrPath);
            return false;
        }
        const auto file = isPath ? Transfers::localFile (urlOrPath) : Transfers::fileFromAddress (urlOrPath);
        if (file.getSize () > maxBytes)
        {
            error = say::tooMuch (urlOrPath);
            return false;
        }
        // Read through the limit as well: the file may grow, or be a pipe or device.
        auto bytes = t0rv4::readFileBounded (file, maxBytes);
        if (!bytes)
        {
            block.reset ();
            error = say::fileNotFound (describe (file, urlOrPath));
            return false;
        }
        block = std::move (*bytes);
        return true;
    }

    if (!Transfers::isWebAddress (urlOrPath))
    {
        error = say::refused (urlOrPath);
        return false;
    }

    int status = 0;
    auto stream = openWebStream (urlOrPath, status);
    if (stream == nullptr)
    {
        error = say::noConnection;
        return false;
    }
    if (status >= 400)
    {
        error = say::serverAnswered (status);
        return false;
    }

    switch (stream->readBody (block, maxBytes))
    {
    case t0rv4::HttpStream::BodyRead::tooLarge:
        error = say::tooMuch (urlOrPath);
        return false;
    case t0rv4::HttpStream::BodyRead::brokeOff:
        // A document cut off in transit is no document (a broken picture would be cached).
        error = say::brokeOff;
        return false;
    case t0rv4::HttpStream::BodyRead::complete:
        break;
    }
    if (block.isEmpty ())
    {
        error = say::nothingCameBack (urlOrPath);
        return false;
    }
    return true;
}

juce::String downloadToFile (
    const juce::String& urlOrPath, const juce::File& dest, const ProgressCallback& progress, LocalSource local)
{
    const bool isPath = Transfers::isLocalPath (urlOrPath);
    if (isPath || urlOrPath.startsWith ("file:"))
    {
        if (local != LocalSource::allowed)
            return say::refused (urlOrPath);
        const auto source = isPath ? Transfers::localFile (urlOrPath) : Transfers::fileFromAddress (urlOrPath);
        if (source == juce::File () || !source.existsAsFile () || !source.copyFileTo (dest))
            return say::fileNotFound (describe (source, urlOrPath));
        return {};
    }

    if (!Transfers::isWebAddress (urlOrPath))
        return say::refused (urlOrPath);

    int status = 0;
    auto stream = openWebStream (urlOrPath, status);
    if (stream == nullptr)
        return say::noConnection;
    if (status >= 400)
        return say::notThere (status);

    // An old file that cannot be deleted is never written over in place: the bytes go to
    // a temporary file that replaces it once the download is whole.
    dest.deleteFile ();
    std::optional<juce::TemporaryFile> work;
    if (!t0rv4::platform::createNewFile (dest))
        work.emplace (dest, juce::TemporaryFile::useHiddenFile);

    const auto error = receiveInto (*stream, work.has_value () ? work->getFile () : dest, dest, progress);
    if (error.isEmpty () && work.has_value () && !work->overwriteTargetFileWithTemporary ())
        return say::couldNotWrite (dest);
    return error;
}
