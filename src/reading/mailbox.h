// What the workers beside the window hand over, and the one mailbox that carries it to the
// window's thread, which empties it once a turn of its loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/animation.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

// One event of a worker. A counted surface in it is the event's only reference: it crossed
// from the worker's thread as that, and the window's thread alone holds it from then on.
struct AppEvent {
    // Which worker posted it.
    enum Source {
        READER,  // the picture asked for
        AHEAD,   // a neighbour read ahead
        LISTER,    // a folder's listing
        COMPOSER,  // a frame of the animation playing
    };
    enum Kind {
        HEADER,     // the header is accepted: width x height; the reader waits until served
        PREVIEW,    // a reduced picture to show while the picture itself decodes
        PICTURE,    // the read ended with a picture (and its report)
        FAILURE,    // the read ended without one: opened and report say why
        LISTING,    // the folder's pictures in order, or why it could not be listed
        CANCELLED,  // the request was given up or superseded before it ended
        FRAME,      // an animation's next frame (picture, delayMs, frameIndex, loopStarted), or
                    // none where it breaks off (report says why)
    };
    Source source = READER;
    Kind kind = CANCELLED;
    uint64_t ticket = 0;
    std::string path;     // the picture's path, or the folder's
    bool reload = false;  // the request's own flag, given back
    int width = 0;
    int height = 0;
    OxHolder<OxSurface> picture;
    // PICTURE: the frames of an animation whose first frame the picture is, to be played.
    OxHolder<OxAnimation> animation;
    // FRAME: how long the frame is shown, its place among the frames, and whether the frames
    // started over with it (a loop ended before it).
    int delayMs = 0;
    int frameIndex = 0;
    bool loopStarted = false;
    PictureReport report = {PICTURE_FINE, 0, 0};
    OpenProblem opened = OPEN_FINE;
    std::vector<std::string> names;  // LISTING: the folder's pictures, in order
    ListProblem listed = LIST_FINE;

    // The request ends with this event.
    bool Final() const { return kind != HEADER && kind != PREVIEW; }
};

// Events in the order they were posted, from any thread; taken on the window's thread.
class CMailbox {
public:
    // wake: called after each post, from the posting thread (wakes the window's loop).
    explicit CMailbox(void (*wake)() = nullptr) : wake_(wake) {}
    CMailbox(const CMailbox&) = delete;
    CMailbox& operator=(const CMailbox&) = delete;

    void Post(AppEvent&& event);
    // Takes the oldest event; false when none waits.
    bool Take(AppEvent* event);
    bool Empty();
    // Waits until an event waits or a worker turned idle, at most `seconds`.
    void WaitForEvent(double seconds) { WaitForEvent(seconds, Nudges()); }
    // The same, counting as turned idle any worker that did so since Nudges() gave `since`:
    // read it before asking whether the workers are busy, and no turn is missed.
    void WaitForEvent(double seconds, uint64_t since);
    // A worker turned idle: a wait for events ends (its last event may be taken already).
    void Nudge();
    uint64_t Nudges();

private:
    void (*wake_)();
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<AppEvent> events_;
    uint64_t nudges_ = 0;
};
