/*
 * Keeps the settings of a speed button together with the methods that turn them into its image.
 * Setters defined in the .cpp ask for a repaint when a value changes, while the inline ones only
 * store. GetGraphicSize measures for the layout and PaintGraphic draws, both starting from
 * GetNamedPicture, so they must keep the same preference: named picture first, then glyph.
 * ClickVisually talks to Paint through pressing_, which has to be false again however that method
 * ends.
 */
#pragma once
// The themed speed button: the platform speed button in the Classic look,
// and in the Aero look a flat rounded button painted completely by itself,
// with a picture taken by name from a picture list, per-state colour
// effects for picture and caption, and an optional painted symbol.
#include "lib/controls/mok_painters.h"
#include "lib/controls/named_pictures.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/style_elements.h"

class TMokSpeedButton : public TSpeedButton {
  QX_PERSISTENT(TMokSpeedButton, TSpeedButton)
 public:
  explicit TMokSpeedButton(TComponent* owner);
  ~TMokSpeedButton() override;
  static void Published(TPublisher<TMokSpeedButton>& p);

  // Ignored while the component is loading.
  void Invalidate() override;
  void Click() override;
  void Dispatch(TMessage& m) override;

  // Shows the button held down for `milliseconds` (50..1000; the thread
  // sleeps meanwhile), then fires OnClick. False when disabled or without
  // an OnClick handler.
  bool ClickVisually(int groupIndex, int milliseconds);
  // The picture of PictureName in PictureList, or none.
  TMNamedPicture* GetNamedPicture();
  // The size of one image (named picture, else one Glyph cell).
  bool GetGraphicSize(int& width, int& height);
  // Draws the part of the graphic that lies inside clipRect and fills that part with faceColor
  // when there is no image or the effect hides it. graphicRect should have the size GetGraphicSize
  // reported, as it also determines the source area.
  void PaintGraphic(TMokColorEffect effect, TColor faceColor, const TRect& graphicRect, const TRect& clipRect);

  TStyleElements StyleElements() const { return style_elements_; }
  void SetStyleElements(TStyleElements v) { style_elements_ = v; }
  TMokControlDrawStyle ControlDrawStyle() const { return draw_style_; }
  void SetControlDrawStyle(TMokControlDrawStyle v);
  // True only while ClickVisually holds the button down; an ordinary mouse press does not set it.
  bool Pressing() const { return pressing_; }
  TMPicList* PictureList() const { return picture_list_; }
  // The list stays the property of others and may be null.
  void SetPictureList(TMPicList* v);
  AnsiString PictureName() const { return picture_name_; }
  void SetPictureName(const AnsiString& v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  TColor AeroColorFocusFrame() const { return aero_focus_frame_; }
  void SetAeroColorFocusFrame(TColor v);
  TColor AeroColorDisabledBk() const { return aero_disabled_bk_; }
  void SetAeroColorDisabledBk(TColor v);
  TColor AeroColorDisabledText() const { return aero_disabled_text_; }
  void SetAeroColorDisabledText(TColor v);
  TColor AeroColorDisabledFrame() const { return aero_disabled_frame_; }
  void SetAeroColorDisabledFrame(TColor v);
  TMokColorEffect PictureEffectUp() const { return pic_up_; }
  void SetPictureEffectUp(TMokColorEffect v);
  TMokColorEffect PictureEffectPress() const { return pic_press_; }
  // Stored without a repaint; Paint reads it the next time it draws the pressed state.
  void SetPictureEffectPress(TMokColorEffect v) { pic_press_ = v; }
  TMokColorEffect PictureEffectDown() const { return pic_down_; }
  void SetPictureEffectDown(TMokColorEffect v);
  TMokColorEffect PictureEffectHot() const { return pic_hot_; }
  void SetPictureEffectHot(TMokColorEffect v) { pic_hot_ = v; }
  TMokColorEffect PictureEffectDisabled() const { return pic_disabled_; }
  void SetPictureEffectDisabled(TMokColorEffect v);
  TMokColorEffect TextEffectUp() const { return text_up_; }
  void SetTextEffectUp(TMokColorEffect v);
  TMokColorEffect TextEffectPress() const { return text_press_; }
  void SetTextEffectPress(TMokColorEffect v) { text_press_ = v; }
  TMokColorEffect TextEffectDown() const { return text_down_; }
  void SetTextEffectDown(TMokColorEffect v);
  TMokColorEffect TextEffectHot() const { return text_hot_; }
  void SetTextEffectHot(TMokColorEffect v) { text_hot_ = v; }
  TMokColorEffect TextEffectDisabled() const { return text_disabled_; }
  void SetTextEffectDisabled(TMokColorEffect v);
  TMokFunctionBtnSymbol Symbol() const { return symbol_; }
  void SetSymbol(TMokFunctionBtnSymbol v);
  TColor SymbolColor() const { return symbol_color_; }
  void SetSymbolColor(TColor v) { symbol_color_ = v; }
  int SymbolWidth() const { return symbol_width_; }
  // Limited to 0..9999, where 0 fits the symbol to the button: a width of 30 leaves 28 inside the
  // frame and gives a symbol of 26.
  void SetSymbolWidth(int v);
  int SymbolHeight() const { return symbol_height_; }
  void SetSymbolHeight(int v);

 protected:
  void Paint() override;
  // Clears picture_list_ when that list is removed, so that later paints do not follow a dead
  // pointer.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // The body is in the .cpp, so setters built on it belong there too.
  template <class V>
  void Change(V& field, V value);
  void RepaintNow();

  TStyleElements style_elements_;
  TMokControlDrawStyle draw_style_ = mokcdsClassic;
  // Set and cleared by ClickVisually; Paint tests it ahead of the pointer and down states.
  bool pressing_ = false;
  // Not owned. A non-null value goes with a free notification registered on that list.
  TMPicList* picture_list_ = nullptr;
  AnsiString picture_name_;
  bool word_wrap_ = false;
  TColor aero_focus_frame_ = AeroColorFocusFrameDefault;
  TColor aero_disabled_bk_ = AeroColorDisabledBkDefault;
  TColor aero_disabled_text_ = AeroColorDisabledTextDefault;
  TColor aero_disabled_frame_ = AeroColorDisabledFrameDefault;
  // These starting values are repeated as defaults in Published and have to match them.
  TMokColorEffect pic_up_ = mokceffHighlighted, pic_press_ = mokceffNone, pic_down_ = mokceffNone,
                  pic_hot_ = mokceffNone, pic_disabled_ = mokceffGrayed;
  TMokColorEffect text_up_ = mokceffHighlighted, text_press_ = mokceffNone, text_down_ = mokceffNone,
                  text_hot_ = mokceffNone, text_disabled_ = mokceffGrayed;
  TMokFunctionBtnSymbol symbol_ = fbsNothing;
  TColor symbol_color_ = 0;
  int symbol_width_ = 16;
  int symbol_height_ = 16;
};
