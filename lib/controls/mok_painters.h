#pragma once
// The library's shared drawn look: draw styles, colour effects, the symbols
// of small function buttons, the Aero palette, and the stateless painters
// every themed control, bar and grid draws with. The painters are static
// members of the themed combo box, which the themed controls complete.
#include <cstdint>

#include "platform/gui/canvas.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/style_elements.h"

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

class TMokComboBox;
using TMokComboBoxIsItemGrayedEvent = TClosure<TMokComboBox*, int, bool&>;

// A pick list (no edit field, items drawn by the control) whose heights
// follow the font, whose items an event can grey, which keeps the arrow
// keys of a closed list, and which can show an item too long for it as a
// hint and widen its list to the longest item.
class TMokComboBox : public TCustomComboBox {
  QX_PERSISTENT(TMokComboBox, TCustomComboBox)
 public:
  // Posted to itself when the list closed: OnCloseUp then fires.
  static constexpr UINT WM_USER_COMBO_CLOSEUP = WM_USER + 499;

  explicit TMokComboBox(TComponent* owner);
  ~TMokComboBox() override;
  static void Published(TPublisher<TMokComboBox>& p);

  // The current item's text, "" without one.
  AnsiString GetMokText();
  // Selects the item of that text: an exact match first, else one equal
  // when trimmed and upper-cased; nothing changes when none matches.
  void SetMokText(const AnsiString& text);
  int ComputeItemHeight();
  int ComputeControlHeight();
  int GetItemHt() override { return ComputeItemHeight(); }
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void Dispatch(TMessage& m) override;

  TMokComboBoxIsItemGrayedEvent OnIsItemGrayed;
  // OnCloseUp (inherited) fires after the close-up was handled, through
  // the posted message.

  TStyleElements StyleElements() const { return style_elements_; }
  void SetStyleElements(TStyleElements v) { style_elements_ = v; }
  bool ShowLongTextAsHint() const { return show_long_text_as_hint_; }
  void SetShowLongTextAsHint(bool v) { show_long_text_as_hint_ = v; }
  bool LongTextHintActive() const { return long_text_hint_active_; }
  TMokControlDrawStyle ControlDrawStyle() const { return draw_style_; }
  void SetControlDrawStyle(TMokControlDrawStyle v);
  TColor AeroColorFocusFrame() const { return aero_focus_frame_; }
  void SetAeroColorFocusFrame(TColor v);
  TColor AeroColorDisabledBk() const { return aero_disabled_bk_; }
  void SetAeroColorDisabledBk(TColor v);
  TColor AeroColorDisabledText() const { return aero_disabled_text_; }
  void SetAeroColorDisabledText(TColor v);
  TColor AeroColorDisabledFrame() const { return aero_disabled_frame_; }
  void SetAeroColorDisabledFrame(TColor v);
  bool PaintAeroDisabledBk() const { return paint_aero_disabled_bk_; }
  void SetPaintAeroDisabledBk(bool v);
  // Where the widened control went while its list is open (window height:
  // field plus list); empty while not widened.
  TRect DroppedBounds() const { return dropped_bounds_; }

  void MokAdjustDropDown();
  void MokAdjustCloseUp();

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

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;
  void DoEnter() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void CloseUp() override {}

 private:
  void EndLongTextHint();
  void RepaintIf(bool when);
  int TextWidthOf(const AnsiString& text);

  int saved_hint_hide_pause_ = 2500;
  bool saved_show_hint_ = false;
  AnsiString saved_hint_;
  bool show_long_text_as_hint_ = false;
  bool long_text_hint_active_ = false;
  int saved_left_ = 0;
  int saved_width_ = 0;
  TMokControlDrawStyle draw_style_ = mokcdsClassic;
  TColor aero_focus_frame_ = AeroColorFocusFrameDefault;
  TColor aero_disabled_bk_ = AeroColorDisabledBkDefault;
  TColor aero_disabled_text_ = AeroColorDisabledTextDefault;
  TColor aero_disabled_frame_ = AeroColorDisabledFrameDefault;
  bool paint_aero_disabled_bk_ = false;
  TStyleElements style_elements_;
  bool widened_ = false;
  TRect dropped_bounds_;
};
