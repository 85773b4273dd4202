#pragma once
// TList: the run-time library's list of untyped pointers. It never owns
// what it points to; Notify lets a derived list react to items added,
// removed or extracted.
#include <functional>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// <0, 0, >0 for two items.
using TListSortCompare = int (*)(void* item1, void* item2);

class TList : public TObject {
  QX_CLASS(TList, TObject)
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() override;

  int Count() const { return static_cast<int>(items_.size()); }
  // Growing fills with null pointers; shrinking deletes from the end.
  void SetCount(int count);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int capacity);

  void* Items(int index) const;
  void* operator[](int index) const { return Items(index); }
  void SetItems(int index, void* item);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }

  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Deletes the first occurrence; its former index or -1.
  int Remove(void* item);
  // Takes the first occurrence out without a deletion notice; the item or null.
  void* Extract(void* item);
  int IndexOf(const void* item) const;
  void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  // Drops the null pointers.
  void Pack();
  // Stable; takes a TListSortCompare or any callable alike.
  void Sort(const std::function<int(void*, void*)>& compare);
  void Assign(const TList& source);
  void** List() { return items_.data(); }
  const std::vector<void*>& Vector() const { return items_; }

 protected:
  virtual void Notify(void* item, TListNotification action);

 private:
  std::vector<void*> items_;
  void CheckIndex(int index) const;
};
