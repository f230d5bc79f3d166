// The words for why something failed.
#include "src/reading/reasons.h"

#include <cstdio>

namespace {

// Plain words for a problem the readers reported.
std::string DescribeProblem(const PictureReport& report)
{
    // Each listed problem returns its own words. PICTURE_FINE and any unlisted value fall through
    // to the generic "cannot be shown".
    switch (report.problem) {
    case PICTURE_NOT_RECOGNISED: return "not a PNG, JPEG, WebP, GIF, HEIC or AVIF picture";
    case PICTURE_TRUNCATED: return "truncated";
    case PICTURE_TOO_LARGE: {
        // libheif refuses a picture past its limits before telling its sizes.
        if (report.width == 0 || report.height == 0)
            return "too large to read";
        // A maxSide of 0 means the general kMaxPictureSide applies. For example, 30000 x 20000
        // with maxSide 16384 reads "30000 x 20000 is larger than 16384 x 16384".
        const unsigned side = report.maxSide > 0 ? report.maxSide : unsigned(kMaxPictureSide);
        char text[96];
        // 96 bytes fit four ten-digit unsigned values and the words. snprintf would cut a longer
        // text rather than overrun.
        std::snprintf(text, sizeof(text), "%u x %u is larger than %u x %u",
                      unsigned(report.width), unsigned(report.height), side, side);
        return text;
    }
    case PICTURE_TOO_LARGE_TO_HOLD: {
        char text[96];
        std::snprintf(text, sizeof(text),
                      "%u x %u is too large to hold (more than %d megapixels)",
                      unsigned(report.width), unsigned(report.height),
                      int(kMaxPictureBytes / 4 / 1000000));
        return text;
    }
    case PICTURE_DAMAGED: return "damaged";
    case PICTURE_UNSUPPORTED:
        // The report's kind decides which family of formats the message names.
        if (report.kind == PICTURE_KIND_HEIF || report.kind == PICTURE_KIND_AVIF)
            return "a kind of HEIC or AVIF that cannot be shown";
        return "a kind of PNG or JPEG that cannot be shown";
    case PICTURE_NO_MEMORY: {
        // Sides of 0 mean the read failed before it learned them, so no sizes are quoted.
        if (report.width == 0 || report.height == 0)
            return "not enough memory";
        char text[64];
        std::snprintf(text, sizeof(text), "not enough memory for %u x %u",
                      unsigned(report.width), unsigned(report.height));
        return text;
    }
    case PICTURE_UNREADABLE: return "cannot be read";
    case PICTURE_CANCELLED: return "not read: another picture was asked for";
    case PICTURE_NO_SYSTEM_CODEC:
        // Windows reads HEIC and AVIF through codecs that come from its store.
        if (report.kind == PICTURE_KIND_AVIF)
            return "AVIF pictures need the AV1 Video Extension from the Microsoft Store";
        // containerOpened picks between the two HEIC messages: one for a container that opened,
        // one for a container that did not.
        if (report.kind == PICTURE_KIND_HEIF && report.containerOpened)
            return "HEIC pictures need the HEVC Video Extensions from the Microsoft Store";
        if (report.kind == PICTURE_KIND_HEIF)
            return "HEIC pictures need the HEIF Image Extensions from the Microsoft Store";
        return "needs a codec this system does not have";
    case PICTURE_FINE: break;
    }
    return "cannot be shown";
}

}  // namespace

// Any failed open is worded from `opened` and the report is never consulted, so ReadPictureAt's
// placeholder PICTURE_UNREADABLE report never reaches the user.
std::string LoadFailureReason(OpenProblem opened, const PictureReport& report)
{
    switch (opened) {
    case OPEN_NO_SUCH_FILE: return "no such file";
    case OPEN_DIRECTORY: return "is a directory";
    case OPEN_FAILED: return "cannot be opened";
    case OPEN_FINE: break;
    }
    return DescribeProblem(report);
}

const char* ListFailureReason(ListProblem problem)
{
    switch (problem) {
    case LIST_NO_SUCH_FOLDER: return "no such folder";
    case LIST_NOT_A_FOLDER: return "not a folder";
    case LIST_CANNOT_READ: return "the folder cannot be read";
    case LIST_FINE: break;
    }
    // LIST_FINE and unlisted values give an empty string, which carries no reason.
    return "";
}
