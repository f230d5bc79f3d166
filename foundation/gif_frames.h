// What the GIF reader and the GIF animation share: giflib over the file's bytes in memory, the
// records walked from one frame to the next, and a frame's pixels drawn on a canvas as browsers
// draw them. Private to foundation/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/picture.h"

struct GifFileType;
class ReadContext;

// What a frame leaves on the canvas for the next one (its Graphic Control Extension's disposal).
enum class GifDisposal { Keep, Background, Previous };

// One frame's image descriptor and Graphic Control Extension.
struct GifFrame {
    int left = 0;  // its place and sides as stored: it may reach past the screen
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    GifDisposal disposal = GifDisposal::Keep;
    int delayCs = 0;        // in hundredths of a second
    int transparent = -1;   // the transparent index, or -1
};

// What the walk to the next frame met.
enum class GifStep {
    Frame,   // an image descriptor, read: its pixels are to be drawn or skipped next
    End,     // the trailer, the end of the bytes, or bytes that are no record (taken as the
             // end, as browsers take them)
    Broken,  // a record cut short or damaged: see Problem
};

// giflib's decoder over bytes the caller keeps. Its screen is read by Open; then frames are
// met one at a time with NextFrame, each drawn (DrawFrame) or passed over (SkipFrame) before
// the next is looked for. Nothing of a frame is held but one row of its indices.
class GifDecoder {
public:
    GifDecoder(const uint8_t* bytes, size_t byteCount) : bytes_(bytes), byteCount_(byteCount) {}
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // Reads the signature, the logical screen and the global colour table: false when they
    // cannot be read (see Problem).
    bool Open();
    int ScreenWidth() const;
    int ScreenHeight() const;

    // Walks the records to the next image descriptor, reading the Graphic Control Extension
    // and the loop count on the way. Once it met the end or a break, it meets it again.
    GifStep NextFrame(GifFrame* frame);
    // Decodes the frame NextFrame gave onto `canvas` (packed RGBA of the screen's sides, rows
    // `pitch` bytes apart), clipped to the screen: its transparent pixels, and indices past
    // its colour table, leave the canvas as it is. Rows wholly outside the screen are not
    // decoded. A context, when given, can stop it between rows (noted there). False when the
    // data is cut short or damaged (see Problem), or stopped.
    bool DrawFrame(const GifFrame& frame, uint8_t* canvas, int pitch, ReadContext* context);
    // Passes over the frame's data without decoding it.
    bool SkipFrame();
    // True when another image descriptor follows the frame drawn or passed over last; the
    // records between are walked, image data never decoded.
    bool HasAnotherFrame();

    // The NETSCAPE2.0 (or ANIMEXTS1.0) loop count met so far, or -1 when none was.
    int LoopCount() const { return loopCount_; }
    // What went wrong, and its name for the log.
    PictureProblem Problem() const { return problem_; }
    const char* ProblemName() const { return problemName_; }

private:
    static int Read(GifFileType* gif, uint8_t* buffer, int count);
    // Notes what went wrong (the first problem stays) and gives false.
    bool Broken(const char* name = nullptr);
    bool SkipSubBlocks(uint8_t* block, bool imageData);
    bool ReadExtension(GifFrame* frame);
    GifStep WalkToImage(GifFrame* frame);
    bool DecodeRows(const GifFrame& frame, int rows, int columns, uint8_t* canvas, int pitch,
                    const uint8_t (*colours)[4], ReadContext* context);

    const uint8_t* bytes_;
    size_t byteCount_;
    size_t at_ = 0;
    bool ranOut_ = false;  // a read asked for more than the bytes hold
    bool ended_ = false;   // the walk met the end: no frame follows
    GifFileType* gif_ = nullptr;
    int openError_ = 0;
    std::vector<uint8_t> row_;
    int loopCount_ = -1;
    PictureProblem problem_ = PICTURE_FINE;
    const char* problemName_ = "";
};
