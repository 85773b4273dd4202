#pragma once
// The barcode dialog: edits a barcode element through barcode_exchange: its
// position, bar height, orientation, layer, colours, and the settings of
// both symbology families (EAN: size class and description; CODE 39/128:
// module width, wide/narrow ratio and description). The field it encodes
// is fixed and only named in the title.
#include "editor/element_dialog.h"

class TBevel;

class Td_barcode : public TElementDialog {
  QX_PERSISTENT(Td_barcode, TElementDialog)
 public:
  explicit Td_barcode(TComponent* owner);

  // The ratio list shown from this module width on holds twelve items in
  // two columns; below it four in one.
  static constexpr int kLongRatioWidth = 20;
  // Descriptions need at least this bar height (mm).
  static constexpr int kDescriptionHeight = 7;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void b_okClick(TObject* sender);
  void e_xExit(TObject* sender);
  void e_yExit(TObject* sender);
  void e_heightChange(TObject* sender);
  void e_heightExit(TObject* sender);
  // Rebuilds the ratio list when the module width crosses 20 mils; widths
  // on the same side keep the list and its selection.
  void e_baseXChange(TObject* sender);
  void e_baseXExit(TObject* sender);
  // A ratio the user picks is written into the work barcode at once.
  void rg_ratioClick(TObject* sender);
  void b_inkClick(TObject* sender);
  void b_paperClick(TObject* sender);

  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr,
         *Label14 = nullptr, *Label15 = nullptr;
  TBevel *Bevel1 = nullptr, *Bevel2 = nullptr;
  TEdit *e_x = nullptr, *e_y = nullptr, *e_height = nullptr, *e_baseX = nullptr;
  TUpDown *ud_height = nullptr, *ud_baseX = nullptr;
  TRadioGroup *rg_size = nullptr, *rg_ratio = nullptr, *rg_dsc_ean = nullptr, *rg_dsc_39 = nullptr,
              *rg_rotation = nullptr, *rg_layer = nullptr;
  TShape *s_ink = nullptr, *s_paper = nullptr;
  TButton *b_ink = nullptr, *b_paper = nullptr;
  TColorDialog *cd_ink = nullptr, *cd_paper = nullptr;

 private:
  // Selects a ratio item without it counting as the user's choice.
  void SelectRatio(int index);
  ColorRow ink_, paper_;
  bool selecting_ratio_ = false;
};

extern Td_barcode* d_barcode;
