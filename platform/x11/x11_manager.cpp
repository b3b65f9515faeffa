// The X11 presenter and the window manager. When a manager runs, it frames the program's
// windows and draws their title bars; the window system then leaves frame and caption to
// it (presenter.h), so that a window shows one title bar, not two.
//
// A manager is running when the root window's _NET_SUPPORTING_WM_CHECK names a window
// whose own _NET_SUPPORTING_WM_CHECK names itself (a property left behind by a manager
// that has gone names a window that is gone, or one that does not name itself). The
// thickness of the frame it draws is asked at start-up with _NET_REQUEST_FRAME_EXTENTS
// on a window that is never shown (answered by _NET_FRAME_EXTENTS, waited for a bounded
// time), and read again from each window's _NET_FRAME_EXTENTS whenever the manager sets
// it. The program's windows carry its WM_CLASS, so that the desktop can tell them apart.
// A manager that owns the screen's manager selection (WM_S<screen>) counts as running
// too: one that is starting takes it before it sets the property.
//
// The look at start can come too early: a session starts the manager and the programs at
// the same moment. A manager that comes later shows itself by putting one of the
// program's windows into a frame of its own (a reparent), or by announcing that it took
// the selection (a MANAGER message on the root, heard from before the look at start).
// Frames by the manager are then turned on as they would have been from the start: the
// usual frame is asked, each window follows its own _NET_FRAME_EXTENTS, drops its own
// frame and caption, and its X window takes what lies inside the manager's frame; later
// windows are made the same way. The window then shows one title bar, the manager's.
//
// A manager maps the windows itself (it redirects their maps), and one that is starting
// may drop a map asked of it before it got round to its event loop: the window would
// never show. So a map is waited for, bounded as the frame's answer is: asked again
// after kMapAskAgainMs, and after kMapGiveUpMs without an answer (neither the map nor
// the manager's frame put around the window) the manager is taken for one that does
// not answer. The presenter then shows the windows past it (override-redirect, which no
// manager may redirect), each drawing its own frame and caption, and every window made
// later bypasses the manager as well. That stays so for the rest of the run: a manager
// that wakes up or comes after it frames none of those windows (no manager frames an
// override-redirect window), so they keep their one title bar, their own.
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "platform/x11/x11_internal.h"

#include <X11/Xatom.h>

namespace plat::x11_detail {

namespace {

// How long start-up waits for the manager to tell the thickness of its frame.
constexpr int kFrameAnswerMs = 500;
// How long a map is waited for before it is asked again, and before the manager is
// taken for one that does not answer.
constexpr int64_t kMapAskAgainMs = 1000;
constexpr int64_t kMapGiveUpMs = 6000;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool read_window_property(Display* dpy, ::Window w, Atom property, ::Window* out) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(dpy, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                     &data) == Success &&
                  data && format == 32 && count == 1;
  if (ok) *out = ::Window(reinterpret_cast<const unsigned long*>(data)[0]);  // 32-bit items arrive as longs
  if (data) XFree(data);
  return ok;
}

bool supports(Display* dpy, ::Window root, Atom feature) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
  if (XGetWindowProperty(dpy, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    found = std::find(atoms, atoms + count, feature) != atoms + count;
  }
  if (data) XFree(data);
  return found;
}

// What a property says of a frame is believed only within reason.
bool plausible(const FrameExtents& e) {
  for (int v : {e.left, e.top, e.right, e.bottom})
    if (v < 0 || v > 1024) return false;
  return true;
}

}  // namespace

Rect shown_part(const TopWindow& t) {
  const FrameExtents& e = t.frame;
  return Rect{e.left, e.top, std::max(e.left + 1, t.rect.width() - e.right),
              std::max(e.top + 1, t.rect.height() - e.bottom)};
}

Rect x_window_rect(const TopWindow& t) {
  const Rect s = shown_part(t);
  return Rect{t.rect.left + s.left, t.rect.top + s.top, t.rect.left + s.right, t.rect.top + s.bottom};
}

void X11Presenter::find_window_manager() {
  net_frame_extents_ = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
  manager_ = XInternAtom(dpy_, "MANAGER", False);
  wm_selection_ = XInternAtom(dpy_, ("WM_S" + std::to_string(screen_)).c_str(), False);
  // Listening first: a manager that takes the screen during the look is still heard.
  XSelectInput(dpy_, root_, StructureNotifyMask);
  const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
  ::Window wm = 0, self = 0;
  window_manager_ = (read_window_property(dpy_, root_, check, &wm) && wm &&
                     read_window_property(dpy_, wm, check, &self) && self == wm) ||
                    XGetSelectionOwner(dpy_, wm_selection_) != 0;
  usual_frame_ = window_manager_ ? ask_frame_extents() : FrameExtents{};
}

// The message a manager sends to the root when it has taken the screen's selection.
bool X11Presenter::is_manager_announcement(const XClientMessageEvent& ev) const {
  return ev.window == root_ && ev.message_type == manager_ && ev.format == 32 && Atom(ev.data.l[1]) == wm_selection_;
}

// A manager came after the look at start. Past one that did not answer, the windows are
// override-redirect and keep their own frames (see the top of the file).
void X11Presenter::manager_arrived() {
  if (window_manager_ || manager_silent_) return;
  window_manager_ = true;
  usual_frame_ = ask_frame_extents();
  std::vector<Wnd> shown;
  for (auto& [wnd, t] : tops_)
    if (!t.unmanaged) shown.push_back(wnd);
  set_frames_by_manager(true, usual_frame_);  // may run window procedures
  for (Wnd top : shown) frame_by_manager(top);
  XFlush(dpy_);
}

// A window made before the manager came: its frame is the one the manager told (else the
// usual one), and its X window shrinks to what lies inside it, the frame's corner at the
// window's place, as create_x_window makes it under a manager.
void X11Presenter::frame_by_manager(Wnd top) {
  TopWindow* t = top_of(top);
  if (!t) return;
  FrameExtents told;
  if (read_frame_extents(t->xid, &told)) set_window_frame_extents(top, told);  // may run window procedures
  t = top_of(top);
  if (!t) return;
  get_window_frame_extents(top, &t->frame);
  const Rect x = x_window_rect(*t);
  XMoveResizeWindow(dpy_, t->xid, t->rect.left, t->rect.top, unsigned(std::max(x.width(), 1)),
                    unsigned(std::max(x.height(), 1)));
  t->exposed = shown_part(*t);
}

bool X11Presenter::read_frame_extents(::Window xid, FrameExtents* out) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = XGetWindowProperty(dpy_, xid, net_frame_extents_, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32 && count == 4;
  if (ok) {
    const auto* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    const FrameExtents e{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
    ok = plausible(e);
    if (ok) *out = e;
  }
  if (data) XFree(data);
  return ok;
}

// Asks the manager how thick it would frame a window, on a window that is never shown.
FrameExtents X11Presenter::ask_frame_extents() {
  const Atom request = XInternAtom(dpy_, "_NET_REQUEST_FRAME_EXTENTS", False);
  if (!supports(dpy_, root_, request)) return FrameExtents{};
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  ::Window probe = XCreateWindow(dpy_, root_, 0, 0, 200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask, &a);
  set_class_hint(probe);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = probe;
  ev.xclient.message_type = request;
  ev.xclient.format = 32;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
  FrameExtents e;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameAnswerMs);
  for (;;) {
    XEvent got;
    while (XCheckTypedWindowEvent(dpy_, probe, PropertyNotify, &got)) {
    }
    if (read_frame_extents(probe, &e) || lost_) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&fd, 1, int(left.count()));
  }
  XDestroyWindow(dpy_, probe);
  return e;
}

// res_name is the program's name in lower case, res_class the name with a capital.
void X11Presenter::set_class_hint(::Window xid) {
  XClassHint* hint = XAllocClassHint();
  if (!hint) return;
  hint->res_name = res_name_.data();
  hint->res_class = res_class_.data();
  XSetClassHint(dpy_, xid, hint);
  XFree(hint);
}

// The manager told the frame it drew around a window: the window system lays the window
// out inside it, and the X window takes what the frame leaves of the window rectangle.
void X11Presenter::on_frame_extents(Wnd top, TopWindow& t) {
  FrameExtents told;
  if (!read_frame_extents(t.xid, &told)) return;
  set_window_frame_extents(top, told);
  FrameExtents in_force;
  get_window_frame_extents(top, &in_force);
  TopWindow* again = top_of(top);  // the window procedures may have destroyed it
  if (!again || again->frame == in_force) return;
  again->frame = in_force;
  const Rect x = x_window_rect(*again);
  XResizeWindow(dpy_, again->xid, unsigned(x.width()), unsigned(x.height()));
  again->exposed = shown_part(*again);
}

void X11Presenter::on_property(const XPropertyEvent& ev) {
  if (ev.atom != net_frame_extents_ || ev.state != PropertyNewValue) return;
  Wnd top = wnd_of(ev.window);
  if (TopWindow* t = top_of(top)) on_frame_extents(top, *t);
}

// An override-redirect window is mapped by the server at once; any other may be
// redirected to a manager, which is then waited for.
void X11Presenter::ask_map(TopWindow& t) {
  XMapRaised(dpy_, t.xid);
  if (t.mapped || t.unmanaged || t.own_map) return;
  const int64_t now = steady_ms();
  if (t.map_first_ms < 0) t.map_first_ms = now;
  t.map_asked_ms = now;
}

void X11Presenter::map_done(TopWindow& t) { t.map_first_ms = t.map_asked_ms = -1; }

int64_t X11Presenter::map_check_due_ms() const {
  int64_t due = -1;
  const int64_t now = steady_ms();
  for (const auto& [wnd, t] : tops_) {
    if (t.map_asked_ms < 0) continue;
    const int64_t at = std::min(t.map_asked_ms + kMapAskAgainMs, t.map_first_ms + kMapGiveUpMs);
    const int64_t left = std::max<int64_t>(0, at - now);
    if (due < 0 || left < due) due = left;
  }
  return due;
}

void X11Presenter::check_unanswered_maps() {
  const int64_t now = steady_ms();
  bool give_up = false;
  for (auto& [wnd, t] : tops_) {
    if (t.map_asked_ms < 0) continue;
    if (now - t.map_first_ms >= kMapGiveUpMs) {
      give_up = true;
    } else if (now - t.map_asked_ms >= kMapAskAgainMs) {
      XMapRaised(dpy_, t.xid);  // a manager that was starting may have dropped the first
      t.map_asked_ms = now;
    }
  }
  if (give_up) show_past_manager();
}

// The manager answered no map within the bound: the windows draw their own frames, the
// ones still waiting are shown past it, and later ones are made past it.
void X11Presenter::show_past_manager() {
  manager_silent_ = true;
  window_manager_ = false;
  std::vector<Wnd> waiting;
  for (auto& [wnd, t] : tops_)
    if (t.map_asked_ms >= 0) waiting.push_back(wnd);
  set_frames_by_manager(false, FrameExtents{});  // may run window procedures
  for (Wnd top : waiting) {
    TopWindow* t = top_of(top);
    if (!t || t->mapped) continue;
    map_done(*t);
    t->own_map = true;
    t->frame = FrameExtents{};
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(dpy_, t->xid, CWOverrideRedirect, &a);
    const Rect x = x_window_rect(*t);
    XMoveResizeWindow(dpy_, t->xid, x.left, x.top, unsigned(std::max(x.width(), 1)),
                      unsigned(std::max(x.height(), 1)));
    t->exposed = shown_part(*t);
    XMapRaised(dpy_, t->xid);
  }
  XFlush(dpy_);
}

}  // namespace plat::x11_detail
