#pragma once
// The application object (message loop, main form, exceptions, hints,
// message boxes, work handed over from other threads), the screen object
// (size, resolution, monitors, cursors, fonts) and the timer component.
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/rtl/string_list.h"

// Message box flags and answers.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The buttons a message box of these flags shows, in order, and the one
// Enter presses (from MB_DEFBUTTONn).
std::vector<int> MessageBoxButtons(UINT flags);
int MessageBoxDefaultButton(UINT flags);

// A message box (modal, nested event loop). Returns the ID of the button.
// Without a display and without a test answer it returns the default
// button at once, so no program waits for a person who is not there.
int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT flags);

constexpr UINT MB_BEEP_SIMPLE = 0xFFFFFFFF;
BOOL MessageBeep(UINT type);

// What CM_HINTSHOW hands a control before its hint is shown; the control
// may change the text or position, or answer non-zero to show nothing.
struct THintInfo {
  TControl* HintControl = nullptr;
  TPoint HintPos;  // screen
  UnicodeString HintStr;
  TRect CursorRect;
  int ReshowTimeout = 0;
  int HideTimeout = 0;
};

using TExceptionEvent = TClosure<TObject*, Exception*>;
using TMessageEvent = TClosure<TMsg&, bool&>;
using TIdleEvent = TClosure<TObject*, bool&>;

class TApplication : public TComponent {
  QX_PERSISTENT(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  void Initialize();
  // Creates a form owned by the application; the reference is set before
  // the form's constructor runs (its OnCreate may use it). The first form
  // created becomes the main form.
  template <class T>
  void CreateForm(T*& reference);
  TCustomForm* MainForm() const { return main_form_; }
  void SetMainForm(TCustomForm* f) { main_form_ = f; }
  // Runs the message loop until Terminate (closing the main form does it).
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every waiting event and returns.
  void ProcessMessages();
  // Waits for the next event, handles what is there, then runs idle work.
  void HandleMessage();
  bool Running() const { return running_; }
  // For tests only (see qx::gui::testing::ResetTerminated).
  void ResetTerminatedForTests() { terminated_ = false; }

  UnicodeString Title() const { return title_; }
  void SetTitle(const UnicodeString& t);
  void SetTitle(const AnsiString& t) { SetTitle(AnsiToWide(t)); }
  void SetTitle(const char* t) { SetTitle(AnsiToWide(t)); }
  UnicodeString ExeName() const;
  UnicodeString HelpFile() const { return help_file_; }
  void SetHelpFile(const UnicodeString& f) { help_file_ = f; }
  void SetHelpFile(const AnsiString& f) { help_file_ = AnsiToWide(f); }
  void SetHelpFile(const char* f) { help_file_ = AnsiToWide(f); }

  // --- exceptions: call HandleException inside a catch block (or with an
  // exception at hand); EAbort is silent, others go to OnException or the
  // standard box (message with a final period, MB_OK | MB_ICONSTOP, title).
  void HandleException(TObject* sender);
  void HandleException(TObject* sender, std::exception_ptr e);
  void ShowException(Exception* e);
  TExceptionEvent OnException;
  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHint;

  int MessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags = MB_OK);
  int MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags = MB_OK) {
    return MessageBox(AnsiToWide(text), AnsiToWide(caption), flags);
  }
  int MessageBox(const char* text, const char* caption, UINT flags = MB_OK) {
    return MessageBox(AnsiToWide(text), AnsiToWide(caption), flags);
  }

  // --- hints
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);
  int HintPause() const { return hint_pause_; }
  void SetHintPause(int ms) { hint_pause_ = ms; }
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int ms) { hint_hide_pause_ = ms; }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int ms) { hint_short_pause_ = ms; }
  TColor HintColor() const { return hint_color_; }
  void SetHintColor(TColor c) { hint_color_ = c; }
  UnicodeString Hint() const { return hint_; }
  // Hides a shown hint and stops the pending one.
  void CancelHint();
  // Shows the hint of a control now (at the mouse); tests and ActivateHint.
  void ActivateHint(TPoint screen);
  bool HintShown() const { return hint_shown_; }
  UnicodeString ShownHintText() const { return shown_hint_text_; }
  TControl* HintControl() const { return hint_control_; }
  // Called by controls for every mouse move over them.
  void HintMouseMessage(TControl* control, TMessage& message);
  void ControlDestroyed(TControl* control);

  // --- work from other threads
  // Runs fn on the main thread and waits for it; an exception it raises is
  // raised again in the calling thread. On the main thread fn runs at once.
  void RunOnMainThread(const std::function<void()>& fn);
  // Queues fn for the main thread and returns at once.
  void QueueOnMainThread(std::function<void()> fn);

  void Minimize();
  void Restore();
  void BringToFront();
  HWND Handle();

 private:
  TCustomForm* main_form_ = nullptr;
  std::atomic<bool> terminated_{false};  // Terminate may come from another thread
  bool running_ = false;
  UnicodeString title_;
  UnicodeString help_file_;
  bool show_hint_ = true;
  int hint_pause_ = 500;
  int hint_hide_pause_ = 2500;
  int hint_short_pause_ = 50;
  TColor hint_color_ = clInfoBk;
  UnicodeString hint_;
  bool hint_shown_ = false;
  UnicodeString shown_hint_text_;
  TControl* hint_control_ = nullptr;
  struct HintTimers;
  std::unique_ptr<HintTimers> hint_timers_;
  void StartHintTimer(int ms, bool hide);
  void HintTimerExpired(bool hide);
};

extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
  void* mem = ::operator new(sizeof(T));
  reference = static_cast<T*>(mem);
  try {
    new (mem) T(this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(mem);
    throw;
  }
  if (auto* f = dynamic_cast<TCustomForm*>(reference)) {
    if (!main_form_) main_form_ = f;
    f->DoCreate();
  }
}

// ---------------------------------------------------------------------------
// Cursor handles made by the program (from a picture with a hot spot).
struct HICON__;
using HCURSOR = HICON__*;
class TGraphic;
HCURSOR CreateCursorFromGraphic(TGraphic* graphic, int hot_x, int hot_y);
HCURSOR LoadCursor(void* instance, int standard_id);
// The handle of a cursor index (standard or one the program added).
HCURSOR CursorHandle(TCursor cursor);
// Shows the cursor over the window answering WM_SETCURSOR; returns the
// previous one.
HCURSOR SetCursor(HCURSOR cursor);
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_HAND = 32649;

class TMonitor : public TObject {
  QX_CLASS(TMonitor, TObject)
 public:
  int MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = true;
  int Left() const { return BoundsRect.Left; }
  int Top() const { return BoundsRect.Top; }
  int Width() const { return BoundsRect.Width(); }
  int Height() const { return BoundsRect.Height(); }
  int PixelsPerInch = 96;
};

// The family a stored face name stands for: a name another machine's font
// list tagged with its maker ("Z003 [urw]") means the family "Z003"; any
// other name is itself.
UnicodeString FontFamilyName(const UnicodeString& face);

class TScreen : public TComponent {
  QX_PERSISTENT(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  int Width();
  int Height();
  int PixelsPerInch() const;
  TRect DesktopRect();
  TRect WorkAreaRect();
  int WorkAreaWidth() { return WorkAreaRect().Width(); }
  int WorkAreaHeight() { return WorkAreaRect().Height(); }
  int MonitorCount();
  TMonitor* Monitors(int index);
  TMonitor* MonitorFromPoint(TPoint p);
  TMonitor* MonitorFromWindow(TWinControl* control);
  TMonitor* MonitorFromRect(const TRect& r);

  // The cursor shown everywhere while not crDefault (crHourGlass while busy).
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  HCURSOR Cursors(int index) const;
  void SetCursors(int index, HCURSOR cursor);

  // Installed font families, sorted, each once by its plain name.
  TStringList* Fonts();

  TCustomForm* ActiveForm() const { return active_form_; }
  TWinControl* ActiveControl() const;
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }
  TNotifyEvent OnActiveFormChange;

  // Used by forms.
  void AddForm(TCustomForm* f);
  void RemoveForm(TCustomForm* f);
  void SetActiveForm(TCustomForm* f);

 private:
  TCursor cursor_ = crDefault;
  std::vector<std::pair<int, HCURSOR>> cursors_;
  std::unique_ptr<TStringList> fonts_;
  std::vector<std::unique_ptr<TMonitor>> monitors_;
  std::vector<TCustomForm*> forms_;
  TCustomForm* active_form_ = nullptr;
};

extern TScreen* Screen;

// The mouse: where it is and who holds it.
class TMouse : public TObject {
  QX_CLASS(TMouse, TObject)
 public:
  TPoint CursorPos() const;
  void SetCursorPos(TPoint p);
  HWND Capture() const;
  void SetCapture(HWND wnd);
  bool WheelPresent() const { return true; }
  int WheelScrollLines() const { return 3; }
  bool DragImmediate() const { return true; }
  int DragThreshold() const { return 5; }
};

extern TMouse* Mouse;

// ---------------------------------------------------------------------------
class TTimer : public TComponent {
  QX_PERSISTENT(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  static void Published(TPublisher<TTimer>& p);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT ms);
  TNotifyEvent OnTimer;
  void SetOnTimer(TNotifyEvent e);

 protected:
  virtual void Timer();
  void Loaded() override;

 private:
  void UpdateTimer();
  bool enabled_ = true;
  UINT interval_ = 1000;
  struct Impl;
  std::unique_ptr<Impl> d_;
};
