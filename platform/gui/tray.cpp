// Tray icons over Qt's system tray icon.
#include "platform/gui/tray.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <map>
#include <mutex>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/graphics.h"
#include "platform/gui/bitmap.h"

namespace {

// Guards g_icons, g_next_icon and g_records, which may be reached from several threads. It is not
// recursive, so nothing that locks it may be called while it is held.
std::mutex g_mutex;
// Pictures by handle value. They are kept as QImage because a QPixmap belongs to the GUI thread,
// while icons may be created on another one.
std::map<std::uintptr_t, QImage> g_icons;
std::uintptr_t g_next_icon = 0x20000;

struct Record {
  HWND wnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  UnicodeString tip;
  HICON icon = nullptr;
};
// What the program asked for, whether or not a tray shows it. There is at most one record per
// window and identifier.
std::vector<Record> g_records;

// Main thread only: the Qt icons of the records.
std::map<std::pair<HWND, UINT>, QSystemTrayIcon*>& QtIcons() {
  static std::map<std::pair<HWND, UINT>, QSystemTrayIcon*> m;
  return m;
}

// The caller must hold g_mutex and keep holding it while it uses the iterator.
std::vector<Record>::iterator Find(HWND wnd, UINT id) {
  for (auto it = g_records.begin(); it != g_records.end(); ++it)
    if (it->wnd == wnd && it->id == id) return it;
  return g_records.end();
}

// Takes g_mutex itself. A handle that is unknown or already destroyed gives an empty icon.
QIcon IconOf(HICON h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_icons.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_icons.end()) return QIcon();
  return QIcon(QPixmap::fromImage(it->second));
}

// Runs fn at once on the main thread, otherwise queues it there. Without an Application a call
// from another thread does nothing.
void RunOnMain(std::function<void()> fn) {
  if (qx::gui::IsMainThread()) fn();
  else if (Application) Application->QueueOnMainThread(std::move(fn));
}

void Post(HWND wnd, UINT cb, UINT id, UINT msg) { PostMessage(wnd, cb, id, static_cast<LPARAM>(msg)); }

// Brings the Qt icon in line with the record (or removes it).
void Apply(HWND wnd, UINT id) {
  // Works from a copy of the record, so that no Qt call runs under the lock. The record is read
  // now, not when the change was requested, so queued calls all lead to the latest state: an add
  // and a delete made before the main thread gets here leave no icon.
  Record rec;
  bool exists;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Find(wnd, id);
    exists = it != g_records.end();
    if (exists) rec = *it;
  }
  auto& icons = QtIcons();
  auto key = std::make_pair(wnd, id);
  auto it = icons.find(key);
  if (!exists) {
    if (it != icons.end()) {
      it->second->hide();
      // Deferred to the event loop, so the object is not freed while one of its own signals may
      // still be running.
      it->second->deleteLater();
      icons.erase(it);
    }
    return;
  }
  // Tested only after the removal branch, so an icon can be taken down even when the tray has
  // gone.
  if (!qx::gui::TrayAvailable()) return;
  QSystemTrayIcon* t = it != icons.end() ? it->second : nullptr;
  if (!t) {
    t = new QSystemTrayIcon();
    icons[key] = t;
    // Captures only the key and looks the record up at each click. A callback changed by
    // NIM_MODIFY therefore works without reconnecting, and a click on a deleted record is ignored.
    QObject::connect(t, &QSystemTrayIcon::activated, t, [wnd, id](QSystemTrayIcon::ActivationReason reason) {
      UINT cb = 0;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto r = Find(wnd, id);
        if (r == g_records.end()) return;
        cb = r->callback;
      }
      if (!cb) return;
      QPoint p = QCursor::pos();
      SetCursorPos(p.x(), p.y());
      switch (reason) {
        case QSystemTrayIcon::Trigger:
          Post(wnd, cb, id, WM_LBUTTONDOWN);
          Post(wnd, cb, id, WM_LBUTTONUP);
          break;
        case QSystemTrayIcon::Context:
          Post(wnd, cb, id, WM_RBUTTONDOWN);
          Post(wnd, cb, id, WM_RBUTTONUP);
          break;
        case QSystemTrayIcon::DoubleClick: Post(wnd, cb, id, WM_LBUTTONDBLCLK); break;
        case QSystemTrayIcon::MiddleClick: Post(wnd, cb, id, WM_MBUTTONUP); break;
        default: break;
      }
    });
  }
  t->setIcon(IconOf(rec.icon));
  t->setToolTip(QString::fromStdU16String(rec.tip));
  t->show();
}

UnicodeString TipOf(const NOTIFYICONDATA& d) {
  UnicodeString t;
  // Stops at the first zero or after 128 characters, so a completely filled array needs no
  // terminator.
  for (size_t i = 0; i < 128 && d.szTip[i]; ++i) t.push_back(d.szTip[i]);
  return t;
}

}  // namespace

HICON CreateIconFromGraphic(TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return nullptr;
  QImage img;
  graphic->ToImage(img);
  if (img.isNull()) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::uintptr_t h = g_next_icon;
  g_next_icon += 4;
  g_icons[h] = img;
  return reinterpret_cast<HICON>(h);
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Records keep the handle; the next Apply for such a record finds no picture and sets an empty
  // icon.
  return g_icons.erase(reinterpret_cast<std::uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
  if (!data || !data->hWnd) return FALSE;
  HWND wnd = data->hWnd;
  UINT id = data->uID;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Find(wnd, id);
    switch (message) {
      case NIM_ADD: {
        if (it != g_records.end()) return FALSE;
        Record r;
        r.wnd = wnd;
        r.id = id;
        if (data->uFlags & NIF_MESSAGE) r.callback = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) r.icon = data->hIcon;
        if (data->uFlags & NIF_TIP) r.tip = TipOf(*data);
        g_records.push_back(r);
        break;
      }
      case NIM_MODIFY:
        if (it == g_records.end()) return FALSE;
        // Only the fields named in uFlags change. With NIF_TIP alone the callback and the icon
        // stay as they were.
        if (data->uFlags & NIF_MESSAGE) it->callback = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
        if (data->uFlags & NIF_TIP) it->tip = TipOf(*data);
        break;
      case NIM_DELETE:
        if (it == g_records.end()) return FALSE;
        g_records.erase(it);
        break;
      default: return FALSE;
    }
  }
  // Must stay outside the locked block: on the main thread Apply runs at once and locks g_mutex
  // again.
  RunOnMain([wnd, id] { Apply(wnd, id); });
  return TRUE;
}

namespace qx::gui {

bool TrayAvailable() {
  if (!QCoreApplication::instance() || !IsMainThread()) return false;
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace qx::gui

namespace qx::gui::testing {

std::vector<TrayIconState> TrayIcons() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<TrayIconState> out;
  for (const Record& r : g_records) out.push_back({r.wnd, r.id, r.callback, r.tip, r.icon});
  return out;
}

// Posts exactly the one message given, while a real left click posts a button-down and a
// button-up. An icon without a callback message also gives false.
bool SimulateTrayMouse(HWND wnd, UINT id, UINT mouse_message) {
  UINT cb = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Find(wnd, id);
    if (it == g_records.end()) return false;
    cb = it->callback;
  }
  if (!cb) return false;
  return PostMessage(wnd, cb, id, static_cast<LPARAM>(mouse_message)) != 0;
}

}  // namespace qx::gui::testing
