// HEIC and AVIF files told by the brands of their ftyp box, in every build: where no reader of
// ours decodes them, the system's codecs may.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/picture_codec.h"

namespace {

// The ftyp brands of still pictures libheif reads: HEVC (HEIC) and AV1 (AVIF) images and
// their sequences, and the brands every HEIF file may carry alone.
const char* const kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                   "hevs", "mif1", "msf1", "mif2", "miaf", "avif", "avis"};
// The brands that say the pictures inside are coded with HEVC, and with AV1.
const char* const kHevcBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
const char* const kAv1Brands[] = {"avif", "avis"};

template <size_t count>
bool IsOneOf(const uint8_t* brand, const char* const (&brands)[count])
{
    for (const char* known : brands) {
        if (std::memcmp(brand, known, 4) == 0)
            return true;
    }
    return false;
}

// The ftyp box's major brand and its compatible brands within the bytes given, each checked
// against `brands`; false when the bytes are no ftyp box.
template <size_t count>
bool NamesBrand(const uint8_t* bytes, int byteCount, const char* const (&brands)[count])
{
    if (bytes == nullptr || byteCount < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0)
        return false;
    const uint32_t boxSize = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                             uint32_t(bytes[2]) << 8 | bytes[3];
    if (boxSize < 16)
        return false;
    if (IsOneOf(bytes + 8, brands))
        return true;
    const int end = int(std::min<uint32_t>(boxSize, uint32_t(byteCount)));
    for (int at = 16; at + 4 <= end; at += 4) {
        if (IsOneOf(bytes + at, brands))
            return true;
    }
    return false;
}

}  // namespace

bool IsHeifSignature(const uint8_t* bytes, int byteCount)
{
    return NamesBrand(bytes, byteCount, kHeifBrands);
}

bool IsAvifSignature(const uint8_t* bytes, int byteCount)
{
    if (!IsHeifSignature(bytes, byteCount))
        return false;
    if (IsOneOf(bytes + 8, kAv1Brands))
        return true;
    return !IsOneOf(bytes + 8, kHevcBrands) && NamesBrand(bytes, byteCount, kAv1Brands) &&
           !NamesBrand(bytes, byteCount, kHevcBrands);
}
