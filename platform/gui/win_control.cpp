// Windowed controls: handles, children, alignment, bounds, visibility,
// painting and message handling (TWinControl); TCustomControl and
// TGraphicControl.
#include "platform/gui/win_control.h"

#include <algorithm>

#include <QImage>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/parent_window.h"

using qx::gui::Window;

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
  // Gives the brush the starting colour; CMColorChanged and WMEraseBkgnd set it again later.
  brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
  // The focus leaves first, while the window still exists.
  if (Parent()) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  Destroying();
  qx::gui::ForgetParentWindow(this);
  // Leaves the parent while still a windowed control, so that the parent's
  // tab list and the form's focus let go of it (~TControl sees a TControl).
  if (Parent()) Parent()->RemoveControl(this);
  // Children go first, while this control is still whole.
  while (!controls_.empty()) {
    // Taken from the back one at a time, because deleting a child may change the list.
    // RemoveControl cuts the link to this parent first, so the child's destructor does not call
    // back into it.
    TControl* c = controls_.back();
    RemoveControl(c);
    delete c;
  }
  DestroyHandle();
}

void TWinControl::Published(TPublisher<TWinControl>& p) {
  p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).NoDefault();
  p.Event("OnEnter", &TWinControl::OnEnter);
  p.Event("OnExit", &TWinControl::OnExit);
  p.Event("OnKeyDown", &TWinControl::OnKeyDown);
  p.Event("OnKeyUp", &TWinControl::OnKeyUp);
  p.Event("OnKeyPress", &TWinControl::OnKeyPress);
}

// Creates the window on demand, together with the parents it needs, so merely reading the handle
// can have side effects. It throws when a control that is being destroyed has no window.
HWND TWinControl::Handle() {
  HandleNeeded();
  return wnd_->handle;
}

// The Window record alone is not enough: it exists before the widget is made in CreateWnd, and
// still exists after DestroyWnd has taken the widget away.
bool TWinControl::HandleAllocated() const { return wnd_ && wnd_->widget; }

// Climbs to the topmost parent without a window. CreateHandle there then works downwards through
// the children, which is why ours may exist once the parent call returns.
void TWinControl::HandleNeeded() {
  if (HandleAllocated()) return;
  if (ComponentState().Contains(csDestroying)) throw EInvalidOperation("Control is being destroyed");
  if (Parent()) Parent()->HandleNeeded();
  if (HandleAllocated()) return;  // the parent made ours with its children
  CreateHandle();
}

// The children get their windows before this one is placed and shown.
void TWinControl::CreateHandle() {
  if (HandleAllocated()) return;
  CreateWnd();
  CreateChildHandles();
  wnd_->SyncGeometry();
  wnd_->SyncVisible();
  WidgetCreated();
}

void TWinControl::CreateChildHandles() {
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
}

// Describes the window from the current properties. NonClientInsets also calls this when there is
// no window, possibly many times, so an override must not need a handle or have side effects.
void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = GetText();
  params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (tab_stop_) params.Style |= WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  if (Parent() && Parent()->HandleAllocated()) params.WndParent = Parent()->wnd_->handle;
}

void TWinControl::CreateWnd() {
  EnsureGuiApplication();
  qx::gui::EnsureMessagePump();
  if (!wnd_) wnd_ = std::make_unique<Window>(this);
  // Filled in before the widget is made, because CreateWidgetFor reads the extended style for
  // pop-up windows.
  CreateParams(wnd_->params);
  TWinControl* host = qx::gui::ParentWindowHost(this);
  if (host) host->HandleNeeded();
  // Top-level means neither a parent control nor a host control whose widget serves as the parent.
  wnd_->top_level = Parent() == nullptr && !host;
  wnd_->bars[SB_HORZ].visible = (wnd_->params.Style & WS_HSCROLL) != 0;
  wnd_->bars[SB_VERT].visible = (wnd_->params.Style & WS_VSCROLL) != 0;
  // The handle must exist before the widget, which is tagged with it so that ControlOfWidget can
  // find the way back.
  if (!wnd_->handle) wnd_->handle = qx::gui::RegisterWindow(this);
  qx::gui::CreateWidgetFor(wnd_.get(), Parent() ? Parent()->Widget() : host ? host->Widget() : nullptr);
  Perform(WM_CREATE, 0, 0);
  int w = ClientWidth(), h = ClientHeight();
  // The starting size for WMSize, which moves anchored children by the difference from the last
  // known client size. It is read after WM_CREATE, whose handlers may change the size.
  last_client_w_ = w;
  last_client_h_ = h;
}

// Removes only the widget. The Window record and the handle stay until DestroyHandle has finished
// with them.
void TWinControl::DestroyWnd() {
  if (!wnd_) return;
  qx::gui::DestroyWidgetOf(wnd_.get());
}

// Child windows go first, then WM_DESTROY is sent while the widget still exists, and only then are
// widget, handle and record given up. A window made later gets a new handle value, so handles must
// not be kept across this call.
void TWinControl::DestroyHandle() {
  if (!wnd_) return;
  qx::gui::DestroyParentedWindows(this);
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  if (wnd_->widget) {
    Perform(WM_DESTROY, 0, 0);
    DestroyWnd();
  }
  if (wnd_->handle) qx::gui::UnregisterWindow(wnd_->handle);
  wnd_.reset();
}

void TWinControl::RecreateWnd() {
  if (!HandleAllocated()) return;
  // Asked before the window goes, since the new window starts without the focus.
  bool had_focus = Focused();
  DestroyHandle();
  HandleNeeded();
  if (had_focus && CanFocus()) SetFocus();
}

QWidget* TWinControl::Widget() const { return wnd_ ? wnd_->widget : nullptr; }

QWidget* TWinControl::CreateWidget(QWidget*) { return nullptr; }

// A control counts as containing itself.
bool TWinControl::ContainsControl(TControl* control) const {
  for (TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// The child is in the list and knows its parent before any message goes out, so handlers can
// already read the colour, font and hint setting they inherit. Ownership is not touched here.
void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  c->SetParentDirect(this);
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w) tab_list_.push_back(w);
  if (c->ParentColor()) c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (c->ParentFont()) c->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (c->ParentShowHint()) c->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  // A window made before it had this parent (a top-level one) is made
  // again as a child window.
  if (w && w->HandleAllocated() && w->wnd_->top_level) w->DestroyHandle();
  // If this control has no window yet, the child's is made later by CreateChildHandles.
  if (w && HandleAllocated()) w->CreateHandle();
  if (c->Align() != alNone) Realign();
  c->Invalidate();
  // The last argument is 1 for an added control; RemoveControl sends 0.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 1);
}

// Detaches the control without deleting it; one that is not a child is ignored. The form lets go
// of the control before its window is destroyed.
void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    if (TCustomForm* f = GetParentForm(this)) f->ControlRemoving(w);
    w->DestroyHandle();
    tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), w), tab_list_.end());
  } else if (HandleAllocated()) {
    InvalidateRect(c->BoundsRect(), true);
  }
  // Drops the mouse capture when c or a control inside it holds it. This has to come before the
  // parent link is cut, because ContainsControl climbs through Parent().
  if (qx::gui::g_capture_control && ContainsControl(qx::gui::g_capture_control) &&
      (qx::gui::g_capture_control == c || (dynamic_cast<TWinControl*>(c) &&
                                           static_cast<TWinControl*>(c)->ContainsControl(qx::gui::g_capture_control))))
    qx::gui::g_capture_control = nullptr;
  // Searched again, because the calls above can run handlers that change the list and make the
  // first iterator invalid.
  controls_.erase(std::find(controls_.begin(), controls_.end(), c));
  c->SetParentDirect(nullptr);
  if (!ComponentState().Contains(csDestroying)) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 0);
    if (c->Align() != alNone) Realign();
  }
}

// Goes from last to first, since later children lie on top. Only direct children are considered.
// CM_HITTEST lets a child refuse a point within its bounds and gets it in the child's own
// coordinates: with a child at (10, 5), the point (30, 20) is tested as (20, 15).
TControl* TWinControl::ControlAtPos(TPoint p, bool allow_disabled, bool allow_win_controls) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
    if (windowed && !allow_win_controls) continue;
    if (!c->Visible() || (!c->Enabled() && !allow_disabled)) continue;
    if (!c->BoundsRect().Contains(p)) continue;
    TPoint local{p.x - c->Left(), p.y - c->Top()};
    if (c->Perform(CM_HITTEST, 0, PointToLParam(local)) != 0) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
  // Uses an index and reads the size each time, because a handler may change the list. The first
  // child that sets a result ends the broadcast.
  for (size_t i = 0; i < controls_.size(); ++i) {
    controls_[i]->WindowProc(m);
    if (m.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  // Loops over a copy, since handlers may change the list. A child inserted meanwhile is not
  // notified. Unlike Broadcast, a result does not stop the loop.
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) c->WindowProc(m);
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // A copy again, as proc may change the list. Children with another owner are left out.
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy)
    if (c->Owner() == root) proc(c);
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
  auto* c = dynamic_cast<TWinControl*>(child);
  if (c && c->Parent() == this) c->SetTabOrder(order);
}

// Calls nest and each needs its EnableAlign. Requests made in between collapse into one
// realignment when the outermost level ends.
void TWinControl::DisableAlign() { ++align_level_; }

void TWinControl::EnableAlign() {
  if (--align_level_ == 0 && align_pending_) Realign();
}

void TWinControl::Realign() {
  if (align_level_ > 0) {
    align_pending_ = true;
    return;
  }
  align_pending_ = false;
  AlignAll();
}

void TWinControl::AlignAll() {
  TRect r = ClientRect();
  AdjustClientRect(r);
  DisableAlign();
  AlignControls(nullptr, r);
  // Lowered by hand instead of through EnableAlign. Moving the children makes them ask this
  // control for a realignment, which sets align_pending_; EnableAlign would act on that and start
  // over again.
  --align_level_;
  align_pending_ = false;
}

// Places children in the order top, bottom, left, right, client, each taking its strip from rect.
// In a 200 by 100 area a top child 20 high leaves 200 by 80, a left child 50 wide then gets (0,
// 20) with 50 by 80, and a client child gets (50, 20) with 150 by 80. Several client children all
// get the same rectangle.
void TWinControl::AlignControls(TControl*, TRect& rect) {
  auto do_align = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    // Sorts by the present position, nearest to the edge first. For bottom and right the far edge
    // is negated: bottom edges at 100 and 80 give -100 and -80, so the lower control is placed
    // first. Equal keys keep their order in the list.
    auto key = [a](TControl* c) {
      switch (a) {
        case alTop: return c->Top();
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    for (TControl* c : list) {
      if (a == alCustom) continue;
      // With AlignWithMargins the control's place is the box shrunk by its
      // margins; the box as a whole is what the alignment uses up.
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (c->AlignWithMargins()) {
        ml = c->Margins()->Left();
        mt = c->Margins()->Top();
        mr = c->Margins()->Right();
        mb = c->Margins()->Bottom();
      }
      int l = rect.Left + ml, t = rect.Top + mt, w = rect.Width() - ml - mr, h = rect.Height() - mt - mb;
      switch (a) {
        case alTop: h = c->Height(); break;
        case alBottom: h = c->Height(); t = rect.Bottom - mb - h; break;
        case alLeft: w = c->Width(); break;
        case alRight: w = c->Width(); l = rect.Right - mr - w; break;
        default: break;
      }
      c->SetBounds(l, t, std::max(0, w), std::max(0, h));
      switch (a) {
        // Uses the height after SetBounds, because the control's constraints may have changed the
        // size asked for.
        case alTop: rect.Top += c->Height() + mt + mb; break;
        case alBottom: rect.Bottom -= c->Height() + mt + mb; break;
        case alLeft: rect.Left += c->Width() + ml + mr; break;
        case alRight: rect.Right -= c->Width() + ml + mr; break;
        default: break;
      }
    }
  };
  do_align(alTop);
  do_align(alBottom);
  do_align(alLeft);
  do_align(alRight);
  do_align(alClient);
}

void TWinControl::SetBorderWidth(int v) {
  if (v == border_width_) return;
  border_width_ = std::max(0, v);
  if (HandleAllocated()) wnd_->FrameChanged();
  TRect c = ClientRect();
  // The outer size is unchanged but the client area is not, so WM_SIZE is sent by hand to move
  // anchored and aligned children.
  Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
}

// The space between the outer bounds and the client area on each side. Without a widget it is
// worked out from CreateParams, so layout works before the window exists. A client edge (2) and a
// border width of 3 give 5 on every side; a visible vertical bar adds its thickness on the right
// only.
TRect TWinControl::NonClientInsets() {
  TCreateParams p;
  if (wnd_ && wnd_->widget) p = wnd_->params;
  else CreateParams(p);
  int b = 0;
  if (p.ExStyle & WS_EX_CLIENTEDGE) b += 2;
  if (p.ExStyle & WS_EX_STATICEDGE) b += 1;
  if (p.Style & WS_BORDER) b += 1;
  // A sizing frame: its width, of which a border is part.
  if (p.Style & WS_THICKFRAME) b += GetSystemMetrics(SM_CXFRAME) - ((p.Style & WS_BORDER) ? 1 : 0);
  else if (p.Style & WS_DLGFRAME && !(p.Style & WS_BORDER)) b += GetSystemMetrics(SM_CXDLGFRAME);
  b += border_width_;
  TRect r(b, b, b, b);
  // An existing window goes by the bar's present state, which may have changed since the style was
  // set.
  bool hbar = wnd_ && wnd_->widget ? wnd_->bars[SB_HORZ].visible : (p.Style & WS_HSCROLL) != 0;
  bool vbar = wnd_ && wnd_->widget ? wnd_->bars[SB_VERT].visible : (p.Style & WS_VSCROLL) != 0;
  if (hbar) r.Bottom += qx::gui::ScrollBarThickness(wnd_.get(), SB_HORZ);
  if (vbar) r.Right += qx::gui::ScrollBarThickness(wnd_.get(), SB_VERT);
  return r;
}

// Starts at (0, 0) and never has a negative size, even when the insets exceed the bounds.
TRect TWinControl::ClientRect() {
  TRect in = NonClientInsets();
  return TRect(0, 0, std::max(0, Width() - in.Left - in.Right), std::max(0, Height() - in.Top - in.Bottom));
}

// Adds up positions and insets along the parents. A control at (10, 20) with insets of 2, in a
// parent whose client origin is (100, 50), gives (112, 72).
TPoint TWinControl::ClientOrigin() {
  TRect in = NonClientInsets();
  if (!Parent()) return {Left() + in.Left, Top() + in.Top};
  TPoint p = Parent()->ClientOrigin();
  return {p.x + Left() + in.Left, p.y + Top() + in.Top};
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Constraints apply before the comparison, so a request that ends at the present bounds does
  // nothing. That also lets repeated alignment come to rest.
  Constraints()->Constrain(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool moved = left != left_ || top != top_;
  bool resized = width != width_ || height != height_;
  if (!moved && !resized) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // The widget follows before any message is sent, so handlers find window and fields in
  // agreement.
  if (HandleAllocated()) wnd_->SyncGeometry();
  BoundsChanged(moved, resized);
}

void TWinControl::BoundsChanged(bool moved, bool resized) {
  if (moved) Perform(WM_MOVE, 0, MAKELPARAM(Left(), Top()));
  // An aligned control may be put back at once by its parent, through a nested SetBounds. The
  // client size for WM_SIZE is read afterwards and so is the final one.
  if (Parent() && Align() != alNone) Parent()->Realign();
  if (resized) {
    TRect c = ClientRect();
    Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
  }
}

void TWinControl::WMSize(TMessage&) {
  int w = ClientWidth(), h = ClientHeight();
  // A negative value means that no earlier size is known, so there is no difference to move
  // anchors by.
  if (last_client_w_ >= 0 && (w != last_client_w_ || h != last_client_h_)) {
    std::vector<TControl*> copy = controls_;
    for (TControl* c : copy) c->AnchorToParentResize(last_client_w_, last_client_h_, w, h);
  }
  // Stored before Realign and Resize, as these may change the size again and come back here.
  last_client_w_ = w;
  last_client_h_ = h;
  Realign();
  if (!ComponentState().Contains(csLoading)) Resize();
}

// True only when this control and all its parents are visible and the topmost one has a widget.
bool TWinControl::Showing() const {
  if (!Visible()) return false;
  if (Parent()) return Parent()->Showing();
  return wnd_ && wnd_->widget;
}

void TWinControl::SetVisible(bool v) {
  if (v == Visible()) return;
  if (!v) {
    // The form lets go of the control while it is still visible; SetEnabled does the same before
    // disabling.
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  TControl::SetVisible(v);
  if (HandleAllocated()) {
    wnd_->SyncVisible();
    SetParentShowingChanged();
  } else if (v && Parent() && Parent()->HandleAllocated()) {
    // A control shown for the first time inside an existing window gets its own window now.
    HandleNeeded();
  }
}

// Passes the change on to graphic children and to hidden ones too, since each one's Showing()
// depends on its parents.
void TWinControl::SetParentShowingChanged() {
  ShowingChanged();
  for (TControl* c : controls_) c->SetParentShowingChanged();
}

void TWinControl::ShowingChanged() { Perform(CM_SHOWINGCHANGED, 0, 0); }

void TWinControl::SetEnabled(bool v) {
  if (v == Enabled()) return;
  if (!v) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  TControl::SetEnabled(v);
  if (HandleAllocated()) wnd_->SyncEnabled();
}

void TWinControl::FontChanged() { NotifyControls(CM_PARENTFONTCHANGED); }

void TWinControl::ChangeScale(int m, int d) {
  // Holds alignment back so that it does not move children while only some are scaled. Requests
  // made meanwhile are met once at the end.
  DisableAlign();
  for (TControl* c : controls_) c->ChangeScale(m, d);
  TControl::ChangeScale(m, d);
  EnableAlign();
}

void TWinControl::Invalidate() {
  if (!HandleAllocated()) return;
  wnd_->InvalidateAll(!ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
  if (HandleAllocated()) wnd_->PaintNow();
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (HandleAllocated()) ::ScrollWindow(wnd_->handle, dx, dy, nullptr, nullptr);
  DisableAlign();
  for (TControl* c : controls_) {
    // Writes the position directly instead of calling SetBounds, so scrolling sends no WM_MOVE and
    // asks for no realignment. Child windows are then brought in line one by one.
    c->left_ += dx;
    c->top_ += dy;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) w->wnd_->SyncGeometry();
  }
  EnableAlign();
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  if (!dc) return;
  HandleNeeded();
  Window* w = wnd_.get();
  if (w->native) {
    // A Qt control draws itself, so its picture is grabbed. For other windows the surface is
    // painted afresh and copied.
    QImage g = w->widget->grab().toImage();
    if (!g.isNull()) qx::gdi::BlitImage(dc, x, y, g.width(), g.height(), g, g.rect(), SRCCOPY);
  } else {
    w->InvalidateAll(true);
    w->PaintNow();
    QImage* img = w->Surface();
    if (img) qx::gdi::BlitImage(dc, x, y, img->width(), img->height(), *img, img->rect(), SRCCOPY);
  }
  // The child windows over it, bottom first.
  TPoint co = w->ClientOffset();
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) {
    auto* cw = dynamic_cast<TWinControl*>(c);
    // Each child lands at its own position plus the client offset: with x = 0, an offset of 2 and
    // Left 10 it is drawn at 12.
    if (cw && cw->Visible()) cw->PaintTo(dc, x + co.x + cw->Left(), y + co.y + cw->Top());
  }
}

// Scroll bars see mouse messages first, then graphic children, which have no window of their own
// and get theirs through this one. What remains goes to TControl::WndProc.
void TWinControl::WndProc(TMessage& m) {
  // A scroll bar of the window holds the mouse.
  if (wnd_ && wnd_->drag_bar >= 0 &&
      ((m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) ||
       m.Msg == WM_NCMOUSEMOVE || m.Msg == WM_NCLBUTTONUP || m.Msg == WM_CAPTURECHANGED)) {
    // WM_CAPTURECHANGED goes on even when the bar has handled it, so that g_capture_control is
    // cleared below.
    if (qx::gui::ScrollBarMouse(this, m) && m.Msg != WM_CAPTURECHANGED) return;
  }
  // The mouse left a hot-tracked bar for the client area or the window.
  if (wnd_ && (m.Msg == WM_MOUSEMOVE || m.Msg == CM_MOUSELEAVE) &&
      (wnd_->bars[SB_HORZ].hot_part >= 0 || wnd_->bars[SB_VERT].hot_part >= 0))
    qx::gui::ScrollBarMouse(this, m);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      // Mouse messages for a graphic child (under the pointer or captured).
      TControl* control = nullptr;
      // While this window has the capture there is no hit test: the message goes to the graphic
      // child that captured the mouse, even outside its bounds, or else to this control.
      if (HandleAllocated() && ::GetCapture() == wnd_->handle) {
        if (qx::gui::g_capture_control && qx::gui::g_capture_control->Parent() == this &&
            !dynamic_cast<TWinControl*>(qx::gui::g_capture_control))
          control = qx::gui::g_capture_control;
      } else {
        control = ControlAtPos(LParamToPoint(m.LParam), false);
      }
      if (control) {
        TPoint p = LParamToPoint(m.LParam);
        // The child gets the point relative to itself: (30, 20) becomes (20, 15) for a child at
        // (10, 5). This control does not handle the message any further.
        m.Result = control->Perform(m.Msg, m.WParam, MAKELPARAM(p.x - control->Left(), p.y - control->Top()));
        return;
      }
      break;
    }
    case WM_CANCELMODE:
      if (HandleAllocated() && ::GetCapture() == wnd_->handle && qx::gui::g_capture_control &&
          qx::gui::g_capture_control->Parent() == this)
        qx::gui::g_capture_control->Perform(WM_CANCELMODE, 0, 0);
      break;
    case WM_CAPTURECHANGED:
      if (qx::gui::g_capture_control && qx::gui::g_capture_control != this &&
          qx::gui::g_capture_control->Parent() == this) {
        TControl* c = qx::gui::g_capture_control;
        // Cleared before the child is told, so a capture that its handler sets is not wiped out
        // afterwards.
        qx::gui::g_capture_control = nullptr;
        c->Perform(WM_CAPTURECHANGED, m.WParam, m.LParam);
      } else if (qx::gui::g_capture_control == this) {
        qx::gui::g_capture_control = nullptr;
      }
      break;
    default: break;
  }
  TControl::WndProc(m);
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_SIZE: WMSize(m); return;
    case WM_SETFOCUS: WMSetFocus(m); return;
    case WM_KILLFOCUS: WMKillFocus(m); return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: WMKeyDown(m); return;
    case WM_KEYUP: case WM_SYSKEYUP: WMKeyUp(m); return;
    case WM_CHAR: WMChar(m); return;
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(m); return;
    case CN_CHAR: case CN_SYSCHAR: CNChar(m); return;
    case CN_KEYUP: m.Result = 0; return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_DIALOGCHAR: CMDialogChar(m); return;
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_ENTER: CMEnter(m); return;
    case CM_EXIT: CMExit(m); return;
    case CM_COLORCHANGED: CMColorChanged(m); return;
    case CM_FONTCHANGED:
      if (HandleAllocated()) wnd_->SyncFontAndColors();
      return;
    case CM_ENABLEDCHANGED:
      if (HandleAllocated()) wnd_->SyncEnabled();
      Invalidate();
      return;
    case CM_CURSORCHANGED:
      if (HandleAllocated()) wnd_->SyncCursor();
      return;
    case WM_SETCURSOR:
      // A cursor set for the whole screen outranks those of the controls.
      if (Screen && Screen->Cursor() != crDefault) {
        ::SetCursor(CursorHandle(Screen->Cursor()));
        m.Result = 1;
        return;
      }
      if (LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT) {
        TPoint p;
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient(p), false);
        // Over no enabled child, or over one that refuses the hit test, this control's own cursor
        // counts.
        if (!c) c = this;
        if (c->Cursor() != crDefault) {
          ::SetCursor(CursorHandle(c->Cursor()));
          m.Result = 1;
          return;
        }
      }
      DefaultHandler(m);
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case CM_PARENTSHOWHINTCHANGED:
      TControl::Dispatch(m);
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case WM_HSCROLL: case WM_VSCROLL:
      if (m.LParam != 0) {
        // A nonzero lParam is the handle of the control that sent the notification. It is handed
        // back to that control as a CN_ message, so the control can react itself. The test against
        // this keeps a control from sending it to itself.
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
          return;
        }
      }
      DefaultHandler(m);
      return;
    case WM_COMMAND:
      if (m.LParam != 0) {
        // Handed back to the sending control like the scroll messages above.
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          m.Result = c->Perform(CN_COMMAND, m.WParam, m.LParam);
          return;
        }
      }
      DefaultHandler(m);
      return;
    default: TControl::Dispatch(m);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  // Null when there is no window; messages can be performed on a control without one.
  Window* w = wnd_.get();
  if (w) w->default_reached = true;
  switch (m.Msg) {
    case WM_NCHITTEST: WMNCHitTest(m); return;
    case WM_NCPAINT: WMNCPaint(m); return;
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCMOUSEMOVE:
      qx::gui::ScrollBarMouse(this, m);
      return;
    case WM_GETDLGCODE: m.Result = w && w->native ? w->native_dlg_code : 0; return;
    case WM_CANCELMODE:
      if (w && ::GetCapture() == w->handle) ::ReleaseCapture();
      return;
    case WM_SETREDRAW:
      if (w) {
        w->no_redraw = m.WParam == 0;
        if (w->native && w->widget) w->widget->setUpdatesEnabled(m.WParam != 0);
      }
      return;
    case CM_RECREATEWND:
      RecreateWnd();
      return;
    case WM_SETCURSOR:
      // The parent may choose first; else the window's own (class) cursor.
      if (Parent() && Parent()->Perform(WM_SETCURSOR, m.WParam, m.LParam) != 0) {
        m.Result = 1;
        return;
      }
      if (w && w->native) {
        if (QWidget* cw = qx::gui::CursorWidget(); cw == w->widget) {
          if (w->own_cursor) cw->setCursor(*w->own_cursor);
          else cw->unsetCursor();
        }
      } else {
        ::SetCursor(CursorHandle(crArrow));
      }
      // Zero tells a child window that asked through its parent chain that it may set its own
      // cursor.
      m.Result = 0;
      return;
    case WM_MOUSEWHEEL:
      // Travels up the parents until one handles it, and the result comes back the same way.
      if (Parent()) m.Result = Parent()->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    case WM_RBUTTONUP:
      if (w && w->native) return;  // the Qt control sends its own context menu request
      TControl::DefaultHandler(m);
      return;
    case WM_CONTEXTMENU:
      if (Parent()) m.Result = Parent()->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
      return;
    default:
      TControl::DefaultHandler(m);
  }
}

void TWinControl::WMPaint(TMessage& m) { PaintHandler(m); }

// Paints into the device context given in wParam, or into the window's own canvas when there is
// none. The control itself comes first, then its graphic children on top.
void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc) {
    if (!HandleAllocated()) return;
    dc = wnd_->PaintCanvas();
    if (!dc) return;
  }
  bool any_opaque = false;
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c) && c->Visible() && c->ControlStyle().Contains(csOpaque)) any_opaque = true;
  if (any_opaque) {
    // Opaque graphic children are cut out of the clip region, so the control does not paint areas
    // they will cover anyway. If nothing is left, PaintWindow is skipped. RestoreDC brings the
    // full region back before the children are painted.
    int saved = SaveDC(dc);
    int clip = SIMPLEREGION;
    for (TControl* c : controls_) {
      if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !c->ControlStyle().Contains(csOpaque)) continue;
      clip = ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      if (clip == NULLREGION) break;
    }
    if (clip != NULLREGION) PaintWindow(dc);
    RestoreDC(dc, saved);
  } else {
    PaintWindow(dc);
  }
  PaintControls(dc, nullptr);
}

// Sends the paint straight to the default handling, not back through WMPaint, which would call
// itself without end. TCustomControl overrides this to call Paint.
void TWinControl::PaintWindow(HDC dc) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  DefaultHandler(m);
}

// Children before first are skipped; null means start with the first one. They are painted in list
// order, so later ones cover earlier ones, which matches ControlAtPos.
void TWinControl::PaintControls(HDC, TControl* first) {
  if (!HandleAllocated()) return;
  bool started = first == nullptr;
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) {
    if (!started) {
      if (c != first) continue;
      started = true;
    }
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    wnd_->PaintGraphicChild(g);
  }
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (dc) {
    TRect r = ClientRect();
    brush_->SetColor(Color());
    ::FillRect(dc, &r, brush_->Handle());
  }
  // Reported as erased even without a device context to fill.
  m.Result = 1;
}

void TWinControl::CMColorChanged(TMessage&) {
  brush_->SetColor(Color());
  if (HandleAllocated()) wnd_->SyncFontAndColors();
  // The brush already has the new colour when the children that follow their parent are told.
  NotifyControls(CM_PARENTCOLORCHANGED);
  Invalidate();
}

void TWinControl::WMNCHitTest(TMessage& m) {
  TWMNCHitTest h(m);
  TPoint c = ScreenToClient({h.XPos, h.YPos});
  if (ClientRect().Contains(c)) {
    m.Result = HTCLIENT;
    return;
  }
  TRect in = NonClientInsets();
  TRect cr = ClientRect();
  // The bars lie just outside the client area. With a client width of 100 and a bar 17 thick, x
  // from 100 to 116 is the vertical bar. The corner where both bars meet belongs to neither and
  // counts as border.
  if (wnd_ && wnd_->bars[SB_VERT].visible && c.x >= cr.Right &&
      c.x < cr.Right + qx::gui::ScrollBarThickness(wnd_.get(), SB_VERT) &&
      c.y >= 0 && c.y < cr.Bottom) {
    m.Result = HTVSCROLL;
    return;
  }
  if (wnd_ && wnd_->bars[SB_HORZ].visible && c.y >= cr.Bottom &&
      c.y < cr.Bottom + qx::gui::ScrollBarThickness(wnd_.get(), SB_HORZ) &&
      c.x >= 0 && c.x < cr.Right) {
    m.Result = HTHSCROLL;
    return;
  }
  (void)in;
  m.Result = HTBORDER;
}

void TWinControl::WMNCPaint(TMessage&) {
  if (!HandleAllocated()) return;
  wnd_->PaintNonClientDefault();
}

// ---------------------------------------------------------------------------
// TCustomControl and TGraphicControl

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

TCanvas* TCustomControl::Canvas() {
  canvas_->Prepare();
  return canvas_.get();
}

void TCustomControl::Paint() {}

// The device context is not passed on; Paint draws through Canvas().
void TCustomControl::PaintWindow(HDC) { Paint(); }

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

// Prepare runs at each access, before the caller draws.
TCanvas* TGraphicControl::Canvas() {
  canvas_->Prepare();
  return canvas_.get();
}

void TGraphicControl::Paint() {}

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    // Without a device context in wParam the message is swallowed and nothing is painted.
    if (m.WParam) Paint();
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
  // Climbs to the topmost control, which for a parentless form is the form itself; callers
  // therefore compare the result with this. Null when the topmost control is not a form.
  TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}
