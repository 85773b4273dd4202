#pragma once
// The notification-area (tray) icon as the shell's notify-icon call keeps
// it: icons are added, modified and deleted per window and identifier, have
// a tip, and report mouse actions to their window as the callback message
// (wParam: the icon's identifier, lParam: the mouse message, such as
// WM_LBUTTONUP or WM_RBUTTONUP). Where no tray exists (offscreen runs,
// desktops without one) the calls succeed and nothing is shown. The calls
// may come from any thread; the icon itself is handled on the main thread.
#include <vector>

#include "platform/gui/controls.h"

struct HICON__;
using HICON = HICON__*;
class TGraphic;

// An icon handle made from a picture (kept until DestroyIcon).
HICON CreateIconFromGraphic(TGraphic* graphic);
BOOL DestroyIcon(HICON icon);

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATA {
  DWORD cbSize = sizeof(NOTIFYICONDATA);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char16_t szTip[128] = {};
};
using NOTIFYICONDATAW = NOTIFYICONDATA;

// Adds, changes or deletes an icon. Adding an icon that exists, or changing
// or deleting one that does not, fails (FALSE), as the shell does.
BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);
inline BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATA* data) { return Shell_NotifyIcon(message, data); }

namespace qx::gui {
// True when a tray is there to show icons in.
bool TrayAvailable();
}

namespace qx::gui::testing {
struct TrayIconState {
  HWND Wnd = nullptr;
  UINT Id = 0;
  UINT CallbackMessage = 0;
  UnicodeString Tip;
  HICON Icon = nullptr;
};
// The icons that exist now (also where no tray shows them).
std::vector<TrayIconState> TrayIcons();
// A mouse action on an icon, as a click on it reports it (the callback
// message is posted to the icon's window). False for an unknown icon.
bool SimulateTrayMouse(HWND wnd, UINT id, UINT mouse_message);
}  // namespace qx::gui::testing
