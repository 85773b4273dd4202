/*
 * Edits a label's width and height through label_exchange. FormShow fills the two edits from it,
 * and leaving an edit or pressing OK reads the text, holds it in range and writes it straight
 * back. The caller must therefore fill label_exchange before showing the dialog, and copy it back
 * only when the result is not Cancel, since a cancelled dialog may already have changed it.
 */
#include "editor/label_dialog.h"

#include <algorithm>
#include <string>

#include "editor/grid_dialog.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/std_controls.h"

TLabelExchange label_exchange;
Td_label* d_label = nullptr;

// The range is applied after parsing, so an edit without digits reads 0 and gives 10, and "1200"
// gives 1189.
int ReadLabelSizeText(const UnicodeString& text) {
  return std::clamp<int>(ReadPositionText(text, 4), Td_label::kMinSize, Td_label::kMaxSize);
}

Td_label::Td_label(TComponent* owner)
    : TElementDialog(owner, "d_label", "QXEDYTOR_DLABEL", "Rozmiar etykiety", 182, 135, TPoint(8, 90),
                     TPoint(94, 90), TPoint(8, 150), TPoint(96, 150)) {
  Label1 = AddLabel("Label1", 8, 12, "Poziomy:");
  Label2 = AddLabel("Label2", 8, 42, "Pionowy:");
  e_cx = AddEdit("e_cx", 90, 8, 45, 22, 4, "90");
  e_cy = AddEdit("e_cy", 90, 38, 45, 22, 4, "90");
  for (TEdit* e : {e_cx, e_cy}) {
    e->SetHint(A("zakres [10, 1189]"));
    e->SetShowHint(true);
  }
  Label3 = AddLabel("Label3", 142, 12, "mm");
  Label4 = AddLabel("Label4", 142, 42, "mm");
  cb_default = AddCheckBox("cb_default", 8, 68, 168, 17, "Ustaw jako  domyślne");

  e_cx->OnExit = Bind(this, &Td_label::e_cxExit);
  e_cy->OnExit = Bind(this, &Td_label::e_cyExit);
  b_ok->OnClick = Bind(this, &Td_label::b_okClick);
  OnCreate = Bind(this, &Td_label::FormCreate);
  OnShow = Bind(this, &Td_label::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},
            {"Label1", "Caption"},
            {"Label2", "Caption"},
            {"Label3", "Caption"},
            {"Label4", "Caption"},
            {"b_ok", "Caption"},
            {"b_cancel", "Caption"},
            {"cb_default", "Caption"}});
  e_cx->SetHint(TMLgTools::GetString(Module(), "e_cxHint", 0, e_cx->Hint()));
  e_cy->SetHint(TMLgTools::GetString(Module(), "e_cyHint", 0, e_cy->Hint()));
}

void Td_label::FormCreate(TObject*) { LoadGlyphs(); }

void Td_label::FormShow(TObject*) {
  // A size from a label file outside the range is shown as the nearest size.
  ShowPosition(e_cx, std::clamp(label_exchange.width, kMinSize, kMaxSize));
  ShowPosition(e_cy, std::clamp(label_exchange.height, kMinSize, kMaxSize));
}

// Writes the held value back into the edit, so the user sees what was stored: typing 5 leaves 10
// in both the edit and size.
int Td_label::LeaveSize(TEdit* edit, int& size) {
  edit->SelectAll();
  size = ReadLabelSizeText(edit->GetText());
  ShowPosition(edit, size);
  return size;
}

void Td_label::e_cxExit(TObject*) { LeaveSize(e_cx, label_exchange.width); }
void Td_label::e_cyExit(TObject*) { LeaveSize(e_cy, label_exchange.height); }

void Td_label::b_okClick(TObject*) {
  // The focus stays in its edit on F2 and on the Ok button: read both.
  LeaveSize(e_cx, label_exchange.width);
  LeaveSize(e_cy, label_exchange.height);
  // Runs after both sizes were read and held in range. The height goes into the upper 16 bits and
  // the width into the lower: 90 wide and 50 high gives 50 * 65536 + 90 = 3276890.
  if (cb_default->Checked())
    WriteNewLabelDefault("Label", label_exchange.width + label_exchange.height * 65536, Module(), Caption());
}
