// The chunks of a WebP file's RIFF body, walked in order and bounds-checked, for the readers of
// what a WebP carries beside its pixels (its EXIF block, its colour profile). Private to
// foundation/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One chunk: its four-byte type and its body. The last chunk of a cut file may run past the
// end: it is visited with `whole` false and only the bytes there, and the walk ends with it.
struct WebpChunk {
    const uint8_t* type;
    const uint8_t* body;
    size_t length;
    bool whole;

    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// Calls visit(chunk) for each chunk of a WebP file ("RIFF", the RIFF size, "WEBP", then
// chunks padded to an even size) until it returns false or the chunks end; nothing for bytes
// that are no WebP.
template <class Visit>
void ForEachWebpChunk(const uint8_t* bytes, size_t size, Visit visit)
{
    constexpr size_t kHeaderBytes = 12;      // "RIFF", the RIFF size, "WEBP"
    constexpr size_t kChunkHeaderBytes = 8;  // the chunk's type and its size
    if (bytes == nullptr || size < kHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WEBP", 4) != 0)
        return;
    size_t at = kHeaderBytes;
    while (size - at >= kChunkHeaderBytes) {
        const size_t length = size_t(bytes[at + 4]) | size_t(bytes[at + 5]) << 8 |
                              size_t(bytes[at + 6]) << 16 | size_t(bytes[at + 7]) << 24;
        const size_t room = size - at - kChunkHeaderBytes;
        const bool whole = length <= room;
        const WebpChunk chunk = {bytes + at, bytes + at + kChunkHeaderBytes,
                                 whole ? length : room, whole};
        if (!visit(chunk) || !whole)
            return;
        const size_t padded = length + (length & 1);
        if (padded >= room)
            return;
        at += kChunkHeaderBytes + padded;
    }
}
