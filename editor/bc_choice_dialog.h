#pragma once
// The small pop-up that asks how a barcode field is placed: as a graphic
// (modal result 6, mrYes: a barcode element) or as text (7, mrNo: a field
// element). The pointer's half of the list highlights an answer; a click
// or an arrow key ends the pop-up with the answer then selected. A close
// command of the system gives 2 (mrCancel), which callers take as text.
#include "platform/gui/forms.h"

class TListBox;

class Td_bc_choice : public TForm {
  QX_PERSISTENT(Td_bc_choice, TForm)
 public:
  explicit Td_bc_choice(TComponent* owner);

  void FormShow(TObject* sender);
  void lb_bc_choiceClick(TObject* sender);
  void lb_bc_choiceMouseMove(TObject* sender, TShiftState shift, int x, int y);
  // The list box of the platform raises no click for an arrow key; the
  // key moves the selection and ends the pop-up here.
  void lb_bc_choiceKeyDown(TObject* sender, WORD& key, TShiftState shift);
  // A click on the item the pointer already selected changes no selection,
  // so the platform's list raises no click for it; releasing the button
  // over an item ends the pop-up here.
  void lb_bc_choiceMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

  TListBox* lb_bc_choice = nullptr;
};

extern Td_bc_choice* d_bc_choice;
