// Large inputs for the tests that drive the programs on a real X server, written at run
// time so that no large file is committed: an image whose pixels all differ from their
// neighbours (nothing a redraw pass may skip), as a binary PPM or as a PNG; an
// uncompressed TIFF of any picture, in strips of any height; an OziExplorer map that places such an image on a small area in the Alps (WGS 84,
// latitude and longitude); and a GPX track of many points over that area.
//
// The PNG holds its pixels in stored (uncompressed) Deflate blocks, one image row per
// IDAT chunk: the file is as long as its pixels, it is written at the speed of the disk,
// and the program that reads it has as many bytes to read as a PPM would give it.
#pragma once
#include <algorithm>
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

namespace detail {

inline void put_le(std::string* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(char((v >> (8 * i)) & 255));
}

// One directory entry of a little-endian TIFF: tag, type (3 short, 4 long), count, value
// or offset.
inline void tiff_entry(std::string* out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  put_le(out, tag, 2);
  put_le(out, type, 2);
  put_le(out, count, 4);
  put_le(out, value, type == 3 && count == 1 ? 2 : 4);
  if (type == 3 && count == 1) put_le(out, 0, 2);
}

}  // namespace detail

// An 8-bit RGB TIFF, uncompressed, chunky, in strips of `rows_per_strip` rows (0: one
// strip for the whole picture, as PIL writes one); pixel (x, y) is colour(x, y) as
// 0xRRGGBB. The path, or "" when it could not be written.
template <class Colour>
std::string write_tiff(const std::string& path, int width, int height, int rows_per_strip, Colour colour) {
  const uint32_t per_strip = uint32_t(rows_per_strip > 0 ? rows_per_strip : height);
  const uint32_t strips = (uint32_t(height) + per_strip - 1) / per_strip;
  const uint32_t row_bytes = uint32_t(width) * 3;
  constexpr uint32_t kEntries = 10;
  const uint32_t bits_at = 8 + 2 + kEntries * 12 + 4;
  const uint32_t offsets_at = bits_at + 6;
  const uint32_t counts_at = offsets_at + 4 * strips;
  const uint32_t data_at = counts_at + 4 * strips;
  std::string head = "II*";
  head.push_back('\0');
  detail::put_le(&head, 8, 4);
  detail::put_le(&head, kEntries, 2);
  detail::tiff_entry(&head, 256, 4, 1, uint32_t(width));
  detail::tiff_entry(&head, 257, 4, 1, uint32_t(height));
  detail::tiff_entry(&head, 258, 3, 3, bits_at);  // 8, 8, 8
  detail::tiff_entry(&head, 259, 3, 1, 1);        // no compression
  detail::tiff_entry(&head, 262, 3, 1, 2);        // RGB
  detail::tiff_entry(&head, 273, 4, strips, strips == 1 ? data_at : offsets_at);
  detail::tiff_entry(&head, 277, 3, 1, 3);
  detail::tiff_entry(&head, 278, 4, 1, per_strip);
  detail::tiff_entry(&head, 279, 4, strips, strips == 1 ? row_bytes * uint32_t(height) : counts_at);
  detail::tiff_entry(&head, 284, 3, 1, 1);  // chunky
  detail::put_le(&head, 0, 4);              // no next directory
  for (int i = 0; i < 3; ++i) detail::put_le(&head, 8, 2);
  for (uint32_t k = 0; k < strips; ++k) detail::put_le(&head, data_at + k * per_strip * row_bytes, 4);
  for (uint32_t k = 0; k < strips; ++k) {
    const uint32_t rows = std::min(per_strip, uint32_t(height) - k * per_strip);
    detail::put_le(&head, rows * row_bytes, 4);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite(head.data(), 1, head.size(), f);
  std::vector<unsigned char> row(row_bytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      row[size_t(x) * 3] = static_cast<unsigned char>(c >> 16);
      row[size_t(x) * 3 + 1] = static_cast<unsigned char>(c >> 8);
      row[size_t(x) * 3 + 2] = static_cast<unsigned char>(c);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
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
