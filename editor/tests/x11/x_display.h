#pragma once
// The X server the tests of this folder run under (xvfb-run): pointer moves
// and button presses synthesised by the XTest extension, so they go through
// the server, the window under the pointer and Qt's xcb platform exactly as
// a person's would; the pointer's position and the screen's pixels read
// back from the server; the mapped top-level windows and their places; and
// pictures of the screen for a person to look at (PPM files in
// $QX_X11_SHOTS, when set). Xlib stays in x_display.cpp: its macros (None,
// Bool, Status, ...) would clash with the system's names.
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/geometry.h"
#include "platform/rtl/colors.h"

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // An X server with the XTest extension answered.
  bool Ok() const { return dpy_ != nullptr; }

  // Lets the program's event loop take in what the server sent.
  static void Pump(int ms = 60);

  void MoveTo(TPoint screen, int settle_ms = 40);
  void Press(unsigned button = 1);
  void Release(unsigned button = 1);
  // Press and release at once (a quick click).
  void Click(TPoint screen, unsigned button = 1);
  // Press at `from` and move to `to` in steps, the button still held.
  void Drag(TPoint from, TPoint to, int steps = 8);

  // Presses and releases the key of an X key name ("Return", "a", "period").
  void Key(const char* keysym);
  // Types lower-case letters, digits and '.' key by key.
  void Type(const std::string& text);

  TPoint Pointer() const;

  // What the screen shows in an area, as TColor values (0x00BBGGRR).
  struct Pixels {
    TRect area;
    std::vector<TColor> colours;
    TColor At(int x, int y) const;  // screen coordinates inside area
    int Count(TColor c) const;
    int Differences(const Pixels& o) const;
  };
  Pixels Read(const TRect& r) const;

  // Mapped top-level windows, bottom to top.
  std::vector<TRect> TopWindows() const;
  // The topmost window that was not mapped at `before`.
  TRect NewWindow(const std::vector<TRect>& before) const;

  // What the top-level window covering exactly `window` asks of a window
  // manager (its Motif hints and size hints): whether minimising,
  // maximising and closing are offered (both the function and its title
  // bar button), and whether its size is fixed (smallest and largest sizes
  // one). `found` is false when no mapped top-level window has that place.
  struct ManagerHints {
    bool found = false;
    bool minimise = true;
    bool maximise = true;
    bool close = true;
    bool fixed_size = false;
  };
  ManagerHints HintsOf(const TRect& window) const;

  // The keyboard's keys go to the top-level window covering exactly
  // `window` (the X input focus is on it or inside it).
  bool HasInputFocus(const TRect& window) const;

  // A picture of an area as a PPM file in $QX_X11_SHOTS (nothing when unset).
  void Shot(const TRect& r, const std::string& name) const;

 private:
  void* dpy_ = nullptr;
};

// The centre of a control and its client area on the screen.
TPoint CentreOf(TControl* c);
TRect ScreenRectOf(TControl* c);
