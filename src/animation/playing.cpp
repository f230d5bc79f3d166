// Playing an animation on the window's thread: its frames asked of the composer one at a time,
// each shown at its due time as the picture, with the glow of the drawing path.
#include <chrono>
#include <memory>

#include "device/gl_error.h"
#include "foundation/log.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/tell_user.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/glow.h"
#include "src/platform/window_thread.h"
#include "src/reading/mailbox.h"
#include "src/reading/workers.h"
#include "src/wallpaper.h"

namespace {

const char* const kSource = "src/app";  // the application logs as one source

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void CLumaApp::StartAnimation(OxAnimation* animation)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    OxHolder<OxAnimation> given(animation);
    StopAnimation();
    if (!given || g_workers == nullptr)
        return;
    const int loopCount = given->loopCount;
    // Its frames are composed once the frame that shows the first is drawn (AfterEvents): a
    // compose begun at once would slow that frame down.
    const double now = SteadySeconds();
    playing.Started(std::make_shared<CFrameComposer::Frames>(given.Detach()), loopCount, now);
    // The first frame's drawing tells how long a frame takes until the next is drawn.
    playing.FrameShownAt(now);
}

void CLumaApp::StopAnimation()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!playing.Playing())
        return;
    if (g_workers != nullptr)
        g_workers->composer.CancelAll();
    playing.Stopped();
}

void CLumaApp::StartComposing()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    AskNextFrame();
    // The wall of the frames to come is made while the first is shown.
    if (wall)
        playing.PrepareWall(std::unique_ptr<CWall>(CWall::CreateForFrames(wall->width, wall->height)));
}

void CLumaApp::AskNextFrame()
{
    if (g_workers != nullptr)
        playing.Asked(g_workers->composer.Request(playing.Frames(), playing.TakeSpare()));
}

void CLumaApp::ServeFrame(AppEvent& event)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (event.kind != AppEvent::FRAME || !playing.Current(event.ticket))
        return;
    if (event.loopStarted) {
        if (event.report.problem != PICTURE_FINE && !playing.ProblemTold()) {
            playing.ProblemTold(true);
            if (event.report.problem == PICTURE_TRUNCATED)
                TellUser(UserLine::PROBLEM, "%s: truncated, shown as far as it goes",
                         shown.Path().c_str());
            else
                TellUser(UserLine::PROBLEM, "%s: damaged, shown as far as it goes",
                         shown.Path().c_str());
        }
        // Played as often as asked, or a single frame that is whole: the frame shown stays.
        if (!playing.LoopStarted() || playing.FramesSeen() < 2 || !event.picture) {
            StopAnimation();
            return;
        }
    }
    if (!event.picture) {
        StopAnimation();
        return;
    }
    playing.Seen(event.frameIndex);
    if (!playing.ClockStarted()) {
        // The first frame again, composed for its delay: the clock starts from its showing.
        playing.StartClock(event.delayMs / 1000.0, g_paused);
        AskNextFrame();
        return;
    }
    playing.Wait(event.picture.Detach(), event.delayMs, event.frameIndex);
    if (playing.StepDue()) {
        playing.SetStepDue(false);
        StepAnimation();
        return;
    }
    ServeAnimation(SteadySeconds());
}

void CLumaApp::ServeAnimation(double now)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!playing.Playing() || !playing.ClockStarted())
        return;
    CAnimationClock& clock = playing.Clock();
    if (g_paused != clock.Paused())
        FollowPause();
    if (!playing.FrameWaiting())
        return;
    const double delay = playing.WaitingDelay();
    // Shown as long before its time as a frame takes to be drawn: on the screen at its time.
    switch (clock.Judge(now + playing.Lead(), delay)) {
    case CAnimationClock::WAIT: return;
    case CAnimationClock::SHOW:
        // Without GLSL a frame whose pass would end after the next is due is not begun.
        if (!g_hasShaders && now + playing.PassSeconds() > clock.NextDueAt()) {
            if (!playing.SlowPassTold())
                LogMessage(__LINE__, kSource, LOG_INFO,
                           "Animation frames passed over: the processor's glow of one takes "
                           "longer than a frame is shown");
            playing.SlowPassTold(true);
            playing.DropWaiting();
        } else {
            ShowFrame(playing.TakeWaiting());
            playing.FrameShownAt(now);
        }
        break;
    case CAnimationClock::PASS: playing.DropWaiting(); break;
    }
    AskNextFrame();
}

void CLumaApp::FollowPause()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!playing.Playing() || !playing.ClockStarted())
        return;
    const double now = SteadySeconds();
    if (g_paused)
        playing.Clock().Pause(now);
    else
        playing.Clock().Resume(now);
}

double CLumaApp::AnimationWait(double now) const
{
    if (!playing.Playing() || !playing.FrameWaiting() || !playing.ClockStarted() || g_paused)
        return -1.0;
    const double left = playing.Clock().NextDueAt() - playing.Lead() - now;
    return left > 0.0 ? left : 0.0;
}

void CLumaApp::FrameDrawn(double now)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (playing.Playing())
        playing.FrameDrawnAt(now);
}

void CLumaApp::StepAnimation()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!playing.Playing() || !g_paused)
        return;
    if (!playing.FrameWaiting() || !playing.ClockStarted()) {
        playing.SetStepDue(true);
        return;
    }
    FollowPause();
    playing.Clock().Step(playing.WaitingDelay());
    ShowFrame(playing.TakeWaiting());
    AskNextFrame();
}

void CLumaApp::ShowFrame(OxSurface* frame)
{
    OxHolder<OxSurface> shownFrame(frame);
    if (!shownFrame)
        return;
    // The frame shown before goes back to the composer when nothing else holds it.
    OxSurface* before = source.Detach();
    source.Reset(shownFrame.Detach());
    if (before != nullptr && before->refCount == 1)
        playing.Spent(before);
    else
        OxRelease(before);
    if (g_hasShaders) {
        RefillWall(source.get());
    } else {
        // The processor's glow at once, with the settings of this moment.
        const double began = SteadySeconds();
        OxHolder<OxSurface> glowing(CreateGlowCopy(source.get()));
        RefillWall(glowing ? glowing.get() : source.get());
        shown.GlowPassed(static_cast<bool>(glowing));
        playing.PassTook(SteadySeconds() - began);
    }
    CHECK_GL_ERROR(kSource);
    Invalidate();
}

void CLumaApp::RefillWall(const OxSurface* picture)
{
    // Frames after the first go into a wall of large textures, filled in place frame after
    // frame.
    const auto takesFrame = [picture](const CWall* frames) {
        return frames != nullptr && frames->HoldsFrames() && frames->width == picture->width &&
               frames->height == picture->height;
    };
    if (!takesFrame(wall.get())) {
        std::unique_ptr<CWall> frames = playing.TakePreparedWall();
        if (!takesFrame(frames.get()))
            frames.reset(CWall::CreateForFrames(picture->width, picture->height));
        if (frames)
            wall = std::move(frames);
    }
    if (takesFrame(wall.get())) {
        wall->FillFrame(picture->readPixels, picture->pitch);
        return;
    }
    // Where the driver's textures are small, the designed wall is made anew in the textures
    // of the one it replaces, filled in place.
    CTileStock stock;
    if (wall)
        stock.Adopt(*wall);
    wall.reset();
    wall.reset(new CWall(picture->width, picture->height, picture->readPixels, &stock));
}
