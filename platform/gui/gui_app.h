#pragma once
// The Qt application the GUI layer needs for fonts, text and windows.
// Programs may call it first thing in main; the layer calls it before the
// first use of fonts. Without a display (no DISPLAY or WAYLAND_DISPLAY and
// no QT_QPA_PLATFORM chosen) it runs offscreen. No window is shown.
void EnsureGuiApplication();

// Starts the font machinery at once: the font database (fontconfig's
// one-time start, which lasts the process's life even when it fails) and,
// for the calling thread, the faces of the families labels name most
// ("Arial", "Times New Roman", "Courier New"). A server calls it as it
// starts and on its print worker's thread, so that neither first happens
// at the first text drawn, when the process may be short of file
// descriptors.
void LoadFonts();
