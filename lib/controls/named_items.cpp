/*
 * Gives collection items names that are unique among their siblings, compared without regard to
 * case or surrounding blanks, and finds items by index or name. SetName is the gate: it trims,
 * checks the characters, searches the siblings and only then hands the result to StoreName. The
 * methods that choose a name themselves swallow SetName's exception, so a refused name leaves the
 * item unnamed instead of stopping the caller, while a direct SetName raises with a code from the
 * family's table.
 */
#include "lib/controls/named_items.h"

#include "lib/errors/control_errors.h"
#include "lib/foundation/class_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"

namespace {

[[noreturn]] void RaiseCtrls(std::int32_t code, const AnsiString& text) {
  EMException::Raise<EMCtrlsError>(code, text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain ASCII ranges, so accented letters are refused whatever the locale.
bool IsValidNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

}  // namespace

TMNamedItem::TMNamedItem(TCollection* collection) : TCollectionItem(collection) {}

void TMNamedItem::Published(TPublisher<TMNamedItem>& p) {
  p.String("Name", &TMNamedItem::Name, &TMNamedItem::SetName);
}

// Two empty names don't count as equal, which lets several unnamed items share a collection.
bool TMNamedItem::IsTheSameName(const AnsiString& a, const AnsiString& b) {
  const AnsiString ta = Trim(a), tb = Trim(b);
  if (ta.empty() || tb.empty()) return false;
  return SameText(ta, tb);
}

// An empty name passes. " a1 " gives "a1", "a b" fails on the inner blank and "1a" on the leading
// digit.
AnsiString TMNamedItem::ValidateName(const AnsiString& name, const TMNameCodes& codes) {
  const AnsiString trimmed = Trim(name);
  for (char c : trimmed)
    if (!IsValidNameChar(c)) RaiseCtrls(codes.InvalidChar, name);
  if (!trimmed.empty() && IsDigit(trimmed[0])) RaiseCtrls(codes.LeadingDigit, name);
  return trimmed;
}

TMNamedItem* TMNamedItem::FindIn(const TCollection* collection, const AnsiString& name) {
  if (!collection || Trim(name).empty()) return nullptr;
  for (int i = 0; i < collection->Count(); ++i) {
    auto* item = dynamic_cast<TMNamedItem*>(collection->Items(i));
    if (item && item->HasName(name)) return item;
  }
  return nullptr;
}

void TMNamedItem::SetName(const AnsiString& value) {
  const AnsiString trimmed = Trim(value);
  // The comparison is exact, so changing "abc" to "ABC" goes through; the duplicate search skips
  // the item itself.
  if (trimmed == name_) return;
  const TMNameCodes& codes = NameCodes();
  ValidateName(trimmed, codes);
  if (!trimmed.empty() && Collection()) {
    const TCollection* c = Collection();
    for (int i = 0; i < c->Count(); ++i) {
      auto* other = dynamic_cast<TMNamedItem*>(c->Items(i));
      if (other && other != this && IsTheSameName(other->name_, trimmed)) RaiseCtrls(codes.Duplicate, value);
    }
  }
  // The first argument refers to name_ itself, so the old text is gone once StoreName has
  // assigned.
  StoreName(name_, trimmed);
}

void TMNamedItem::StoreName(const AnsiString& /*oldName*/, const AnsiString& newName) {
  name_ = newName;
  Changed(false);
}

bool TMNamedItem::TextFollowsName(const AnsiString& text, const AnsiString& oldName) {
  return (text.empty() && oldName.empty()) || IsTheSameName(text, oldName);
}

void TMNamedItem::GiveDefaultName(const AnsiString& stem) {
  TCollection* c = Collection();
  if (!c) return;
  // Count + 1 numbers always hold a free one.
  for (int n = 1; n <= c->Count() + 1; ++n) {
    const AnsiString candidate = stem + IntToStr(n);
    if (FindIn(c, candidate)) continue;
    try {
      SetName(candidate);
    } catch (const Exception&) {
    }
    // Leaves after the first free number even when SetName threw: a stem that breaks the rules
    // would fail with other numbers too.
    return;
  }
}

void TMNamedItem::DeriveNameFromText(const AnsiString& text) {
  if (!name_.empty()) return;
  AnsiString derived = TxTools(TxTools(text).NoPl()).DelAnyOtherChar(ValidNameChars);
  // Names may not begin with a digit: "2nd" becomes "_2nd".
  if (!derived.empty() && IsDigit(derived[0])) derived = "_" + derived;
  if (Collection() && FindIn(Collection(), derived)) return;
  try {
    SetName(derived);
  } catch (const Exception&) {
  }
}

void TMNamedItem::AssignNamed(TPersistent* source, const char* className,
                              const std::function<void()>& copyOthers) {
  if (!IsNameOfObjectParentClass(source, className, true)) {
    TCollectionItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMNamedItem*>(source);
  TCollection* c = Collection();
  if (c) c->BeginUpdate();
  try {
    // A sibling as source is found under its own name, so a copy within one collection ends up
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
    // Balances BeginUpdate when copyOthers throws; otherwise the collection would stay locked for
    // updates.
    if (c) c->EndUpdate();
    throw;
  }
  if (c) c->EndUpdate();
}

AnsiString TMNamedItem::GetDisplayName() const {
  return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

AnsiString TMNamedItem::GetNamePath() const {
  if (name_.empty() || !Collection()) return TCollectionItem::GetNamePath();
  return Collection()->GetNamePath() + "." + name_;
}

TMNamedItem* TMNamedItems::NamedItem(int index) const {
  if (index < 0 || index >= Count()) RaiseCtrls(codes_.Index, IntToStr(index));
  return static_cast<TMNamedItem*>(Items(index));
}

void TMNamedItems::SetNamedItem(int index, TMNamedItem* item) { NamedItem(index)->Assign(item); }

TMNamedItem* TMNamedItems::ByName(const AnsiString& name) const {
  TMNamedItem* item = Find(name);
  if (!item) RaiseCtrls(codes_.NotFound, name);
  return item;
}

TMNamedItem* TMNamedItems::AddNamed() {
  auto* item = dynamic_cast<TMNamedItem*>(Add());
  if (!item) RaiseCtrls(codes_.NotAdded, "");
  return item;
}
