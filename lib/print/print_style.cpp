#include "lib/print/print_style.h"

#include <cmath>

#include "lib/foundation/class_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/print/m_prn_band.h"

const TMNameCodes TMPrintStyle::Codes = {907, 908, 909, 917, 918, 919, RaisePrintError};

namespace {

// Two decimals, then 0..3.
double LimitedTwoDecimals(double value) {
  double v = TfTools(value).Round(2);
  if (v < 0) v = 0;
  if (v > 3) v = 3;
  return v;
}

}  // namespace

TMPrintStyle::TMPrintStyle(TCollection* collection) : TMPrintItem(collection) {
  GiveDefaultName("Style");
  font_ = std::make_unique<TFont>();
  font_->SetName("Arial");
  font_->SetCharset(EASTEUROPE_CHARSET);
  font_->SetSize(12);
  font_->SetColor(clBlack);
  font_->OnChange = [this](TObject* sender) { FontChange(sender); };
  Changed(true);
}

TMPrintStyle::~TMPrintStyle() {
  if (font_) font_->OnChange = nullptr;
  if (TMPrintBand* band = GetBand()) {
    TMPrintFields* fields = band->Fields();
    for (int k = 0; k < fields->Count(); ++k)
      if (fields->GetFields(k)->Style() == this) fields->GetFields(k)->SetStyle(nullptr);
  }
}

void TMPrintStyle::Published(TPublisher<TMPrintStyle>& p) {
  p.Object("Font", &TMPrintStyle::Font);
  p.Double("Spacing", &TMPrintStyle::Spacing, &TMPrintStyle::SetSpacing)
      .Stored(std::function<bool(const TPersistent*)>(
          [](const TPersistent* o) { return static_cast<const TMPrintStyle*>(o)->Spacing() != 1.0; }));
  static const char* const margins[] = {"LeftMargin", "TopMargin", "RightMargin", "BottomMargin"};
  for (int i = 0; i < 4; ++i)
    p.Double(
        margins[i], [i](const TMPrintStyle* s) { return s->GetMargin(i); },
        [i](TMPrintStyle* s, long double v) { s->SetMargin(i, static_cast<double>(v)); });
  p.Integer("FontQuality", &TMPrintStyle::FontQuality, &TMPrintStyle::SetFontQuality).Default(0);
  p.Set(
      "TextModeStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
      [](const TMPrintStyle* s) { return static_cast<std::int64_t>(s->TextModeStyle().Bits()); },
      [](TMPrintStyle* s, std::int64_t v) { s->SetTextModeStyle(TFontStyles::FromBits(static_cast<unsigned>(v))); });
  p.Integer("BreakFactor", &TMPrintStyle::BreakFactor, &TMPrintStyle::SetBreakFactor).Default(5);
  p.Double("CharSpacing", &TMPrintStyle::CharSpacing, &TMPrintStyle::SetCharSpacing);
}

TMPrintStyles* TMPrintStyle::GetStyles() const { return dynamic_cast<TMPrintStyles*>(Collection()); }

void TMPrintStyle::SetFont(TFont* font) {
  if (font) font_->Assign(*font);
  Changed(false);
}

void TMPrintStyle::FontChange(TObject*) { Changed(false); }

void TMPrintStyle::SetSpacing(double value) {
  if (!std::isfinite(value)) return;
  const double v = LimitedTwoDecimals(value);
  if (v == spacing_) return;
  spacing_ = v;
  Changed(false);
}

double TMPrintStyle::GetMargin(int index) const { return index >= 0 && index < 4 ? margins_[index] : 0.0; }

void TMPrintStyle::SetMargin(int index, double value) {
  if (index < 0 || index >= 4 || !std::isfinite(value)) return;
  const double v = LimitedTwoDecimals(value);
  if (v == margins_[index]) return;
  margins_[index] = v;
  Changed(false);
}

void TMPrintStyle::SetFontQuality(int value) {
  if (value < 0) value = 0;
  if (value > 1) value = 1;
  if (value == fontQuality_) return;
  fontQuality_ = value;
  Changed(false);
}

void TMPrintStyle::SetTextModeStyle(TFontStyles value) {
  if (value == textModeStyle_) return;
  textModeStyle_ = value;
  Changed(false);
}

void TMPrintStyle::SetBreakFactor(int value) {
  if (value < 0) value = 0;
  if (value >= 100) value = 99;
  if (value == breakFactor_) return;
  breakFactor_ = value;
  Changed(false);
}

void TMPrintStyle::SetCharSpacing(double value) {
  if (!std::isfinite(value)) return;
  if (value < 0) value = 0;
  if (value > 10000) value = 10000;
  if (value == charSpacing_) return;
  charSpacing_ = value;
  Changed(false);
}

void TMPrintStyle::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMPrintStyle", true)) {
    TMPrintItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMPrintStyle*>(source);
  auto copy = [&] {
    AssignName(from);
    font_->Assign(*from->font_);
    spacing_ = from->spacing_;
    for (int i = 0; i < 4; ++i) margins_[i] = from->margins_[i];
    fontQuality_ = from->fontQuality_;
    textModeStyle_ = from->textModeStyle_;
    breakFactor_ = from->breakFactor_;
    charSpacing_ = from->charSpacing_;
  };
  if (Collection()) WithUpdateBracket(Collection(), copy);
  else copy();
}

TMPrintStyles::TMPrintStyles(TMPrintBand* band)
    : TMPrintItems(band, TMPrintStyle::StaticInfo(), TMPrintStyle::Codes) {}
