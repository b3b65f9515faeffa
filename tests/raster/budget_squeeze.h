// The memory budget used up and the swap failing, as the raster tests beyond the budget
// make them through the line store's test hooks, and the fixture pictures of a format.
//
// squeeze_budget: the process holds far more than its memory ceiling, so the budget
// every reader of it computes is used up; and each time the line store reads it every
// line ages past the floor, so that the next line brought in evicts every line before
// it that nobody holds. release_budget undoes it.
#pragma once
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/memory.h"

namespace raster_test {

inline void all_memory_used(double status[5]) {
  status[2] = 1e12;  // available physical memory
  status[4] = 1e15;  // committed by the process
}

inline double nothing_and_every_line_aged() {
  line_store_set_generation(filemobj_generation() + 10);
  return -1e15;
}

// `every`: line allocations between two readings of the budget (0: the usual).
inline void squeeze_budget(int64_t every = 0) {
  set_mem_status_probe(all_memory_used);
  line_store_set_budget_probe(nothing_and_every_line_aged);
  line_store_set_budget_interval(every);
}

inline void release_budget() {
  set_mem_status_probe(nullptr);
  line_store_set_budget_probe(nullptr);
  line_store_set_budget_interval(0);
}

// A swap write fault: every write fails with an I/O error.
inline int io_error() { return EIO; }

// A budget of the raster operations (raster_ops_set_budget_probe) of 1 KB: every
// operation's output goes past it, and the disk is asked.
inline double one_kilobyte() { return 1024.0; }

// A folder of fixture pictures of one format, with their extension and decoder code.
struct format_folder {
  const char* folder;
  const char* extension;
  int code;
};

// The fixture pictures of a format, in name order.
inline std::vector<std::string> fixture_files(const format_folder& f) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TM_FIXTURE_DIR) + "/raster/" + f.folder))
    if (e.path().extension() == f.extension) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace raster_test
