// The animation playing, as the window's thread knows it: its frames being composed, the clock
// they are shown by, the frame composed ahead and waiting for its time, and how many loops
// have started.
#pragma once

#include <cstdint>

#include <memory>
#include <utility>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/animation/animation_clock.h"
#include "src/reading/frame_composer.h"
#include "src/wallpaper.h"

class CPlayingAnimation {
public:
    bool Playing() const { return frames_ != nullptr; }
    const CFrameComposer::FramesHeld& Frames() const { return frames_; }

    // The animation's first frame was shown at `shownAt`; its frames are composed from the
    // first, which tells the first frame's delay.
    void Started(CFrameComposer::FramesHeld frames, int loopCount, double shownAt)
    {
        *this = CPlayingAnimation();
        frames_ = std::move(frames);
        loopCount_ = loopCount;
        shownAt_ = shownAt;
    }
    void Stopped() { *this = CPlayingAnimation(); }

    // The composer's request for the next frame.
    void Asked(uint64_t ticket) { ticket_ = ticket; }
    bool Current(uint64_t ticket) const { return Playing() && ticket == ticket_; }
    // The composer was asked for a frame of this animation.
    bool ComposeAsked() const { return ticket_ != 0; }

    // The first frame's delay is known: the clock starts from when it was shown.
    bool ClockStarted() const { return clockStarted_; }
    void StartClock(double delaySeconds, bool paused)
    {
        clock_.Start(shownAt_, delaySeconds, paused);
        clockStarted_ = true;
    }
    CAnimationClock& Clock() { return clock_; }
    const CAnimationClock& Clock() const { return clock_; }

    // A loop started: false when the loops asked for are played (the last frame stays).
    bool LoopStarted()
    {
        ++loops_;
        return loopCount_ == 0 || loops_ < loopCount_;
    }
    // The frame composed ahead, until its time.
    void Wait(OxSurface* frame, int delayMs, int index)
    {
        waiting_.Reset(frame);
        waitingDelay_ = delayMs / 1000.0;
        waitingIndex_ = index;
    }
    bool FrameWaiting() const { return static_cast<bool>(waiting_); }
    double WaitingDelay() const { return waitingDelay_; }
    OxSurface* TakeWaiting()
    {
        shownIndex_ = waitingIndex_;
        return waiting_.Detach();
    }
    // The place among the frames of the frame shown.
    int ShownIndex() const { return shownIndex_; }
    void DropWaiting() { spare_.Reset(waiting_.Detach()); }
    // A frame no longer shown, for the composer to compose the next one into.
    void Spent(OxSurface* frame) { spare_.Reset(frame); }
    OxSurface* TakeSpare() { return spare_.Detach(); }
    // The most frames seen in one loop so far, from 1.
    void Seen(int index) { framesSeen_ = index + 1 > framesSeen_ ? index + 1 : framesSeen_; }
    int FramesSeen() const { return framesSeen_; }

    // A step asked for while no frame waited: the next frame is shown as it comes.
    bool StepDue() const { return stepDue_; }
    void SetStepDue(bool due) { stepDue_ = due; }
    // The problem of the data is told once.
    bool ProblemTold() const { return problemTold_; }
    void ProblemTold(bool told) { problemTold_ = told; }

    // How long a frame takes from its showing to the end of the frame that draws it: frames
    // are shown that much before their time, so that they are on the screen at it.
    double Lead() const { return lead_; }
    void FrameShownAt(double now) { frameShownAt_ = now; }
    void FrameDrawnAt(double now)
    {
        if (frameShownAt_ > 0.0 && now >= frameShownAt_) {
            const double took = now - frameShownAt_;
            // A frame slowed once by something else moves the lead by a quarter only.
            lead_ = lead_ == 0.0 ? took : lead_ + (took - lead_) / 4;
        }
        frameShownAt_ = 0.0;
    }

    // The wall the frames after the first go into, made while the first is shown.
    void PrepareWall(std::unique_ptr<CWall> prepared) { framesWall_ = std::move(prepared); }
    std::unique_ptr<CWall> TakePreparedWall() { return std::move(framesWall_); }

    // The processor-side pass of the last frame took this long; frames that it would make
    // late are passed over, said once.
    double PassSeconds() const { return passSeconds_; }
    void PassTook(double seconds) { passSeconds_ = seconds; }
    bool SlowPassTold() const { return slowPassTold_; }
    void SlowPassTold(bool told) { slowPassTold_ = told; }

private:
    CFrameComposer::FramesHeld frames_;
    uint64_t ticket_ = 0;
    CAnimationClock clock_;
    bool clockStarted_ = false;
    double shownAt_ = 0.0;
    int loopCount_ = 0;
    int loops_ = 0;
    OxHolder<OxSurface> waiting_;
    OxHolder<OxSurface> spare_;
    double waitingDelay_ = 0.0;
    int waitingIndex_ = 0;
    int shownIndex_ = 0;
    int framesSeen_ = 1;
    bool stepDue_ = false;
    bool problemTold_ = false;
    double passSeconds_ = 0.0;
    double frameShownAt_ = 0.0;  // when the frame not yet drawn was shown; 0: none
    double lead_ = 0.0;
    std::unique_ptr<CWall> framesWall_;
    bool slowPassTold_ = false;
};
