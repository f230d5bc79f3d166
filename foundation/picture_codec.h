// What the picture codecs share: the report of one read, its limits, and the two
// ways a decoder runs. Private to foundation/picture*.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/animation.h"
#include "foundation/colour.h"
#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/picture.h"
#include "foundation/surface.h"

// A picture file larger than this is not read into memory.
constexpr int kMaxPictureFileBytes = 1 << 30;

// How a decoder runs. Quiet: straight to packed PF_RGBA in a store that is not zeroed,
// no log line, and any warning fails the decode (the caller then decodes again,
// reporting). Reporting: the picture in the file's own pixel format, every problem
// logged and noted in the report.
enum class DecodeMode { Quiet, Reporting };

// The report of one read and the header hook, carried by the decoder of that read.
class ReadContext {
public:
    ReadContext(DecodeMode mode, const PictureHeaderHook* hook) : mode_(mode), hook_(hook) {}

    bool Quiet() const { return mode_ == DecodeMode::Quiet; }
    // After a quiet decode that failed: the same read again, reporting, with a fresh
    // report (the hook still runs only once).
    void StartReporting()
    {
        mode_ = DecodeMode::Reporting;
        report_ = PictureReport{PICTURE_FINE, 0, 0};
    }
    const PictureReport& Report() const { return report_; }

    // The EXIF orientation the picture is turned upright by (1: as stored); it holds for
    // both decodes of a read.
    void SetOrientation(int orientation) { orientation_ = orientation; }
    int Orientation() const { return orientation_; }

    // Notes a problem unless an earlier one of this read is noted already.
    void Note(PictureProblem problem, uint32_t width = 0, uint32_t height = 0,
              uint32_t maxSide = 0);
    // Notes the problem and, reporting, logs the line "<text>".
    void Fail(PictureProblem problem, const char* text);
    // The limits, checked on the stored sides of the header before anything is allocated:
    // false, noted and logged, when a side is past kMaxPictureSide or the RGBA store of the
    // picture would be larger than kMaxPictureBytes.
    bool SidesAccepted(uint32_t width, uint32_t height);
    // Notes and logs a picture with a side past maxSide; given the stored sides, it tells
    // the upright ones.
    void TooLarge(uint32_t width, uint32_t height, uint32_t maxSide = kMaxPictureSide);
    // Notes and logs a picture whose store would be too large to be held; stored sides, as
    // TooLarge.
    void TooLargeToHold(uint32_t width, uint32_t height);
    // Notes and logs a picture whose pixel store could not be allocated (its upright sides).
    void NoMemory(uint32_t width, uint32_t height);
    // Runs the caller's hook once per read, the first time a header is accepted; it is
    // given the stored sides and passes on the upright ones.
    void HeaderAccepted(int width, int height);
    // The caller asked the read to stop: true, and the read is noted as cancelled.
    bool Cancelled();
    // The caller can ask the read to stop.
    bool Stoppable() const { return hook_ != nullptr && hook_->cancelled != nullptr; }
    // A preview is wanted for a picture of this decoding cost (a JPEG's pixels, progressive
    // counted twice; a HEIF's several times over), and none was given yet in this read.
    bool WantsPreview(int64_t cost) const;
    // Hands the preview (its one reference) to the caller's hook, at most once per read;
    // released here when no hook takes it.
    void GivePreview(OxSurface* preview);
    // Back to a fine report, unless the caller stopped the read.
    void ForgetProblemsUnlessCancelled()
    {
        if (report_.problem != PICTURE_CANCELLED)
            report_ = PictureReport{PICTURE_FINE, 0, 0};
    }
    // PICTURE_NO_SYSTEM_CODEC: the system opened the file but not the pictures inside it.
    void NoteContainerOpened() { report_.containerOpened = true; }
    // The picture is the first frame of an animation of several.
    void NoteFirstFrameOnly() { report_.firstFrameOnly = true; }

    // The file's colour profile, on ReadPicture's road only (the designed readers convert
    // nothing); it holds for both decodes of a read and must outlive them.
    void SetProfile(const EmbeddedProfile* profile) { profile_ = profile; }
    // The conversion to sRGB of the picture's pixels of `input`, or null when they are shown
    // as stored; a decoder that asks converts with what it gets. A profile that cannot be
    // used is noted.
    const ColourTransform* ColourFor(ColourInput input);
    // The conversion given last, held for the rest of the read (null: none).
    const ColourTransform* ColourGiven() const { return colour_.get(); }
    // The same, for a holder that outlives the read (an animation's later frames).
    std::shared_ptr<const ColourTransform> ColourHeld() const { return colour_; }
    bool ProfileUnusable() const { return profileUnusable_; }

private:
    DecodeMode mode_;
    const PictureHeaderHook* hook_;
    bool headerSeen_ = false;
    bool previewGiven_ = false;
    int orientation_ = 1;
    PictureReport report_ = {PICTURE_FINE, 0, 0};
    const EmbeddedProfile* profile_ = nullptr;
    std::shared_ptr<const ColourTransform> colour_;
    bool profileUnusable_ = false;
};

// rows * rowBytes when it fits an int (a surface's byte size), else -1.
int StoreSize(int64_t rows, int64_t rowBytes);

// Sizes a buffer to count entries without letting bad_alloc escape; a failure is noted.
template <class Entry>
bool ResizeBuffer(std::vector<Entry>& buffer, size_t count, ReadContext* context)
{
    try {
        buffer.resize(count);
        return true;
    } catch (const std::bad_alloc&) {
        if (context != nullptr)
            context->Fail(PICTURE_NO_MEMORY, "OUT_OF_MEMORY");
        else
            LogMessage(__LINE__, "", LOG_ERROR, "OUT_OF_MEMORY");
        return false;
    }
}

// The pixel store of a decode: not zeroed when quiet (every byte is written over).
OxSurface* CreateDecodeSurface(ReadContext& context, int byteSize, int width, int height,
                               int format, int pitch);

// Turning a picture upright (picture_orient.cpp). PlaceStoredRows writes `count` rows
// of a stored picture `storedWidth` pixels wide, beginning at its row `first`, from `rows`
// (`rowPitch` bytes apart, in the upright picture's pixel format) to their upright place
// in `upright`, whose sides are the upright ones. OrientSurface gives a new upright copy
// of a whole stored picture (the context's store kind, palette and key kept), or null,
// noted in the context; the stored one is released either way.
void PlaceStoredRows(const uint8_t* rows, int rowPitch, int first, int count, int storedWidth,
                     int orientation, OxSurface* upright);
OxSurface* OrientSurface(ReadContext& context, OxSurface* stored);

// The decoders. Bytes read from a file (PNG) or held in memory (both); null on failure,
// with the reason in the context.
OxSurface* DecodePngFile(OxFile* file, ReadContext& context);
OxSurface* DecodePngBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
OxSurface* DecodeJpegBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
// A quiet decode at an eighth of the sides (of a progressive JPEG, from its first scans
// alone), given to the context's preview hook when the JPEG is slow enough to decode to want
// one; nothing happens otherwise.
void PreviewJpegBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
OxSurface* DecodeWebpBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
// GIF: the first frame composed on the logical screen (what no frame covers transparent, as is
// a transparent index), as PF_RGBA in both modes; the limits checked on the screen's sides.
OxSurface* DecodeGifBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
// HEIC and AVIF (built with libheif only): the primary image with the file's own rotation,
// mirror and crop (an EXIF orientation inside the file is not applied on top of them), as
// PF_RGBA in both modes, deeper samples rounded to 8 bits; a large picture's embedded
// thumbnail first given as the preview. The decode itself runs apart (RunApart) when the
// read can be stopped.
OxSurface* DecodeHeifBytes(const uint8_t* bytes, int byteCount, ReadContext& context);

// The animations: of an animated WebP or GIF whose first frame the read gave, its frames from
// the first, composed over the file's bytes (held by the animation), turned and converted as
// the first frame was (the context's orientation and colour); null, logged, when it cannot be
// made.
OxAnimation* OpenWebpAnimation(std::shared_ptr<const uint8_t[]> bytes, int byteCount,
                               const ReadContext& context);
OxAnimation* OpenGifAnimation(std::shared_ptr<const uint8_t[]> bytes, int byteCount,
                              const ReadContext& context);

// The colour description of a HEIF file's primary image (its colr box), read from the file as
// it is; not applied to the picture. Empty when the file has none or cannot be read.
struct HeifColour {
    std::vector<uint8_t> icc;  // an ICC profile ('prof' or 'rICC')
    bool nclx = false;         // else the code points of an 'nclx' description
    uint16_t primaries = 0;
    uint16_t transfer = 0;
    uint16_t matrix = 0;
    bool fullRange = false;
};
HeifColour ReadHeifColour(const uint8_t* bytes, int byteCount);
// The profile that colour description stands for: its ICC profile, or the one its nclx
// primaries and transfer make (untagged where they are sRGB's, unspecified or not shown).
EmbeddedProfile HeifProfile(const uint8_t* bytes, int byteCount);
#ifdef _WIN32
// Any picture the system's own codecs read (picture_system.cpp), as packed PF_RGBA, in either
// decode mode; PICTURE_NO_SYSTEM_CODEC when the system has no codec for it.
OxSurface* DecodeSystemBytes(const uint8_t* bytes, int byteCount, ReadContext& context);
#endif

// Signatures.
bool IsPngSignature(const uint8_t* bytes, int byteCount);
bool IsJpegSignature(const uint8_t* bytes, int byteCount);
// "RIFF", the RIFF size, "WEBP": 12 bytes.
bool IsWebpSignature(const uint8_t* bytes, int byteCount);
// "GIF87a" or "GIF89a".
bool IsGifSignature(const uint8_t* bytes, int byteCount);
// An ISO box file whose leading ftyp box names a HEIF brand (heic, avif, mif1, ...) as its
// major or a compatible brand, within the bytes given (at least 16).
bool IsHeifSignature(const uint8_t* bytes, int byteCount);
// A HEIF signature whose pictures are AV1 (AVIF): its major brand is avif or avis, or it names
// one of them and no HEVC brand.
bool IsAvifSignature(const uint8_t* bytes, int byteCount);

// The quiet decode alone, for the checks of the decoders: the PNG, JPEG, WebP, GIF or HEIF in the
// file decoded straight to a new PF_RGBA surface, only for files that decode without a warning;
// anything else (another format, a palette PNG, a damaged or refused file) gives null without
// a log line. The file's position is then unspecified.
OxSurface* ReadRgbaQuietly(OxFile* file);
