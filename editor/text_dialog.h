#pragma once
// The text dialog: edits a static text element through text_exchange,
// with a preview of the text in its font, size, spacing, rotation, effects
// and colours that is drawn again on every change. On confirmation it
// stores the settings and the measurements the canvas frames, hit-tests and
// places the turned text by.
#include <cstdint>

#include "editor/element_dialog.h"

class TBevel;
class TPaintBox;

class Td_text : public TElementDialog {
  QX_PERSISTENT(Td_text, TElementDialog)
 public:
  explicit Td_text(TComponent* owner);

  // --- handlers
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void previewPaint(TObject* sender);
  void do_preview(TObject* sender);
  void b_okClick(TObject* sender);
  void e_xExit(TObject* sender);
  void e_yExit(TObject* sender);
  void e_heightExit(TObject* sender);
  void e_widthExit(TObject* sender);
  void e_spaceExit(TObject* sender);
  void e_rotationExit(TObject* sender);
  void b_inkClick(TObject* sender);
  void b_paperClick(TObject* sender);
  void rg_colorsClick(TObject* sender);

  // --- controls
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TPaintBox* preview = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label10 = nullptr, *Label11 = nullptr,
         *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr;
  TEdit *e_x = nullptr, *e_y = nullptr, *e_text = nullptr;
  TEdit *e_height = nullptr, *e_width = nullptr, *e_space = nullptr, *e_rotation = nullptr;
  TUpDown *ud_height = nullptr, *ud_width = nullptr, *ud_space = nullptr, *ud_rotation = nullptr;
  TComboBox *cb_fonty = nullptr, *cb_thickness = nullptr;
  TCheckBox *cb_italic = nullptr, *cb_underline = nullptr, *cb_strikeout = nullptr;
  TRadioGroup *rg_layer = nullptr, *rg_colors = nullptr;
  TShape *s_ink = nullptr, *s_paper = nullptr;
  TButton *b_ink = nullptr, *b_paper = nullptr;
  TColorDialog *cd_ink = nullptr, *cd_paper = nullptr;

  // --- what the latest preview painting measured
  std::int16_t pixel_height = 0;
  std::int16_t pixel_width = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;

 private:
  // Draws the text with the current settings centred on (100, 100) of the
  // canvas, or begun at its edge when wider (when draw), and measures its
  // cell.
  void DrawAndMeasure(TCanvas* canvas, bool draw);
  ColorRow ink_, paper_;
  bool painted_ = false;  // the preview painted since FormShow
};

extern Td_text* d_text;

// Where the preview anchors the middle of a text's baseline: the centre of
// the 200 x 200 box, or, for a text wider than the box, that centre moved
// along the baseline (turned `rotation` degrees) so the text begins at the
// box's edge.
TPoint PreviewAnchor(int text_width, int rotation);
