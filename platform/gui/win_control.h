#pragma once
// TWinControl: a window of its own (handle, children, alignment, focus,
// keyboard, tab order) and the window creation parameters; TCustomControl
// (paints itself on its Canvas) and TGraphicControl (no window; painted by
// its parent).
#include <memory>
#include <vector>

#include "platform/gui/control.h"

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
