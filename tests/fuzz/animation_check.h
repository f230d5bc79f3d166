// What the fuzz targets of animated formats check of an animation's frames.
#pragma once

#include <cstdlib>
#include <cstring>

#include "foundation/animation.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

inline bool SamePixels(const OxSurface& a, const OxSurface& b)
{
    return a.format == PF_RGBA && b.format == PF_RGBA && a.width == b.width &&
           a.height == b.height && a.pitch == a.width * 4 && b.pitch == b.width * 4 &&
           std::memcmp(a.readPixels, b.readPixels, size_t(a.pitch) * size_t(a.height)) == 0;
}

// Composes up to kMaxFrames frames; aborts where a promise of the animation is broken (sizes,
// format, order, the first frame being the picture).
inline void PlayFrames(OxAnimation& animation, const OxSurface& picture)
{
    constexpr int kMaxFrames = 50;
    int expected = 0;
    for (int call = 0; call < kMaxFrames; ++call) {
        AnimationFrame frame;
        AnimationEnd end = ANIMATION_LOOP_DONE;
        PictureProblem problem = PICTURE_FINE;
        if (!animation.Next(&frame, &end, &problem)) {
            if ((end == ANIMATION_BROKEN) == (problem == PICTURE_FINE))
                std::abort();
            animation.Rewind();
            expected = 0;
            continue;
        }
        OxHolder<OxSurface> held(frame.picture);
        if (!held || held->width != animation.width || held->height != animation.height ||
            held->format != PF_RGBA || held->pitch != held->width * 4 ||
            frame.index != expected++ || frame.delayMs <= 10 ||
            (frame.index == 0 && !SamePixels(*held.get(), picture)))
            std::abort();
        // Every other frame is handed back, as the player hands back the frame it no longer
        // shows: the next is composed into its store.
        if (call % 2 == 0)
            animation.Recycle(held.Detach());
    }
}

// ReadPicture over the file with animations asked for, then a bounded number of the
// animation's frames; aborts where the animation breaks a promise. The read's picture, the
// caller's reference.
inline OxSurface* ReadAndPlay(OxFile* file, PictureHeaderHook* hook)
{
    hook->animations = true;
    const PictureRead read = ReadPicture(file, hook);
    OxHolder<OxAnimation> animation(read.animation);
    if (animation) {
        if (read.picture == nullptr || !read.report.firstFrameOnly)
            std::abort();
        PlayFrames(*animation.get(), *read.picture);
    }
    return read.picture;
}
