#include "lib/print/band_editor_status.h"

#include "lib/errors/em_exception.h"
#include "lib/foundation/class_tools.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "platform/gui/controls.h"
#include "platform/gui/layout_controls.h"
#include "platform/rtl/conversions.h"

namespace {

struct Words {
  const char* Row;
  const char* Column;
  const char* Field;
  const char* Style;
  const char* Need;
  const char* Band;
};
// The English "nneds " is the text users of the English version have
// always seen; it stays as it is.
const Words kEnglish = {"row", "column", "field", "style", "nneds ", "whole band "};
const Words kPolish = {"wiersz", "kolumna", "pole", "styl", "potrzeba ", "ca\xB3" "e pasmo "};

AnsiString Size(int w, int h, bool textMode) {
  return FormatBandNumber(w, textMode) + " X " + FormatBandNumber(h, textMode);
}

}  // namespace

AnsiString FormatBandNumber(int n, bool textMode) {
  AnsiString zeros;
  if (!textMode && n < 1000) zeros += "0";
  if (n < 100) zeros += "0";
  if (n < 10) zeros += "0";
  return zeros + IntToStr(n);
}

TMBandStatusTexts DescribeSelectionTexts(TMPrintBand* band, TObject* item, bool textMode) {
  const Words& words = EMException::IsEnglish() ? kEnglish : kPolish;
  int W = textMode ? band->GetTextTotalWidth() : band->GetTotalWidth();
  int H = textMode ? band->GetTextTotalHeight() : band->GetTotalHeight();
  AnsiString word;
  bool hasSize = false, hasNeed = false;
  int sw = 0, sh = 0, nw = 0, nh = 0;
  if (IsNameOfObjectParentClass(item, "TMPrintRow", true)) {
    auto* row = static_cast<TMPrintRow*>(item);
    word = words.Row;
    hasSize = true;
    sw = W;
    sh = textMode ? row->TextHeight() : row->Height();
  } else if (IsNameOfObjectParentClass(item, "TMPrintColumn", true)) {
    auto* col = static_cast<TMPrintColumn*>(item);
    word = words.Column;
    hasSize = true;
    sw = textMode ? col->TextWidth() : col->Width();
    sh = H;
  } else if (IsNameOfObjectParentClass(item, "TMPrintField", true)) {
    auto* field = static_cast<TMPrintField*>(item);
    word = words.Field;
    hasSize = hasNeed = true;
    field->ComputeAvailableSpace(sw, sh, textMode);
    field->ComputeRequiredSpace(nw, nh, textMode);
  } else if (IsNameOfObjectParentClass(item, "TMPrintStyle", true)) {
    word = words.Style;
  }
  TMBandStatusTexts t;
  t.Selection = word;
  if (hasSize && sw >= 0 && sh >= 0) t.Selection += " " + Size(sw, sh, textMode);
  if (hasNeed && nw >= 0 && nh >= 0) t.Need = AnsiString(words.Need) + Size(nw, nh, textMode);
  if (W >= 0 && H >= 0) t.Band = AnsiString(words.Band) + Size(W, H, textMode);
  return t;
}

bool SetStatusPanelText(TStatusBar* bar, int panel, const AnsiString& text) {
  if (!bar || panel < 0 || panel >= bar->Panels()->Count()) return false;
  TStatusPanel* p = bar->Panels()->Items(panel);
  UnicodeString wide = AnsiToWide(text);
  if (p->Text() == wide) return false;
  p->SetText(wide);
  return true;
}

void DescribeSelection(TStatusBar* bar, TMPrintBand* band, TObject* item, bool textMode) {
  TMBandStatusTexts t = DescribeSelectionTexts(band, item, textMode);
  SetStatusPanelText(bar, 1, t.Selection);
  SetStatusPanelText(bar, 2, t.Need);
  SetStatusPanelText(bar, 3, t.Band);
}

AnsiString DescribePositionText(TWinControl* scrollBox, TControl* preview, const TMBandPositionFn& describe,
                                bool textMode) {
  TPoint p;
  if (!scrollBox || !preview || !describe || !GetCursorPos(&p)) return AnsiString();
  p = scrollBox->ScreenToClient(p);
  if (p.x < 0 || p.y < 0 || p.x >= scrollBox->ClientWidth() || p.y >= scrollBox->ClientHeight())
    return AnsiString();
  int col = -1, line = -1;
  describe(p.x - preview->Left(), p.y - preview->Top(), col, line);
  if (col < 0 || line < 0) return AnsiString();
  return "(" + FormatBandNumber(col, textMode) + "," + FormatBandNumber(line, textMode) + ")";
}

void DescribePosition(TStatusBar* bar, TWinControl* scrollBox, TControl* preview,
                      const TMBandPositionFn& describe, bool textMode) {
  SetStatusPanelText(bar, 0, DescribePositionText(scrollBox, preview, describe, textMode));
}
