#!/usr/bin/env python3
"""Reads regions of a screenshot for the end-to-end tests.

  pixels.py mean FILE X Y W H [EXPR]   mean colour of the region: "r g b";
                                       with EXPR, fails unless EXPR holds for it
  pixels.py share FILE X Y W H EXPR [> or < LIMIT]
                                       share of its pixels for which EXPR holds;
                                       with a limit, fails unless above or below
  pixels.py blobs FILE X Y W H EXPR [REACH]
                                       groups of pixels for which EXPR holds,
                                       each pixel at most REACH (2) from another
                                       of its group, largest first, one a line:
                                       "count cx cy left top right bottom"
  pixels.py spots FILE X Y W H STEP EXPR
                                       centres "x y" of the 5 x 5 squares, STEP
                                       apart over the region, whose mean colour
                                       satisfies EXPR
  pixels.py lit FILE1 FILE2 X Y W H    groups, as blobs gives them, of the
                                       pixels much brighter in FILE2 than in
                                       FILE1 (a highlight doubles a colour)
  pixels.py diff FILE1 FILE2 X Y W H   mean absolute difference per channel

EXPR is a Python expression in r, g, b (0 to 255), such as "b > r + 80".
Coordinates are in pixels of the picture; ImageMagick decodes it."""
import signal
import subprocess
import sys


def region(path, x, y, w, h):
    raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                         check=True, stdout=subprocess.PIPE).stdout
    # P6 header: magic, width, height, maximum, each followed by one space.
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, raw[pos:pos + 3 * width * height]


def predicate(expr):
    code = compile(expr, "EXPR", "eval")
    return lambda r, g, b: eval(code, {}, {"r": r, "g": g, "b": b})


def mean(path, x, y, w, h):
    width, height, data = region(path, x, y, w, h)
    n = max(width * height, 1)
    return [sum(data[c::3]) / n for c in range(3)]


def frac(path, x, y, w, h, expr):
    width, height, data = region(path, x, y, w, h)
    test = predicate(expr)
    hits = sum(1 for i in range(0, len(data), 3) if test(data[i], data[i + 1], data[i + 2]))
    return hits / max(width * height, 1)


def group(points, x, y, reach):
    # Points at most reach apart (in x and in y) belong to one group.
    grid = {}
    for p in points:
        grid.setdefault((p[0] // reach, p[1] // reach), []).append(p)
    seen, found = set(), []
    for p in points:
        if p in seen:
            continue
        seen.add(p)
        stack, members = [p], []
        while stack:
            q = stack.pop()
            members.append(q)
            gx, gy = q[0] // reach, q[1] // reach
            for cx in (gx - 1, gx, gx + 1):
                for cy in (gy - 1, gy, gy + 1):
                    for o in grid.get((cx, cy), ()):
                        if o not in seen and abs(o[0] - q[0]) <= reach and abs(o[1] - q[1]) <= reach:
                            seen.add(o)
                            stack.append(o)
        xs = [m[0] for m in members]
        ys = [m[1] for m in members]
        found.append((len(members), sum(xs) / len(xs) + x, sum(ys) / len(ys) + y,
                      min(xs) + x, min(ys) + y, max(xs) + x, max(ys) + y))
    found.sort(key=lambda blob: -blob[0])
    return found


def blobs(path, x, y, w, h, expr, reach=2):
    width, height, data = region(path, x, y, w, h)
    test = predicate(expr)
    points = [(i % width, i // width) for i in range(width * height)
              if test(data[3 * i], data[3 * i + 1], data[3 * i + 2])]
    return group(points, x, y, reach)


def lit(path1, path2, x, y, w, h):
    width, height, a = region(path1, x, y, w, h)
    _, _, b = region(path2, x, y, w, h)
    points = []
    for i in range(min(len(a), len(b)) // 3):
        before = a[3 * i] + a[3 * i + 1] + a[3 * i + 2]
        after = b[3 * i] + b[3 * i + 1] + b[3 * i + 2]
        if after > before + 90 and b[3 * i + 1] > 150:
            points.append((i % width, i // width))
    return group(points, x, y, 2)


def spots(path, x, y, w, h, step, expr):
    width, height, data = region(path, x, y, w, h)
    code = compile(expr, "EXPR", "eval")
    found = []
    for cy in range(2, height - 2, step):
        for cx in range(2, width - 2, step):
            sums = [0, 0, 0]
            for py in range(cy - 2, cy + 3):
                for px in range(cx - 2, cx + 3):
                    i = 3 * (py * width + px)
                    for c in range(3):
                        sums[c] += data[i + c]
            r, g, b = (s / 25 for s in sums)
            if eval(code, {}, {"r": r, "g": g, "b": b}):
                found.append((cx + x, cy + y))
    return found


def diff(path1, path2, x, y, w, h):
    _, _, a = region(path1, x, y, w, h)
    _, _, b = region(path2, x, y, w, h)
    n = min(len(a), len(b))
    return sum(abs(a[i] - b[i]) for i in range(n)) / max(n, 1)


def main(argv):
    # A reader that stops early (head) is no error.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    what = argv[1]
    if what == "lit":
        for blob in lit(argv[2], argv[3], *map(int, argv[4:8])):
            print(" ".join(str(int(v)) for v in blob))
        return 0
    if what == "diff":
        print(f"{diff(argv[2], argv[3], *map(int, argv[4:8])):.2f}")
        return 0
    path, box = argv[2], [int(v) for v in argv[3:7]]
    if what == "mean":
        r, g, b = (int(v) for v in mean(path, *box))
        print(r, g, b)
        return 0 if len(argv) < 8 or eval(argv[7], {}, {"r": r, "g": g, "b": b}) else 1
    if what == "share":
        share = frac(path, *box, argv[7])
        print(f"{share:.4f}")
        if len(argv) < 10:
            return 0
        limit = float(argv[9])
        return 0 if (share > limit if argv[8] == ">" else share < limit) else 1
    if what == "spots":
        for spot in spots(path, *box, int(argv[7]), argv[8]):
            print(*spot)
        return 0
    if what == "blobs":
        reach = int(argv[8]) if len(argv) > 8 else 2
        for blob in blobs(path, *box, argv[7], reach):
            print(" ".join(str(int(v)) for v in blob))
        return 0
    sys.exit(f"unknown request {what}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
