#pragma once
// Persistent objects and their published properties.
//
// A class that takes part in streaming declares itself with QX_PERSISTENT
// (instead of QX_CLASS) and may list its published properties and methods in
// a static member `Published(TPublisher<Self>& p)`. The table is built on
// first use and chained to the parent's, so the reader and writer need no
// code per class. Classes created by name while reading are registered with
// RegisterClass.
//
//   class TMyButton : public TComponent {
//     QX_PERSISTENT(TMyButton, TComponent)
//    public:
//     explicit TMyButton(TComponent* owner) : TComponent(owner) {}
//     TNotifyEvent OnClick;
//    private:
//     static void Published(TPublisher<TMyButton>& p) {
//       p.String("Caption", &TMyButton::GetCaption, &TMyButton::SetCaption);
//       p.Integer("Width", &TMyButton::width_, &TMyButton::SetWidth).Default(75);
//       p.Object("Font", &TMyButton::GetFont);
//       p.Event("OnClick", &TMyButton::OnClick);
//     }
//     ...
//   };
//   RegisterClasses<TMyButton>();  // so that streams can create it
//
// What is written: an ordinal property when it differs from its Default()
// (without one it is always written; Boolean and Set properties start with
// the default false / empty set), a text when not empty, a float when not
// 0, a reference when set, an event when bound to a published method of the
// root, a collection when it has items, a sub-object's own properties.
// Stored(...) can veto any of these. Collection items and components that
// are created while reading must use QX_PERSISTENT (their factory is part
// of the table) and have a constructor taking the collection or the owner.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

class TPersistent;
class TComponent;
class TCollection;
class TCollectionItem;
class TFiler;
class TClassInfo;

QX_EXCEPTION(EClassNotFound, Exception)
QX_EXCEPTION(EPropertyError, Exception)
QX_EXCEPTION(EComponentError, Exception)

// ---------------------------------------------------------------------------
// Bound member functions: the object and the method, as the platform's
// event properties hold them. MethodName is set when the method is a
// published one (found through the class's method table), which is what the
// component stream stores.
template <class... Args>
struct TClosure {
  TObject* Data = nullptr;
  AnsiString MethodName;
  std::function<void(Args...)> Code;

  explicit operator bool() const { return static_cast<bool>(Code); }
  void operator()(Args... args) const {
    if (Code) Code(args...);
  }
  void Clear() { *this = TClosure(); }
};

using TNotifyEvent = TClosure<TObject*>;

// Binds a member function of an object: Bind(this, &TForm1::Button1Click).
template <class C, class R, class... Args>
TClosure<Args...> Bind(C* object, R (C::*method)(Args...)) {
  TClosure<Args...> c;
  c.Data = object;
  c.Code = [object, method](Args... args) { (object->*method)(args...); };
  return c;
}

// ---------------------------------------------------------------------------
// Published property descriptions.

enum class TTypeKind {
  tkInteger,      // 32-bit integer (colours and other identifier-mapped integers too)
  tkInt64,
  tkBoolean,
  tkEnumeration,  // stored as its identifier
  tkSet,          // bit i = element i
  tkChar,         // 8-bit character
  tkWChar,
  tkFloat,
  tkString,       // 8-bit (Windows-1250) text
  tkUString,      // wide text
  tkClass,        // persistent sub-object (its properties nest under "Name.")
  tkCollection,   // collection sub-object
  tkComponent,    // reference to a component, stored by name
  tkMethod,       // event, stored by the method's published name
  tkStrings,      // list of texts (a string list), stored as "Name.Strings"
};

enum class TFloatType { ftExtended, ftDouble, ftSingle, ftCurrency, ftDate };

struct TPropInfo {
  AnsiString Name;
  TTypeKind Kind = TTypeKind::tkInteger;
  TFloatType FloatType = TFloatType::ftDouble;
  // Element names of an enumeration or a set.
  std::vector<AnsiString> Names;
  // Identifier mapping of an integer property (colours: clRed, clBtnFace).
  std::function<bool(std::int64_t, AnsiString&)> IntToIdent;
  std::function<bool(const AnsiString&, std::int64_t&)> IdentToInt;

  bool HasDefault = false;
  std::int64_t DefaultOrd = 0;
  std::function<bool(const TPersistent*)> StoredFn;

  std::function<std::int64_t(const TPersistent*)> GetOrd;
  std::function<void(TPersistent*, std::int64_t)> SetOrd;
  std::function<long double(const TPersistent*)> GetFloat;
  std::function<void(TPersistent*, long double)> SetFloat;
  std::function<AnsiString(const TPersistent*)> GetStr;
  std::function<void(TPersistent*, const AnsiString&)> SetStr;
  std::function<UnicodeString(const TPersistent*)> GetWStr;
  std::function<void(TPersistent*, const UnicodeString&)> SetWStr;
  std::function<TPersistent*(TPersistent*)> GetObj;
  std::function<void(TPersistent*, TPersistent*)> SetObj;  // optional for sub-objects
  std::function<std::vector<UnicodeString>(const TPersistent*)> GetList;
  std::function<void(TPersistent*, const std::vector<UnicodeString>&)> SetList;
  // Events: the published method name (empty when none or not published on
  // `root`), and binding to root's published method (false: no such method
  // of the right kind).
  std::function<AnsiString(const TPersistent*, const TPersistent* root)> GetMethod;
  std::function<bool(TPersistent*, TPersistent* root, const AnsiString&)> SetMethod;

  // Fluent settings.
  TPropInfo& Default(std::int64_t v) {
    HasDefault = true;
    DefaultOrd = v;
    return *this;
  }
  TPropInfo& NoDefault() {
    HasDefault = false;
    return *this;
  }
  TPropInfo& Stored(std::function<bool(const TPersistent*)> fn) {
    StoredFn = std::move(fn);
    return *this;
  }
  TPropInfo& Stored(bool stored) {
    StoredFn = [stored](const TPersistent*) { return stored; };
    return *this;
  }
  TPropInfo& Idents(std::function<bool(std::int64_t, AnsiString&)> to,
                    std::function<bool(const AnsiString&, std::int64_t&)> from) {
    IntToIdent = std::move(to);
    IdentToInt = std::move(from);
    return *this;
  }

  // True when the value is to be written: the stored test holds and the
  // value differs from the default (strings: not empty; floats: not 0;
  // events: bound to a published method; lists: not empty).
  bool IsStored(const TPersistent* instance) const;
};

// A published method: its name and an invoker of type
// std::function<void(TPersistent* self, Args...)> held in an any.
struct TMethodInfo {
  AnsiString Name;
  std::any Invoker;
};

// ---------------------------------------------------------------------------
// Class information: name, parent, factory, properties and methods.
class TClassInfo {
 public:
  TClassInfo(const TClass* cls, const TClassInfo* parent) : class_(cls), parent_(parent) {}

  const TClass* Class() const { return class_; }
  const char* Name() const { return class_->Name(); }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo* other) const;

  // All published properties, the parent's first, in declaration order.
  const std::vector<const TPropInfo*>& Properties() const;
  const TPropInfo* FindProperty(std::string_view name) const;  // letter case ignored
  const TMethodInfo* FindMethod(std::string_view name) const;  // letter case ignored

  // Factories, set when the class can be made: a component from its owner,
  // a collection item from its collection.
  std::function<TComponent*(TComponent* owner)> CreateComponent;
  std::function<TCollectionItem*(TCollection* collection)> CreateItem;
  bool IsComponentClass = false;

  // Used while building the table.
  std::vector<std::unique_ptr<TPropInfo>> OwnProps;
  std::vector<TMethodInfo> OwnMethods;

 private:
  const TClass* class_;
  const TClassInfo* parent_;
  mutable std::vector<const TPropInfo*> all_;
  mutable bool built_ = false;
};

namespace qx_detail {
template <class T, class G>
auto CallGet(const G& g, const T* obj) {
  return std::invoke(g, obj);
}
template <class T, class S, class V>
void CallSet(const S& s, T* obj, V&& v) {
  if constexpr (std::is_member_object_pointer_v<S>) {
    using M = std::remove_cvref_t<decltype(obj->*s)>;
    obj->*s = static_cast<M>(v);
  } else if constexpr (std::is_member_function_pointer_v<S>) {
    (obj->*s)(std::forward<V>(v));
  } else {
    std::invoke(s, obj, std::forward<V>(v));
  }
}
std::function<bool(std::int64_t, AnsiString&)> ColorToIdentFn();
std::function<bool(const AnsiString&, std::int64_t&)> IdentToColorFn();
}  // namespace qx_detail

// Builds a class's own part of its table. Getters and setters are member
// functions, data members or callables taking the object pointer.
template <class T>
class TPublisher {
 public:
  explicit TPublisher(TClassInfo& info) : info_(info) {}

  template <class G, class S>
  TPropInfo& Integer(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkInteger);
    SetOrdinal(p, get, set);
    return p;
  }
  template <class G, class S>
  TPropInfo& Int64(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkInt64);
    SetOrdinal(p, get, set);
    return p;
  }
  // A TColor property: written as its colour identifier where it has one.
  template <class G, class S>
  TPropInfo& Color(const AnsiString& name, G get, S set) {
    TPropInfo& p = Integer(name, get, set);
    p.Idents(qx_detail::ColorToIdentFn(), qx_detail::IdentToColorFn());
    return p;
  }
  template <class G, class S>
  TPropInfo& Boolean(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkBoolean);
    SetOrdinal(p, get, set);
    p.Default(0);
    return p;
  }
  template <class G, class S>
  TPropInfo& Enum(const AnsiString& name, std::vector<AnsiString> names, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkEnumeration);
    p.Names = std::move(names);
    SetOrdinal(p, get, set);
    return p;
  }
  // Set of up to 32 elements, as a bit mask (bit i = names[i]).
  template <class G, class S>
  TPropInfo& Set(const AnsiString& name, std::vector<AnsiString> names, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkSet);
    p.Names = std::move(names);
    SetOrdinal(p, get, set);
    p.Default(0);
    return p;
  }
  template <class G, class S>
  TPropInfo& Char(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkChar);
    p.GetOrd = [get](const TPersistent* o) {
      return static_cast<std::int64_t>(static_cast<unsigned char>(qx_detail::CallGet<T>(get, Self(o))));
    };
    p.SetOrd = [set](TPersistent* o, std::int64_t v) {
      qx_detail::CallSet<T>(set, Self(o), static_cast<char>(v));
    };
    return p;
  }
  template <class G, class S>
  TPropInfo& WideChar(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkWChar);
    p.GetOrd = [get](const TPersistent* o) {
      return static_cast<std::int64_t>(static_cast<char16_t>(qx_detail::CallGet<T>(get, Self(o))));
    };
    p.SetOrd = [set](TPersistent* o, std::int64_t v) {
      qx_detail::CallSet<T>(set, Self(o), static_cast<char16_t>(v));
    };
    return p;
  }
  template <class G, class S>
  TPropInfo& Float(const AnsiString& name, TFloatType type, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkFloat);
    p.FloatType = type;
    p.GetFloat = [get](const TPersistent* o) {
      return static_cast<long double>(qx_detail::CallGet<T>(get, Self(o)));
    };
    p.SetFloat = [set](TPersistent* o, long double v) { qx_detail::CallSet<T>(set, Self(o), v); };
    return p;
  }
  template <class G, class S>
  TPropInfo& Double(const AnsiString& name, G get, S set) {
    return Float(name, TFloatType::ftDouble, get, set);
  }
  template <class G, class S>
  TPropInfo& Extended(const AnsiString& name, G get, S set) {
    return Float(name, TFloatType::ftExtended, get, set);
  }
  template <class G, class S>
  TPropInfo& String(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkString);
    p.GetStr = [get](const TPersistent* o) { return AnsiString(qx_detail::CallGet<T>(get, Self(o))); };
    p.SetStr = [set](TPersistent* o, const AnsiString& v) { qx_detail::CallSet<T>(set, Self(o), v); };
    return p;
  }
  template <class G, class S>
  TPropInfo& WideString(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkUString);
    p.GetWStr = [get](const TPersistent* o) { return UnicodeString(qx_detail::CallGet<T>(get, Self(o))); };
    p.SetWStr = [set](TPersistent* o, const UnicodeString& v) { qx_detail::CallSet<T>(set, Self(o), v); };
    return p;
  }
  // A persistent sub-object owned by the instance (a font, a picture): its
  // own properties are streamed under "Name.". The setter, when given, is
  // what Assign-style code uses; streaming reads into the existing object.
  template <class G>
  TPropInfo& Object(const AnsiString& name, G get) {
    TPropInfo& p = Add(name, TTypeKind::tkClass);
    p.GetObj = [get](TPersistent* o) -> TPersistent* {
      auto* r = std::invoke(get, Self(o));
      return const_cast<TPersistent*>(static_cast<const TPersistent*>(r));
    };
    return p;
  }
  template <class G>
  TPropInfo& Collection(const AnsiString& name, G get) {
    TPropInfo& p = Object(name, get);
    p.Kind = TTypeKind::tkCollection;
    return p;
  }
  // A reference to another component, stored by its name and resolved once
  // the whole stream is read. The setter takes the component's own type.
  template <class C, class G, class S>
  TPropInfo& Component(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkComponent);
    p.GetObj = [get](TPersistent* o) -> TPersistent* {
      auto* r = std::invoke(get, Self(o));
      return const_cast<TPersistent*>(static_cast<const TPersistent*>(r));
    };
    p.SetObj = [set, name](TPersistent* o, TPersistent* v) {
      C* c = v ? dynamic_cast<C*>(v) : nullptr;
      if (v && !c) throw EPropertyError(AnsiString("Invalid property value for ") + name);
      qx_detail::CallSet<T>(set, Self(o), c);
    };
    return p;
  }
  // An event: a TClosure<Args...> data member.
  template <class... Args>
  TPropInfo& Event(const AnsiString& name, TClosure<Args...> T::*member) {
    TPropInfo& p = Add(name, TTypeKind::tkMethod);
    p.GetMethod = [member](const TPersistent* o, const TPersistent* root) -> AnsiString {
      const TClosure<Args...>& c = Self(o)->*member;
      if (!c.Code || c.MethodName.empty() || c.Data != root) return AnsiString();
      return c.MethodName;
    };
    p.SetMethod = MakeEventSetter<Args...>(member);
    return p;
  }
  // A list of 8-bit texts kept as a vector (or any range of AnsiString),
  // stored as "Name.Strings".
  template <class G, class S>
  TPropInfo& Strings(const AnsiString& name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::tkStrings);
    p.GetList = [get](const TPersistent* o) {
      std::vector<UnicodeString> out;
      for (const auto& a : qx_detail::CallGet<T>(get, Self(o))) out.push_back(AnsiToWide(a));
      return out;
    };
    p.SetList = [set](TPersistent* o, const std::vector<UnicodeString>& v) {
      std::vector<AnsiString> in;
      for (const auto& w : v) in.push_back(WideToAnsi(w));
      qx_detail::CallSet<T>(set, Self(o), in);
    };
    return p;
  }
  // A string list owned by the instance, read and written in place (its
  // objects are not streamed).
  template <class G>
  TPropInfo& StringList(const AnsiString& name, G get) {
    TPropInfo& p = Add(name, TTypeKind::tkStrings);
    p.GetList = [get](const TPersistent* o) {
      std::vector<UnicodeString> out;
      if (const TStrings* l = std::invoke(get, const_cast<T*>(Self(o))))
        for (int i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
      return out;
    };
    p.SetList = [get](TPersistent* o, const std::vector<UnicodeString>& v) {
      TStrings* l = std::invoke(get, Self(o));
      if (!l) return;
      l->BeginUpdate();
      try {
        l->Clear();
        for (const auto& w : v) l->Add(w);
      } catch (...) {
        l->EndUpdate();
        throw;
      }
      l->EndUpdate();
    };
    return p;
  }

  // A published method, which events read from a stream bind to.
  template <class R, class... Args>
  void Method(const AnsiString& name, R (T::*method)(Args...)) {
    TMethodInfo m;
    m.Name = name;
    m.Invoker = std::function<void(TPersistent*, Args...)>(
        [method](TPersistent* self, Args... args) { (static_cast<T*>(self)->*method)(args...); });
    info_.OwnMethods.push_back(std::move(m));
  }

 private:
  static const T* Self(const TPersistent* o) { return static_cast<const T*>(o); }
  static T* Self(TPersistent* o) { return static_cast<T*>(o); }

  TPropInfo& Add(const AnsiString& name, TTypeKind kind) {
    info_.OwnProps.push_back(std::make_unique<TPropInfo>());
    TPropInfo& p = *info_.OwnProps.back();
    p.Name = name;
    p.Kind = kind;
    return p;
  }
  template <class G, class S>
  static void SetOrdinal(TPropInfo& p, G get, S set) {
    p.GetOrd = [get](const TPersistent* o) {
      return static_cast<std::int64_t>(qx_detail::CallGet<T>(get, Self(o)));
    };
    p.SetOrd = [set](TPersistent* o, std::int64_t v) {
      if constexpr (std::is_member_function_pointer_v<S>) {
        SetThroughMember(set, Self(o), v);
      } else {
        qx_detail::CallSet<T>(set, Self(o), v);
      }
    };
  }
  template <class C, class R, class A>
  static void SetThroughMember(R (C::*set)(A), T* obj, std::int64_t v) {
    (obj->*set)(static_cast<std::remove_cvref_t<A>>(v));
  }
  template <class... Args>
  static std::function<bool(TPersistent*, TPersistent*, const AnsiString&)> MakeEventSetter(
      TClosure<Args...> T::*member);

  TClassInfo& info_;
};

// ---------------------------------------------------------------------------
// The root of everything that can be assigned and streamed.
#define QX_PERSISTENT(Name, Parent)                                            \
  QX_CLASS(Name, Parent)                                                       \
 public:                                                                       \
  static const TClassInfo* StaticInfo() {                                      \
    /* Published is looked for here, inside the class, so that it may be   \
       private; a Published found only in a parent is the parent's. */     \
    static const TClassInfo* info = ::qx_detail::BuildInfo<Name, Parent>(    \
        []<class C_ = Name>(TClassInfo& ci) {                                  \
          if constexpr (requires {                                             \
                          static_cast<void (*)(TPublisher<C_>&)>(              \
                              &C_::Published);                                 \
                        }) {                                                   \
            TPublisher<C_> p(ci);                                              \
            C_::Published(p);                                                  \
          }                                                                    \
        });                                                                    \
    return info;                                                               \
  }                                                                            \
  const TClassInfo* ClassInfo() const override { return StaticInfo(); }       \
                                                                               \
 private:

class TPersistent : public TObject {
  QX_CLASS(TPersistent, TObject)
 public:
  static const TClassInfo* StaticInfo();
  virtual const TClassInfo* ClassInfo() const { return StaticInfo(); }

  // Copies the source into this object; without a way to copy, raises
  // EConvertError "Cannot assign a <source> to a <this>".
  virtual void Assign(TPersistent* source);
  // Dotted path of the object for designers and messages.
  virtual AnsiString GetNamePath() const;
  // Unpublished data streamed through the filer (DefineProperty).
  virtual void DefineProperties(TFiler& filer);
  // The object this one belongs to (a collection's owner, an item's collection).
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void AssignTo(TPersistent* dest);
  [[noreturn]] void AssignError(TPersistent* source);
};

// Class registry for creating components and items by class name.
void RegisterClass(const TClassInfo* cls);
template <class... T>
void RegisterClasses() {
  (RegisterClass(T::StaticInfo()), ...);
}
void UnRegisterClass(const TClassInfo* cls);
// nullptr when the class is not registered.
const TClassInfo* GetClass(std::string_view name);
// Raises EClassNotFound "Class <name> not found".
const TClassInfo* FindClass(std::string_view name);

// Colour identifiers as streams store them ("clRed", "clBtnFace").
bool ColorToIdent(std::int32_t color, AnsiString& ident);
bool IdentToColor(std::string_view ident, std::int32_t& color);

// Binds an event to a published method of `object` by name; the result is
// empty when the object's class publishes no such method of that kind.
template <class... Args>
TClosure<Args...> MethodClosure(TPersistent* object, std::string_view methodName);

// ---------------------------------------------------------------------------
// Template parts.
namespace qx_detail {
template <class T, class Parent, class Publish>
const TClassInfo* BuildInfo(Publish publish) {
  const TClassInfo* parent = nullptr;
  if constexpr (requires { Parent::StaticInfo(); }) parent = Parent::StaticInfo();
  auto* info = new TClassInfo(T::StaticClass(), parent);  // lives for the process
  publish(*info);
  if constexpr (std::is_base_of_v<TComponent, T>) {
    info->IsComponentClass = true;
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TComponent*>)
      info->CreateComponent = [](TComponent* owner) -> TComponent* { return new T(owner); };
  }
  if constexpr (std::is_base_of_v<TCollectionItem, T>) {
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TCollection*>)
      info->CreateItem = [](TCollection* c) -> TCollectionItem* { return new T(c); };
  }
  return info;
}
const TMethodInfo* FindMethodOf(const TPersistent* object, std::string_view name);
}  // namespace qx_detail

template <class T>
template <class... Args>
std::function<bool(TPersistent*, TPersistent*, const AnsiString&)> TPublisher<T>::MakeEventSetter(
    TClosure<Args...> T::*member) {
  return [member](TPersistent* o, TPersistent* root, const AnsiString& method) -> bool {
    TClosure<Args...>& target = Self(o)->*member;
    if (method.empty()) {
      target.Clear();
      return true;
    }
    TClosure<Args...> c = MethodClosure<Args...>(root, method);
    if (!c) return false;
    target = std::move(c);
    return true;
  };
}

template <class... Args>
TClosure<Args...> MethodClosure(TPersistent* object, std::string_view methodName) {
  TClosure<Args...> c;
  if (!object) return c;
  const TMethodInfo* m = qx_detail::FindMethodOf(object, methodName);
  if (!m) return c;
  auto* fn = std::any_cast<std::function<void(TPersistent*, Args...)>>(&m->Invoker);
  if (!fn) return c;
  c.Data = object;
  c.MethodName = m->Name;
  auto f = *fn;
  c.Code = [f, object](Args... args) { f(object, args...); };
  return c;
}
