#pragma once
// Controls driven by window messages: TControl (bounds, parent, look,
// mouse), TWinControl (a window of its own: focus, keyboard, children, tab
// order), TCustomControl (paints itself on its Canvas) and TGraphicControl
// (no window; painted by its parent).
//
// Every windowed control owns a Qt widget once its handle exists; the
// widget turns Qt's events into the messages below, which reach the
// control's WindowProc (by default WndProc, then Dispatch, then
// DefaultHandler). A class handles a message by overriding Dispatch and
// switching on the message number, calling the inherited Dispatch for the
// rest, or with the QX_MESSAGE_MAP macros:
//
//   QX_BEGIN_MESSAGE_MAP
//     QX_MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
//   QX_END_MESSAGE_MAP(TCustomControl)
//
// Windows drawing rules hold: what a windowed control shows is kept in its
// own surface (the "window"); Invalidate marks parts of it for a WM_PAINT,
// which comes from the event loop or at once through Update. Drawing on a
// Canvas outside WM_PAINT draws on the window as GetDC drawing does.
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/component.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/margins.h"
#include "platform/gui/messages.h"

class QWidget;
class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
namespace qx::gui {
struct Window;
void CreateWidgetFor(Window* w, QWidget* parent_widget);
}

// ---------------------------------------------------------------------------
// Small sets, written as C++Builder's sets are: `s << csOpaque`, `s.Contains(x)`.
template <class E>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= 1u << e;
  }
  constexpr TSmallSet& operator<<(E e) { bits_ |= 1u << e; return *this; }
  constexpr TSmallSet& operator>>(E e) { bits_ &= ~(1u << e); return *this; }
  constexpr TSmallSet operator<<(E e) const { TSmallSet r = *this; r.bits_ |= 1u << e; return r; }
  constexpr TSmallSet operator>>(E e) const { TSmallSet r = *this; r.bits_ &= ~(1u << e); return r; }
  constexpr bool Contains(E e) const { return (bits_ >> e) & 1u; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr unsigned Bits() const { return bits_; }
  static constexpr TSmallSet FromBits(unsigned b) { TSmallSet s; s.bits_ = b; return s; }
  friend constexpr bool operator==(TSmallSet, TSmallSet) = default;

 private:
  unsigned bits_ = 0;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSmallSet<TAnchorKind>;

enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
  csPannable, csAlignWithMargins
};
using TControlStyle = TSmallSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSmallSet<TControlStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Border styles of forms; controls use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// Cursors: the standard ones are negative, programs add their own (> 0)
// through Screen->SetCursor(index, handle).
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSize = -22;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;
constexpr TModalResult mrClose = 11;

// Events.
using TMouseEvent = TClosure<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TClosure<TObject*, TShiftState, int, int>;
using TKeyEvent = TClosure<TObject*, WORD&, TShiftState>;
using TKeyPressEvent = TClosure<TObject*, char16_t&>;
using TMouseWheelEvent = TClosure<TObject*, TShiftState, int, TPoint, bool&>;
using TMouseWheelUpDownEvent = TClosure<TObject*, TShiftState, TPoint, bool&>;
using TContextPopupEvent = TClosure<TObject*, TPoint, bool&>;
// Drag and drop inside the application: the source is the control that
// began the drag; points are in the client coordinates of the sender.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent = TClosure<TObject*, TObject*, int, int, TDragState, bool&>;
using TDragDropEvent = TClosure<TObject*, TObject*, int, int>;
using TEndDragEvent = TClosure<TObject*, TObject*, int, int>;
using TWndMethod = std::function<void(TMessage&)>;

// Minimum and maximum sizes (0 = no limit).
class TSizeConstraints : public TPersistent {
  QX_PERSISTENT(TSizeConstraints, TPersistent)
 public:
  explicit TSizeConstraints(TControl* control) : control_(control) {}
  static void Published(TPublisher<TSizeConstraints>& p);
  int MinWidth() const { return min_w_; }
  int MinHeight() const { return min_h_; }
  int MaxWidth() const { return max_w_; }
  int MaxHeight() const { return max_h_; }
  void SetMinWidth(int v);
  void SetMinHeight(int v);
  void SetMaxWidth(int v);
  void SetMaxHeight(int v);
  void Assign(TPersistent* source) override;
  // Applies the limits to a size.
  void Constrain(int& w, int& h) const;

 private:
  void Changed();
  TControl* control_;
  int min_w_ = 0, min_h_ = 0, max_w_ = 0, max_h_ = 0;
};

// The font of a control as the component stream sees it (Font.Name,
// Font.Height, Font.Style ...); the font itself stays a drawing tool.
class TFontProperties : public TPersistent {
  QX_PERSISTENT(TFontProperties, TPersistent)
 public:
  explicit TFontProperties(TFont* font) : font_(font) {}
  static void Published(TPublisher<TFontProperties>& p);
  TFont* Font() const { return font_; }
  void Assign(TPersistent* source) override;

 private:
  TFont* font_;
};

// The canvas of a control: draws on the window of the control (a graphic
// control's window is its parent's, with the origin at the control's
// top-left corner and clipped to its bounds).
class TControlCanvas : public TCanvas {
  QX_CLASS(TControlCanvas, TCanvas)
 public:
  TControlCanvas() = default;
  explicit TControlCanvas(TControl* control) : control_(control) {}
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* control);
  // Brings origin and clipping in line with the control's place (done by
  // the control before it hands out the canvas).
  void Prepare();
  // Set while the window paints through this canvas (the clip is the
  // part being painted).
  void SetInPaint(bool v);

  TSize DeviceSize() override;
  QPainter* BeginPaint() override;
  void EndPaint(QPainter* p) override;
  QImage* RasterImage(bool for_write) override;

 private:
  TControl* control_ = nullptr;
  QPainter* painter_ = nullptr;
  qx::gui::Window* painter_window_ = nullptr;  // the window painter_ came from
  int depth_ = 0;
  TRect prepared_{-1, -1, -1, -1};
  bool prepared_in_paint_ = false;
};

// ---------------------------------------------------------------------------
class TControl : public TComponent {
  QX_PERSISTENT(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  static void Published(TPublisher<TControl>& p);

  // --- parent chain
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

  // --- bounds (in the parent's client coordinates)
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // Client area: (0, 0, ClientWidth, ClientHeight).
  virtual TRect ClientRect();
  int ClientWidth() { return ClientRect().Width(); }
  int ClientHeight() { return ClientRect().Height(); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  void SetClientSize(int w, int h);
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  // To and from the client coordinates of a parent (the direct one when null).
  TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr);
  TPoint ParentToClient(TPoint p, TWinControl* parent = nullptr);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors a);
  TSizeConstraints* Constraints() { return constraints_.get(); }
  // Aligned by the parent with the Margins kept free around the control.
  bool AlignWithMargins() const { return align_with_margins_; }
  void SetAlignWithMargins(bool v);
  TMargins* Margins() { return margins_.get(); }
  // False where the stream keeps the client size instead (forms).
  virtual bool StoresBoundsSize() const { return true; }

  // --- state
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to a shown form.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  bool IsEnabledChain() const;  // enabled with all its parents

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool v);
  TFont* Font() { return font_.get(); }
  void SetFont(TFont* f) { font_->Assign(*f); }
  TFontProperties* FontProperties() { return font_props_.get(); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);

  // Caption and Text are the same text of the control.
  UnicodeString Caption() const { return GetText(); }
  UnicodeString Text() const { return GetText(); }
  AnsiString CaptionA() const { return WideToAnsi(GetText()); }
  void SetCaption(const UnicodeString& s) { SetText(s); }
  void SetCaption(const AnsiString& s) { SetText(AnsiToWide(s)); }
  void SetCaption(const char* s) { SetText(AnsiToWide(s)); }
  virtual UnicodeString GetText() const { return text_; }
  virtual void SetText(const UnicodeString& s);
  void SetText(const AnsiString& s) { SetText(AnsiToWide(s)); }
  void SetText(const char* s) { SetText(AnsiToWide(s)); }

  UnicodeString Hint() const { return hint_; }
  void SetHint(const UnicodeString& s) { hint_ = s; }
  void SetHint(const AnsiString& s) { hint_ = AnsiToWide(s); }
  void SetHint(const char* s) { hint_ = AnsiToWide(s); }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool v);

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  TControlStyle ControlStyle() const { return control_style_; }
  void SetControlStyle(TControlStyle s) { control_style_ = s; }
  TControlState ControlState() const { return control_state_; }
  void SetControlState(TControlState s) { control_state_ = s; }

  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* m);

  // --- painting
  // Marks the control for painting; with erase false the background is not
  // erased first (WM_ERASEBKGND is not sent).
  virtual void Invalidate();
  void InvalidateRect(const TRect& r, bool erase = true);
  void InvalidateNoErase();
  // Paints what is invalid now (without waiting for the event loop).
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // --- messages
  LRESULT Perform(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  // The message procedure: WndProc unless replaced (subclassing).
  TWndMethod WindowProc;
  virtual void WndProc(TMessage& message);
  // Finds the class's handler for the message; the default handles the
  // messages every control shares and passes the rest to DefaultHandler.
  virtual void Dispatch(TMessage& message);
  // What happens to a message nobody handled (DefWindowProc).
  virtual void DefaultHandler(TMessage& message);

  // --- mouse
  bool MouseCapture() const;
  void SetMouseCapture(bool v);
  bool MouseInClient() const { return mouse_in_client_; }

  // --- events
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;

  // --- drag and drop
  // Starts dragging this control: at once, or (immediate false) once the
  // pointer has moved by `threshold` pixels (-1: the platform's threshold)
  // with the button still down; released before that it stays a click.
  // A control under the pointer takes part when it has OnDragOver; the drop
  // goes to its OnDragDrop when it accepted. Esc or a lost capture cancel.
  void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: dropped where the pointer is, or cancelled.
  void EndDrag(bool drop);
  // A drag of this control is pending or under way.
  bool Dragging() const;
  TCursor DragCursor() const { return drag_cursor_; }
  void SetDragCursor(TCursor c) { drag_cursor_ = c; }
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // Scales bounds and font by m/d.
  virtual void ScaleBy(int m, int d);
  virtual void Click();
  TCustomForm* ParentForm() const;

  // The window that shows this control: itself for windowed controls, the
  // parent's for graphic controls (null when there is none yet).
  virtual TWinControl* WindowOwner();

 protected:
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos);
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mouse_pos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mouse_pos);
  virtual void DoContextPopup(TPoint mouse_pos, bool& handled);
  virtual void Resize();
  virtual void Changed() {}
  void Loaded() override;
  virtual void VisibleChanging() {}
  // Called by SetBounds once the new bounds are stored.
  virtual void BoundsChanged(bool moved, bool resized);
  virtual void FontChanged();
  virtual void ChangeScale(int m, int d);
  virtual void SetParentShowingChanged() {}

  // Default message handlers (reached through Dispatch).
  void WMMouseButton(TMessage& m);
  void WMMouseMove(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMContextMenu(TMessage& m);
  void CMParentFontChanged(TMessage& m);
  void CMParentColorChanged(TMessage& m);
  void CMParentShowHintChanged(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

  // The mouse button message type for a button and kind (0 down, 1 up, 2 double).
  static UINT MouseMessage(TMouseButton b, int kind);
  friend class TWinControl;
  friend class TControlCanvas;
  friend struct qx::gui::Window;
  void SetParentDirect(TWinControl* p) { parent_ = p; }
  // Anchors: distances kept when the parent's client size changes.
  void UpdateAnchorRules();
  void AnchorToParentResize(int old_w, int old_h, int new_w, int new_h);

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  void FontOnChange();
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  std::unique_ptr<TSizeConstraints> constraints_;
  std::unique_ptr<TMargins> margins_;
  bool align_with_margins_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clWindow;
  bool parent_color_ = true;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TFontProperties> font_props_;
  bool parent_font_ = true;
  bool font_from_parent_ = false;
  UnicodeString text_;
  UnicodeString hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TCursor cursor_ = crDefault;
  TControlStyle control_style_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState control_state_;
  TPopupMenu* popup_menu_ = nullptr;
  bool mouse_in_client_ = false;
  int wheel_accumulator_ = 0;
  TCursor drag_cursor_ = crDrag;
};

// ---------------------------------------------------------------------------
// Window creation parameters a class may adjust before its window is made.
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_DLGFRAME = 0x00400000;  // a raised 3-pixel frame
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
// Saving the bits under a window is left to repainting what it uncovers.
constexpr UINT CS_SAVEBITS = 0x0800;

struct TCreateParams {
  UnicodeString Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  struct {
    UINT style = 0;
  } WindowClass;
};

using TTabOrder = int;

class TWinControl : public TControl {
  QX_PERSISTENT(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  static void Published(TPublisher<TWinControl>& p);

  // --- the window
  HWND Handle();
  bool HandleAllocated() const;
  void HandleNeeded();
  void DestroyHandle();
  void RecreateWnd();
  // The Qt widget of the window (null until the handle exists).
  QWidget* Widget() const;
  // The window behind the handle (null until it exists); for the GUI layer.
  qx::gui::Window* WindowData() const { return wnd_.get(); }

  // --- children
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  bool ContainsControl(TControl* control) const;
  // The child at a client point (topmost first); windowed children only with
  // allow_win_controls.
  TControl* ControlAtPos(TPoint p, bool allow_disabled, bool allow_win_controls = false);
  void Broadcast(TMessage& message);
  void NotifyControls(UINT msg);

  // --- alignment
  void DisableAlign();
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return align_level_ > 0; }

  // --- focus and keyboard
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v);
  TTabOrder TabOrder() const;
  void SetTabOrder(TTabOrder v);
  // The windowed children in tab order, recursively.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* cur, bool go_forward, bool check_tab_stop, bool check_parent);
  void SelectNext(TWinControl* cur, bool go_forward, bool check_tab_stop);
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();

  TBrush* Brush() { return brush_.get(); }
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int v);
  bool DoubleBuffered() const { return double_buffered_; }
  void SetDoubleBuffered(bool v) { double_buffered_ = v; }
  bool ParentBackground() const { return control_style_has_parent_background(); }

  // Moves the window image and the children by dx, dy (ScrollWindow) and
  // invalidates what is uncovered.
  void ScrollBy(int dx, int dy);
  // Paints what is invalid of this window and its children now.
  void Update() override;
  void Invalidate() override;
  void Repaint() override;
  // Paints the window into a device context (children not included).
  void PaintTo(HDC dc, int x, int y);

  TRect ClientRect() override;
  TPoint ClientOrigin() override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool v) override;
  void SetEnabled(bool v) override;
  bool Showing() const override;
  TWinControl* WindowOwner() override { return this; }

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void WndProc(TMessage& message) override;
  // The component stream writes the child controls this root owns.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void SetChildOrder(TComponent* child, int order) override;

  // The window's non-client insets (border, edges, scroll bars).
  virtual TRect NonClientInsets();

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void CreateHandle();
  // The Qt widget of a control that wraps a Qt control of its own (edits,
  // buttons ...). Null (the default): a plain window that paints through
  // WM_PAINT. The widget is parented by the caller.
  virtual QWidget* CreateWidget(QWidget* parent);
  // Called once the widget exists (after the children got theirs).
  virtual void WidgetCreated() {}
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& rect) { (void)rect; }
  virtual void PaintWindow(HDC dc);
  void PaintHandler(TMessage& m);
  void PaintControls(HDC dc, TControl* first);
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char16_t& key);
  virtual void DoEnter();
  virtual void DoExit();
  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  void BoundsChanged(bool moved, bool resized) override;
  void FontChanged() override;
  void ChangeScale(int m, int d) override;
  void SetParentShowingChanged() override;
  virtual void ShowingChanged();

  // Default message handlers.
  void WMPaint(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMSize(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMKeyUp(TMessage& m);
  void WMChar(TMessage& m);
  void WMGetDlgCode(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMNCPaint(TMessage& m);
  void CNKeyDown(TMessage& m);
  void CNChar(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMEnter(TMessage& m);
  void CMExit(TMessage& m);
  void CMColorChanged(TMessage& m);

  friend class TControl;
  friend struct qx::gui::Window;
  friend class TCustomForm;
  friend void qx::gui::CreateWidgetFor(qx::gui::Window* w, QWidget* parent_widget);
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  void AlignAll();
  std::vector<TWinControl*>& TabList() { return tab_list_; }
  bool control_style_has_parent_background() const { return ControlStyle().Contains(csParentBackground); }

  std::unique_ptr<qx::gui::Window> wnd_;

 private:
  void CreateChildHandles();
  std::vector<TControl*> controls_;      // z-order, bottom first
  std::vector<TWinControl*> tab_list_;   // windowed children in tab order
  std::unique_ptr<TBrush> brush_;
  bool tab_stop_ = false;
  int align_level_ = 0;
  bool align_pending_ = false;
  int border_width_ = 0;
  bool double_buffered_ = false;
  int last_client_w_ = -1, last_client_h_ = -1;
};

// A windowed control that paints itself: Paint draws on Canvas.
class TCustomControl : public TWinControl {
  QX_PERSISTENT(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas();

 protected:
  virtual void Paint();
  void PaintWindow(HDC dc) override;

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// A control without a window, painted by its parent.
class TGraphicControl : public TControl {
  QX_PERSISTENT(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas();
  TWinControl* WindowOwner() override { return Parent(); }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint();

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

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

// Message-map macros for Dispatch overrides.
#define QX_BEGIN_MESSAGE_MAP                 \
 public:                                     \
  void Dispatch(TMessage& qx_message_) override { \
    switch (qx_message_.Msg) {
#define QX_MESSAGE_HANDLER(msg, type, method) \
  case msg: {                                 \
    type qx_typed_(qx_message_);              \
    method(qx_typed_);                        \
    return;                                   \
  }
#define QX_END_MESSAGE_MAP(Base) \
  default: break;                \
  }                              \
  Base::Dispatch(qx_message_);   \
  }
