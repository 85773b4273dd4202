// The in-place editor of the filter panel and the panel's editing cycle.
// The editor never ends or moves the editing inside its own key or focus
// handling: it posts the private message to the panel, which acts once the
// key or focus change that caused it has been handled.
#include <algorithm>

#include "lib/bars/filter_panel.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/forms.h"

// The editor has no owner component: the panel's filter_edit_ refers to it until SetFilterEdit
// deletes it. It remembers the button by ID, because an index would go stale when buttons are
// added or removed.
TMFilterEdit::TMFilterEdit(TMAdvFilterPanel* panel, int buttonId, TWinControl* prevFocused)
    : TMokEdit(nullptr), panel_(panel), prev_focused_(prevFocused), button_id_(buttonId) {}

TMFilterEdit::~TMFilterEdit() { FreeTraps(); }

// The traps have no owner either, so they are deleted here. Clearing the pointers lets this run
// again, from SetTrapsAndParent and from the destructor.
void TMFilterEdit::FreeTraps() {
  delete before_trap_;
  before_trap_ = nullptr;
  delete after_trap_;
  after_trap_ = nullptr;
}

// Places the editor between two focusable controls of no size, in tab order 0, 1, 2. Focus that
// leaves the editor in tab order lands on a trap, and WndProc tells the direction from which one
// it was.
void TMFilterEdit::SetTrapsAndParent(TMAdvFilterPanel* panel) {
  FreeTraps();
  auto trap = [panel](int order) {
    auto* t = new TWinControl(nullptr);
    t->SetParent(panel);
    t->SetBounds(-1, -1, 0, 0);
    t->SetTabStop(true);
    t->SetTabOrder(order);
    return t;
  };
  before_trap_ = trap(0);
  SetParent(panel);
  SetTabStop(true);
  SetTabOrder(1);
  after_trap_ = trap(2);
}

// Sets index to -1 and returns null when the button is no longer in the collection; callers use
// that to end the editing.
TMFilterButton* TMFilterEdit::FindYourButton(int& index) const {
  index = -1;
  if (!panel_ || !panel_->Buttons()) return nullptr;
  TMFilterButtons* buttons = panel_->Buttons();
  for (int i = 0; i < buttons->Count(); ++i) {
    TMFilterButton* b = buttons->GetButtons(i);
    if (b->ID() == button_id_) {
      index = i;
      return b;
    }
  }
  return nullptr;
}

TWinControl* TMFilterEdit::FindPrevFocusedControl(TMAdvFilterPanel* panel) {
  if (!panel) return nullptr;
  TCustomForm* form = GetParentForm(panel);
  if (!form) return nullptr;
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  for (TWinControl* c : list)
    if (c && c != panel && c->Focused()) return c;
  return nullptr;
}

// The control is only compared with the form's current list and not dereferenced before it is
// found there, as it may have been destroyed during the editing. If it is missing or cannot take
// the focus, the last focusable tab stop in the list is chosen.
void TMFilterEdit::RefocusPrevControl(TMAdvFilterPanel* panel, TWinControl* control) {
  if (!panel) return;
  TCustomForm* form = GetParentForm(panel);
  if (!form) return;
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  TWinControl* chosen = nullptr;
  for (TWinControl* c : list) {
    if (!c || c == panel || !c->CanFocus()) continue;
    if (c == control) {
      chosen = c;
      break;
    }
    if (c->TabStop()) chosen = c;
  }
  if (chosen) form->SetActiveControl(chosen);
}

// wp tells whether the focus goes back once editing ends; lp is the next button's index plus one,
// so 0 means no next button. Index 2 travels as 3, and a failed search, -1, becomes 0.
void TMFilterEdit::PostToPanel(WPARAM wp, LPARAM lp) {
  if (panel_ && panel_->HandleAllocated())
    PostMessage(panel_->Handle(), WM_MADVFILTERPANEL_EDITLOSTFOCUS, wp, lp);
}

void TMFilterEdit::WndProc(TMessage& message) {
  if (message.Msg == CM_WANTSPECIALKEY) {
    // Tab, Esc, Enter and the arrows up and down end or move the editing;
    // they must reach KeyDown rather than the form's dialog keys.
    switch (message.WParam) {
      case VK_TAB: case VK_ESCAPE: case VK_RETURN: case VK_UP: case VK_DOWN:
        message.Result = 1;
        return;
      default: break;
    }
  }
  // WParam is the window that receives the focus. SetFilterEdit clears filter_edit_ before it
  // deletes the editor, so the focus loss this causes posts nothing. When the focus goes anywhere
  // but a trap, editing ends without refocusing, which leaves the focus where the user put it.
  if (message.Msg == WM_KILLFOCUS && panel_ && panel_->FilterEdit() == this) {
    const HWND to = reinterpret_cast<HWND>(message.WParam);
    if (before_trap_ && before_trap_->HandleAllocated() && to == before_trap_->Handle())
      PostToPanel(1, panel_->FindNextFilterEdit(false) + 1);
    else if (after_trap_ && after_trap_->HandleAllocated() && to == after_trap_->Handle())
      PostToPanel(1, panel_->FindNextFilterEdit(true) + 1);
    else
      PostToPanel(0, 0);
  }
  TMokEdit::WndProc(message);
}

void TMFilterEdit::Change() {
  TCustomEdit::Change();
  // SetFilterEdit fills in the initial text before it sets fesEdit, so that text is not reported
  // as an edit.
  if (status_ != fesEdit || !panel_) return;
  int index;
  TMFilterButton* b = FindYourButton(index);
  if (!b) return;
  const AnsiString text = WideToAnsi(GetText());
  // An assigned handler takes over the storing of the text; the button is written here only
  // without one.
  if (panel_->OnFilterButtonEdit) panel_->OnFilterButtonEdit(panel_, b, text, fesEdit);
  else b->SetText(text);
  panel_->ScrollEditorInView();
}

void TMFilterEdit::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_TAB && panel_) {
    // Tab and Shift+Tab move to the next or previous editable button; with
    // none the editing ends and the focus goes back.
    PostToPanel(1, panel_->FindNextFilterEdit(!shift.Contains(ssShift)) + 1);
    key = 0;
  } else {
    // Set before posting: SetFilterEdit then does not keep this editor and hands fesCancel to the
    // handler instead of fesExit.
    if (key == VK_ESCAPE) status_ = fesCancel;
    if (key == VK_ESCAPE || key == VK_UP || key == VK_DOWN) {
      PostToPanel(1, 0);
      key = 0;
    }
  }
  TMokEdit::KeyDown(key, shift);
}

void TMFilterEdit::KeyPress(char16_t& key) {
  if (panel_) {
    if (key == u'\t' || key == 27) {
      key = 0;  // handled in KeyDown
    } else {
      // The panel's handler may turn a character into a jump to another button. Enter without a
      // jump ends the editing. A consumed key is zeroed so that it is not typed into the text.
      const int n = panel_->GetNextFilterEditOnKey(key);
      if (n >= 0 || key == 13) {
        PostToPanel(1, n >= 0 ? n + 1 : 0);
        key = 0;
      }
    }
  }
  TMokEdit::KeyPress(key);
}

// ---------------------------------------------------------------------------
// The panel's side

void TMAdvFilterPanel::SetFilterEdit(int index, bool refocus, bool caretAtEnd) {
  // Every index that cannot be edited is reduced to -1, which closes an open editor and opens
  // none.
  if (index < 0) {
    index = -1;
  } else if (Inactive() || !HandleAllocated() || index >= buttons_->Count() ||
             !buttons_->GetButtons(index)->Editable()) {
    index = -1;
  }
  TWinControl* p = nullptr;
  bool keep = false;
  if (TMFilterEdit* e = filter_edit_) {
    int bi;
    TMFilterButton* b = e->FindYourButton(bi);
    // A request for the button already being edited leaves the editor and its caret alone, unless
    // it has lost the focus or was cancelled.
    if (index >= 0 && bi == index && e->Focused() && e->Status() != fesCancel) {
      keep = true;
    } else {
      if (e->Status() != fesCancel) e->SetStatus(fesExit);
      p = e->PrevFocused();
      // Cleared before the handler runs and the editor dies, so neither can reach the closing
      // editor through the panel.
      filter_edit_ = nullptr;
      const AnsiString text = WideToAnsi(e->GetText());
      const TMFilterEditStatus status = e->Status();
      e->DetachPanel();
      // Deletes the editor and its traps at the end of this block, after the handler has been told
      // and before a new editor is created.
      std::unique_ptr<TMFilterEdit> owned(e);
      if (OnFilterButtonEdit && b) OnFilterButtonEdit(this, b, text, status);
    }
  }
  // filter_edit_ is tested again because the handler called above may itself have opened an
  // editor.
  if (!keep && !filter_edit_ && index >= 0) {
    TMFilterButton* b = buttons_->GetButtons(index);
    const AnsiString text = b->Text();
    if (OnFilterButtonEdit) OnFilterButtonEdit(this, b, text, fesInit);
    // When moving from button to button, the control noted by the first editor is passed on; the
    // search is only for a fresh start and must come before SetFocus.
    if (!p) p = TMFilterEdit::FindPrevFocusedControl(this);
    auto* e = new TMFilterEdit(this, b->ID(), p);
    filter_edit_ = e;
    e->Font()->Assign(*Font());
    e->SetControlDrawStyle(mokcdsAero);
    e->SetAeroColorFocusFrame(focus_color_);
    e->SetTrapsAndParent(this);
    AdjustEditorBounds();
    e->SetText(AnsiToWide(text));
    e->SetStatus(fesEdit);
    e->SetFocus();
    if (caretAtEnd && !text.empty() && e->SelLength() > 0) e->SetSelStart(static_cast<int>(e->GetText().size()));
    ScrollEditorInView();
  }
  if (refocus && !filter_edit_ && p) TMFilterEdit::RefocusPrevControl(this, p);
}

void TMAdvFilterPanel::AdjustEditorBounds() {
  if (!filter_edit_) return;
  int index;
  TMFilterButton* b = filter_edit_->FindYourButton(index);
  if (!b) {
    // This deletes the editor, so nothing may touch it afterwards.
    SetFilterEdit(-1, true, false);
    return;
  }
  const TRect t = RecalculateBtnParts(b).Text;
  // The frame surrounds the text by 2 pixels, 3 at the bottom: a text at 10, 5, 60, 19 gives 8, 3,
  // 62, 22 before conversion to client coordinates.
  TRect r(t.Left - 2, t.Top - 2, t.Right + 2, t.Bottom + 3);
  TotalRect2ClientRect(r);
  if (filter_edit_->BoundsRect() == r) return;
  filter_edit_->SetWidth(r.Width());
  filter_edit_->SetHeight(r.Height());
  filter_edit_->SetLeft(r.Left);
  filter_edit_->SetTop(r.Top);
}

void TMAdvFilterPanel::ScrollEditorInView() {
  if (!filter_edit_) return;
  int index;
  TMFilterButton* b = filter_edit_->FindYourButton(index);
  if (!b) {
    SetFilterEdit(-1, true, false);
    return;
  }
  ScrollInView(b->BtnRect);
}

int TMAdvFilterPanel::FindNextFilterEdit(bool forward) {
  if (Inactive() || !HandleAllocated() || buttons_->Count() == 0 || !filter_edit_) return -1;
  int b;
  if (!filter_edit_->FindYourButton(b)) return -1;
  const int n = buttons_->Count();
  // Adding n - 1 modulo n steps back by one: with 5 buttons, 0 is followed by 4, then 3. The walk
  // stops on returning to its start, so a sole editable button yields -1.
  for (int i = (b + (forward ? 1 : n - 1)) % n; i != b; i = (i + (forward ? 1 : n - 1)) % n)
    if (buttons_->GetButtons(i)->Editable()) return i;
  return -1;
}

int TMAdvFilterPanel::GetNextFilterEditOnKey(char16_t key) {
  if (!OnGetNextFilterEditOnKey || Inactive() || !HandleAllocated() || buttons_->Count() == 0 || !filter_edit_)
    return -1;
  int b;
  if (!filter_edit_->FindYourButton(b)) return -1;
  int i = b;
  // The handler receives the current index and changes it to choose a target; an unchanged,
  // out-of-range or non-editable index counts as no jump.
  OnGetNextFilterEditOnKey(this, i, key);
  if (i != b && i >= 0 && i < buttons_->Count() && buttons_->GetButtons(i)->Editable()) return i;
  return -1;
}

void TMAdvFilterPanel::WMMAdvFilterPanelEditLostFocus(TWMNoParams& message) {
  // The editor may have closed between posting and arrival; the message is then dropped.
  // Subtracting 1 undoes the offset added by the sender.
  if (filter_edit_) SetFilterEdit(static_cast<int>(message.Raw.LParam) - 1, message.Raw.WParam != 0, false);
}
