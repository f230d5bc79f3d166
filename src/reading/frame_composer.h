// Composing the frames of the animation playing beside the window: the window's thread asks
// for the next frame, the frame is composed on a worker of its own and posted to the mailbox
// (FRAME), one at a time, so that at most one frame waits beside the one shown.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/animation.h"
#include "foundation/ref.h"
#include "src/reading/latest_worker.h"
#include "src/reading/mailbox.h"

class CFrameComposer {
public:
    // The animation being composed: held by the window's thread and by the requests for its
    // frames, used only on the worker's thread, released by whichever lets it go last.
    struct Frames {
        explicit Frames(OxAnimation* given) : animation(given) {}
        OxHolder<OxAnimation> animation;
    };
    using FramesHeld = std::shared_ptr<Frames>;

    explicit CFrameComposer(CMailbox* mailbox);
    CFrameComposer(const CFrameComposer&) = delete;
    CFrameComposer& operator=(const CFrameComposer&) = delete;

    // Asks for the next frame of the animation (after its last loop's end, the first again:
    // the frame's event says so), composed into the store of `spare` when given (a frame no
    // longer shown, its only reference, handed over). An older request is given up. The
    // request's ticket.
    uint64_t Request(const FramesHeld& frames, OxSurface* spare = nullptr);
    // Gives up every request: the animation is no longer composed.
    void CancelAll();
    // A request waits or runs.
    bool Busy();

private:
    struct Job {
        FramesHeld frames;
        std::shared_ptr<OxHolder<OxSurface>> spare;  // the request's alone
    };
    void Compose(const Job& job, uint64_t ticket);
    void GiveUp(const Job& job, uint64_t ticket);

    CMailbox* mailbox_;
    CLatestWorker<Job> worker_;  // last: its thread starts once the rest is set
};
