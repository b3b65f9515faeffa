#!/usr/bin/python3
"""Inputs of the resample_budget row of the comparison table (scripts/bench/table.py): a
picture in degrees larger than the map program's memory budget once resampled into UTM,
and a small raster in UTM 32N that makes the map's system UTM. Both are written by GDAL.

- picture(path, width, height): an RGB GeoTIFF in geographic WGS 84 (EPSG:4326), written
  directly in degrees (a geotransform, north up, square pixels of SPAN / width degrees)
  from WEST, NORTH: 16000 x 12000 pixels cover 8..10 E, 45..46.5 N, inside UTM zone 32N
  (6..12 E). LZW, tiled 256 x 256, no nodata value. The pattern is ramps, diagonal bands
  and a little noise (compresses as a scanned map does, not as a flat colour), and no
  pixel is darker than FLOOR in any channel: black on the map's picture can only come
  from a fault (or from what lies outside the footprint, which the check leaves out).
- utm_raster(path): 200 x 200 pixels of 50 m in UTM 32N (EPSG:32632), one colour
  (UTM_COLOUR), near the middle of the picture's footprint (so the view fitted to both
  files is the picture's). Uncompressed.

Usable as a script too: outside_degrees.py PICTURE.tif UTM.tif [WIDTH HEIGHT].
Run with Debian's python3 (GDAL, numpy).
"""
import os
import sys

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()

WEST, NORTH = 8.0, 46.5     # degrees: the picture's upper left corner
SPAN = 2.0                  # degrees of longitude the picture covers (square pixels)
FLOOR = 40                  # the darkest channel value of the picture
STRIP = 512                 # rows written at a time (a few tens of MB in hand)
UTM_COLOUR = (60, 170, 230)
UTM_ORIGIN = (500000.0, 5075000.0)  # metres: the UTM raster's upper left corner (9 E, 45.8 N)
UTM_PIXEL, UTM_SIZE = 50.0, 200


def srs(epsg):
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def strip_pixels(top, rows, width, rng):
    """Rows top .. top+rows-1 of the pattern, as three planes of bytes."""
    y, x = numpy.mgrid[top:top + rows, 0:width].astype(numpy.int32)
    noise = rng.integers(0, 12, size=(rows, width), dtype=numpy.int32)
    span = 256 - FLOOR
    planes = (
        (x // 37 + y // 71 + noise) % span,
        ((x + 2 * y) // 97 + (x // 500) * 13 + noise) % span,
        (y // 45 - x // 120 + 7 * ((x // 800 + y // 800) % 5) + noise) % span,
    )
    return [(FLOOR + p).astype(numpy.uint8) for p in planes]


def picture(path, width=16000, height=12000):
    ds = gdal.GetDriverByName("GTiff").Create(
        path, width, height, 3, gdal.GDT_Byte,
        ["COMPRESS=LZW", "TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER"])
    ds.SetProjection(srs(4326).ExportToWkt())
    step = SPAN / width
    ds.SetGeoTransform((WEST, step, 0.0, NORTH, 0.0, -step))
    rng = numpy.random.default_rng(32632)
    for top in range(0, height, STRIP):
        rows = min(STRIP, height - top)
        for band, plane in enumerate(strip_pixels(top, rows, width, rng)):
            ds.GetRasterBand(band + 1).WriteArray(plane, 0, top)
    ds = None


def utm_raster(path):
    ds = gdal.GetDriverByName("GTiff").Create(path, UTM_SIZE, UTM_SIZE, 3, gdal.GDT_Byte)
    ds.SetProjection(srs(32632).ExportToWkt())
    ds.SetGeoTransform((UTM_ORIGIN[0], UTM_PIXEL, 0.0, UTM_ORIGIN[1], 0.0, -UTM_PIXEL))
    for band, value in enumerate(UTM_COLOUR):
        ds.GetRasterBand(band + 1).Fill(value)
    ds = None


if __name__ == "__main__":
    if len(sys.argv) not in (3, 5):
        sys.exit("usage: outside_degrees.py PICTURE.tif UTM.tif [WIDTH HEIGHT]")
    size = [int(v) for v in sys.argv[3:5]] or [16000, 12000]
    for p in sys.argv[1:3]:
        if os.path.exists(p):
            os.remove(p)
    picture(sys.argv[1], *size)
    utm_raster(sys.argv[2])
