// The engine of the drawn menu bar: the chain of open sub-menus, selecting
// at a level, opening and closing levels, reopening the last path, click
// tracking, executing a leaf, the menu timer, and the bar's mouse, wheel
// and keys.
#include <algorithm>

#include "lib/bars/mok_menu.h"
#include "lib/bars/mok_menu_text.h"
#include "lib/bars/mok_sub_menu.h"
#include "lib/errors/em_exception.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/threads.h"

using namespace mok_menu_text;

namespace {

constexpr std::uintptr_t kMenuTimerId = 1;

// Yields an index valid for a non-empty item: with three children a Tag of 7 gives 2 and a Tag of
// -1 gives 0. An item without children also gives 0, which is no valid index there, so callers
// must look at Count first.
int ClampedTag(TMenuItem* item) {
  return static_cast<int>(std::clamp<std::intptr_t>(item->Tag(), 0, std::max(0, item->Count() - 1)));
}

// Compares addresses and never looks inside the searched item, so the pointer may belong to an
// item that has been freed. The tree's own root does not count as contained.
bool ContainsItem(const TMenuItem* tree, const TMenuItem* item) {
  for (int i = 0; i < tree->Count(); ++i) {
    const TMenuItem* c = tree->Items(i);
    if (c == item || ContainsItem(c, item)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Levels and the open list.

TMokSubMenu* TMokMenu::GetSubMenu(int position) const {
  return position >= 0 && position < GetSubMenuCount() ? subMenus_[static_cast<size_t>(position)] : nullptr;
}

// Searches from the deepest sub-menu back to the first, so that where two overlap the later opened
// one wins. The point must be in the parent's client coordinates, the same ones Left and Top use.
TMokSubMenu* TMokMenu::FindMouseHitSubMenu(int x, int y) {
  for (auto i = subMenus_.size(); i-- > 0;) {
    TMokSubMenu* s = subMenus_[i];
    if (x >= s->Left() && x < s->Left() + s->Width() && y >= s->Top() && y < s->Top() + s->Height()) return s;
  }
  return nullptr;
}

bool TMokMenu::ItemAlive(const TMenuItem* item) const {
  return item && template_ && ContainsItem(template_->Items(), item);
}

// Walks down from the root by the Tags, clamping each one before it is used as an index. For level
// 1 with a root Tag of 2 and a Tag of 9 on that item with four children, the 9 is written back as
// 3 and child 3 is returned. A negative level gives the root itself; an empty or hidden item on
// the way gives null.
TMenuItem* TMokMenu::GetSelectedMenuItem(int level) {
  if (!template_) return nullptr;
  TMenuItem* item = template_->Items();
  if (level < 0) return item;
  for (int i = 0; i <= level; ++i) {
    if (i > 0) item = item->Items(static_cast<int>(item->Tag()));
    if (item->Count() == 0 || !item->Visible()) return nullptr;
    item->SetTag(ClampedTag(item));
  }
  TMenuItem* sel = item->Items(static_cast<int>(item->Tag()));
  return sel->Visible() ? sel : nullptr;
}

// The sub-menu at position k stays only while its template item is still the selection of level k;
// the first mismatch ends the count, as everything deeper hangs on it. With three sub-menus open
// and level 1 at most one stays. Without a template or a parent the result is 0, so that all of
// them close.
int TMokMenu::CountStayingSubMenus(int level, bool resetTimedScroll) {
  int k = 0;
  if (!template_ || !Parent()) return 0;
  while (k < level && k < GetSubMenuCount()) {
    TMenuItem* sel = GetSelectedMenuItem(k);
    if (!sel || !sel->Visible() || subMenus_[static_cast<size_t>(k)]->TemplateItem() != sel) break;
    if (resetTimedScroll) subMenus_[static_cast<size_t>(k)]->ResetTimedScroll();
    ++k;
  }
  return k;
}

void TMokMenu::FreeSubMenusDownTo(int count) {
  while (GetSubMenuCount() > std::max(count, 0)) delete subMenus_.back();
}

// The items of level L are drawn by the sub-menu at position L - 1, level 0 by the bar. With
// update set the box is painted at once instead of with the next paint message.
void TMokMenu::InvalidateLevelItem(int level, int index, bool update) {
  if (level == 0) {
    InvalidateRoot(index);
    if (update && HandleAllocated()) Update();
    return;
  }
  TMokSubMenu* s = GetSubMenu(level - 1);
  if (!s || !s->HandleAllocated() || index < 0 || index >= s->TemplateItem()->Count()) return;
  s->InvalidateRect(s->ItemRect(index), true);
  if (update) s->Update();
}

void TMokMenu::UpdateLevel(int level) {
  if (level == 0) {
    Invalidate();
  } else if (TMokSubMenu* s = GetSubMenu(level - 1)) {
    s->Invalidate();
  }
}

void TMokMenu::DoSelectItem(int level, int index, bool open) {
  // Any selection ends a running click, so a caller that wants to track one must call
  // BeginItemClick after this method, not before.
  ResetItemClick();
  level = std::max(level, 0);
  // Runs before the new index is written, so the open list is compared with the old path. The
  // drop-down of the level's old selection always goes, even when the same index is chosen again;
  // that is how choosing an open item with open unset closes it.
  FreeSubMenusDownTo(CountStayingSubMenus(level, open));
  TMenuItem* root = template_ ? template_->Items() : nullptr;
  if (!root || root->Count() == 0 || !Parent()) {
    if (TMenuItem* sel = GetSelectedMenuItem(0)) InvalidateRoot(sel->MenuIndex());
    return;
  }
  TMenuItem* item = root;
  for (int j = 0; j <= level; ++j) {
    const int count = item->Count();
    if (j == level) {
      const std::intptr_t tag = item->Tag();
      const bool inRange = index >= 0 && index < count;
      if (tag != index || !inRange || tag < 0 || tag >= count) {
        const std::intptr_t old = tag;
        if (!inRange) {
          // An index outside the level keeps its selection and opens nothing.
          open = false;
          index = ClampedTag(item);
        }
        item->SetTag(index);
        // Both the old and the new box are repainted, immediately when open is set, so that the
        // moved highlight is visible before a drop-down appears or a handler starts.
        if (old >= 0 && old < count) InvalidateLevelItem(j, static_cast<int>(old), open);
        if (index >= 0 && index < count) InvalidateLevelItem(j, index, open);
      }
    }
    item->SetTag(std::clamp<std::intptr_t>(item->Tag(), 0, count - 1));
    if (count == 0) {
      UpdateLevel(j);
      return;
    }
    item = item->Items(static_cast<int>(item->Tag()));
    // A leaf that had to be scrolled into view is selected, not run.
    if (j == level && level > 0 && GetSubMenuCount() == level && subMenus_.back()->ScrollSelectionIntoView() &&
        item->Count() == 0)
      open = false;
    // A disabled or hidden item ends the descent, but the Tag written for it stays.
    if (!item->Enabled() || !item->Visible()) return;
    if (item->Count() > 0) {
      if (!TMokSubMenu::CanDropDown(item)) return;
      // The new sub-menu enters itself in the open list, which then owns its place in the chain.
      // Besides the requested level this also reopens drop-downs missing above it: selecting at
      // level 2 with nothing open creates positions 0 and 1 on the way.
      if ((j == level && open) || (j < level && j >= GetSubMenuCount())) new TMokSubMenu(nullptr, this, j, item);
    } else if (j == level && open && item->OnClick) {
      // The handler may have destroyed the bar by the time this returns, so no member may be
      // touched afterwards.
      ExecuteItem(item, level, item->MenuIndex());
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Executing.

void TMokMenu::ExecuteItem(TMenuItem* item, int level, int index) {
  // This copy keeps the flag itself alive when the bar is destroyed during the handler; reading
  // gone_ through the bar would then be invalid.
  const std::shared_ptr<bool> gone = gone_;
  TControl* container = subMenus_.empty() ? static_cast<TControl*>(this) : subMenus_.back();
  // The before event runs outside the guard: when it raises, nothing runs
  // and the counter stays as it was.
  BeginExecuting(item);
  try {
    // Pending areas are painted now, since a handler that takes long would otherwise leave the old
    // picture standing.
    container->Update();
    // A copy: the handler may free the item and with it its own closure.
    const TNotifyEvent click = item->OnClick;
    click(item);
    if (*gone) return;  // the handler freed the bar or its form
    // The handler may have changed the menu or the selection. The item is compared by address
    // first and only read when the walk through the template has found it again; otherwise the
    // level is reselected by the index passed in, without opening anything.
    const int k = CountStayingSubMenus(level, false);
    TMenuItem* still = k == GetSubMenuCount() ? GetSelectedMenuItem(k) : nullptr;
    if (!(still == item && item->Visible() && item->Enabled())) DoSelectItem(level, index, false);
  } catch (Exception& e) {
    if (*gone) return;
    // The menu goes on after a failing command; the user sees why it failed.
    EMException::ShowExceptionNow(&e);
  } catch (...) {
    if (*gone) return;
    EMException::ShowExceptionNow(nullptr);
  }
  if (*gone) return;
  EndExecuting(item);
}

// Calls may nest, for instance when a handler runs another item. The before event belongs to the
// outermost run only, and it fires before the counter rises, because GetExecuting is its test.
void TMokMenu::BeginExecuting(TMenuItem* item) {
  if (OnBeforeExecute && !GetExecuting()) OnBeforeExecute(this, item);
  StopMenuTimer();
  ++executing_;
}

// An inner run going from 2 to 1 only counts down; the step to 0 raises the after event. If the
// bar still has the focus, its sub-menus are measured again, as the handler may have changed their
// items, and the timer restarts; without the focus everything closes.
void TMokMenu::EndExecuting(TMenuItem* item) {
  if (--executing_ > 0) return;
  executing_ = 0;
  const std::shared_ptr<bool> gone = gone_;
  // An item the handler freed is not handed on.
  if (OnAfterExecute) OnAfterExecute(this, ItemAlive(item) ? item : nullptr);
  if (*gone) return;
  if (Focused()) {
    BringSubMenusToTop(true);
    if (subMenus_.empty())
      Invalidate();
    else
      subMenus_.back()->Invalidate();
    StartMenuTimer();
  } else {
    CloseUp(0);
  }
}

// ---------------------------------------------------------------------------
// Closing and reopening.

void TMokMenu::CloseUp(int from) {
  ResetItemClick();
  if (from < 1) {
    from = 0;
    StopMenuTimer();
  }
  // The path is read from the open list, so it must be recorded before the windows are freed. Each
  // call replaces the former path: a root item 0 with its child 3 open gives 0, 3, while a second
  // call with nothing open leaves the path empty and DropDown nothing to reopen.
  reopenPath_->Clear();
  for (TMokSubMenu* s : subMenus_) reopenPath_->Add(s->TemplateItem()->MenuIndex());
  FreeSubMenusDownTo(from);
  // While the bar is being destroyed its selection is neither read nor repainted.
  if (Alive() && from == 0)
    if (TMenuItem* sel = GetSelectedMenuItem(0)) InvalidateRoot(sel->MenuIndex());
}

void TMokMenu::DropDown() {
  ResetItemClick();
  StartMenuTimer();
  TMenuItem* root = template_ ? template_->Items() : nullptr;
  if (subMenus_.empty() && reopenPath_->GetCount() > 0 && root && root->Count() > 0 && Parent()) {
    TMenuItem* item = root;
    for (int i = 0; i < reopenPath_->GetCount(); ++i) {
      const int step = reopenPath_->GetValues(i);
      // The bar's selection changed since the path was recorded.
      if (i == 0 && root->Tag() != step) break;
      // A recorded index may be too large by now: a step of 5 in a level that has shrunk to three
      // children becomes 2.
      item->SetTag(step);
      item->SetTag(std::clamp<std::intptr_t>(item->Tag(), 0, item->Count() - 1));
      if (item->Tag() < 0) break;
      item = item->Items(static_cast<int>(item->Tag()));
      // Reopening stops at the first item that can no longer drop down; the sub-menus opened up to
      // there remain.
      if (!TMokSubMenu::CanDropDown(item) || !item->Enabled() || !item->Visible()) break;
      new TMokSubMenu(nullptr, this, i, item);
    }
  }
  if (TMenuItem* sel = GetSelectedMenuItem(0)) InvalidateRoot(sel->MenuIndex());
}

void TMokMenu::BringSubMenusToTop(bool doIt) {
  if (!doIt) return;
  // The loop runs over a copy, parents first, because each sub-menu takes its anchor from the one
  // before it.
  const std::vector<TMokSubMenu*> open = subMenus_;
  for (TMokSubMenu* s : open) s->SetSubmenuPosAndSize(true, false);
}

// ---------------------------------------------------------------------------
// Click tracking.

void TMokMenu::ResetItemClick() {
  clickLevel_ = clickIndex_ = clickX_ = clickY_ = -1;
  clickTime_ = 0;
}

void TMokMenu::BeginItemClick(int level, int index, int x, int y) {
  clickLevel_ = level;
  clickIndex_ = index;
  clickX_ = x;
  clickY_ = y;
  // The monotonic clock: a change of the wall clock neither loses nor fakes
  // a click.
  clickTime_ = GetTickCount64();
}

// The limit is on the squared distance: 2 right and 1 down gives 5 and still counts, 2 and 2 gives
// 8 and does not. A failed test forgets the press, so moving back onto the item does not revive
// it.
bool TMokMenu::ContinueItemClick(int level, int index, int x, int y) {
  const int dx = clickX_ - x, dy = clickY_ - y;
  if (clickLevel_ >= 0 && clickLevel_ == level && clickIndex_ >= 0 && clickIndex_ == index &&
      dx * dx + dy * dy <= kClickDistance2 && GetTickCount64() - clickTime_ < kClickMs)
    return true;
  ResetItemClick();
  return false;
}

// DoSelectItem clears the tracking before it runs the leaf, so one press executes at most once.
// The bar may be gone after it; only the constant result follows.
bool TMokMenu::EndItemClick(int level, int index, int x, int y) {
  if (!ContinueItemClick(level, index, x, y)) return false;
  DoSelectItem(level, index, true);
  return true;
}

// ---------------------------------------------------------------------------
// The menu timer.

void TMokMenu::StartMenuTimer() {
  // Without a window there is nothing to attach the timer to. The call may be repeated: a running
  // timer is left as it is and keeps its phase.
  if (timerRunning_ || !HandleAllocated() || Designing() || !Alive()) return;
  SetTimer(Handle(), kMenuTimerId, kMenuTimerMs, nullptr);
  timerRunning_ = true;
}

void TMokMenu::StopMenuTimer() {
  if (!timerRunning_) return;
  timerRunning_ = false;
  if (HandleAllocated()) KillTimer(Handle(), kMenuTimerId);
}

void TMokMenu::WMMenuTimer(TMessage& message) {
  message.Result = 0;
  if (!timerRunning_ || !HandleAllocated() || Designing() || !Alive()) {
    timerRunning_ = false;
    if (HandleAllocated()) KillTimer(Handle(), kMenuTimerId);
  }
  // Each sub-menu follows a resized or scrolled parent; only the deepest
  // scrolls by time.
  const std::vector<TMokSubMenu*> open = subMenus_;
  // With both flags false this pass is cheap: nothing is measured again, and a window moves only
  // when its wanted box differs from the present one.
  for (TMokSubMenu* s : open) s->SetSubmenuPosAndSize(false, false);
  for (size_t i = 0; i < subMenus_.size(); ++i) {
    if (i + 1 < subMenus_.size())
      subMenus_[i]->ResetTimedScroll();
    else
      subMenus_[i]->DoTimedScroll();
  }
}

// ---------------------------------------------------------------------------
// The bar's mouse and wheel.

void TMokMenu::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TAutoSizeControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  TMenuItem* item = TestMouseHit(x, y);
  if (!item || !item->Enabled() || !item->Visible()) return;
  const int index = item->MenuIndex();
  if (Focused() && !subMenus_.empty() && subMenus_.front()->TemplateItem() == item) {
    // A second click on an open item closes its drop-down.
    DoSelectItem(0, index, false);
    return;
  }
  if (!Focused() && CanFocus()) SetFocus();
  if (item->Count() == 0) {
    DoSelectItem(0, index, false);
    // The press only selects a leaf; the release runs it. The tracking starts after DoSelectItem,
    // which would clear it.
    BeginItemClick(0, index, x, y);
  } else {
    DoSelectItem(0, index, true);
  }
}

void TMokMenu::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TAutoSizeControl::MouseUp(button, shift, x, y);
  TMenuItem* item = TestMouseHit(x, y);
  if (item && item->Enabled() && item->Visible() && item->Count() == 0) EndItemClick(0, item->MenuIndex(), x, y);
}

void TMokMenu::MouseMove(TShiftState shift, int x, int y) {
  TAutoSizeControl::MouseMove(shift, x, y);
  TMenuItem* item = TestMouseHit(x, y);
  // A move too far away or onto another leaf gives up the pending click.
  if (item && item->Enabled() && item->Visible() && item->Count() == 0)
    ContinueItemClick(0, item->MenuIndex(), x, y);
  int hot = -1;
  if (!item) {
    hoverX_ = hoverY_ = -1;
    if (MouseCapture()) SetMouseCapture(false);
  } else if (MouseCapture()) {
    hot = item->MenuIndex();
  } else {
    // A pointer that merely rests where it entered highlights nothing; the
    // capture tells the bar when it leaves its items.
    if (hoverX_ < 0) {
      hoverX_ = x;
      hoverY_ = y;
    }
    const int dx = x - hoverX_, dy = y - hoverY_;
    // One pixel in both directions gives 2 and is still rest; two pixels in one direction give 4
    // and highlight the item.
    if (dx * dx + dy * dy >= 3) {
      hot = item->MenuIndex();
      SetMouseCapture(true);
    }
  }
  if (hot == hotIndex_) return;
  InvalidateRoot(hotIndex_);
  hotIndex_ = hot;
  InvalidateRoot(hotIndex_);
}

void TMokMenu::WheelScroll(bool down) {
  if (!template_ || RootCount() == 0 || subMenus_.empty()) return;
  TMokSubMenu* s = subMenus_.back();
  if (s->CanScroll(down)) s->DoScroll(down);
}

bool TMokMenu::DoMouseWheelDown(TShiftState /*shift*/, TPoint /*mousePos*/) {
  if (GetExecuting()) return false;
  WheelScroll(true);
  // The wheel counts as handled even when no sub-menu is open or the deepest is already at its
  // end.
  return true;
}

bool TMokMenu::DoMouseWheelUp(TShiftState /*shift*/, TPoint /*mousePos*/) {
  if (GetExecuting()) return false;
  WheelScroll(false);
  return true;
}

// ---------------------------------------------------------------------------
// The bar's keys.

void TMokMenu::CloseDeepest() {
  const int open = GetSubMenuCount();
  // Selects the item that opened the deepest sub-menu, which closes it. With two open the
  // selection is taken at level 2, its parent sits at level 1, and DoSelectItem on that level
  // keeps only the first sub-menu. Without a selection there, the call with index -1 closes all of
  // them and keeps the bar's own selection.
  TMenuItem* sel = GetSelectedMenuItem(open);
  if (!sel)
    DoSelectItem(0, -1, false);
  else
    DoSelectItem(open - 1, sel->Parent()->MenuIndex(), false);
}

void TMokMenu::KeyDown(WORD& key, TShiftState shift) {
  if (GetExecuting()) {
    TAutoSizeControl::KeyDown(key, shift);
    return;
  }
  const std::shared_ptr<bool> gone = gone_;
  const bool roots = template_ && RootCount() > 0;
  const int open = GetSubMenuCount();
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      if (!roots) break;
      // With at most one sub-menu open the arrows walk along the bar, and the next drop-down opens
      // only if one was open. With two or more, both arrows close the deepest one.
      if (open < 2) {
        const int n = RootCount();
        const int cur = RootTag();
        const int dir = key == VK_LEFT ? -1 : 1;
        for (int k = 1; k < n; ++k) {
          // The second addition of n keeps the index positive when moving left: from 0 of 4 roots,
          // -1 becomes 3.
          const int i = ((cur + dir * k) % n + n) % n;
          TMenuItem* r = template_->Items()->Items(i);
          if (r->Enabled() && r->Visible()) {
            DoSelectItem(0, i, open > 0);
            break;
          }
        }
      } else {
        CloseDeepest();
      }
      key = 0;
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!roots || open < 1) break;
      TMokSubMenu* s = subMenus_.back();
      TMenuItem* level = s->TemplateItem();
      const int n = level->Count();
      if (n == 0) break;
      const int cur = ClampedTag(level);
      const int dir = key == VK_UP ? -1 : 1;
      int next = cur;
      for (int k = 1; k <= n; ++k) {
        const int i = ((cur + dir * k) % n + n) % n;
        TMenuItem* c = level->Items(i);
        if (c->Enabled() && c->Visible() && !IsSeparator(c)) {
          next = i;
          break;
        }
      }
      // A held key stops at the end of a scrollable sub-menu.
      const bool wrapped = key == VK_UP ? next > cur : next < cur;
      // KeyUp clears lastKeyDown_, so an equal key means it has been held since the last step. A
      // fresh press at the end still wraps round.
      if (s->IsScrollable() && wrapped && key == lastKeyDown_) next = cur;
      lastKeyDown_ = key;
      if (next != cur) DoSelectItem(open, next, false);
      key = 0;
      break;
    }
    case VK_ESCAPE:
    case VK_BACK:
      if (roots && open >= 1) {
        CloseDeepest();
        key = 0;
      } else if (key == VK_ESCAPE && open == 0) {
        // The key is not cleared here, so the inherited handling still sees Escape.
        RefocusPrevControl();
      }
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (!roots) break;
      key = 0;
      if (TMenuItem* sel = GetSelectedMenuItem(open))
        DoSelectItem(open, sel->MenuIndex(), true);
      else
        DoSelectItem(0, -1, true);
      break;
    case VK_TAB:
      RefocusPrevControl();
      key = 0;
      break;
    default:
      break;
  }
  // Return or Space may have run a handler that freed the bar, so the inherited call must be
  // skipped then.
  if (*gone) return;
  TAutoSizeControl::KeyDown(key, shift);
}

void TMokMenu::KeyUp(WORD& key, TShiftState shift) {
  if (key == lastKeyDown_) lastKeyDown_ = 0;
  TAutoSizeControl::KeyUp(key, shift);
}

void TMokMenu::KeyPress(char16_t& key) {
  // Through the 8-bit character; the inherited handling (OnKeyPress) does
  // not run.
  const AnsiString s = WideToAnsi(UnicodeString(1, key));
  // A character that does not become exactly one byte turns into 0, which the 8-bit handler
  // ignores.
  char c = s.size() == 1 ? s[0] : 0;
  KeyPress(c);
  if (c) key = AnsiCharToWide(c);
}

void TMokMenu::KeyPress(char& key) {
  if (GetExecuting() || !template_ || RootCount() == 0 || key == 0) return;
  const int open = GetSubMenuCount();
  TMenuItem* levelItem = open > 0 ? subMenus_.back()->TemplateItem() : template_->Items();
  // Only roots that have an accelerator entry are searched, so a list shorter than the menu does
  // no harm.
  const int n = open > 0 ? levelItem->Count() : std::min(RootCount(), accels_->GetCount());
  if (n == 0) return;
  auto accelOf = [&](int i) -> char {
    if (open > 0) return subMenus_.back()->Accel(i);
    TMenuItem* r = levelItem->Items(i);
    return r->Enabled() && r->Visible() ? RootAccel(i) : 0;
  };
  const std::intptr_t tag = levelItem->Tag();
  const int cur = tag >= 0 && tag < n ? static_cast<int>(tag) : 0;
  // Accelerators are stored lower-cased: an upper-case letter does not match.
  int first = -1;
  // Searches from the item after the selection round to the selection itself. A single match is
  // opened or run; with several the next one is only selected, so repeated presses step through
  // them. If items 1 and 4 share a letter and 1 is selected, the press selects 4 and the next one
  // selects 1.
  for (int step = 1; step <= n; ++step) {
    const int i = (cur + step) % n;
    if (accelOf(i) != key) continue;
    if (first < 0) {
      first = i;
    } else {
      DoSelectItem(open, first, false);
      return;
    }
  }
  if (first >= 0) DoSelectItem(open, first, true);
}
