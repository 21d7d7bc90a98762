// The session file "session.dat" as it lies in the data folder, and its protected values.
#include "tests/fuzz/FuzzSupport.h"
#include "web/SessionStore.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzz::scratchFolder ();
    folder.getChildFile ("session.dat").replaceWithData (data, size);
    const auto dataDir = folder.getFullPathName ();
    SessionStore::loadStoredRefreshToken (dataDir);
    SessionStore::loadStoredEmail (dataDir);

    const auto text = fuzz::textOf (juce::MemoryBlock (data, size));
    SessionStore::unprotectText (text);
    SessionStore::decodeByteBlock (text);
    return 0;
}
