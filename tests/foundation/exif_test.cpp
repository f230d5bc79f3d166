// EXIF orientation: the tag in either byte order, damaged and hostile TIFF blocks, and
// where JPEG, PNG and WebP files keep the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/exif.h"
#include "picture_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

int OrientationOf(const Bytes& tiff)
{
    // An empty block is passed as a null pointer with size 0, so the "nothing" row checks that
    // case.
    return ExifOrientation(tiff.empty() ? nullptr : tiff.data(), tiff.size());
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A JPEG marker segment holding `body`.
Bytes Segment(uint8_t marker, const Bytes& body)
{
    // The length counts its own two bytes and is written big-endian; for example, a 10-byte body
    // gives 00 0C.
    const size_t length = body.size() + 2;
    return Join({{0xFF, marker, uint8_t(length >> 8), uint8_t(length)}, body});
}

// A PNG chunk holding `data` (its checksum is not read here).
Bytes Chunk(const char* type, const Bytes& data)
{
    // The length is big-endian, and four zero bytes stand where the checksum goes.
    const uint32_t length = uint32_t(data.size());
    Bytes chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                   uint8_t(length)};
    chunk.insert(chunk.end(), type, type + 4);
    return Join({chunk, data, {0, 0, 0, 0}});
}

// A WebP chunk holding `data`, padded to an even size.
Bytes RiffChunk(const char* type, const Bytes& data)
{
    // The length is little-endian and records the unpadded size; three data bytes give length 3
    // followed by one zero byte of padding.
    const uint32_t length = uint32_t(data.size());
    Bytes chunk(type, type + 4);
    chunk.insert(chunk.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                               uint8_t(length >> 24)});
    return Join({chunk, data, Bytes(length & 1, 0)});
}

// A WebP file of the chunks (the RIFF size is not read here).
Bytes Webp(const Bytes& chunks)
{
    // The size field is left at zero.
    return Join({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, chunks});
}

// The six bytes that come before the TIFF block in a JPEG's APP1 segment.
const Bytes kExifName = {'E', 'x', 'i', 'f', 0, 0};
const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

TEST(ExifOrientationTest, EveryValueInBothByteOrders)
{
    for (const bool bigEndian : {false, true}) {
        for (uint16_t value = 1; value <= 8; ++value) {
            SCOPED_TRACE(std::to_string(value) + (bigEndian ? " MM" : " II"));
            TestTiff tiff;
            tiff.bigEndian = bigEndian;
            tiff.value = value;
            EXPECT_EQ(OrientationOf(tiff.Build()), value);
        }
    }
}

TEST(ExifOrientationTest, DamagedBlocksGiveThePictureAsStored)
{
    // Builds a block from a default TestTiff after `change` has edited it.
    auto with = [](auto change) {
        TestTiff tiff;
        change(tiff);
        return tiff.Build();
    };
    Bytes badOrder = with([](TestTiff&) {});
    badOrder[1] = 'M';
    Bytes badMagic = with([](TestTiff&) {});
    badMagic[2] = 43;
    const Bytes whole = with([](TestTiff&) {});
    struct Row {
        const char* what;
        Bytes tiff;
    };
    // Each row must give 1, the picture as stored.
    const Row rows[] = {
        {"nothing", {}},
        {"a header cut short", Bytes(whole.begin(), whole.begin() + 7)},
        {"mixed byte order", badOrder},
        {"not 42", badMagic},
        {"value 0", with([](TestTiff& t) { t.value = 0; })},
        {"value 9", with([](TestTiff& t) { t.value = 9; })},
        {"value 0xFFFF", with([](TestTiff& t) { t.value = 0xFFFF; })},
        {"a LONG", with([](TestTiff& t) { t.type = 4; })},
        {"two values", with([](TestTiff& t) { t.count = 2; })},
        {"IFD past the end", with([](TestTiff& t) { t.ifdOffset = 200; })},
        {"IFD at the last byte", with([&](TestTiff& t) { t.ifdOffset = uint32_t(whole.size() - 1); })},
        {"IFD offset that wraps", with([](TestTiff& t) { t.ifdOffset = 0xFFFFFFFFu; })},
        {"the tag past the entry count", with([](TestTiff& t) { t.entries = 1; })},
        {"directory cut inside the tag", Bytes(whole.begin(), whole.begin() + 8 + 2 + 12 + 11)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(OrientationOf(row.tiff), 1);
    }
    // An entry count far beyond the block is read only as far as the block goes.
    EXPECT_EQ(OrientationOf(with([](TestTiff& t) { t.entries = 0xFFFF; })), 6);
    // Every cut of a good block stays within it (the sanitizer build checks the reads).
    for (size_t size = 0; size <= whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + long(size));
        // The threshold is an 8-byte header, a two-byte entry count and two 12-byte entries, so
        // the orientation is the second entry. A 33-byte cut still gives 1, and 34 bytes give 6.
        EXPECT_EQ(OrientationOf(cut), size >= 8 + 2 + 2 * 12 ? 6 : 1) << size;
    }
}

TEST(ExifOrientationTest, FoundWhereJpegPngAndWebpFilesKeepIt)
{
    const Bytes soi = {0xFF, 0xD8};
    const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    // An APP1 segment without the Exif name, which the reader must step over.
    const Bytes xmp = Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0});
    TestTiff tiff;
    tiff.value = 8;
    const Bytes exif = Segment(0xE1, Join({kExifName, tiff.Build()}));
    // Start of scan: segments after it are not searched, so the "after the image data starts" row
    // gives 1.
    const Bytes sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    Bytes lyingLength = exif;
    // Byte 3 is the low byte of the big-endian length.
    lyingLength[3] = uint8_t(lyingLength[3] + 1);  // one byte past the file
    const Bytes ihdr = Chunk("IHDR", Bytes(13, 0));
    const Bytes exifChunk = Chunk("eXIf", tiff.Build());
    Bytes lyingChunk = exifChunk;
    // The low byte of the length gains 4, so the data swallows the checksum's place and the chunk
    // then needs four more bytes than the file holds.
    lyingChunk[3] = uint8_t(lyingChunk[3] + 4);
    const Bytes vp8x = RiffChunk("VP8X", Bytes(10, 0));
    // The reader must skip the pad byte to reach the chunks that follow.
    const Bytes odd = RiffChunk("ICCP", Bytes(3, 7));  // one byte of padding after it
    const Bytes image = RiffChunk("VP8L", Bytes(20, 0));
    const Bytes webpExif = RiffChunk("EXIF", tiff.Build());
    Bytes lyingWebpExif = webpExif;
    // Byte 4 is the low byte of the little-endian size, so the chunk claims two bytes past the
    // end.
    lyingWebpExif[4] = uint8_t(lyingWebpExif[4] + 2);
    enum Kind { JPEG, PNG, WEBP };
    struct Row {
        const char* what;
        Kind kind;
        Bytes file;
        int orientation;
    };
    // PNG keeps searching after IDAT but stops at IEND. WebP accepts a block with or without the
    // Exif name. PNG rejects a block that begins with JPEG segment bytes instead of a TIFF header.
    const Row rows[] = {
        {"JPEG: after JFIF and XMP", JPEG, Join({soi, app0, xmp, exif, sos}), 8},
        {"JPEG: fill bytes before a marker", JPEG, Join({soi, {0xFF, 0xFF}, exif, sos}), 8},
        {"JPEG: after the image data starts", JPEG, Join({soi, app0, sos, exif}), 1},
        {"JPEG: a segment longer than the file", JPEG, Join({soi, lyingLength}), 1},
        {"JPEG: no Exif name", JPEG, Join({soi, Segment(0xE1, tiff.Build()), sos}), 1},
        {"JPEG: not a JPEG", JPEG, Join({{0xFF, 0xD9}, exif}), 1},
        {"JPEG: a marker without FF", JPEG, Join({soi, {0x00}, exif}), 1},
        {"PNG: before the image data", PNG, Join({kPngSignature, ihdr, exifChunk}), 8},
        {"PNG: after the image data", PNG,
         Join({kPngSignature, ihdr, Chunk("IDAT", Bytes(40, 0)), exifChunk}), 8},
        {"PNG: after IEND", PNG, Join({kPngSignature, ihdr, Chunk("IEND", {}), exifChunk}), 1},
        {"PNG: a chunk longer than the file", PNG, Join({kPngSignature, ihdr, lyingChunk}), 1},
        {"PNG: a JPEG's block", PNG, Join({kPngSignature, ihdr, Chunk("eXIf", exif)}), 1},
        {"WebP: after the image data", WEBP, Webp(Join({vp8x, odd, image, webpExif})), 8},
        {"WebP: with the Exif name", WEBP,
         Webp(Join({vp8x, RiffChunk("EXIF", Join({kExifName, tiff.Build()}))})), 8},
        {"WebP: a chunk longer than the file", WEBP, Webp(Join({vp8x, lyingWebpExif})), 1},
        {"WebP: none", WEBP, Webp(Join({vp8x, image})), 1},
        {"WebP: not a WebP", WEBP, Join({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, webpExif}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int found =
            row.kind == PNG    ? PngExifOrientation(row.file.data(), row.file.size())
            : row.kind == JPEG ? JpegExifOrientation(row.file.data(), row.file.size())
                               : WebpExifOrientation(row.file.data(), row.file.size());
        EXPECT_EQ(found, row.orientation);
    }
    // A null pointer with a nonzero size gives 1 for each reader.
    EXPECT_EQ(JpegExifOrientation(nullptr, 100), 1);
    EXPECT_EQ(PngExifOrientation(nullptr, 100), 1);
    EXPECT_EQ(WebpExifOrientation(nullptr, 100), 1);
}
