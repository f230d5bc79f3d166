// Fuzz target: the program's road, ReadPicture, over a GIF file in memory with animations asked
// for, the picture converted to RGBA, then a bounded number of its animation's frames composed
// (rewound at the end of each loop and where it breaks), everything released.
#include "animation_check.h"
#include "memory_file.h"
#include "picture_check.h"

namespace {

// True for a GIF whose logical screen holds more pixels than this: its sides are two words of
// the header, so a screen of any size costs a few bytes; the fuzzer spends its time on smaller
// ones.
bool IsLargeGif(const uint8_t* data, size_t size)
{
    constexpr uint32_t kMaxPixels = uint32_t(1) << 22;
    if (size < 10)
        return false;
    const uint32_t width = uint32_t(data[6]) | uint32_t(data[7]) << 8;
    const uint32_t height = uint32_t(data[8]) | uint32_t(data[9]) << 8;
    return width * height > kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (IsLargeGif(data, size))
        return 0;
    // Half the inputs are read as the program's reader reads, with a stop never asked for.
    PictureHeaderHook hook = {nullptr, nullptr};
    if (size > 0 && (data[size - 1] & 1) != 0)
        hook.cancelled = [](void*) { return false; };
    OxHolder<OxFile> file(new MemoryFile(data, size));
    CheckDecodedSurface(ReadAndPlay(file.get(), &hook));
    return 0;
}
