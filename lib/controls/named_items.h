#pragma once
// Collection items addressed by name. Named pictures, status buttons,
// filter buttons, toolbar icons and tool panel buttons share one protocol:
// a name is stored trimmed, holds only letters A-Z and a-z, digits and "_"
// and does not begin with a digit; it is unique in its collection without
// regard to letter case; the empty name (any number of them) means
// unnamed. The families differ only in their error codes, their default
// name and in whether their visible text follows the name, so the protocol
// lives here once and each family supplies those parts.
#include <cstdint>
#include <functional>

#include "platform/classes/collection.h"

// The EMCtrlsError codes of one family.
struct TMNameCodes {
  std::int32_t InvalidChar;   // a character outside the valid ones
  std::int32_t LeadingDigit;  // the name begins with a digit
  std::int32_t Duplicate;     // another item of the collection has the name
  std::int32_t NotAdded;      // the collection made no item
  std::int32_t Index;         // index out of range
  std::int32_t NotFound;      // no item has the name
};

class TMNamedItem : public TCollectionItem {
  QX_PERSISTENT(TMNamedItem, TCollectionItem)
 public:
  static void Published(TPublisher<TMNamedItem>& p);

  static constexpr const char* ValidNameChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

  const AnsiString& Name() const { return name_; }
  // Trims, validates and checks uniqueness; raises EMCtrlsError and then
  // changes nothing. Setting the current name again does nothing.
  void SetName(const AnsiString& value);
  // True when this item's name and `name` are the same name.
  bool HasName(const AnsiString& name) const { return IsTheSameName(name_, name); }

  // Both trimmed names non-empty and equal ignoring letter case (names hold
  // only ASCII letters, so ASCII case folding is all it takes).
  static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
  // The trimmed name, or EMCtrlsError with the name as given.
  static AnsiString ValidateName(const AnsiString& name, const TMNameCodes& codes);
  // The first item of the collection with the name; none for a blank name.
  static TMNamedItem* FindIn(const TCollection* collection, const AnsiString& name);

  AnsiString GetDisplayName() const override;
  AnsiString GetNamePath() const override;

 protected:
  explicit TMNamedItem(TCollection* collection);
  virtual const TMNameCodes& NameCodes() const = 0;
  // Stores a new name that passed every check. The plain rule stores it and
  // reports a change of this item; families whose text follows the name
  // override this (TextFollowsName tells whether it does).
  virtual void StoreName(const AnsiString& oldName, const AnsiString& newName);
  void StoreNameOnly(const AnsiString& name) { name_ = name; }
  // The visible text follows the name when both are empty or the text is
  // the same name as the old one.
  static bool TextFollowsName(const AnsiString& text, const AnsiString& oldName);
  // Names a new item stem1, stem2, ...: the first one the collection does
  // not hold yet. An item without a collection stays unnamed.
  void GiveDefaultName(const AnsiString& stem);
  // An unnamed item takes a name made from its visible text: Polish letters
  // made plain, other invalid characters dropped, "_" before a leading
  // digit; when that name is free. Failures are ignored.
  void DeriveNameFromText(const AnsiString& text);
  // Copying from an item of the class named `className` (or derived): the
  // name when it is free in this collection, else none; then copyOthers.
  // All inside one update bracket of the collection. Any other source goes
  // to the platform's assignment, which refuses it.
  void AssignNamed(TPersistent* source, const char* className, const std::function<void()>& copyOthers);

 private:
  AnsiString name_;
};

// A collection of named items with lookups by name and range-checked
// indexed access, raising the family's codes.
class TMNamedItems : public TCollection {
  QX_PERSISTENT(TMNamedItems, TCollection)
 public:
  TMNamedItems(const TClassInfo* itemClass, const TMNameCodes& codes) : TCollection(itemClass), codes_(codes) {}

  const TMNameCodes& NameCodes() const { return codes_; }
  // The item at the index; the family's index error outside 0..Count-1.
  TMNamedItem* NamedItem(int index) const;
  // Assigns `item` into the item at the index.
  void SetNamedItem(int index, TMNamedItem* item);
  TMNamedItem* Find(const AnsiString& name) const { return TMNamedItem::FindIn(this, name); }
  // Find, or the family's not-found error with the name as given.
  TMNamedItem* ByName(const AnsiString& name) const;
  // The platform's add; the family's not-added error when it made none.
  TMNamedItem* AddNamed();

 private:
  const TMNameCodes& codes_;
};
