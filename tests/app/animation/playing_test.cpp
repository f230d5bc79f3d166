// Playing an animation in the application: each frame the picture at its due time, with the
// glow of the drawing path; loops counted, late frames passed over, a pause that stops the
// clock and steps it frame by frame, F5 from the first frame, paging away stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/glow.h"
#include "src/keys.h"
#include "src/run.h"
#include "src/wallpaper.h"
#include "test_support.h"
#include "webp_fixture.h"
#include "app/app_fixture.h"
#include "app/picture_fixture.h"

namespace {

// Frames of one colour each, shown 10 s apart: far longer than a test runs, so that only the
// times the test gives the clock move the animation on.
constexpr int kDelayMs = 10000;
constexpr double kDelay = kDelayMs / 1000.0;
const uint8_t kColours[][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};

std::vector<uint8_t> SolidRgba(int width, int height, const uint8_t* rgb)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgb[0];
        rgba[i + 1] = rgb[1];
        rgba[i + 2] = rgb[2];
        rgba[i + 3] = 255;
    }
    return rgba;
}

// Three frames of 24 x 16, red, green and blue, played loopCount times.
bool WriteColourAnimation(const std::string& file, int loopCount)
{
    std::vector<WebpFrame> frames;
    for (const uint8_t* colour : kColours)
        frames.push_back(WebpFrame{SolidRgba(24, 16, colour), 24, 16, 0, 0, kDelayMs});
    const std::vector<uint8_t> bytes = AssembleAnimatedWebp(24, 16, frames, loopCount);
    return !bytes.empty() && WriteWholeFile(file, bytes);
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Press(int virtualKey)
{
    const KeyRow* row = FindKey(virtualKey);
    ASSERT_NE(row, nullptr);
    row->act(*g_app, KeyPress{virtualKey, 0, false});
}

// The loop's turn: what the workers gave served, the frame drawn when one is due, and what
// that left due served in turn (an animation's frames are composed once its first is drawn).
void Turn()
{
    ServeLoadsUntilIdle();
    if (g_app->frame.RedrawDue()) {
        g_window->OnPaint();
        ServeWorkers(g_window);
        ServeLoadsUntilIdle();
    }
}

template <class Base>
class PlayingBase : public Base {
protected:
    // Starts the program with the animation shown, its next frame composed and waiting.
    void Open(int loopCount)
    {
        ASSERT_TRUE(WriteColourAnimation(this->dir.File("anim.webp"), loopCount));
        ASSERT_NO_FATAL_FAILURE(Play("anim.webp"));
    }

    // Starts the program and shows the animation in the test's folder until it plays.
    void Play(const std::string& name)
    {
        ASSERT_NO_FATAL_FAILURE(this->StartUp());
        start = Now();
        g_app->RequestPicture(this->dir.File(name));
        Turn();
        ASSERT_TRUE(g_app->playing.Playing());
    }

    // Starts the program with the GIF of the three frames, its last one cut short.
    void OpenTruncatedGif()
    {
        const HostDir host;
        std::string command = "convert -delay 1000";
        for (const uint8_t* colour : kColours)
            command += " -size 24x16 'xc:rgb(" + std::to_string(colour[0]) + "," +
                       std::to_string(colour[1]) + "," + std::to_string(colour[2]) + ")'";
        command += " -loop 0 '" + host.Host("anim.gif") + "'";
        ASSERT_EQ(RunHostCommand(command), 0) << command;
        std::vector<uint8_t> gif = ReadWholeFile(host.Here("anim.gif"));
        ASSERT_GT(gif.size(), 40u);
        gif.resize(gif.size() - 6);  // the trailer and the end of the last frame's data
        ASSERT_TRUE(WriteWholeFile(this->dir.File("anim.gif"), gif));
        ASSERT_NO_FATAL_FAILURE(Play("anim.gif"));
    }

    // The frame shown at `seconds` on the animation's clock, once the next is composed.
    void At(double seconds)
    {
        g_app->ServeAnimation(start + seconds);
        Turn();
    }

    // The picture is frame `index` and the wall shows it with the glow of the drawing path.
    void ExpectShowing(int index)
    {
        SCOPED_TRACE("frame " + std::to_string(index));
        LockGuard lock(g_appLock);
        ASSERT_TRUE(g_app->source);
        const uint8_t* pixel = g_app->source->readPixels;
        EXPECT_EQ(pixel[0], kColours[index][0]);
        EXPECT_EQ(pixel[1], kColours[index][1]);
        EXPECT_EQ(pixel[2], kColours[index][2]);
        OxHolder<OxSurface> drawn(CreateSurfaceFromWall(g_app->wall.get()));
        ASSERT_TRUE(drawn);
        // Without GLSL a frame after the first gets the processor's glow at once; the first
        // gets it at the countdown's end.
        OxHolder<OxSurface> expected(g_app->shown.WallShowsGlow()
                                         ? CreateGlowCopy(g_app->source.get())
                                         : OxRetain(g_app->source.get()));
        ASSERT_TRUE(expected);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(drawn->readPixels[c], expected->readPixels[c]) << "channel " << c;
    }

    // The frames come in order at their times, loop, and the last stays after the last loop.
    void PlaysTwoLoops()
    {
        ASSERT_NO_FATAL_FAILURE(Open(2));
        ExpectShowing(0);
        At(kDelay * 0.5);
        ExpectShowing(0);
        At(kDelay * 1.1);
        ExpectShowing(1);
        EXPECT_EQ(g_app->shown.WallShowsGlow(), !g_hasShaders);
        At(kDelay * 2.1);
        ExpectShowing(2);
        At(kDelay * 3.1);
        ExpectShowing(0);
        At(kDelay * 4.1);
        At(kDelay * 5.1);
        ExpectShowing(2);
        // Two loops are played: the last frame stays, and nothing more is composed.
        At(kDelay * 9.1);
        ExpectShowing(2);
        EXPECT_FALSE(g_app->playing.Playing());
        EXPECT_TRUE(g_workers->Idle());
    }

    double start = 0.0;
};

using PlayingTest = PlayingBase<PictureTest>;
using PlayingFixedFunctionTest = PlayingBase<PictureFixedFunctionTest>;

TEST_F(PlayingTest, FramesComeAtTheirTimesForTheLoopsAskedAndTheLastStays)
{
    PlaysTwoLoops();
}

TEST_F(PlayingFixedFunctionTest, EachFrameGetsTheProcessorsGlowAtOnce)
{
    ASSERT_FALSE(g_hasShaders);
    PlaysTwoLoops();
    EXPECT_TRUE(g_app->shown.WallShowsGlow());
}

// A frame whose glow would not be made before the next is due is passed over, the frame shown
// stays, and the log says so once.
TEST_F(PlayingFixedFunctionTest, AFrameWhoseGlowWouldBeLateIsPassedOverAndSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(0));
    At(kDelay * 1.1);
    ExpectShowing(1);
    g_app->playing.PassTook(kDelay * 1.5);
    const std::string log = StdoutOf([&] {
        At(kDelay * 2.1);
        At(kDelay * 3.1);
    });
    ExpectShowing(1);
    size_t lines = 0;
    for (size_t at = log.find("Animation frames passed over"); at != std::string::npos;
         at = log.find("Animation frames passed over", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    // A pass quick enough again: the frame due is shown.
    g_app->playing.PassTook(0.0);
    At(kDelay * 4.1);
    At(kDelay * 5.1);
    ExpectShowing(2);
}

// A truncated animation plays the frames that are whole, over and over, with one line.
TEST_F(PlayingTest, ATruncatedAnimationPlaysItsWholeFramesWithOneLine)
{
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(OpenTruncatedGif());
    ExpectShowing(0);
    At(kDelay * 1.1);
    ExpectShowing(1);
    At(kDelay * 2.1);
    ExpectShowing(0);
    At(kDelay * 3.1);
    ExpectShowing(1);
    At(kDelay * 4.1);
    ExpectShowing(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "glowview: " + dir.File("anim.gif") + ": truncated, shown as far as it goes\n");
}

TEST_F(PlayingTest, AFrameTheProgramIsTooLateForIsPassedOver)
{
    ASSERT_NO_FATAL_FAILURE(Open(0));
    // Frame 1's time is over at 2 x the delay: frame 2 comes instead.
    At(kDelay * 2.5);
    At(kDelay * 2.5);
    ExpectShowing(2);
    // The clock kept the frames' own times: frame 0 of the next loop is due at 3 x the delay.
    At(kDelay * 2.9);
    ExpectShowing(2);
    At(kDelay * 3.01);
    ExpectShowing(0);
}

TEST_F(PlayingTest, WhilePausedSpaceStepsAFrameAndEnterGoesOnFromIt)
{
    ASSERT_NO_FATAL_FAILURE(Open(0));
    Press(VK_SPACE);
    ASSERT_TRUE(g_paused);
    At(kDelay * 5);
    ExpectShowing(0);  // the clock stands while paused
    Press(VK_SPACE);
    ServeLoadsUntilIdle();
    ExpectShowing(1);
    Press(VK_SPACE);
    ServeLoadsUntilIdle();
    ExpectShowing(2);
    // Resumed, frame 2 is shown for its whole time from the resume, nothing skipped.
    Press(VK_RETURN);
    const double resumed = Now();
    g_app->ServeAnimation(resumed + kDelay * 0.9);
    ServeLoadsUntilIdle();
    ExpectShowing(2);
    g_app->ServeAnimation(resumed + kDelay * 1.05);
    ServeLoadsUntilIdle();
    ExpectShowing(0);
}

TEST_F(PlayingTest, F5AndPagingBackStartFromTheFirstFrameAndPagingAwayStops)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("still.png"), 20, 10));
    ASSERT_NO_FATAL_FAILURE(Open(0));
    At(kDelay * 1.1);
    ExpectShowing(1);
    Press(VK_F5);
    Turn();
    ExpectShowing(0);
    ASSERT_TRUE(g_app->playing.Playing());
    At(kDelay * 1.1);
    ExpectShowing(1);
    // Paged away, the animation stops and lets its frames go; paged back, it plays from its
    // first frame again (never the frame it was left at, kept as a still).
    g_app->BrowseFiles({dir.File("anim.webp"), dir.File("still.png")});
    ServeLoadsUntilIdle();
    g_app->BrowseStep(1);
    ServeLoadsUntilIdle();
    EXPECT_FALSE(g_app->playing.Playing());
    EXPECT_FALSE(g_app->playing.FrameWaiting());
    EXPECT_EQ(g_app->pictureWidth, 20);
    EXPECT_TRUE(g_workers->Idle());
    g_app->BrowseStep(-1);
    Turn();
    EXPECT_TRUE(g_app->playing.Playing());
    ExpectShowing(0);
}

}  // namespace
