// The CCITT Group 4 (two-dimensional, T.6) decoder of TIFF strips and tiles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes `rows` rows of `width` pixels from one strip or tile of Group 4 data into
// `out` (rows x width bytes, one per pixel: 0 white, 1 black). Bits are read most
// significant first for fill order 1, least significant first otherwise. Each row is
// coded against the one before (an all-white row above the first). Returns 0, or 14 for
// bad data (an unknown code, a negative or overlong run); rows not reached stay white.
int tiff_g4_decode(const uint8_t* data, size_t size, int width, int rows, int fill_order,
                   uint8_t* out);

// The coded bytes of one strip, handed to the decoder as it reads them: bytes
// [data, data + size) are at hand, and `more` (may be null) replaces them with the
// strip's next ones (false at its end). `total` is the strip's byte count: bits past it
// read as zeros, and a code that ends past it is bad data.
struct tiff_g4_input {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint64_t total = 0;
  bool (*more)(void* context, const uint8_t** data, size_t* size) = nullptr;
  void* context = nullptr;
};

// The same decoding a row at a time, so that no buffer of the strip's pixels is made:
// next_row writes the next row (`width` bytes, 0 white, 1 black) and returns 0, or 14
// when its data is bad (the row is then white, and so is every row after it, each
// answering 14 again). Rows after the end of the facsimile block are white.
class tiff_g4_rows {
 public:
  tiff_g4_rows(const tiff_g4_input& input, int width, int fill_order);
  ~tiff_g4_rows();
  tiff_g4_rows(const tiff_g4_rows&) = delete;
  tiff_g4_rows& operator=(const tiff_g4_rows&) = delete;
  int next_row(uint8_t* row);

 private:
  struct state;
  std::unique_ptr<state> state_;
};
