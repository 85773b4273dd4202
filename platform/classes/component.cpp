/*
 * Maintains the ownership tree of components and the links that tell one component when another
 * goes away. owner_ and components_ mirror each other, as do the freeNotifies_ lists of two linked
 * components, so a change has to touch both sides. News of a removal travels through Notification,
 * which drops the free-notification link and passes the call down to owned components. SetName
 * passes a new name through ValidateRename before storing it. Streaming is handed to TReader and
 * TWriter, with the design position added as two extra properties.
 */
#include "platform/classes/component.h"

#include <algorithm>
#include <string>

#include "platform/classes/filer.h"

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void TComponent::Published(TPublisher<TComponent>& p) {
  // Name is not stored as a property because TWriter::WriteData already puts it in front of the
  // property list.
  p.String("Name", &TComponent::name_, &TComponent::SetName).Stored(false);
  p.Int64("Tag", &TComponent::tag_, &TComponent::tag_).Default(0);
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The whole owned tree is marked first, so partners notified below already find csDestroying
  // set.
  Destroying();
  // Each partner is taken off both lists before it hears of us, so a
  // Notification that does not call the base cannot loop.
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const AnsiString& newName) {
  if (name_ == newName) return;
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError("'" + newName + "' is not a valid component name");
  if (owner_)
    owner_->ValidateRename(this, name_, newName);
  else
    ValidateRename(nullptr, name_, newName);
  ChangeName(newName);
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
  if (component && !SameText(curName, newName) && component->owner_ == this) {
    TComponent* other = FindComponent(newName);
    if (other && other != component) throw EComponentError("A component named " + newName + " already exists");
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& v = owner_->components_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TComponent::SetComponentIndex(int index) {
  if (!owner_) return;
  int cur = ComponentIndex();
  auto& v = owner_->components_;
  if (cur < 0) return;
  // Positions out of range are pulled to the nearest end and not refused: with four components, 9
  // becomes 3 and -2 becomes 0.
  index = std::clamp(index, 0, static_cast<int>(v.size()) - 1);
  if (index == cur) return;
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  ValidateRename(component, AnsiString(), component->name_);
  // The old owner has to let go before owner_ changes, since RemoveComponent does nothing for a
  // component it no longer owns.
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Runs while the component is still listed and owned, so overrides can still see where it
  // belonged, and the component itself is notified too.
  Notification(component, TOperation::opRemove);
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // A component marked csFreeNotification leaves through RemoveComponent, which notifies this
    // owner and the components it still holds. Others are unlinked without a notification. Either
    // way owner_ is null before the delete, so the destructor does not call back into this list.
    if (c->state_.Contains(csFreeNotification)) {
      RemoveComponent(c);
    } else {
      components_.pop_back();
      c->owner_ = nullptr;
    }
    delete c;
  }
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetDesigning(bool designing, bool setChildren) {
  SetStateFlag(csDesigning, designing);
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(designing, true);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // Looking in one list is enough, because links are added to and taken off both sides together.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->freeNotifies_.push_back(this);
    component->state_.Include(csFreeNotification);
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
  auto& theirs = component->freeNotifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  // Owned components hear of it too; the list may shrink while they do.
  for (std::size_t i = components_.size(); i-- > 0;) {
    if (i >= components_.size()) continue;
    components_[i]->Notification(component, operation);
  }
}

void TComponent::ReadState(TReader& reader) { reader.ReadData(this); }

void TComponent::WriteState(TWriter& writer) { writer.WriteData(this); }

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

void TComponent::GetOwnedChildren(const std::function<void(TComponent*)>& proc) const {
  // A copy: the callback must not change the list, but be safe against it.
  std::vector<TComponent*> list = components_;
  for (TComponent* c : list)
    if (!c->HasParent()) proc(c);
}

void TComponent::DefineProperties(TFiler& filer) {
  // designInfo_ packs two signed 16-bit numbers: Left 10 and Top 20 make 0x0014000A. The casts to
  // int16_t bring the sign back, so a low word of 0xFFFF is Left -1.
  auto lo = static_cast<std::int16_t>(designInfo_ & 0xFFFF);
  auto hi = static_cast<std::int16_t>((designInfo_ >> 16) & 0xFFFF);
  filer.DefineProperty(
      "Left",
      [this](TReader& r) {
        // Masking keeps a negative Left from spilling ones into the half that holds Top.
        auto v = static_cast<std::uint32_t>(r.ReadInteger()) & 0xFFFFu;
        designInfo_ = static_cast<std::int32_t>((static_cast<std::uint32_t>(designInfo_) & 0xFFFF0000u) | v);
      },
      [lo](TWriter& w) { w.WriteInteger(lo); }, lo != 0);
  filer.DefineProperty(
      "Top",
      [this](TReader& r) {
        auto v = static_cast<std::uint32_t>(r.ReadInteger()) & 0xFFFFu;
        designInfo_ = static_cast<std::int32_t>((static_cast<std::uint32_t>(designInfo_) & 0xFFFFu) | (v << 16));
      },
      [hi](TWriter& w) { w.WriteInteger(hi); }, hi != 0);
}
