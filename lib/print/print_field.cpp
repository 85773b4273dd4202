#include "lib/print/print_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/foundation/class_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/mp_tx_canv.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMPrintField::Codes = {921, 922, 923, 924, 925, 926, RaisePrintError};

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool IsSide(int side) { return side >= 0 && side < 4; }

// One end of a span set to `item` (already resolved in the band), the
// other end kept consistent. False when nothing changed and nothing is to
// be reported.
template <class Item>
bool SetSpanEnd(Item*& end, Item*& other, Item* item) {
  if (item) {
    if (item == end && other) return false;
    end = item;
    if (!other) other = item;
    return true;
  }
  if (!end && !other) return false;
  if (end == other) end = other = nullptr;
  else end = other;
  return true;
}

}  // namespace

TMPrintField::TMPrintField(TCollection* collection) : TMPrintItem(collection) {
  lines_ = std::make_unique<TStringList>();
  lines_->OnChange = [this](TObject* sender) { ContentChanged(sender); };
  picture_ = std::make_unique<TPicture>();
  picture_->OnChange = [this](TObject* sender) { ContentChanged(sender); };
  GiveDefaultName("Field");
  Changed(true);
}

TMPrintField::~TMPrintField() {
  lines_->OnChange = nullptr;
  picture_->OnChange = nullptr;
  if (TMPrintBand* band = GetBand()) {
    TMPrintRows* rows = band->Rows();
    for (int k = 0; k < rows->Count(); ++k) rows->GetRows(k)->ForgetField(this);
  }
}

void TMPrintField::Published(TPublisher<TMPrintField>& p) {
  p.StringList("Lines", &TMPrintField::Lines);
  static const char* const textFrames[] = {"TextFrameLeft", "TextFrameTop", "TextFrameRight", "TextFrameBottom"};
  for (int i = 0; i < 4; ++i)
    p.Integer(
         textFrames[i], [i](const TMPrintField* f) { return f->GetTextFrame(i); },
         [i](TMPrintField* f, std::int64_t v) { f->SetTextFrame(i, static_cast<int>(v)); })
        .Default(0);
  const std::vector<AnsiString> alignments = {"maLeftTop", "maRightBottom", "maCenter"};
  p.Enum("AlignmentH", alignments, &TMPrintField::AlignmentH, &TMPrintField::SetAlignmentH).Default(0);
  p.Enum("AlignmentV", alignments, &TMPrintField::AlignmentV, &TMPrintField::SetAlignmentV).Default(0);
  p.Enum("Rotation", {"frot0", "frot90", "frot180", "frot270"}, &TMPrintField::Rotation, &TMPrintField::SetRotation)
      .Default(0);
  p.Boolean("AdjustRows", &TMPrintField::AdjustRows, &TMPrintField::SetAdjustRows);
  static const char* const frames[] = {"FrameLeft", "FrameTop", "FrameRight", "FrameBottom"};
  for (int i = 0; i < 4; ++i)
    p.Integer(
         frames[i], [i](const TMPrintField* f) { return f->GetFrame(i); },
         [i](TMPrintField* f, std::int64_t v) { f->SetFrame(i, static_cast<int>(v)); })
        .Default(0);
  p.Color("FrameColor", &TMPrintField::FrameColor, &TMPrintField::SetFrameColor).Default(0);
  p.Boolean("Background", &TMPrintField::Background, &TMPrintField::SetBackground);
  p.Color("BackgroundColor", &TMPrintField::BackgroundColor, &TMPrintField::SetBackgroundColor).Default(0xFFFFFF);
  p.Object("Picture", &TMPrintField::Picture);
  p.Integer("PPI", &TMPrintField::PPI, &TMPrintField::SetPPI).Default(150);
  static const char* const textDistances[] = {"TextDistanceLeft", "TextDistanceTop", "TextDistanceRight",
                                              "TextDistanceBottom"};
  for (int i = 0; i < 4; ++i)
    p.Integer(
         textDistances[i], [i](const TMPrintField* f) { return f->GetTextDistance(i); },
         [i](TMPrintField* f, std::int64_t v) { f->SetTextDistance(i, static_cast<int>(v)); })
        .Default(0);
  static const char* const distances[] = {"DistanceLeft", "DistanceTop", "DistanceRight", "DistanceBottom"};
  for (int i = 0; i < 4; ++i)
    p.Integer(
         distances[i], [i](const TMPrintField* f) { return f->GetDistance(i); },
         [i](TMPrintField* f, std::int64_t v) { f->SetDistance(i, static_cast<int>(v)); })
        .Default(0);
  p.Boolean("OwnerDraw", &TMPrintField::OwnerDraw, &TMPrintField::SetOwnerDraw);
  p.Boolean("AutoBreak", &TMPrintField::AutoBreak, &TMPrintField::SetAutoBreak);
  p.Boolean("StoreDetails", &TMPrintField::StoreDetails, &TMPrintField::SetStoreDetails).Default(1);
  p.Boolean("FinallyHidden", &TMPrintField::FinallyHidden, &TMPrintField::SetFinallyHidden);
}

TMPrintFields* TMPrintField::GetFields() const { return dynamic_cast<TMPrintFields*>(Collection()); }

void TMPrintField::ContentChanged(TObject*) { Changed(false); }

// --- content and layout ------------------------------------------------------

void TMPrintField::SetLines(TStrings* value) {
  lines_->BeginUpdate();
  if (value) lines_->Assign(*value);
  else lines_->Clear();
  lines_->EndUpdate();
  Changed(false);
}

void TMPrintField::SetPicture(TPicture* value) {
  if (value) picture_->Assign(value);
  else picture_->SetGraphic(nullptr);
  Changed(false);
}

void TMPrintField::SetPPI(int value) {
  value = Clamp(value, 25, 600);
  if (value == ppi_) return;
  ppi_ = value;
  Changed(false);
}

int TMPrintField::GetTextFrame(int side) const { return IsSide(side) ? textFrame_[side] : 0; }

void TMPrintField::SetTextFrame(int side, int value) {
  if (!IsSide(side)) return;
  textFrame_[side] = Clamp(value, 0, 2);
  Changed(false);
}

void TMPrintField::SetAlignmentH(TMAlignment value) {
  if (value == alignmentH_) return;
  alignmentH_ = value;
  Changed(false);
}

void TMPrintField::SetAlignmentV(TMAlignment value) {
  if (value == alignmentV_) return;
  alignmentV_ = value;
  Changed(false);
}

void TMPrintField::SetRotation(TMPrintFontRotation value) {
  if (value == rotation_) return;
  rotation_ = value;
  Changed(false);
}

int TMPrintField::GetFrame(int side) const { return IsSide(side) ? frame_[side] : 0; }

void TMPrintField::SetFrame(int side, int value) {
  if (!IsSide(side)) return;
  value = Clamp(value, 0, 1);
  if (value == frame_[side]) return;
  frame_[side] = value;
  Changed(false);
}

void TMPrintField::SetFrameColor(TColor value) {
  if (value == frameColor_) return;
  frameColor_ = value;
  Changed(false);
}

void TMPrintField::SetBackground(bool value) {
  if (value == background_) return;
  background_ = value;
  Changed(false);
}

void TMPrintField::SetBackgroundColor(TColor value) {
  if (value == backgroundColor_) return;
  backgroundColor_ = value;
  Changed(false);
}

int TMPrintField::GetTextDistance(int side) const { return IsSide(side) ? textDistance_[side] : 0; }

void TMPrintField::SetTextDistance(int side, int value) {
  if (!IsSide(side)) return;
  value = Clamp(value, 0, 100);
  if (value == textDistance_[side]) return;
  textDistance_[side] = value;
  Changed(false);
}

int TMPrintField::GetDistance(int side) const { return IsSide(side) ? distance_[side] : 0; }

void TMPrintField::SetDistance(int side, int value) {
  if (!IsSide(side)) return;
  value = Clamp(value, 0, 10000);
  if (value == distance_[side]) return;
  distance_[side] = value;
  Changed(false);
}

// --- flags -------------------------------------------------------------------

void TMPrintField::SetAdjustRows(bool value) {
  if (value == adjustRows_) return;
  adjustRows_ = value;
  TMPrintBand* band = GetBand();
  if (band && rowBegin_ && rowEnd_) {
    const int a = rowBegin_->Index(), b = rowEnd_->Index();
    for (int k = std::min(a, b); k <= std::max(a, b); ++k) band->Rows()->GetRows(k)->SaveAutoAdjustingFields();
  }
  Changed(false);
}

void TMPrintField::SetOwnerDraw(bool value) {
  if (value == ownerDraw_) return;
  ownerDraw_ = value;
  Changed(false);
}

void TMPrintField::SetAutoBreak(bool value) {
  if (value == autoBreak_) return;
  autoBreak_ = value;
  Changed(false);
}

void TMPrintField::SetStoreDetails(bool value) {
  if (value == storeDetails_) return;
  storeDetails_ = value;
  Changed(false);
}

void TMPrintField::SetFinallyHidden(bool value) {
  if (value == finallyHidden_) return;
  finallyHidden_ = value;
  Changed(false);
}

// --- references --------------------------------------------------------------

void TMPrintField::SetColBegin(TMPrintColumn* value) {
  TMPrintBand* band = GetBand();
  value = band && value ? band->FindColumn(value->Name()) : nullptr;
  if (!SetSpanEnd(colBegin_, colEnd_, value)) return;
  Changed(true);
}

void TMPrintField::SetColEnd(TMPrintColumn* value) {
  TMPrintBand* band = GetBand();
  value = band && value ? band->FindColumn(value->Name()) : nullptr;
  if (!SetSpanEnd(colEnd_, colBegin_, value)) return;
  Changed(true);
}

void TMPrintField::SaveRowsOfSpan() {
  TMPrintBand* band = GetBand();
  if (adjustRows_ && band) band->Rows()->SaveAllAutoAdjustingFields();
}

void TMPrintField::SetRowBegin(TMPrintRow* value) {
  TMPrintBand* band = GetBand();
  value = band && value ? band->FindRow(value->Name()) : nullptr;
  if (!SetSpanEnd(rowBegin_, rowEnd_, value)) return;
  SaveRowsOfSpan();
  Changed(true);
}

void TMPrintField::SetRowEnd(TMPrintRow* value) {
  TMPrintBand* band = GetBand();
  value = band && value ? band->FindRow(value->Name()) : nullptr;
  if (!SetSpanEnd(rowEnd_, rowBegin_, value)) return;
  SaveRowsOfSpan();
  Changed(true);
}

void TMPrintField::SetStyle(TMPrintStyle* value) {
  TMPrintBand* band = GetBand();
  value = band && value ? band->FindStyle(value->Name()) : nullptr;
  if (value == style_) return;
  style_ = value;
  Changed(false);
}

// --- geometry ----------------------------------------------------------------

bool TMPrintField::Position(TRect& r, bool text) const {
  r = TRect(-1, -1, -1, -1);
  if (!colBegin_ || !colEnd_ || !rowBegin_ || !rowEnd_) return false;
  auto left = [text](const TMPrintColumn* c) { return text ? c->GetTextLeft() : c->GetLeft(); };
  auto width = [text](const TMPrintColumn* c) { return text ? c->GetRealTextWidth() : c->GetRealWidth(); };
  auto top = [text](const TMPrintRow* w) { return text ? w->GetTextTop() : w->GetTop(); };
  auto height = [text](const TMPrintRow* w) { return text ? w->GetRealTextHeight() : w->GetRealHeight(); };
  r.Left = left(colBegin_);
  r.Right = r.Left + width(colBegin_);
  if (colEnd_->Index() < colBegin_->Index()) r.Left = left(colEnd_);
  else if (colEnd_->Index() > colBegin_->Index()) r.Right = left(colEnd_) + width(colEnd_);
  r.Top = top(rowBegin_);
  r.Bottom = r.Top + height(rowBegin_);
  if (rowEnd_->Index() < rowBegin_->Index()) r.Top = top(rowEnd_);
  else if (rowEnd_->Index() > rowBegin_->Index()) r.Bottom = top(rowEnd_) + height(rowEnd_);
  return r.Right - r.Left > 0 && r.Bottom - r.Top > 0;
}

bool TMPrintField::GetPosition(TRect& r) const { return Position(r, false); }
bool TMPrintField::GetTextPosition(TRect& r) const { return Position(r, true); }

void TMPrintField::ComputeAvailableSpace(int& width, int& height, bool textMode) const {
  width = 0;
  height = 0;
  TMPrintBand* band = GetBand();
  if (!band) return;
  if (colBegin_ && colEnd_) {
    const int a = colBegin_->Index(), b = colEnd_->Index();
    for (int k = std::min(a, b); k <= std::max(a, b); ++k) {
      const TMPrintColumn* c = band->Columns()->GetColumns(k);
      width += textMode ? c->GetRealTextWidth() : c->GetRealWidth();
    }
  }
  if (rowBegin_ && rowEnd_) {
    const int a = rowBegin_->Index(), b = rowEnd_->Index();
    for (int k = std::min(a, b); k <= std::max(a, b); ++k) {
      const TMPrintRow* w = band->Rows()->GetRows(k);
      height += textMode ? w->GetRealTextHeight() : w->GetRealHeight();
    }
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
}

void TMPrintField::ComputeRequiredSpace(int& width, int& height, bool textMode) const {
  width = 0;
  height = 0;
  if (hidden_) return;
  TStringList lines;
  const int n = ComputeTrueLines(&lines, textMode);
  if (textMode) {
    for (int i = 0; i < lines.Count(); ++i) width = std::max(width, static_cast<int>(lines.Strings(i).size()));
    height = n;
    return;
  }
  TMPrintBand* band = GetBand();
  if (!band || !style_) return;
  TCanvas* canvas = band->MeasureCanvas();
  const int dpiX = std::max(1, GetDeviceCaps(canvas, LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(canvas, LOGPIXELSY));
  if (n >= 1) {
    canvas->SetFont(style_->Font());
    canvas->Font()->SetHeight(-(dpiY * style_->Font()->Size() / 72));
    int tw;
    if (style_->CharSpacing() > 0) {
      int maxChars = 0;
      for (int i = 0; i < lines.Count(); ++i) maxChars = std::max(maxChars, static_cast<int>(lines.Strings(i).size()));
      tw = static_cast<int>(TfTools(maxChars * style_->CharSpacing()).RoundUp(0));
    } else {
      int maxPx = 0;
      for (int i = 0; i < lines.Count(); ++i) maxPx = std::max(maxPx, canvas->TextWidth(lines.Strings(i)));
      tw = ((maxPx + 1) * 254 + dpiX - 1) / dpiX;
    }
    const int xw = std::max(1, canvas->TextWidth("x") * 254 / dpiX);
    const int lh = std::max(1, (canvas->TextHeight("Wg") * 254 + dpiY - 1) / dpiY);
    const int step = std::max(0, static_cast<int>(TfTools(lh * style_->Spacing()).Round(0)));
    width = static_cast<int>(TfTools(xw * (style_->LeftMargin() + style_->RightMargin())).Round(0)) + tw;
    height = static_cast<int>(TfTools(lh * (style_->TopMargin() + style_->BottomMargin())).Round(0)) + lh;
    if (n >= 2) height += (n - 1) * step;
  }
  const TGraphic* g = picture_->Graphic();
  if (g && !g->Empty() && g->Width() > 0 && g->Height() > 0) {
    width = std::max(width, g->Width() * 254 / ppi_);
    height = std::max(height, g->Height() * 254 / ppi_);
  }
}

// --- text layout ---------------------------------------------------------------

int TMPrintField::ComputeTrueLines(TStrings* lines, bool textMode) const {
  if (lines) lines->Clear();
  auto asTheyStand = [&] {
    if (lines) lines->Assign(*lines_);
    return lines_->Count();
  };
  TMPrintBand* band = GetBand();
  if (!band || !autoBreak_ || Trim(lines_->Text()).empty()) return asTheyStand();
  int width = 0, height = 0;
  if (textMode) {
    ComputeAvailableSpace(width, height, true);
    return AutoBreakLines(lines, width, nullptr);
  }
  if (!style_) return asTheyStand();
  ComputeAvailableSpace(width, height, false);
  const bool turned = rotation_ == frot90 || rotation_ == frot270;
  int w = turned ? height : width;
  TCanvas* canvas = band->MeasureCanvas();
  const int dpiX = std::max(1, GetDeviceCaps(canvas, LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(canvas, LOGPIXELSY));
  const int ppi = turned ? dpiY : dpiX;
  canvas->SetFont(style_->Font());
  canvas->Font()->SetHeight(-(style_->Font()->Size() * dpiY / 72));
  const int xw = canvas->TextWidth("x") * 254 / ppi;
  w -= static_cast<int>(TfTools(xw * (style_->LeftMargin() + style_->RightMargin())).Round(0));
  if (w < 0) w = 0;
  const double pitch = style_->CharSpacing();
  if (pitch > 0) {
    const std::size_t c = static_cast<std::size_t>(std::max(1.0, std::floor((w + pitch / 2) / pitch)));
    int count = 0;
    for (int i = 0; i < lines_->Count(); ++i) {
      const UnicodeString line = lines_->Strings(i);
      for (std::size_t at = 0; at < line.size(); at += c, ++count)
        if (lines) lines->Add(line.substr(at, c));
    }
    return count;
  }
  w -= w * style_->BreakFactor() / 100;
  return AutoBreakLines(lines, w * ppi / 254, canvas);
}

int TMPrintField::AutoBreakLines(TStrings* lines, int maxWidth, TCanvas* canvas) const {
  int count = 0;
  auto emit = [&](const UnicodeString& piece) {
    ++count;
    if (lines) lines->Add(piece);
  };
  for (int i = 0; i < lines_->Count(); ++i) {
    UnicodeString line;
    for (char16_t ch : lines_->Strings(i)) {
      if (ch == u'\t') line.append(8, u' ');
      else line.push_back(ch);
    }
    const std::size_t n = line.size();
    std::size_t start = 0;  // where the piece begins in the line
    std::size_t at = 0;     // the next character to scan
    std::ptrdiff_t blank = -1;
    while (at < n) {
      if (line[at] == u' ') blank = static_cast<std::ptrdiff_t>(at);
      ++at;
      const UnicodeString piece = line.substr(start, at - start);
      const bool fits = canvas ? canvas->TextWidth(piece) < maxWidth
                               : static_cast<std::ptrdiff_t>(piece.size()) <= maxWidth;
      if (fits) continue;
      std::size_t end;   // the piece is line[start, end)
      std::size_t next;  // where scanning goes on
      if (blank >= 0) {
        end = static_cast<std::size_t>(blank);
        next = end + 1;
      } else {
        end = at - 1;
        next = end;
      }
      if (end <= start) {
        // Never an empty piece: its first character stays.
        end = start + 1;
        next = end;
      }
      emit(line.substr(start, end - start));
      start = at = next;
      blank = -1;
    }
    if (start < n) emit(line.substr(start));
  }
  return count;
}

// --- text mode -------------------------------------------------------------------

namespace {

// Division rounding toward minus infinity.
int FloorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void TMPrintField::TextPaint(TMPrintCharMap* map, const TRect& r) const {
  if (!map || !colBegin_ || !colEnd_ || !rowBegin_ || !rowEnd_) return;
  const int rows = r.Bottom - r.Top, cols = r.Right - r.Left;
  auto put = [map](int x, int y, int l, int t, int rr, int b) {
    if (TMPrintChar* c = map->Chars(x, y)) c->PutFrame(l, t, rr, b);
  };
  // A vertical frame in column x: half-segments at the ends that lie on
  // active rows, whole ones between.
  auto vertical = [&](int x, int f) {
    for (int j = r.Top; j < r.Bottom; ++j) {
      if (j == r.Top && rowBegin_->GetRealTextHeight() > 0) put(x, j, 0, 0, 0, f);
      else if (j == r.Bottom - 1 && rowEnd_->GetRealTextHeight() > 0) put(x, j, 0, f, 0, 0);
      else put(x, j, 0, f, 0, f);
    }
  };
  auto horizontal = [&](int y, int f) {
    for (int i = r.Left; i < r.Right; ++i) {
      if (i == r.Left && colBegin_->GetRealTextWidth() > 0) put(i, y, 0, 0, f, 0);
      else if (i == r.Right - 1 && colEnd_->GetRealTextWidth() > 0) put(i, y, f, 0, 0, 0);
      else put(i, y, f, 0, f, 0);
    }
  };
  if (textFrame_[0] > 0 && colBegin_->GetRealTextWidth() > 0 && rows >= 2) vertical(r.Left, textFrame_[0]);
  if (textFrame_[1] > 0 && rowBegin_->GetRealTextHeight() > 0 && cols >= 2) horizontal(r.Top, textFrame_[1]);
  if (textFrame_[2] > 0 && colEnd_->GetRealTextWidth() > 0 && rows >= 2) vertical(r.Right - 1, textFrame_[2]);
  if (textFrame_[3] > 0 && rowEnd_->GetRealTextHeight() > 0 && cols >= 2) horizontal(r.Bottom - 1, textFrame_[3]);

  TStringList lines;
  const int n = ComputeTrueLines(&lines, true);
  int y0 = r.Top;
  if (alignmentV_ == maRightBottom) y0 = r.Bottom - n;
  else if (alignmentV_ == maCenter) y0 = FloorDiv(r.Top + r.Bottom - n, 2);
  const TFontStyles style = style_ ? style_->TextModeStyle() : TFontStyles();
  for (int k = 0; k < lines.Count(); ++k) {
    const int y = y0 + k;
    if (y < r.Top || y >= r.Bottom) continue;
    const AnsiString text = lines.StringsA(k);
    const int len = static_cast<int>(text.size());
    int x0 = r.Left;
    if (alignmentH_ == maRightBottom) x0 = r.Right - len;
    else if (alignmentH_ == maCenter) x0 = FloorDiv(r.Left + r.Right - len, 2);
    for (int m = 0; m < len; ++m) {
      const int x = x0 + m;
      if (x < r.Left || x >= r.Right) continue;
      if (TMPrintChar* c = map->Chars(x, y)) c->PutCharacter(style, text[static_cast<std::size_t>(m)]);
    }
  }
}

// --- copying -----------------------------------------------------------------

void TMPrintField::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMPrintField", true)) {
    TMPrintItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMPrintField*>(source);
  if (from == this) return;
  auto copy = [&] {
    AssignName(from);
    lines_->Assign(*from->lines_);
    for (int i = 0; i < 4; ++i) textFrame_[i] = from->textFrame_[i];
    alignmentH_ = from->alignmentH_;
    alignmentV_ = from->alignmentV_;
    rotation_ = from->rotation_;
    SetColBegin(from->colBegin_);
    SetColEnd(from->colEnd_);
    if (GetBand() && GetBand() == from->GetBand()) {
      SetRowBegin(from->rowBegin_);
      SetRowEnd(from->rowEnd_);
      SetAdjustRows(from->adjustRows_);
    } else {
      adjustRows_ = false;
      SetRowBegin(from->rowBegin_);
      SetRowEnd(from->rowEnd_);
      adjustRows_ = from->adjustRows_;
    }
    for (int i = 0; i < 4; ++i) {
      frame_[i] = from->frame_[i];
      textDistance_[i] = from->textDistance_[i];
      distance_[i] = from->distance_[i];
    }
    frameColor_ = from->frameColor_;
    background_ = from->background_;
    backgroundColor_ = from->backgroundColor_;
    SetStyle(from->style_);
    picture_->Assign(from->picture_.get());
    SetPPI(from->ppi_);
    SetAutoBreak(from->autoBreak_);
    storeDetails_ = from->storeDetails_;
    finallyHidden_ = from->finallyHidden_;
  };
  if (Collection()) WithUpdateBracket(Collection(), copy);
  else copy();
}

TMPrintFields::TMPrintFields(TMPrintBand* band)
    : TMPrintItems(band, TMPrintField::StaticInfo(), TMPrintField::Codes) {}
