// A program run with a small file system of its own, as a user whose home or temporary
// folder lies on a small disk: the command is wrapped so that it starts in a user and
// mount namespace of its own (`unshare -Urm`, no privilege needed), where a tmpfs of the
// given size is mounted on a folder, and then runs as given. The folder is the same path
// inside and out, but only the program sees the small file system there; the test reaches
// it through the program's own view of the files, /proc/<pid>/root/<folder> (to watch
// what the program writes there, or to fill the disk under it).
//
// Where no small disk can be made (unshare not installed, user namespaces refused, or a
// tmpfs mount refused inside them, as some containers do), the tests that need one skip,
// naming which of these it is.
//
// `fifty_megabytes` is a probe of the swap folder's free space for
// line_store_set_disk_free_probe that reports a disk with 50 MB free, for tests that
// want the line store's disk checks to refuse without a file system of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tm_test {

// Why no small disk can be made here; empty when one can. Asked once per test program.
inline const std::string& small_disk_refusal() {
  static const std::string why = [] {
    const std::string unshare = on_path("unshare");
    if (unshare.empty()) return std::string("unshare is not installed: no small file system can be mounted");
    std::string out;
    if (run_tool({unshare, "-Ur", "true"}, &out, 20000) != 0)
      return "user namespaces are refused here (unshare -Ur: " + out.substr(0, out.find('\n')) +
             "): no small file system can be mounted";
    out.clear();
    if (run_tool({unshare, "-Urm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs /mnt"}, &out, 20000) != 0)
      return "a tmpfs mount is refused in a user and mount namespace here (" + out.substr(0, out.find('\n')) +
             "): no small file system can be mounted";
    return std::string();
  }();
  return why;
}

// True when a small disk can be made here.
inline bool small_disk_possible() { return small_disk_refusal().empty(); }

inline int64_t fifty_megabytes(const char*) { return int64_t(50) << 20; }

// `argv` run with a tmpfs of `size` ("300m") mounted on `folder` (which must exist),
// started in `work_folder`.
inline std::vector<std::string> on_small_disk(const std::string& folder, const std::string& size,
                                              const std::string& work_folder,
                                              const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {
      on_path("unshare"), "-Urm", "/bin/sh", "-c",
      "mount -t tmpfs -o size=" + size + " tmpfs \"$0\" && cd \"$1\" && shift && exec \"$@\"", folder,
      work_folder};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// A path of the small disk as the test reaches it while the program runs.
inline std::string seen_in(int pid, const std::string& path) {
  return "/proc/" + std::to_string(pid) + "/root" + path;
}

}  // namespace tm_test
