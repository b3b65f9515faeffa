// A picture the viewer cannot hold, larger than its memory ceiling with a swap disk too
// small for it, is refused before it is decoded: the error line says why, in the user's
// language, instead of the bare "Not enough memory". The file, written by PIL, declares
// 108 MB of pixels in a few hundred kilobytes.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "tests/sorbinel/sb_shell_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"

namespace {

using sb_test::ShellTest;

struct refused_load {
  const char* lang;
  const char* why;
};

class LoadRefused : public ShellTest, public ::testing::WithParamInterface<refused_load> {
 protected:
  void TearDown() override {
    line_store_set_disk_free_probe(nullptr);
    ShellTest::TearDown();
  }
};

void PrintTo(const refused_load& c, std::ostream* os) { *os << c.lang; }

TEST_P(LoadRefused, APictureTooLargeForMemoryAndDiskSaysWhy) {
  const refused_load& c = GetParam();
  std::string out;
  const std::string path = dir_ + "large.png";
  if (tm_test::run_tool({"/usr/bin/python3", "-c",
                         "from PIL import Image\nImage.new('RGB', (6000, 6000), (20, 90, 200)).save('" + path + "')"},
                        &out) != 0)
    GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  config_reset();
  config_temp_dir_set((dir_ + "swap/").c_str(), "s_");
  config_set("LANG", c.lang);
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  start({path});
  drain();
  EXPECT_EQ(main_get_texts(sb().frame).status_text, c.why);
  EXPECT_EQ(get_gblerr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadRefused,
                         ::testing::Values(refused_load{"ENGLISH", "Picture too large: 359 MB needed on disk, 50 MB free"},
                                           refused_load{"FRANCAIS", "Image trop grande : 359 Mo necessaires sur le "
                                                                    "disque, 50 Mo libres"}));

}  // namespace
