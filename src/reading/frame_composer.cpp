// The frame composer's worker: one frame at a time, for the newest request.
#include "src/reading/frame_composer.h"

#include <utility>

CFrameComposer::CFrameComposer(CMailbox* mailbox)
    : mailbox_(mailbox),
      worker_([this](const Job& job, uint64_t ticket) { Compose(job, ticket); },
              [this](const Job& job, uint64_t ticket) { GiveUp(job, ticket); },
              [this] { mailbox_->Nudge(); })
{
}

uint64_t CFrameComposer::Request(const FramesHeld& frames, OxSurface* spare)
{
    // The shared holder lets the Job be copied while the spare surface itself is held only once.
    return worker_.Request(Job{frames, std::make_shared<OxHolder<OxSurface>>(spare)});
}

void CFrameComposer::CancelAll()
{
    worker_.CancelAll();
}

bool CFrameComposer::Busy()
{
    return worker_.Busy();
}

void CFrameComposer::GiveUp(const Job&, uint64_t ticket)
{
    AppEvent event;
    event.source = AppEvent::COMPOSER;
    event.kind = AppEvent::CANCELLED;
    event.ticket = ticket;
    mailbox_->Post(std::move(event));
}

void CFrameComposer::Compose(const Job& job, uint64_t ticket)
{
    AppEvent event;
    event.source = AppEvent::COMPOSER;
    event.kind = AppEvent::FRAME;
    event.ticket = ticket;
    OxAnimation* animation = job.frames->animation.get();
    // A handed-over spare is detached and given to the animation, so the next frame can be
    // composed into its store.
    if (*job.spare)
        animation->Recycle(job.spare->Detach());
    AnimationFrame frame;
    AnimationEnd end = ANIMATION_LOOP_DONE;
    PictureProblem problem = PICTURE_FINE;
    bool composed = animation->Next(&frame, &end, &problem);
    if (!composed) {
        // The loop ended, or broke off where the data does: the frames start over.
        event.report.problem = problem;
        // After Rewind, a second Next yields the first frame again, flagged loopStarted; the
        // report keeps the first problem, and the second one is dropped.
        event.loopStarted = true;
        animation->Rewind();
        PictureProblem again = PICTURE_FINE;
        composed = animation->Next(&frame, &end, &again);
    }
    // When even the rewound Next fails, the FRAME event carries no picture.
    OxHolder<OxSurface> picture(composed ? frame.picture : nullptr);
    // A stale frame is released here on the worker instead of being shown; posting CANCELLED still
    // ends the ticket.
    if (worker_.Stale(ticket)) {
        picture.Reset();
        event.kind = AppEvent::CANCELLED;
        mailbox_->Post(std::move(event));
        return;
    }
    event.delayMs = frame.delayMs;
    event.frameIndex = frame.index;
    event.picture = std::move(picture);
    mailbox_->Post(std::move(event));
}
