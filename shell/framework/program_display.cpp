// The end of a program whose display went away (program_display.h).
#include "shell/framework/program_display.h"

#include <cstdio>

#include "core/line_store.h"

namespace {

// Set once at start-up, read on the user-interface thread.
const char* g_app_name = "program";
void (*g_exit_routine)(int code) = nullptr;

}  // namespace

void program_end_on_display_lost(const char* app_name, void (*exit_routine)(int code)) {
  if (app_name && *app_name) g_app_name = app_name;
  g_exit_routine = exit_routine;
}

void program_display_lost(const char* display) {
  std::fprintf(stderr, "%s: X connection to %s lost\n", g_app_name, display && *display ? display : "the display");
  std::fflush(stderr);
  if (app_is_closing() || !g_exit_routine) return;
  g_exit_routine(kDisplayLostExitCode);
}
