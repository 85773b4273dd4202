#include "lib/data/km_query.h"

#include <vector>

#include "lib/data/data_cache.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "platform/rtl/conversions.h"

namespace {

[[noreturn]] void RaiseData(std::int32_t code) { EMException::Raise<EMDataError>(code, AnsiString()); }

}  // namespace

TKMQuery::TKMQuery(TComponent* owner)
    : TMCustomDataSet(owner),
      cache_(std::make_unique<TMDataCache>()),
      sql_(std::make_unique<TStringList>()),
      params_(std::make_unique<TMParams>(this)) {
  cache_->OnDeleteUserData = [this](TMDataCache* cache, void* data) { FCacheDeleteData(cache, data); };
  sql_->OnChange = [this](TObject* sender) { FSQLChange(sender); };
}

TKMQuery::~TKMQuery() {
  resultSet_.reset();
  try {
    BeforeDestroy();
  } catch (...) {
    // Nothing can report it here; the query goes all the same.
  }
  try {
    SetLink(nullptr);
  } catch (...) {
  }
  linkObject_.reset();
  sql_->OnChange = nullptr;
  cache_->OnDeleteUserData = nullptr;
}

void TKMQuery::Published(TPublisher<TKMQuery>& p) {
  p.Collection("Params", &TKMQuery::Params);
  p.Component<TMCustomDBLink>("Link", &TKMQuery::Link, &TKMQuery::SetLink);
  p.Event("OnDeleteData", static_cast<TMDataSetDeleteDataEvent TKMQuery::*>(&TKMQuery::OnDeleteData));
  p.Event("OnCacheCurrentValue",
          static_cast<TMDataSetCacheCurrentValueEvent TKMQuery::*>(&TKMQuery::OnCacheCurrentValue));
  p.Event("OnCompareCurrentValue",
          static_cast<TMDataSetCompareCurrentValueEvent TKMQuery::*>(&TKMQuery::OnCompareCurrentValue));
  p.Event("OnProgress", static_cast<TMDataSetProgressEvent TKMQuery::*>(&TKMQuery::OnProgress));
  p.Event("OnUpdateRecord", &TKMQuery::OnUpdateRecord);
  p.Boolean("CachedUpdates", &TKMQuery::CachedUpdates, &TKMQuery::SetCachedUpdates).Default(0);
  p.Boolean("AutoUndo", &TKMQuery::AutoUndo, &TKMQuery::SetAutoUndo).Default(0);
  p.Boolean("OpenEmpty", &TKMQuery::OpenEmpty, &TKMQuery::SetOpenEmpty).Default(0);
  p.Boolean("DelayLoad", &TKMQuery::DelayLoad, &TKMQuery::SetDelayLoad).Default(1);
  p.Boolean("ForwardOnly", &TKMQuery::ForwardOnly, &TKMQuery::SetForwardOnly).Default(0);
  p.Integer("LongDataColumnCount", &TKMQuery::LongDataColumnCount, &TKMQuery::SetLongDataColumnCount).Default(0);
  p.Integer("MaxRows", &TKMQuery::MaxRows, &TKMQuery::SetMaxRows).Default(0);
  p.String("TypeTable", &TKMQuery::TypeTable, &TKMQuery::SetTypeTable);
  p.Component<TMCustomDataSet>("ValueDataSet", &TKMQuery::ValueDataSet, &TKMQuery::SetValueDataSet);
  p.Event("OnParamGetLongData", &TKMQuery::OnParamGetLongData);
}

// --- SQL, parameters and link

void TKMQuery::SetSQL(TStrings* lines) {
  if (lines) sql_->Assign(*lines);
}

void TKMQuery::SetParams(TMParams* params) { params_->Assign(params); }

void TKMQuery::FSQLChange(TObject* /*sender*/) { Rescan(); }

void TKMQuery::Rescan() {
  if (!params_) return;
  params_->AdjustToQueryText(SQLText(), nullptr, false, link_ ? link_->BackslashEscapes() : true);
}

void TKMQuery::SetLink(TMCustomDBLink* link) {
  if (link == link_) return;
  CheckNotActive();
  const bool rescan = (link_ ? link_->BackslashEscapes() : true) != (link ? link->BackslashEscapes() : true);
  if (link_) link_->UnregisterQuery(this);
  link_ = link;
  if (link_) link_->RegisterQuery(this);
  if (rescan) Rescan();
}

void TKMQuery::LinkDetachQuery() {
  if (Active()) {
    try {
      Close();
    } catch (...) {
      // The link goes away; the query must let go of it whatever happens.
    }
  }
  SetLink(nullptr);
}

void TKMQuery::ExecSQL() {
  if (!link_ || !link_->Connected()) RaiseData(396);
  link_->ExecSQL(SQLText(), params_.get());
}

// --- properties

void TKMQuery::SetCachedUpdates(bool value) {
  CheckNotActive();
  cachedUpdates_ = value;
}

void TKMQuery::SetForwardOnly(bool value) {
  if (value == forwardOnly_) return;
  CheckNotActive();
  forwardOnly_ = value;
}

void TKMQuery::SetOpenEmpty(bool value) {
  if (value == openEmpty_) return;
  CheckNotActive();
  openEmpty_ = value;
}

void TKMQuery::SetMaxRows(int value) {
  if (value < 0) value = 0;
  if (value == maxRows_) return;
  CheckNotActive();
  maxRows_ = value;
}

void TKMQuery::SetLongDataColumnCount(int value) {
  if (value < 0) value = 0;
  if (value == longDataColumnCount_) return;
  CheckNotActive();
  longDataColumnCount_ = value;
}

void TKMQuery::SetTypeTable(const AnsiString& text) { typeTable_ = Trim(text); }

void TKMQuery::SetDelayLoad(bool value) {
  if (value == delayLoad_) return;
  if (value || !Active() || !cachedUpdates_ || !resultSet_) {
    delayLoad_ = value;
    return;
  }
  CheckNotUpdating();
  const int saved = cache_->GetPosition();
  try {
    for (int i = 0; i < cache_->GetCount(); ++i) {
      cache_->SetPosition(i);
      ImportAllFieldValues();
    }
  } catch (...) {
    cache_->SetPosition(saved);
    throw;
  }
  cache_->SetPosition(saved);
  // With every copied record loaded the result is needed only for rows
  // still to come.
  resultSet_->SetPositionCommonCode(rowsFetched_);
  if (resultSet_->GetRowPosition() != rowsFetched_) resultSet_.reset();
  delayLoad_ = false;
}

void TKMQuery::ReadLongDataPortion(unsigned char* buffer, bool& flag, int& count, int size, bool first, int column,
                                   int* total) {
  if (!Active() || !resultSet_) RaiseData(341);
  resultSet_->GetLongDataPortion(buffer, flag, count, size, first, column, total);
}

void TKMQuery::FCacheDeleteData(TMDataCache* /*cache*/, void* data) {
  if (OnDeleteData) OnDeleteData(this, data);
}

// --- opening and closing

void TKMQuery::BindColumns() {
  const int n = resultSet_->GetColumnCount();
  std::vector<bool> bound(static_cast<std::size_t>(n > 0 ? n : 0), false);
  int left = n;
  for (int pass = 1; pass <= 3 && left > 0; ++pass) {
    for (int j = 0; j < n; ++j) {
      if (bound[static_cast<std::size_t>(j)]) continue;
      if (Fields()->AssignDBField(resultSet_->GetColumnName(j), resultSet_->GetColumnType(j), j, pass)) {
        bound[static_cast<std::size_t>(j)] = true;
        --left;
      }
    }
  }
  Fields()->SortImportedDBFields();
}

void TKMQuery::DoActivate() {
  updatePosition_ = -1;
  rowsFetched_ = hiddenBefore_ = deletedCount_ = insertedCount_ = modifiedCount_ = 0;
  resultSet_.reset();
  cache_->FreeFields();
  try {
    if (!openEmpty_) {
      if (!link_ || !link_->Connected()) RaiseData(396);
      resultSet_.reset(link_->CreateResultSet(this));
      resultSet_->Open(SQLText(), params_.get());
      BindColumns();
    }
    if (cachedUpdates_) {
      Fields()->SetDSIndexes();
      cache_->AllocFields(Fields());
      CopyOneRecord();
    }
  } catch (...) {
    // A failed opening keeps no result and no storage.
    resultSet_.reset();
    try {
      cache_->FreeFields();
    } catch (...) {
    }
    throw;
  }
}

void TKMQuery::DoDeactivate() {
  hiddenBefore_ = deletedCount_ = insertedCount_ = modifiedCount_ = 0;
  try {
    cache_->FreeFields();
  } catch (...) {
    // A failing OnDeleteData cannot keep the query open.
  }
  resultSet_.reset();
}

// --- loading rows and values

bool TKMQuery::CopyOneRecord() {
  if (!resultSet_) return false;
  resultSet_->SetPositionCommonCode(rowsFetched_);
  if (resultSet_->GetRowPosition() == rowsFetched_) {
    cache_->Append(rowsFetched_);
    ++rowsFetched_;
    if (forwardOnly_ || !delayLoad_) ImportAllFieldValues();
    return true;
  }
  // Records whose values are still to be loaded need the result.
  if (!delayLoad_ || forwardOnly_) resultSet_.reset();
  return false;
}

void TKMQuery::ImportValue(int slot, int column) {
  if (column < 0 || resultSet_->IsColumnNull(column)) {
    cache_->SetValueNull(slot, false);
    return;
  }
  switch (cache_->GetFieldDBType(slot)) {
    case mftInteger:
      cache_->SetIntegerValue(slot, false, resultSet_->GetColumnInteger(column));
      break;
    case mftFloat:
      cache_->SetFloatValue(slot, false, resultSet_->GetColumnFloat(column));
      break;
    case mftExtended:
      cache_->SetExtendedValue(slot, false, resultSet_->GetColumnExtended(column));
      break;
    case mftDateTime:
      cache_->SetDateTimeValue(slot, false, resultSet_->GetColumnDateTime(column));
      break;
    default:
      cache_->SetStringValue(slot, false, resultSet_->GetColumnString(column));
      break;
  }
}

void TKMQuery::ImportAllFieldValues() {
  if (!HasCurrent()) return;
  const int s = cache_->GetStateOrDBPosition();
  if (s < 0 || !resultSet_) return;
  resultSet_->SetPositionCommonCode(s);
  for (int i = 0; i < Fields()->Count(); ++i) {
    TMField* f = Fields()->GetFields(i);
    const int slot = f->DSIndex();
    if (slot < 0 || slot >= cache_->FieldCount() || cache_->IsValueImported(slot)) continue;
    ImportValue(slot, f->DBIndex());
  }
  cache_->SetStateOrDBPosition(-1);
}

void TKMQuery::ImportOneFieldValue(int slot, int column) {
  if (!HasCurrent()) return;
  const int s = cache_->GetStateOrDBPosition();
  if (s < 0 || !resultSet_) return;
  // Positioned on every read, also of a value loaded already: one fetch
  // call (and its trace) per read of a record not yet loaded whole.
  resultSet_->SetPositionCommonCode(s);
  if (slot >= 0 && slot < cache_->FieldCount() && !cache_->IsValueImported(slot)) ImportValue(slot, column);
}

// --- external index

void* TKMQuery::GetExternalIndexData() const {
  if (!Active()) return nullptr;
  if (cachedUpdates_) return cache_->ExtractCurrentDataForExternalIndex();
  if (forwardOnly_ || !resultSet_ || !resultSet_->SupportsExternalIndex()) return nullptr;
  return resultSet_->GetCurrentRowData();
}

void* TKMQuery::UseExternalIndex(void* data) {
  if (!Active()) return nullptr;
  void* old = nullptr;
  if (cachedUpdates_) {
    old = cache_->ExternalBlock;
    cache_->ExternalBlock = data;
    return old;
  }
  if (forwardOnly_ || !resultSet_ || !resultSet_->SupportsExternalIndex()) return nullptr;
  old = resultSet_->ExternalIndexData;
  resultSet_->ExternalIndexData = data;
  return old;
}

// --- private data

void* TKMQuery::GetData() const { return HasCurrent() ? cache_->GetData() : nullptr; }

void TKMQuery::SetData(void* data) {
  if (HasCurrent()) cache_->SetData(data);
}

// --- direct and shared hooks; the cached side lives in cached_updates.cpp

bool TKMQuery::GetCountKnown() const { return resultSet_ ? resultSet_->GetRowCountKnown() : true; }

bool TKMQuery::HasCurrent() const { return !cache_->GetIsEmpty() || cache_->ExternalBlock; }

template <class T, class Direct, class Cached>
T TKMQuery::ReadCurrent(int slot, int column, T none, Direct direct, Cached cached) const {
  if (!cachedUpdates_) {
    if (!resultSet_ || column < 0) return none;
    return direct(column);
  }
  if (!PrepareRead(slot, column)) return none;
  return cached(slot);
}

bool TKMQuery::IsCurrentFieldNull(int dsIndex, int dbIndex) const {
  return ReadCurrent<bool>(
      dsIndex, dbIndex, true, [this](int c) { return resultSet_->IsColumnNull(c); },
      [this](int s) { return cache_->IsValueNull(s, false); });
}

AnsiString TKMQuery::GetCurrentStringFieldValue(int dsIndex, int dbIndex) const {
  return ReadCurrent<AnsiString>(
      dsIndex, dbIndex, AnsiString(), [this](int c) { return resultSet_->GetColumnString(c); },
      [this](int s) { return cache_->GetStringValue(s, false); });
}

int TKMQuery::GetCurrentIntegerFieldValue(int dsIndex, int dbIndex) const {
  return ReadCurrent<int>(
      dsIndex, dbIndex, 0, [this](int c) { return resultSet_->GetColumnInteger(c); },
      [this](int s) { return cache_->GetIntegerValue(s, false); });
}

double TKMQuery::GetCurrentFloatFieldValue(int dsIndex, int dbIndex) const {
  return ReadCurrent<double>(
      dsIndex, dbIndex, 0.0, [this](int c) { return resultSet_->GetColumnFloat(c); },
      [this](int s) { return cache_->GetFloatValue(s, false); });
}

mextended TKMQuery::GetCurrentExtendedFieldValue(int dsIndex, int dbIndex) const {
  return ReadCurrent<mextended>(
      dsIndex, dbIndex, 0.0, [this](int c) { return resultSet_->GetColumnExtended(c); },
      [this](int s) { return cache_->GetExtendedValue(s, false); });
}

TDateTime TKMQuery::GetCurrentDateTimeFieldValue(int dsIndex, int dbIndex) const {
  return ReadCurrent<TDateTime>(
      dsIndex, dbIndex, 0.0, [this](int c) { return resultSet_->GetColumnDateTime(c); },
      [this](int s) { return cache_->GetDateTimeValue(s, false); });
}
