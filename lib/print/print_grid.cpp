#include "lib/print/print_grid.h"

#include <algorithm>

#include "lib/foundation/class_tools.h"
#include "lib/print/m_prn_band.h"

const TMNameCodes TMPrintColumn::Codes = {901, 902, 903, 904, 905, 906, RaisePrintError};
const TMNameCodes TMPrintRow::Codes = {911, 912, 913, 914, 915, 916, RaisePrintError};

namespace {

// A column or row that goes: every field of the band that begins or ends
// on it moves that end one item toward its other end, or loses its span
// when it covers the item alone. The moved end goes through the field's
// setter, so it is resolved by name like any other.
template <class Item>
void MendFieldsOf(Item* gone, TMPrintBand* band, Item* (TMPrintField::*getBegin)() const,
                  Item* (TMPrintField::*getEnd)() const, void (TMPrintField::*setBegin)(Item*),
                  void (TMPrintField::*setEnd)(Item*)) {
  if (!band) return;
  TCollection* items = gone->Collection();
  const int i = gone->Index();
  auto at = [items](int index) { return static_cast<Item*>(items->Items(index)); };
  TMPrintFields* fields = band->Fields();
  for (int k = 0; k < fields->Count(); ++k) {
    TMPrintField* f = fields->GetFields(k);
    Item* b = (f->*getBegin)();
    Item* e = (f->*getEnd)();
    if (b != gone && e != gone) continue;
    if (e && e != gone) {
      (f->*setBegin)(at(e->Index() > i ? i + 1 : i - 1));
    } else if (b && b != gone) {
      (f->*setEnd)(at(b->Index() > i ? i + 1 : i - 1));
    } else {
      (f->*setBegin)(nullptr);
      (f->*setEnd)(nullptr);
    }
  }
}

template <class Item>
int SumBefore(const Item* item, int (Item::*size)() const) {
  const TCollection* c = item->Collection();
  if (!c) return 0;
  int sum = 0;
  const int index = item->Index();
  for (int k = 0; k < index; ++k) sum += (static_cast<const Item*>(c->Items(k))->*size)();
  return sum;
}

}  // namespace

// --- columns ---------------------------------------------------------------

TMPrintColumn::TMPrintColumn(TCollection* collection) : TMPrintItem(collection) {
  GiveDefaultName("Column");
  Changed(true);
}

TMPrintColumn::~TMPrintColumn() {
  MendFieldsOf<TMPrintColumn>(this, GetBand(), &TMPrintField::ColBegin, &TMPrintField::ColEnd,
                              &TMPrintField::SetColBegin, &TMPrintField::SetColEnd);
}

void TMPrintColumn::Published(TPublisher<TMPrintColumn>& p) {
  p.Boolean("Active", &TMPrintColumn::Active, &TMPrintColumn::SetActive).Default(1);
  p.Integer("TextWidth", &TMPrintColumn::TextWidth, &TMPrintColumn::SetTextWidth).Default(1);
  p.Integer("Width", &TMPrintColumn::Width, &TMPrintColumn::SetWidth).Default(100);
}

TMPrintColumns* TMPrintColumn::GetColumns() const { return dynamic_cast<TMPrintColumns*>(Collection()); }

void TMPrintColumn::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Changed(true);
}

void TMPrintColumn::SetTextWidth(int value) {
  if (value < 0) value = 0;
  if (value == textWidth_) return;
  textWidth_ = value;
  Changed(true);
}

void TMPrintColumn::SetWidth(int value) {
  if (value < 0) value = 0;
  if (value == width_) return;
  width_ = value;
  Changed(true);
}

int TMPrintColumn::GetLeft() const { return SumBefore(this, &TMPrintColumn::GetRealWidth); }
int TMPrintColumn::GetTextLeft() const { return SumBefore(this, &TMPrintColumn::GetRealTextWidth); }

void TMPrintColumn::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMPrintColumn", true)) {
    TMPrintItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMPrintColumn*>(source);
  auto copy = [&] {
    AssignName(from);
    active_ = from->active_;
    textWidth_ = from->textWidth_;
    width_ = from->width_;
    defaultWidth_ = from->defaultWidth_;
    defaultTextWidth_ = from->defaultTextWidth_;
  };
  if (Collection()) WithUpdateBracket(Collection(), copy);
  else copy();
}

TMPrintColumns::TMPrintColumns(TMPrintBand* band)
    : TMPrintItems(band, TMPrintColumn::StaticInfo(), TMPrintColumn::Codes) {}

// --- rows ------------------------------------------------------------------

TMPrintRow::TMPrintRow(TCollection* collection) : TMPrintItem(collection) {
  if (auto* rows = dynamic_cast<TMPrintRows*>(collection); rows && rows->joining_ == this) rows->joining_ = nullptr;
  GiveDefaultName("Row");
  Changed(true);
}

TMPrintRow::~TMPrintRow() {
  ClearAutoAdjustingFields();
  if (auto* rows = dynamic_cast<TMPrintRows*>(Collection()); rows && rows->joining_ == this) rows->joining_ = nullptr;
  MendFieldsOf<TMPrintRow>(this, GetBand(), &TMPrintField::RowBegin, &TMPrintField::RowEnd,
                           &TMPrintField::SetRowBegin, &TMPrintField::SetRowEnd);
}

void TMPrintRow::Published(TPublisher<TMPrintRow>& p) {
  p.Boolean("Active", &TMPrintRow::Active, &TMPrintRow::SetActive).Default(1);
  p.Integer("TextHeight", &TMPrintRow::TextHeight, &TMPrintRow::SetTextHeight).Default(1);
  p.Integer("Height", &TMPrintRow::Height, &TMPrintRow::SetHeight).Default(100);
}

TMPrintRows* TMPrintRow::GetRows() const { return dynamic_cast<TMPrintRows*>(Collection()); }

void TMPrintRow::ChangedWithoutSaving() {
  TMPrintRows* rows = GetRows();
  if (!rows) return;
  rows->DisableSavingAutoAdjustFields();
  try {
    Changed(true);
  } catch (...) {
    rows->EnableSavingAutoAdjustFields();
    throw;
  }
  rows->EnableSavingAutoAdjustFields();
}

void TMPrintRow::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  ChangedWithoutSaving();
}

void TMPrintRow::SetTextHeight(int value) {
  if (value < 0) value = 0;
  if (value == textHeight_) return;
  textHeight_ = value;
  ChangedWithoutSaving();
}

void TMPrintRow::SetHeight(int value) {
  if (value < 0) value = 0;
  if (value == height_) return;
  height_ = value;
  ChangedWithoutSaving();
}

int TMPrintRow::GetTop() const { return SumBefore(this, &TMPrintRow::GetRealHeight); }
int TMPrintRow::GetTextTop() const { return SumBefore(this, &TMPrintRow::GetRealTextHeight); }

void TMPrintRow::SaveAutoAdjustingFields() {
  ClearAutoAdjustingFields();
  TMPrintBand* band = GetBand();
  if (!band) return;
  const int me = Index();
  TMPrintFields* fields = band->Fields();
  for (int k = 0; k < fields->Count(); ++k) {
    TMPrintField* f = fields->GetFields(k);
    if (!f->AdjustRows() || !f->RowBegin() || !f->RowEnd()) continue;
    const int a = f->RowBegin()->Index(), b = f->RowEnd()->Index();
    if (me >= std::min(a, b) && me <= std::max(a, b)) autoAdjustingFields_.push_back(f);
  }
}

void TMPrintRow::ForgetField(const TMPrintField* field) {
  std::erase(autoAdjustingFields_, field);
}

void TMPrintRow::AutoAdjustToFields(bool textMode, bool keepDefault) {
  if (autoAdjustingFields_.empty()) return;
  // A copy: measuring must not see the list change under it.
  const std::vector<TMPrintField*> fields = autoAdjustingFields_;
  AdjustToFields(fields.data(), static_cast<int>(fields.size()), textMode, keepDefault);
}

void TMPrintRow::AdjustToFields(TMPrintField* const* fields, int count, bool textMode, bool keepDefault) {
  int h = keepDefault ? (textMode ? defaultTextHeight_ : defaultHeight_) : 0;
  for (int k = count - 1; k >= 0; --k) {
    int width = 0, height = 0;
    fields[k]->ComputeRequiredSpace(width, height, textMode);
    h = std::max(h, height);
  }
  if (textMode) SetTextHeight(h);
  else SetHeight(h);
}

void TMPrintRow::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMPrintRow", true)) {
    TMPrintItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMPrintRow*>(source);
  ClearAutoAdjustingFields();
  auto copy = [&] {
    AssignName(from);
    active_ = from->active_;
    textHeight_ = from->textHeight_;
    defaultTextHeight_ = from->defaultTextHeight_;
    height_ = from->height_;
    defaultHeight_ = from->defaultHeight_;
  };
  if (Collection()) WithUpdateBracket(Collection(), copy);
  else copy();
}

TMPrintRows::TMPrintRows(TMPrintBand* band) : TMPrintItems(band, TMPrintRow::StaticInfo(), TMPrintRow::Codes) {}

void TMPrintRows::SaveAllAutoAdjustingFields() {
  for (int k = 0; k < Count(); ++k)
    if (Items(k) != joining_) GetRows(k)->SaveAutoAdjustingFields();
}

void TMPrintRows::Update(TCollectionItem* item) {
  if (!item && savingDisabledCount_ == 0) SaveAllAutoAdjustingFields();
  TMPrintItems::Update(item);
}

void TMPrintRows::Notify(TCollectionItem* item, TCollectionNotification action) {
  if (action == TCollectionNotification::cnAdded) joining_ = item;
  TMPrintItems::Notify(item, action);
}
