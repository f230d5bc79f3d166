// The canvas of a HEIF file's primary item when it is a grid or an overlay: libheif makes the
// picture at the sides written in the item's own data, whatever its ispe property says, so
// the limits are checked on those sides too.
#pragma once

#include <cstddef>
#include <cstdint>

enum class HeifCanvasKind {
    None,     // the primary item is coded itself (or the file holds no primary item)
    Found,    // a grid or an overlay: its canvas sides are given
    Unknown,  // a grid or an overlay whose data cannot be read
};

struct HeifCanvas {
    HeifCanvasKind kind = HeifCanvasKind::None;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Reads only within the `size` bytes at `bytes` (the whole file); allocates nothing.
HeifCanvas FindHeifCanvas(const uint8_t* bytes, size_t size);
