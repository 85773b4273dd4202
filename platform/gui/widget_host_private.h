#pragma once
// Inside the Qt side of windowed controls only: the state its files share
// (who holds the mouse and the keyboard, the keys held down, the characters
// of the key being handled, the handle registry) and the helpers more than
// one of them calls. Qt types are only named here.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/gui/control_private.h"

class QObject;
class QWidget;

namespace qx::gui::host {

extern HWND g_capture;
extern HWND g_focus;
extern bool g_setting_focus;
extern bool g_forwarding;
// The Qt control whose event bridge is translating an event now.
extern QObject* g_bridge_receiver;
extern TPoint g_cursor_pos;
extern bool g_key_down[256];

// The characters of the key being handled, waiting as the WM_CHAR messages
// TranslateMessage queues do.
struct PendingChars {
  HWND wnd = nullptr;
  UINT msg = 0;
  UnicodeString chars;
  LPARAM key_data = 0;
};
extern PendingChars g_pending;
extern QWidget* g_cursor_widget;  // the window asked WM_SETCURSOR

extern std::mutex g_handles_mutex;
extern std::unordered_map<std::uintptr_t, TWinControl*> g_handles;

// The control of a handle (null when none).
TWinControl* Ctl(HWND h);
// The height of the menu bar above the client area of a top-level form.
int MenuHeightOf(TWinControl* w);
// Hands a message to the application's message filters and OnMessage;
// true when one of them handled it.
bool PassOnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace qx::gui::host
