#include "platform/gui/message_filters.h"

#include <algorithm>
#include <vector>

namespace {

struct Filter {
  TComponent* owner;
  TMessageEvent filter;
  unsigned long serial;
};

std::vector<Filter>& Filters() {
  static std::vector<Filter> f;
  return f;
}

unsigned long g_serial = 0;

// Removes the filters of a component when it is freed, so that no filter
// outlives the object it calls.
class TFilterOwnerWatch : public TComponent {
 public:
  TFilterOwnerWatch() : TComponent(nullptr) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) RemoveApplicationMessageFilters(component);
  }
};

TFilterOwnerWatch* Watch() {
  // Lives for the whole program: owners may be freed during shutdown.
  static TFilterOwnerWatch* w = new TFilterOwnerWatch();
  return w;
}

}  // namespace

void AddApplicationMessageFilter(TComponent* owner, TMessageEvent filter) {
  if (!owner || !filter) return;
  owner->FreeNotification(Watch());
  Filters().push_back({owner, std::move(filter), ++g_serial});
}

void RemoveApplicationMessageFilters(TComponent* owner) {
  auto& f = Filters();
  f.erase(std::remove_if(f.begin(), f.end(), [owner](const Filter& x) { return x.owner == owner; }), f.end());
}

bool HasApplicationMessageFilter(const TComponent* owner) {
  const auto& f = Filters();
  return std::any_of(f.begin(), f.end(), [owner](const Filter& x) { return x.owner == owner; });
}

bool AnyApplicationMessageFilter() { return !Filters().empty(); }

bool RunApplicationMessageFilters(TMsg& message) {
  // A filter may add or remove filters (its own owner may even be freed):
  // walk by serial number over a list that may change under us.
  unsigned long last = 0;
  for (;;) {
    auto& f = Filters();
    auto it = std::find_if(f.begin(), f.end(), [last](const Filter& x) { return x.serial > last; });
    if (it == f.end()) return false;
    last = it->serial;
    TMessageEvent call = it->filter;
    bool handled = false;
    call(message, handled);
    if (handled) return true;
  }
}
