#pragma once
// Windowed controls without a Parent whose window is the child of another
// window, given by its handle (CreateParented): the control's window lives
// inside the other one, at the control's Left and Top in its client area,
// and goes before it.
#include "platform/gui/controls.h"

namespace qx::gui {

// Null: a window of its own again. Takes effect when the window is next
// made (an existing one of a parentless control is destroyed).
void SetParentWindow(TWinControl* control, HWND parent);
HWND ParentWindow(const TWinControl* control);

// The control of the window a parentless control lives in (null: none).
TWinControl* ParentWindowHost(const TWinControl* control);
// Destroys the windows of the controls parented to this one's window,
// before the host's own goes (their Qt widgets would go with it).
void DestroyParentedWindows(TWinControl* host);
void ForgetParentWindow(TWinControl* control);

}  // namespace qx::gui
