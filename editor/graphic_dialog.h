#pragma once
// The field-as-picture dialog: edits through mok_exchange the box of a
// field drawn as a picture: its position, its width and height in
// millimetres and whether the picture keeps its own size. Confirming makes
// the element a field drawn as a picture (kind 7). The text settings the
// element carries pass through, held within the ranges the text dialog
// would hold them in; the measurements of a text are stored as 0 and its
// texts empty, since a picture field shows no text.
#include "editor/element_dialog.h"

class Td_graphic : public TElementDialog {
  QX_PERSISTENT(Td_graphic, TElementDialog)
 public:
  explicit Td_graphic(TComponent* owner);

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void b_okClick(TObject* sender);
  void e_xExit(TObject* sender);
  void e_yExit(TObject* sender);
  void e_widthExit(TObject* sender);
  void e_heightExit(TObject* sender);

  TLabel *Label3 = nullptr, *Label4 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr,
         *Label13 = nullptr;
  TEdit *e_x = nullptr, *e_y = nullptr, *e_width = nullptr, *e_height = nullptr;
  TUpDown *ud_width = nullptr, *ud_height = nullptr;
  TCheckBox* cb_do_prawej = nullptr;

 private:
  int max_length_ = 50;  // the field's catalogue maximum
};

extern Td_graphic* d_graphic;
