// The GIF reader: the first frame composed on the logical screen as packed RGBA, in both decode
// modes; of an animation, the first frame, said so once a second image descriptor is met.
#include <cstring>

#include "foundation/gif_frames.h"
#include "foundation/picture_codec.h"

namespace {

bool Failed(const GifDecoder& gif, ReadContext& context)
{
    if (gif.Problem() != PICTURE_CANCELLED)
        context.Fail(gif.Problem(), gif.ProblemName());
    return false;
}

}  // namespace

bool IsGifSignature(const uint8_t* bytes, int byteCount)
{
    return byteCount >= 6 &&
           (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

OxSurface* DecodeGifBytes(const uint8_t* bytes, int byteCount, ReadContext& context)
{
    if (bytes == nullptr || !IsGifSignature(bytes, byteCount)) {
        context.Note(PICTURE_NOT_RECOGNISED);
        return nullptr;
    }
    GifDecoder gif(bytes, size_t(byteCount));
    if (!gif.Open()) {
        Failed(gif, context);
        return nullptr;
    }
    const int width = gif.ScreenWidth();
    const int height = gif.ScreenHeight();
    if (width <= 0 || height <= 0) {
        context.Fail(PICTURE_DAMAGED, "GIF_EMPTY_SCREEN");
        return nullptr;
    }
    // The limits, from the logical screen, before anything of the picture is made.
    if (!context.SidesAccepted(uint32_t(width), uint32_t(height)))
        return nullptr;
    const int byteSize = StoreSize(height, int64_t(width) * 4);
    GifFrame frame;
    switch (gif.NextFrame(&frame)) {
    case GifStep::Frame: break;
    case GifStep::End: context.Fail(PICTURE_DAMAGED, "GIF_NO_IMAGE"); return nullptr;
    case GifStep::Broken: Failed(gif, context); return nullptr;
    }
    context.HeaderAccepted(width, height);
    OxHolder<OxSurface> surface(
        CreateDecodeSurface(context, byteSize, width, height, PF_RGBA, width * 4));
    if (!surface)
        return nullptr;
    // The screen no frame covers is transparent, as browsers show it; a reporting store comes
    // zeroed already.
    if (context.Quiet())
        std::memset(surface->writePixels, 0, size_t(byteSize));
    if (!gif.DrawFrame(frame, surface->writePixels, surface->pitch, &context)) {
        Failed(gif, context);
        return nullptr;
    }
    if (gif.HasAnotherFrame())
        context.NoteFirstFrameOnly();
    return surface.Detach();
}
