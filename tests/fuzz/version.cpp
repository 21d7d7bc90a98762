// The version order: any two texts, which must order like a total order.
#include "catalog/Catalog.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts (data, size);
    const auto a = fuzz::textOf (input[0]);
    const auto b = input.size () > 1 ? fuzz::textOf (input[1]) : juce::String ();

    const auto order = compareVersions (a, b);
    fuzz::require (order >= -1 && order <= 1);
    fuzz::require (compareVersions (b, a) == -order);
    fuzz::require (compareVersions (a, a) == 0);
    return 0;
}
