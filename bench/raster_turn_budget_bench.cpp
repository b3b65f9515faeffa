// A quarter turn of a picture larger than the memory budget, beside the same turn with
// the default budget, in one run.
//
// Figure guarded (Release), for the turn_budget row of `make bench`: the time of
// image_rotate (counter-clockwise, F7 in the image viewer) of an 8000 x 6000 RGB TIFF
// (build/bench-data/rgb8000x6000.tif, strips of 64 rows, uncompressed) with the memory
// ceiling at 100 MB ("-maxmem 100"), from two views, against the same turn with the
// default ceiling (1500 MB), and the bytes the tight turns read back from swap
// (swap_read_bytes). The picture (144 MB) does not fit in the tight budget: its lines
// and the turned lines go to swap. Target: each tight turn within twice the default
// one's time, reading the picture back from swap a few times at most (before turns went
// through tiles it read it 572 times, 82 GB, in 32 s).
//
// Each turn starts as the image viewer's does: the process keeps its freed memory as the
// viewer sets it at start (keep_freed_memory), the page is loaded as the viewer loads it
// (lines decoded on demand, into a store that drops them under the budget) and the lines
// a view shows are read once, as showing it does; then only image_rotate is timed. The
// views: "1:1", the picture at its own size in a window of about 1000 pixels (its first
// 1000 lines), and "fitted", the whole picture fitted to the window (every line: about
// eight source lines a screen row). What a view leaves in memory sets the room the turn
// finds, and so the size of its tiles; a fitted view once made tiles too large for the
// line pool, mapped and faulted in one by one (four times the processor time of the
// 1:1 view). The tight turns run first, so that the default run's memory does not weigh
// on their budget.
//
// Output, one line per turn:
//   tight 1:1: S s, cpu C s, swap read B bytes, picture P bytes
//   tight fitted: S s, cpu C s, swap read B bytes, picture P bytes
//   default: S s, cpu C s, swap read B bytes, picture P bytes
// Exit status 0 when every turn made a picture of the turned size.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/config.h"
#include "core/core_classes.h"
#include "core/error.h"
#include "core/file_ops.h"
#include "core/line_store.h"
#include "core/obj_list.h"
#include "core/object.h"
#include "geodesy/xform.h"
#include "platform/sys/sysinfo.h"
#include "map/bitmap_record.h"
#include "map/file_object.h"
#include "raster/image_load.h"
#include "raster/raster_ops.h"
#include "raster/tiff_read.h"

namespace {

// What the image viewer keeps of its freed memory (sorbinel's start-up).
constexpr size_t kKeptFreedMemory = size_t(256) << 20;
// Lines a 1:1 view shows in a window of about 1000 pixels.
constexpr int kScreenLines = 1000;

// The swap folder of the line stores, removed when the run ends.
struct swap_folder {
  std::string path = "/tmp/tm_turn_budget_" + std::to_string(getpid());
  swap_folder() { config_temp_dir_set(path.c_str(), "s_"); }
  ~swap_folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void set_maxmem(const char* megabytes) {
  const char* cursor = megabytes;
  parse_option("-maxmem", &cursor);
}

// One turn at the memory ceiling given ("0": the default), after a view that showed the
// picture's first `shown` lines, printed under `name`; false when the picture could not
// be loaded or turned.
bool timed_turn(const char* name, const char* maxmem, int shown, const std::string& path) {
  set_maxmem(maxmem);
  obj_t* file = get_file_ops().open(nullptr, path.c_str());
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  bitmap_t* image = nullptr;
  obj_new_registered(CLS_BITMAP, &image);
  image->file = file;
  image->format = kDecoderTiff;
  image->gamma = -1.0;
  set_graylevel_lut(image);
  container_t* list = nullptr;
  obj_list_create(&list);
  // The viewer's load: the page's lines decoded on demand, then those the view shows
  // read once.
  if (tiff_read_viewer(&image, list, kImageFirstLoad) != 0 || !image) {
    std::fprintf(stderr, "cannot decode %s\n", path.c_str());
    return false;
  }
  for (int y = 0; y < image->height && y < shown; ++y) image_line(image, y, 0);
  set_gblerr(0);
  const double read_before = swap_read_bytes();
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  bitmap_t* turned = image_rotate(image, 1, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_before;
  const double read = swap_read_bytes() - read_before;
  const double picture = double(image->width) * double(image->height) * double(image->planes);
  const bool made = turned && turned->width == image->height && turned->height == image->width;
  std::printf("%s: %.3f s, cpu %.3f s, swap read %.0f bytes, picture %.0f bytes\n", name, seconds,
              cpu, read, picture);
  std::fflush(stdout);
  if (!made) std::fprintf(stderr, "the %s turn failed (error %d)\n", name, get_gblerr());
  free_obj(&turned);
  obj_list_free_elements(list);  // the pages, the one turned among them
  free_obj(&list);
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_raster_turn_budget_bench FILE.tif\n", stderr);
    return 2;
  }
  const std::string path = std::filesystem::absolute(argv[1]).string();
  obj_store_init();
  obj_register_core_classes();
  line_store_register();
  xform_register_classes();
  plat::keep_freed_memory(kKeptFreedMemory);
  swap_folder swap;
  bitmap_module_init();
  fileobj_types_register();
  const bool actual = timed_turn("tight 1:1", "100", kScreenLines, path);
  const bool fitted = timed_turn("tight fitted", "100", INT_MAX, path);
  const bool ample = timed_turn("default", "0", INT_MAX, path);
  return actual && fitted && ample ? 0 : 1;
}
