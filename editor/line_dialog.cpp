/*
 * Moves one line element's values between line_exchange and the dialog's controls. FormShow loads
 * them all; on OK, b_okClick reads them all back, and the caller's element is not touched here.
 * The width and the dash style depend on each other: e_widthChange runs on each change of the
 * width edit and once more during loading, and forces the solid style for wide lines.
 */
#include "editor/line_dialog.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

Td_line* d_line = nullptr;

Td_line::Td_line(TComponent* owner)
    : TElementDialog(owner, "d_line", "QXEDYTOR_dline", "Linia", 337, 210, TPoint(163, 164), TPoint(249, 164),
                     TPoint(8, 250), TPoint(96, 250)) {
  Label1 = AddLabel("Label1", 132, 30, "Początek:");
  Label2 = AddLabel("Label2", 146, 59, "Koniec:");
  Label3 = AddLabel("Label3", 205, 10, "X");
  Label4 = AddLabel("Label4", 281, 10, "Y");
  // Created in the order of the tab stops.
  e_xp = AddPositionEdit("e_xp", 197, 25, Bind(this, &Td_line::e_xpExit));
  e_yp = AddPositionEdit("e_yp", 272, 25, Bind(this, &Td_line::e_ypExit));
  e_xk = AddPositionEdit("e_xk", 197, 53, Bind(this, &Td_line::e_xkExit));
  e_yk = AddPositionEdit("e_yk", 272, 53, Bind(this, &Td_line::e_ykExit));
  Label6 = AddLabel("Label6", 228, 30, "mm");
  Label8 = AddLabel("Label8", 304, 30, "mm");
  Label7 = AddLabel("Label7", 228, 58, "mm");
  Label9 = AddLabel("Label9", 304, 58, "mm");
  Label5 = AddLabel("Label5", 139, 83, "Grubość:");
  e_width = AddEdit("e_width", 197, 81, 29, 22, 2, "1");
  Label10 = AddLabel("Label10", 247, 83, "/10mm");
  rg_rodzaj = AddRadioGroup("rg_rodzaj", 8, 8, 105, 81, " Rodzaj:  ", {"Ciągła ", "Kreskowa", "Kropkowa"}, 0);
  rg_layer = AddRadioGroup("rg_layer", 8, 95, 105, 60, " Warstwa:  ", {"górna", "dolna"}, 1);
  ud_width = AddUpDown("ud_width", e_width, 226, 81, 15, 24, 1, 20, 1);
  Label14 = AddLabel("Label14", 200, 111, "Kolor:");
  ink_ = AddColorRow("s_ink", TPoint(240, 111), "b_ink", TPoint(304, 109), "cd_ink", clBlack,
                     Bind(this, &Td_line::b_inkClick));
  // The public pointers name the same controls that ink_ holds; the colour helpers below take ink_
  // as a whole.
  s_ink = ink_.swatch;
  b_ink = ink_.button;
  cd_ink = ink_.dialog;

  e_width->OnChange = Bind(this, &Td_line::e_widthChange);
  e_width->OnExit = Bind(this, &Td_line::e_widthExit);
  b_ok->OnClick = Bind(this, &Td_line::b_okClick);
  OnCreate = Bind(this, &Td_line::FormCreate);
  OnShow = Bind(this, &Td_line::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},     {"Label1", "Caption"},    {"Label2", "Caption"},   {"Label3", "Caption"},
            {"Label4", "Caption"},    {"Label5", "Caption"},    {"Label6", "Caption"},   {"Label7", "Caption"},
            {"Label8", "Caption"},    {"Label9", "Caption"},    {"Label10", "Caption"},  {"Label14", "Caption"},
            {"b_ok", "Caption"},      {"b_cancel", "Caption"},  {"rg_rodzaj", "Caption"}, {"rg_rodzaj", "Items"},
            {"rg_layer", "Caption"},  {"rg_layer", "Items"}});
}

void Td_line::FormCreate(TObject*) { LoadGlyphs(); }

void Td_line::FormShow(TObject*) {
  const Line& l = line_exchange;
  ShowPosition(e_xp, l.x1);
  ShowPosition(e_yp, l.y1);
  ShowPosition(e_xk, l.x2);
  ShowPosition(e_yk, l.y2);
  ud_width->SetPosition(l.width);
  SelectItem(rg_rodzaj, l.style);
  // Has to follow the selection of the style. For a stored width of 5 with style 1 it puts the
  // group back to item 0 and disables it; run before SelectItem, it would leave a dashed style
  // shown for a wide line.
  e_widthChange(this);
  SelectItem(rg_layer, l.layer);
  LoadColor(ink_, l.ink_color);
}

// Decides by the up-down's position, not the edit's text. Going from 1 to 3 selects item 0, the
// solid style, and going back to 1 only enables the group: the earlier choice is not remembered.
void Td_line::e_widthChange(TObject*) {
  if (ud_width->Position() > 1) {
    rg_rodzaj->SetEnabled(false);
    rg_rodzaj->SetItemIndex(0);
  } else {
    rg_rodzaj->SetEnabled(true);
  }
}

void Td_line::b_okClick(TObject*) {
  // Comes before the reads, because the focus can still be in an edit whose exit handler has not
  // run. For e_width that handler normalises the up-down, whose position is stored below.
  ApplyFocusedExit();
  Line& l = line_exchange;
  l.x1 = ReadPosition(e_xp);
  l.x2 = ReadPosition(e_xk);
  l.y1 = ReadPosition(e_yp);
  l.y2 = ReadPosition(e_yk);
  l.width = static_cast<unsigned char>(ud_width->Position());
  // The stored style is the item's index in the order given to AddRadioGroup: 0 solid, 1 dashed, 2
  // dotted. Reordering the items would change the meaning of stored lines.
  l.style = static_cast<unsigned char>(rg_rodzaj->ItemIndex());
  l.layer = static_cast<unsigned char>(rg_layer->ItemIndex());
  l.ink_color = StoredColor(ink_);
}

void Td_line::e_xpExit(TObject*) { LeavePosition(e_xp, line_exchange.x1); }
void Td_line::e_ypExit(TObject*) { LeavePosition(e_yp, line_exchange.y1); }
void Td_line::e_xkExit(TObject*) { LeavePosition(e_xk, line_exchange.x2); }
void Td_line::e_ykExit(TObject*) { LeavePosition(e_yk, line_exchange.y2); }
// Unlike the four position exits, this one is given no field of line_exchange: the width gets
// there only in b_okClick.
void Td_line::e_widthExit(TObject*) { ud_width->Normalize(); }
void Td_line::b_inkClick(TObject*) { PickColor(ink_); }
