/*
 * Keeps a scroll position for each direction and turns bar messages, wheel turns and requests to
 * show a rectangle into calls of SetPosition, which clamps, shifts the window image and reports
 * the new position. The control owns both bars, and each bar points back to it. CalcAutoRange
 * reads the total sizes into range_; UpdateScrollBars then has Update derive the scrollable range
 * and the steps and push them to the window. SetPosition clamps against what the last Update left,
 * so a new range counts only after that. The updating_ flag and the range_suspension_ counter let
 * WMSize fold its recalculation into one pass.
 */
#include "lib/controls/auto_scrolling_control.h"

#include <algorithm>

#include "lib/foundation/class_tools.h"
#include "platform/rtl/threads.h"

// ---------------------------------------------------------------------------
// TMControlScrollBar

TMControlScrollBar::TMControlScrollBar(TMAutoScrollingControl* control, TScrollBarKind kind)
    : control_(control), kind_(kind) {}

// The defaults repeat the member initialisers of the class, so a change to one needs the same
// change to the other.
void TMControlScrollBar::Published(TPublisher<TMControlScrollBar>& p) {
  p.Integer("ButtonSize", &TMControlScrollBar::ButtonSize, &TMControlScrollBar::SetButtonSize).Default(0);
  p.Color("Color", &TMControlScrollBar::Color, &TMControlScrollBar::SetColor).Default(clBtnHighlight);
  p.Integer("Margin", &TMControlScrollBar::Margin, &TMControlScrollBar::SetMargin).Default(0);
  p.Boolean("ParentColor", &TMControlScrollBar::ParentColor, &TMControlScrollBar::SetParentColor).Default(true);
  p.Integer("Position", &TMControlScrollBar::Position, &TMControlScrollBar::SetPosition).Default(0);
  p.Integer("LineDiv", &TMControlScrollBar::LineDiv, &TMControlScrollBar::SetLineDiv).Default(4);
  p.Integer("Size", &TMControlScrollBar::Size, &TMControlScrollBar::SetSize).Default(0);
  p.Enum("Style", {"ssRegular", "ssFlat", "ssHotTrack"}, &TMControlScrollBar::Style, &TMControlScrollBar::SetStyle)
      .Default(ssRegular);
  p.Integer("ThumbSize", &TMControlScrollBar::ThumbSize, &TMControlScrollBar::SetThumbSize).Default(0);
  p.Boolean("Tracking", &TMControlScrollBar::Tracking, &TMControlScrollBar::SetTracking).Default(false);
  p.Boolean("Visible", &TMControlScrollBar::Visible, &TMControlScrollBar::SetVisible).Default(true);
}

// Visible and Position go through their setters so that the window follows. The line step is
// copied as it is and lasts until the next Update, which derives it anew from the client size.
void TMControlScrollBar::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMControlScrollBar", true)) {
    TPersistent::Assign(source);
    return;
  }
  auto* from = static_cast<TMControlScrollBar*>(source);
  SetVisible(from->visible_);
  range_ = from->range_;
  SetPosition(from->position_);
  line_step_ = from->line_step_;
}

void TMControlScrollBar::SetPosition(int value) {
  // scrollable_range_ starts at 0, so clamping while properties are read would turn a stored
  // position into 0. The raw value is kept, and a later Update sends it through here again to be
  // clamped.
  if (control_->ComponentState().Contains(csReading)) {
    position_ = value;
    return;
  }
  if (value > scrollable_range_) value = scrollable_range_;
  else if (value < 0) value = 0;
  if (value != position_) {
    // The image moves against the position: going from 100 to 130 gives d = -30 and shifts the
    // picture 30 pixels left or up.
    const int d = position_ - value;
    position_ = value;
    if (control_->CanScrollControlImage()) {
      if (kind_ == sbHorizontal) control_->ScrollBy(d, 0);
      else control_->ScrollBy(0, d);
    } else {
      // A control that overrides CanScrollControlImage to return false is repainted as a whole
      // instead.
      control_->Invalidate();
    }
  }
  if (control_->HandleAllocated()) {
    const int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
    if (FlatSB_GetScrollPos(control_->Handle(), bar) != position_)
      FlatSB_SetScrollPos(control_->Handle(), bar, position_, TRUE);
  }
  // Reported even when the position did not change, and Update comes through here too, so an
  // OnUpdatePosition handler must cope with repeated values.
  control_->UpdatePosition();
}

void TMControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  control_->UpdateScrollBars();
}

// A positive value is kept; 0 or less pushes the system's size once and
// then stands for "the system's size" again.
void TMControlScrollBar::SetMetricValue(int& field, int value, int metric) {
  if (value == field) return;
  field = value > 0 ? value : GetSystemMetrics(metric);
  update_needed_ = true;
  control_->UpdateScrollBars();
  // The reset has to follow the push, because Update skips a size of 0; clearing the field earlier
  // would leave the window with its previous size.
  if (value <= 0) field = 0;
}

void TMControlScrollBar::SetButtonSize(int value) {
  SetMetricValue(button_size_, value, kind_ == sbHorizontal ? SM_CXHSCROLL : SM_CXVSCROLL);
}

void TMControlScrollBar::SetSize(int value) {
  SetMetricValue(size_, value, kind_ == sbHorizontal ? SM_CYHSCROLL : SM_CXVSCROLL);
}

void TMControlScrollBar::SetThumbSize(int value) {
  SetMetricValue(thumb_size_, value, kind_ == sbHorizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
}

void TMControlScrollBar::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  parent_color_ = false;
  update_needed_ = true;
  control_->UpdateScrollBars();
}

void TMControlScrollBar::SetParentColor(bool value) {
  if (value == parent_color_) return;
  parent_color_ = value;
  if (value && color_ != clBtnHighlight) {
    // SetColor clears parent_color_, so the flag is set again afterwards; otherwise switching
    // ParentColor on over a custom colour would leave it off.
    SetColor(clBtnHighlight);
    parent_color_ = true;
  }
}

void TMControlScrollBar::SetStyle(TScrollBarStyle value) {
  if (value == style_) return;
  style_ = value;
  update_needed_ = true;
  control_->UpdateScrollBars();
}

// 0 switches stepped scrolling off, as ScrollMessage then jumps in one move; 10 limits a line to
// 10 steps and a page to 30.
void TMControlScrollBar::SetLineDiv(int value) { line_div_ = std::clamp(value, 0, 10); }

void TMControlScrollBar::CalcAutoRange() {
  // The total sizes are at least the client size unless overridden, so small content gives a range
  // equal to the window and needs no bar.
  range_ = std::max(0, kind_ == sbVertical ? control_->GetTotalHeight() : control_->GetTotalWidth());
  control_->UpdateScrollBars();
}

// Works out the extent for a layout that may differ from the present one. The client size already
// leaves out a bar that is shown, so a bar that is merely assumed is subtracted, and a shown bar
// that is not assumed is added back. With a client width of 300, a bar of 17 and no border, that
// gives 283 and 317. If the window already matches the assumption, the client size stands.
int TMControlScrollBar::ControlSize(bool controlBar, bool assumeBar) {
  const DWORD style = control_->HandleAllocated() ? GetWindowStyle(control_->Handle()) : 0;
  // In a bordered window the other bar counts as one pixel thicker: metric - a turns 17 into 18.
  const int a = (style & (WS_BORDER | WS_THICKFRAME)) ? -1 : 0;
  const bool vertical = kind_ == sbVertical;
  int result = vertical ? control_->ClientHeight() : control_->ClientWidth();
  if (!controlBar) {
    const DWORD other = vertical ? WS_HSCROLL : WS_VSCROLL;
    // The other bar's thickness: its own size once set, else the system's.
    TMControlScrollBar* bar = vertical ? control_->horz_ : control_->vert_;
    const int metric = bar->size_ > 0 ? bar->size_ : GetSystemMetrics(vertical ? SM_CXHSCROLL : SM_CYVSCROLL);
    if (assumeBar && !(style & other)) result -= metric - a;
    else if (!assumeBar && (style & other)) result += metric - a;
  }
  return result;
}

// Counts the other bar as gone, which is the largest extent possible; a bar needed even then is
// needed in any layout.
bool TMControlScrollBar::NeedsScrollBarVisible() { return ControlSize(false, false) < range_; }

// Tells whether the bar is on screen now, while visible_ only says whether it may be.
bool TMControlScrollBar::IsScrollBarVisible() {
  if (!visible_ || !control_->HandleAllocated()) return false;
  return (GetWindowStyle(control_->Handle()) & (kind_ == sbVertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Needs an existing window, which UpdateScrollBars checks before calling. The scrollable range is
// set first because the SetPosition near the end clamps against it.
void TMControlScrollBar::Update(bool controlBar, bool assumeBar) {
  scrollable_range_ = 0;
  // A bar set invisible gets a scrollable range of 0, so its position returns to 0 and stays
  // there.
  if (visible_) scrollable_range_ = std::max(0, range_ - ControlSize(controlBar, assumeBar));
  HWND h = control_->Handle();
  const bool vertical = kind_ == sbVertical;
  // Asks for a redraw only after a change of look; the properties below pass FALSE and leave the
  // repaint to FlatSB_SetScrollInfo.
  FlatSB_SetScrollProp(h, vertical ? WSB_PROP_VSTYLE : WSB_PROP_HSTYLE,
                       style_ == ssFlat ? FSB_ENCARTA_MODE : style_ == ssHotTrack ? FSB_FLAT_MODE : FSB_REGULAR_MODE,
                       update_needed_);
  if (button_size_ > 0)
    FlatSB_SetScrollProp(h, vertical ? WSB_PROP_CYVSCROLL : WSB_PROP_CXHSCROLL, button_size_, FALSE);
  if (thumb_size_ > 0)
    FlatSB_SetScrollProp(h, vertical ? WSB_PROP_CYVTHUMB : WSB_PROP_CXHTHUMB, thumb_size_, FALSE);
  if (size_ > 0) FlatSB_SetScrollProp(h, vertical ? WSB_PROP_CXVSCROLL : WSB_PROP_CYHSCROLL, size_, FALSE);
  FlatSB_SetScrollProp(h, vertical ? WSB_PROP_VBKGCOLOR : WSB_PROP_HBKGCOLOR, ColorToRGB(color_), FALSE);
  update_needed_ = false;

  SCROLLINFO si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  // The system allows positions up to nMax - nPage + 1, and the page is set one larger than the
  // extent. A range of 1000 and an extent of 300 give nMax 1000, nPage 301 and a last position of
  // 700, equal to scrollable_range_. With nothing to scroll, nMax is 0, the page covers it and the
  // bar is hidden.
  si.nMax = scrollable_range_ > 0 ? range_ : 0;
  si.nPage = static_cast<UINT>(std::max(0, ControlSize(controlBar, assumeBar) + 1));
  si.nPos = position_;
  si.nTrackPos = position_;
  FlatSB_SetScrollInfo(h, vertical ? SB_VERT : SB_HORZ, &si, TRUE);
  // The range may have shrunk, so the position is clamped again and the image moves along if
  // needed.
  SetPosition(position_);
  // A page leaves a tenth of the window in view and a line is a ninth of a page: 300 pixels give
  // 270 and 30.
  page_step_ = static_cast<std::uint16_t>(std::max(0, ControlSize(true, false) * 9 / 10));
  line_step_ = static_cast<std::uint16_t>(page_step_ / 9);
}

// count steps of `step` pixels, at least the step delay apart, each painted
// at once; then the rest in one move.
void TMControlScrollBar::ScrollSteps(int count, int step, int rest, bool up) {
  const int sign = up ? -1 : 1;
  std::uint64_t last = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t now = GetTickCount64();
    // The first step runs at once, and later ones wait only for what is left of step_delay_, so
    // painting time counts towards the delay. The calling thread sleeps here: the 12 steps of a
    // default page take about 110 ms.
    if (i > 0 && now - last < static_cast<std::uint64_t>(step_delay_))
      Sleep(static_cast<std::uint32_t>(step_delay_ - (now - last)));
    last = GetTickCount64();
    SetPosition(position_ + sign * step);
    // Paints now; paint messages would otherwise wait until the loop has ended and the single
    // steps would not be seen.
    control_->Update();
  }
  if (rest > 0) SetPosition(position_ + sign * rest);
}

void TMControlScrollBar::ScrollMessage(TWMScroll& message) {
  const int code = message.ScrollCode;
  const bool line = code == SB_LINEUP || code == SB_LINEDOWN;
  const bool page = code == SB_PAGEUP || code == SB_PAGEDOWN;
  // Steps and rest add up to the full amount. With line_div_ 4, a line of 30 becomes 4 steps of 7
  // and a rest of 2, and a page of 270 becomes 12 steps of 22 and a rest of 6.
  if (line_div_ >= 1 && (line || page)) {
    const int count = line ? line_div_ : 3 * line_div_;
    const int amount = line ? line_step_ : page_step_;
    ScrollSteps(count, amount / count, amount % count, code == SB_LINEUP || code == SB_PAGEUP);
    return;
  }
  // The line and page cases below are reached only when line_div_ is 0.
  switch (code) {
    case SB_LINEUP: SetPosition(position_ - line_step_); break;
    case SB_LINEDOWN: SetPosition(position_ + line_step_); break;
    case SB_PAGEUP: SetPosition(position_ - page_step_); break;
    case SB_PAGEDOWN: SetPosition(position_ + page_step_); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      int pos = message.Pos;
      if (scrollable_range_ > 32767 && control_->HandleAllocated()) {
        // The message carries 16 bits only.
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (FlatSB_GetScrollInfo(control_->Handle(), kind_ == sbVertical ? SB_VERT : SB_HORZ, &si))
          pos = si.nTrackPos;
      }
      // Unless Tracking is on, dragging the thumb just raises OnTrackPosition, and the content
      // moves when SB_THUMBPOSITION arrives on release.
      if (code == SB_THUMBTRACK && !tracking_) control_->TrackPosition(kind_, pos);
      else SetPosition(pos);
      break;
    }
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(scrollable_range_); break;
    default: break;  // SB_ENDSCROLL and anything above it
  }
}

// Feeds ScrollMessage a line message, so one wheel call moves as far as an arrow click, small
// steps included.
void TMControlScrollBar::WheelMessage(bool down) {
  TMessage m{kind_ == sbVertical ? WM_VSCROLL : WM_HSCROLL,
             static_cast<WPARAM>(down ? SB_LINEDOWN : SB_LINEUP), 0, 0};
  TWMScroll s(m);
  ScrollMessage(s);
}

// ---------------------------------------------------------------------------
// TMAutoScrollingControl

TMAutoScrollingControl::TMAutoScrollingControl(TComponent* owner)
    : TCustomControl(owner),
      horz_(new TMControlScrollBar(this, sbHorizontal)),
      vert_(new TMControlScrollBar(this, sbVertical)) {}

TMAutoScrollingControl::~TMAutoScrollingControl() {
  delete horz_;
  delete vert_;
  // Messages can still arrive while the base destructor runs; UpdateScrollBars, CalcAutoRange,
  // UpdatePosition and WMSize test horz_ for that reason.
  horz_ = vert_ = nullptr;
}

void TMAutoScrollingControl::Published(TPublisher<TMAutoScrollingControl>& p) {
  p.Object("HorzScrollBar", &TMAutoScrollingControl::HorzScrollBar);
  p.Object("VertScrollBar", &TMAutoScrollingControl::VertScrollBar);
  p.Event("OnUpdatePosition", &TMAutoScrollingControl::OnUpdatePosition);
  p.Event("OnTrackPosition", &TMAutoScrollingControl::OnTrackPosition);
}

void TMAutoScrollingControl::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // With these class styles set, every resize would invalidate the whole client area instead of
  // the newly exposed part.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TMAutoScrollingControl::CreateWnd() {
  TCustomControl::CreateWnd();
  // No right-to-left locale exists here, so the flat bars are always used.
  InitializeFlatSB(Handle());
  // Ranges and looks set before the window existed have not reached it yet, so they are pushed
  // here, once the flat bars are initialised.
  UpdateScrollBars();
}

void TMAutoScrollingControl::UpdateScrollBars() {
  // While updating_ is set, further calls return at once, for example when a position handler
  // changes a bar's setting during the push.
  if (updating_ || !horz_ || !vert_ || !HandleAllocated()) return;
  updating_ = true;
  try {
    // A shown bar takes room from the other direction. If the vertical bar is needed, the
    // horizontal one is worked out first as if the vertical one were there, and the vertical one
    // then uses the client size that results. The next branch mirrors this.
    if (vert_->NeedsScrollBarVisible()) {
      horz_->Update(false, true);
      vert_->Update(true, false);
    } else if (horz_->NeedsScrollBarVisible()) {
      vert_->Update(false, true);
      horz_->Update(true, false);
    } else {
      vert_->Update(false, false);
      horz_->Update(true, false);
    }
  } catch (...) {
    // A flag left set would turn later calls into no-ops.
    updating_ = false;
    throw;
  }
  updating_ = false;
  UpdatePosition();
}

void TMAutoScrollingControl::CalcAutoRange() {
  if (range_suspension_ > 0 || !horz_) return;
  // Each of these two calls ends in UpdateScrollBars, which WMSize holds back by setting updating_
  // around them.
  horz_->CalcAutoRange();
  vert_->CalcAutoRange();
}

// Only stores the value: the bars take it over at the next CalcAutoRange.
void TMAutoScrollingControl::SetTotalWidth(int value) { total_width_ = std::max(0, value); }
void TMAutoScrollingControl::SetTotalHeight(int value) { total_height_ = std::max(0, value); }
int TMAutoScrollingControl::GetTotalWidth() { return std::max(total_width_, ClientWidth()); }
int TMAutoScrollingControl::GetTotalHeight() { return std::max(total_height_, ClientHeight()); }

void TMAutoScrollingControl::UpdatePosition() {
  if (OnUpdatePosition && horz_) OnUpdatePosition(this, horz_->Position(), vert_->Position());
}

void TMAutoScrollingControl::TrackPosition(TScrollBarKind kind, int position) {
  if (!OnTrackPosition) return;
  // The dragged direction reports the thumb and the other one its real position; neither position
  // changes.
  if (kind == sbVertical) OnTrackPosition(this, horz_->Position(), position);
  else OnTrackPosition(this, position, vert_->Position());
}

void TMAutoScrollingControl::AutoScrollInView(const TRect& rect) {
  if (!IsRectNull(rect) && !ComponentState().Contains(csLoading)) ScrollInView(rect);
}

bool TMAutoScrollingControl::ScrollInView(const TRect& rect) {
  if (IsRectNull(rect)) return false;
  TRect r(rect.Left - horz_->Margin(), rect.Top - vert_->Margin(), rect.Right + horz_->Margin(),
          rect.Bottom + vert_->Margin());
  TotalRect2ClientRect(r);
  bool moved = false;
  // Works in client coordinates. With an extent of 200, a target from 150 to 260 scrolls by 60;
  // one from 50 to 400 is cut to 50 to 250 and scrolls by 50, which puts its start at the edge.
  auto bring = [&moved](TMControlScrollBar* bar, int lo, int hi, int extent) {
    if (lo < 0) {
      bar->SetPosition(bar->Position() + lo);
      moved = true;
    } else if (hi > extent) {
      if (hi - lo > extent) hi = lo + extent;  // too wide: its start wins
      bar->SetPosition(bar->Position() + hi - extent);
      moved = true;
    }
  };
  const int cw = ClientWidth(), ch = ClientHeight();
  bring(horz_, r.Left, r.Right, cw);
  bring(vert_, r.Top, r.Bottom, ch);
  return moved;
}

void TMAutoScrollingControl::Invalidate() {
  if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, ShouldEraseControlBackground());
}

void TMAutoScrollingControl::InvalidateTotalRect(const TRect& rect) {
  if (IsRectNull(rect) || !HandleAllocated()) return;
  TRect r = rect;
  TotalRect2ClientRect(r);
  InvalidateClientRect(r);
}

void TMAutoScrollingControl::InvalidateClientRect(const TRect& rect) {
  if (IsRectNull(rect) || !HandleAllocated() || IsRectOutOfClientArea(rect)) return;
  ::InvalidateRect(Handle(), &rect, ShouldEraseControlBackground());
}

void TMAutoScrollingControl::TotalPoint2ClientPoint(int& x, int& y) const {
  // With the bars at 100 and 40, the content point (130, 50) lies at (30, 10) in the client area.
  x -= horz_->Position();
  y -= vert_->Position();
}

void TMAutoScrollingControl::ClientPoint2TotalPoint(int& x, int& y) const {
  x += horz_->Position();
  y += vert_->Position();
}

void TMAutoScrollingControl::TotalRect2ClientRect(TRect& rect) const {
  MoveRectByDist(rect, -horz_->Position(), -vert_->Position());
}

void TMAutoScrollingControl::MoveRectByDist(TRect& rect, int dx, int dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
}

bool TMAutoScrollingControl::IsRectOutOfClientArea(const TRect& rect) {
  // A rectangle ending at 0 still counts as inside, while one starting at the client width is out.
  return !(rect.Left < ClientWidth() && rect.Right >= 0 && rect.Top < ClientHeight() && rect.Bottom >= 0);
}

bool TMAutoScrollingControl::DoMouseWheelDown(TShiftState, TPoint) {
  // The vertical bar goes first whenever its Visible setting is on, even with nothing to scroll.
  // The result is true either way, so the wheel counts as handled.
  if (vert_->Visible()) vert_->WheelMessage(true);
  else if (horz_->Visible()) horz_->WheelMessage(true);
  return true;
}

bool TMAutoScrollingControl::DoMouseWheelUp(TShiftState, TPoint) {
  if (vert_->Visible()) vert_->WheelMessage(false);
  else if (horz_->Visible()) horz_->WheelMessage(false);
  return true;
}

void TMAutoScrollingControl::WMHScroll(TWMScroll& message) {
  // A scroll bar control placed in the window sends the same message with its own handle in
  // ScrollBar; that one goes on to the base class.
  if (!message.ScrollBar && horz_->Visible()) horz_->ScrollMessage(message);
  else TCustomControl::Dispatch(message.Raw);
}

void TMAutoScrollingControl::WMVScroll(TWMScroll& message) {
  if (!message.ScrollBar && vert_->Visible()) vert_->ScrollMessage(message);
  else TCustomControl::Dispatch(message.Raw);
}

void TMAutoScrollingControl::WMSize(TWMSize& message) {
  if (!horz_) {  // being destroyed
    TCustomControl::Dispatch(message.Raw);
    return;
  }
  // Holds back CalcAutoRange if the base handler sets it off while the new size is still being
  // processed.
  ++range_suspension_;
  try {
    TCustomControl::Dispatch(message.Raw);
  } catch (...) {
    --range_suspension_;
    throw;
  }
  --range_suspension_;
  // Makes the UpdateScrollBars calls inside CalcAutoRange return at once, so the bars are pushed
  // below with both ranges already new.
  updating_ = true;
  try {
    CalcAutoRange();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  if (horz_->Visible() || vert_->Visible()) UpdateScrollBars();
}
