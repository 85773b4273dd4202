/*
 * Answers run-time questions about persistent classes: what a class publishes, whether a property
 * value needs writing, which class a name stands for and what a colour is called. Class
 * descriptions are linked by parent pointers up to a null parent; method lookup walks that chain,
 * while property lookup uses a flattened table merged from it. The property tables share one lock
 * and the class registry has another. A class must have all its properties published before its
 * table is first asked for, since the merge happens once.
 */
#include "platform/classes/persistent.h"

#include <map>
#include <mutex>

#include "platform/rtl/colors.h"

// --- class information --------------------------------------------------------

bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
  // The walk starts at the class itself, so a class counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

// The lock is one for all classes and is taken on every call, so two threads cannot merge the same
// table. The returned reference is used after the lock is released, which works because the table
// does not change once built.
const std::vector<const TPropInfo*>& TClassInfo::Properties() const {
  // Recursive: the parent's table is built under the same lock.
  static std::recursive_mutex m;
  std::lock_guard<std::recursive_mutex> lock(m);
  if (!built_) {
    if (parent_) all_ = parent_->Properties();
    for (const auto& p : OwnProps) {
      // A class may republish a parent's property with other settings.
      bool replaced = false;
      for (auto& q : all_)
        if (SameText(q->Name, p->Name)) {
          // The override takes the parent's slot, so the order stays put: a parent with Left,
          // Width, Color and a class publishing Width and Font give Left, the class's Width,
          // Color, Font.
          q = p.get();
          replaced = true;
        }
      if (!replaced) all_.push_back(p.get());
    }
    built_ = true;
  }
  return all_;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (const TPropInfo* p : Properties())
    if (SameText(p->Name, name)) return p;
  return nullptr;
}

// The nearest class wins: a method published again under the same name hides the parent's.
const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TMethodInfo& m : c->OwnMethods)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

const TMethodInfo* qx_detail::FindMethodOf(const TPersistent* object, std::string_view name) {
  return object ? object->ClassInfo()->FindMethod(name) : nullptr;
}

// StoredFn can only veto: when it returns true, the value must still pass the test for its kind.
bool TPropInfo::IsStored(const TPersistent* instance) const {
  if (StoredFn && !StoredFn(instance)) return false;
  switch (Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      // With Default(75) a value of 75 is skipped and 80 is written; without a default even 0 is
      // written.
      return !HasDefault || GetOrd(instance) != DefaultOrd;
    case TTypeKind::tkFloat:
      return GetFloat(instance) != 0.0L;
    case TTypeKind::tkString:
      return !GetStr(instance).empty();
    case TTypeKind::tkUString:
      return !GetWStr(instance).empty();
    case TTypeKind::tkComponent:
      return GetObj(const_cast<TPersistent*>(instance)) != nullptr;
    case TTypeKind::tkMethod:
      return true;  // decided by the writer, which knows the root
    case TTypeKind::tkStrings:
      return !GetList(instance).empty();
    case TTypeKind::tkClass:
    case TTypeKind::tkCollection:
      return true;
  }
  return true;
}

// --- persistent -----------------------------------------------------------------

const TClassInfo* TPersistent::StaticInfo() {
  // The null parent ends every walk up from here. The object is never deleted, so pointers to it
  // stay valid.
  static const TClassInfo* info = new TClassInfo(StaticClass(), nullptr);
  return info;
}

void TPersistent::Assign(TPersistent* source) {
  if (source) {
    // The source gets the first say, as it may know how to copy itself into this object. If its
    // AssignTo is not overridden, the base version calls back AssignError on the destination, so
    // the message names both classes the right way round.
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  AnsiString from = source ? WideToAnsi(source->ClassName()) : AnsiString("nil");
  throw EConvertError("Cannot assign a " + from + " to a " + WideToAnsi(ClassName()));
}

// Recurses through the owners, outermost first: an owner path of "A.B" and class TItem give
// "A.B.TItem". An empty owner path adds no leading dot.
AnsiString TPersistent::GetNamePath() const {
  AnsiString result = ClassType()->Name();
  if (TPersistent* owner = GetOwner()) {
    AnsiString s = owner->GetNamePath();
    if (!s.empty()) result = s + "." + result;
  }
  return result;
}

void TPersistent::DefineProperties(TFiler&) {}

// --- class registry -----------------------------------------------------------------

namespace {
struct Registry {
  std::mutex m;
  std::map<AnsiString, const TClassInfo*> byName;  // upper-cased names
};
Registry& Classes() {
  // Created on first call, so classes can be registered during static initialization in other
  // source files.
  static Registry r;
  return r;
}
}  // namespace

void RegisterClass(const TClassInfo* cls) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.m);
  // A later registration under the same name, letter case ignored, replaces the earlier one.
  r.byName[UpperCase(cls->Name())] = cls;
}

void UnRegisterClass(const TClassInfo* cls) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.byName.find(UpperCase(cls->Name()));
  // The entry goes only if it still points to this class; another class registered since under the
  // same name stays.
  if (it != r.byName.end() && it->second == cls) r.byName.erase(it);
}

const TClassInfo* GetClass(std::string_view name) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.byName.find(UpperCase(name));
  return it == r.byName.end() ? nullptr : it->second;
}

const TClassInfo* FindClass(std::string_view name) {
  if (const TClassInfo* c = GetClass(name)) return c;
  throw EClassNotFound("Class " + AnsiString(name) + " not found");
}

// --- colour identifiers -----------------------------------------------------------------

namespace {
struct ColorIdent {
  TColor value;
  const char* name;
};
constexpr ColorIdent kColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};
}  // namespace

// Leaves ident untouched when the colour has no name. The first match in table order wins, so that
// order would decide between names sharing a value.
bool ColorToIdent(std::int32_t color, AnsiString& ident) {
  for (const auto& c : kColorIdents)
    if (c.value == color) {
      ident = c.name;
      return true;
    }
  return false;
}

bool IdentToColor(std::string_view ident, std::int32_t& color) {
  for (const auto& c : kColorIdents)
    if (SameText(c.name, ident)) {
      color = c.value;
      return true;
    }
  return false;
}

std::function<bool(std::int64_t, AnsiString&)> qx_detail::ColorToIdentFn() {
  // Only the low 32 bits count: 4294967295 is looked up as -1.
  return [](std::int64_t v, AnsiString& s) { return ColorToIdent(static_cast<std::int32_t>(v), s); };
}

std::function<bool(const AnsiString&, std::int64_t&)> qx_detail::IdentToColorFn() {
  return [](const AnsiString& s, std::int64_t& v) {
    // The local keeps v unchanged when the name is unknown; on success the 32-bit value is widened
    // with its sign.
    std::int32_t c = 0;
    if (!IdentToColor(s, c)) return false;
    v = c;
    return true;
  };
}
