/*
 * Keeps untyped pointers in a vector and tells a derived list about changes through Notify, which
 * does nothing here. Notify runs after the vector has changed, so an override sees the new state.
 * Add, Insert, SetItems and Delete send no notice for a null pointer, and Exchange, Move, Sort and
 * Pack send none at all.
 */
#include "platform/rtl/list.h"

#include <algorithm>
#include <string>

namespace {
[[noreturn]] void ListError(const char* what, int index) {
  throw EListError(AnsiToWide(std::string(what) + " (" + std::to_string(index) + ")"));
}
}  // namespace

TList::~TList() {
  // A derived list's Notify is gone by now; the items are simply dropped.
  items_.clear();
}

void TList::Notify(void*, TListNotification) {}

void TList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListError("List index out of bounds", index);
}

void TList::SetCount(int count) {
  if (count < 0) ListError("List count out of bounds", count);
  // Growth needs no notices, as the new entries are null; shrinking goes through Delete so that
  // each dropped item gets its own.
  if (count > Count()) items_.resize(count, nullptr);
  else
    while (Count() > count) Delete(Count() - 1);
}

void TList::SetCapacity(int capacity) {
  if (capacity < Count()) ListError("List capacity out of bounds", capacity);
  // A value below the present capacity changes nothing, since reserve does not shrink a vector.
  items_.reserve(capacity);
}

void* TList::Items(int index) const {
  CheckIndex(index);
  return items_[index];
}

void TList::SetItems(int index, void* item) {
  CheckIndex(index);
  void* old = items_[index];
  if (old == item) return;
  items_[index] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

int TList::Add(void* item) {
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) ListError("List index out of bounds", index);
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  CheckIndex(index);
  void* item = items_[index];
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  void* found = items_[index];
  items_.erase(items_.begin() + index);
  Notify(found, lnExtracted);
  return found;
}

int TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Clear() { SetCount(0); }

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[index1], items_[index2]);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  void* item = items_[curIndex];
  items_.erase(items_.begin() + curIndex);
  // newIndex is the item's final place, counted after the removal: Move(0, 2) turns A B C D into B
  // C A D.
  items_.insert(items_.begin() + newIndex, item);
}

void TList::Pack() {
  // Going from the end, an erase shifts only entries already checked.
  for (int i = Count() - 1; i >= 0; --i)
    if (!items_[i]) items_.erase(items_.begin() + i);
}

void TList::Sort(const std::function<int(void*, void*)>& compare) {
  // Null entries are passed to compare too, unless Pack has removed them.
  std::stable_sort(items_.begin(), items_.end(), [&compare](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::Assign(const TList& source) {
  if (&source == this) return;
  Clear();
  for (void* p : source.items_) Add(p);
}
