// WebP files made with libwebp's encoder and muxer, and libwebp's reference decode.
#include "webp_fixture.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Lets std::unique_ptr free a muxer with WebPMuxDelete on every return path, the early failure
// returns included.
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
// The same for the animation decoder; the canvas it hands out is its own, so pixels must be copied
// out before the decoder goes.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Copies a buffer libwebp allocated into a vector, then frees it with WebPFree; a null pointer or
// a size of 0 (how the encoders report failure) gives an empty vector.
Bytes TakeWebpBuffer(uint8_t* output, size_t size)
{
    Bytes bytes;
    if (output != nullptr && size > 0)
        bytes.assign(output, output + size);
    WebPFree(output);
    return bytes;
}

// The muxer's file; empty on failure.
Bytes Assembled(WebPMux* mux)
{
    WebPData assembled = {nullptr, 0};
    if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
        return {};
    // Copied out before WebPDataClear frees the muxer's buffer.
    Bytes bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

}  // namespace

Bytes PatternRgba(int width, int height, bool alpha, int seed)
{
    Bytes rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Each channel wraps modulo 256 through the uint8_t cast: width 5, x 4, seed 1 gives 4
            // * 255 / 4 + 40 = 295, stored as 39. The divisor guard keeps a width or height of 1
            // from dividing by zero.
            pixel[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1) + seed * 40);
            pixel[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            pixel[2] = uint8_t(((x / 3) ^ (y / 2)) * 37 + seed * 11);
            // Left quarter fully transparent, right quarter opaque, the rest x * 5 + y wrapped:
            // for width 16, x 0 to 3 give 0, x 13 to 15 give 255, and (8, 2) gives 42.
            pixel[3] = alpha ? uint8_t(x < width / 4 ? 0 : x > width * 3 / 4 ? 255 : x * 5 + y)
                             : uint8_t(255);
        }
    }
    return rgba;
}

Bytes EncodeWebp(const Bytes& rgba, int width, int height, bool lossless)
{
    uint8_t* output = nullptr;
    // Rows are packed, so the stride is width * 4 bytes; a size of 0 means the encoder failed.
    const size_t size = lossless
                            ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output)
                            : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &output);
    return TakeWebpBuffer(output, size);
}

Bytes AssembleAnimatedWebp(int canvasWidth, int canvasHeight, const std::vector<WebpFrame>& frames,
                           int loopCount)
{
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux || WebPMuxSetCanvasSize(mux.get(), canvasWidth, canvasHeight) != WEBP_MUX_OK)
        return {};
    // An all-zero background colour; loopCount 0 plays for ever.
    const WebPMuxAnimParams params = {0x00000000, loopCount};  // transparent background
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK)
        return {};
    for (const WebpFrame& frame : frames) {
        // Every frame is stored lossless whatever the caller wants; a failed encode leaves still
        // empty, which the check below turns into an empty result.
        const Bytes still = EncodeWebp(frame.rgba, frame.width, frame.height, true);
        WebPMuxFrameInfo info;
        std::memset(&info, 0, sizeof info);
        info.bitstream = {still.data(), still.size()};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = frame.durationMs;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method =
            frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        // With copy_data 1 the muxer keeps its own copy of the bitstream, so still may go at the
        // end of each pass.
        if (still.empty() || WebPMuxPushFrame(mux.get(), &info, 1) != WEBP_MUX_OK)
            return {};
    }
    return Assembled(mux.get());
}

Bytes WithWebpExif(const Bytes& webp, const Bytes& tiff)
{
    const WebPData file = {webp.data(), webp.size()};
    // copy_data 1 here too: the muxer copies the file and the chunk, so nothing depends on the
    // caller's vectors after the call.
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&file, 1));
    const WebPData exif = {tiff.data(), tiff.size()};
    if (!mux || WebPMuxSetChunk(mux.get(), "EXIF", &exif, 1) != WEBP_MUX_OK)
        return {};
    return Assembled(mux.get());
}

Bytes WithWebpIcc(const Bytes& webp, const Bytes& icc)
{
    const WebPData file = {webp.data(), webp.size()};
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&file, 1));
    const WebPData profile = {icc.data(), icc.size()};
    if (!mux || WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1) != WEBP_MUX_OK)
        return {};
    return Assembled(mux.get());
}

Bytes ReferenceWebpRgba(const Bytes& bytes, int* width, int* height)
{
    *width = *height = 0;
    // Zeroed sizes first, so every failure path leaves width and height at 0.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return {};
    if (!features.has_animation) {
        uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), width, height);
        // A null result from a failed decode gives an empty vector.
        return TakeWebpBuffer(pixels, size_t(*width) * size_t(*height) * 4);
    }
    const WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return {};
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    // Only one GetNext call: the canvas after the first frame, already composited by the decoder.
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        return {};
    *width = int(info.canvas_width);
    *height = int(info.canvas_height);
    // Copied because the canvas belongs to the decoder, which is deleted on return.
    return Bytes(canvas, canvas + size_t(*width) * size_t(*height) * 4);
}
