#include "lib/print/m_prn_band.h"

#include <cstdint>

#include "lib/data/custom_data_set.h"
#include "lib/data/fields.h"
#include "platform/classes/filer.h"

TMPrintBand::TMPrintBand(TComponent* owner) : TComponent(owner) {
  columns_ = std::make_unique<TMPrintColumns>(this);
  rows_ = std::make_unique<TMPrintRows>(this);
  fields_ = std::make_unique<TMPrintFields>(this);
  styles_ = std::make_unique<TMPrintStyles>(this);
  measureCanvas_ = CreateCompatibleDC(nullptr);
}

TMPrintBand::~TMPrintBand() {
  UnbindFields();
  if (Editor) {
    TMPrintBandEditorLink* editor = Editor;
    Editor = nullptr;
    delete editor;
  }
  // Fields go first, so that the columns, rows and styles find no field to
  // mend; nothing is reported to anyone while the band goes.
  for (TCollection* c : std::initializer_list<TCollection*>{fields_.get(), styles_.get(), columns_.get(), rows_.get()}) {
    c->BeginUpdate();
    c->Clear();
  }
  fields_.reset();
  styles_.reset();
  columns_.reset();
  rows_.reset();
  DeleteDC(measureCanvas_);
  measureCanvas_ = nullptr;
}

void TMPrintBand::Published(TPublisher<TMPrintBand>& p) {
  p.Collection("Columns", &TMPrintBand::Columns);
  p.Collection("Rows", &TMPrintBand::Rows);
  p.Collection("Styles", &TMPrintBand::Styles);
  p.Collection("Fields", &TMPrintBand::Fields);
  p.Boolean("TextCondensed", &TMPrintBand::TextCondensed, &TMPrintBand::SetTextCondensed);
  p.Event("OnPlacement", &TMPrintBand::OnPlacement);
  p.Event("OnModification", &TMPrintBand::OnModification);
  p.Event("OnRestore", &TMPrintBand::OnRestore);
  p.Event("OnOwnerDraw", &TMPrintBand::OnOwnerDraw);
}

void TMPrintBand::SetColumns(TMPrintColumns* value) {
  if (value) columns_->Assign(value);
}
void TMPrintBand::SetRows(TMPrintRows* value) {
  if (value) rows_->Assign(value);
}
void TMPrintBand::SetStyles(TMPrintStyles* value) {
  if (value) styles_->Assign(value);
}
void TMPrintBand::SetFields(TMPrintFields* value) {
  if (value) fields_->Assign(value);
}

void TMPrintBand::SetTextCondensed(bool value) {
  if (value == textCondensed_) return;
  textCondensed_ = value;
  Modified = true;
}

void TMPrintBand::InvalidateDesignPreview(TPersistent* item) {
  Modified = true;
  if (Editor) Editor->InvalidateSelection(item);
}

// --- clearing and copying ------------------------------------------------------

void TMPrintBand::ClearAll() {
  for (TCollection* c : std::initializer_list<TCollection*>{fields_.get(), styles_.get(), rows_.get(), columns_.get()})
    WithUpdateBracket(c, [c] { c->Clear(); });
  SetTextCondensed(false);
}

void TMPrintBand::ForceAssign(TMPrintBand* source) {
  if (source == this) return;
  ClearAll();
  if (!source) return;
  SetTextCondensed(source->textCondensed_);
  const std::pair<TCollection*, TCollection*> pairs[] = {{columns_.get(), source->columns_.get()},
                                                          {rows_.get(), source->rows_.get()},
                                                          {styles_.get(), source->styles_.get()},
                                                          {fields_.get(), source->fields_.get()}};
  for (auto [mine, theirs] : pairs) {
    auto* named = static_cast<TMPrintItems*>(mine);
    WithUpdateBracket(mine, [named, theirs] {
      for (int k = 0; k < theirs->Count(); ++k) named->AddNamed()->Assign(theirs->Items(k));
    });
  }
  rows_->SaveAllAutoAdjustingFields();
}

// --- geometry ------------------------------------------------------------------

int TMPrintBand::GetTotalWidth() const {
  int sum = 0;
  for (int k = 0; k < columns_->Count(); ++k) sum += columns_->GetColumns(k)->GetRealWidth();
  return sum;
}

int TMPrintBand::GetTextTotalWidth() const {
  int sum = 0;
  for (int k = 0; k < columns_->Count(); ++k) sum += columns_->GetColumns(k)->GetRealTextWidth();
  return sum;
}

int TMPrintBand::GetTotalHeight() const {
  int sum = 0;
  for (int k = 0; k < rows_->Count(); ++k) sum += rows_->GetRows(k)->GetRealHeight();
  return sum;
}

int TMPrintBand::GetTextTotalHeight() const {
  int sum = 0;
  for (int k = 0; k < rows_->Count(); ++k) sum += rows_->GetRows(k)->GetRealTextHeight();
  return sum;
}

void TMPrintBand::StoreDefaultColumnWidths() {
  for (int k = 0; k < columns_->Count(); ++k) {
    TMPrintColumn* c = columns_->GetColumns(k);
    c->SetDefaultWidth(c->Width());
    c->SetDefaultTextWidth(c->TextWidth());
  }
}

void TMPrintBand::RestoreDefaultColumnWidths() {
  WithUpdateBracket(columns_.get(), [this] {
    for (int k = 0; k < columns_->Count(); ++k) {
      TMPrintColumn* c = columns_->GetColumns(k);
      c->SetWidth(c->DefaultWidth());
      c->SetTextWidth(c->DefaultTextWidth());
    }
  });
}

void TMPrintBand::StoreDefaultRowHeights() {
  for (int k = 0; k < rows_->Count(); ++k) {
    TMPrintRow* r = rows_->GetRows(k);
    r->SetDefaultHeight(r->Height());
    r->SetDefaultTextHeight(r->TextHeight());
  }
}

void TMPrintBand::RestoreDefaultRowHeights() {
  rows_->DisableSavingAutoAdjustFields();
  try {
    WithUpdateBracket(rows_.get(), [this] {
      for (int k = 0; k < rows_->Count(); ++k) {
        TMPrintRow* r = rows_->GetRows(k);
        r->SetHeight(r->DefaultHeight());
        r->SetTextHeight(r->DefaultTextHeight());
      }
    });
  } catch (...) {
    rows_->EnableSavingAutoAdjustFields();
    throw;
  }
  rows_->EnableSavingAutoAdjustFields();
}

void TMPrintBand::AdjustColumnsToNewWidth(int newWidth) {
  const std::int64_t total = GetTotalWidth();
  if (total < 1) return;
  WithUpdateBracket(columns_.get(), [this, newWidth, total] {
    std::int64_t oldSum = 0, newSum = 0;
    for (int k = 0; k < columns_->Count(); ++k) {
      TMPrintColumn* c = columns_->GetColumns(k);
      const std::int64_t a = oldSum + c->Width();
      oldSum += c->GetRealWidth();
      // 64 bits: a wide band times a wide target overflows 32.
      std::int64_t w = a * newWidth / total - newSum;
      if (w > INT32_MAX) w = INT32_MAX;
      if (w < INT32_MIN) w = INT32_MIN;
      c->SetWidth(static_cast<int>(w));
      newSum += c->GetRealWidth();
    }
  });
}

void TMPrintBand::TextPaint(TMPrintCharMap* map, int dx, int dy) {
  for (int k = 0; k < fields_->Count(); ++k) {
    TMPrintField* f = fields_->GetFields(k);
    TRect r;
    if (!f->GetTextPosition(r)) continue;
    f->TextPaint(map, TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy));
  }
}

// --- reading -------------------------------------------------------------------

void TMPrintBand::ReadState(TReader& reader) {
  // The component reading, except that a band holds no components: a
  // stream that lists any is refused before anything of another class is
  // made from it.
  reader.Enter();
  try {
    while (!reader.EndOfList()) reader.ReadProperty(this);
    reader.ReadListEnd();
    if (!reader.EndOfList()) throw EReadError("Invalid stream format: a print band holds no components");
    reader.ReadListEnd();
  } catch (...) {
    reader.Leave();
    throw;
  }
  reader.Leave();
  StoreDefaultColumnWidths();
  StoreDefaultRowHeights();
  rows_->SaveAllAutoAdjustingFields();
}

// --- binding -------------------------------------------------------------------

void TMPrintBand::BindFieldsByName(TMCustomDataSet* dataSet) {
  bound_.reset();
  if (boundDataSet_) {
    boundDataSet_->RemoveFreeNotification(this);
    boundDataSet_ = nullptr;
  }
  if (!dataSet) return;
  for (int k = 0; k < fields_->Count(); ++k) {
    TMPrintField* f = fields_->GetFields(k);
    TMField* d = dataSet->FindField(f->Name());
    if (!d) continue;
    if (!bound_) bound_ = std::make_unique<std::vector<Binding>>();
    bound_->push_back({f, f->ID(), d, d->ID()});
  }
  if (bound_) {
    boundDataSet_ = dataSet;
    dataSet->FreeNotification(this);
  }
}

// A pair is used only while its field is still one of the band's and its
// dataset field one of the bound dataset's: both are looked up by address
// and collection id among the living items, never reached through the
// stored pointers first.
bool TMPrintBand::StillBound(const Binding& b) const {
  bool fieldAlive = false;
  for (int k = 0; k < fields_->Count() && !fieldAlive; ++k) {
    TCollectionItem* item = fields_->Items(k);
    fieldAlive = item == b.Field && item->ID() == b.FieldId;
  }
  if (!fieldAlive || !boundDataSet_) return false;
  TMFields* dataFields = boundDataSet_->Fields();
  for (int k = 0; k < dataFields->Count(); ++k) {
    TCollectionItem* item = dataFields->Items(k);
    if (item == b.DataField && item->ID() == b.DataFieldId) return true;
  }
  return false;
}

void TMPrintBand::PrepareBoundFields() {
  if (!bound_) return;
  for (const Binding& b : *bound_) {
    if (!StillBound(b)) continue;
    b.Field->Lines()->SetText(b.DataField->GetDisplayText());
  }
}

void TMPrintBand::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == boundDataSet_) {
    bound_.reset();
    boundDataSet_ = nullptr;
  }
}
