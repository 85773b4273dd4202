// The tool panel's selection, hot item, keys, clicks and double clicks.
#include <algorithm>
#include <cstdint>

#include "lib/bars/tool_panel.h"
#include "platform/gui/application.h"
#include "platform/rtl/threads.h"

namespace {

// A second left press within this time and distance of the first one,
// after it was released as a click, is a double click.
constexpr std::int64_t kDoubleClickMs = 500;
// An offset of 2 and 1 gives 5 and still counts; 2 and 2 give 8 and do not.
constexpr int kDoubleClickSquaredDistance = 5;
// How long the Enter key shows the button pressed.
constexpr std::uint32_t kPressFlashMs = 50;

// A header never matches its own buttons, as they have one more section above them than it has.
bool SameRow(const TMToolPanelButton* a, const TMToolPanelButton* b) {
  return a->SectionsAbove == b->SectionsAbove && a->RowsAbove == b->RowsAbove;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection and hot item.

int TMToolPanel::GetSelBtn() const {
  const int n = buttons_ ? buttons_->Count() : 0;
  if (n == 0) return -1;
  // Clamped on reading, so the selection stays valid after items go: a stored 7 with 5 items left
  // reads as 4. A list with items always has a selected one.
  return std::clamp(selBtn_, 0, n - 1);
}

void TMToolPanel::SetSelBtn(int value) {
  const int n = buttons_ ? buttons_->Count() : 0;
  const int index = n == 0 ? -1 : std::clamp(value, 0, n - 1);
  if (index != selBtn_) {
    // Press, drag and hot item belong to the old selection and end while selBtn_ still names it,
    // so the right button is repainted.
    EndSelBtnClicked();
    EndDragMode(-1, -1);
    SetHotBtnIdx(-1);
    const int old = selBtn_;
    selBtn_ = index;
    InvalidateButton(old);
    InvalidateButton(selBtn_);
  }
  // Runs also when the index is unchanged, to bring a selected item that was scrolled away back
  // into view. It can expand a section and so run a host handler, which is why callers test for a
  // freed panel afterwards.
  ScrollButtonInView(selBtn_);
}

int TMToolPanel::GetHotBtnIdx() {
  // A hot index left over from a longer list or from before a drag is dropped when it is read.
  if (InDragMode() || !buttons_ || hotBtn_ < 0 || hotBtn_ >= buttons_->Count() || !HandleAllocated()) hotBtn_ = -1;
  return hotBtn_;
}

void TMToolPanel::SetHotBtnIdx(int index) {
  if (InDragMode() || index < 0 || !buttons_ || index >= buttons_->Count() || !HandleAllocated()) index = -1;
  const int old = hotBtn_;
  hotBtn_ = index;
  if (index != old) {
    // A change of the hot item ends a press. A caller that wants both must set the hot item first
    // and begin the press after it.
    if (!InDragMode()) EndSelBtnClicked();
    SetHint(index >= 0 ? buttons_->GetButtons(index)->Hint() : AnsiString());
    // The next hint shows the new item's text.
    if (Application) Application->CancelHint();
    InvalidateButton(old);
    InvalidateButton(index);
  }
  // A hot item holds the capture, so the panel also hears of the pointer leaving and can clear it.
  AdjustMouseCapture();
}

void TMToolPanel::SetPressFlash(bool value) {
  if (value == pressFlash_) return;
  pressFlash_ = value;
  InvalidateButton(GetSelBtn());
}

// ---------------------------------------------------------------------------
// The pressed state and the capture.

bool TMToolPanel::BeginSelBtnClicked() {
  pressed_ = GetSelBtn() >= 0 && HandleAllocated();
  AdjustMouseCapture();
  return pressed_;
}

void TMToolPanel::EndSelBtnClicked() {
  pressed_ = false;
  AdjustMouseCapture();
}

bool TMToolPanel::IsSelBtnClicked() {
  // A press cannot outlive its item or the window, so it is dropped here when either is missing.
  if (GetSelBtn() < 0 || !HandleAllocated()) pressed_ = false;
  return pressed_;
}

void TMToolPanel::AdjustMouseCapture() {
  if (destroying_ || !HandleAllocated()) return;
  // The capture is held while at least one of these states lasts, so code that changes one of them
  // calls this method afterwards. A completed click counts too: the panel must see the pointer
  // leave, as that rules out a double click.
  const bool wanted =
      InDragMode() || IsSelBtnClicked() || GetHotBtnIdx() >= 0 || leftDownPending_ || clickCompleted_;
  const bool held = MouseCapture();
  if (wanted && !held) SetMouseCapture(true);
  else if (!wanted && held) SetMouseCapture(false);
}

void TMToolPanel::ScrollButtonInView(int index) {
  if (destroying_ || !buttons_ || index < 0 || index >= buttons_->Count() || !HandleAllocated()) return;
  if (ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading)) return;
  TMToolPanelButton* item = buttons_->GetButtons(index);
  if (!item->IsSection()) {
    const int own = item->FindOwnSection();
    // Buttons of a collapsed section have an empty rectangle that cannot be scrolled to, so the
    // section is opened first. Expanding is not refused, unlike collapsing over the selected
    // button.
    if (own >= 0 && buttons_->GetButtons(own)->GetIsCollapsedSection()) {
      const std::shared_ptr<bool> gone = gone_;
      buttons_->GetButtons(own)->SetIsCollapsedSection(false);
      // The host heard of the expansion and may have changed the items.
      if (*gone || index >= buttons_->Count()) return;
      item = buttons_->GetButtons(index);
    }
  }
  TRect r;
  if (item->GetTotalRect(r)) ScrollInView(r);
}

// ---------------------------------------------------------------------------
// Clicking.

bool TMToolPanel::EmulateSelBtnClick() {
  const int sel = GetSelBtn();
  if (sel < 0 || InDragMode()) return false;
  TMToolPanelButton* item = buttons_->GetButtons(sel);
  if (item->IsSection() || !item->GetEnabled()) return false;
  ScrollButtonInView(sel);
  pressFlash_ = true;
  try {
    InvalidateButton(sel);
    // Paints the pressed look at once; the sleep blocks the thread, and a paint left in the queue
    // would come too late to be seen.
    Update();
    Sleep(kPressFlashMs);
  } catch (...) {
    pressFlash_ = false;
    InvalidateButton(sel);
    throw;
  }
  pressFlash_ = false;
  InvalidateButton(sel);
  return true;
}

bool TMToolPanel::DoClickSelBtn(TShiftState shift, bool emulate) {
  const int sel = GetSelBtn();
  if (sel < 0 || InDragMode()) return false;
  TMToolPanelButton* item = buttons_->GetButtons(sel);
  if (item->IsSection()) {
    // The header is itself the selected item here, so the refusal that protects a selected button
    // does not apply.
    item->SetIsCollapsedSection(!item->GetIsCollapsedSection());
    return true;
  }
  if (!item->GetEnabled()) return false;
  if (emulate) EmulateSelBtnClick();
  // Press and hot item go before the handler runs, so they do not hold the mouse capture while it
  // works or shows a window.
  EndSelBtnClicked();
  SetHotBtnIdx(-1);
  // Repaints now, because the handler may take long.
  Update();
  // The handler may free the panel: nothing of it is touched afterwards.
  if (OnButtonAction) OnButtonAction(this, item, sel, shift);
  return true;
}

// ---------------------------------------------------------------------------
// Keys.

void TMToolPanel::MToolPanelGetDlgCode(TWMGetDlgCode& message) {
  // The inherited answer comes first and the bits are added to it, so what the base class asks for
  // is kept.
  TMAutoScrollingControl::Dispatch(message.Raw);
  // The arrows, Enter and Escape stay with the panel inside dialogs too.
  message.Result |= DLGC_WANTARROWS | DLGC_WANTALLKEYS;
}

void TMToolPanel::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_TIMER: {
      TWMTimer timer(message);
      WMTimerScrollInDragMode(timer);
      return;
    }
    case WM_GETDLGCODE: {
      TWMGetDlgCode code(message);
      MToolPanelGetDlgCode(code);
      return;
    }
    default:
      TMAutoScrollingControl::Dispatch(message);
  }
}

int TMToolPanel::ItemAbove() const {
  const int sel = GetSelBtn();
  if (sel < 0) return -1;
  const TMToolPanelButton* from = buttons_->GetButtons(sel);
  for (int i = sel - 1; i >= 0; --i) {
    const TMToolPanelButton* b = buttons_->GetButtons(i);
    if (b->IsSection()) return i;
    // Skips the rest of the own row, hidden buttons and columns further right. From column 2 with
    // only columns 0 and 1 in the row above, column 1 is taken; a header in between is taken
    // first.
    if (SameRow(b, from) || b->HiddenByCollapse || b->ColumnInRow > from->ColumnInRow) continue;
    return i;
  }
  return -1;
}

int TMToolPanel::ItemBelow() const {
  const int sel = GetSelBtn();
  if (sel < 0) return -1;
  const TMToolPanelButton* from = buttons_->GetButtons(sel);
  for (int i = sel + 1; i < buttons_->Count(); ++i) {
    const TMToolPanelButton* b = buttons_->GetButtons(i);
    if (b->IsSection()) return i;
    // Unlike upwards, a shorter row gives no nearest button: from column 2 with only columns 0 and
    // 1 below, the search runs on to the next header, or gives -1 when there is none.
    if (SameRow(b, from) || b->HiddenByCollapse || b->ColumnInRow < from->ColumnInRow) continue;
    return i;
  }
  return -1;
}

void TMToolPanel::MoveSelBtn(int how) {
  int last = 0, distance = 0;
  // The point is not read for keyboard moves, and no indicator is wanted.
  if (enableBtnPlacement_ && CanMoveSelBtn(last, distance, how, -1, -1, nullptr)) CommitMoveSelBtn(last, distance);
}

void TMToolPanel::KeyDown(WORD& key, TShiftState shift) {
  const std::shared_ptr<bool> gone = gone_;
  // The inherited handling comes first and may change the key or free the panel, so both are
  // looked at only after it.
  TMAutoScrollingControl::KeyDown(key, shift);
  if (*gone) return;
  if (key == VK_ESCAPE) {
    // A drag ends without a drop.
    EndSelBtnClicked();
    // Runs before the test for a drag or press below, as Escape is the one key that acts during
    // them.
    EndDragMode(-1, -1);
    key = 0;
    return;
  }
  // While the mouse is pressing or dragging an item, keys must not change the selection under it.
  if (InDragMode() || IsSelBtnClicked() || shift.Contains(ssAlt)) return;
  if (key == VK_RETURN) {
    // Setting the key to 0 marks it as handled. It is done before the click, after which the panel
    // may be gone.
    key = 0;
    DoClickSelBtn(shift, true);
    return;
  }
  if (shift.Contains(ssCtrl)) return;
  const int sel = GetSelBtn();
  TMToolPanelButton* item = sel >= 0 ? buttons_->GetButtons(sel) : nullptr;
  const bool withShift = shift.Contains(ssShift);
  if ((key == VK_SPACE || key == VK_ADD || key == VK_SUBTRACT) && !withShift && item && item->IsSection()) {
    // Space toggles the section, minus collapses it and plus expands it.
    const bool collapse = key == VK_SPACE ? !item->GetIsCollapsedSection() : key == VK_SUBTRACT;
    key = 0;
    item->SetIsCollapsedSection(collapse);
    return;
  }
  if ((key == VK_ADD || key == VK_SUBTRACT) && withShift) {
    const bool collapse = key == VK_SUBTRACT;
    key = 0;
    // The selected button's section is never collapsed under it: the
    // selection goes to its header first.
    if (collapse && item && !item->IsSection() && item->FindOwnSection() >= 0) SetSelBtn(item->FindOwnSection());
    for (int i = 0; i < buttons_->Count(); ++i) {
      TMToolPanelButton* b = buttons_->GetButtons(i);
      if (b->IsSection()) b->SetIsCollapsedSection(collapse);
    }
    return;
  }
  switch (key) {
    // Left and right walk the flat list, headers included. Stepping onto a button of a collapsed
    // section expands it through SetSelBtn. With Shift the item moves instead of the selection.
    case VK_LEFT:
      key = 0;
      if (withShift) MoveSelBtn(hmBack);
      else if (sel > 0) SetSelBtn(sel - 1);
      return;
    case VK_RIGHT:
      key = 0;
      // In an empty panel sel is -1 and the last index is also -1, so the plain key does nothing.
      if (withShift) MoveSelBtn(hmOn);
      else if (sel < buttons_->Count() - 1) SetSelBtn(sel + 1);
      return;
    case VK_UP:
      key = 0;
      if (withShift) {
        MoveSelBtn(hmRowUp);
      } else if (const int i = ItemAbove(); i >= 0) {
        SetSelBtn(i);
      }
      return;
    case VK_DOWN:
      key = 0;
      if (withShift) {
        MoveSelBtn(hmRowDown);
      } else if (const int i = ItemBelow(); i >= 0) {
        SetSelBtn(i);
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Press bookkeeping.

void TMToolPanel::NotifyMouseWasMoved(int x, int y, bool& inside) {
  // Kept for the scroll timer, which has no pointer position of its own and repeats the last one.
  lastMouse_ = TPoint(x, y);
  inside = HandleAllocated() && x >= 0 && x < ClientWidth() && y >= 0 && y < ClientHeight();
  if (inside) {
    const std::int64_t dx = x - lastLeftDown_.x, dy = y - lastLeftDown_.y;
    // Once set, moved_ stays until the next left press, so going away and coming back still counts
    // as moved.
    if (dx * dx + dy * dy > kDoubleClickSquaredDistance) moved_ = true;
  } else {
    moved_ = true;
    // Leaving the client area ends the chance of a double click.
    clickCompleted_ = false;
  }
}

void TMToolPanel::NotifyMouseButtonIsDown(int x, int y, bool isLeft, bool& inside, bool& isDouble) {
  isDouble = false;
  // Comes before lastLeftDown_ is replaced, so moved_ also covers the distance between the first
  // press and this one.
  NotifyMouseWasMoved(x, y, inside);
  const bool wasPending = leftDownPending_;
  const bool wasCompleted = clickCompleted_;
  // A press of any button breaks a running click; only a fresh left press inside the panel starts
  // a new one below.
  leftDownPending_ = clickCompleted_ = false;
  if (isLeft && inside && !wasPending) {
    // 64-bit monotonic milliseconds: no wrap between two presses, however
    // long the system runs.
    const std::int64_t previous = lastLeftDownTime_;
    lastLeftDownTime_ = static_cast<std::int64_t>(GetTickCount64());
    lastLeftDown_ = TPoint(x, y);
    leftDownPending_ = true;
    // Needs a released, unmoved click before it: presses at 1000 and 1400 ms make a double click,
    // at 1000 and 1600 they do not. A negative previous time means there was no press yet.
    isDouble = wasCompleted && !moved_ && previous >= 0 && lastLeftDownTime_ - previous <= kDoubleClickMs;
    moved_ = false;
  }
  AdjustMouseCapture();
}

void TMToolPanel::NotifyMouseLButtonDoubleClickWasHandled() {
  // The release of the second press then counts as no click, so a third quick press does not make
  // another double click.
  leftDownPending_ = false;
  AdjustMouseCapture();
}

void TMToolPanel::NotifyMouseButtonIsUp(int x, int y, bool isLeft, bool& inside, bool& clicked, bool& movedOut) {
  clicked = movedOut = false;
  NotifyMouseWasMoved(x, y, inside);
  const bool wasPending = leftDownPending_;
  leftDownPending_ = clickCompleted_ = false;
  if (isLeft && inside && wasPending) {
    clicked = true;
    movedOut = moved_;
    // Only a click without movement can be the first half of a double click.
    clickCompleted_ = !moved_;
  }
  AdjustMouseCapture();
}

TMToolPanelButton* TMToolPanel::TestButtonHit(int x, int y, bool& inSymbol) {
  inSymbol = false;
  if (!HandleAllocated() || x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return nullptr;
  // A child control over the panel takes the point.
  if (FindVCLWindow(ClientToScreen(TPoint(x, y))) != this) return nullptr;
  // Items are placed in the total area, so the client point is converted before the search.
  ClientPoint2TotalPoint(x, y);
  TMToolPanelButton* item = buttons_->TestButtonAtPoint(x, y);
  if (item && item->IsSection()) {
    TRect r, symbol;
    item->GetTotalRect(r);
    GetSectionSymbolPart(symbol);
    // The symbol's rectangle is relative to the header's corner and is moved to where this header
    // lies.
    MoveRectByDist(symbol, r.Left, r.Top);
    inSymbol = symbol.Left <= x && x < symbol.Right && symbol.Top <= y && y < symbol.Bottom;
  }
  return item;
}

// ---------------------------------------------------------------------------
// Mouse.

void TMToolPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Cleared first, so that a press which grabs no item cannot start a drag.
  dragStart_ = TPoint(-1, -1);
  if (!HandleAllocated() || ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying)) {
    TMAutoScrollingControl::MouseDown(button, shift, x, y);
    return;
  }
  const std::shared_ptr<bool> gone = gone_;
  if (button == mbLeft || button == mbRight) {
    // What an earlier press left behind ends before the focus moves and the inherited handler
    // runs, as both may call host code.
    EndDragMode(-1, -1);
    SetHotBtnIdx(-1);
    EndSelBtnClicked();
    if (!Focused() && CanFocus()) SetFocus();
    if (*gone) return;
  }
  TMAutoScrollingControl::MouseDown(button, shift, x, y);
  if (*gone) return;
  bool inside = false, isDouble = false, inSymbol = false;
  // Called for every press, also beside the items, because those presses break a double click too.
  NotifyMouseButtonIsDown(x, y, button == mbLeft, inside, isDouble);
  TMToolPanelButton* item = TestButtonHit(x, y, inSymbol);
  if (item && button == mbLeft) {
    const int index = item->Index();
    // Must come before BeginSelBtnClicked, since a change of the hot item ends a press.
    SetHotBtnIdx(index);
    if (!inSymbol) {
      SetSelBtn(index);
      if (*gone) return;
      if (isDouble) {
        // Done before the click, because its handler may free the panel.
        NotifyMouseLButtonDoubleClickWasHandled();
        DoClickSelBtn(shift, true);
        if (*gone) return;
      } else {
        BeginSelBtnClicked();
        int tx = x, ty = y;
        ClientPoint2TotalPoint(tx, ty);
        // Stored in total coordinates, so scrolling during the drag does not shift the grabbed
        // point.
        dragStart_ = TPoint(tx, ty);
      }
    } else if (!isDouble) {
      // The first press already toggled the section of a double click.
      if (!item->GetIsCollapsedSection()) {
        // The selected button's section cannot collapse under it: the
        // header takes the selection first.
        const int sel = GetSelBtn();
        if (sel >= 0) {
          TMToolPanelButton* selected = buttons_->GetButtons(sel);
          if (!selected->IsSection() && selected->FindOwnSection() == index) SetSelBtn(index);
        }
      }
      item->SetIsCollapsedSection(!item->GetIsCollapsedSection());
      if (*gone) return;
    }
  } else if (item && button == mbRight) {
    // The right button only selects; it starts neither a press nor a drag.
    SetSelBtn(item->Index());
    if (*gone) return;
  }
  // The panel's own finding replaces whatever double flag came with the message.
  if (isDouble) shift << ssDouble;
  else shift >> ssDouble;
  // Also told of presses that hit no item, in screen coordinates, and last of all, so that nothing
  // of the panel is needed after it.
  if (OnPanelClick) {
    const TPoint screen = ClientToScreen(TPoint(x, y));
    OnPanelClick(this, button, shift, screen.x, screen.y);
  }
}

void TMToolPanel::MouseMove(TShiftState shift, int x, int y) {
  if (!HandleAllocated() || ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying)) {
    TMAutoScrollingControl::MouseMove(shift, x, y);
    return;
  }
  const std::shared_ptr<bool> gone = gone_;
  TMAutoScrollingControl::MouseMove(shift, x, y);
  if (*gone) return;
  bool inside = false;
  NotifyMouseWasMoved(x, y, inside);
  // While an item is pressed each move belongs to the drag, and the hot item stays as it is until
  // the release.
  if (IsSelBtnClicked()) {
    BeginOrContinueDragMode(x, y);
    return;
  }
  // Without a press there is nothing to drag, so a leftover drag is cancelled.
  EndDragMode(-1, -1);
  if (*gone) return;
  bool inSymbol = false;
  TMToolPanelButton* item = inside ? TestButtonHit(x, y, inSymbol) : nullptr;
  SetHotBtnIdx(item ? item->Index() : -1);
}

void TMToolPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (!HandleAllocated() || ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying)) {
    TMAutoScrollingControl::MouseUp(button, shift, x, y);
    return;
  }
  const std::shared_ptr<bool> gone = gone_;
  // A dragged item lands here.
  EndDragMode(x, y);
  // The drop tells the host of the move, and its handler may have freed the panel.
  if (*gone) return;
  EndSelBtnClicked();
  SetHotBtnIdx(-1);
  TMAutoScrollingControl::MouseUp(button, shift, x, y);
  if (*gone) return;
  bool inside = false, clicked = false, movedOut = false;
  // Called for the state it keeps: an unmoved release sets clickCompleted_, which the next press
  // needs to count as a double click.
  NotifyMouseButtonIsUp(x, y, button == mbLeft, inside, clicked, movedOut);
}
