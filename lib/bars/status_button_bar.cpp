/*
 * Draws and runs a row of clickable buttons inside a Windows status bar window, with scroll
 * buttons at both ends when the row is too wide. Measuring fills a table of button widths, and
 * painting, hit testing and invalidating all derive positions from that table and the shared
 * scroll shift, so the three must keep the same arithmetic. Setters that change the layout
 * recreate the window, which measures again. Mouse handlers turn a point into a button id, track
 * the hot and pressed ids, and fire a click when the left button is released over the enabled
 * button it went down on.
 */
#include "lib/bars/status_button_bar.h"

#include <algorithm>
#include <cstdlib>

#include "lib/bars/mok_menu.h"
#include "lib/controls/named_pictures.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/threads.h"

// The menu font starts as a copy of the bar's own font and is a separate object from then on. The
// properties wrapper is built on that object, so the font has to exist first.
TMStatusButtonBar::TMStatusButtonBar(TComponent* owner) : TStatusWindow(owner) {
  // No automatic capture: the bar takes and gives back the mouse itself.
  SetControlStyle(TControlStyle{csClickEvents, csOpaque, csDoubleClicks});
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(Left(), Top(), 200, kMinHeight);
  SetAlign(alBottom);
  buttons_ = std::make_unique<TMStatusButtons>(this);
  SetParentFont(true);
  menu_font_ = std::make_unique<TFont>();
  menu_font_->Assign(*Font());
  menu_font_props_ = std::make_unique<TFontProperties>(menu_font_.get());
  AdjustBarHeight();
}

// Setting the shared flag first lets a mouse handler still on the stack see that the bar is gone:
// it holds its own copy of the pointer, so the flag outlives the object. The timer and the capture
// belong to the window and are given up while the handle still exists. The font wrapper goes
// before the font it points to.
TMStatusButtonBar::~TMStatusButtonBar() {
  *gone_ = true;
  Destroying();
  if (HandleAllocated()) {
    if (timer_running_) KillTimer(Handle(), kScrollTimer);
    if (MouseCapture()) SetMouseCapture(false);
  }
  timer_running_ = false;
  FreeShortCutActions();
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
  picture_list_ = nullptr;
  menu_font_props_.reset();
  menu_font_.reset();
  help_menu_.reset();
  buttons_.reset();
}

void TMStatusButtonBar::Published(TPublisher<TMStatusButtonBar>& p) {
  p.Collection("Buttons", &TMStatusButtonBar::Buttons);
  p.Integer("HelpShortCut", &TMStatusButtonBar::HelpShortCut, &TMStatusButtonBar::SetHelpShortCut).Default(0);
  p.Color("SeparatorColor", &TMStatusButtonBar::SeparatorColor, &TMStatusButtonBar::SetSeparatorColor)
      .Default(clBtnShadow);
  p.Color("DisabledFgColor", &TMStatusButtonBar::DisabledFgColor, &TMStatusButtonBar::SetDisabledFgColor)
      .Default(clGrayText);
  p.Integer("MarginPic", &TMStatusButtonBar::MarginPic, &TMStatusButtonBar::SetMarginPic).Default(1);
  p.Integer("MarginLR", &TMStatusButtonBar::MarginLR, &TMStatusButtonBar::SetMarginLR).Default(1);
  p.Integer("MarginTB", &TMStatusButtonBar::MarginTB, &TMStatusButtonBar::SetMarginTB).Default(0);
  p.Integer("SeparatorWidth", &TMStatusButtonBar::SeparatorWidth, &TMStatusButtonBar::SetSeparatorWidth)
      .Default(1);
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &TMStatusButtonBar::ControlDrawStyle,
         &TMStatusButtonBar::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.Color("AeroColorFocusFrame", &TMStatusButtonBar::AeroColorFocusFrame,
          &TMStatusButtonBar::SetAeroColorFocusFrame)
      .Default(AeroColorFocusFrameDefault);
  p.Object("MenuFont", [](TMStatusButtonBar* b) { return b->menu_font_props_.get(); });
  p.Color("MenuColor", &TMStatusButtonBar::MenuColor, &TMStatusButtonBar::SetMenuColor).Default(clBtnFace);
  p.Component<TMPicList>("PictureList", &TMStatusButtonBar::PictureList, &TMStatusButtonBar::SetPictureList);
  p.Integer("PictureWidth", &TMStatusButtonBar::PictureWidth, &TMStatusButtonBar::SetPictureWidth).Default(16);
  p.Integer("PictureHeight", &TMStatusButtonBar::PictureHeight, &TMStatusButtonBar::SetPictureHeight)
      .Default(16);
  p.Event("OnButtonClick", &TMStatusButtonBar::OnButtonClick);
  p.Event("OnHelpPopup", &TMStatusButtonBar::OnHelpPopup);
  p.Event("OnCompareButtons", &TMStatusButtonBar::OnCompareButtons);
}

// ---------------------------------------------------------------------------
// Properties.

void TMStatusButtonBar::SetButtons(TMStatusButtons* value) {
  // The caller's collection is never adopted; the bar goes on owning its own and only assigns from
  // the other. Null and the bar's own collection are ignored.
  if (value && value != buttons_.get()) buttons_->Assign(value);
}

void TMStatusButtonBar::SetMenuFont(TFont* value) {
  if (value) menu_font_->Assign(*value);
}

// Common tail of the setters that affect layout or look. With a window, the recreation goes
// through CreateWnd, which sets the parts and measures again; without one, only the width table is
// refreshed, so ButtonWidth stays current before the window exists.
void TMStatusButtonBar::RecreateIfWindow() {
  if (!Alive()) return;
  if (HandleAllocated())
    RecreateWnd();
  else
    ComputeButtons(true);
}

void TMStatusButtonBar::SetSeparatorColor(TColor value) {
  if (value == separator_color_) return;
  separator_color_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetDisabledFgColor(TColor value) {
  if (value == disabled_fg_color_) return;
  disabled_fg_color_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetMarginPic(int value) {
  // The value is clamped before the comparison, so an out-of-range value that clamps to the
  // current one changes nothing: with the margin at 100, setting 500 does not recreate the window.
  value = std::clamp(value, 1, 100);
  if (value == margin_pic_) return;
  margin_pic_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetMarginLR(int value) {
  value = std::clamp(value, 1, 100);
  if (value == margin_lr_) return;
  margin_lr_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetMarginTB(int value) {
  value = std::clamp(value, 0, 100);
  if (value == margin_tb_) return;
  margin_tb_ = value;
  // The bar's height contains this margin twice, so it is adjusted before the buttons are laid out
  // again.
  AdjustBarHeight();
  RecreateIfWindow();
}

void TMStatusButtonBar::SetSeparatorWidth(int value) {
  value = std::clamp(value, 0, 10);
  if (value == separator_width_) return;
  separator_width_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetControlDrawStyle(TMokControlDrawStyle value) {
  if (value == draw_style_) return;
  draw_style_ = value;
  AdjustBarHeight();
  RecreateIfWindow();
}

void TMStatusButtonBar::SetAeroColorFocusFrame(TColor value) {
  if (value == aero_focus_frame_) return;
  aero_focus_frame_ = value;
  // This colour takes no part in the measured widths, so a repaint is enough.
  if (HandleAllocated()) Invalidate();
}

void TMStatusButtonBar::SetPictureList(TMPicList* value) {
  if (value == picture_list_) return;
  // The free notification has to follow the pointer: the old list is released before the new one
  // is watched, and Notification clears the pointer when the watched list is destroyed.
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
  picture_list_ = value;
  if (value) value->FreeNotification(this);
  RecreateIfWindow();
}

void TMStatusButtonBar::SetPictureWidth(int value) {
  // Zero is allowed and turns pictures off, because SizeOrPaintButton reserves room for one only
  // when both width and height are above zero.
  value = std::max(0, value);
  if (value == picture_width_) return;
  picture_width_ = value;
  RecreateIfWindow();
}

void TMStatusButtonBar::SetPictureHeight(int value) {
  value = std::max(0, value);
  if (value == picture_height_) return;
  picture_height_ = value;
  AdjustBarHeight();
  RecreateIfWindow();
}

// Drops pointers to components that are being destroyed, so nothing later uses a dead action list
// or picture list.
void TMStatusButtonBar::Notification(TComponent* component, TOperation operation) {
  TStatusWindow::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == actions_) actions_ = nullptr;
  if (component == picture_list_) {
    picture_list_ = nullptr;
    UpdateButton(-1);
  }
}

int TMStatusButtonBar::ButtonWidth(int index) const {
  return index >= 0 && index < kMaxButtons ? widths_[index] : 0;
}

// ---------------------------------------------------------------------------
// Window.

void TMStatusButtonBar::CreateParams(TCreateParams& params) {
  INITCOMMONCONTROLSEX icc;
  icc.dwICC = ICC_BAR_CLASSES;
  InitCommonControlsEx(&icc);
  TStatusWindow::CreateParams(params);
  // The grip only where the user can size the form the bar sits on.
  size_grip_ = false;
  // The class check has to come before the cast, since the parent may be a plain container instead
  // of a form. The result is kept because SetParts reserves room for the grip from it.
  if (IsNameOfObjectParentClass(Parent(), "TCustomForm", true)) {
    const TFormBorderStyle bs = static_cast<TCustomForm*>(Parent())->BorderStyle();
    size_grip_ = bs == bsSizeable || bs == bsSizeToolWin;
  }
  if (size_grip_) params.Style |= SBARS_SIZEGRIP;
  // Without this class style a change of width no longer redraws the whole window by itself;
  // WMSize invalidates it explicitly.
  params.WindowClass.style &= ~CS_HREDRAW;
}

// The order matters: the parts are set after the height, and the buttons are computed after the
// parts because the scroll limit depends on the part width. All of it is repeated for each new
// window, as the background colour and the parts are lost with the old one.
void TMStatusButtonBar::CreateWnd() {
  TStatusWindow::CreateWnd();
  Perform(CCM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
  AdjustBarHeight();
  SetParts();
  ComputeButtons(true);
  SetShortCuts();
  Invalidate();
}

// Splits the strip into an owner-drawn part for the buttons and a second part, ending at -1 (the
// right edge), that keeps the grip free. With a client width of 400 and no grip the first part is
// 398 wide; with a grip and a 17 pixel scroll bar metric it is 383. Timed scrolling stops because
// the room it was working against may have changed.
void TMStatusButtonBar::SetParts() {
  if (!HandleAllocated()) return;
  ResetTimedScroll();
  grip_reserve_ = size_grip_ ? GetSystemMetrics(SM_CXVSCROLL) : 2;
  part_width_ = std::max(5, ClientWidth() - grip_reserve_);
  int rights[2] = {part_width_, -1};
  Perform(SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights));
  Perform(SB_SETTEXT, 0 | SBT_OWNERDRAW | SBT_NOBORDERS, 0);
  Perform(SB_SETTEXT, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(""));
}

void TMStatusButtonBar::AdjustBarHeight() {
  TMokMenu::ComputeFontSizes(Font(), text_height_, underline_top_, underline_bottom_);
  // With a text height of 13 and a margin of 2 this asks for 13 + 5 + 4 = 22 pixels, unless the
  // minimum is larger.
  const int h = std::max(kMinHeight, text_height_ + 5 + 2 * margin_tb_);
  if (Height() != h) SetHeight(h);
}

void TMStatusButtonBar::WMSize(TMessage& message) {
  // The strip does not place itself: the form's alignment does (OnResize
  // and the realignment come with the inherited handling).
  TWinControl::Dispatch(message);
  // The inherited handling can run user code, so the bar's state is checked before going on.
  if (!Alive()) return;
  SetParts();
  // The button widths do not depend on the bar's width, so nothing is measured; only the scroll
  // shift is clamped to the new room.
  ComputeButtons(false);
  Invalidate();
}

void TMStatusButtonBar::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_SIZE: WMSize(message); return;
    case WM_GETDLGCODE:
      TStatusWindow::Dispatch(message);
      // Added to the inherited answer, so that the arrow keys reach the bar instead of moving the
      // focus in a dialog.
      message.Result |= DLGC_WANTARROWS;
      return;
    case WM_TIMER:
      message.Result = 0;
      DoTimedScroll();
      return;
    case CM_COLORCHANGED:
    case CM_SYSCOLORCHANGE:
      TStatusWindow::Dispatch(message);
      RecreateIfWindow();
      return;
    case CM_FONTCHANGED:
      // The new text height must be known before the recreation, since the scroll arrows and the
      // text position are computed from it.
      AdjustBarHeight();
      RecreateIfWindow();
      TStatusWindow::Dispatch(message);
      return;
    case CN_DRAWITEM: CNDrawItem(message); return;
    default: break;
  }
  TStatusWindow::Dispatch(message);
}

// ---------------------------------------------------------------------------
// Measuring and geometry.

void TMStatusButtonBar::ComputeButtons(bool measure) {
  if (measure && buttons_) {
    // A memory device context allows measuring without a window. It is deleted on the exception
    // path too.
    HDC dc = CreateCompatibleDC(nullptr);
    try {
      TCanvas* c = dc;
      c->SetFont(Font());
      total_width_ = 0;
      std::fill(std::begin(widths_), std::end(widths_), 0);
      for (int i = 0; i < buttons_->Count() && i < kMaxButtons; ++i) {
        TMStatusButton* b = buttons_->GetButtons(i);
        if (!b->GetVisible()) continue;
        widths_[i] = SizeOrPaintButton(b, c, TRect(), false, false, false);
        total_width_ += widths_[i] + separator_width_;
      }
    } catch (...) {
      DeleteDC(dc);
      throw;
    }
    DeleteDC(dc);
  }
  scroll_shift_ = std::clamp(scroll_shift_, 0, MaxScrollShift());
}

// Side of the square that holds the arrow: a text height of 13 gives 18 * 2 / 3 = 12, and small
// fonts stop at 10.
int TMStatusButtonBar::ScrollArrowHeight() const { return std::max(10, (text_height_ + 5) * 2 / 3); }

// Largest shift, at which the last button ends at the forward button's separator. With a part
// width of 205, a total of 301, separators of 1 and scroll buttons 20 wide, it is 300 - (200 - 42)
// = 142. The row then starts at 23 - 142 = -119 and ends at 181, which is the right edge of the
// button area. The result is 0 when there is nothing to show or the row fits.
int TMStatusButtonBar::MaxScrollShift() const {
  if (total_width_ <= separator_width_ || total_width_ <= part_width_ - 5) return 0;
  return total_width_ - separator_width_ -
         (part_width_ - 5 - 2 * (ScrollButtonWidth() + separator_width_));
}

// Gives the horizontal span of an area, a scroll button or a button index; the right edge is
// exclusive. False means there is nothing to show there: no scrolling, a bad index or a hidden
// button. The span of a button is not clipped, so on a scrolled row it may reach under a scroll
// button or start left of the bar.
bool TMStatusButtonBar::ComputeButtonPosition(int id, int& left, int& right) {
  const int e = part_width_ - 3;
  const int s = ScrollButtonWidth();
  const bool scrolling = ScrollBtnsVisible();
  switch (id) {
    case kArea:
      left = 2;
      right = e;
      return true;
    case kBackward:
      left = 2;
      right = 2 + s;
      return scrolling;
    case kForward:
      left = e - s;
      right = e;
      return scrolling;
    case kButtonArea:
      left = scrolling ? 2 + s + separator_width_ : 2;
      right = scrolling ? e - s - separator_width_ : e;
      return true;
    default: break;
  }
  if (id < 0 || !buttons_ || id >= buttons_->Count() || id >= kMaxButtons) return false;
  left = (scrolling ? 2 + s + separator_width_ : 2) - scroll_shift_;
  // Must match the walk in CNDrawItem and ButtonHit: hidden buttons take neither width nor
  // separator. Widths 40, 0 and 60 with a separator of 1 put the third button at 43 to 103 when
  // nothing scrolls.
  for (int j = 0; j < id; ++j)
    if (widths_[j] > 0) left += widths_[j] + separator_width_;
  right = left + widths_[id];
  return right > left;
}

// ---------------------------------------------------------------------------
// Painting.

void TMStatusButtonBar::CNDrawItem(TMessage& message) {
  TWMDrawItem m(message);
  const DRAWITEMSTRUCT* dis = m.DrawItemStruct;
  // Only the first part is drawn here; the grip part and incomplete messages go to the inherited
  // handler.
  if (!dis || dis->itemID != 0 || !dis->hDC || !buttons_) {
    TStatusWindow::Dispatch(message);
    return;
  }
  TCanvas* c = dis->hDC;
  const int saved = SaveDC(c);
  try {
    const int top = dis->rcItem.Top;
    const int bottom = dis->rcItem.Bottom;
    IntersectClipRect(c, dis->rcItem.Left, top, dis->rcItem.Right, bottom);
    c->SetFont(Font());
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    int aL = 0, aR = 0;
    ComputeButtonPosition(kButtonArea, aL, aR);
    // A scrolled row keeps to the room between the scroll buttons: a button
    // that reaches under one is covered by it, and nothing of it shows
    // beyond the forward button's edge.
    const int row_clip = SaveDC(c);
    if (ScrollBtnsVisible()) IntersectClipRect(c, aL, top, aR, bottom);
    int x = aL - scroll_shift_;
    for (int i = 0; i < buttons_->Count() && i < kMaxButtons; ++i) {
      const int w = widths_[i];
      if (w <= 0) continue;
      const int r = x + w;
      // Buttons wholly outside the visible area are skipped; one that is partly visible is painted
      // and cut by the clip region.
      if (r >= aL && x <= aR)
        SizeOrPaintButton(buttons_->GetButtons(i), c, TRect(x, top, r, bottom), true,
                          i == pressed_ && shown_pressed_, i == hot_);
      x = r;
      if (separator_width_ > 0) {
        if (x + separator_width_ >= aL && x <= aR) PaintSeparator(c, TRect(x, top, x + separator_width_, bottom));
        x += separator_width_;
      }
    }
    // The row's clipping ends here, because the scroll buttons and their separators lie outside
    // it.
    RestoreDC(c, row_clip);
    int l = 0, r = 0;
    if (ComputeButtonPosition(kBackward, l, r)) {
      PaintScrollButton(false, scroll_shift_ > 0, c, TRect(l, top, r, bottom), pressed_ == kBackward && shown_pressed_,
                        hot_ == kBackward);
      if (separator_width_ > 0) PaintSeparator(c, TRect(r, top, r + separator_width_, bottom));
    }
    if (ComputeButtonPosition(kForward, l, r)) {
      if (separator_width_ > 0) PaintSeparator(c, TRect(l - separator_width_, top, l, bottom));
      PaintScrollButton(true, scroll_shift_ < MaxScrollShift(), c, TRect(l, top, r, bottom),
                        pressed_ == kForward && shown_pressed_, hot_ == kForward);
    }
  } catch (...) {
    // Restoring to the outer level also undoes the nested save if the exception came from within
    // the row.
    RestoreDC(c, saved);
    m.Result = 1;
    throw;
  }
  RestoreDC(c, saved);
  m.Result = 1;
}

// One routine both measures and paints, so the width in the table always follows the same steps as
// the drawing. When measuring, the rectangle is empty and only the return value counts. That value
// is the picture with its margin, the shortcut with its gap, the text and both side margins: 17 +
// 20 + 40 + 2 = 79.
int TMStatusButtonBar::SizeOrPaintButton(TMStatusButton* button, TCanvas* canvas, const TRect& rect, bool paint,
                                         bool pressed, bool hot) {
  const bool aero = draw_style_ == mokcdsAero;
  const bool enabled = button->Enabled();
  TColor back = Color();
  // The first match wins: pressed over hot, hot over default. The pressed and hot shades exist
  // only in the Aero style, while the default shade applies in both.
  if (aero && pressed)
    back = VexShiftColor(Color(), aero_focus_frame_, 20, 0);
  else if (aero && hot)
    back = VexShiftColor(Color(), aero_focus_frame_, 10, 0);
  else if (button->ShowAsDefault() && enabled)
    back = VexShiftColor(Color(), aero_focus_frame_, 5, 0);
  if (paint) {
    const TColor frame = !button->ShowAsDefault() ? clNone : enabled ? aero_focus_frame_ : disabled_fg_color_;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(back);
    canvas->FillRect(rect);
    if (frame != clNone) {
      TMokComboBox::PaintControlEdges(canvas, rect, back, frame, 1, false, false, true, true, true, true, psSolid);
      TRect inner = rect;
      InflateRect(&inner, -1, -1);
      TMokComboBox::PaintControlEdges(canvas, inner, clNone, frame, 0, false, false, true, true, true, true,
                                      psSolid);
    }
  }
  // The classic style shows a press by moving the content one pixel right and down; Aero shows it
  // by the background alone.
  const int d = !aero && pressed ? 1 : 0;

  int pw = 0;
  if (picture_width_ > 0 && picture_height_ > 0) {
    if (TMNamedPicture* pic = button->GetNamedPicture()) {
      // The room is reserved as soon as the named picture exists, even if no bitmap comes back for
      // drawing, so the text position does not depend on that.
      pw = picture_width_ + margin_pic_;
      if (paint) {
        const int px = rect.Left + margin_lr_ + d;
        const int py = rect.Top + (rect.Height() - picture_height_) / 2 + d;
        if (TBitmap* bmp = pic->GetBmpRes(enabled ? 0 : 1, back, picture_width_, picture_height_))
          canvas->CopyRect(TRect(px, py, px + picture_width_, py + picture_height_), bmp->Canvas(),
                           TRect(0, 0, picture_width_, picture_height_));
      }
    }
  }

  const int yoff = (rect.Height() - text_height_) / 2;
  // Starts from the bar's font every time, since the styles set further down remain on the canvas
  // after a call.
  canvas->SetFont(Font());
  const TColor textColor = enabled ? Font()->Color() : disabled_fg_color_;
  if (paint) canvas->Font()->SetColor(textColor);
  TFontStyles plain = Font()->Style();
  plain >> fsUnderline >> fsStrikeOut >> fsBold;
  // A clear brush lets the text keep the background painted above; the underline needs a solid one
  // again.
  canvas->Brush()->SetStyle(bsClear);

  const AnsiString s = button->ShortCutResult();
  int sw = 0;
  if (!s.empty()) {
    TFontStyles bold = plain;
    canvas->Font()->SetStyle(bold << fsBold);
    if (paint) canvas->TextOut(rect.Left + margin_lr_ + pw + d, rect.Top + yoff + d, s);
    // The underscore is measured but not drawn; its width is the gap between the bold shortcut and
    // the text.
    sw = canvas->TextWidth(s + "_");
  }

  // Has to come before the ampersand processing and the final width, as both use the canvas and
  // would otherwise measure bold text.
  canvas->Font()->SetStyle(plain);
  char accel = 0;
  int u1 = -1, u2 = -1;
  const AnsiString t = TMokMenu::ProcessAmpText(button->Text(), button->ShowAmp(), accel, canvas, &u1, &u2);
  if (paint && !t.empty()) {
    const int x = rect.Left + margin_lr_ + pw + sw + d;
    const int y = rect.Top + yoff + d;
    canvas->TextOut(x, y, t);
    // Both offsets stay at -1 unless an accelerator is found, and are relative to the start of the
    // text.
    if (0 <= u1 && u1 < u2) {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(textColor);
      canvas->FillRect(TRect(x + u1, y + underline_top_, x + u2, y + underline_bottom_));
      canvas->Brush()->SetColor(back);
    }
  }
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(back);
  return pw + sw + canvas->TextWidth(t) + 2 * margin_lr_;
}

// The full height is cleared first, then the line is drawn inset by the vertical margin: in a bar
// 22 high with a margin of 2 it runs from 2 to 20.
void TMStatusButtonBar::PaintSeparator(TCanvas* canvas, const TRect& rect) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(rect);
  canvas->Brush()->SetColor(separator_color_);
  canvas->FillRect(TRect(rect.Left, rect.Top + margin_tb_, rect.Right, rect.Bottom - margin_tb_));
  canvas->Brush()->SetColor(Color());
}

void TMStatusButtonBar::PaintScrollButton(bool forward, bool enabled, TCanvas* canvas, const TRect& rect,
                                          bool pressed, bool hot) {
  const bool aero = draw_style_ == mokcdsAero;
  TColor back = Color();
  if (aero && pressed)
    back = VexShiftColor(Color(), aero_focus_frame_, 20, 0);
  else if (aero && hot)
    back = VexShiftColor(Color(), aero_focus_frame_, 10, 0);
  // The fill reaches two pixels outward, so the gap between the button and the end of the strip
  // takes the same shade.
  TRect fill = rect;
  if (forward)
    fill.Right += 2;
  else
    fill.Left -= 2;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(back);
  canvas->FillRect(fill);
  const int a = ScrollArrowHeight();
  const int d = !aero && pressed ? 1 : 0;
  const int left = (rect.Left + rect.Right - a) / 2 + d;
  const int top = (rect.Top + rect.Bottom - a) / 2 + d;
  TMokComboBox::PaintFunctionBtn(canvas, TRect(left, top, left + a, top + a), forward ? fbsRightArrow : fbsLeftArrow,
                                 clNone, clNone, clNone, enabled ? Font()->Color() : disabled_fg_color_, 0, false,
                                 false, false, false);
  canvas->Brush()->SetColor(Color());
}

// ---------------------------------------------------------------------------
// Hit testing and refreshing.

int TMStatusButtonBar::ButtonHit(int x, int y, bool& enabled) {
  enabled = false;
  if (y < 0 || y >= ClientHeight() || x < 0 || x >= ClientWidth()) return kNone;
  if (HandleAllocated() && Perform(WM_NCHITTEST, 0, PointToLParam(ClientToScreen(TPoint(x, y)))) == HTBOTTOMRIGHT)
    return kNone;
  int l = 0, r = 0;
  ComputeButtonPosition(kArea, l, r);
  if (x < l || x >= r) return kNone;
  // The scroll buttons are tested before the row because shifted buttons continue underneath them.
  if (ComputeButtonPosition(kBackward, l, r) && x >= l && x < r) {
    enabled = scroll_shift_ > 0;
    return kBackward;
  }
  if (ComputeButtonPosition(kForward, l, r) && x >= l && x < r) {
    enabled = scroll_shift_ < MaxScrollShift();
    return kForward;
  }
  ComputeButtonPosition(kButtonArea, l, r);
  if (x < l || x >= r) return kNone;
  int bx = l - scroll_shift_;
  for (int i = 0; i < buttons_->Count() && i < kMaxButtons; ++i) {
    const int w = widths_[i];
    if (w <= 0) continue;
    // The right edge is exclusive: with a button 40 wide starting at 2, x = 41 hits it and x = 42
    // falls on the separator.
    if (x >= bx && x < bx + w) {
      enabled = buttons_->GetButtons(i)->Enabled();
      return i;
    }
    bx += w + separator_width_;
  }
  return kNone;
}

// Passing kNone means the whole bar: measure again, reset the shortcuts and repaint. Any other id
// only invalidates its own span, without erasing, so a caller that has no button to refresh must
// not pass kNone by accident.
void TMStatusButtonBar::UpdateButton(int id) {
  if (!Alive() || !buttons_) return;
  if (!HandleAllocated()) {
    ComputeButtons(true);
    return;
  }
  int l = 0, r = 0;
  if (id == kNone) {
    ComputeButtons(true);
    SetShortCuts();
    ComputeButtonPosition(kArea, l, r);
    InvalidateRect(TRect(l, 0, r, Height()), true);
    Invalidate();
    return;
  }
  if (ComputeButtonPosition(id, l, r) && r - l >= 1 && Height() >= 1) InvalidateRect(TRect(l, 0, r, Height()), false);
}

// ---------------------------------------------------------------------------
// Scrolling.

bool TMStatusButtonBar::CanScroll(bool forward) const {
  return forward ? scroll_shift_ < MaxScrollShift() : scroll_shift_ > 0;
}

void TMStatusButtonBar::DoScroll(bool forward) {
  // Clamping makes the last step shorter instead of running past the end.
  scroll_shift_ = std::clamp(scroll_shift_ + (forward ? scroll_step_ : -scroll_step_), 0, MaxScrollShift());
  Invalidate();
}

// Arms the next automatic step, or stops the timer when that direction is exhausted. The window
// timer ticks at a fixed rate; the delay is kept separately and compared with the clock in
// DoTimedScroll, so it can change without restarting the timer.
void TMStatusButtonBar::SetTimedScroll(bool forward, int delayMs) {
  if (!CanScroll(forward)) {
    ResetTimedScroll();
    return;
  }
  if (!timer_running_ && HandleAllocated()) {
    SetTimer(Handle(), kScrollTimer, kScrollTick, nullptr);
    timer_running_ = true;
  }
  scroll_forward_ = forward;
  scroll_delay_ = std::clamp(delayMs, 50, 59000);
  last_scroll_ = GetTickCount64();
}

void TMStatusButtonBar::ResetTimedScroll() {
  if (!timer_running_) return;
  timer_running_ = false;
  if (HandleAllocated()) KillTimer(Handle(), kScrollTimer);
}

void TMStatusButtonBar::DoTimedScroll() {
  if (!timer_running_ || !CanScroll(scroll_forward_)) {
    ResetTimedScroll();
    return;
  }
  const int seconds = std::clamp(scroll_delay_ / 1000, 0, 59);
  // The millisecond part is at least 50, so a delay of 1500 waits 1500 ms but one of exactly 1000
  // waits 1050.
  const int ms = std::clamp(scroll_delay_ % 1000, 50, 999);
  const std::uint64_t due = last_scroll_ + static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(ms);
  if (GetTickCount64() < due) return;
  DoScroll(scroll_forward_);
  // Scrolling speeds up while the button is held: each step grows by a tenth, at least 1 and at
  // most 100 pixels, so 50 becomes 55. MouseDown resets it. Arming again afterwards also ends the
  // timer once the limit is reached.
  scroll_step_ += std::clamp(scroll_step_ / 10, 1, 100);
  SetTimedScroll(scroll_forward_, 50);
}

// ---------------------------------------------------------------------------
// Mouse.

void TMStatusButtonBar::SetHot(int id) {
  if (id == hot_) return;
  const int old = hot_;
  hot_ = id;
  // The kNone checks are needed here and in SetPressed, because UpdateButton would take that id as
  // a request to measure and repaint everything.
  if (old != kNone) UpdateButton(old);
  if (id != kNone) UpdateButton(id);
}

void TMStatusButtonBar::SetPressed(int id, bool shown) {
  const int old = pressed_;
  const bool oldShown = shown_pressed_;
  pressed_ = id;
  shown_pressed_ = shown;
  // If only the shown state changed, the button is still refreshed, but once.
  if (old == id && oldShown == shown) return;
  if (old != kNone) UpdateButton(old);
  if (id != kNone && id != old) UpdateButton(id);
}

namespace {
// A negative x marks that no point is recorded. The tolerance is 2 pixels each way: from (10, 10),
// (12, 8) is near and (13, 10) is not.
bool Near(TPoint a, int x, int y) { return a.x >= 0 && std::abs(x - a.x) <= 2 && std::abs(y - a.y) <= 2; }
}  // namespace

void TMStatusButtonBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const std::shared_ptr<bool> gone = gone_;
  TStatusWindow::MouseDown(button, shift, x, y);
  // The inherited call may run a handler that frees the bar; from then on only the local copy of
  // the flag may be touched.
  if (*gone) return;
  right_click_ = TPoint(-1, -1);
  bool enabled = false;
  const int h = ButtonHit(x, y, enabled);
  SetHot(enabled ? h : kNone);
  SetPressed(enabled && button == mbLeft ? h : kNone, enabled && button == mbLeft);
  if (enabled && button == mbLeft && (h == kBackward || h == kForward) && CanScroll(h == kForward)) {
    scroll_step_ = kFirstScrollStep;
    // The first step happens at once; the longer first delay then separates a single click from
    // holding the button down.
    DoScroll(h == kForward);
    SetTimedScroll(h == kForward, kFirstScrollDelay);
  }
  if (button == mbRight && h >= 0) right_click_ = TPoint(x, y);
  // Capture is held while something is hot as well as pressed, so that the move which leaves the
  // bar still arrives and the highlight can be removed.
  SetMouseCapture(pressed_ != kNone || hot_ != kNone);
}

void TMStatusButtonBar::MouseMove(TShiftState shift, int x, int y) {
  const std::shared_ptr<bool> gone = gone_;
  TStatusWindow::MouseMove(shift, x, y);
  if (*gone) return;
  bool enabled = false;
  const int h = ButtonHit(x, y, enabled);
  // Auto-scrolling ends as soon as the pointer is no longer over the scroll button for its
  // direction; moving back does not start it again here.
  if (timer_running_ && !((h == kBackward && !scroll_forward_) || (h == kForward && scroll_forward_)))
    ResetTimedScroll();
  // While a button is held down, no other one lights up.
  SetHot(enabled && (pressed_ == kNone || h == pressed_) ? h : kNone);
  if (pressed_ != kNone) {
    const bool over = h == pressed_ && enabled;
    if (over != shown_pressed_) {
      shown_pressed_ = over;
      UpdateButton(pressed_);
    }
  } else if (!(h >= 0 && Near(right_click_, x, y))) {
    // Moving too far or off the buttons cancels the pending right click.
    right_click_ = TPoint(-1, -1);
  }
  SetMouseCapture(pressed_ != kNone || hot_ != kNone);
}

// The pressed state is copied and cleared before any handler runs, so code called from a click or
// help handler finds the bar at rest. Releasing elsewhere, or with another mouse button, drops the
// press without a click.
void TMStatusButtonBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  const std::shared_ptr<bool> gone = gone_;
  ResetTimedScroll();
  TStatusWindow::MouseUp(button, shift, x, y);
  if (*gone) return;
  const int oldHot = hot_;
  const int p = pressed_;
  hot_ = kNone;
  pressed_ = kNone;
  shown_pressed_ = false;
  bool enabled = false;
  const int h = ButtonHit(x, y, enabled);
  if (p == kNone) {
    if (button == mbRight && h >= 0 && Near(right_click_, x, y)) {
      if (oldHot != kNone) UpdateButton(oldHot);
      DoShowHelp(x, y);
      if (*gone) return;
    }
  } else {
    UpdateButton(p);
    if (button == mbLeft && h == p && enabled) {
      // The highlight is refreshed before the handler, which may run for long or not return to a
      // living bar.
      if (oldHot != kNone) UpdateButton(oldHot);
      if (h >= 0 && h < buttons_->Count()) {
        DoButtonClick(buttons_->GetButtons(h));
        // The click may have freed the bar with its form.
        if (*gone) return;
      }
    }
  }
  right_click_ = TPoint(-1, -1);
  if (oldHot != kNone) UpdateButton(oldHot);
  // Tested afresh, since the click may have changed the buttons or the scroll position under the
  // pointer.
  const int again = ButtonHit(x, y, enabled);
  SetHot(enabled ? again : kNone);
  SetMouseCapture(hot_ != kNone);
}

void RegisterStatusBarClasses() { RegisterClasses<TMStatusButtonBar, TMStatusButton, TMPicList>(); }
