// The themed combo box's own behaviour (its shared painters live in
// mok_painters.cpp).
#include <algorithm>
#include <cstdlib>

#include "lib/controls/mok_painters.h"
#include "platform/gui/application.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/text.h"

// The fixed owner-drawn style makes the list call DrawItem for its rows, at one common height.
TMokComboBox::TMokComboBox(TComponent* owner) : TCustomComboBox(owner) { SetStyle(csOwnerDrawFixed); }

TMokComboBox::~TMokComboBox() {
  // A hint still shown must not leave the application's pause at a minute.
  if (long_text_hint_active_) EndLongTextHint();
}

void TMokComboBox::Published(TPublisher<TMokComboBox>& p) {
  using C = TMokComboBox;
  // The list style is the control's own, never taken from a form.
  p.Enum("Style", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"},
         &C::Style, &C::SetStyle)
      .Stored(false);
  PublishStyleElements(p, &C::style_elements_);
  p.Event("OnIsItemGrayed", &C::OnIsItemGrayed);
  p.Boolean("ShowLongTextAsHint", &C::ShowLongTextAsHint, &C::SetShowLongTextAsHint).Default(false);
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &C::ControlDrawStyle, &C::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.Color("AeroColorFocusFrame", &C::AeroColorFocusFrame, &C::SetAeroColorFocusFrame)
      .Default(AeroColorFocusFrameDefault);
  p.Color("AeroColorDisabledBk", &C::AeroColorDisabledBk, &C::SetAeroColorDisabledBk)
      .Default(AeroColorDisabledBkDefault);
  p.Color("AeroColorDisabledText", &C::AeroColorDisabledText, &C::SetAeroColorDisabledText)
      .Default(AeroColorDisabledTextDefault);
  p.Color("AeroColorDisabledFrame", &C::AeroColorDisabledFrame, &C::SetAeroColorDisabledFrame)
      .Default(AeroColorDisabledFrameDefault);
  p.Boolean("PaintAeroDisabledBk", &C::PaintAeroDisabledBk, &C::SetPaintAeroDisabledBk).Default(false);
}

// ---------------------------------------------------------------------------
// Texts and heights

AnsiString TMokComboBox::GetMokText() {
  const int i = ItemIndex();
  // With nothing selected the index is negative and the text is empty.
  if (i < 0 || i >= Items()->Count()) return AnsiString();
  return WideToAnsi(Items()->Strings(i));
}

void TMokComboBox::SetMokText(const AnsiString& text) {
  // An exact match wins over a similar one even if it comes later, so the search goes on after a
  // similar item is found. With the items " Red" and "red", the text "red" selects the second and
  // "RED" the first. If nothing matches, the selection stays as it was.
  const AnsiString loose = AnsiUpperCase(Trim(text));
  int exact = -1, similar = -1;
  for (int i = 0; i < Items()->Count() && exact < 0; ++i) {
    const AnsiString item = WideToAnsi(Items()->Strings(i));
    if (item == text) exact = i;
    else if (similar < 0 && AnsiUpperCase(Trim(item)) == loose) similar = i;
  }
  if (exact >= 0) SetItemIndex(exact);
  else if (similar >= 0) SetItemIndex(similar);
}

int TMokComboBox::ComputeItemHeight() {
  // Takes 1.2 times the font height, rounded to the nearest pixel; the sign is dropped because
  // font heights may be negative. A height of -13 gives 78 / 5 = 15 with remainder 3, so 16; -11
  // gives 66 / 5 = 13 with remainder 1, so 13.
  const int a = std::abs(Font()->Height()) * 6;
  return a / 5 + (a % 5 > 2 ? 1 : 0);
}

int TMokComboBox::ComputeControlHeight() { return ComputeItemHeight() + 4 * GetSystemMetrics(SM_CYBORDER) - 2; }

void TMokComboBox::CreateParams(TCreateParams& params) {
  TCustomComboBox::CreateParams(params);
  // Removes the system's border and sunken edge in both draw styles; in the Aero look PaintWindow
  // draws the edges itself.
  params.Style &= ~WS_BORDER;
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TMokComboBox::CreateWnd() {
  TCustomComboBox::CreateWnd();
  // Item -1 is the closed field and item 0 stands for the rows of the list. The heights belong to
  // the window, so they are set again each time it is created.
  Perform(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), ComputeControlHeight());
  Perform(CB_SETITEMHEIGHT, 0, ComputeItemHeight());
}

// ---------------------------------------------------------------------------
// Items

void TMokComboBox::DrawItem(int index, TRect rect, TOwnerDrawState) {
  TCanvas* c = Canvas();
  if (!c) return;
  // The background is filled before the index is tested, so a field with no selection is still
  // cleared.
  c->FillRect(rect);
  if (index < 0 || index >= Items()->Count()) return;
  bool grayed = false;
  if (OnIsItemGrayed) {
    try {
      OnIsItemGrayed(this, index, grayed);
    } catch (...) {
      // A failing handler must not stop the list from drawing.
      grayed = false;
    }
  }
  if (grayed) c->Font()->SetColor(clGrayText);
  c->TextOut(rect.Left + 2, rect.Top, Items()->Strings(index));
}

// ---------------------------------------------------------------------------
// Messages and keys

void TMokComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      TCustomComboBox::Dispatch(m);
      // While the list is closed, the arrow keys are claimed for KeyDown; a dialog would otherwise
      // use them to move the focus.
      if (!DroppedDown()) m.Result |= DLGC_WANTARROWS;
      return;
    case WM_LBUTTONDOWN:
      if (long_text_hint_active_) EndLongTextHint();
      break;
    case WM_CAPTURECHANGED:
      // Losing the capture ends the hint as leaving the text does.
      if (long_text_hint_active_) EndLongTextHint();
      break;
    case WM_USER_COMBO_CLOSEUP:
      // Arrives as a posted message from the close-up branch below, so the handler runs after the
      // close-up notification has been dealt with.
      if (OnCloseUp) OnCloseUp(this);
      return;
    case CM_FONTCHANGED:
      TCustomComboBox::Dispatch(m);
      // The row and field heights come from the font and are set only in CreateWnd, so a new font
      // needs a new window.
      if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning)) RecreateWnd();
      return;
    case CM_CTL3DCHANGED:
      RecreateWnd();
      return;
    case CN_COMMAND:
      TCustomComboBox::Dispatch(m);
      if (HIWORD(m.WParam) == CBN_CLOSEUP) {
        // The width is restored at once, while the event is posted and follows later.
        MokAdjustCloseUp();
        if (HandleAllocated()) PostMessage(Handle(), WM_USER_COMBO_CLOSEUP, 0, 0);
      } else if (HIWORD(m.WParam) == CBN_DROPDOWN && show_long_text_as_hint_) {
        // The hint holds the mouse capture and has replaced the Hint text; both are given back
        // before the list is widened.
        if (long_text_hint_active_) EndLongTextHint();
        MokAdjustDropDown();
      }
      return;
    default: break;
  }
  TCustomComboBox::Dispatch(m);
}

// Left closes the list and Right opens it. Up and Down are swallowed while it is closed, so they
// cannot change the selection unseen. Setting key to 0 marks it as used.
void TMokComboBox::KeyDown(WORD& key, TShiftState shift) {
  TCustomComboBox::KeyDown(key, shift);
  switch (key) {
    case VK_LEFT:
      SetDroppedDown(false);
      key = 0;
      break;
    case VK_RIGHT:
      SetDroppedDown(true);
      key = 0;
      break;
    case VK_UP: case VK_DOWN:
      if (!DroppedDown()) key = 0;
      break;
    default: break;
  }
}

void TMokComboBox::DoEnter() {
  TCustomComboBox::DoEnter();
  // The frame colour depends on the focus, so gaining it needs a repaint.
  if (draw_style_ == mokcdsAero) Invalidate();
}

// ---------------------------------------------------------------------------
// Long texts

int TMokComboBox::TextWidthOf(const AnsiString& text) {
  // A memory context of its own lets the text be measured outside painting. If none can be had the
  // width is 0, and the text counts as fitting.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  int w = 0;
  {
    TCanvas* c = dc;
    c->SetFont(Font());
    w = c->TextWidth(text);
  }
  DeleteDC(dc);
  return w;
}

void TMokComboBox::EndLongTextHint() {
  // Cleared first because releasing the capture below brings WM_CAPTURECHANGED, whose handler
  // would otherwise call this again.
  long_text_hint_active_ = false;
  SetShowHint(saved_show_hint_);
  SetHint(saved_hint_);
  if (Application) Application->SetHintHidePause(saved_hint_hide_pause_);
  if (MouseCapture()) SetMouseCapture(false);
}

void TMokComboBox::MouseMove(TShiftState shift, int x, int y) {
  TCustomComboBox::MouseMove(shift, x, y);
  if (!HandleAllocated()) return;
  // The right end, as wide as a scroll bar arrow, is the drop-down button and does not count as
  // text.
  const bool inText = x >= 0 && x < ClientWidth() - GetSystemMetrics(SM_CXHSCROLL) && y >= 0 && y < ClientHeight();
  if (long_text_hint_active_) {
    // A running hint stays as long as the pointer is over the text with the list closed and the
    // capture held; any other move ends it.
    if (!DroppedDown() && inText && MouseCapture()) return;
    EndLongTextHint();
    return;
  }
  if (!show_long_text_as_hint_ || DroppedDown() || !inText || MouseCapture()) return;
  const AnsiString text = GetMokText();
  if (Trim(text).empty()) return;
  // With a client width of 100, a text of 95 pixels gets no hint and one of 96 does.
  if (TextWidthOf(text) < ClientWidth() - 4) return;
  // With the capture the control keeps receiving mouse moves after the pointer has left it, which
  // is how the end of the hint is noticed.
  SetMouseCapture(true);
  long_text_hint_active_ = true;
  if (Application) {
    saved_hint_hide_pause_ = Application->HintHidePause();
    Application->SetHintHidePause(60000);
  }
  // The control's own hint settings are saved before the long text replaces them; EndLongTextHint
  // puts them back.
  saved_show_hint_ = ShowHint();
  saved_hint_ = WideToAnsi(Hint());
  SetShowHint(true);
  SetHint(text);
}

// ---------------------------------------------------------------------------
// Widening the list

void TMokComboBox::MokAdjustDropDown() {
  if (!show_long_text_as_hint_) return;
  // Remembered for MokAdjustCloseUp, as is the left edge further down.
  saved_width_ = Width();
  int margin = 8;
  int n = Items()->Count();
  // With more items than visible rows the list gets a scroll bar, whose width is added to the
  // margin.
  if (DropDownCount() < n) {
    n = DropDownCount();
    margin += GetSystemMetrics(SM_CXVSCROLL);
  }
  // An empty list still gets the height of one row.
  n = std::max(n, 1);
  const int h = GetItemHt() * n + Height() + 2;
  // The list may grow to the screen width, but the limit never falls below the control's own
  // width.
  const int cap = std::max(Screen ? Screen->Width() : Width(), Width());
  int w = Width();
  for (int i = 0; i < Items()->Count(); ++i) w = std::max(w, TextWidthOf(WideToAnsi(Items()->Strings(i))) + margin);
  w = std::min(w, cap);
  saved_left_ = Left();
  int left = saved_left_;
  const TPoint origin = ClientOrigin();
  if (TMonitor* mon = Screen ? Screen->MonitorFromPoint(origin) : nullptr) {
    // Moves the control left by whatever would stick out on the right. On a monitor 1920 wide, a
    // width of 400 leaves 1520; starting at 1600, it moves 80 to the left.
    const int d = std::abs(origin.x - mon->BoundsRect.Left);
    const int space = std::max(mon->Width() - w, 0);
    if (d > space) left = saved_left_ - (d - space);
  }
  // An opening combo box takes this height as field plus list: the widening
  // sizes the list, the field keeps its height.
  widened_ = true;
  const bool open = ListOpenOrOpening();
  if (HandleAllocated())
    SetWindowPos(Handle(), HWND_TOP, left, Top(), w, open ? h : Height(), SWP_NOACTIVATE | SWP_NOZORDER);
  dropped_bounds_ = open ? DroppedControlRect() : Bounds(left, Top(), w, h);
}

void TMokComboBox::MokAdjustCloseUp() {
  // widened_ ensures that saved bounds are restored only after a widening, and once for each.
  if (!show_long_text_as_hint_ || !widened_) return;
  widened_ = false;
  dropped_bounds_ = TRect();
  if (HandleAllocated())
    SetWindowPos(Handle(), HWND_TOP, saved_left_, Top(), saved_width_, Height(), SWP_NOACTIVATE | SWP_NOZORDER);
}

// ---------------------------------------------------------------------------
// Aero look

void TMokComboBox::RepaintIf(bool when) {
  // The colour setters pass the state, enabled or disabled, in which their colour shows, so a
  // change that cannot be seen causes no repaint.
  if (when && HandleAllocated() && !ComponentState().Contains(csLoading) &&
      !ComponentState().Contains(csDesigning))
    Invalidate();
}

void TMokComboBox::SetControlDrawStyle(TMokControlDrawStyle v) {
  if (v == draw_style_) return;
  draw_style_ = v;
  // Unlike the colour setters, this repaints in the designer too.
  if (HandleAllocated()) Invalidate();
}
void TMokComboBox::SetAeroColorFocusFrame(TColor v) {
  if (v == aero_focus_frame_) return;
  aero_focus_frame_ = v;
  RepaintIf(Enabled());
}
void TMokComboBox::SetAeroColorDisabledBk(TColor v) {
  if (v == aero_disabled_bk_) return;
  aero_disabled_bk_ = v;
  RepaintIf(!Enabled());
}
void TMokComboBox::SetAeroColorDisabledText(TColor v) {
  if (v == aero_disabled_text_) return;
  aero_disabled_text_ = v;
  RepaintIf(!Enabled());
}
void TMokComboBox::SetAeroColorDisabledFrame(TColor v) {
  if (v == aero_disabled_frame_) return;
  aero_disabled_frame_ = v;
  RepaintIf(!Enabled());
}
void TMokComboBox::SetPaintAeroDisabledBk(bool v) {
  if (v == paint_aero_disabled_bk_) return;
  paint_aero_disabled_bk_ = v;
  RepaintIf(!Enabled());
}

void TMokComboBox::PaintWindow(HDC dc) {
  // The platform control paints first; the Aero look then draws over the result.
  TCustomComboBox::PaintWindow(dc);
  if (draw_style_ != mokcdsAero || !dc) return;
  TCanvas* c = dc;
  const TRect r = ClientRect();
  TColor p = Enabled() ? Color() : aero_disabled_bk_;
  GetColorOfControlsParent(p, this);
  // A disabled field takes the palette colour only if PaintAeroDisabledBk is on, otherwise the
  // colour found for the parent.
  const TColor b = Enabled() ? Color() : paint_aero_disabled_bk_ ? aero_disabled_bk_ : p;
  // An enabled field without the focus gets a frame in its own background colour, so no frame is
  // seen.
  const TColor f = Focused() ? aero_focus_frame_ : Enabled() ? b : aero_disabled_frame_;
  // A disabled field is covered completely, so its text has to be drawn again here in the
  // palette's colour. An enabled one keeps what the platform control painted.
  if (!Enabled()) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(b);
    c->FillRect(r);
    const AnsiString text = GetMokText();
    if (!Trim(text).empty()) {
      TRect in = r;
      InflateRect(&in, -2, -2);
      c->Brush()->SetStyle(bsClear);
      c->SetFont(Font());
      c->Font()->SetColor(aero_disabled_text_);
      c->TextRect(in, in.Left + 3, in.Top + 1, text);
    }
  }
  // Comes last so that the fill above cannot cover the edges.
  PaintControlEdges(c, r, p, f, 1, true, false, true, true, true, true, psSolid);
}
