#pragma once
// Inside the GUI layer only (and the standard controls built on it): the
// window behind a windowed control's handle. Qt types are only named here.
//
// Building a control on the layer:
// - A control that paints itself derives from TCustomControl (Paint on
//   Canvas) or TGraphicControl; it gets every message through WndProc /
//   Dispatch and draws through the canvas, also outside WM_PAINT.
// - A control that wraps a Qt control overrides TWinControl::CreateWidget
//   and returns the new Qt widget (parented to the given one). Its Qt
//   events come first as messages; one that reaches DefaultHandler (the
//   "DefWindowProc") is then handled by the Qt control. Inner widgets of a
//   composite Qt control get the same treatment through InstallBridge.
//   WM_GETDLGCODE answers native_dlg_code (set it in WidgetCreated: buttons
//   DLGC_BUTTON, multi-line edits that take Enter and Tab add
//   DLGC_WANTALLKEYS / DLGC_WANTTAB). Font and colours follow the control.
//   Notifications go out with SendCommandNotify (BN_CLICKED, EN_CHANGE,
//   CBN_DROPDOWN ...) and come back as CN_COMMAND.
// - Graphic controls are painted by their parent's surface, so their
//   parent must be a control that paints itself (no Qt control of its own).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/controls.h"

class QWidget;
class QImage;
class QTimer;
class QEvent;
class QPainter;
class QObject;
class QCursor;

namespace qx::gui {

struct ScrollBarState {
  bool visible = false;
  bool enabled = true;
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  bool tracking = false;
  // The look of a flat scroll bar (flat_scroll_bars.h); sizes of 0 and
  // clDefault take the system's.
  int mode = 0;         // FSB_ mode
  int thickness = 0;    // across the bar
  int button_size = 0;  // arrow length along the bar
  int thumb_size = 0;   // smallest thumb length
  TColor background = clDefault;
  int hot_part = -1;    // SB_ code of the part under the mouse (hot-track), -1 none
};

struct Window;
// Sizes of a window's scroll bar as painted and hit-tested: its thickness,
// its arrow length and its smallest thumb.
int ScrollBarThickness(const Window* w, int bar);
int ScrollBarButtonSize(const Window* w, int bar);
int ScrollBarMinThumb(const Window* w, int bar);
// Paints one of the window's bars into r (surface coordinates).
void PaintScrollBar(QPainter& p, Window* w, int bar, const TRect& r);
// The hot-tracked part follows the mouse over the window's bars.
void TrackScrollBarHot(Window* w, int bar, int part);

struct Window {
  explicit Window(TWinControl* c);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  TWinControl* control;
  HWND handle = nullptr;
  QWidget* widget = nullptr;
  QObject* filter = nullptr;  // event bridge of a native widget
  bool native = false;        // the widget paints itself
  bool top_level = false;
  TCreateParams params;
  std::unique_ptr<QImage> surface;  // what the window shows (plain windows)
  TSize surface_size;               // its size, asked on every drawing call
  std::unique_ptr<QCursor> own_cursor;  // a Qt control's own cursor (its class cursor)
  std::vector<TRect> invalid;       // surface coordinates
  bool erase = false;
  bool nc_invalid = true;
  bool painting = false;
  bool no_redraw = false;  // WM_SETREDRAW FALSE
  bool flat_bars = false;  // InitializeFlatSB
  bool syncing_geometry = false;
  bool default_reached = false;  // the message reached DefaultHandler
  // WM_GETDLGCODE's default answer for a Qt control of its own (the system
  // controls answer for themselves): arrows and characters unless the
  // control says otherwise (buttons: DLGC_BUTTON, memos: + DLGC_WANTALLKEYS).
  LRESULT native_dlg_code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  std::unique_ptr<TControlCanvas> paint_canvas;  // paint DC of windows without a canvas
  ScrollBarState bars[2];  // SB_HORZ, SB_VERT
  // A scroll bar the left button holds: the bar, the part (SB_ code) and,
  // for the thumb, where in it the pointer took it.
  int drag_bar = -1;
  int drag_code = 0;
  int drag_offset = 0;
  std::map<std::uintptr_t, QTimer*> timers;

  // Offset of the client area in the surface.
  TPoint ClientOffset();
  // Surface size (the whole window for child windows; the client area of
  // top-level windows, whose frame the window manager draws).
  TSize SurfaceSize();
  QImage* Surface();  // made or resized on demand
  void Invalidate(const TRect& surface_rect, bool erase_bk);
  void InvalidateAll(bool erase_bk);
  void Validate(const TRect* surface_rect);
  // Sends WM_NCPAINT, WM_ERASEBKGND and WM_PAINT for what is invalid.
  void PaintNow();
  void SyncGeometry();
  // The frame changed (menu bar, scroll bars, border): the children's
  // widgets move with the client area, the surface is painted anew.
  void FrameChanged();
  void SyncVisible();
  void SyncEnabled();
  void SyncCursor();
  // Qt controls of their own show the control's font and colours.
  void SyncFontAndColors();
  // Tells Qt to show the surface again (a region in surface coordinates).
  void Flush(const TRect* r = nullptr);
  // The canvas WM_PAINT draws with (the control's own for custom controls).
  TCanvas* PaintCanvas();
  // Paints a graphic child through its canvas, clipped to what is invalid.
  void PaintGraphicChild(TGraphicControl* g);
  // Default non-client painting: edges and scroll bars.
  void PaintNonClientDefault();
  // The region clipped to while painting (surface coordinates), empty when
  // not painting.
  std::vector<TRect> paint_clip;

  // The painter the window's canvases draw on the surface with. While
  // WM_ERASEBKGND and WM_PAINT run it is kept between drawing calls: opening
  // one per call cost more than most calls. Anything else that paints on the
  // surface or replaces it ends an idle one first (Qt allows one painter per
  // image).
  QPainter* AcquirePainter(QImage* img);
  void ReleasePainter();
  void DropPainter();
  QPainter* held_painter = nullptr;
  QImage* held_device = nullptr;  // what held_painter paints on
  int painter_users = 0;
  bool hold_painter = false;
};

// Handle registry: handles are never reused, so a stale one is recognised.
HWND RegisterWindow(TWinControl* c);
void UnregisterWindow(HWND h);
TWinControl* ControlOfHandle(HWND h);
TWinControl* ControlOfWidget(QWidget* w);
Window* WindowOf(TWinControl* c);

// Creates the Qt widget of a window: the control's own (CreateWidget) with
// an event bridge, or a plain window widget that shows the surface.
void CreateWidgetFor(Window* w, QWidget* parent_widget);
void DestroyWidgetOf(Window* w);
// Turns a Qt event of a window's widget into messages; true when eaten.
bool TranslateEvent(Window* w, QEvent* e);

bool IsMainThread();
// The window's own scroll bars under the mouse: a press on a bar sends
// WM_HSCROLL / WM_VSCROLL as the system's bars do; the thumb is tracked
// until the button is released. True when the message was taken.
bool ScrollBarMouse(TWinControl* control, TMessage& m);
// A standard control tells its parent what happened (WM_COMMAND with the
// notification code), which comes back to it as CN_COMMAND.
void SendCommandNotify(TWinControl* control, WORD code);
// Menus and action lists: short-cut keys found before dialog keys.
bool IsShortCutKey(TWinControl* control, TMessage& key_message);
// Installs the event bridge on a further widget of a native control (the
// inner parts of composite Qt controls).
void InstallBridge(Window* w, QWidget* inner);
// The object that receives posted messages on the main thread.
void EnsureMessagePump();
void DeliverPostedMessages();
// While held, posted messages wait in their queue, even when the Qt event
// loop runs; releasing delivers them from the next loop turn on.
void HoldPostedMessages(bool hold);

// Capture, focus and mouse tracking state.
extern TControl* g_capture_control;
extern TControl* g_mouse_control;
void ControlDestroyed(TControl* c);
// Watches a control across a call that may free it (an event handler):
// Alive() turns false once the control is destroyed on this thread.
class ControlWatch {
 public:
  explicit ControlWatch(TControl* c);
  ~ControlWatch();
  ControlWatch(const ControlWatch&) = delete;
  ControlWatch& operator=(const ControlWatch&) = delete;
  bool Alive() const { return control_ != nullptr; }

 private:
  friend void ControlDestroyed(TControl* c);
  TControl* control_;
  ControlWatch* next_;
};
void SetKeyStateFromShift(TShiftState s);
void SetKeyDown(int vk, bool down);
// The characters of the key being handled, while its WM_KEYDOWN runs.
bool TakePendingChar(HWND wnd, UINT min, UINT max, bool remove, TMsg* out);

// The widget whose window answers WM_SETCURSOR now (SetCursor shows the
// cursor there).
QWidget* CursorWidget();

// Drag and drop: the messages of a drag under way (the source's mouse
// messages, Esc, the loss of the capture) go here first; true when the
// drag took the message. A destroyed control leaves the drag.
bool DragMessage(TControl* c, TMessage& m);
void DragControlDestroyed(TControl* c);

// Runs fn, sending exceptions to Application->HandleException.
void Guarded(TObject* sender, const std::function<void()>& fn);

// A canvas that draws with a painter someone else opened (owner-drawn
// items of Qt controls). The painter must outlive the canvas's use.
class PainterCanvas : public TCanvas {
 public:
  PainterCanvas(QPainter* p, TSize size) : painter_(p), size_(size) {}
  TSize DeviceSize() override { return size_; }
  QPainter* BeginPaint() override { return painter_; }
  void EndPaint(QPainter*) override {}

 private:
  QPainter* painter_;
  TSize size_;
};

// Qt key code and modifiers <-> virtual key.
int QtKeyToVk(int qt_key, bool keypad);
int VkToQtKey(int vk);
TShiftState ShiftFromQt(int modifiers, int buttons);
int ModifiersFromShift(TShiftState s);

}  // namespace qx::gui
