// Harness answers for the common dialogs (typing and clicking in the real dialogs), and
// the sample dialog that holds one control of each kind.
#include "tests/support/harness_common.h"

#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/ctl_button.h"
#include "platform/ui/ctl_combo.h"
#include "platform/ui/ctl_edit.h"
#include "platform/ui/ctl_listbox.h"
#include "platform/ui/ctl_listview.h"
#include "platform/ui/ctl_progress.h"
#include "platform/ui/ctl_static.h"
#include "platform/ui/ctl_tab.h"
#include "platform/ui/ctl_toolbar.h"
#include "platform/ui/ctl_trackbar.h"
#include "platform/ui/ctl_treeview.h"
#include "platform/ui/ctl_updown.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

namespace tm_test {

namespace {

// A single path goes as it stands; several are each put in double quotes and separated by a space,
// so {"a.gpx", "b.gpx"} gives "a.gpx" "b.gpx" with the quotes. The empty list gives an empty
// string, though the open-dialog answer cancels before calling this.
std::string quoted_list(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return paths[0];
  std::string text;
  for (const std::string& p : paths) text += (text.empty() ? "\"" : " \"") + p + "\"";
  return text;
}

// Home, then Down to the entry: a drop-down list changes its selection (and tells the
// dialog) as a user's keys would.
void choose_type(plat::Wnd dlg, int filter_index) {
  // filter_index counts from 1: Home selects the first entry and each further step is one Down, so
  // index 3 gives Home, Down, Down. With no such combo or an index below 1 the type is left as it
  // is.
  plat::Wnd combo = dlg_control(dlg, plat::cdlg::kFileType);
  if (!combo || filter_index < 1) return;
  plat::set_focus(combo);
  plat::type_input_for(plat::get_focus());  // the list's keys, whatever has the focus when they are taken
  press_key(plat::VK_HOME);
  for (int i = 1; i < filter_index; ++i) press_key(plat::VK_DOWN);
  // Ends the redirection, so that later keys go to whatever has the focus when they are taken.
  plat::type_input_for(nullptr);
}

}  // namespace

// Queues one answer: an empty list presses Cancel, otherwise the paths go into the file name field
// and OK is pressed.
void answer_next_open_dialog(const std::vector<std::string>& paths) {
  answer_next_dialog([paths](plat::Wnd dlg) {
    if (paths.empty()) {
      click_control(dlg, plat::IDCANCEL);
      return;
    }
    type_into(dlg, plat::cdlg::kFileName, quoted_list(paths).c_str());
    click_control(dlg, plat::IDOK);
  });
}

// The file type is chosen before the path is typed; both happen inside the dialog's answer, before
// OK.
void answer_next_save_dialog(const std::string& path, int filter_index) {
  answer_next_dialog([path, filter_index](plat::Wnd dlg) {
    choose_type(dlg, filter_index);
    type_into(dlg, plat::cdlg::kFileName, path.c_str());
    click_control(dlg, plat::IDOK);
  });
}

// The colour holds red in its low byte, green in the next and blue in the third: 0x00A06020 types
// red 32, green 96 and blue 160.
void answer_next_color_dialog(plat::Color colour) {
  answer_next_dialog([colour](plat::Wnd dlg) {
    type_into(dlg, plat::cdlg::kRed, std::to_string(colour & 255).c_str());
    type_into(dlg, plat::cdlg::kGreen, std::to_string((colour >> 8) & 255).c_str());
    type_into(dlg, plat::cdlg::kBlue, std::to_string((colour >> 16) & 255).c_str());
    click_control(dlg, plat::IDOK);
  });
}

// Types the path into the folder field and presses OK.
void answer_next_folder_dialog(const std::string& path) {
  answer_next_dialog([path](plat::Wnd dlg) {
    type_into(dlg, plat::cdlg::kFolderPath, path.c_str());
    click_control(dlg, plat::IDOK);
  });
}

// Queues an answer that only presses Cancel, for a test that expects the dialog to go away unused.
void cancel_next_dialog() {
  answer_next_dialog([](plat::Wnd dlg) { click_control(dlg, plat::IDCANCEL); });
}

}  // namespace tm_test

// ---- The sample dialog -----------------------------------------------------------------------
namespace tm_test {

namespace {

// Consecutive ids from 101 in this order; create_sample_dialog, the fill helpers and
// sample_dialog_labels all reach the items through them.
enum SampleId {
  kName = 101, kNameEdit, kPicture, kNotes, kOptions, kCheck, kRadio1, kRadio2, kPush, kOwner,
  kDropDown, kDropList, kList, kReport, kTree, kCount, kSpin, kSlider, kProgress, kTabs, kTools,
  kCountLabel,
};

// Builds the template in memory: a visible modal popup holding one item of each kind, with OK and
// Cancel at the bottom right. The up-down has auto-buddy and align-right styles and no position of
// its own, so it follows the Count edit in the list, the item it is meant to attach to.
plat::DlgTemplate sample_template() {
  using namespace plat;
  DlgTemplate t;
  t.title = "Sample dialog";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
  t.x = 10;
  t.y = 10;
  t.cx = 330;
  t.cy = 200;
  t.items = {
      {"Static", kName, "Name:", SS_LEFT, 7, 8, 30, 10},
      {"Edit", kNameEdit, "Single line", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 40, 6, 85, 14},
      {"Static", kPicture, "", SS_BITMAP, 132, 5, 16, 16},
      {"Edit", kNotes, "Multi-line edit\r\nsecond line", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
       7, 25, 143, 34},
      {"Button", kOptions, "Options", BS_GROUPBOX, 7, 62, 143, 50},
      {"Button", kCheck, "Check box", BS_AUTOCHECKBOX | WS_TABSTOP, 14, 73, 80, 10},
      {"Button", kRadio1, "Radio one", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 85, 60, 10},
      {"Button", kRadio2, "Radio two", BS_AUTORADIOBUTTON, 80, 85, 60, 10},
      {"Button", kPush, "Push", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 14, 97, 40, 12},
      {"Button", kOwner, "Owner", BS_OWNERDRAW, 60, 97, 40, 12},
      {"Static", kCountLabel, "Count:", SS_LEFT, 7, 119, 30, 10},
      {"Edit", kCount, "5", ES_NUMBER | WS_BORDER | WS_TABSTOP, 40, 117, 40, 14},
      {"msctls_updown32", kSpin, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 10, 14},
      {"msctls_trackbar32", kSlider, "", TBS_AUTOTICKS | WS_TABSTOP, 85, 116, 65, 18},
      {"msctls_progress32", kProgress, "", PBS_SMOOTH, 7, 138, 143, 10},
      {"ComboBox", kDropDown, "Drop-down", CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, 160, 6, 80, 60},
      {"ComboBox", kDropList, "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 245, 6, 78, 60},
      {"ListBox", kList, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 160, 25, 80, 40},
      {"SysListView32", kReport, "", LVS_REPORT | WS_BORDER | WS_TABSTOP, 245, 25, 78, 58},
      {"SysTreeView32", kTree, "", TVS_CHECKBOXES | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP,
       160, 68, 80, 62},
      {"SysTabControl32", kTabs, "", WS_TABSTOP, 245, 88, 78, 42},
      {"ToolbarWindow32", kTools, "", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT, 160, 136, 80, 16},
      {"Button", plat::IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 218, 180, 50, 14},
      {"Button", plat::IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 273, 180, 50, 14},
  };
  return t;
}

// Answers 1 to WM_INITDIALOG. On WM_DESTROY it frees the bitmap given to the picture static, and
// on WM_DRAWITEM it paints the owner-drawn button. Every other message gets 0.
intptr_t sample_proc(plat::Wnd dlg, uint32_t msg, plat::WParam, plat::LParam lp) {
  using namespace plat;
  if (msg == WM_INITDIALOG) return 1;
  if (msg == WM_DESTROY) {  // the picture of the bitmap static is the dialog's to free
    LResult bmp = send_dlg_item_message(dlg, kPicture, STM_GETIMAGE, IMAGE_BITMAP, 0);
    if (bmp) delete_object(reinterpret_cast<Bitmap>(bmp));
    return 0;
  }
  if (msg == WM_DRAWITEM) {
    // Only kOwner has the owner-draw style, so this is always that button's paint request.
    const DrawItemStruct& di = *reinterpret_cast<const DrawItemStruct*>(lp);
    Brush b = create_solid_brush(rgb(0, 96, 160));
    fill_rect(di.dc, di.rc_item, b);
    // The brush is only needed for the fill and is deleted straight after it.
    delete_object(b);
    set_bk_mode(di.dc, TRANSPARENT);
    set_text_color(di.dc, rgb(255, 255, 255));
    Rect r = di.rc_item;
    draw_text(di.dc, u"Owner", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The message result is set as well as the return value, to mark the draw as handled.
    set_window_long(dlg, DWLP_MSGRESULT, 1);
    return 1;
  }
  return 0;
}

// Sends a string item with wparam 0; the item copies what it needs during the send, so a literal
// is enough.
void add(plat::Wnd dlg, int id, uint32_t msg, const char16_t* text) {
  plat::send_dlg_item_message(dlg, id, msg, 0, plat::LParam(text));
}

// A small picture for the bitmap static: a blue square with a yellow cross. The dialog
// deletes it when it goes, since the control does not own it.
plat::Bitmap sample_bitmap() {
  // A 24 by 24 image: entries i*24+i and i*24+23-i are the two diagonals, so row 0 colours columns
  // 0 and 23 and row 11 columns 11 and 12.
  std::vector<uint32_t> px(24 * 24, 0xFF2050C0u);
  for (int i = 0; i < 24; ++i) px[size_t(i * 24 + i)] = px[size_t(i * 24 + 23 - i)] = 0xFFFFE000u;
  return plat::create_bitmap(24, 24, px.data());
}

// The report view gets two columns, 70 and 50 wide, and two rows; the tree gets a root with two
// children. The texts are held in local u16strings because the structures take non-const pointers,
// and they outlive each send.
void fill_views(plat::Wnd dlg) {
  using namespace plat;
  std::u16string name = u"Name", size = u"Size";
  LvColumn col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 70;
  col.text = name.data();
  send_dlg_item_message(dlg, kReport, LVM_INSERTCOLUMN, 0, LParam(&col));
  col.cx = 50;
  col.text = size.data();
  send_dlg_item_message(dlg, kReport, LVM_INSERTCOLUMN, 1, LParam(&col));
  const char16_t* rows[][2] = {{u"track.gpx", u"12 kB"}, {u"map.tif", u"3 MB"}};
  for (int i = 0; i < 2; ++i) {
    std::u16string a = rows[i][0], b = rows[i][1];
    LvItem it;
    it.mask = LVIF_TEXT;
    it.item = i;
    it.text = a.data();
    send_dlg_item_message(dlg, kReport, LVM_INSERTITEM, 0, LParam(&it));
    // The same LvItem is reused with item still i, so the second column's text goes to the row
    // just inserted.
    it.sub_item = 1;
    it.text = b.data();
    send_dlg_item_message(dlg, kReport, LVM_SETITEMTEXT, WParam(i), LParam(&it));
  }
  std::u16string root = u"Layers", l1 = u"Roads", l2 = u"Rivers";
  TvInsertStruct ins;
  ins.parent = TVI_ROOT;
  ins.insert_after = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.text = root.data();
  // The root's handle comes back as the send's result and becomes the parent of the next two
  // inserts. insert_after stays TVI_LAST, so Roads comes before Rivers.
  TreeItem top = reinterpret_cast<TreeItem>(send_dlg_item_message(dlg, kTree, TVM_INSERTITEM, 0, LParam(&ins)));
  ins.parent = top;
  for (std::u16string* s : {&l1, &l2}) {
    ins.item.text = s->data();
    send_dlg_item_message(dlg, kTree, TVM_INSERTITEM, 0, LParam(&ins));
  }
  // The root is expanded, so both children are shown from the start.
  send_dlg_item_message(dlg, kTree, TVM_EXPAND, TVE_EXPAND, LParam(top));
}

// Sets up the spin (0 to 10 at 5, matching the Count edit's "5"), the slider (0 to 10, ticks every
// 2, at 4), the progress bar (60 of 100), two tabs and a toolbar of three standard images.
void fill_bars(plat::Wnd dlg) {
  using namespace plat;
  send_dlg_item_message(dlg, kSpin, UDM_SETRANGE32, 0, 10);
  send_dlg_item_message(dlg, kSpin, UDM_SETPOS32, 0, 5);
  send_dlg_item_message(dlg, kSlider, TBM_SETRANGE, 1, make_lparam(0, 10));
  send_dlg_item_message(dlg, kSlider, TBM_SETTICFREQ, 2, 0);
  send_dlg_item_message(dlg, kSlider, TBM_SETPOS, 1, 4);
  send_dlg_item_message(dlg, kProgress, PBM_SETRANGE, 0, make_lparam(0, 100));
  send_dlg_item_message(dlg, kProgress, PBM_SETPOS, 60, 0);
  std::u16string t1 = u"General", t2 = u"More";
  TcItem tab;
  tab.mask = TCIF_TEXT;
  tab.text = t1.data();
  send_dlg_item_message(dlg, kTabs, TCM_INSERTITEM, 0, LParam(&tab));
  tab.text = t2.data();
  send_dlg_item_message(dlg, kTabs, TCM_INSERTITEM, 1, LParam(&tab));
  // The button structure size is sent before any bitmaps or buttons are added.
  send_dlg_item_message(dlg, kTools, TB_BUTTONSTRUCTSIZE, sizeof(TbButton), 0);
  TbAddBitmap std_images;
  std_images.instance = HINST_COMMCTRL;
  std_images.id = IDB_STD_SMALL_COLOR;
  send_dlg_item_message(dlg, kTools, TB_ADDBITMAP, 0, LParam(&std_images));
  TbButton buttons[3];
  buttons[0].bitmap = STD_FILENEW;
  buttons[0].command = 201;
  buttons[1].bitmap = STD_FILEOPEN;
  buttons[1].command = 202;
  buttons[2].bitmap = STD_FILESAVE;
  buttons[2].command = 203;
  // Only the third button is a check button; the other two keep the default style.
  buttons[2].style = TBSTYLE_CHECK;
  send_dlg_item_message(dlg, kTools, TB_ADDBUTTONS, 3, LParam(buttons));
}

}  // namespace

// Built once, on the first call. Each pair gives the text that create_sample_dialog leaves on an
// item: "Second" for the drop list, whose selection is index 1; "Name" for the report view's first
// column; "Layers" for the tree's root; "General" for the first tab.
const std::vector<SampleItem>& sample_dialog_labels() {
  static const std::vector<SampleItem> labels = {
      {kName, "Name:"},   {kNameEdit, "Single line"}, {kNotes, "Multi-line edit"}, {kOptions, "Options"},
      {kCheck, "Check box"}, {kRadio1, "Radio one"}, {kPush, "Push"},           {kDropDown, "Drop-down"},
      {kDropList, "Second"}, {kList, "First"},       {kReport, "Name"},         {kTree, "Layers"},
      {kTabs, "General"},  {plat::IDOK, "OK"},       {plat::IDCANCEL, "Cancel"},
  };
  return labels;
}

// Registers the control classes before the dialog is built from the template, and gives null when
// creation fails; otherwise the items are filled and the dialog returned.
plat::Wnd create_sample_dialog(plat::Wnd owner) {
  using namespace plat;
  register_controls();
  Wnd dlg = create_dialog_indirect(sample_template(), owner, sample_proc);
  if (!dlg) return nullptr;
  // The static does not take over the bitmap: sample_proc deletes it on WM_DESTROY.
  send_dlg_item_message(dlg, kPicture, STM_SETIMAGE, IMAGE_BITMAP, LParam(sample_bitmap()));
  check_dlg_button(dlg, kCheck, BST_CHECKED);
  check_dlg_button(dlg, kRadio1, BST_CHECKED);
  for (const char16_t* s : {u"First", u"Second", u"Third"}) {
    add(dlg, kDropDown, CB_ADDSTRING, s);
    add(dlg, kDropList, CB_ADDSTRING, s);
    add(dlg, kList, LB_ADDSTRING, s);
  }
  // Index 1 is "Second" among First, Second and Third.
  send_dlg_item_message(dlg, kDropList, CB_SETCURSEL, 1, 0);
  send_dlg_item_message(dlg, kList, LB_SETCURSEL, 1, 0);
  fill_views(dlg);
  fill_bars(dlg);
  // Invalidates the whole dialog so that it repaints with the contents just filled in.
  invalidate_rect(dlg, nullptr, true);
  return dlg;
}

}  // namespace tm_test
