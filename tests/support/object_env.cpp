// A fresh object store for tests (see object_env.h).
#include "tests/support/object_env.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/dict.h"
#include "core/error.h"
#include "core/object.h"

namespace tm_test {
namespace {

// Built on first use: fixture headers add their cleanups from static initialisers.
std::vector<void (*)()>& store_cleanups() {
  static std::vector<void (*)()> cleanups;
  return cleanups;
}

std::mutex& cleanups_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void add_store_cleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> lock(cleanups_mutex());
  store_cleanups().push_back(cleanup);
}

void reset_object_store() {
  set_gblerr(0);
  std::vector<void (*)()> cleanups;
  {
    std::lock_guard<std::mutex> lock(cleanups_mutex());
    cleanups = store_cleanups();
  }
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
  set_gblerr(0);
  // The configuration cache is an index held in the store: forget it first.
  config_reset();
  obj_store_init();
  obj_register_core_classes();
  dict_register_type();
}

int user_class_of(const objdesc* desc) {
  if (!desc) return 0;
  // Run-time classes take their slots in order: the first slot without a descriptor
  // ends the search.
  for (int cls = kUserClassBase + 1; cls < kUserClassBase + kUserClassSlots; ++cls) {
    const objdesc* d = obj_class_descriptor(cls, nullptr);
    if (!d) break;
    if (d == desc) return cls;
  }
  int cls = 0;
  obj_register_user_class(desc, &cls);
  // Also linked into the fuzz harnesses, which have no test framework: the callers'
  // tests fail on the 0, and this says why.
  if (!cls)
    std::fprintf(stderr, "the object store has no run-time class left for \"%s\"\n", desc->class_name);
  return cls;
}

}  // namespace tm_test
