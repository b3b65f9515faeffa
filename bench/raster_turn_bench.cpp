// Quarter turns and resampling of a decoded photo-sized picture.
//
// Figures guarded (Release), in milliseconds per operation, on a picture decoded once
// before timing from the PNG file named on the command line (the table of `make bench`
// passes build/bench-data/rgb4000x3000.png; without one, a 4000 x 3000 RGB picture of
// smooth ramps is made in memory):
//   RasterTurn/anticlockwise - image_rotate direction 1 (F7 in the image viewer, EXIF
//                       orientation 8). Target: at least as fast as PIL's
//                       transpose(ROTATE_90) of the same picture, decoded (the
//                       quarter_turn row of `make bench`).
//   RasterTurn/clockwise - image_rotate direction 2 (F8, orientation 6).
//   RasterResample/rotation30 - image_transform_to through a 2-D turn of 30 degrees,
//                       nearest neighbour, into the 5656 x 4242 output it makes. Compared
//                       with gdalwarp -r near of the same picture through the same
//                       turn into the same output size (the resample_near row).
//
// The new image is freed with the timing paused: freeing it is not part of the turn,
// nor, on the peer's side, of the transpose.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/config.h"
#include "core/core_classes.h"
#include "core/error.h"
#include "core/file_ops.h"
#include "core/line_store.h"
#include "core/object.h"
#include "geodesy/xform.h"
#include "map/bitmap_record.h"
#include "map/file_object.h"
#include "raster/image_load.h"
#include "raster/png_read.h"
#include "raster/raster_ops.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::string g_input;  // the PNG named on the command line, or empty

// The picture of smooth ramps with a little noise, made in memory.
bitmap_t* made_picture() {
  bitmap_t* image = nullptr;
  obj_new_registered(CLS_BITMAP, &image);
  set_graylevel_lut(image);
  image->gamma = -1.0;
  if (alloc_bitmap(image, kWidth, kHeight, 3, 2) != 0) return image;
  uint32_t noise = 2463534242u;
  for (int y = 0; y < kHeight; ++y)
    for (int p = 0; p < 3; ++p) {
      uint8_t* line = get_img_line_adr(image, y, p);
      for (int x = 0; line && x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        const int n = int(noise >> 29);
        const int v = p == 0 ? x / 40 + y / 80 : p == 1 ? (x + y) / 63 : 200 - y / 50;
        line[x] = uint8_t(v + n);
      }
    }
  return image;
}

// The picture of the PNG file, every line decoded.
bitmap_t* decoded_picture(const std::string& path) {
  obj_t* file = get_file_ops().open(nullptr, path.c_str());
  if (!file) return nullptr;
  bitmap_t* image = nullptr;
  obj_new_registered(CLS_BITMAP, &image);
  image->file = file;
  image->format = kDecoderPng;
  image->gamma = -1.0;
  set_graylevel_lut(image);
  if (png_read(image) != 0) free_obj(&image);
  return image;
}

struct setting {
  std::string swap = "/tmp/tm_turn_bench_" + std::to_string(getpid());
  bitmap_t* picture = nullptr;
  setting() {
    obj_store_init();
    obj_register_core_classes();
    line_store_register();
    xform_register_classes();
    config_temp_dir_set(swap.c_str(), "s_");
    bitmap_module_init();
    fileobj_types_register();
    picture = g_input.empty() ? made_picture() : decoded_picture(g_input);
    if (picture)
      for (int y = 0; y < picture->height; ++y) image_line(picture, y, 0);
  }
  ~setting() {
    std::error_code ec;
    std::filesystem::remove_all(swap, ec);
  }
};

setting& the_setting() {
  static setting s;
  return s;
}

void turn(benchmark::State& state, int direction) {
  bitmap_t* picture = the_setting().picture;
  if (!picture || get_gblerr() != 0) {
    state.SkipWithError("the picture could not be made");
    return;
  }
  for (auto _ : state) {
    bitmap_t* turned = image_rotate(picture, direction, nullptr);
    state.PauseTiming();
    if (!turned || turned->width != picture->height) state.SkipWithError("the turn failed");
    free_obj(&turned);
    state.ResumeTiming();
  }
}

void BM_TurnAnticlockwise(benchmark::State& state) { turn(state, 1); }
void BM_TurnClockwise(benchmark::State& state) { turn(state, 2); }
BENCHMARK(BM_TurnAnticlockwise)
    ->Name("RasterTurn/anticlockwise")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnClockwise)
    ->Name("RasterTurn/clockwise")
    ->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
  bitmap_t* picture = the_setting().picture;
  xform_linear2d_t* rotation = nullptr;
  xform_make_rotation(30.0 * M_PI / 180.0, &rotation);
  if (!picture || !rotation) {
    state.SkipWithError("the picture or the turn could not be made");
    return;
  }
  for (auto _ : state) {
    bitmap_t* out = image_transform_to(picture, rotation, XK_LINEAR2D, nullptr);
    state.PauseTiming();
    if (!out) state.SkipWithError("the resampling failed");
    free_obj(&out);
    state.ResumeTiming();
  }
  free_obj(&rotation);
}
BENCHMARK(BM_Resample)
    ->Name("RasterResample/rotation30")
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Google Benchmark's own options, then at most one PNG file.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fputs("usage: bench_raster_turn_bench [benchmark options] [FILE.png]\n", stderr);
    return 2;
  }
  if (argc == 2) g_input = std::filesystem::absolute(argv[1]).string();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
