#!/usr/bin/python3
"""Checks the picture a headless run of the map program left (TARMELO_PICTURE) for the
comparison table (scripts/bench/table.py), so that a run that drew nothing, or drew
part of the map black, cannot pass as a time. Prints "ok", or what is wrong, on one line
(the exit code is 0 either way: only the printed line says).

The checks, cheap on a 1024 x 768 frame:
- black: pixels whose channels are all at most BLACK. The frame's own black (menu and
  title text, icons, scroll arrows) never runs over more than about 15 pixels of a row,
  and stays far below SHARE of the frame; the input pictures of the rows that use this
  check (scripts/bench/outside_degrees.py) have no channel below 40. A run of RUN black
  pixels along a row, or a black share above SHARE, is a broken picture.
- drawn: the picture has at least COLOURS distinct colours (the frame alone, with a flat
  raster in it, shows a few hundred; the input picture's noise gives it tens of
  thousands even reduced to the window).

Usage: picture_check.py FRAME.png. Run with Debian's python3 (PIL, numpy).
"""
import sys

import numpy
from PIL import Image

BLACK = 24
RUN = 32
SHARE = 0.01
COLOURS = 10000


def longest_run(black):
    """(length, row) of the longest run of True along a row of a 2-D boolean array."""
    best, where = 0, -1
    for y, row in enumerate(black):
        if not row.any():
            continue
        # Run lengths from the edges of the runs: starts and ends of each run of True.
        edges = numpy.diff(numpy.concatenate(([0], row.astype(numpy.int8), [0])))
        starts, ends = numpy.flatnonzero(edges == 1), numpy.flatnonzero(edges == -1)
        length = int((ends - starts).max())
        if length > best:
            best, where = length, y
    return best, where


def verdict(path):
    try:
        rgb = numpy.asarray(Image.open(path).convert("RGB")).astype(numpy.int32)
    except (OSError, ValueError) as e:
        return "no picture (%s)" % e
    height, width = rgb.shape[:2]
    black = rgb.max(axis=2) <= BLACK
    count = int(black.sum())
    run, row = longest_run(black)
    if run >= RUN or count > SHARE * width * height:
        return ("black: %d pixels (%.1f %% of the %dx%d frame), %d in a row at line %d"
                % (count, 100.0 * count / (width * height), width, height, run, row))
    colours = len(numpy.unique((rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]))
    if colours < COLOURS:
        return "not drawn: %d colours in the frame" % colours
    return "ok"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: picture_check.py FRAME.png")
    print(verdict(sys.argv[1]))
