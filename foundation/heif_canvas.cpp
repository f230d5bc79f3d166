// The canvas sides of a HEIF file's primary grid or overlay, read from its ISO boxes: meta's
// pitm (the primary item), iinf (its type), iloc (where its data is) and idat.
#include "foundation/heif_canvas.h"

#include <cstring>

namespace {

// A run of bytes read from the front, each read checked against its end.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;

    bool Has(size_t count) const { return size_t(end - at) >= count; }
    uint64_t Read(size_t count, bool* ok)
    {
        if (count > 8 || !Has(count)) {
            *ok = false;
            at = end;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = value << 8 | at[i];
        at += count;
        return value;
    }
};

// A box: its type and its body (after the size, the type and any 64-bit size).
struct Box {
    char type[4];
    const uint8_t* body;
    const uint8_t* end;
};

// The next box of the run, or false at its end or at a box that does not fit it.
bool NextBox(Reader& run, Box* box)
{
    if (!run.Has(8))
        return false;
    bool ok = true;
    const uint8_t* start = run.at;
    uint64_t size = run.Read(4, &ok);
    std::memcpy(box->type, run.at, 4);
    run.at += 4;
    if (size == 1)
        size = run.Read(8, &ok);
    else if (size == 0)
        size = uint64_t(run.end - start);
    const uint64_t header = uint64_t(run.at - start);
    if (!ok || size < header || size > uint64_t(run.end - start))
        return false;
    box->body = run.at;
    box->end = start + size;
    run.at = box->end;
    return true;
}

bool FindBox(const uint8_t* begin, const uint8_t* end, const char* type, Box* box)
{
    Reader run{begin, end};
    while (NextBox(run, box)) {
        if (std::memcmp(box->type, type, 4) == 0)
            return true;
    }
    return false;
}

// A full box's version (its flags skipped), the reader then past them.
int FullBoxVersion(Reader& body, bool* ok)
{
    const int version = int(body.Read(1, ok));
    body.Read(3, ok);
    return version;
}

bool PrimaryItem(const Box& meta, uint32_t* item)
{
    Box pitm;
    if (!FindBox(meta.body + 4, meta.end, "pitm", &pitm))
        return false;
    Reader body{pitm.body, pitm.end};
    bool ok = true;
    *item = uint32_t(body.Read(FullBoxVersion(body, &ok) == 0 ? 2 : 4, &ok));
    return ok;
}

// The item's type from its infe entry (version 2 or 3); false when none is found.
bool ItemType(const Box& meta, uint32_t item, char type[4])
{
    Box iinf;
    if (!FindBox(meta.body + 4, meta.end, "iinf", &iinf))
        return false;
    Reader body{iinf.body, iinf.end};
    bool ok = true;
    body.Read(FullBoxVersion(body, &ok) == 0 ? 2 : 4, &ok);
    Box infe;
    while (ok && NextBox(body, &infe)) {
        if (std::memcmp(infe.type, "infe", 4) != 0)
            continue;
        Reader entry{infe.body, infe.end};
        const int version = FullBoxVersion(entry, &ok);
        if (version < 2)
            continue;
        const uint32_t id = uint32_t(entry.Read(version == 2 ? 2 : 4, &ok));
        entry.Read(2, &ok);  // protection index
        if (ok && id == item && entry.Has(4)) {
            std::memcpy(type, entry.at, 4);
            return true;
        }
    }
    return false;
}

// The first bytes of the item's data (its first extent, in the file or in idat): where they
// start and how many there are; false when they cannot be found.
bool ItemData(const uint8_t* file, size_t fileSize, const Box& meta, uint32_t item,
              const uint8_t** data, size_t* count)
{
    Box iloc;
    if (!FindBox(meta.body + 4, meta.end, "iloc", &iloc))
        return false;
    Reader body{iloc.body, iloc.end};
    bool ok = true;
    const int version = FullBoxVersion(body, &ok);
    const uint32_t sizes = uint32_t(body.Read(2, &ok));
    const size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15,
                 baseSize = (sizes >> 4) & 15;
    const size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
    const uint64_t items = body.Read(version < 2 ? 2 : 4, &ok);
    for (uint64_t i = 0; ok && i < items; ++i) {
        const uint32_t id = uint32_t(body.Read(version < 2 ? 2 : 4, &ok));
        const int method = version == 1 || version == 2 ? int(body.Read(2, &ok) & 15) : 0;
        body.Read(2, &ok);  // data reference index
        const uint64_t base = body.Read(baseSize, &ok);
        const uint64_t extents = body.Read(2, &ok);
        uint64_t offset = 0, length = 0;
        for (uint64_t e = 0; ok && e < extents; ++e) {
            body.Read(indexSize, &ok);
            const uint64_t extentOffset = body.Read(offsetSize, &ok);
            const uint64_t extentLength = body.Read(lengthSize, &ok);
            if (e == 0) {
                offset = extentOffset;
                length = extentLength;
            }
        }
        if (!ok || id != item || extents == 0)
            continue;
        const uint8_t* begin = file;
        size_t available = fileSize;
        if (method == 1) {
            Box idat;
            if (!FindBox(meta.body + 4, meta.end, "idat", &idat))
                return false;
            begin = idat.body;
            available = size_t(idat.end - idat.body);
        } else if (method != 0) {
            return false;
        }
        if (base > available || offset > available - base)
            return false;
        const size_t start = size_t(base + offset);
        const size_t left = available - start;
        *data = begin + start;
        *count = length == 0 || length > left ? left : size_t(length);
        return true;
    }
    return false;
}

// The output sides a grid's or an overlay's data gives.
bool CanvasSides(const char type[4], const uint8_t* data, size_t count, HeifCanvas* canvas)
{
    Reader body{data, data + count};
    bool ok = true;
    body.Read(1, &ok);  // version
    const bool wide = (body.Read(1, &ok) & 1) != 0;
    if (std::memcmp(type, "grid", 4) == 0)
        body.Read(2, &ok);  // rows and columns, less one
    else
        body.Read(8, &ok);  // the overlay's fill colour
    canvas->width = uint32_t(body.Read(wide ? 4 : 2, &ok));
    canvas->height = uint32_t(body.Read(wide ? 4 : 2, &ok));
    return ok;
}

}  // namespace

HeifCanvas FindHeifCanvas(const uint8_t* bytes, size_t size)
{
    HeifCanvas canvas;
    Box meta;
    uint32_t item = 0;
    char type[4] = {};
    if (bytes == nullptr || !FindBox(bytes, bytes + size, "meta", &meta) ||
        meta.end - meta.body < 4 || !PrimaryItem(meta, &item) || !ItemType(meta, item, type) ||
        (std::memcmp(type, "grid", 4) != 0 && std::memcmp(type, "iovl", 4) != 0))
        return canvas;
    const uint8_t* data = nullptr;
    size_t count = 0;
    canvas.kind = ItemData(bytes, size, meta, item, &data, &count) &&
                          CanvasSides(type, data, count, &canvas)
                      ? HeifCanvasKind::Found
                      : HeifCanvasKind::Unknown;
    return canvas;
}
