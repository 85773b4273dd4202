/*
 * Holds the panel's set-up, teardown, properties and measuring, while mouse handling and drawing
 * are only called from here. Property setters and font changes funnel into CalcAutoRange, which
 * drops any press, drag and hot item, measures the fonts, places the items and repaints; changes
 * that leave the placement alone only repaint. The measured text heights, layout width and
 * underline rows are shared fields that the sizing and part methods read, so
 * ComputeTextAccelParams has to run before them. For painting, PrepareForButtonPainting turns one
 * item's rectangle and title into positions for its symbol, icon, text lines and underline.
 */
#include "lib/bars/tool_panel.h"

#include <algorithm>

#include "lib/foundation/tx_tools.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/string_list.h"

TMToolPanel::TMToolPanel(TComponent* owner) : TMAutoScrollingControl(owner) {
  buttons_ = std::make_unique<TMToolPanelButtons>(this);
  backgroundPicture_ = std::make_unique<TPicture>();
  backgroundPicture_->OnChange = [this](TObject* sender) { BackgroundPictureChanged(sender); };
  sectionFont_ = std::make_unique<TFont>();
  // Copied before OnChange is set, so taking over the panel's font does not start a layout from
  // inside the constructor.
  sectionFont_->Assign(Font());
  sectionFont_->OnChange = [this](TObject* sender) { SectionFontChange(sender); };
  sectionFontProps_ = std::make_unique<TFontProperties>(sectionFont_.get());
  SetBounds(Left(), Top(), 96, 96);
  SetHint("");
  // The panel takes and releases the mouse capture itself, after every
  // change of the press, hot and drag states.
  SetControlStyle(ControlStyle() >> csCaptureMouse);
}

TMToolPanel::~TMToolPanel() {
  *gone_ = true;
  // From here on CalcAutoRange and InvalidateButton return at once, so events fired while the
  // parts are taken down cannot lay out or repaint a half-destroyed panel.
  destroying_ = true;
  StopAutoScroll();
  if (MouseCapture()) SetMouseCapture(false);
  Destroying();
  // The list may outlive the panel and must not notify it afterwards.
  if (pictureList_) pictureList_->RemoveFreeNotification(this);
  pictureList_ = nullptr;
  backgroundBmp_.reset();
  // Both handlers capture this and lead to layout or painting, so they are cut before the font and
  // picture go.
  sectionFont_->OnChange = nullptr;
  backgroundPicture_->OnChange = nullptr;
  sectionFontProps_.reset();
  sectionFont_.reset();
  backgroundPicture_.reset();
  // Every item tells the host it goes.
  buttons_->Clear();
  // Cleared first and released second: while the items go, buttons_ still points at a live
  // collection that host code can reach.
  buttons_.reset();
}

// Each Default repeats the initial value of its member. Form streams leave out values equal to the
// default, so a changed initial value needs the same change here, or stored forms load
// differently.
void TMToolPanel::Published(TPublisher<TMToolPanel>& p) {
  p.Collection("Buttons", &TMToolPanel::Buttons);
  p.Object("BackgroundPicture", &TMToolPanel::BackgroundPicture);
  p.Object("SectionFont", &TMToolPanel::SectionFontProperties);
  p.Integer("BtnWidth", &TMToolPanel::BtnWidth, &TMToolPanel::SetBtnWidth).Default(64);
  p.Integer("BtnHeight", &TMToolPanel::BtnHeight, &TMToolPanel::SetBtnHeight).Default(64);
  p.Integer("SectionHeight", &TMToolPanel::SectionHeight, &TMToolPanel::SetSectionHeight).Default(32);
  p.Integer("IconTitleSpacing", &TMToolPanel::IconTitleSpacing, &TMToolPanel::SetIconTitleSpacing).Default(3);
  p.Integer("IconWidth", &TMToolPanel::IconWidth, &TMToolPanel::SetIconWidth).Default(32);
  p.Integer("IconHeight", &TMToolPanel::IconHeight, &TMToolPanel::SetIconHeight).Default(32);
  p.Integer("BtnHorzSpace", &TMToolPanel::BtnHorzSpace, &TMToolPanel::SetBtnHorzSpace).Default(8);
  p.Integer("BtnVertSpace", &TMToolPanel::BtnVertSpace, &TMToolPanel::SetBtnVertSpace).Default(8);
  p.Integer("LinesOfText", &TMToolPanel::LinesOfText, &TMToolPanel::SetLinesOfText).Default(1);
  p.Boolean("ShowAmps", &TMToolPanel::ShowAmps, &TMToolPanel::SetShowAmps).Default(0);
  p.Component<TMPicList>("PictureList", &TMToolPanel::PictureList, &TMToolPanel::SetPictureList);
  p.Color("BgStdColor", &TMToolPanel::BgStdColor, &TMToolPanel::SetBgStdColor).Default(0xD0D0D0);
  // TColor keeps blue in the high byte: 0xFFEFDF is red DF, green EF, blue FF, a pale blue.
  p.Color("BgSelColor", &TMToolPanel::BgSelColor, &TMToolPanel::SetBgSelColor).Default(0xFFEFDF);
  p.Color("BgDropColor", &TMToolPanel::BgDropColor, &TMToolPanel::SetBgDropColor).Default(0xE0F0D0);
  p.Color("BgNoDropColor", &TMToolPanel::BgNoDropColor, &TMToolPanel::SetBgNoDropColor).Default(0xE0D0F0);
  p.Color("BgDropTargetColor", &TMToolPanel::BgDropTargetColor, &TMToolPanel::SetBgDropTargetColor)
      .Default(0xD7E7C7);
  p.Boolean("EnableBtnPlacement", &TMToolPanel::EnableBtnPlacement, &TMToolPanel::SetEnableBtnPlacement)
      .Default(1);
  p.Integer("SelBtn", &TMToolPanel::SelBtn, &TMToolPanel::SetSelBtn).Default(-1);
  p.Event("OnDrawLogo", &TMToolPanel::OnDrawLogo);
  p.Event("OnCanMoveButton", &TMToolPanel::OnCanMoveButton);
  p.Event("OnButtonMoved", &TMToolPanel::OnButtonMoved);
  p.Event("OnCanBeginDrag", &TMToolPanel::OnCanBeginDrag);
  p.Event("OnSectionExpandOrCollapse", &TMToolPanel::OnSectionExpandOrCollapse);
  p.Event("OnButtonDelete", &TMToolPanel::OnButtonDelete);
  p.Event("OnButtonAction", &TMToolPanel::OnButtonAction);
  p.Event("OnPanelClick", &TMToolPanel::OnPanelClick);
}

// ---------------------------------------------------------------------------
// Properties.

void TMToolPanel::SetButtons(TMToolPanelButtons* value) {
  if (value) buttons_->Assign(value);
}

// Null is passed on to Assign here, unlike in SetButtons and SetSectionFont, which ignore it. The
// cached background is dropped through the picture's OnChange.
void TMToolPanel::SetBackgroundPicture(TPicture* value) { backgroundPicture_->Assign(value); }

void TMToolPanel::SetSectionFont(TFont* value) {
  if (value) sectionFont_->Assign(value);
}

void TMToolPanel::CreateWnd() {
  TMAutoScrollingControl::CreateWnd();
  // Without a window CalcAutoRange stops before measuring, so this call catches up on every
  // property set earlier.
  CalcAutoRange();
}

// For sizes that move items. An unchanged value must return early, because CalcAutoRange would
// cancel a running drag or press. Callers clamp first: setting 5 on a width already at 10 compares
// 10 with 10 and does nothing.
void TMToolPanel::SetRelayoutInt(int& field, int value) {
  if (value == field) return;
  field = value;
  CalcAutoRange();
}

// For values that only rearrange the inside of a button; the items keep their places, so a drag or
// press goes on.
void TMToolPanel::SetRepaintInt(int& field, int value) {
  if (value == field) return;
  field = value;
  if (HandleAllocated()) Invalidate();
}

// The minimum of 10 leaves 4 pixels inside the 6 that GetNonsectionButtonParts keeps free, which
// is also the smallest icon size.
void TMToolPanel::SetBtnWidth(int value) { SetRelayoutInt(btnWidth_, std::clamp(value, 10, 1000)); }
void TMToolPanel::SetBtnHeight(int value) { SetRelayoutInt(btnHeight_, std::clamp(value, 10, 1000)); }
void TMToolPanel::SetSectionHeight(int value) { SetRelayoutInt(sectionHeight_, std::clamp(value, 10, 1000)); }
void TMToolPanel::SetBtnHorzSpace(int value) { SetRelayoutInt(btnHorzSpace_, std::max(1, value)); }
void TMToolPanel::SetBtnVertSpace(int value) { SetRelayoutInt(btnVertSpace_, std::max(1, value)); }
void TMToolPanel::SetIconTitleSpacing(int value) { SetRepaintInt(iconTitleSpacing_, std::clamp(value, 0, 100)); }
void TMToolPanel::SetIconWidth(int value) { SetRepaintInt(iconWidth_, std::clamp(value, 4, 1000)); }
void TMToolPanel::SetIconHeight(int value) { SetRepaintInt(iconHeight_, std::clamp(value, 4, 1000)); }
void TMToolPanel::SetLinesOfText(int value) { SetRepaintInt(linesOfText_, std::clamp(value, 0, 10)); }

void TMToolPanel::SetShowAmps(bool value) {
  if (value == showAmps_) return;
  showAmps_ = value;
  // A full layout and not just a repaint, since the underline rows are measured only while
  // showAmps_ is on.
  CalcAutoRange();
}

void TMToolPanel::SetPictureList(TMPicList* value) {
  if (pictureList_ != value) {
    if (pictureList_) pictureList_->RemoveFreeNotification(this);
    pictureList_ = value;
    if (pictureList_) pictureList_->FreeNotification(this);
  }
  // Outside the test on purpose of effect: assigning the same list again still repaints.
  if (HandleAllocated()) Invalidate();
}

void TMToolPanel::Notification(TComponent* component, TOperation operation) {
  TMAutoScrollingControl::Notification(component, operation);
  // A freed picture list is never drawn from.
  if (operation == TOperation::opRemove && component == pictureList_) {
    pictureList_ = nullptr;
    if (HandleAllocated()) Invalidate();
  }
}

void TMToolPanel::SetBgStdColor(TColor value) {
  if (value == bgStdColor_) return;
  bgStdColor_ = value;
  Invalidate();
}

void TMToolPanel::SetBgSelColor(TColor value) {
  if (value == bgSelColor_) return;
  bgSelColor_ = value;
  Invalidate();
}

void TMToolPanel::BackgroundPictureChanged(TObject*) {
  // The cache was built with the old picture, so it goes before the repaint is requested.
  DestroyBackgroundBmp();
  Invalidate();
}

// The section text height is measured from this font, so a repaint alone would centre titles by
// the old height.
void TMToolPanel::SectionFontChange(TObject*) { CalcAutoRange(); }

// ---------------------------------------------------------------------------
// Layout.

void TMToolPanel::InvalidateButton(int index) {
  if (destroying_ || !buttons_ || index < 0 || index >= buttons_->Count()) return;
  TRect r;
  if (!buttons_->GetButtons(index)->GetTotalRect(r)) return;
  // The rectangle grows by one pixel on each side: 8 to 72 becomes 7 to 73.
  InvalidateTotalRect(TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1));
}

// n buttons need n widths but only n - 1 gaps, hence the extra gap in the dividend. With a client
// width of 300 and the default sizes, layoutWidth_ is 284 and 292 / 72 gives 4 columns, which take
// 280 pixels. A panel too narrow for one button still gets one column.
int TMToolPanel::MaxButtonsInRow() const {
  return std::max(1, std::max(0, layoutWidth_ + btnHorzSpace_) / std::max(1, btnWidth_ + btnHorzSpace_));
}

int TMToolPanel::GetTotalWidth() {
  if (!buttons_ || buttons_->Count() == 0) return 0;
  // The width of a full row with a gap on both sides, even when fewer buttons exist: 4 columns
  // give 8 + 4 * 72 = 296.
  return btnHorzSpace_ + MaxButtonsInRow() * (btnWidth_ + btnHorzSpace_);
}

// Only the last item is looked at, so its SectionsAbove, RowsAbove and HiddenByCollapse must be up
// to date from the placement. With default sizes, one section and one row above it, a visible last
// button starts at 8 + 40 + 72 = 120 and the total is 192. Hidden by a collapsed section it adds
// nothing.
int TMToolPanel::GetTotalHeight() {
  if (!buttons_ || buttons_->Count() == 0) return 0;
  TMToolPanelButton* last = buttons_->GetButtons(buttons_->Count() - 1);
  const int t = btnVertSpace_ + last->SectionsAbove * (sectionHeight_ + btnVertSpace_) +
                last->RowsAbove * (btnHeight_ + btnVertSpace_);
  if (last->IsSection()) return t + sectionHeight_ + btnVertSpace_;
  if (last->HiddenByCollapse) return t;
  return t + btnHeight_ + btnVertSpace_;
}

void TMToolPanel::CalcAutoRange() {
  if (destroying_ || !buttons_) return;
  // Press, drag and hot state refer to the old placement, so they end before it changes, and even
  // when there is no window yet.
  EndSelBtnClicked();
  EndDragMode(-1, -1);
  SetHotBtnIdx(-1);
  if (!HandleAllocated() || ComponentState().Contains(csDestroying)) return;
  // The order matters: this sets layoutWidth_, which MaxButtonsInRow reads for the placement, and
  // the placement sets the counts GetTotalHeight reads.
  ComputeTextAccelParams();
  buttons_->ComputeButtonPlacement(MaxButtonsInRow());
  TMAutoScrollingControl::CalcAutoRange();
  Invalidate();
}

// Draws a black "_" on white and scans one column downwards: the first row that is not white is
// the top, the next white one the exclusive bottom. Ink in rows 13 and 14 gives 13 and 15.
// Smoothed grey pixels count as ink.
void TMToolPanel::ComputeUnderlineRows(TFont* font, int width, int textHeight, int& top, int& bottom) {
  top = bottom = -1;
  // Twice the text height, so an underscore low in the line still has white rows below it.
  TBitmap bmp(std::max(2, width), std::max(1, 2 * textHeight));
  bmp.SetPixelFormat(pf24bit);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
  c->Font()->Assign(font);
  c->Font()->SetColor(clBlack);
  c->TextOut(0, 0, "_");
  const int x = bmp.Width() / 2;
  for (int y = 0; y < bmp.Height(); ++y) {
    const bool white = (c->GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    if (!white && top < 0) {
      top = y;
    } else if (white && top >= 0) {
      bottom = y;
      break;
    }
  }
  // Reached with bottom still -1 when the ink runs to the last row; one row is then assumed.
  if (top >= 0 && bottom < top + 1) bottom = top + 1;
}

void TMToolPanel::ComputeTextAccelParams() {
  // Usable values come first, because the method may return before measuring: one column, heights
  // of 1 and no underline.
  layoutWidth_ = btnWidth_;
  sectionTextHeight_ = buttonTextHeight_ = lineStep_ = 1;
  underlineTop_ = underlineBottom_ = -1;
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading))
    return;
  // Leaves a gap at both edges, but is never narrower than one button.
  layoutWidth_ = std::max(btnWidth_, ClientWidth() - 2 * btnHorzSpace_);
  TCanvas* c = Canvas();
  c->Font()->Assign(sectionFont_.get());
  sectionTextHeight_ = std::max(1, c->TextHeight("Wg_"));
  // The panel font goes in second and stays: the width of "_" below is measured with it.
  c->Font()->Assign(Font());
  buttonTextHeight_ = std::max(1, c->TextHeight("Wg_"));
  lineStep_ = std::max(0, buttonTextHeight_);
  if (!showAmps_) return;
  ComputeUnderlineRows(Font(), std::max(2, c->TextWidth("_")), buttonTextHeight_, underlineTop_, underlineBottom_);
}

// ---------------------------------------------------------------------------
// The parts of an item.

void TMToolPanel::GetNonsectionButtonParts(TCanvas* canvas, TRect& iconRect, TPoint& iconPos, TRect& textRect,
                                           TStrings* lines, TVexListOfIntegers* xs, TVexListOfIntegers* ys,
                                           TRect& underlineRect, const AnsiString& title) {
  // All results are relative to the button's corner. The text gets its height first and the icon
  // what is left. With default sizes and a text height of 13, the text area is 58 wide and the
  // icon keeps its 32 rows: it spans 8 to 40, and the text 43 to 56.
  const int bw = btnWidth_, bh = btnHeight_, iw0 = iconWidth_, ih0 = iconHeight_, s = iconTitleSpacing_;
  const int l = linesOfText_, th = buttonTextHeight_, step = lineStep_;
  const int tw = std::max(0, bw - 6);
  int txh = (l <= 0 || tw <= 0) ? 0 : th + (l - 1) * step;
  txh = std::max(0, std::min(txh, bh - 6));
  const int iw = std::max(0, std::min(iw0, bw - 6));
  int ih = iw > 0 ? ih0 : 0;
  // A low button shrinks the icon's area, not the text: at height 40 with 13 rows of text, 40 - 13
  // - 3 - 6 leaves 18.
  ih = txh > 0 ? std::min(ih, bh - txh - s - 6) : std::min(ih, bh - 6);
  ih = std::max(0, ih);
  iconRect.Left = (bw - iw) / 2;
  iconRect.Right = iconRect.Left + iw;
  iconRect.Top = (bh - ih - s - txh) / 2;
  iconRect.Bottom = iconRect.Top + ih;
  textRect.Left = (bw - tw) / 2;
  textRect.Right = textRect.Left + tw;
  textRect.Top = iconRect.Bottom + s;
  textRect.Bottom = textRect.Top + txh;
  // Centres the full-size picture on an area that may be smaller, so the position can lie outside
  // it: for rows 3 to 21 and a 32-pixel icon, y is -4.
  iconPos.x = (iconRect.Left + iconRect.Right - iw0) / 2;
  iconPos.y = (iconRect.Top + iconRect.Bottom - ih0) / 2;
  lines->Clear();
  xs->Clear();
  ys->Clear();
  underlineRect = TRect(0, 0, 0, 0);

  int n = 0, maxw = 0, uh = 0;
  TVexListOfIntegers widths(16), access(4);
  if (HandleAllocated() && tw > 0 && txh > 0 && l > 0 && !title.empty()) {
    // The canvas must already hold the font the title is drawn in, as the line breaks depend on
    // its widths. Lines beyond linesOfText_ are not used.
    n = std::min(TxTools(title).AutoBreakEx(canvas, tw, 4, lines, &widths, &access, showAmps_, l), l);
    for (int i = 0; i < n; ++i) maxw = std::max(maxw, i < widths.GetCount() ? widths.GetValues(i) : 0);
    uh = (n <= 0 || maxw <= 0) ? 0 : th + (n - 1) * step;
  }
  // Shrinks the area to the text actually there, around the same centre: a widest line of 40 turns
  // 3 to 61 into 12 to 52. Without a title it ends up empty.
  if (maxw < textRect.Width()) {
    textRect.Left = (textRect.Left + textRect.Right - maxw) / 2;
    textRect.Right = textRect.Left + maxw;
  }
  if (uh < textRect.Height()) {
    textRect.Top = (textRect.Top + textRect.Bottom - uh) / 2;
    textRect.Bottom = textRect.Top + uh;
  }
  // When the lines are taller than the area, they start at its top, so the first line stays
  // visible and the last ones run out below.
  int y = std::max(textRect.Top, (textRect.Top + textRect.Bottom - uh) / 2);
  for (int i = 0; i < n; ++i) {
    const int w = i < widths.GetCount() ? widths.GetValues(i) : 0;
    const int x = std::max(textRect.Left, (textRect.Left + textRect.Right - w) / 2);
    xs->Add(x);
    ys->Add(y);
    // Entry 0 of access is the line with the accelerator, entries 1 and 2 are the left and right
    // of its character within that line. Fewer than three entries mean there is nothing to
    // underline.
    if (showAmps_ && underlineTop_ >= 0 && underlineTop_ < underlineBottom_ && access.GetCount() > 2 &&
        access.GetValues(0) == i) {
      TRect u(x + access.GetValues(1), y + underlineTop_, x + access.GetValues(2), y + underlineBottom_);
      u.Left = std::max(u.Left, textRect.Left);
      u.Top = std::max(u.Top, textRect.Top);
      u.Right = std::min(u.Right, textRect.Right);
      u.Bottom = std::min(u.Bottom, textRect.Bottom);
      underlineRect = u;
    }
    y += step;
  }
}

void TMToolPanel::GetSectionSymbolPart(TRect& rect) const {
  // The default height of 32 gives a 16-pixel square from 8 to 24; low headers keep at least 6.
  const int size = std::max(6, sectionHeight_ - 16);
  rect.Left = 8;
  rect.Right = 8 + size;
  rect.Top = (sectionHeight_ - size) / 2;
  rect.Bottom = rect.Top + size;
}

// Expects the section font on the canvas. The text top is centred by the measured height and not
// limited, while the rectangle is cut to the header less 3 pixels: with a height of 32 and text of
// 13, both start at 9; with a height of 10 the text starts at -1 but the rectangle at 3.
void TMToolPanel::GetSectionTitlePart(TCanvas* canvas, TRect& rect, int& textTop, const AnsiString& title) const {
  TRect symbol;
  GetSectionSymbolPart(symbol);
  const int width = title.empty() ? 0 : canvas->TextWidth(title);
  rect.Left = symbol.Right + 8;
  rect.Right = std::max(rect.Left, std::min(rect.Left + width, layoutWidth_ - 3));
  rect.Top = 3;
  rect.Bottom = std::max(rect.Top, sectionHeight_ - 3);
  textTop = (rect.Top + rect.Bottom - sectionTextHeight_) / 2;
  rect.Top = std::max(rect.Top, textTop);
  rect.Bottom = std::min(rect.Bottom, textTop + sectionTextHeight_);
}

void TMToolPanel::PrepareForButtonPainting(TCanvas* canvas, TRect& symbolRect, TRect& iconRect, TPoint& iconPos,
                                           TRect& textRect, TStrings* lines, TVexListOfIntegers* xs,
                                           TVexListOfIntegers* ys, TRect& underlineRect, const TRect& itemRect,
                                           bool isSection, const AnsiString& title, bool enabled) {
  // Everything is reset first, since a section sets no icon or underline and an untitled one no
  // text either.
  SetRectNull(symbolRect);
  SetRectNull(iconRect);
  SetRectNull(textRect);
  SetRectNull(underlineRect);
  iconPos = TPoint(0, 0);
  lines->Clear();
  xs->Clear();
  ys->Clear();
  const int dx = itemRect.Left, dy = itemRect.Top;
  if (isSection) {
    // Set before the title is measured, for its width depends on it.
    canvas->Font()->Assign(sectionFont_.get());
    GetSectionSymbolPart(symbolRect);
    MoveRectByDist(symbolRect, dx, dy);
    if (!title.empty()) {
      int textTop = 0;
      GetSectionTitlePart(canvas, textRect, textTop, title);
      MoveRectByDist(textRect, dx, dy);
      // A section title is one unbroken line.
      lines->Add(AnsiToWide(title));
      xs->Add(textRect.Left);
      ys->Add(dy + textTop);
    }
    return;
  }
  canvas->Font()->Assign(Font());
  // Must follow Assign, which would overwrite the colour.
  if (!enabled) canvas->Font()->SetColor(clGrayText);
  GetNonsectionButtonParts(canvas, iconRect, iconPos, textRect, lines, xs, ys, underlineRect, title);
  MoveRectByDist(iconRect, dx, dy);
  iconPos.x += dx;
  iconPos.y += dy;
  MoveRectByDist(textRect, dx, dy);
  MoveRectByDist(underlineRect, dx, dy);
  // The line positions are still relative to the button; they are shifted into temporary lists and
  // written back, so the caller gets them in the same coordinates as itemRect.
  TVexListOfIntegers px(16), py(16);
  for (int i = 0; i < xs->GetCount(); ++i) px.Add(xs->GetValues(i) + dx);
  for (int i = 0; i < ys->GetCount(); ++i) py.Add(ys->GetValues(i) + dy);
  xs->Clear();
  ys->Clear();
  for (int i = 0; i < px.GetCount(); ++i) xs->Add(px.GetValues(i));
  for (int i = 0; i < py.GetCount(); ++i) ys->Add(py.GetValues(i));
}

void RegisterToolPanelClasses() { RegisterClasses<TMToolPanel, TMToolPanelButton>(); }
