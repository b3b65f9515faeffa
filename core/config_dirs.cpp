// Folders the system derives from configuration keys: temporary files ("TEMP_DIR"),
// the trace log ("LOG_DIR") and reduced images ("REDUCE_IMAGE_DIR").
//
// The default temporary folder (<local data folder>/<program>/) is emptied once per run
// when no other copy of the program runs: at start-up (empty_default_temp_dir, from the
// line store's start), so that the swap files of a run that was killed or crashed go at
// the next start even when this run never swaps, else at the first temporary file. The
// reduced-image folder, which outlives every run, stays when it lies inside it.
//
// A folder key holds a folder path ending with '/', possibly followed by a prefix that
// callers complete with file names. config_set_dir checks and creates the folder before
// storing it; a folder that is not on a local drive or cannot be created leaves the key
// absent (and says why in the trace log), so callers never get a path that does not
// lead where the user asked.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/config.h"
#include "core/config_state.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/tracelog.h"
#include "platform/sys/sysinfo.h"

namespace fs = std::filesystem;

namespace {

std::atomic<config_detail::process_counter_fn> g_process_counter{nullptr};
// The default temporary folder is emptied once per run: doing it again would delete
// the temporary files this very process is using.
bool g_temp_emptied = false;
bool g_reduce_known = false;
char* g_reduce_dir = nullptr;

using guard_t = std::lock_guard<std::recursive_mutex>;

void log_not_local(const char* base) {
  const std::string text = is_french()
                               ? std::string("Le fichier <") + base + "> n'est pas sur un disque local"
                               : std::string("File <") + base + "> is not on a local harddrive";
  log_error_line(text.c_str());
}

void log_cannot_create(const std::string& folder) {
  const std::string text = is_french() ? "Creation du repertoire " + folder + " impossible"
                                       : "Unable to create directory " + folder;
  log_error_line(text.c_str());
}

int count_running_copies() {
  config_detail::process_counter_fn counter = g_process_counter.load();
  return counter ? counter() : count_own_processes();
}

// The program name names one folder inside the local data folder: a name that climbs
// out of it ("..") or reaches deeper ("a/b") would point the emptying elsewhere.
bool is_plain_name(const char* name) {
  return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         !std::strpbrk(name, "/\\");
}

// The folder that the emptying of the temporary folder keeps, with every folder on the
// way to it: the reduced-image folder. A path is compared as written and as resolved
// (its own last component never followed), so that neither a second spelling nor a
// symbolic link above it hides that it leads there.
class kept_folder {
 public:
  explicit kept_folder(const char* folder) {
    if (!folder || !*folder) return;
    written_ = fs::path(folder).lexically_normal();
    std::error_code ec;
    resolved_ = fs::weakly_canonical(written_, ec);
    if (ec) resolved_.clear();
  }

  bool is(const fs::path& p) const { return compare(p, true); }
  bool on_the_way(const fs::path& p) const { return compare(p, false); }

 private:
  static fs::path trimmed(const fs::path& p) {
    fs::path t = p;
    while (!t.empty() && t.filename().empty() && t != t.root_path()) t = t.parent_path();
    return t;
  }
  // Whether `p` is `kept` (exact) or one of its leading folders (or itself).
  static bool leads(const fs::path& p, const fs::path& kept, bool exact) {
    const fs::path a = trimmed(p), b = trimmed(kept);
    if (a.empty() || b.empty()) return false;
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib)
      if (ib == b.end() || *ia != *ib) return false;
    return !exact || ib == b.end();
  }
  bool compare(const fs::path& p, bool exact) const {
    if (written_.empty()) return false;
    if (leads(p.lexically_normal(), written_, exact)) return true;
    if (resolved_.empty()) return false;
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(trimmed(p.lexically_normal()).parent_path(), ec);
    return !ec && leads(parent / trimmed(p.lexically_normal()).filename(), resolved_, exact);
  }

  fs::path written_;
  fs::path resolved_;
};

// Removes what lies inside a folder but the kept folder and the folders on the way to
// it. Symbolic links are removed as links, never followed; one on the way to the kept
// folder stays as it is.
void empty_keeping(const fs::path& folder, const kept_folder& keep) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const fs::path& entry : entries) {
    if (keep.is(entry)) continue;
    if (!keep.on_the_way(entry)) {
      fs::remove_all(entry, ec);
    } else if (fs::is_directory(fs::symlink_status(entry, ec))) {
      empty_keeping(entry, keep);
    }
  }
}

// Removes the folder and everything below it, without ever touching what lies outside
// it, nor the reduced-image folder when that lies inside it (the folder then stays, with
// the way to it). The folder is named without its trailing '/': "link/" would resolve a
// symbolic link and empty the folder it points at, where "link" removes the link alone.
// Below it, symbolic links are likewise removed as links.
void empty_and_remove(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const fs::path root(folder);
  const kept_folder keep(get_reduce_image_dir());
  std::error_code ec;
  if (!keep.on_the_way(root)) {
    fs::remove_all(root, ec);
    return;
  }
  if (keep.is(root) || fs::is_symlink(fs::symlink_status(root, ec))) return;
  empty_keeping(root, keep);
}

// <local data folder>/<program>/, the folder of the default temporary-files prefix; ""
// when there is no local data folder.
std::string default_temp_folder() {
  const char* local = get_local_appdata_dir();
  if (!local || !*local) return "";
  return std::string(local) + get_program_name() + "/";
}

// Empties the default temporary folder unless it was done in this run already (it would
// delete this very process's temporary files) or another copy of the program runs.
void empty_default_once(const std::string& base) {
  if (g_temp_emptied) return;
  g_temp_emptied = true;
  if (is_plain_name(get_program_name()) && count_running_copies() < 2) empty_and_remove(base);
}

// U + "logs/" as the log folder when "LOG_DIR" is not configured.
void config_log_dir_default() {
  const char* user = get_user_app_dir();
  if (!user || !*user) return;
  const std::string folder = std::string(user) + "logs/";
  config_set_dir("LOG_DIR", nullptr, folder.c_str());
}

}  // namespace

namespace config_detail {

void forget_dirs() {
  guard_t guard(lock());
  g_temp_emptied = false;
  g_reduce_known = false;
  free_mem(&g_reduce_dir);
}

void set_process_counter(process_counter_fn fn) { g_process_counter.store(fn); }

}  // namespace config_detail

void config_set_dir(const char* key, const char* suffix, const char* base) {
  if (!key) return;
  guard_t guard(config_detail::lock());
  if (!base || !*base) {
    config_set(key, nullptr);
    return;
  }
  // base may be the key's own cached value: copy it before the key changes.
  std::string folder = base;
  if (!path_is_local_drive(folder.c_str())) {
    log_not_local(folder.c_str());
    config_set(key, nullptr);
    return;
  }
  if (!path_ends_with_sep(folder.c_str())) folder += '/';
  if (!dir_make(folder.c_str()) && !path_make_dirs(folder.c_str())) {
    log_cannot_create(folder);
    config_set(key, nullptr);
    return;
  }
  config_set(key, (folder + (suffix ? suffix : "")).c_str());
}

void config_temp_dir_set(const char* base, const char* suffix) {
  config_set_dir("TEMP_DIR", suffix, base);
}

const char* config_dir_cached(const char* key) {
  if (!key) return nullptr;
  guard_t guard(config_detail::lock());
  // config_set_dir copies the base before it rewrites the key.
  if (!config_detail::is_cached(key)) config_set_dir(key, nullptr, config_get(key));
  return config_get(key);
}

// "TEMP_DIR" when configured; otherwise <local data folder>/<program>/<pid>_, the
// folder being emptied first when no other copy of the program runs (unless the
// start-up did it already).
const char* get_temp_dir() {
  if (is_embedded()) return nullptr;
  guard_t guard(config_detail::lock());
  if (const char* configured = config_dir_cached("TEMP_DIR")) return configured;
  const std::string base = default_temp_folder();
  if (base.empty()) return nullptr;
  empty_default_once(base);
  config_set_dir("TEMP_DIR", (std::to_string(plat::process_id()) + "_").c_str(), base.c_str());
  return config_get("TEMP_DIR");
}

// The same rule as get_temp_dir's, without making the folder or the prefix: a run that
// never swaps leaves no folder behind.
void empty_default_temp_dir() {
  if (is_embedded()) return;
  guard_t guard(config_detail::lock());
  if (config_dir_cached("TEMP_DIR")) return;
  const std::string base = default_temp_folder();
  if (!base.empty()) empty_default_once(base);
}

void remove_default_temp_dir() {
  if (is_embedded()) return;
  guard_t guard(config_detail::lock());
  const char* prefix = config_get("TEMP_DIR");
  const std::string base = default_temp_folder();
  if (!prefix || base.empty() || prefix != base + std::to_string(plat::process_id()) + "_") return;
  // Named without its trailing '/', so that a symbolic link is removed as a link; a
  // folder that still holds anything stays.
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec))) fs::remove(folder, ec);
}

const char* get_log_dir() {
  guard_t guard(config_detail::lock());
  if (const char* configured = config_dir_cached("LOG_DIR")) return configured;
  config_log_dir_default();
  return config_get("LOG_DIR");
}

// The configured folder + "v2/", computed once; the key is rewritten to that text.
// The returned text is this file's own copy, valid until config_reset.
const char* get_reduce_image_dir() {
  guard_t guard(config_detail::lock());
  if (g_reduce_known) return g_reduce_dir;
  g_reduce_known = true;
  if (const char* configured = config_dir_cached("REDUCE_IMAGE_DIR")) {
    str_set(configured, &g_reduce_dir);
    str_cat("v2/", &g_reduce_dir);
    config_set("REDUCE_IMAGE_DIR", g_reduce_dir);
  }
  return g_reduce_dir;
}
