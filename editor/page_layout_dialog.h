#pragma once
// The page layout dialog: how the label sits on the printed sheet or tape.
// It works on copies, pagelayout_exchange (the label's page block) and
// label_exchange2 (the label size); the main window takes both back after
// OK. The preview draws the sheet to scale with the labels that fit on it.
#include <cstdint>

#include "editor/element_dialog.h"
#include "labeldoc/label_records.h"

class TBevel;
class TGroupBox;
class TImage;
class TPaintBox;

extern labelfile::PageLayout pagelayout_exchange;
// The label size the dialog works on: width, height in mm.
struct TLabelExchange2 {
  int width = 90;
  int height = 90;
};
extern TLabelExchange2 label_exchange2;

class Td_pagelayout : public TElementDialog {
  QX_PERSISTENT(Td_pagelayout, TElementDialog)
 public:
  explicit Td_pagelayout(TComponent* owner);

  static constexpr int kPreviewSize = 265;
  static constexpr int kUserPaper = 7;
  static constexpr int kMaxDrawn = 256;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void cb_pagesizeChange(TObject* sender);
  void rg_orientationClick(TObject* sender);
  void e_paper_widthExit(TObject* sender);
  void e_paper_heightExit(TObject* sender);
  void e_dead_xExit(TObject* sender);
  void e_dead_yExit(TObject* sender);
  void e_from_leftExit(TObject* sender);
  void e_from_topExit(TObject* sender);
  void e_between_xExit(TObject* sender);
  void e_between_yExit(TObject* sender);
  void e_head_sizeExit(TObject* sender);
  void e_between_lExit(TObject* sender);
  // Enter in an edit applies it as leaving it would.
  void EditKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void b_labelsizeClick(TObject* sender);
  void previewPaint(TObject* sender);
  void b_okClick(TObject* sender);

  // Draws the preview on any canvas of the paint box's size.
  void DrawPreview(TCanvas* canvas);

  TBevel* Bevel3 = nullptr;
  TPaintBox* preview = nullptr;
  TImage* bk_preview = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr,
         *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr,
         *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr,
         *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr;
  TLabel *l_label_cx = nullptr, *l_label_cy = nullptr;
  TComboBox* cb_pagesize = nullptr;
  TEdit *e_paper_width = nullptr, *e_paper_height = nullptr, *e_dead_x = nullptr, *e_dead_y = nullptr,
        *e_from_top = nullptr, *e_from_left = nullptr, *e_between_x = nullptr, *e_between_y = nullptr,
        *e_head_size = nullptr, *e_between_l = nullptr;
  TRadioGroup* rg_orientation = nullptr;
  TButton* b_labelsize = nullptr;
  TGroupBox* GroupBox = nullptr;
  TCheckBox *cb_opcja1 = nullptr, *cb_opcja2 = nullptr, *cb_opcja3 = nullptr, *cb_opcja4 = nullptr;

  // What the last preview drew.
  std::uint16_t paper_cx = 0, paper_cy = 0;  // shown paper size, mm
  std::uint16_t sheet_cx = 0, sheet_cy = 0;  // after the orientation
  float scale = 0;                           // pixels per mm
  std::uint8_t labels_across = 0, labels_down = 0;
  std::uint16_t labels_drawn = 0;

 private:
  // One edit's number rule: read `digits` characters, clamp, show.
  static int LeaveNumber(TEdit* edit, int digits, int low, int high);
  void ShowLabelSize();
  // A block from a file may hold what the dialog cannot show: an unknown
  // paper or a user size of 0. Such values are brought into range.
  static void MakeShowable(labelfile::PageLayout& p);
};

extern Td_pagelayout* d_pagelayout;
