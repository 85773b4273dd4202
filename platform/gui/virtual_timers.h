#pragma once
// Timers on the virtual clock (see qx::gui::testing::VirtualClock): while
// one is installed, window timers, TTimer and the hint timers are started
// here instead of on Qt's timers and fire when the clock is advanced.
#include <cstdint>
#include <functional>

namespace qx::gui {

bool VirtualTimeActive();
// Starts (or restarts) the timer `id` of `owner`: fire runs every ms
// milliseconds of virtual time, or once when single_shot.
void StartVirtualTimer(const void* owner, std::uintptr_t id, unsigned ms, bool single_shot,
                       std::function<void()> fire);
// Stops one timer; false when it was not running.
bool StopVirtualTimer(const void* owner, std::uintptr_t id);
void StopVirtualTimers(const void* owner);

}  // namespace qx::gui
