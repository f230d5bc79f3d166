// The colour profile of a JPEG (APP2 segments), a PNG (iCCP or sRGB chunk) or a WebP (ICCP
// chunk): every length checked against the bytes that are there, nothing read past them.
#include "foundation/colour_profile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "foundation/webp_chunks.h"

namespace {

uint16_t BigEndian16(const uint8_t* at)
{
    return uint16_t(at[0] << 8 | at[1]);
}

uint32_t BigEndian32(const uint8_t* at)
{
    return uint32_t(BigEndian16(at)) << 16 | BigEndian16(at + 2);
}

EmbeddedProfile Damaged()
{
    EmbeddedProfile profile;
    profile.kind = ProfileKind::Damaged;
    return profile;
}

// Takes `size` bytes as the profile: damaged when empty or too large, or without memory.
EmbeddedProfile IccOf(const uint8_t* bytes, size_t size)
{
    if (size == 0 || size > kMaxProfileBytes)
        return Damaged();
    EmbeddedProfile profile;
    try {
        profile.icc.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return Damaged();
    }
    profile.kind = ProfileKind::Icc;
    return profile;
}

// One APP2 "ICC_PROFILE" segment's place in its set.
struct IccPiece {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Joins the pieces, every one of `count` present; damaged otherwise.
EmbeddedProfile JoinPieces(const IccPiece* pieces, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].data == nullptr)
            return Damaged();
        total += pieces[i].size;  // at most 255 x 65535: no wrap
    }
    if (total == 0 || total > kMaxProfileBytes)
        return Damaged();
    EmbeddedProfile profile;
    try {
        profile.icc.reserve(total);
        for (int i = 0; i < count; ++i)
            profile.icc.insert(profile.icc.end(), pieces[i].data, pieces[i].data + pieces[i].size);
    } catch (const std::bad_alloc&) {
        return Damaged();
    }
    profile.kind = ProfileKind::Icc;
    return profile;
}

// Inflates a zlib stream into a profile of at most kMaxProfileBytes; damaged when the stream
// is broken, cut short or larger.
EmbeddedProfile Inflated(const uint8_t* bytes, size_t size)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Damaged();
    EmbeddedProfile profile;
    profile.kind = ProfileKind::Icc;
    int status = Z_OK;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(size);
    try {
        while (status == Z_OK) {
            const size_t had = profile.icc.size();
            if (had >= kMaxProfileBytes) {
                status = Z_DATA_ERROR;
                break;
            }
            const size_t room =
                std::min<size_t>(std::max<size_t>(had, 4096), kMaxProfileBytes - had);
            profile.icc.resize(had + room);
            stream.next_out = profile.icc.data() + had;
            stream.avail_out = uInt(room);
            status = inflate(&stream, Z_NO_FLUSH);
            profile.icc.resize(had + room - stream.avail_out);
            if (status == Z_BUF_ERROR && stream.avail_in > 0)
                status = Z_OK;  // only out of room: grow and go on
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || profile.icc.empty())
        return Damaged();
    return profile;
}

}  // namespace

EmbeddedProfile JpegProfile(const uint8_t* bytes, size_t size)
{
    static const uint8_t kIccName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    constexpr size_t kHeadBytes = sizeof(kIccName) + 2;  // the name, its number, the count
    if (bytes == nullptr || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    IccPiece pieces[255];
    int count = 0;  // of the set, from its first segment
    bool broken = false;
    size_t at = 2;
    // Segments up to the start of the image data; each is FF, its marker, a length.
    while (size - at >= 4 && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // start of scan, end of image
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        const size_t length = BigEndian16(bytes + at + 2);
        if (length < 2 || length > size - at - 2) {
            broken = broken || count > 0;  // a set cut off by the end of the file
            break;
        }
        const uint8_t* body = bytes + at + 4;
        const size_t bodySize = length - 2;
        if (marker == 0xE2 && bodySize >= sizeof(kIccName) &&
            std::memcmp(body, kIccName, sizeof(kIccName)) == 0) {
            const int number = bodySize >= kHeadBytes ? body[sizeof(kIccName)] : 0;
            const int of = bodySize >= kHeadBytes ? body[sizeof(kIccName) + 1] : 0;
            if (count == 0)
                count = of;
            if (number < 1 || of != count || number > count || pieces[number - 1].data != nullptr) {
                broken = true;
            } else {
                pieces[number - 1] = {body + kHeadBytes, bodySize - kHeadBytes};
            }
        }
        at += 2 + length;
    }
    if (count == 0 && !broken)
        return {};
    if (broken)
        return Damaged();
    return JoinPieces(pieces, count);
}

EmbeddedProfile PngProfile(const uint8_t* bytes, size_t size)
{
    constexpr size_t kSignatureBytes = 8;
    constexpr size_t kChunkFrameBytes = 12;  // length, type, and the CRC after the data
    constexpr size_t kMostNameBytes = 79;
    if (bytes == nullptr || size < kSignatureBytes)
        return {};
    EmbeddedProfile found;
    size_t at = kSignatureBytes;
    // Both chunks come before the image data; only chunk headers are read on the way.
    while (size - at >= kChunkFrameBytes) {
        const uint32_t length = BigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        const uint8_t* body = bytes + at + 8;
        if (length > size - at - kChunkFrameBytes || std::memcmp(type, "IDAT", 4) == 0 ||
            std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "sRGB", 4) == 0) {
            EmbeddedProfile srgb;
            srgb.kind = ProfileKind::Srgb;
            return srgb;
        }
        if (std::memcmp(type, "iCCP", 4) == 0 && found.kind == ProfileKind::Untagged) {
            // A name of 1 to 79 bytes, its end, the compression method (0: zlib), the stream.
            const size_t name = strnlen(reinterpret_cast<const char*>(body),
                                        std::min<size_t>(length, kMostNameBytes + 1));
            if (name == 0 || name > kMostNameBytes || length - name < 2 || body[name + 1] != 0)
                found = Damaged();
            else
                found = Inflated(body + name + 2, length - name - 2);
        }
        at += kChunkFrameBytes + length;
    }
    return found;
}

EmbeddedProfile WebpProfile(const uint8_t* bytes, size_t size)
{
    EmbeddedProfile found;
    ForEachWebpChunk(bytes, size, [&found](const WebpChunk& chunk) {
        if (chunk.Is("ICCP")) {
            found = chunk.whole ? IccOf(chunk.body, chunk.length) : Damaged();
            return false;
        }
        // The profile comes before the image data.
        return !chunk.Is("VP8 ") && !chunk.Is("VP8L") && !chunk.Is("ANMF");
    });
    return found;
}
