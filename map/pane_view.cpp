// The view state of panes as the redraw pass sees it: page, screen mapping and colour
// rules (view_records.h).
//
// The user-interface thread changes the view state at any time: a resize changes the
// page (mapwin_set_size), a zoom, a fit or a scroll the mapping (view_set,
// mapwin_apply_scroll), the display settings the colour rules (mapwin_colours.cpp),
// each under mapwin_invalid_mutex(), while the task thread may be in the middle of a
// pass that clips every rectangle to the page, maps every point and image with the
// mapping and shades every image by the colour rules. A pass therefore takes one copy
// of every pane's view state when it starts, under the same lock, and draws with it to
// its end: a pass never mixes two views, and the change reaches the screen through the
// next pass, which the change asks for. The copies belong to the thread that runs the
// pass; any other thread, and a pane the pass did not see at its start, reads the
// records under the lock.
#include <mutex>
#include <vector>

#include "core/core_classes.h"
#include "map/redraw.h"

namespace {

// The copies of the pass running on this thread; null outside a pass.
thread_local const std::vector<pane_view_copies::view_copy>* t_pass_views = nullptr;

const pane_view_copies::view_copy* copy_of_pane(const pane_t* pane) {
  if (const auto* copies = t_pass_views)
    for (const auto& c : *copies)
      if (c.pane == pane) return &c;
  return nullptr;
}

const pane_view_copies::view_copy* copy_of_window(const mapwin_t* win) {
  if (const auto* copies = t_pass_views)
    for (const auto& c : *copies)
      if (c.win == win) return &c;
  return nullptr;
}

view_colours colours_of(const mapwin_t* win) {
  return win ? view_colours{win->monochrome, win->mono_colour, win->inverse} : view_colours{};
}

// The records themselves: the caller holds the lock.
pane_view view_fields(const pane_t* pane) {
  return pane_view{pane->page, pane->map, colours_of(pane->mapwin)};
}

using view_lock = std::lock_guard<std::mutex>;

}  // namespace

pane_view pane_view_of(const pane_t* pane) {
  if (!pane) return pane_view{};
  if (const auto* c = copy_of_pane(pane)) return c->view;
  view_lock lock(mapwin_invalid_mutex());
  return view_fields(pane);
}

extent_t pane_page(const pane_t* pane) { return pane_view_of(pane).page; }

screen_mapping pane_mapping(const pane_t* pane) { return pane_view_of(pane).map; }

screen_mapping mapwin_mapping(const mapwin_t* win) {
  if (!win) return screen_mapping{};
  if (const auto* c = copy_of_window(win)) return c->window_map;
  view_lock lock(mapwin_invalid_mutex());
  return win->map;
}

view_colours mapwin_colour_rules(const mapwin_t* win) {
  if (!win) return view_colours{};
  if (const auto* c = copy_of_window(win)) return c->view.colours;
  view_lock lock(mapwin_invalid_mutex());
  return colours_of(win);
}

pane_view_copies::pane_view_copies() : previous_(t_pass_views) {
  // The panes are listed before the lock is taken: it is a leaf lock.
  std::vector<const pane_t*> panes;
  obj_t* cursor = nullptr;
  while (obj_class_next(CLS_PANE, &cursor)) panes.push_back(static_cast<const pane_t*>(cursor));
  {
    view_lock lock(mapwin_invalid_mutex());
    for (const pane_t* pane : panes) {
      const mapwin_t* win = pane->mapwin;
      copies_.push_back(view_copy{pane, win, view_fields(pane), win ? win->map : pane->map});
    }
  }
  t_pass_views = &copies_;
}

pane_view_copies::~pane_view_copies() { t_pass_views = previous_; }
