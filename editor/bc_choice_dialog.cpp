/*
 * Shows a two-line list and turns the chosen line into a modal result. Moving the mouse shifts the
 * highlight, while a click, a button release over an item and an arrow key all end in
 * lb_bc_choiceClick, which maps the line to the result. FormShow puts the highlight back on the
 * first line each time the pop-up appears.
 */
#include "editor/bc_choice_dialog.h"

#include "lib/lang/lg_tools.h"
#include "platform/gui/list_controls.h"

Td_bc_choice* d_bc_choice = nullptr;

namespace {
constexpr const char* kModule = "QXEDYTOR_Dbcchoice";
}

Td_bc_choice::Td_bc_choice(TComponent* owner) : TForm(owner) {
  SetName("d_bc_choice");
  SetBorderStyle(bsToolWindow);
  SetBorderIcons(TBorderIcons());
  SetScaled(false);
  SetColor(clBtnFace);
  SetClientWidth(120);
  SetClientHeight(40);
  SetCaption(W("Kod kreskowy"));

  lb_bc_choice = new TListBox(this);
  lb_bc_choice->SetName("lb_bc_choice");
  lb_bc_choice->SetParent(this);
  lb_bc_choice->SetBorderStyle(bsNone);
  lb_bc_choice->SetColor(clBtnFace);
  lb_bc_choice->SetParentFont(false);
  lb_bc_choice->Font()->SetName("Arial");
  lb_bc_choice->Font()->SetHeight(-15);
  lb_bc_choice->SetItemHeight(17);
  lb_bc_choice->SetBounds(-2, -1, 120, 40);
  lb_bc_choice->Items()->Add(W("      jako grafika"));
  lb_bc_choice->Items()->Add(W("      jako tekst"));
  lb_bc_choice->OnClick = Bind(this, &Td_bc_choice::lb_bc_choiceClick);
  lb_bc_choice->OnMouseMove = Bind(this, &Td_bc_choice::lb_bc_choiceMouseMove);
  lb_bc_choice->OnKeyDown = Bind(this, &Td_bc_choice::lb_bc_choiceKeyDown);
  lb_bc_choice->OnMouseUp = Bind(this, &Td_bc_choice::lb_bc_choiceMouseUp);
  OnShow = Bind(this, &Td_bc_choice::FormShow);

  SetCaption(TMLgTools::GetString(kModule, "Caption", 0, Caption()));
  // Both lines are looked up as one text joined by a line break, and SetText splits it again. The
  // order must survive translation, because the answer is taken from the index.
  UnicodeString items = lb_bc_choice->Items()->Strings(0) + u"\r\n" + lb_bc_choice->Items()->Strings(1);
  lb_bc_choice->Items()->SetText(TMLgTools::GetString(kModule, "lb_bc_chItems", 0, items));
}

void Td_bc_choice::FormShow(TObject*) { lb_bc_choice->SetItemIndex(0); }

void Td_bc_choice::lb_bc_choiceMouseMove(TObject*, TShiftState, int, int y) {
  // With the client height of 40, y from 0 to 19 picks the first line and from 20 on the second.
  const int index = y < lb_bc_choice->ClientHeight() / 2 ? 0 : 1;
  if (lb_bc_choice->ItemIndex() != index) lb_bc_choice->SetItemIndex(index);
}

void Td_bc_choice::lb_bc_choiceClick(TObject*) {
  switch (lb_bc_choice->ItemIndex()) {
    case 0: SetModalResult(mrYes); break;
    case 1: SetModalResult(mrNo); break;
    default: break;
  }
}

void Td_bc_choice::lb_bc_choiceKeyDown(TObject* sender, WORD& key, TShiftState) {
  int index = lb_bc_choice->ItemIndex();
  if (key == VK_UP || key == VK_LEFT) --index;
  else if (key == VK_DOWN || key == VK_RIGHT) ++index;
  else return;
  // The key is used up even when the selection cannot move, so the list does not act on it as
  // well. From the first line, Down selects the second and ends with mrNo, while Up gives -1 and
  // leaves the pop-up open.
  key = 0;
  if (index < 0 || index >= lb_bc_choice->Items()->Count()) return;
  lb_bc_choice->SetItemIndex(index);
  lb_bc_choiceClick(sender);
}

void Td_bc_choice::lb_bc_choiceMouseUp(TObject* sender, TMouseButton button, TShiftState, int x, int y) {
  // ItemAtPos gives a negative index outside the items, so releasing the button there leaves the
  // pop-up open.
  if (button != mbLeft || lb_bc_choice->ItemAtPos(TPoint(x, y), true) < 0) return;
  lb_bc_choiceClick(sender);
}
