// Pictures with a colour profile read on ReadPicture's road: converted to sRGB (red and green
// exchanged by the SwappedRedAndGreen profile; Adobe RGB as ImageMagick converts it), sRGB
// and untagged ones byte for byte as before, a damaged profile passed over and said once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#define CMS_NO_REGISTER_KEYWORD 1
#include <lcms2.h>

#include "foundation/colour.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "picture_fixtures.h"
#include "test_support.h"
#include "webp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kProfiles[] = "/usr/share/color/icc/colord/";

Bytes Profile(const char* name)
{
    return ReadWholeFile(std::string(kProfiles) + name);
}

// The packed RGBA pixels of ReadPicture's answer, and its report.
struct Read {
    Bytes rgba;
    int width = 0;
    int height = 0;
    int format = 0;
    PictureReport report{PICTURE_FINE, 0, 0};
    std::string log;
};

Read ReadBytes(const Bytes& bytes)
{
    MemoryFile file(bytes);
    Read read;
    PictureRead got{nullptr, {PICTURE_FINE, 0, 0}};
    read.log = StdoutOf([&] { got = ReadPicture(&file); });
    OxHolder<OxSurface> picture(got.picture);
    read.report = got.report;
    if (!picture)
        return read;
    read.width = picture->width;
    read.height = picture->height;
    read.format = picture->format;
    read.rgba.resize(size_t(picture->width) * size_t(picture->height) * 4);
    if (ConvertPixels(0, read.rgba.data(), PF_RGBA, picture.get()) != 0)
        read.rgba.clear();
    return read;
}

// A file that this program and a command of the host both reach: under /tmp, which Wine shows
// as Z:\tmp. Removed when the object goes.
struct HostFile {
    explicit HostFile(const std::string& name)
        : host("/tmp/glowview-colour-" + std::to_string(ProcessId()) + "-" + name),
#ifdef _WIN32
          here("Z:" + host)
#else
          here(host)
#endif
    {
    }
    ~HostFile() { std::remove(here.c_str()); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    static unsigned long ProcessId()
    {
#ifdef _WIN32
        return GetCurrentProcessId();
#else
        return static_cast<unsigned long>(getpid());
#endif
    }

    const std::string host;
    const std::string here;
};

// Smooth colours over the picture: every level of red and green met, blue in steps.
Bytes PatternRgb(int width, int height)
{
    Bytes rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t(y * 255 / (height - 1));
            p[2] = uint8_t((x + y) * 37);
        }
    return rgb;
}

Bytes TestPng(int width, int height, const Bytes& rgb)
{
    TempDir dir;
    const std::string path = dir.File("t.png");
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return {};
    const int written = WritePng(width, height, rgb.data(), stream);
    std::fclose(stream);
    return written == 0 ? ReadWholeFile(path) : Bytes{};
}

// The largest difference of a channel between two pictures, with `swap` exchanging the
// first one's red and green.
int LargestDifference(const Bytes& a, const Bytes& b, bool swap)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        const int order[4] = {swap ? 1 : 0, swap ? 0 : 1, 2, 3};
        for (int c = 0; c < 4; ++c)
            most = std::max(most, std::abs(int(a[i + size_t(order[c])]) - int(b[i + size_t(c)])));
    }
    return most;
}

}  // namespace

// Each format with the profile that exchanges red and green: the picture comes with the
// two exchanged (within a level), alpha kept, in every road of the JPEG reader.
TEST(ColourTest, SwappedRedAndGreenExchangesThemInEveryFormat)
{
    const Bytes swapped = Profile("SwappedRedAndGreen.icc");
    ASSERT_GT(swapped.size(), 100u);
    const int width = 301, height = 203;  // more than one strip of the JPEG reader
    const Bytes rgb = PatternRgb(width, height);
    const Bytes jpeg = EncodeTestJpeg(width, height, rgb.data(), TestJpegKind::Rgb);
    const Bytes png = TestPng(width, height, rgb);
    const Bytes webp = EncodeWebp(PatternRgba(width, height, true), width, height, true);
    const Bytes lossy = EncodeWebp(PatternRgba(width, height, true, 3), width, height, false);
    Bytes noise(320 * 240 * 4);
    uint32_t state = 1;
    for (uint8_t& byte : noise)
        byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    const Bytes large = EncodeWebp(noise, 320, 240, true);
    ASSERT_GT(large.size(), size_t(3 << 16)) << "more than three of the decoder's steps";
    const Bytes animation = AssembleAnimatedWebp(
        40, 30, {{PatternRgba(21, 13, true, 1), 21, 13, 4, 6},
                 {PatternRgba(40, 30, false, 2), 40, 30, 0, 0}});
    const Bytes palette = ReadWholeFile(TestdataPath("pngsuite/basn3p08.png"));
    const Bytes turned = WithJpegExif(jpeg, TestTiff{}.Build());  // orientation 6
    // Several strips of the reader in place (a megabyte of rows each) and turned.
    const Bytes tallRgb = PatternRgb(64, 1500);
    const Bytes tall = EncodeTestJpeg(64, 1500, tallRgb.data(), TestJpegKind::Rgb);
    const Bytes tallTurned = WithJpegExif(tall, TestTiff{}.Build());
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(webp.empty());
    struct Row {
        const char* what;
        Bytes untagged;
        Bytes tagged;
    };
    const Row rows[] = {
        {"a JPEG", jpeg, WithJpegSegments(jpeg, JpegIccSegments(swapped, 1))},
        {"a JPEG, the profile in three segments out of order", jpeg,
         WithJpegSegments(jpeg, JpegIccSegments(swapped, 3, {2, 3, 1}))},
        {"a JPEG turned upright", turned, WithJpegSegments(turned, JpegIccSegments(swapped, 1))},
        {"a tall JPEG, its strips converted on the worker", tall,
         WithJpegSegments(tall, JpegIccSegments(swapped, 1))},
        {"a tall JPEG turned upright on the worker", tallTurned,
         WithJpegSegments(tallTurned, JpegIccSegments(swapped, 1))},
        {"a JPEG read reporting (stray bytes before a marker)", WithJpegSegments(jpeg, {{0, 0}}),
         WithJpegSegments(jpeg, {JpegIccSegment(1, 1, swapped), {0, 0}})},
        {"a PNG", png, WithPngChunk(png, "iCCP", IccpData(swapped))},
        {"a palette PNG", palette, WithPngChunk(palette, "iCCP", IccpData(swapped))},
        {"a WebP with alpha", webp, WithWebpIcc(webp, swapped)},
        {"a lossy WebP", lossy, WithWebpIcc(lossy, swapped)},
        {"a WebP given to the decoder in several steps", large, WithWebpIcc(large, swapped)},
        {"an animated WebP", animation, WithWebpIcc(animation, swapped)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Read before = ReadBytes(row.untagged);
        const Read after = ReadBytes(row.tagged);
        ASSERT_FALSE(before.rgba.empty());
        EXPECT_EQ(after.format, before.format);
        EXPECT_EQ(after.width, before.width);
        EXPECT_LE(LargestDifference(before.rgba, after.rgba, true), 1);
        EXPECT_FALSE(after.report.colourProfileIgnored);
        EXPECT_EQ(CountOf(after.log, "COLOUR_PROFILE: converted to sRGB from"), 1) << after.log;
    }
}

// An Adobe RGB JPEG as ImageMagick converts its pixels to sRGB (relative colorimetric), within
// a level.
TEST(ColourTest, AdobeRgbMatchesAnIndependentConversion)
{
    const int width = 96, height = 64;
    const Bytes rgb = PatternRgb(width, height);
    const Bytes plain = EncodeTestJpeg(width, height, rgb.data(), TestJpegKind::Rgb);
    const Bytes adobe = WithJpegSegments(plain, JpegIccSegments(Profile("AdobeRGB1998.icc"), 2));
    const Read stored = ReadBytes(plain);
    ASSERT_FALSE(stored.rgba.empty());
    const HostFile in("stored.rgba");
    const HostFile out("out.rgba");
    ASSERT_TRUE(WriteWholeFile(in.here, stored.rgba));
    const std::string command = "convert -size 96x64 -depth 8 'rgba:" + in.host + "' -profile " +
                                kProfiles + "AdobeRGB1998.icc -intent Relative -profile " +
                                kProfiles + "sRGB.icc -depth 8 'rgba:" + out.host + "'";
    ASSERT_EQ(RunHostCommand(command), 0) << command;
    const Bytes expected = ReadWholeFile(out.here);
    const Read read = ReadBytes(adobe);
    ASSERT_EQ(read.rgba.size(), expected.size());
    // Where a saturated colour lies just inside sRGB's gamut its channel is a small difference
    // of large terms: ImageMagick's 16-bit road and the 8-bit one part by two levels there.
    size_t apart = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        apart += std::abs(int(expected[i]) - int(read.rgba[i])) > 1 ? 1 : 0;
    EXPECT_LE(apart, expected.size() / 1000);
    EXPECT_LE(LargestDifference(expected, read.rgba, false), 2);
    EXPECT_GT(LargestDifference(stored.rgba, read.rgba, false), 10)
        << "Adobe RGB's colours differ from sRGB's";
}

// Untagged, sRGB-tagged (a PNG's sRGB chunk, an ICC profile of sRGB's) and gAMA-only pictures
// come byte for byte as without a profile, with no line; a damaged or unusable profile leaves
// the picture as stored and says so in the report.
TEST(ColourTest, SrgbAndUntaggedStayAsTheyAreAndADamagedProfileIsSaid)
{
    const int width = 61, height = 37;
    const Bytes rgb = PatternRgb(width, height);
    const Bytes jpeg = EncodeTestJpeg(width, height, rgb.data(), TestJpegKind::Rgb);
    const Bytes png = TestPng(width, height, rgb);
    const Bytes webp = EncodeWebp(PatternRgba(width, height, false), width, height, false);
    const Bytes srgb = Profile("sRGB.icc");
    Bytes broken = Profile("AdobeRGB1998.icc");
    broken.resize(broken.size() / 3);
    const Bytes grey = ReadWholeFile("/usr/share/color/icc/Gray.icc");
    struct Row {
        const char* what;
        Bytes untagged;
        Bytes tagged;
        bool ignored;
    };
    const Row rows[] = {
        {"a JPEG tagged sRGB", jpeg, WithJpegSegments(jpeg, JpegIccSegments(srgb, 1)), false},
        {"a PNG tagged sRGB", png, WithPngChunk(png, "iCCP", IccpData(srgb)), false},
        {"a PNG's sRGB chunk", png, WithPngChunk(png, "sRGB", {0}), false},
        {"a PNG with gAMA and cHRM", png,
         WithPngChunk(WithPngChunk(png, "gAMA", {0, 0, 0xB1, 0x8F}), "cHRM", Bytes(32, 1)), false},
        {"a WebP tagged sRGB", webp, WithWebpIcc(webp, srgb), false},
        {"a JPEG with a segment missing", jpeg,
         WithJpegSegments(jpeg, JpegIccSegments(srgb, 3, {1, 3})), true},
        {"a JPEG with a profile cut short", jpeg,
         WithJpegSegments(jpeg, JpegIccSegments(broken, 1)), true},
        {"a PNG whose profile does not inflate", png,
         WithPngChunk(png, "iCCP", {'a', 0, 0, 1, 2, 3}), true},
        {"a WebP whose profile is no profile", webp, WithWebpIcc(webp, Bytes(500, 7)), true},
        {"a grey profile on colours", jpeg,
         WithJpegSegments(jpeg, JpegIccSegments(grey, 1)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Read before = ReadBytes(row.untagged);
        const Read after = ReadBytes(row.tagged);
        ASSERT_FALSE(before.rgba.empty());
        EXPECT_EQ(after.rgba, before.rgba) << "byte for byte as stored";
        EXPECT_EQ(after.format, before.format);
        EXPECT_EQ(after.report.colourProfileIgnored, row.ignored);
        EXPECT_EQ(after.report.problem, PICTURE_FINE);
        EXPECT_EQ(after.log, "");
    }
}

// The designed readers convert nothing: ReadJpeg and DecodeJpegMemory give the pixels as stored.
TEST(ColourTest, TheDesignedReadersKeepTheirOutputs)
{
    const int width = 40, height = 30;
    const Bytes rgb = PatternRgb(width, height);
    const Bytes jpeg = EncodeTestJpeg(width, height, rgb.data(), TestJpegKind::Rgb);
    const Bytes tagged =
        WithJpegSegments(jpeg, JpegIccSegments(Profile("SwappedRedAndGreen.icc"), 1));
    PictureReport report{PICTURE_FINE, 0, 0};
    OxHolder<OxSurface> plain(DecodeJpegMemory(jpeg.data(), int(jpeg.size()), &report));
    OxHolder<OxSurface> same(DecodeJpegMemory(tagged.data(), int(tagged.size()), &report));
    ASSERT_TRUE(plain && same);
    const size_t bytes = size_t(plain->pitch) * size_t(plain->height);
    EXPECT_EQ(Bytes(plain->readPixels, plain->readPixels + bytes),
              Bytes(same->readPixels, same->readPixels + bytes));
}

namespace {

// A CMYK profile whose inks make RGB as the reader converts inks without a profile (each
// colour (1 - ink) (1 - black)), through Lab: Debian ships no CMYK profile to test with.
int SampleNaiveInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    const double white = 1 - in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * white, (1 - in[1] / 65535.0) * white,
                           (1 - in[2] / 65535.0) * white};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

Bytes NaiveCmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
    Bytes bytes;
    cmsUInt32Number size = 0;
    if (toLab != nullptr && pipeline != nullptr && table != nullptr &&
        cmsStageSampleCLut16bit(table, SampleNaiveInks, toLab, 0) &&
        cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table) &&
        cmsWriteTag(profile, cmsSigAToB0Tag, pipeline) &&
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
        cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    } else if (table != nullptr) {
        cmsStageFree(table);  // not in the pipeline
    }
    cmsPipelineFree(pipeline);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

}  // namespace

// A CMYK JPEG with a CMYK profile is converted through it, Adobe's inverted inks and YCCK
// included: with a profile that makes the reader's own colours, the picture barely changes
// (the profile's table interpolated), and an ink read the wrong way round would turn it over.
TEST(ColourTest, CmykJpegsConvertThroughTheirProfile)
{
    const Bytes profile = NaiveCmykProfile();
    ASSERT_GT(profile.size(), 1000u);
    const int width = 230, height = 150;
    Bytes inks(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < inks.size(); ++i)
        inks[i] = uint8_t((i % 4 == 3 ? i / 7 : i * 13 + i / 1000) % 256);
    for (const TestJpegKind kind :
         {TestJpegKind::CmykAdobe, TestJpegKind::CmykPlain, TestJpegKind::YcckAdobe}) {
        SCOPED_TRACE(int(kind));
        const Bytes jpeg = EncodeTestJpeg(width, height, inks.data(), kind);
        const Read before = ReadBytes(jpeg);
        const int segments = int(profile.size() / 60000) + 1;
        const Read after = ReadBytes(WithJpegSegments(jpeg, JpegIccSegments(profile, segments)));
        ASSERT_FALSE(before.rgba.empty());
        EXPECT_EQ(after.format, before.format);
        EXPECT_LE(LargestDifference(before.rgba, after.rgba, false), 24);
        ASSERT_EQ(after.rgba.size(), before.rgba.size());
        double total = 0;
        for (size_t i = 0; i < before.rgba.size(); ++i)
            total += std::abs(int(before.rgba[i]) - int(after.rgba[i]));
        // The table interpolates Lab: within a few levels, more at the most saturated inks.
        EXPECT_LE(total / double(before.rgba.size()), 1.0);
        EXPECT_EQ(CountOf(after.log, "COLOUR_PROFILE: converted to sRGB"), 1) << after.log;
    }
}

namespace {

Bytes ConvertedBy(const EmbeddedProfile& profile, const Bytes& rgb)
{
    const ColourPlan plan = PlanColour(profile, ColourInput::Rgb);
    if (!plan.transform)
        return {};
    Bytes out = rgb;
    ConvertColours(*plan.transform, out.data(), int(out.size() / 3), 3, 3);
    return out;
}

}  // namespace

// The profile of a HEIF file's nclx box: none for sRGB's own pair, an unspecified or a high
// dynamic range one; BT.709's as colord's Rec709 profile converts; Display P3's grey stays.
TEST(ColourTest, NclxValuesMakeTheProfileTheyName)
{
    struct Row {
        int primaries;
        int transfer;
        ProfileKind kind;
    };
    const Row rows[] = {
        {1, 13, ProfileKind::Untagged}, {2, 2, ProfileKind::Untagged},
        {9, 16, ProfileKind::Untagged}, {9, 18, ProfileKind::Untagged},
        {1, 1, ProfileKind::Icc},       {12, 13, ProfileKind::Icc},
        {9, 14, ProfileKind::Icc},      {11, 4, ProfileKind::Icc},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NclxProfile(row.primaries, row.transfer).kind, row.kind)
            << row.primaries << "/" << row.transfer;
    Bytes grid;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                grid.insert(grid.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    EmbeddedProfile rec709;
    rec709.kind = ProfileKind::Icc;
    rec709.icc = Profile("Rec709.icc");
    const Bytes ours = ConvertedBy(NclxProfile(1, 1), grid);
    const Bytes theirs = ConvertedBy(rec709, grid);
    ASSERT_EQ(ours.size(), grid.size());
    ASSERT_EQ(theirs.size(), grid.size());
    int most = 0;
    for (size_t i = 0; i < grid.size(); ++i)
        most = std::max(most, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(most, 1);
    const Bytes grey = ConvertedBy(NclxProfile(12, 13), {128, 128, 128, 10, 10, 10});
    EXPECT_EQ(grey, (Bytes{128, 128, 128, 10, 10, 10}));
}

namespace {

// The preview a read lends of the JPEG: its packed RGBA pixels.
Bytes PreviewOf(const Bytes& jpeg)
{
    MemoryFile file(jpeg);
    Bytes preview;
    PictureHeaderHook hook = {nullptr, &preview};
    hook.preview = [](void* context, OxSurface* given) {
        OxHolder<OxSurface> surface(given);
        auto* pixels = static_cast<Bytes*>(context);
        for (int y = 0; y < surface->height; ++y) {
            const uint8_t* row = surface->readPixels + size_t(y) * size_t(surface->pitch);
            pixels->insert(pixels->end(), row, row + size_t(surface->width) * 4);
        }
    };
    hook.previewPixels = 1;
    StdoutOf([&] { OxHolder<OxSurface> picture(ReadPicture(&file, &hook).picture); });
    return preview;
}

}  // namespace

// The eighth-size preview of a slow JPEG is converted as the picture is.
TEST(ColourTest, ThePreviewIsConvertedToo)
{
    const int width = 160, height = 96;
    const Bytes rgb = PatternRgb(width, height);
    const Bytes jpeg = EncodeTestJpeg(width, height, rgb.data(), TestJpegKind::Rgb);
    const Bytes before = PreviewOf(jpeg);
    const Bytes after =
        PreviewOf(WithJpegSegments(jpeg, JpegIccSegments(Profile("SwappedRedAndGreen.icc"), 1)));
    ASSERT_EQ(before.size(), size_t(width / 8) * size_t(height / 8) * 4);
    EXPECT_LE(LargestDifference(before, after, true), 1);
}
