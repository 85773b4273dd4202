#include "lib/print/band_stream.h"

#include <cstring>

#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "lib/print/print_project.h"
#include "lib/print/print_style.h"
#include "platform/classes/filer.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/conversions.h"

namespace {

template <class Item>
int IndexOf(const Item* item) {
  return item ? item->Index() : -1;
}

template <class Item, class Items>
Item* ItemAtStreamIndex(Items* items, std::int32_t index) {
  if (!items || index < 0 || index >= items->Count()) return nullptr;
  return static_cast<Item*>(items->Items(index));
}

// The font style names of an older stream's "TextFontStyle" set; any other
// value is stepped over.
TFontStyles ReadOldTextFontStyle(TReader& reader) {
  TFontStyles set;
  if (reader.NextValue() != TValueType::vaSet) {
    reader.SkipValue();
    return set;
  }
  reader.ReadValue();
  for (const AnsiString& raw : reader.ReadSetNames()) {
    const AnsiString name = Trim(raw);
    if (name == "fsBold") set << fsBold;
    else if (name == "fsItalic") set << fsItalic;
    else if (name == "fsUnderline") set << fsUnderline;
    else if (name == "fsStrikeOut") set << fsStrikeOut;
  }
  return set;
}

}  // namespace

void TMPrintField::DefineProperties(TFiler& filer) {
  TMPrintItem::DefineProperties(filer);
  // No ancestor is ever streamed here, so an index is written whenever its
  // reference is set.
  const bool hasCols = colBegin_ || colEnd_;
  const bool hasRows = rowBegin_ || rowEnd_;
  TMPrintBand* band = GetBand();
  filer.DefineProperty(
      "ColBeginIndex",
      [this, band](TReader& r) {
        const std::int32_t i = r.ReadInteger();
        SetColBegin(band ? ItemAtStreamIndex<TMPrintColumn>(band->Columns(), i) : nullptr);
      },
      [this](TWriter& w) { w.WriteInteger(IndexOf(colBegin_)); }, hasCols);
  filer.DefineProperty(
      "ColEndIndex",
      [this, band](TReader& r) {
        const std::int32_t i = r.ReadInteger();
        SetColEnd(band ? ItemAtStreamIndex<TMPrintColumn>(band->Columns(), i) : nullptr);
      },
      [this](TWriter& w) { w.WriteInteger(IndexOf(colEnd_)); }, hasCols);
  filer.DefineProperty(
      "RowBeginIndex",
      [this, band](TReader& r) {
        const std::int32_t i = r.ReadInteger();
        SetRowBegin(band ? ItemAtStreamIndex<TMPrintRow>(band->Rows(), i) : nullptr);
      },
      [this](TWriter& w) { w.WriteInteger(IndexOf(rowBegin_)); }, hasRows);
  filer.DefineProperty(
      "RowEndIndex",
      [this, band](TReader& r) {
        const std::int32_t i = r.ReadInteger();
        SetRowEnd(band ? ItemAtStreamIndex<TMPrintRow>(band->Rows(), i) : nullptr);
      },
      [this](TWriter& w) { w.WriteInteger(IndexOf(rowEnd_)); }, hasRows);
  filer.DefineProperty(
      "StyleIndex",
      [this, band](TReader& r) {
        const std::int32_t i = r.ReadInteger();
        SetStyle(band ? ItemAtStreamIndex<TMPrintStyle>(band->Styles(), i) : nullptr);
      },
      [this](TWriter& w) { w.WriteInteger(IndexOf(style_)); }, style_ != nullptr);
  // Older streams kept the text-mode attributes in the field and a row
  // index for the adjustment: read, never written.
  filer.DefineProperty(
      "TextFontStyle",
      [this, band](TReader& r) {
        const TFontStyles set = ReadOldTextFontStyle(r);
        if (set.Empty() || style_ || !band) return;
        TMPrintStyles* styles = band->Styles();
        for (int i = 0; i < styles->Count(); ++i)
          if (styles->GetStyles(i)->TextModeStyle() == set) {
            SetStyle(styles->GetStyles(i));
            return;
          }
        TMPrintStyle* made = styles->Add();
        SetStyle(made);
        made->SetTextModeStyle(set);
      },
      nullptr, false);
  filer.DefineProperty(
      "AdjustRowIndex", [this](TReader& r) { SetAdjustRows(r.ReadInteger() >= 0); }, nullptr, false);
}

void WriteBandStream(TStream& stream, TMPrintBand* band) {
  const TMPrintBandPlacementEvent placement = band->OnPlacement;
  const TMPrintBandPlacementEvent modification = band->OnModification;
  const TMPrintBandPlacementEvent restore = band->OnRestore;
  const TMPrintBandOwnerDrawEvent ownerDraw = band->OnOwnerDraw;
  band->OnPlacement.Clear();
  band->OnModification.Clear();
  band->OnRestore.Clear();
  band->OnOwnerDraw.Clear();
  auto giveBack = [&] {
    band->OnPlacement = placement;
    band->OnModification = modification;
    band->OnRestore = restore;
    band->OnOwnerDraw = ownerDraw;
  };
  try {
    stream.WriteComponent(band);
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

std::vector<std::uint8_t> BandStreamBytes(TMPrintBand* band) {
  TMemoryStream ms;
  WriteBandStream(ms, band);
  return ms.Bytes();
}

void ReadBandStream(TStream& stream, TMPrintBand* band) {
  // The root must be a band: look at the header before anything is made.
  const std::int64_t start = stream.Position();
  {
    TReader peek(stream);
    peek.ReadSignature();
    std::uint8_t flags;
    std::int32_t pos;
    peek.ReadPrefix(flags, pos);
    const AnsiString className = peek.ReadStr();
    if (className != TMPrintBand::StaticClass()->Name())
      throw EReadError("Invalid stream format: " + (className.empty() ? AnsiString("the stream") : className) +
                       " is not a print band");
  }
  stream.SetPosition(start);
  TReader reader(stream);
  try {
    reader.ReadRootComponent(band);
  } catch (const EInvalidGraphic& e) {
    // A picture the loader refuses (damaged, or claiming a size past its
    // bound) makes the band unreadable like any other damage.
    throw EReadError("Invalid stream format: the picture of a print field cannot be read (" + e.MessageA() + ")");
  }
}

void ReadBandStream(const std::uint8_t* data, std::int64_t size, TMPrintBand* band) {
  TMemoryStream ms;
  if (size > 0) ms.WriteBuffer(data, size);
  ms.SetPosition(0);
  ReadBandStream(ms, band);
}

void RegisterPrintBandClasses() { RegisterClasses<TMPrintBand, TMPrintProject>(); }
