/*
 * Paints a flat frame over the border of an edit, a memo and a date-time picker while the look's
 * draw style is mokcdsAero. Dispatch takes WM_NCPAINT aside for MokWMNCPaint, which measures the
 * border, picks the colours and draws through a window DC. Other messages reach the base class
 * first, and a change of focus or enabled state then requests a new frame. PaintWindow also lets
 * the base class go first and then paints a disabled control's contents over its result. The three
 * classes share no state beyond the helpers here; each reads its own look_.
 */
#include "lib/controls/mok_edits.h"

#include <algorithm>

#include "platform/gui/nonclient_frame.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_time.h"

namespace {

// The border of a control: half of what the window is larger than its
// client area (a memo's scroll bars taken off first).
struct Border {
  int bx = 0, by = 0;
  int vbar = 0, hbar = 0;  // the memo's scroll bars, when it has them
};

Border BorderOf(TWinControl* c, bool scrollBars) {
  Border b;
  int w = c->Width(), h = c->Height();
  if (scrollBars) {
    if (auto* memo = dynamic_cast<TCustomMemo*>(c)) {
      const TScrollStyle s = memo->ScrollBars();
      if (s == ssVertical || s == ssBoth) b.vbar = GetSystemMetrics(SM_CXVSCROLL);
      if (s == ssHorizontal || s == ssBoth) b.hbar = GetSystemMetrics(SM_CYHSCROLL);
    }
    // A bar counted as border would spoil the halves: width 200, client 179 and a bar of 17 give
    // (200 - 17 - 179) / 2 = 2, but 10 if the bar stayed in.
    w -= b.vbar;
    h -= b.hbar;
  }
  b.bx = std::max(0, (w - c->ClientWidth()) / 2);
  b.by = std::max(0, (h - c->ClientHeight()) / 2);
  return b;
}

// Background, corner and frame colour of the Aero look.
struct Colors {
  TColor back, corner, frame;
};

Colors ColorsOf(TWinControl* c, const TMokAeroLook& look) {
  Colors k;
  TColor found = 0;
  const bool has = TMokComboBox::GetColorOfControlsParent(found, c);
  // A disabled control takes the colour behind it, so it blends into its parent; disabled_bk
  // serves when no ancestor supplies a colour.
  k.back = c->Enabled() ? c->Color() : has ? found : look.disabled_bk;
  // Corner pixels lie outside the rounded outline, so here the parent's colour comes first even
  // while the control is enabled.
  k.corner = has ? found : c->Enabled() ? c->Color() : look.disabled_bk;
  // Focus outranks the enabled state. Enabled without focus, the frame equals the background and
  // cannot be told from it.
  k.frame = c->Focused() ? look.focus_frame : c->Enabled() ? k.back : look.disabled_frame;
  return k;
}

// The flat frame over the window's border (WM_NCPAINT).
void PaintFrame(TWinControl* c, const TMokAeroLook& look, bool scrollBars) {
  HDC dc = GetWindowDC(c->Handle());
  if (!dc) return;
  const Border b = BorderOf(c, scrollBars);
  if (b.bx >= 1 || b.by >= 1) {
    const Colors k = ColorsOf(c, look);
    const int w = c->Width(), h = c->Height();
    const int saved = SaveDC(dc);
    // Taking the interior out of the clip region lets the fill below cover the whole window and
    // still touch just the border. A memo's scroll bars lie inside the excluded part and survive.
    ExcludeClipRect(dc, b.bx, b.by, w - b.bx, h - b.by);
    TCanvas* cv = dc;
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(k.back);
    cv->FillRect(Rect(0, 0, w, h));
    // The bottom row is reserved: at height 21, row 20 gets the corner colour and the frame's
    // lower edge moves up to row 19.
    TMokComboBox::PaintControlEdges(cv, Rect(0, 0, w, h), k.corner, k.frame, 1, true, false, true, true, true, true,
                                    psSolid);
    RestoreDC(dc, saved);
  }
  ReleaseDC(c->Handle(), dc);
}

// A disabled edit's or memo's contents: the background and the text in
// the disabled colour, on one line.
void PaintDisabledContents(TWinControl* c, const TMokAeroLook& look, bool scrollBars) {
  // A window DC has its origin at the window's corner, which is why the rectangle below starts at
  // the border's size and not at 0.
  HDC dc = GetWindowDC(c->Handle());
  if (!dc) return;
  const Border b = BorderOf(c, scrollBars);
  TRect r(b.bx, b.by, c->Width() - b.bx, c->Height() - b.by);
  r.Right -= b.vbar;
  r.Bottom -= b.hbar;
  const Colors k = ColorsOf(c, look);
  TCanvas* cv = dc;
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(k.back);
  cv->FillRect(r);
  const AnsiString text = c->CaptionA();
  if (!Trim(text).empty()) {
    cv->Brush()->SetStyle(bsClear);
    // The font is set before its colour, since assigning it afterwards would bring the control's
    // own text colour back.
    cv->SetFont(c->Font());
    cv->Font()->SetColor(look.disabled_text);
    cv->TextRect(r, r.Left + 1, r.Top + 1, text);
  }
  ReleaseDC(c->Handle(), dc);
}

bool AeroWithBorder(const TMokAeroLook& look, TCustomEdit* e) {
  return look.draw_style == mokcdsAero && e->BorderStyle() != bsNone;
}

// Asks for the frame to be repainted along with the contents.
void InvalidateFrame(TWinControl* c) {
  if (c->HandleAllocated()) c->Perform(WM_NCPAINT, 0, 0);
}

// The frame colour follows focus and the enabled state.
void FrameFollowsState(TWinControl* c, const TMokAeroLook& look, const TMessage& m) {
  // Called after the base class has handled the message, so ColorsOf meets the new state.
  // RDW_FRAME works together with RDW_INVALIDATE to produce a WM_NCPAINT.
  if ((m.Msg == CM_ENTER || m.Msg == CM_EXIT || m.Msg == CM_ENABLEDCHANGED) && look.draw_style == mokcdsAero &&
      c->HandleAllocated())
    RedrawWindow(c->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMokEdit

void TMokEdit::Published(TPublisher<TMokEdit>& p) { PublishMokAeroLook(p); }

void TMokEdit::WidgetCreated() {
  TEdit::WidgetCreated();
  qx::gui::UseOwnFrame(this);
}

void TMokEdit::Invalidate() {
  TEdit::Invalidate();
  InvalidateFrame(this);
}

void TMokEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCPAINT) return MokWMNCPaint(m);
  TEdit::Dispatch(m);
  FrameFollowsState(this, look_, m);
}

void TMokEdit::MokWMNCPaint(TMessage& m) {
  if (!AeroWithBorder(look_, this)) {
    // The base class is named explicitly: a virtual Dispatch would send WM_NCPAINT straight back
    // here without end.
    TEdit::Dispatch(m);
    return;
  }
  PaintFrame(this, look_, false);
  m.Result = 0;
}

void TMokEdit::PaintWindow(HDC dc) {
  TEdit::PaintWindow(dc);
  // Runs last because the base class would otherwise paint its own disabled text over this one.
  if (AeroWithBorder(look_, this) && !Enabled()) PaintDisabledContents(this, look_, false);
}

// ---------------------------------------------------------------------------
// TMokMemo

void TMokMemo::Published(TPublisher<TMokMemo>& p) { PublishMokAeroLook(p); }

void TMokMemo::WidgetCreated() {
  TMemo::WidgetCreated();
  qx::gui::UseOwnFrame(this);
}

void TMokMemo::Invalidate() {
  TMemo::Invalidate();
  InvalidateFrame(this);
}

void TMokMemo::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCPAINT) return MokWMNCPaint(m);
  TMemo::Dispatch(m);
  FrameFollowsState(this, look_, m);
}

void TMokMemo::MokWMNCPaint(TMessage& m) {
  // The native border and scroll bars first; only the outer border is
  // painted over.
  TMemo::Dispatch(m);
  // The base class has already handled the message, so leaving here keeps the native border.
  if (!AeroWithBorder(look_, this)) return;
  PaintFrame(this, look_, true);
  m.Result = 0;
}

void TMokMemo::PaintWindow(HDC dc) {
  TMemo::PaintWindow(dc);
  if (AeroWithBorder(look_, this) && !Enabled()) PaintDisabledContents(this, look_, true);
}

// ---------------------------------------------------------------------------
// TMokDateTimePicker

void TMokDateTimePicker::Published(TPublisher<TMokDateTimePicker>& p) { PublishMokAeroLook(p); }

void TMokDateTimePicker::WidgetCreated() {
  TDateTimePicker::WidgetCreated();
  qx::gui::UseOwnFrame(this);
}

void TMokDateTimePicker::Invalidate() {
  TDateTimePicker::Invalidate();
  InvalidateFrame(this);
}

void TMokDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCPAINT) return MokWMNCPaint(m);
  TDateTimePicker::Dispatch(m);
  FrameFollowsState(this, look_, m);
}

void TMokDateTimePicker::MokWMNCPaint(TMessage& m) {
  // The draw style alone decides here; no border style is consulted, unlike for the edit and the
  // memo.
  if (look_.draw_style != mokcdsAero) {
    TDateTimePicker::Dispatch(m);
    return;
  }
  PaintFrame(this, look_, false);
  m.Result = 0;
}

void TMokDateTimePicker::PaintWindow(HDC dc) {
  TDateTimePicker::PaintWindow(dc);
  if (look_.draw_style != mokcdsAero) return;
  const Border b = BorderOf(this, false);
  const bool border = b.bx >= 1 || b.by >= 1;
  // With a border, PaintFrame draws the frame on WM_NCPAINT, so an enabled picker needs nothing
  // more. What remains is a disabled picker, a borderless one, or both.
  if (Enabled() && border) return;
  // Window coordinates: the client rectangle widened by the border.
  HDC wdc = GetWindowDC(Handle());
  if (!wdc) return;
  const Colors k = ColorsOf(this, look_);
  const TRect r(0, 0, Width(), Height());
  TCanvas* cv = wdc;
  if (!Enabled()) {
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(k.back);
    cv->FillRect(r);
    // The fill has covered the native contents, so the text is built again from the value; each
    // kind other than dtkTime is shown as a date.
    const AnsiString text = Kind() == dtkTime ? TimeToStr(DateTime()) : DateToStr(DateTime());
    if (!Trim(text).empty()) {
      cv->Brush()->SetStyle(bsClear);
      cv->SetFont(Font());
      cv->Font()->SetColor(look_.disabled_text);
      cv->TextRect(r, r.Left + 2, r.Top + 4, text);
    }
  }
  // PaintFrame skips a control whose border is 0 on both axes, so the edges are drawn here, after
  // the fill that would hide them.
  if (!border)
    TMokComboBox::PaintControlEdges(cv, r, k.corner, k.frame, 1, true, false, true, true, true, true, psSolid);
  ReleaseDC(Handle(), wdc);
}
