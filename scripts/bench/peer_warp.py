#!/usr/bin/python3
"""Peer of the resample_near row of the comparison table (scripts/bench/table.py): GDAL's
warper (gdalwarp -r near, through its Python binding) resampling the picture of a PNG
file through a turn of 30 degrees into an image sqrt(2) times larger on each side, the
work of image_transform_to in bench/raster_turn_bench.cpp:

- the picture is read once into a dataset in memory, its pixels placed by the turn
  (world x = cos a * column + sin a * row, world y = -sin a * column + cos a * row, the
  forward step of the 2-D turn), as our side decodes the file once;
- each run warps it into a new dataset in memory over the bounding box of the turned
  picture, nearest neighbour, with the exact transformation at every pixel (error
  threshold 0, as our side computes every pixel's inverse; gdalwarp's default of 0.125
  interpolates it along the rows), on one thread;
- the picture has no nodata value, and the output starts at 0, as ours starts at its
  transparent black.

Times one warm-up run and then ITERATIONS runs and prints the median seconds of one run
on its last line. Run with Debian's python3 (GDAL).
"""
import math
import statistics
import sys
import time

from osgeo import gdal

ITERATIONS = 5
ANGLE = math.radians(30.0)


def main():
    gdal.UseExceptions()
    source = gdal.Translate("", sys.argv[1], format="MEM")
    width, height = source.RasterXSize, source.RasterYSize
    c, s = math.cos(ANGLE), math.sin(ANGLE)
    source.SetGeoTransform((0.0, c, s, 0.0, -s, c))
    corners = [(c * x + s * y, -s * x + c * y) for x, y in
               ((0, 0), (width, 0), (0, height), (width, height))]
    xs, ys = [p[0] for p in corners], [p[1] for p in corners]
    bounds = (min(xs), min(ys), max(xs), max(ys))
    out_w, out_h = int(width * math.sqrt(2.0)), int(height * math.sqrt(2.0))
    options = gdal.WarpOptions(format="MEM", outputBounds=bounds, width=out_w, height=out_h,
                               resampleAlg="near", errorThreshold=0.0, multithread=False)

    def warp():
        out = gdal.Warp("", source, options=options)
        assert out.RasterXSize == out_w and out.RasterYSize == out_h
        return out

    out = warp()
    del out
    times = []
    for _ in range(ITERATIONS):
        start = time.perf_counter()
        out = warp()
        times.append(time.perf_counter() - start)
        del out
    print("%.6f" % statistics.median(times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
