/*
 * Tests the download and fetch helpers against a local server whose answers fault rules shape,
 * along with the pure helpers for progress text and address kinds. downloadToFile writes to a file
 * and returns an empty string or an error sentence. fetchToMemory fills a block and returns
 * whether it worked, setting the error only on failure. ProgressLog records each progress call and
 * can stop a transfer. Local paths and file: addresses are read only when the caller passes
 * LocalSource::allowed.
 */
#include "tests/web/WebTestHelpers.h"
#include "web/Transfers.h"

using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
struct ProgressCall
{
    double fraction;
    juce::String text;
};

// Records every progress call; stops after `stopAfter` calls when it is set.
struct ProgressLog
{
    std::vector<ProgressCall> calls;
    int stopAfter = -1;

    ProgressCallback callback ()
    {
        return [this] (double fraction, const juce::String& text)
        {
            calls.push_back ({ fraction, text });
            // Returns false on the call that brings the count to stopAfter: with stopAfter 1 the
            // first call already stops, and -1 never stops.
            return stopAfter < 0 || (int)calls.size () < stopAfter;
        };
    }
};

// True only when the file has exactly size bytes and byte i holds i % 256, the pattern the /bytes/
// answers are checked against.
bool holdsPattern (const juce::File& file, juce::int64 size)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || (juce::int64)data.getSize () != size)
        return false;
    for (size_t i = 0; i < data.getSize (); ++i)
        if ((juce::uint8)data[i] != (juce::uint8) (i % 256))
            return false;
    return true;
}

class TransfersTest : public ::testing::Test
{
protected:
    LocalServer server;
    TempFolder folder;

    void setFaults (const juce::String& faultsJson) { server.control (json (R"({"faults": )" + faultsJson + "}")); }
    // Address of the server's /bytes/<size> answer; query adds options such as length=0.
    juce::String bytes (int size, const juce::String& query = {}) const
    {
        return server.baseUrl () + "/bytes/" + juce::String (size) + query;
    }
};

TEST (TransfersText, ProgressTextsAndFractions)
{
    // The fraction is 0.8 times received over total, and sizes are MB of 1048576 bytes with one
    // decimal, so 104858 shows as 0.1 and 13107200 as 12.5. A total of 0 or less gives -1 and no
    // total in the text. More received than total still gives 0.8, and 20000 and 10000 both show
    // as 0.0.
    const std::tuple<juce::int64, juce::int64, const char*, double> cases[] = {
        { 104858, 13107200, "Downloading 0.1 MB / 12.5 MB", 0.8 * 104858 / 13107200 },
        { 3145728, 0, "Downloading 3.0 MB", -1.0 },
        { 3145728, -1, "Downloading 3.0 MB", -1.0 },
        { 10485760, 10485760, "Downloading 10.0 MB / 10.0 MB", 0.8 },
        { 20000, 10000, "Downloading 0.0 MB / 0.0 MB", 0.8 },
    };
    for (const auto& [received, total, text, fraction] : cases)
    {
        EXPECT_EQ (Transfers::progressText (received, total), juce::String (text));
        EXPECT_DOUBLE_EQ (Transfers::progressFraction (received, total), fraction);
    }
}

TEST (TransfersText, WhatCountsAsALocalPathOrAWebAddress)
{
    const std::tuple<const char*, bool, bool> cases[] = {
        { "C:\\Music\\hub.json", true, false },
        { "\\\\server\\share\\hub.json", true, false },
        { "http://example.test/a", false, true },
        { "HTTPS://example.test/a", false, true },
        { "file:///tmp/x", false, false },
        { "ftp://example.test/a", false, false },
        { "example.test/a", false, false },
        { "", false, false },
    };
    for (const auto& [text, local, web] : cases)
    {
        EXPECT_EQ (Transfers::isLocalPath (text), local) << text;
        EXPECT_EQ (Transfers::isWebAddress (text), web) << text;
    }
    // A slash starts a local path only where the system's paths start with one.
    EXPECT_EQ (Transfers::isLocalPath ("/home/user/hub.json"), juce::File::getSeparatorChar () == '/');

    // The file each "file:" address names, in this system's own paths.
    const std::pair<const char*, const char*> files[] = {
#if JUCE_WINDOWS
        { "file:///C:/Music/a%20b.json", "C:\\Music\\a b.json" },
        { "file://localhost/C:/Music/x", "C:\\Music\\x" },
        { "file://C:/Music/x", "C:\\Music\\x" }, // a drive, not a host
        { "file://d:\\Music\\x", "d:\\Music\\x" },
        { "file:C:\\Music\\x", "C:\\Music\\x" },
        { "file:///c:/a+b%2Bc.json", "c:\\a+b+c.json" },
        { "file://server/share/hub.json", "\\\\server\\share\\hub.json" },
        { "file:////server/share/hub.json", "\\\\server\\share\\hub.json" },
        { "file:Music\\x", "" }, // relative: no file
#else
        { "file:///tmp/a%20b.json", "/tmp/a b.json" },
        { "file://localhost/tmp/x", "/tmp/x" },
        { "file:/tmp/x", "/tmp/x" },
        { "file:///tmp/a+b%2Bc.json", "/tmp/a+b+c.json" },
        { "file:tmp/x", "" },
#endif
    };
    // Percent escapes are decoded, %2B included, while a literal + stays +. On Windows, host and
    // drive forms map to drive or share paths. A relative file: address gives an empty path.
    for (const auto& [address, path] : files)
        EXPECT_EQ (Transfers::fileFromAddress (address).getFullPathName (), path) << address;
}

TEST_F (TransfersTest, DownloadReportsProgressUpToFourFifths)
{
    ProgressLog log;
    const auto dest = folder.child ("big.bin");
    // Ten megabytes, so the download arrives in several chunks.
    EXPECT_EQ (downloadToFile (bytes (10485760), dest, log.callback ()), "");
    EXPECT_TRUE (holdsPattern (dest, 10485760));

    ASSERT_FALSE (log.calls.empty ());
    double previous = 0.0;
    for (auto& call : log.calls)
    {
        // Fractions never go backwards and never pass 0.8; the last is exactly 0.8 with the full
        // size shown.
        EXPECT_GE (call.fraction, previous);
        EXPECT_LE (call.fraction, 0.8);
        EXPECT_TRUE (call.text.endsWith (" / 10.0 MB")) << call.text;
        previous = call.fraction;
    }
    EXPECT_DOUBLE_EQ (log.calls.back ().fraction, 0.8);
    EXPECT_EQ (log.calls.back ().text, "Downloading 10.0 MB / 10.0 MB");
}

TEST_F (TransfersTest, DownloadWithoutAnnouncedLength)
{
    ProgressLog log;
    const auto dest = folder.child ("unknown.bin");
    // With no announced length, every call gets -1 and text without a total.
    EXPECT_EQ (downloadToFile (bytes (300000, "?length=0"), dest, log.callback ()), "");
    EXPECT_TRUE (holdsPattern (dest, 300000));
    ASSERT_FALSE (log.calls.empty ());
    for (auto& call : log.calls)
    {
        EXPECT_EQ (call.fraction, -1.0);
        EXPECT_FALSE (call.text.contains (" / ")) << call.text;
    }
}

TEST_F (TransfersTest, CallbackSayingNoStopsAfterOneChunk)
{
    ProgressLog log;
    log.stopAfter = 1;
    // The callback's false on its first call ends the download with "Stopped", and no further call
    // follows.
    EXPECT_EQ (downloadToFile (bytes (1048576), folder.child ("stopped.bin"), log.callback ()), "Stopped");
    EXPECT_EQ (log.calls.size (), 1u);
}

TEST_F (TransfersTest, RedirectsAreFollowedUpToTen)
{
    const auto dest = folder.child ("redirected.bin");
    // Ten redirects on one request are followed, but eleven fail with the no-connection sentence,
    // for downloads and fetches alike; times 1 limits each rule to one request.
    setFaults (R"([{"path": "^/bytes/", "redirects": 10, "times": 1}])");
    EXPECT_EQ (downloadToFile (bytes (5000), dest, ProgressLog ().callback ()), "");
    EXPECT_TRUE (holdsPattern (dest, 5000));

    setFaults (R"([{"path": "^/bytes/", "redirects": 11, "times": 1}])");
    EXPECT_EQ (downloadToFile (bytes (5000), folder.child ("too-far.bin"), ProgressLog ().callback ()),
        "No connection (is the computer online?)");

    juce::MemoryBlock block;
    juce::String error;
    setFaults (R"([{"path": "^/bytes/", "redirects": 3, "times": 1}])");
    EXPECT_TRUE (fetchToMemory (bytes (777), block, error));
    EXPECT_EQ (block.getSize (), 777u);

    // One redirect too many is no answer, not the redirect's own empty body.
    setFaults (R"([{"path": "^/bytes/", "redirects": 11, "times": 1}])");
    EXPECT_FALSE (fetchToMemory (bytes (777), block, error));
    EXPECT_EQ (error, "No connection (is the computer online?)");
}

TEST_F (TransfersTest, DownloadFailureSentences)
{
    const auto missingFolderDest = folder.child ("no/such/folder/file.bin");
    // A port from closedPort, so nothing answers there.
    const auto closed = "http://127.0.0.1:" + juce::String (closedPort ()) + "/x";
    struct Case
    {
        const char* what;
        juce::String faults;
        juce::String address;
        juce::File dest;
        juce::String expected;
    };
    // 404 and 503 both give the not-there sentence with the status. A missing destination folder
    // is not created, and the sentence names the path. A connection dropped after 70000 bytes and
    // a 200 with an empty body both count as broken off.
    const Case cases[] = {
        { "no connection", "[]", closed, folder.child ("a.bin"), "No connection (is the computer online?)" },
        { "not there", "[]", server.baseUrl () + "/files/nothing.zip", folder.child ("b.bin"),
            "The download is not there (the server answered 404)" },
        { "server error", R"([{"path": "^/bytes/", "status": 503}])", bytes (10), folder.child ("c.bin"),
            "The download is not there (the server answered 503)" },
        { "cannot write", "[]", bytes (10), missingFolderDest,
            "Could not write " + missingFolderDest.getFullPathName () },
        { "cut off", R"([{"path": "^/bytes/", "dropAfter": 70000}])", bytes (200000), folder.child ("d.bin"),
            "The download broke off. Please try again." },
        { "empty body", R"([{"path": "^/bytes/", "status": 200, "body": ""}])", bytes (10), folder.child ("e.bin"),
            "The download broke off. Please try again." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setFaults (c.faults);
        EXPECT_EQ (downloadToFile (c.address, c.dest, ProgressLog ().callback ()), c.expected);
    }
    // A cut-off download leaves what came for the caller.
    EXPECT_EQ (folder.child ("d.bin").getSize (), 70000);
}

TEST_F (TransfersTest, FailedAnswerLeavesTheOldFileUntouched)
{
    const auto dest = folder.child ("keep.bin");
    // A failed answer must neither replace nor truncate the existing file.
    dest.replaceWithText ("old");
    EXPECT_EQ (downloadToFile (server.baseUrl () + "/files/nothing.zip", dest, ProgressLog ().callback ()),
        "The download is not there (the server answered 404)");
    EXPECT_EQ (dest.loadFileAsString (), "old");
}

TEST_F (TransfersTest, FetchFailureSentences)
{
    const auto closed = "http://127.0.0.1:" + juce::String (closedPort ()) + "/x";
    // Fetch sentences differ from download ones: a 404 gives only the status, and an empty 200
    // names the address.
    const std::tuple<const char*, juce::String, juce::String, juce::String> cases[] = {
        { "no connection", "[]", closed, "No connection (is the computer online?)" },
        { "404", "[]", server.baseUrl () + "/files/nothing.zip", "The server answered 404" },
        { "empty", R"([{"path": "^/bytes/", "status": 200, "body": ""}])", bytes (10),
            "Nothing came back from " + bytes (10) },
        { "cut off", R"([{"path": "^/bytes/", "dropAfter": 1000}])", bytes (5000),
            "The download broke off. Please try again." },
    };
    for (const auto& [what, faults, address, expected] : cases)
    {
        SCOPED_TRACE (what);
        setFaults (faults);
        // Starts with junk so each failure is seen to clear the block.
        juce::MemoryBlock block ("junk", 4);
        juce::String error;
        EXPECT_FALSE (fetchToMemory (address, block, error));
        EXPECT_EQ (error, expected);
        EXPECT_TRUE (block.isEmpty ());
    }

    juce::MemoryBlock block;
    // Success leaves the error string as it was.
    juce::String error = "untouched";
    ASSERT_TRUE (fetchToMemory (server.baseUrl () + "/catalog.json", block, error));
    EXPECT_EQ (error, "untouched");
    EXPECT_TRUE (juce::JSON::parse (block.toString ()).isObject ());
}

TEST (TransfersLocal, LocalSourcesOnlyWhenTheCallerAllowsThem)
{
    TempFolder folder;
    const auto source = folder.child ("source dir/hub.json");
    source.getParentDirectory ().createDirectory ();
    source.replaceWithText (R"({"products": []})");
    const auto empty = folder.child ("empty.json");
    empty.create ();
    const auto dest = folder.child ("copy.json");
    const auto fileAddress = juce::URL (source).toString (false);
    ASSERT_TRUE (fileAddress.startsWith ("file://"));

    struct Case
    {
        juce::String address;
        LocalSource local;
        bool fetched;
        juce::String error;
    };
    const auto missing = folder.child ("missing.json").getFullPathName ();
    // With allowed, a plain path and its file: address both fetch, an empty local file still
    // counts, and a missing file gives File not found with the path. With refused, the address is
    // not opened at all; ftp and the share path are turned away as well.
    const Case cases[] = {
        { source.getFullPathName (), LocalSource::allowed, true, {} },
        { fileAddress, LocalSource::allowed, true, {} },
        { empty.getFullPathName (), LocalSource::allowed, true, {} },
        { missing, LocalSource::allowed, false, "File not found: " + missing },
        { "file://" + missing, LocalSource::allowed, false, "File not found: " + missing },
        { source.getFullPathName (), LocalSource::refused, false,
            "This address cannot be opened: " + source.getFullPathName () },
        { fileAddress, LocalSource::refused, false, "This address cannot be opened: " + fileAddress },
        { "ftp://127.0.0.1/hub.json", LocalSource::allowed, false,
            "This address cannot be opened: ftp://127.0.0.1/hub.json" },
        { "\\\\server\\share\\hub.json", LocalSource::refused, false,
            "This address cannot be opened: \\\\server\\share\\hub.json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        juce::MemoryBlock block;
        juce::String error;
        EXPECT_EQ (fetchToMemory (c.address, block, error, c.local), c.fetched);
        EXPECT_EQ (error, c.error);
    }

    juce::MemoryBlock block;
    juce::String error;
    ASSERT_TRUE (fetchToMemory (source.getFullPathName (), block, error, LocalSource::allowed));
    EXPECT_EQ (block.toString (), R"({"products": []})");
}

TEST (TransfersLocal, DownloadCopiesLocalSourcesOnlyWhenAllowed)
{
    TempFolder folder;
    const auto source = folder.child ("pkg.zip");
    source.replaceWithText ("archive bytes");
    const auto dest = folder.child ("out/pkg.zip");
    dest.getParentDirectory ().createDirectory ();
    dest.replaceWithText ("old");
    const auto path = source.getFullPathName ();

    ProgressLog log;
    // dest starts as "old" and keeps it until an allowed copy succeeds; the missing-file case
    // after that leaves the copied bytes.
    const std::tuple<juce::String, LocalSource, juce::String, const char*> cases[] = {
        { "file:" + path, LocalSource::refused, "This address cannot be opened: file:" + path, "old" },
        { path, LocalSource::refused, "This address cannot be opened: " + path, "old" },
        // Only a lower-case scheme names a local file; anything else is no web address either.
        { "FILE:" + path, LocalSource::allowed, "This address cannot be opened: FILE:" + path, "old" },
        { "file:" + path, LocalSource::allowed, "", "archive bytes" },
        { "file://" + path, LocalSource::allowed, "", "archive bytes" },
        { path, LocalSource::allowed, "", "archive bytes" },
        { path + ".missing", LocalSource::allowed, "File not found: " + path + ".missing", "archive bytes" },
    };
    for (const auto& [address, local, expected, content] : cases)
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (downloadToFile (address, dest, log.callback (), local), expected);
        EXPECT_EQ (dest.loadFileAsString (), juce::String (content));
    }
    EXPECT_TRUE (log.calls.empty ()); // local copies report no progress

    // Copying a file onto itself succeeds and leaves its content intact.
    EXPECT_EQ (downloadToFile (path, source, log.callback (), LocalSource::allowed), "");
    EXPECT_EQ (source.loadFileAsString (), "archive bytes");
}
} // namespace
