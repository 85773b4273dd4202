#pragma once
// The sample field values dialog: the sample value of each of the 339
// fields of the catalogue, 22 rows at a time beside a scroll bar, and the
// format of the sample barcode. Prices and dates are checked as their row
// is left. OK stores the values in memory and under the editor's registry
// key, from which the next start reads them.
#include <array>

#include "editor/element_dialog.h"
#include "labeldoc/editor_view.h"

class TScrollBar;
class TStaticText;

class Td_moks : public TElementDialog {
  QX_PERSISTENT(Td_moks, TElementDialog)
 public:
  explicit Td_moks(TComponent* owner);

  static constexpr int kRows = 22;
  static constexpr int kLastFirst = kFieldCount - kRows;  // 317

  // Where the dialog takes the values from and stores them to: the view's
  // moks and the barcode letter. The main window points them at its own.
  EditorView* source_view = nullptr;
  char* source_bc_type = nullptr;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void scb_moksChange(TObject* sender);
  void FormMouseWheel(TObject* sender, TShiftState shift, int wheel_delta, TPoint mouse_pos, bool& handled);
  void e_txt_boxExit(TObject* sender);
  void cb_code_typeChange(TObject* sender);
  void b_defaultClick(TObject* sender);
  void b_okClick(TObject* sender);

  // The largest value a field takes: 1024 characters for the long fields,
  // else its catalogue maximum.
  int MaxLengthOf(int index) const;
  static bool IsLongField(int index);
  static bool IsFixedField(int index) { return index == 34 || index == 35; }
  static bool IsBarcodeField(int index) { return index == 2 || index == 4 || index == 61; }

  // The working copy (what OK would store).
  const AnsiString& Working(int index) const { return working_[index]; }
  char WorkingLetter() const { return letter_; }

  std::array<TStaticText*, kRows> st_mok_box{};
  std::array<TEdit*, kRows> e_txt_box{};
  TScrollBar* scb_moks = nullptr;
  TLabel* lb_barcode = nullptr;
  TComboBox* cb_code_type = nullptr;
  TButton* b_default = nullptr;

 private:
  void FillRow(int row, int index, const char* hint_id);
  void FillRows();
  // The row that has the focus counts as left before the list moves or OK.
  void CommitFocusedRow();
  EditorView& View() const;
  std::array<AnsiString, kFieldCount> working_{};
  char letter_ = 'A';
  int first_ = 0;
  bool showing_ = false;
};

extern Td_moks* d_moks;
