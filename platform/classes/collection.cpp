/*
 * Keeps an ordered list of item pointers in step with each item's link back to its collection.
 * Joining and leaving go through InsertItem and RemoveItem, whether they start in an item's
 * constructor, destructor or SetCollection or in the collection's own methods, so a deleted item
 * takes itself off the list. Reports are held while updateCount_ is above zero; the count nests,
 * and the step that brings it back to zero sends one report. An item's index is its place in
 * items_, while its ID comes from a counter that only grows.
 */
#include "platform/classes/collection.h"

#include <algorithm>
#include <string>

namespace {
[[noreturn]] void IndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

// --- item ---------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) {
  if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

// Leaving comes before joining, because InsertItem overwrites collection_ and RemoveItem clears
// it. The item lands at the end of the new collection with a fresh ID; null just detaches it.
void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection_ == collection) return;
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& v = collection_->items_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TCollectionItem::SetIndex(int index) {
  int cur = Index();
  if (cur < 0 || cur == index) return;
  auto& v = collection_->items_;
  if (index < 0 || index >= static_cast<int>(v.size())) IndexError(index);
  // The index is the final position, since the item is taken out first: moving A from 0 to 2 in A,
  // B, C, D leaves B, C, D, and inserting at 2 gives B, C, A, D.
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const AnsiString&) { Changed(false); }

AnsiString TCollectionItem::GetNamePath() const {
  if (!collection_) return ClassType()->Name();
  return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

// --- collection ----------------------------------------------------------------------

TCollection::TCollection(const TClassInfo* itemClass) : itemClass_(itemClass) {}

TCollection::~TCollection() {
  updateCount_ = 1;  // no reports while going
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

// Add and Insert hold the reports back while the item is made (directly,
// not through the virtual BeginUpdate/EndUpdate, which a collection may
// give effects of its own), so the single report comes once the item is
// whole.
TCollectionItem* TCollection::Add() {
  if (!itemClass_ || !itemClass_->CreateItem)
    throw EListError(AnsiString("Cannot create an item of class ") + (itemClass_ ? itemClass_->Name() : "nil"));
  ++updateCount_;
  TCollectionItem* item = nullptr;
  try {
    item = itemClass_->CreateItem(this);
  } catch (...) {
    if (--updateCount_ == 0) Changed();
    throw;
  }
  if (--updateCount_ == 0) Changed();
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  // Count() itself is allowed here, unlike in Items, and means append: with three items, Insert(3)
  // adds at position 3 and SetIndex(3) finds nothing to move.
  if (index < 0 || index > Count()) IndexError(index);
  ++updateCount_;
  TCollectionItem* item = nullptr;
  try {
    item = Add();
    item->SetIndex(index);
  } catch (...) {
    if (--updateCount_ == 0) Changed();
    throw;
  }
  if (--updateCount_ == 0) Changed();
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Sent while the item is still whole and listed. The delete then sends cnExtracting through
  // RemoveItem, so a Notify override hears both, in that order.
  Notify(item, TCollectionNotification::cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  try {
    while (!items_.empty()) delete items_.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* i : items_)
    if (i->id_ == id) return i;
  return nullptr;
}

void TCollection::Exchange(int index1, int index2) {
  // Both calls are made for their bounds checks, so a bad index raises EListError before anything
  // is swapped.
  Items(index1);
  Items(index2);
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
  Changed();
}

void TCollection::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  item->id_ = nextId_++;
  Notify(item, TCollectionNotification::cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  Notify(item, TCollectionNotification::cnExtracting);
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  item->collection_ = nullptr;
  Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TCollection*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  // Without this test Clear would delete the very items that are about to be copied.
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* i : src->items_) Add()->Assign(i);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TCollection::PropName() const {
  TPersistent* owner = GetOwner();
  if (!owner) return AnsiString();
  for (const TPropInfo* p : owner->ClassInfo()->Properties())
    if ((p->Kind == TTypeKind::tkCollection || p->Kind == TTypeKind::tkClass) && p->GetObj(owner) == this)
      return p->Name;
  return AnsiString();
}

AnsiString TCollection::GetNamePath() const {
  AnsiString result = ClassType()->Name();
  TPersistent* owner = GetOwner();
  if (!owner) return result;
  AnsiString s = owner->GetNamePath();
  if (s.empty()) return result;
  AnsiString p = PropName();
  if (p.empty()) return result;
  return s + "." + p;
}
