// The animation's clock: frames due at the sum of the delays before them, late ones passed
// over, a pause that stops the clock, a step that moves it to the frame shown.
#include <gtest/gtest.h>

#include "src/animation/animation_clock.h"

namespace {

TEST(AnimationClockTest, FramesAreJudgedByTheSumOfTheDelaysBeforeThem)
{
    // Frame 0 (0.1 s) shown at 5.0; each row judges the next frame at `at`.
    struct Row {
        double at;
        double delay;
        CAnimationClock::Verdict verdict;
        double nextDue;  // after the verdict, from the start
    } rows[] = {
        {5.05, 0.2, CAnimationClock::WAIT, 0.1},   // early: frame 1 waits
        {5.10, 0.2, CAnimationClock::SHOW, 0.3},   // on time
        {5.35, 0.1, CAnimationClock::SHOW, 0.4},   // late within its own time: shown
        {5.75, 0.2, CAnimationClock::PASS, 0.6},   // its time is over: passed over
        {5.75, 0.3, CAnimationClock::SHOW, 0.9},   // the one after it is shown
    };
    CAnimationClock clock;
    clock.Start(5.0, 0.1, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        EXPECT_EQ(clock.Judge(row.at, row.delay), row.verdict);
        EXPECT_DOUBLE_EQ(clock.NextDue(), row.nextDue);
    }
}

TEST(AnimationClockTest, ALongLoopDoesNotDriftWhateverTheFramesAreShownLate)
{
    // 200 frames of 40 ms, each judged some milliseconds after it is due.
    CAnimationClock clock;
    clock.Start(100.0, 0.04, false);
    for (int frame = 1; frame < 200; ++frame) {
        const double late = 0.001 * (frame % 17);
        ASSERT_EQ(clock.Judge(clock.NextDueAt() + late, 0.04), CAnimationClock::SHOW) << frame;
    }
    EXPECT_NEAR(clock.NextDueAt(), 100.0 + 200 * 0.04, 1e-9);
}

TEST(AnimationClockTest, APauseStopsTheClockAndAStepMovesItToTheFrameShown)
{
    CAnimationClock clock;
    clock.Start(0.0, 1.0, false);
    clock.Pause(0.5);
    EXPECT_EQ(clock.Judge(50.0, 1.0), CAnimationClock::WAIT) << "nothing is due while paused";
    EXPECT_DOUBLE_EQ(clock.Played(50.0), 0.5);
    // A step shows frame 1 at once: the clock stands at its due time.
    clock.Step(2.0);
    EXPECT_DOUBLE_EQ(clock.Played(60.0), 1.0);
    EXPECT_DOUBLE_EQ(clock.NextDue(), 3.0);
    // Resumed, the clock goes on from there: frame 2 is due two seconds later.
    clock.Resume(70.0);
    EXPECT_EQ(clock.Judge(71.9, 1.0), CAnimationClock::WAIT);
    EXPECT_EQ(clock.Judge(72.0, 1.0), CAnimationClock::SHOW);
}

// A clock started paused waits for the resume.
TEST(AnimationClockTest, AClockStartedPausedRunsFromItsResume)
{
    CAnimationClock clock;
    clock.Start(10.0, 0.5, true);
    EXPECT_EQ(clock.Judge(20.0, 0.5), CAnimationClock::WAIT);
    clock.Resume(30.0);
    EXPECT_DOUBLE_EQ(clock.NextDueAt(), 30.5);
}

}  // namespace
