#pragma once
// The shape dialog: edits a shape element through shape_exchange: the
// figure, its corners, the corner radii of a rounded rectangle (bounded by
// the figure's size), the outline's width and dash style (dashes only at
// the thinnest width), the fill, the layer and the two colours.
#include "editor/element_dialog.h"

class TCheckBox;

class Td_shape : public TElementDialog {
  QX_PERSISTENT(Td_shape, TElementDialog)
 public:
  explicit Td_shape(TComponent* owner);

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void b_okClick(TObject* sender);
  void e_xpExit(TObject* sender);
  void e_ypExit(TObject* sender);
  void e_xkExit(TObject* sender);
  void e_ykExit(TObject* sender);
  void e_xrExit(TObject* sender);
  void e_yrExit(TObject* sender);
  void e_widthChange(TObject* sender);
  void e_widthExit(TObject* sender);
  void rg_shapeClick(TObject* sender);
  void cb_fillClick(TObject* sender);
  void b_inkClick(TObject* sender);
  void b_paperClick(TObject* sender);

  TRadioGroup *rg_shape = nullptr, *rg_rodzaj = nullptr, *rg_layer = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
         *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr;
  TEdit *e_xp = nullptr, *e_yp = nullptr, *e_xk = nullptr, *e_yk = nullptr, *e_xr = nullptr, *e_yr = nullptr;
  TEdit* e_width = nullptr;
  TUpDown* ud_width = nullptr;
  TCheckBox* cb_fill = nullptr;
  TShape *s_ink = nullptr, *s_paper = nullptr;
  TButton *b_ink = nullptr, *b_paper = nullptr;
  TColorDialog *cd_ink = nullptr, *cd_paper = nullptr;

 private:
  // Leaving a radius edit: read, at least 0, at most the figure's extent
  // along that axis, written at once.
  void LeaveRadius(TEdit* edit, std::int16_t& radius, int from, int to);
  ColorRow ink_, paper_;
};

extern Td_shape* d_shape;
