// The tool panel's reordering: moves by the keyboard and dragging with a
// ghost, a drop indicator and scrolling at the panel's edges.
#include <algorithm>
#include <cstdint>

#include "lib/bars/tool_panel.h"

namespace {

// The panel's own timer scrolls while a drag rests at its top or bottom.
constexpr std::uintptr_t kAutoScrollTimer = 1;
constexpr UINT kAutoScrollMs = 60;
// One step a tick makes 30 pixels in 60 ms, about 500 pixels a second once every tick scrolls.
constexpr int kAutoScrollStep = 30;
// The mouse moves further than this (squared pixels) before a drag starts.
constexpr int kDragStartSquaredDistance = 10;

}  // namespace

// Not a plain query: it ends a drag that has lost its capture, its window or its item. EndDragMode
// clears the state before it calls anything that asks again, so the two do not recurse without
// end.
bool TMToolPanel::InDragMode() {
  if (dragMode_ && GetSelBtn() >= 0 && HandleAllocated() && MouseCapture()) return true;
  // A drag whose capture went elsewhere ends without a drop.
  if (dragMode_ || !IsRectNull(dropRect_) || !IsRectNull(ghostRect_)) EndDragMode(-1, -1);
  return false;
}

void TMToolPanel::SetDragState(const TRect& ghost, const TRect& dropIndicator) {
  dragMode_ = true;
  ghostRect_ = ghost;
  dropRect_ = dropIndicator;
  hotBtn_ = -1;
  // Without the capture the next InDragMode would end this state at once.
  if (HandleAllocated() && !MouseCapture()) SetMouseCapture(true);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Where a move goes.

bool TMToolPanel::CanMoveSelBtn(int& last, int& distance, int how, int x, int y, TRect* indicator) {
  // Plans a move without making it. The block is s to last, and distance is how many index places
  // it shifts, negative towards the front. Keyboard moves ignore x and y; hmToPoint reads them as
  // client coordinates.
  const int s = GetSelBtn();
  const int count = buttons_ ? buttons_->Count() : 0;
  last = s;
  distance = 0;
  if (indicator) SetRectNull(*indicator);
  if (s < 0 || s >= count) return false;
  if (how == hmToPoint) {
    // This refuses the point (-1, -1), which is how callers of EndDragMode cancel a drag without a
    // drop.
    if (!HandleAllocated() || x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return false;
    ClientPoint2TotalPoint(x, y);
  }
  const int hs = btnHorzSpace_, vs = btnVertSpace_, sh = sectionHeight_, bh = btnHeight_;
  const int e = MaxButtonsInRow();
  auto item = [&](int i) { return buttons_->GetButtons(i); };
  TRect ind(-1, -1, -1, -1);

  TMToolPanelButton* selected = item(s);
  if (selected->IsSection()) {
    // A section moves with all its buttons past a neighbouring section.
    const int n = selected->CountButtonsInSection();
    last = s + n;
    // With sections at 0 (two buttons) and 3 (one button), moving 3 up gives -3, and the block
    // 3..4 lands on 0..1. Without a section before it the distance stays 0, so a section never
    // goes in front of the head group.
    if (how == hmRowUp) {
      for (int j = s - 1; j >= 0; --j)
        if (item(j)->IsSection()) {
          distance = -(item(j)->CountButtonsInSection() + 1);
          break;
        }
    } else if (how == hmRowDown) {
      for (int j = s + n + 1; j < count; ++j)
        if (item(j)->IsSection()) {
          distance = item(j)->CountButtonsInSection() + 1;
          break;
        }
    } else if (how == hmToPoint) {
      TRect b;
      selected->GetSectionBoundary(b);
      if (b.Left - hs <= x && x < b.Right + hs) {
        // Each section passed on the way up adds its whole size: passing sections of 2 and 3
        // buttons gives -3 - 4 = -7. The walk stops at the first section whose bottom is above the
        // point, and the indicator lies over the last one passed.
        if (y < b.Top) {
          for (int j = s - 1; j >= 0; --j) {
            if (!item(j)->IsSection()) continue;
            TRect bj;
            item(j)->GetSectionBoundary(bj);
            if (y >= bj.Bottom) break;
            distance -= item(j)->CountButtonsInSection() + 1;
            ind = TRect(bj.Left, bj.Top - vs, bj.Right, bj.Top);
          }
        } else if (y >= b.Bottom) {
          for (int j = s + n + 1; j < count; ++j) {
            if (!item(j)->IsSection()) continue;
            TRect bj;
            item(j)->GetSectionBoundary(bj);
            if (y < bj.Top) break;
            distance += item(j)->CountButtonsInSection() + 1;
            ind = TRect(bj.Left, bj.Bottom, bj.Right, bj.Bottom + vs);
          }
        }
      }
    }
  } else {
    // A button: o its section (-1 the head group), c its place in the group.
    const int o = selected->FindOwnSection();
    const int n = selected->CountButtonsInSection();
    // For a button at 5 whose section is at 3, c is 1. In the head group o is -1, so c equals the
    // index.
    const int c = s - o - 1;
    switch (how) {
      case hmBack:
        // Sideways moves stay within the group; only the row moves and a drop cross into another
        // one.
        if (c > 0) distance = -1;
        break;
      case hmOn:
        if (c < n - 1) distance = 1;
        break;
      case hmRowUp:
        if (c - e >= 0) {
          distance = -e;
        } else if (o >= 0) {
          // Into the previous group's last row, after its last button whose
          // column is at most this one's.
          int k = o;
          while (k - 1 >= 0 && !item(k - 1)->IsSection() && item(k - 1)->ColumnInRow > c) --k;
          // With S B B B S B, three a row and the last button (5) selected, k goes from 4 back to
          // 2. The distance is -3, and the button lands right behind the first button of the upper
          // group.
          distance = k - s;
        }
        break;
      case hmRowDown: {
        const int t = std::min(c + e, n - 1);
        // The target is capped at the group's last button and must lie in a lower row. With 3 a
        // row and 5 buttons, place 2 goes to 4; place 4 has no lower row and leaves for the next
        // group.
        if (t / e > c / e) {
          distance = t - c;
        } else if (o + n + 1 < count) {
          // Into the first row of the next group, at the same column.
          int k = o + n + 1;
          while (k + 1 < count && !item(k + 1)->IsSection() && item(k + 1)->ColumnInRow < c % e) ++k;
          // k starts at the next header. Taking the button out moves that header to k - 1, so
          // index k is the first place behind it.
          distance = k - s;
        }
        break;
      }
      case hmToPoint: {
        // L: the last section at or above the point (-1: the head group),
        // m: its buttons, z: the point is in its header zone.
        int l = -1, m = 0;
        bool z = false;
        for (int j = 0; j < count; ++j) {
          TMToolPanelButton* b = item(j);
          if (b->IsSection()) {
            // The same sum as for Top in GetTotalRect.
            const int tj = vs + b->SectionsAbove * (sh + vs) + b->RowsAbove * (bh + vs);
            if (y < tj) break;
            l = j;
            m = 0;
            // The header zone reaches halfway into the gap below the header. For a collapsed
            // section it goes on to the next header, as no buttons are shown there.
            z = b->GetIsCollapsedSection() || y < tj + sh + vs / 2;
          } else {
            ++m;
          }
        }
        if (z || m < 1) {
          if (z && l == o) break;
          // To the end of group L.
          const int k = l + m + 1;
          // k is the index behind the group's last button. Coming from the front, the button
          // leaves a hole that moves the group back by one: with k = 7, a button from 1 lands on 6
          // and one from 9 lands on 7.
          if (s < l) distance = k - 1 - s;
          else if (s > l) distance = k - s;
          if (indicator && distance != 0) {
            // The indicator spans the group.
            ind.Left = hs / 2;
            ind.Right = ind.Left + layoutWidth_ + hs;
            if (l >= 0 || m >= 1) {
              TRect g;
              item(l >= 0 ? l : 0)->GetSectionBoundary(g);
              ind.Top = g.Top - vs / 2;
              ind.Bottom = g.Bottom + vs / 2;
            } else {
              ind.Top = ind.Bottom = vs;
            }
          }
          break;
        }
        // Among the group's buttons: before or after the one under the point.
        int target = -1;
        for (int w = m - 1; w >= 0; --w) {
          const int k = l + 1 + w;
          TRect r;
          item(k)->GetTotalRect(r);
          // Going from the last button back, rows below the point are skipped. The first row is
          // always accepted, so a point above it still finds a place.
          if (!(w < e || y >= r.Top - vs / 2)) continue;
          if (x >= (r.Left + r.Right) / 2) {
            target = k + 1;
            ind = TRect(r.Right, r.Top, r.Right + hs, r.Bottom);
            break;
          }
          // In the left half of a button the walk goes on to its left neighbour, which then takes
          // the drop behind itself. Only the first column has no such neighbour and takes it in
          // front.
          if (w % e != 0) continue;
          target = k;
          ind = TRect(r.Left - hs, r.Top, r.Left, r.Bottom);
          break;
        }
        if (target >= 0) {
          // Taking the button out first moves the target back by one. From 2 to target 3 gives
          // distance 0: a drop beside its own place is no move.
          if (s < target) --target;
          distance = target - s;
        }
        break;
      }
      default:
        break;
    }
  }

  if (distance != 0) {
    bool can = true;
    // The host can refuse the planned move by clearing can.
    if (OnCanMoveButton) OnCanMoveButton(this, can, s, last, distance);
    if (!can) distance = 0;
  }
  if (how == hmToPoint && distance != 0 && !IsRectNull(ind)) {
    TotalRect2ClientRect(ind);
    // A drop whose indicator would not show in the client area is refused.
    if (IsRectOutOfClientArea(ind)) {
      distance = 0;
      SetRectNull(ind);
    }
  } else {
    SetRectNull(ind);
  }
  if (indicator) *indicator = ind;
  return distance != 0;
}

bool TMToolPanel::CommitMoveSelBtn(int last, int distance) {
  const int s = GetSelBtn();
  const int count = buttons_->Count();
  // The whole block must stay inside the list: with 10 items, last 7 and distance 3 would reach
  // index 10 and is refused.
  const bool fits = s >= 0 && last >= s && last < count &&
                    ((distance > 0 && last + distance < count) || (distance < 0 && s + distance >= 0));
  if (!fits) {
    SetSelBtn(s);
    return false;
  }
  // One relayout for the whole block.
  buttons_->BeginUpdate();
  try {
    // Moving down starts with the last item. In A B C D E F, moving C D by 2 puts D at 5 and then
    // C at 4, giving A B E F C D. Starting with C would pull D forward, and index 3 would then
    // hold E.
    if (distance > 0) {
      for (int i = last; i >= s; --i) buttons_->GetButtons(i)->SetIndex(i + distance);
    } else {
      // Moving up starts with the first item for the same reason: each one taken out and put in
      // front leaves the indexes of those behind it unchanged.
      for (int i = s; i <= last; ++i) buttons_->GetButtons(i)->SetIndex(i + distance);
    }
  } catch (...) {
    // The update must be closed on this path too, or the collection would go on holding back its
    // reports.
    buttons_->EndUpdate();
    throw;
  }
  buttons_->EndUpdate();
  CalcAutoRange();
  // The selection follows the block's first item. During a drop, dragEndGuard_ makes the
  // EndDragMode inside SetSelBtn return at once.
  SetSelBtn(s + distance);
  // The handler may free the panel: nothing of it is touched afterwards.
  if (OnButtonMoved) OnButtonMoved(this, s, last, distance);
  return true;
}

// ---------------------------------------------------------------------------
// Dragging.

void TMToolPanel::StopAutoScroll() {
  // The counter is 0 while no timer runs; its sign is the direction, negative for up, and its size
  // is the phase of the scrolling.
  if (autoScrollCounter_ == 0) return;
  autoScrollCounter_ = 0;
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimer);
}

bool TMToolPanel::BeginOrContinueDragMode(int x, int y) {
  const bool wasDragging = dragMode_;
  const TRect oldDrop = dropRect_;
  const TRect oldGhost = ghostRect_;
  if (!enableBtnPlacement_ || GetSelBtn() < 0 || dragStart_.x < 0 || dragStart_.y < 0 || !HandleAllocated()) {
    EndDragMode(-1, -1);
    return false;
  }
  if (!InDragMode()) {
    // The grab point is kept in total coordinates and is brought back to the client area before it
    // is compared with the pointer.
    int sx = dragStart_.x, sy = dragStart_.y;
    TotalPoint2ClientPoint(sx, sy);
    const long long dx = sx - x, dy = sy - y;
    // A move by 3 and 1 gives 10 and does not start a drag yet; 3 and 2 give 13 and do.
    if (dx * dx + dy * dy <= kDragStartSquaredDistance) return false;
    bool can = true;
    // This local copy keeps the flag alive when a handler frees the panel, so it can be read
    // afterwards without touching a member.
    const std::shared_ptr<bool> gone = gone_;
    if (OnCanBeginDrag) OnCanBeginDrag(this, can, GetSelBtn());
    if (*gone || !can) return false;
    dragMode_ = true;
  }
  SetHotBtnIdx(-1);
  AdjustMouseCapture();

  // Scrolling while the pointer rests at the top or bottom edge.
  if (VertScrollBar()->Visible()) {
    const int ch = ClientHeight();
    // At most half the height, so the top and bottom zones do not overlap in a very low panel.
    const int margin = std::max(0, std::min(ch / 2, btnVertSpace_));
    if (y < margin) {
      // Changing edges stops the timer and so restarts the phases. Resting at the same edge leaves
      // timer and phase as they are.
      if (autoScrollCounter_ > 0) StopAutoScroll();
      if (autoScrollCounter_ == 0) {
        SetTimer(Handle(), kAutoScrollTimer, kAutoScrollMs, nullptr);
        autoScrollCounter_ = -1;
      }
    } else if (y >= ch - margin) {
      if (autoScrollCounter_ < 0) StopAutoScroll();
      if (autoScrollCounter_ == 0) {
        SetTimer(Handle(), kAutoScrollTimer, kAutoScrollMs, nullptr);
        autoScrollCounter_ = 1;
      }
    } else {
      StopAutoScroll();
    }
  }

  int last = 0, distance = 0;
  TRect r;
  const std::shared_ptr<bool> gone = gone_;
  const bool can = CanMoveSelBtn(last, distance, hmToPoint, x, y, &r);
  if (*gone) return false;
  if (can && !IsRectNull(r)) dropRect_ = r;
  else SetRectNull(dropRect_);

  // The ghost keeps the point where the item was grabbed under the pointer.
  TRect item;
  const int sel = GetSelBtn();
  if (sel >= 0 && buttons_->GetButtons(sel)->GetTotalRect(item)) {
    // The offset inside the item is taken in total coordinates and applied to the client pointer:
    // grabbed at 52 in an item starting at 40, with the pointer at 200, the ghost starts at 188.
    const int left = x - (dragStart_.x - item.Left), top = y - (dragStart_.y - item.Top);
    ghostRect_ = TRect(left, top, left + item.Width(), top + item.Height());
  } else {
    SetRectNull(ghostRect_);
  }

  if (!wasDragging) InvalidateButton(sel);
  if (dropRect_ != oldDrop) {
    if (!IsRectNull(oldDrop)) InvalidateClientRect(oldDrop);
    if (!IsRectNull(dropRect_)) InvalidateClientRect(dropRect_);
  }
  if (ghostRect_ != oldGhost) {
    if (!IsRectNull(oldGhost)) InvalidateClientRect(oldGhost);
    if (!IsRectNull(ghostRect_)) InvalidateClientRect(ghostRect_);
  }
  return true;
}

bool TMToolPanel::EndDragMode(int x, int y) {
  // SetSelBtn and InDragMode can call back in here while a drag is ending; the guard lets only the
  // outer call do the work.
  if (dragEndGuard_) return false;
  dragEndGuard_ = true;
  const std::shared_ptr<bool> gone = gone_;
  const bool was = dragMode_;
  const TRect oldDrop = dropRect_;
  const TRect oldGhost = ghostRect_;
  // Cleared before AdjustMouseCapture, which otherwise would still count the drag as a reason to
  // hold the capture.
  dragMode_ = false;
  SetRectNull(dropRect_);
  SetRectNull(ghostRect_);
  try {
    AdjustMouseCapture();
    if (HandleAllocated() && !destroying_) {
      const int sel = GetSelBtn();
      if (was && sel >= 0) InvalidateButton(sel);
      if (!IsRectNull(oldDrop)) InvalidateClientRect(oldDrop);
      if (!IsRectNull(oldGhost)) InvalidateClientRect(oldGhost);
      int last = 0, distance = 0;
      TRect r;
      // The drop is planned afresh at the release point, not taken from dropRect_. The flag is
      // read after the planning, because that runs a host handler.
      if (was && enableBtnPlacement_ && CanMoveSelBtn(last, distance, hmToPoint, x, y, &r) && !*gone &&
          !IsRectNull(r))
        CommitMoveSelBtn(last, distance);
    }
  } catch (...) {
    // Left set, the guard would keep every later drag from ending.
    if (!*gone) dragEndGuard_ = false;
    throw;
  }
  if (*gone) return was;
  dragEndGuard_ = false;
  return was;
}

void TMToolPanel::WMTimerScrollInDragMode(TWMTimer& message) {
  if (message.TimerID != kAutoScrollTimer) {
    TMAutoScrollingControl::Dispatch(message.Raw);
    return;
  }
  message.Result = 0;
  TMControlScrollBar* bar = VertScrollBar();
  if (!InDragMode() || !bar->Visible()) {
    StopAutoScroll();
    return;
  }
  int p = bar->Position();
  int c = autoScrollCounter_;
  // The first tick scrolls, the next two wait, then every tick scrolls.
  if (c < 0) {
    // Upwards the counter goes -1 (scroll), -2 and -3 (wait), then stays at -4 and scrolls on each
    // tick. The pause lets the user stop after a single step.
    if (c == -1 || c < -3) p = std::max(0, p - kAutoScrollStep);
    if (c >= -3) --c;
  } else if (c > 0) {
    if (c == 1 || c > 3) p = std::min(bar->Range() - ClientHeight(), p + kAutoScrollStep);
    if (c < 4) ++c;
  }
  autoScrollCounter_ = c;
  if (p != bar->Position()) {
    bar->SetPosition(p);
    // The pointer may be at rest, but the content under it has moved, so the drop place and the
    // ghost are worked out again. At the end of the range nothing moves and this is skipped.
    BeginOrContinueDragMode(lastMouse_.x, lastMouse_.y);
  }
}
