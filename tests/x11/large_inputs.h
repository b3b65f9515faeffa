// Large inputs for the tests that drive the programs on a real X server, written at run
// time so that no large file is committed: an image whose pixels all differ from their
// neighbours (nothing a redraw pass may skip), as a binary PPM or as a PNG; an
// OziExplorer map that places such an image on a small area in the Alps (WGS 84,
// latitude and longitude); and a GPX track of many points over that area.
//
// The PNG holds its pixels in stored (uncompressed) Deflate blocks, one image row per
// IDAT chunk: the file is as long as its pixels, it is written at the speed of the disk,
// and the program that reads it has as many bytes to read as a PPM would give it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/checksum.h"
#include "tests/support/test_env.h"

namespace x11_test {

// One row of the pattern, RGB.
inline void pattern_row(int y, int width, std::vector<unsigned char>* row) {
  row->resize(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    (*row)[size_t(x) * 3] = static_cast<unsigned char>(x * 7 + y);
    (*row)[size_t(x) * 3 + 1] = static_cast<unsigned char>(y * 5);
    (*row)[size_t(x) * 3 + 2] = static_cast<unsigned char>(x ^ y);
  }
}

// The pattern as a binary PPM; the path, or "" when it could not be written.
inline std::string write_ppm(const std::string& path, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row;
  for (int y = 0; y < height; ++y) {
    pattern_row(y, width, &row);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0 ? path : std::string();
}

namespace detail {

inline void put_be32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 255));
}

inline void write_chunk(FILE* f, const char* type, const std::string& data) {
  std::string chunk;
  put_be32(&chunk, uint32_t(data.size()));
  chunk.append(type, 4);
  chunk += data;
  put_be32(&chunk, plat::crc32_update(plat::kCrc32Init, chunk.data() + 4, chunk.size() - 4));
  std::fwrite(chunk.data(), 1, chunk.size(), f);
}

}  // namespace detail

// The pattern as an 8-bit RGB PNG; the path, or "" when it could not be written.
inline std::string write_png(const std::string& path, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  std::string header;
  detail::put_be32(&header, uint32_t(width));
  detail::put_be32(&header, uint32_t(height));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, Deflate, filter 0, no interlace
  detail::write_chunk(f, "IHDR", header);
  uint32_t adler = plat::kAdler32Init;
  std::vector<unsigned char> row;
  for (int y = 0; y < height; ++y) {
    pattern_row(y, width, &row);
    row.insert(row.begin(), 0);  // filter "none"
    std::string data;
    if (y == 0) data.append("\x78\x01", 2);  // the zlib header
    const uint16_t len = uint16_t(row.size());
    data.push_back(y == height - 1 ? 1 : 0);  // a stored block, the last one at the end
    data.push_back(char(len & 255));
    data.push_back(char(len >> 8));
    data.push_back(char(~len & 255));
    data.push_back(char((~len >> 8) & 255));
    data.append(reinterpret_cast<const char*>(row.data()), row.size());
    adler = plat::adler32_update(adler, row.data(), row.size());
    if (y == height - 1) detail::put_be32(&data, adler);
    detail::write_chunk(f, "IDAT", data);
  }
  detail::write_chunk(f, "IEND", "");
  return std::fclose(f) == 0 ? path : std::string();
}

// An OziExplorer map of the image `image_name` (beside the map) of width x height
// pixels: its corners on 45.902-45.932 N, 6.845-6.885 E.
inline std::string write_ozi_map(const std::string& path, const std::string& image_name, int width,
                                 int height) {
  const int w = width, h = height;
  std::string text =
      "OziExplorer Map Data File Version 2.2\r\nLarge\r\n" + image_name +
      "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
      "Magnetic Variation,,,E\r\n"
      "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  const int px[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const char* lat[4] = {"55.9200", "55.9200", "54.1200", "54.1200"};
  const char* lon[4] = {"50.7000", "53.1000", "53.1000", "50.7000"};
  for (int i = 0; i < 4; ++i) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Point%02d,xy, %5d, %5d,in, deg,  45, %s,N,   6, %s,E, grid,   ,           ,"
                  "           ,N\r\n",
                  i + 1, px[i][0], px[i][1], lat[i], lon[i]);
    text += line;
  }
  text += "Projection Setup,,,,,,,,,,\r\nMM0,Yes\r\nMMPNUM,4\r\n";
  const char* ll[4] = {"6.845000,  45.932000", "6.885000,  45.932000", "6.885000,  45.902000",
                       "6.845000,  45.902000"};
  for (int i = 0; i < 4; ++i)
    text += "MMPXY," + std::to_string(i + 1) + "," + std::to_string(px[i][0]) + "," + std::to_string(px[i][1]) + "\r\n";
  for (int i = 0; i < 4; ++i) text += "MMPLL," + std::to_string(i + 1) + ",   " + ll[i] + "\r\n";
  text += "IWH,Map Image Width/Height," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
  return tm_test::write_file(path, text);
}

// A GPX track of `points` points zigzagging from west to east across the map's area.
inline std::string write_gpx_track(const std::string& path, int points) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fprintf(f,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"tests\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               "<trk><name>long</name><trkseg>\n");
  for (int i = 0; i < points; ++i) {
    const double t = double(i) / points;
    const double lat = 45.917 + 0.013 * std::sin(t * 40.0 * 3.14159265358979);
    const double lon = 6.846 + 0.038 * t;
    std::fprintf(f, "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d</ele></trkpt>\n", lat, lon, 1000 + i % 500);
  }
  std::fprintf(f, "</trkseg></trk></gpx>\n");
  return std::fclose(f) == 0 ? path : std::string();
}

}  // namespace x11_test
