// Colour management: an embedded profile turned into a conversion to sRGB (relative
// colorimetric, through Little CMS), made once per profile and kept in a small cache shared
// by the reading threads. Private to foundation/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/colour_profile.h"

// The pixels a conversion takes: RGB (3 bytes, or 4 with the alpha after, kept), or the
// inks of a CMYK JPEG, Adobe's inverted ones (0 is full ink) apart.
enum class ColourInput { Rgb, Cmyk, CmykInverted };

// One profile's conversion to sRGB; read-only once made, used from any thread at once.
class ColourTransform;

// What a profile asks of a read: nothing (untagged, sRGB, a profile that matches sRGB, a
// grey one), a conversion, or nothing because the profile is damaged or unusable (the
// picture shown as stored, and the user told once).
struct ColourPlan {
    std::shared_ptr<const ColourTransform> transform;
    bool unusable = false;
};

// The plan for pixels of `input` tagged with `profile`, from the cache when it was made before.
ColourPlan PlanColour(const EmbeddedProfile& profile, ColourInput input);

// Converts `count` pixels in place, `inStep` bytes a pixel (RGB: 3 or 4; CMYK: 4) to
// `outStep` bytes a pixel (3 or 4; RGBA keeps its alpha, CMYK gets 0xFF), packed from the
// start: a row of CMYK ends up as a row of RGB or RGBA over its own first bytes.
void ConvertColours(const ColourTransform& transform, uint8_t* pixels, int count, int inStep,
                    int outStep);

// The profile's own description (its 'desc' tag), for the log.
const std::string& ColourDescription(const ColourTransform& transform);

// The profile a HEIF file's nclx colour box describes, by its colour primaries and transfer
// characteristics as numbered for video (1: BT.709, 9: BT.2020, 12: Display P3 ...; 13:
// sRGB's curve, 1, 6, 14, 15: BT.709's, 4 and 5: gamma 2.2 and 2.8, 8: linear). Untagged
// when the pair is sRGB's own, unspecified, or one not shown (PQ and HLG are high dynamic
// range, left as stored).
EmbeddedProfile NclxProfile(int primaries, int transfer);
