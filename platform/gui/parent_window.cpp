#include "platform/gui/parent_window.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gui/control_private.h"

namespace qx::gui {

namespace {
std::map<const TWinControl*, HWND>& Parented() {
  static std::map<const TWinControl*, HWND> m;
  return m;
}
}  // namespace

TWinControl* ParentWindowHost(const TWinControl* control) {
  auto& m = Parented();
  auto it = m.find(control);
  if (it == m.end() || control->Parent()) return nullptr;
  return ControlOfHandle(it->second);
}

void DestroyParentedWindows(TWinControl* host) {
  if (!host->HandleAllocated()) return;
  const HWND h = host->Handle();
  std::vector<TWinControl*> children;
  for (const auto& [c, p] : Parented())
    if (p == h) children.push_back(const_cast<TWinControl*>(c));
  for (TWinControl* c : children) c->DestroyHandle();
}

void ForgetParentWindow(TWinControl* control) { Parented().erase(control); }

HWND ParentWindow(const TWinControl* control) {
  auto& m = Parented();
  auto it = m.find(control);
  return it == m.end() ? nullptr : it->second;
}

void SetParentWindow(TWinControl* control, HWND parent) {
  if (!control || parent == ParentWindow(control)) return;
  if (parent) Parented()[control] = parent;
  else Parented().erase(control);
  if (!control->Parent() && control->HandleAllocated()) control->DestroyHandle();
}

}  // namespace qx::gui
