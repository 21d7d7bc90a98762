/*
 * Holds the code that both systems' streams share. A StopWatch member ties each exchange to the
 * pool job or thread that creates it and cancels the exchange when that job or thread is asked to
 * stop. readBody collects the rest of an answer through the platform's getTotalLength, read and
 * brokeOff, and keeps it within a byte limit.
 */
#include "web/HttpStream.h"

namespace t0rv4
{
// The current thread is looked up only when no pool job runs the code. A pool job's listener then
// takes the place of the thread's.
HttpStream::StopWatch::StopWatch (HttpStream& s)
    : stream (s)
    , job (juce::ThreadPoolJob::getCurrentThreadPoolJob ())
    , thread (job == nullptr ? juce::Thread::getCurrentThread () : nullptr)
{
    if (job != nullptr)
        job->addListener (this);
    else if (thread != nullptr)
        thread->addListener (this);

    // A stop that was asked for before the listener was added would never be signalled to it, so
    // it is checked once here.
    if ((job != nullptr && job->shouldExit ()) || (thread != nullptr && thread->threadShouldExit ()))
        stream.cancel ();
}

// Removing the listener waits for a stop signal that is being delivered to it.
HttpStream::StopWatch::~StopWatch ()
{
    if (job != nullptr)
        job->removeListener (this);
    else if (thread != nullptr)
        thread->removeListener (this);
}

// This runs on the thread that asks for the stop, which is why cancel has to work from any thread.
void HttpStream::StopWatch::exitSignalSent ()
{
    stream.cancel ();
}

HttpStream::BodyRead HttpStream::readBody (juce::MemoryBlock& block, juce::int64 maxBytes)
{
    block.reset ();
    const auto announced = getTotalLength ();
    // An unknown length (-1) passes this check; only the bytes actually read can then show that
    // the body is too large.
    if (announced > maxBytes)
        return BodyRead::tooLarge;

    // Read straight into the block; one byte past the limit tells a body that is too large.
    constexpr size_t chunkSize = 65536;
    size_t used = 0;
    // The block starts at the announced length plus one chunk, so a body of the announced size
    // fits without growing. When no length is announced it starts at 64 KiB.
    block.setSize ((size_t)juce::jmax<juce::int64> (announced, 0) + chunkSize);
    for (;;)
    {
        if (block.getSize () < used + chunkSize)
            block.setSize (juce::jmax (used + chunkSize, block.getSize () * 2));
        // Each read asks for no more than one byte past the limit. With maxBytes 100000 and 65536
        // bytes already used, room is min(65536, 100001 - 65536) = 34465.
        const auto room = juce::jmin<juce::int64> ((juce::int64)chunkSize, maxBytes + 1 - (juce::int64)used);
        const auto n = read (static_cast<char*> (block.getData ()) + used, (int)room);
        if (n <= 0)
            break;
        used += (size_t)n;
        if ((juce::int64)used > maxBytes)
        {
            block.reset ();
            return BodyRead::tooLarge;
        }
    }
    // This only counts once read has returned 0. A short or cancelled body is then dropped rather
    // than handed back incomplete.
    if (brokeOff ())
    {
        block.reset ();
        return BodyRead::brokeOff;
    }
    block.setSize (used);
    return BodyRead::complete;
}
} // namespace t0rv4
