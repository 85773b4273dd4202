#pragma once
// Collections of persistent items that report their changes to the
// collection (and through Update to its owner).
//
// Change reports: an item's Changed(false) calls the collection's Update
// with the item, Changed(true) and every addition, removal or move call
// Update with none; inside BeginUpdate/EndUpdate nothing is reported, and
// the closing EndUpdate reports once, for all items.
#include <vector>

#include "platform/classes/persistent.h"

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  QX_PERSISTENT(TCollectionItem, TPersistent)
 public:
  // Joins the collection (at its end) when one is given.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return collection_; }
  virtual void SetCollection(TCollection* collection);
  int ID() const { return id_; }
  int Index() const;
  // Moves the item; EListError when the index is outside the collection.
  virtual void SetIndex(int index);
  AnsiString DisplayName() const { return GetDisplayName(); }
  virtual void SetDisplayName(const AnsiString& value);
  // "<collection path>[index]", or the class name without collection.
  AnsiString GetNamePath() const override;
  TPersistent* GetOwner() const override;
  // The class name unless a derived item has a better one.
  virtual AnsiString GetDisplayName() const { return ClassType()->Name(); }

 protected:
  // Reports a change: for this item alone, or for all items.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  QX_PERSISTENT(TCollection, TPersistent)
 public:
  // itemClass must be a collection item class that can be created from a
  // collection (it has a constructor taking TCollection*).
  explicit TCollection(const TClassInfo* itemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  const TClassInfo* ItemClass() const { return itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;  // EListError out of range
  void SetItem(int index, TCollectionItem* value) { Items(index)->Assign(value); }
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  void Exchange(int index1, int index2);

  virtual void BeginUpdate() { ++updateCount_; }
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Copies the items of another collection: clears this one and adds one
  // item per source item, assigned from it.
  void Assign(TPersistent* source) override;
  // "<owner path>.<property name>" when the owner publishes this collection
  // as a property, else the class name.
  AnsiString GetNamePath() const override;
  // The name of the owner's published property that holds this collection.
  AnsiString PropName() const;
  TPersistent* Owner() const { return GetOwner(); }
  // Called for every reported change: the item, or none for all items.
  virtual void Update(TCollectionItem* item) { (void)item; }

 protected:
  virtual void Notify(TCollectionItem* item, TCollectionNotification action) {
    (void)item;
    (void)action;
  }
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  const TClassInfo* itemClass_;
  std::vector<TCollectionItem*> items_;
  int updateCount_ = 0;
  int nextId_ = 0;
};

// A collection that knows its owner (a component or other persistent).
class TOwnedCollection : public TCollection {
  QX_PERSISTENT(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* owner, const TClassInfo* itemClass) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};
