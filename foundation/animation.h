// Pictures that move (animated GIF and WebP): their frames composed one at a time, as browsers
// compose them, from the file's bytes held in memory.
#pragma once

#include <cstdint>

#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

// A frame's delay as it is shown: delays of 10 ms or less count as 100 ms, as browsers do.
constexpr int kShortFrameDelayMs = 10;
constexpr int kShortFrameShownMs = 100;
inline int ShownFrameDelay(int delayMs)
{
    return delayMs <= kShortFrameDelayMs ? kShortFrameShownMs : delayMs;
}

// One composed frame.
struct AnimationFrame {
    OxSurface* picture = nullptr;  // packed PF_RGBA of the canvas's sides: the caller's reference
    int delayMs = 0;               // how long it is shown (ShownFrameDelay applied)
    int index = 0;                 // its place in the animation, from 0
};

// Why Next gave no frame.
enum AnimationEnd {
    ANIMATION_LOOP_DONE,  // every frame of the loop was given
    ANIMATION_BROKEN,     // the next frame cannot be composed (truncated or damaged data): the
                          // frames before it are whole; `problem` says what was wrong
};

// An animation's frames in order, composed one at a time over a canvas of its own; nothing but
// the file's bytes and the canvas (and a copy for disposal to the previous frame) is held,
// whatever the number of frames. A counted object: it crosses from thread to thread as its
// only reference, and one thread at a time uses it. Frames come upright and in sRGB, turned and
// converted as the file's still picture is.
class OxAnimation : public OxRef {
public:
    // The canvas's sides (upright), and how many times the frames are played (0: for ever).
    int width = 0;
    int height = 0;
    int loopCount = 0;

    // Composes the frame after the one given last (the first when none was, or after
    // Rewind): true with the frame in *frame; false at the end of the loop or where the data
    // breaks off (*end says which; *problem what was wrong, logged once per animation).
    virtual bool Next(AnimationFrame* frame, AnimationEnd* end, PictureProblem* problem) = 0;
    // Back to the first frame.
    virtual void Rewind() = 0;

    // A frame given before that its receiver no longer uses (its only reference, handed back):
    // the next frame is composed into its store instead of a new one, which spares the system
    // a new block (and its pages) per frame. One is kept; a surface of other sides is let go.
    void Recycle(OxSurface* spent) { spare_.Reset(spent); }

protected:
    // The store of the next frame: the one handed back when it fits, else a new one; null
    // without memory.
    OxSurface* FrameSurface();

private:
    OxHolder<OxSurface> spare_;
};
