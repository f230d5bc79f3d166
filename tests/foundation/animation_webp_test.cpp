// An animated WebP's frames, one at a time: blending and disposal against ImageMagick's
// -coalesce of the same file, the delays as browsers show them, the loop count, a rewind, and
// frames turned and converted as the first frame is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/animation.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "picture_fixtures.h"
#include "test_support.h"
#include "webp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Frames {
    OxHolder<OxSurface> first;  // ReadPicture's picture
    std::vector<Bytes> rgba;    // the animation's frames, from the first
    std::vector<int> delays;
    int width = 0;
    int height = 0;
    int loopCount = -1;
    AnimationEnd end = ANIMATION_BROKEN;
};

Bytes Pixels(const OxSurface* picture)
{
    Bytes rgba(size_t(picture->width) * size_t(picture->height) * 4);
    ConvertPixels(0, rgba.data(), PF_RGBA, picture);
    return rgba;
}

// Reads the file asking for its animation, then composes its frames to the loop's end.
Frames ReadFrames(const Bytes& bytes)
{
    Frames frames;
    MemoryFile file(bytes);
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.animations = true;
    PictureRead read{nullptr, {PICTURE_FINE, 0, 0}};
    StdoutOf([&] { read = ReadPicture(&file, &hook); });
    frames.first.Reset(read.picture);
    OxHolder<OxAnimation> animation(read.animation);
    if (!animation)
        return frames;
    frames.width = animation->width;
    frames.height = animation->height;
    frames.loopCount = animation->loopCount;
    AnimationFrame frame;
    PictureProblem problem = PICTURE_FINE;
    while (frames.rgba.size() < 100 && animation->Next(&frame, &frames.end, &problem)) {
        OxHolder<OxSurface> picture(frame.picture);
        EXPECT_EQ(frame.index, int(frames.rgba.size()));
        frames.rgba.push_back(Pixels(picture.get()));
        frames.delays.push_back(frame.delayMs);
    }
    return frames;
}

// ImageMagick's frames of the file, coalesced, as RGBA; empty when it cannot.
std::vector<Bytes> CoalescedByImageMagick(const Bytes& bytes, int width, int height)
{
    const HostDir dir;
    if (!WriteWholeFile(dir.Here("in.webp"), bytes))
        return {};
    const std::string command = "convert '" + dir.Host("in.webp") + "' -coalesce -depth 8 'rgba:" +
                                dir.Host("out.rgba") + "'";
    if (RunHostCommand(command) != 0)
        return {};
    const Bytes all = ReadWholeFile(dir.Here("out.rgba"));
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    std::vector<Bytes> frames;
    for (size_t at = 0; frameBytes > 0 && at + frameBytes <= all.size(); at += frameBytes)
        frames.emplace_back(all.begin() + ptrdiff_t(at), all.begin() + ptrdiff_t(at + frameBytes));
    return frames;
}

// Pixels that differ, counting only alpha where both are wholly transparent.
int DifferentPixels(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return -1;
    int different = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        const bool clear = a[i + 3] == 0 && b[i + 3] == 0;
        bool same = a[i + 3] == b[i + 3];
        for (int c = 0; c < 3 && !clear; ++c)
            same = same && std::abs(int(a[i + c]) - int(b[i + c])) <= 1;
        different += same ? 0 : 1;
    }
    return different;
}

Bytes Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Bytes rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

TEST(AnimationWebpTest, FramesAreComposedAsImageMagickCoalescesThem)
{
    const int w = 48, h = 32;
    const Bytes back = PatternRgba(w, h, false, 1);
    const Bytes half = Solid(20, 14, 200, 40, 10, 128);
    const Bytes opaque = Solid(16, 10, 10, 200, 40, 255);
    struct Row {
        const char* what;
        std::vector<WebpFrame> frames;
    } rows[] = {
        {"over the frame before, blended",
         {{back, w, h, 0, 0}, {half, 20, 14, 8, 6}, {opaque, 16, 10, 24, 16}}},
        {"put in place, not blended",
         {{back, w, h, 0, 0}, {opaque, 16, 10, 2, 2}, {half, 20, 14, 8, 6, 100, false, false}}},
        {"disposed to the background after it is shown",
         {{back, w, h, 0, 0, 100, true}, {half, 20, 14, 8, 6, 100, true}, {opaque, 16, 10, 30, 20}}},
        {"a transparent start with frames placed in it",
         {{half, 20, 14, 0, 0}, {opaque, 16, 10, 24, 12}, {half, 20, 14, 26, 18, 100, false, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes file = AssembleAnimatedWebp(w, h, row.frames);
        ASSERT_FALSE(file.empty());
        const Frames frames = ReadFrames(file);
        ASSERT_TRUE(frames.first);
        ASSERT_EQ(frames.rgba.size(), row.frames.size());
        EXPECT_EQ(frames.end, ANIMATION_LOOP_DONE);
        EXPECT_EQ(frames.rgba[0], Pixels(frames.first.get())) << "the first frame is the picture";
        std::vector<Bytes> expected = CoalescedByImageMagick(file, w, h);
        ASSERT_EQ(expected.size(), row.frames.size());
        // ImageMagick blends every frame whatever its flag; a frame not to be blended takes
        // the place of what it covers (libwebp's decoder, as browsers): the last frame of a
        // row may be one, its rectangle then the frame's own pixels.
        const WebpFrame& last = row.frames.back();
        for (int y = 0; !last.blend && y < last.height; ++y)
            std::memcpy(&expected.back()[(size_t(last.y + y) * w + size_t(last.x)) * 4],
                        &last.rgba[size_t(y) * size_t(last.width) * 4], size_t(last.width) * 4);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(DifferentPixels(frames.rgba[i], expected[i]), 0) << "frame " << i;
    }
}

// Delays of 10 ms or less are shown for 100 ms; the loop count comes from the file; a rewind
// starts from the first frame again.
TEST(AnimationWebpTest, DelaysLoopsAndRewind)
{
    const Bytes dot = Solid(8, 8, 90, 90, 90, 255);
    std::vector<WebpFrame> frames;
    for (int delay : {0, 10, 11, 20, 1000})
        frames.push_back(WebpFrame{dot, 8, 8, 0, 0, delay});
    for (int loops : {0, 1, 3}) {
        SCOPED_TRACE(loops);
        const Frames read = ReadFrames(AssembleAnimatedWebp(8, 8, frames, loops));
        EXPECT_EQ(read.loopCount, loops);
        EXPECT_EQ(read.delays, (std::vector<int>{100, 100, 11, 20, 1000}));
    }
    MemoryFile file(AssembleAnimatedWebp(8, 8, frames));
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.animations = true;
    PictureRead read = ReadPicture(&file, &hook);
    OxHolder<OxSurface> picture(read.picture);
    OxHolder<OxAnimation> animation(read.animation);
    ASSERT_TRUE(animation);
    AnimationFrame frame;
    AnimationEnd end;
    PictureProblem problem;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(animation->Next(&frame, &end, &problem));
        OxRelease(frame.picture);
    }
    animation->Rewind();
    ASSERT_TRUE(animation->Next(&frame, &end, &problem));
    OxRelease(frame.picture);
    EXPECT_EQ(frame.index, 0);
    EXPECT_EQ(frame.delayMs, 100);
}

// A still picture, or a reader that does not ask, gets no animation.
TEST(AnimationWebpTest, OnlyAnAnimationAskedForIsHandedOver)
{
    const Bytes dot = Solid(8, 8, 90, 90, 90, 255);
    const Bytes animated = AssembleAnimatedWebp(8, 8, {{dot, 8, 8, 0, 0}, {dot, 8, 8, 0, 0}});
    const Bytes still = EncodeWebp(dot, 8, 8, true);
    PictureHeaderHook asking = {nullptr, nullptr};
    asking.animations = true;
    struct Row {
        const Bytes* file;
        const PictureHeaderHook* hook;
        bool handed;
    } rows[] = {{&animated, &asking, true}, {&animated, nullptr, false}, {&still, &asking, false}};
    for (const Row& row : rows) {
        MemoryFile file(*row.file);
        const PictureRead read = ReadPicture(&file, row.hook);
        OxHolder<OxSurface> picture(read.picture);
        OxHolder<OxAnimation> animation(read.animation);
        EXPECT_TRUE(picture);
        EXPECT_EQ(static_cast<bool>(animation), row.handed);
    }
}

// Every frame is turned by the file's EXIF orientation and converted by its colour profile,
// as the first frame is.
TEST(AnimationWebpTest, FramesAreTurnedAndConvertedAsTheFirstFrame)
{
    const int w = 12, h = 8;
    std::vector<WebpFrame> frames = {{PatternRgba(w, h, false, 3), w, h, 0, 0},
                                     {PatternRgba(w, h, false, 4), w, h, 0, 0}};
    const Bytes plain = AssembleAnimatedWebp(w, h, frames);
    TestTiff tiff;
    tiff.value = 6;  // turned a quarter clockwise
    const Bytes turned = WithWebpExif(plain, tiff.Build());
    const Bytes swapped =
        WithWebpIcc(plain, ReadWholeFile("/usr/share/color/icc/colord/SwappedRedAndGreen.icc"));
    ASSERT_FALSE(turned.empty());
    ASSERT_FALSE(swapped.empty());
    const Frames stored = ReadFrames(plain);
    const Frames upright = ReadFrames(turned);
    const Frames converted = ReadFrames(swapped);
    ASSERT_EQ(stored.rgba.size(), 2u);
    ASSERT_EQ(upright.rgba.size(), 2u);
    ASSERT_EQ(converted.rgba.size(), 2u);
    EXPECT_EQ(upright.width, h);
    EXPECT_EQ(upright.height, w);
    EXPECT_EQ(upright.rgba[0], Pixels(upright.first.get()));
    EXPECT_EQ(converted.rgba[0], Pixels(converted.first.get()));
    const Bytes& before = stored.rgba[1];
    const Bytes& after = upright.rgba[1];
    // Orientation 6: the stored pixel (x, y) lands at (h - 1 - y, x).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(after[(size_t(x) * h + (h - 1 - y)) * 4 + c],
                          before[(size_t(y) * w + x) * 4 + c]);
    int exchanged = 0;
    for (size_t i = 0; i < before.size(); i += 4)
        exchanged += std::abs(int(converted.rgba[1][i]) - int(before[i + 1])) <= 1 &&
                     std::abs(int(converted.rgba[1][i + 1]) - int(before[i])) <= 1;
    EXPECT_EQ(exchanged, w * h) << "red and green exchanged in the second frame";
}

}  // namespace
