/*
 * Keeps a row of header sections and turns mouse input on it into resizing, clicking and
 * reordering. Edges are not stored but summed from the widths, so changes to the sections end in
 * SectionsChanged, which only has to check the pressed index and repaint. A left press grabs
 * either a divider (tracking_) or a section (pressed_, and drag_from_ when reordering is on);
 * moves update that state and EndPress clears it before applying the result. Event handlers may
 * destroy the control, so a ControlWatch is asked before members are touched again.
 */
#include "platform/gui/header_control.h"

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/control_private.h"
#include "platform/gui/messages.h"
#include "platform/rtl/colors.h"

// ---------------------------------------------------------------------------
// Sections

int THeaderSection::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

// Walks the list on each call: with widths 50, 80 and 60 the third section starts at 130.
int THeaderSection::Left() const {
  int x = 0;
  if (!owner_) return 0;
  for (const auto& s : owner_->items_) {
    if (s.get() == this) break;
    x += s->width_;
  }
  return x;
}

void THeaderSection::Changed() {
  if (owner_ && owner_->control_) owner_->control_->SectionsChanged();
}

void THeaderSection::SetText(const AnsiString& v) {
  if (v == text_) return;
  text_ = v;
  Changed();
}

// Limits of 20 and 100 turn 150 into 100 and 5 into 20. A request that ends at the present width
// causes no repaint.
void THeaderSection::SetWidth(int v) {
  v = std::max(std::min(v, max_width_), min_width_);
  v = std::max(v, 0);
  if (v == width_) return;
  width_ = v;
  Changed();
}

// Repaints only through SetWidth, when the section is narrower than the new minimum.
void THeaderSection::SetMinWidth(int v) {
  v = std::max(v, 0);
  if (v == min_width_) return;
  min_width_ = v;
  if (width_ < v) SetWidth(v);
}

// A maximum below the minimum is raised to it: with a minimum of 30, asking for 10 gives 30, and a
// section 50 wide shrinks to 30.
void THeaderSection::SetMaxWidth(int v) {
  v = std::max(v, min_width_);
  if (v == max_width_) return;
  max_width_ = v;
  if (width_ > v) SetWidth(v);
}

void THeaderSection::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  Changed();
}

void THeaderSection::SetStyle(THeaderSectionStyle v) {
  if (v == style_) return;
  style_ = v;
  Changed();
}

// A bad index gives null, which the mouse code relies on after handlers that may have removed
// sections. The list keeps ownership.
THeaderSection* THeaderSections::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// The returned pointer stays good while other sections are added, deleted or moved, because the
// vector holds owning pointers and not the sections themselves.
THeaderSection* THeaderSections::Add() {
  items_.push_back(std::make_unique<THeaderSection>(this));
  if (control_) control_->SectionsChanged();
  return items_.back().get();
}

void THeaderSections::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (control_) control_->SectionsChanged();
}

void THeaderSections::Clear() {
  if (items_.empty()) return;
  items_.clear();
  if (control_) control_->SectionsChanged();
}

// The target index counts after the removal: in A B C D, moving 0 to 2 gives B C A D, and moving 3
// to 1 gives A D B C.
void THeaderSections::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  if (control_) control_->SectionsChanged();
}

int THeaderSections::IndexOf(const THeaderSection* s) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == s) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// The control

THeaderControl::THeaderControl(TComponent* owner)
    : TCustomControl(owner), sections_(std::make_unique<THeaderSections>(this)) {
  SetParentColor(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 200, 17);
}

THeaderControl::~THeaderControl() {
  // Section changes during destruction must not reach a half-gone control.
  sections_.reset();
}

void THeaderControl::SetStyle(THeaderStyle v) {
  if (v == style_) return;
  style_ = v;
  Invalidate();
}

void THeaderControl::SectionsChanged() {
  // The pointer is already null while the destructor frees the list.
  if (!sections_) return;
  if (pressed_ >= sections_->Count()) pressed_ = -1;
  Invalidate();
}

// Searches from the right: with widths 50 and 0 both dividers lie at 50, and any x from 46 to 54
// gives section 1.
int THeaderControl::DividerAt(int x) const {
  for (int i = sections_->Count() - 1; i >= 0; --i) {
    const int r = sections_->Items(i)->Right();
    if (x >= r - kDividerGrip && x <= r + kDividerGrip) return i;
  }
  return -1;
}

// The right edge belongs to the next section: with widths 50 and 80, x = 49 gives 0 and x = 50
// gives 1. A zero-width section is never hit.
int THeaderControl::SectionAt(int x) const {
  for (int i = 0; i < sections_->Count(); ++i) {
    THeaderSection* s = sections_->Items(i);
    if (x >= s->Left() && x < s->Right()) return i;
  }
  return -1;
}

void THeaderControl::FontChanged() {
  TCustomControl::FontChanged();
  Invalidate();
  OnFontChange(this);
}

void THeaderControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_SETCURSOR && (!Screen || Screen->Cursor() == crDefault) &&
      LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT) {
    TPoint p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    // During a resize the cursor stays even when the pointer has left the divider's grip, as it
    // does once a width limit is reached.
    if (tracking_ >= 0 || DividerAt(p.x) >= 0) {
      ::SetCursor(CursorHandle(crHSplit));
      m.Result = 1;
      return;
    }
  }
  TCustomControl::Dispatch(m);
}

void THeaderControl::Paint() {
  TCanvas* cv = Canvas();
  const int h = ClientHeight();
  int right = 0;
  for (int i = 0; i < sections_->Count(); ++i) {
    THeaderSection* s = sections_->Items(i);
    const TRect r(s->Left(), 0, s->Right(), h);
    // Noted before the skip below, so that the strip starts at the true end even when the last
    // sections are out of view.
    right = r.Right;
    if (r.Right <= 0 || r.Left >= ClientWidth()) continue;
    // Set again for each section, since an owner-draw handler may have changed the canvas font.
    cv->Font()->Assign(*Font());
    const bool pressed = pressed_ == i && press_inside_ && s->AllowClick() && tracking_ < 0 && !dragging_;
    if (s->Style() == hsOwnerDraw) {
      qx::gui::ControlWatch watch(this);
      if (OnDrawSection)
        OnDrawSection(this, s, r, pressed);
      else
        DrawSection(s, r, pressed);
      if (!watch.Alive()) return;
    } else {
      DrawSection(s, r, pressed);
    }
  }
  // The strip right of the last section.
  if (right < ClientWidth()) {
    TRect rest(right, 0, ClientWidth(), h);
    cv->Brush()->SetColor(Color());
    cv->Brush()->SetStyle(bsSolid);
    cv->FillRect(rest);
    if (style_ == hsButtons) DrawEdge(cv->Handle(), &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  // The drop mark: a two-pixel bar where the dragged section would land.
  if (dragging_ && drop_to_ >= 0 && drop_to_ != drag_from_) {
    THeaderSection* t = sections_->Items(drop_to_);
    // Move gives the section the target's index, so going right it lands behind the target and
    // going left in front of it; the bar marks that edge.
    const int x = drop_to_ > drag_from_ ? t->Right() : t->Left();
    cv->Brush()->SetColor(clHighlight);
    cv->Brush()->SetStyle(bsSolid);
    cv->FillRect(TRect(std::max(0, x - 1), 0, x + 1, h));
  }
}

// An owner-drawn section that has no handler still gets its background and edge here, but no text.
void THeaderControl::DrawSection(THeaderSection* s, const TRect& r, bool pressed) {
  TCanvas* cv = Canvas();
  cv->Brush()->SetColor(Color());
  cv->Brush()->SetStyle(bsSolid);
  cv->FillRect(r);
  TRect e = r;
  if (style_ == hsButtons)
    DrawEdge(cv->Handle(), &e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
  else
    DrawEdge(cv->Handle(), &e, EDGE_ETCHED, BF_RIGHT);
  if (s->Style() == hsOwnerDraw || s->Text().empty()) return;
  // A section from 100 to 160 has its text between 104 and 156; when pressed, the text starts one
  // pixel further right and down.
  TRect t(r.Left + 4 + (pressed ? 1 : 0), r.Top + (pressed ? 1 : 0), r.Right - 4, r.Bottom);
  cv->Brush()->SetStyle(bsClear);
  const int th = cv->TextHeight(s->Text());
  cv->TextRect(t, t.Left, t.Top + (t.Height() - th) / 2, s->Text());
  cv->Brush()->SetStyle(bsSolid);
}

void THeaderControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  qx::gui::ControlWatch watch(this);
  TCustomControl::MouseDown(button, shift, x, y);
  if (!watch.Alive() || button != mbLeft) return;
  // Dividers are tried first, because their grip overlaps the sections on both sides.
  const int d = DividerAt(x);
  if (d >= 0) {
    THeaderSection* s = sections_->Items(d);
    tracking_ = d;
    track_start_x_ = x;
    track_start_width_ = track_width_ = s->Width();
    OnSectionTrack(this, s, track_width_, tsTrackBegin);
    return;
  }
  pressed_ = SectionAt(x);
  press_inside_ = pressed_ >= 0;
  // Without DragReorder this stays -1, which keeps MouseMove from starting a drag.
  drag_from_ = drag_reorder_ ? pressed_ : -1;
  drag_start_x_ = x;
  dragging_ = false;
  drop_to_ = -1;
  if (pressed_ >= 0) Invalidate();
}

void THeaderControl::MouseMove(TShiftState shift, int x, int y) {
  qx::gui::ControlWatch watch(this);
  TCustomControl::MouseMove(shift, x, y);
  if (!watch.Alive()) return;
  if (tracking_ >= 0) {
    THeaderSection* s = sections_->Items(tracking_);
    if (!s) {
      tracking_ = -1;
      return;
    }
    // Counted from the start of the press, so travel beyond a limit is not lost: from width 50 at
    // x = 100 with a minimum of 20, x = 60 gives 20 and going back to x = 90 gives 40.
    const int w = std::clamp(track_start_width_ + x - track_start_x_, s->MinWidth(), s->MaxWidth());
    if (w == track_width_) return;
    track_width_ = w;
    OnSectionTrack(this, s, w, tsTrackMove);
    if (!watch.Alive()) return;
    if (full_drag_) {
      // Looked up again, as the track handler may have deleted the section.
      s = sections_->Items(tracking_);
      if (!s) return;
      s->SetWidth(w);
      OnSectionResize(this, s);
    }
    return;
  }
  if (pressed_ < 0) return;
  // A wobble of up to four pixels remains a click; the fifth starts the drag.
  if (drag_from_ >= 0 && !dragging_ && std::abs(x - drag_start_x_) >= kDragThreshold) {
    dragging_ = true;
    Invalidate();
  }
  if (dragging_) {
    int to = SectionAt(x);
    // Outside the sections the nearest end is the target.
    if (to < 0) to = x < 0 ? 0 : sections_->Count() - 1;
    if (to != drop_to_) {
      drop_to_ = to;
      Invalidate();
    }
    return;
  }
  THeaderSection* s = sections_->Items(pressed_);
  // Leaving the section in any direction lifts the pressed look, and coming back with the button
  // held restores it.
  const bool inside = s && x >= s->Left() && x < s->Right() && y >= 0 && y < Height();
  if (inside != press_inside_) {
    press_inside_ = inside;
    Invalidate();
  }
}

void THeaderControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  qx::gui::ControlWatch watch(this);
  // Copied now, because EndPress resets these fields before the click is decided.
  const int pressed = pressed_;
  const bool inside = press_inside_;
  const bool was_tracking = tracking_ >= 0;
  const bool was_dragging = dragging_;
  if (button == mbLeft) {
    EndPress(x, true);
    if (!watch.Alive()) return;
  }
  TCustomControl::MouseUp(button, shift, x, y);
  if (!watch.Alive() || button != mbLeft || was_tracking || was_dragging) return;
  if (pressed >= 0 && inside && SectionAt(x) == pressed) {
    THeaderSection* s = sections_->Items(pressed);
    if (s && s->AllowClick()) OnSectionClick(this, s);
  }
}

// Ends a resize or a press. State is cleared before the closing events fire, so their handlers
// find the control idle; with `apply` false nothing is resized or moved.
void THeaderControl::EndPress(int x, bool apply) {
  qx::gui::ControlWatch watch(this);
  if (tracking_ >= 0) {
    const int i = tracking_;
    tracking_ = -1;
    THeaderSection* s = sections_->Items(i);
    if (!s || !apply) return;
    // Taken from the release position, which may differ from that of the last move.
    const int w = std::clamp(track_start_width_ + x - track_start_x_, s->MinWidth(), s->MaxWidth());
    OnSectionTrack(this, s, w, tsTrackEnd);
    if (!watch.Alive()) return;
    s = sections_->Items(i);
    if (!s) return;
    s->SetWidth(w);
    OnSectionResize(this, s);
    return;
  }
  const bool dragging = dragging_;
  const int from = drag_from_, to = drop_to_;
  pressed_ = -1;
  press_inside_ = false;
  dragging_ = false;
  drag_from_ = drop_to_ = -1;
  Invalidate();
  if (!dragging || !apply || from < 0 || to < 0 || from == to) return;
  // A handler that clears `allow` keeps the old order, and OnSectionEndDrag is then not fired.
  bool allow = true;
  OnSectionDrag(this, sections_->Items(from), sections_->Items(to), allow);
  if (!watch.Alive() || !allow) return;
  sections_->Move(from, to);
  OnSectionEndDrag(this);
}
