// Reading a 12-megapixel HEIC photo stored as a phone stores it (a grid of 512 x 512 tiles with
// a 256 x 192 thumbnail): ReadPicture as the program's reader calls it (a read that can be
// stopped, so the decode runs apart, and the thumbnail given first) and plain, against
// libheif's own heif_decode_image alone of the same file, and the time until the thumbnail is
// given, in one run. bench/report.py gives the ratios. The file is made once (heif-enc and
// tests/foundation/heif/make-fixtures.py, about a minute) and kept in the build folder.
#include <benchmark/benchmark.h>

#include <libheif/heif.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/photo.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The reader's preview threshold (src/reading/workers.cpp): a 12 MP HEIC passes it.
constexpr int64_t kPreviewPixels = 24'000'000;

// The photo's file, made when missing, and its bytes.
struct HeifPhoto {
    std::string path;
    std::vector<uint8_t> bytes;

    HeifPhoto()
    {
        const fs::path file = fs::path(GLOWVIEW_BINARY_DIR) / "bench-photo-grid.heic";
        if (!fs::exists(file) && !Make(file))
            return;
        path = file.string();
        if (std::FILE* stream = std::fopen(path.c_str(), "rb")) {
            bytes.resize(size_t(fs::file_size(file)));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
            std::fclose(stream);
        }
    }

    static bool Make(const fs::path& file)
    {
        const fs::path png = file.string() + ".png";
        const fs::path made = file.string() + ".part";
        OxHolder<OxSurface> photo(CreateSyntheticPhoto(kPhotoWidth, kPhotoHeight));
        if (!photo || !WritePhotoPng(photo.get(), png.string()))
            return false;
        const std::string command = "python3 '" GLOWVIEW_SOURCE_DIR
                                    "/tests/foundation/heif/make-fixtures.py' --grid '" +
                                    png.string() + "' '" + made.string() + "'";
        const bool done = std::system(command.c_str()) == 0;
        fs::remove(png);
        std::error_code error;
        if (done)
            fs::rename(made, file, error);
        return done && !error;
    }
};

const HeifPhoto& Photo()
{
    static const HeifPhoto photo;
    return photo;
}

// When the thumbnail came, for the hook.
struct Timing {
    Clock::time_point previewed;
    bool given = false;
};

PictureHeaderHook ReaderHook(Timing* timing, bool stopAtPreview)
{
    PictureHeaderHook hook = {nullptr, timing};
    hook.cancelled = stopAtPreview ? [](void* t) { return static_cast<Timing*>(t)->given; }
                                   : [](void*) { return false; };
    hook.preview = [](void* opaque, OxSurface* preview) {
        OxHolder<OxSurface> given(preview);
        auto* t = static_cast<Timing*>(opaque);
        t->previewed = Clock::now();
        t->given = true;
    };
    hook.previewPixels = kPreviewPixels;
    return hook;
}

// One read of the file; false when it fails. With `timing` the read is the reader's; with
// stopAtPreview too it is stopped once the thumbnail is given, before the decode starts.
bool ReadOnce(const HeifPhoto& photo, Timing* timing, bool stopAtPreview = false)
{
    std::FILE* stream = OpenRegularFile(photo.path.c_str());
    if (stream == nullptr)
        return false;
    OxHolder<OxFile> file(new OxAnsiFile(stream));
    const PictureHeaderHook hook =
        timing != nullptr ? ReaderHook(timing, stopAtPreview) : PictureHeaderHook{};
    const PictureRead read = ReadPicture(file.get(), timing != nullptr ? &hook : nullptr);
    OxHolder<OxSurface> picture(read.picture);
    benchmark::DoNotOptimize(picture.get());
    if (stopAtPreview)
        return read.report.problem == PICTURE_CANCELLED;
    return picture && picture->width == kPhotoWidth && picture->height == kPhotoHeight;
}

void BM_ReadHeif(benchmark::State& state)
{
    const HeifPhoto& photo = Photo();
    const bool asReader = state.range(0) != 0;
    for (auto _ : state) {
        Timing timing;
        if (!ReadOnce(photo, asReader ? &timing : nullptr) || (asReader && !timing.given)) {
            state.SkipWithError("ReadPicture failed or gave no thumbnail");
            break;
        }
    }
}

// From the read's start to the thumbnail given; the read then stops before its decode.
void BM_HeifThumbnail(benchmark::State& state)
{
    const HeifPhoto& photo = Photo();
    for (auto _ : state) {
        Timing timing;
        const Clock::time_point start = Clock::now();
        if (!ReadOnce(photo, &timing, true) || !timing.given) {
            state.SkipWithError("no thumbnail");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(timing.previewed - start).count());
    }
}

// libheif alone: the file parsed once, then heif_decode_image of its primary image to 8-bit
// interleaved RGBA, the picture released.
void BM_DecodeBareHeif(benchmark::State& state)
{
    const HeifPhoto& photo = Photo();
    heif_context* context = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    if (photo.bytes.empty() ||
        heif_context_read_from_memory_without_copy(context, photo.bytes.data(),
                                                   photo.bytes.size(), nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context, &primary).code != heif_error_Ok) {
        state.SkipWithError("libheif cannot read the photo");
    } else {
        for (auto _ : state) {
            heif_image* image = nullptr;
            if (heif_decode_image(primary, &image, heif_colorspace_RGB,
                                  heif_chroma_interleaved_RGBA, nullptr)
                    .code != heif_error_Ok) {
                state.SkipWithError("heif_decode_image failed");
                break;
            }
            benchmark::DoNotOptimize(image);
            heif_image_release(image);
        }
    }
    heif_image_handle_release(primary);
    heif_context_free(context);
}

}  // namespace

BENCHMARK(BM_ReadHeif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBareHeif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeifThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime();
