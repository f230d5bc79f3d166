// What the picture fuzz targets do with a decoded surface: convert it to RGBA as the viewer does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/picture.h"
#include "foundation/surface.h"

// Converts a decoder's surface to RGBA and aborts when a promise of the
// decoders is broken (sizes, pitch, store, format).
// True for an arithmetic-coded JPEG that claims more pixels than this. Such a
// picture costs its full size in a few hundred bytes (the coder spends far
// below a bit on a flat block), which is the format and not a fault; the kept
// inputs cover it, and the fuzzer spends its time on smaller pictures.
inline bool IsLargeArithmeticJpeg(const uint8_t* data, size_t size)
{
    constexpr uint64_t kMaxPixels = uint64_t(1) << 22;
    for (size_t i = 0; i + 9 <= size; ++i) {
        const uint8_t marker = data[i + 1];
        if (data[i] != 0xFF || marker < 0xC9 || marker > 0xCF || marker == 0xCC)
            continue;
        const uint64_t height = uint64_t(data[i + 5]) << 8 | data[i + 6];
        const uint64_t width = uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (width * height > kMaxPixels)
            return true;
    }
    return false;
}

// The quiet RGBA reader's store (rawStore) has no size to check here: the conversion
// below reads every byte of it instead.
inline bool StoreHoldsRows(const OxSurface& surface)
{
    if (surface.rawStore)
        return surface.readPixels == surface.rawStore.get();
    return surface.pixelStore.size() >= size_t(surface.height) * size_t(surface.pitch) &&
           surface.readPixels == surface.pixelStore.data();
}

inline void CheckDecodedSurface(OxSurface* surface)
{
    if (surface == nullptr)
        return;
    const int bytes = BytesPerPixel(surface->format);
    if (bytes == 0 || surface->width <= 0 || surface->height <= 0 ||
        surface->width > kMaxPictureSide || surface->height > kMaxPictureSide ||
        surface->pitch < surface->width * bytes ||
        !StoreHoldsRows(*surface))
        std::abort();
    // The conversion is tried on pictures up to this many pixels: past it the
    // time goes to moving pixels under the sanitizers, not to finding faults.
    constexpr size_t kMaxConvertedPixels = size_t(1) << 22;
    const size_t pixels = size_t(surface->width) * size_t(surface->height);
    if (pixels <= kMaxConvertedPixels) {
        std::vector<uint8_t> rgba(pixels * 4);
        if (ConvertPixels(0, rgba.data(), PF_RGBA, surface) != 0)
            std::abort();
    }
    OxRelease(surface);
}

// True for a GIF whose logical screen holds more pixels than this: its sides are two words of
// the header, so a screen of any size costs a few bytes. Every target that reads through
// ReadPicture, which takes GIF whatever the target's own format, passes over them; the fuzzer
// spends its time on smaller ones.
inline bool IsLargeGif(const uint8_t* data, size_t size)
{
    constexpr uint32_t kMaxPixels = uint32_t(1) << 22;
    if (size < 10 || std::memcmp(data, "GIF8", 4) != 0)
        return false;
    const uint32_t width = uint32_t(data[6]) | uint32_t(data[7]) << 8;
    const uint32_t height = uint32_t(data[8]) | uint32_t(data[9]) << 8;
    return width * height > kMaxPixels;
}
