#pragma once
// The grid step dialog: the horizontal and vertical step of the snapping
// grid in whole millimetres (2..10), exchanged with the main window through
// grid_exchange. A ticked box also stores the step as the default of every
// new label.
#include "editor/element_dialog.h"

// The grid step handed to d_grid and taken back after OK: x, y in mm.
struct TGridExchange {
  int x = 3;
  int y = 3;
};
extern TGridExchange grid_exchange;

// Stores one default of new labels (a 32-bit integer under the editor's
// key of HKEY_LOCAL_MACHINE). A key that cannot be opened or a value that
// cannot be written is told to the user in a warning box titled `title`
// (the text "ApplicatMessageBWideStri" of `module`); returns whether the
// value was stored.
bool WriteNewLabelDefault(const char* value_name, int value, const AnsiString& module, const UnicodeString& title);

class Td_grid : public TElementDialog {
  QX_PERSISTENT(Td_grid, TElementDialog)
 public:
  explicit Td_grid(TComponent* owner);

  static constexpr int kMinStep = 2;
  static constexpr int kMaxStep = 10;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void e_gridxExit(TObject* sender);
  void e_gridyExit(TObject* sender);
  void b_okClick(TObject* sender);

  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  TEdit *e_gridx = nullptr, *e_gridy = nullptr;
  TUpDown *ud_gridx = nullptr, *ud_gridy = nullptr;
  TCheckBox* cb_default = nullptr;
};

extern Td_grid* d_grid;
