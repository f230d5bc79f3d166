// Pictures the tests make: JPEGs written with libjpeg, EXIF blocks put into files.
#include "picture_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>

#include <jpeglib.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the 16-bit value as two bytes, the high byte first when bigEndian: 0x0112 gives 01 12 in
// big-endian order and 12 01 in little-endian order.
void Put16(Bytes& bytes, bool bigEndian, uint16_t value)
{
    const uint8_t high = uint8_t(value >> 8);
    const uint8_t low = uint8_t(value);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
}

// Writes the two 16-bit halves through Put16, with the high half first only in big-endian order,
// so 640 (0x00000280) comes out as 00 00 02 80 big-endian and 80 02 00 00 little-endian.
void Put32(Bytes& bytes, bool bigEndian, uint32_t value)
{
    Put16(bytes, bigEndian, uint16_t(bigEndian ? value >> 16 : value));
    Put16(bytes, bigEndian, uint16_t(bigEndian ? value : value >> 16));
}

// The libjpeg error manager must stay the first member: cinfo->err points at `standard`, and the
// casts back to EncodeErrors* rely on both addresses being the same.
struct EncodeErrors {
    jpeg_error_mgr standard;
    std::jmp_buf recovery;
};

// Installed as error_exit so that a libjpeg error jumps back to the setjmp in Encode,
// EncodeProgressive or DecodeEighth, which then return false.
void EncodeError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeErrors*>(cinfo->err)->recovery, 1);
}

// All libjpeg calls of one encode; the compressor is created and destroyed by the caller.
bool Encode(jpeg_compress_struct& cinfo, int width, int height, const uint8_t* pixels,
            TestJpegKind kind, unsigned char** out, unsigned long* size)
{
    EncodeErrors* errors = reinterpret_cast<EncodeErrors*>(cinfo.err);
    // The setjmp sits in this frame so the jump lands while the frame is still live; on the jump
    // the function returns false and the caller still destroys the compressor.
    if (setjmp(errors->recovery))
        return false;
    // With *out null, libjpeg allocates the output buffer itself and reports its length in *size;
    // the caller frees it with std::free.
    jpeg_mem_dest(&cinfo, out, size);
    const bool rgb = kind == TestJpegKind::Rgb;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = rgb ? 3 : 4;
    cinfo.in_color_space = rgb ? JCS_RGB : JCS_CMYK;
    // Must follow in_color_space, because the defaults pick the stored colour space from it: YCbCr
    // for RGB input and CMYK for CMYK input.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Called after the defaults so it overrides their CMYK choice; it also resets the component
    // list and the Adobe marker flag that the later steps adjust.
    if (kind == TestJpegKind::YcckAdobe)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // Runs after the colour space is final and sets every component to 1x1 sampling, which
    // replaces the defaults' halved chroma.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Only CmykPlain clears the Adobe marker; the other kinds keep whatever the colour-space setup
    // chose.
    cinfo.write_Adobe_marker = kind == TestJpegKind::CmykPlain ? FALSE : cinfo.write_Adobe_marker;
    jpeg_start_compress(&cinfo, TRUE);
    // Bytes in one packed input row, for example 32 for an 8-pixel CMYK row.
    const size_t pitch = size_t(width) * size_t(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels + cinfo.next_scanline * pitch);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// One scan of a component, or of every component when `component` is -1, over
// coefficients Ss to Se in one pass.
jpeg_scan_info Scan(int components, int component, int ss, int se)
{
    // Zero-initialised so Ah and Al are 0: each scan sends its coefficients in one pass, with no
    // successive approximation.
    jpeg_scan_info scan{};
    // Scan(3, -1, 0, 0) lists components 0, 1 and 2 together, while Scan(3, 1, 1, 63) holds only
    // component 1's AC coefficients; libjpeg accepts AC scans only for a single component.
    scan.comps_in_scan = component < 0 ? components : 1;
    for (int i = 0; i < scan.comps_in_scan; ++i)
        scan.component_index[i] = component < 0 ? i : component;
    scan.Ss = ss;
    scan.Se = se;
    return scan;
}

bool EncodeProgressive(jpeg_compress_struct& cinfo, int width, int height, const uint8_t* pixels,
                       int components, TestProgression progression,
                       std::vector<jpeg_scan_info>& scans, unsigned char** out, unsigned long* size)
{
    EncodeErrors* errors = reinterpret_cast<EncodeErrors*>(cinfo.err);
    if (setjmp(errors->recovery))
        return false;
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Set after the defaults because jpeg_set_defaults resets quality and arith_code; chroma keeps
    // the defaults' subsampling here.
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = progression.arithmetic ? TRUE : FALSE;
    if (progression.dcApart && components == 3) {
        // The order is Y DC, Y AC, Cb DC, Cr DC, Cb AC, Cr AC, so each coefficient of each
        // component is sent exactly once.
        scans = {Scan(3, 0, 0, 0), Scan(3, 0, 1, 63), Scan(3, 1, 0, 0),
                 Scan(3, 2, 0, 0), Scan(3, 1, 1, 63), Scan(3, 2, 1, 63)};
        // cinfo keeps only a pointer, so the vector is owned by the caller and has to outlive
        // jpeg_finish_compress.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    } else {
        // Used for grey, for CMYK, and whenever dcApart is off.
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const size_t pitch = size_t(width) * size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels + cinfo.next_scanline * pitch);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

bool DecodeEighth(jpeg_decompress_struct& cinfo, const Bytes& jpeg, TestEighth& eighth)
{
    EncodeErrors* errors = reinterpret_cast<EncodeErrors*>(cinfo.err);
    if (setjmp(errors->recovery))
        return false;
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // The scale and output settings below take effect only between reading the header and
    // jpeg_start_decompress.
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.out_color_space = JCS_EXT_RGBA;
    // This call computes output_width and output_height, rounded up to whole pixels: a 100x60 JPEG
    // gives 13x8.
    jpeg_start_decompress(&cinfo);
    eighth.width = int(cinfo.output_width);
    eighth.height = int(cinfo.output_height);
    // Sized only now, because the output dimensions are unknown before jpeg_start_decompress; the
    // RGBA output has 4 bytes per pixel.
    eighth.rgba.resize(size_t(eighth.width) * size_t(eighth.height) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = eighth.rgba.data() + size_t(cinfo.output_scanline) * size_t(eighth.width) * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

// With the defaults the IFD begins at byte 8, right after the header, and the block is 38 bytes
// long.
Bytes TestTiff::Build() const
{
    Bytes bytes = {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')};
    Put16(bytes, bigEndian, 42);
    // Written as given, but the IFD is always placed at byte 8, so any other value points
    // somewhere else.
    Put32(bytes, bigEndian, ifdOffset);
    // Two entries always follow, whatever count is written here.
    Put16(bytes, bigEndian, entries);
    Put16(bytes, bigEndian, 0x0100);  // ImageWidth, one LONG
    Put16(bytes, bigEndian, 4);
    // Count 1 and the value 640, stored inline in the entry.
    Put32(bytes, bigEndian, 1);
    Put32(bytes, bigEndian, 640);
    Put16(bytes, bigEndian, 0x0112);  // Orientation
    Put16(bytes, bigEndian, type);
    Put32(bytes, bigEndian, count);
    // The value takes the first two bytes of the four-byte value field, and the rest is zero
    // padding.
    Put16(bytes, bigEndian, value);
    Put16(bytes, bigEndian, 0);
    Put32(bytes, bigEndian, 0);  // no next IFD
    return bytes;
}

Bytes WithJpegExif(const Bytes& jpeg, const Bytes& tiff)
{
    // The APP1 length counts its own two bytes and the six bytes of "Exif\0\0" plus the TIFF: a
    // 38-byte block gives 46 (0x002E).
    const size_t length = tiff.size() + 8;
    Bytes segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return WithJpegSegments(jpeg, {segment});
}

Bytes WithPngExif(const Bytes& png, const Bytes& tiff)
{
    return WithPngChunk(png, "eXIf", tiff);
}

Bytes EncodeTestJpeg(int width, int height, const uint8_t* pixels, TestJpegKind kind)
{
    // The error manager is attached before jpeg_create_compress, because creation already reports
    // through it; error_exit is replaced after jpeg_std_error has filled in the defaults.
    jpeg_compress_struct cinfo{};
    EncodeErrors errors{};
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = EncodeError;
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done = Encode(cinfo, width, height, pixels, kind, &out, &size);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes;
    // After a failure any partly written output is dropped but still freed; std::free(nullptr)
    // does nothing.
    if (done && out != nullptr)
        bytes.assign(out, out + size);
    std::free(out);
    return bytes;
}

Bytes EncodeProgressiveTestJpeg(int width, int height, const uint8_t* pixels, int components,
                                TestProgression progression)
{
    jpeg_compress_struct cinfo{};
    EncodeErrors errors{};
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = EncodeError;
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<jpeg_scan_info> scans;  // the compressor's script, held to its end
    const bool done = EncodeProgressive(cinfo, width, height, pixels, components, progression,
                                        scans, &out, &size);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes;
    if (done && out != nullptr)
        bytes.assign(out, out + size);
    std::free(out);
    return bytes;
}

TestEighth DecodeTestJpegEighth(const Bytes& jpeg)
{
    jpeg_decompress_struct cinfo{};
    EncodeErrors errors{};
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = EncodeError;
    errors.standard.output_message = [](j_common_ptr) {};  // warnings of damaged files
    jpeg_create_decompress(&cinfo);
    TestEighth eighth;
    // A failure partway through may leave eighth partly filled, so it is reset to an empty 0x0
    // result.
    if (!DecodeEighth(cinfo, jpeg, eighth))
        eighth = TestEighth();
    jpeg_destroy_decompress(&cinfo);
    return eighth;
}

Bytes JpegIccSegment(int number, int count, const Bytes& piece)
{
    // 16 is two length bytes, the 12 bytes of "ICC_PROFILE\0", and one byte each for the number
    // and the count: a 100-byte piece gives 116.
    const size_t length = piece.size() + 16;
    Bytes segment = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length), 'I', 'C', 'C', '_', 'P',
                     'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(number), uint8_t(count)};
    segment.insert(segment.end(), piece.begin(), piece.end());
    return segment;
}

std::vector<Bytes> JpegIccSegments(const Bytes& icc, int count, const std::vector<int>& numbers)
{
    std::vector<int> order = numbers;
    // Fills in 1 to count only when no numbers are given.
    for (int i = 1; numbers.empty() && i <= count; ++i)
        order.push_back(i);
    std::vector<Bytes> segments;
    // A ceiling division: a 10-byte profile in 3 segments gives pieces of 4, covering [0,4), [4,8)
    // and [8,10).
    const size_t each = (icc.size() + size_t(count) - 1) / size_t(count);
    for (const int number : order) {
        // Clamped, so a number past the last piece gives an empty piece (number 4 in that
        // example), and a repeated number repeats its piece.
        const size_t from = std::min(icc.size(), size_t(number - 1) * each);
        const size_t to = std::min(icc.size(), from + each);
        segments.push_back(JpegIccSegment(number, count, Bytes(icc.begin() + long(from),
                                                               icc.begin() + long(to))));
    }
    return segments;
}

Bytes WithJpegSegments(const Bytes& jpeg, const std::vector<Bytes>& segments)
{
    // Keeps the two-byte start marker in front; an input shorter than that has the segments
    // appended after it.
    const size_t afterStart = std::min<size_t>(2, jpeg.size());
    Bytes out(jpeg.begin(), jpeg.begin() + long(afterStart));
    for (const Bytes& segment : segments)
        out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + long(afterStart), jpeg.end());
    return out;
}

Bytes WithPngChunk(const Bytes& png, const char* type, const Bytes& data)
{
    Bytes chunk;
    // The big-endian length counts only the data, not the type or the checksum.
    Put32(chunk, true, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, hence the four bytes skipped.
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    Put32(chunk, true, uint32_t(crc));
    // 33 is the 8-byte signature plus IHDR (4 bytes of length, 4 of type, 13 of data and 4 of
    // checksum).
    const size_t afterHeader = std::min<size_t>(33, png.size());
    Bytes out(png.begin(), png.begin() + long(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + long(afterHeader), png.end());
    return out;
}

Bytes IccpData(const Bytes& icc)
{
    // The name "icc", its NUL terminator, then compression method 0.
    Bytes data = {'i', 'c', 'c', 0, 0};
    // compressBound gives the worst-case size; compress then sets size to the bytes it actually
    // wrote, and only those are kept.
    uLongf size = compressBound(uLong(icc.size()));
    Bytes deflated(size);
    if (compress(deflated.data(), &size, icc.data(), uLong(icc.size())) != Z_OK)
        return {};
    data.insert(data.end(), deflated.begin(), deflated.begin() + long(size));
    return data;
}
