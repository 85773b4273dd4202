// The query's cached mode: counting, positioning over hidden records,
// inserting, deleting and changing records in the cache, and walking the
// pending changes to apply or undo them. Direct mode answers from the
// result here too, where a hook serves both.
#include "lib/data/data_cache.h"
#include "lib/data/km_query.h"
#include "lib/errors/data_errors.h"

namespace {

constexpr int kUnchanged = -1;
constexpr int kInserted = -2;
constexpr int kModified = -3;
constexpr int kDeleted = -4;

}  // namespace

int TKMQuery::State() const { return cache_->GetStateOrDBPosition(); }

bool TKMQuery::PrepareRead(int slot, int column) const {
  if (!HasCurrent() || slot < 0 || slot >= cache_->FieldCount()) return false;
  Self()->ImportOneFieldValue(slot, column);
  return true;
}

void TKMQuery::CheckNotUpdating() const {
  if (updating_) EMException::Raise<EMDataError>(345, AnsiString());
}

bool TKMQuery::MoreRowsPossible() const {
  if (!GetCountKnown()) return true;
  return resultSet_ && rowsFetched_ < resultSet_->GetRowCount();
}

void TKMQuery::CopyAllRows() const {
  TKMQuery* self = Self();
  const int saved = cache_->GetPosition();
  try {
    while (self->CopyOneRecord()) {
    }
  } catch (...) {
    cache_->SetPosition(saved);
    throw;
  }
  cache_->SetPosition(saved);
}

// --- counting and position

int TKMQuery::DoGetCount() const {
  if (!cachedUpdates_) return resultSet_ ? resultSet_->GetRowCount() : 0;
  if (GetCountKnown()) {
    int n = cache_->GetCount() - deletedCount_;
    if (resultSet_) n += resultSet_->GetRowCount() - rowsFetched_;
    return n;
  }
  CopyAllRows();
  return cache_->GetCount() - deletedCount_;
}

bool TKMQuery::GetIsEmpty() const {
  if (!cachedUpdates_) return resultSet_ ? resultSet_->IsResultEmpty() : true;
  if (deletedCount_ < cache_->GetCount()) return false;
  if (!resultSet_) return true;
  if (resultSet_->GetRowCountKnown()) return rowsFetched_ >= resultSet_->GetRowCount();
  resultSet_->SetPositionCommonCode(rowsFetched_);
  return resultSet_->GetRowPosition() != rowsFetched_;
}

int TKMQuery::GetRealPosition() const {
  if (!cachedUpdates_) return resultSet_ ? resultSet_->GetRowPosition() : -1;
  if (cache_->GetIsEmpty() || State() == kDeleted) return -1;
  return cache_->GetPosition() - hiddenBefore_;
}

void TKMQuery::DoSetPosition(int index) {
  CheckNotUpdating();
  if (!cachedUpdates_) {
    if (resultSet_) resultSet_->SetPositionCommonCode(index);
    return;
  }
  CachedSetPosition(index);
}

void TKMQuery::CachedSetPosition(int target) {
  if (cache_->GetIsEmpty()) return;
  // A hidden current record while visible ones remain is left for the
  // nearest visible one first, so the query cannot be stuck on it.
  if (State() == kDeleted) SettleOnVisible(true);
  if (State() == kDeleted) return;
  if (deletedCount_ < 1) {
    cache_->SetPosition(target);
    if (cache_->GetPosition() >= target) return;
  }
  // Each step moves by at most one visible record; a step that moves
  // nothing ends the walk.
  for (;;) {
    const int b = cache_->GetPosition();
    const int count = cache_->GetCount();
    if (b - hiddenBefore_ < target && deletedCount_ - hiddenBefore_ < count - b - 1) {
      int hidden = hiddenBefore_;
      bool found = false;
      for (int i = b + 1; i < count; ++i) {
        cache_->SetPosition(i);
        if (State() != kDeleted) {
          found = true;
          break;
        }
        ++hidden;
      }
      if (found)
        hiddenBefore_ = hidden;
      else
        cache_->SetPosition(b);
    }
    if (cache_->GetPosition() == b && b - hiddenBefore_ < target && MoreRowsPossible()) {
      bool copied = false;
      try {
        copied = CopyOneRecord();
      } catch (...) {
        cache_->SetPosition(b);
        throw;
      }
      if (copied) {
        cache_->SetPosition(cache_->GetCount() - 1);
        hiddenBefore_ = deletedCount_;
      } else {
        cache_->SetPosition(b);
      }
    }
    if (cache_->GetPosition() == b && target < b - hiddenBefore_ && hiddenBefore_ < b) {
      int hidden = hiddenBefore_;
      bool found = false;
      for (int i = b - 1; i >= 0; --i) {
        cache_->SetPosition(i);
        if (State() != kDeleted) {
          found = true;
          break;
        }
        --hidden;
      }
      if (found)
        hiddenBefore_ = hidden;
      else
        cache_->SetPosition(b);
    }
    if (cache_->GetPosition() == b) break;
  }
}

void TKMQuery::SettleOnVisible(bool fetch) {
  if (cache_->GetIsEmpty()) {
    hiddenBefore_ = 0;
    return;
  }
  const int p = cache_->GetPosition();
  const int count = cache_->GetCount();
  int hidden = 0;
  for (int i = 0; i < p; ++i) {
    cache_->SetPosition(i);
    if (State() == kDeleted) ++hidden;
  }
  cache_->SetPosition(p);
  hiddenBefore_ = hidden;
  if (State() != kDeleted) return;
  for (int i = p + 1; i < count; ++i) {
    cache_->SetPosition(i);
    if (State() != kDeleted) {
      hiddenBefore_ = hidden + (i - p);
      return;
    }
  }
  cache_->SetPosition(p);
  if (fetch && MoreRowsPossible()) {
    bool copied = false;
    try {
      copied = CopyOneRecord();
    } catch (...) {
      cache_->SetPosition(p);
      throw;
    }
    if (copied) {
      cache_->SetPosition(cache_->GetCount() - 1);
      hiddenBefore_ = deletedCount_;
      return;
    }
  }
  cache_->SetPosition(p);
  int back = hidden;
  for (int i = p - 1; i >= 0; --i) {
    cache_->SetPosition(i);
    if (State() != kDeleted) {
      hiddenBefore_ = back;
      return;
    }
    --back;
  }
  cache_->SetPosition(p);
}

// --- records

void TKMQuery::Insert() {
  CheckActive();
  CheckCanModify();
  const int p = GetPosition();
  DoInsert();
  ReapplyPosition();
  if (p >= 0) MoveBookmarks(p, true);
  NotifyInterfaces(mdiaRecordAppended, 0);
}

void TKMQuery::DoInsert() {
  if (!cachedUpdates_) return;
  CheckNotUpdating();
  cache_->Insert(kInserted);
  ++insertedCount_;
}

void TKMQuery::DoAppend() {
  if (!cachedUpdates_) return;
  CheckNotUpdating();
  CopyAllRows();
  cache_->SetPosition(cache_->GetCount() - 1);
  hiddenBefore_ = deletedCount_;
  cache_->Append(kInserted);
  ++insertedCount_;
}

void TKMQuery::DoDelete() {
  if (!cachedUpdates_) return;
  CheckNotUpdating();
  if (!HasCurrent()) return;
  ImportAllFieldValues();
  const int s = State();
  if (s == kDeleted || s >= 0) return;
  const int a = cache_->GetPosition();
  const bool isNew = s == kInserted;
  int c = 0;
  bool found = false;
  // The record that is current afterwards: the next visible one, a row
  // fetched for it, or the visible one before.
  int count = cache_->GetCount();
  if (deletedCount_ - hiddenBefore_ < count - a - 1) {
    int hidden = hiddenBefore_ + (isNew ? 0 : 1);
    for (int i = a + 1; i < count; ++i) {
      cache_->SetPosition(i);
      if (State() != kDeleted) {
        found = true;
        c = i - (isNew ? 1 : 0);
        hiddenBefore_ = hidden;
        break;
      }
      ++hidden;
    }
    if (!found) cache_->SetPosition(a);
  }
  if (!found && MoreRowsPossible()) {
    bool copied = false;
    try {
      copied = CopyOneRecord();
    } catch (...) {
      cache_->SetPosition(a);
      throw;
    }
    if (copied) {
      count = cache_->GetCount();
      c = count - 1 - (isNew ? 1 : 0);
      hiddenBefore_ = deletedCount_ + (isNew ? 0 : 1);
      found = true;
    } else {
      cache_->SetPosition(a);
    }
  }
  if (!found && a > hiddenBefore_) {
    int hidden = hiddenBefore_;
    for (int i = a - 1; i >= 0; --i) {
      cache_->SetPosition(i);
      if (State() != kDeleted) {
        found = true;
        c = i;
        hiddenBefore_ = hidden;
        break;
      }
      --hidden;
    }
  }
  if (!found) {
    hiddenBefore_ = 0;
    c = 0;
  }
  cache_->SetPosition(a);
  if (isNew) {
    cache_->Delete();
    --insertedCount_;
  } else {
    if (s == kUnchanged) cache_->SwitchValues();
    cache_->DeleteNewValues();
    if (s == kModified) --modifiedCount_;
    cache_->SetStateOrDBPosition(kDeleted);
    ++deletedCount_;
  }
  cache_->SetPosition(c);
}

void TKMQuery::DoExchange(int index) {
  if (!cachedUpdates_) return;
  CheckNotUpdating();
  const int p = cache_->GetPosition();
  SetPosition(index);
  const int q = cache_->GetPosition();
  if (p != q) {
    cache_->Exchange(p);
    cache_->SetPosition(q);
  }
}

// --- changing values

template <class F>
void TKMQuery::ChangeValue(int slot, F&& store) {
  if (!cachedUpdates_ || !HasCurrent() || slot < 0 || slot >= cache_->FieldCount()) return;
  int s = State();
  if (s >= 0) {
    ImportAllFieldValues();
    s = kUnchanged;
  }
  if (s == kUnchanged) cache_->BackupNewValues();
  store();
  if (s == kUnchanged) {
    cache_->SetStateOrDBPosition(kModified);
    ++modifiedCount_;
    s = kModified;
  }
  if (s == kModified && autoUndo_ && !cache_->HaveValuesChanged()) {
    cache_->SetStateOrDBPosition(kUnchanged);
    --modifiedCount_;
    cache_->DeleteOldValues();
  }
}

void TKMQuery::SetCurrentFieldNull(int dsIndex, int) {
  ChangeValue(dsIndex, [&] { cache_->SetValueNull(dsIndex, false); });
}

void TKMQuery::SetCurrentStringFieldValue(int dsIndex, int, const AnsiString& value) {
  ChangeValue(dsIndex, [&] { cache_->SetStringValue(dsIndex, false, value); });
}

void TKMQuery::SetCurrentIntegerFieldValue(int dsIndex, int, int value) {
  ChangeValue(dsIndex, [&] { cache_->SetIntegerValue(dsIndex, false, value); });
}

void TKMQuery::SetCurrentFloatFieldValue(int dsIndex, int, double value) {
  ChangeValue(dsIndex, [&] { cache_->SetFloatValue(dsIndex, false, value); });
}

void TKMQuery::SetCurrentExtendedFieldValue(int dsIndex, int, mextended value) {
  ChangeValue(dsIndex, [&] { cache_->SetExtendedValue(dsIndex, false, value); });
}

void TKMQuery::SetCurrentDateTimeFieldValue(int dsIndex, int, TDateTime value) {
  ChangeValue(dsIndex, [&] { cache_->SetDateTimeValue(dsIndex, false, value); });
}

// --- previous values: the values before the first change; none for an
// inserted record; the current ones otherwise.

#define QX_PREVIOUS(none, current, read)                                     \
  if (!cachedUpdates_) return current(dsIndex, dbIndex);                     \
  if (!HasCurrent() || dsIndex < 0 || dsIndex >= cache_->FieldCount()) return none; \
  const int s = State();                                                     \
  if (s == kDeleted || s == kModified) return cache_->read(dsIndex, true);   \
  if (s == kInserted) return none;                                           \
  if (s >= 0) Self()->ImportOneFieldValue(dsIndex, dbIndex);                 \
  return cache_->read(dsIndex, false);

bool TKMQuery::WasPreviousFieldNull(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(true, IsCurrentFieldNull, IsValueNull)
}

AnsiString TKMQuery::GetPreviousStringFieldValue(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(AnsiString(), GetCurrentStringFieldValue, GetStringValue)
}

int TKMQuery::GetPreviousIntegerFieldValue(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(0, GetCurrentIntegerFieldValue, GetIntegerValue)
}

double TKMQuery::GetPreviousFloatFieldValue(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(0.0, GetCurrentFloatFieldValue, GetFloatValue)
}

mextended TKMQuery::GetPreviousExtendedFieldValue(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(0.0, GetCurrentExtendedFieldValue, GetExtendedValue)
}

TDateTime TKMQuery::GetPreviousDateTimeFieldValue(int dsIndex, int dbIndex) const {
  QX_PREVIOUS(0.0, GetCurrentDateTimeFieldValue, GetDateTimeValue)
}

#undef QX_PREVIOUS

// --- pending changes

void TKMQuery::SaveUpdatePosition() { updatePosition_ = cache_->GetPosition(); }

void TKMQuery::RestoreUpdatePosition() {
  cache_->SetPosition(updatePosition_);
  updatePosition_ = -1;
}

bool TKMQuery::FindModification(int index, TMUpdateKind& kind) {
  for (int i = index;; ++i) {
    cache_->SetPosition(i);
    if (cache_->GetPosition() != i) return false;
    switch (State()) {
      case kInserted:
        kind = mukInsert;
        return true;
      case kModified:
        kind = mukModify;
        return true;
      case kDeleted:
        kind = mukDelete;
        return true;
      default:
        break;
    }
  }
}

bool TKMQuery::GotoFirstModification(TMUpdateKind& kind) { return FindModification(0, kind); }

bool TKMQuery::GotoNextModification(TMUpdateKind& kind, bool stay) {
  return FindModification(cache_->GetPosition() + (stay ? 0 : 1), kind);
}

void TKMQuery::AcceptModification(bool& removed) {
  removed = false;
  if (cache_->GetIsEmpty()) return;
  switch (State()) {
    case kInserted:
      cache_->SetStateOrDBPosition(kUnchanged);
      --insertedCount_;
      break;
    case kModified:
      cache_->DeleteOldValues();
      cache_->SetStateOrDBPosition(kUnchanged);
      --modifiedCount_;
      break;
    case kDeleted: {
      const int i = cache_->GetPosition();
      cache_->Delete();
      if (i < updatePosition_) {
        --updatePosition_;
        --hiddenBefore_;
      }
      --deletedCount_;
      removed = cache_->GetPosition() == i;
      break;
    }
    default:
      break;
  }
}

void TKMQuery::UndoModification(bool& removed) {
  removed = false;
  if (cache_->GetIsEmpty()) return;
  switch (State()) {
    case kInserted: {
      const int i = cache_->GetPosition();
      cache_->Delete();
      if (i < updatePosition_) --updatePosition_;
      --insertedCount_;
      removed = cache_->GetPosition() == i;
      break;
    }
    case kModified:
      cache_->DeleteNewValues();
      cache_->SwitchValues();
      cache_->SetStateOrDBPosition(kUnchanged);
      --modifiedCount_;
      break;
    case kDeleted:
      cache_->SwitchValues();
      cache_->SetStateOrDBPosition(kUnchanged);
      if (cache_->GetPosition() < updatePosition_) --hiddenBefore_;
      --deletedCount_;
      break;
    default:
      break;
  }
}

void TKMQuery::ApplyUpdates(TMUpdateMethod method) { RunUpdates(method, true); }

void TKMQuery::UndoUpdates(TMUpdateMethod method) { RunUpdates(method, false); }

void TKMQuery::RunUpdates(TMUpdateMethod method, bool apply) {
  if (!cachedUpdates_ || !Active()) return;
  CheckNotUpdating();
  // Accepting without a handler would report changes as saved that were
  // never written anywhere.
  if (apply && !OnUpdateRecord && modifiedCount_ + insertedCount_ + deletedCount_ > 0)
    EMException::Raise<EMDataError>(349, AnsiString());
  BeginUpdate();
  SaveUpdatePosition();
  updating_ = true;
  auto finish = [this] {
    updating_ = false;
    RestoreUpdatePosition();
    try {
      SettleOnVisible(true);
    } catch (...) {
      ReapplyPosition();
      throw;
    }
    ReapplyPosition();
  };
  try {
    TMUpdateKind kind = method == mumModifyOnly ? mukModify : method == mumInsertOnly ? mukInsert : mukDelete;
    bool abort = false;
    for (;;) {
      TMUpdateKind k = mukModify;
      bool found = GotoFirstModification(k);
      while (found && !abort) {
        bool removed = false;
        if (method == mumAll || k == kind) {
          if (apply) {
            TMUpdateResult result = murAccept;
            if (OnUpdateRecord) OnUpdateRecord(this, k, result, abort);
            if (result == murAccept)
              AcceptModification(removed);
            else if (result == murUndo)
              UndoModification(removed);
          } else {
            UndoModification(removed);
          }
        }
        found = GotoNextModification(k, removed);
      }
      if (abort || method != mumOrdered || kind == mukInsert) break;
      kind = kind == mukDelete ? mukModify : mukInsert;
    }
  } catch (...) {
    // The handler's or the link's error is the one to report.
    try {
      finish();
    } catch (...) {
    }
    try {
      EndUpdate();
    } catch (...) {
    }
    throw;
  }
  try {
    finish();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
