// The animation's clock.
#include "src/animation/animation_clock.h"

namespace {

// Times this close count as the same: a frame due at t is due when the clock reads t, whatever
// the rounding of the sums on the way.
constexpr double kSameTime = 1e-6;

}  // namespace

void CAnimationClock::Start(double now, double delaySeconds, bool paused)
{
    start_ = now;
    played_ = 0.0;
    nextDue_ = delaySeconds;
    paused_ = paused;
}

void CAnimationClock::Pause(double now)
{
    if (paused_)
        return;
    played_ = now - start_;
    paused_ = true;
}

void CAnimationClock::Resume(double now)
{
    if (!paused_)
        return;
    start_ = now - played_;
    paused_ = false;
}

CAnimationClock::Verdict CAnimationClock::Judge(double now, double delaySeconds)
{
    const double played = Played(now);
    if (paused_ || played < nextDue_ - kSameTime)
        return WAIT;
    const double due = nextDue_;
    nextDue_ += delaySeconds;
    return played < due + delaySeconds - kSameTime ? SHOW : PASS;
}

void CAnimationClock::Step(double delaySeconds)
{
    played_ = nextDue_;
    nextDue_ += delaySeconds;
}
