// The map program as a user meets it, on files made while the test runs by outside tools:
// GeoTIFFs written by gdal_translate and gdalwarp in geographic, projected and US-feet
// systems, JPEG, GIF and PNG pictures written by ImageMagick (one placed by its EXIF
// position, written by exiftool), a MIF file written by ogr2ogr (a Shapefile has no
// system the program reads: it asks for one in a dialog), an OpenStreetMap file as an
// editor saves it, and a GPX file of labelled waypoints written by gpsbabel. Each case
// runs the whole program headless on its files and reads the picture of its frame: the
// data is drawn, fills the map window after the fit, a marked corner lies where the
// outside tool's georeference puts it (in the view the program chose: screen = (world +
// origin) * scale), and a picture's top row is on top.
//
// The pictures carry one asymmetric mark: a blue field with a red block in the top-left
// corner and a yellow band along the bottom. A case whose tool is missing is skipped,
// saying which.
//
// Also here: the cursor coordinate window's text over an image in US survey feet, the
// status text of failed loads (its reason, and its end at the next good load), a picture
// the redraw cannot draw once the disk of the swap files has filled (named on the status
// line with the line store's reason, nothing of it drawn; also when the refusal comes in
// the band a pan uncovers; tried again at the next pan, named again while it stays out
// and back whole once the disk has room), and an unknown command-line option named on
// standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_hooks.h"
#include "core/config.h"
#include "core/dates.h"
#include "core/error.h"
#include "core/hooks.h"
#include "core/line_store.h"
#include "core/memory.h"
#include "formats/gpx.h"
#include "formats/osm.h"
#include "formats/polish_map.h"
#include "geodesy/geodesy_tables.h"
#include "geodesy/georef.h"
#include "geodesy/units.h"
#include "geodesy/xform.h"
#include "geodesy/xform_records.h"
#include "map/bitmap_record.h"
#include "map/cursor_system.h"
#include "map/file_object.h"
#include "map/gps_classes.h"
#include "map/graphspace.h"
#include "map/mapwin.h"
#include "map/repr.h"
#include "map/view_records.h"
#include "map/view_set.h"
#include "map/quadtree.h"
#include "map/raster_display.h"
#include "raster/image_load_internal.h"
#include "raster/raster_ops.h"
#include "platform/gdi/geometry.h"
#include "platform/sys/clock.h"
#include "platform/sys/thread.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"
#include "shell/command_table.h"
#include "shell/cursor_window.h"
#include "shell/menu.h"
#include "shell/frame.h"
#include "shell/framework/dispatcher.h"
#include "shell/framework/progress.h"
#include "shell/framework/progress_state.h"
#include "shell/framework/winutil.h"
#include "shell/load_commands.h"
#include "shell/startup.h"
#include "tests/core/config_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/program_run.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace {

using tm_test::picture;
using tm_test::rgb;

// ---- The outside tools ---------------------------------------------------------------------
bool have(const char* tool) {
  std::string out;
  return tm_test::run_tool({"sh", "-c", std::string("command -v ") + tool}, &out) == 0;
}

// Runs a tool; a failure is the test's failure, with what it printed.
bool tool(const std::vector<std::string>& args) {
  std::string out;
  const int code = tm_test::run_tool(args, &out);
  EXPECT_EQ(code, 0) << args[0] << ": " << out;
  return code == 0;
}

// A point carried between two systems by gdaltransform (x y in, x y out, in each
// system's traditional axis order).
bool gdal_point(const std::string& from, const std::string& to, double x, double y, double* ox,
                double* oy) {
  const std::string in = tm_test::fresh_dir("outside-transform") + "point.txt";
  char line[128];
  std::snprintf(line, sizeof line, "%.10f %.10f\n", x, y);
  tm_test::write_file(in, line);
  std::string out;
  const int code = tm_test::run_tool(
      {"sh", "-c", "gdaltransform -output_xy -s_srs " + from + " -t_srs " + to + " < " + in}, &out);
  return code == 0 && std::sscanf(out.c_str(), "%lf %lf", ox, oy) == 2;
}

// The marked picture: 200 x 100, blue, a red block of 40 x 20 at the top left, a yellow
// band of 20 rows at the bottom.
constexpr int kMarkWidth = 200, kMarkHeight = 100;
const rgb kRed{255, 0, 0}, kYellow{255, 255, 0}, kBlue{0, 0, 255};

std::string make_mark(const std::string& dir, const std::string& name, const char* field = "blue") {
  const std::string path = dir + name;
  // Three 8-bit planes (ImageMagick would write a 4-colour palette of 2-bit pixels).
  tool({"convert", "-size", "200x100", std::string("xc:") + field, "-fill", "red", "-draw",
        "rectangle 0,0 39,19", "-fill", "yellow", "-draw", "rectangle 0,80 199,99", "-type",
        "TrueColor", "PNG24:" + path});
  return path;
}

// ---- The view of a run ---------------------------------------------------------------------
struct view {
  screen_mapping map{};
  plat::Point offset;  // the map window's client origin in the picture
  int width = 0, height = 0;
  rgb background;
  double x(double wx) const { return (wx + map.origin_x) * map.scale_x + offset.x; }
  double y(double wy) const { return (wy + map.origin_y) * map.scale_y + offset.y; }
  bool inside(int px, int py) const {
    return px >= offset.x && py >= offset.y && px < offset.x + width && py < offset.y + height;
  }
};

rgb colour_of(uint32_t word) { return {int(word & 255), int(word >> 8 & 255), int(word >> 16 & 255)}; }

// The box of the pixels of the map window that are not its background, and how many.
struct drawn_box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long count = 0;
};
drawn_box drawn(const picture& shot, const view& v) {
  drawn_box b;
  for (int y = v.offset.y; y < v.offset.y + v.height; ++y)
    for (int x = v.offset.x; x < v.offset.x + v.width; ++x) {
      if (!shot.inside(x, y) || shot.at(x, y).distance(v.background) == 0) continue;
      ++b.count;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  return b;
}

// The mean position of the pixels of one colour (within a small distance) in the window.
struct colour_spot {
  double x = 0, y = 0;
  long count = 0;
};
colour_spot spot(const picture& shot, const view& v, const rgb& colour) {
  colour_spot s;
  for (int y = v.offset.y; y < v.offset.y + v.height; ++y)
    for (int x = v.offset.x; x < v.offset.x + v.width; ++x)
      if (shot.inside(x, y) && shot.at(x, y).distance(colour) <= 60) {
        s.x += x, s.y += y, ++s.count;
      }
  if (s.count) s.x /= double(s.count), s.y /= double(s.count);
  return s;
}

// ---- One case: the files, then what the picture must show ---------------------------------
struct corner_mark {
  std::string system;  // the system the corner is given in ("" none)
  double x = 0, y = 0;  // the red block's outer corner, in that system
};

struct outside_case {
  const char* name;
  std::vector<const char*> tools;
  // Makes the files in the folder, in the order they are to be loaded. Fills in the
  // marked corner when the case has one.
  std::function<std::vector<std::string>(const std::string& dir, corner_mark* corner)> make;
  bool image = false;  // the case shows the mark picture (its top must be on top)
};

void PrintTo(const outside_case& c, std::ostream* os) { *os << c.name; }

std::string gpx_of_labelled_waypoints(const std::string& dir) {
  const std::string csv = tm_test::write_file(
      dir + "points.csv",
      "lat,lon,name\n"
      "45.5010,6.1010,Col du Nord\n"
      "45.5030,6.1090,Refuge des Aiguilles\n"
      "45.4970,6.1130,Lac Blanc superieur\n"
      "45.4950,6.1040,Chalet d'en bas\n");
  const std::string gpx = dir + "points.gpx";
  tool({"gpsbabel", "-i", "unicsv", "-f", csv, "-o", "gpx", "-F", gpx});
  return gpx;
}

// Two lines and a polygon around Lyon, as GeoJSON for ogr2ogr.
std::string geojson(const std::string& dir) {
  return tm_test::write_file(
      dir + "shapes.geojson",
      R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a"},"geometry":{"type":"LineString","coordinates":[[4.80,45.70],[4.90,45.78],[4.95,45.74]]}},
{"type":"Feature","properties":{"name":"b"},"geometry":{"type":"LineString","coordinates":[[4.82,45.76],[4.88,45.72]]}},
{"type":"Feature","properties":{"name":"c"},"geometry":{"type":"Polygon","coordinates":[[[4.84,45.74],[4.86,45.74],[4.86,45.75],[4.84,45.75],[4.84,45.74]]]}}]})");
}

// A village as an OpenStreetMap editor saves it: named places and shops, a road and a
// stream, each feature kind in a folder of its own key.
constexpr const char* kVillageOsm = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="JOSM">
  <node id="-1" lat="45.9000" lon="6.1200"><tag k="place" v="village"/><tag k="name" v="Saint-Martin"/></node>
  <node id="-2" lat="45.9040" lon="6.1290"><tag k="amenity" v="cafe"/><tag k="name" v="Cafe du Pont"/></node>
  <node id="-3" lat="45.8960" lon="6.1150"><tag k="shop" v="bakery"/><tag k="name" v="Boulangerie"/></node>
  <node id="-4" lat="45.8950" lon="6.1100"/>
  <node id="-5" lat="45.9000" lon="6.1200"/>
  <node id="-6" lat="45.9060" lon="6.1320"/>
  <node id="-7" lat="45.8940" lon="6.1250"/>
  <node id="-8" lat="45.9050" lon="6.1180"/>
  <way id="-10"><nd ref="-4"/><nd ref="-5"/><nd ref="-6"/><tag k="highway" v="secondary"/><tag k="name" v="Route du Col"/></way>
  <way id="-11"><nd ref="-7"/><nd ref="-8"/><tag k="waterway" v="stream"/><tag k="name" v="Nant Blanc"/></way>
</osm>
)";

const std::vector<outside_case>& cases() {
  static const std::vector<outside_case> all = {
      {"OsmFile", {}, [](const std::string& dir, corner_mark*) {
         return std::vector<std::string>{tm_test::write_file(dir + "village.osm", kVillageOsm)};
       }},
      {"GpxOfLabelledWaypoints", {"gpsbabel"}, [](const std::string& dir, corner_mark*) {
         return std::vector<std::string>{gpx_of_labelled_waypoints(dir)};
       }},
      {"MifFromOgr", {"ogr2ogr"}, [](const std::string& dir, corner_mark*) {
         const std::string mif = dir + "shapes.mif";
         tool({"ogr2ogr", "-f", "MapInfo File", "-a_srs", "EPSG:4326", mif, geojson(dir)});
         return std::vector<std::string>{mif};
       }},
      {"PlainJpeg", {"convert"}, [](const std::string& dir, corner_mark*) {
         const std::string png = make_mark(dir, "mark.png"), jpg = dir + "mark.jpg";
         tool({"convert", png, "-quality", "95", jpg});
         return std::vector<std::string>{jpg};
       }, true},
      {"PlainGif", {"convert"}, [](const std::string& dir, corner_mark*) {
         const std::string png = make_mark(dir, "mark.png"), gif = dir + "mark.gif";
         tool({"convert", png, gif});
         return std::vector<std::string>{gif};
       }, true},
      {"PlainPng", {"convert"}, [](const std::string& dir, corner_mark*) {
         return std::vector<std::string>{make_mark(dir, "mark.png")};
       }, true},
      // A photo with its position in EXIF: placed on the map, its top still on top.
      {"PlacedPhoto", {"convert", "exiftool"}, [](const std::string& dir, corner_mark*) {
         const std::string png = make_mark(dir, "mark.png"), jpg = dir + "photo.jpg";
         tool({"convert", png, "-quality", "95", jpg});
         tool({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=45.5", "-GPSLatitudeRef=N",
               "-GPSLongitude=6.1", "-GPSLongitudeRef=E", jpg});
         return std::vector<std::string>{jpg};
       }, true},
      {"GeoTiffInUtm", {"convert", "gdal_translate"}, [](const std::string& dir, corner_mark* c) {
         const std::string tif = dir + "utm.tif";
         tool({"gdal_translate", "-q", "-a_srs", "EPSG:32632", "-a_ullr", "500000", "5400000",
               "520000", "5390000", make_mark(dir, "mark.png"), tif});
         *c = {"EPSG:32632", 500000, 5400000};
         return std::vector<std::string>{tif};
       }, true},
      {"GeoTiffInDegrees", {"convert", "gdal_translate"}, [](const std::string& dir, corner_mark* c) {
         const std::string tif = dir + "geo.tif";
         tool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-a_ullr", "9.0", "48.75", "9.2",
               "48.65", make_mark(dir, "mark.png"), tif});
         *c = {"EPSG:4326", 9.0, 48.75};
         return std::vector<std::string>{tif};
       }, true},
      // A raster in degrees over one in UTM 32N: the first sets the display system, the
      // second is resampled into it and its corner lies where its degrees are in UTM.
      {"GeoTiffInDegreesOverUtm", {"convert", "gdal_translate", "gdalwarp", "gdaltransform"},
       [](const std::string& dir, corner_mark* c) {
         const std::string base = dir + "base.tif", warped = dir + "warped.tif";
         const std::string green = make_mark(dir, "green.png", "green");
         tool({"gdal_translate", "-q", "-a_srs", "EPSG:32632", "-a_ullr", "490000", "5410000",
               "530000", "5380000", green, dir + "base0.tif"});
         // Only the field of the base: the mark of the raster on top is the one looked for.
         tool({"gdalwarp", "-q", "-overwrite", "-ts", "200", "150", dir + "base0.tif", base});
         const std::string geo = dir + "geo.tif";
         tool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-a_ullr", "9.0", "48.75", "9.2",
               "48.65", make_mark(dir, "mark.png"), geo});
         tool({"gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:4326", geo, warped});
         *c = {"EPSG:4326", 9.0, 48.75};
         return std::vector<std::string>{base, warped};
       }, true},
  };
  return all;
}

// ---- The run, with the exit intercepted ------------------------------------------------------
struct exit_called {
  int code;
};
void throw_exit(int code) { throw exit_called{code}; }

int run_main(const std::vector<std::string>& words) {
  std::vector<const char*> args{"tarmelo"};
  for (const std::string& w : words) args.push_back(w.c_str());
  try {
    tarmelo_main(int(args.size()), const_cast<char**>(args.data()));
  } catch (const exit_called& e) {
    return e.code;
  }
  return -1000;
}

// The program's arguments that load the files in their order: the program loads the
// files of "-load" in their order first and the first argument last.
std::vector<std::string> arguments(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  if (files.empty()) return out;
  out.push_back(files.back());
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    out.push_back("-load");
    out.push_back(files[i]);
  }
  return out;
}

class RunOutsideFiles : public tm_test::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    session_ = std::make_unique<tm_test::UiSession>();
    startup_table_reset();
    main_command_table_reset();
    get_startup_table().start_display = [] { return false; };
    get_startup_table().program_dir = [](const char*) { set_program_dir(TM_SOURCE_DIR "/data/"); };
    get_core_hooks().exit_program = throw_exit;
    frame_reset();
    task_slots_init();
    dispatcher_hooks_reset();
    winutil_state_reset();
    progress_state_reset();
    app_set_closing(0);
    plat::use_virtual_clock(false);
    config_reset();
  }

  void TearDown() override {
    unsetenv("TARMELO_PICTURE");
    set_frame_exit_routine(nullptr);
    set_gblerr(0);
    for (plat::Wnd w : {main_frame_window(), main_toolbar(), main_map_window()})
      if (w && plat::is_window(w)) plat::destroy_window(w);
    session_.reset();
    plat::join_threads(10000);
    frame_reset();
    // The files the redraw decoded a second time (a process-wide list).
    image_reopened_free();
    osm_free();
    mp_free();
    repr_tables_free();
    for (int left = 100000; left > 0; --left) {
      obj_t* first = nullptr;
      if (!obj_class_next(kFileClass, &first)) break;
      free_obj(&first);
    }
    gpx_free_tables();
    fileobj_tables_free();
    gpsobj_free_icons();
    geo_reset_tables();
    month_names_free();
    get_core_hooks() = core_hooks{};
    task_slots_init();
    dispatcher_hooks_reset();
    winutil_state_reset();
    startup_table_reset();
    main_command_table_reset();
    set_stop_request(0);
    app_set_closing(0);
    ConfigFixture::TearDown();
  }

  // Runs the program on the files (and the options `more`); the picture and the view it
  // ended on.
  bool run(const std::vector<std::string>& files, const std::string& dir,
           const std::vector<std::string>& more = {}) {
    picture_path_ = dir + "frame.png";
    setenv("TARMELO_PICTURE", picture_path_.c_str(), 1);
    std::vector<std::string> words = arguments(files);
    words.insert(words.end(), more.begin(), more.end());
    const int code = run_main(words);
    unsetenv("TARMELO_PICTURE");
    return ended(code);
  }

  // The same run with what the user does once the files are loaded: each step (a key
  // typed, the disk or the memory changing under the program) once every command before
  // it has ended.
  bool run_steps(const std::vector<std::string>& files, const std::string& dir,
                 const std::vector<std::string>& more, const std::vector<std::function<void()>>& steps) {
    picture_path_ = dir + "frame.png";
    std::vector<std::string> words = arguments(files);
    words.insert(words.end(), more.begin(), more.end());
    std::vector<const char*> args{"tarmelo"};
    for (const std::string& w : words) args.push_back(w.c_str());
    int code = -1000;
    try {
      tarmelo_start(int(args.size()), const_cast<char**>(args.data()));
      run_headless(nullptr);
      for (const std::function<void()>& step : steps) {
        step();
        run_headless(nullptr);
      }
      app_exit_code(run_headless(picture_path_.c_str()));
    } catch (const exit_called& e) {
      code = e.code;
    }
    return ended(code);
  }

  // The view and the picture a run ended on.
  bool ended(int code) {
    EXPECT_EQ(code, 0);
    win_ = get_current_mapwin();
    if (!win_) return false;
    std::memcpy(&view_.map, &win_->map, sizeof view_.map);
    view_.width = win_->width;
    view_.height = win_->height;
    view_.background = colour_of(win_->background);
    plat::Rect frame_rect;
    plat::Point origin;
    if (!plat::get_window_rect(main_frame_window(), &frame_rect) ||
        !plat::client_to_screen(main_map_window(), &origin))
      return false;
    view_.offset = {origin.x - frame_rect.left, origin.y - frame_rect.top};
    shot_ = tm_test::read_picture(picture_path_);
    return shot_.width > 0;
  }

  // Everything of a run dropped and set up again, as between two tests: the next run
  // of the same test starts a fresh program.
  void restart() {
    TearDown();
    SetUp();
  }

  // The status text the frame shows after the run ("" when none).
  static std::string status_text() {
    mapwin_t* target = get_current_mapwin();
    char* text = nullptr;
    main_get_title_text(nullptr, &text);
    std::string out = text ? text : "";
    free_mem(&text);
    (void)target;
    return out;
  }

  std::unique_ptr<tm_test::UiSession> session_;
  std::string picture_path_;
  mapwin_t* win_ = nullptr;
  view view_;
  picture shot_;
};

// A point of the corner's system in the graph space's world units.
bool corner_in_world(const corner_mark& c, double* wx, double* wy) {
  graphspace_t* gs = graphspace_current();
  if (!gs || !gs->georef) return false;
  const georef_t* g = gs->georef;
  double x = c.x, y = c.y;
  if (g->refertype == GEOREF_PROJECTED) {
    // The display system is UTM 32N here: the outside tool carries the point into it.
    if (c.system != "EPSG:32632" && !gdal_point(c.system, "EPSG:32632", c.x, c.y, &x, &y))
      return false;
  }
  // The graph space's unit step leads from its world units to the system's own.
  if (g->transfo) {
    double z = 0;
    xform_inverse_checked(g->transfo, g->transfotype, &x, &y, &z);
  }
  *wx = x, *wy = y;
  return true;
}

class OutsideFileCase : public RunOutsideFiles, public ::testing::WithParamInterface<outside_case> {};

TEST_P(OutsideFileCase, IsDrawnFillsTheWindowAndKeepsItsPlaceAndTop) {
  const outside_case& c = GetParam();
  for (const char* t : c.tools)
    if (!have(t)) GTEST_SKIP() << t << " is not installed";
  const std::string dir = tm_test::fresh_dir((std::string("outside-") + c.name).c_str());
  corner_mark corner;
  const std::vector<std::string> files = c.make(dir, &corner);
  if (HasFailure()) return;
  ASSERT_TRUE(run(files, dir));
  SCOPED_TRACE("picture " + picture_path_ + ", status \"" + status_text() + "\"");
  EXPECT_EQ(status_text().find("isplay"), std::string::npos);

  // Drawn, and filling the window: the larger share of the drawn box is at least 60 %.
  const drawn_box b = drawn(shot_, view_);
  ASSERT_GT(b.count, 200) << "nothing drawn";
  const double share = std::max(double(b.right - b.left + 1) / view_.width,
                                double(b.bottom - b.top + 1) / view_.height);
  EXPECT_GE(share, 0.6) << "drawn box " << b.left << "," << b.top << " .. " << b.right << ","
                        << b.bottom << " in a window of " << view_.width << " x " << view_.height;

  if (c.image) {
    // The top row on top: the red block above the yellow band, on the left.
    const colour_spot red = spot(shot_, view_, kRed), yellow = spot(shot_, view_, kYellow);
    ASSERT_GT(red.count, 20);
    ASSERT_GT(yellow.count, 20);
    EXPECT_LT(red.y, yellow.y) << "the picture is upside down";
    EXPECT_LT(red.x, yellow.x) << "the picture is mirrored";
  }
  if (!corner.system.empty()) {
    double wx = 0, wy = 0;
    ASSERT_TRUE(corner_in_world(corner, &wx, &wy));
    const double sx = view_.x(wx), sy = view_.y(wy);
    SCOPED_TRACE("marked corner expected at " + std::to_string(sx) + "," + std::to_string(sy));
    // Just inside the corner the red block; just outside it not.
    const int ix = int(std::floor(sx)) + 3, iy = int(std::floor(sy)) + 3;
    ASSERT_TRUE(view_.inside(ix, iy));
    EXPECT_LE(shot_.at(ix, iy).distance(kRed), 60);
    const int ox = int(std::floor(sx)) - 3, oy = int(std::floor(sy)) - 3;
    if (view_.inside(ox, oy)) {
      EXPECT_GT(shot_.at(ox, oy).distance(kRed), 60);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OutsideFileCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<outside_case>& info) {
                           return std::string(info.param.name);
                         });

// ---- Labelled waypoints: the global view and the MIF export's text boxes --------------------
TEST_F(RunOutsideFiles, LabelledWaypointsKeepTheGlobalViewAndTheirTextBoxesSmall) {
  if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  const std::string dir = tm_test::fresh_dir("outside-labels");
  const std::string gpx = gpx_of_labelled_waypoints(dir);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(run({gpx}, dir));
  // The waypoints of points.csv: longitudes 6.1010 to 6.1130, latitudes 45.4950 to 45.5030.
  const double west = 6.1010, east = 6.1130, south = 45.4950, north = 45.5030;

  // The global view (F4) shows them large, not as a dot in a sea of label margins.
  ASSERT_EQ(view_fit_all(win_, 0.0), 1);
  const screen_mapping& m = win_->map;
  const double left = (west + m.origin_x) * m.scale_x, right = (east + m.origin_x) * m.scale_x;
  const double top = (north + m.origin_y) * m.scale_y, bottom = (south + m.origin_y) * m.scale_y;
  const double share = std::max(std::fabs(right - left) / win_->width,
                                std::fabs(bottom - top) / win_->height);
  EXPECT_GE(share, 0.5) << "waypoints from " << left << "," << top << " to " << right << ","
                        << bottom << " in " << win_->width << " x " << win_->height;

  // The MIF export: every label's TEXT box within the size of the whole set of points.
  fileatt_t* file = nullptr;
  ASSERT_NE(file_find_by_name(gpx.c_str(), &file), nullptr);
  // What the export command gives the writer: the file's folders, then their georefs.
  container_t* items = nullptr;
  file_list_folder_items(file, &items);
  ASSERT_NE(items, nullptr);
  folder_t* folder = nullptr;
  for (int at = 0; file_next_folder(file, &folder);) obj_list_insert(items, at++, folder);
  const std::string mif = dir + "points_gpx.mif";
  file_export(items, 3, 27, mif.c_str());
  obj_list_clear(items);
  free_obj(&items);
  std::ifstream in(mif);
  std::string line;
  int texts = 0;
  while (std::getline(in, line)) {
    if (line.rfind("TEXT ", 0) != 0) continue;
    std::string box;
    ASSERT_TRUE(std::getline(in, box));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), " %lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4) << box;
    ++texts;
    EXPECT_LE(std::fabs(x2 - x1), east - west) << line << " " << box;
    EXPECT_LE(std::fabs(y2 - y1), north - south) << line << " " << box;
  }
  std::ifstream again(mif);
  std::stringstream whole;
  whole << again.rdbuf();
  EXPECT_EQ(texts, 4) << mif << ":\n" << whole.str();
}

// ---- A raster resampled into the display system over another ------------------------------
// The files of scripts/fixtures/make_resample_fixtures.py: a green raster in UTM 32N, then
// a red picture written directly in degrees with a black strip along its left edge, far
// west of the zone's central meridian; neither holds a fill, a nodata value or a
// transparency of its own. Loaded over the first, the second is resampled into UTM: its
// footprint there is a turned quadrilateral (its corners, points of the strip and its
// middle given in over_degrees.txt). The corners of the resampled image's box that the
// footprint does not cover show the green raster under them; the picture's own black
// strip stays black; the middle is red.
struct utm_point {
  double x = 0, y = 0;
};

// Which side of the edge a -> b the point p is (positive: left).
double side(const utm_point& a, const utm_point& b, const utm_point& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

const rgb kGreen{0, 200, 0}, kBlack{0, 0, 0};

std::string resample_fixture(const char* name) {
  return std::string(TM_FIXTURE_DIR) + "/raster/resample/" + name;
}

// The fixture files copied into the folder, in their order; their paths there.
std::vector<std::string> copy_fixtures(const std::string& dir, const std::vector<const char*>& names) {
  std::vector<std::string> files;
  for (const char* name : names) {
    std::ifstream in(resample_fixture(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    files.push_back(tm_test::write_file(dir + name, bytes.str()));
  }
  return files;
}

// over_degrees.txt: the footprint's corners in UTM (upper left, upper right, lower right,
// lower left: clockwise), points of the black strip, the middle.
struct placement {
  std::vector<utm_point> quad, strip, middle;
};
placement read_placement() {
  placement out;
  std::ifstream in(resample_fixture("over_degrees.txt"));
  std::string name;
  utm_point p;
  while (in >> name >> p.x >> p.y)
    (name == "corner" ? out.quad : name == "strip" ? out.strip : out.middle).push_back(p);
  return out;
}

// Where a point of a system is in the picture of the run (false: it has no place).
bool screen_of(const view& v, const corner_mark& c, double* sx, double* sy) {
  double wx = 0, wy = 0;
  if (!corner_in_world(c, &wx, &wy)) return false;
  *sx = v.x(wx), *sy = v.y(wy);
  return true;
}

// The point is in UTM 32N, or in `system`.
void expect_colour_at(const view& v, const picture& shot, const utm_point& p, const rgb& want,
                      const char* what, const char* system = "EPSG:32632") {
  double sx = 0, sy = 0;
  const bool placed = screen_of(v, {system, p.x, p.y}, &sx, &sy);
  const int px = int(std::lround(sx)), py = int(std::lround(sy));
  ASSERT_TRUE(placed && v.inside(px, py)) << what << ": not in the window";
  const rgb seen = shot.at(px, py);
  EXPECT_LE(seen.distance(want), 30) << what << " shows " << seen.r << "," << seen.g << ","
                                     << seen.b;
}

// The corners of the footprint's box, outside the footprint, show the raster under it:
// at each, the middle of the triangle between that corner and the two vertices of the
// footprint on the box's sides there. The footprint is in UTM 32N, or in `system`.
void expect_corners_show(const view& v, const picture& shot, const std::vector<utm_point>& quad,
                         const rgb& under, const char* system = "EPSG:32632") {
  double xmin = quad[0].x, xmax = quad[0].x, ymin = quad[0].y, ymax = quad[0].y;
  for (const utm_point& p : quad) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  auto extreme = [&](auto better) {
    utm_point best = quad[0];
    for (const utm_point& p : quad)
      if (better(p, best)) best = p;
    return best;
  };
  const utm_point top = extreme([](auto& a, auto& b) { return a.y > b.y; });
  const utm_point bottom = extreme([](auto& a, auto& b) { return a.y < b.y; });
  const utm_point left = extreme([](auto& a, auto& b) { return a.x < b.x; });
  const utm_point right = extreme([](auto& a, auto& b) { return a.x > b.x; });
  const struct {
    const char* name;
    utm_point corner, a, b;
  } triangles[] = {
      {"upper left", {xmin, ymax}, left, top},
      {"upper right", {xmax, ymax}, top, right},
      {"lower right", {xmax, ymin}, right, bottom},
      {"lower left", {xmin, ymin}, bottom, left},
  };
  for (const auto& t : triangles) {
    SCOPED_TRACE(t.name);
    const utm_point in{(t.corner.x + t.a.x + t.b.x) / 3, (t.corner.y + t.a.y + t.b.y) / 3};
    // Outside the footprint: on the outer side of one of its edges (it runs clockwise).
    bool outside = false;
    for (size_t i = 0; i < 4; ++i)
      outside = outside || side(quad[i], quad[(i + 1) % 4], in) > 0;
    ASSERT_TRUE(outside);
    expect_colour_at(v, shot, in, under, "the corner the picture does not cover", system);
  }
}

TEST_F(RunOutsideFiles, AResampledRasterLeavesItsCornersToTheLowerOneAndKeepsItsBlackEdge) {
  const std::string dir = tm_test::fresh_dir("outside-resampled");
  const std::vector<std::string> files = copy_fixtures(dir, {"under_utm.tif", "over_degrees.tif"});
  const placement at = read_placement();
  ASSERT_EQ(at.quad.size(), 4u);
  ASSERT_EQ(at.strip.size(), 5u);
  ASSERT_EQ(at.middle.size(), 1u);
  ASSERT_TRUE(run(files, dir));
  SCOPED_TRACE("picture " + picture_path_);

  expect_corners_show(view_, shot_, at.quad, kGreen);
  for (size_t i = 0; i < at.strip.size(); ++i) {
    SCOPED_TRACE("strip point " + std::to_string(i));
    expect_colour_at(view_, shot_, at.strip[i], kBlack, "the picture's black strip");
  }
  expect_colour_at(view_, shot_, at.middle[0], {255, 0, 0}, "the picture's middle");
}

// A picture whose resampling, with its source kept in swap, fits neither the memory
// budget nor the disk of the swap files is refused: the status line says why, with the
// space needed and the space free, and the raster under it is still drawn.
double one_kilobyte() { return 1024.0; }
TEST_F(RunOutsideFiles, APictureTooLargeForTheSwapDiskIsRefusedAndTheStatusSaysWhy) {
  const std::string dir = tm_test::fresh_dir("outside-disk-full");
  const std::vector<std::string> files = copy_fixtures(dir, {"under_utm.tif", "over_degrees.tif"});
  raster_ops_set_budget_probe(one_kilobyte);
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  const bool ran = run(files, dir);
  raster_ops_set_budget_probe(nullptr);
  line_store_set_disk_free_probe(nullptr);
  ASSERT_TRUE(ran);
  const std::string status = status_text();
  EXPECT_NE(status.find("Can't display  " + files[1] +
                        " (Picture too large to re-project: 256 MB needed on disk, 50 MB free)"),
            std::string::npos)
      << status;
  const placement at = read_placement();
  ASSERT_EQ(at.middle.size(), 1u);
  expect_colour_at(view_, shot_, at.middle[0], kGreen, "the raster under the refused picture");
}

// ---- A picture refused by the redraw ---------------------------------------------------------
// The program at "-maxmem 100" loads a picture whose lines go to swap (the budget used
// up: at every line allocation every line but the newest is written out) while the disk
// of the swap files has room. The disk fills as the redraw pass starts on the picture
// (the display's draw slot fills it, then draws) and stays full: the first row the pass
// asks for needs the newest line written out, which the disk refuses. The picture is not
// drawn at all (no band of it), and the frame's status line, as held and as the frame's
// window shows it, names it with the line store's own reason. With the disk staying
// roomy, the same run draws it.
std::atomic<bool> g_redraw_disk_full{false};
std::atomic<int> g_roomy_writes{0};
int disk_full_write() {
  if (g_redraw_disk_full.load()) return ENOSPC;
  ++g_roomy_writes;
  return 0;
}
int64_t redraw_disk_free(const char*) { return g_redraw_disk_full.load() ? int64_t(128) << 10 : int64_t(1) << 40; }
std::atomic<bool> g_fill_as_drawn{false};
int fill_then_draw(obj_t* image) {
  if (g_fill_as_drawn.load()) g_redraw_disk_full.store(true);
  return raster_display_draw(image);
}
void all_memory_used(double status[5]) {
  status[2] = 1e12;  // available physical memory
  status[4] = 1e15;  // committed by the process
}
double used_up_all_but_the_newest_aged() {
  line_store_set_generation(filemobj_generation() + filemobj_min_generation());
  return -1e15;
}

// A PNG of width x height pixels of one colour, written without PIL.
bool write_plain_png(const std::string& path, int width, int height, const tm_test::rgb& c) {
  static const char* kScript = R"(
import struct, sys, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
path, w, h, r, g, b = sys.argv[1], *(int(v) for v in sys.argv[2:7])
row = bytes([0]) + bytes([r, g, b]) * w
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(row * h, 9)) + chunk(b"IEND", b""))
)";
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", kScript, path, std::to_string(width), std::to_string(height),
                            std::to_string(c.r), std::to_string(c.g), std::to_string(c.b)},
                           &out) == 0;
}

long pixels_near(const picture& p, const tm_test::rgb& c) {
  long n = 0;
  for (const tm_test::rgb& x : p.pixels) n += x.distance(c) <= 6;
  return n;
}

TEST_F(RunOutsideFiles, APictureTheRedrawCannotHaveForAFullDiskIsNotDrawnAndTheStatusSaysWhy) {
  const std::string dir = tm_test::fresh_dir("outside-redraw-full");
  const std::string path = dir + "plain.png";
  const tm_test::rgb colour{200, 120, 40};
  ASSERT_TRUE(write_plain_png(path, 300, 200, colour));
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill ? "the disk fills as the display draws" : "the disk stays roomy");
    if (fill) restart();
    g_redraw_disk_full.store(false);
    g_fill_as_drawn.store(fill);
    g_roomy_writes.store(0);
    swap_retry_writes();
    set_mem_status_probe(all_memory_used);
    line_store_set_budget_probe(used_up_all_but_the_newest_aged);
    line_store_set_budget_interval(1);
    line_store_set_disk_free_probe(redraw_disk_free);
    line_store_set_write_fault(disk_full_write);
    visible_hooks h = visible_get_hooks();
    h.raster_draw = fill_then_draw;
    visible_set_hooks(&h);
    const bool ran = run({path}, dir, {"-maxmem", "100"});
    h = visible_get_hooks();
    h.raster_draw = raster_display_draw;
    visible_set_hooks(&h);
    set_mem_status_probe(nullptr);
    line_store_set_budget_probe(nullptr);
    line_store_set_budget_interval(0);
    line_store_set_disk_free_probe(nullptr);
    line_store_set_write_fault(nullptr);
    const bool filled = g_redraw_disk_full.load();
    g_fill_as_drawn.store(false);
    g_redraw_disk_full.store(false);
    swap_retry_writes();
    ASSERT_TRUE(ran);
    const std::string status = status_text();
    char shown[2048] = {};
    plat::get_window_text(main_frame_window(), shown, int(sizeof shown));
    SCOPED_TRACE("status \"" + status + "\", title \"" + shown + "\"");
    if (!fill) {
      EXPECT_EQ(status.find("isplay"), std::string::npos);
      EXPECT_GT(pixels_near(shot_, colour), 300L * 200L / 2) << "the picture is not drawn in " << picture_path_;
      continue;
    }
    ASSERT_TRUE(filled) << "the display never drew the picture";
    // The load kept the picture, its lines in swap: the refusal is the redraw's.
    EXPECT_GT(g_roomy_writes.load(), 100) << "the load put no line in swap";
    obj_t* image = nullptr;
    EXPECT_TRUE(obj_class_next(CLS_BITMAP, &image)) << "the picture was not loaded";
    const std::string says = "Can't display  " + path + " (Swap files cannot be written in ";
    const std::string why = ": no space left on the disk)";
    const size_t at = status.find(says);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(status.find(why, at), std::string::npos);
    const std::string title = shown;
    const size_t shown_at = title.find(says);
    EXPECT_NE(shown_at, std::string::npos) << "the status line on the screen does not say it";
    if (shown_at != std::string::npos) EXPECT_NE(title.find(why, shown_at), std::string::npos);
    EXPECT_EQ(pixels_near(shot_, colour), 0) << "a part of the picture is drawn in " << picture_path_;
  }
}

// ---- A picture refused in the band a scroll uncovers ----------------------------------------
// The program at "-maxmem 100" loads a picture whose lines go to swap, all but the
// newest, while the disk has room. The disk fills as the display starts on the picture,
// with that line still in memory, and memory is to spare for a while: the rows come
// back from swap and the picture is drawn whole, also zoomed in (F1). Memory then grows
// short while the program waits (the line store lets its old lines go; the newest
// cannot go to the full disk), and the user pans: the band the scroll uncovers needs
// rows that cannot be had. The picture must leave the whole view, as when a redraw of
// the whole window meets the refusal (no band of background beside the rest of the
// picture), and the status line names it with the disk as the reason; a further pan
// leaves it out (no band of it beside the background).
std::atomic<bool> g_memory_short{false};
double memory_short_or_plenty() { return g_memory_short.load() ? used_up_all_but_the_newest_aged() : 1e15; }
int fill_and_spare_memory_then_draw(obj_t* image) {
  if (g_fill_as_drawn.exchange(false)) {
    g_redraw_disk_full.store(true);
    g_memory_short.store(false);
  }
  return raster_display_draw(image);
}

TEST_F(RunOutsideFiles, APictureRefusedInTheBandAPanUncoversLeavesTheWholeViewAndTheStatusSaysWhy) {
  const std::string dir = tm_test::fresh_dir("outside-pan-full");
  const std::string path = dir + "plain.png";
  const tm_test::rgb colour{200, 120, 40};
  ASSERT_TRUE(write_plain_png(path, 400, 300, colour));
  const struct {
    const char* name;
    std::vector<int> keys;
  } pans[] = {{"Right", {plat::VK_RIGHT}},
              {"Left", {plat::VK_LEFT}},
              {"Down", {plat::VK_DOWN}},
              {"Up", {plat::VK_UP}},
              {"Right, Down, Left", {plat::VK_RIGHT, plat::VK_DOWN, plat::VK_LEFT}}};
  bool first = true;
  for (const auto& pan : pans) {
    SCOPED_TRACE(pan.name);
    if (!first) restart();
    first = false;
    g_redraw_disk_full.store(false);
    g_memory_short.store(true);
    g_roomy_writes.store(0);
    swap_retry_writes();
    set_mem_status_probe(all_memory_used);
    line_store_set_budget_probe(memory_short_or_plenty);
    line_store_set_budget_interval(1);
    line_store_set_disk_free_probe(redraw_disk_free);
    line_store_set_write_fault(disk_full_write);
    g_fill_as_drawn.store(true);
    visible_hooks h = visible_get_hooks();
    h.raster_draw = fill_and_spare_memory_then_draw;
    visible_set_hooks(&h);
    const std::string zoomed_path = dir + "zoomed.png";
    std::filesystem::remove(zoomed_path);
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 3; ++i) steps.push_back([] { tm_test::press_key(plat::VK_F1); });
    steps.push_back([&] {
      run_headless(zoomed_path.c_str());
      g_memory_short.store(true);
      line_store_set_generation(filemobj_generation() + filemobj_min_generation() + 1);  // every line ages
      filemobj_evict_old();
    });
    for (const int key : pan.keys) steps.push_back([key] { tm_test::press_key(key); });
    const bool ran = run_steps({path}, dir, {"-maxmem", "100"}, steps);
    h = visible_get_hooks();
    h.raster_draw = raster_display_draw;
    visible_set_hooks(&h);
    const bool filled = g_redraw_disk_full.load();
    g_fill_as_drawn.store(false);
    set_mem_status_probe(nullptr);
    line_store_set_budget_probe(nullptr);
    line_store_set_budget_interval(0);
    line_store_set_disk_free_probe(nullptr);
    line_store_set_write_fault(nullptr);
    g_redraw_disk_full.store(false);
    g_memory_short.store(false);
    swap_retry_writes();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(filled) << "the display never drew the picture";
    EXPECT_GT(g_roomy_writes.load(), 100) << "the load put no line in swap";
    const picture zoomed = tm_test::read_picture(zoomed_path);
    ASSERT_GT(zoomed.width, 0) << "no picture of the zoomed view";
    // Zoomed in, the picture covers the map window, drawn whole.
    ASSERT_GE(pixels_near(zoomed, colour), long(view_.width) * view_.height) << "in " << zoomed_path;
    const std::string status = status_text();
    SCOPED_TRACE("status \"" + status + "\", picture " + picture_path_);
    const std::string says = "Can't display  " + path + " (Swap files cannot be written in ";
    const size_t at = status.find(says);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(status.find(": no space left on the disk)", at), std::string::npos);
    EXPECT_EQ(pixels_near(shot_, colour), 0) << "a part of the picture is drawn";
  }
}

// ---- A picture refused before, tried again by the next part of the window ------------------
// As above, the pan's band meets the full disk and the picture leaves the whole view,
// named on the status line. While the disk stays full, the activity indicator's text
// takes the words' place (as it does while an archive is read) and a part of the window
// is drawn again (the user pans, or a window over it goes): the picture stays out and the
// status line names it again, on the frame's title too. The disk then has room again,
// and another such part comes: the picture comes back whole and its words go, where it
// used to stay out until a zoom or a fit.
//
// The lower right quarter of the map window uncovered, as a window over it that goes.
void uncover_a_quarter() {
  plat::Rect r;
  ASSERT_TRUE(plat::get_client_rect(main_map_window(), &r));
  const plat::Rect quarter{r.right / 2, r.bottom / 2, r.right, r.bottom};
  ASSERT_TRUE(plat::invalidate_rect(main_map_window(), &quarter, true));
}

TEST_F(RunOutsideFiles, APictureRefusedBeforeComesBackAtTheNextPartOnceTheDiskHasRoomAndIsNamedWhileOut) {
  const std::string dir = tm_test::fresh_dir("outside-part-room");
  const std::string path = dir + "plain.png";
  const tm_test::rgb colour{200, 120, 40};
  ASSERT_TRUE(write_plain_png(path, 400, 300, colour));
  const struct {
    const char* name;
    void (*while_full)();  // a part of the window drawn again while the disk is full
    void (*with_room)();   // and once it has room again
  } parts[] = {{"panned", [] { tm_test::press_key(plat::VK_UP); }, [] { tm_test::press_key(plat::VK_DOWN); }},
               {"a part of the window uncovered", uncover_a_quarter, uncover_a_quarter}};
  bool first = true;
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    if (!first) restart();
    first = false;
    g_redraw_disk_full.store(false);
    g_memory_short.store(true);
    g_roomy_writes.store(0);
    swap_retry_writes();
    set_mem_status_probe(all_memory_used);
    line_store_set_budget_probe(memory_short_or_plenty);
    line_store_set_budget_interval(1);
    line_store_set_disk_free_probe(redraw_disk_free);
    line_store_set_write_fault(disk_full_write);
    g_fill_as_drawn.store(true);
    visible_hooks h = visible_get_hooks();
    h.raster_draw = fill_and_spare_memory_then_draw;
    visible_set_hooks(&h);
    // What the user sees after a step: the frame's picture (read once the run is over:
    // reading it is a load, which would give the swap's writes a new chance), the status
    // line as held and as the frame's title shows it.
    struct seen {
      std::string shot, status, title;
    };
    std::vector<seen> out;
    auto look = [&](const std::string& name) {
      seen s;
      s.shot = dir + name + ".png";
      std::filesystem::remove(s.shot);
      run_headless(s.shot.c_str());
      s.status = status_text();
      char shown[2048] = {};
      plat::get_window_text(main_frame_window(), shown, int(sizeof shown));
      s.title = shown;
      out.push_back(s);
    };
    std::string indicator;
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 3; ++i) steps.push_back([] { tm_test::press_key(plat::VK_F1); });
    steps.push_back([] {
      g_memory_short.store(true);
      line_store_set_generation(filemobj_generation() + filemobj_min_generation() + 1);  // every line ages
      filemobj_evict_old();
    });
    steps.push_back([] { tm_test::press_key(plat::VK_DOWN); });
    steps.push_back([&] { look("refused"); });
    steps.push_back([&] {
      busy_state_reset();  // the indicator's next step is due now
      core_busy_tick("ZIP");
      indicator = main_get_texts(nullptr).status_text;
    });
    steps.push_back(part.while_full);
    steps.push_back([&] { look("named-again"); });
    steps.push_back([] { g_redraw_disk_full.store(false); });
    steps.push_back(part.with_room);
    const bool ran = run_steps({path}, dir, {"-maxmem", "100"}, steps);
    h = visible_get_hooks();
    h.raster_draw = raster_display_draw;
    visible_set_hooks(&h);
    g_fill_as_drawn.store(false);
    set_mem_status_probe(nullptr);
    line_store_set_budget_probe(nullptr);
    line_store_set_budget_interval(0);
    line_store_set_disk_free_probe(nullptr);
    line_store_set_write_fault(nullptr);
    g_redraw_disk_full.store(false);
    g_memory_short.store(false);
    swap_retry_writes();
    ASSERT_TRUE(ran);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(g_roomy_writes.load(), 100) << "the load put no line in swap";
    EXPECT_NE(indicator.find(" SURF"), std::string::npos) << "the indicator's text is not on the status line: "
                                                           << indicator;
    const std::string says = "Can't display  " + path + " (Swap files cannot be written in ";
    const std::string why = ": no space left on the disk)";
    const struct {
      const char* name;
      const seen& s;
    } outs[] = {{"the pan met the full disk", out[0]}, {"drawn again after the indicator's text", out[1]}};
    for (const auto& o : outs) {
      SCOPED_TRACE(o.name);
      SCOPED_TRACE("status \"" + o.s.status + "\", title \"" + o.s.title + "\", picture " + o.s.shot);
      const picture shot = tm_test::read_picture(o.s.shot);
      ASSERT_GT(shot.width, 0) << "no picture";
      EXPECT_EQ(pixels_near(shot, colour), 0) << "a part of the picture is drawn";
      for (const std::string* line : {&o.s.status, &o.s.title}) {
        const size_t at = line->find(says);
        EXPECT_NE(at, std::string::npos) << "the picture is out with nothing to say why";
        if (at != std::string::npos) EXPECT_NE(line->find(why, at), std::string::npos);
      }
    }
    SCOPED_TRACE("picture " + picture_path_);
    const std::string status = status_text();
    EXPECT_EQ(status.find("Can't display"), std::string::npos) << status;
    EXPECT_GE(pixels_near(shot_, colour), long(view_.width) * view_.height) << "the picture is not back whole";
  }
}

// ---- A TIFF file of several pages -----------------------------------------------------------
// The map shows files of one picture. A file of two pages is refused in words that say so
// (not as an invalid file); of three pages with one refused for the disk (larger than
// "-maxmem" and the swap disk's 50 MB free), the two left make it refused the same way,
// and the refused page is named on the status line beside, not only in the trace log.
struct pages_case {
  const char* name;
  const char* write;  // PIL writing `path`
  std::vector<std::string> options;
  std::string says;
};

class RunPages : public RunOutsideFiles, public ::testing::WithParamInterface<pages_case> {};

TEST_P(RunPages, AFileOfSeveralPicturesSaysSoInWords) {
  const pages_case& c = GetParam();
  std::string out;
  if (tm_test::run_tool({"/usr/bin/python3", "-c", "import PIL"}, &out) != 0)
    GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const std::string dir = tm_test::fresh_dir("outside-pages");
  const std::string file = dir + "pages.tif";
  ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", "-c",
                               std::string("from PIL import Image\npath = '") + file + "'\n" + c.write},
                              &out, 120000),
            0)
      << out;
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  const bool ran = run({file}, dir, c.options);
  line_store_set_disk_free_probe(nullptr);
  ASSERT_TRUE(ran);
  const std::string status = status_text();
  EXPECT_NE(status.find("Cannot display file in graph space: " + file + " (" + c.says), std::string::npos)
      << status;
  EXPECT_EQ(status.find("Invalid file"), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunPages,
    ::testing::Values(
        pages_case{"TwoPages",
                   "a = Image.new('RGB', (60, 40), (230, 40, 30))\n"
                   "a.save(path, save_all=True, append_images=[Image.new('RGB', (50, 30), (20, 90, 200))])\n",
                   {},
                   "the file holds 2 pictures; Tarmelo shows files of one picture only)"},
        pages_case{"ThreePagesOneRefusedForTheDisk",
                   "a = Image.new('RGB', (60, 40), (230, 40, 30))\n"
                   "big = Image.new('RGB', (6000, 6000), (20, 90, 200))\n"
                   "a.save(path, compression='tiff_lzw', strip_size=1 << 30, save_all=True,\n"
                   "       append_images=[big, Image.new('RGB', (50, 30), (20, 90, 200))])\n",
                   {"-maxmem", "100"},
                   "the file holds 2 pictures; Tarmelo shows files of one picture only; Page 2 of 3: "
                   "Picture too large: 359 MB needed on disk, 50 MB free)"}),
    [](const ::testing::TestParamInfo<pages_case>& i) { return std::string(i.param.name); });

// A calibrated picture (a calibration file beside its PNG, north up) over the UTM raster
// on the same full disk: the copy its calibration makes is refused in words that name
// that work, not a turn's.
TEST_F(RunOutsideFiles, ACalibratedPictureTooLargeForTheSwapDiskNamesTheCopy) {
  const std::string dir = tm_test::fresh_dir("outside-calibration-full");
  std::vector<std::string> files = copy_fixtures(dir, {"under_utm.tif"});
  const std::string ozi = std::string(TM_FIXTURE_DIR) + "/raster/ozi/";
  std::filesystem::copy_file(ozi + "tile.png", dir + "tile.png");
  std::filesystem::copy_file(ozi + "geo_wgs84.map", dir + "calibrated.map");
  files.push_back(dir + "calibrated.map");
  raster_ops_set_budget_probe(one_kilobyte);
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  const bool ran = run(files, dir);
  raster_ops_set_budget_probe(nullptr);
  line_store_set_disk_free_probe(nullptr);
  ASSERT_TRUE(ran);
  const std::string status = status_text();
  EXPECT_NE(status.find(files[1] + " (Picture too large to copy: 256 MB needed on disk, 50 MB free)"),
            std::string::npos)
      << status;
  EXPECT_EQ(status.find("turn"), std::string::npos) << status;
}

// ---- Palette pictures resampled over another raster -----------------------------------------
// The palette pictures of make_resample_fixtures.py, in over_degrees.tif's place, each
// shown alone (in its own system: drawn as it is) and over the green UTM raster (resampled
// into UTM). Index 0's colour (black or white) covers the same share of the picture both
// times as in the file (palettes.txt), and the corners of the resampled box that the
// picture does not cover show the green raster. The rows choose each way of keeping the
// colour: another entry of that colour; an entry the picture does not use, past the
// highest in use or below it; a new entry past a 1-, 2- or 4-bit picture's entries, all
// used, the depth grown to hold it; the nearest entry of a 256-entry palette all used;
// and a 1-bit picture without a colour table. No entry but index 0 is near its colour
// in the rows of full palettes, so that the nearest entry would show another colour.
//
// The share is read over the pixels at least 2 pixels inside the picture's edges, a pixel
// showing the colour when its channels' differences from it add up to 40 at most. Its
// tolerance, 0.02: each colour lies in blocks of 10 source pixels or more, repeated over
// the picture; nearest-neighbour sampling (the resampling's, then the display's) moves a
// block's edge by at most a source pixel, and these moves fall either way from block to
// block, so that the share stays within a few thousandths of the file's (0.005 at most
// on this machine); the 2-pixel band left out along the edges is under 1% of the picture
// and cuts the blocks evenly. Without the colour kept, the share resampled is near 0
// (index 1's colour, or another far from it, takes its place).
struct palette_row {
  const char* file;
  const char* what;
  const char* image = nullptr;  // the picture a calibration file names, copied beside it
};
const palette_row kPaletteRows[] = {
    {"pal8_black.tif", "8 bits, black lines on white (1), black again in entry 2"},
    {"pal8_white.tif", "8 bits, white first and nowhere else: a new entry"},
    {"pal4_black.tif", "4 bits, black first and nowhere else, room for a new entry"},
    {"pal4_white.tif", "4 bits, white first and again at entry 7"},
    {"pal8_full.tif", "8 bits, 256 entries all used: the nearest entry, near-black"},
    {"pal1_black.tif", "1 bit with a black and white colour table: a third entry"},
    {"bilevel1.tif", "1 bit, black is zero, no colour table"},
    {"pal2_full.map", "2-bit PNG calibrated north up, all 4 entries used: a new entry, 4 bits",
     "pal2_full.png"},
    {"pal4_full.tif", "4 bits, all 16 entries used: a new entry, 8 bits deep"},
    {"pal8_three.tif", "8 bits using only 0, 128 and 255: entry 1, unused"},
};

struct palette_picture {
  rgb colour;
  double share = -1;  // in the file
  double west = 0, north = 0, east = 0, south = 0;
};
palette_picture read_palette_picture(const std::string& file) {
  palette_picture out;
  std::ifstream in(resample_fixture("palettes.txt"));
  std::string word, name;
  while (in >> word) {
    if (word == "picture") {
      rgb c;
      double share = 0;
      in >> name >> c.r >> c.g >> c.b >> share;
      if (name == file) out.colour = c, out.share = share;
    } else if (word == "degrees") {
      in >> out.west >> out.north >> out.east >> out.south;
    }
  }
  return out;
}

// Among the map window's pixels at least 2 pixels inside the convex polygon (screen
// coordinates), the share that shows the colour; -1 when there are none.
double colour_share(const view& v, const picture& shot,
                    const std::vector<std::pair<double, double>>& poly, const rgb& colour) {
  constexpr double kMargin = 2.0;
  double area = 0, xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& [ax, ay] = poly[i];
    const auto& [bx, by] = poly[(i + 1) % poly.size()];
    area += ax * by - bx * ay;
    xmin = std::min(xmin, ax), xmax = std::max(xmax, ax);
    ymin = std::min(ymin, ay), ymax = std::max(ymax, ay);
  }
  const double turn = area > 0 ? 1.0 : -1.0;
  long inside = 0, showing = 0;
  for (int y = int(ymin); y <= int(ymax) + 1; ++y)
    for (int x = int(xmin); x <= int(xmax) + 1; ++x) {
      if (!v.inside(x, y) || !shot.inside(x, y)) continue;
      bool in = true;
      for (size_t i = 0; in && i < poly.size(); ++i) {
        const auto& [ax, ay] = poly[i];
        const auto& [bx, by] = poly[(i + 1) % poly.size()];
        const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        in = turn * cross / std::hypot(bx - ax, by - ay) >= kMargin;
      }
      if (!in) continue;
      ++inside;
      showing += shot.at(x, y).distance(colour) <= 40;
    }
  return inside ? double(showing) / double(inside) : -1.0;
}

TEST_F(RunOutsideFiles, ResampledPalettePicturesKeepTheColourOfIndexZero) {
  const placement at = read_placement();
  ASSERT_EQ(at.quad.size(), 4u);
  for (const palette_row& row : kPaletteRows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.what);
    const palette_picture p = read_palette_picture(row.file);
    ASSERT_GT(p.share, 0.05);
    const std::string stem = std::string(row.file).substr(0, std::strlen(row.file) - 4);

    std::vector<const char*> picture_files{row.file};
    if (row.image) picture_files.push_back(row.image);

    // Alone: the display system is the picture's own, degrees.
    const std::string alone_dir = tm_test::fresh_dir(("outside-alone-" + stem).c_str());
    ASSERT_TRUE(run({copy_fixtures(alone_dir, picture_files)[0]}, alone_dir));
    std::vector<std::pair<double, double>> rect;
    for (const auto& [lon, lat] : {std::pair{p.west, p.north}, {p.east, p.north},
                                   {p.east, p.south}, {p.west, p.south}}) {
      double sx = 0, sy = 0;
      ASSERT_TRUE(screen_of(view_, {"EPSG:4326", lon, lat}, &sx, &sy)) << lon << " " << lat;
      rect.emplace_back(sx, sy);
    }
    const double alone = colour_share(view_, shot_, rect, p.colour);
    restart();

    // Over the UTM raster: resampled into UTM 32N.
    const std::string over_dir = tm_test::fresh_dir(("outside-over-" + stem).c_str());
    const std::vector<std::string> over_files = copy_fixtures(over_dir, picture_files);
    ASSERT_TRUE(run({copy_fixtures(over_dir, {"under_utm.tif"})[0], over_files[0]}, over_dir));
    SCOPED_TRACE("pictures " + alone_dir + "frame.png and " + picture_path_);
    std::vector<std::pair<double, double>> quad;
    for (const utm_point& c : at.quad) {
      double sx = 0, sy = 0;
      ASSERT_TRUE(screen_of(view_, {"EPSG:32632", c.x, c.y}, &sx, &sy));
      quad.emplace_back(sx, sy);
    }
    const double resampled = colour_share(view_, shot_, quad, p.colour);
    expect_corners_show(view_, shot_, at.quad, kGreen);
    EXPECT_NEAR(alone, p.share, 0.02) << "shown alone";
    EXPECT_NEAR(resampled, p.share, 0.02) << "resampled";
    EXPECT_NEAR(resampled, alone, 0.02);
    restart();
  }
}

// ---- A palette picture turned by its calibration as it loads -------------------------------
// pal2_turned.map calibrates pal2_full.png (2 bits, all 4 entries used, black grid lines)
// in degrees with a turn of 12 degrees, so the picture is resampled as it loads. Shown
// alone, its black covers the same share of the turned footprint as of the file, and the
// corners of the footprint's box show the window's background.
//
// The corners, longitude and latitude, from palettes.txt.
std::vector<utm_point> read_turned_corners() {
  std::ifstream in(resample_fixture("palettes.txt"));
  std::vector<utm_point> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, name;
    if (!(words >> word >> name) || word != "turned") continue;
    for (utm_point p; words >> p.x >> p.y;) out.push_back(p);
  }
  return out;
}

TEST_F(RunOutsideFiles, APalettePictureTurnedByItsCalibrationKeepsTheColourOfIndexZero) {
  const palette_picture p = read_palette_picture("pal2_full.map");
  ASSERT_GT(p.share, 0.05);
  const std::vector<utm_point> corners = read_turned_corners();
  ASSERT_EQ(corners.size(), 4u);
  const std::string dir = tm_test::fresh_dir("outside-turned");
  const std::vector<std::string> files = copy_fixtures(dir, {"pal2_turned.map", "pal2_full.png"});
  ASSERT_TRUE(run({files[0]}, dir));
  SCOPED_TRACE("picture " + picture_path_);
  std::vector<std::pair<double, double>> quad;
  for (const utm_point& c : corners) {
    double sx = 0, sy = 0;
    ASSERT_TRUE(screen_of(view_, {"EPSG:4326", c.x, c.y}, &sx, &sy));
    quad.emplace_back(sx, sy);
  }
  EXPECT_NEAR(colour_share(view_, shot_, quad, p.colour), p.share, 0.02);
  expect_corners_show(view_, shot_, corners, view_.background, "EPSG:4326");
}

// ---- The cursor coordinate window over an image in US survey feet --------------------------
// Reads " ( x , y )" as two numbers.
bool two_numbers(const char* text, double* x, double* y) {
  return text && std::sscanf(text, " ( %lf , %lf )", x, y) == 2;
}

TEST_F(RunOutsideFiles, CursorOverAnImageInUsFeetShowsDegreesAndFeet) {
  for (const char* t : {"convert", "gdal_translate", "gdaltransform"})
    if (!have(t)) GTEST_SKIP() << t << " is not installed";
  const std::string dir = tm_test::fresh_dir("outside-feet");
  const std::string tif = dir + "feet.tif";
  // NAD27 / Illinois East, in US survey feet: 10 000 x 5 000 ft around Chicago.
  ASSERT_TRUE(tool({"gdal_translate", "-q", "-a_srs", "EPSG:26771", "-a_ullr", "688000",
                    "1900000", "698000", "1895000", make_mark(dir, "mark.png"), tif}));
  ASSERT_TRUE(run({tif}, dir));
  graphspace_t* gs = graphspace_current();
  ASSERT_TRUE(gs && gs->georef);
  pane_t* pane = win_->pane;
  ASSERT_TRUE(pane && pane->georef);

  // A known point: the middle of the image, in feet; its pixel in the map window.
  const double fx = 693000, fy = 1897500;
  corner_mark at{"EPSG:26771", fx, fy};
  double wx = 0, wy = 0;
  {
    double x = fx, y = fy;
    if (gs->georef->transfo) {
      double z = 0;
      xform_inverse_checked(gs->georef->transfo, gs->georef->transfotype, &x, &y, &z);
    }
    wx = x, wy = y;
  }
  const int px = int(std::lround((wx + win_->map.origin_x) * win_->map.scale_x));
  const int py = int(std::lround((wy + win_->map.origin_y) * win_->map.scale_y));
  ASSERT_TRUE(px >= 0 && py >= 0 && px < win_->width && py < win_->height) << px << "," << py;
  std::memcpy(&pane->map, &win_->map, sizeof pane->map);
  // One pixel of the window in feet: the tolerance of a position read at a pixel.
  const double pixel_feet = std::fabs(1.0 / win_->map.scale_x) * 1.5 + 1.0;

  // In the file's own system (the cursor system the program starts with).
  char* position = nullptr;
  char* system = nullptr;
  ASSERT_EQ(format_cursor_position(px, py, pane, &position, &system), 1);
  double x = 0, y = 0;
  EXPECT_TRUE(two_numbers(position, &x, &y)) << (position ? position : "");
  EXPECT_NEAR(x, fx, pixel_feet) << position << " in " << (system ? system : "");
  EXPECT_NEAR(y, fy, pixel_feet) << position << " in " << (system ? system : "");
  free_mem(&position);
  free_mem(&system);

  // In WGS 84 degrees, against gdaltransform.
  double lon = 0, lat = 0;
  ASSERT_TRUE(gdal_point("EPSG:26771", "EPSG:4326", fx, fy, &lon, &lat));
  ASSERT_EQ(georef_set_by_name(pane->georef, "WGS 84", nullptr, nullptr), 1);
  georef_reset_unit(pane->georef);
  cursor_set_transform(win_, gs->georef);
  ASSERT_EQ(get_gblerr(), 0);
  ASSERT_EQ(format_cursor_position(px, py, pane, &position, &system), 1);
  EXPECT_TRUE(two_numbers(position, &x, &y)) << (position ? position : "");
  // A pixel is a few feet; the datum shift of NAD27 is met within a few metres.
  EXPECT_NEAR(x, lon, 2e-4) << position << " in " << (system ? system : "");
  EXPECT_NEAR(y, lat, 2e-4) << position << " in " << (system ? system : "");
  free_mem(&position);
  free_mem(&system);
}

// ---- The cursor coordinate window far outside a UTM zone -------------------------------------
// The dark pixels of the cursor window's client area (its text).
int dark_pixels(plat::Wnd wnd) {
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 380; ++x)
      if ((tm_test::pixel_at(wnd, x, y) & 0xFFFFFF) < 0x404040) ++dark;
  return dark;
}

// A UTM session (a GeoTIFF in UTM zone 31N), the view zoomed out to a hundred kilometres a
// pixel and the cursor system in WGS 84 degrees (and on another datum, through a datum
// shift). Inside the zone the window shows the point's degrees; with the pointer far
// outside the zone, where the zone's projection has no point, it shows nothing: no
// "nan", no longitude of -90 beside it, and not the previous position either.
TEST_F(RunOutsideFiles, CursorFarOutsideAUtmZoneShowsNoCoordinates) {
  for (const char* t : {"convert", "gdal_translate", "gdaltransform"})
    if (!have(t)) GTEST_SKIP() << t << " is not installed";
  const std::string dir = tm_test::fresh_dir("outside-utm-cursor");
  const std::string tif = dir + "utm.tif";
  ASSERT_TRUE(tool({"gdal_translate", "-q", "-a_srs", "EPSG:32631", "-a_ullr", "480000",
                    "4010000", "520000", "3990000", make_mark(dir, "mark.png"), tif}));
  ASSERT_TRUE(run({tif}, dir));
  graphspace_t* gs = graphspace_current();
  ASSERT_TRUE(gs && gs->georef);
  ASSERT_EQ(int(gs->georef->refertype), GEOREF_PROJECTED);
  pane_t* pane = win_->pane;
  ASSERT_TRUE(pane && pane->georef);
  ASSERT_TRUE(tm_test::choose_menu_command(main_frame_window(), IDM_CURSOR_DISPLAY));
  tm_test::run_until_idle();
  plat::Wnd cursor = cursor_window();
  ASSERT_NE(cursor, nullptr);

  // A hundred kilometres a pixel, UTM (500000, 4000000) at pixel (20, 20): pixel 320 of
  // the same row is 30 000 km east of the central meridian.
  ASSERT_GT(win_->width, 330);
  ASSERT_GT(win_->height, 30);
  const double scale = 1e-5;
  double wx = 500000.0, wy = 4000000.0;
  if (gs->georef->transfo) {
    double z = 0;
    xform_inverse_checked(gs->georef->transfo, gs->georef->transfotype, &wx, &wy, &z);
  }
  win_->map = screen_mapping{20.0 / scale - wx, -20.0 / scale - wy, scale, -scale};
  std::memcpy(&pane->map, &win_->map, sizeof pane->map);
  double lon = 0, lat = 0;
  ASSERT_TRUE(gdal_point("EPSG:32631", "EPSG:4326", 500000.0, 4000000.0, &lon, &lat));

  struct cursor_system {
    const char* name;
    double tolerance;  // degrees: a pixel is 100 km; the datum shift adds a little
  };
  for (const cursor_system& c : {cursor_system{"WGS 84", 0.02},
                                 cursor_system{"ED50 (Europe - west central (by country))", 0.05}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(georef_set_by_name(pane->georef, c.name, nullptr, nullptr), 1);
    georef_reset_unit(pane->georef);
    cursor_set_transform(win_, gs->georef);
    ASSERT_EQ(get_gblerr(), 0);
    // Inside the zone: the degrees of the point, drawn.
    tm_test::mouse_move(main_map_window(), 20, 20);
    tm_test::run_until_idle();
    EXPECT_EQ(plat::window_text(cursor), std::string(c.name) + " (Degree)");
    EXPECT_GT(dark_pixels(cursor), 50);
    char* position = nullptr;
    char* system = nullptr;
    ASSERT_EQ(format_cursor_position(20, 20, pane, &position, &system), 1);
    double x = 0, y = 0;
    EXPECT_TRUE(two_numbers(position, &x, &y)) << (position ? position : "");
    EXPECT_NEAR(x, lon, c.tolerance) << position;
    EXPECT_NEAR(y, lat, c.tolerance) << position;
    free_mem(&position);
    free_mem(&system);
    // Far outside: nothing, and the window no longer shows the earlier position.
    for (int px : {320, 326}) {
      ASSERT_EQ(format_cursor_position(px, 20, pane, &position, &system), 1);
      EXPECT_STREQ(position, "") << "at pixel " << px;
      free_mem(&position);
      free_mem(&system);
      tm_test::mouse_move(main_map_window(), px, 20);
      tm_test::run_until_idle();
      EXPECT_EQ(dark_pixels(cursor), 0) << "at pixel " << px;
    }
  }
  ASSERT_TRUE(tm_test::choose_menu_command(main_frame_window(), IDM_CURSOR_DISPLAY));
  tm_test::run_until_idle();
  EXPECT_EQ(cursor_window(), nullptr);
}

// ---- Failed loads -----------------------------------------------------------------------------
struct failed_load {
  const char* name;
  const char* file;  // written into the folder (null: not made)
  const char* text;  // its content
  const char* reason;  // the error's text the status names
};

void PrintTo(const failed_load& c, std::ostream* os) { *os << c.name; }

class FailedLoad : public RunOutsideFiles, public ::testing::WithParamInterface<failed_load> {};

TEST_P(FailedLoad, NamesTheFileAndWhyAndEndsAtTheNextGoodLoad) {
  const failed_load& c = GetParam();
  const std::string dir = tm_test::fresh_dir((std::string("failed-") + c.name).c_str());
  const std::string path = dir + c.file;
  if (c.text) tm_test::write_file(path, c.text);
  ASSERT_TRUE(run({path}, dir));
  const std::string status = status_text();
  EXPECT_NE(status.find(path), std::string::npos) << status;
  EXPECT_NE(status.find(c.reason), std::string::npos) << status;

  // The same failure followed by a good load: the failure's text is gone.
  TearDown();
  SetUp();
  const std::string good = TM_SOURCE_DIR "/data/samples/boucle.gpx";
  ASSERT_TRUE(run({path, good}, dir));
  EXPECT_EQ(status_text().find(path), std::string::npos) << status_text();
}

INSTANTIATE_TEST_SUITE_P(
    Loads, FailedLoad,
    ::testing::Values(
        failed_load{"MissingFile", "nowhere.gpx", nullptr, "No access to the file"},
        failed_load{"TextNamedJpeg", "notes.jpg", "These are notes, not a picture.\n",
                    "Unknown format"},
        failed_load{"EmptyGpx", "empty.gpx", "", "Invalid file"},
        failed_load{"MifOfDatumZero", "datum0.mif",
                    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                    "CoordSys Earth Projection 1, 0\nColumns 1\n  name Char(10)\nData\n\n"
                    "Point 4.8 45.7\n",
                    "Geographic error"}),
    [](const ::testing::TestParamInfo<failed_load>& info) { return std::string(info.param.name); });

// ---- The fit after the loads -------------------------------------------------------------------
// Points in geographic degrees and the pixel of the picture the run's view puts them at.
struct named_point {
  const char* name;
  double lon, lat;
};

// Whether something other than the window's background is drawn within `reach` pixels
// of the point's pixel.
bool drawn_near(const picture& shot, const view& v, const named_point& p, int reach) {
  const int px = int(std::floor(v.x(p.lon))), py = int(std::floor(v.y(p.lat)));
  for (int y = py - reach; y <= py + reach; ++y)
    for (int x = px - reach; x <= px + reach; ++x)
      if (v.inside(x, y) && shot.inside(x, y) && shot.at(x, y).distance(v.background) != 0)
        return true;
  return false;
}

// The share of the window (the larger of width and height) that the points' box spans
// in the run's view; 0 when one of them lies outside the window.
double spread(const view& v, const std::vector<named_point>& points) {
  double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
  for (const named_point& p : points) {
    const double x = v.x(p.lon), y = v.y(p.lat);
    if (!v.inside(int(std::floor(x)), int(std::floor(y)))) return 0.0;
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  return std::max((right - left) / v.width, (bottom - top) / v.height);
}

bool graph_space_in_degrees() {
  graphspace_t* gs = graphspace_current();
  return gs && gs->georef && gs->georef->refertype == GEOREF_GEOGRAPHIC &&
         gs->georef->unit == ANG_DEGREE;
}

const std::vector<named_point> kWaypoints = {
    {"Nord", 6.10, 45.51}, {"Est", 6.14, 45.51}, {"Sud", 6.14, 45.49}, {"Ouest", 6.10, 45.49}};

std::string waypoint_gpx(const std::string& dir) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  char line[160];
  for (const named_point& p : kWaypoints) {
    std::snprintf(line, sizeof line, "<wpt lat=\"%.4f\" lon=\"%.4f\"><name>%s</name></wpt>\n",
                  p.lat, p.lon, p.name);
    text += line;
  }
  return tm_test::write_file(dir + "waypoints.gpx", text + "</gpx>\n");
}

// A file that fails to load, queued last after the waypoints.
struct failing_last {
  const char* name;
  const char* file;
  std::string content;
  const char* reason;  // the error's text the status names
};

void PrintTo(const failing_last& c, std::ostream* os) { *os << c.name; }

class FailingLastLoad : public RunOutsideFiles,
                        public ::testing::WithParamInterface<failing_last> {};

TEST_P(FailingLastLoad, LeavesTheWaypointsDrawnAndFittedAndNamesTheFailure) {
  const failing_last& c = GetParam();
  const std::string dir = tm_test::fresh_dir((std::string("failing-last-") + c.name).c_str());
  const std::string failing = tm_test::write_file(dir + c.file, c.content);
  // The waypoints first, the failing file last.
  ASSERT_TRUE(run({waypoint_gpx(dir), failing}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  const std::string status = status_text();
  SCOPED_TRACE("picture " + picture_path_ + ", status \"" + status + "\"");
  EXPECT_NE(status.find(failing), std::string::npos);
  EXPECT_NE(status.find(c.reason), std::string::npos);
  // Fitted: the waypoints lie in the window and span most of it; each is drawn.
  EXPECT_GE(spread(view_, kWaypoints), 0.5);
  for (const named_point& p : kWaypoints) EXPECT_TRUE(drawn_near(shot_, view_, p, 8)) << p.name;
}

INSTANTIATE_TEST_SUITE_P(
    Loads, FailingLastLoad,
    ::testing::Values(
        failing_last{"TextNamedJpeg", "notes.jpg", "These are notes, not a picture.\n",
                     "Unknown format"},
        // A picture without georeference cannot join the waypoints' WGS 84 space.
        failing_last{"PlainPicture", "plain.ppm",
                     "P6\n8 8\n255\n" + std::string(8 * 8 * 3, '\x7f'), "Geographic error"}),
    [](const ::testing::TestParamInfo<failing_last>& info) {
      return std::string(info.param.name);
    });

// A KML file of four placemarks 1 degree apart: two in a shown folder, one in a folder
// whose visibility is 0, one outside any folder; and the same four without folders.
const std::vector<named_point> kPlacemarks = {
    {"Alpha", 5.0, 45.0}, {"Bravo", 6.0, 45.0}, {"Charlie", 7.0, 45.0}, {"Delta", 8.0, 45.0}};

std::string placemark(const named_point& p) {
  char text[200];
  std::snprintf(text, sizeof text,
                "<Placemark><name>%s</name><Point><coordinates>%.1f,%.1f</coordinates></Point>"
                "</Placemark>\n",
                p.name, p.lon, p.lat);
  return text;
}

std::string kml_file(const std::string& path, bool folders) {
  const auto& p = kPlacemarks;
  std::string body;
  if (folders)
    body = "<Folder><name>Shown</name>\n" + placemark(p[0]) + placemark(p[1]) + "</Folder>\n" +
           "<Folder><name>Hidden</name><visibility>0</visibility>\n" + placemark(p[2]) +
           "</Folder>\n" + placemark(p[3]);
  else
    for (const named_point& q : p) body += placemark(q);
  return tm_test::write_file(path,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
                                 body + "</Document></kml>\n");
}

TEST_F(RunOutsideFiles, AHiddenKmlFolderIsNotDrawnAndTheFitSpreadsTheShownPoints) {
  const std::string dir = tm_test::fresh_dir("kml-hidden-folder");
  // Without folders: the four placemarks fill the window.
  ASSERT_TRUE(run({kml_file(dir + "flat.kml", false)}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  const double flat = spread(view_, kPlacemarks);
  EXPECT_GE(flat, 0.6) << "picture " << picture_path_;
  for (const named_point& p : kPlacemarks) EXPECT_TRUE(drawn_near(shot_, view_, p, 8)) << p.name;

  TearDown();
  SetUp();
  ASSERT_TRUE(run({kml_file(dir + "folders.kml", true)}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  SCOPED_TRACE("picture " + picture_path_);
  // The shown points are drawn, the hidden one is not (its symbol and its label).
  for (const named_point& p : {kPlacemarks[0], kPlacemarks[1], kPlacemarks[3]})
    EXPECT_TRUE(drawn_near(shot_, view_, p, 8)) << p.name;
  EXPECT_FALSE(drawn_near(shot_, view_, kPlacemarks[2], 20)) << kPlacemarks[2].name;
  // The shown points span Alpha to Delta as the four do without folders: the same fit.
  const double shown = spread(view_, {kPlacemarks[0], kPlacemarks[1], kPlacemarks[3]});
  EXPECT_GE(shown, 0.6);
  EXPECT_NEAR(shown, flat, 0.1 * flat);
}

// A hidden folder far from the shown points, and a lone point outside any folder: that
// point's symbol and label are sized by the spread of the shown points only, so the fit
// is the one of the file without the hidden folder.
TEST_F(RunOutsideFiles, AFarHiddenKmlFolderLeavesTheFitOfTheShownPoints) {
  const std::vector<named_point> shown = {{"P1", 6.10, 45.90}, {"P2", 6.20, 45.95}};
  const named_point lone{"D", 6.15, 45.85}, hidden{"H", 12.50, 41.90};
  const auto placemark = [](const named_point& p) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "<Placemark><name>%s</name><Point><coordinates>%.2f,%.2f</coordinates>"
                  "</Point></Placemark>\n",
                  p.name, p.lon, p.lat);
    return std::string(text);
  };
  const auto kml = [&](const std::string& path, bool with_hidden) {
    std::string body = "<Folder><name>Shown</name>\n";
    for (const named_point& p : shown) body += placemark(p);
    body += "</Folder>\n";
    if (with_hidden)
      body += "<Folder><name>Hidden</name><visibility>0</visibility>\n" + placemark(hidden) +
              "</Folder>\n";
    body += placemark(lone);
    return tm_test::write_file(path,
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
                                   body + "</Document></kml>\n");
  };
  const std::vector<named_point> all_shown = {shown[0], shown[1], lone};
  const std::string dir = tm_test::fresh_dir("kml-far-hidden-folder");
  ASSERT_TRUE(run({kml(dir + "without.kml", false)}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  const double alone = spread(view_, all_shown);
  EXPECT_GE(alone, 0.5) << "picture " << picture_path_;

  TearDown();
  SetUp();
  ASSERT_TRUE(run({kml(dir + "with.kml", true)}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  SCOPED_TRACE("picture " + picture_path_);
  for (const named_point& p : all_shown) EXPECT_TRUE(drawn_near(shot_, view_, p, 8)) << p.name;
  EXPECT_FALSE(drawn_near(shot_, view_, hidden, 20)) << hidden.name;
  EXPECT_NEAR(spread(view_, all_shown), alone, 0.1 * alone);
}

// ---- Data spread over most of the globe --------------------------------------------------------
// Waypoints from one corner to the other in `n` equal steps, named W0, W1, ...
struct spread_case {
  const char* name;
  double lon0, lat0, lon1, lat1;
  int n;
};

void PrintTo(const spread_case& c, std::ostream* os) { *os << c.name; }

class WideSpread : public RunOutsideFiles, public ::testing::WithParamInterface<spread_case> {};

// The fit holds every waypoint, and every one is drawn, however wide the data: symbols
// too small for the view by their design size are still drawn at the scale that shows
// the whole data.
TEST_P(WideSpread, TheFitHoldsEveryWaypointAndDrawsIt) {
  const spread_case& c = GetParam();
  std::vector<std::string> names;
  std::vector<named_point> points;
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (int i = 0; i <= c.n; ++i) names.push_back("W" + std::to_string(i));
  for (int i = 0; i <= c.n; ++i) {
    const double t = double(i) / c.n;
    const named_point p{names[size_t(i)].c_str(), c.lon0 + t * (c.lon1 - c.lon0),
                        c.lat0 + t * (c.lat1 - c.lat0)};
    points.push_back(p);
    char line[160];
    std::snprintf(line, sizeof line, "<wpt lat=\"%.4f\" lon=\"%.4f\"><name>%s</name></wpt>\n",
                  p.lat, p.lon, p.name);
    text += line;
  }
  const std::string dir = tm_test::fresh_dir((std::string("wide-") + c.name).c_str());
  ASSERT_TRUE(run({tm_test::write_file(dir + "spread.gpx", text + "</gpx>\n")}, dir));
  ASSERT_TRUE(graph_space_in_degrees());
  SCOPED_TRACE("picture " + picture_path_);
  int inside = 0;
  for (const named_point& p : points) {
    if (!view_.inside(int(std::floor(view_.x(p.lon))), int(std::floor(view_.y(p.lat))))) continue;
    ++inside;
    EXPECT_TRUE(drawn_near(shot_, view_, p, 8)) << p.name;
  }
  EXPECT_EQ(inside, int(points.size())) << "the fit holds them all";
}

INSTANTIATE_TEST_SUITE_P(
    Gpx, WideSpread,
    ::testing::Values(spread_case{"Lon160", 0.5, 10, 160.5, 20, 16},
                      spread_case{"Lon170", 0.5, 10, 170.5, 20, 17},
                      spread_case{"Lon179", 0.5, 10, 179.5, 20, 18},
                      spread_case{"Lon300", -150, 10, 150, 20, 30},
                      spread_case{"Lat75", 10, -75, 12, 75, 15},
                      spread_case{"Lat85", 10, -85, 12, 85, 17},
                      spread_case{"TwoAcross175", 0.5, 10, 175.5, 20, 1},
                      spread_case{"TwoAt70", 10, -70, 12, 70, 1},
                      spread_case{"TwoAt80", 10, -80, 12, 80, 1}),
    [](const ::testing::TestParamInfo<spread_case>& info) { return std::string(info.param.name); });

// The project's fixtures of data spread over continents: the picture is not empty. Files
// of waypoints show their symbols; a file of short tracks far apart (a few hundred metres
// each, between continents) shows each track as the pixel it shrinks to.
struct wide_fixture {
  const char* path;
  int least_pixels;
};

void PrintTo(const wide_fixture& c, std::ostream* os) { *os << c.path; }

class WideFixture : public RunOutsideFiles, public ::testing::WithParamInterface<wide_fixture> {};

TEST_P(WideFixture, IsDrawn) {
  const std::string dir = tm_test::fresh_dir("wide-fixture");
  ASSERT_TRUE(run({std::string(TM_SOURCE_DIR "/tests/fixtures/") + GetParam().path}, dir));
  EXPECT_GE(drawn(shot_, view_).count, GetParam().least_pixels) << "picture " << picture_path_;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WideFixture,
                         ::testing::Values(wide_fixture{"gpx/gpx10.gpx", 20},
                                           wide_fixture{"gpx/babel10.gpx", 20},
                                           wide_fixture{"gpx/gpx11_ext.gpx", 20},
                                           wide_fixture{"ozi_files/babel.wpt", 20},
                                           wide_fixture{"tcx/course.tcx", 20},
                                           wide_fixture{"tcx/activity.tcx", 2},
                                           wide_fixture{"nmea_files/babel_full.nmea", 1}),
                         [](const ::testing::TestParamInfo<wide_fixture>& info) {
                           std::string name;
                           for (const char* q = info.param.path; *q; ++q)
                             if (std::isalnum(static_cast<unsigned char>(*q))) name += *q;
                           return name;
                         });

// ---- An unknown option --------------------------------------------------------------------------
TEST(RunOutsideOptions, AnUnknownOptionIsNamedOnStandardError) {
  const std::string program = tm_test::program_folder() + "tarmelo";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is built beside the tests";
  const std::string dir = tm_test::fresh_dir("outside-option");
  std::string out;
  const int code = tm_test::run_program_headless(
      {program, "-nosuchoption", TM_SOURCE_DIR "/data/samples/boucle.gpx"}, dir + "frame.png",
      tm_test::fresh_dir("outside-option-home"), &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("-nosuchoption"), std::string::npos) << out;
  // The program went on: the picture was written (a PNG file).
  std::ifstream png(dir + "frame.png", std::ios::binary);
  char signature[8] = {};
  png.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

}  // namespace
