/*
 * Keeps the names of collection items valid and unique, and finds items by them. A rename runs
 * through SetName, which trims, asks CheckCanRename, validates, searches the collection for a
 * clash and only then hands the result to StoreName, so a refusal leaves the old name. Default
 * names, names derived from text and copied names take that same path. The collection class adds
 * lookups that report failures through the code table given at construction; it is held by
 * reference and must outlive the collection.
 */
#include "lib/foundation/named_items.h"

#include "lib/errors/control_errors.h"
#include "lib/foundation/class_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void RaiseCtrlsNameError(std::int32_t code, const AnsiString& text) {
  EMException::Raise<EMCtrlsError>(code, text);
}

void TMNameCodes::Fail(std::int32_t code, const AnsiString& text) const {
  if (Raise) Raise(code, text);
  // A raiser that returned is no raiser: fall back on the controls' area.
  RaiseCtrlsNameError(code, text);
}

TMCustomNamedItem::TMCustomNamedItem(TCollection* collection) : TCollectionItem(collection) {}

void TMNamedItem::Published(TPublisher<TMNamedItem>& p) {
  p.String("Name", &TMNamedItem::Name, &TMNamedItem::SetName);
}

bool TMCustomNamedItem::IsAnotherNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

bool TMCustomNamedItem::IsFirstNameChar(char c) { return IsAnotherNameChar(c) && !IsDigit(c); }

// Text "2 items!" loses the blank and the mark, giving "2items", and the leading digit then brings
// the prefix: "_2items".
AnsiString TMCustomNamedItem::MakeValidName(const AnsiString& text) {
  AnsiString derived = TxTools(TxTools(text).NoPl()).DelAnyOtherChar(ValidNameChars);
  if (!derived.empty() && IsDigit(derived[0])) derived = "_" + derived;
  return derived;
}

bool TMCustomNamedItem::IsTheSameName(const AnsiString& a, const AnsiString& b) {
  const AnsiString ta = Trim(a), tb = Trim(b);
  if (ta.empty() || tb.empty()) return false;
  return SameText(ta, tb);
}

AnsiString TMCustomNamedItem::ValidateName(const AnsiString& name, const TMNameCodes& codes) {
  const AnsiString trimmed = Trim(name);
  // Fail does not return, so the first broken rule decides: "1-a" reports InvalidChar, not
  // LeadingDigit. An empty name passes both tests.
  for (char c : trimmed)
    if (!IsAnotherNameChar(c)) codes.Fail(codes.InvalidChar, name);
  if (!trimmed.empty() && IsDigit(trimmed[0])) codes.Fail(codes.LeadingDigit, name);
  return trimmed;
}

TMCustomNamedItem* TMCustomNamedItem::FindIn(const TCollection* collection, const AnsiString& name) {
  if (!collection || Trim(name).empty()) return nullptr;
  for (int i = 0; i < collection->Count(); ++i) {
    // Items of another class give null here and are skipped.
    auto* item = dynamic_cast<TMCustomNamedItem*>(collection->Items(i));
    if (item && item->HasName(name)) return item;
  }
  return nullptr;
}

void TMCustomNamedItem::SetName(const AnsiString& value) {
  const AnsiString trimmed = Trim(value);
  // This comparison respects letter case, so "save" to "Save" is a real rename; the duplicate
  // search below leaves this item out and lets it through.
  if (trimmed == name_) return;
  CheckCanRename();
  const TMNameCodes& codes = NameCodes();
  ValidateName(trimmed, codes);
  if (!trimmed.empty() && Collection()) {
    const TCollection* c = Collection();
    for (int i = 0; i < c->Count(); ++i) {
      auto* other = dynamic_cast<TMCustomNamedItem*>(c->Items(i));
      if (other && other != this && IsTheSameName(other->name_, trimmed)) codes.Fail(codes.Duplicate, value);
    }
  }
  // The first argument refers to name_ itself. An override must finish with oldName before
  // storing, since afterwards it reads as the new name.
  StoreName(name_, trimmed);
}

void TMCustomNamedItem::StoreName(const AnsiString& /*oldName*/, const AnsiString& newName) {
  name_ = newName;
  Changed(false);
}

bool TMCustomNamedItem::TextFollowsName(const AnsiString& text, const AnsiString& oldName) {
  return (text.empty() && oldName.empty()) || IsTheSameName(text, oldName);
}

void TMCustomNamedItem::GiveDefaultName(const AnsiString& stem) {
  TCollection* c = Collection();
  if (!c) return;
  // Count + 1 numbers always hold a free one.
  for (int n = 1; n <= c->Count() + 1; ++n) {
    // With "Icon1" and "Icon2" taken, the stem "Icon" gives "Icon3".
    const AnsiString candidate = stem + IntToStr(n);
    if (FindIn(c, candidate)) continue;
    // Only one free name is tried; if it is refused, the error is swallowed and the item keeps the
    // name it had.
    try {
      SetName(candidate);
    } catch (const Exception&) {
    }
    return;
  }
}

void TMCustomNamedItem::DeriveNameFromText(const AnsiString& text) {
  if (!name_.empty()) return;
  // Text with nothing usable gives an empty name, which FindIn does not match and SetName takes as
  // no change.
  const AnsiString derived = MakeValidName(text);
  if (Collection() && FindIn(Collection(), derived)) return;
  try {
    SetName(derived);
  } catch (const Exception&) {
  }
}

void TMCustomNamedItem::AssignNamed(TPersistent* source, const char* className,
                                    const std::function<void()>& copyOthers) {
  if (!IsNameOfObjectParentClass(source, className, true)) {
    TCollectionItem::Assign(source);
    return;
  }
  // The class test above is what makes this cast valid, so className must name a class derived
  // from TMCustomNamedItem.
  auto* from = static_cast<TMCustomNamedItem*>(source);
  TCollection* c = Collection();
  if (c) c->BeginUpdate();
  try {
    // Copying a named item within one collection finds the source itself, so the copy becomes
    // unnamed.
    if (!c || !FindIn(c, from->Name())) {
      try {
        SetName(from->Name());
      } catch (const Exception&) {
        SetName("");
      }
    } else {
      SetName("");
    }
    copyOthers();
  } catch (...) {
    // copyOthers or a refused rename can raise, and the update bracket must be closed on that path
    // too.
    if (c) c->EndUpdate();
    throw;
  }
  if (c) c->EndUpdate();
}

AnsiString TMCustomNamedItem::GetDisplayName() const {
  return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

AnsiString TMCustomNamedItem::GetNamePath() const {
  if (name_.empty() || !Collection()) return TCollectionItem::GetNamePath();
  // A collection path "Form1.Icons" and the name "Save" give "Form1.Icons.Save".
  return Collection()->GetNamePath() + "." + name_;
}

TMCustomNamedItem* TMCustomNamedItems::NamedItem(int index) const {
  if (index < 0 || index >= Count()) codes_.Fail(codes_.Index, IntToStr(index));
  // The cast is unchecked, so the collection's item class has to derive from TMCustomNamedItem.
  return static_cast<TMCustomNamedItem*>(Items(index));
}

// A bad index raises in NamedItem before anything is assigned.
void TMCustomNamedItems::SetNamedItem(int index, TMCustomNamedItem* item) { NamedItem(index)->Assign(item); }

TMCustomNamedItem* TMCustomNamedItems::ByName(const AnsiString& name) const {
  TMCustomNamedItem* item = Find(name);
  if (!item) codes_.Fail(codes_.NotFound, name);
  return item;
}

TMCustomNamedItem* TMCustomNamedItems::AddNamed() {
  // The cast gives null both when no item was made and when it is of another class; both end as
  // NotAdded.
  auto* item = dynamic_cast<TMCustomNamedItem*>(Add());
  if (!item) codes_.Fail(codes_.NotAdded, "");
  return item;
}
