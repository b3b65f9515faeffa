// A picture the viewer cannot hold, larger than its memory ceiling with a swap disk too
// small for it, is refused before it is decoded: the error line says why, in the user's
// language, instead of the bare "Not enough memory". The file, written by PIL, declares
// 108 MB of pixels in a few hundred kilobytes.
//
// A TIFF whose second page is such a picture shows its first page, and the status line
// names the page left out and why (it was dropped without a word, the viewer's page label
// counting only the pages it kept).
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "tests/sorbinel/sb_shell_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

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

struct refused_page {
  const char* lang;
  const char* lead;  // the note's first words, before the file's name
  const char* why;   // in brackets after the name
};

class PageRefused : public ShellTest, public ::testing::WithParamInterface<refused_page> {
 protected:
  void TearDown() override {
    line_store_set_disk_free_probe(nullptr);
    ShellTest::TearDown();
  }
};

void PrintTo(const refused_page& c, std::ostream* os) { *os << c.lang; }

TEST_P(PageRefused, TheOtherPageIsShownAndTheRefusedOneNamed) {
  const refused_page& c = GetParam();
  std::string out;
  const std::string path = dir_ + "pages.tif";
  // Page 1: 300 x 200, red; page 2: 6000 x 6000 RGB in one LZW strip (108 MB decoded).
  if (tm_test::run_tool({"/usr/bin/python3", "-c",
                         "from PIL import Image\n"
                         "small = Image.new('RGB', (300, 200), (230, 40, 30))\n"
                         "large = Image.new('RGB', (6000, 6000), (20, 90, 200))\n"
                         "small.save('" + path + "', compression='tiff_lzw', strip_size=1 << 30, save_all=True,\n"
                         "           append_images=[large])"},
                        &out) != 0)
    GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  config_reset();
  config_temp_dir_set((dir_ + "swap/").c_str(), "s_");
  config_set("LANG", c.lang);
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  start({path});
  drain();
  ASSERT_EQ(shown(), "pages.tif");
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, 300);
  EXPECT_EQ(int{shown_images()[0]->height}, 200);
  EXPECT_EQ(document_pixel(view()->width / 2, view()->height / 2), 0xE6281Eu) << "the first page is not drawn";
  EXPECT_EQ(main_get_texts(sb().frame).status_text,
            std::string(c.lead) + file_get_name(sb().current) + " (" + c.why + ")");
  EXPECT_EQ(get_gblerr(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRefused,
    ::testing::Values(refused_page{"ENGLISH", "Can't display  ",
                                   "Page 2 of 2: Picture too large: 359 MB needed on disk, 50 MB free"},
                      refused_page{"FRANCAIS", "Impossible d'afficher  ",
                                   "Page 2 sur 2 : Image trop grande : 359 Mo necessaires sur le disque, 50 Mo libres"}));

}  // namespace
