#pragma once
// The band editor's status bar: panel 0 the mouse position over the band,
// panel 1 the selected item and its size, panel 2 the space a selected
// field needs, panel 3 the size of the band; in character cells in text
// mode, band units in graphic mode. Panels are assigned only when their
// text changes, so the periodic refresh does not repaint an idle bar.
#include <functional>

#include "platform/rtl/text.h"

class TObject;
class TControl;
class TWinControl;
class TStatusBar;
class TMPrintBand;

// n with leading zeros to four digits (graphic) or three (text); larger
// numbers keep all their digits.
AnsiString FormatBandNumber(int n, bool textMode);

struct TMBandStatusTexts {
  AnsiString Selection;  // panel 1
  AnsiString Need;       // panel 2
  AnsiString Band;       // panel 3
};
// The texts for `item` (a row, column, style, field or none) in the
// language of EMException::Language.
TMBandStatusTexts DescribeSelectionTexts(TMPrintBand* band, TObject* item, bool textMode);
void DescribeSelection(TStatusBar* bar, TMPrintBand* band, TObject* item, bool textMode);

// The preview's conversion of a pixel position inside it into band units
// of its mode; -1 for both outside the preview.
using TMBandPositionFn = std::function<void(int x, int y, int& col, int& line)>;
// The mouse position read from the system, as "(col,line)" over the band
// or empty. `scrollBox` holds `preview` (the page of the current mode).
AnsiString DescribePositionText(TWinControl* scrollBox, TControl* preview, const TMBandPositionFn& describe,
                                bool textMode);
void DescribePosition(TStatusBar* bar, TWinControl* scrollBox, TControl* preview,
                      const TMBandPositionFn& describe, bool textMode);

// Assigns the panel's text unless it already shows it; false when nothing
// was assigned (also for a panel the bar does not have).
bool SetStatusPanelText(TStatusBar* bar, int panel, const AnsiString& text);
