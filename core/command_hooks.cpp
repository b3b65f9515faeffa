// The table through which the lower layers reach the command dispatcher (see
// command_hooks.h), with its empty defaults.
#include "core/command_hooks.h"

#include "core/error.h"

// A function-local static, so the one table is built on first use with every slot null, and all
// callers share it.
command_hooks& get_command_hooks() {
  static command_hooks hooks;
  return hooks;
}

// An empty slot counts as a dropped post and returns 0, the dispatcher's own code for that.
int core_post_command(int slot, int64_t delay_ms, const char* text) {
  const command_hooks& h = get_command_hooks();
  return h.post_command ? h.post_command(slot, delay_ms, text) : 0;
}

void core_post_load_command(const char* path, int fit) {
  const command_hooks& h = get_command_hooks();
  if (h.post_load_command) h.post_load_command(path, fit);
}

// Null both when no hook is set and when the calling task runs no command.
const char* core_current_task_text() {
  const command_hooks& h = get_command_hooks();
  return h.current_task_text ? h.current_task_text() : nullptr;
}

void core_task_end() {
  const command_hooks& h = get_command_hooks();
  if (h.task_end) h.task_end();
}

void core_progress_file_position(const char* text) {
  const command_hooks& h = get_command_hooks();
  if (h.progress_file_position) h.progress_file_position(text);
}

void core_progress_image(const char* text, int64_t done, int64_t total) {
  const command_hooks& h = get_command_hooks();
  if (h.progress_image) h.progress_image(text, done, total);
}

void core_busy_tick(const char* kind) {
  const command_hooks& h = get_command_hooks();
  // Checks the calling thread's word, not the process word, because a tick on a pending error
  // would end the program.
  if (h.busy_tick && get_gblerr() == 0) h.busy_tick(kind);
}
