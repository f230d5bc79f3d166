// Fuzz target: ReadJpeg and the program's road, ReadPicture with a preview wanted (a progressive
// file's from its first scans), over bytes in memory, then the conversion to RGBA.
#include "memory_file.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (IsLargeArithmeticJpeg(data, size) || IsLargeGif(data, size))
        return 0;
    OxHolder<OxFile> file(new MemoryFile(data, size));
    CheckDecodedSurface(ReadJpeg(file.get()));
    // The program's own road: the preview, the quiet decode, then the reporting one where it
    // fails.
    OxHolder<OxFile> again(new MemoryFile(data, size));
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.preview = [](void*, OxSurface* preview) { CheckDecodedSurface(preview); };
    hook.previewPixels = 1;
    CheckDecodedSurface(ReadPicture(again.get(), &hook).picture);
    return 0;
}
