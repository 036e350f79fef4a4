#!/usr/bin/env python3
"""What grid cells show in a screen grab, for the Wine smoke test, which
cannot ask the program: a cell's ink (its pixels far from the cell's own
background, whatever the row's highlight) trimmed to its extent.

  cell_text.py ink IMAGE NAME:X,Y,W,H...
      prints "NAME MASK" for each cell: MASK is "-" for a blank cell, else
      "WxH:" and the ink's rows in hex; the same picture gives the same MASK.
  cell_text.py which MASK NAME=MASK...
      prints the NAME whose glyphs MASK is most like (overlap of the ink over
      their union, at the best shift of a pixel or two), then each score;
      exits 1 when none is like it (no score of 0.6 or more).

Reads the image through ImageMagick (convert ... ppm:-).
"""
import subprocess
import sys


def read_ppm(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6 width height maxval, with comments skipped
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"cell_text.py: {path}: not an 8-bit picture")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, pixels


def ink(picture, x, y, w, h):
    width, height, pixels = picture
    if x < 0 or y < 0 or x + w > width or y + h > height:
        sys.exit(f"cell_text.py: the cell {x},{y},{w},{h} is not inside the {width}x{height} picture")
    rows = [[tuple(pixels[3 * ((y + j) * width + x + i):3 * ((y + j) * width + x + i) + 3]) for i in range(w)]
            for j in range(h)]
    counts = {}
    for row in rows:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    # Text is far from its background in some channel; grid lines and the
    # faint edge of a glyph are not.
    mask = [[max(abs(a - b) for a, b in zip(p, background)) > 96 for p in row] for row in rows]
    ys = [j for j, row in enumerate(mask) if any(row)]
    if not ys:
        return "-"
    xs = [i for i in range(w) if any(row[i] for row in mask)]
    trimmed = [row[xs[0]:xs[-1] + 1] for row in mask[ys[0]:ys[-1] + 1]]
    bits = ["%x" % int("".join("1" if b else "0" for b in row), 2) for row in trimmed]
    return f"{len(trimmed[0])}x{len(trimmed)}:" + ",".join(bits)


def unpack(mask):
    size, bits = mask.split(":")
    w, h = (int(n) for n in size.split("x"))
    return [[(int(row, 16) >> (w - 1 - i)) & 1 == 1 for i in range(w)] for row in bits.split(",")[:h]]


def likeness(a, b):
    if a == "-" or b == "-":
        return 1.0 if a == b else 0.0
    ma, mb = unpack(a), unpack(b)
    cells_a = {(i, j) for j, row in enumerate(ma) for i, v in enumerate(row) if v}
    cells_b = {(i, j) for j, row in enumerate(mb) for i, v in enumerate(row) if v}
    best = 0.0
    for dx in (-2, -1, 0, 1, 2):
        for dy in (-2, -1, 0, 1, 2):
            moved = {(i + dx, j + dy) for i, j in cells_a}
            best = max(best, len(moved & cells_b) / len(moved | cells_b))
    return best


def main(argv):
    if len(argv) >= 3 and argv[1] == "ink":
        picture = read_ppm(argv[2])
        for cell in argv[3:]:
            name, rect = cell.split(":")
            x, y, w, h = (int(n) for n in rect.split(","))
            print(name, ink(picture, x, y, w, h))
        return 0
    if len(argv) >= 4 and argv[1] == "which":
        scores = [(likeness(argv[2], ref.split("=", 1)[1]), ref.split("=", 1)[0]) for ref in argv[3:]]
        scores.sort(reverse=True)
        print(scores[0][1], " ".join(f"{name}={score:.2f}" for score, name in scores))
        return 0 if scores[0][0] >= 0.6 else 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
