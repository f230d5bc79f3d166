// Fuzz target: the program's road, ReadPicture, over a GIF file in memory with animations asked
// for, the picture converted to RGBA, then a bounded number of its animation's frames composed
// (rewound at the end of each loop and where it breaks), everything released.
#include "animation_check.h"
#include "memory_file.h"
#include "picture_check.h"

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
