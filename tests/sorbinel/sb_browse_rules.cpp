// The stand-alone rules of browsing: the slideshow delay ladder, the path a fetched web
// image is saved under (never outside its folder), and the trash folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sorbinel/sb_browse.h"
#include "sorbinel/sb_trash.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The cases show the ladder's rungs: 300, 600, 1000, 1500, 2000, 3000, 4000 and 5000 ms. A step of
// -1 moves to the next lower rung and +1 to the next higher, and 300 stepped down stays 300. A
// value between rungs, 2500, steps down to 1500. The values 700 and 100 come back unchanged in
// either direction.
TEST(SbDelayLadder, OneStepFromEachRung) {
  struct step_case {
    int from, step, to;
  } cases[] = {
      {5000, -1, 4000}, {4000, -1, 3000}, {3000, -1, 2000}, {2000, -1, 1500}, {1500, -1, 1000},
      {1000, -1, 600},  {600, -1, 300},   {300, -1, 300},   {300, 1, 600},    {600, 1, 1000},
      {1000, 1, 1500},  {1500, 1, 2000},  {2000, 1, 3000},  {3000, 1, 4000},  {2500, -1, 1500},
      {700, 1, 700},    {700, -1, 700},   {100, -1, 100},
  };
  for (const step_case& c : cases)
    EXPECT_EQ(sb_delay_after_step(c.from, c.step), c.to) << c.from << " step " << c.step;
}

TEST(SbDelayLadder, FiveSecondsSteppedDownFourTimes) {
  int d = 5000;
  int seen[4];
  // Each pass feeds the last result back in, so seen records the walk 5000 → 4000 → 3000 → 2000 →
  // 1500.
  for (int& s : seen) s = d = sb_delay_after_step(d, -1);
  EXPECT_EQ(seen[0], 4000);
  EXPECT_EQ(seen[1], 3000);
  EXPECT_EQ(seen[2], 2000);
  EXPECT_EQ(seen[3], 1500);
}

// Scheme, host and port are dropped, and the path is joined to the folder. In the cases, ':'
// becomes '_', a backslash separates like '/', and empty or "." segments vanish. Every ".." case
// shown is refused, even img/.. which names the folder itself. So are paths that end without a
// file name. A refusal is the empty string.
TEST(SbWebSavePath, NameWithoutItsRootUnderTheFolder) {
  struct path_case {
    const char* url;
    const char* expected;  // "" refused
  } cases[] = {
      {"http://host.example/img/a.jpg", "/f/img/a.jpg"},
      {"http://host.example:8080/a.jpg", "/f/a.jpg"},
      {"http://host.example/x/b:c.jpg", "/f/x/b_c.jpg"},
      {"http://host.example//x/./y.png", "/f/x/y.png"},
      {"http://host.example/x\\y.png", "/f/x/y.png"},
      // Names that would leave the folder, or name no file, are refused.
      {"http://host.example/../etc/passwd", ""},
      {"http://host.example/img/../../a.jpg", ""},
      {"http://host.example/img/..", ""},
      {"http://host.example/..\\..\\a.jpg", ""},
      {"http://host.example/", ""},
      {"http://host.example", ""},
      {"http://host.example/dir/", ""},
      {"", ""},
  };
  for (const path_case& c : cases)
    EXPECT_EQ(sb_web_save_path("/f", c.url), c.expected) << c.url;
  // A trailing slash on the folder is not doubled, and an empty folder gives a refusal.
  EXPECT_EQ(sb_web_save_path("/f/", "http://h/a.jpg"), "/f/a.jpg");
  EXPECT_EQ(sb_web_save_path("", "http://h/a.jpg"), "");
}

TEST(SbWebSavePath, FolderIsSbInTheTemporaryFolder) {
  const std::string folder = sb_web_save_folder();
  // The size check keeps the substr below from throwing when the folder is shorter than three
  // characters.
  ASSERT_GE(folder.size(), 3u);
  // Only the tail is checked, so the test holds wherever the temporary folder lives.
  EXPECT_EQ(folder.substr(folder.size() - 3), "/sb");
}

// The trash of a test: XDG_DATA_HOME points at a fresh folder for the test's life.
class SbTrash : public ::testing::Test {
 protected:
  // The old XDG_DATA_HOME is saved so TearDown can restore it, or unset it if it was absent. Each
  // trash then lands in data_ + "Trash/", inside a folder fresh for this test.
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    root_ = tm_test::fresh_dir("sbtrash");
    data_ = root_ + "data/";
    fs::create_directories(data_);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  void TearDown() override {
    if (had_old_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  // Files are written in root_, beside the data folder and not inside it. The returned path is
  // what write_file gives back.
  std::string put(const std::string& name, const std::string& text) {
    return tm_test::write_file(root_ + name, text);
  }
  std::string root_, data_, old_;
  bool had_old_ = false;
};

TEST_F(SbTrash, FileMovesWithItsRecord) {
  const std::string path = put("photo one.jpg", "pixels");
  std::string name;
  // Success is 0, and name receives the name chosen inside Trash/files.
  ASSERT_EQ(sb_trash_file(path.c_str(), &name), 0);
  EXPECT_EQ(name, "photo one.jpg");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(tm_test::file_text(data_ + "Trash/files/photo one.jpg"), "pixels");
  const std::string info = tm_test::file_text(data_ + "Trash/info/photo one.jpg.trashinfo");
  const std::string escaped = fs::path(path).lexically_normal().string();
  std::string expected_path;
  // The record's Path is the normalised path with each space written as %20, so "photo one.jpg"
  // becomes "photo%20one.jpg".
  for (char c : escaped) expected_path += c == ' ' ? std::string("%20") : std::string(1, c);
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + expected_path + "\nDeletionDate=", 0), 0u) << info;
  // DeletionDate=YYYY-MM-DDThh:mm:ss and the end of line.
  const size_t at = info.find("DeletionDate=") + 13;
  // 13 is the length of "DeletionDate=". The 19 characters of the timestamp plus the newline make
  // 20, so the date must end the record.
  ASSERT_EQ(info.size(), at + 20) << info;
  EXPECT_EQ(info[at + 4], '-');
  EXPECT_EQ(info[at + 10], 'T');
  EXPECT_EQ(info.back(), '\n');
}

TEST_F(SbTrash, NameClashesGetANumber) {
  const struct {
    const char* name;
    const char* second;
  } cases[] = {{"a.jpg", "a.2.jpg"}, {"noext", "noext.2"}, {".hidden", ".hidden.2"}};
  for (const auto& c : cases) {
    std::string first, second, third;
    ASSERT_EQ(sb_trash_file(put(c.name, "1").c_str(), &first), 0);
    ASSERT_EQ(sb_trash_file(put(c.name, "2").c_str(), &second), 0);
    ASSERT_EQ(sb_trash_file(put(c.name, "3").c_str(), &third), 0);
    EXPECT_EQ(first, c.name);
    // The first clash inserts ".2" before the last extension. A name with no extension, or only a
    // leading dot, gets ".2" appended. The third name is not asserted, only that its content stays
    // apart.
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(tm_test::file_text(data_ + "Trash/files/" + first), "1");
    EXPECT_EQ(tm_test::file_text(data_ + "Trash/files/" + second), "2");
    EXPECT_EQ(tm_test::file_text(data_ + "Trash/files/" + third), "3");
    EXPECT_TRUE(fs::exists(data_ + "Trash/info/" + second + ".trashinfo"));
  }
}

TEST_F(SbTrash, LeftoverRecordReservesItsName) {
  // A record without its file (a crashed deletion) is not overwritten.
  fs::create_directories(data_ + "Trash/info");
  // The lone record is enough to make "b.png" taken, as the asserted name b.2.png shows.
  tm_test::write_file(data_ + "Trash/info/b.png.trashinfo", "old");
  std::string name;
  ASSERT_EQ(sb_trash_file(put("b.png", "x").c_str(), &name), 0);
  EXPECT_EQ(name, "b.2.png");
  EXPECT_EQ(tm_test::file_text(data_ + "Trash/info/b.png.trashinfo"), "old");
}

TEST_F(SbTrash, NothingButFilesIsTaken) {
  fs::create_directories(root_ + "folder");
  const std::string folder = root_ + "folder";
  const std::string missing = root_ + "missing.jpg";
  for (const std::string& p : {folder, missing, std::string()}) {
    // A folder, a missing file and an empty path each return -1. The name pointer may be null.
    EXPECT_EQ(sb_trash_file(p.c_str(), nullptr), -1) << p;
  }
  EXPECT_EQ(sb_trash_file(nullptr, nullptr), -1);
  EXPECT_TRUE(fs::is_directory(folder));
  // Nothing was recorded for the refused paths.
  EXPECT_TRUE(!fs::exists(data_ + "Trash/info") || fs::is_empty(data_ + "Trash/info"));
}

TEST_F(SbTrash, UnwritableTrashKeepsTheFile) {
  // A plain file where the trash folder should be: the file stays, no record is left.
  tm_test::write_file(data_ + "Trash", "not a folder");
  const std::string path = put("c.jpg", "keep me");
  // The failure returns -1, and the source file keeps its content.
  EXPECT_EQ(sb_trash_file(path.c_str(), nullptr), -1);
  EXPECT_EQ(tm_test::file_text(path), "keep me");
}

}  // namespace
