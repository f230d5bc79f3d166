// Reading a picture by its path, its RGBA copy, and the words for a failed read.
#include "src/reading/picture_read.h"

#include <atomic>
#include <cstdint>

#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/tell_user.h"

namespace {

// Shared by every log line in this file, so the log groups them under the application's one source
// name.
const char* const kSource = "src/app";  // the application logs as one source

// The default opener. It forwards to OpenAssetFile, which reports why an open failed through
// `why`.
OxFile* OpenPictureFile(const char* name, OpenProblem* why)
{
    return OpenAssetFile(name, why);
}

// Read by every worker's read, set by a test between reads.
std::atomic<PictureOpener> s_openPicture{OpenPictureFile};

}  // namespace

void SetPictureOpener(PictureOpener opener)
{
    // A null opener puts back the default, so a test can undo its own. Storing to the atomic lets
    // a worker's read see either the old opener or the new one whole.
    s_openPicture = opener != nullptr ? opener : OpenPictureFile;
}

bool PathFits(const char* picturePath)
{
    if (PathFitsSystem(picturePath))
        return true;
    // The unit count, the log line and the user's line are only produced once the system has
    // refused the path.
    const int length = PathUnitCount(picturePath);
    LogMessage(__LINE__, kSource, LOG_ERROR, "Path of %d characters is longer than %d, not loaded",
               length, kMaxPathUnits);
    TellUser(UserLine::PROBLEM, "%s: the path of %d characters is longer than %d", picturePath,
             length, kMaxPathUnits);
    return false;
}

PictureRead ReadPictureAt(const char* picturePath, const PictureHeaderHook* hook,
                          OpenProblem* opened)
{
    *opened = OPEN_FINE;
    // The opener is loaded once, so one read opens through one opener even if a test swaps it
    // meanwhile.
    const PictureOpener open = s_openPicture;
    OxHolder<OxFile> file{open(picturePath, opened)};
    if (!file)
        return PictureRead{nullptr, {PICTURE_UNREADABLE, 0, 0}};
    return ReadPicture(file.get(), hook);
}

OxSurface* CreateRgbaCopy(OxSurface* picture, bool* noMemory)
{
    // The product is formed in 64 bits before any narrowing. For example, 50000 x 20000 x 4 is
    // 4,000,000,000, which is above INT32_MAX and is refused below instead of wrapping when passed
    // as an int.
    const int64_t byteSize = int64_t(picture->width) * picture->height * 4;
    // Bad sides return null without setting *noMemory, so the caller can tell this case apart from
    // a failed allocation.
    if (picture->width <= 0 || picture->height <= 0 || byteSize > INT32_MAX) {
        LogMessage(__LINE__, kSource, LOG_ERROR, "Picture of %d x %d pixels cannot be shown",
                   picture->width, picture->height);
        return nullptr;
    }
    // Tightly packed PF_RGBA with readable pixels already has the result's layout. It is shared
    // with one more reference, and the caller releases whichever it gets in the same way.
    if (picture->format == PF_RGBA && picture->pitch == picture->width * 4 &&
        picture->readPixels) {
        return OxRetain(picture);
    }
    OxHolder<OxSurface> copy(CreateSurfaceForOverwrite(int(byteSize), picture->width,
                                                       picture->height, PF_RGBA,
                                                       picture->width * 4));
    if (!copy) {
        LogMessage(__LINE__, kSource, LOG_ERROR, "No memory for a %d x %d picture",
                   picture->width, picture->height);
        *noMemory = true;
        return nullptr;
    }
    // A nonzero result means the source format could not be converted. The copy is dropped with
    // its holder, and *noMemory stays untouched.
    if (ConvertPixels(copy->pitch, copy->writePixels, PF_RGBA, picture) != 0) {
        LogMessage(__LINE__, kSource, LOG_ERROR, "Pixel format %d cannot be shown",
                   picture->format);
        return nullptr;
    }
    // The caller receives the copy's one reference.
    return copy.Detach();
}
