#pragma once
// Window-handle calls as the library makes them (messages, geometry,
// painting, device contexts, capture, focus, timers, scroll bars), and
// finding the control of a handle or at a screen point.
#include <cstdint>
#include <functional>

#include "platform/gui/canvas.h"
#include "platform/gui/control_types.h"
#include "platform/gui/messages.h"

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

// The form a control lies on (null when none).
TCustomForm* GetParentForm(TControl* control);
// The control of a window handle (null for an unknown or destroyed one).
TWinControl* FindControl(HWND handle);
// The windowed control at a screen point (the deepest one).
TWinControl* FindVCLWindow(TPoint screen_point);
// The control (windowed or graphic) under a screen point.
TControl* FindDragTarget(TPoint screen_point, bool allow_disabled);

// Popup menus live with the standard controls; they register how a control
// shows its popup menu at a screen point (returns true when shown).
using TPopupMenuHook = std::function<bool(TPopupMenu* menu, TControl* control, TPoint screen)>;
void SetPopupMenuHook(TPopupMenuHook hook);

// Looks at (PM_NOREMOVE) or takes (PM_REMOVE) the next waiting message
// for a window (null: any) in a range (0, 0: any): the characters of the
// key being handled, then posted messages.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessage(TMsg* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove);
// Posts WM_QUIT: the message loop ends (Application->Terminate).
void PostQuitMessage(int exit_code);

// Menus and action lists register how short-cut keys are found: called
// for every key press before dialog keys are handled (true: handled).
void SetShortCutHook(std::function<bool(TWinControl* focused, TMessage& key_message)> hook);

// ---------------------------------------------------------------------------
// Window-handle calls as the library makes them.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Queues a message for the window; callable from any thread, delivered on
// the main thread by the event loop. False when the window does not exist.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL IsWindow(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
BOOL EnableWindow(HWND wnd, BOOL enable);
HWND GetParent(HWND wnd);
BOOL GetClientRect(HWND wnd, TRect* r);
BOOL GetWindowRect(HWND wnd, TRect* r);
BOOL ClientToScreen(HWND wnd, TPoint* p);
BOOL ScreenToClient(HWND wnd, TPoint* p);
int MapWindowPoints(HWND from, HWND to, TPoint* points, UINT count);
BOOL InvalidateRect(HWND wnd, const TRect* r, BOOL erase);
BOOL ValidateRect(HWND wnd, const TRect* r);
BOOL UpdateWindow(HWND wnd);
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
BOOL RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, UINT flags);
BOOL ScrollWindow(HWND wnd, int dx, int dy, const TRect* scroll, const TRect* clip);
// A device context on the window's client area (GetWindowDC: the whole
// window, non-client area included); give it back with ReleaseDC.
HDC GetDC(HWND wnd);
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Shows or hides a window (forms: also minimised and maximised); returns
// whether it was visible before.
BOOL ShowWindow(HWND wnd, int cmd);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
// Moves, sizes, stacks (HWND_TOP / HWND_BOTTOM), shows or hides a window.
BOOL SetWindowPos(HWND wnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND wnd, int x, int y, int w, int h, BOOL repaint);
// Makes a form the active window.
BOOL SetForegroundWindow(HWND wnd);
BOOL BringWindowToTop(HWND wnd);

// Mouse capture: the captured window gets every mouse message, also from
// outside its area, until released. Changing it sends WM_CAPTURECHANGED to
// the window that loses it.
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new.
HWND SetFocus(HWND wnd);
HWND GetFocus();
HWND GetActiveWindow();
BOOL GetCursorPos(TPoint* p);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(TPoint screen);

// Timers: WM_TIMER with the id to the window every `elapse` ms (the id is
// replaced when set again). Returns the id, 0 on failure.
std::uintptr_t SetTimer(HWND wnd, std::uintptr_t id, UINT elapse, void* unused_proc);
BOOL KillTimer(HWND wnd, std::uintptr_t id);

// Scroll bars of a window (WS_HSCROLL / WS_VSCROLL or ShowScrollBar).
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND wnd, int bar);
BOOL SetScrollRange(HWND wnd, int bar, int min, int max, BOOL redraw);
BOOL ShowScrollBar(HWND wnd, int bar, BOOL show);
