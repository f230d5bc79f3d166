// Pictures the tests make: JPEGs written with libjpeg in a chosen colour space, and the
// EXIF orientation or a colour profile put into a JPEG or PNG file.
#pragma once

#include <cstdint>
#include <vector>

// A TIFF block whose IFD0 holds an image width entry and then the orientation entry;
// each field can be spoiled to make a damaged block.
struct TestTiff {
    bool bigEndian = false;
    uint16_t value = 6;
    uint16_t type = 3;  // SHORT
    uint32_t count = 1;
    uint32_t ifdOffset = 8;
    uint16_t entries = 2;

    std::vector<uint8_t> Build() const;
};

// The JPEG with an APP1 "Exif" segment holding `tiff` right after its start marker.
std::vector<uint8_t> WithJpegExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff);
// The PNG with an eXIf chunk holding `tiff` (a correct checksum) right after IHDR.
std::vector<uint8_t> WithPngExif(const std::vector<uint8_t>& png, const std::vector<uint8_t>& tiff);

// How a test JPEG stores its pixels: RGB from RGB input; CMYK input stored as CMYK with
// Adobe's marker (the inks inverted, as Photoshop writes them) or without it (the inks
// as they are), or as YCCK (always with Adobe's marker, the only sign of YCCK).
enum class TestJpegKind { Rgb, CmykAdobe, CmykPlain, YcckAdobe };

// A JPEG at quality 100 without chroma subsampling from packed rows (3 bytes a pixel for
// Rgb, 4 for the others); empty on failure.
std::vector<uint8_t> EncodeTestJpeg(int width, int height, const uint8_t* pixels,
                                    TestJpegKind kind);

// How a progressive test JPEG is coded: its scans and its entropy coding.
struct TestProgression {
    // libjpeg's own script (every component's DC in the first scan), or each component's DC
    // in a scan of its own with the first component's AC between them, so the first scan
    // holds only the luma's DC (a colour picture of 3 components only).
    bool dcApart = false;
    bool arithmetic = false;
};

// A progressive JPEG at quality 90 from packed rows of `components` bytes a pixel: 1 grey,
// 3 RGB (stored as YCbCr with its chroma halved both ways, as cameras store it), 4 CMYK
// (with Adobe's marker, the inks stored as given). Empty on failure.
std::vector<uint8_t> EncodeProgressiveTestJpeg(int width, int height, const uint8_t* pixels,
                                               int components, TestProgression progression);

// The reduction that libjpeg-turbo makes by itself: the JPEG decoded at an eighth of its sides
// (the fast DCT, straight to RGBA), as a preview of a sequential file is made; empty on failure.
struct TestEighth {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
TestEighth DecodeTestJpegEighth(const std::vector<uint8_t>& jpeg);

// An APP2 "ICC_PROFILE" segment: its sequence number, the count of its set and its piece.
std::vector<uint8_t> JpegIccSegment(int number, int count, const std::vector<uint8_t>& piece);
// The profile cut into `count` segments of nearly equal size, in the order of `numbers`
// (their sequence numbers, from 1; empty: 1 to count).
std::vector<std::vector<uint8_t>> JpegIccSegments(const std::vector<uint8_t>& icc, int count,
                                                  const std::vector<int>& numbers = {});
// The JPEG with the segments right after its start marker.
std::vector<uint8_t> WithJpegSegments(const std::vector<uint8_t>& jpeg,
                                      const std::vector<std::vector<uint8_t>>& segments);
// The PNG with a chunk of that type and data (a correct checksum) right after IHDR.
std::vector<uint8_t> WithPngChunk(const std::vector<uint8_t>& png, const char* type,
                                  const std::vector<uint8_t>& data);
// An iCCP chunk's data: a name, the compression method, the profile deflated.
std::vector<uint8_t> IccpData(const std::vector<uint8_t>& icc);
