// What every animation shares: the frame store handed back for the next frame.
#include "foundation/animation.h"

OxSurface* OxAnimation::FrameSurface()
{
    OxSurface* spare = spare_.get();
    if (spare != nullptr && spare->refCount == 1 && spare->width == width &&
        spare->height == height && spare->format == PF_RGBA && spare->pitch == width * 4 &&
        spare->writePixels != nullptr && spare->readPixels == spare->writePixels)
        return spare_.Detach();
    spare_.Reset();
    const int64_t bytes = int64_t(width) * height * 4;
    if (width <= 0 || height <= 0 || bytes > INT32_MAX)
        return nullptr;
    return CreateSurfaceForOverwrite(int(bytes), width, height, PF_RGBA, width * 4);
}
