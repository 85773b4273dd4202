/*
 * Drives a running program through the X server and reads back what the server then shows. It
 * works over a connection of its own, so each synthesised event is flushed to the server before
 * Pump lets the program's event loop handle it. The reading methods ask the server directly and
 * know a top-level window by its screen rectangle, not by an id. A caller must see Ok() return
 * true first, because the other methods hand the connection to Xlib without testing it.
 */
#include "x_display.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gui/test_support.h"

// After every header of the system.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
// The header keeps the connection as a void pointer so that it needs no Xlib type; the cast back
// is made here.
Display* D(void* p) { return static_cast<Display*>(p); }
}  // namespace

XDisplay::XDisplay() {
  Display* d = XOpenDisplay(nullptr);
  int ev = 0, err = 0, major = 0, minor = 0;
  // A server without XTest counts as no server: the connection is closed again and dpy_ stays
  // null, which makes Ok() false.
  if (d && !XTestQueryExtension(d, &ev, &err, &major, &minor)) {
    XCloseDisplay(d);
    d = nullptr;
  }
  dpy_ = d;
}

XDisplay::~XDisplay() {
  if (dpy_) XCloseDisplay(D(dpy_));
}

void XDisplay::Pump(int ms) { qx::gui::testing::ProcessMessagesFor(ms); }

void XDisplay::MoveTo(TPoint screen, int settle_ms) {
  // Screen -1 means the screen the pointer is on. The last argument is a delay in milliseconds,
  // and CurrentTime is 0, so the event is not held back.
  XTestFakeMotionEvent(D(dpy_), -1, screen.x, screen.y, CurrentTime);
  // Xlib buffers requests. Without the flush the event could still sit in this process while Pump
  // waits for its effect.
  XFlush(D(dpy_));
  Pump(settle_ms);
}

void XDisplay::Press(unsigned button) {
  XTestFakeButtonEvent(D(dpy_), button, True, CurrentTime);
  XFlush(D(dpy_));
  Pump();
}

void XDisplay::Release(unsigned button) {
  XTestFakeButtonEvent(D(dpy_), button, False, CurrentTime);
  XFlush(D(dpy_));
  Pump();
}

void XDisplay::Click(TPoint screen, unsigned button) {
  MoveTo(screen);
  // Both halves reach the server before the program runs its handlers: a
  // press that opens a modal dialog gets its release inside the dialog's
  // loop, as a quick click by a person does.
  XTestFakeButtonEvent(D(dpy_), button, True, CurrentTime);
  XTestFakeButtonEvent(D(dpy_), button, False, CurrentTime);
  XFlush(D(dpy_));
  Pump();
}

// Each point is worked out from the start, multiplying before dividing, so rounding errors do not
// add up and the last step lands exactly on `to`. From x 10 to 50 in 8 steps, step 3 gives 10 + 40
// * 3 / 8 = 25. The caller ends the drag with Release.
void XDisplay::Drag(TPoint from, TPoint to, int steps) {
  MoveTo(from);
  Press();
  for (int i = 1; i <= steps; ++i)
    MoveTo(TPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
}

void XDisplay::Key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(D(dpy_), XStringToKeysym(keysym));
  // An unknown key name, or a key the keyboard map lacks, gives key code 0, and nothing is sent.
  if (!code) return;
  // The code names a physical key and no modifier is pressed with it, so "A" would strike the same
  // key as "a".
  XTestFakeKeyEvent(D(dpy_), code, True, CurrentTime);
  XTestFakeKeyEvent(D(dpy_), code, False, CurrentTime);
  XFlush(D(dpy_));
  Pump(20);
}

void XDisplay::Type(const std::string& text) {
  for (char c : text) {
    // X names letters and digits by the character itself but the dot by a word.
    if (c == '.') Key("period");
    else Key(std::string(1, c).c_str());
  }
}

TPoint XDisplay::Pointer() const {
  Window root = 0, child = 0;
  int rx = -1, ry = -1, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(D(dpy_), DefaultRootWindow(D(dpy_)), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return TPoint(rx, ry);
}

TColor XDisplay::Pixels::At(int x, int y) const {
  // Rows lie one after another from the area's top. With Left 10, Top 20 and width 5, the point
  // (12, 21) is index 1 * 5 + 2 = 7. The point must lie inside the area and Read must have filled
  // colours.
  return colours[static_cast<size_t>((y - area.Top) * area.Width() + (x - area.Left))];
}

int XDisplay::Pixels::Count(TColor c) const {
  int n = 0;
  for (TColor p : colours) n += p == c;
  return n;
}

int XDisplay::Pixels::Differences(const Pixels& o) const {
  int n = 0;
  // Pixels are paired by index, so both areas should have the same size; what one has beyond the
  // other is not counted.
  for (size_t i = 0; i < colours.size() && i < o.colours.size(); ++i) n += colours[i] != o.colours[i];
  return n;
}

XDisplay::Pixels XDisplay::Read(const TRect& r) const {
  Pixels p;
  p.area = r;
  // Reading the root window gives what is visible there, other windows included. The rectangle
  // must lie on the screen, or the server answers with an error.
  XImage* img = XGetImage(D(dpy_), DefaultRootWindow(D(dpy_)), r.Left, r.Top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
  // Empty colours tell the caller that the reading failed; Shot tests for this.
  if (!img) return p;
  p.colours.reserve(static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height()));
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      const unsigned long v = XGetPixel(img, x, y);
      // The pixel holds red in its high byte and TColor holds it in the low one: 0x112233 becomes
      // 0x332211.
      const unsigned red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
      p.colours.push_back(static_cast<TColor>(red | (green << 8) | (blue << 16)));
    }
  XDestroyImage(img);
  return p;
}

std::vector<TRect> XDisplay::TopWindows() const {
  std::vector<TRect> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  // The server lists children from the bottom of the stack to the top, and `out` keeps that order,
  // which NewWindow relies on.
  if (!XQueryTree(D(dpy_), DefaultRootWindow(D(dpy_)), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(dpy_), children[i], &a) || a.map_state != IsViewable) continue;
    out.push_back(TRect(a.x, a.y, a.x + a.width, a.y + a.height));
  }
  if (children) XFree(children);
  return out;
}

TRect XDisplay::NewWindow(const std::vector<TRect>& before) const {
  const std::vector<TRect> now = TopWindows();
  // Walks from the top of the stack down. Since rectangles are compared, a window that moved after
  // `before` was taken counts as new. An empty rectangle means nothing new was found.
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    bool old = false;
    for (const TRect& b : before) old = old || b == *it;
    if (!old) return *it;
  }
  return TRect();
}

XDisplay::ManagerHints XDisplay::HintsOf(const TRect& r) const {
  ManagerHints h;
  Display* d = D(dpy_);
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return h;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    // There is no break, so of several windows with the same rectangle the topmost wins.
    if (TRect(a.x, a.y, a.x + a.width, a.y + a.height) == r) found = children[i];
  }
  if (children) XFree(children);
  if (!found) return h;
  h.found = true;

  // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. A
  // set "all" bit turns the other bits of its field into exclusions.
  enum : unsigned long { kHintFunctions = 1, kHintDecorations = 2, kAll = 1 };
  enum : unsigned long { kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32 };
  enum : unsigned long { kDecorMinimise = 32, kDecorMaximise = 64 };
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length 5 counts 32-bit units, yet Xlib returns items of format 32 as longs, hence the cast
  // below. Three items are enough, as only flags, functions and decorations are read.
  if (XGetWindowProperty(d, found, motif, 0, 5, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
          Success &&
      data && format == 32 && items >= 3) {
    const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
    auto allowed = [](unsigned long field, unsigned long bit) {
      // With kFuncMinimise = 8, a field of 8 allows minimising, 9 (all, except 8) forbids it, and
      // 1 allows everything.
      return (field & kAll) ? !(field & bit) : (field & bit) != 0;
    };
    const bool funcs = v[0] & kHintFunctions, decor = v[0] & kHintDecorations;
    // A field whose flag is not set has no say, so the action stays allowed.
    h.minimise = (!funcs || allowed(v[1], kFuncMinimise)) && (!decor || allowed(v[2], kDecorMinimise));
    h.maximise = (!funcs || allowed(v[1], kFuncMaximise)) && (!decor || allowed(v[2], kDecorMaximise));
    h.close = !funcs || allowed(v[1], kFuncClose);
  }
  // Freed outside the test, because a property of an unexpected format also returns data.
  if (data) XFree(data);

  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(d, found, &size, &supplied) && (size.flags & PMinSize) && (size.flags & PMaxSize))
    h.fixed_size = size.min_width == size.max_width && size.min_height == size.max_height;
  return h;
}

bool XDisplay::HasInputFocus(const TRect& r) const {
  Display* d = D(dpy_);
  Window w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  const Window root_window = DefaultRootWindow(d);
  // Up to the child of the root that holds the focus window.
  for (;;) {
    // No focus, focus that follows the pointer, and focus on the root all mean that no particular
    // window has it.
    if (w == 0 || w == PointerRoot || w == root_window) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root_window) break;
    w = parent;
  }
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
         TRect(a.x, a.y, a.x + a.width, a.y + a.height) == r;
}

void XDisplay::Shot(const TRect& r, const std::string& name) const {
  const char* dir = std::getenv("QX_X11_SHOTS");
  if (!dir || !*dir) return;
  const Pixels p = Read(r);
  if (p.colours.empty()) return;
  std::FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", r.Width(), r.Height());
  for (TColor c : p.colours) {
    // PPM wants red, green, blue, and TColor has red in its low byte, so the bytes are written
    // from the lowest up.
    const unsigned char rgb[3] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                                  static_cast<unsigned char>((c >> 16) & 0xFF)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

TPoint CentreOf(TControl* c) { return c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2)); }

// Right and bottom are the origin plus the size, the same form that HintsOf and HasInputFocus
// compare against.
TRect ScreenRectOf(TControl* c) {
  const TPoint o = c->ClientToScreen(TPoint(0, 0));
  return TRect(o.x, o.y, o.x + c->ClientWidth(), o.y + c->ClientHeight());
}
