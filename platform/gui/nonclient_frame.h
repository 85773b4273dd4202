#pragma once
// Controls that paint the border of a Qt-backed window themselves (edits,
// memos, combo boxes, date-time pickers in a flat look).
//
// Once UseOwnFrame is called for a control whose window exists, every time
// Qt has painted the control's widget the control gets WM_NCPAINT, and
// GetWindowDC drawing then lands on the widget over Qt's own frame (window
// coordinates: the widget's top-left corner is 0, 0). After it WM_PAINT
// comes with a device context on the painted widget, also for the inner
// widgets of composite controls (the memo's text area, the picker's edit
// field), so PaintWindow runs after the native painting. Invalidate,
// RedrawWindow with RDW_FRAME, focus and enabled changes repaint the widget
// and so the frame. GetWindowDC outside such a paint draws nowhere and asks
// for a paint, which then sends WM_NCPAINT.
#include "platform/gui/controls.h"

namespace qx::gui {

// Call once the window exists (WidgetCreated); the window forgets it when
// destroyed.
void UseOwnFrame(TWinControl* control);
bool UsesOwnFrame(TWinControl* control);

}  // namespace qx::gui
