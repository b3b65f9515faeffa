// Folders derived from configuration keys: the folder keys, the temporary folder (its
// default, its emptying, and that emptying never reaches outside it), the log folder
// and the reduced-image folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "core/config.h"
#include "core/config_state.h"
#include "core/tracelog.h"
#include "tests/core/config_fixture.h"

namespace fs = std::filesystem;
using tm_test::write_file;

namespace {

// Reads the cached value of a key; std::nullopt means config_get gave null, which the tests tell
// apart from a present but empty value.
std::optional<std::string> get(const char* key) { return tm_test::config_value(key); }

// Process counters handed to config_detail::set_process_counter: one means this run is the only
// copy, so the default temporary folder may be emptied; two means another copy runs, so it is left
// as found.
int one_copy() { return 1; }
int two_copies() { return 2; }

// True only for a non-empty run of decimal digits, so a temporary prefix with no number between
// the folder and the '_' fails the check.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  // The cast keeps bytes above 127 from reaching std::isdigit as negative values, which would be
  // undefined.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

class ConfigDirsTest : public tm_test::ConfigFixture {
 protected:
  // Switches the trace log on into a folder of the sandbox, in the given language.
  std::string start_log(const char* lang) {
    // A fresh folder per call, so each case reads only its own log text.
    const std::string logs = tm_test::fresh_dir("logs");
    config_set("LOGERROR", "");
    config_set("LANG", lang);
    // With a null suffix the key holds just the folder with a trailing '/'.
    config_set_dir("LOG_DIR", nullptr, logs.c_str());
    log_init("TEST");
    // The file the checks read back; its name follows from the tag "TEST" given to log_init.
    return logs + "zz_TEST.log";
  }
  // The default temporary folder: the local data folder plus this test's program name. The name is
  // unique per test, so tests never share or empty each other's folder.
  std::string temp_base() { return std::string(get_local_appdata_dir()) + name_ + "/"; }
};

}  // namespace

TEST_F(ConfigDirsTest, FolderKeyIsCreatedWithSeparatorAndSuffix) {
  const std::string root = tm_test::fresh_dir("dirs");
  struct Case {
    std::string base;
    const char* suffix;
    std::string value;
  } cases[] = {
      {root + "One", nullptr, root + "One/"},
      {root + "Two/", "pre_", root + "Two/pre_"},
      {root + "Deep/er/Still", "x", root + "Deep/er/Still/x"},
  };
  // For example, base root+"Two/" with suffix "pre_" gives root+"Two/pre_": no second '/' is added
  // when the base already ends with one. A null suffix gives the folder alone.
  for (const Case& c : cases) {
    config_set_dir("DIRKEY", c.suffix, c.base.c_str());
    EXPECT_EQ(get("DIRKEY"), std::optional<std::string>(c.value)) << c.base;
    // The part up to the last '/' must exist, so nested folders such as "Deep/er/Still" are made
    // whole; the suffix is only a name prefix and is never created.
    EXPECT_TRUE(fs::is_directory(c.value.substr(0, c.value.rfind('/')))) << c.base;
  }
}

TEST_F(ConfigDirsTest, MissingBaseLeavesTheKeyAbsent) {
  // A null base and an empty base both remove a key that held "old", rather than keep it.
  for (const char* base : {static_cast<const char*>(nullptr), ""}) {
    config_set("DIRKEY", "old");
    config_set_dir("DIRKEY", "suffix", base);
    EXPECT_EQ(get("DIRKEY"), std::nullopt);
  }
}

TEST_F(ConfigDirsTest, FolderThatCannotBeCreatedLeavesTheKeyAbsentAndIsLogged) {
  struct Case {
    const char* lang;
    const char* message;
  } cases[] = {
      {"ENGLISH", "Unable to create directory "},
      {"FRANCAIS", "Creation du repertoire "},
  };
  for (const Case& c : cases) {
    config_reset();
    const std::string log = start_log(c.lang);
    // A plain file stands where a folder would have to go, so "plain/sub" cannot be created.
    const std::string file = write_file(tm_test::fresh_dir("blocker") + "plain", "x");
    const std::string folder = file + "/sub/";
    config_set_dir("DIRKEY", "suffix", (file + "/sub").c_str());
    EXPECT_EQ(get("DIRKEY"), std::nullopt) << c.lang;
    const std::string text = tm_test::file_text(log);
    // The message names the folder with its trailing '/' and follows the language set by LANG.
    EXPECT_NE(text.find(std::string(c.message) + folder), std::string::npos) << text;
  }
  // The French message goes on past the folder; this check reads the file that log_path() names.
  EXPECT_NE(tm_test::file_text(log_path()).find(" impossible"), std::string::npos);
}

TEST_F(ConfigDirsTest, FolderNotOnALocalDriveLeavesTheKeyAbsentAndIsLogged) {
  struct Case {
    const char* lang;
    const char* base;
    const char* message;
  } cases[] = {
      {"ENGLISH", "relative_folder/logs", "File <relative_folder/logs> is not on a local harddrive"},
      {"FRANCAIS", "\\\\server\\share",
       "Le fichier <\\\\server\\share> n'est pas sur un disque local"},
  };
  for (const Case& c : cases) {
    config_reset();
    const std::string log = start_log(c.lang);
    config_set("DIRKEY", "old");
    // A relative path and a network share are both refused, and the old value is dropped.
    config_set_dir("DIRKEY", "suffix", c.base);
    EXPECT_EQ(get("DIRKEY"), std::nullopt) << c.base;
    EXPECT_NE(tm_test::file_text(log).find(c.message), std::string::npos) << tm_test::file_text(log);
  }
  // The relative base is refused before any folder is made, so nothing appears in the working
  // folder.
  EXPECT_FALSE(fs::exists("relative_folder"));
}

TEST_F(ConfigDirsTest, LogFolderFromFileElseUnderTheUserFolder) {
  const std::string wanted = tm_test::fresh_dir("wanted") + "Log Folder";
  // reload writes the file and resets the cache, so get_log_dir reads it again; the space in "Log
  // Folder" is kept as part of the name.
  reload("LOG_DIR " + wanted + "\n");
  EXPECT_EQ(std::string(get_log_dir()), wanted + "/");
  EXPECT_TRUE(fs::is_directory(wanted));

  reload("");
  // With no LOG_DIR the log goes to "logs/" under the user's application folder, which is created.
  EXPECT_EQ(std::string(get_log_dir()), user_ + "logs/");
  EXPECT_TRUE(fs::is_directory(user_ + "logs"));

  const std::string blocked = write_file(tm_test::fresh_dir("blocked") + "file", "x");
  // A LOG_DIR that cannot be created falls back to the user's folder instead of leaving no log
  // folder.
  reload("LOG_DIR " + blocked + "/logs\n");
  EXPECT_EQ(std::string(get_log_dir()), user_ + "logs/");
}

TEST_F(ConfigDirsTest, ReducedImageFolderGetsItsVersionFolder) {
  const std::string base = tm_test::fresh_dir("reduced") + "small";
  reload("REDUCE_IMAGE_DIR " + base + "\n");
  const char* first = get_reduce_image_dir();
  ASSERT_NE(first, nullptr);
  // The folder gets "v2/" appended, e.g. ".../small" becomes ".../small/v2/".
  EXPECT_EQ(std::string(first), base + "/v2/");
  // A second call gives the same value, not "v2/v2/".
  EXPECT_EQ(std::string(get_reduce_image_dir()), base + "/v2/");
  // The cached key itself is rewritten to the derived folder.
  EXPECT_EQ(get("REDUCE_IMAGE_DIR"), std::optional<std::string>(base + "/v2/"));
  // Only the configured folder is created; the "v2" folder under it is not.
  EXPECT_TRUE(fs::is_directory(base));
  EXPECT_FALSE(fs::exists(base + "/v2"));

  reload("");
  EXPECT_EQ(get_reduce_image_dir(), nullptr);
}

TEST_F(ConfigDirsTest, ConfiguredTemporaryFolder) {
  const std::string wanted = tm_test::fresh_dir("tmpwanted") + "Scratch";
  reload("TEMP_DIR " + wanted + "\n");
  // A configured folder gets a trailing '/' and no file prefix.
  EXPECT_EQ(std::string(get_temp_dir()), wanted + "/");
  EXPECT_TRUE(fs::is_directory(wanted));
}

TEST_F(ConfigDirsTest, TemporaryFolderIsNullInEmbeddedMode) {
  set_embedded(true);
  EXPECT_EQ(get_temp_dir(), nullptr);
}

TEST_F(ConfigDirsTest, DefaultTemporaryFolderIsEmptiedOnlyWhenAlone) {
  struct Case {
    config_detail::process_counter_fn counter;
    bool emptied;
  } cases[] = {{one_copy, true}, {two_copies, false}};
  for (const Case& c : cases) {
    config_reset();
    // The counter is set after config_reset, so each case decides alone whether emptying happens.
    config_detail::set_process_counter(c.counter);
    const std::string base = temp_base();
    fs::create_directories(base + "old/inner");
    write_file(base + "old/inner/stale.tmp", "x");
    write_file(base + "123_stale.tmp", "x");
    const std::string outside = tm_test::fresh_dir("outside");
    write_file(outside + "keep.txt", "keep");
    // A link inside the folder to a folder outside it; emptying may remove the link but must never
    // delete through it.
    fs::create_directory_symlink(outside, base + "link");

    const char* temp = get_temp_dir();
    ASSERT_NE(temp, nullptr);
    const std::string value = temp;
    // The value is the base, a number and '_', e.g. base + "4711_"; the three checks take it apart
    // in that order.
    ASSERT_EQ(value.compare(0, base.size(), base), 0) << value;
    ASSERT_EQ(value.back(), '_') << value;
    EXPECT_TRUE(all_digits(value.substr(base.size(), value.size() - base.size() - 1))) << value;
    EXPECT_TRUE(fs::is_directory(base));
    // Both the top-level file and the nested one go when this copy is alone, and both stay when
    // another copy runs.
    EXPECT_EQ(fs::exists(base + "123_stale.tmp"), !c.emptied);
    EXPECT_EQ(fs::exists(base + "old/inner/stale.tmp"), !c.emptied);
    EXPECT_EQ(tm_test::file_text(outside + "keep.txt"), "keep");  // never followed out
    // remove_all removes the link itself and does not follow it, so "outside" is left whole.
    fs::remove_all(base);
  }
}

TEST_F(ConfigDirsTest, EmptyingNeverReachesOutsideTheTemporaryFolder) {
  // The program's folder under the local data folder is a symbolic link to a folder of
  // the user's, or the program name climbs out of the local data folder.
  struct Case {
    std::string program;
    bool folder_is_link;
  } cases[] = {
      {name_, true},
      {"../" + name_ + "_above", false},
  };
  config_detail::set_process_counter(one_copy);
  for (const Case& c : cases) {
    config_reset();
    // A name with "../" puts the program's folder beside the local data folder rather than in it.
    set_program_name(c.program.c_str());
    const std::string folder = std::string(get_local_appdata_dir()) + c.program;
    // When climbing, the folder itself is what lies outside the local data folder.
    std::string outside = folder + "/";
    if (c.folder_is_link) {
      outside = tm_test::fresh_dir("users_own");
      // The program's folder becomes a link to a folder of the user's, whose files must survive.
      fs::create_directory_symlink(outside, folder);
    } else {
      fs::create_directories(outside);
    }
    write_file(outside + "keep.txt", "keep");

    const char* temp = get_temp_dir();
    ASSERT_NE(temp, nullptr) << c.program;
    EXPECT_EQ(tm_test::file_text(outside + "keep.txt"), "keep") << c.program;
    // The temporary value still starts with the folder as given, so the folder is used but its
    // contents are not emptied.
    EXPECT_EQ(std::string(temp).compare(0, folder.size() + 1, folder + "/"), 0) << temp;
    EXPECT_TRUE(fs::is_directory(folder)) << c.program;
    // On a link, remove_all drops only the link, not the user's folder behind it.
    fs::remove_all(folder);
  }
}

TEST_F(ConfigDirsTest, TemporaryFolderIsEmptiedOncePerRun) {
  config_detail::set_process_counter(one_copy);
  const std::string first = get_temp_dir();
  write_file(first + "work.tmp", "in use");
  // Dropping any set folder makes the next call derive the default again; the file written
  // meanwhile must survive, so the emptying happens only at the first derivation in a run.
  config_temp_dir_set(nullptr, nullptr);
  const std::string again = get_temp_dir();
  EXPECT_EQ(again, first);
  EXPECT_EQ(tm_test::file_text(first + "work.tmp"), "in use");
}

TEST_F(ConfigDirsTest, TemporaryFolderSetByCodeAndDropped) {
  // Two copies, so deriving the default after the drop empties nothing.
  config_detail::set_process_counter(two_copies);
  const std::string custom = tm_test::fresh_dir("custom") + "Mine";
  config_temp_dir_set(custom.c_str(), "job_");
  // A '/' is put between the set folder and the prefix.
  EXPECT_EQ(std::string(get_temp_dir()), custom + "/job_");
  config_temp_dir_set(nullptr, "job_");
  const std::string derived = get_temp_dir();
  // With a null folder the prefix is kept but the folder falls back to the default base.
  EXPECT_EQ(derived.compare(0, temp_base().size(), temp_base()), 0) << derived;
}

// At start-up the default folder is emptied by the rule of its first use, so that the
// files a killed run left go even when this run never swaps; the reduced-image folder
// with its swap index stays wherever it lies inside it.
TEST_F(ConfigDirsTest, StartUpEmptiesTheDefaultFolderKeepingTheReducedImages) {
  struct Case {
    const char* what;
    config_detail::process_counter_fn counter;
    const char* reduce;  // the reduced-image folder below the default folder, or none
    bool configured_temp;
    bool embedded;
    bool emptied;
  } cases[] = {
      {"alone", one_copy, nullptr, false, false, true},
      {"alone, reduced images inside", one_copy, "cache", false, false, true},
      {"alone, reduced images deeper", one_copy, "a/b/cache", false, false, true},
      {"alone, reduced images in the folder itself", one_copy, "", false, false, true},
      {"another copy runs", two_copies, "cache", false, false, false},
      {"TEMP_DIR configured", one_copy, nullptr, true, false, false},
      {"embedded", one_copy, nullptr, false, true, false},
  };
  for (const Case& c : cases) {
    const std::string base = temp_base();
    std::string config;
    std::string reduced;
    if (c.reduce) {
      config += "REDUCE_IMAGE_DIR " + base + c.reduce + "\n";
      // For example, "cache" gives base+"cache/v2/" and "" gives base+"v2/": the '/' is added only
      // when there is a folder name.
      reduced = base + c.reduce + (*c.reduce ? "/" : "") + "v2/";
    }
    // A configured TEMP_DIR makes the default folder one this run never uses, so it is not
    // emptied.
    if (c.configured_temp) config += "TEMP_DIR " + tm_test::fresh_dir("configured") + "\n";
    reload(config);
    // Counter and embedded mode are set after reload, so the start-up call sees this case's
    // values.
    config_detail::set_process_counter(c.counter);
    set_embedded(c.embedded);
    fs::create_directories(base + "old");
    write_file(base + "123_4_0", "left by a killed run");
    write_file(base + "old/stale.tmp", "x");
    if (!reduced.empty()) {
      // A deep tree and the index file in the reduced-image folder must both survive the emptying
      // around them.
      fs::create_directories(reduced + "0/0/0/0/0/0/0/0/0");
      write_file(reduced + "mof2.sot", "index");
      write_file(reduced + "0/0/0/0/0/0/0/0/0/0", "cached lines");
    }

    empty_default_temp_dir();
    EXPECT_EQ(fs::exists(base + "123_4_0"), !c.emptied) << c.what;
    EXPECT_EQ(fs::exists(base + "old"), !c.emptied) << c.what;
    if (!reduced.empty()) {
      EXPECT_EQ(tm_test::file_text(reduced + "mof2.sot"), "index") << c.what;
      EXPECT_EQ(tm_test::file_text(reduced + "0/0/0/0/0/0/0/0/0/0"), "cached lines") << c.what;
    } else if (c.emptied) {
      // With nothing to keep the base itself is removed and is not made again by the emptying.
      EXPECT_FALSE(fs::exists(base)) << c.what << ": the folder is removed, not made again";
    }

    // Done once: the files of this run (after the start) are never emptied by the first
    // temporary file.
    if (!c.embedded) {
      // The base is made again because the start-up call may have removed it.
      fs::create_directories(base);
      write_file(base + "999_1_0", "this run's");
      // One copy is the condition under which a first use would empty; the file must still stay,
      // since the start-up call already did the emptying.
      config_detail::set_process_counter(one_copy);
      ASSERT_NE(get_temp_dir(), nullptr) << c.what;
      EXPECT_TRUE(fs::exists(base + "999_1_0")) << c.what;
    }
    // Embedded mode is reset here because the next case's reload does not change it.
    set_embedded(false);
    fs::remove_all(base);
  }
}

// A reduced-image folder configured outside the default folder changes nothing: the
// folder goes whole, and the cache elsewhere is never reached.
TEST_F(ConfigDirsTest, StartUpEmptyingLeavesAReducedImageFolderElsewhere) {
  config_detail::set_process_counter(one_copy);
  const std::string elsewhere = tm_test::fresh_dir("reduced-elsewhere") + "cache";
  reload("REDUCE_IMAGE_DIR " + elsewhere + "\n");
  const std::string base = temp_base();
  fs::create_directories(elsewhere + "/v2");
  write_file(elsewhere + "/v2/mof2.sot", "index");
  fs::create_directories(base + "cache/v2");
  // A "cache/v2" inside the default folder that is not the configured one gets no protection.
  write_file(base + "cache/v2/mof2.sot", "not the configured one");
  empty_default_temp_dir();
  // The whole default folder goes, since no kept folder lies inside it.
  EXPECT_FALSE(fs::exists(base));
  EXPECT_EQ(tm_test::file_text(elsewhere + "/v2/mof2.sot"), "index");
}

// The end of a run removes the default temporary folder it made once that folder is
// empty; a folder that still holds a file (another copy's), a symbolic link in the
// folder's place, and a folder configured by "TEMP_DIR" all stay.
TEST_F(ConfigDirsTest, TheEndOfARunRemovesTheDefaultFolderItMadeWhenEmpty) {
  struct Case {
    const char* what;
    bool configured;      // "TEMP_DIR" names a folder of the user's
    const char* left;     // a file left in the folder (null: none)
    bool link;            // the default folder is a symbolic link to another folder
    bool removed;
  } cases[] = {
      {"empty", false, nullptr, false, true},
      {"another copy's file", false, "777_3_0", false, false},
      {"a link in its place", false, nullptr, true, false},
      {"configured", true, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_reset();
    // Another copy runs where the link is: the start's emptying would remove it.
    config_detail::set_process_counter(c.link ? two_copies : one_copy);
    const std::string base = temp_base();
    const std::string configured = tm_test::fresh_dir("configured-temp");
    const std::string target = tm_test::fresh_dir("link-target");
    if (c.configured) reload("TEMP_DIR " + configured + "\n");
    if (c.link) {
      // base ends with '/', so the first parent_path only drops that '/': "A/prog/" gives
      // "A/prog", then "A". The link's parent is created.
      fs::create_directories(fs::path(base).parent_path().parent_path());
      // The link is made at the base path without its trailing '/'.
      fs::create_directory_symlink(target, base.substr(0, base.size() - 1));
    }
    const char* temp = get_temp_dir();
    ASSERT_NE(temp, nullptr);
    const std::string folder = c.configured ? configured : base;
    ASSERT_TRUE(fs::is_directory(folder));
    if (c.left) write_file(folder + c.left, "x");
    remove_default_temp_dir();
    std::error_code ec;
    // symlink_status looks at the link itself, and the trailing '/' is cut so the path does not
    // resolve through the link; ec keeps a missing path from throwing.
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder.substr(0, folder.size() - 1), ec)), c.removed);
    if (c.link) {
      // Leaving the link in place must also leave its target untouched.
      EXPECT_TRUE(fs::is_directory(target));
    }
    fs::remove_all(base.substr(0, base.size() - 1));
    // The configuration is reset so the next case's TEMP_DIR does not carry over.
    config_reset();
  }
}
