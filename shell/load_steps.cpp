// The three load steps of a recognised file (images, maps, GPS data) and the dispatch
// between them. Each step reads the file, settles the system of every folder, checks
// the file's system against the current graph space and then attaches its folders as
// layers. A file none of whose data can be shown is released and named in the status
// text.
#include <string>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/paths.h"
#include "core/tracelog.h"
#include "formats/file_load.h"
#include "geodesy/georef.h"
#include "map/bitmap_record.h"
#include "map/cursor_system.h"
#include "map/file_object.h"
#include "map/graphspace.h"
#include "map/mapwin.h"
#include "map/raster_display.h"
#include "raster/raster_ops.h"
#include "raster/raster_refusal.h"
#include "shell/frame.h"
#include "shell/framework/progress.h"
#include "shell/framework/winutil.h"
#include "shell/load_commands.h"
#include "shell/load_internal.h"
#include "shell/system_dialogs.h"

namespace {

constexpr int kFormatShapefile = 26;
constexpr int kFormatWinAprsMap = 42;
constexpr int kWinAprsUnit = 4;

// What the reader of the file being loaded left out of it and why (the pages of a TIFF
// file refused for their size while the others load), said once the file is shown.
std::string g_left_out;

// file_load, with every kind of failure (a result, an error, nothing read) as false.
bool read_file(fileatt_t* file) {
  int georef_request = 0;
  load_take_failure();
  image_op_forget_refusal();
  // A picture the display could not draw is drawn again after the load, or named again.
  raster_display_forget_refusal();
  g_left_out.clear();
  swap_retry_writes();  // a new file is a new chance for a swap disk that was full
  const int result = file_load(file, &georef_request, 0);
  const bool ok = result == 0 && get_gblerr() == 0 && file_has_objects(file);
  // The reason: the reader's error, else its result, else a file that held nothing.
  if (!ok) load_note_failure(get_gblerr() ? get_gblerr() : result > 0 ? result : ERR_BAD_FILE);
  // A load that made its pictures may have left some of the file out: that note is
  // kept for the end of the load, and is no reason for a later step's failure.
  if (ok) {
    g_left_out = picture_refusal_text();
    image_op_forget_refusal();
  }
  set_gblerr(0);
  return ok;
}

// load_choose_system over every folder of the file; false at the first that fails.
bool settle_folders(fileatt_t* file) {
  folder_t* it = nullptr;
  while (file_next_folder(file, &it)) {
    int ok = 1;
    load_choose_system(file, it, &ok);
    if (!ok) return false;
  }
  return true;
}

// The system check of the whole file, then its layers.
bool attach_when_compatible(fileatt_t* file) {
  if (!georef_fits_graph(file_georef(file))) {
    load_note_failure(ERR_GEOGRAPHIC);
    return false;
  }
  attach_file_to_graphspace(file);
  return true;
}

// The system the user gives a map file that has none: the mode by its format; a format
// that has no question answers null, as does Cancel.
georef_t* ask_map_system(fileatt_t* file) {
  const int format = int(file->fileformat);
  const int mode = format == kFormatShapefile    ? kSystemModeAll
                   : format == kFormatWinAprsMap ? kSystemModeGeographic
                                                 : 0;
  if (mode == 0) return nullptr;
  georef_t* chosen = nullptr;
  if (ask_system_on_ui(path_basename(file_get_name(file)), mode, &chosen) != 1) {
    free_obj(&chosen);
    return nullptr;
  }
  if (format == kFormatWinAprsMap) {
    georef_set_unit(chosen, kWinAprsUnit);
    georef_unit_step(chosen);
  }
  return chosen;
}

// The chosen system goes into the file's list (the first folder's) and, as a copy, into
// the list of every other folder.
void give_system_to_folders(fileatt_t* file, georef_t* chosen) {
  obj_list_append(file->sot, chosen);
  folder_t* it = nullptr;
  while (file_next_folder(file, &it)) {
    if (!it->sot || it->sot == file->sot) continue;
    georef_t* copy = nullptr;
    obj_new_registered(CLS_GEOREF, &copy);
    if (!copy) continue;
    obj_copy(chosen, copy);
    obj_list_append(it->sot, copy);
  }
}

bool file_has_drawing(const fileatt_t* file) {
  const int n = obj_list_count(file->sot);
  for (int i = 0; i < n; ++i) {
    obj_t* o = nullptr;
    obj_list_get(file->sot, i, &o);
    if (o && o->cls != CLS_GEOREF) return true;
  }
  return false;
}

}  // namespace

namespace {

// Why the file being loaded could not be shown (an error code, 0 while none is known),
// and the status text of the last failure, which a later successful load clears.
int g_failure_reason = 0;
std::string g_failure_text;

// The error's own text on one line ("Value internal error\n." has a line break).
std::string reason_text(int code) {
  std::string text = code ? get_error_text(code) : "";
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace

void load_note_failure(int code) {
  if (g_failure_reason == 0 && code != 0) g_failure_reason = code;
}

int load_take_failure() {
  const int code = g_failure_reason;
  g_failure_reason = 0;
  return code;
}

void load_say_failure(const char* lead, const char* name, int reason) {
  load_say_failure_why(lead, name, reason_text(reason).c_str());
}

void load_say_failure_why(const char* lead, const char* name, const char* why) {
  std::string text = lead;
  text += name ? name : "";
  if (why && *why) text += std::string(" (") + why + ")";
  const std::string previous = g_failure_text;
  g_failure_text = text;
  // Timed: the next command clears only untimed texts, and the user must see this one;
  // it replaces the text of an earlier failure at once. The frame's texts change on the
  // user-interface thread.
  run_on_ui_thread([&]() -> intptr_t {
    main_clear_status_text_if(nullptr, previous.c_str());
    main_set_status_text(nullptr, text.c_str(), 1);
    busy_reset();
    return 0;
  });
}

void load_clear_failure_text() {
  if (g_failure_text.empty()) return;
  const std::string previous = g_failure_text;
  g_failure_text.clear();
  run_on_ui_thread([&]() -> intptr_t {
    main_clear_status_text_if(nullptr, previous.c_str());
    busy_reset();
    return 0;
  });
}

void say_empty_folder(const fileatt_t* folder) {
  std::string text = is_french() ? "Dossier sans fichier a charger : "
                                 : "Folder without any file to load: ";
  text += file_get_name(folder);
  run_on_ui_thread([&]() -> intptr_t {
    main_set_status_text(nullptr, text.c_str(), 1);
    busy_reset();
    return 0;
  });
}

// A picture that a turn or resampling of its reader refused (a calibration's turn too
// large for the disk) is named with that reason rather than the bare error's.
void say_cannot_display_name(const char* name, int reason) {
  const char* lead = is_french() ? "Affichage impossible dans l'espace graphique : "
                                 : "Cannot display file in graph space: ";
  const std::string why = image_op_refusal();
  if (!why.empty()) return load_say_failure_why(lead, name, why.c_str());
  load_say_failure(lead, name, reason);
}

void say_left_out(const fileatt_t* file) {
  if (g_left_out.empty()) return;
  const std::string why = g_left_out;
  g_left_out.clear();
  load_say_failure_why(is_french() ? "Impossible d'afficher  " : "Can't display  ", file ? file_get_name(file) : "",
                       why.c_str());
}

// A file of several pictures (the pages of a TIFF file) is not shown: the map shows
// files of one picture. The status text says so with the count, and names the pages
// the reader left out and why, so that a page refused for the disk is not told only in
// the trace log.
namespace {

void say_several_pictures(const fileatt_t* file, int pictures) {
  const bool fr = is_french();
  std::string why = (fr ? "le fichier contient " : "the file holds ") + std::to_string(pictures) +
                    (fr ? " images ; " : " pictures; ") + app_name +
                    (fr ? " n'affiche que les fichiers d'une image" : " shows files of one picture only");
  if (!g_left_out.empty()) why += "; " + g_left_out;
  g_left_out.clear();
  load_say_failure_why(fr ? "Affichage impossible dans l'espace graphique : " : "Cannot display file in graph space: ",
                       file_get_name(file), why.c_str());
  load_note_failure(kReasonShown);
}

}  // namespace

void say_cannot_display(const fileatt_t* file, int reason) {
  say_cannot_display_name(file ? file_get_name(file) : "", reason);
}

void say_nested_too_deep(const fileatt_t* file) {
  std::string text = get_error_text(ERR_BAD_FILE);
  text += is_french() ? " (archives imbriquees trop profondement) : "
                      : " (archives nested too deep): ";
  text += file_get_name(file);
  log_line(text.c_str());
  run_on_ui_thread([&]() -> intptr_t {
    main_set_status_text(nullptr, text.c_str(), 1);
    busy_reset();
    return 0;
  });
}

int load_into_graph(container_t*, fileatt_t* file) {
  if (!file) return 0;
  int shown = 0;
  switch (file->filetype) {
    case kFileKindRaster:
    case kFileKindEcwp:
      shown = load_raster_into_graph(file);
      break;
    case kFileKindMap:
      shown = load_map_into_graph(file);
      break;
    case kFileKindGps:
      shown = load_gps_into_graph(file);
      break;
    default:
      break;
  }
  const int reason = load_take_failure();
  if (shown) return 1;
  file_unload(file, 1);
  file_detach_content(file);
  // A reason given already (a refused system was named in its own status text) is not
  // repeated over it.
  if (reason != kReasonShown) say_cannot_display(file, reason ? reason : ERR_LOADING);
  set_gblerr(0);
  return 0;
}

int load_raster_into_graph(fileatt_t* file) {
  if (!read_file(file)) return 0;
  const int pictures = obj_list_count_of_class(file->sot, CLS_BITMAP);
  if (pictures > 1) {
    say_several_pictures(file, pictures);
    return 0;
  }
  if (pictures != 1) {
    g_left_out.clear();  // the file is not shown whatever its reader left out
    load_note_failure(ERR_BAD_FILE);
    return 0;
  }
  if (!settle_folders(file)) return 0;
  return attach_when_compatible(file) ? 1 : 0;
}

int load_map_into_graph(fileatt_t* file) {
  if (!read_file(file)) return 0;
  if (!file_has_drawing(file) && !file->folder) {
    load_note_failure(ERR_BAD_FILE);
    return 0;
  }
  if (!obj_list_has_class(file->sot, CLS_GEOREF)) {
    georef_t* chosen = ask_map_system(file);
    if (!chosen) {
      load_note_failure(ERR_GEOGRAPHIC);
      file_unload(file, 1);
      return 0;
    }
    give_system_to_folders(file, chosen);
  }
  if (!settle_folders(file)) return 0;
  return attach_when_compatible(file) ? 1 : 0;
}

int load_gps_into_graph(fileatt_t* file) {
  if (!read_file(file)) return 0;
  if (!settle_folders(file)) return 0;
  return attach_when_compatible(file) ? 1 : 0;
}
