#pragma once
// The line dialog: edits a line element through line_exchange: its start
// and end points, width in tenths of a millimetre, dash style, layer and
// ink. Dashed and dotted lines exist only at the thinnest width.
#include "editor/element_dialog.h"

class Td_line : public TElementDialog {
  QX_PERSISTENT(Td_line, TElementDialog)
 public:
  explicit Td_line(TComponent* owner);

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void b_okClick(TObject* sender);
  void e_xpExit(TObject* sender);
  void e_ypExit(TObject* sender);
  void e_xkExit(TObject* sender);
  void e_ykExit(TObject* sender);
  void e_widthExit(TObject* sender);
  // Above width 1 the style is solid and cannot be chosen; at 1 the group
  // is enabled again with its selection as it is.
  void e_widthChange(TObject* sender);
  void b_inkClick(TObject* sender);

  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
         *Label14 = nullptr;
  TEdit *e_xp = nullptr, *e_yp = nullptr, *e_xk = nullptr, *e_yk = nullptr, *e_width = nullptr;
  TUpDown* ud_width = nullptr;
  TRadioGroup *rg_rodzaj = nullptr, *rg_layer = nullptr;
  TShape* s_ink = nullptr;
  TButton* b_ink = nullptr;
  TColorDialog* cd_ink = nullptr;

 private:
  ColorRow ink_;
};

extern Td_line* d_line;
