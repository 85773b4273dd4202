#pragma once
// Inside the GUI layer: the hooks behind nonclient_frame.h.
#include "platform/gui/controls.h"

class QWidget;

namespace qx::gui {

// After Qt painted `painted` (the control's widget `outer` or one of its
// inner widgets): WM_NCPAINT for a control with its own frame (outer widget
// only), then WM_PAINT with a device context whose origin is the outer
// widget's top-left corner.
void PaintOverNativeWidget(TWinControl* control, QWidget* painted, QWidget* outer);
// GetWindowDC of a Qt-backed control with its own frame (null otherwise),
// and giving it back (false: not one of these).
HDC NativeWindowDC(TWinControl* control);
bool ReleaseNativeWindowDC(HDC dc);

}  // namespace qx::gui
