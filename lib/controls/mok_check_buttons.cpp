/*
 * Paints check boxes and radio buttons in the Aero look with one shared routine; the two classes
 * choose the symbol from their state and leave the classic style to the platform control. The
 * routine works from back to front: background, caption, focus rectangle and finally the box. The
 * side the box takes decides which area is left for the text.
 */
#include "lib/controls/mok_check_buttons.h"

#include <algorithm>

void PaintMokCheckButton(TCheckButtonControl* control, HDC dc, const TMokAeroLook& look,
                         TMokFunctionBtnSymbol symbol, bool focused) {
  TCanvas* c = dc;
  const int w = control->Width(), h = control->Height();
  // The box follows the system's scroll bar width: 17 gives a side of 15.
  const int s = GetSystemMetrics(SM_CXVSCROLL) - 2;
  TColor back = control->Color();
  TMokComboBox::GetColorOfControlsParent(back, control);
  TColor frame, face, sym;
  if (control->Enabled()) {
    frame = focused ? look.focus_frame : 0x000000;
    face = 0xFFFFFF;
    sym = 0xFF0000;
  } else {
    frame = look.disabled_frame;
    face = look.disabled_bk;
    sym = look.disabled_text;
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(back);
  c->FillRect(Rect(0, 0, w, h));

  // taRightJustify places the caption on the right, hence the box on the left. One pixel stays
  // free between box and text area.
  const bool boxLeft = control->Alignment() == taRightJustify;
  const int top = (h - s) / 2;
  const TRect box = boxLeft ? TRect(0, top, s, top + s) : TRect(w - s, top, w, top + s);
  TRect area = boxLeft ? TRect(s + 1, 1, w - 1, h - 1) : TRect(1, 1, w - s - 1, h - 1);
  // Where the focus rectangle may grow to.
  const int limitLeft = boxLeft ? box.Right : 0, limitRight = boxLeft ? w : box.Left;

  c->SetFont(control->Font());
  const AnsiString caption = control->CaptionA();
  // These go in as the space available and come back as the size the text needs; the area then
  // shrinks to that and is centred vertically.
  int tw = area.Width(), th = area.Height();
  bool drawn = false;
  if (!caption.empty() &&
      TMokComboBox::CalcTextRectSize(c, caption, tw, th, control->WordWrap(), true)) {
    area.Right = std::min(area.Right, area.Left + tw);
    area.Top = (area.Top + area.Bottom - th) / 2;
    area.Bottom = area.Top + th;
    drawn = TMokComboBox::PaintTextInRect(c, caption, area, control->WordWrap(), true);
  }
  if (drawn && focused) {
    TRect f = area;
    // Grows the frame by up to two pixels sideways, and below by one up and down, without covering
    // the box or leaving the window.
    for (int i = 0; i < 2; ++i) {
      if (f.Left - 1 > limitLeft) --f.Left;
      if (f.Right + 1 <= limitRight) ++f.Right;
    }
    if (f.Top - 1 >= 0) --f.Top;
    if (f.Bottom + 1 <= h) ++f.Bottom;
    c->Brush()->SetColor(clBtnFace);
    SetBkColor(c, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
    c->DrawFocusRect(f);
  }
  c->Brush()->SetStyle(bsSolid);
  TMokComboBox::PaintFunctionBtn(c, box, symbol, clNone, frame, face, sym, 1, true, true, true, true);
}

void TMokCheckBox::Published(TPublisher<TMokCheckBox>& p) { PublishMokAeroLook(p); }

void TMokCheckBox::PaintWindow(HDC dc) {
  if (look_.draw_style != mokcdsAero) {
    TCheckBox::PaintWindow(dc);
    return;
  }
  const TMokFunctionBtnSymbol symbol = State() == cbGrayed    ? fbsCheckboxTriState
                                       : State() == cbChecked ? fbsCheckboxChecked
                                                              : fbsCheckboxUnchecked;
  PaintMokCheckButton(this, dc, look_, symbol, Focused());
}

void TMokRadioButton::Published(TPublisher<TMokRadioButton>& p) { PublishMokAeroLook(p); }

void TMokRadioButton::PaintWindow(HDC dc) {
  if (look_.draw_style != mokcdsAero) {
    TRadioButton::PaintWindow(dc);
    return;
  }
  PaintMokCheckButton(this, dc, look_, Checked() ? fbsRadioChoosen : fbsRadioUnchoosen, Focused());
}
