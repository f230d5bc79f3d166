// Fuzz target: the colour profile gathered from the input as a JPEG's APP2 segments, a PNG's
// iCCP or sRGB chunk and a WebP's ICCP chunk, each within the input's bytes, and a profile
// found taken through the plan for its conversion.
#include <cstdlib>

#include "foundation/colour.h"
#include "foundation/colour_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const EmbeddedProfile found[] = {JpegProfile(data, size), PngProfile(data, size),
                                     WebpProfile(data, size)};
    for (const EmbeddedProfile& profile : found) {
        if (profile.icc.size() > kMaxProfileBytes ||
            (profile.kind == ProfileKind::Icc) == profile.icc.empty())
            std::abort();
        if (profile.kind != ProfileKind::Icc)
            continue;
        const ColourPlan plan = PlanColour(profile, ColourInput::Rgb);
        if (plan.transform) {
            uint8_t pixels[8] = {0, 0, 0, 255, 255, 128, 7, 9};
            ConvertColours(*plan.transform, pixels, 2, 4, 4);
            if (pixels[3] != 255 || pixels[7] != 9)
                std::abort();  // alpha is kept
        }
    }
    return 0;
}
