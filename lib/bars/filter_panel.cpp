/*
 * Lays the filter buttons out in rows, paints them and turns mouse input into highlights, flashes,
 * editing and events. Changes that affect the layout end in CalcAutoRange, which measures the
 * texts and writes a rectangle and part widths into each button. Paint and TestBtnHit both rebuild
 * the parts from those stored values with RecalculateBtnParts, so what is drawn and what is hit
 * agree. Button rectangles are in content coordinates and have to be converted before they meet
 * client coordinates. The highlighted and pressed buttons are kept as indices, with -1 for none,
 * and EndBetterMouseCapture undoes capture, wheel filter and highlight together.
 */
#include "lib/bars/filter_panel.h"

#include <algorithm>

#include "lib/controls/mok_painters.h"
#include "lib/controls/named_pictures.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/message_filters.h"
#include "platform/rtl/threads.h"

namespace {

// The getter is captured by value as a member pointer, so one helper serves all three extra fonts,
// and the font is looked up afresh for the panel at hand.
void PublishFont(TPublisher<TMAdvFilterPanel>& p, const char* name, TFont* (TMAdvFilterPanel::*get)() const) {
  // The stream sees a font through its properties object, made once per
  // panel and font and kept with the panel.
  p.Object(name, [get](TMAdvFilterPanel* panel) { return panel->FontPropertiesOf((panel->*get)()); });
}

}  // namespace

TMAdvFilterPanel::TMAdvFilterPanel(TComponent* owner)
    : TMAutoScrollingControl(owner),
      buttons_(std::make_unique<TMFilterButtons>(this)),
      shortcut_font_(std::make_unique<TFont>()),
      caption_font_(std::make_unique<TFont>()),
      menu_font_(std::make_unique<TFont>()) {
  // The fonts are copied and coloured before any OnChange handler is set, so none of this starts a
  // layout of a half-built panel.
  for (TFont* f : {shortcut_font_.get(), caption_font_.get(), menu_font_.get()}) f->Assign(*Font());
  shortcut_font_->SetColor(clBlack);
  caption_font_->SetColor(static_cast<TColor>(0xFF0000));
  menu_font_->SetColor(clBlack);
  // The handler already on the font is kept, because OverridenFontChange passes the notice on to
  // it after the relayout.
  saved_font_change_ = Font()->OnChange;
  Font()->OnChange = [this](TObject*) { OverridenFontChange(); };
  shortcut_font_->OnChange = [this](TObject*) { AdditionalFontChange(); };
  // The menu font gets no handler: it plays no part in the button layout and is measured when a
  // menu opens.
  caption_font_->OnChange = [this](TObject*) { AdditionalFontChange(); };
  font_props_.push_back(std::make_unique<TFontProperties>(shortcut_font_.get()));
  font_props_.push_back(std::make_unique<TFontProperties>(caption_font_.get()));
  font_props_.push_back(std::make_unique<TFontProperties>(menu_font_.get()));
}

TMAdvFilterPanel::~TMAdvFilterPanel() {
  // Has to come first: from here on Inactive() is true, so notices raised by the steps below start
  // no layout, and EndBetterMouseCapture leaves the highlight and the hint alone.
  destroying_ = true;
  EndBetterMouseCapture(true);
  RemoveApplicationMessageFilters(this);
  if (TMFilterEdit* e = filter_edit_) {
    // The two pointers between panel and editor are cut before the delete, so nothing that runs
    // during it finds the editor through the panel or the panel through the editor.
    filter_edit_ = nullptr;
    e->DetachPanel();
    delete e;
  }
  btn_menu_.reset();
  menu_button_ = nullptr;
  // The base class still has this font after this destructor, so the lambda that captured the
  // panel must not stay on it.
  Font()->OnChange = saved_font_change_;
  for (TFont* f : {shortcut_font_.get(), caption_font_.get(), menu_font_.get()}) f->OnChange = nullptr;
  // Holds back the collection's change notices while it is emptied; no EndUpdate follows because
  // the collection itself goes next.
  buttons_->BeginUpdate();
  buttons_->Clear();
  buttons_.reset();
}

// Compares by address, so only the three fonts registered in the constructor are found; any other
// font, the panel's own Font() included, gives null.
TFontProperties* TMAdvFilterPanel::FontPropertiesOf(TFont* font) {
  for (auto& p : font_props_)
    if (p->Font() == font) return p.get();
  return nullptr;
}

// The defaults given here repeat the initial values of the fields in the class. Change both
// together, or a value left out of a stream because it equals the default would load as something
// else.
void TMAdvFilterPanel::Published(TPublisher<TMAdvFilterPanel>& p) {
  p.Collection("Buttons", &TMAdvFilterPanel::Buttons);
  p.Integer("BtnHorzSpace", &TMAdvFilterPanel::BtnHorzSpace, &TMAdvFilterPanel::SetBtnHorzSpace).Default(8);
  p.Integer("BtnVertSpace", &TMAdvFilterPanel::BtnVertSpace, &TMAdvFilterPanel::SetBtnVertSpace).Default(8);
  p.Integer("BtnCloseSize", &TMAdvFilterPanel::BtnCloseSize, &TMAdvFilterPanel::SetBtnCloseSize).Default(16);
  p.Component<TMPicList>("PictureList", &TMAdvFilterPanel::PictureList, &TMAdvFilterPanel::SetPictureList);
  p.Integer("IconWidth", &TMAdvFilterPanel::IconWidth, &TMAdvFilterPanel::SetIconWidth).Default(16);
  p.Integer("IconHeight", &TMAdvFilterPanel::IconHeight, &TMAdvFilterPanel::SetIconHeight).Default(16);
  p.Integer("RoundedEdges", &TMAdvFilterPanel::RoundedEdges, &TMAdvFilterPanel::SetRoundedEdges).Default(2);
  p.Color("HotCloseColor", &TMAdvFilterPanel::HotCloseColor, &TMAdvFilterPanel::SetHotCloseColor).Default(0);
  p.Color("ButtonColor", &TMAdvFilterPanel::ButtonColor, &TMAdvFilterPanel::SetButtonColor).Default(0xFFFFFF);
  p.Color("AccentedColor", &TMAdvFilterPanel::AccentedColor, &TMAdvFilterPanel::SetAccentedColor).Default(0xE7DFFF);
  p.Color("FrameColor", &TMAdvFilterPanel::FrameColor, &TMAdvFilterPanel::SetFrameColor).Default(0xA0A0A0);
  p.Color("FocusColor", &TMAdvFilterPanel::FocusColor, &TMAdvFilterPanel::SetFocusColor).Default(0xD77800);
  p.Color("MenuColor", &TMAdvFilterPanel::MenuColor, &TMAdvFilterPanel::SetMenuColor).Default(clBtnFace);
  p.String("CloseFilterHint", &TMAdvFilterPanel::CloseFilterHint, &TMAdvFilterPanel::SetCloseFilterHint);
  p.Boolean("SmartMouseWheel", &TMAdvFilterPanel::SmartMouseWheel, &TMAdvFilterPanel::SetSmartMouseWheel).Default(1);
  p.Boolean("RightAlignButtons", &TMAdvFilterPanel::RightAlignButtons, &TMAdvFilterPanel::SetRightAlignButtons);
  PublishFont(p, "ShortcutFont", &TMAdvFilterPanel::ShortcutFont);
  PublishFont(p, "CaptionFont", &TMAdvFilterPanel::CaptionFont);
  PublishFont(p, "MenuFont", &TMAdvFilterPanel::MenuFont);
  p.Event("OnFilterButtonClick", &TMAdvFilterPanel::OnFilterButtonClick);
  p.Event("OnFilterButtonClose", &TMAdvFilterPanel::OnFilterButtonClose);
  p.Event("OnFilterButtonEdit", &TMAdvFilterPanel::OnFilterButtonEdit);
  p.Event("OnFilterPanelMenuPopup", &TMAdvFilterPanel::OnFilterPanelMenuPopup);
  p.Event("OnGetBtnMenuItem", &TMAdvFilterPanel::OnGetBtnMenuItem);
  p.Event("OnBtnMenuItemClick", &TMAdvFilterPanel::OnBtnMenuItemClick);
  p.Event("OnGetNextFilterEditOnKey", &TMAdvFilterPanel::OnGetNextFilterEditOnKey);
}

// True while layout and mouse handling have to rest. It says nothing about the window handle, so
// callers that need one also test HandleAllocated; CalcAutoRange does not, and lays out even
// before the window exists.
bool TMAdvFilterPanel::Inactive() const {
  const TComponentState s = ComponentState();
  return destroying_ || s.Contains(csLoading) || s.Contains(csDesigning) || s.Contains(csDestroying);
}

// ---------------------------------------------------------------------------
// Properties

void TMAdvFilterPanel::SetButtons(TMFilterButtons* value) {
  // Copies the contents into the panel's own collection; null is ignored.
  if (value) buttons_->Assign(value);
}
// Values are clamped before they are compared, so 0 becomes 1 and starts no new layout if the
// space is already 1.
void TMAdvFilterPanel::SetBtnHorzSpace(int value) { SetRelayout(btn_horz_space_, std::clamp(value, 1, 100)); }
void TMAdvFilterPanel::SetBtnVertSpace(int value) { SetRelayout(btn_vert_space_, std::clamp(value, 1, 100)); }
void TMAdvFilterPanel::SetBtnCloseSize(int value) { SetRelayout(btn_close_size_, std::clamp(value, 7, 100)); }
void TMAdvFilterPanel::SetIconWidth(int value) { SetRelayout(icon_width_, std::clamp(value, 1, 100)); }
void TMAdvFilterPanel::SetIconHeight(int value) { SetRelayout(icon_height_, std::clamp(value, 1, 100)); }
void TMAdvFilterPanel::SetRoundedEdges(int value) { SetRelayout(rounded_edges_, std::clamp(value, 0, 2)); }
void TMAdvFilterPanel::SetRightAlignButtons(bool value) { SetRelayout(right_align_buttons_, value); }
void TMAdvFilterPanel::SetHotCloseColor(TColor value) { SetRepaint(hot_close_color_, value); }
void TMAdvFilterPanel::SetButtonColor(TColor value) { SetRepaint(button_color_, value); }
void TMAdvFilterPanel::SetAccentedColor(TColor value) { SetRepaint(accented_color_, value); }
void TMAdvFilterPanel::SetFrameColor(TColor value) { SetRepaint(frame_color_, value); }

void TMAdvFilterPanel::SetPictureList(TMPicList* value) {
  if (value == picture_list_) return;
  // The registration moves with the pointer: the old list stops reporting to this panel, and the
  // new one will tell Notification when it is freed.
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
  picture_list_ = value;
  if (picture_list_) picture_list_->FreeNotification(this);
  CalcAutoRange();
}

void TMAdvFilterPanel::Notification(TComponent* component, TOperation operation) {
  TMAutoScrollingControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == picture_list_) {
    // Cleared before the relayout, so anything that reads PictureList during it gets null and not
    // a component that is going away.
    picture_list_ = nullptr;
    CalcAutoRange();
  }
}

void TMAdvFilterPanel::SetShortcutFont(TFont* value) {
  // Copies the settings into the panel's font object instead of swapping the object, so the
  // handlers and the entry in font_props_ stay valid.
  if (value) shortcut_font_->Assign(*value);
  CalcAutoRange();
}
void TMAdvFilterPanel::SetCaptionFont(TFont* value) {
  if (value) caption_font_->Assign(*value);
  CalcAutoRange();
}
void TMAdvFilterPanel::SetMenuFont(TFont* value) {
  // No relayout is needed, since menu entries are measured with this font each time a menu is
  // built.
  if (value) menu_font_->Assign(*value);
}

void TMAdvFilterPanel::OverridenFontChange() {
  CalcAutoRange();
  if (saved_font_change_) saved_font_change_(Font());
}

void TMAdvFilterPanel::AdditionalFontChange() { CalcAutoRange(); }

// ---------------------------------------------------------------------------
// Layout

void TMAdvFilterPanel::CalcAutoRange() {
  // Capture and highlight belong to the old positions, so they end before the buttons move; the
  // next mouse move finds the button under the pointer again.
  EndBetterMouseCapture(false);
  if (Inactive() || !buttons_) return;
  // The rectangles come first because GetTotalHeight reads the bottom of the last one, and the
  // editor comes last because its button may have moved.
  CalculateBtnRects();
  TMAutoScrollingControl::CalcAutoRange();
  Invalidate();
  AdjustEditorBounds();
}

void TMAdvFilterPanel::UpdatePosition() {
  AdjustEditorBounds();
  TMAutoScrollingControl::UpdatePosition();
}

// The tallest part sets the height of all rows, so rows stay even. With parts up to 16 high the
// gap is 1 and the row 16 + 2 + 4 = 22; with 40 the gap is 2 and the row 48. The line heights come
// from the last CalculateBtnRects.
void TMAdvFilterPanel::GetElementSpacing(int& contentHeight, int& gap, int& margin) const {
  contentHeight = std::max({icon_height_, shortcut_line_height_, caption_line_height_, text_line_height_,
                            btn_close_size_, 0});
  gap = std::max(contentHeight / 16, 1);
  margin = 2;
}

// Measures all texts first, then places the buttons from left to right and wraps them into rows.
// Without a window the width counts as 0, so each button gets zero width and a row of its own
// until a layout with a window follows.
void TMAdvFilterPanel::CalculateBtnRects() {
  const int W = HandleAllocated() ? ClientWidth() : 0;
  int sDot = 1, cDot = 1, tDot = 1, editWidth = 1;
  std::vector<int> sWidths, cWidths, tWidths;
  const int n = buttons_->Count();
  sWidths.resize(n);
  cWidths.resize(n);
  tWidths.resize(n);
  // A memory context allows measuring before the window exists. If it can't be made, the text
  // widths stay 0, the line heights keep their last values and the layout still completes.
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc) {
    {
      TCanvas* c = dc;
      c->SetFont(shortcut_font_.get());
      shortcut_line_height_ = std::max(c->TextHeight("Wg"), 1);
      // The width of a dot is added to each text part as slack, so the text does not fill its
      // rectangle to the last pixel.
      sDot = std::max(c->TextWidth("."), 1);
      for (int i = 0; i < n; ++i) sWidths[i] = c->TextWidth(buttons_->GetButtons(i)->ShortcutText());
      c->SetFont(caption_font_.get());
      caption_line_height_ = std::max(c->TextHeight("Wg"), 1);
      cDot = std::max(c->TextWidth("."), 1);
      for (int i = 0; i < n; ++i) cWidths[i] = c->TextWidth(buttons_->GetButtons(i)->Caption());
      c->SetFont(Font());
      text_line_height_ = std::max(c->TextHeight("Wg"), 1);
      tDot = std::max(c->TextWidth("."), 1);
      // An editable value gets more slack than a plain one, which leaves room beside the text.
      editWidth = std::max(c->TextWidth("m."), 1);
      for (int i = 0; i < n; ++i) tWidths[i] = c->TextWidth(buttons_->GetButtons(i)->Text());
    }
    DeleteDC(dc);
  }
  int contentHeight, gap, margin;
  GetElementSpacing(contentHeight, gap, margin);
  const int rowHeight = contentHeight + 2 * gap + 2 * margin;
  int x = btn_horz_space_, y = btn_vert_space_, inRow = 0;
  for (int i = 0; i < n; ++i) {
    TMFilterButton* b = buttons_->GetButtons(i);
    // Each part that is present adds its width and one gap. With margin 2, gap 1, a short cut of
    // 20, a caption of 50, a value of 40 and a close part of 16, the sum is 3 + 21 + 51 + 41 + 17
    // + 2 = 135.
    int w = margin + gap;
    int s = 0;
    // Long texts are capped, so a short cut 300 wide gets 256.
    if (!b->ShortcutText().empty()) s = std::min(sWidths[i] + sDot, 256);
    if (s > 0) w += s + gap;
    if (icon_width_ > 0 && icon_height_ > 0 && b->GetNamedPicture()) w += icon_width_ + gap;
    int c = 0;
    if (!b->Caption().empty()) c = std::min(cWidths[i] + cDot, 1024);
    if (c > 0) w += c + gap;
    int t = 0;
    if (!b->Text().empty()) t = std::min(tWidths[i] + (b->Editable() ? editWidth : tDot), 2048);
    else if (b->Editable()) t = std::min(editWidth, 2048);
    // Applied after the cap, so a larger minimum wins over 2048.
    t = std::max(t, b->MinTextSpace());
    if (t > 0) w += t + gap;
    if (btn_close_size_ > 0 && b->ShowCloseBtn()) w += btn_close_size_ + gap;
    w += margin;
    // Kept for RecalculateBtnParts. The value's width is not kept, because the value simply takes
    // what the other parts leave.
    b->ShortcutWidth = s;
    b->CaptionWidth = c;
    b->NaturalWidth = w;
    // No button is wider than the row: a client width of 300 with spaces of 8 allows 284.
    // NaturalWidth above keeps the width from before this limit.
    w = std::max(std::min(w, W - 2 * btn_horz_space_), 0);
    // The first button of a row never wraps, or a wide one would leave an empty row above it. With
    // a client width of 300 and x = 150, a button of 135 ends at 293 with its space and stays; one
    // of 145 would need 303 and moves down.
    if (inRow > 0 && x + w + btn_horz_space_ > W) {
      inRow = 0;
      x = btn_horz_space_;
      y += rowHeight + btn_vert_space_;
    }
    b->BtnRect = TRect(x, y, x + w, y + rowHeight);
    x = b->BtnRect.Right + btn_horz_space_;
    ++inRow;
  }
  // Walks backwards so that each row fills from the right edge while the buttons keep their order.
  // A change of Top marks a new row. In a width of 300 with spaces of 8, buttons of 100 and 80 end
  // up at 104 to 204 and 212 to 292.
  if (right_align_buttons_ && HandleAllocated() && W > 0) {
    int r = 0;
    int lastTop = 0;
    for (int i = n - 1; i >= 0; --i) {
      TMFilterButton* b = buttons_->GetButtons(i);
      if (i == n - 1 || b->BtnRect.Top != lastTop) r = W - btn_horz_space_;
      lastTop = b->BtnRect.Top;
      const int bw = b->BtnRect.Width();
      b->BtnRect.Right = r;
      b->BtnRect.Left = r - bw;
      r -= bw + btn_horz_space_;
    }
  }
}

// The content is as wide as the client area, since the buttons wrap instead of running past the
// right edge.
int TMAdvFilterPanel::GetTotalWidth() { return ClientWidth(); }

int TMAdvFilterPanel::GetTotalHeight() { return std::max(NeedsHeightForFilterButtons(0), ClientHeight()); }

// With a positive count this is the height those rows would need, whatever the panel holds: two
// rows of 22 with spaces of 8 give 2 * 30 + 8 = 68. With 0 it is the height of the present layout,
// or of one row if there are no buttons. The last button is always in the lowest row, so its
// bottom is enough.
int TMAdvFilterPanel::NeedsHeightForFilterButtons(int rows) {
  if (rows > 0 || buttons_->Count() == 0) {
    int contentHeight, gap, margin;
    GetElementSpacing(contentHeight, gap, margin);
    const int rowHeight = contentHeight + 2 * gap + 2 * margin;
    return std::max(rows, 1) * (rowHeight + btn_vert_space_) + btn_vert_space_;
  }
  return buttons_->GetButtons(buttons_->Count() - 1)->BtnRect.Bottom + btn_vert_space_;
}

// Splits a button by moving a left edge d and a right edge e towards each other. For the button of
// 135 laid out above, starting at 0, the short cut is 3 to 23, the close part 116 to 132, the
// caption 24 to 74, and the value gets the rest, 75 to 115.
TMAdvFilterPanel::TBtnParts TMAdvFilterPanel::RecalculateBtnParts(TMFilterButton* b) {
  TBtnParts p;
  const TRect r = b->BtnRect;
  int contentHeight, gap, margin;
  GetElementSpacing(contentHeight, gap, margin);
  auto vert = [&](TRect& part, int h) {
    // Centres a part and keeps it inside the button: for 8 to 30 and a height of 13, the part runs
    // from 12 to 25.
    part.Top = std::max((r.Top + r.Bottom - h) / 2, r.Top);
    part.Bottom = std::min(part.Top + h, r.Bottom);
  };
  vert(p.Shortcut, shortcut_line_height_);
  vert(p.Picture, icon_height_);
  vert(p.Caption, caption_line_height_);
  vert(p.Text, text_line_height_);
  vert(p.Close, btn_close_size_);
  int d = std::min(r.Left + margin + gap, r.Right);
  int e = std::max(r.Right - margin - gap, r.Left);
  // A part that is absent keeps zero width at the current edge, which callers detect with
  // IsRectNull.
  p.Shortcut.Left = p.Shortcut.Right = d;
  if (b->ShortcutWidth > 0) {
    p.Shortcut.Right = d = std::min(d + b->ShortcutWidth, e);
    d = std::min(d + gap, e);
  }
  p.Picture.Left = p.Picture.Right = d;
  if (icon_width_ > 0 && icon_height_ > 0 && b->GetNamedPicture()) {
    p.Picture.Right = d = std::min(d + icon_width_, r.Right);
    d = std::min(d + gap, r.Right);
  }
  // Placed before the caption and the value, so in a button narrowed to the row width those two
  // give way and the close part stays reachable.
  p.Close.Left = p.Close.Right = e;
  if (btn_close_size_ > 0 && b->ShowCloseBtn()) {
    p.Close.Left = e = std::max(e - btn_close_size_, r.Left);
    e = std::max(e - gap, r.Left);
  }
  p.Caption.Left = p.Caption.Right = d;
  if (b->CaptionWidth > 0) {
    p.Caption.Right = d = std::min(d + b->CaptionWidth, e);
    d = std::min(d + gap, e);
  }
  p.Text.Left = d;
  p.Text.Right = e;
  return p;
}

// ---------------------------------------------------------------------------
// Hit tests

bool TMAdvFilterPanel::RectHit(int x, int y, const TRect& rect) {
  // The right and bottom edges are outside, so of two rectangles that share an edge only one is
  // hit.
  return rect.Left <= x && x < rect.Right && rect.Top <= y && y < rect.Bottom;
}

bool TMAdvFilterPanel::TestPanelHit(int x, int y) {
  if (Inactive() || !HandleAllocated()) return false;
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return false;
  // Being inside the client area is not enough: a child such as the editor, or another window, may
  // lie over the panel at this point.
  return FindVCLWindow(ClientToScreen(TPoint(x, y))) == this;
}

// Takes client coordinates and returns the button's index, or -1. An index can come with fbpNone,
// when the point lies between the parts, for example above the caption's line.
int TMAdvFilterPanel::TestBtnHit(int x, int y, TMFilterButtonPart& part, bool& partlyHidden) {
  part = fbpNone;
  partlyHidden = false;
  if (!TestPanelHit(x, y)) return -1;
  ClientPoint2TotalPoint(x, y);
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMFilterButton* b = buttons_->GetButtons(i);
    const TRect r = b->BtnRect;
    if (!RectHit(x, y, r)) continue;
    TRect cr = r;
    TotalRect2ClientRect(cr);
    const int ch = ClientHeight();
    // True if just one end sticks out of view, so that scrolling can help. With a client height of
    // 100, -10 to 12 and 90 to 112 count as hidden, but -10 to 110 does not, as it could never
    // fit. One pixel is tolerated.
    partlyHidden = (cr.Top < -1 && cr.Bottom < ch - 1) || (cr.Top > 1 && cr.Bottom > ch + 1);
    TBtnParts p = RecalculateBtnParts(b);
    // Stretches a part to within 2 pixels of the button's top and bottom, so a small picture or
    // cross is easier to hit.
    auto grow = [&](TRect& t) {
      if (t.Top > r.Top + 2) t.Top = r.Top + 2;
      if (t.Bottom < r.Bottom - 2) t.Bottom = r.Bottom - 2;
    };
    // From the left edge of the close part onwards a point belongs to it or to nothing: the outer
    // 2 pixels give -1, so a click on the rim does not fall through to another part.
    if (!IsRectNull(p.Close) && x >= p.Close.Left) {
      TRect t = p.Close;
      grow(t);
      if (t.Right < r.Right - 2) t.Right = r.Right - 2;
      if (!RectHit(x, y, t)) return -1;
      part = fbpClose;
    } else if (!IsRectNull(p.Shortcut) && x < p.Shortcut.Right) {
      TRect t = p.Shortcut;
      grow(t);
      if (t.Left > r.Left + 2) t.Left = r.Left + 2;
      if (!RectHit(x, y, t)) return -1;
      part = fbpShortcut;
    } else if (!IsRectNull(p.Picture) && x < p.Picture.Right) {
      TRect t = p.Picture;
      grow(t);
      if (t.Left > r.Left + 2) t.Left = r.Left + 2;
      if (!RectHit(x, y, t)) return -1;
      part = fbpPicture;
    } else if (RectHit(x, y, p.Shortcut)) {
      part = fbpShortcut;
    } else if (RectHit(x, y, p.Text)) {
      part = fbpText;
    } else if (RectHit(x, y, p.Caption)) {
      part = fbpCaption;
    } else {
      part = fbpNone;
    }
    return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Painting

void TMAdvFilterPanel::AdjustButtonColors(TColor& frame, TColor& face, TColor& closeFace, TColor& closeCross,
                                          bool highlighted, bool closeHighlighted, bool pressed, bool closePressed,
                                          bool accented) const {
  const TColor F = accented ? accented_color_ : button_color_;
  auto S = [this](TColor c, int p) { return VexShiftColor(c, focus_color_, p, 0); };
  // Pressed wins over highlighted. When the close part is the target, only its own colours change
  // and the rest of the button keeps its resting look; otherwise frame and face are shifted, more
  // strongly for pressed than for highlighted.
  if (pressed && closePressed) {
    frame = frame_color_, face = F, closeFace = S(F, 20), closeCross = hot_close_color_;
  } else if (pressed) {
    frame = S(frame_color_, 50), face = S(F, 20), closeFace = S(F, 20), closeCross = frame_color_;
  } else if (highlighted && closeHighlighted) {
    frame = frame_color_, face = F, closeFace = S(F, 10), closeCross = hot_close_color_;
  } else if (highlighted) {
    frame = S(frame_color_, 50), face = S(F, 10), closeFace = S(F, 10), closeCross = frame_color_;
  } else {
    frame = frame_color_, face = F, closeFace = F, closeCross = frame_color_;
  }
}

void TMAdvFilterPanel::Paint() {
  TMAutoScrollingControl::Paint();
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  const TRect clip = c->ClipRect();
  c->FillRect(clip);
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMFilterButton* b = buttons_->GetButtons(i);
    TRect r = b->BtnRect;
    TotalRect2ClientRect(r);
    if (IsRectNull(r)) continue;
    // Buttons outside the clip are skipped before their parts are worked out.
    if (!(r.Right >= clip.Left && r.Left < clip.Right && r.Bottom >= clip.Top && r.Top < clip.Bottom)) continue;
    TBtnParts p = RecalculateBtnParts(b);
    // The parts are computed in content coordinates and shifted only here, with the same
    // conversion as the button itself.
    for (TRect* t : {&p.Shortcut, &p.Picture, &p.Caption, &p.Text, &p.Close}) TotalRect2ClientRect(*t);
    const bool highlighted = i == highlighted_;
    const bool pressed = i == pressed_;
    TColor frame, face, closeFace, closeCross;
    AdjustButtonColors(frame, face, closeFace, closeCross, highlighted, highlighted && highlighted_close_, pressed,
                       pressed && pressed_close_, b->Accented());
    TMokComboBox::PaintFunctionBtn(c, r, fbsNothing, Color(), frame, face, clNone, rounded_edges_, true, true, true,
                                   true);
    auto text = [&](const TRect& part, const AnsiString& s, TFont* font) {
      if (IsRectNull(part) || s.empty()) return;
      c->SetFont(font);
      // TextRect fills its background with the brush, so the brush needs the face colour, or each
      // text would stand on a patch of the panel's colour.
      c->Brush()->SetColor(face);
      c->TextRect(part, part.Left, part.Top, s);
      c->Brush()->SetColor(Color());
    };
    text(p.Shortcut, b->ShortcutText(), shortcut_font_.get());
    if (!IsRectNull(p.Picture)) {
      if (TMNamedPicture* pic = b->GetNamedPicture()) {
        // A dimmed picture shows its normal form while its button is highlighted or pressed.
        const bool dimmed = b->DimmPicture() && !highlighted && !pressed;
        if (TBitmap* bmp = pic->GetBmpRes(dimmed ? 1 : 0, face, p.Picture.Width(), p.Picture.Height()))
          c->CopyRect(p.Picture, bmp->Canvas(), TRect(0, 0, p.Picture.Width(), p.Picture.Height()));
      }
    }
    text(p.Caption, b->Caption(), caption_font_.get());
    text(p.Text, b->Text(), Font());
    if (!IsRectNull(p.Close))
      TMokComboBox::PaintFunctionBtn(c, p.Close, fbsXCross, face, closeFace, closeFace, closeCross, 1, true, true,
                                     true, true);
  }
}

// ---------------------------------------------------------------------------
// Mouse

void TMAdvFilterPanel::InvalidateBtn(int index) {
  // Index -1 is accepted and ignored, so SetHighlightedBtn can pass its old and new index
  // unchecked.
  if (!HandleAllocated() || Inactive() || index < 0 || index >= buttons_->Count()) return;
  TRect r = buttons_->GetButtons(index)->BtnRect;
  r = TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
  InvalidateTotalRect(r);
}

void TMAdvFilterPanel::ScrollBtnInView(int index) {
  if (!HandleAllocated() || Inactive() || index < 0 || index >= buttons_->Count()) return;
  ScrollInView(buttons_->GetButtons(index)->BtnRect);
}

void TMAdvFilterPanel::SetHighlightedBtn(int index, bool closePart) {
  if (index < 0 || index >= buttons_->Count()) {
    index = -1;
    closePart = false;
  }
  // Mouse moves inside the same part change nothing, so they cause no repaint and leave a hint on
  // display alone.
  const bool changed = index != highlighted_ || closePart != highlighted_close_;
  if (changed) {
    const int old = highlighted_;
    highlighted_ = index;
    highlighted_close_ = closePart;
    // Both fields are already new at this point, so the old button is repainted at rest and the
    // new one lit.
    InvalidateBtn(old);
    InvalidateBtn(index);
  }
  if (highlighted_ >= 0 && changed) {
    // The close part has a hint of its own, so moving between it and the rest of one button swaps
    // the hint. CancelHint takes down the one on display.
    SetHint(highlighted_close_ ? close_filter_hint_ : buttons_->GetButtons(highlighted_)->Hint());
    if (Application) Application->CancelHint();
  } else if (highlighted_ < 0 && !Hint().empty()) {
    SetHint(AnsiString());
    if (Application) Application->CancelHint();
  }
}

bool TMAdvFilterPanel::WheelFilterInstalled() const { return HasApplicationMessageFilter(this); }

void TMAdvFilterPanel::BeginBetterMouseCapture() {
  // With the capture, moves keep arriving after the pointer has left, which is how MouseMove
  // notices it and clears the highlight.
  if (!MouseCapture()) SetMouseCapture(true);
  // The wheel goes to the window with the focus; while the pointer rests
  // here a filter sends it to the panel instead. A filter of the panel's
  // own leaves Application->OnMessage to the application.
  if (Application && smart_mouse_wheel_ && CanWheelUpOrDown() && !WheelFilterInstalled())
    AddApplicationMessageFilter(this, Bind(this, &TMAdvFilterPanel::MyOnMessage));
}

void TMAdvFilterPanel::MyOnMessage(TMsg& message, bool& handled) {
  if (message.message != WM_MOUSEWHEEL || !HandleAllocated()) return;
  // SendMessage calls the window procedure directly and does not pass through the message queue,
  // so the filter does not see its own message again. Marking the original as handled keeps the
  // focused control from scrolling too.
  SendMessage(Handle(), WM_MOUSEWHEEL, message.wParam, message.lParam);
  handled = true;
}

void TMAdvFilterPanel::EndBetterMouseCapture(bool captureAlreadyLost) {
  RemoveApplicationMessageFilters(this);
  // Releasing the capture sends WM_CAPTURECHANGED, which enters this method again with
  // captureAlreadyLost set; that call skips this line, so the nesting ends there.
  if (!captureAlreadyLost && HandleAllocated() && MouseCapture()) SetMouseCapture(false);
  if (!destroying_) SetHighlightedBtn(-1, false);
}

void TMAdvFilterPanel::WndProc(TMessage& message) {
  if (message.Msg == WM_CAPTURECHANGED) EndBetterMouseCapture(true);
  TMAutoScrollingControl::WndProc(message);
}

void TMAdvFilterPanel::WMMAdvFilterPanelGetDlgCode(TWMGetDlgCode& message) {
  TMAutoScrollingControl::Dispatch(message.Raw);
  // Added to the base class's answer, so arrow keys come to the control instead of moving the
  // focus in a dialog.
  message.Result |= DLGC_WANTARROWS;
}

void TMAdvFilterPanel::MouseMove(TShiftState shift, int x, int y) {
  TMAutoScrollingControl::MouseMove(shift, x, y);
  if (TestPanelHit(x, y)) {
    BeginBetterMouseCapture();
    TMFilterButtonPart part;
    bool hidden;
    int i = TestBtnHit(x, y, part, hidden);
    if (i < 0) {
      anchor_x_ = anchor_y_ = -1;
    } else {
      // The first point on a button becomes the anchor, and the button lights up only once the
      // pointer is away from it. A step of (1, 1) gives 2 and is still too near; (2, 0) gives 4
      // and is enough. A resting pointer thus lights nothing when buttons move beneath it.
      if (anchor_x_ < 0 || anchor_y_ < 0) {
        anchor_x_ = x;
        anchor_y_ = y;
      }
      const int dx = anchor_x_ - x, dy = anchor_y_ - y;
      if (dx * dx + dy * dy <= 2) i = -1;
    }
    SetHighlightedBtn(i, part == fbpClose);
  } else {
    EndBetterMouseCapture(false);
    anchor_x_ = anchor_y_ = -1;
    if (!Inactive() && HandleAllocated()) SetHighlightedBtn(-1, false);
  }
}

void TMAdvFilterPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TMAutoScrollingControl::MouseDown(button, shift, x, y);
  SetHighlightedBtn(-1, false);
  if (Inactive() || !HandleAllocated()) {
    EndBetterMouseCapture(false);
    return;
  }
  if (button != mbLeft && button != mbRight) return;
  if (!TestPanelHit(x, y)) {
    EndBetterMouseCapture(false);
    return;
  }
  TMFilterButtonPart part;
  bool hidden;
  const int i = TestBtnHit(x, y, part, hidden);
  TMFilterButton* b = i >= 0 ? buttons_->GetButtons(i) : nullptr;
  if (button == mbRight) {
    // Released before the event, because the handler may open a menu, which needs the mouse for
    // itself. The button passed is null if the click hit none.
    EndBetterMouseCapture(false);
    if (OnFilterPanelMenuPopup) OnFilterPanelMenuPopup(this, b, x, y);
    else MouseMove(shift, x, y);
    return;
  }
  if (!b) return;
  // The first click on a partly hidden button only brings it into view, whichever part was hit; a
  // second click acts on it.
  if (hidden) {
    ScrollBtnInView(i);
    return;
  }
  EndBetterMouseCapture(false);
  // Tested before Editable, so an editable button can be closed too. The flash and the change of
  // editing come before the event, as the handler may alter the buttons.
  if (part == fbpClose) {
    EmulateBtnClick(i, true, true);
    SetFilterEdit(-1, false, false);
    if (OnFilterButtonClose) OnFilterButtonClose(this, b);
  } else if (b->Editable()) {
    // An editable button goes straight to editing, with no flash and no OnFilterButtonClick.
    SetFilterEdit(i, false, false);
  } else {
    EmulateBtnClick(i, false, true);
    SetFilterEdit(-1, false, false);
    if (OnFilterButtonClick) OnFilterButtonClick(this, b);
  }
}

// Shows the press only; the events are fired by the caller. The calling thread is blocked for the
// 100 milliseconds of the flash.
void TMAdvFilterPanel::EmulateBtnClick(int index, bool closePart, bool repaintAfter) {
  if (Inactive() || !HandleAllocated() || index < 0 || index >= buttons_->Count()) return;
  pressed_ = index;
  pressed_close_ = closePart;
  try {
    InvalidateBtn(index);
    // Paints at once, because no paint message is handled during the sleep.
    Update();
    Sleep(100);
  } catch (...) {
    // Without this a failed repaint would leave the button drawn as pressed.
    pressed_ = -1;
    pressed_close_ = false;
    throw;
  }
  pressed_ = -1;
  pressed_close_ = false;
  InvalidateBtn(index);
  if (repaintAfter) Update();
}

void RegisterFilterPanelClasses() { RegisterClasses<TMAdvFilterPanel, TMFilterButton>(); }
