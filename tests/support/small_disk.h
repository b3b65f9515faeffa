// A program run with a small file system of its own, as a user whose home or temporary
// folder lies on a small disk: the command is wrapped so that it starts in a user and
// mount namespace of its own (`unshare -Urm`, no privilege needed), where a tmpfs of the
// given size is mounted on a folder, and then runs as given. The folder is the same path
// inside and out, but only the program sees the small file system there; the test reaches
// it through the program's own view of the files, /proc/<pid>/root/<folder> (to watch
// what the program writes there, or to fill the disk under it).
//
// Where the namespaces or the mount are refused (a container that forbids them), the
// tests that need a small disk skip, saying so.
#pragma once
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tm_test {

// True when a small disk can be made here.
inline bool small_disk_possible() {
  static const int possible = run_tool({"unshare", "-Urm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs /mnt"},
                                       nullptr, 20000) == 0
                                  ? 1
                                  : 0;
  return possible == 1;
}

// `argv` run with a tmpfs of `size` ("300m") mounted on `folder` (which must exist),
// started in `work_folder`.
inline std::vector<std::string> on_small_disk(const std::string& folder, const std::string& size,
                                              const std::string& work_folder,
                                              const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {
      "/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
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
