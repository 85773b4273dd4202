#pragma once
// TControl: bounds, parent, look, mouse and the messages every control
// gets; its size constraints, its font as the component stream sees it,
// its canvas; and the message-map macros for Dispatch overrides.
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/component.h"
#include "platform/gui/canvas.h"
#include "platform/gui/control_types.h"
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
