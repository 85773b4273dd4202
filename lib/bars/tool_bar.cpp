/*
 * Lays out a row of icon buttons and separators, and turns mouse moves, presses and timer ticks
 * into hover state, scrolling, clicks and drag events. Setters that affect widths or placement go
 * through RebuildButtons, which drops any press in progress and computes positions again. The
 * mouse handlers share hotIndex_, pressed_, inside_ and the mouse capture: MouseDown starts a
 * press, MouseMove follows it, and MouseUp ends it and may call DoClickButton. Button positions
 * are stored unscrolled, so painting areas and hit tests subtract scrollOffset_. Event handlers
 * may delete the bar, which destroyedFlag_ reports to the click code still running.
 */
#include "lib/bars/tool_bar.h"

#include <algorithm>

#include "lib/bars/tool_panel.h"
#include "platform/gui/application.h"
#include "platform/gui/gdi.h"

namespace {

bool HasModifier(TShiftState shift) {
  return shift.Contains(ssShift) || shift.Contains(ssAlt) || shift.Contains(ssCtrl);
}

void CancelHint() {
  if (Application) Application->CancelHint();
}

}  // namespace

TMToolBar::TMToolBar(TComponent* owner) : TAutoSizeControl(owner) {
  // The 1x1 bitmap just lends its canvas for measuring text, so no window handle is needed. The
  // collections must exist before the size setters below, because RebuildButtons returns at once
  // without them.
  measure_ = std::make_unique<TBitmap>(1, 1);
  icons_ = std::make_unique<TMToolIcons>(this);
  buttons_ = std::make_unique<TMToolButtons>(this);
  SetAlign(alTop);
  SetBounds(Left(), Top(), 100, 20);
  SetAutoSize(true);
  SetColor(clBtnFace);
  SetParentColor(true);
  SetHint("");
}

TMToolBar::~TMToolBar() {
  // Tells a DoClickButton or MouseUp still on the stack that its members are gone.
  if (destroyedFlag_) *destroyedFlag_ = true;
  // Sets csDestroying, so a RebuildButtons reached during the clearing below stops before it
  // computes a layout.
  Destroying();
  if (HandleAllocated() && repeatTicks_ > 0) KillTimer(Handle(), kRepeatTimer);
  // Buttons first, so that no icon outlives a button that shows it.
  buttons_->Clear();
  icons_->Clear();
  buttons_.reset();
  icons_.reset();
  measure_.reset();
}

void TMToolBar::Published(TPublisher<TMToolBar>& p) {
  p.Component<TCustomImageList>("HotImages", &TMToolBar::HotImages, &TMToolBar::SetHotImages);
  p.Component<TCustomImageList>("Images", &TMToolBar::Images, &TMToolBar::SetImages);
  p.Boolean("AutoSize", &TMToolBar::AutoSize, &TMToolBar::SetAutoSize).Default(1);
  p.Collection("Icons", &TMToolBar::Icons);
  p.Collection("Buttons", &TMToolBar::Buttons);
  p.Integer("SeparatorWidth", &TMToolBar::SeparatorWidth, &TMToolBar::SetSeparatorWidth).Default(10);
  p.Integer("MinButtonWidth", &TMToolBar::MinButtonWidth, &TMToolBar::SetMinButtonWidth).Default(20);
  p.Integer("MaxButtonWidth", &TMToolBar::MaxButtonWidth, &TMToolBar::SetMaxButtonWidth).Default(1000);
  p.Integer("RightAlignedButtons", &TMToolBar::RightAlignedButtons, &TMToolBar::SetRightAlignedButtons)
      .Default(0);
  p.Boolean("ShowCaptions", &TMToolBar::ShowCaptions, &TMToolBar::SetShowCaptions).Default(1);
  p.Boolean("CanClickSep", &TMToolBar::CanClickSep, &TMToolBar::SetCanClickSep);
  p.Integer("SelBtn", &TMToolBar::SelBtn, &TMToolBar::SetSelBtn).Default(-1);
  p.Event("OnRightClick", &TMToolBar::OnRightClick);
  p.Event("OnButtonClick", &TMToolBar::OnButtonClick);
  p.Event("OnDrag", &TMToolBar::OnDrag);
  p.Event("OnDragCancel", &TMToolBar::OnDragCancel);
  p.Event("OnDrop", &TMToolBar::OnDrop);
  p.Boolean("RoundedEdges", &TMToolBar::RoundedEdges, &TMToolBar::SetRoundedEdges);
  p.Enum("ToolBarDrawStyle", {"mtbdsClassic", "mtbdsAero"}, &TMToolBar::ToolBarDrawStyle,
         &TMToolBar::SetToolBarDrawStyle)
      .Default(mtbdsClassic);
  p.Integer("MoreHeight", &TMToolBar::MoreHeight, &TMToolBar::SetMoreHeight).Default(0);
  p.Color("HotBkColor", &TMToolBar::HotBkColor, &TMToolBar::SetHotBkColor).Default(clWhite);
  p.Color("ColdFgColor", &TMToolBar::ColdFgColor, &TMToolBar::SetColdFgColor).Default(clMenuHighlight);
  p.Color("DisabledFgColor", &TMToolBar::DisabledFgColor, &TMToolBar::SetDisabledFgColor).Default(clGrayText);
}

// ---------------------------------------------------------------------------
// Properties.

void TMToolBar::SetIcons(TMToolIcons* value) {
  // The bar keeps its own collection and takes over the contents; null leaves the current icons
  // alone.
  if (value) icons_->Assign(value);
}

void TMToolBar::SetButtons(TMToolButtons* value) {
  if (value) buttons_->Assign(value);
}

void TMToolBar::SetHotImages(TCustomImageList* value) {
  // One list may serve as both Images and HotImages. Its notification is then kept, or the bar
  // would not hear when the list still held by the other property is freed.
  if (hotImages_ && hotImages_ != images_) hotImages_->RemoveFreeNotification(this);
  hotImages_ = value;
  if (value) value->FreeNotification(this);
  RebuildButtons(false);
}

void TMToolBar::SetImages(TCustomImageList* value) {
  if (images_ && images_ != hotImages_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  RebuildButtons(false);
}

void TMToolBar::SetSeparatorWidth(int value) {
  separatorWidth_ = std::clamp(value, 10, 1000);
  RebuildButtons(false);
}

void TMToolBar::SetMinButtonWidth(int value) {
  minButtonWidth_ = std::clamp(value, 10, 1000);
  // The minimum must not exceed the maximum, so the limit set last wins: with a maximum of 100, a
  // minimum of 200 makes both 200.
  if (maxButtonWidth_ < minButtonWidth_) maxButtonWidth_ = minButtonWidth_;
  RebuildButtons(false);
}

void TMToolBar::SetMaxButtonWidth(int value) {
  maxButtonWidth_ = std::clamp(value, 10, 1000);
  // The reverse case: with a minimum of 20, a maximum of 15 makes both 15.
  if (maxButtonWidth_ < minButtonWidth_) SetMinButtonWidth(maxButtonWidth_);
  RebuildButtons(false);
}

void TMToolBar::SetRightAlignedButtons(int value) {
  // The limit is the current button count, so the buttons must be there first: setting 2 on an
  // empty bar stores 0.
  rightAlignedButtons_ = std::clamp(value, 0, buttons_->Count());
  RebuildButtons(false);
}

void TMToolBar::SetShowCaptions(bool value) {
  showCaptions_ = value;
  RebuildButtons(false);
}

void TMToolBar::SetSelBtn(int value) {
  const int old = selBtn_;
  selBtn_ = value;
  // The index is stored unchecked; InvalidateButton ignores one that names no button, such as -1.
  InvalidateButton(old);
  InvalidateButton(value);
}

void TMToolBar::SetMoreHeight(int value) {
  moreHeight_ = std::clamp(value, 0, 100);
  // Extra height does not change widths or positions, so no rebuild is needed and a press in
  // progress survives.
  AdjustSize();
  Invalidate();
}

void TMToolBar::SetHotBkColor(TColor value) {
  hotBkColor_ = value;
  Invalidate();
}

void TMToolBar::SetColdFgColor(TColor value) {
  coldFgColor_ = value;
  Invalidate();
}

void TMToolBar::SetDisabledFgColor(TColor value) {
  disabledFgColor_ = value;
  Invalidate();
}

bool TMToolBar::CanAutoSize(int& /*newWidth*/, int& newHeight) {
  if (AutoSize()) newHeight = ComputeButtonHeight();
  return true;
}

void TMToolBar::Notification(TComponent* component, TOperation operation) {
  TAutoSizeControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Both tests run, without an else, because the freed list may be held by both properties.
  if (component == images_) SetImages(nullptr);
  if (component == hotImages_) SetHotImages(nullptr);
}

// ---------------------------------------------------------------------------
// Sizes and layout.

int TMToolBar::ComputeButtonWidth(TMToolIcon* icon) {
  if (!icon) return separatorWidth_;
  int w = icon->PictureWidth();
  if (images_) w = std::max(w, images_->Width());
  if (hotImages_) w = std::max(w, hotImages_->Width());
  if (showCaptions_) {
    TCanvas* c = measure_->Canvas();
    c->SetFont(Font());
    w = std::max(w, c->TextWidth(icon->Title()));
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A 16 pixel picture without caption and with limits 20 and 1000 gives 16 + 4 = 20,
  // plus 4 outside the limits, so 24.
  return std::clamp(w + 4, minButtonWidth_, std::max(minButtonWidth_, maxButtonWidth_)) + 4;
}

int TMToolBar::ComputeButtonHeight() {
  int h = 0;
  for (int i = 0; i < buttons_->Count(); ++i)
    if (TMToolIcon* icon = static_cast<TMToolButton*>(buttons_->Items(i))->Icon())
      h = std::max(h, icon->PictureHeight());
  if (images_) h = std::max(h, images_->Height());
  if (hotImages_) h = std::max(h, hotImages_->Height());
  // Without captions moreHeight_ has no effect. With them, a 16 pixel picture and 13 pixel text
  // give 16 + 3 + 13 + 2 = 34, plus moreHeight_.
  if (!showCaptions_) return h + 4;
  TCanvas* c = measure_->Canvas();
  c->SetFont(Font());
  return h + 3 + c->TextHeight("Wg") + 2 + moreHeight_;
}

int TMToolBar::VisibleTotal() const {
  int total = 0;
  for (int i = 0; i < buttons_->Count(); ++i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    if (b->Visible()) total += b->LayoutWidth();
  }
  return total;
}

void TMToolBar::RebuildButtons(bool forResize) {
  if (!icons_ || !buttons_) return;  // still being built
  // Hover, press, drag and repeat state all refer to the old layout, so they are reset before
  // indexes or positions can change.
  hotIndex_ = kHotNone;
  SetHint("");
  DragCancel();
  pressed_ = inside_ = false;
  StopRepeat();
  CancelHint();
  if (MouseCapture()) SetMouseCapture(false);
  if (ComponentState().Contains(csDestroying)) return;

  const int count = buttons_->Count();
  if (rightAlignedButtons_ > count) rightAlignedButtons_ = count;
  // Resize passes true, which keeps a size change from asking for another one.
  if (!forResize && AutoSize()) AdjustSize();

  int total = 0;
  // Widths come first, since their total decides whether a scroll area is needed and so how much
  // room is left. Hidden buttons get width 0 and take no space.
  for (int i = 0; i < count; ++i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    const int w = b->Visible() ? ComputeButtonWidth(b->Icon()) : 0;
    b->SetLayout(b->LayoutLeft(), w);
    total += w;
  }
  const int cw = ClientWidth();
  allFit_ = total <= cw;
  scrollAreaWidth_ = allFit_ ? 0 : std::max(GetSystemMetrics(SM_CXHSCROLL), 10);
  if (allFit_ || scrollOffset_ < 0) scrollOffset_ = 0;
  else scrollOffset_ = std::min(scrollOffset_, std::max(0, total + scrollAreaWidth_ - cw));

  // Right alignment applies only while everything fits; otherwise all buttons form one scrolling
  // row. With width 300, three 50 pixel buttons and one right-aligned, the left edges are 0, 50
  // and 250.
  const int right = allFit_ ? rightAlignedButtons_ : 0;
  int x = 0;
  for (int i = 0; i < count - right; ++i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    b->SetLayout(x, b->LayoutWidth());
    x += b->LayoutWidth();
  }
  x = cw - scrollAreaWidth_;
  for (int i = count - 1; i >= count - right; --i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    x -= b->LayoutWidth();
    b->SetLayout(x, b->LayoutWidth());
  }
  Invalidate();
}

void TMToolBar::InvalidateButton(int index) {
  if (!buttons_) return;
  const int cw = ClientWidth(), ch = ClientHeight();
  if (index == kHotForward || index == kHotBack) {
    // Both arrows share one strip, so either index repaints all of it.
    if (!allFit_) InvalidateRect(Rect(cw - scrollAreaWidth_, 0, cw, ch), false);
    return;
  }
  if (!ValidButton(index)) return;
  auto* b = static_cast<TMToolButton*>(buttons_->Items(index));
  if (!b->Visible()) return;
  const int l = std::max(0, b->LayoutLeft() - scrollOffset_);
  // Cut off at the scroll area, because a partly scrolled button may reach under it.
  const int r = std::min(b->LayoutLeft() - scrollOffset_ + b->LayoutWidth(), allFit_ ? cw : cw - scrollAreaWidth_);
  if (r > l) InvalidateRect(Rect(l, 0, r, ch), false);
}

int TMToolBar::TestButtonHit(int x, int y) {
  const int cw = ClientWidth(), ch = ClientHeight();
  if (y <= 0 || y >= ch) return kHotNone;
  int limit = cw;
  if (!allFit_) {
    limit = cw - scrollAreaWidth_;
    if (x > limit && x < cw) {
      // The upper half scrolls forward and the lower half back. The middle row belongs to neither:
      // at height 34, y = 17 hits nothing.
      if (y < ch / 2) return kHotForward;
      if (y > ch / 2) return kHotBack;
      return kHotNone;
    }
  }
  if (x <= 0 || x >= limit) return kHotNone;
  for (int i = 0; i < buttons_->Count(); ++i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    // Separators, which have no icon, can be hit only when canClickSep_ is set.
    if (!b->Visible() || (!b->Icon() && !canClickSep_)) continue;
    const int l = b->LayoutLeft() - scrollOffset_;
    if (l < x && x < l + b->LayoutWidth()) return i;
  }
  return kHotNone;
}

void TMToolBar::Resize() {
  RebuildButtons(true);
  TAutoSizeControl::Resize();
}

void TMToolBar::FontChanged() {
  TAutoSizeControl::FontChanged();
  OverridenFontChange();
}

void TMToolBar::OverridenFontChange() { RebuildButtons(false); }

// ---------------------------------------------------------------------------
// Clicks and scrolling.

void TMToolBar::DoClickButton(int index) {
  const int cw = ClientWidth(), ch = ClientHeight();
  if (index == kHotForward || index == kHotBack) {
    if (allFit_) return;
    const int old = scrollOffset_;
    if (index == kHotForward) {
      // Same upper bound as in RebuildButtons, so the last step may be shorter than kScrollStep,
      // and at the end d is 0 and nothing moves.
      const int now = std::min(old + kScrollStep, VisibleTotal() + scrollAreaWidth_ - cw);
      const int d = now - old;
      if (d <= 0) return;
      scrollOffset_ = now;
      if (HandleAllocated()) ScrollBy(-d, 0);
      // ScrollBy shifts the pixels already drawn. What needs repainting is the uncovered strip of
      // d pixels beside the scroll area, and the area itself, whose image moved along.
      InvalidateRect(Rect(cw - scrollAreaWidth_ - d - 1, 0, cw, ch), false);
    } else {
      const int now = std::max(old - kScrollStep, 0);
      const int d = old - now;
      if (d <= 0) return;
      scrollOffset_ = now;
      if (HandleAllocated()) ScrollBy(d, 0);
      InvalidateRect(Rect(0, 0, d + 1, ch), false);
      InvalidateRect(Rect(cw - scrollAreaWidth_, 0, cw, ch), false);
    }
    return;
  }
  if (!ValidButton(index)) return;
  auto* b = static_cast<TMToolButton*>(buttons_->Items(index));
  if (!b->Visible()) return;
  // A handler may free the bar (and with it the button and the icon).
  bool destroyed = false;
  // The flags nest: the destructor sets the innermost one, and each level passes the news to the
  // one outside it. After destruction destroyedFlag_ itself must not be written.
  bool* outer = destroyedFlag_;
  destroyedFlag_ = &destroyed;
  auto restore = [&] {
    if (!destroyed) destroyedFlag_ = outer;
    else if (outer) *outer = true;
  };
  TMToolIcon* icon = b->Icon();
  if (OnButtonClick) OnButtonClick(this, b);
  if (!destroyed && icon && icon->OnClick) {
    TNotifyEvent handler = icon->OnClick;  // the handler may clear or free the icon
    handler(icon);
  }
  restore();
}

bool TMToolBar::IsClickable(int hit) const {
  // Scroll arrows count as clickable even at the end of the range, where DoClickButton does
  // nothing.
  if (hit == kHotForward || hit == kHotBack) return true;
  if (!ValidButton(hit)) return false;
  TMToolIcon* icon = static_cast<TMToolButton*>(buttons_->Items(hit))->Icon();
  return !icon || icon->Enabled();
}

TMToolButton* TMToolBar::HitButton(int hit) const {
  return ValidButton(hit) ? static_cast<TMToolButton*>(buttons_->Items(hit)) : nullptr;
}

void TMToolBar::SetHintFor(int hit) {
  TMToolButton* b = HitButton(hit);
  SetHint(b && b->Icon() ? b->Icon()->Hint() : AnsiString());
}

void TMToolBar::StartRepeat() {
  if (repeatTicks_ > 0) return;
  if (HandleAllocated()) SetTimer(Handle(), kRepeatTimer, kRepeatInterval, nullptr);
  // A count above 0 means the timer is running; WMTimerScroll also uses it for the delay before
  // repeating.
  repeatTicks_ = 1;
}

void TMToolBar::StopRepeat() {
  if (repeatTicks_ <= 0) return;
  repeatTicks_ = 0;
  if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
}

void TMToolBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  DragCancel();
  TAutoSizeControl::MouseDown(button, shift, x, y);
  const int oldHot = hotIndex_;
  // Remembers where a right press began; x = -1 means there is none for MouseUp to match.
  if (button == mbRight && x >= 0 && x < ClientWidth() && y >= 0 && y < ClientHeight()) rightPress_ = TPoint{x, y};
  else rightPress_ = TPoint{-1, -1};

  const int hit = TestButtonHit(x, y);
  TMToolButton* b = HitButton(hit);
  if (hit == kHotNone || (b && b->Icon() && !b->Icon()->Enabled()) || button != mbLeft || HasModifier(shift)) {
    if (MouseCapture()) SetMouseCapture(false);
    hotIndex_ = kHotNone;
    pressed_ = inside_ = false;
    InvalidateButton(oldHot);
    CancelHint();
    return;
  }
  // Capture brings the moves and the release here even when the pointer leaves the bar.
  SetMouseCapture(true);
  hotIndex_ = hit;
  pressed_ = inside_ = true;
  SetHintFor(hit);
  if (oldHot != hit) InvalidateButton(oldHot);
  InvalidateButton(hit);
  CancelHint();
  if (hit == kHotForward || hit == kHotBack) {
    // Arrows act on the press itself, and then again from the timer while held.
    StartRepeat();
    DoClickButton(hit);
  }
}

void TMToolBar::MouseMove(TShiftState shift, int x, int y) {
  TAutoSizeControl::MouseMove(shift, x, y);
  const int hit = TestButtonHit(x, y);
  // A press does not outlive the capture, which another window may have taken.
  if (!MouseCapture() || hotIndex_ == kHotNone) pressed_ = false;
  Dragging(x, y);
  if (pressed_) {
    // During a press hotIndex_ stays on the pressed button; just inside_ changes, so leaving and
    // coming back before release still clicks.
    const bool now = hit == hotIndex_ && IsClickable(hit);
    if (now != inside_) {
      inside_ = now;
      InvalidateButton(hotIndex_);
    }
    return;
  }
  const int oldHot = hotIndex_;
  hotIndex_ = hit;
  inside_ = hit != kHotNone && IsClickable(hit);
  if (oldHot != hit) {
    SetHintFor(hit);
    InvalidateButton(oldHot);
    InvalidateButton(hit);
    CancelHint();
  }
  if (inside_ && !MouseCapture()) {
    // Capture is also held while hovering, so that the move that leaves the bar arrives here and
    // clears the highlight.
    SetMouseCapture(true);
  } else if (!inside_ && MouseCapture()) {
    SetMouseCapture(false);
    CancelHint();
  }
}

void TMToolBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool destroyed = false;
  bool* outer = destroyedFlag_;
  destroyedFlag_ = &destroyed;
  // Must be asked after each call that can run a handler, before any member is touched again.
  auto gone = [&] {
    if (destroyed) {
      if (outer) *outer = true;
      return true;
    }
    return false;
  };

  TAutoSizeControl::MouseUp(button, shift, x, y);
  if (gone()) return;
  // Comes before the press state is cleared, because DragEnd needs pressed_ and hotIndex_ to name
  // the dropped button.
  DragEnd(x, y);
  if (gone()) return;
  if (button == mbRight && rightPress_.x >= 0) {
    const int dx = rightPress_.x - x, dy = rightPress_.y - y;
    rightPress_ = TPoint{-1, -1};
    // The pointer may drift a little: an offset of (3, 1) gives 10 and passes, (3, 2) gives 13 and
    // does not.
    if (dx * dx + dy * dy <= 10 && OnRightClick) {
      const TPoint s = ClientToScreen(TPoint{x, y});
      OnRightClick(this, shift, s.x, s.y);
      if (gone()) return;
    }
  }
  const int oldHot = hotIndex_;
  const int hit = TestButtonHit(x, y);
  const bool click = pressed_ && hit == oldHot && hit != kHotNone && IsClickable(hit);
  if (MouseCapture()) SetMouseCapture(false);
  // Cleared before the click handler runs, so that the handler finds the bar at rest.
  hotIndex_ = kHotNone;
  pressed_ = inside_ = false;
  InvalidateButton(oldHot);
  if (click && button == mbLeft && !HasModifier(shift)) {
    // Paints the released button now, as the handler may take long.
    Update();
    CancelHint();
    TMToolButton* b = HitButton(hit);
    // For an arrow b is null, so the release does not scroll a second time after MouseDown did.
    if (b && (!b->Icon() || b->Icon()->Enabled())) DoClickButton(hit);
    if (gone()) return;
    // Brings back the hover state and capture for whatever is now under the pointer.
    MouseMove(shift, x, y);
    if (gone()) return;
  }
  destroyedFlag_ = outer;
}

void TMToolBar::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_TIMER:
      WMTimerScroll(message);
      return;
    case WM_GETDLGCODE:
      MToolbarGetDlgCode(message);
      return;
    default:
      TAutoSizeControl::Dispatch(message);
  }
}

void TMToolBar::WMTimerScroll(TMessage& message) {
  message.Result = 0;
  if (MouseCapture() && repeatTicks_ > 0 && pressed_ && (hotIndex_ == kHotForward || hotIndex_ == kHotBack)) {
    // The count goes 1, 2, 3, so the first two ticks are a delay and the third is the first to
    // scroll. Sliding off the arrow pauses scrolling without stopping the timer.
    if (repeatTicks_ < 3) ++repeatTicks_;
    else if (inside_) DoClickButton(hotIndex_);
    return;
  }
  repeatTicks_ = 1;  // so that StopRepeat kills the timer even when counting was lost
  StopRepeat();
  CancelHint();
}

void TMToolBar::MToolbarGetDlgCode(TMessage& message) {
  TAutoSizeControl::Dispatch(message);
  // Asks the dialog manager to leave the arrow keys to the bar and not move the focus with them.
  message.Result |= DLGC_WANTARROWS;
}

// ---------------------------------------------------------------------------
// Dragging.

void TMToolBar::Dragging(int x, int y) {
  if (pressed_ && MouseCapture() && ValidButton(hotIndex_) && OnDrag) {
    // The first move with a button held starts the drag; no minimum distance is needed.
    if (!dragging_) {
      dragging_ = true;
      SetHint("");
      CancelHint();
    }
    const TPoint s = ClientToScreen(TPoint{x, y});
    OnDrag(this, static_cast<TMToolButton*>(buttons_->Items(hotIndex_)), s.x, s.y);
    return;
  }
  DragCancel();
}

void TMToolBar::DragEnd(int x, int y) {
  if (dragging_ && pressed_ && ValidButton(hotIndex_) && OnDrop) {
    // Cleared before OnDrop, so a rebuild inside the handler does not also report a cancel.
    dragging_ = false;
    const TPoint s = ClientToScreen(TPoint{x, y});
    OnDrop(this, static_cast<TMToolButton*>(buttons_->Items(hotIndex_)), s.x, s.y);
    return;
  }
  DragCancel();
}

void TMToolBar::DragCancel() {
  if (!dragging_) return;
  // Cleared before the event, so a nested call returns at once and one drag is cancelled once.
  dragging_ = false;
  if (OnDragCancel) OnDragCancel(this);
}

void RegisterBarsClasses() {
  // Must run before a form that names these classes is loaded, since streaming finds them by name.
  RegisterClasses<TMToolBar, TMToolIcon, TMToolButton, TImageList>();
  RegisterToolPanelClasses();
}
