// giflib over bytes in memory: the records walked frame by frame, and a frame's rows drawn on
// a canvas, clipped to the logical screen.
#include "foundation/gif_frames.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <gif_lib.h>

#include "foundation/picture_codec.h"

namespace {

// Maps a giflib decode error to its name for the log; any code not listed, 0 included, gives
// "GIF_DAMAGED". Broken uses it only when no name was given and the bytes did not run out.
const char* ErrorName(int error)
{
    switch (error) {
    case D_GIF_ERR_READ_FAILED: return "GIF_READ_FAILED";
    case D_GIF_ERR_NOT_GIF_FILE: return "GIF_NOT_GIF_FILE";
    case D_GIF_ERR_NO_SCRN_DSCR: return "GIF_NO_SCRN_DSCR";
    case D_GIF_ERR_NO_IMAG_DSCR: return "GIF_NO_IMAG_DSCR";
    case D_GIF_ERR_NO_COLOR_MAP: return "GIF_NO_COLOR_MAP";
    case D_GIF_ERR_WRONG_RECORD: return "GIF_WRONG_RECORD";
    case D_GIF_ERR_DATA_TOO_BIG: return "GIF_DATA_TOO_BIG";
    case D_GIF_ERR_NOT_ENOUGH_MEM: return "GIF_NOT_ENOUGH_MEM";
    case D_GIF_ERR_IMAGE_DEFECT: return "GIF_IMAGE_DEFECT";
    case D_GIF_ERR_EOF_TOO_SOON: return "GIF_EOF_TOO_SOON";
    default: break;
    }
    return "GIF_DAMAGED";
}

// Disposal 3 is "restore to previous"; some writers set the third bit (4) for it, and browsers
// take both. The values left undefined keep the frame, as 0 and 1 do.
GifDisposal DisposalOf(int mode)
{
    switch (mode) {
    case DISPOSE_BACKGROUND: return GifDisposal::Background;
    case DISPOSE_PREVIOUS:
    case 4: return GifDisposal::Previous;
    default: break;
    }
    return GifDisposal::Keep;
}

// block[0] is the length byte of the application block, which must be 11: the identifier and its
// code, compared as one run of 11 bytes.
bool IsLoopApplication(const GifByteType* block)
{
    return block != nullptr && block[0] == 11 &&
           (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
            std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Interlaced rows come in four passes: every eighth from 0, every eighth from 4, every fourth
// from 2, every second from 1.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

}  // namespace

// Closes the handle Open made. Its error code is not asked for.
GifDecoder::~GifDecoder()
{
    if (gif_ != nullptr)
        DGifCloseFile(gif_, nullptr);
}

// giflib's input callback. UserData is the decoder that Open passed to DGifOpen. It copies at most
// the bytes left, and marks a short read so that Broken reports truncation, not damage. For
// example, with byteCount_ 100, at_ 95 and count 10, it copies 5 bytes, sets ranOut_ and leaves
// at_ at 100.
int GifDecoder::Read(GifFileType* gif, uint8_t* buffer, int count)
{
    GifDecoder& self = *static_cast<GifDecoder*>(gif->UserData);
    if (count <= 0)
        return 0;
    const size_t given = std::min(size_t(count), self.byteCount_ - self.at_);
    if (given < size_t(count))
        self.ranOut_ = true;
    std::memcpy(buffer, self.bytes_ + self.at_, given);
    self.at_ += given;
    return int(given);
}

// Order of precedence: running out of memory, then a name the caller gave, then running out of
// bytes, then giflib's own error. It always gives false, so callers can write `return Broken();`.
bool GifDecoder::Broken(const char* name)
{
    if (problem_ != PICTURE_FINE)
        return false;
    // Until DGifOpen succeeds there is no handle, and the error sits in openError_.
    const int error = gif_ != nullptr ? gif_->Error : openError_;
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) {
        problem_ = PICTURE_NO_MEMORY;
        problemName_ = "GIF_NOT_ENOUGH_MEM";
    } else if (name != nullptr) {
        problem_ = PICTURE_DAMAGED;
        problemName_ = name;
    } else if (ranOut_) {
        problem_ = PICTURE_TRUNCATED;
        problemName_ = "GIF_TRUNCATED";
    } else {
        problem_ = PICTURE_DAMAGED;
        problemName_ = ErrorName(error);
    }
    return false;
}

bool GifDecoder::Open()
{
    gif_ = DGifOpen(this, &GifDecoder::Read, &openError_);
    return gif_ != nullptr || Broken();
}

int GifDecoder::ScreenWidth() const
{
    return gif_->SWidth;
}

int GifDecoder::ScreenHeight() const
{
    return gif_->SHeight;
}

// giflib hands back a null block once the chain of sub-blocks ends. Draining the chain leaves the
// reader at the next record, where DGifGetRecordType expects to be.
bool GifDecoder::SkipSubBlocks(uint8_t* block, bool imageData)
{
    while (block != nullptr) {
        const int got = imageData ? DGifGetCodeNext(gif_, &block)
                                  : DGifGetExtensionNext(gif_, &block);
        if (got == GIF_ERROR)
            return Broken();
    }
    return true;
}

bool GifDecoder::ReadExtension(GifFrame* frame)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR)
        return Broken();
    // block[0] is the sub-block's length. A Graphic Control Extension needs its 4 bytes (flags, a
    // 2-byte delay, the transparent index) before DGifExtensionToGCB reads them.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        DGifExtensionToGCB(4, block + 1, &control);
        frame->disposal = DisposalOf(control.DisposalMode);
        frame->delayCs = control.DelayTime;
        frame->transparent = control.TransparentColor;
    } else if (code == APPLICATION_EXT_FUNC_CODE && IsLoopApplication(block)) {
        // The loop count is in the sub-block after the identifier. block[1] holds its id, and
        // block[2..3] hold a little-endian count: bytes 03 01 05 00 give 5.
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR)
            return Broken();
        // The sub-block numbered 1 holds the loop count.
        if (block != nullptr && block[0] >= 3 && (block[1] & 0x07) == 1)
            loopCount_ = block[2] | block[3] << 8;
    }
    // Whatever the extension, the rest of its sub-blocks are passed over.
    return SkipSubBlocks(block, false);
}

GifStep GifDecoder::WalkToImage(GifFrame* frame)
{
    // A false from ReadExtension is not checked here: problem_ then ends the loop. Once ended_ or
    // a problem is set, each later call returns at once with the same step.
    while (problem_ == PICTURE_FINE && !ended_) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // The bytes ending between records, or a byte that begins none, is where browsers stop.
        if (at_ >= byteCount_ || DGifGetRecordType(gif_, &type) == GIF_ERROR ||
            type == TERMINATE_RECORD_TYPE) {
            ended_ = true;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            return GifStep::Frame;
        } else if (type == EXTENSION_RECORD_TYPE) {
            ReadExtension(frame);
        } else {
            ended_ = true;
        }
    }
    return problem_ != PICTURE_FINE ? GifStep::Broken : GifStep::End;
}

// The frame is reset so that delay, disposal and transparency come only from the extensions met on
// this walk.
GifStep GifDecoder::NextFrame(GifFrame* frame)
{
    *frame = GifFrame{};
    const GifStep step = WalkToImage(frame);
    if (step != GifStep::Frame)
        return step;
    // The header alone: DGifGetImageDesc would keep a record of every frame met.
    if (DGifGetImageHeader(gif_) == GIF_ERROR) {
        Broken();
        return GifStep::Broken;
    }
    const GifImageDesc& image = gif_->Image;
    frame->left = image.Left;
    frame->top = image.Top;
    frame->width = image.Width;
    frame->height = image.Height;
    frame->interlaced = image.Interlace;
    return GifStep::Frame;
}

bool GifDecoder::HasAnotherFrame()
{
    // The extensions met on this walk are read into a frame that is then dropped.
    GifFrame next;
    return WalkToImage(&next) == GifStep::Frame;
}

bool GifDecoder::SkipFrame()
{
    GifByteType* block = nullptr;
    if (DGifGetCodeNext(gif_, &block) == GIF_ERROR)
        return Broken();
    return SkipSubBlocks(block, true);
}

bool GifDecoder::DrawFrame(const GifFrame& frame, uint8_t* canvas, int pitch,
                           ReadContext* context)
{
    // The frame's local colour table wins over the global one. With neither, the frame cannot be
    // drawn.
    const ColorMapObject* map =
        gif_->Image.ColorMap != nullptr ? gif_->Image.ColorMap : gif_->SColorMap;
    if (map == nullptr)
        return Broken("GIF_NO_COLOR_MAP");
    // Alpha 0 marks the indices that leave the canvas as it is.
    uint8_t colours[256][4] = {};
    // Tables are clamped to 256 entries. Indices past the table keep alpha 0 and so leave the
    // canvas untouched.
    const int count = std::min(map->ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        colours[i][0] = map->Colors[i].Red;
        colours[i][1] = map->Colors[i].Green;
        colours[i][2] = map->Colors[i].Blue;
        colours[i][3] = 255;
    }
    if (frame.transparent >= 0 && frame.transparent < 256)
        colours[frame.transparent][3] = 0;
    // Clipping to the screen: with a screen height of 100, top 90 and height 20, rows is 10. A
    // frame that starts past the screen gives 0, and its data is skipped undecoded.
    const int rows = std::max(0, std::min(ScreenHeight() - frame.top, frame.height));
    const int columns = std::max(0, std::min(ScreenWidth() - frame.left, frame.width));
    if (rows == 0 || columns == 0)
        return SkipFrame();
    return DecodeRows(frame, rows, columns, canvas, pitch, colours, context);
}

bool GifDecoder::DecodeRows(const GifFrame& frame, int rows, int columns, uint8_t* canvas,
                            int pitch, const uint8_t (*colours)[4], ReadContext* context)
{
    try {
        // The buffer holds the whole frame width, because DGifGetLine yields full rows even when
        // columns are clipped. bad_alloc is caught so that a failed allocation becomes a noted
        // problem instead of an exception.
        row_.resize(size_t(frame.width));
    } catch (const std::bad_alloc&) {
        problem_ = PICTURE_NO_MEMORY;
        problemName_ = "OUT_OF_MEMORY";
        return false;
    }
    uint8_t* const indices = row_.data();
    const int passes = frame.interlaced ? 4 : 1;
    int decoded = 0;
    int drawn = 0;
    // drawn counts only rows inside the screen, and decoding stops once all of them are done.
    // Interlaced rows come out of order: with height 20 and rows 10, pass 0 decodes rows 0, 8 and
    // 16, and row 16 is decoded but not drawn.
    for (int pass = 0; pass < passes && drawn < rows; ++pass) {
        const int start = frame.interlaced ? kPassStart[pass] : 0;
        const int step = frame.interlaced ? kPassStep[pass] : 1;
        for (int y = start; y < frame.height && drawn < rows; y += step) {
            // Cancellation is checked before the first row and then after every 16 decoded rows.
            if (context != nullptr && (decoded & 15) == 0 && context->Cancelled()) {
                problem_ = PICTURE_CANCELLED;
                return false;
            }
            if (DGifGetLine(gif_, indices, frame.width) == GIF_ERROR)
                return Broken();
            ++decoded;
            if (y >= rows)
                continue;
            ++drawn;
            // Each canvas pixel is 4 bytes: top 2, y 3, pitch 400 and left 5 give an offset of
            // 5*400 + 20 = 2020.
            uint8_t* out = canvas + size_t(frame.top + y) * size_t(pitch) + size_t(frame.left) * 4;
            for (int x = 0; x < columns; ++x, out += 4) {
                const uint8_t* colour = colours[indices[x]];
                if (colour[3] != 0)
                    std::memcpy(out, colour, 4);
            }
        }
    }
    // The rows below the screen are passed over undecoded (giflib itself reads past the data
    // of a frame decoded whole).
    return decoded == frame.height || SkipFrame();
}
