#pragma once
// The label size dialog: the label's width and height in whole millimetres
// (10..1189), exchanged through label_exchange. A ticked box also stores
// the size as the default of every new label.
#include "editor/element_dialog.h"

// The label size handed to d_label and taken back after OK: width, height
// in mm. Leaving an edit already writes its value here.
struct TLabelExchange {
  int width = 90;
  int height = 90;
};
extern TLabelExchange label_exchange;

// Reads a size edit's text: at most four characters as a signed 16-bit
// decimal number (no digits: 0), held to 10..1189.
int ReadLabelSizeText(const UnicodeString& text);

class Td_label : public TElementDialog {
  QX_PERSISTENT(Td_label, TElementDialog)
 public:
  explicit Td_label(TComponent* owner);

  static constexpr int kMinSize = 10;
  static constexpr int kMaxSize = 1189;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void e_cxExit(TObject* sender);
  void e_cyExit(TObject* sender);
  void b_okClick(TObject* sender);

  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  TEdit *e_cx = nullptr, *e_cy = nullptr;
  TCheckBox* cb_default = nullptr;

 private:
  static int LeaveSize(TEdit* edit, int& size);
};

extern Td_label* d_label;
