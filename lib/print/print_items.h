#pragma once
// What the band's columns, rows, styles and fields share: names (trimmed,
// letters, digits and "_", not beginning with a digit, unique without
// regard to letter case, the empty name meaning unnamed), default names
// from a prefix of the class, the name rule of a copy, the lookups by name
// and by index raising the print errors of each collection, and change
// reports that reach the band.
#include <functional>

#include "lib/foundation/named_items.h"
#include "lib/print/print_types.h"

// Raises EMPrintError with the code and the text.
[[noreturn]] void RaisePrintError(std::int32_t code, const AnsiString& text);

// Runs fn inside one update bracket of the collection. The bracket is
// closed also when fn raises; the exception then goes on to the caller
// (one raised while closing the bracket after it is dropped).
void WithUpdateBracket(TCollection* collection, const std::function<void()>& fn);

class TMPrintItem : public TMNamedItem {
  QX_PERSISTENT(TMPrintItem, TMNamedItem)
 public:
  // Both names trimmed, neither empty, equal through the Windows-1250 case
  // table (the same on every machine).
  static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
  bool HasName(const AnsiString& name) const { return IsTheSameName(Name(), name); }
  // The band of the item's collection, or none.
  TMPrintBand* GetBand() const;

 protected:
  explicit TMPrintItem(TCollection* collection) : TMNamedItem(collection) {}
  // The name of a copy: the source's when the item has no collection or no
  // item of its collection (itself included) has that name; failures of
  // the renaming are swallowed. Otherwise the item keeps its own name.
  void AssignName(const TMPrintItem* source);
};

// The base of the band's four collections.
class TMPrintItems : public TMNamedItems {
  QX_PERSISTENT(TMPrintItems, TMNamedItems)
 public:
  TMPrintItems(TMPrintBand* band, const TClassInfo* itemClass, const TMNameCodes& codes)
      : TMNamedItems(itemClass, codes), band_(band) {}

  TMPrintBand* Band() const { return band_; }
  TPersistent* GetOwner() const override;
  // Every report goes to the band's InvalidateDesignPreview.
  void Update(TCollectionItem* item) override;

  template <class T>
  T* ItemAt(int index) const {
    return static_cast<T*>(NamedItem(index));
  }
  template <class T>
  T* FindAs(const AnsiString& name) const {
    return static_cast<T*>(Find(name));
  }
  template <class T>
  T* ByNameAs(const AnsiString& name) const {
    return static_cast<T*>(ByName(name));
  }
  template <class T>
  T* AddAs() {
    return static_cast<T*>(AddNamed());
  }

 private:
  TMPrintBand* band_;
};
