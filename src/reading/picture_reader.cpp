// The picture reader's worker: one read at a time, the newest request first.
#include "src/reading/picture_reader.h"

#include <utility>

// worker_ is declared last, so it is built after mailbox_, reader_ and options_ exist, which its
// callbacks use. Read performs a job, GiveUp posts CANCELLED for a job handed to it, and the third
// callback nudges the mailbox.
CPictureReader::CPictureReader(CMailbox* mailbox, PictureReader reader, const Options& options)
    : mailbox_(mailbox),
      reader_(reader),
      options_(options),
      worker_([this](const Job& job, uint64_t ticket) { Read(job, ticket); },
              [this](const Job& job, uint64_t ticket) { GiveUp(job, ticket); },
              [this] { mailbox_->Nudge(); })
{
}

uint64_t CPictureReader::Request(const std::string& path, bool reload, bool waitAtHeader)
{
    // The returned ticket marks every event of this request, and ServeEvent drops events whose
    // ticket is no longer the read in flight.
    return worker_.Request(Job{path, reload, waitAtHeader});
}

void CPictureReader::CancelAll()
{
    worker_.CancelAll();
}

bool CPictureReader::Busy()
{
    return worker_.Busy();
}

void CPictureReader::HeaderServed(uint64_t ticket)
{
    worker_.Acknowledge(ticket);
}

// Fills the fields every event of a job carries. Callers add the sides, the picture or the report.
AppEvent CPictureReader::EventFor(const Job& job, uint64_t ticket, AppEvent::Kind kind) const
{
    AppEvent event;
    event.source = options_.source;
    event.kind = kind;
    event.ticket = ticket;
    event.path = job.path;
    event.reload = job.reload;
    return event;
}

void CPictureReader::GiveUp(const Job& job, uint64_t ticket)
{
    mailbox_->Post(EventFor(job, ticket, AppEvent::CANCELLED));
}

void CPictureReader::Read(const Job& job, uint64_t ticket)
{
    // The hook's callbacks reach this reader, the job and the ticket through `opaque`. The struct
    // lives on this frame, so it has to outlive the reader_ call that uses the hook.
    struct Context {
        CPictureReader* self;
        const Job* job;
        uint64_t ticket;
    } context = {this, &job, ticket};
    PictureHeaderHook hook = {
        [](void* opaque, int width, int height) {
            auto* c = static_cast<Context*>(opaque);
            // A stale ticket posts no header, so the window neither resizes nor is waited on.
            if (c->self->worker_.Stale(c->ticket))
                return;
            AppEvent header = c->self->EventFor(*c->job, c->ticket, AppEvent::HEADER);
            header.width = width;
            header.height = height;
            c->self->mailbox_->Post(std::move(header));
            // This blocks the worker until HeaderServed acknowledges the ticket. ServeHeader
            // releases the shown picture before acknowledging, so the new pixel store is taken
            // after that.
            if (c->job->waitAtHeader)
                c->self->worker_.WaitForAcknowledge(c->ticket);
        },
        &context};
    hook.cancelled = [](void* opaque) {
        auto* c = static_cast<Context*>(opaque);
        // Lets the reader stop early once a newer request makes this one stale.
        return c->self->worker_.Stale(c->ticket);
    };
    // When previewPixels is 0, no preview callback is set and no PREVIEW events are posted.
    if (options_.previewPixels > 0) {
        hook.previewPixels = options_.previewPixels;
        hook.preview = [](void* opaque, OxSurface* preview) {
            auto* c = static_cast<Context*>(opaque);
            // The preview is held at once, so a stale one is also released on return.
            OxHolder<OxSurface> given(preview);  // handed over: the only reference
            if (c->self->worker_.Stale(c->ticket))
                return;
            AppEvent event = c->self->EventFor(*c->job, c->ticket, AppEvent::PREVIEW);
            event.width = given->width;
            event.height = given->height;
            event.picture = std::move(given);
            c->self->mailbox_->Post(std::move(event));
        };
    }
    hook.animations = options_.animations;
    OpenProblem opened = OPEN_FINE;
    const PictureRead read = reader_(job.path.c_str(), &hook, &opened);
    // The holders take the read's results, so each path below either releases them or moves them
    // into an event.
    OxHolder<OxSurface> picture(read.picture);
    OxHolder<OxAnimation> animation(read.animation);
    // A picture no longer wanted goes here, where it was made.
    if (worker_.Stale(ticket)) {
        animation.Reset();
        picture.Reset();
        // A stale read still posts CANCELLED. The window serves it only while the ticket is
        // current.
        mailbox_->Post(EventFor(job, ticket, AppEvent::CANCELLED));
        return;
    }
    // A null picture makes this a FAILURE. The report and the open's reason travel with it for
    // LoadFailureReason.
    AppEvent done = EventFor(job, ticket, picture ? AppEvent::PICTURE : AppEvent::FAILURE);
    done.picture = std::move(picture);
    done.animation = std::move(animation);
    done.report = read.report;
    done.opened = opened;
    mailbox_->Post(std::move(done));
}
