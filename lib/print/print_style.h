#pragma once
// Text styles: what a field needs to lay out and draw its text (the
// graphic font, line spacing, four margins, fixed character pitch, the
// breaking allowance, the raster option and the text-mode attributes).
// Fields refer to a style by name; several fields share one.
#include <memory>

#include "lib/print/print_items.h"
#include "platform/gui/graphics.h"

class TMPrintStyle : public TMPrintItem {
  QX_PERSISTENT(TMPrintStyle, TMPrintItem)
 public:
  static const TMNameCodes Codes;  // 907..909, 917..919

  explicit TMPrintStyle(TCollection* collection);
  // Fields that use the style lose it while it is still in its collection.
  ~TMPrintStyle() override;
  static void Published(TPublisher<TMPrintStyle>& p);

  static AnsiString ValidateName(const AnsiString& name) { return TMCustomNamedItem::ValidateName(name, Codes); }
  TMPrintStyles* GetStyles() const;

  TFont* Font() const { return font_.get(); }
  // The owned font copies the given one; then the style reports a change.
  void SetFont(TFont* font);
  // Limited to 0..3 after rounding to two decimals. A value that is not a
  // number (or infinite) is refused: the old value stays.
  double Spacing() const { return spacing_; }
  void SetSpacing(double value);
  // 0 left, 1 top, 2 right, 3 bottom; other indices read 0 and are ignored.
  double GetMargin(int index) const;
  void SetMargin(int index, double value);
  double LeftMargin() const { return margins_[0]; }
  double TopMargin() const { return margins_[1]; }
  double RightMargin() const { return margins_[2]; }
  double BottomMargin() const { return margins_[3]; }
  int FontQuality() const { return fontQuality_; }
  void SetFontQuality(int value);  // 0..1
  TFontStyles TextModeStyle() const { return textModeStyle_; }
  void SetTextModeStyle(TFontStyles value);
  int BreakFactor() const { return breakFactor_; }
  void SetBreakFactor(int value);  // 0..99
  // Tenths of a millimetre per character, 0..10000, not rounded; 0 means
  // the font's own widths.
  double CharSpacing() const { return charSpacing_; }
  void SetCharSpacing(double value);

  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }

 private:
  void FontChange(TObject* sender);

  std::unique_ptr<TFont> font_;
  double spacing_ = 1.0;
  double margins_[4] = {0, 0, 0, 0};
  int fontQuality_ = 0;
  TFontStyles textModeStyle_;
  int breakFactor_ = 5;
  double charSpacing_ = 0;
};

class TMPrintStyles : public TMPrintItems {
  QX_PERSISTENT(TMPrintStyles, TMPrintItems)
 public:
  explicit TMPrintStyles(TMPrintBand* band);
  TMPrintStyle* GetStyles(int index) const { return ItemAt<TMPrintStyle>(index); }
  void SetStyles(int index, TMPrintStyle* item) { SetNamedItem(index, item); }
  TMPrintStyle* Find(const AnsiString& name) const { return FindAs<TMPrintStyle>(name); }
  TMPrintStyle* ByName(const AnsiString& name) const { return ByNameAs<TMPrintStyle>(name); }
  TMPrintStyle* Add() { return AddAs<TMPrintStyle>(); }
};
