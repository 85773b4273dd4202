/*
 * Lets the user choose the two grid steps and, on request, keeps them as the default for new
 * labels. The caller puts the steps in grid_exchange, FormShow brings them into range for the
 * up-down controls, and b_okClick puts the chosen ones back before it tries the registry.
 * WriteNewLabelDefault stands outside the class and takes the module and title as arguments, so it
 * isn't tied to this dialog.
 */
#include "editor/grid_dialog.h"

#include <algorithm>
#include <memory>

#include "editor/editor_settings.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/registry/registry.h"

TGridExchange grid_exchange;
Td_grid* d_grid = nullptr;

bool WriteNewLabelDefault(const char* value_name, int value, const AnsiString& module, const UnicodeString& title) {
  bool written = false;
  try {
    // The registry object is released on every way out of the block, an exception included.
    auto reg = std::make_unique<TRegistry>();
    // Writing under this root usually needs administrator rights, so failure is an ordinary case
    // for a normal user and not a sign of a damaged system.
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg->OpenKey(kEditorKey, true)) {
      reg->WriteInteger(value_name, value);
      reg->CloseKey();
      // Set only after the write and the close have both returned. A key that doesn't open leaves
      // it false without an exception; a throwing write ends in the handler below.
      written = true;
    }
  } catch (...) {
    written = false;
  }
  if (!written) {
    // The new values still apply to the label; only the default is lost, and
    // the user should know it will not be there for the next label.
    Application->MessageBox(TMLgTools::GetString(module, "ApplicatMessageBWideStri", 0,
                                                 W("Nie można zapisać wartości domyślnych.\nObowiązują tylko dla "
                                                   "tej etykiety.")),
                            title, MB_OK | MB_ICONWARNING);
  }
  return written;
}

Td_grid::Td_grid(TComponent* owner)
    : TElementDialog(owner, "d_grid", "QXEDYTOR_DGRID", "Rozmiar siatki", 181, 125, TPoint(8, 80),
                     TPoint(94, 80), TPoint(8, 140), TPoint(96, 140)) {
  Label1 = AddLabel("Label1", 8, 12, "W poziomie:");
  Label2 = AddLabel("Label2", 8, 42, "W pione:");
  e_gridx = AddEdit("e_gridx", 96, 8, 30, 22, 2, "2");
  ud_gridx = AddUpDown("ud_gridx", e_gridx, 126, 8, 15, 22, kMinStep, kMaxStep, 2);
  e_gridy = AddEdit("e_gridy", 96, 38, 30, 22, 2, "2");
  ud_gridy = AddUpDown("ud_gridy", e_gridy, 126, 38, 15, 22, kMinStep, kMaxStep, 2);
  Label3 = AddLabel("Label3", 146, 12, "mm");
  Label4 = AddLabel("Label4", 146, 42, "mm");
  cb_default = AddCheckBox("cb_default", 8, 62, 165, 17, "Ustaw jako domyślne");

  e_gridx->OnExit = Bind(this, &Td_grid::e_gridxExit);
  e_gridy->OnExit = Bind(this, &Td_grid::e_gridyExit);
  b_ok->OnClick = Bind(this, &Td_grid::b_okClick);
  OnCreate = Bind(this, &Td_grid::FormCreate);
  OnShow = Bind(this, &Td_grid::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},
            {"Label1", "Caption"},
            {"Label2", "Caption"},
            {"Label3", "Caption"},
            {"Label4", "Caption"},
            {"b_ok", "Caption"},
            {"b_cancel", "Caption"},
            {"cb_default", "Caption"}});
}

void Td_grid::FormCreate(TObject*) { LoadGlyphs(); }

void Td_grid::FormShow(TObject*) {
  // A step from a label file outside 2..10 is shown as the nearest step.
  ud_gridx->SetPosition(std::clamp(grid_exchange.x, kMinStep, kMaxStep));
  // Clamped separately from x: a stored pair of 0 and 15 is shown as 2 and 10.
  ud_gridy->SetPosition(std::clamp(grid_exchange.y, kMinStep, kMaxStep));
}

void Td_grid::e_gridxExit(TObject*) { ud_gridx->Normalize(); }
void Td_grid::e_gridyExit(TObject*) { ud_gridy->Normalize(); }

void Td_grid::b_okClick(TObject*) {
  // F2 and the Ok button leave the focus in the edit: take what it holds.
  ApplyFocusedExit();
  // Handed over before the registry is touched, so a failed write can't cost the label its new
  // steps.
  grid_exchange.x = ud_gridx->Position();
  grid_exchange.y = ud_gridy->Position();
  // Both steps share one integer, x in the low byte and y in the next: 3 and 4 give 3 + 4 * 256 =
  // 1027. The range 2..10 keeps x from running into y's part.
  if (cb_default->Checked())
    WriteNewLabelDefault("Grid", grid_exchange.x + grid_exchange.y * 256, Module(), Caption());
}
