// GIF reader and animation: frames composed as ImageMagick's -coalesce composes the same files
// (made here by ImageMagick and gifsicle: disposal, offsets, interlace, local palettes,
// transparency), delays and loop counts, the limits taken from the logical screen, cut and
// damaged files, and what the one road gives for still and animated files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/animation.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The frames the fixtures are built from, made once in `dir`: a, a picture over the whole
// 40 x 30 screen; b, c and s, smaller ones; t, one with transparent pixels; odd, 37 x 23.
bool MakeSourceFrames(const HostDir& dir)
{
    const std::string command =
        "cd '" + dir.Host("") + "' && convert -size 40x30 gradient:red-blue a.gif && "
        "convert -size 16x8 pattern:checkerboard -fill green -opaque black b.gif && "
        "convert -size 10x10 gradient:yellow-black c.gif && "
        "convert -size 5x3 gradient:white-navy s.gif && "
        "convert -size 20x10 xc:none -fill red -draw 'rectangle 2,2 10,7' "
        "-fill blue -draw 'rectangle 12,1 18,8' t.gif && "
        "convert -size 37x23 radial-gradient:orange-purple odd.gif";
    return RunHostCommand(command) == 0;
}

// Runs the shell command in `dir` (ImageMagick's convert, gifsicle) and reads back x.gif.
Bytes MakeGif(const HostDir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.Host("") + "' && rm -f x.gif && " + command;
    EXPECT_EQ(RunHostCommand(line + " 2>/dev/null"), 0) << line;
    return ReadWholeFile(dir.Here("x.gif"));
}

// ImageMagick's frames of the file, each composed on the whole screen, as packed RGBA one
// after the other. The screen no frame covers is transparent, as browsers show it: its
// canvas is made transparent (-alpha set -background none) rather than of the file's
// background colour.
Bytes CoalescedFrames(const HostDir& dir, const Bytes& gif)
{
    if (!WriteWholeFile(dir.Here("ref.gif"), gif))
        return {};
    const std::string command = "cd '" + dir.Host("") +
                                "' && convert ref.gif -alpha set -background none -coalesce "
                                "-set colorspace sRGB -depth 8 rgba:ref.rgba";
    EXPECT_EQ(RunHostCommand(command), 0) << command;
    return ReadWholeFile(dir.Here("ref.rgba"));
}

// Where a GIF's records lie: each image descriptor, its LZW code size byte and where its data
// ends; walked by the format's rules, independently of the reader.
struct ImageRecord {
    size_t at = 0;
    bool localColours = false;
    size_t codeSizeAt = 0;
    size_t dataEnd = 0;
};

size_t SkipSubBlocks(const Bytes& gif, size_t at)
{
    while (at < gif.size() && gif[at] != 0)
        at += size_t(gif[at]) + 1;
    return at + 1;
}

std::vector<ImageRecord> ImageRecords(const Bytes& gif)
{
    std::vector<ImageRecord> images;
    if (gif.size() < 13)
        return images;
    size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0u);
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21) {
            at = SkipSubBlocks(gif, at + 2);
        } else if (gif[at] == 0x2C && at + 10 <= gif.size()) {
            ImageRecord image;
            image.at = at;
            const uint8_t flags = gif[at + 9];
            image.localColours = (flags & 0x80) != 0;
            image.codeSizeAt = at + 10 + (image.localColours ? 3u << ((flags & 7) + 1) : 0u);
            image.dataEnd = SkipSubBlocks(gif, image.codeSizeAt + 1);
            images.push_back(image);
            at = image.dataEnd;
        } else {
            break;
        }
    }
    return images;
}

void PutLe16(Bytes& gif, size_t at, int value)
{
    gif[at] = uint8_t(value);
    gif[at + 1] = uint8_t(value >> 8);
}

// The logical screen's sides changed.
Bytes WithScreen(Bytes gif, int width, int height)
{
    PutLe16(gif, 6, width);
    PutLe16(gif, 8, height);
    return gif;
}

// What the one road and the animation handed with it give for a file.
struct Played {
    PictureRead read{nullptr, {PICTURE_FINE, 0, 0}};
    Bytes picture;                // the picture, packed RGBA
    int width = 0;
    int height = 0;
    int loopCount = -1;
    std::vector<Bytes> frames;    // each frame, packed RGBA
    std::vector<int> delays;
    AnimationEnd end = ANIMATION_LOOP_DONE;
    PictureProblem problem = PICTURE_FINE;
    int headers = 0;
    std::string log;
};

Bytes PixelsOf(const OxSurface& surface)
{
    EXPECT_EQ(surface.format, PF_RGBA);
    EXPECT_EQ(surface.pitch, surface.width * 4);
    return Bytes(surface.readPixels,
                 surface.readPixels + size_t(surface.width) * size_t(surface.height) * 4);
}

// Reads the file with animations asked for and plays its frames until Next gives none (at
// most `most`).
Played Play(const Bytes& gif, int most = 64)
{
    Played played;
    MemoryFile file(gif);
    PictureHeaderHook hook = {[](void* count, int, int) { ++*static_cast<int*>(count); },
                              &played.headers};
    hook.animations = true;
    played.log = StdoutOf([&] {
        played.read = ReadPicture(&file, &hook);
        OxHolder<OxSurface> picture(played.read.picture);
        OxHolder<OxAnimation> animation(played.read.animation);
        played.read.picture = nullptr;
        played.read.animation = nullptr;
        if (picture) {
            played.picture = PixelsOf(*picture.get());
            played.width = picture->width;
            played.height = picture->height;
        }
        if (!animation)
            return;
        played.loopCount = animation->loopCount;
        EXPECT_EQ(animation->width, played.width);
        EXPECT_EQ(animation->height, played.height);
        for (int i = 0; i < most; ++i) {
            AnimationFrame frame;
            if (!animation->Next(&frame, &played.end, &played.problem))
                break;
            OxHolder<OxSurface> held(frame.picture);
            EXPECT_EQ(frame.index, i);
            EXPECT_EQ(held->width, played.width);
            EXPECT_EQ(held->height, played.height);
            played.frames.push_back(PixelsOf(*held.get()));
            played.delays.push_back(frame.delayMs);
        }
    });
    return played;
}

// Alpha everywhere, colours where a pixel is not transparent (the colour under alpha 0 is
// no one's to say).
void ExpectSameFrame(const Bytes& got, const uint8_t* expected, int width, int height)
{
    int wrong = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height) * 4; i += 4) {
        const bool same = got[i + 3] == expected[i + 3] &&
                          (expected[i + 3] == 0 || std::memcmp(&got[i], &expected[i], 3) == 0);
        if (!same && wrong++ == 0)
            ADD_FAILURE() << "first difference at (" << (i / 4) % size_t(width) << ", "
                          << (i / 4) / size_t(width) << ")";
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
}

// The source frames are made once for the suite (ImageMagick takes most of a second to start).
class GifTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new HostDir;
        made_ = MakeSourceFrames(*dir_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_) << "ImageMagick's convert (imagemagick) is needed"; }

    static Bytes Make(const std::string& command) { return MakeGif(*dir_, command); }

    static HostDir* dir_;
    static bool made_;
};

HostDir* GifTest::dir_ = nullptr;
bool GifTest::made_ = false;

}  // namespace

// Every frame as ImageMagick's -coalesce composes it, the first one the picture itself. Every
// frame gets a delay, and with it a Graphic Control Extension of its own: a frame without one
// keeps, in ImageMagick's reader, the disposal of the frame before, where the format (and
// browsers) give it none.
TEST_F(GifTest, FramesAreComposedAsImageMagickCoalescesThem)
{
    struct Row {
        const char* what;
        const char* command;  // writes x.gif
        int frames;
    };
    const Row rows[] = {
        {"disposal none, frames placed at offsets",
         "gifsicle --delay 5 --logical-screen 40x30 --disposal=none a.gif --position 5,7 b.gif "
         "--position 25,15 c.gif --position 30,2 s.gif > x.gif",
         4},
        {"disposal to background: the frame's rectangle cleared to transparent",
         "gifsicle --delay 5 --logical-screen 40x30 --disposal=none a.gif --disposal=background "
         "--position 5,7 b.gif --disposal=none --position 8,9 c.gif --disposal=background "
         "--position 0,0 c.gif --disposal=none --position 20,20 s.gif > x.gif",
         5},
        {"disposal to previous: the canvas put back as it was before the frame",
         "gifsicle --delay 5 --logical-screen 40x30 --disposal=none a.gif --disposal=previous "
         "--position 5,7 b.gif --position 8,9 c.gif --disposal=none --position 30,20 s.gif "
         "--position 6,8 s.gif > x.gif",
         5},
        {"a first frame smaller than the screen, disposed of to previous",
         "gifsicle --delay 5 --logical-screen 40x30 --disposal=previous --position 3,4 c.gif "
         "--disposal=none --position 20,10 b.gif > x.gif",
         2},
        {"interlaced, odd sides and frames shorter than a pass",
         "gifsicle --delay 5 --interlace --logical-screen 37x23 odd.gif --position 3,5 b.gif "
         "--position 30,19 s.gif --position 2,1 c.gif > x.gif",
         4},
        {"local palettes",
         "convert -delay 5 -dispose none a.gif -page +5+7 b.gif -page +25+15 c.gif "
         "-page +1+20 odd.gif -layers trim-bounds x.gif",
         4},
        {"transparency: a first frame with transparent pixels, then frames over the canvas",
         "gifsicle --delay 5 --logical-screen 40x30 --disposal=none --position 12,9 t.gif "
         "--position 0,0 a.gif --position 10,10 t.gif --disposal=background --position 3,3 "
         "t.gif --disposal=none --position 15,12 t.gif > x.gif",
         5},
        {"a still picture", "gifsicle odd.gif > x.gif", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes gif = Make(row.command);
        ASSERT_FALSE(gif.empty());
        const Bytes expected = CoalescedFrames(*dir_, gif);
        const Played played = Play(gif);
        EXPECT_EQ(played.log, "");
        ASSERT_EQ(played.read.report.problem, PICTURE_FINE);
        EXPECT_EQ(played.read.report.kind, PICTURE_KIND_GIF);
        EXPECT_EQ(played.read.report.firstFrameOnly, row.frames > 1);
        EXPECT_EQ(played.headers, 1);
        const size_t frameBytes = size_t(played.width) * size_t(played.height) * 4;
        ASSERT_GT(frameBytes, 0u);
        ASSERT_EQ(expected.size(), frameBytes * size_t(row.frames)) << "ImageMagick's frames";
        ExpectSameFrame(played.picture, expected.data(), played.width, played.height);
        if (row.frames == 1) {
            EXPECT_TRUE(played.frames.empty()) << "no animation for a still picture";
            continue;
        }
        ASSERT_EQ(played.frames.size(), size_t(row.frames));
        EXPECT_EQ(played.end, ANIMATION_LOOP_DONE);
        EXPECT_EQ(played.problem, PICTURE_FINE);
        EXPECT_EQ(played.frames[0], played.picture) << "the first frame is the picture, exactly";
        for (int i = 0; i < row.frames; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ExpectSameFrame(played.frames[size_t(i)], &expected[frameBytes * size_t(i)],
                            played.width, played.height);
        }
    }
}

// The fixtures show what they are meant to: local colour tables, interlaced frames, frames
// smaller than the screen. A fixture tool that changed its ways would otherwise leave the
// table above testing less than it says.
TEST_F(GifTest, FixturesHoldWhatTheyAreMadeFor)
{
    const Bytes local = Make("convert -dispose none a.gif -page +5+7 b.gif x.gif");
    const std::vector<ImageRecord> images = ImageRecords(local);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images[1].localColours);
    const Bytes interlaced = Make("gifsicle --interlace odd.gif > x.gif");
    ASSERT_EQ(ImageRecords(interlaced).size(), 1u);
    EXPECT_TRUE(interlaced[ImageRecords(interlaced)[0].at + 9] & 0x40);
}

// Delays of 10 ms or less are shown for 100 ms, as browsers show them; NETSCAPE2.0's count is
// of repeats after the first play (gifsicle's and browsers' reading), absent: played once.
TEST_F(GifTest, DelaysAndLoopCounts)
{
    struct Row {
        const char* what;
        const char* loop;
        int loopCount;
    };
    const Row rows[] = {
        {"no loop extension: played once", "", 1},
        {"loop count 0: for ever", "--loopcount=0", 0},
        {"loop count 3: three repeats", "--loopcount=3", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Played played =
            Play(Make(std::string("gifsicle ") + row.loop +
                      " --delay 0 a.gif --delay 1 a.gif --delay 2 a.gif --delay 7 a.gif "
                      "--delay 250 a.gif > x.gif"));
        EXPECT_EQ(played.loopCount, row.loopCount);
        EXPECT_EQ(played.delays, (std::vector<int>{100, 100, 20, 70, 2500}));
        EXPECT_EQ(played.end, ANIMATION_LOOP_DONE);
    }
}

// Rewind starts again from the first frame; after the last frame Next keeps saying the loop
// is done.
TEST_F(GifTest, RewindPlaysTheSameFramesAgain)
{
    const Bytes gif = Make("gifsicle --logical-screen 40x30 --disposal=previous --position 3,4 "
                           "c.gif --disposal=background --position 20,10 b.gif --disposal=none "
                           "--position 0,0 t.gif > x.gif");
    MemoryFile file(gif);
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.animations = true;
    PictureRead read = ReadPicture(&file, &hook);
    OxHolder<OxSurface> picture(read.picture);
    OxHolder<OxAnimation> animation(read.animation);
    ASSERT_TRUE(animation);
    std::vector<Bytes> first;
    for (int loop = 0; loop < 2; ++loop) {
        AnimationFrame frame;
        AnimationEnd end = ANIMATION_BROKEN;
        PictureProblem problem = PICTURE_DAMAGED;
        std::vector<Bytes> frames;
        while (animation->Next(&frame, &end, &problem)) {
            OxHolder<OxSurface> held(frame.picture);
            frames.push_back(PixelsOf(*held.get()));
        }
        EXPECT_EQ(end, ANIMATION_LOOP_DONE);
        EXPECT_FALSE(animation->Next(&frame, &end, &problem)) << "the loop stays done";
        EXPECT_EQ(end, ANIMATION_LOOP_DONE);
        ASSERT_EQ(frames.size(), 3u);
        if (loop == 0)
            first = frames;
        else
            EXPECT_EQ(frames, first);
        animation->Rewind();
    }
}

// The still picture's problems, each said once (or not at all), with the report's kind.
TEST_F(GifTest, ProblemsAreRefusedWithOneLine)
{
    const Bytes still = Make("gifsicle odd.gif > x.gif");
    const Bytes junkAfter = [&] {
        Bytes bytes = still;
        bytes.back() = 0x00;  // the trailer replaced by a byte that begins no record
        bytes.insert(bytes.end(), {0x12, 0x34});
        return bytes;
    }();
    const std::vector<ImageRecord> images = ImageRecords(still);
    ASSERT_EQ(images.size(), 1u);
    Bytes noImage(still.begin(), still.begin() + std::ptrdiff_t(images[0].at));
    noImage.push_back(0x3B);
    Bytes badCodeSize = still;
    badCodeSize[images[0].codeSizeAt] = 12;
    struct Row {
        const char* what;
        Bytes bytes;
        PictureProblem problem;
        const char* logged;  // the log line's identifier, or "" for none
        int headers;
    };
    const Row rows[] = {
        {"a still picture", still, PICTURE_FINE, "", 1},
        {"bytes that begin no record after the frame, as browsers take them: the end", junkAfter,
         PICTURE_FINE, "", 1},
        {"cut in the frame's data", Head(still, (images[0].codeSizeAt + still.size()) / 2),
         PICTURE_TRUNCATED, "GIF_TRUNCATED", 1},
        {"the signature alone", Head(still, 6), PICTURE_TRUNCATED, "GIF_TRUNCATED", 0},
        {"no image", noImage, PICTURE_DAMAGED, "GIF_NO_IMAGE", 0},
        {"an LZW code size past 8", badCodeSize, PICTURE_DAMAGED, "GIF_READ_FAILED", 0},
        {"a screen of 0 x 0", WithScreen(still, 0, 0), PICTURE_DAMAGED, "GIF_EMPTY_SCREEN", 0},
        {"a screen of 65535 x 65535: refused from the header, before any store",
         WithScreen(still, 65535, 65535), PICTURE_TOO_LARGE_TO_HOLD, "PICTURE_TOO_LARGE_TO_HOLD",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Played played = Play(row.bytes);
        EXPECT_EQ(played.read.report.problem, row.problem);
        EXPECT_EQ(played.read.report.kind, PICTURE_KIND_GIF);
        EXPECT_EQ(played.headers, row.headers);
        EXPECT_EQ(played.picture.empty(), row.problem != PICTURE_FINE);
        if (row.logged[0] == '\0')
            EXPECT_EQ(played.log, "");
        else
            EXPECT_EQ(CountOf(played.log, row.logged), 1) << played.log;
    }
    const Played huge = Play(WithScreen(still, 65535, 65535));
    EXPECT_EQ(huge.read.report.width, 65535u);
    EXPECT_EQ(huge.read.report.height, 65535u);
}

// Frames that reach past the logical screen are clipped to it, as browsers clip them: the same
// file on a smaller screen shows the top left of every frame. (gifsicle itself makes the screen
// large enough for every frame, so the screen is made smaller in the header.)
TEST_F(GifTest, FramesPastTheScreenAreClipped)
{
    const Bytes gif = Make("gifsicle --logical-screen 40x30 --disposal=none a.gif --disposal="
                           "background --position 25,20 b.gif --disposal=previous --position "
                           "28,14 c.gif --disposal=none --position 24,10 t.gif > x.gif");
    const Played whole = Play(gif);
    const Played clipped = Play(WithScreen(gif, 30, 22));
    ASSERT_EQ(whole.frames.size(), 4u);
    ASSERT_EQ(clipped.frames.size(), 4u);
    EXPECT_EQ(clipped.log, "");
    ASSERT_EQ(clipped.width, 30);
    ASSERT_EQ(clipped.height, 22);
    for (size_t i = 0; i < whole.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        Bytes topLeft;
        for (int y = 0; y < 22; ++y) {
            const auto row = whole.frames[i].begin() + std::ptrdiff_t(y) * whole.width * 4;
            topLeft.insert(topLeft.end(), row, row + 30 * 4);
        }
        ASSERT_EQ(clipped.frames[i].size(), topLeft.size());
        ExpectSameFrame(clipped.frames[i], topLeft.data(), 30, 22);
    }
}

// A cut or damaged animation: the frames before the break come whole, then Next says why, with
// one log line for the animation however often it is played.
TEST_F(GifTest, BrokenAnimationsGiveTheWholeFramesThenStop)
{
    const Bytes gif = Make("gifsicle --disposal=none a.gif odd.gif --position 5,5 a.gif "
                           "--position 0,0 c.gif > x.gif");
    const std::vector<ImageRecord> images = ImageRecords(gif);
    ASSERT_EQ(images.size(), 4u);
    const Bytes expected = CoalescedFrames(*dir_, gif);
    Bytes damaged = gif;
    damaged[images[2].codeSizeAt] = 12;
    struct Row {
        const char* what;
        Bytes bytes;
        PictureProblem problem;
    };
    const Row rows[] = {
        {"cut in the third frame's data",
         Head(gif, (images[2].codeSizeAt + images[2].dataEnd) / 2), PICTURE_TRUNCATED},
        {"cut in the third frame's descriptor", Head(gif, images[2].at + 5), PICTURE_TRUNCATED},
        {"the third frame's LZW code size past 8", damaged, PICTURE_DAMAGED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryFile file(row.bytes);
        PictureHeaderHook hook = {nullptr, nullptr};
        hook.animations = true;
        PictureRead read{nullptr, {PICTURE_FINE, 0, 0}};
        std::string log = StdoutOf([&] { read = ReadPicture(&file, &hook); });
        OxHolder<OxSurface> picture(read.picture);
        OxHolder<OxAnimation> animation(read.animation);
        EXPECT_EQ(log, "") << "the first frame is whole";
        EXPECT_TRUE(read.report.firstFrameOnly);
        ASSERT_TRUE(animation);
        const size_t frameBytes = size_t(animation->width) * size_t(animation->height) * 4;
        ASSERT_EQ(expected.size(), frameBytes * 4);
        for (int loop = 0; loop < 2; ++loop) {
            log += StdoutOf([&] {
                AnimationFrame frame;
                AnimationEnd end = ANIMATION_LOOP_DONE;
                PictureProblem problem = PICTURE_FINE;
                for (int i = 0; i < 2; ++i) {
                    ASSERT_TRUE(animation->Next(&frame, &end, &problem)) << "frame " << i;
                    OxHolder<OxSurface> held(frame.picture);
                    ExpectSameFrame(PixelsOf(*held.get()), &expected[frameBytes * size_t(i)],
                                    animation->width, animation->height);
                }
                for (int again = 0; again < 2; ++again) {
                    EXPECT_FALSE(animation->Next(&frame, &end, &problem));
                    EXPECT_EQ(end, ANIMATION_BROKEN);
                    EXPECT_EQ(problem, row.problem);
                }
                animation->Rewind();
            });
        }
        EXPECT_EQ(CountOf(log, "GIF_BAD_FRAME"), 1) << log;
    }
}

// The one road without animations asked for: the first frame, said to be one, and nothing
// more held.
TEST_F(GifTest, WithoutAnimationsAskedTheFirstFrameAlone)
{
    const Bytes gif = Make("gifsicle a.gif --position 3,3 c.gif > x.gif");
    MemoryFile file(gif);
    PictureRead read = ReadPicture(&file);
    OxHolder<OxSurface> picture(read.picture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(read.animation, nullptr);
    EXPECT_TRUE(read.report.firstFrameOnly);
    EXPECT_EQ(read.report.kind, PICTURE_KIND_GIF);
    EXPECT_EQ(PixelsOf(*picture.get()), Play(gif).frames.at(0));
}

// A read its caller stops ends between rows, noted as stopped and with no line.
TEST_F(GifTest, AStoppedReadEndsWithoutALine)
{
    MemoryFile file(Make("gifsicle odd.gif > x.gif"));
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.cancelled = [](void*) { return true; };
    PictureRead read{nullptr, {PICTURE_FINE, 0, 0}};
    const std::string log = StdoutOf([&] { read = ReadPicture(&file, &hook); });
    EXPECT_EQ(read.picture, nullptr);
    EXPECT_EQ(read.report.problem, PICTURE_CANCELLED);
    EXPECT_EQ(log, "");
}
