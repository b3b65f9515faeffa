// The temporary folder of each program at its start: the swap files that a killed run
// left in the default folder (<local data folder>/<program>/) are gone after a fresh
// start of the program, even one that never swaps, while the cache of reduced images
// configured inside that folder ("REDUCE_IMAGE_DIR") keeps its swap index "mof2.sot" and
// its files; and nothing is emptied while another copy of the program runs. The
// diffusion program always runs embedded, without temporary files: its folder is never
// emptied. And a run of the map program on a picture leaves no temporary folder: none is
// made for a picture that fits in memory, and the one made for swap goes at the end.
//
// Each program runs headless with a home folder of its own and no file to load, so it
// ends as soon as it has started. The copies of a program are counted by the name of
// their executable, and other tests run these programs side by side with this one: the
// program is therefore started through a name of this test's own (a hard link beside
// the built program), which only the copies this test starts bear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
#include "tests/support/run_tool.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunBoundMs = 60000;
constexpr int kPictureRunBoundMs = 300000;  // a sanitized program drawing 108 MB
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

// The map program run on a picture as a user runs it, with a home of its own: a picture
// turned at load that fits in memory never makes the default temporary folder, and one
// past the memory ceiling, whose lines go to swap there, leaves neither its files nor the
// folder once the program has ended.
TEST_F(ProgramTempFolder, ARunLeavesNoTemporaryFolderBehind) {
  std::string out;
  if (tm_test::run_tool({"/usr/bin/python3", "-c", "import PIL"}, &out) != 0)
    GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  struct Case {
    const char* what;
    const char* write;  // Python writing the picture at `path` (PIL's Image imported)
    bool swaps;         // its lines go to swap (the folder is made meanwhile)
    std::vector<std::string> options;
  } cases[] = {
      // With the default budget: a sanitized program at "-maxmem 100" is past its budget
      // before it reads anything, and its turn would go through swap.
      {"a TIFF turned at load (orientation 6)",
       "Image.new('RGB', (300, 200), (230, 40, 30)).save(path, tiffinfo={274: 6})", false, {}},
      // 6000 x 6000 RGB in one LZW strip: 108 MB, past the 100 MiB ceiling.
      {"a TIFF past the memory ceiling",
       "Image.new('RGB', (6000, 6000), (20, 90, 200)).save(path, compression='tiff_lzw', strip_size=1 << 30)",
       true, {"-maxmem", "100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = tm_test::fresh_dir("temp-folder-run");
    ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", "-c",
                                 std::string("from PIL import Image\npath = '") + dir + "pic.tif'\n" + c.write},
                                &out, 120000),
              0)
        << out;
    const std::string home = tm_test::fresh_dir("temp-folder-run-home");
    const std::string temp = home + ".local/share/tarmelo";
    std::vector<std::string> env = env_of(home);
    env.push_back("TARMELO_PICTURE=" + dir + "frame.png");
    tm_test::program_process run;
    std::vector<std::string> argv = {tm_test::program_folder() + "tarmelo", "pic.tif"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(run.start(argv, dir, env));
    bool made = false;
    tm_test::process_end end;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPictureRunBoundMs);
    while (!(end = run.wait_end(0)).ended && std::chrono::steady_clock::now() < until) {
      made = made || fs::exists(temp);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(end.ended) << "the program did not end";
    EXPECT_TRUE(end.exited && end.code == 0) << "exit " << end.code << ", signal " << end.signal;
    EXPECT_TRUE(fs::exists(dir + "frame.png"));
    if (c.swaps) {
      EXPECT_TRUE(made) << "the picture's lines never went to swap";
    }
    EXPECT_FALSE(made && !c.swaps) << "the folder was made for a picture that fits in memory";
    EXPECT_FALSE(fs::exists(temp)) << temp << " is left";
  }
}

}  // namespace
