#pragma once
// Small helpers the grid's units share: putting state back whatever
// raises, and noticing that a handler freed the grid (or its form).
#include "lib/data/data_types.h"
#include "platform/classes/component.h"

namespace qx::grids {

template <class F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

inline bool IsCheckStyle(TMEditStyle s) { return s == mesRightCheck || s == mesLeftCheck; }

// Alive() turns false once the watched component is destroyed; code that
// runs handlers asks it before it touches the component again.
class AliveWatch : public TComponent {
 public:
  explicit AliveWatch(TComponent* target) : TComponent(nullptr), target_(target) {
    if (target_) target_->FreeNotification(this);
  }
  ~AliveWatch() override {
    if (target_) target_->RemoveFreeNotification(this);
  }
  bool Alive() const { return target_ != nullptr; }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == target_) target_ = nullptr;
  }

 private:
  TComponent* target_;
};

}  // namespace qx::grids
