#include "lib/print/print_items.h"

#include "lib/errors/print_errors.h"
#include "lib/print/m_prn_band.h"
#include "platform/rtl/conversions.h"

void RaisePrintError(std::int32_t code, const AnsiString& text) { EMException::Raise<EMPrintError>(code, text); }

void WithUpdateBracket(TCollection* collection, const std::function<void()>& fn) {
  collection->BeginUpdate();
  try {
    fn();
  } catch (...) {
    try {
      collection->EndUpdate();
    } catch (...) {
    }
    throw;
  }
  collection->EndUpdate();
}

bool TMPrintItem::IsTheSameName(const AnsiString& a, const AnsiString& b) {
  const AnsiString ta = Trim(a), tb = Trim(b);
  if (ta.empty() || tb.empty()) return false;
  return AnsiSameText(ta, tb);
}

TMPrintBand* TMPrintItem::GetBand() const {
  auto* items = dynamic_cast<TMPrintItems*>(Collection());
  return items ? items->Band() : nullptr;
}

void TMPrintItem::AssignName(const TMPrintItem* source) {
  TCollection* c = Collection();
  if (c && FindIn(c, source->Name())) return;
  try {
    SetName(source->Name());
  } catch (const Exception&) {
  }
}

TPersistent* TMPrintItems::GetOwner() const { return band_; }

void TMPrintItems::Update(TCollectionItem* item) {
  if (band_) band_->InvalidateDesignPreview(item);
}
