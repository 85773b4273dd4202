#pragma once
// The root object with a class-name chain: every class that the system must
// recognise by name (exceptions, components) declares its name and parent
// with QX_CLASS, and code asks ClassType() for the chain.
#include "platform/rtl/text.h"

class TClass {
 public:
  constexpr TClass(const char* name, const TClass* parent) : name_(name), parent_(parent) {}
  UnicodeString ClassName() const { return Utf8ToWide(name_); }
  const char* Name() const { return name_; }
  const TClass* ClassParent() const { return parent_; }
  // True when this class is `other` or derives from it.
  bool InheritsFrom(const TClass* other) const {
    for (const TClass* c = this; c; c = c->parent_)
      if (c == other) return true;
    return false;
  }

 private:
  const char* name_;
  const TClass* parent_;
};

#define QX_CLASS(Name, Parent)                                          \
 public:                                                                \
  static const TClass* StaticClass() {                                  \
    static const TClass cls(#Name, Parent::StaticClass());              \
    return &cls;                                                        \
  }                                                                     \
  const TClass* ClassType() const override { return StaticClass(); }   \
                                                                        \
 private:

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClass* StaticClass() {
    static const TClass cls("TObject", nullptr);
    return &cls;
  }
  virtual const TClass* ClassType() const { return StaticClass(); }
  UnicodeString ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(const TClass* c) const { return ClassType()->InheritsFrom(c); }
};
