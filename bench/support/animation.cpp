// The benchmarks' animations, made with giflib's and libwebp's own encoders.
#include "bench/support/animation.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "bench/support/photo.h"
#include "foundation/file.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

namespace {

// Frame k: the photo twice as wide, seen through a window that moves 4 pixels a frame.
struct Moving {
    // Twice the frame's width, so a window that starts anywhere in the first half still fits
    // inside the photo.
    OxHolder<OxSurface> photo;
    int width;
    int height;

    Moving(int w, int h) : photo(CreateSyntheticPhoto(2 * w, h)), width(w), height(h) {}
    const uint8_t* Row(int frame, int y) const
    {
        // The window's left edge moves 4 pixels a frame and wraps at width. With width 100, frame
        // 30 starts at x = 120 % 100 = 20, and the row's width pixels end at most at 2 * width.
        const int x = (4 * frame) % width;
        return photo->readPixels + size_t(y) * size_t(photo->pitch) + size_t(x) * 4;
    }
};

// The 6 x 7 x 6 colour cube: index of an RGB colour.
int CubeIndex(const uint8_t* rgb)
{
    // Each channel is cut into 6, 7 or 6 levels, which gives indexes 0 to 251. White gives 5 * 42
    // + 6 * 6 + 5 = 251. Only the pixel's first three bytes are read.
    return (rgb[0] * 6 / 256) * 42 + (rgb[1] * 7 / 256) * 6 + rgb[2] * 6 / 256;
}

// Closes the file on every early return of WriteMovingGif.
struct GifCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};

bool PutLoopForEver(GifFileType* gif)
{
    // The NETSCAPE2.0 application extension. Its block, 1 followed by a zero 16-bit count, asks
    // viewers to loop the animation forever.
    const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loops[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loops, loops) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

bool WriteMovingGif(const std::string& path, int width, int height, int frames, int delayMs)
{
    const Moving moving(width, height);
    if (!moving.photo)
        return false;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(path.c_str(), false, &error));
    if (!gif)
        return false;
    GifColorType colours[256] = {};
    // The palette is CubeIndex's inverse: each level is spread back over 0 to 255, so index 251 is
    // white. Entries 252 to 255 stay black, and CubeIndex never yields them.
    for (int i = 0; i < 252; ++i) {
        colours[i].Red = GifByteType((i / 42) * 255 / 5);
        colours[i].Green = GifByteType((i / 6 % 7) * 255 / 6);
        colours[i].Blue = GifByteType((i % 6) * 255 / 5);
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (map == nullptr)
        return false;
    // GIF89 is needed for the graphics control and application extensions written below.
    EGifSetGifVersion(gif.get(), true);
    const bool screen = EGifPutScreenDesc(gif.get(), width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!screen || !PutLoopForEver(gif.get()))
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int frame = 0; frame < frames; ++frame) {
        // The delay is in hundredths of a second, so 40 ms gives 4 and anything under 10 ms gives
        // 0. Every frame covers the whole screen, and no colour is transparent.
        GraphicsControlBlock control = {DISPOSE_DO_NOT, false, delayMs / 10, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK ||
            EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) != GIF_OK)
            return false;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = moving.Row(frame, y);
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = GifPixelType(CubeIndex(row + 4 * x));
            if (EGifPutLine(gif.get(), line.data(), width) != GIF_OK)
                return false;
        }
    }
    // Released from the holder first, so the file is closed once and the close's own result
    // decides success.
    GifFileType* closing = gif.release();
    return EGifCloseFile(closing, &error) == GIF_OK;
}

bool WriteMovingWebp(const std::string& path, int width, int height, int frames, int delayMs)
{
    const Moving moving(width, height);
    if (!moving.photo)
        return false;
    WebPAnimEncoderOptions options;
    WebPConfig config;
    WebPPicture picture;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config) ||
        !WebPPictureInit(&picture))
        return false;
    // A loop count of 0 repeats the animation forever. Method 0 is libwebp's quickest encoding.
    options.anim_params.loop_count = 0;
    config.quality = 80;
    config.method = 0;
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(width, height, &options), WebPAnimEncoderDelete);
    if (!encoder)
        return false;
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    // The rows are copied out because the photo's rows are twice as wide. The encoder gets a tight
    // buffer of width * 4 bytes per row.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    bool good = true;
    for (int frame = 0; frame < frames && good; ++frame) {
        for (int y = 0; y < height; ++y)
            std::memcpy(&rgba[size_t(y) * size_t(width) * 4], moving.Row(frame, y),
                        size_t(width) * 4);
        // Frame k is stamped at k * delayMs ms. The picture is refilled on each import and freed
        // once after the loop.
        good = WebPPictureImportRGBA(&picture, rgba.data(), width * 4) &&
               WebPAnimEncoderAdd(encoder.get(), &picture, frame * delayMs, &config);
    }
    WebPPictureFree(&picture);
    WebPData data;
    WebPDataInit(&data);
    // The last add, with no picture, stamps the end time frames * delayMs, which gives the last
    // frame its duration. Nothing is assembled after a failure.
    good = good && WebPAnimEncoderAdd(encoder.get(), nullptr, frames * delayMs, nullptr) &&
           WebPAnimEncoderAssemble(encoder.get(), &data);
    if (good) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        good = out != nullptr && std::fwrite(data.bytes, 1, data.size, out) == data.size;
        // A failing close also fails the write, since buffered bytes can be lost there.
        if (out != nullptr)
            good = std::fclose(out) == 0 && good;
    }
    WebPDataClear(&data);
    return good;
}
