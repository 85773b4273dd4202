// The status button bar's buttons at work: sorting, the click dispatch and
// its pressed flash, the short cuts that act anywhere on the form, and the
// help menu listing every button with its short cut.
#include <algorithm>

#include "lib/bars/mok_menu.h"
#include "lib/bars/status_button_bar.h"
#include "lib/errors/em_exception.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

namespace {

// The bar's short cuts. The form owns the list, so that the form's
// short-cut handling finds it whichever control has the focus, but the list
// belongs to the bar: it says it has a parent so that the form does not
// write it into its form file.
class TMStatusBarShortCutList : public TActionList {
 public:
  explicit TMStatusBarShortCutList(TComponent* owner) : TActionList(owner) {}
  bool HasParent() const override { return true; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Sorting.

int TMStatusButtonBar::DoCompareButtons(TMStatusButton* a, TMStatusButton* b) {
  int result = AnsiCompareText(a->Name(), b->Name());
  // The answer is brought to -1, 0 or 1 first, so that a compare handler starts from a plain
  // value, which it can keep or replace through the reference.
  result = result < 0 ? -1 : result > 0 ? 1 : 0;
  TMStatusButtonBar* bar = a->GetBar();
  // A button outside any collection has no bar to ask, so the other button's bar supplies the
  // handler.
  if (!a->GetButtons()) bar = b->GetBar();
  if (bar && bar->OnCompareButtons) bar->OnCompareButtons(bar, a, b, result);
  return result;
}

// Works on a separate list of pointers and changes the indices only once the order is settled.
// Only a strictly smaller button moves forward, so equal ones keep their order.
void TMStatusButtonBar::SortButtons() {
  buttons_->BeginUpdate();
  try {
    std::vector<TMStatusButton*> list;
    for (int i = 0; i < buttons_->Count(); ++i) list.push_back(buttons_->GetButtons(i));
    // Insertion sort: stays sound whatever a compare handler answers.
    for (size_t i = 1; i < list.size(); ++i) {
      TMStatusButton* item = list[i];
      size_t j = i;
      // With C, A, B: A passes C, giving A, C, B; then B passes C but stops at A, giving A, B, C.
      while (j > 0 && DoCompareButtons(item, list[j - 1]) < 0) {
        list[j] = list[j - 1];
        --j;
      }
      list[j] = item;
    }
    for (size_t i = 0; i < list.size(); ++i) list[i]->SetIndex(static_cast<int>(i));
  } catch (...) {
    // A compare handler may throw; the update opened above has to be closed on this path too.
    buttons_->EndUpdate();
    throw;
  }
  buttons_->EndUpdate();
}

// ---------------------------------------------------------------------------
// Clicks.

bool TMStatusButtonBar::DoButtonClick(TMStatusButton* button) {
  // A running scroll repeat ends here even when the button turns out to be null or disabled.
  ResetTimedScroll();
  if (!button || !button->Enabled()) return false;
  // This copy outlives the bar, so the flag can still be read after a handler has freed the
  // object.
  const std::shared_ptr<bool> gone = gone_;
  bool handled = false;
  try {
    // Copies: a handler may free the bar, the button and its own closure.
    const TMStatusButtonBarClickEvent barClick = OnButtonClick;
    // The bar's handler goes first; by setting handled it keeps the button's own OnClick from
    // running.
    if (barClick) barClick(this, button, handled);
    if (!handled && !*gone) {
      const TMStatusButtonClickEvent click = button->OnClick;
      if (click) click(button, handled);
    }
  } catch (EAbort&) {
    // An abort ends the click silently and counts as handled. Other exceptions are shown and also
    // count as handled, so none of them reaches the caller.
    handled = true;
  } catch (Exception& e) {
    EMException::ShowExceptionNow(&e);
    handled = true;
  } catch (...) {
    EMException::ShowExceptionNow(nullptr);
    handled = true;
  }
  return handled;
}

// Shows the press only and runs no click: ActionExecute calls DoButtonClick afterwards. The
// calling thread is held up for the length of the flash.
void TMStatusButtonBar::EmulateButtonPressed(TMStatusButton* button) {
  if (!button || !button->Enabled() || !button->GetVisible() || !HandleAllocated()) return;
  const int index = button->Index();
  right_click_ = TPoint(-1, -1);
  const int old = pressed_;
  pressed_ = index;
  shown_pressed_ = true;
  if (old != kNone && old != index) UpdateButton(old);
  UpdateButton(index);
  // Forces the painting now, while the pressed state is still set; the state is cleared right
  // below, and a later paint would show the button released.
  Update();
  pressed_ = kNone;
  shown_pressed_ = false;
  // The pressed look stays in sight for a moment before the click runs.
  Sleep(kFlashMs);
  UpdateButton(index);
  Update();
}

// ---------------------------------------------------------------------------
// Short cuts.

void TMStatusButtonBar::FreeShortCutActions() {
  if (!actions_) return;
  TActionList* list = actions_;
  // The member is cleared before anything is deleted, so nothing can reach the half-freed list
  // through it.
  actions_ = nullptr;
  list->RemoveFreeNotification(this);
  // Runs from last to first, so that an action leaving the list on deletion does not shift those
  // still to come.
  for (int k = list->ActionCount() - 1; k >= 0; --k) delete list->Actions(k);
  delete list;
}

// Brings the action list in line with the buttons: existing actions are refilled, lacking ones
// added and surplus ones deleted. Disabled buttons and those without a short cut get no action.
void TMStatusButtonBar::SetShortCuts() {
  if (Designing() || !Alive() || !buttons_) return;
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  int wanted = help_short_cut_ != 0 ? 1 : 0;
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMStatusButton* b = buttons_->GetButtons(i);
    if (b->Enabled() && b->ShortCut() != 0) ++wanted;
  }
  // A list owned by another form is of no use once the bar sits on a new one, so it is dropped and
  // built again below.
  if (actions_ && (actions_->Owner() != form || wanted == 0)) FreeShortCutActions();
  if (wanted == 0 || form->ComponentState().Contains(csDestroying)) return;
  if (!actions_) {
    actions_ = new TMStatusBarShortCutList(form);
    // The form owns the list and may delete it before the bar goes; the notification lets the bar
    // hear of that.
    actions_->FreeNotification(this);
    actions_->OnExecute = Bind(this, &TMStatusButtonBar::ActionExecute);
  }
  int k = 0;
  // Fills slot k and moves on. The image index is no picture here: it carries the button index, or
  // -1 for the help short cut, and ActionExecute reads it back.
  auto next = [&](WORD shortCut, int imageIndex) {
    TCustomAction* a;
    if (k < actions_->ActionCount()) {
      a = static_cast<TCustomAction*>(actions_->Actions(k));
    } else {
      a = new TCustomAction(nullptr);
      a->SetActionList(actions_);
    }
    ++k;
    // The actions have no handler of their own, as the list's OnExecute does the work; without
    // this they would be disabled.
    a->SetDisableIfNoHandler(false);
    a->SetEnabled(true);
    a->SetVisible(true);
    a->SetShortCut(shortCut);
    a->SetImageIndex(imageIndex);
  };
  if (help_short_cut_ != 0) next(help_short_cut_, -1);
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMStatusButton* b = buttons_->GetButtons(i);
    if (b->Enabled() && b->ShortCut() != 0) next(b->ShortCut(), i);
  }
  // With a help short cut and usable buttons 0 and 2, the slots hold -1, 0 and 2 and k is 3; of
  // five earlier actions, 4 and 3 are deleted.
  for (int j = actions_->ActionCount() - 1; j >= k; --j) delete actions_->Actions(j);
}

void TMStatusButtonBar::ActionExecute(TBasicAction* action, bool& handled) {
  handled = false;
  if (!IsNameOfObjectParentClass(action, "TCustomAction", true) || Designing() || !Alive() || !buttons_) return;
  auto* a = static_cast<TCustomAction*>(action);
  if (a->ShortCut() == 0) return;
  const int i = a->ImageIndex();
  if (i >= 0 && i < buttons_->Count()) {
    TMStatusButton* b = buttons_->GetButtons(i);
    // The buttons may have changed since the list was filled, so the index counts only if that
    // button is enabled and still has this short cut.
    if (b->Enabled() && b->ShortCut() == a->ShortCut()) {
      EmulateButtonPressed(b);
      handled = DoButtonClick(b);
    }
    return;
  }
  if (i < 0 && help_short_cut_ == a->ShortCut()) {
    DoShowHelp(0, 0);
    handled = true;
  }
}

// ---------------------------------------------------------------------------
// The help menu.

void TMStatusButtonBar::DoShowHelp(int x, int y) {
  const int old = pressed_;
  pressed_ = kNone;
  shown_pressed_ = false;
  right_click_ = TPoint(-1, -1);
  if (old != kNone) UpdateButton(old);
  EnsureHelpMenu();
  const std::shared_ptr<bool> gone = gone_;
  // Preparing the menu runs the OnHelpPopup handler, which may free the bar; a menu without rows
  // is not shown either.
  if (!DoPrepareHelpMenu() || *gone) return;
  // Opened above the point, as high as its rows reach.
  TPoint p = ClientToScreen(TPoint(x, y));
  // With rows 20 high and five of them, a point at 700 gives a top of 600; a negative result
  // becomes 0.
  p.y -= GetSystemMetrics(SM_CYMENU) * help_menu_->Items()->Count();
  if (p.y < 0) p.y = 0;
  // The chosen row's click may free the bar: the menu lives on until the
  // showing is over.
  const std::shared_ptr<TPopupMenu> menu = help_menu_;
  menu->SetPopupComponent(this);
  menu->Popup(p.x, p.y);
  if (!*gone) menu->SetPopupComponent(nullptr);
}

void TMStatusButtonBar::EnsureHelpMenu() {
  if (help_menu_) return;
  help_menu_ = std::make_shared<TPopupMenu>(nullptr);
  help_menu_->SetAutoHotkeys(maManual);
  help_menu_->SetAutoPopup(false);
  // Without owner drawing the measure and draw handlers bound to each row would not be called.
  help_menu_->SetOwnerDraw(true);
  help_menu_->SetMenuAnimation(TMenuAnimation{maBottomToTop});
}

// Rebuilds the rows for each showing, so they match the current buttons. The popup handler runs
// last and can still change them; false means no rows, or that the bar is gone.
bool TMStatusButtonBar::DoPrepareHelpMenu() {
  const std::shared_ptr<bool> gone = gone_;
  EnsureHelpMenu();
  ClearButtonHelps();
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMStatusButton* b = buttons_->GetButtons(i);
    if (b->GetVisible()) AddButtonHelp(b);
  }
  if (OnHelpPopup) {
    const TNotifyEvent popup = OnHelpPopup;
    popup(this);
    if (*gone) return false;
  }
  return help_menu_->Items()->Count() > 0;
}

void TMStatusButtonBar::ClearButtonHelps() {
  if (help_menu_) help_menu_->Items()->Clear();
  // Zero widths tell HelpMenuMeasureItem to measure all rows again.
  widest_caption_ = 0;
  widest_short_cut_ = 0;
}

void TMStatusButtonBar::AddButtonHelp(TMStatusButton* button) {
  if (help_menu_) InsertButtonHelp(help_menu_->Items()->Count(), button);
}

void TMStatusButtonBar::InsertButtonHelp(int index, TMStatusButton* button) {
  if (!help_menu_ || !button) return;
  auto* item = new TMenuItem(nullptr);
  item->SetName(button->Name());
  item->SetEnabled(button->Enabled());
  AnsiString caption = Trim(button->Description()).empty() ? AnsiString() : button->Description();
  // A missing or blank description falls back to the button's text, with its "&" marks processed.
  if (caption.empty()) {
    char accel = 0;
    caption = TMokMenu::ProcessAmpText(button->Text(), button->ShowAmp(), accel, nullptr, nullptr, nullptr);
  }
  item->SetCaption(caption);
  // The hint carries the short cut text, which SizeOrPaintMenuItem draws as the second column.
  item->SetHint(AnsiToWide(button->ShortCutResult()));
  item->SetTag(button->Index());
  TMStatusButtonBar* bar = button->GetBar() ? button->GetBar() : this;
  item->OnMeasureItem = Bind(bar, &TMStatusButtonBar::HelpMenuMeasureItem);
  item->OnDrawItem = Bind(bar, &TMStatusButtonBar::HelpMenuDrawItem);
  item->OnClick = Bind(button, &TMStatusButton::HelpMenuClick);
  TMenuItem* root = help_menu_->Items();
  if (index < 0) index = 0;
  if (index >= root->Count())
    root->Add(item);
  else
    root->Insert(index, item);
}

void TMStatusButtonBar::HelpMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height) {
  if (!IsNameOfObjectParentClass(sender, "TMenuItem", true) || !canvas) return;
  auto* item = static_cast<TMenuItem*>(sender);
  width = 0;
  if (draw_style_ == mokcdsAero) {
    canvas->SetFont(menu_font_.get());
    height = std::max(6, canvas->TextHeight("Wg") + 5);
  } else {
    height = GetSystemMetrics(SM_CYMENU) - 1;
  }
  // The first row asked for measures all its siblings, because both columns must fit the widest
  // entry. The floor of 1 keeps later rows from measuring again.
  if (widest_caption_ < 1 && widest_short_cut_ < 1) {
    TMenuItem* root = item->Parent();
    for (int i = 0; root && i < root->Count(); ++i)
      SizeOrPaintMenuItem(root->Items(i), canvas, TRect(0, 0, 0, height), false, false);
    widest_caption_ = std::max(widest_caption_, 1);
    widest_short_cut_ = std::max(widest_short_cut_, 1);
  }
  // The 4 is the left inset of 3 plus 1 at the right: columns of 80 and 40 give 124.
  width = widest_caption_ + widest_short_cut_ + 4;
}

void TMStatusButtonBar::HelpMenuDrawItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
  if (!IsNameOfObjectParentClass(sender, "TMenuItem", true) || !canvas) return;
  // The same font as in measuring, or the text would not fit the widths found there.
  if (draw_style_ == mokcdsAero) canvas->SetFont(menu_font_.get());
  SizeOrPaintMenuItem(static_cast<TMenuItem*>(sender), canvas, rect, true, selected);
}

// Measuring and painting share one path so that their positions agree. Measuring raises the widest
// widths and needs only the height of the rectangle; painting reads those widths as fixed columns.
int TMStatusButtonBar::SizeOrPaintMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint,
                                           bool selected) {
  if (paint) {
    TColor text, back;
    if (draw_style_ == mokcdsAero) {
      text = item->Enabled() ? menu_font_->Color() : clGrayText;
      back = selected ? VexShiftColor(menu_color_, aero_focus_frame_, 20, 0) : menu_color_;
    } else {
      text = !item->Enabled() ? clGrayText : selected ? clHighlightText : clBtnText;
      back = selected ? clHighlight : clMenu;
    }
    canvas->Font()->SetColor(text);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(back);
    canvas->FillRect(rect);
    // A clear brush lets the text go over the filled background without a box of its own.
    canvas->Brush()->SetStyle(bsClear);
  }
  const int yoff = (rect.Height() - canvas->TextHeight("Wg")) / 2;
  int x = 3;
  const TFontStyles style = canvas->Font()->Style();
  // Captions in regular weight: their "&" marks are shown as they are.
  TFontStyles regular = style;
  // The set operators change their operand, so they work on copies; the untouched style is put
  // back at the end.
  canvas->Font()->SetStyle(regular >> fsBold);
  const AnsiString caption = WideToAnsi(item->Caption());
  if (paint) canvas->TextOut(rect.Left + x, rect.Top + yoff, caption);
  int w = 0;
  if (paint) {
    w = widest_caption_;
  } else {
    // The extra character leaves a gap before the short cut column.
    w = canvas->TextWidth(caption + "_");
    widest_caption_ = std::max(widest_caption_, w);
  }
  x += w;
  // Short cuts in bold, in a column of their own.
  TFontStyles bold = style;
  canvas->Font()->SetStyle(bold << fsBold);
  const AnsiString hint = WideToAnsi(item->Hint());
  if (paint) canvas->TextOut(rect.Left + x, rect.Top + yoff, hint);
  if (paint) {
    w = widest_short_cut_;
  } else {
    // Measured while the font is bold, as it is painted, since bold text can run wider.
    w = canvas->TextWidth(hint + "2");
    widest_short_cut_ = std::max(widest_short_cut_, w);
  }
  canvas->Font()->SetStyle(style);
  if (paint) canvas->Brush()->SetStyle(bsSolid);
  return x + w + 1;
}
