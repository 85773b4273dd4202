#pragma once
// The Qt application the GUI layer needs for fonts, text and windows.
// Programs may call it first thing in main; the layer calls it before the
// first use of fonts. Without a display (no DISPLAY or WAYLAND_DISPLAY and
// no QT_QPA_PLATFORM chosen) it runs offscreen. No window is shown.
void EnsureGuiApplication();
