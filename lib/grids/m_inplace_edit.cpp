// The cell editor: its attributes per cell, its text rectangle, its
// painting, opening and closing its drop-down, its keys and its mouse.
#include "lib/grids/m_inplace_edit.h"

#include <algorithm>
#include <memory>

#include "lib/controls/mok_painters.h"
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"
#include "platform/gui/application.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/threads.h"

namespace {
// Notices that a handler freed the editor (with its grid or form).
class Alive {
 public:
  explicit Alive(TComponent* c) : watch_(c) {}
  bool operator()() const { return watch_.Alive(); }

 private:
  qx::grids::AliveWatch watch_;
};
}  // namespace

TMInplaceEdit::TMInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {
  button_width_ = GetSystemMetrics(SM_CXVSCROLL);
  SetDoubleBuffered(false);
  SetBorderStyle(bsNone);
  SetAutoSelect(false);
}

TMInplaceEdit::~TMInplaceEdit() {
  // The drop-downs are owned components and go with the editor.
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
}

TMCustomGrid* TMInplaceEdit::MGrid() const { return dynamic_cast<TMCustomGrid*>(Grid()); }

bool TMInplaceEdit::IsMultiLine() const {
  TMCustomGrid* g = MGrid();
  return g && g->LinesPerRow() > 1;
}

void TMInplaceEdit::EditedBand(int& top, int& bottom) {
  top = 0;
  bottom = Height();
  TMCustomGrid* g = MGrid();
  if (!g || g->LinesPerRow() <= 1) return;
  g->ComputeTextLineHeights();
  const int line = std::clamp(g->GetEditedLine(g->GetSelCol(), g->GetSelRow()), 0, g->LinesPerRow() - 1);
  int sum = 0;
  for (int i = 0; i < line; ++i) sum += g->TextLineHeight(i);
  top = sum;
  bottom = sum + g->TextLineHeight(line);
}

TRect TMInplaceEdit::ButtonRect(int top, int bottom) const {
  if (edit_style_ == mesLeftCheck) return TRect(0, top, button_width_, bottom);
  return TRect(Width() - button_width_, top, Width(), bottom);
}

// ---------------------------------------------------------------------------
// Attributes

void TMInplaceEdit::UpdateContents() {
  TMCustomGrid* g = MGrid();
  if (!g) {
    TInplaceEdit::UpdateContents();
    return;
  }
  const int col = g->GetSelCol(), row = g->GetSelRow();
  TMEditStyle es = mesStatic;
  bool allow = false;
  g->DoGetEditStyle(col, row, es, allow);
  bool checked = false, grayed = false;
  if (es == mesRightCheck || es == mesLeftCheck) {
    bool dimmed = false;
    g->GetCheckState(col, row, checked, grayed, allow, dimmed);
  }
  TRect widths(0, 0, 0, 0);
  const bool borders = g->GetCellBorderWidths(widths, col, row);
  SetAttributes(es, allow, checked, grayed, borders, widths);
  TInplaceEdit::UpdateContents();
  if (HandleAllocated() && IsCheck()) InvalidateRect(ButtonRect(0, Height()), false);
}

void TMInplaceEdit::SetAttributes(TMEditStyle style, bool allow_edit, bool checked, bool grayed,
                                  bool has_cell_borders, const TRect& cell_borders) {
  if (style == edit_style_ && allow_edit == allow_edit_ && checked == checked_ && grayed == grayed_ &&
      has_cell_borders == has_cell_borders_ && cell_borders.Left == cell_borders_.Left &&
      cell_borders.Top == cell_borders_.Top && cell_borders.Right == cell_borders_.Right &&
      cell_borders.Bottom == cell_borders_.Bottom)
    return;
  edit_style_ = style;
  allow_edit_ = allow_edit;
  checked_ = checked;
  grayed_ = grayed;
  has_cell_borders_ = has_cell_borders;
  cell_borders_ = cell_borders;
  SetReadOnly(IsCheck() || !allow_edit);
  if (style == mesDrop) {
    if (!popup_listbox_) popup_listbox_ = new TMPopupListbox(this);
    active_list_ = popup_listbox_;
  } else if (style == mesCalendar) {
    if (!popup_calendar_) popup_calendar_ = new TMPopupCalendar(this);
    active_list_ = popup_calendar_;
  } else {
    active_list_ = nullptr;
  }
  ComputeTextRect();
  ++repaint_count_;
  Invalidate();
}

// ---------------------------------------------------------------------------
// The text rectangle

void TMInplaceEdit::ComputeTextRect() {
  TMCustomGrid* g = MGrid();
  const int h = g && g->ShowHorizontalLine() ? g->GridLineSize() : 0;
  const int v = g && g->ShowVerticalLine() ? g->GridLineSize() : 0;
  TRect r(3, 1, Width() - v - 3, Height() - h);
  if (has_cell_borders_) {
    r.Left += cell_borders_.Left;
    r.Top += cell_borders_.Top;
    r.Right -= cell_borders_.Right;
    r.Bottom -= cell_borders_.Bottom;
  }
  if (IsMultiLine()) {
    int bt = 0, bb = 0;
    EditedBand(bt, bb);
    const int old_top = r.Top;
    r.Top += bt;
    r.Bottom = std::min(r.Bottom, old_top + bb);
  }
  if (edit_style_ == mesLeftCheck) r.Left += button_width_;
  else if (HasButtonColumn()) r.Right -= button_width_;
  text_rect_ = r;
  if (HandleAllocated()) {
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    Perform(EM_SCROLLCARET, 0, 0);
  }
}

void TMInplaceEdit::BoundsChanged(bool moved, bool resized) {
  // The base places the window; the text rectangle follows the size.
  TInplaceEdit::BoundsChanged(moved, resized);
  ComputeTextRect();
}

// ---------------------------------------------------------------------------
// Painting

void TMInplaceEdit::PaintWindow(HDC dc) {
  TCanvas* c = dc;
  TMCustomGrid* g = MGrid();
  const int w = Width(), ht = Height();
  const TColor line_color = g ? g->GridLineColor() : clBtnFace;
  const int h = g && g->ShowHorizontalLine() ? g->GridLineSize() : 0;
  const int v = g && g->ShowVerticalLine() ? g->GridLineSize() : 0;
  // The edit control has drawn the text rectangle already.
  ExcludeClipRect(dc, text_rect_.Left, text_rect_.Top, text_rect_.Right, text_rect_.Bottom);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(TRect(0, 0, w, ht));
  if (v > 0) {
    c->Brush()->SetColor(line_color);
    c->FillRect(TRect(w - v, 0, w, ht));
    ExcludeClipRect(dc, w - v, 0, w, ht);
  }
  if (h > 0) {
    c->Brush()->SetColor(line_color);
    c->FillRect(TRect(0, ht - h, w, ht));
    ExcludeClipRect(dc, 0, ht - h, w, ht);
  }
  TRect r(0, 0, w, ht);
  if (w <= 0 || ht <= 0 || !g) return;
  const int col = g->GetSelCol(), row = g->GetSelRow();
  if (has_cell_borders_) {
    g->DoPaintCellBorder(c, r, g->Color());
    if (cell_borders_.Left > 0) ExcludeClipRect(dc, r.Left, r.Top, r.Left + cell_borders_.Left, r.Bottom);
    r.Left += cell_borders_.Left;
    if (cell_borders_.Top > 0) ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Top + cell_borders_.Top);
    r.Top += cell_borders_.Top;
    if (cell_borders_.Right > 0) ExcludeClipRect(dc, r.Right - cell_borders_.Right, r.Top, r.Right, r.Bottom);
    r.Right -= cell_borders_.Right;
    if (cell_borders_.Bottom > 0) ExcludeClipRect(dc, r.Left, r.Bottom - cell_borders_.Bottom, r.Right, r.Bottom);
    r.Bottom -= cell_borders_.Bottom;
  }
  const int lines = g->LinesPerRow();
  if (lines > 1) {
    g->ComputeTextLineHeights();
    const int edited = std::clamp(g->GetEditedLine(col, row), 0, lines - 1);
    const int saved_line = g->CurrentTextLine();
    int top_sum = 0, rest = r.Height(), before = 0;
    for (int i = 0; i < lines; ++i) {
      g->SetCurrentTextLine(i);
      const int lh = g->TextLineHeight(i);
      if (i < edited) top_sum += lh;
      if (i <= edited) rest -= lh;
      if (i != edited) {
        TColor bg = g->BackgroundColor(false), fg = g->ForegroundColor(false);
        c->Font()->Assign(*g->Font());
        c->Font()->SetColor(fg);
        g->DoChangeFont(col, row, c->Font());
        c->Font()->SetColor(fg);
        g->DoGetColors(col, row, bg, fg, false);
        c->Font()->SetColor(fg);
        TRect lr(r.Left, r.Top + before, r.Right, r.Top + before + lh);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(bg);
        c->FillRect(lr);
        AnsiString text;
        g->DoGetText(col, row, text);
        TMAlignment al = maLeftTop;
        g->DoGetAlignment(col, row, al);
        const int tw = c->TextWidth(text);
        const int off = al == maRightBottom ? r.Width() - tw - 4 : al == maCenter ? (r.Width() - tw) / 2 - 1 : 2;
        lr.Left += 1;
        c->Brush()->SetStyle(bsClear);
        c->TextRect(lr, lr.Left + off, lr.Top + 1, text);
        c->Brush()->SetStyle(bsSolid);
      }
      before += lh;
    }
    if (top_sum > 0) ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Top + top_sum);
    if (rest > 0) ExcludeClipRect(dc, r.Left, r.Bottom - rest, r.Right, r.Bottom);
    r.Top += top_sum;
    r.Bottom -= std::max(0, rest);
    g->SetCurrentTextLine(edited);
    PaintButtons(c, r);
    g->SetCurrentTextLine(saved_line);
    return;
  }
  PaintButtons(c, r);
}

void TMInplaceEdit::PaintButtons(TCanvas* c, TRect r) {
  TMCustomGrid* g = MGrid();
  if (!g || !HasButtonColumn()) return;
  HDC dc = c;
  const bool aero = g->ControlDrawStyle() == mokcdsAero;
  const int bw = button_width_;
  auto aero_btn = [&](TRect b, TMokFunctionBtnSymbol sym, bool down) {
    const TColor face = down ? g->AeroColorFocusFrame() : g->AeroColorDisabledBk();
    TMokComboBox::PaintFunctionBtn(c, b, sym, g->BackgroundColor(false), face, face,
                                   allow_edit_ ? clBlack : g->AeroColorDisabledText(), 1, true, true, true, true);
  };
  switch (edit_style_) {
    case mesButton: {
      TRect b(r.Right - bw, r.Top, r.Right, r.Bottom);
      const TRect whole = b;
      if (aero) {
        b.Right -= 1;
        b.Bottom -= 1;
        aero_btn(b, fbsDots, pressed_);
      } else {
        DrawEdge(dc, &b, EDGE_RAISED, BF_RECT | BF_MIDDLE | (pressed_ ? BF_FLAT : 0));
        const int s = std::max(1, r.Height() / 8);
        const int x = whole.Left + (whole.Width() - s) / 2 + (pressed_ ? 1 : 0);
        const int y = whole.Top + (r.Height() - s) / 2 + (pressed_ ? 1 : 0);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBlack);
        for (int k = -1; k <= 1; ++k) c->FillRect(TRect(x + 2 * s * k, y, x + 2 * s * k + s, y + s));
      }
      ExcludeClipRect(dc, whole.Left, whole.Top, whole.Right, whole.Bottom);
      break;
    }
    case mesUpDown: {
      const int mid = (r.Top + r.Bottom) / 2;
      TRect up(r.Right - bw, r.Top, r.Right, mid), down(r.Right - bw, mid, r.Right, r.Bottom);
      const TRect up0 = up, down0 = down;
      const bool up_pressed = pressed_ && !pressed_lower_, down_pressed = pressed_ && pressed_lower_;
      if (aero) {
        up.Right -= 1;
        up.Bottom -= 1;
        down.Right -= 1;
        down.Bottom -= 1;
        aero_btn(up, fbsUpArrow, up_pressed);
        aero_btn(down, fbsDownArrow, down_pressed);
      } else {
        DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | (up_pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
        DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | (down_pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
      }
      ExcludeClipRect(dc, up0.Left, up0.Top, up0.Right, up0.Bottom);
      ExcludeClipRect(dc, down0.Left, down0.Top, down0.Right, down0.Bottom);
      break;
    }
    case mesDrop: case mesCalendar: {
      TRect b(r.Right - bw, r.Top, r.Right, r.Bottom);
      const TRect whole = b;
      if (aero) {
        b.Right -= 1;
        b.Bottom -= 1;
        aero_btn(b, fbsDownArrow, pressed_);
      } else {
        UINT state = DFCS_SCROLLCOMBOBOX;
        if (!active_list_) state |= DFCS_INACTIVE;
        else if (pressed_) state |= DFCS_PUSHED | DFCS_FLAT;
        DrawFrameControl(dc, &b, DFC_SCROLL, state);
      }
      ExcludeClipRect(dc, whole.Left, whole.Top, whole.Right, whole.Bottom);
      break;
    }
    case mesRightCheck: case mesLeftCheck: {
      const TRect b = edit_style_ == mesLeftCheck ? TRect(r.Left, r.Top, r.Left + bw, r.Bottom)
                                                  : TRect(r.Right - bw, r.Top, r.Right, r.Bottom);
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(g->BackgroundColor(false));
      c->FillRect(b);
      g->DoPaintCheckbox(c, b, g->GetSelCol(), g->GetSelRow(), checked_, grayed_, !allow_edit_, pressed_);
      ExcludeClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Drop-down

int TMInplaceEdit::GetTextWidth(const UnicodeString& text, TFont* font) {
  TCanvas* c = ScreenCanvas();
  if (font) c->Font()->Assign(*font);
  TRect r(0, 0, 0, 0);
  DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.Width() + 5;
}

void TMInplaceEdit::DropDown() {
  int bt = 0, bb = 0;
  EditedBand(bt, bb);
  if (list_visible_ || !active_list_) return;
  TMCustomGrid* g = MGrid();
  Alive alive(this);
  int drop_h = 0;
  if (active_list_ == popup_listbox_) {
    TMPopupListbox* l = popup_listbox_;
    l->HandleNeeded();
    l->SetWidth(Width());
    l->SetColor(Color());
    l->SetFont(Font());
    l->Items()->Clear();
    int rows = 7;
    if (g) g->GetDropList(l->Items(), rows);
    const int n = l->Items()->Count();
    const AnsiString text = WideToAnsi(GetText());
    int sel = -1;
    for (int i = 0; i < n && sel < 0; ++i)
      if (WideToAnsi(l->Items()->Strings(i)) == text) sel = i;
    for (int i = 0; i < n && sel < 0; ++i)
      if (AnsiCompareText(WideToAnsi(l->Items()->Strings(i)), text) == 0) sel = i;
    // At least one row, never more than the items (none for an empty list).
    if (rows < 1) rows = 1;
    if (rows > n) rows = n;
    l->SetHeight(rows * l->ItemHeight() + 4);
    l->SetItemIndex(sel);
    int cw = l->ClientWidth();
    for (int i = 0; i < n; ++i) cw = std::max(cw, GetTextWidth(l->Items()->Strings(i), l->Font()));
    l->SetClientWidth(cw);
    drop_h = l->Height();
  } else {
    TMPopupCalendar* cal = popup_calendar_;
    cal->HandleNeeded();
    cal->SetWidth(Width());
    cal->SetColor(Color());
    cal->SetFont(Font());
    TMCalendarData d;
    d.FirstDayOfWeek = dowLocaleDefault;
    d.Date = ::Date();
    d.MinDate = 0;
    d.MaxDate = 0;
    d.ShowTodayCircle = true;
    d.ShowToday = false;
    d.WeekNumbers = false;
    if (g) g->PrepareCalendar(d);
    if (d.MinDate != 0 && d.MaxDate != 0 && d.MinDate > d.MaxDate) d.MinDate = d.MaxDate;
    if (d.MinDate != 0 && d.Date < d.MinDate) d.Date = d.MinDate;
    if (d.MaxDate != 0 && d.Date > d.MaxDate) d.Date = d.MaxDate;
    cal->SetFirstDayOfWeek(d.FirstDayOfWeek);
    cal->SetShowTodayCircle(d.ShowTodayCircle);
    cal->SetShowToday(d.ShowToday);
    cal->SetWeekNumbers(d.WeekNumbers);
    cal->SetMultiSelect(false);
    cal->SetMaxSelectRange(1);
    cal->SetMinDate(0);
    cal->SetMaxDate(0);
    cal->SetDate(d.Date);
    cal->SetMinDate(d.MinDate);
    cal->SetMaxDate(d.MaxDate);
    cal->SetAutoSize(false);
    cal->SetAutoSize(true);
    drop_h = cal->Height();
  }
  const TPoint p = ClientToScreen(TPoint{0, 0});
  const TSize screen = ScreenSize();
  int y = p.y + bb;
  if (p.y + bb + drop_h > screen.cy) y = p.y + bt - drop_h;
  int x = p.x;
  if (active_list_ == popup_calendar_) {
    const int cw = popup_calendar_->Width();
    x = p.x + Width() - cw;
    if (x > screen.cx - cw) x = screen.cx - cw;
    if (x < 0) x = 0;
  }
  SetWindowPos(active_list_->Handle(), HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  list_visible_ = true;
  Invalidate();
  ::SetFocus(Handle());
}

void TMInplaceEdit::CloseUp(bool accept) {
  if (!list_visible_ || !active_list_) return;
  if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
  TMCustomGrid* g = MGrid();
  Alive alive(this);
  if (active_list_ == popup_listbox_) {
    TMPopupListbox* l = popup_listbox_;
    const int index = l->ItemIndex();
    AnsiString text;
    if (index != -1) text = WideToAnsi(l->Items()->Strings(index));
    SetWindowPos(l->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    l->SetHeight(0);
    list_visible_ = false;
    Invalidate();
    if (accept && index != -1 && g) {
      // The handler may free the grid with this editor: nothing after it
      // touches either when they are gone.
      g->DropSelect(index, text);
      if (alive()) UpdateContents();
    }
  } else {
    const TDateTime d = popup_calendar_->Date();
    SetWindowPos(popup_calendar_->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    list_visible_ = false;
    Invalidate();
    if (accept && g) {
      g->DateTimeSelect(d);
      if (alive()) UpdateContents();
    }
  }
}

void TMInplaceEdit::GetBoldDays(int year, int month, TVexSetOfIntegers* days) {
  if (TMCustomGrid* g = MGrid()) g->GetBoldDays(year, month, days);
}

// ---------------------------------------------------------------------------
// Keys

bool TMInplaceEdit::MLeftSide() {
  DWORD start = 0, end = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start == 0 && end == 0;
}

bool TMInplaceEdit::MRightSide() {
  DWORD start = 0, end = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const DWORD len = static_cast<DWORD>(GetText().size());
  return start == len && end == len;
}

void TMInplaceEdit::DoDropDownKeys(WORD& key, TShiftState shift) {
  const bool alt = shift.Contains(ssAlt);
  switch (key) {
    case VK_UP: case VK_DOWN:
      if (alt || shift.Contains(ssCtrl)) {
        if (list_visible_) CloseUp(false);
        else DropDown();
        key = 0;
      }
      break;
    case VK_RETURN: case VK_TAB:
      if (list_visible_ && !alt) {
        key = 0;
        CloseUp(true);
      }
      break;
    case VK_ESCAPE:
      if (list_visible_ && !alt) {
        key = 0;
        CloseUp(false);
      }
      break;
    default: break;
  }
}

void TMInplaceEdit::RemovePendingChar() {
  TMsg msg{};
  if (PeekMessage(&msg, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE) && msg.message == WM_QUIT)
    PostQuitMessage(static_cast<int>(msg.wParam));
}

bool TMInplaceEdit::Flash(bool lower) {
  Alive alive(this);
  const bool saved_pressed = pressed_, saved_lower = pressed_lower_;
  pressed_ = true;
  pressed_lower_ = edit_style_ == mesUpDown ? lower : true;
  const TRect area = ButtonRect(0, Height());
  flashing_ = true;
  InvalidateRect(area, false);
  // Drawn pressed before the grid hears of the click; whatever arrives
  // meanwhile waits (keys and clicks are dropped while this runs).
  Application->ProcessMessages();
  if (!alive()) return false;
  pressed_ = saved_pressed;
  pressed_lower_ = saved_lower;
  Sleep(100);
  flashing_ = false;
  InvalidateRect(area, false);
  return true;
}

void TMInplaceEdit::ToggleCheck() {
  TMCustomGrid* g = MGrid();
  if (!g || !Flash(true)) return;
  Alive alive(this);
  g->EditButtonClick(g->GetSelCol(), !checked_);
  if (alive()) UpdateContents();
}

void TMInplaceEdit::ClickButton() {
  TMCustomGrid* g = MGrid();
  if (!g || !Flash(true)) return;
  Alive alive(this);
  const bool go_on = g->EditButtonClick(g->GetSelCol(), false);
  if (!alive()) return;
  UpdateContents();
  if (go_on && alive()) g->HideEditorGoForward();
}

void TMInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
  TMCustomGrid* g = MGrid();
  if (!g) {
    TInplaceEdit::KeyDown(key, shift);
    return;
  }
  const bool alt = shift.Contains(ssAlt), ctrl = shift.Contains(ssCtrl);
  if (key == VK_SPACE && IsCheck()) {
    RemovePendingChar();
    ToggleCheck();
    return;
  }
  if (key == VK_RETURN && (alt || ctrl)) {
    RemovePendingChar();
    if (IsCheck()) ToggleCheck();
    else if (edit_style_ == mesButton) ClickButton();
    return;
  }
  if ((key == VK_UP || key == VK_DOWN) && (alt || ctrl) && edit_style_ == mesUpDown) {
    RemovePendingChar();
    const bool lower = key == VK_DOWN;
    if (!Flash(lower)) return;
    Alive alive(this);
    g->EditButtonClick(g->GetSelCol(), lower);
    if (alive()) UpdateContents();
    return;
  }
  TMGridNavigation nav = mgnNoMove;
  bool move = false;
  switch (key) {
    case VK_LEFT: move = ctrl || MLeftSide(); nav = mgnLeft; break;
    case VK_RIGHT: move = ctrl || MRightSide(); nav = mgnRight; break;
    case VK_HOME: move = ctrl || MLeftSide(); nav = mgnFirstCol; break;
    case VK_END: move = ctrl || MRightSide(); nav = mgnLastCol; break;
    case VK_UP: move = !list_visible_ && !ctrl && !alt; nav = mgnUp; break;
    case VK_DOWN: move = !list_visible_ && !ctrl && !alt; nav = mgnDown; break;
    case VK_PRIOR: move = !list_visible_ && !ctrl && !alt; nav = mgnPgUp; break;
    case VK_NEXT: move = !list_visible_ && !ctrl && !alt; nav = mgnPgDown; break;
    default: break;
  }
  if (move) {
    key = 0;
    g->Navigate(nav, true, mrcSelectRowOnly, true);
    return;
  }
  TInplaceEdit::KeyDown(key, shift);
}

void TMInplaceEdit::KeyPress(char16_t& key) {
  Alive alive(this);
  TInplaceEdit::KeyPress(key);
  if (!alive()) return;
  if (TMCustomGrid* g = MGrid()) g->EditorChanged();
}

void TMInplaceEdit::Change() {
  Alive alive(this);
  TInplaceEdit::Change();
  if (!alive()) return;
  if (TMCustomGrid* g = MGrid()) g->EditorChanged();
}

// ---------------------------------------------------------------------------
// Mouse

void TMInplaceEdit::TrackButton(int x, int y) {
  int bt = 0, bb = 0;
  EditedBand(bt, bb);
  const TRect r = ButtonRect(bt, bb);
  const bool in = r.Contains(TPoint{x, y});
  bool lower = true;
  if (edit_style_ == mesUpDown) lower = in ? y >= (bt + bb) / 2 : pressed_lower_;
  if (in != pressed_ || lower != pressed_lower_) {
    pressed_ = in;
    pressed_lower_ = lower;
    InvalidateRect(r, false);
  }
}

void TMInplaceEdit::StopTracking() {
  if (!tracking_) return;
  TrackButton(-1, -1);
  tracking_ = false;
  SetMouseCapture(false);
}

bool TMInplaceEdit::MouseButtonClick(TMessage& message, TMouseButton button, bool double_click) {
  const TPoint p = LParamToPoint(message.LParam);
  int bt = 0, bb = 0;
  EditedBand(bt, bb);
  const int w = Width(), h = Height();
  bool ours = IsMultiLine() && !(p.y >= bt && p.y < bb);
  if (edit_style_ == mesLeftCheck && TRect(0, 0, button_width_, h).Contains(p)) ours = true;
  if (HasButtonColumn() && edit_style_ != mesLeftCheck && TRect(w - button_width_, 0, w, h).Contains(p)) ours = true;
  if (ours) {
    MouseDown(button, double_click ? (TShiftState() << ssDouble) : TShiftState(), p.x, p.y);
    return true;
  }
  if (double_click && edit_style_ == mesDrop && active_list_ && active_list_ == popup_listbox_) {
    Alive alive(this);
    DropDown();
    if (!alive()) return true;
    TMPopupListbox* l = popup_listbox_;
    const int n = l->Items()->Count();
    const int i = l->ItemIndex();
    if (i < 0 && n > 0) l->SetItemIndex(0);
    else if (i >= 0 && i < n - 1) l->SetItemIndex(i + 1);
    else if (i == n - 1 && n > 0) l->SetItemIndex(0);
    CloseUp(true);
    return true;
  }
  return false;
}

void TMInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    int bt = 0, bb = 0;
    EditedBand(bt, bb);
    const TPoint p{x, y};
    if (edit_style_ == mesLeftCheck) {
      if (TRect(0, bt, button_width_, bb).Contains(p)) {
        SetMouseCapture(true);
        tracking_ = true;
        TrackButton(x, y);
      }
    } else if (HasButtonColumn()) {
      if (list_visible_) {
        if (TRect(0, 0, Width(), Height()).Contains(p)) CloseUp(false);
      } else if (TRect(Width() - button_width_, bt, Width(), bb).Contains(p)) {
        SetMouseCapture(true);
        tracking_ = true;
        TrackButton(x, y);
        if (active_list_) DropDown();
      }
    }
  }
  TInplaceEdit::MouseDown(button, shift, x, y);
}

void TMInplaceEdit::MouseMove(TShiftState shift, int x, int y) {
  if (tracking_) {
    TrackButton(x, y);
    if (list_visible_ && active_list_) {
      const TPoint lp = active_list_->ScreenToClient(ClientToScreen(TPoint{x, y}));
      if (active_list_->ClientRect().Contains(lp)) {
        StopTracking();
        SendMessage(active_list_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(lp));
        return;
      }
    }
  }
  TInplaceEdit::MouseMove(shift, x, y);
}

void TMInplaceEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  const bool was_pressed = pressed_, lower = pressed_lower_;
  StopTracking();
  TMCustomGrid* g = MGrid();
  if (button == mbLeft && was_pressed && g) {
    Alive alive(this);
    if (IsCheck()) {
      g->EditButtonClick(g->GetSelCol(), !checked_);
      if (!alive()) return;
      UpdateContents();
    } else if (edit_style_ == mesButton) {
      const bool go_on = g->EditButtonClick(g->GetSelCol(), false);
      if (!alive()) return;
      UpdateContents();
      if (go_on) {
        g->HideEditorGoForward();
        if (!alive()) return;
      }
    } else if (edit_style_ == mesUpDown) {
      g->EditButtonClick(g->GetSelCol(), lower);
      if (!alive()) return;
      UpdateContents();
    }
  }
  TInplaceEdit::MouseUp(button, shift, x, y);
}

// ---------------------------------------------------------------------------
// Messages

void TMInplaceEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR: case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
      // A flash lets messages through; input arriving then is not handled
      // a second time.
      if (flashing_) return;
      break;
    default: break;
  }
  switch (m.Msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR:
      if (edit_style_ == mesDrop || edit_style_ == mesCalendar) {
        WORD key = static_cast<WORD>(m.WParam);
        if (!(m.Msg != WM_CHAR && key == VK_RETURN)) {
          Alive alive(this);
          DoDropDownKeys(key, KeyDataToShiftState(m.LParam));
          if (!alive()) return;
        }
        if (key != 0 && list_visible_ && active_list_) {
          SendMessage(active_list_->Handle(), m.Msg, m.WParam, m.LParam);
          return;
        }
        m.WParam = key;
        if (key == 0) return;
      }
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (MouseButtonClick(m, mbLeft, m.Msg == WM_LBUTTONDBLCLK)) return;
      break;
    default: break;
  }
  TInplaceEdit::WndProc(m);
}

void TMInplaceEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SETCURSOR: {
      TPoint p;
      GetCursorPos(&p);
      p = ScreenToClient(p);
      int bt = 0, bb = 0;
      EditedBand(bt, bb);
      const bool outside_band = IsMultiLine() && !(p.y >= bt && p.y < bb);
      const bool on_button = HasButtonColumn() && ButtonRect(0, Height()).Contains(p);
      if (outside_band || on_button) {
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        m.Result = 1;
        return;
      }
      break;
    }
    case WM_KILLFOCUS: {
      Alive alive(this);
      CloseUp(false);
      if (!alive()) return;
      break;
    }
    case WM_CANCELMODE:
      StopTracking();
      break;
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TControl*>(m.LParam);
      if (sender != this && sender != active_list_) {
        Alive alive(this);
        CloseUp(false);
        if (!alive()) return;
      }
      break;
    }
    case WM_CONTEXTMENU:
      if (list_visible_) return;
      break;
    default: break;
  }
  TInplaceEdit::Dispatch(m);
}
