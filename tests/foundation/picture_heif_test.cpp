// HEIC and AVIF reader: pictures made by heif-enc (make-fixtures.py beside them) against
// heif-convert's decode of the same files, the file's own rotation and mirror applied once,
// deep samples rounded, the thumbnail as the preview, stopped reads and refused files.
#ifdef GLOWVIEW_HEIF
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/picture_codec.h"
#include "foundation/ref.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FixturePath(const std::string& name)
{
    return std::string(GLOWVIEW_HEIF_FIXTURES) + "/" + name;
}

Bytes Fixture(const std::string& name)
{
    Bytes bytes = ReadWholeFile(FixturePath(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The picture as packed RGBA, whatever format it came in; empty when there is none.
Bytes RgbaOf(const OxSurface* picture)
{
    if (picture == nullptr)
        return {};
    Bytes rgba(size_t(picture->width) * size_t(picture->height) * 4);
    if (ConvertPixels(picture->width * 4, rgba.data(), PF_RGBA, picture) != 0)
        return {};
    return rgba;
}

struct Decoded {
    int width = 0;
    int height = 0;
    Bytes rgba;
};

Decoded DecodedOf(const OxSurface* picture)
{
    Decoded decoded;
    if (picture != nullptr) {
        decoded.width = picture->width;
        decoded.height = picture->height;
        decoded.rgba = RgbaOf(picture);
    }
    return decoded;
}

Decoded ReadBytes(const Bytes& bytes, PictureReport* report = nullptr)
{
    MemoryFile file(bytes);
    const PictureRead read = ReadPicture(&file);
    OxHolder<OxSurface> picture(read.picture);
    if (report != nullptr)
        *report = read.report;
    return DecodedOf(picture.get());
}

// heif-convert's decode of the fixture (a PNG it writes), read back as RGBA as stored: the
// EXIF block it copies into the PNG is not applied.
Decoded HeifConvert(const std::string& name, const TempDir& dir)
{
    const std::string png = dir.File(name + ".png");
    const std::string command =
        "heif-convert '" + FixturePath(name) + "' '" + png + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << " (heif-convert: libheif-examples)";
    MemoryFile file(ReadWholeFile(png));
    OxHolder<OxSurface> picture(ReadPng(&file));
    return DecodedOf(picture.get());
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// The bytes with a 32-bit big-endian value written `at`.
Bytes WithBe32(Bytes bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    return bytes;
}

// Where the last box of that type begins (its size field), or 0.
size_t LastBox(const Bytes& bytes, const char* type)
{
    for (size_t at = bytes.size() - 4; at >= 4; --at) {
        if (std::memcmp(bytes.data() + at, type, 4) == 0)
            return at - 4;
    }
    ADD_FAILURE() << "no " << type << " box";
    return 0;
}

// photo.heic with its picture's sides (the grid's ispe, the last one) replaced.
Bytes WithSides(uint32_t width, uint32_t height)
{
    const Bytes photo = Fixture("photo.heic");
    const size_t ispe = LastBox(photo, "ispe");
    return WithBe32(WithBe32(photo, ispe + 12, width), ispe + 16, height);
}

// grid.heic with the output sides in its grid data (in idat: version, flags, rows and columns
// less one, then 16-bit sides) replaced; its ispe still says 120 x 100.
Bytes WithGridCanvas(uint16_t width, uint16_t height)
{
    Bytes grid = Fixture("grid.heic");
    const size_t idat = LastBox(grid, "idat");
    grid[idat + 12] = uint8_t(width >> 8);
    grid[idat + 13] = uint8_t(width);
    grid[idat + 14] = uint8_t(height >> 8);
    grid[idat + 15] = uint8_t(height);
    return grid;
}

// The file with the first occurrence of `from` (4 bytes) replaced by `to`.
Bytes Replaced(Bytes bytes, const char* from, const char* to)
{
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, from, 4) == 0) {
            std::memcpy(bytes.data() + at, to, 4);
            return bytes;
        }
    }
    ADD_FAILURE() << "no " << from;
    return bytes;
}

// The coded picture's first NAL unit said to be longer than the file: the decoder fails.
Bytes WithBrokenNalLength(const Bytes& bytes)
{
    return WithBe32(bytes, LastBox(bytes, "mdat") + 8, 0x7FFFFFFF);
}

}  // namespace

TEST(HeifReaderTest, PicturesMatchHeifConvert)
{
    TempDir dir;
    struct Row {
        const char* name;
        int width;
        int height;
    };
    const Row rows[] = {
        {"photo.heic", 47, 33},   // odd sides: one tile of 64 x 64 cropped by its grid
        {"photo.avif", 47, 33},   {"grey.heic", 47, 33},   {"grey.avif", 47, 33},
        {"alpha.heic", 47, 33},   {"alpha.avif", 47, 33},  {"deep10.heic", 47, 33},
        {"deep12.avif", 47, 33},  {"grid.heic", 120, 100},  // 2 x 2 tiles of 64 x 64
        {"thumbed.heic", 64, 48}, {"exif6.heic", 47, 33},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PictureReport report;
        const Decoded ours = ReadBytes(Fixture(row.name), &report);
        const Decoded reference = HeifConvert(row.name, dir);
        EXPECT_EQ(report.problem, PICTURE_FINE);
        EXPECT_EQ(report.kind, std::string(row.name).find(".avif") != std::string::npos
                                   ? PICTURE_KIND_AVIF
                                   : PICTURE_KIND_HEIF);
        ASSERT_EQ(ours.width, row.width);
        ASSERT_EQ(ours.height, row.height);
        ASSERT_EQ(reference.width, row.width);
        ASSERT_EQ(reference.height, row.height);
        EXPECT_LE(LargestDifference(ours.rgba, reference.rgba), 1);
    }
}

TEST(HeifReaderTest, ItsColourProfileIsAppliedAsItIsRead)
{
    // swapped.heic carries colord's SwappedRedAndGreen profile; heif-convert leaves the
    // colours as stored.
    TempDir dir;
    PictureReport report;
    const Decoded ours = ReadBytes(Fixture("swapped.heic"), &report);
    const Decoded stored = HeifConvert("swapped.heic", dir);
    EXPECT_EQ(report.problem, PICTURE_FINE);
    EXPECT_FALSE(report.colourProfileIgnored);
    ASSERT_EQ(ours.rgba.size(), stored.rgba.size());
    ASSERT_FALSE(ours.rgba.empty());
    Bytes swapped = stored.rgba;
    for (size_t i = 0; i + 3 < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 1]);
    EXPECT_LE(LargestDifference(ours.rgba, swapped), 1);
}

TEST(HeifReaderTest, TheFilesTurnIsAppliedOnceAndItsExifOrientationNot)
{
    // Both files hold the same coded picture and an EXIF orientation 6; turned.heic adds
    // irot (a quarter turn clockwise) and imir, as a phone writes them.
    const Decoded plain = ReadBytes(Fixture("exif6.heic"));
    MemoryFile file(Fixture("turned.heic"));
    int sides[2] = {};
    const PictureHeaderHook hook = {[](void* opaque, int width, int height) {
                                        static_cast<int*>(opaque)[0] = width;
                                        static_cast<int*>(opaque)[1] = height;
                                    },
                                    sides};
    const PictureRead read = ReadPicture(&file, &hook);
    OxHolder<OxSurface> picture(read.picture);
    ASSERT_TRUE(picture);
    ASSERT_EQ(plain.width, 47) << "the EXIF orientation is not applied";
    ASSERT_EQ(plain.height, 33);
    EXPECT_EQ(sides[0], 33);
    EXPECT_EQ(sides[1], 47);
    ASSERT_EQ(picture->width, 33);
    ASSERT_EQ(picture->height, 47);
    const Bytes turned = RgbaOf(picture.get());
    // A quarter turn clockwise, then mirrored left to right: the transposed picture.
    int differing = 0;
    for (int y = 0; y < 47; ++y) {
        for (int x = 0; x < 33; ++x) {
            differing += std::memcmp(&turned[(size_t(y) * 33 + size_t(x)) * 4],
                                     &plain.rgba[(size_t(x) * 47 + size_t(y)) * 4], 4) != 0;
        }
    }
    EXPECT_EQ(differing, 0);
    TempDir dir;
    EXPECT_LE(LargestDifference(turned, HeifConvert("turned.heic", dir).rgba), 1);
}

TEST(HeifReaderTest, DeepSamplesAreRoundedNotCut)
{
    const Bytes bytes = Fixture("deep10.heic");
    const Decoded ours = ReadBytes(bytes);
    ASSERT_EQ(ours.rgba.size(), size_t(47 * 33 * 4));
    // libheif's own samples, 10 bits, to round here.
    heif_context* context = heif_context_alloc();
    ASSERT_EQ(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(),
                                                         nullptr)
                  .code,
              heif_error_Ok);
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
    ASSERT_EQ(heif_decode_image(handle, &image, heif_colorspace_RGB,
                                heif_chroma_interleaved_RRGGBB_LE, nullptr)
                  .code,
              heif_error_Ok);
    int pitch = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &pitch);
    int rounded = 0, cut = 0;
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 47; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t* sample = plane + y * pitch + (x * 3 + c) * 2;
                const int value = sample[0] | sample[1] << 8;
                const int got = ours.rgba[(size_t(y) * 47 + size_t(x)) * 4 + size_t(c)];
                rounded += got == (value * 255 + 511) / 1023;
                cut += got == value >> 2;
            }
            EXPECT_EQ(ours.rgba[(size_t(y) * 47 + size_t(x)) * 4 + 3], 255);
        }
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    EXPECT_EQ(rounded, 47 * 33 * 3);
    EXPECT_LT(cut, rounded) << "the gradient has samples where cutting and rounding differ";
}

TEST(HeifReaderTest, ProblemsAreNamedAndLimitsComeBeforeTheStore)
{
    const Bytes photo = Fixture("photo.heic");
    struct Row {
        const char* what;
        Bytes bytes;
        PictureProblem problem;
        uint32_t width, height;  // in the report
        const char* logged;      // the reporting decode's line
        int headers;             // times the header hook ran
    };
    const Row rows[] = {
        {"cut in half", Head(photo, photo.size() / 2), PICTURE_TRUNCATED, 0, 0, "HEIF_ERROR", 0},
        {"the ftyp box alone", Head(photo, 28), PICTURE_DAMAGED, 0, 0, "HEIF_ERROR", 0},
        {"a NAL unit longer than the file", WithBrokenNalLength(photo), PICTURE_DAMAGED, 0, 0,
         "HEIF_ERROR", 1},
        {"a tile of an unknown coding", Replaced(photo, "hvc1", "hvc9"), PICTURE_DAMAGED, 0, 0,
         "HEIF_ERROR", 1},
        {"a side past the limit (libheif's own check)", WithSides(70000, 1), PICTURE_TOO_LARGE,
         0, 0, "HEIF_ERROR", 0},
        {"too large to hold", WithSides(40000, 30000), PICTURE_TOO_LARGE_TO_HOLD, 40000, 30000,
         "PICTURE_TOO_LARGE_TO_HOLD", 0},
        {"no sides", WithSides(0, 33), PICTURE_DAMAGED, 0, 0, "HEIF_", 0},
        // libheif would make the grid's canvas at these sides before decoding a tile.
        {"a grid whose canvas is too large to hold", WithGridCanvas(30000, 30000),
         PICTURE_TOO_LARGE_TO_HOLD, 30000, 30000, "PICTURE_TOO_LARGE_TO_HOLD", 0},
        {"a grid whose canvas is not its ispe", WithGridCanvas(1000, 100), PICTURE_DAMAGED, 0,
         0, "HEIF_CANVAS_MISMATCH", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryFile file(row.bytes);
        int headers = 0;
        const PictureHeaderHook hook = {[](void* count, int, int) { ++*static_cast<int*>(count); },
                                        &headers};
        PictureRead read = {nullptr, {PICTURE_FINE, 0, 0}};
        const std::string log = StdoutOf([&] { read = ReadPicture(&file, &hook); });
        OxHolder<OxSurface> picture(read.picture);
        EXPECT_FALSE(picture);
        EXPECT_EQ(read.report.problem, row.problem);
        EXPECT_EQ(read.report.width, row.width);
        EXPECT_EQ(read.report.height, row.height);
        EXPECT_EQ(read.report.kind, PICTURE_KIND_HEIF);
        EXPECT_EQ(headers, row.headers);
        EXPECT_EQ(CountOf(log, row.logged), 1) << log;
    }
}

TEST(HeifReaderTest, KnownByItsBrandsNotByItsName)
{
    const Bytes photo = Fixture("photo.heic");
    struct Row {
        const char* what;
        Bytes bytes;
        bool heif;
    };
    // photo.heic's ftyp: size 24, "heic", 0, then "mif1" "heic".
    const Row rows[] = {
        {"major brand heic", photo, true},
        {"a compatible brand only", Replaced(Replaced(photo, "heic", "abcd"), "heic", "qwer"),
         true},
        {"no HEIF brand at all",
         Replaced(Replaced(Replaced(photo, "heic", "abcd"), "mif1", "abcd"), "heic", "abcd"),
         false},
        {"an ftyp box too short", WithBe32(photo, 0, 12), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(IsHeifSignature(row.bytes.data(), int(row.bytes.size())), row.heif);
        PictureReport report;
        ReadBytes(row.bytes, &report);
        if (!row.heif) {
            EXPECT_EQ(report.problem, PICTURE_NOT_RECOGNISED);
        }
    }
}

TEST(HeifReaderTest, ALargePictureShowsItsThumbnailFirst)
{
    struct Seen {
        std::vector<std::string> steps;
        int previewWidth = 0;
        int previewHeight = 0;
    };
    struct Row {
        const char* name;
        int64_t previewPixels;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {"thumbed.heic", 1, {"header", "preview"}},
        {"thumbed.heic", 64 * 48 * 100, {"header"}},  // not slow enough
        {"photo.heic", 1, {"header"}},               // no thumbnail
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        PictureHeaderHook hook = {[](void* opaque, int, int) {
                                      static_cast<Seen*>(opaque)->steps.push_back("header");
                                  },
                                  &seen};
        hook.preview = [](void* opaque, OxSurface* preview) {
            OxHolder<OxSurface> given(preview);
            auto* s = static_cast<Seen*>(opaque);
            s->steps.push_back("preview");
            s->previewWidth = given->width;
            s->previewHeight = given->height;
            EXPECT_EQ(given->format, PF_RGBA);
        };
        hook.previewPixels = row.previewPixels;
        MemoryFile file(Fixture(row.name));
        const PictureRead read = ReadPicture(&file, &hook);
        OxHolder<OxSurface> picture(read.picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(seen.steps, row.steps);
        if (seen.steps.size() == 2) {
            EXPECT_EQ(seen.previewWidth, 16);
            EXPECT_EQ(seen.previewHeight, 12);
        }
    }
}

TEST(HeifReaderTest, AStoppedReadLeavesItsDecodeToEndAlone)
{
    // Stopped at each of its checks in turn: before the decode, while it runs (the decode of
    // a small picture may be over by then), after it. Each decode left behind ends and frees
    // what it holds (the sanitizer build's leak check sees it).
    const Bytes grid = Fixture("grid.heic");
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        SCOPED_TRACE(stopAt);
        struct Asked {
            int times = 0;
            int stopAt = 0;
        } asked;
        asked.stopAt = stopAt;
        PictureHeaderHook hook = {nullptr, &asked};
        hook.cancelled = [](void* opaque) {
            auto* a = static_cast<Asked*>(opaque);
            return ++a->times >= a->stopAt;
        };
        MemoryFile file(grid);
        PictureRead read = {nullptr, {PICTURE_FINE, 0, 0}};
        const std::string log = StdoutOf([&] { read = ReadPicture(&file, &hook); });
        OxHolder<OxSurface> picture(read.picture);
        EXPECT_EQ(log, "");
        if (picture) {
            EXPECT_EQ(read.report.problem, PICTURE_FINE) << "asked fewer times than stopAt";
            EXPECT_LT(asked.times, stopAt);
        } else {
            EXPECT_EQ(read.report.problem, PICTURE_CANCELLED);
        }
        EXPECT_TRUE(WaitForPictureDecodesApart(60.0));
        EXPECT_EQ(PictureDecodesApart(), 0);
    }
}

TEST(HeifReaderTest, TheColourDescriptionIsReadForLater)
{
    // heif-enc's AVIF carries an nclx description (primaries and transfer unspecified, the
    // BT.601 matrix, full range); its HEIC of a PNG without a profile carries none.
    const Bytes avif = Fixture("photo.avif");
    const HeifColour described = ReadHeifColour(avif.data(), int(avif.size()));
    EXPECT_TRUE(described.nclx);
    EXPECT_TRUE(described.icc.empty());
    EXPECT_EQ(described.primaries, 2);
    EXPECT_EQ(described.transfer, 2);
    EXPECT_EQ(described.matrix, 6);
    EXPECT_TRUE(described.fullRange);
    const Bytes heic = Fixture("photo.heic");
    const HeifColour none = ReadHeifColour(heic.data(), int(heic.size()));
    EXPECT_FALSE(none.nclx);
    EXPECT_TRUE(none.icc.empty());
}
#endif
