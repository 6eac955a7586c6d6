#!/usr/bin/env python3
# Looks for hairline seams in screenshots: a one-pixel column (or row) that
# differs from both its neighbours, while those two agree with each other,
# down a long unbroken run. That is how a gap or a double-drawn edge between
# two ground tiles shows; a real edge in a picture differs from one side
# only. Reads 8-bit RGB/RGBA PNGs with the standard library alone.
#   usage: scripts/find-seams.py [--run N] [--diff D] [--rows] FILE.png...
# Prints one line per seam found ("FILE col X rows A-B") and exits 1 if any.
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB/RGBA, not interlaced")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        at = y * (stride + 1)
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp : x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def dist(p, q):
    return max(abs(p[0] - q[0]), abs(p[1] - q[1]), abs(p[2] - q[2]))


def seams(w, h, at, run, diff):
    """Columns x (of `at(x, y)`) that stand out from both sides for `run`
    rows or more in a row: yields (x, first_row, last_row)."""
    for x in range(1, w - 1):
        start = None
        for y in range(h + 1):
            odd = False
            if y < h:
                l, m, r = at(x - 1, y), at(x, y), at(x + 1, y)
                odd = dist(l, r) <= diff // 2 and dist(m, l) > diff and dist(m, r) > diff
            if odd and start is None:
                start = y
            elif not odd and start is not None:
                if y - start >= run:
                    yield x, start, y - 1
                start = None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", type=int, default=40, help="rows a seam must run unbroken")
    ap.add_argument("--diff", type=int, default=6, help="least channel difference that counts")
    ap.add_argument("--rows", action="store_true", help="look for horizontal seams too")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    found = 0
    for path in a.files:
        w, h, px = read_png(path)
        for x, y0, y1 in seams(w, h, lambda x, y: px[y][x], a.run, a.diff):
            print(f"{path} col {x} rows {y0}-{y1}")
            found += 1
        if a.rows:
            for y, x0, x1 in seams(h, w, lambda y, x: px[y][x], a.run, a.diff):
                print(f"{path} row {y} cols {x0}-{x1}")
                found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
