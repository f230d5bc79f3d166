#!/usr/bin/env python3
"""Makes the HEIC and AVIF test pictures in this folder with heif-enc (libheif-examples),
ImageMagick and exiftool, and assembles from heif-enc's output the two kinds heif-enc does not
write: a primary image with its own rotation and mirror (irot, imir) and a 2 x 2 grid.
Run from anywhere: python3 tests/foundation/heif/make-fixtures.py
With --grid PICTURE OUT it writes the picture as a phone does instead: a grid of 512 x 512
tiles with a thumbnail 256 pixels wide (the benchmarks' photo)."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def boxes(data, start, end):
    """(type, start, header size, end) of each box between start and end."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        yield kind.decode("latin-1"), at, header, at + size
        at += size


def find(data, kind, start=0, end=None, full=False):
    for k, at, header, box_end in boxes(data, start, len(data) if end is None else end):
        if k == kind:
            return at, at + header + (4 if full else 0), box_end
    raise ValueError("no " + kind)


def box(kind, payload, version=None, flags=0):
    if version is not None:
        payload = struct.pack(">I", version << 24 | flags) + payload
    return struct.pack(">I4s", 8 + len(payload), kind.encode()) + payload


def parse_iloc(data, body, end):
    """The iloc's items: (item id, construction method, base offset, [(offset, length)])."""
    version = data[body - 4]
    sizes = data[body] << 8 | data[body + 1]
    offset_size, length_size, base_size = sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15
    index_size = sizes & 15 if version in (1, 2) else 0
    at = body + 2

    def read(size):
        nonlocal at
        value = int.from_bytes(data[at:at + size], "big") if size else 0
        at += size
        return value

    count = read(2 if version < 2 else 4)
    items = []
    for _ in range(count):
        item = read(2 if version < 2 else 4)
        method = read(2) & 15 if version in (1, 2) else 0
        read(2)  # data reference index
        base = read(base_size)
        extents = []
        for _ in range(read(2)):
            read(index_size)
            extents.append((read(offset_size), read(length_size)))
        items.append((item, method, base, extents))
    return items


def single_tile(path):
    """The hvcC box and the coded data of a one-item heif-enc file."""
    data = open(path, "rb").read()
    _, meta_body, meta_end = find(data, "meta", full=True)
    _, iloc_body, iloc_end = find(data, "iloc", meta_body, meta_end, full=True)
    (_, method, base, extents), = parse_iloc(data, iloc_body, iloc_end)
    assert method == 0 and len(extents) == 1
    offset, length = extents[0]
    _, iprp_body, iprp_end = find(data, "iprp", meta_body, meta_end)
    _, ipco_body, ipco_end = find(data, "ipco", iprp_body, iprp_end)
    start, _, end = find(data, "hvcC", ipco_body, ipco_end)
    return data[start:end], data[base + offset:base + offset + length]


def ispe(width, height):
    return box("ispe", struct.pack(">II", width, height), 0)


def assemble_grid(tiles, columns, rows, tile_side, width, height, thumbnail=None):
    """A HEIC whose primary item is a grid of the tiles (row by row), width x height, with
    the thumbnail (hvcC, coded data, width, height) when given."""
    grid_id = len(tiles) + 1
    thumb_id = grid_id + 1
    coded = [data for _, data in tiles] + ([thumbnail[1]] if thumbnail else [])
    ftyp = box("ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heicmiaf")
    hdlr = box("hdlr", struct.pack(">I", 0) + b"pict" + bytes(12) + b"\0", 0)
    pitm = box("pitm", struct.pack(">H", grid_id), 0)
    infes = b"".join(box("infe", struct.pack(">HH", i + 1, 0) + b"hvc1\0", 2, 1)
                     for i in range(len(tiles)))
    infes += box("infe", struct.pack(">HH", grid_id, 0) + b"grid\0", 2)
    if thumbnail:
        infes += box("infe", struct.pack(">HH", thumb_id, 0) + b"hvc1\0", 2)
    items = len(tiles) + (2 if thumbnail else 1)
    iinf = box("iinf", struct.pack(">H", items) + infes, 0)
    references = box("dimg", struct.pack(">HH", grid_id, len(tiles)) +
                     b"".join(struct.pack(">H", i + 1) for i in range(len(tiles))))
    if thumbnail:
        references += box("thmb", struct.pack(">HHH", thumb_id, 1, grid_id))
    iref = box("iref", references, 0)
    # Properties: each tile's hvcC, the tiles' ispe, the grid's ispe, the thumbnail's.
    properties = [hvcc for hvcc, _ in tiles] + [ispe(tile_side, tile_side), ispe(width, height)]
    if thumbnail:
        properties += [thumbnail[0], ispe(thumbnail[2], thumbnail[3])]
    ipco = box("ipco", b"".join(properties))
    tile_ispe, grid_ispe = len(tiles) + 1, len(tiles) + 2
    entries = b"".join(struct.pack(">HBBB", i + 1, 2, 0x80 | (i + 1), tile_ispe)
                       for i in range(len(tiles)))
    entries += struct.pack(">HBB", grid_id, 1, grid_ispe)
    if thumbnail:
        entries += struct.pack(">HBBB", thumb_id, 2, 0x80 | (grid_ispe + 1), grid_ispe + 2)
    ipma = box("ipma", struct.pack(">I", items) + entries, 0)
    iprp = box("iprp", ipco + ipma)
    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    idat = box("idat", grid)

    def meta_with(offsets):
        # iloc version 1: offsets and lengths of 4 bytes, no base offset; the grid in idat.
        locations = b"".join(struct.pack(">HHHHII", i + 1, 0, 0, 1, offsets[i], len(coded[i]))
                             for i in range(len(tiles)))
        locations += struct.pack(">HHHHII", grid_id, 1, 0, 1, 0, len(grid))
        if thumbnail:
            locations += struct.pack(">HHHHII", thumb_id, 0, 0, 1, offsets[-1], len(coded[-1]))
        iloc = box("iloc", struct.pack(">BBH", 0x44, 0x00, items) + locations, 1)
        return box("meta", hdlr + pitm + iloc + iinf + iref + iprp + idat, 0)

    head = len(ftyp) + len(meta_with([0] * len(coded))) + 8
    offsets, at = [], head
    for data in coded:
        offsets.append(at)
        at += len(data)
    mdat = box("mdat", b"".join(coded))
    return ftyp + meta_with(offsets) + mdat


def with_transforms(data, properties):
    """The file with the property boxes added to its primary item (essential), every offset
    into the file after the meta box moved by what was added."""
    data = bytearray(data)
    meta_start, meta_body, meta_end = find(data, "meta", full=True)
    _, pitm_body, _ = find(data, "pitm", meta_body, meta_end, full=True)
    primary = struct.unpack(">H", data[pitm_body:pitm_body + 2])[0]
    iprp_start, iprp_body, iprp_end = find(data, "iprp", meta_body, meta_end)
    ipco_start, ipco_body, ipco_end = find(data, "ipco", iprp_body, iprp_end)
    ipma_start, ipma_body, ipma_end = find(data, "ipma", iprp_body, iprp_end, full=True)
    count = len(list(boxes(data, ipco_body, ipco_end)))
    assert data[ipma_body - 4] == 0 and data[ipma_body - 1] & 1 == 0  # 1-byte associations
    ipma = bytearray(data[ipma_start:ipma_end])
    at = ipma_body - ipma_start + 4
    for _ in range(struct.unpack(">I", data[ipma_body:ipma_body + 4])[0]):
        item, associations = struct.unpack(">HB", ipma[at:at + 3])
        if item == primary:
            added = bytes(0x80 | (count + 1 + i) for i in range(len(properties)))
            ipma[at + 2] = associations + len(properties)
            ipma[at + 3 + associations:at + 3 + associations] = added
            break
        at += 3 + associations
    struct.pack_into(">I", ipma, 0, len(ipma))
    ipco = bytearray(data[ipco_start:ipco_end]) + b"".join(properties)
    struct.pack_into(">I", ipco, 0, len(ipco))
    iprp = bytearray(data[iprp_start:ipco_start]) + ipco + data[ipco_end:ipma_start] + ipma + \
        data[ipma_end:iprp_end]
    struct.pack_into(">I", iprp, 0, len(iprp))
    grown = len(iprp) - (iprp_end - iprp_start)
    meta = bytearray(data[meta_start:iprp_start]) + iprp + data[iprp_end:meta_end]
    struct.pack_into(">I", meta, 0, len(meta))
    # The coded data sits after the meta box: its file offsets (iloc's construction 0) move.
    iloc_start, iloc_body, iloc_end = find(meta, "iloc", meta_body - meta_start, len(meta), full=True)
    sizes = meta[iloc_body] << 8 | meta[iloc_body + 1]
    version = meta[iloc_body - 4]
    offset_size, base_size = sizes >> 12, (sizes >> 4) & 15
    index_size = sizes & 15 if version in (1, 2) else 0
    length_size = (sizes >> 8) & 15
    at = iloc_body + 2
    count = struct.unpack(">H", meta[at:at + 2])[0]
    at += 2
    for _ in range(count):
        at += 2
        method = 0
        if version in (1, 2):
            method = struct.unpack(">H", meta[at:at + 2])[0] & 15
            at += 2
        at += 2
        if method == 0 and base_size:
            value = int.from_bytes(meta[at:at + base_size], "big") + grown
            meta[at:at + base_size] = value.to_bytes(base_size, "big")
        at += base_size
        extents = struct.unpack(">H", meta[at:at + 2])[0]
        at += 2
        for _ in range(extents):
            at += index_size
            if method == 0 and not base_size:
                value = int.from_bytes(meta[at:at + offset_size], "big") + grown
                meta[at:at + offset_size] = value.to_bytes(offset_size, "big")
            at += offset_size + length_size
    return bytes(data[:meta_start] + meta + data[meta_end:])


def grid_photo(picture, out, tile_side=512, thumb_width=256):
    """The picture as a phone stores it: tiles of tile_side, cropped to its sides, and a
    thumbnail."""
    size = subprocess.run(["identify", "-format", "%w %h", picture], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    columns, rows = -(-width // tile_side), -(-height // tile_side)
    with tempfile.TemporaryDirectory() as work:
        tiles = []
        for row in range(rows):
            for column in range(columns):
                tile = os.path.join(work, "tile%d-%d" % (row, column))
                run("convert", picture, "-crop", "%dx%d+%d+%d" % (
                    tile_side, tile_side, tile_side * column, tile_side * row), "+repage",
                    "-background", "black", "-extent", "%dx%d" % (tile_side, tile_side),
                    tile + ".png")
                run("heif-enc", "-q", "80", "-o", tile + ".heic", tile + ".png")
                tiles.append(single_tile(tile + ".heic"))
        thumb = os.path.join(work, "thumb")
        # heif-enc writes sides that are not a multiple of 64 as a cropped grid of one tile.
        thumb_height = max(64, (height * thumb_width // width + 32) // 64 * 64)
        run("convert", picture, "-resize", "%dx%d!" % (thumb_width, thumb_height),
            thumb + ".png")
        run("heif-enc", "-q", "80", "-o", thumb + ".heic", thumb + ".png")
        hvcc, data = single_tile(thumb + ".heic")
        open(out, "wb").write(assemble_grid(tiles, columns, rows, tile_side, width, height,
                                            (hvcc, data, thumb_width, thumb_height)))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--grid":
        return grid_photo(sys.argv[2], sys.argv[3])
    os.chdir(HERE)
    with tempfile.TemporaryDirectory() as work:
        def tmp(name):
            return os.path.join(work, name)
        # 47 x 33: odd sides, coded with a crop (heif-enc wraps it in a one-tile grid).
        run("convert", "-size", "47x33", "plasma:fractal", "-seed", "7", "-depth", "8",
            tmp("photo.png"))
        run("convert", "-size", "47x33", "gradient:white-black", "-colorspace", "Gray",
            "-depth", "8", tmp("grey.png"))
        run("convert", "-size", "47x33", "plasma:fractal", "-alpha", "set", "-channel", "A",
            "-fx", "i/w", "+channel", "-depth", "8", tmp("alpha.png"))
        run("convert", "-size", "47x33", "plasma:fractal", "-seed", "9", "-depth", "16",
            tmp("deep.png"))
        for name in ("photo", "grey", "alpha"):
            run("heif-enc", "-q", "90", "-o", name + ".heic", tmp(name + ".png"))
            run("heif-enc", "-A", "-q", "90", "-o", name + ".avif", tmp(name + ".png"))
        run("heif-enc", "-b", "10", "-o", "deep10.heic", tmp("deep.png"))
        # NOTE: aom 3.6 stops on an assertion for 10-bit AVIF; 12-bit it writes.
        run("heif-enc", "-A", "-b", "12", "-o", "deep12.avif", tmp("deep.png"))
        # A picture with a 16 x 12 thumbnail for the preview.
        run("convert", "-size", "64x48", "plasma:fractal", "-depth", "8", tmp("thumbed.png"))
        run("heif-enc", "-q", "90", "-t", "16", "-o", "thumbed.heic", tmp("thumbed.png"))
        # The photo tagged with colord's SwappedRedAndGreen profile (assigned, not converted):
        # heif-enc keeps it in a colr box, and a reader that applies it swaps red and green.
        run("convert", tmp("photo.png"), "-set", "colorspace", "sRGB", "-profile",
            "/usr/share/color/icc/colord/SwappedRedAndGreen.icc", tmp("swapped.png"))
        run("heif-enc", "-q", "90", "-o", "swapped.heic", tmp("swapped.png"))
        # A phone's photo: an EXIF orientation 6 inside, and the picture turned by irot (a
        # quarter turn clockwise: 270 degrees anticlockwise) and then mirrored by imir.
        run("convert", tmp("photo.png"), "-quality", "95", tmp("exif.jpg"))
        run("exiftool", "-q", "-overwrite_original", "-Orientation=6", "-n", tmp("exif.jpg"))
        run("heif-enc", "-q", "90", "-o", "exif6.heic", tmp("exif.jpg"))
        plain = open("exif6.heic", "rb").read()
        turned = with_transforms(plain, [box("irot", b"\x03"), box("imir", b"\x01")])
        open("turned.heic", "wb").write(turned)
        # A 2 x 2 grid of 64 x 64 tiles, 120 x 100 of it shown.
        run("convert", "-size", "128x128", "plasma:fractal", "-depth", "8", tmp("whole.png"))
        tiles = []
        for row in range(2):
            for column in range(2):
                tile = tmp("tile%d%d" % (row, column))
                run("convert", tmp("whole.png"), "-crop",
                    "64x64+%d+%d" % (64 * column, 64 * row), "+repage", tile + ".png")
                run("heif-enc", "-q", "90", "-o", tile + ".heic", tile + ".png")
                tiles.append(single_tile(tile + ".heic"))
        open("grid.heic", "wb").write(assemble_grid(tiles, 2, 2, 64, 120, 100))


if __name__ == "__main__":
    sys.exit(main())
