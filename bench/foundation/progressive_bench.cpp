// A 50 MP progressive JPEG read with a preview wanted, as the program reads it: the time to
// its first sight (the preview handed over) and to the whole picture, against libjpeg-turbo's
// bare decode of the file and against the road before the first sight (libjpeg's reduction of
// the whole file to an eighth, then the picture), in one run. bench/report.py gives the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/photo.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"

namespace {

constexpr int kLargeWidth = 8160;
constexpr int kLargeHeight = 6120;
// As the program's reader asks (src/reading/workers.cpp): a progressive 50 MP file wants one.
constexpr int64_t kPreviewPixels = 24'000'000;

struct LargePhoto {
    std::string path = CachedProgressivePhoto(kLargeWidth, kLargeHeight);
    std::vector<uint8_t> bytes = path.empty() ? std::vector<uint8_t>() : ReadFileBytes(path);
};

const LargePhoto& Photo()
{
    static const LargePhoto photo;
    return photo;
}

// What a read with a preview saw; with stopAtPreview the read is stopped once the preview is
// there, as a reader that only waits for the first sight.
struct Seen {
    bool stopAtPreview = false;
    bool previewed = false;
};

PictureRead ReadLarge(const LargePhoto& photo, Seen* seen)
{
    PictureHeaderHook hook = {nullptr, seen};
    if (seen != nullptr) {
        hook.preview = [](void* context, OxSurface* preview) {
            OxHolder<OxSurface> given(preview);  // handed over: released here
            static_cast<Seen*>(context)->previewed = given && given->width > 0;
        };
        hook.cancelled = [](void* context) {
            const Seen* s = static_cast<const Seen*>(context);
            return s->stopAtPreview && s->previewed;
        };
        hook.previewPixels = kPreviewPixels;
    }
    std::FILE* stream = OpenRegularFile(photo.path.c_str());
    if (stream == nullptr)
        return PictureRead{nullptr, {PICTURE_UNREADABLE, 0, 0}};
    OxHolder<OxFile> file(new OxAnsiFile(stream));
    return ReadPicture(file.get(), seen != nullptr ? &hook : nullptr);
}

// From the file to its preview handed over (the picture's own decode then stopped at once).
void BM_ProgressiveFirstSight(benchmark::State& state)
{
    const LargePhoto& photo = Photo();
    for (auto _ : state) {
        Seen seen;
        seen.stopAtPreview = true;
        OxHolder<OxSurface> picture(ReadLarge(photo, &seen).picture);
        if (!seen.previewed || picture) {
            state.SkipWithError("no preview, or the read went on");
            break;
        }
    }
}

// The whole picture, with a preview wanted (argument 1) or without (0).
void BM_ProgressiveRead(benchmark::State& state)
{
    const LargePhoto& photo = Photo();
    const bool preview = state.range(0) != 0;
    for (auto _ : state) {
        Seen seen;
        OxHolder<OxSurface> picture(ReadLarge(photo, preview ? &seen : nullptr).picture);
        if (!picture || picture->width != kLargeWidth || seen.previewed != preview) {
            state.SkipWithError("ReadPicture failed");
            break;
        }
        benchmark::DoNotOptimize(picture->readPixels);
    }
}

// libjpeg-turbo alone: the whole file decoded (the reference), and reduced to an eighth from
// every scan (the preview before the first sight, which reads them all).
void BM_ProgressiveDecodeBare(benchmark::State& state)
{
    const LargePhoto& photo = Photo();
    for (auto _ : state) {
        if (photo.path.empty() || !DecodeJpegFileBare(photo.path)) {
            state.SkipWithError("no photo");
            break;
        }
    }
}

void BM_ProgressiveEighthBare(benchmark::State& state)
{
    const LargePhoto& photo = Photo();
    for (auto _ : state) {
        if (photo.bytes.empty() || !DecodeJpegEighthBare(photo.bytes)) {
            state.SkipWithError("no photo");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_ProgressiveDecodeBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgressiveEighthBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgressiveFirstSight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgressiveRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
