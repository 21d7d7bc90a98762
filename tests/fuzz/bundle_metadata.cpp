// Bundle metadata: a plug-in bundle's metadata files as detection reads them.
// Input: moduleinfo.json, then optionally 0xff and Info.plist, 0xff and manifest.ttl.
#include "install/InstalledProducts.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts (data, size);
    const auto bundle = fuzz::scratchFolder ().getChildFile ("Fuzz.vst3");
    const char* names[] = { "Contents/Resources/moduleinfo.json", "Contents/Info.plist", "manifest.ttl" };
    for (size_t i = 0; i < input.size () && i < 3; ++i)
    {
        const auto file = bundle.getChildFile (names[i]);
        file.getParentDirectory ().createDirectory ();
        file.replaceWithData (input[i].getData (), input[i].getSize ());
    }

    const auto metadata = readBundleMetadata (bundle);
    isMakerBundle (metadata);
    const auto version = bundleVersion (bundle);
    fuzz::require (version.length () < 24);
    fuzz::require (versionFromMetadata (metadata) == version);
    return 0;
}
