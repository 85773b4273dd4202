// Forms: showing, closing, the modal loop, activation and focus.
#include "platform/gui/forms.h"

#include <QGuiApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <QWidget>

#include <deque>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/std_private.h"
#include "platform/gui/test_support.h"

using qx::gui::Window;

namespace qx::gui {
// Test drivers of modal forms (test_support.cpp).
bool TakeModalDriver(std::function<void(TCustomForm*)>& driver, TModalResult& fallback);
// Milliseconds after which ShowModal cancels a form that still has no result; zero or less sets no
// limit.
int ModalTimeout();
}  // namespace qx::gui

// Visible is cleared through the base class: the form's own SetVisible would treat it as hiding a
// shown form and run the OnHide path. The form enters the Screen's list last, once its colour,
// font and size are set.
TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  TControl::SetVisible(false);
  SetParentColor(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
}

// OnDestroy runs first, before the form is marked as being destroyed, and what it throws is
// swallowed because an exception must not leave a destructor. If DoDestroy has run earlier, the
// call here does nothing.
TCustomForm::~TCustomForm() {
  try {
    DoDestroy();
  } catch (...) {
  }
  Destroying();
  // Screen and Application let go of the form before its memory does, so neither is left with a
  // dangling pointer.
  if (Screen) Screen->RemoveForm(this);
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  // Owned components (timers, menus, controls) go while the form is whole.
  DestroyComponents();
}

void TCustomForm::Published(TPublisher<TCustomForm>& p) {
  p.Enum("BorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
         &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
      .Default(bsSizeable);
  // The set travels as its bit mask. The default 7 is 1 + 2 + 4, the first three names of the
  // list: system menu, minimize and maximize.
  p.Set("BorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"},
        [](const TCustomForm* f) { return static_cast<std::int64_t>(f->BorderIcons().Bits()); },
        [](TCustomForm* f, std::int64_t v) { f->SetBorderIcons(TBorderIcons::FromBits(static_cast<unsigned>(v))); })
      .Default(7);
  p.Enum("Position",
         {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
          "poMainFormCenter", "poOwnerFormCenter"},
         &TCustomForm::Position, &TCustomForm::SetPosition)
      .Default(poDesigned);
  p.Enum("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, &TCustomForm::WindowState,
         &TCustomForm::SetWindowState)
      .Default(wsNormal);
  p.Enum("FormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, &TCustomForm::FormStyle,
         &TCustomForm::SetFormStyle)
      .Default(fsNormal);
  p.Boolean("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
  p.Boolean("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled).Default(1);
  p.Boolean("AutoScroll", &TCustomForm::AutoScroll, &TCustomForm::SetAutoScroll).Default(0);
  p.Boolean("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
  p.Integer("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch).NoDefault();
  p.Integer("HelpContext", &TCustomForm::HelpContext, &TCustomForm::SetHelpContext).Default(0);
  p.Integer("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight).NoDefault();
  // The client size is stored only when StoresBoundsSize is false. ClientHeight below follows the
  // same condition, so the two are stored or left out together.
  p.Integer("ClientWidth", [](const TCustomForm* f) { return const_cast<TCustomForm*>(f)->ClientWidth(); },
            [](TCustomForm* f, std::int64_t v) { f->SetClientWidth(static_cast<int>(v)); })
      .NoDefault()
      .Stored(std::function<bool(const TPersistent*)>(
          [](const TPersistent* o) { return !static_cast<const TCustomForm*>(o)->StoresBoundsSize(); }));
  p.Integer("ClientHeight", [](const TCustomForm* f) { return const_cast<TCustomForm*>(f)->ClientHeight(); },
            [](TCustomForm* f, std::int64_t v) { f->SetClientHeight(static_cast<int>(v)); })
      .NoDefault()
      .Stored(std::function<bool(const TPersistent*)>(
          [](const TPersistent* o) { return !static_cast<const TCustomForm*>(o)->StoresBoundsSize(); }));
  p.Component<TWinControl>("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  p.Event("OnCreate", &TCustomForm::OnCreate);
  p.Event("OnDestroy", &TCustomForm::OnDestroy);
  p.Event("OnShow", &TCustomForm::OnShow);
  p.Event("OnHide", &TCustomForm::OnHide);
  p.Event("OnActivate", &TCustomForm::OnActivate);
  p.Event("OnDeactivate", &TCustomForm::OnDeactivate);
  p.Event("OnPaint", &TCustomForm::OnPaint);
  p.Event("OnClose", &TCustomForm::OnClose);
  p.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
}

// For the root form, owned components without a parent, such as timers, are handed out first.
// Those that have a parent are skipped here, since they are reached through their parent and would
// otherwise come twice.
void TCustomForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  if (root == this) {
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      if (!c->HasParent()) proc(c);
    }
  }
  TCustomControl::GetChildren(proc, root);
}

// The flag is set before the handler runs, so OnDestroy is called at most once, even if the
// handler throws or leads back here. DoCreate works the same way.
void TCustomForm::DoDestroy() {
  if (destroyed_done_) return;
  destroyed_done_ = true;
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoCreate() {
  if (created_done_) return;
  created_done_ = true;
  if (OnCreate) OnCreate(this);
}

// Scales a form designed at another resolution: designed at 96 and shown at 120, a width of 320
// becomes 320 * 120 / 96 = 400. Taking over the screen's value afterwards keeps a second call from
// scaling again. The base call comes first because SetVisible only notes the wish while csLoading
// is set.
void TCustomForm::Loaded() {
  TCustomControl::Loaded();
  if (scaled_ && pixels_per_inch_ > 0 && pixels_per_inch_ != ScreenPixelsPerInch())
    ScaleBy(ScreenPixelsPerInch(), pixels_per_inch_);
  pixels_per_inch_ = ScreenPixelsPerInch();
  if (show_after_loading_) {
    show_after_loading_ = false;
    SetVisible(true);
  }
}

// Widths of the frame around the client area of a top-level form; a form inside a parent uses the
// plain control's insets. The caption and the menu bar count only at the top: with a frame of 3, a
// caption of 17 and a menu bar of 20 the insets are left 3, top 40, right 3 and bottom 3.
TRect TCustomForm::NonClientInsets() {
  if (Parent()) return TWinControl::NonClientInsets();
  int f = 0, cap = 0;
  switch (border_style_) {
    case bsNone: break;
    case bsSingle: case bsDialog:
      f = GetSystemMetrics(SM_CXDLGFRAME);
      cap = GetSystemMetrics(SM_CYCAPTION);
      break;
    case bsToolWindow:
      f = GetSystemMetrics(SM_CXDLGFRAME);
      cap = 17;
      break;
    case bsSizeToolWin:
      f = GetSystemMetrics(SM_CXFRAME);
      cap = 17;
      break;
    case bsSizeable:
      f = GetSystemMetrics(SM_CXFRAME);
      cap = GetSystemMetrics(SM_CYCAPTION);
      break;
  }
  TRect r(f, f + cap + menu_bar_height_, f, f);
  // A visible scroll bar takes its thickness from the client area: the horizontal bar at the
  // bottom, the vertical one at the right. Showing or hiding a bar therefore changes the client
  // size though the window's bounds stay the same.
  if (wnd_ && wnd_->widget) {
    if (wnd_->bars[SB_HORZ].visible) r.Bottom += qx::gui::ScrollBarThickness(wnd_.get(), SB_HORZ);
    if (wnd_->bars[SB_VERT].visible) r.Right += qx::gui::ScrollBarThickness(wnd_.get(), SB_VERT);
  }
  return r;
}

// Left and Top of a top-level form are screen coordinates, so adding the left and top insets gives
// the client corner on the screen.
TPoint TCustomForm::ClientOrigin() {
  if (Parent()) return TWinControl::ClientOrigin();
  TRect in = NonClientInsets();
  return {Left() + in.Left, Top() + in.Top};
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (!Parent()) params.Style &= ~WS_CHILD;
}

void TCustomForm::CreateWnd() {
  TCustomControl::CreateWnd();
  if (wnd_ && wnd_->widget && !Parent()) wnd_->widget->setWindowTitle(QString::fromStdU16String(GetText()));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  if (s == border_style_) return;
  // Read before the style changes, because the client area is worked out from insets that depend
  // on border_style_.
  TRect old = ClientRect();
  border_style_ = s;
  // The client area keeps its size; the window grows or shrinks around it.
  SetClientSize(old.Width(), old.Height());
  RecreateWnd();
}

// Negative heights count as 0. The client size is measured before the change and set again after
// it, so going from 0 to 20 makes the window 20 taller and leaves the controls their room.
void TCustomForm::SetMenuBarHeight(int h) {
  h = std::max(0, h);
  if (h == menu_bar_height_) return;
  TRect old = ClientRect();
  menu_bar_height_ = h;
  SetClientSize(old.Width(), old.Height());
  if (wnd_ && wnd_->widget) wnd_->FrameChanged();
}

void TCustomForm::SetBorderIcons(TBorderIcons i) {
  if (i == border_icons_) return;
  border_icons_ = i;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle s) {
  if (s == form_style_) return;
  form_style_ = s;
  RecreateWnd();
}

// The new state is stored before the bounds change, so a nested call with the same state returns
// at once. WM_SIZE goes out at the end, with the client size that results.
void TCustomForm::SetWindowState(TWindowState s) {
  if (s == window_state_) return;
  TWindowState old = window_state_;
  window_state_ = s;
  if (s == wsMaximized) {
    // Saved only on the way out of wsNormal, so that the bounds of a minimized form do not replace
    // the normal ones.
    if (old == wsNormal) normal_bounds_ = BoundsRect();
    TRect wa = Screen ? Screen->WorkAreaRect() : TRect(0, 0, 1920, 1040);
    SetBoundsRect(wa);
  } else if (s == wsNormal && old == wsMaximized && !normal_bounds_.IsEmpty()) {
    SetBoundsRect(normal_bounds_);
  }
  // A hidden form keeps only the state; SetVisible picks the matching show call later. While
  // syncing_geometry is set the widget is not told.
  if (wnd_ && wnd_->widget && Visible() && !wnd_->syncing_geometry) {
    if (s == wsMinimized) wnd_->widget->showMinimized();
    else if (s == wsMaximized) wnd_->widget->showMaximized();
    else wnd_->widget->showNormal();
  }
  TRect c = ClientRect();
  Perform(WM_SIZE, s == wsMaximized ? SIZE_MAXIMIZED : s == wsMinimized ? SIZE_MINIMIZED : SIZE_RESTORED,
          MAKELPARAM(c.Width(), c.Height()));
}

// Places the form once, before its first showing; the flag is set for the other positions too, so
// later shows leave the form where it has been moved. Centring splits the spare room: a form of
// 320 by 240 in an area of 1920 by 1080 at 0, 0 goes to 800, 420.
void TCustomForm::ApplyPosition() {
  if (position_applied_) return;
  position_applied_ = true;
  TRect area;
  switch (position_) {
    case poScreenCenter: case poDesktopCenter:
      area = Screen ? Screen->DesktopRect() : TRect(0, 0, 1920, 1080);
      if (position_ == poScreenCenter && Screen) area = Screen->Monitors(0)->BoundsRect;
      break;
    case poMainFormCenter: case poOwnerFormCenter: {
      // poOwnerFormCenter uses the owner if that is a form, and the main form otherwise. A form is
      // not centred on itself: with no other form to refer to, the desktop is used.
      TCustomForm* ref = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
      if (!ref && Application) ref = Application->MainForm();
      if (ref && ref != this) area = ref->BoundsRect();
      else area = Screen ? Screen->DesktopRect() : TRect(0, 0, 1920, 1080);
      break;
    }
    default: return;
  }
  int l = area.Left + (area.Width() - Width()) / 2;
  int t = area.Top + (area.Height() - Height()) / 2;
  // A form centred on another is kept inside the work area. Over a form at left 1700 with width
  // 300, a form of width 320 would start at 1690; in a work area ending at 1920 it is moved to
  // 1600. The outer max wins for a form larger than the area, so its top left corner stays
  // reachable.
  if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
    TRect wa = Screen ? Screen->WorkAreaRect() : TRect(0, 0, 1920, 1040);
    l = std::max(wa.Left, std::min(l, wa.Right - Width()));
    t = std::max(wa.Top, std::min(t, wa.Bottom - Height()));
  }
  SetBounds(l, t, Width(), Height());
}

// Shows or hides the form; setting the present value runs no events. On showing, the position is
// applied before the window is created, and OnShow runs while Visible is still false, so what the
// handler changes is in place when the window first appears. Activation comes last because it
// needs a visible form.
void TCustomForm::SetVisible(bool v) {
  if (ComponentState().Contains(csLoading)) {
    // Shown once the whole form is read.
    show_after_loading_ = v;
    return;
  }
  if (v == Visible()) return;
  if (v) {
    ApplyPosition();
    HandleNeeded();
    DoShow();
    // Texts are final now: translated, and set by the form's OnShow.
    qx::gui::MakeRoomForCaptions(this);
    TControl::SetVisible(true);
    form_state_ << fsVisible;
    if (wnd_ && wnd_->widget) {
      if (Parent()) {
        wnd_->SyncVisible();
      } else if (window_state_ == wsMaximized) {
        wnd_->widget->showMaximized();
      } else if (window_state_ == wsMinimized) {
        wnd_->widget->showMinimized();
      } else {
        wnd_->widget->show();
      }
      wnd_->InvalidateAll(true);
    }
    SetParentShowingChanged();
    // Only an enabled top-level form becomes the active one. In the hiding branch the Screen's
    // active form is cleared only if it is this form.
    if (!Parent() && Screen && Enabled()) Screen->SetActiveForm(this);
  } else {
    DoHide();
    ControlRemoving(nullptr);
    TControl::SetVisible(false);
    form_state_ >> fsVisible;
    if (wnd_ && wnd_->widget) wnd_->widget->hide();
    SetParentShowingChanged();
    if (!Parent() && Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
  }
}

// On a form already visible SetVisible returns at once, and the call just brings the window to the
// front.
void TCustomForm::Show() {
  SetVisible(true);
  if (wnd_ && wnd_->widget && !Parent() && QGuiApplication::platformName() != "offscreen") wnd_->widget->raise();
}

void TCustomForm::Hide() { SetVisible(false); }

// Gets the form onto the screen without returning to the main loop, for a program about to be
// busy. Returns false if the form is hidden, has no widget or sits in a parent, or if the window
// system has not exposed it within max_ms.
bool TCustomForm::PaintOnScreen(int max_ms) {
  if (!Visible() || !wnd_ || !wnd_->widget || Parent()) return false;
  QWidget* w = wnd_->widget;
  // The window system maps the window and tells so through the event loop;
  // until then nothing drawn reaches the screen. Input, timers and sockets
  // stay unserved, and so do the program's posted messages.
  const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                     QEventLoop::X11ExcludeTimers;
  qx::gui::HoldPostedMessages(true);
  // Lets the posted messages go again on each way out, including the early return and an
  // exception.
  struct Release {
    ~Release() { qx::gui::HoldPostedMessages(false); }
  } release;
  QElapsedTimer clock;
  clock.start();
  auto exposed = [w] { return w->windowHandle() && w->windowHandle()->isExposed(); };
  // Each round serves events for up to 10 ms and then sleeps 2 ms, so the wait does not spin when
  // no events come. The time limit is checked between rounds and can be overrun by about one
  // round.
  while (!exposed() && clock.elapsed() < max_ms) {
    QCoreApplication::processEvents(flags, 10);
    if (!exposed()) QThread::msleep(2);
  }
  if (!exposed()) return false;
  // Paints the whole window at once and sends it to the window system.
  Invalidate();
  w->repaint();
  QCoreApplication::processEvents(flags);
  return true;
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

// A modal form only gets a result here; the loop in ShowModal then asks CloseQuery and DoClose
// itself, so the events do not run twice. Otherwise OnCloseQuery can refuse, and OnClose can
// change the action, with caNone keeping the form open. For the main form, any other action ends
// the application.
void TCustomForm::Close() {
  if (form_state_.Contains(fsModal)) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = form_style_ == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    default: Release(); break;
  }
}

// Posted rather than done at once, so that the handler that asked for it, often one of the form's
// own, can return before Dispatch deletes the form.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

// Runs the form until it has a result, serving messages meanwhile, and returns that result. The
// form must be hidden, enabled, not already modal and not an MDI child, or EInvalidOperation is
// thrown. The form is hidden afterwards, not freed, unless OnClose chose caFree.
TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || form_state_.Contains(fsModal) || form_style_ == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Ends a mouse drag or press under way in another window, which would otherwise keep receiving
  // the mouse while the modal form is up.
  if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  form_state_ << fsModal;
  TCustomForm* previous = Screen ? Screen->ActiveForm() : nullptr;
  HWND previous_focus = GetFocus();
  // The timers below hold this handle and not the form's pointer: they may fire after the form is
  // gone, and FindControl is then their test for it.
  HWND self = Handle();
  modal_result_ = mrNone;
  // Set before Show, because Qt applies a change of modality only when the window is next shown.
  if (wnd_ && wnd_->widget) wnd_->widget->setWindowModality(Qt::ApplicationModal);
  TModalResult result = mrCancel;
  try {
    Show();
    std::function<void(TCustomForm*)> driver;
    TModalResult fallback = mrCancel;
    if (qx::gui::TakeModalDriver(driver, fallback)) {
      // Queued, so the driver runs from inside the modal loop as a user's input would. The form is
      // looked up again afterwards because the driver may have destroyed it, and the fallback
      // applies only if it is still modal without a result.
      QTimer::singleShot(0, [self, driver, fallback] {
        auto* f = dynamic_cast<TCustomForm*>(FindControl(self));
        if (!f) return;
        qx::gui::Guarded(f, [&] { driver(f); });
        f = dynamic_cast<TCustomForm*>(FindControl(self));
        if (f && f->FormState().Contains(fsModal) && f->ModalResult() == mrNone) f->SetModalResult(fallback);
      });
    }
    if (int ms = qx::gui::ModalTimeout(); ms > 0) {
      QTimer::singleShot(ms, [self] {
        auto* f = dynamic_cast<TCustomForm*>(FindControl(self));
        if (f && f->FormState().Contains(fsModal) && f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
      });
    }
    // A result ends the loop only if the form agrees. If a button sets mrOk and OnCloseQuery
    // refuses, the result goes back to mrNone and the loop goes on. When the application
    // terminates, the loop ends with mrCancel and neither event is asked. For caFree, Release only
    // posts, so the form still exists for the steps after the loop.
    do {
      Application->HandleMessage();
      if (Application->Terminated()) {
        modal_result_ = mrCancel;
      } else if (modal_result_ != mrNone) {
        // Closing the modal form: OnCloseQuery and OnClose may keep it.
        TCloseAction action = caNone;
        if (CloseQuery()) {
          action = caHide;
          DoClose(action);
        }
        if (action == caNone) modal_result_ = mrNone;
        else if (action == caFree) Release();
      }
    } while (modal_result_ == mrNone);
    result = modal_result_;
  } catch (...) {
    form_state_ >> fsModal;
    // Hidden first: Qt leaves the modal state only for a window hidden as modal.
    Hide();
    if (wnd_ && wnd_->widget) wnd_->widget->setWindowModality(Qt::NonModal);
    throw;
  }
  form_state_ >> fsModal;
  Hide();
  if (wnd_ && wnd_->widget) wnd_->widget->setWindowModality(Qt::NonModal);
  // Activation returns to the form that had it, then the focus to the exact window. IsWindow is
  // asked because that window may have been destroyed during the modal loop.
  if (previous && previous != this && previous->Visible() && Screen) Screen->SetActiveForm(previous);
  if (previous_focus && IsWindow(previous_focus)) ::SetFocus(previous_focus);
  return result;
}

// Null is accepted and leaves the form without an active control. Any other control must lie
// inside this form and be able to take the focus; the second condition is waived while loading,
// when the form is not yet shown. The real focus moves only if the form is active, otherwise
// SetActive does it later.
void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == active_control_) {
    if (control && active_ && !control->Focused()) SetWindowFocus();
    return;
  }
  if (control && (control == this || GetParentForm(control) != this ||
                  (!ComponentState().Contains(csLoading) && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  active_control_ = control;
  if (!ComponentState().Contains(csLoading) && active_) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  bool was_active = active_;
  SetActiveControl(control);
  // A form that is not active becomes it (a hidden one cannot: error).
  if (!was_active) SetFocus();
}

// Falls back to the form's own window when there is no active control or it cannot take the focus,
// so that keys still reach the form.
void TCustomForm::SetWindowFocus() {
  HWND h = nullptr;
  if (active_control_ && active_control_->CanFocus()) h = active_control_->Handle();
  else h = Handle();
  if (h) ::SetFocus(h);
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (Screen && !Parent()) Screen->SetActiveForm(this);
  SetWindowFocus();
}

// Records the focus change and tells the controls concerned. A false result means a handler
// destroyed the form or moved the focus elsewhere, and this change was abandoned. The new control
// is stored before any handler runs; comparing against it afterwards is how a nested change is
// noticed.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (control == focused_control_) return true;
  if (control != this) active_control_ = control;
  TWinControl* old = focused_control_;
  focused_control_ = control;
  // A form on its way out runs no handlers: its controls' widgets hand the
  // focus on as they go, and the form's own part may be gone already.
  if (ComponentState().Contains(csDestroying)) return true;
  // Exits from the old chain up to the common parent, then enters down the new one.
  auto chain = [this](TWinControl* c) {
    std::vector<TWinControl*> v;
    for (TWinControl* x = c; x && x != this; x = x->Parent()) v.push_back(x);
    return v;
  };
  // Each chain runs from the control outwards, without the form. For old edit1, panel1, page and
  // new edit2, panel2, page, edit1 and panel1 get CM_EXIT, page is common and gets nothing, then
  // panel2 and edit2 get CM_ENTER, outermost first.
  std::vector<TWinControl*> old_chain = chain(old), new_chain = chain(control);
  auto in = [](const std::vector<TWinControl*>& v, TWinControl* c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  // Taken beforehand: after a handler the form may be gone, so the handle is tested before any
  // member is read.
  HWND self = Handle();
  for (TWinControl* c : old_chain) {
    if (in(new_chain, c)) break;
    HWND h = c->HandleAllocated() ? c->Handle() : nullptr;
    c->Perform(CM_EXIT, 0, 0);
    if (!IsWindow(self)) return false;
    // The control's window went away in its own exit handler, so the rest of the old chain gets no
    // CM_EXIT; the enters still follow.
    if (h && !IsWindow(h)) break;
    if (focused_control_ != control) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it) {
    if (in(old_chain, *it)) continue;
    (*it)->Perform(CM_ENTER, 0, 0);
    if (!IsWindow(self) || focused_control_ != control) return false;
  }
  return true;
}

// Drops the form's pointers to a control that goes away, or to one inside it, and moves the focus
// on. Null passes the first test, but then only a form being destroyed clears its pointers; a form
// merely being hidden keeps its active control for the next showing.
void TCustomForm::ControlRemoving(TWinControl* control) {
  bool affected = control == nullptr ||
                  (active_control_ && (active_control_ == control || control->ContainsControl(active_control_))) ||
                  (focused_control_ && (focused_control_ == control || control->ContainsControl(focused_control_)));
  if (!affected) return;
  if (ComponentState().Contains(csDestroying)) {
    active_control_ = nullptr;
    focused_control_ = nullptr;
    return;
  }
  if (control) {
    TWinControl* next = nullptr;
    // A form being destroyed hands the focus to no other control (no
    // OnExit / OnEnter while it is taken apart).
    if (active_ && Visible() && !ComponentState().Contains(csDestroying)) {
      // Searched while the control is still in its place in the tab order. A candidate inside the
      // control is dropped, since it goes away too.
      next = FindNextControl(control, true, true, false);
      if (next && (next == control || control->ContainsControl(next))) next = nullptr;
    }
    if (active_control_ && (active_control_ == control || control->ContainsControl(active_control_)))
      active_control_ = nullptr;
    if (focused_control_ && (focused_control_ == control || control->ContainsControl(focused_control_))) {
      focused_control_ = nullptr;
      HWND f = GetFocus();
      // The system's focus is moved only if it still lies in the departing control, so a focus
      // already elsewhere is not taken back.
      if (f && (FindControl(f) == control || control->ContainsControl(FindControl(f)))) {
        if (next) next->SetFocus();
        else if (HandleAllocated()) ::SetFocus(Handle());
      }
    }
  }
}

bool TCustomForm::IsShortCut(TMessage& key_message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(key_message, handled);
  return handled;
}

// Follows the window's activation; repeated calls with the same value do nothing. The flag changes
// first because SetActiveControl and the WM_SETFOCUS case move the focus only for an active form.
// The focus is requested before CM_ACTIVATE, so OnActivate comes after that request.
void TCustomForm::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    form_state_ << fsActivated;
    // Without a usable active control the first tab stop is taken. It is stored directly, as
    // SetWindowFocus just below does the focusing.
    if (!active_control_ || !active_control_->CanFocus()) {
      TWinControl* first = FindNextControl(nullptr, true, true, false);
      if (first) active_control_ = first;
    }
    SetWindowFocus();
    Perform(CM_ACTIVATE, 0, 0);
  } else {
    Perform(CM_DEACTIVATE, 0, 0);
  }
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case WM_CLOSE: WMClose(m); return;
    case WM_ACTIVATE: WMActivate(m); return;
    case CM_ACTIVATE: Activate(); return;
    case CM_DEACTIVATE: Deactivate(); return;
    case CM_RELEASE: {
      // Freed once this message is done with.
      delete this;
      return;
    }
    case CM_TEXTCHANGED:
      if (wnd_ && wnd_->widget && !Parent()) wnd_->widget->setWindowTitle(QString::fromStdU16String(GetText()));
      return;
    case WM_SETFOCUS:
      // The form itself got the focus: hand it to the active control.
      TCustomControl::Dispatch(m);
      if (active_control_ && active_control_ != this && active_control_->CanFocus() && active_) {
        // The comparison avoids setting the focus again where it already is.
        HWND h = active_control_->Handle();
        if (GetFocus() != h) ::SetFocus(h);
      }
      return;
    default: TCustomControl::Dispatch(m);
  }
}

// Moves between controls by keyboard; Result 1 tells the sender that the key is used up.
// GetKeyState is negative while a key is down, so >= 0 means not pressed. With Alt held, and for
// Ctrl+Tab, the key goes to the base class instead.
void TCustomForm::CMDialogKey(TMessage& m) {
  if (GetKeyState(VK_MENU) >= 0) {
    switch (m.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(active_control_, GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        // Arrows move among the controls of the active control's parent, and the false makes tab
        // stops not matter; Tab searches the whole form and stops only at tab stops.
        if (active_control_ && active_control_->Parent()) {
          active_control_->Parent()->SelectNext(active_control_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
          m.Result = 1;
        }
        return;
      default: break;
    }
  }
  TCustomControl::Dispatch(m);
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMActivate(TMessage& m) {
  TWMActivate a(m);
  SetActive(a.Active != WA_INACTIVE);
}

// ---------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
}

TCustomButton::TCustomButton(TComponent* owner) : TButtonControl(owner) {
  // csClickEvents is left out: Click comes from BN_CLICKED in CN_COMMAND, and the mouse release
  // would otherwise raise it a second time.
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 75, 25);
}

void TCustomButton::Published(TPublisher<TCustomButton>& p) {
  p.Boolean("Default", &TCustomButton::Default, &TCustomButton::SetDefault);
  p.Boolean("Cancel", &TCustomButton::Cancel, &TCustomButton::SetCancel);
  p.Integer("ModalResult", &TCustomButton::ModalResult, &TCustomButton::SetModalResult).Default(0);
}

// default_ is the lasting setting, active_ tells which button answers Enter now. While a button
// has the focus that one stays active, so active_ follows the setting only when the form's active
// control is not a button.
void TCustomButton::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  TCustomForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  if (!dynamic_cast<TCustomButton*>(focused)) active_ = v;
  Invalidate();
}

void TCustomButton::Click() {
  // Set before the click handler runs, so the handler has the last word: putting the form's result
  // back to mrNone keeps a modal form open.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  TButtonControl::Click();
}

void TCustomButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Enter clicks the active button and Escape the cancel button, only without Shift, Ctrl or Alt
    // and only if the button can take the focus. Result 0 leaves the key to others.
    case CM_DIALOGKEY: {
      bool plain = KeyDataToShiftState(m.LParam).Empty();
      if (((m.WParam == VK_RETURN && active_) || (m.WParam == VK_ESCAPE && cancel_)) && plain && CanFocus()) {
        Click();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    }
    // LParam is the control that has got the focus. If it is a button, only that one is active;
    // otherwise the default button is. With OK as the default, moving to Cancel makes Cancel
    // answer Enter, and moving on to an edit gives Enter back to OK.
    case CM_FOCUSCHANGED: {
      auto* sender = reinterpret_cast<TWinControl*>(m.LParam);
      bool now = dynamic_cast<TCustomButton*>(sender) ? sender == this : default_;
      if (now != active_) {
        active_ = now;
        Invalidate();
      }
      m.Result = 0;
      return;
    }
    case WM_GETDLGCODE:
      m.Result = DLGC_BUTTON | (active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) Click();
      return;
    default: break;
  }
  TButtonControl::Dispatch(m);
}

// Mouse and keyboard behaviour for a button that has no native window behind it. Both lead to the
// same CN_COMMAND notice a native button would give, so Click has one way in.
void TCustomButton::DefaultHandler(TMessage& m) {
  Window* w = WindowData();
  if (w && !w->native && Enabled()) {
    switch (m.Msg) {
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        pressed_ = true;
        // With the capture, the release arrives here even when the mouse has left the button.
        SetCapture(Handle());
        if (CanFocus() && !Focused()) SetFocus();
        Invalidate();
        break;
      case WM_LBUTTONUP: {
        // Kept before the capture is released, since pressed_ is cleared first and the capture
        // message could not tell a click any more. A release outside the button, or one without a
        // press, gives no click.
        bool was = pressed_;
        pressed_ = false;
        if (GetCapture() == Handle()) ReleaseCapture();
        Invalidate();
        if (was && ClientRect().Contains(LParamToPoint(m.LParam)))
          Perform(CN_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(Handle()));
        return;
      }
      // Space only presses the button; the click comes when the key is released, so holding the
      // key down does not repeat it.
      case WM_KEYDOWN:
        if (m.WParam == VK_SPACE) {
          pressed_ = true;
          Invalidate();
        }
        break;
      case WM_KEYUP:
        if (m.WParam == VK_SPACE && pressed_) {
          pressed_ = false;
          Invalidate();
          Perform(CN_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(Handle()));
          return;
        }
        break;
      // Losing the capture, for example to a modal form, ends the press without a click.
      case WM_CAPTURECHANGED:
        if (pressed_) {
          pressed_ = false;
          Invalidate();
        }
        break;
      default: break;
    }
  }
  TButtonControl::DefaultHandler(m);
}

// The active button gets a black edge and its face shrinks by one pixel on each side: from 75 by
// 25 to 73 by 23. The focus rectangle lies three pixels further in, at 67 by 17.
void TCustomButton::PaintWindow(HDC dc) {
  TRect r = ClientRect();
  UINT state = DFCS_BUTTONPUSH;
  if (!Enabled()) state |= DFCS_INACTIVE;
  if (pressed_) state |= DFCS_PUSHED;
  if (active_) {
    TBrush b;
    b.SetColor(clBlack);
    ::FrameRect(dc, &r, b.Handle());
    InflateRect(&r, -1, -1);
  }
  DrawFrameControl(dc, &r, DFC_BUTTON, state);
  SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Enabled() ? Font()->Color() : clGrayText)));
  UnicodeString text = GetText();
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (Focused()) {
    TRect f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}
