#pragma once
// The field-as-text dialog: edits through mok_exchange how a label field's
// value is shown as text: the number of characters, rows and word breaking,
// the font and its size, spacing, rotation, weight and effects, the rows'
// alignment, prices' cents as an index, the background, position, layer
// and colours. The preview draws the field's sample value cut or filled to
// the number of characters; on confirmation the dialog stores, besides the
// settings, everything the canvas needs to draw and hit-test the field
// without measuring again.
#include <cstdint>
#include <string>

#include "editor/element_dialog.h"
#include "platform/gui/gdi.h"

class TBevel;
class TPaintBox;
class TStaticText;

// A measured cell, in pixels.
struct TCellSize {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

// Where a one-row text with the cell `shown` starts (its top-left corner
// with left and top alignment) so that, turned by `rotation` degrees about
// (100, 100), its cell is centred there.
TPoint MokTextOrigin(TCellSize shown, int rotation);

// The integer part and the fraction of a value, split at its first comma or
// point (the separator dropped; without one the fraction is empty), each
// at most 50 characters.
struct TCentsSplit {
  AnsiString whole;
  AnsiString fraction;
};
TCentsSplit SplitCents(const AnsiString& value);

// The word-breaking pass over at most the first 51 characters of `text`:
// a blank goes before each character at which the run since the last break
// would be wider than `width` pixels in the context's font, so that
// word-wrapped drawing may break there even inside a word.
AnsiString BreakForWidth(HDC dc, const AnsiString& text, int width);

class Td_mok : public TElementDialog {
  QX_PERSISTENT(Td_mok, TElementDialog)
 public:
  explicit Td_mok(TComponent* owner);

  // --- handlers
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void previewPaint(TObject* sender);
  void do_preview(TObject* sender);
  void b_okClick(TObject* sender);
  void e_rowsChange(TObject* sender);
  void cb_centerClick(TObject* sender);
  void cb_do_prawejClick(TObject* sender);
  void rg_colorsClick(TObject* sender);
  void e_xExit(TObject* sender);
  void e_yExit(TObject* sender);
  void e_lenghtExit(TObject* sender);
  void e_heightExit(TObject* sender);
  void e_widthExit(TObject* sender);
  void e_spaceExit(TObject* sender);
  void e_rotationExit(TObject* sender);
  void e_rowsExit(TObject* sender);
  void b_inkClick(TObject* sender);
  void b_paperClick(TObject* sender);

  // --- controls
  TBevel *Bevel1 = nullptr, *Bevel2 = nullptr;
  TPaintBox* preview = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label10 = nullptr, *Label11 = nullptr,
         *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr;
  TLabel *l_lenght = nullptr, *l_rows = nullptr;
  TStaticText* st_grad = nullptr;
  TEdit *e_x = nullptr, *e_y = nullptr, *e_lenght = nullptr, *e_rows = nullptr;
  TEdit *e_height = nullptr, *e_width = nullptr, *e_space = nullptr, *e_rotation = nullptr;
  TUpDown *ud_lenght = nullptr, *ud_rows = nullptr, *ud_height = nullptr, *ud_width = nullptr,
          *ud_space = nullptr, *ud_rotation = nullptr;
  TComboBox *cb_fonty = nullptr, *cb_thickness = nullptr;
  TCheckBox *cb_word_break = nullptr, *cb_gr_index = nullptr, *cb_italic = nullptr, *cb_underline = nullptr,
            *cb_strikeout = nullptr, *cb_center = nullptr, *cb_do_prawej = nullptr;
  TRadioGroup *rg_layer = nullptr, *rg_colors = nullptr;
  TShape *s_ink = nullptr, *s_paper = nullptr;
  TButton *b_ink = nullptr, *b_paper = nullptr;
  TColorDialog *cd_ink = nullptr, *cd_paper = nullptr;

  // --- what the latest preview painting built and measured
  std::int16_t pixel_height = 0;
  std::int16_t pixel_width = 0;
  TCellSize E1, E2, E3, E4;      // laid-out text, shown text, integer part, fraction
  std::uint16_t box_height_mm = 0;
  TPoint origin;                 // of the latest one-row painting
  AnsiString laid_out;           // the sample cut or filled to the length
  AnsiString shown;              // what the preview draws
  AnsiString int_part, frac_part;
  AnsiString drawn;              // the text of the latest painting

 private:
  void DrawAndMeasure(TCanvas* canvas, bool draw);
  void ShowPaperRow();
  ColorRow ink_, paper_;
  std::int32_t field_id_ = 0;
  std::uint16_t box_width_mm_ = 0;
  bool painted_ = false;
};

extern Td_mok* d_mok;
