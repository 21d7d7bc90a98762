#include "install/InstalledProducts.h"

namespace t0rv4
{
const MakerNames& makerNames ()
{
    static const MakerNames names {
        // Products that were renamed; a current name with two former names has two rows.
        {
            { "Kuehl Verb", "Cold Room" },
            { "Kuehl Verb", "Kuehlraum" },
            { "Gilded Comp", "Gold Comp" },
            { "Gilded Comp", "Gilded Compressor" },
            { "Quill Delay", "Feather Echo" },
            { "Tessaly Keys", "TS Keys" },
            { "Loom Synth", "Weaver" },
            { "Loom Synth", "Loom" },
            { "Ember Drive", "Ember Distortion" },
            { "Halcyon Pad", "Halcyon" },
            { "Marrow Bass", "Marrow" },
            { "Vesper Choir", "Vesper Vox" },
            { "Tidal EQ", "Tide EQ" },
            { "Studio Meter", "TS Meter" },
            { "Lantern Chorus", "Lantern" },
        },
        // "Kühl Verb" folds to KUHLVERB, while the table spells it KUEHLVERB.
        { "KUEHLVERB", "KUHLVERB" },
        // The maker (company and brand, with and without spaces, and its DAW), then
        // its sister brand (name with trade word, with and without space, a product id).
        { "Tessaly Music Group", "TessalyMusicGroup", "Tessaly Sound", "TessalySound", "Tessaly Studio", "Ostrel Audio",
            "OstrelAudio", "ostrel-drive" },
    };
    return names;
}
} // namespace t0rv4
