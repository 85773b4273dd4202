#pragma once
// Components: named persistent objects with an owner that frees them, free
// notification, state flags and the hooks the component stream uses.
//
// Destruction: `delete` a component (its owner, if any, forgets it). The
// base destructor sets csDestroying, tells every component registered with
// FreeNotification, frees the owned components from the last to the first
// and leaves its owner. A derived class whose owned components must go
// while it is still whole calls DestroyComponents() in its own destructor.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/classes/persistent.h"

class TReader;
class TWriter;

enum class TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};

// A small set of state flags.
class TComponentState {
 public:
  bool Contains(TComponentStateItem i) const { return (bits_ >> i) & 1u; }
  void Include(TComponentStateItem i) { bits_ |= 1u << i; }
  void Exclude(TComponentStateItem i) { bits_ &= ~(1u << i); }
  bool Empty() const { return bits_ == 0; }
  std::uint32_t Bits() const { return bits_; }

 private:
  std::uint32_t bits_ = 0;
};

// Letters, digits and '_' (ASCII), not starting with a digit.
bool IsValidIdent(std::string_view s);

class TComponent : public TPersistent {
  QX_PERSISTENT(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  static void Published(TPublisher<TComponent>& p);

  // --- name and tag
  const AnsiString& Name() const { return name_; }
  // Raises EComponentError "'x' is not a valid component name" or "A
  // component named x already exists" (among the owner's components,
  // letter case ignored). The empty name is allowed.
  virtual void SetName(const AnsiString& newName);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }
  // Design position of a non-visual component (low word left, high word top).
  std::int32_t DesignInfo() const { return designInfo_; }
  void SetDesignInfo(std::int32_t v) { designInfo_ = v; }

  // --- ownership
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;  // EListError out of range
  int ComponentIndex() const;
  void SetComponentIndex(int index);
  TComponent* FindComponent(std::string_view name) const;  // letter case ignored
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  // --- state
  const TComponentState& ComponentState() const { return state_; }
  void SetDesigning(bool designing, bool setChildren = true);
  // Marks this component and all it owns as being destroyed.
  void Destroying();
  // Called once the whole stream this component came from has been read.
  virtual void Loaded();
  void Updating() { state_.Include(csUpdating); }
  void Updated() { state_.Exclude(csUpdating); }

  // --- free notification: when either of the two is destroyed, the other's
  // Notification gets opRemove for it.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // --- streaming hooks
  virtual void ReadState(TReader& reader);
  virtual void WriteState(TWriter& writer);
  // Components to write as this one's children; none by default. A
  // container that streams what it owns (a form, a data module) lists its
  // owned components that have no parent component, with
  // GetOwnedChildren, when it is the root.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  void GetOwnedChildren(const std::function<void(TComponent*)>& proc) const;
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}
  virtual void SetChildOrder(TComponent*, int) {}
  void DefineProperties(TFiler& filer) override;

  AnsiString GetNamePath() const override { return name_; }
  TPersistent* GetOwner() const override { return owner_; }

  // Used by the reader.
  void SetStateFlag(TComponentStateItem flag, bool on) {
    on ? state_.Include(flag) : state_.Exclude(flag);
  }

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);
  virtual void ChangeName(const AnsiString& newName) { name_ = newName; }

 private:
  friend class TReader;
  void NotifyAll(TComponent* component, TOperation operation) { Notification(component, operation); }

  AnsiString name_;
  std::intptr_t tag_ = 0;
  std::int32_t designInfo_ = 0;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
};
