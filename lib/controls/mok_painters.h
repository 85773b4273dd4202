#pragma once
// The library's shared drawn look: draw styles, colour effects, the symbols
// of small function buttons, the Aero palette, and the stateless painters
// every themed control, bar and grid draws with. The painters are static
// members of the themed combo box, which the themed controls complete.
#include <cstdint>

#include "platform/gui/canvas.h"
#include "platform/gui/list_controls.h"

enum TMokControlDrawStyle : std::int32_t { mokcdsClassic = 0, mokcdsAero = 1 };

enum TMokColorEffect : std::int32_t {
  mokceffNone = 0,
  mokceffGrayed = 1,
  mokceffHighlighted = 2,
  mokceffHide = 3
};

enum TMokFunctionBtnSymbol : std::int32_t {
  fbsNothing = 0,
  fbsCheckboxChecked = 1,
  fbsCheckboxTriState = 2,
  fbsCheckboxUnchecked = 3,
  fbsRadioChoosen = 4,
  fbsRadioUnchoosen = 5,
  fbsLeftArrow = 6,
  fbsUpArrow = 7,
  fbsRightArrow = 8,
  fbsDownArrow = 9,
  fbsXCross = 10,
  fbsTreeBranch = 11,
  fbsTreeCollapsed = 12,
  fbsTreeExpanded = 13,
  fbsDots = 14
};

// The Aero palette: defaults of every control that publishes these colours.
constexpr TColor AeroColorFocusFrameDefault = 0xD77800;
constexpr TColor AeroColorDisabledBkDefault = 0xE0E0E0;
constexpr TColor AeroColorDisabledTextDefault = 0x505050;
constexpr TColor AeroColorDisabledFrameDefault = 0xA0A0A0;

class TMokComboBox : public TCustomComboBox {
  QX_PERSISTENT(TMokComboBox, TCustomComboBox)
 public:
  explicit TMokComboBox(TComponent* owner);

  // Frames with square, cut or chamfered corners; see the .cpp for the
  // pixel rules. clNone leaves the part that would take it unpainted.
  static void PaintControlEdges(TCanvas* canvas, const TRect& rect, TColor cornerColor, TColor frameColor,
                                int rounding, bool reserveBottomRow, bool reserveRightColumn, bool left,
                                bool top, bool right, bool bottom, TPenStyle penStyle);
  static void PaintFunctionBtn(TCanvas* canvas, const TRect& rect, TMokFunctionBtnSymbol symbol,
                               TColor backColor, TColor frameColor, TColor faceColor, TColor symbolColor,
                               int rounding, bool left, bool top, bool right, bool bottom);
  static void PaintEllipse(TCanvas* canvas, const TRect& rect, TColor backColor, TColor outlineColor,
                           TColor fillColor);
  static void PaintTreeBranches(TCanvas* canvas, const TRect& rect, TColor color, int percentage, bool left,
                                bool top, bool right, bool bottom);
  static void DrawDiagBand(TCanvas* canvas, TColor color, const TRect& rect, int width, bool rising);
  static int ComputeDiagWidth(const TRect& rect, int percentage);
  static int ComputeSquareEdgeLen(int width, int height, int percentage);
  static int ScaleDist(int percentage, int length);
  static bool CalcTextRectSize(TCanvas* canvas, const AnsiString& text, int& width, int& height,
                               bool wordBreak, bool prefix);
  static bool PaintTextInRect(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool wordBreak,
                              bool prefix);
  // The colour of the nearest panel or form behind the control (the
  // control itself is not looked at); false when there is none.
  static bool GetColorOfControlsParent(TColor& color, TControl* control);
};
