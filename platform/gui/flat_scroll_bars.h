#pragma once
// Flat scroll bars: the window's own scroll bars (WS_HSCROLL / WS_VSCROLL)
// with a look of their own. After InitializeFlatSB a window's bars take a
// style (regular, flat, hot-track), a thickness, arrow and thumb sizes and a
// background colour; the thickness is part of the window's non-client area,
// so it changes the client area. The FlatSB_ calls show a bar when its range
// exceeds the page and hide it otherwise, as the system's bars do.
#include "platform/gui/controls.h"

// The look of a control's scroll bars.
enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };

// Properties of FlatSB_SetScrollProp / FlatSB_GetScrollProp.
constexpr UINT WSB_PROP_CYVSCROLL = 0x0001;  // arrow height of the vertical bar
constexpr UINT WSB_PROP_CXHSCROLL = 0x0002;  // arrow width of the horizontal bar
constexpr UINT WSB_PROP_CYHSCROLL = 0x0004;  // thickness of the horizontal bar
constexpr UINT WSB_PROP_CXVSCROLL = 0x0008;  // thickness of the vertical bar
constexpr UINT WSB_PROP_CXHTHUMB = 0x0010;   // smallest thumb of the horizontal bar
constexpr UINT WSB_PROP_CYVTHUMB = 0x0020;   // smallest thumb of the vertical bar
constexpr UINT WSB_PROP_VBKGCOLOR = 0x0040;  // background (RGB) of the vertical bar
constexpr UINT WSB_PROP_HBKGCOLOR = 0x0080;
constexpr UINT WSB_PROP_VSTYLE = 0x0100;     // FSB_ mode of the vertical bar
constexpr UINT WSB_PROP_HSTYLE = 0x0200;
// Modes: 3D arrows and thumb; flat parts with a thin edge; flat parts that
// rise while the mouse is over them.
constexpr int FSB_REGULAR_MODE = 0;
constexpr int FSB_ENCARTA_MODE = 1;
constexpr int FSB_FLAT_MODE = 2;

BOOL InitializeFlatSB(HWND wnd);
void UninitializeFlatSB(HWND wnd);
// Whether InitializeFlatSB was called for the window.
bool FlatSBInitialized(HWND wnd);
BOOL FlatSB_SetScrollProp(HWND wnd, UINT index, std::intptr_t value, BOOL redraw);
BOOL FlatSB_GetScrollProp(HWND wnd, UINT index, std::intptr_t* value);
int FlatSB_SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL FlatSB_GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
int FlatSB_SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);
int FlatSB_GetScrollPos(HWND wnd, int bar);
BOOL FlatSB_ShowScrollBar(HWND wnd, int bar, BOOL show);

// The window's style bits (GetWindowLong with GWL_STYLE): WS_HSCROLL and
// WS_VSCROLL tell whether the bars are shown now. 0 for an unknown window.
DWORD GetWindowStyle(HWND wnd);
