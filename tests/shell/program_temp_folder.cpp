// The temporary folder of each program at its start: the swap files that a killed run
// left in the default folder (<local data folder>/<program>/) are gone after a fresh
// start of the program, even one that never swaps, while the cache of reduced images
// configured inside that folder ("REDUCE_IMAGE_DIR") keeps its swap index "mof2.sot" and
// its files; and nothing is emptied while another copy of the program runs. The
// diffusion program always runs embedded, without temporary files: its folder is never
// emptied.
//
// Each program runs headless with a home folder of its own and no file to load, so it
// ends as soon as it has started. The copies of a program are counted by the name of
// their executable, and other tests run these programs side by side with this one: the
// program is therefore started through a name of this test's own (a hard link beside
// the built program), which only the copies this test starts bear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/index.h"
#include "core/line_store_record.h"
#include "core/memory.h"
#include "core/object.h"
#include "map/file_object.h"
#include "map/saved_tables.h"
#include "tests/map/file_fixture.h"
#include "tests/support/program_process.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunBoundMs = 60000;
constexpr const char kCacheName[] = "0/0/0/0/0/0/0/0/0/0";

// A hard link to a built program under a name of this test process's own, removed again
// when the object goes.
class program_alias {
 public:
  explicit program_alias(const std::string& program) {
    const std::string built = tm_test::program_folder() + program;
    path_ = built + "-alone-" + std::to_string(getpid());
    fs::remove(path_);
    if (link(built.c_str(), path_.c_str()) != 0) path_.clear();
  }
  ~program_alias() {
    if (!path_.empty()) fs::remove(path_);
  }
  program_alias(const program_alias&) = delete;
  program_alias& operator=(const program_alias&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ProgramTempFolder : public tm_test::FileFixture {
 protected:
  // The environment of a program run with the given home.
  static std::vector<std::string> env_of(const std::string& home) {
    return {"HOME=" + home, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "TARMELO_PICTURE",
            "SORBINEL_PICTURE", "QUELLIX_PICTURE", "LANG=C"};
  }

  // The swap index of an earlier run: one cached image, written by the saved-table writer.
  void write_swap_index(const std::string& path) {
    container_t* table = nullptr;
    index_create(kMemFileClass, AT_STRING, int(offsetof(memobjfile_t, perename)), &table);
    ASSERT_NE(table, nullptr);
    memobjfile_t* r = nullptr;
    obj_new_registered(kMemFileClass, &r);
    ASSERT_NE(r, nullptr);
    str_set("/maps/relief.tif", &r->perename);
    str_set(kCacheName, &r->name);
    r->ondisk = 1;
    r->psize = 4096;
    r->pdate = 20240102.5;
    index_insert(table, r);
    fileatt_t* f = file_open(nullptr, nullptr, path.c_str(), nullptr);
    EXPECT_EQ(savfile_write(f, table), 0);
    obj_list_free_elements(table);
    free_obj(&table);
  }
};

TEST_F(ProgramTempFolder, AFreshStartEmptiesTheFolderAKilledRunLeftButKeepsTheReducedImages) {
  struct Case {
    const char* program;
    bool another_copy_runs;
    bool emptied;
  } cases[] = {
      {"tarmelo", false, true},
      {"sorbinel", false, true},
      {"quellix", false, false},  // embedded
      {"tarmelo", true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + (c.another_copy_runs ? ", another copy running" : "");
    program_alias alias(c.program);
    ASSERT_FALSE(alias.path().empty()) << what << ": no hard link beside " << tm_test::program_folder();

    const std::string home = tm_test::fresh_dir("temp-folder-home");
    const std::string temp = home + ".local/share/" + c.program + "/";
    const std::string reduced = temp + "cache/v2/";
    fs::create_directories(reduced + "0/0/0/0/0/0/0/0/0");
    fs::create_directories(home + ".config/Tarmelo Suite");
    tm_test::write_file(home + ".config/Tarmelo Suite/" + c.program + ".cfg",
                        "REDUCE_IMAGE_DIR " + temp + "cache\n");
    write_swap_index(reduced + "mof2.sot");
    const std::string index = tm_test::file_text(reduced + "mof2.sot");
    ASSERT_FALSE(index.empty()) << what;
    tm_test::write_file(reduced + kCacheName, "cached lines");
    tm_test::write_file(temp + "4321_7_0", "left by a killed run");
    tm_test::write_file(temp + "4321_7_1", "left by a killed run");

    tm_test::program_process other;
    if (c.another_copy_runs) {
      ASSERT_TRUE(other.start({alias.path()}, home, env_of(tm_test::fresh_dir("temp-folder-other")))) << what;
      ASSERT_TRUE(other.hold()) << what << ": the other copy ended before the test could hold it";
    }
    tm_test::program_process run;
    ASSERT_TRUE(run.start({alias.path()}, home, env_of(home))) << what;
    const tm_test::process_end end = run.wait_end(kRunBoundMs);
    ASSERT_TRUE(end.ended) << what << ": the program did not end";
    EXPECT_TRUE(end.exited && end.code == 0) << what << ": exit " << end.code << ", signal " << end.signal;

    EXPECT_EQ(fs::exists(temp + "4321_7_0"), !c.emptied) << what;
    EXPECT_EQ(fs::exists(temp + "4321_7_1"), !c.emptied) << what;
    EXPECT_EQ(tm_test::file_text(reduced + "mof2.sot"), index) << what << ": the swap index changed or went";
    EXPECT_EQ(tm_test::file_text(reduced + kCacheName), "cached lines") << what;
  }
}

}  // namespace
