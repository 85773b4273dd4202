#pragma once
// Collection items addressed by name. The library names many kinds of
// collection items the same way: named pictures, status, filter and tool
// panel buttons, toolbar icons, dataset fields, query parameters, column
// sections and configuration parameters. A name is stored trimmed, holds
// only letters A-Z and a-z, digits and "_" and does not begin with a digit;
// it is unique in its collection without regard to letter case; the empty
// name (any number of them) means unnamed. The families differ in their
// error codes and error area, their default name, whether a second text
// follows the name, whether a rename is reported and when a rename is
// refused, so the protocol lives here once and each family supplies those
// parts through its code table and the virtual hooks below.
//
// TMCustomNamedItem is the protocol without a published property, for
// families that publish the name under a name of their own (a field's
// "FieldName"); TMNamedItem publishes it as "Name".
#include <cstdint>
#include <functional>

#include "platform/classes/collection.h"

// Raises the error of one area with a code and its text parameter. It must
// not return.
using TMNameErrorRaiser = void (*)(std::int32_t code, const AnsiString& text);
// EMCtrlsError, the area of the visual components' names.
[[noreturn]] void RaiseCtrlsNameError(std::int32_t code, const AnsiString& text);

// The error codes of one family, and the area they belong to.
struct TMNameCodes {
  std::int32_t InvalidChar;   // a character outside the valid ones
  std::int32_t LeadingDigit;  // the name begins with a digit
  std::int32_t Duplicate;     // another item of the collection has the name
  std::int32_t NotAdded;      // the collection made no item
  std::int32_t Index;         // index out of range
  std::int32_t NotFound;      // no item has the name
  TMNameErrorRaiser Raise = RaiseCtrlsNameError;

  [[noreturn]] void Fail(std::int32_t code, const AnsiString& text) const;
};

class TMCustomNamedItem : public TCollectionItem {
  QX_PERSISTENT(TMCustomNamedItem, TCollectionItem)
 public:
  static constexpr const char* ValidNameChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

  const AnsiString& Name() const { return name_; }
  // Trims, validates and checks uniqueness; raises the family's error and
  // then changes nothing. Setting the current name again does nothing.
  void SetName(const AnsiString& value);
  // True when this item's name and `name` are the same name.
  bool HasName(const AnsiString& name) const { return IsTheSameName(name_, name); }

  // Both trimmed names non-empty and equal ignoring letter case (names hold
  // only ASCII letters, so ASCII case folding is all it takes).
  static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
  // The trimmed name, or the family's error with the name as given.
  static AnsiString ValidateName(const AnsiString& name, const TMNameCodes& codes);
  // The first item of the collection with the name; none for a blank name.
  static TMCustomNamedItem* FindIn(const TCollection* collection, const AnsiString& name);
  // c may stand in a name / may begin one.
  static bool IsAnotherNameChar(char c);
  static bool IsFirstNameChar(char c);
  // A name made from any text: Polish letters made plain, other invalid
  // characters dropped, "_" before a leading digit. Empty when nothing is
  // left. Not compared with the names in use.
  static AnsiString MakeValidName(const AnsiString& text);

  AnsiString GetDisplayName() const override;
  AnsiString GetNamePath() const override;

 protected:
  explicit TMCustomNamedItem(TCollection* collection);
  virtual const TMNameCodes& NameCodes() const = 0;
  // Called by SetName once the name really changes, before any other check:
  // a family that refuses renaming in some state raises here.
  virtual void CheckCanRename() {}
  // Stores a new name that passed every check. The plain rule stores it and
  // reports a change of this item; families whose text follows the name, or
  // that report nothing, override this (TextFollowsName tells whether a
  // text follows).
  virtual void StoreName(const AnsiString& oldName, const AnsiString& newName);
  void StoreNameOnly(const AnsiString& name) { name_ = name; }
  // The visible text follows the name when both are empty or the text is
  // the same name as the old one.
  static bool TextFollowsName(const AnsiString& text, const AnsiString& oldName);
  // Names a new item stem1, stem2, ...: the first one the collection does
  // not hold yet. An item without a collection stays unnamed.
  void GiveDefaultName(const AnsiString& stem);
  // An unnamed item takes a name made from its visible text (MakeValidName)
  // when that name is free. Failures are ignored.
  void DeriveNameFromText(const AnsiString& text);
  // Copying from an item of the class named `className` (or derived): the
  // name when it is free in this collection, else none; then copyOthers.
  // All inside one update bracket of the collection. Any other source goes
  // to the platform's assignment, which refuses it.
  void AssignNamed(TPersistent* source, const char* className, const std::function<void()>& copyOthers);

 private:
  AnsiString name_;
};

// A named item whose name is the published property "Name".
class TMNamedItem : public TMCustomNamedItem {
  QX_PERSISTENT(TMNamedItem, TMCustomNamedItem)
 public:
  static void Published(TPublisher<TMNamedItem>& p);

  static TMNamedItem* FindIn(const TCollection* collection, const AnsiString& name) {
    return dynamic_cast<TMNamedItem*>(TMCustomNamedItem::FindIn(collection, name));
  }

 protected:
  explicit TMNamedItem(TCollection* collection) : TMCustomNamedItem(collection) {}
};

// A collection of named items with lookups by name and range-checked
// indexed access, raising the family's codes.
class TMCustomNamedItems : public TCollection {
  QX_PERSISTENT(TMCustomNamedItems, TCollection)
 public:
  TMCustomNamedItems(const TClassInfo* itemClass, const TMNameCodes& codes) : TCollection(itemClass), codes_(codes) {}

  const TMNameCodes& NameCodes() const { return codes_; }
  // The item at the index; the family's index error outside 0..Count-1.
  TMCustomNamedItem* NamedItem(int index) const;
  // Assigns `item` into the item at the index.
  void SetNamedItem(int index, TMCustomNamedItem* item);
  TMCustomNamedItem* Find(const AnsiString& name) const { return TMCustomNamedItem::FindIn(this, name); }
  // Find, or the family's not-found error with the name as given.
  TMCustomNamedItem* ByName(const AnsiString& name) const;
  // The platform's add; the family's not-added error when it made none.
  TMCustomNamedItem* AddNamed();

 private:
  const TMNameCodes& codes_;
};

// The collection of TMNamedItem families.
class TMNamedItems : public TMCustomNamedItems {
  QX_PERSISTENT(TMNamedItems, TMCustomNamedItems)
 public:
  TMNamedItems(const TClassInfo* itemClass, const TMNameCodes& codes) : TMCustomNamedItems(itemClass, codes) {}

  TMNamedItem* NamedItem(int index) const { return static_cast<TMNamedItem*>(TMCustomNamedItems::NamedItem(index)); }
  void SetNamedItem(int index, TMNamedItem* item) { TMCustomNamedItems::SetNamedItem(index, item); }
  TMNamedItem* Find(const AnsiString& name) const {
    return static_cast<TMNamedItem*>(TMCustomNamedItems::Find(name));
  }
  TMNamedItem* ByName(const AnsiString& name) const {
    return static_cast<TMNamedItem*>(TMCustomNamedItems::ByName(name));
  }
  TMNamedItem* AddNamed() { return static_cast<TMNamedItem*>(TMCustomNamedItems::AddNamed()); }
};
