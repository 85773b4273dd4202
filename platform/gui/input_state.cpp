// Who has the mouse and the keyboard: capture, focus, the active window,
// the cursor position and the state of the keys.
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/widget_host_private.h"

using namespace qx::gui;
using namespace qx::gui::host;

HWND SetCapture(HWND wnd) {
  HWND old = g_capture;
  if (old == wnd) return old;
  // Set before the old holder is told, so a WM_CAPTURECHANGED handler calling GetCapture already
  // sees the new one.
  g_capture = wnd;
  if (TWinControl* oc = Ctl(old)) {
    if (oc->Widget() && oc->Widget()->isVisible() && QWidget::mouseGrabber() == oc->Widget())
      oc->Widget()->releaseMouse();
    oc->Perform(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  }
  if (TWinControl* nc = Ctl(wnd)) {
    // On the offscreen platform the capture lives in g_capture alone, without a Qt mouse grab.
    if (nc->Widget() && nc->Widget()->isVisible() && QGuiApplication::platformName() != "offscreen")
      nc->Widget()->grabMouse();
  }
  return old;
}

BOOL ReleaseCapture() {
  HWND old = g_capture;
  g_capture = nullptr;
  if (TWinControl* oc = Ctl(old)) {
    if (oc->Widget() && QWidget::mouseGrabber() == oc->Widget()) oc->Widget()->releaseMouse();
    oc->Perform(WM_CAPTURECHANGED, 0, 0);
  }
  return 1;
}

// A handle that no longer leads to a control counts as no capture.
HWND GetCapture() { return Ctl(g_capture) ? g_capture : nullptr; }

// Null takes the focus away from its holder; a handle without a control is refused before anything
// changes.
HWND SetFocus(HWND wnd) {
  HWND old = Ctl(g_focus) ? g_focus : nullptr;
  if (old == wnd) return old;
  TWinControl* nc = Ctl(wnd);
  if (wnd && !nc) return nullptr;
  g_focus = wnd;
  if (TWinControl* oc = Ctl(old)) oc->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  // A WM_KILLFOCUS handler may have moved the focus itself; its choice then stands. The same check
  // follows WM_SETFOCUS.
  if (g_focus != wnd) return old;
  if (nc) {
    nc->Perform(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (g_focus == wnd && nc->Widget()) {
      // Marks the Qt focus change as coming from this call.
      g_setting_focus = true;
      nc->Widget()->setFocus(Qt::OtherFocusReason);
      g_setting_focus = false;
    }
  }
  return old;
}

HWND GetFocus() { return Ctl(g_focus) ? g_focus : nullptr; }

HWND GetActiveWindow() {
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()) return Screen->ActiveForm()->Handle();
  return nullptr;
}

BOOL GetCursorPos(TPoint* p) {
  if (!p) return 0;
  *p = g_cursor_pos;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  g_cursor_pos = {x, y};
  // On a real display the pointer itself moves (the offscreen platform has
  // none: there the position is only remembered).
  if (qApp && QGuiApplication::platformName() != "offscreen") QCursor::setPos(x, y);
  return 1;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // As a SHORT this is -128, so callers can test for a held key with `< 0`. The low toggle bit
  // stays 0, also for Caps Lock.
  return g_key_down[vk] ? static_cast<SHORT>(0xFF80) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk) ? static_cast<SHORT>(0x8000) : 0; }

TShiftState KeyDataToShiftState(LPARAM key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  // Bit 29 of a key message's data is set while Alt is held.
  if (key_data & (1 << 29)) s << ssAlt;
  return s;
}

TShiftState KeysToShiftState(int keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  // The MK_ flags of a mouse message have none for Alt, so it is read from the key table.
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}
