// The HEIF reader (HEIC and AVIF through libheif): the primary image with the file's own
// rotation, mirror and crop, its embedded thumbnail as the preview of a large one, and its
// decode on a thread of its own that a stopped read leaves behind.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <libheif/heif.h>

#include "foundation/decode_apart.h"
#include "foundation/heif_canvas.h"
#include "foundation/log.h"
#include "foundation/picture_codec.h"

namespace {

// A HEIC decodes some fifty times slower than a baseline JPEG of the same pixels (a 12 MP
// grid photo in 2.5 s, its JPEG in 50 ms, on the benchmarks' machine), an AVIF a little
// faster: its preview is wanted from about a megapixel.
constexpr int64_t kHeifCostPerPixel = 32;

// What a libheif error says of the file.
PictureProblem ProblemOf(const heif_error& error)
{
    switch (error.code) {
    case heif_error_Ok: return PICTURE_FINE;
    case heif_error_Memory_allocation_error:
        return error.subcode == heif_suberror_Security_limit_exceeded ? PICTURE_TOO_LARGE
                                                                      : PICTURE_NO_MEMORY;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
    case heif_error_Plugin_loading_error:
        return PICTURE_UNSUPPORTED;
    case heif_error_Invalid_input:
        return error.subcode == heif_suberror_End_of_data ? PICTURE_TRUNCATED : PICTURE_DAMAGED;
    case heif_error_Decoder_plugin_error:
        return error.subcode == heif_suberror_Unsupported_codec ? PICTURE_UNSUPPORTED
                                                                : PICTURE_DAMAGED;
    default: break;
    }
    return PICTURE_DAMAGED;
}

bool Succeeded(const heif_error& error, ReadContext& context)
{
    if (error.code == heif_error_Ok)
        return true;
    const PictureProblem problem = ProblemOf(error);
    context.Note(problem, 0, 0, problem == PICTURE_TOO_LARGE ? kMaxPictureSide : 0);
    if (!context.Quiet())
        LogMessage(__LINE__, "", LOG_ERROR, "HEIF_ERROR: %s", error.message);
    return false;
}

// The file's bytes and everything libheif made of them, released together: shared by the
// read and by the decode's own thread, whichever of them ends last frees it.
struct HeifFile {
    std::unique_ptr<uint8_t[]> bytes;  // read without a copy by the context
    heif_context* context = nullptr;
    heif_image_handle* primary = nullptr;
    heif_image* image = nullptr;  // the decoded primary image
    heif_error decoded = {heif_error_Ok, heif_suberror_Unspecified, ""};

    HeifFile() = default;
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;
    ~HeifFile()
    {
        heif_image_release(image);
        heif_image_handle_release(primary);
        if (context != nullptr)
            heif_context_free(context);
    }
};

void DecodePrimary(HeifFile& file, bool deep)
{
    heif_decoding_options* options = heif_decoding_options_alloc();
    const bool alpha = heif_image_handle_has_alpha_channel(file.primary) != 0;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : heif_chroma_interleaved_RGBA;
    file.decoded = heif_decode_image(file.primary, &file.image, heif_colorspace_RGB, chroma,
                                     options);
    heif_decoding_options_free(options);
}

// The primary image decoded. The decode cannot be interrupted: a read that can be stopped
// waits for it on a thread of its own, which the file is shared with.
bool DecodeWaiting(const std::shared_ptr<HeifFile>& file, bool deep, ReadContext& context)
{
    if (!context.Stoppable()) {
        DecodePrimary(*file, deep);
        return true;
    }
    return RunApart([file, deep] { DecodePrimary(*file, deep); },
                    [&context] { return context.Cancelled(); });
}

// A new packed PF_RGBA surface of the decoded image: 8-bit RGBA rows copied, deeper ones
// (little-endian samples of `bits` bits, three or four a pixel) rounded to 8 bits.
OxSurface* RgbaOf(const heif_image* image, int width, int height, const ColourTransform* colour,
                  ReadContext& context)
{
    int pitch = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &pitch);
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    const int pixelBytes = chroma == heif_chroma_interleaved_RGBA           ? 4
                           : chroma == heif_chroma_interleaved_RRGGBB_LE   ? 6
                           : chroma == heif_chroma_interleaved_RRGGBBAA_LE ? 8
                                                                           : 0;
    if (plane == nullptr || pixelBytes == 0 || pitch < width * pixelBytes ||
        heif_image_get_width(image, heif_channel_interleaved) != width ||
        heif_image_get_height(image, heif_channel_interleaved) != height) {
        context.Fail(PICTURE_DAMAGED, "HEIF_BAD_IMAGE");
        return nullptr;
    }
    const int byteSize = StoreSize(height, int64_t(width) * 4);
    OxSurface* surface = byteSize < 0 ? nullptr
                                      : CreateDecodeSurface(context, byteSize, width, height,
                                                            PF_RGBA, width * 4);
    if (surface == nullptr)
        return nullptr;
    const size_t rowBytes = size_t(width) * 4;
    if (chroma == heif_chroma_interleaved_RGBA) {
        for (int y = 0; y < height; ++y) {
            uint8_t* out = surface->writePixels + size_t(y) * rowBytes;
            std::memcpy(out, plane + size_t(y) * size_t(pitch), rowBytes);
            if (colour != nullptr)
                ConvertColours(*colour, out, width, 4, 4);
        }
        return surface;
    }
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const uint32_t top = (1u << std::clamp(bits, 8, 16)) - 1;
    const int channels = chroma == heif_chroma_interleaved_RRGGBBAA_LE ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + size_t(y) * size_t(pitch);
        uint8_t* out = surface->writePixels + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x, in += 2 * channels, out += 4) {
            for (int c = 0; c < channels; ++c) {
                const uint32_t sample = std::min<uint32_t>(in[2 * c] | in[2 * c + 1] << 8, top);
                out[c] = uint8_t((sample * 255 + top / 2) / top);
            }
            if (channels == 3)
                out[3] = 255;
        }
        if (colour != nullptr)
            ConvertColours(*colour, surface->writePixels + size_t(y) * rowBytes, width, 4, 4);
    }
    return surface;
}

// A decode that went on past errors in the data: quiet, it fails; reporting, each is logged.
bool WithoutWarnings(heif_image* image, ReadContext& context)
{
    const int count = heif_image_get_decoding_warnings(image, 0, nullptr, 0);
    if (count <= 0)
        return true;
    if (context.Quiet()) {
        context.Note(PICTURE_DAMAGED);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        heif_error warning = {heif_error_Ok, heif_suberror_Unspecified, ""};
        if (heif_image_get_decoding_warnings(image, i, &warning, 1) == 1)
            LogMessage(__LINE__, "", LOG_WARNING, "HEIF_WARNING: %s", warning.message);
    }
    return true;
}

// The embedded thumbnail of a picture slow enough to want one, given as the preview; what
// it meets is said, if at all, by the picture's own decode.
void GiveThumbnail(HeifFile& file, int width, int height, ReadContext& context)
{
    if (!context.Quiet() ||
        !context.WantsPreview(int64_t(width) * height * kHeifCostPerPixel) ||
        heif_image_handle_get_number_of_thumbnails(file.primary) < 1)
        return;
    heif_item_id id = 0;
    heif_image_handle* thumbnail = nullptr;
    heif_image* image = nullptr;
    if (heif_image_handle_get_list_of_thumbnail_IDs(file.primary, &id, 1) == 1 &&
        heif_image_handle_get_thumbnail(file.primary, id, &thumbnail).code == heif_error_Ok) {
        const int sides[2] = {heif_image_handle_get_width(thumbnail),
                              heif_image_handle_get_height(thumbnail)};
        // A thumbnail is small; one that is not, or that is deep, is passed over.
        if (sides[0] > 0 && sides[1] > 0 && sides[0] <= width && sides[1] <= height &&
            heif_image_handle_get_luma_bits_per_pixel(thumbnail) == 8 &&
            heif_decode_image(thumbnail, &image, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGBA, nullptr)
                    .code == heif_error_Ok) {
            // Its colours are converted where the preview is given.
            OxHolder<OxSurface> preview(RgbaOf(image, sides[0], sides[1], nullptr, context));
            if (preview)
                context.GivePreview(preview.Detach());
        }
    }
    heif_image_release(image);
    heif_image_handle_release(thumbnail);
    context.ForgetProblemsUnlessCancelled();
}

// A grid or an overlay is made by libheif at the sides its own data gives, before any tile is
// decoded: they pass the limits, and they are the sides its ispe property gives.
bool CanvasAccepted(const HeifFile& file, int byteCount, ReadContext& context)
{
    const HeifCanvas canvas = FindHeifCanvas(file.bytes.get(), size_t(byteCount));
    if (canvas.kind == HeifCanvasKind::None)
        return true;
    if (canvas.kind == HeifCanvasKind::Unknown) {
        context.Fail(PICTURE_DAMAGED, "HEIF_BAD_CANVAS");
        return false;
    }
    if (!context.SidesAccepted(canvas.width, canvas.height))
        return false;
    if (int64_t(canvas.width) != heif_image_handle_get_ispe_width(file.primary) ||
        int64_t(canvas.height) != heif_image_handle_get_ispe_height(file.primary)) {
        context.Fail(PICTURE_DAMAGED, "HEIF_CANVAS_MISMATCH");
        return false;
    }
    return true;
}

// The file parsed and its primary image found; its sides (after the file's
// transformations) accepted against the limits.
bool OpenPrimary(HeifFile& file, int byteCount, int* width, int* height, ReadContext& context)
{
    file.context = heif_context_alloc();
    if (file.context == nullptr) {
        context.Fail(PICTURE_NO_MEMORY, "OUT_OF_MEMORY");
        return false;
    }
    // libheif's side limit made ours (its default is 32768); its other limits stay as they are.
    heif_context_set_maximum_image_size_limit(file.context, kMaxPictureSide);
    if (!Succeeded(heif_context_read_from_memory_without_copy(file.context, file.bytes.get(),
                                                              size_t(byteCount), nullptr),
                   context) ||
        !Succeeded(heif_context_get_primary_image_handle(file.context, &file.primary), context))
        return false;
    *width = heif_image_handle_get_width(file.primary);
    *height = heif_image_handle_get_height(file.primary);
    if (*width <= 0 || *height <= 0) {
        context.Fail(PICTURE_DAMAGED, "HEIF_BAD_SIZE");
        return false;
    }
    return context.SidesAccepted(uint32_t(*width), uint32_t(*height)) &&
           CanvasAccepted(file, byteCount, context);
}

}  // namespace

OxSurface* DecodeHeifBytes(const uint8_t* bytes, int byteCount, ReadContext& context)
{
    if (bytes == nullptr || !IsHeifSignature(bytes, byteCount)) {
        context.Note(PICTURE_NOT_RECOGNISED);
        return nullptr;
    }
    // The decode may outlive this read: it gets a copy of the bytes of its own.
    auto file = std::shared_ptr<HeifFile>(new (std::nothrow) HeifFile);
    if (file)
        file->bytes.reset(new (std::nothrow) uint8_t[size_t(byteCount)]);
    if (!file || !file->bytes) {
        context.Fail(PICTURE_NO_MEMORY, "OUT_OF_MEMORY");
        return nullptr;
    }
    std::memcpy(file->bytes.get(), bytes, size_t(byteCount));
    int width = 0, height = 0;
    if (!OpenPrimary(*file, byteCount, &width, &height, context) || context.Cancelled())
        return nullptr;
    context.HeaderAccepted(width, height);
    GiveThumbnail(*file, width, height, context);
    if (context.Cancelled())
        return nullptr;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(file->primary) > 8;
    if (!DecodeWaiting(file, deep, context))
        return nullptr;
    if (!Succeeded(file->decoded, context))
        return nullptr;
    if (!WithoutWarnings(file->image, context))
        return nullptr;
    if (context.Cancelled())
        return nullptr;
    // Each row's colours converted as it is copied out of libheif's image.
    return RgbaOf(file->image, width, height, context.ColourFor(ColourInput::Rgb), context);
}

HeifColour ReadHeifColour(const uint8_t* bytes, int byteCount)
{
    HeifColour colour;
    HeifFile file;
    ReadContext context(DecodeMode::Quiet, nullptr);
    file.bytes.reset(new (std::nothrow) uint8_t[size_t(byteCount > 0 ? byteCount : 1)]);
    if (bytes == nullptr || byteCount <= 0 || !file.bytes || !IsHeifSignature(bytes, byteCount))
        return colour;
    std::memcpy(file.bytes.get(), bytes, size_t(byteCount));
    int width = 0, height = 0;
    if (!OpenPrimary(file, byteCount, &width, &height, context))
        return colour;
    switch (heif_image_handle_get_color_profile_type(file.primary)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t size = heif_image_handle_get_raw_color_profile_size(file.primary);
        if (size > 0 && ResizeBuffer(colour.icc, size, nullptr) &&
            heif_image_handle_get_raw_color_profile(file.primary, colour.icc.data()).code !=
                heif_error_Ok)
            colour.icc.clear();
        break;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(file.primary, &nclx).code ==
                heif_error_Ok &&
            nclx != nullptr) {
            colour.nclx = true;
            colour.primaries = uint16_t(nclx->color_primaries);
            colour.transfer = uint16_t(nclx->transfer_characteristics);
            colour.matrix = uint16_t(nclx->matrix_coefficients);
            colour.fullRange = nclx->full_range_flag != 0;
        }
        heif_nclx_color_profile_free(nclx);
        break;
    }
    case heif_color_profile_type_not_present: break;
    }
    return colour;
}

EmbeddedProfile HeifProfile(const uint8_t* bytes, int byteCount)
{
    HeifColour colour = ReadHeifColour(bytes, byteCount);
    if (colour.nclx)
        return NclxProfile(colour.primaries, colour.transfer);
    if (colour.icc.empty())
        return {};
    EmbeddedProfile profile;
    profile.kind = ProfileKind::Icc;
    profile.icc = std::move(colour.icc);
    return profile;
}
