// The quarter turn of the shown picture (F7, F8: command 16), run as a worker task of the
// dispatcher, the way the map program runs its long operations: the progress window
// shows the turn's steps and the wait cursor is up, while the user-interface thread goes
// on painting, taking keys and closing. Contract in sb_shell.h.
//
// Threads. The task only reads the shown image; the turned one takes its place on the
// user-interface thread (run_on_ui_thread), where the shown document, which the redraw
// reads, is rebuilt as before. The dispatcher runs one task at a time: no redraw pass and
// no browsing step runs beside the turn, and the keys and toolbar commands (Escape
// excepted) wait for its end as commands of their own (sb_wait_for_turn). The record of
// the turn is written by the user-interface thread before the task starts and by the task
// before its call to that thread; each side reads it after that. The task works in an
// error state of its own (core/error.h): an error the user-interface thread meets
// meanwhile neither stops the turn nor drops the turned picture.
//
// A turn the raster operations refuse (too large for the swap files' disk, a picture read
// on demand) or cannot make leaves the shown picture as it was and says why on the status
// line. The exit stops a turn under way (image_rotate gives up once the program is
// closing), and such a turn says nothing.
#include <cstdio>
#include <string>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/obj_list.h"
#include "map/bitmap_record.h"
#include "map/file_object.h"
#include "raster/raster_ops.h"
#include "shell/framework/dispatcher.h"
#include "shell/framework/progress.h"
#include "shell/framework/winutil.h"
#include "sorbinel/sb_shell.h"

namespace {

constexpr int kNoRotateKindA = 16;  // bitmaps of these kinds are not turned
constexpr int kNoRotateKindB = 18;

struct turn_record {
  // What to turn: the shown file, the folder of its shown page and that page's image.
  fileatt_t* file = nullptr;
  folder_t* folder = nullptr;
  bitmap_t* image = nullptr;
  int direction = 1;  // image_rotate's: 1 anticlockwise, 2 clockwise
  // What the task made: the turned image, or its error code and the raster operations'
  // reason (both read on the task's thread, where they are kept).
  bitmap_t* turned = nullptr;
  int code = 0;
  std::string why;
};
turn_record g_turn;

// The bitmap of the current page of the shown file (its displayed folder's image).
bitmap_t* current_page_bitmap(folder_t** folder_out) {
  fileatt_t* file = sb().current;
  if (folder_out) *folder_out = nullptr;
  if (!file) return nullptr;
  folder_t* it = nullptr;
  bitmap_t* first = nullptr;
  folder_t* first_folder = nullptr;
  const int page = sb_filter()->current_page;
  for (folder_t* f = file_get_first_folder(file, &it); f; f = file_next_folder(file, &it)) {
    obj_t* image = f->image;
    if (!image || image->cls != CLS_BITMAP) continue;
    bitmap_t* b = static_cast<bitmap_t*>(image);
    if (!first) first = b, first_folder = f;
    if (b->frame_number == page) {
      if (folder_out) *folder_out = f;
      return b;
    }
  }
  if (folder_out) *folder_out = first_folder;
  return first;
}

// Replaces `old_image` by `image` in the file's content list and the folder.
void replace_image(folder_t* folder, bitmap_t* old_image, bitmap_t* image) {
  container_t* list = nullptr;
  file_get_objects(sb().current, &list);
  for (int i = 0; i < obj_list_count(list); ++i) {
    obj_t* o = nullptr;
    obj_list_get(list, i, &o);
    if (o == old_image) obj_list_set(list, i, image);
  }
  if (folder) folder->image = image;
  // A turned photo was still taken where it was.
  if (sb().placed_image == old_image) sb().placed_image = image;
  if (folder && folder->sot && folder->sot != list)
    for (int i = 0; i < obj_list_count(folder->sot); ++i) {
      obj_t* o = nullptr;
      obj_list_get(folder->sot, i, &o);
      if (o == old_image) obj_list_set(folder->sot, i, image);
    }
}

// User-interface thread, while the task waits: the turned image is shown in place of the
// old one (1), or the picture stays and the status line says why (0). A closing viewer
// takes nothing and says nothing.
intptr_t show_turn() {
  turn_record& t = g_turn;
  sb_release_picture();
  if (app_is_closing()) return 0;
  if (!t.turned) {
    sb_note_cannot_turn(t.file, t.code, t.why.c_str());
    sb_refresh_status();
    return 0;
  }
  replace_image(t.folder, t.image, t.turned);
  // The old document links the unturned image: it goes before the image does.
  sb_document_show_file(sb().current);
  free_obj(&t.image);
  sb_zoom_value(sb_filter()->stored_zoom);
  sb_redraw_now();
  // A note that an earlier turn could not be made is no longer true: the page label
  // (with the turned picture's size) takes the line back.
  sb().turn_note.clear();
  sb_page_label(sb().current);
  sb_refresh_status();
  return 1;
}

// The task: the turn, then its outcome shown on the user-interface thread.
void turn_task(void*) {
  turn_record& t = g_turn;
  image_op_forget_refusal();
  bitmap_t* turned = nullptr;
  image_rotate(t.image, t.direction, &turned);
  t.code = get_gblerr();
  t.why = image_op_refusal();
  image_op_forget_refusal();
  if (t.code != 0) {
    // A turn that met an error is not shown; the status line tells the error instead
    // (nothing is freed while the error is pending).
    set_gblerr(0);
    if (turned) free_obj(&turned);
  }
  t.turned = turned;
  const bool shown = !app_is_closing() && run_on_ui_thread(show_turn) != 0;
  if (!shown && t.turned) free_obj(&t.turned);
  t.turned = nullptr;
  task_end();
}

}  // namespace

void sb_rotate(const char* text) {
  if (!sb_filter()->single_image) return;
  folder_t* folder = nullptr;
  bitmap_t* image = current_page_bitmap(&folder);
  if (!image || image->variant == kNoRotateKindA || image->variant == kNoRotateKindB) return;
  g_turn = turn_record{};
  g_turn.file = sb().current;
  g_turn.folder = folder;
  g_turn.image = image;
  g_turn.direction = text && std::string(text) == kSbRotateAnticlockwise ? 1 : 2;
  // What the window shows stays there until the turned picture replaces it.
  sb_hold_picture();
  progress_window_create();
  // The window's title names the work and the picture.
  std::string name = sb_file_shown_name(sb().current);
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  progress_set_text((std::string(is_french() ? "Rotation de " : "Turning ") + name).c_str(), 0);
  set_busy_cursor(2);
  task_start(kSbSlotRotate, turn_task);
}

bool sb_turn_running() { return task_running_slot() == kSbSlotRotate; }

namespace {
// Set while command 18 runs a key or command that waited: its wait is over.
bool g_waited = false;
}  // namespace

// The keys would act on the picture the turn replaces (F5 fitted it, and the turn's end
// then zoomed the turned one to the stored zoom): they wait, as they did when the turn
// held the window, and run in their order once it is over. A key waiting for a turn that
// is posted but not yet started waits behind it too, and so does a key that comes while
// earlier ones still wait, so that it cannot pass them. A key that command 18 runs never
// waits again: posted anew, it went behind the keys after it, and since one slot's texts
// run back to back it ran again at once, for ever, while the turn it waited for never
// started.
int sb_wait_for_turn(const char* text) {
  if (g_waited) return 0;
  if (!sb_turn_running() && task_slot_state(kSbSlotRotate) == 0 && task_slot_state(kSbSlotWaitingKey) == 0)
    return 0;
  post_command(kSbSlotWaitingKey, 0, text);
  return 1;
}

// A turn asked by a key that waited starts here, as part of command 18, rather than as a
// command 16 of its own: the keys behind it are already queued in command 18, whose texts
// run back to back, and would pass a turn that only waited to be dispatched. Started
// here, it runs before them and they wait for its end.
void sb_ask_turn(const char* direction) {
  if (g_waited)
    sb_rotate(direction);
  else
    post_command(kSbSlotRotate, 0, direction);
}

void sb_run_waiting_key(const char* text) {
  unsigned vk = 0, id = 0;
  int shift = 0, ctrl = 0;
  const bool outer = g_waited;
  g_waited = true;
  if (text && std::sscanf(text, "K %u %d %d", &vk, &shift, &ctrl) == 3)
    sb_on_key(vk, shift, ctrl);
  else if (text && std::sscanf(text, "C %u", &id) == 1)
    sb_on_command(id);
  g_waited = outer;
}
