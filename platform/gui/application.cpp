// The application: message loop, exceptions, hints, message boxes, posted
// messages and work from other threads; the screen; timers.
#include "platform/gui/application.h"
#include "platform/gui/message_filters.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/gui/virtual_timers.h"
#include <QWidget>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/gui/bitmap.h"
#include "platform/gui/control_private.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/gui_lang.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/threads.h"

// These globals are built during static initialization, before main() can have made a
// QApplication. Their constructors must therefore not need one, and code that may run just as
// early checks QCoreApplication::instance() or calls EnsureGuiApplication() first.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);
TMouse* Mouse = new TMouse();

TPoint TMouse::CursorPos() const {
  TPoint p;
  GetCursorPos(&p);
  return p;
}
void TMouse::SetCursorPos(TPoint p) { ::SetCursorPos(p.x, p.y); }
HWND TMouse::Capture() const { return GetCapture(); }
void TMouse::SetCapture(HWND wnd) {
  if (wnd) ::SetCapture(wnd);
  else ReleaseCapture();
}

namespace qx::gui {

// ---------------------------------------------------------------------------
// Posted messages and work for the main thread.
namespace {

// One queue entry of either kind: work when fn is set, otherwise a window message. A message with
// a null wnd belongs to no window and reaches only the application's filters and OnMessage, or
// Terminate() when it is WM_QUIT.
struct Posted {
  HWND wnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::function<void()> fn;
};

std::mutex g_post_mutex;
std::deque<Posted> g_posted;
QObject* g_pump = nullptr;
const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x5158);

// While set, Pump::event leaves the queue alone and only notes that a wake came in. A direct call
// of DeliverPostedMessages(), as ProcessMessages() makes, does not look at this flag.
bool g_held = false;           // main thread only
bool g_woken_while_held = false;

class Pump : public QObject {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == kWake) {
      if (g_held) g_woken_while_held = true;
      else DeliverPostedMessages();
      return true;
    }
    return QObject::event(e);
  }
};

// Callers hold g_post_mutex. Before the pump exists this does nothing: the entry stays queued and
// EnsureMessagePump() wakes for it later. Surplus wake events do no harm, since a delivery that
// finds an empty queue simply ends.
void Wake() {
  // Under g_post_mutex: the pump is made once, on the main thread.
  if (g_pump && QCoreApplication::instance()) QCoreApplication::postEvent(g_pump, new QEvent(kWake));
}

void Post(Posted p) {
  std::lock_guard<std::mutex> lock(g_post_mutex);
  g_posted.push_back(std::move(p));
  Wake();
}

}  // namespace

// Only the main thread gets past the second check, because a QObject receives its posted events on
// the thread that made it. If another thread built the pump, the queue would be delivered there.
void EnsureMessagePump() {
  if (g_pump) return;
  if (!IsMainThread()) return;
  EnsureGuiApplication();
  std::lock_guard<std::mutex> lock(g_post_mutex);
  if (g_pump) return;
  g_pump = new Pump();
  // Entries posted before the pump was made could not wake anything, so one wake is sent for all
  // of them now.
  if (!g_posted.empty()) Wake();
}

// However many wakes were skipped during the hold, one new wake on release is enough, because a
// delivery takes everything that is queued when it starts. Releasing without a skipped wake posts
// nothing.
void HoldPostedMessages(bool hold) {
  g_held = hold;
  if (hold || !g_woken_while_held) return;
  g_woken_while_held = false;
  std::lock_guard<std::mutex> lock(g_post_mutex);
  Wake();
}

// Delivers only what was queued at entry. With 3 entries where the first posts a fourth, n stays 3
// and the fourth waits for the wake its own Post() sent. A handler that keeps posting to itself
// therefore cannot keep this loop from ending.
void DeliverPostedMessages() {
  size_t n;
  {
    std::lock_guard<std::mutex> lock(g_post_mutex);
    n = g_posted.size();
  }
  while (n-- > 0) {
    Posted p;
    {
      // The lock covers only the removal of one entry. The mutex is not recursive, so running a
      // handler under it would deadlock as soon as that handler posted something.
      std::lock_guard<std::mutex> lock(g_post_mutex);
      // A handler may run ProcessMessages(), whose nested delivery takes entries that n still
      // counts. The queue can then be empty before n reaches zero.
      if (g_posted.empty()) return;
      p = std::move(g_posted.front());
      g_posted.pop_front();
    }
    if (p.fn) {
      p.fn();
      continue;
    }
    // Terminate() locks g_post_mutex itself, so it can be called here only because the lock above
    // has already been released.
    if (p.msg == WM_QUIT && !p.wnd) {
      if (Application) Application->Terminate();
      continue;
    }
    TMsg m;
    m.hwnd = p.wnd;
    m.message = p.msg;
    m.wParam = p.wparam;
    m.lParam = p.lparam;
    m.time = GetTickCount();
    GetCursorPos(&m.pt);
    bool handled = false;
    if (Application)
      Guarded(Application, [&] {
        handled = RunApplicationMessageFilters(m);
        if (!handled && Application->OnMessage) Application->OnMessage(m, handled);
      });
    // Filters and OnMessage come first and may consume the message. What is left needs a window,
    // and one whose handle no longer leads to a control is dropped without an error.
    if (handled || !p.wnd) continue;
    TWinControl* c = ControlOfHandle(p.wnd);
    if (!c) continue;
    Guarded(c, [&] { c->Perform(p.msg, p.wparam, p.lparam); });
  }
}

// Short cuts of menus and action lists (registered by them).
namespace {
// The function-local static is built on first use, so a hook can be set during static
// initialization of another source file, whatever the order.
std::function<bool(TWinControl*, TMessage&)>& ShortCutHook() {
  static std::function<bool(TWinControl*, TMessage&)> h;
  return h;
}
}  // namespace

// The registered hook has the first say, and the parent form is asked only when the hook is
// missing or declines. A control without a parent form then has no short cuts.
bool IsShortCutKey(TWinControl* control, TMessage& key_message) {
  if (ShortCutHook() && ShortCutHook()(control, key_message)) return true;
  TCustomForm* form = GetParentForm(control);
  return form && form->IsShortCut(key_message);
}

// ---------------------------------------------------------------------------
// Cursors
namespace {
std::mutex g_cursor_mutex;
// The offset by one keeps 0 free as the null handle: the first cursor sits at index 0 and has
// handle 1. Entries are only appended, so a handle keeps its meaning. The unique_ptr keeps each
// QCursor at its address when the vector grows, which matters because CursorOfHandle() returns a
// pointer that is used after the lock is gone.
std::vector<std::unique_ptr<QCursor>> g_cursors;  // HCURSOR = index + 1
}  // namespace

QCursor* CursorOfHandle(HCURSOR h) {
  std::lock_guard<std::mutex> lock(g_cursor_mutex);
  auto i = reinterpret_cast<std::uintptr_t>(h);
  if (i == 0 || i > g_cursors.size()) return nullptr;
  return g_cursors[i - 1].get();
}

HCURSOR NewCursor(QCursor c) {
  std::lock_guard<std::mutex> lock(g_cursor_mutex);
  g_cursors.push_back(std::make_unique<QCursor>(std::move(c)));
  return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(g_cursors.size()));
}

QCursor CursorFor(TCursor c);

}  // namespace qx::gui

using namespace qx::gui;

void SetShortCutHook(std::function<bool(TWinControl*, TMessage&)> hook) { ShortCutHook() = std::move(hook); }

// Queues the message and returns at once; the handler runs later on the main thread. A null window
// is accepted and makes a message for the application, while a handle that is no window gives 0
// and queues nothing.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (wnd && !IsWindow(wnd)) return 0;
  Posted p;
  p.wnd = wnd;
  p.msg = msg;
  p.wparam = wparam;
  p.lparam = lparam;
  Post(std::move(p));
  return 1;
}

BOOL PeekMessage(TMsg* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove) {
  bool take = (remove & PM_REMOVE) != 0;
  // A pending character is looked for before the queue, and only on the main thread. The call is
  // made before g_post_mutex is taken.
  if (IsMainThread() && TakePendingChar(wnd, filter_min, filter_max, take, msg)) return 1;
  std::lock_guard<std::mutex> lock(g_post_mutex);
  for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
    // Queued work is invisible to callers of PeekMessage and keeps its place; only
    // DeliverPostedMessages() runs it.
    if (it->fn) continue;
    // A waiting WM_QUIT is met whatever the window and range asked for; a
    // caller that takes it posts it again.
    const bool quit = it->msg == WM_QUIT;
    if (!quit && wnd && it->wnd != wnd) continue;
    // A range of 0 to 0 means no range at all, as in Windows. Otherwise both ends are included.
    if (!quit && !(filter_min == 0 && filter_max == 0) && (it->msg < filter_min || it->msg > filter_max)) continue;
    if (msg) {
      msg->hwnd = it->wnd;
      msg->message = it->msg;
      msg->wParam = it->wparam;
      msg->lParam = it->lparam;
      msg->time = GetTickCount();
      GetCursorPos(&msg->pt);
    }
    if (take) g_posted.erase(it);
    return 1;
  }
  return 0;
}

// The window stays null, which is what DeliverPostedMessages() needs to take WM_QUIT as the end of
// the program. It joins the end of the queue, so messages posted earlier are still delivered
// first.
void PostQuitMessage(int exit_code) {
  Posted p;
  p.msg = WM_QUIT;
  p.wparam = static_cast<WPARAM>(exit_code);
  Post(std::move(p));
}

HCURSOR CreateCursorFromGraphic(TGraphic* graphic, int hot_x, int hot_y) {
  if (!graphic) return nullptr;
  EnsureGuiApplication();
  QImage img;
  graphic->ToImage(img);
  if (img.isNull()) return nullptr;
  return NewCursor(QCursor(QPixmap::fromImage(img), hot_x, hot_y));
}

HCURSOR LoadCursor(void*, int id) {
  EnsureGuiApplication();
  Qt::CursorShape s = Qt::ArrowCursor;
  switch (id) {
    case IDC_IBEAM: s = Qt::IBeamCursor; break;
    case IDC_WAIT: s = Qt::WaitCursor; break;
    case IDC_CROSS: s = Qt::CrossCursor; break;
    case IDC_SIZEALL: s = Qt::SizeAllCursor; break;
    case IDC_HAND: s = Qt::PointingHandCursor; break;
    default: break;
  }
  return NewCursor(QCursor(s));
}

// A positive number is looked up among the cursors registered with Screen, and one that is not
// registered falls back to crDefault. Built-in cursors are made on first request and kept in the
// map, so repeated calls return the same handle instead of adding to g_cursors.
HCURSOR CursorHandle(TCursor cursor) {
  if (cursor > 0 && Screen) {
    if (HCURSOR h = Screen->Cursors(cursor)) return h;
    cursor = crDefault;
  }
  static std::mutex m;
  static std::map<TCursor, HCURSOR> handles;
  std::lock_guard<std::mutex> lock(m);
  auto it = handles.find(cursor);
  if (it != handles.end()) return it->second;
  EnsureGuiApplication();
  HCURSOR h = NewCursor(CursorFor(cursor));
  handles[cursor] = h;
  return h;
}

namespace {
HCURSOR g_current_cursor = nullptr;
}

// Returns the handle set before, so a caller can put it back. A handle with no cursor behind it,
// nullptr included, hides the pointer over the widget, as a null cursor does in Windows.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current_cursor;
  g_current_cursor = cursor;
  QWidget* w = CursorWidget();
  if (w) {
    if (QCursor* q = CursorOfHandle(cursor)) w->setCursor(*q);
    else w->setCursor(Qt::BlankCursor);
  }
  return old;
}

namespace qx::gui {
// Registered cursors are tried first for positive numbers. If there is none, the switch decides,
// and a number it does not know gives the arrow.
QCursor CursorFor(TCursor c) {
  if (c > 0 && Screen) {
    if (QCursor* q = CursorOfHandle(Screen->Cursors(c))) return *q;
  }
  switch (c) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass: case crSQLWait: return QCursor(Qt::WaitCursor);
    case crDrag: case crMultiDrag: return QCursor(Qt::DragCopyCursor);
    case crNoDrop: case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}
}  // namespace qx::gui

// ---------------------------------------------------------------------------
// Message boxes

namespace qx::gui {
int AnswerFromTest(const qx::gui::testing::MessageBoxRequest& r, bool& answered);
void RecordMessageBox(const qx::gui::testing::MessageBoxRequest& r, int answer);
void CountBeep();
}  // namespace qx::gui

// The order matters: MessageBoxDefaultButton() uses the position in this list as the button
// number. An unknown type is treated as a box with OK only.
std::vector<int> MessageBoxButtons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

int MessageBoxDefaultButton(UINT flags) {
  std::vector<int> b = MessageBoxButtons(flags);
  // The default button is a zero-based number starting at bit 8. MB_YESNO with MB_DEFBUTTON2
  // (0x100) gives index 1, which is IDNO. MB_OK with MB_DEFBUTTON3 (0x200) gives 2, past the
  // single button, and falls back to IDOK.
  size_t i = (flags & MB_DEFMASK) >> 8;
  if (i >= b.size()) i = 0;
  return b[i];
}

namespace {
// These are Qt's platform plugins that show no windows. Without an application object there is no
// platform name to compare, so callers make or check for one first.
bool Headless() {
  QString p = QGuiApplication::platformName();
  return p == "offscreen" || p == "minimal";
}
}  // namespace

int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  qx::gui::testing::MessageBoxRequest req{text, caption, flags};
  bool answered = false;
  // A test's answer is asked for before the GUI application is needed, so an answered box never
  // touches Qt's widgets. Each way out of this function records the request and its answer.
  int id = AnswerFromTest(req, answered);
  if (answered) {
    RecordMessageBox(req, id);
    return id;
  }
  EnsureGuiApplication();
  if (Headless()) {
    // Nobody can answer: the default button, as Enter would.
    id = MessageBoxDefaultButton(flags);
    RecordMessageBox(req, id);
    return id;
  }
  // A control holding the mouse must let go before the modal loop starts, or it would go on
  // waiting for a button release that the box receives instead.
  if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
  TWinControl* parent = FindControl(owner);
  if (!parent && Screen && Screen->ActiveForm()) parent = Screen->ActiveForm();
  QMessageBox box(parent && parent->Widget() ? parent->Widget()->window() : nullptr);
  box.setWindowTitle(QString::fromStdU16String(caption));
  box.setText(QString::fromStdU16String(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon);
  }
  std::vector<int> ids = MessageBoxButtons(flags);
  std::vector<QPushButton*> buttons;
  for (int b : ids) {
    QMessageBox::ButtonRole role = b == IDCANCEL ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.push_back(box.addButton(QString::fromUtf8(MessageBoxButtonText(b)), role));
  }
  int def = MessageBoxDefaultButton(flags);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == def) box.setDefaultButton(buttons[i]);
    // Escape means Cancel where there is one, and OK when that is the only button. MB_YESNO and
    // MB_ABORTRETRYIGNORE have neither, so no escape button is set for them.
    if (ids[i] == IDCANCEL || (ids.size() == 1 && ids[i] == IDOK)) box.setEscapeButton(buttons[i]);
  }
  box.exec();
  id = def;
  for (size_t i = 0; i < ids.size(); ++i)
    if (box.clickedButton() == buttons[i]) id = ids[i];
  // No clicked button means the box ended some other way. The answer is then IDCANCEL if the box
  // offered it, otherwise the default button.
  if (!box.clickedButton()) id = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end() ? IDCANCEL : def;
  RecordMessageBox(req, id);
  return id;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  return MessageBox(owner, AnsiToWide(text ? text : ""), AnsiToWide(caption ? caption : ""), flags);
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT flags) {
  return MessageBox(owner, text ? UnicodeString(text) : UnicodeString(), caption ? UnicodeString(caption) : UnicodeString(),
                    flags);
}

BOOL MessageBeep(UINT) {
  CountBeep();
  if (QCoreApplication::instance() && !Headless()) QApplication::beep();
  return 1;
}

// ---------------------------------------------------------------------------
// TApplication

struct TApplication::HintTimers {
  QTimer* show = nullptr;
  QTimer* hide = nullptr;
};

TApplication::TApplication(TComponent* owner) : TComponent(owner), hint_timers_(std::make_unique<HintTimers>()) {}

TApplication::~TApplication() { qx::gui::StopVirtualTimers(hint_timers_.get()); }

void TApplication::Initialize() {
  EnsureGuiApplication();
  EnsureMessagePump();
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The forms the application owns go when the program ends, as the
    // component library's application did.
    std::atexit([] {
      if (Application) Application->DestroyComponents();
    });
  }
}

void TApplication::SetTitle(const UnicodeString& t) { title_ = t; }

UnicodeString TApplication::ExeName() const {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return UnicodeString();
  return Utf8ToWide(p.string());
}

// An exception while showing the main form is reported and the loop still starts. If Terminate()
// was called before or during that, the loop body is never entered.
void TApplication::Run() {
  EnsureGuiApplication();
  EnsureMessagePump();
  running_ = true;
  if (main_form_ && !main_form_->Visible()) {
    try {
      main_form_->Show();
    } catch (...) {
      HandleException(this, std::current_exception());
    }
  }
  while (!terminated_) HandleMessage();
  running_ = false;
}

// HandleMessage() sleeps until an event arrives, so setting the flag alone could leave Run()
// waiting. The wake event and the dispatcher's wakeUp() both end that sleep. The lock is taken
// because Wake() expects it, so a caller must not already hold g_post_mutex.
void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance()) {
    std::lock_guard<std::mutex> lock(qx::gui::g_post_mutex);
    qx::gui::Wake();
    if (auto* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) d->wakeUp();
  }
}

void TApplication::ProcessMessages() {
  EnsureGuiApplication();
  EnsureMessagePump();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // processEvents() does not carry out deleteLater(), and this program turns its own loop instead
  // of calling exec(). Without this line such objects, for example the QTimer of a destroyed
  // TTimer, would pile up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DeliverPostedMessages();
}

void TApplication::HandleMessage() {
  EnsureGuiApplication();
  EnsureMessagePump();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (OnIdle) {
    bool done = true;
    // OnIdle runs once after each round of events, not continuously, because the call above sleeps
    // while nothing happens.
    Guarded(this, [&] { OnIdle(this, done); });
  }
}

void TApplication::HandleException(TObject* sender) { HandleException(sender, std::current_exception()); }

// Works on a stored exception, so it can also be used outside a catch block; a null pointer is
// ignored. EAbort ends silently, and exceptions of other kinds are wrapped in an Exception so that
// OnException sees one type. The wrapper lives only during the call, so a handler must not keep
// the pointer.
void TApplication::HandleException(TObject* sender, std::exception_ptr e) {
  if (!e) return;
  if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
  auto report = [&](Exception* ex) {
    try {
      if (OnException) OnException(sender, ex);
      else ShowException(ex);
    } catch (...) {
    }
  };
  try {
    std::rethrow_exception(e);
  } catch (EAbort&) {
  } catch (Exception& ex) {
    report(&ex);
  } catch (std::exception& ex) {
    Exception wrapped(Utf8ToWide(ex.what()));
    report(&wrapped);
  } catch (...) {
    Exception wrapped(W("Unknown exception"));
    report(&wrapped);
  }
}

void TApplication::ShowException(Exception* e) {
  if (!e) return;
  UnicodeString msg = e->Message();
  // A closing full stop is added when the last character sorts after it, as letters and digits do:
  // "Disk full" becomes "Disk full.", while a text ending in "." or "!" stays as it is.
  if (!msg.empty() && msg.back() > u'.') msg.push_back(u'.');
  UnicodeString title = title_;
  if (title.empty()) {
    UnicodeString exe = ExeName();
    // Without a title the program's file name is used: /opt/app/viewer gives "viewer".
    size_t slash = exe.find_last_of(u'/');
    title = slash == UnicodeString::npos ? exe : exe.substr(slash + 1);
  }
  HWND owner = Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()
                   ? Screen->ActiveForm()->Handle()
                   : nullptr;
  ::MessageBox(owner, msg, title, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  HWND owner = Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()
                   ? Screen->ActiveForm()->Handle()
                   : nullptr;
  return ::MessageBox(owner, text, caption, flags);
}

void TApplication::SetShowHint(bool v) {
  show_hint_ = v;
  if (!v) CancelHint();
}

// Stops real and virtual timers alike, since either kind may be running, and forgets the control.
// The next mouse message over that same control then counts as a new arrival and starts the pause
// again.
void TApplication::CancelHint() {
  if (hint_timers_->show) hint_timers_->show->stop();
  if (hint_timers_->hide) hint_timers_->hide->stop();
  qx::gui::StopVirtualTimers(hint_timers_.get());
  if (hint_shown_ && QCoreApplication::instance() && !Headless()) QToolTip::hideText();
  hint_shown_ = false;
  hint_control_ = nullptr;
}

// Called for a control that is going away. A timer still pending would otherwise use hint_control_
// after its end, and main_form_ would dangle in the same way.
void TApplication::ControlDestroyed(TControl* control) {
  if (hint_control_ == control) CancelHint();
  if (main_form_ == control) main_form_ = nullptr;
}

namespace {
TControl* HintControlOf(TControl* c) {
  while (c && !c->ShowHint()) c = c->Parent();
  return c;
}
// The part before the bar is the pop-up text: "Open|Opens a file" gives "Open". Without a bar the
// whole hint is used.
UnicodeString ShortHint(const UnicodeString& h) {
  size_t bar = h.find(u'|');
  return bar == UnicodeString::npos ? h : h.substr(0, bar);
}
}  // namespace

void TApplication::HintMouseMessage(TControl* control, TMessage&) {
  if (!show_hint_) return;
  TControl* hc = HintControlOf(control);
  if (hc && ShortHint(hc->Hint()).empty()) hc = nullptr;
  // Movement within the same control ends here, so it neither restarts the pause nor hides a hint
  // already on screen.
  if (hc == hint_control_) return;
  // Read before CancelHint() clears it. Moving from a control whose hint is showing to another one
  // uses the short pause, otherwise the full one.
  bool was_shown = hint_shown_;
  CancelHint();
  hint_control_ = hc;
  hint_ = hc ? hc->Hint() : UnicodeString();
  if (OnHint) Guarded(this, [&] { OnHint(this); });
  if (hc) StartHintTimer(was_shown ? hint_short_pause_ : hint_pause_, false);
}

void TApplication::StartHintTimer(int ms, bool hide) {
  if (!QCoreApplication::instance()) return;
  if (qx::gui::VirtualTimeActive()) {
    // The hint timers' address is the owner key, with number 0 for showing and 1 for hiding, so
    // CancelHint() can stop both with one call.
    qx::gui::StartVirtualTimer(hint_timers_.get(), hide ? 1 : 0, static_cast<unsigned>(std::max(ms, 0)), true,
                               [this, hide] { HintTimerExpired(hide); });
    return;
  }
  QTimer*& t = hide ? hint_timers_->hide : hint_timers_->show;
  if (!t) {
    t = new QTimer();
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [this, hide] { HintTimerExpired(hide); });
  }
  t->start(std::max(ms, 0));
}

void TApplication::HintTimerExpired(bool hide) {
  // The control is kept when its hint times out. HintMouseMessage() therefore sees no change while
  // the mouse stays there, and the hint does not pop up again until the mouse has been elsewhere.
  if (hide) {
    if (hint_shown_ && !Headless()) QToolTip::hideText();
    hint_shown_ = false;
    return;
  }
  TPoint p;
  GetCursorPos(&p);
  ActivateHint(p);
}

void TApplication::ActivateHint(TPoint screen) {
  TControl* hc = hint_control_;
  if (!hc) return;
  THintInfo info;
  info.HintControl = hc;
  info.HintPos = {screen.x, screen.y + 20};
  info.HintStr = ShortHint(hc->Hint());
  info.HideTimeout = hint_hide_pause_;
  // The control gets a pointer to info and can change the text, the place or the time. A result
  // other than 0 refuses the hint, and so does an emptied text.
  if (hc->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0) return;
  if (info.HintStr.empty()) return;
  // The text and the shown state are set even when there is no display, so the hint's course is
  // the same there apart from the tooltip.
  shown_hint_text_ = info.HintStr;
  hint_shown_ = true;
  if (!Headless()) QToolTip::showText(QPoint(info.HintPos.x, info.HintPos.y), QString::fromStdU16String(info.HintStr));
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, true);
}

// Blocks the calling thread until the main thread has delivered the entry, so the caller must not
// hold a lock the main thread needs. An exception from fn is carried back and thrown in the
// caller.
void TApplication::RunOnMainThread(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  struct Call {
    TEvent done{true, false};
    std::exception_ptr error;
  };
  // Shared by both threads: the waiter may wake and return while the main thread is still inside
  // SetEvent(), and the event must outlive that call.
  auto call = std::make_shared<Call>();
  Posted p;
  p.fn = [call, fn] {
    try {
      fn();
    } catch (...) {
      call->error = std::current_exception();
    }
    call->done.SetEvent();
  };
  Post(std::move(p));
  call->done.WaitFor();
  if (call->error) std::rethrow_exception(call->error);
}

// Always queues, even on the main thread, and does not wait. The caller has moved on by the time
// fn runs, so its exceptions go to Guarded() instead of back to the caller.
void TApplication::QueueOnMainThread(std::function<void()> fn) {
  Posted p;
  p.fn = [this, fn = std::move(fn)] { Guarded(this, fn); };
  Post(std::move(p));
}

void TApplication::Minimize() {
  if (main_form_) main_form_->SetWindowState(wsMinimized);
}
void TApplication::Restore() {
  if (main_form_) main_form_->SetWindowState(wsNormal);
}
void TApplication::BringToFront() {
  if (main_form_ && main_form_->Visible()) main_form_->Show();
}
HWND TApplication::Handle() { return main_form_ ? main_form_->Handle() : nullptr; }

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}
TScreen::~TScreen() = default;

int TScreen::Width() { return DesktopRect().Width(); }
int TScreen::Height() { return DesktopRect().Height(); }
int TScreen::PixelsPerInch() const { return ScreenPixelsPerInch(); }

TRect TScreen::DesktopRect() {
  TMonitor* m = Monitors(0);
  return m ? m->BoundsRect : TRect(0, 0, 1920, 1080);
}

TRect TScreen::WorkAreaRect() {
  TMonitor* m = Monitors(0);
  return m ? m->WorkareaRect : TRect(0, 0, 1920, 1040);
}

int TScreen::MonitorCount() {
  Monitors(0);
  return static_cast<int>(monitors_.size());
}

// The list is built on the first call, and later calls only index into it. Without a real display
// it holds one monitor of ScreenSize(), with a work area 40 pixels shorter. An index out of range
// gives nullptr.
TMonitor* TScreen::Monitors(int index) {
  if (monitors_.empty()) {
    bool real = QCoreApplication::instance() && !Headless() && !QGuiApplication::screens().isEmpty();
    if (real) {
      int i = 0;
      for (QScreen* s : QGuiApplication::screens()) {
        auto m = std::make_unique<TMonitor>();
        QRect g = s->geometry(), a = s->availableGeometry();
        m->MonitorNum = i++;
        m->BoundsRect = Bounds(g.x(), g.y(), g.width(), g.height());
        m->WorkareaRect = Bounds(a.x(), a.y(), a.width(), a.height());
        m->Primary = s == QGuiApplication::primaryScreen();
        m->PixelsPerInch = ScreenPixelsPerInch();
        monitors_.push_back(std::move(m));
      }
    } else {
      auto m = std::make_unique<TMonitor>();
      TSize s = ScreenSize();
      m->BoundsRect = TRect(0, 0, s.cx, s.cy);
      m->WorkareaRect = TRect(0, 0, s.cx, s.cy - 40);
      m->PixelsPerInch = ScreenPixelsPerInch();
      monitors_.push_back(std::move(m));
    }
  }
  if (index < 0 || index >= static_cast<int>(monitors_.size())) return nullptr;
  return monitors_[static_cast<size_t>(index)].get();
}

// Returns the monitor containing the point, otherwise the nearest by squared distance; on a tie
// the lower index wins.
TMonitor* TScreen::MonitorFromPoint(TPoint p) {
  int n = MonitorCount();
  TMonitor* best = Monitors(0);
  long long best_d = -1;
  for (int i = 0; i < n; ++i) {
    TMonitor* m = Monitors(i);
    if (m->BoundsRect.Contains(p)) return m;
    // Zero while the point lies within the monitor's width. Right is exclusive, hence the + 1:
    // with Right at 1920, x = 1920 is 1 away and x = 1925 is 6 away. The 64-bit type keeps the
    // squares from overflowing.
    long long dx = std::max({m->BoundsRect.Left - p.x, 0, p.x - m->BoundsRect.Right + 1});
    long long dy = std::max({m->BoundsRect.Top - p.y, 0, p.y - m->BoundsRect.Bottom + 1});
    long long d = dx * dx + dy * dy;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = m;
    }
  }
  return best;
}

TMonitor* TScreen::MonitorFromRect(const TRect& r) {
  return MonitorFromPoint({r.Left + r.Width() / 2, r.Top + r.Height() / 2});
}

TMonitor* TScreen::MonitorFromWindow(TWinControl* control) {
  if (!control) return Monitors(0);
  TPoint o = control->ClientOrigin();
  return MonitorFromRect(Bounds(o.x, o.y, control->Width(), control->Height()));
}

void TScreen::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  if (!QCoreApplication::instance()) return;
  // Every window shows the new cursor.
  for (TCustomForm* f : forms_) {
    std::function<void(TWinControl*)> sync = [&](TWinControl* w) {
      if (Window* win = WindowOf(w)) win->SyncCursor();
      for (int i = 0; i < w->ControlCount(); ++i)
        if (auto* cw = dynamic_cast<TWinControl*>(w->Controls(i))) sync(cw);
    };
    sync(f);
  }
}

HCURSOR TScreen::Cursors(int index) const {
  for (auto& [i, h] : cursors_)
    if (i == index) return h;
  return nullptr;
}

void TScreen::SetCursors(int index, HCURSOR cursor) {
  for (auto& [i, h] : cursors_)
    if (i == index) {
      h = cursor;
      return;
    }
  cursors_.emplace_back(index, cursor);
}

UnicodeString FontFamilyName(const UnicodeString& face) { return qx::gdi::PlainFamilyName(face); }

TStringList* TScreen::Fonts() {
  if (!fonts_) {
    fonts_ = std::make_unique<TStringList>();
    EnsureGuiApplication();
    const QStringList families = QFontDatabase::families();
    // One entry per family, by its plain name, as the system's own font
    // list gives it: a family from two foundries comes once, untagged.
    std::set<std::u16string> listed;
    for (const QString& f : families) {
      // Names starting with @ are the variants of a font for vertical writing, not families of
      // their own.
      if (f.startsWith('@')) continue;
      const std::u16string name = qx::gdi::PlainFamilyName(f.toStdU16String());
      if (listed.insert(QString::fromStdU16String(name).toLower().toStdU16String()).second) fonts_->Add(name);
    }
    // The faces the programs name are drawn by their installed metric
    // twins, so they are listed as installed too.
    static const char* const kServed[][2] = {{"Arial", "Liberation Sans"},
                                             {"Times New Roman", "Liberation Serif"},
                                             {"Courier New", "Liberation Mono"}};
    // Adds a name such as Arial only if its twin is installed and the name itself is not, so it
    // cannot appear twice.
    for (const auto& served : kServed)
      if (listed.count(QString::fromLatin1(served[1]).toLower().toStdU16String()) &&
          !listed.count(QString::fromLatin1(served[0]).toLower().toStdU16String()))
        fonts_->Add(QString::fromLatin1(served[0]).toStdU16String());
    fonts_->SetSorted(true);
  }
  return fonts_.get();
}

TWinControl* TScreen::ActiveControl() const { return active_form_ ? active_form_->ActiveControl() : nullptr; }

void TScreen::AddForm(TCustomForm* f) { forms_.push_back(f); }

void TScreen::RemoveForm(TCustomForm* f) {
  // The form leaves the list before a successor is looked for, so it cannot be chosen again.
  forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
  if (active_form_ == f) {
    // Cleared first so that SetActiveForm() finds no old form and sends no WM_ACTIVATE to the one
    // being removed.
    active_form_ = nullptr;
    for (TCustomForm* other : forms_)
      if (other->Visible() && !other->Parent()) {
        SetActiveForm(other);
        // SetActiveForm() reorders forms_, which invalidates this loop's iterators, so the loop
        // must end right after it.
        break;
      }
  }
}

// With A active, SetActiveForm(B) tells A it is inactive, passing B's handle, moves B to the front
// of forms_, and then tells B it is active, passing A's handle. That order of forms_ is what later
// picks a successor.
void TScreen::SetActiveForm(TCustomForm* f) {
  if (f == active_form_) return;
  TCustomForm* old = active_form_;
  // While the old form handles its deactivation there is no active form, so its handlers do not
  // see themselves as active.
  active_form_ = nullptr;
  auto handle_of = [](TCustomForm* x) {
    return x && x->HandleAllocated() ? reinterpret_cast<LPARAM>(x->Handle()) : 0;
  };
  // Windows' activation messages: the old window first, then the new one.
  if (old) old->Perform(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), handle_of(f));
  if (!f) {
    // The most recently active visible form takes over.
    for (TCustomForm* other : forms_)
      if (other != old && other->Visible() && !other->Parent()) {
        f = other;
        break;
      }
  }
  active_form_ = f;
  if (f) {
    // Most recently active first.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    forms_.insert(forms_.begin(), f);
    // A window the system has just activated is not activated again: two
    // forms answering each other's activation would keep the event loop
    // busy for ever (a modal dialog shown a second time did).
    if (f->HandleAllocated() && f->Widget() && f->Visible() && !f->Parent() && !f->Widget()->isActiveWindow()) {
      QWidget* w = f->Widget();
      w->activateWindow();
      // A window hidden and shown again at once (a modal dialog opened
      // right after it closed) may keep the window system's focus all
      // along: Qt then never hears of its activation, and its widgets get
      // no focus. It is active already; the widgets are told so here.
      if (w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle() &&
          QApplication::activeWindow() != w)
        QApplication::setActiveWindow(w);
    }
    f->Perform(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), handle_of(old));
  }
  if (OnActiveFormChange) Guarded(this, [&] { OnActiveFormChange(this); });
}

// ---------------------------------------------------------------------------
// TTimer

struct TTimer::Impl {
  QTimer* timer = nullptr;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), d_(std::make_unique<Impl>()) { UpdateTimer(); }

TTimer::~TTimer() {
  qx::gui::StopVirtualTimers(this);
  if (d_->timer) {
    // Stopped at once, because the tick's lambda holds this object's address. The deletion is
    // deferred since a TTimer may be destroyed by its own OnTimer, while the QTimer is still
    // emitting its signal.
    d_->timer->stop();
    d_->timer->deleteLater();
  }
}

void TTimer::Published(TPublisher<TTimer>& p) {
  p.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(1);
  p.Integer("Interval", [](const TTimer* t) { return static_cast<std::int64_t>(t->Interval()); },
            [](TTimer* t, std::int64_t v) { t->SetInterval(static_cast<UINT>(v)); })
      .Default(1000);
  p.Event("OnTimer", &TTimer::OnTimer);
}

void TTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(UINT ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent e) {
  OnTimer = std::move(e);
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  // While csLoading is set the timer stays stopped whatever the properties say, so the decision is
  // made again after loading.
  UpdateTimer();
}

// The one place that starts or stops ticking; each change that matters calls it. Starting an
// already running timer begins its interval anew. An interval of 0 means stopped, even when
// enabled.
void TTimer::UpdateTimer() {
  bool run = enabled_ && interval_ > 0 && !ComponentState().Contains(csLoading) &&
             !ComponentState().Contains(csDestroying);
  if (!run) {
    if (d_->timer) d_->timer->stop();
    qx::gui::StopVirtualTimers(this);
    return;
  }
  EnsureGuiApplication();
  if (qx::gui::VirtualTimeActive()) {
    // Only one kind of timer may run at a time, otherwise a switch to or from virtual time would
    // give double ticks.
    if (d_->timer) d_->timer->stop();
    qx::gui::StartVirtualTimer(this, 0, interval_, false, [this] { Guarded(this, [this] { Timer(); }); });
    return;
  }
  qx::gui::StopVirtualTimers(this);
  if (!d_->timer) {
    d_->timer = new QTimer();
    QObject::connect(d_->timer, &QTimer::timeout, [this] { Guarded(this, [this] { Timer(); }); });
  }
  d_->timer->start(static_cast<int>(interval_));
}

void TTimer::Timer() {
  // The handler is read at each tick, so assigning OnTimer directly also takes effect. Without a
  // handler the timer runs on and its ticks do nothing.
  if (OnTimer) OnTimer(this);
}
