#!/usr/bin/python3
"""Peer of the quarter_turn row of the comparison table (scripts/bench/table.py): PIL's
transpose(ROTATE_90), a quarter turn counter-clockwise, of the picture of a PNG file,
decoded once before timing (our side, bench/raster_turn_bench.cpp, decodes the same file
once too). Times one warm-up run and then ITERATIONS runs in this process and prints the
median seconds of one run on its last line; each turned picture is released outside the
timing. Run with Debian's python3 (PIL).
"""
import statistics
import sys
import time

from PIL import Image

ITERATIONS = 7


def main():
    Image.MAX_IMAGE_PIXELS = None
    picture = Image.open(sys.argv[1])
    picture.load()
    turned = picture.transpose(Image.Transpose.ROTATE_90)
    assert turned.size == (picture.size[1], picture.size[0])
    del turned
    times = []
    for _ in range(ITERATIONS):
        start = time.perf_counter()
        turned = picture.transpose(Image.Transpose.ROTATE_90)
        times.append(time.perf_counter() - start)
        del turned
    print("%.6f" % statistics.median(times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
