// An animated GIF's frames, composed one at a time on a canvas of ours as browsers compose them:
// each frame drawn over what the one before left, then disposed of as its Graphic Control
// Extension says (kept, its rectangle cleared to transparent, or the canvas put back as it was
// before it).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/gif_frames.h"
#include "foundation/log.h"
#include "foundation/picture_codec.h"

namespace {

// The rectangle of the canvas a frame covers, clipped to it.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class GifAnimation final : public OxAnimation {
public:
    GifAnimation(std::shared_ptr<const uint8_t[]> bytes, int byteCount)
        : bytes_(std::move(bytes)), byteCount_(size_t(byteCount))
    {
    }

    // The decoder over the bytes, the canvas, and the first frame met: false when the file is
    // no GIF it can play (logged by the caller).
    bool Open()
    {
        if (!Start())
            return false;
        width = decoder_->ScreenWidth();
        height = decoder_->ScreenHeight();
        if (width <= 0 || height <= 0)
            return false;
        // NETSCAPE2.0's count is of the repeats after the first play, as browsers take it;
        // 0 plays for ever, and a file without one plays once.
        const int repeats = decoder_->LoopCount();
        loopCount = repeats < 0 ? 1 : repeats == 0 ? 0 : repeats + 1;
        pitch_ = size_t(width) * 4;
        try {
            canvas_.assign(pitch_ * size_t(height), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool Next(AnimationFrame* frame, AnimationEnd* end, PictureProblem* problem) override
    {
        *problem = PICTURE_FINE;
        if (broken_ != PICTURE_FINE)
            return Broken(end, problem, broken_);
        if (!pending_) {
            Dispose();
            switch (decoder_->NextFrame(&frame_)) {
            case GifStep::Frame: break;
            case GifStep::End: *end = ANIMATION_LOOP_DONE; return false;
            case GifStep::Broken: return Broken(end, problem, decoder_->Problem());
            }
        }
        pending_ = false;
        drawn_ = Clipped(frame_);
        if (frame_.disposal == GifDisposal::Previous && !KeepPrevious())
            return Broken(end, problem, PICTURE_NO_MEMORY);
        if (!decoder_->DrawFrame(frame_, canvas_.data(), int(pitch_), nullptr))
            return Broken(end, problem, decoder_->Problem());
        OxSurface* picture = FrameSurface();
        if (picture == nullptr)
            return Broken(end, problem, PICTURE_NO_MEMORY);
        std::memcpy(picture->writePixels, canvas_.data(), canvas_.size());
        frame->picture = picture;
        frame->delayMs = ShownFrameDelay(frame_.delayCs * 10);
        frame->index = given_++;
        return true;
    }

    void Rewind() override
    {
        decoder_.reset();
        broken_ = PICTURE_FINE;
        given_ = 0;
        std::fill(canvas_.begin(), canvas_.end(), uint8_t(0));
        if (!Start())
            broken_ = decoder_ ? decoder_->Problem() : PICTURE_NO_MEMORY;
    }

private:
    // A decoder from the first byte, stopped at the first frame.
    bool Start()
    {
        decoder_.reset(new (std::nothrow) GifDecoder(bytes_.get(), byteCount_));
        pending_ = decoder_ && decoder_->Open() &&
                   decoder_->NextFrame(&frame_) == GifStep::Frame;
        return pending_;
    }

    Area Clipped(const GifFrame& frame) const
    {
        Area area;
        area.left = std::min(frame.left, width);
        area.top = std::min(frame.top, height);
        area.width = std::min(frame.width, width - area.left);
        area.height = std::min(frame.height, height - area.top);
        return area;
    }

    // The canvas under the frame about to be drawn, to be put back after it.
    bool KeepPrevious()
    {
        if (previous_.empty()) {
            try {
                previous_.resize(canvas_.size());
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        CopyArea(canvas_.data(), previous_.data());
        return true;
    }

    void CopyArea(const uint8_t* from, uint8_t* to) const
    {
        const size_t at = size_t(drawn_.left) * 4;
        for (int y = drawn_.top; y < drawn_.top + drawn_.height; ++y)
            std::memcpy(to + size_t(y) * pitch_ + at, from + size_t(y) * pitch_ + at,
                        size_t(drawn_.width) * 4);
    }

    // What the frame given last leaves for the next.
    void Dispose()
    {
        if (given_ == 0)
            return;
        switch (frame_.disposal) {
        case GifDisposal::Keep: break;
        // Browsers clear to transparent, not to the screen's background colour.
        case GifDisposal::Background:
            for (int y = drawn_.top; y < drawn_.top + drawn_.height; ++y)
                std::memset(canvas_.data() + size_t(y) * pitch_ + size_t(drawn_.left) * 4, 0,
                            size_t(drawn_.width) * 4);
            break;
        case GifDisposal::Previous: CopyArea(previous_.data(), canvas_.data()); break;
        }
    }

    bool Broken(AnimationEnd* end, PictureProblem* problem, PictureProblem why)
    {
        broken_ = why == PICTURE_FINE ? PICTURE_DAMAGED : why;
        *end = ANIMATION_BROKEN;
        *problem = broken_;
        if (!logged_)
            LogMessage(__LINE__, "", LOG_ERROR, "GIF_BAD_FRAME: frame %d, %s", given_ + 1,
                       decoder_ && decoder_->Problem() != PICTURE_FINE ? decoder_->ProblemName()
                                                                       : "OUT_OF_MEMORY");
        logged_ = true;
        return false;
    }

    std::shared_ptr<const uint8_t[]> bytes_;  // read by the decoder until it is deleted
    size_t byteCount_;
    std::unique_ptr<GifDecoder> decoder_;
    size_t pitch_ = 0;
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> previous_;  // made at the first frame disposed of to the previous
    GifFrame frame_;                 // the frame met last
    Area drawn_;                     // where it lies on the canvas
    bool pending_ = false;           // met, not yet drawn
    int given_ = 0;
    PictureProblem broken_ = PICTURE_FINE;
    bool logged_ = false;
};

}  // namespace

OxAnimation* OpenGifAnimation(std::shared_ptr<const uint8_t[]> bytes, int byteCount,
                              const ReadContext&)
{
    // A GIF has neither an orientation nor a colour profile of ours to apply.
    auto* animation = new (std::nothrow) GifAnimation(std::move(bytes), byteCount);
    if (animation == nullptr || !animation->Open()) {
        LogMessage(__LINE__, "", LOG_ERROR, "GIF_ANIMATION_UNREADABLE");
        OxRelease(animation);
        return nullptr;
    }
    return animation;
}
