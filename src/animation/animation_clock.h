// When an animation's frames are due: each at its due time from the animation's start, the sum
// of the delays before it, so that a long loop does not drift; a frame the program is too late
// for is passed over; the clock stands still while the updates are paused, and goes on from the
// frame shown. Times are seconds on one steady clock; the caller reads the clock.
#pragma once

class CAnimationClock {
public:
    // What to do with the frame composed next, of `delaySeconds`.
    enum Verdict {
        WAIT,  // not due yet
        SHOW,  // due: show it now
        PASS,  // its time is over already: pass it over (the next is due)
    };

    // Frame 0, of `delaySeconds`, is shown at `now`; running unless `paused`.
    void Start(double now, double delaySeconds, bool paused);
    bool Paused() const { return paused_; }
    void Pause(double now);
    void Resume(double now);

    // The time on the clock at `now`: seconds of the animation played.
    double Played(double now) const { return paused_ ? played_ : now - start_; }
    // When the next frame is due, on the caller's clock (running only).
    double NextDueAt() const { return start_ + nextDue_; }
    // The next frame is due this long after the animation's start.
    double NextDue() const { return nextDue_; }

    // The next frame, of delaySeconds, judged at `now`; SHOW and PASS count it as gone by, and
    // the frame after it is due when it ends.
    Verdict Judge(double now, double delaySeconds);
    // A step while paused: the next frame is shown now, and the clock stands at its due time.
    void Step(double delaySeconds);

private:
    double start_ = 0.0;    // the caller's time at which the animation's time was 0
    double played_ = 0.0;   // paused: the animation's time where it stands
    double nextDue_ = 0.0;  // the animation's time at which the next frame is due
    bool paused_ = false;
};
