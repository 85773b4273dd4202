// The Qt side of windowed controls: the state they share (capture, focus,
// the keys held down, the characters of the key being handled), the widget
// of each window and the event bridge of a Qt control of a control's own,
// the registry of window handles, and making and taking apart the widgets.
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/virtual_timers.h"
#include "platform/gui/widget_host_private.h"
#include "platform/rtl/threads.h"

namespace qx::gui {

TControl* g_capture_control = nullptr;
TControl* g_mouse_control = nullptr;

namespace host {

HWND g_capture = nullptr;
HWND g_focus = nullptr;
bool g_setting_focus = false;
bool g_forwarding = false;
QObject* g_bridge_receiver = nullptr;
TPoint g_cursor_pos;
bool g_key_down[256] = {};
PendingChars g_pending;
QWidget* g_cursor_widget = nullptr;
std::mutex g_handles_mutex;
std::unordered_map<std::uintptr_t, TWinControl*> g_handles;

}  // namespace host

using namespace host;

namespace {

// ---- handles
std::uintptr_t g_next_handle = 0x10000;

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// ---- the widget of a plain window: shows the surface, passes events on.
class HostWidget : public QWidget {
 public:
  HostWidget(Window* w, QWidget* parent) : QWidget(parent), win_(w) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
  }
  void Detach() { win_ = nullptr; }

 protected:
  bool event(QEvent* e) override {
    if (win_ && e->type() != QEvent::Paint && TranslateEvent(win_, e)) return true;
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent* e) override {
    if (!win_) return;
    HWND h = win_->handle;
    win_->PaintNow();
    if (!ControlOfHandle(h) || !win_) return;
    QImage* img = win_->Surface();
    QPainter p(this);
    if (img) p.drawImage(e->rect(), *img, e->rect());
    else p.fillRect(e->rect(), Qt::white);
  }

 private:
  Window* win_;
};

// ---- the event bridge of a Qt control of a control's own
class Bridge : public QObject {
 public:
  explicit Bridge(Window* w) : win_(w) {}
  void Detach() { win_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!win_) return false;
    QObject* saved = g_bridge_receiver;
    g_bridge_receiver = watched;
    const bool eaten = TranslateEvent(win_, e);
    g_bridge_receiver = saved;
    return eaten;
  }

 private:
  Window* win_;
};

}  // namespace

QWidget* CursorWidget() { return g_cursor_widget; }

// ---------------------------------------------------------------------------
// Registry

HWND RegisterWindow(TWinControl* c) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  std::uintptr_t id = g_next_handle;
  g_next_handle += 4;
  g_handles[id] = c;
  return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND h) {
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    g_handles.erase(Key(h));
  }
  if (g_capture == h) g_capture = nullptr;
  if (g_focus == h) g_focus = nullptr;
}

TWinControl* ControlOfHandle(HWND h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  auto it = g_handles.find(Key(h));
  return it == g_handles.end() ? nullptr : it->second;
}

TWinControl* ControlOfWidget(QWidget* w) {
  for (QWidget* x = w; x; x = x->parentWidget()) {
    QVariant v = x->property("qx_hwnd");
    if (v.isValid()) return ControlOfHandle(reinterpret_cast<HWND>(v.value<qulonglong>()));
  }
  return nullptr;
}

Window* WindowOf(TWinControl* c) { return c ? c->WindowData() : nullptr; }

namespace {
// Static initialisation runs on the program's main thread.
const std::thread::id g_main_thread_id = std::this_thread::get_id();
}  // namespace

bool IsMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == g_main_thread_id;
}

void Guarded(TObject* sender, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    try {
      Application->HandleException(sender, std::current_exception());
    } catch (...) {
    }
  }
}

namespace {
thread_local ControlWatch* g_watches = nullptr;
}  // namespace

ControlWatch::ControlWatch(TControl* c) : control_(c), next_(g_watches) { g_watches = this; }

ControlWatch::~ControlWatch() {
  for (ControlWatch** p = &g_watches; *p; p = &(*p)->next_)
    if (*p == this) {
      *p = next_;
      break;
    }
}

void ControlDestroyed(TControl* c) {
  for (ControlWatch* w = g_watches; w; w = w->next_)
    if (w->control_ == c) w->control_ = nullptr;
  if (g_capture_control == c) g_capture_control = nullptr;
  if (g_mouse_control == c) g_mouse_control = nullptr;
  DragControlDestroyed(c);
  if (Application) Application->ControlDestroyed(c);
}

bool TakePendingChar(HWND wnd, UINT min, UINT max, bool remove, TMsg* out) {
  if (g_pending.chars.empty()) return false;
  if (wnd && wnd != g_pending.wnd) return false;
  if (!(min == 0 && max == 0) && (g_pending.msg < min || g_pending.msg > max)) return false;
  if (out) {
    out->hwnd = g_pending.wnd;
    out->message = g_pending.msg;
    out->wParam = g_pending.chars.front();
    out->lParam = g_pending.key_data;
    out->time = GetTickCount();
    out->pt = g_cursor_pos;
  }
  if (remove) g_pending.chars.erase(g_pending.chars.begin());
  return true;
}

void SetKeyDown(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_key_down[vk] = down;
}

void SetKeyStateFromShift(TShiftState s) {
  g_key_down[VK_SHIFT] = s.Contains(ssShift);
  g_key_down[VK_CONTROL] = s.Contains(ssCtrl);
  g_key_down[VK_MENU] = s.Contains(ssAlt);
  g_key_down[VK_LBUTTON] = s.Contains(ssLeft);
  g_key_down[VK_RBUTTON] = s.Contains(ssRight);
  g_key_down[VK_MBUTTON] = s.Contains(ssMiddle);
}

// ---------------------------------------------------------------------------
// Widgets

void CreateWidgetFor(Window* w, QWidget* parent_widget) {
  QWidget* own = w->control->CreateWidget(parent_widget);
  if (own) {
    w->native = true;
    w->widget = own;
    if (own->parentWidget() != parent_widget) own->setParent(parent_widget);
    auto* b = new Bridge(w);
    b->setParent(own);
    own->installEventFilter(b);
    own->setMouseTracking(true);
    w->filter = b;
    if (own->testAttribute(Qt::WA_SetCursor)) w->own_cursor = std::make_unique<QCursor>(own->cursor());
  } else {
    w->native = false;
    w->widget = new HostWidget(w, parent_widget);
  }
  w->widget->setProperty("qx_hwnd", QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(w->handle)));
  w->widget->setEnabled(w->control->Enabled());
  if (w->top_level) {
    Qt::WindowFlags f = Qt::Window;
    if (auto* form = dynamic_cast<TCustomForm*>(w->control)) {
      // The title bar offers what the border style and border icons give
      // a Windows title bar: buttons only with the system menu, minimise
      // only on a single or sizeable border, maximise only on a sizeable
      // one. A title bar without buttons asks the window manager for
      // moving only (Qt's customised title without button hints).
      const TFormBorderStyle b = form->BorderStyle();
      if (b == bsNone) {
        f |= Qt::FramelessWindowHint;
      } else {
        f = b == bsDialog ? Qt::Dialog : (b == bsToolWindow || b == bsSizeToolWin) ? Qt::Tool : Qt::Window;
        f |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        const TBorderIcons bi = form->BorderIcons();
        if (bi.Contains(biSystemMenu)) {
          f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
          if (bi.Contains(biMinimize) && (b == bsSingle || b == bsSizeable)) f |= Qt::WindowMinimizeButtonHint;
          if (bi.Contains(biMaximize) && b == bsSizeable) f |= Qt::WindowMaximizeButtonHint;
        }
      }
      if (form->FormStyle() == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    } else if (w->params.ExStyle & WS_EX_TOOLWINDOW) {
      // A pop-up on the desktop (a drop-down list or calendar): no frame,
      // no task-bar entry, shown without taking the activation.
      f = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
      w->widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    if (!dynamic_cast<TCustomForm*>(w->control) && (w->params.ExStyle & WS_EX_TOPMOST))
      f |= Qt::WindowStaysOnTopHint;
    w->widget->setWindowFlags(f);
    w->widget->setWindowTitle(QString::fromStdU16String(w->control->GetText()));
    w->widget->setFocusPolicy(Qt::StrongFocus);
  }
  w->invalid.clear();
  w->nc_invalid = true;
  w->SyncCursor();
  w->SyncFontAndColors();
}

void InstallBridge(Window* w, QWidget* inner) {
  if (!w || !w->filter || !inner) return;
  inner->installEventFilter(w->filter);
  inner->setMouseTracking(true);
}

void DestroyWidgetOf(Window* w) {
  StopVirtualTimers(w);
  for (auto& [id, t] : w->timers) {
    t->stop();
    t->deleteLater();
  }
  w->timers.clear();
  if (!w->widget) return;
  QWidget* widget = w->widget;
  w->widget = nullptr;
  if (auto* h = dynamic_cast<HostWidget*>(widget)) h->Detach();
  if (auto* b = dynamic_cast<Bridge*>(w->filter)) b->Detach();
  w->filter = nullptr;
  widget->hide();
  widget->setProperty("qx_hwnd", QVariant());
  // Not deleted at once: the widget may be inside one of its own events.
  if (widget->parentWidget()) widget->setParent(nullptr);
  widget->deleteLater();
  w->DropPainter();
  w->surface.reset();
}

}  // namespace qx::gui
