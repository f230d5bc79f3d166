// A synthetic photo-like picture for the benchmarks, and its PNG, JPEG and WebP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/surface.h"

// 12 megapixels, the size of an ordinary phone picture.
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// A new PF_RGBA picture with smooth gradients, soft shapes, edges and sensor-like noise,
// the same every time; null when it cannot be made.
OxSurface* CreateSyntheticPhoto(int width, int height);

// Writes the photo as a JPEG (quality 90, 4:2:0) or an 8-bit RGB PNG; false on failure.
// An orientation other than 1 is written in an Exif block, as a camera tags what it stored
// on its side. A progressive JPEG has libjpeg's own scans (cjpeg -progressive).
bool WritePhotoJpeg(const OxSurface* photo, const std::string& path, int orientation = 1,
                    bool progressive = false);
bool WritePhotoPng(const OxSurface* photo, const std::string& path);
// Writes the photo as a lossy WebP (libwebp's default settings at quality 90); false on failure.
bool WritePhotoWebp(const OxSurface* photo, const std::string& path);

// libjpeg-turbo alone: the JPEG file decoded to RGB rows in a new block, as fast as it goes;
// the reference the loading goals are measured against. False when the file cannot be read.
bool DecodeJpegFileBare(const std::string& path);
// libjpeg-turbo alone reducing the JPEG in memory to an eighth of its sides (the fast DCT,
// straight to RGBA), as the preview of a sequential JPEG is made; false when it fails.
bool DecodeJpegEighthBare(const std::vector<uint8_t>& jpeg);

// The photo of width x height as a progressive JPEG, written into the build folder the
// first time and kept there for later runs (a 50 MP one takes some seconds to make): its
// path, or empty when it cannot be written.
std::string CachedProgressivePhoto(int width, int height);
// The whole of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
