// Colour management as a photo loads: the 12-megapixel JPEG tagged with Adobe RGB (converted to
// sRGB as it is read) against the same file without its profile, in one run; and what looking
// for a profile costs an untagged file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/support/photo.h"
#include "foundation/colour_profile.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The JPEG with the profile in APP2 segments right after its start marker.
Bytes WithProfile(const Bytes& jpeg, const Bytes& icc)
{
    constexpr size_t kMostPiece = 65519;  // a segment's most bytes less its length and name
    const size_t count = (icc.size() + kMostPiece - 1) / kMostPiece;
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i * kMostPiece;
        const size_t size = std::min(kMostPiece, icc.size() - from);
        const size_t length = size + 16;
        const uint8_t head[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length), 'I', 'C', 'C',
                                '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(i + 1),
                                uint8_t(count)};
        out.insert(out.end(), head, head + sizeof(head));
        out.insert(out.end(), icc.begin() + long(from), icc.begin() + long(from + size));
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

struct PhotoFiles {
    std::string untagged;
    std::string adobe;
    bool made = false;

    PhotoFiles()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string stem = "glowview-colour-bench-" + std::to_string(std::random_device{}());
        untagged = (folder / (stem + ".jpg")).string();
        adobe = (folder / (stem + "-adobe.jpg")).string();
        OxHolder<OxSurface> photo(CreateSyntheticPhoto(kPhotoWidth, kPhotoHeight));
        if (!photo || !WritePhotoJpeg(photo.get(), untagged))
            return;
        const Bytes icc = ReadAll("/usr/share/color/icc/colord/AdobeRGB1998.icc");
        const Bytes tagged = WithProfile(ReadAll(untagged), icc);
        std::ofstream out(adobe, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tagged.data()), std::streamsize(tagged.size()));
        made = !icc.empty() && bool(out);
    }
    ~PhotoFiles()
    {
        std::remove(untagged.c_str());
        std::remove(adobe.c_str());
    }
};

const PhotoFiles& Files()
{
    static const PhotoFiles files;
    return files;
}

// ReadPicture over the file, as the program loads a dropped picture.
void BM_ReadColourJpeg(benchmark::State& state, bool tagged)
{
    const PhotoFiles& files = Files();
    if (!files.made) {
        state.SkipWithError("cannot write the photo's files");
        return;
    }
    const std::string& path = tagged ? files.adobe : files.untagged;
    for (auto _ : state) {
        OxHolder<OxFile> file(new OxAnsiFile(OpenRegularFile(path.c_str())));
        OxHolder<OxSurface> picture(ReadPicture(file.get()).picture);
        if (!picture || picture->width != kPhotoWidth) {
            state.SkipWithError("the photo was not read as expected");
            return;
        }
        benchmark::DoNotOptimize(picture->readPixels);
    }
}

// Looking for a profile in the untagged photo's bytes: the whole cost colour management adds
// to an untagged read.
void BM_FindNoProfile(benchmark::State& state)
{
    const Bytes bytes = ReadAll(Files().untagged);
    for (auto _ : state) {
        const EmbeddedProfile profile = JpegProfile(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(profile.kind);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadColourJpeg, untagged, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadColourJpeg, adobe_rgb, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindNoProfile)->Unit(benchmark::kMicrosecond);
