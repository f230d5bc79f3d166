// Fuzz target: the program's road, ReadPicture, over a HEIC or AVIF file in memory (the decode
// run apart for a read that can be stopped, as the program reads), then the conversion of its
// picture to RGBA, and the colour description kept for later.
#include <libheif/heif.h>

#include <cstdlib>

#include "foundation/picture_codec.h"
#include "memory_file.h"
#include "picture_check.h"

namespace {

// True for a file whose primary image claims more pixels than this: a grid of tiles that all
// name one small coded picture holds a large picture in a few hundred bytes by design.
bool IsLargeHeif(const uint8_t* data, size_t size)
{
    constexpr int64_t kMaxPixels = int64_t(1) << 22;
    heif_context* context = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    bool large = false;
    if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
        large = int64_t(heif_image_handle_get_width(primary)) *
                    heif_image_handle_get_height(primary) >
                kMaxPixels;
    }
    heif_image_handle_release(primary);
    heif_context_free(context);
    return large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (IsLargeGif(data, size) || IsLargeHeif(data, size))
        return 0;
    // Half the inputs are read as the program's reader reads, with a stop never asked for.
    PictureHeaderHook hook = {nullptr, nullptr};
    hook.cancelled = [](void*) { return false; };
    const bool stoppable = size > 0 && (data[size - 1] & 1) != 0;
    OxHolder<OxFile> file(new MemoryFile(data, size));
    CheckDecodedSurface(ReadPicture(file.get(), stoppable ? &hook : nullptr).picture);
    // The decode's thread frees the file it shared just after the read has its picture.
    if (!WaitForPictureDecodesApart(60.0))
        abort();
    ReadHeifColour(data, int(size));
    return 0;
}
