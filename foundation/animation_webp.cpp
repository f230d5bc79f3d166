// An animated WebP's frames, composed by libwebp's own animation decoder (its blending and
// disposal), then turned upright and converted to sRGB as the file's first frame was.
#include <cstring>
#include <memory>
#include <utility>

#include <webp/demux.h>

#include "foundation/exif.h"
#include "foundation/log.h"
#include "foundation/picture_codec.h"

namespace {

// Lets the decoder handle be held by a unique_ptr and freed by WebPAnimDecoderDelete.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Open must succeed before Next or Rewind is called, since both use the decoder that Open makes.
class WebpAnimation final : public OxAnimation {
public:
    WebpAnimation(std::shared_ptr<const uint8_t[]> bytes, int orientation,
                  std::shared_ptr<const ColourTransform> colour)
        : bytes_(std::move(bytes)), orientation_(orientation), colour_(std::move(colour))
    {
    }

    // Opens libwebp's decoder over the bytes: false when the file is no animation it takes.
    bool Open(int byteCount)
    {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            return false;
        // Asks for RGBA, four bytes per pixel, which is why Next passes rows of storedWidth_ * 4
        // bytes.
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        const WebPData data = {bytes_.get(), size_t(byteCount)};
        // The decoder reads bytes_ in place, so bytes_ is declared before decoder_ and is
        // therefore destroyed after it.
        decoder_.reset(WebPAnimDecoderNew(&data, &options));
        WebPAnimInfo info;
        if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_.get(), &info) ||
            info.canvas_width == 0 || info.canvas_height == 0)
            return false;
        storedWidth_ = int(info.canvas_width);
        storedHeight_ = int(info.canvas_height);
        // Orientations that swap sides turn a 300×200 canvas into width 200, height 300, while the
        // stored sizes keep the canvas as decoded.
        const bool swapped = OrientationSwapsSides(orientation_);
        width = swapped ? storedHeight_ : storedWidth_;
        height = swapped ? storedWidth_ : storedHeight_;
        loopCount = int(info.loop_count);
        return true;
    }

    bool Next(AnimationFrame* frame, AnimationEnd* end, PictureProblem* problem) override
    {
        *problem = PICTURE_FINE;
        if (!WebPAnimDecoderHasMoreFrames(decoder_.get())) {
            *end = ANIMATION_LOOP_DONE;
            return false;
        }
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // The canvas is libwebp's whole composed frame, owned by the decoder.
        if (!WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp)) {
            Broken(end, problem);
            return false;
        }
        OxSurface* picture = FrameSurface();
        if (picture == nullptr) {
            *end = ANIMATION_BROKEN;
            *problem = PICTURE_NO_MEMORY;
            LogMessage(__LINE__, "", LOG_ERROR, "OUT_OF_MEMORY");
            return false;
        }
        // Turns the decoded rows upright into the frame surface; the colour step below works on
        // that surface.
        PlaceStoredRows(canvas, storedWidth_ * 4, 0, storedHeight_, storedWidth_, orientation_,
                        picture);
        // Converts each shown row in place with equal in and out steps of 4, so the alpha byte is
        // left as it was.
        if (colour_) {
            for (int y = 0; y < height; ++y)
                ConvertColours(*colour_, picture->writePixels + size_t(y) * size_t(picture->pitch),
                               width, 4, 4);
        }
        frame->picture = picture;
        // libwebp's timestamps are running ends of frames, so timestamps 100 then 250 give raw
        // delays of 100 and 150 ms.
        frame->delayMs = ShownFrameDelay(timestamp - lastTimestamp_);
        frame->index = given_++;
        lastTimestamp_ = timestamp;
        return true;
    }

    void Rewind() override
    {
        // Resetting lastTimestamp_ as well makes the first frame's delay come out the same on
        // every pass.
        WebPAnimDecoderReset(decoder_.get());
        lastTimestamp_ = 0;
        given_ = 0;
    }

private:
    void Broken(AnimationEnd* end, PictureProblem* problem)
    {
        *end = ANIMATION_BROKEN;
        *problem = PICTURE_DAMAGED;
        // Logs only the first bad frame; Rewind does not clear logged_, so later passes stay
        // silent.
        if (!logged_)
            LogMessage(__LINE__, "", LOG_ERROR, "WEBP_BAD_FRAME: frame %d", given_ + 1);
        logged_ = true;
    }

    std::shared_ptr<const uint8_t[]> bytes_;  // read by the decoder until it is deleted
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder_;
    int orientation_;
    std::shared_ptr<const ColourTransform> colour_;
    int storedWidth_ = 0;
    int storedHeight_ = 0;
    int lastTimestamp_ = 0;
    int given_ = 0;
    bool logged_ = false;
};

}  // namespace

OxAnimation* OpenWebpAnimation(std::shared_ptr<const uint8_t[]> bytes, int byteCount,
                               const ReadContext& context)
{
    auto* animation = new (std::nothrow)
        WebpAnimation(std::move(bytes), context.Orientation(), context.ColourHeld());
    // A failed allocation and a failed Open share this path, logged and released together.
    if (animation == nullptr || !animation->Open(byteCount)) {
        LogMessage(__LINE__, "", LOG_ERROR, "WEBP_ANIMATION_UNREADABLE");
        OxRelease(animation);
        return nullptr;
    }
    return animation;
}
