#pragma once
// Controls driven by window messages: TControl (bounds, parent, look,
// mouse), TWinControl (a window of its own: focus, keyboard, children, tab
// order), TCustomControl (paints itself on its Canvas) and TGraphicControl
// (no window; painted by its parent).
//
// Every windowed control owns a Qt widget once its handle exists; the
// widget turns Qt's events into the messages below, which reach the
// control's WindowProc (by default WndProc, then Dispatch, then
// DefaultHandler). A class handles a message by overriding Dispatch and
// switching on the message number, calling the inherited Dispatch for the
// rest, or with the QX_MESSAGE_MAP macros:
//
//   QX_BEGIN_MESSAGE_MAP
//     QX_MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
//   QX_END_MESSAGE_MAP(TCustomControl)
//
// Windows drawing rules hold: what a windowed control shows is kept in its
// own surface (the "window"); Invalidate marks parts of it for a WM_PAINT,
// which comes from the event loop or at once through Update. Drawing on a
// Canvas outside WM_PAINT draws on the window as GetDC drawing does.
//
// The declarations live in control_types.h, control.h, win_control.h and
// window_calls.h; this header brings them all.
#include "platform/gui/control.h"
#include "platform/gui/control_types.h"
#include "platform/gui/win_control.h"
#include "platform/gui/window_calls.h"
