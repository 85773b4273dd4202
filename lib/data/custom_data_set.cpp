/*
 * Drives a record set whose storage sits behind virtual hooks, and keeps the cached position, the
 * end flag, the marks and the attached controls in step with it. A move, an append or a deletion
 * calls a hook, reads back where the storage really ended, and then tells the controls. Sorting
 * and searching take the same path: they make a record current and let the user events read its
 * fields. Opening gives out the field slots only after the descendant has activated; closing
 * clears the active flag before anyone is told.
 */
#include "lib/data/custom_data_set.h"

#include <algorithm>

#include "lib/data/data_interface.h"
#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/vex_integers.h"

namespace {

[[noreturn]] void RaiseData(std::int32_t code) { EMException::Raise<EMDataError>(code, AnsiString()); }
[[noreturn]] void RaiseData346(const AnsiString& className) { EMException::Raise<EMDataError>(346, className); }

}  // namespace

TMCustomDataSet::TMCustomDataSet(TComponent* owner)
    : TComponent(owner),
      fields_(std::make_unique<TMFields>(this)),
      bookmarks_(std::make_unique<TVexSetOfIntegers>(100)) {}

TMCustomDataSet::~TMCustomDataSet() {
  DetachInterfaces();
  bookmarks_->Clear();
  // Virtual calls no longer reach the descendant here and DoDeactivate is pure in this class, so
  // the open state is dropped by hand instead of through Close.
  if (active_) {
    active_ = false;
    eof_ = true;
    position_ = -1;
  }
  // The fields lose their slots before they go, so none closes the set again.
  fields_->ResetDSIndexes(false);
  fields_.reset();
}

void TMCustomDataSet::Published(TPublisher<TMCustomDataSet>& p) {
  p.Collection("Fields", &TMCustomDataSet::Fields);
}

void TMCustomDataSet::SetFields(TMFields* value) { fields_->Assign(value); }

int TMCustomDataSet::GetFieldCount() const { return fields_->Count(); }

TMField* TMCustomDataSet::FindField(const AnsiString& name) const { return fields_->Find(name); }

TMField* TMCustomDataSet::FieldByName(const AnsiString& name) const { return fields_->ByName(name); }

void TMCustomDataSet::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    fields_->ResetDSIndexes(true);
    try {
      DoActivate();
      fields_->SetDSIndexes();
    } catch (...) {
      eof_ = true;
      fields_->ResetDSIndexes(true);
      throw;
    }
    active_ = true;
    First();
    NotifyInterfaces(mdiaOpened, 0);
    return;
  }
  bookmarks_->Clear();
  // The flag falls before the notice, so receivers of mdiaClosing already see a count of 0 and a
  // position of -1. The set also stays closed when DoDeactivate raises below.
  active_ = false;
  position_ = -1;
  try {
    NotifyInterfaces(mdiaClosing, 0);
  } catch (...) {
    // A receiver cannot keep the data set open.
  }
  fields_->ResetDSIndexes(false);
  try {
    DoDeactivate();
  } catch (...) {
    eof_ = true;
    fields_->ResetDSIndexes(false);
    throw;
  }
  eof_ = true;
  fields_->ResetDSIndexes(false);
}

void TMCustomDataSet::RaiseNotActive() { RaiseData(341); }

void TMCustomDataSet::CheckNotActive() const {
  if (active_) RaiseData(342);
}

void TMCustomDataSet::CheckNotEmpty() const {
  if (GetIsEmpty()) RaiseData(343);
}

void TMCustomDataSet::CheckNotReadOnly() const {
  if (GetReadOnly()) RaiseData(344);
}

int TMCustomDataSet::GetCount() const { return active_ ? DoGetCount() : 0; }

int TMCustomDataSet::GetPosition() const {
  if (!active_) return -1;
  // The in-memory data set answers without a virtual call.
  if (const TMDataSet* m = exactMemory_) return m->TMDataSet::GetIsEmpty() ? -1 : position_;
  return GetIsEmpty() ? -1 : position_;
}

// Takes the storage's word for where the current record is. The end flag falls whenever there is
// one, so Next has to set the flag after its move, not before.
void TMCustomDataSet::ReapplyPosition() {
  position_ = GetRealPosition();
  eof_ = position_ < 0;
}

void TMCustomDataSet::SetPosition(int position) {
  if (TMDataSet* m = exactMemory_; m && active_) {
    // The in-memory data set's steps, called straight: none of them raises
    // and the records stay as they are.
    if (m->values_->GetIsEmpty() || position == position_) return;
    const int old = position_;
    m->TMDataSet::DoSetPosition(position);
    position_ = m->GetCurrPos();
    eof_ = position_ < 0;
    // Looked up now, for the reads that follow a move.
    m->CurrentRecord();
    if (position_ != old) NotifyInterfaces(mdiaPositionChanged, 0);
    return;
  }
  if (!active_ || GetIsEmpty() || position == GetPosition()) return;
  const int old = GetPosition();
  try {
    DoSetPosition(position);
  } catch (...) {
    ReapplyPosition();
    if (GetPosition() != old) NotifyInterfaces(mdiaPositionChanged, 0);
    throw;
  }
  ReapplyPosition();
  if (GetPosition() != old) NotifyInterfaces(mdiaPositionChanged, 0);
}

void TMCustomDataSet::First() {
  if (!active_) return;
  SetPosition(0);
  // Needed even when SetPosition did nothing: with a single record that Next has already run past,
  // position 0 is unchanged and only this line clears the flag. On an empty set the position is -1
  // and the flag is set.
  eof_ = GetPosition() != 0;
}

void TMCustomDataSet::Next() {
  if (!active_ || eof_) return;
  // With three records and position 2 the request is 3. If the descendant stays at 2, the mismatch
  // below sets the end flag.
  const int p = GetPosition() + 1;
  SetPosition(p);
  if (GetPosition() != p) eof_ = true;
}

void TMCustomDataSet::BeginScrollUpdate() {
  scrollStack_.push_back(GetPosition());
  NotifyInterfaces(mdiaScrollUpdate, 0);
}

void TMCustomDataSet::EndScrollUpdate() {
  // The entry is popped before the move back, so the stack stays balanced when that move raises.
  // Without a matching begin the target is the current position and only the notice goes out.
  int target = GetPosition();
  if (!scrollStack_.empty()) {
    target = scrollStack_.back();
    scrollStack_.pop_back();
  }
  try {
    if (target != GetPosition()) SetPosition(target);
  } catch (...) {
    NotifyInterfaces(mdiaScrollUpdate, 0);
    throw;
  }
  NotifyInterfaces(mdiaScrollUpdate, 0);
}

int TMCustomDataSet::GetScrollUpdateCount() const { return static_cast<int>(scrollStack_.size()); }

void TMCustomDataSet::Append() {
  CheckActive();
  CheckCanModify();
  DoAppend();
  ReapplyPosition();
  NotifyInterfaces(mdiaRecordAppended, 0);
}

void TMCustomDataSet::DeleteCurrent() {
  const int p = GetPosition();
  // The mark goes while its record is still current. MoveBookmarks leaves marks at or below p
  // alone, so one left at p would pass to the record that moves up.
  SetBookmark(false);
  DoDelete();
  ReapplyPosition();
  MoveBookmarks(p, false);
  NotifyInterfaces(mdiaRecordDeleted, 0);
}

void TMCustomDataSet::Delete() {
  CheckActive();
  CheckNotReadOnly();
  CheckNotEmpty();
  DeleteCurrent();
}

void TMCustomDataSet::Clear() {
  CheckActive();
  CheckNotReadOnly();
  if (GetIsEmpty()) return;
  BeginUpdate();
  try {
    while (GetPosition() >= 0) {
      const int before = GetCount();
      DeleteCurrent();
      // A descendant that cannot delete would keep the loop going forever.
      if (GetCountKnown() && GetCount() >= before) break;
    }
  } catch (...) {
    ReapplyPosition();
    EndUpdate();
    throw;
  }
  eof_ = true;
  EndUpdate();
}

void TMCustomDataSet::Exchange(int target) {
  CheckActive();
  CheckNotReadOnly();
  CheckNotEmpty();
  const int p = GetPosition();
  if (target < 0) target = 0;
  if (GetCountKnown() && target > GetCount() - 1) target = GetCount() - 1;
  if (target == p) return;
  BeginUpdate();
  try {
    // SetBookmark acts on the current record, so both marks are read before the exchange and
    // written back crosswise after it. If record 1 is marked and record 4 is not, exchanging them
    // leaves the mark on 4. The last move is to q, which keeps the record that started at p
    // current.
    const bool m1 = GetBookmark();
    SetPosition(target);
    const int q = GetPosition();
    const bool m2 = GetBookmark();
    if (q != p) {
      DoExchange(p);
      SetPosition(p);
      SetBookmark(m2);
      SetPosition(q);
      SetBookmark(m1);
    }
  } catch (...) {
    ReapplyPosition();
    EndUpdate();
    throw;
  }
  ReapplyPosition();
  EndUpdate();
}

bool TMCustomDataSet::GetBookmark() const {
  if (!active_ || GetIsEmpty()) return false;
  return bookmarks_->Contains(GetPosition());
}

void TMCustomDataSet::SetBookmark(bool on) {
  CheckActive();
  CheckNotEmpty();
  if (on == GetBookmark()) return;
  const int p = GetPosition();
  if (on)
    bookmarks_->Add(p);
  else
    bookmarks_->Remove(p);
  NotifyInterfaces(mdiaBookmarkChanged, p);
}

void TMCustomDataSet::MoveBookmarks(int position, bool inserted) {
  // Collected first: the set reorders itself while marks move.
  std::vector<int> marks;
  for (int i = 0; i < bookmarks_->GetCount(); ++i) marks.push_back(bookmarks_->GetValues(i));
  if (!inserted) {
    // The walk relies on the marks being listed in rising order. After a deletion at 3, marks 4
    // and 5 become 3 and then 4; taken the other way, 5 would land on the existing 4 and one mark
    // would be lost.
    for (int m : marks) {
      if (m <= position) continue;
      bookmarks_->Remove(m);
      bookmarks_->Add(m - 1);
    }
  } else {
    // An insertion therefore goes from the highest mark down. The mark at position itself moves
    // too, as its record made way for the new one: an insertion at 4 turns marks 4 and 5 into 5
    // and 6.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
      if (*it < position) continue;
      bookmarks_->Remove(*it);
      bookmarks_->Add(*it + 1);
    }
  }
}

void TMCustomDataSet::QuickSort() {
  CheckActive();
  CheckNotReadOnly();
  if (GetIsEmpty()) return;
  if (!OnCacheCurrentValue || !OnCompareCurrentValue) RaiseData(347);
  BeginUpdate();
  try {
    // DoSortExchange moves records without their marks, so the marks would end on other records.
    // They stay cleared when the sort stops with an error.
    bookmarks_->Clear();
    DoSortRange(0, GetCount() - 1);
    SetPosition(0);
  } catch (...) {
    ReapplyPosition();
    EndUpdate();
    throw;
  }
  ReapplyPosition();
  EndUpdate();
}

// Sorting goes through the three steps only (remember a record's key,
// compare it with another record, exchange two records), so it works on any
// descendant. Each range is split around a pivot record by the partition
// below; the pivot is the median of three records sampled at random places
// of the range, which keeps sorted, reversed, organ-pipe and all-equal
// orders at n log n like random ones. A range that still splits badly too
// often is finished by a heap sort. Records with equal keys end in no
// particular order, but always in the same order for the same records.

void TMCustomDataSet::SortPartition(int low, int high, int pivot, int& i, int& j) {
  // The pivot record is followed by its position as records move, and its
  // key is remembered again after each exchange.
  i = low;
  j = high;
  // On return low..j holds keys not greater than the pivot's, i..high keys not smaller, and j is
  // below i. For keys 5, 3, 8, 1 with the pivot at 1, the first round exchanges 0 and 3, giving 1,
  // 3, 8, 5. In the second both scans stop at the pivot, which leaves i at 2 and j at 0.
  do {
    DoSortCacheValue(pivot);
    while (i != pivot && DoSortCompareValues(i) > 0) ++i;
    while (j != pivot && DoSortCompareValues(j) < 0) --j;
    if (i <= j) {
      if (pivot == i)
        pivot = j;
      else if (pivot == j)
        pivot = i;
      if (i != j) DoSortExchange(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
}

// True when record a sorts strictly before record b. It overwrites the remembered key and moves
// the current record, so a caller cannot count on either afterwards.
bool TMCustomDataSet::SortLess(int a, int b) {
  DoSortCacheValue(b);
  return DoSortCompareValues(a) > 0;
}

int TMCustomDataSet::SortPivot(int low, int high) {
  const int length = high - low + 1;
  if (length < 16) return low + (high - low) / 2;
  auto sample = [&] {
    sortSeed_ = sortSeed_ * 1664525u + 1013904223u;
    // The upper 24 bits of the seed are scaled to the range: for a length of 100, a value of
    // 8388608 (half of 2^24) gives offset 50. The product is taken in 64 bits so it cannot
    // overflow.
    return low + static_cast<int>((static_cast<std::uint64_t>(sortSeed_ >> 8) * static_cast<unsigned>(length)) >> 24);
  };
  int a = sample(), b = sample(), c = sample();
  if (SortLess(b, a)) std::swap(a, b);
  if (SortLess(c, b)) {
    std::swap(b, c);
    if (SortLess(b, a)) std::swap(a, b);
  }
  return b;
}

void TMCustomDataSet::SortSiftDown(int low, int root, int end) {
  for (;;) {
    // The heap is laid out from low, not from 0: for low 10 and root 12 the children are 15 and
    // 16. end is the last index still in the heap.
    int child = 2 * (root - low) + 1 + low;
    if (child > end) return;
    if (child < end && SortLess(child, child + 1)) ++child;
    if (!SortLess(root, child)) return;
    DoSortExchange(root, child);
    root = child;
  }
}

void TMCustomDataSet::SortHeap(int low, int high) {
  // Building starts at the last record that has a child: for the range 10 to 15 that is 12, whose
  // child is 15. The second loop moves the largest remaining record to the end and shrinks the
  // heap by one.
  for (int root = low + (high - low - 1) / 2; root >= low; --root) SortSiftDown(low, root, high);
  for (int end = high; end > low; --end) {
    DoSortExchange(low, end);
    SortSiftDown(low, low, end - 1);
  }
}

void TMCustomDataSet::SortProgress(int high) {
  if (!OnProgress) return;
  const int count = GetCount();
  // high is an index, so a sort of 100 records finishes at 99. The figures can fall back, because
  // a right-hand part may be finished before the left one.
  if (count > 0) OnProgress(this, static_cast<int>(static_cast<std::int64_t>(high) * 100 / count));
}

void TMCustomDataSet::DoSortRange(int low, int high) {
  sortSeed_ = 0x9E3779B9u;
  int depth = 0;
  // depth is the base-2 logarithm rounded down: 1000 records give 9, and so 26 partitions along
  // one path before the heap sort takes over.
  for (int n = high - low + 1; n > 1; n >>= 1) ++depth;
  SortRange(low, high, 2 * depth + 8);
}

void TMCustomDataSet::SortRange(int low, int high, int depthLeft) {
  // Recursing only into the smaller part keeps the stack logarithmic; the
  // larger part goes round the loop.
  const int top = high;
  while (low < high) {
    if (depthLeft-- <= 0) {
      SortHeap(low, high);
      break;
    }
    int i = 0;
    int j = 0;
    SortPartition(low, high, SortPivot(low, high), i, j);
    const bool left = low < j;
    const bool right = i < high;
    if (left && right) {
      if (j - low < high - i) {
        SortRange(low, j, depthLeft);
        low = i;
      } else {
        SortRange(i, high, depthLeft);
        high = j;
      }
    } else if (left) {
      high = j;
    } else if (right) {
      low = i;
    } else {
      break;
    }
  }
  SortProgress(top);
}

void TMCustomDataSet::DoSortCacheValue(int position) {
  SetPosition(position);
  OnCacheCurrentValue(this);
}

int TMCustomDataSet::DoSortCompareValues(int position) {
  SetPosition(position);
  // An event that leaves the result alone counts as equal. The returned sign speaks of the
  // remembered key: 1 means it is greater than this record's.
  TMDSCompareResult result = mcmpCacheEqualsCurrent;
  OnCompareCurrentValue(this, result);
  if (result == mcmpCacheGreater) return 1;
  if (result == mcmpCurrentGreater) return -1;
  return 0;
}

void TMCustomDataSet::DoSortExchange(int a, int b) {
  const int count = GetCount();
  if (a < 0 || b < 0 || a >= count || b >= count || a == b) return;
  SetPosition(a);
  try {
    DoExchange(b);
  } catch (...) {
    ReapplyPosition();
    throw;
  }
  ReapplyPosition();
}

// Needs records in rising order and a key remembered beforehand, since OnCacheCurrentValue is not
// called here.
int TMCustomDataSet::QuickFind() {
  CheckActive();
  if (GetIsEmpty()) return -1;
  if (!OnCompareCurrentValue) RaiseData(348);
  BeginScrollUpdate();
  const int n = GetCount();
  int step = n / 2;
  int pos = n / 2;
  int previous = -1;
  int result = 0;
  try {
    // The step halves down to 1, and previous catches the walk turning back between two
    // neighbours. With eight records keyed 0, 10 and so on to 70 and 45 sought, pos goes 4, 6, 5,
    // 4; the next step would return to 5, so the search ends on 4 with -1.
    for (;;) {
      const int c = DoSortCompareValues(pos);
      if (c > 0) {
        step = std::max(step / 2, 1);
        if (pos + step == previous) {
          result = -1;
          break;
        }
        previous = pos;
        pos += step;
        if (pos > n - 1) {
          pos = n - 1;
          result = -1;
          break;
        }
      } else if (c < 0) {
        step = std::max(step / 2, 1);
        if (pos - step == previous) {
          result = 1;
          break;
        }
        previous = pos;
        pos -= step;
        if (pos < 0) {
          pos = 0;
          result = 1;
          break;
        }
      } else {
        result = 0;
        break;
      }
    }
  } catch (...) {
    EndScrollUpdate();
    throw;
  }
  EndScrollUpdate();
  // EndScrollUpdate goes back to the starting record, so the move to the result has to follow it.
  SetPosition(pos);
  return result;
}

namespace {

void CopyValue(TMField* from, TMField* to) {
  if (from->GetIsNull()) {
    to->SetNull();
    return;
  }
  switch (from->DataType()) {
    case mftInteger:
      to->SetAsInteger(from->GetAsInteger());
      break;
    case mftFloat:
      to->SetAsFloat(from->GetAsFloat());
      break;
    case mftExtended:
      to->SetAsExtended(from->GetAsExtended());
      break;
    case mftDateTime:
      to->SetAsDateTime(from->GetAsDateTime());
      break;
    default:
      to->SetAsString(from->GetAsString());
      break;
  }
}

}  // namespace

void TMCustomDataSet::CopyFieldValuesByName(TMCustomDataSet* source) {
  for (int i = 0; i < source->GetFieldCount(); ++i) {
    TMField* from = source->Fields()->GetFields(i);
    if (TMField* to = FindField(from->FieldName())) CopyValue(from, to);
  }
}

void TMCustomDataSet::CopyFieldValuesByIndex(TMCustomDataSet* source) {
  const int n = std::min(source->GetFieldCount(), GetFieldCount());
  for (int i = 0; i < n; ++i) CopyValue(source->Fields()->GetFields(i), Fields()->GetFields(i));
}

void TMCustomDataSet::NotifyInterfaces(TMDataInterfaceAction action, int parameter) {
  if (interfaces_.empty()) return;
  // A copy: a receiver may detach itself or others while being told.
  const std::vector<TMDataInterface*> list = interfaces_;
  for (TMDataInterface* i : list) {
    // An interface that left earlier in this round may no longer exist, so its pointer is looked
    // up in the live list before it is used. One attached during the round is not told.
    if (std::find(interfaces_.begin(), interfaces_.end(), i) == interfaces_.end()) continue;
    i->NotifyOwner(this, action, parameter);
  }
}

void TMCustomDataSet::DetachInterfaces() {
  while (!interfaces_.empty()) {
    TMDataInterface* first = interfaces_.front();
    try {
      first->SetDataSet(nullptr);
    } catch (...) {
      // A raising receiver still leaves: no interface may keep a data set
      // that is going away.
    }
    // A receiver that failed to leave is dropped so the loop ends.
    if (!interfaces_.empty() && interfaces_.front() == first) {
      interfaces_.erase(interfaces_.begin());
      first->dataSet_ = nullptr;
    }
  }
}

void TMCustomDataSet::SetData(void*) { RaiseData346(WideToAnsi(ClassName())); }

// The controls leave first, so the closing notice sent by Close reaches none of them.
void TMCustomDataSet::BeforeDestroy() {
  DetachInterfaces();
  bookmarks_->Clear();
  Close();
}

void TMCustomDataSet::SetCurrentFieldNull(int, int) {}
void TMCustomDataSet::SetCurrentStringFieldValue(int, int, const AnsiString&) {}
void TMCustomDataSet::SetCurrentIntegerFieldValue(int, int, int) {}
void TMCustomDataSet::SetCurrentFloatFieldValue(int, int, double) {}
void TMCustomDataSet::SetCurrentExtendedFieldValue(int, int, mextended) {}
void TMCustomDataSet::SetCurrentDateTimeFieldValue(int, int, TDateTime) {}

bool TMCustomDataSet::WasPreviousFieldNull(int, int) const { return true; }
AnsiString TMCustomDataSet::GetPreviousStringFieldValue(int, int) const { return AnsiString(); }
int TMCustomDataSet::GetPreviousIntegerFieldValue(int, int) const { return 0; }
double TMCustomDataSet::GetPreviousFloatFieldValue(int, int) const { return 0.0; }
mextended TMCustomDataSet::GetPreviousExtendedFieldValue(int, int) const { return 0.0; }
TDateTime TMCustomDataSet::GetPreviousDateTimeFieldValue(int, int) const { return 0.0; }
