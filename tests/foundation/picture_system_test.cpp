// The system's codecs as a reader: what they decode comes as our own decoders give it, and
// bytes no installed codec takes say so. Windows only (Wine's codecs read PNG and JPEG, not
// HEIF or AVIF).
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/picture.h"
#include "foundation/picture_codec.h"
#include "foundation/ref.h"
#include "test_support.h"

namespace {

struct SystemRead {
    OxHolder<OxSurface> picture;
    PictureReport report;
};

SystemRead ReadThroughSystem(const std::vector<uint8_t>& bytes)
{
    ReadContext context(DecodeMode::Quiet, nullptr);
    SystemRead read;
    read.picture.Reset(DecodeSystemBytes(bytes.data(), int(bytes.size()), context));
    read.report = context.Report();
    return read;
}

TEST(PictureSystemTest, WhatTheSystemDecodesComesAsOurOwnReaderGivesIt)
{
    const std::string file = "system.png";
    // Odd sides (rows not a multiple of 4 bytes apart in RGB) and more rows than one copy.
    ASSERT_TRUE(WriteTestPng(file, 37, 301, [](int x, int y, uint8_t* rgb) {
        rgb[0] = uint8_t(x * 7);
        rgb[1] = uint8_t(y * 3);
        rgb[2] = uint8_t(x ^ y);
    }));
    const std::vector<uint8_t> png = ReadWholeFile(file);
    const SystemRead system = ReadThroughSystem(png);
    ASSERT_TRUE(system.picture) << system.report.problem;
    ReadContext ours(DecodeMode::Quiet, nullptr);
    OxHolder<OxSurface> expected(DecodePngBytes(png.data(), int(png.size()), ours));
    ASSERT_TRUE(expected);
    ASSERT_EQ(system.picture->format, PF_RGBA);
    ASSERT_EQ(system.picture->width, 37);
    ASSERT_EQ(system.picture->height, 301);
    ASSERT_EQ(expected->format, PF_RGBA);
    EXPECT_EQ(0, std::memcmp(system.picture->readPixels, expected->readPixels, size_t(37 * 301 * 4)));
}

TEST(PictureSystemTest, BytesNoCodecTakesAreSaidToNeedOne)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        PictureProblem problem;
    } cases[] = {
        // Wine has no HEIF codec: the file's brand box and nothing the system reads.
        {"heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'}, PICTURE_NO_SYSTEM_CODEC},
        {"text", {'n', 'o', 't', 'e', 's', '\n'}, PICTURE_NO_SYSTEM_CODEC},
        {"empty", {}, PICTURE_NOT_RECOGNISED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemRead read = ReadThroughSystem(c.bytes);
        EXPECT_FALSE(read.picture);
        EXPECT_EQ(read.report.problem, c.problem);
    }
}

}  // namespace
#endif
