/*
 * Carries one shape between shape_exchange and the dialog's controls. The constructor builds and
 * wires the controls, FormShow loads them from shape_exchange, and b_okClick reads them back into
 * it. In between, leaving a radius edit already writes to shape_exchange, bounded by the corners
 * held there. Three inputs steer other controls: the width decides whether a dash style may be
 * chosen, the figure whether the radii can be edited, and the fill whether the fill colour row is
 * shown.
 */
#include "editor/shape_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/dialogs.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

Td_shape* d_shape = nullptr;

Td_shape::Td_shape(TComponent* owner)
    : TElementDialog(owner, "d_shape", "QXEDYTOR_dshape", "Kształt", 498, 210, TPoint(324, 164),
                     TPoint(410, 164), TPoint(116, 247), TPoint(220, 247)) {
  // The item order of the three groups is part of the stored data, because b_okClick saves the
  // bare index. For the figure 0 is the rectangle, 1 the rounded one and 2 the ellipse, and
  // rg_shapeClick relies on that 1.
  rg_shape = AddRadioGroup("rg_shape", 8, 8, 129, 81, " Kształt:  ", {"Prostokąt", "Zaokrąglony pr.", "Elipsa"}, 0);
  rg_rodzaj = AddRadioGroup("rg_rodzaj", 143, 8, 130, 81, " Rodzaj linii:  ", {"Ciągła ", "Kreskowa", "Kropkowa"}, 0);
  rg_layer = AddRadioGroup("rg_layer", 8, 95, 129, 60, " Warstwa:  ", {"górna", "dolna"}, 1);
  Label5 = AddLabel("Label5", 145, 110, "Grubość:");
  e_width = AddEdit("e_width", 203, 108, 24, 22, 2, "1");
  // The width counts tenths of a millimetre, so 20 stands for a 2 mm line.
  ud_width = AddUpDown("ud_width", e_width, 227, 108, 15, 22, 1, 20, 1);
  Label10 = AddLabel("Label10", 245, 110, "/10mm");
  cb_fill = AddCheckBox("cb_fill", 145, 136, 97, 19, "Wypełnienie");
  Label3 = AddLabel("Label3", 376, 10, "X");
  Label4 = AddLabel("Label4", 444, 10, "Y");
  Label1 = AddLabel("Label1", 303, 30, "Początek:");
  e_xp = AddPositionEdit("e_xp", 368, 25, Bind(this, &Td_shape::e_xpExit));
  Label6 = AddLabel("Label6", 399, 30, "mm");
  e_yp = AddPositionEdit("e_yp", 436, 25, Bind(this, &Td_shape::e_ypExit));
  Label8 = AddLabel("Label8", 468, 30, "mm");
  Label2 = AddLabel("Label2", 317, 59, "Koniec:");
  e_xk = AddPositionEdit("e_xk", 368, 53, Bind(this, &Td_shape::e_xkExit));
  Label7 = AddLabel("Label7", 399, 58, "mm");
  e_yk = AddPositionEdit("e_yk", 436, 53, Bind(this, &Td_shape::e_ykExit));
  Label9 = AddLabel("Label9", 468, 58, "mm");
  Label11 = AddLabel("Label11", 307, 87, "Promień:");
  e_xr = AddPositionEdit("e_xr", 368, 81, Bind(this, &Td_shape::e_xrExit));
  Label12 = AddLabel("Label12", 400, 86, "mm");
  e_yr = AddPositionEdit("e_yr", 436, 81, Bind(this, &Td_shape::e_yrExit));
  Label13 = AddLabel("Label13", 468, 86, "mm");
  Label14 = AddLabel("Label14", 337, 109, "Kolor linii:");
  ink_ = AddColorRow("s_ink", TPoint(401, 108), "b_ink", TPoint(465, 106), "cd_ink", clBlack,
                     Bind(this, &Td_shape::b_inkClick));
  Label15 = AddLabel("Label15", 290, 137, "Kolor wypełnienia:");
  paper_ = AddColorRow("s_paper", TPoint(401, 136), "b_paper", TPoint(465, 134), "cd_paper", clWhite,
                       Bind(this, &Td_shape::b_paperClick));
  // The rows own the grouping that LoadColor, PickColor and StoredColor work on; these members
  // point at the same controls, so either way reaches one swatch.
  s_ink = ink_.swatch;
  b_ink = ink_.button;
  cd_ink = ink_.dialog;
  s_paper = paper_.swatch;
  b_paper = paper_.button;
  cd_paper = paper_.dialog;
  // The fill colour row belongs to a filled figure.
  Label15->SetVisible(false);
  s_paper->SetVisible(false);
  b_paper->SetVisible(false);

  // These handlers are attached only after the controls they touch exist, so no change made while
  // building can run them on a null pointer.
  e_width->OnChange = Bind(this, &Td_shape::e_widthChange);
  e_width->OnExit = Bind(this, &Td_shape::e_widthExit);
  rg_shape->OnClick = Bind(this, &Td_shape::rg_shapeClick);
  cb_fill->OnClick = Bind(this, &Td_shape::cb_fillClick);
  b_ok->OnClick = Bind(this, &Td_shape::b_okClick);
  OnCreate = Bind(this, &Td_shape::FormCreate);
  OnShow = Bind(this, &Td_shape::FormShow);

  // OnCreate has to be set before this call. Localise finds controls by the names given when they
  // were created, so renaming one means changing its entry here too.
  DoCreate();
  Localise({{nullptr, "Caption"},      {"Label1", "Caption"},    {"Label2", "Caption"},    {"Label3", "Caption"},
            {"Label4", "Caption"},     {"Label5", "Caption"},    {"Label6", "Caption"},    {"Label7", "Caption"},
            {"Label8", "Caption"},     {"Label9", "Caption"},    {"Label10", "Caption"},   {"Label11", "Caption"},
            {"Label12", "Caption"},    {"Label13", "Caption"},   {"Label14", "Caption"},   {"Label15", "Caption"},
            {"b_ok", "Caption"},       {"b_cancel", "Caption"},  {"cb_fill", "Caption"},   {"rg_rodzaj", "Caption"},
            {"rg_rodzaj", "Items"},    {"rg_shape", "Caption"},  {"rg_shape", "Items"},    {"rg_layer", "Caption"},
            {"rg_layer", "Items"}});
}

void Td_shape::FormCreate(TObject*) { LoadGlyphs(); }

void Td_shape::FormShow(TObject*) {
  const Shape& s = shape_exchange;
  ShowPosition(e_xp, s.x1);
  ShowPosition(e_yp, s.y1);
  ShowPosition(e_xk, s.x2);
  ShowPosition(e_yk, s.y2);
  ShowPosition(e_xr, s.radius_x);
  ShowPosition(e_yr, s.radius_y);
  ud_width->SetPosition(s.width);
  SelectItem(rg_rodzaj, s.style);
  SelectItem(rg_shape, s.shape_kind);
  cb_fill->SetChecked(s.fill != 0);
  Label15->SetVisible(s.fill != 0);
  s_paper->SetVisible(s.fill != 0);
  b_paper->SetVisible(s.fill != 0);
  // Called after the style is selected, so that the width has the last word: a shape stored with
  // width 3 and style 2 is shown with style 0, and OK then stores 0.
  e_widthChange(this);
  rg_shapeClick(this);
  SelectItem(rg_layer, s.layer);
  LoadColor(ink_, s.ink_color);
  LoadColor(paper_, s.paper_color);
}

// Any width above 1 forces the solid style, item 0. Going back to 1 enables the group again but
// does not bring back the style chosen earlier.
void Td_shape::e_widthChange(TObject*) {
  if (ud_width->Position() > 1) {
    rg_rodzaj->SetEnabled(false);
    rg_rodzaj->SetItemIndex(0);
  } else {
    rg_rodzaj->SetEnabled(true);
  }
}

// Disabled radii keep their values, and b_okClick stores them for every figure, so switching to an
// ellipse and back loses nothing.
void Td_shape::rg_shapeClick(TObject*) {
  const bool rounded = rg_shape->ItemIndex() == 1;
  e_xr->SetEnabled(rounded);
  e_yr->SetEnabled(rounded);
}

// Only visibility changes here; the fill colour itself stays in the row and is stored even when
// the fill is off.
void Td_shape::cb_fillClick(TObject*) {
  const bool filled = cb_fill->Checked();
  Label15->SetVisible(filled);
  s_paper->SetVisible(filled);
  b_paper->SetVisible(filled);
}

// Clamps to 0 and to the whole extent, not half of it. With corners at 40 and 10 the extent is 30,
// so a typed 50 becomes 30 and a typed -5 becomes 0; the edit then shows the value that was
// stored.
void Td_shape::LeaveRadius(TEdit* edit, std::int16_t& radius, int from, int to) {
  edit->SelectAll();
  int v = std::max<int>(ReadPosition(edit), 0);
  // The figure's extent whichever way its corners were given, so that a
  // radius is never negative.
  v = std::min(v, std::abs(to - from));
  radius = static_cast<std::int16_t>(v);
  ShowPosition(edit, v);
}

// The bound comes from the corners in shape_exchange, not from the text of the corner edits.
void Td_shape::e_xrExit(TObject*) {
  LeaveRadius(e_xr, shape_exchange.radius_x, shape_exchange.x1, shape_exchange.x2);
}

void Td_shape::e_yrExit(TObject*) {
  LeaveRadius(e_yr, shape_exchange.radius_y, shape_exchange.y1, shape_exchange.y2);
}

void Td_shape::b_okClick(TObject*) {
  // Must precede the reads: OK can be given from the keyboard while an edit still has the focus,
  // and that edit's exit step, with its limits, would otherwise not have run.
  ApplyFocusedExit();
  Shape& s = shape_exchange;
  s.x1 = ReadPosition(e_xp);
  s.x2 = ReadPosition(e_xk);
  s.y1 = ReadPosition(e_yp);
  s.y2 = ReadPosition(e_yk);
  s.radius_x = ReadPosition(e_xr);
  s.radius_y = ReadPosition(e_yr);
  s.width = static_cast<unsigned char>(ud_width->Position());
  s.style = static_cast<unsigned char>(rg_rodzaj->ItemIndex());
  s.shape_kind = static_cast<unsigned char>(rg_shape->ItemIndex());
  s.fill = cb_fill->Checked() ? 1 : 0;
  s.layer = static_cast<unsigned char>(rg_layer->ItemIndex());
  s.ink_color = StoredColor(ink_);
  s.paper_color = StoredColor(paper_);
}

void Td_shape::e_xpExit(TObject*) { LeavePosition(e_xp, shape_exchange.x1); }
void Td_shape::e_ypExit(TObject*) { LeavePosition(e_yp, shape_exchange.y1); }
void Td_shape::e_xkExit(TObject*) { LeavePosition(e_xk, shape_exchange.x2); }
void Td_shape::e_ykExit(TObject*) { LeavePosition(e_yk, shape_exchange.y2); }
// The width is tidied on leaving the edit, not in e_widthChange, so a number is not rewritten
// while it is being typed.
void Td_shape::e_widthExit(TObject*) { ud_width->Normalize(); }
void Td_shape::b_inkClick(TObject*) { PickColor(ink_); }
void Td_shape::b_paperClick(TObject*) { PickColor(paper_); }
