// Where a JPEG, PNG or WebP file keeps its colour profile, and the profile's bytes gathered
// from there. Private to foundation/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The most bytes a gathered or inflated profile may have: ICC profiles of real pictures are
// a few hundred bytes to a few hundred kilobytes (a CMYK one with large tables some MB).
constexpr size_t kMaxProfileBytes = 16u << 20;

// What a file says of its colours.
enum class ProfileKind {
    Untagged,  // nothing: shown as stored
    Srgb,      // a PNG's sRGB chunk: shown as stored
    Icc,       // an ICC profile, in `icc`
    Damaged,   // a profile that cannot be put together (cut, out of bounds, not inflated)
};

struct EmbeddedProfile {
    ProfileKind kind = ProfileKind::Untagged;
    std::vector<uint8_t> icc;
};

// A JPEG's APP2 "ICC_PROFILE" segments before its image data, joined in their sequence
// numbers' order; a set with a number missing, twice or past its count is damaged.
EmbeddedProfile JpegProfile(const uint8_t* bytes, size_t size);
// A PNG's sRGB chunk (sRGB, whatever else it has) or its iCCP chunk, inflated.
EmbeddedProfile PngProfile(const uint8_t* bytes, size_t size);
// A WebP's ICCP chunk.
EmbeddedProfile WebpProfile(const uint8_t* bytes, size_t size);
