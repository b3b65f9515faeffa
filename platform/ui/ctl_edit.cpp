// The edit control's window procedure: its record's life, the text messages (the edit
// keeps its own text), the focus, and the EM_* messages, one small routine each.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/ctl_edit_state.h"
#include "platform/ui/ctl_state.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"

namespace plat {

namespace ui_detail {

// When a measuring device context exists, the stock system font is selected back into it before
// the context is deleted, so the context does not go away with the edit's own font still selected
// in it.
EditData::~EditData() {
  if (!measure) return;
  select_object(measure, get_stock_object(SYSTEM_FONT));
  delete_dc(measure);
}

}  // namespace ui_detail

using namespace ui_detail;

namespace {

// EM_LIMITTEXT stores this value when it gets 0 or anything larger than it.
constexpr int kLargestLimit = 0x7FFFFFFE;

// Runs as the creation hook that control_proc is given at registration. The text comes from the
// creation name. The '*' password character is set only for ES_PASSWORD without ES_MULTILINE.
void set_up(Wnd wnd, EditData& d, const CreateStruct* cs) {
  if (cs && cs->name) d.text = cs->name;
  if (cs && (cs->style & ES_PASSWORD) && !(cs->style & ES_MULTILINE)) d.password = u'*';
  edit_set_font(wnd, d, nullptr);
}

// Copies at most size - 1 units and always ends them with a 0; the count returned leaves the 0
// out. For example, text "hello" with size 3 gives "he", a 0 at buf[2], and 2. A null buffer or a
// size of 0 writes nothing and returns 0.
LResult get_text(const EditData& d, WParam size, LParam lp) {
  auto* buf = reinterpret_cast<char16_t*>(lp);
  if (!buf || size == 0) return 0;
  const size_t n = std::min(d.text.size(), size_t(size) - 1);
  std::memcpy(buf, d.text.data(), n * sizeof(char16_t));
  buf[n] = 0;
  return LResult(n);
}

// Whether the focus coming or going changes what the edit shows: the caret of an edit
// that can be typed into (a read-only one shows none), or a selection highlighted only
// while the edit has the focus. Nothing else is painted again, so that a window of this
// class that others draw into (a map window) keeps its picture when the focus moves, as
// it would while a task holds back the pass that draws it.
bool focus_changes_look(Wnd wnd, const EditData& d) {
  const uint32_t style = edit_style(wnd);
  if (!(style & ES_READONLY)) return true;
  // A read-only edit is painted again only when it has a non-empty selection that is hidden
  // without the focus, that is, without ES_NOHIDESEL.
  return sel_low(d) != sel_high(d) && !(style & ES_NOHIDESEL);
}

LResult on_focus(Wnd wnd, EditData& d, bool gained) {
  d.focused = gained;
  // Losing the focus in the middle of a drag ends the drag and gives the capture back, so later
  // mouse moves stop extending the selection.
  if (!gained && d.tracking) {
    d.tracking = false;
    release_capture();
  }
  if (focus_changes_look(wnd, d)) invalidate_rect(wnd, nullptr, false);
  notify_command(wnd, gained ? EN_SETFOCUS : EN_KILLFOCUS);
  return 0;
}

LResult dialog_code(Wnd wnd, LParam lp) {
  // Characters, arrows and set-selection are always claimed. DLGC_WANTALLKEYS is added only for a
  // Return key-down sent to a multiline edit with ES_WANTRETURN.
  LResult code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const auto* m = reinterpret_cast<const Msg*>(lp);
  const uint32_t style = edit_style(wnd);
  if (m && m->message == WM_KEYDOWN && int(m->wparam) == VK_RETURN && (style & ES_MULTILINE) &&
      (style & ES_WANTRETURN))
    code |= DLGC_WANTALLKEYS;
  return code;
}

LResult get_sel(const EditData& d, WParam wp, LParam lp) {
  const int lo = sel_low(d), hi = sel_high(d);
  if (auto* p = reinterpret_cast<uint32_t*>(wp)) *p = uint32_t(lo);
  if (auto* p = reinterpret_cast<uint32_t*>(lp)) *p = uint32_t(hi);
  // The return value packs each end into 16 bits, capped at 0xFFFF; the pointers get the exact
  // values. For example, lo 70000 and hi 70010 return 0xFFFFFFFF, while *wp gets 70000.
  return LResult(uint32_t(std::min(lo, 0xFFFF)) | (uint32_t(std::min(hi, 0xFFFF)) << 16));
}

LResult set_sel(Wnd wnd, EditData& d, WParam wp, LParam lp) {
  const intptr_t start = intptr_t(wp), end = intptr_t(lp);
  const int n = int(d.text.size());
  // -1 is tested both at full width and in the low 32 bits, so a -1 passed as a 32-bit value also
  // counts. Either way the selection collapses to the caret.
  if (start == -1 || int32_t(start) == -1) {
    edit_set_selection(wnd, d, d.caret, d.caret);
    return 0;
  }
  // The start is clamped to [0, n], and an end that is negative or -1 means the end of the text.
  // With n = 10, wp 3 and lp -1 select 3..10; wp 12 and lp 5 pass 10 and 5 in that order.
  const int s = int(std::clamp<intptr_t>(start, 0, n));
  const int e = (end < 0 || int32_t(end) == -1) ? n : int(std::clamp<intptr_t>(end, 0, n));
  edit_set_selection(wnd, d, s, e);
  return 0;
}

LResult line_index(Wnd wnd, EditData& d, WParam wp) {
  edit_ensure_layout(wnd, d);
  // -1 means the caret's line. A line outside the layout returns -1; otherwise the result is the
  // line's first character.
  const intptr_t line = intptr_t(wp) == -1 || int32_t(wp) == -1 ? edit_line_of(wnd, d, d.caret) : intptr_t(wp);
  if (line < 0 || size_t(line) >= d.lines.size()) return -1;
  return d.lines[size_t(line)].start;
}

LResult line_from_char(Wnd wnd, EditData& d, WParam wp) {
  const intptr_t pos = intptr_t(wp);
  return edit_line_of(wnd, d, pos < 0 || int32_t(wp) == -1 ? d.caret : int(std::min<intptr_t>(pos, INT_MAX)));
}

LResult line_length(Wnd wnd, EditData& d, WParam wp) {
  const intptr_t pos = intptr_t(wp);
  // The argument is a character position, not a line number. A negative position or -1 stands for
  // the caret, and positions are capped at INT_MAX.
  const int line = edit_line_of(wnd, d, pos < 0 || int32_t(wp) == -1 ? d.caret : int(std::min<intptr_t>(pos, INT_MAX)));
  return d.lines[size_t(line)].length;
}

LResult get_line(Wnd wnd, EditData& d, WParam wp, LParam lp) {
  auto* buf = reinterpret_cast<char16_t*>(lp);
  if (!buf) return 0;
  edit_ensure_layout(wnd, d);
  const size_t line = is_multiline(wnd) ? size_t(wp) : 0;
  if (line >= d.lines.size()) return 0;
  const size_t room = size_t(buf[0]);  // the caller's room, in the buffer's first unit
  const EditLine& l = d.lines[line];
  const size_t n = std::min(room, size_t(l.length));
  std::memcpy(buf, d.text.data() + l.start, n * sizeof(char16_t));
  return LResult(n);
}

LResult set_read_only(Wnd wnd, WParam wp) {
  const uint32_t style = edit_style(wnd);
  // Only the ES_READONLY bit changes. The whole edit is painted again because the colour message
  // and the caret both depend on that bit.
  set_window_long(wnd, GWL_STYLE, intptr_t(wp ? (style | ES_READONLY) : (style & ~ES_READONLY)));
  invalidate_rect(wnd, nullptr, false);
  return 1;
}

LResult scroll(Wnd wnd, EditData& d, unsigned code) {
  const int page = edit_visible_lines(wnd, d);
  int delta = 0;
  switch (code) {
    case SB_LINEUP: delta = -1; break;
    case SB_LINEDOWN: delta = 1; break;
    case SB_PAGEUP: delta = -page; break;
    case SB_PAGEDOWN: delta = page; break;
    default: return 0;
  }
  const int moved = is_multiline(wnd) ? edit_scroll_lines(wnd, d, delta) : 0;
  // The low word holds the lines actually moved and bit 16 is set. A page up of 5 lines gives
  // 0x1FFFB; a single-line edit gives 0x10000. An unknown code returns 0 before this point.
  return LResult((uint32_t(moved) & 0xFFFFu) | (1u << 16));
}

LResult on_vscroll(Wnd wnd, EditData& d, WParam wp) {
  const unsigned code = loword(wp);
  edit_ensure_layout(wnd, d);
  switch (code) {
    case SB_THUMBTRACK:
    // The thumb codes carry an absolute line in the high word, turned here into a delta from
    // first_line. SB_BOTTOM asks to move down by the whole line count. SB_ENDSCROLL returns
    // without sending EN_VSCROLL.
    case SB_THUMBPOSITION: edit_scroll_lines(wnd, d, int(hiword(wp)) - d.first_line); break;
    case SB_TOP: edit_scroll_lines(wnd, d, -d.first_line); break;
    case SB_BOTTOM: edit_scroll_lines(wnd, d, int(d.lines.size())); break;
    case SB_ENDSCROLL: return 0;
    default: scroll(wnd, d, code); break;
  }
  notify_command(wnd, EN_VSCROLL);
  return 0;
}

LResult line_scroll(Wnd wnd, EditData& d, WParam wp, LParam lp) {
  if (!is_multiline(wnd)) return 0;
  edit_scroll_lines(wnd, d, int(lp));
  // lp scrolls by lines and wp sideways by average character widths, with 6 pixels when the
  // metrics fail. The offset never goes below 0: wp -2 with a step of 7 from offset 10 gives 0.
  if (!(edit_style(wnd) & (ES_AUTOHSCROLL | WS_HSCROLL))) return 1;  // wrapped: nothing sideways
  TextMetrics tm;
  const int step = get_text_metrics(d.measure, &tm) && tm.ave_char_width > 0 ? tm.ave_char_width : 6;
  d.x_offset = std::max(0, d.x_offset + int(intptr_t(wp)) * step);
  invalidate_rect(wnd, nullptr, false);
  return 1;
}

LResult first_visible(Wnd wnd, EditData& d) {
  if (is_multiline(wnd)) return d.first_line;
  // A single-line edit answers with its first character in view.
  int x = 0, pos = 0;
  while (pos < int(d.text.size()) && x + edit_char_width(d, pos) <= d.x_offset) x += edit_char_width(d, pos++);
  // A character counts as hidden only when it lies wholly left of x_offset. With widths of 5 and
  // an offset of 12 the loop stops at 2, whose right edge at 15 passes 12.
  return pos;
}

LResult edit_message(Wnd wnd, EditData& d, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case EM_GETSEL: return get_sel(d, wp, lp);
    case EM_SETSEL: return set_sel(wnd, d, wp, lp);
    case EM_GETRECT:
      if (auto* r = reinterpret_cast<Rect*>(lp)) *r = edit_format_rect(wnd, d);
      return 0;
    case EM_SCROLL: return scroll(wnd, d, unsigned(wp));
    case EM_LINESCROLL: return line_scroll(wnd, d, wp, lp);
    case EM_SCROLLCARET: edit_scroll_to_caret(wnd, d); return 1;
    case EM_GETMODIFY: return d.modified ? 1 : 0;
    case EM_SETMODIFY: d.modified = wp != 0; return 0;
    case EM_GETLINECOUNT: edit_ensure_layout(wnd, d); return LResult(d.lines.size());
    case EM_LINEINDEX: return line_index(wnd, d, wp);
    case EM_LINELENGTH: return line_length(wnd, d, wp);
    case EM_REPLACESEL:
      edit_replace_selection(wnd, d, lp ? std::u16string(reinterpret_cast<const char16_t*>(lp)) : std::u16string(),
                             false);
      return 0;
    case EM_GETLINE: return get_line(wnd, d, wp, lp);
    case EM_LIMITTEXT:
      // 0 and any value above kLargestLimit both become kLargestLimit.
      d.limit = wp == 0 || wp > WParam(kLargestLimit) ? kLargestLimit : int(wp);
      return 0;
    case EM_GETLIMITTEXT: return d.limit;
    case EM_CANUNDO: return d.can_undo ? 1 : 0;
    case EM_UNDO: return edit_undo(wnd, d) ? 1 : 0;
    case EM_EMPTYUNDOBUFFER: d.can_undo = false; return 0;
    case EM_LINEFROMCHAR: return line_from_char(wnd, d, wp);
    case EM_SETPASSWORDCHAR:
      // A multiline edit ignores the password character. Otherwise the cached widths are dropped,
      // since the shown characters change, and the layout is rebuilt.
      if (is_multiline(wnd)) return 0;
      d.password = char16_t(wp);
      d.widths.clear();
      edit_invalidate_layout(d);
      invalidate_rect(wnd, nullptr, false);
      return 0;
    case EM_GETPASSWORDCHAR: return d.password;
    case EM_GETFIRSTVISIBLELINE: return first_visible(wnd, d);
    case EM_SETREADONLY: return set_read_only(wnd, wp);
    default: return def_window_proc(wnd, msg, wp, lp);
  }
}

LResult window_message(Wnd wnd, EditData& d, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_PAINT: edit_paint(wnd, d); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills the client area
    case WM_SETTEXT: {
      const auto* t = reinterpret_cast<const char16_t*>(lp);
      def_window_proc(wnd, msg, wp, lp);  // the window's title follows, for what reads it there
      edit_set_text(wnd, d, t ? std::u16string(t) : std::u16string());
      return 1;
    }
    case WM_GETTEXT: return get_text(d, wp, lp);
    case WM_GETTEXTLENGTH: return LResult(d.text.size());
    case WM_SETFONT:
      edit_set_font(wnd, d, reinterpret_cast<Font>(wp));
      edit_scroll_to_caret(wnd, d);
      // The font is set and the caret brought back into view either way; the repaint happens only
      // when lp asks for it.
      if (lp) invalidate_rect(wnd, nullptr, false);
      return 0;
    case WM_GETFONT: return LResult(reinterpret_cast<intptr_t>(d.font));
    case WM_SIZE:
      edit_invalidate_layout(d);
      edit_scroll_to_caret(wnd, d);
      invalidate_rect(wnd, nullptr, false);
      return 0;
    case WM_ENABLE: invalidate_rect(wnd, nullptr, false); return 0;
    case WM_SETFOCUS: return on_focus(wnd, d, true);
    case WM_KILLFOCUS: return on_focus(wnd, d, false);
    case WM_GETDLGCODE: return dialog_code(wnd, lp);
    case WM_CHAR: return edit_on_char(wnd, d, char16_t(wp));
    case WM_KEYDOWN: return edit_on_key_down(wnd, d, int(wp));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return edit_on_mouse(wnd, d, msg, wp, lp);
    case WM_VSCROLL: return on_vscroll(wnd, d, wp);
    case WM_MOUSEWHEEL:
      if (!is_multiline(wnd)) return def_window_proc(wnd, msg, wp, lp);
      // Each WHEEL_DELTA scrolls three lines, and a positive delta scrolls up. 120 gives -3, while
      // 40 gives -1 because of the integer division. A single-line edit hands the wheel to the
      // default procedure.
      edit_scroll_lines(wnd, d, -3 * int(int16_t(hiword(wp))) / WHEEL_DELTA);
      return 0;
    default: return edit_message(wnd, d, msg, wp, lp);
  }
}

}  // namespace

void register_edit_control() {
  // CS_DBLCLKS lets WM_LBUTTONDBLCLK reach edit_on_mouse, and the class cursor is the I-beam.
  register_control_class(kEditClass, control_proc<EditData, window_message, set_up>, CS_DBLCLKS, IDC_IBEAM);
}

}  // namespace plat
