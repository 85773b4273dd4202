#pragma once
// Forms: top-level windows with a caption, border, focus management, key
// preview, closing with OnClose actions and the modal show with its own
// event loop. TCustomButton is the part of buttons that forms rely on:
// Default and Cancel buttons answer Enter and Esc, and a click hands the
// button's ModalResult to the form.
#include <functional>

#include "platform/gui/controls.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSmallSet<TBorderIcon>;
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSmallSet<TFormStateItem>;

using TCloseEvent = TClosure<TObject*, TCloseAction&>;
using TCloseQueryEvent = TClosure<TObject*, bool&>;
using TShortCutEvent = TClosure<TMessage&, bool&>;

class TCustomForm : public TCustomControl {
  QX_PERSISTENT(TCustomForm, TCustomControl)
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  static void Published(TPublisher<TCustomForm>& p);

  // --- showing and closing
  void Show();
  void Hide();
  void Close();
  // Puts a form that has just been shown on the screen and paints it there
  // now, as a window system that maps windows at once would: waits at most
  // `max_ms` for the window system to map the window. Meanwhile only the
  // window system's mapping and painting is served: no input, timers,
  // sockets or posted messages, so no handler of the program runs early.
  // True when the form was painted on the screen.
  bool PaintOnScreen(int max_ms);
  // Frees the form once the current message has been handled.
  void Release();
  virtual bool CloseQuery();
  // Shows the form modally and runs an event loop until ModalResult is set
  // (or the form is closed); returns the modal result.
  virtual TModalResult ShowModal();
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult r) { modal_result_ = r; }
  TFormState FormState() const { return form_state_; }
  bool Active() const { return active_; }

  // --- focus
  TWinControl* ActiveControl() const { return active_control_; }
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window"
  // for a control that cannot take the focus.
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  // Called when a control of the form got the keyboard focus: moves
  // ActiveControl and sends CM_EXIT / CM_ENTER along the parent chains.
  bool SetFocusedControl(TWinControl* control);
  TWinControl* FocusedControl() const { return focused_control_; }
  // A control is hidden, disabled or taken away: the focus leaves it.
  void ControlRemoving(TWinControl* control);
  void SetFocus() override;
  bool CanFocus() override { return Visible() && Enabled(); }
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool v) { key_preview_ = v; }
  virtual bool IsShortCut(TMessage& key_message);

  // --- look
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle s);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons i);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState s);
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle s);
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v) { scaled_ = v; }
  // Resolution the form was designed at; a Scaled form read from a stream
  // is scaled to the screen's resolution.
  int PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(int v) { pixels_per_inch_ = v; }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v) { auto_scroll_ = v; }
  bool OldCreateOrder() const { return old_create_order_; }
  void SetOldCreateOrder(bool v) { old_create_order_ = v; }
  // Height of the design font's text; kept for the component stream.
  int TextHeight() const { return text_height_; }
  void SetTextHeight(int v) { text_height_ = v; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int v) { help_context_ = v; }

  // Room for a menu bar above the client area (in the window's frame, as
  // Windows keeps the menu). The client area keeps its size; the window
  // grows. The menu's Qt widget goes at the top of the form's widget
  // (0, 0, ClientWidth, MenuBarHeight).
  int MenuBarHeight() const { return menu_bar_height_; }
  void SetMenuBarHeight(int h);

  TRect NonClientInsets() override;
  TPoint ClientOrigin() override;
  bool StoresBoundsSize() const override { return Parent() != nullptr; }
  bool Showing() const override { return Visible(); }
  void SetVisible(bool v) override;

  // --- events
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  void Dispatch(TMessage& message) override;
  // Writes the owned components without a parent (timers, menus, dialogs)
  // before the controls.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  // Runs OnCreate (forms made from code call it at the end of their
  // constructor, as OldCreateOrder forms do).
  void DoCreate();
  // Runs OnDestroy once. The base destructor calls it as a last resort; a
  // derived form whose OnDestroy uses its own members calls it first thing
  // in its destructor, while they still exist.
  void DoDestroy();

 protected:
  void Paint() override;
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activate();
  virtual void Deactivate();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Loaded() override;
  void CMDialogKey(TMessage& m);
  void WMClose(TMessage& m);
  void WMActivate(TMessage& m);
  void ApplyPosition();
  // The form became the active window (true) or lost it.
  void SetActive(bool active);
  friend struct qx::gui::Window;
  friend class TApplication;
  friend class TScreen;
  friend void qx_SetActiveForm(TCustomForm*);

 private:
  void SetWindowFocus();
  TModalResult modal_result_ = mrNone;
  TFormState form_state_;
  bool active_ = false;
  TWinControl* active_control_ = nullptr;
  TWinControl* focused_control_ = nullptr;
  bool key_preview_ = false;
  TFormBorderStyle border_style_ = bsSizeable;
  TBorderIcons border_icons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  TWindowState window_state_ = wsNormal;
  TFormStyle form_style_ = fsNormal;
  bool scaled_ = true;
  int pixels_per_inch_ = 96;
  bool auto_scroll_ = false;
  bool old_create_order_ = false;
  int help_context_ = 0;
  int text_height_ = 13;
  int menu_bar_height_ = 0;
  bool position_applied_ = false;
  bool show_after_loading_ = false;
  TRect normal_bounds_;
  bool created_done_ = false;
  bool destroyed_done_ = false;
};

class TForm : public TCustomForm {
  QX_PERSISTENT(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The form's side of push buttons: Default (Enter) and Cancel (Esc)
// answer dialog keys, a click sets the form's ModalResult before OnClick.
class TButtonControl : public TWinControl {
  QX_PERSISTENT(TButtonControl, TWinControl)
 public:
  explicit TButtonControl(TComponent* owner);
};

class TCustomButton : public TButtonControl {
  QX_PERSISTENT(TCustomButton, TButtonControl)
 public:
  explicit TCustomButton(TComponent* owner);
  static void Published(TPublisher<TCustomButton>& p);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult r) { modal_result_ = r; }
  // True while Enter would press this button (it is focused, or it is the
  // default button and no other button has the focus).
  bool IsActiveDefault() const { return active_; }
  void Click() override;
  void Dispatch(TMessage& message) override;
  // Without a Qt control of its own the button behaves as the system's push
  // button does: pressed by the left button, clicked (BN_CLICKED, reflected
  // as CN_COMMAND) when released over it.
  void DefaultHandler(TMessage& message) override;

 protected:
  // Paints the button when it has no Qt control of its own.
  void PaintWindow(HDC dc) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  bool active_ = false;
  bool pressed_ = false;
  TModalResult modal_result_ = mrNone;
};
