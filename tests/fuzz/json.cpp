// The JSON reader: any bytes; what it accepts, the writer writes so that it reads back.
#include "platform/Json.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var value;
    if (json::parse (std::string_view (reinterpret_cast<const char*> (data), size), value).failed ())
        return 0;

    for (const bool oneLine : { true, false })
    {
        const auto written = json::toText (value, oneLine);
        juce::var again;
        fuzz::require (json::parse (written, again).wasOk ());
        fuzz::require (json::toText (again, oneLine) == written);
    }
    return 0;
}
