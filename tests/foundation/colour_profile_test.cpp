// The colour profile gathered from a file: a JPEG's APP2 segments joined in their numbers'
// order, a PNG's iCCP inflated or its sRGB chunk, a WebP's ICCP chunk, and every broken set
// or cut chunk called damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/colour_profile.h"
#include "picture_fixtures.h"
#include "test_support.h"
#include "webp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The `i / 251` term keeps the pattern from repeating every 256 bytes, so a piece joined at the
// wrong offset shows up in the comparison: byte 256 is (1792 + 1) mod 256 = 1, not the 0 of byte
// 0.
Bytes SomeProfile(size_t size)
{
    Bytes icc(size);
    for (size_t i = 0; i < size; ++i)
        icc[i] = uint8_t(i * 7 + i / 251);
    return icc;
}

// Picks the reader by the first byte: 0xFF goes to the JPEG reader, 'R' to the WebP reader, and
// anything else to the PNG reader. A cut too short for its size guard, such as a lone 0xFF byte,
// also goes to the PNG reader.
EmbeddedProfile Of(const Bytes& file)
{
    if (file.size() > 2 && file[0] == 0xFF)
        return JpegProfile(file.data(), file.size());
    if (file.size() > 4 && file[0] == 'R')
        return WebpProfile(file.data(), file.size());
    return PngProfile(file.data(), file.size());
}

}  // namespace

TEST(ColourProfileTest, GathersTheProfileOrCallsItDamaged)
{
    const Bytes icc = SomeProfile(3000);
    const Bytes rgb(16 * 8 * 3, 128);
    const Bytes jpeg = EncodeTestJpeg(16, 8, rgb.data(), TestJpegKind::Rgb);
    const Bytes png = ReadWholeFile(TestdataPath("pngsuite/basn2c08.png"));
    const Bytes webp = EncodeWebp(PatternRgba(16, 8, false), 16, 8, true);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(webp.empty());
    // A filler piece for segments built by hand, whose number and count are chosen row by row.
    const Bytes piece(100, 1);
    Bytes afterScan = jpeg;  // a segment past the start of the image data is no profile
    const Bytes late = JpegIccSegment(1, 1, piece);
    // Puts the segment before the file's last two bytes, the end-of-image marker of an encoded
    // JPEG, so it lies after the scan data.
    afterScan.insert(afterScan.end() - 2, late.begin(), late.end());
    Bytes cut = WithJpegSegments(jpeg, JpegIccSegments(icc, 2));
    // Damaged is expected because the set of two stops part way through its second piece.
    cut.resize(2 + 2000);  // inside the second segment
    // All zeros compress to very little, so the chunk stays small while it inflates to one byte
    // over the limit.
    Bytes bomb(kMaxProfileBytes + 1, 0);
    Bytes iccpCut = IccpData(icc);
    // Dropping the last ten bytes loses the end of the compressed stream, including its four-byte
    // checksum.
    iccpCut.resize(iccpCut.size() - 10);
    Bytes badMethod = IccpData(icc);
    // PNG defines only compression method 0.
    badMethod[4] = 1;
    Bytes webpCut = WithWebpIcc(webp, icc);
    // Forty bytes cannot hold a 3000-byte profile, so no whole ICCP chunk is left.
    webpCut.resize(40);
    // When `whole` is false only the kind is checked; Srgb and Damaged rows carry no profile bytes
    // to compare.
    struct Row {
        const char* what;
        Bytes file;
        ProfileKind kind;
        bool whole;  // the profile is `icc`
    };
    // JpegIccSegment takes the segment's number and then the set's count, so (2, 1) is number 2 of
    // a set of 1. The list given to JpegIccSegments names which numbers are written, and in what
    // order.
    const Row rows[] = {
        {"an untagged JPEG", jpeg, ProfileKind::Untagged, false},
        {"one segment", WithJpegSegments(jpeg, JpegIccSegments(icc, 1)), ProfileKind::Icc, true},
        {"three segments in order", WithJpegSegments(jpeg, JpegIccSegments(icc, 3)),
         ProfileKind::Icc, true},
        {"three segments out of order", WithJpegSegments(jpeg, JpegIccSegments(icc, 3, {3, 1, 2})),
         ProfileKind::Icc, true},
        {"one missing", WithJpegSegments(jpeg, JpegIccSegments(icc, 3, {3, 1})),
         ProfileKind::Damaged, false},
        {"one twice", WithJpegSegments(jpeg, JpegIccSegments(icc, 3, {1, 2, 2, 3})),
         ProfileKind::Damaged, false},
        {"a number past the count", WithJpegSegments(jpeg, {JpegIccSegment(2, 1, piece)}),
         ProfileKind::Damaged, false},
        {"number 0", WithJpegSegments(jpeg, {JpegIccSegment(0, 1, piece)}), ProfileKind::Damaged,
         false},
        {"counts that differ",
         WithJpegSegments(jpeg, {JpegIccSegment(1, 2, piece), JpegIccSegment(2, 3, piece)}),
         ProfileKind::Damaged, false},
        {"only empty pieces", WithJpegSegments(jpeg, {JpegIccSegment(1, 1, {})}),
         ProfileKind::Damaged, false},
        {"a segment after the image data starts", afterScan, ProfileKind::Untagged, false},
        {"a set cut by the end of the file", cut, ProfileKind::Damaged, false},
        {"an untagged PNG", png, ProfileKind::Untagged, false},
        {"a PNG iCCP", WithPngChunk(png, "iCCP", IccpData(icc)), ProfileKind::Icc, true},
        {"a PNG sRGB chunk", WithPngChunk(png, "sRGB", {0}), ProfileKind::Srgb, false},
        {"sRGB wins over iCCP",
         WithPngChunk(WithPngChunk(png, "iCCP", IccpData(icc)), "sRGB", {0}), ProfileKind::Srgb,
         false},
        {"gAMA alone", WithPngChunk(png, "gAMA", {0, 0, 0xB1, 0x8F}), ProfileKind::Untagged,
         false},
        {"an iCCP stream cut short", WithPngChunk(png, "iCCP", iccpCut), ProfileKind::Damaged,
         false},
        {"an iCCP of an unknown method", WithPngChunk(png, "iCCP", badMethod),
         ProfileKind::Damaged, false},
        {"an iCCP without a name's end", WithPngChunk(png, "iCCP", Bytes(90, 'a')),
         ProfileKind::Damaged, false},
        {"an iCCP inflating past the most", WithPngChunk(png, "iCCP", IccpData(bomb)),
         ProfileKind::Damaged, false},
        {"an untagged WebP", webp, ProfileKind::Untagged, false},
        {"a WebP ICCP", WithWebpIcc(webp, icc), ProfileKind::Icc, true},
        {"a WebP ICCP cut short", webpCut, ProfileKind::Damaged, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const EmbeddedProfile profile = Of(row.file);
        EXPECT_EQ(profile.kind, row.kind);
        if (row.whole) {
            EXPECT_EQ(profile.icc, icc);
        }
    }
}

TEST(ColourProfileTest, EveryCutOfATaggedFileIsReadWithinItsBytes)
{
    // Three segments written out of order, so every cut also exercises joining the pieces by their
    // numbers.
    const Bytes icc = SomeProfile(600);
    const Bytes rgb(8 * 8 * 3, 90);
    const Bytes jpeg = WithJpegSegments(EncodeTestJpeg(8, 8, rgb.data(), TestJpegKind::Rgb),
                                        JpegIccSegments(icc, 3, {2, 3, 1}));
    const Bytes png =
        WithPngChunk(ReadWholeFile(TestdataPath("pngsuite/basn2c08.png")), "iCCP", IccpData(icc));
    const Bytes webp = WithWebpIcc(EncodeWebp(PatternRgba(8, 8, false), 8, 8, true), icc);
    for (const Bytes* file : {&jpeg, &png, &webp}) {
        // The whole file is left out; the loop covers each strict prefix, from empty upwards.
        for (size_t size = 0; size < file->size(); ++size) {
            // Each cut copied to a block of its own size, so that a read past it is caught.
            const Bytes head(file->begin(), file->begin() + long(size));
            const EmbeddedProfile profile = Of(head);
            // A cut may come back Untagged or Damaged. Only an Icc answer is checked, and it must
            // be the whole profile, never a partial one.
            if (profile.kind == ProfileKind::Icc) {
                EXPECT_EQ(profile.icc, icc) << size;
            }
        }
    }
}
