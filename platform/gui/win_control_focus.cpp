// Focus, tab order and keyboard of windowed controls: the next control in
// tab order, taking the focus, and the key messages on their way to
// OnKeyDown, OnKeyPress and the dialog keys.
#include "platform/gui/win_control.h"

#include <algorithm>

#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"

using qx::gui::Window;

void TWinControl::SetTabStop(bool v) {
  // An unchanged value sends no message; otherwise the field is stored first, so a handler of
  // CM_TABSTOPCHANGED already reads the new value.
  if (v == tab_stop_) return;
  tab_stop_ = v;
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

// The order is not stored but is the control's current position in its parent's tab list, so
// moving one sibling can renumber others. Without a parent, or when not in the list, it is -1.
TTabOrder TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& l = Parent()->tab_list_;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TWinControl::SetTabOrder(TTabOrder v) {
  if (!Parent()) return;
  auto& l = Parent()->tab_list_;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end()) return;
  l.erase(it);
  int n = static_cast<int>(l.size());
  // The control is already out of the list, so v counts in the shortened one: moving A to 2 in A,
  // B, C, D gives B, C, A, D. Negative or too large values put it last.
  if (v < 0 || v > n) v = n;
  l.insert(l.begin() + v, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : tab_list_) {
    // Each control comes before its own descendants, so nested children follow their container
    // directly.
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool go_forward, bool check_tab_stop, bool check_parent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == cur) start = i;
  // When cur is not in the list, the start is chosen so that the first step lands on index 0 going
  // forward, or on n - 1 going back.
  if (start < 0) start = go_forward ? n - 1 : 0;
  int i = start;
  for (int step = 0; step < n; ++step) {
    // Adding n keeps the backward index from going negative: with n = 4, index 0 steps to (0 - 1 +
    // 4) % 4 = 3.
    i = go_forward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[i];
    if (c == cur && step > 0) break;
    if ((!check_tab_stop || c->TabStop()) && (!check_parent || c->Parent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* cur, bool go_forward, bool check_tab_stop) {
  // A search by tab stops may enter nested containers; one that ignores them stays among the
  // direct children.
  TWinControl* c = FindNextControl(cur, go_forward, check_tab_stop, !check_tab_stop);
  if (c) c->SetFocus();
}

bool TWinControl::CanFocus() {
  // Visible and enabled up to the form (the form itself may still be
  // hidden: OnShow and OnCreate choose the ActiveControl before it shows).
  TCustomForm* form = GetParentForm(this);
  if (!form) return Visible() && Enabled();
  // The walk stops below the form, so a hidden or disabled container in between rules the control
  // out, but the form's own state does not.
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

// The handle test comes first because wnd_ is null until the window exists.
bool TWinControl::Focused() { return HandleAllocated() && ::GetFocus() == wnd_->handle; }

void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) {
    form->FocusControl(this);
    return;
  }
  ::SetFocus(Handle());
}

void TWinControl::WMSetFocus(TMessage& m) {
  DefaultHandler(m);
  if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& m) { DefaultHandler(m); }

// Returns true when the key is used up, either by the form's preview or by this control. The form
// != this test keeps a form from previewing its own keys endlessly.
bool TWinControl::DoKeyDown(TMessage& m) {
  // A handler that frees the control takes the key with it.
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  // The form's handler may have freed this control even though it returned false, so this is
  // checked before any member is used.
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(k.CharCode);
    KeyDown(key, KeyDataToShiftState(k.KeyData));
    if (!watch.Alive()) return true;
    k.CharCode = key;
    // A handler consumes the key by setting it to 0; any other value goes on to the default
    // handling.
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  // A handler that frees the control takes the key with it.
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(k.CharCode);
    KeyUp(key, KeyDataToShiftState(k.KeyData));
    if (!watch.Alive()) return true;
    k.CharCode = key;
    if (key == 0) return true;
  }
  return false;
}

// Works as DoKeyDown does, but on the character, which OnKeyPress may replace or set to 0 to
// swallow it.
bool TWinControl::DoKeyPress(TMessage& m) {
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    char16_t ch = static_cast<char16_t>(k.CharCode);
    KeyPress(ch);
    if (!watch.Alive()) return true;
    k.CharCode = ch;
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::WMKeyDown(TMessage& m) {
  // After true the control may no longer exist, so nothing here may touch it afterwards.
  if (!DoKeyDown(m)) DefaultHandler(m);
}
void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}
void TWinControl::WMChar(TMessage& m) {
  if (!DoKeyPress(m)) DefaultHandler(m);
}

void TWinControl::WMGetDlgCode(TMessage& m) { DefaultHandler(m); }

void TWinControl::CNKeyDown(TMessage& m) {
  // A result of 1 means the key was handled here and holds for the early returns; reaching the end
  // resets it to 0.
  m.Result = 1;
  if (qx::gui::IsShortCutKey(this, m)) return;
  LRESULT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // The form gets a dialog key only if the control declines it twice, through CM_WANTSPECIALKEY
  // and its WM_GETDLGCODE answer. A control answering just DLGC_WANTARROWS keeps the arrows, while
  // Tab still goes to the form. Keys with a zero mask skip this.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, m.LParam) == 0 &&
      (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this)) {
      if (form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
    }
  }
  m.Result = 0;
}

void TWinControl::CNChar(TMessage& m) {
  m.Result = 1;
  // Alt+character is for accelerators even where characters are wanted.
  if (m.Msg == CN_SYSCHAR || (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) {
    if (TCustomForm* form = GetParentForm(this)) {
      if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
    }
  }
  m.Result = 0;
}

// A windowed child that receives the message and does not override this broadcasts it again to its
// own children.
void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }
void TWinControl::CMDialogChar(TMessage& m) { Broadcast(m); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }
void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}
