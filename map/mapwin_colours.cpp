// The colours of a map window: the monochrome flag with the colour its images are
// shaded in, and the inverse-display flag. Colour words are red, green, blue and a
// fourth byte 1 meaning "set".
//
// They are part of the view state a redraw pass copies at its start (view_records.h):
// written under mapwin_invalid_mutex(), read through mapwin_colour_rules. The caller of a
// setter asks for the redraw that shows the change.
#include "map/mapwin.h"

namespace {
mapwin_t* or_current(mapwin_t* win) { return win ? win : get_current_mapwin(); }
}  // namespace

void mapwin_get_colours(mapwin_t* win, int* monochrome, uint32_t* colour) {
  const view_colours rules = mapwin_colour_rules(or_current(win));
  if (monochrome) *monochrome = rules.monochrome;
  if (colour) *colour = rules.mono_colour;
}

void mapwin_set_colours(mapwin_t* win, int monochrome, uint32_t colour) {
  win = or_current(win);
  if (!win) return;
  std::lock_guard<std::mutex> lock(mapwin_invalid_mutex());
  win->monochrome = monochrome;
  win->mono_colour = colour;
}

void mapwin_set_background_mode(mapwin_t* win, int flag) {
  win = or_current(win);
  if (!win) return;
  std::lock_guard<std::mutex> lock(mapwin_invalid_mutex());
  win->inverse = flag;
}

int mapwin_get_background_mode(mapwin_t* win) { return mapwin_colour_rules(or_current(win)).inverse; }

uint32_t* make_rgb(int red, int green, int blue, uint32_t* out) {
  if (out) *out = colour_word(red, green, blue);
  return out;
}
