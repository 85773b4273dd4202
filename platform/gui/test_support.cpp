// Driving the GUI without a person: message box answers, modal drivers,
// simulated input, bounded waits and pictures of windows.
#include "platform/gui/test_support.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/gui_app.h"

namespace qx::gui {

namespace {
std::mutex g_mutex;
std::deque<int> g_answers;
std::function<int(const testing::MessageBoxRequest&)> g_handler;
std::vector<testing::MessageBoxRecord> g_log;
struct Driver {
  std::function<void(TCustomForm*)> fn;
  TModalResult fallback;
};
std::deque<Driver> g_drivers;
int g_modal_timeout = 0;
int g_beeps = 0;
Qt::MouseButtons g_sim_buttons;
}  // namespace

int AnswerFromTest(const testing::MessageBoxRequest& r, bool& answered) {
  std::function<int(const testing::MessageBoxRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_answers.empty()) {
      int id = g_answers.front();
      g_answers.pop_front();
      answered = true;
      return id;
    }
    handler = g_handler;
  }
  if (handler) {
    answered = true;
    return handler(r);
  }
  answered = false;
  return 0;
}

void RecordMessageBox(const testing::MessageBoxRequest& r, int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.push_back({r, answer});
}

void CountBeep() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_beeps;
}

bool TakeModalDriver(std::function<void(TCustomForm*)>& driver, TModalResult& fallback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_drivers.empty()) return false;
  driver = std::move(g_drivers.front().fn);
  fallback = g_drivers.front().fallback;
  g_drivers.pop_front();
  return true;
}

int ModalTimeout() { return g_modal_timeout; }

}  // namespace qx::gui

namespace qx::gui::testing {

void AnswerNextMessageBox(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(id);
}

void SetMessageBoxHandler(std::function<int(const MessageBoxRequest&)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

const std::vector<MessageBoxRecord>& MessageBoxLog() { return g_log; }

void ClearMessageBoxLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
}

void ClearMessageBoxAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.clear();
}

void DriveNextModal(std::function<void(TCustomForm* form)> driver, TModalResult fallback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_drivers.push_back({std::move(driver), fallback});
}

void ClearModalDrivers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_drivers.clear();
}

void SetModalTimeout(int ms) { g_modal_timeout = ms; }

bool ProcessMessagesUntil(const std::function<bool()>& cond, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    Application->ProcessMessages();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms)) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ProcessMessagesFor(int ms) {
  ProcessMessagesUntil([] { return false; }, ms);
}

namespace {

// The window a screen point falls in: the one holding the capture, else
// the deepest shown window under the point, else the control's own.
TWinControl* TargetAt(TControl* control, TPoint screen) {
  if (HWND cap = GetCapture()) return FindControl(cap);
  TWinControl* own = control->WindowOwner();
  TWinControl* w = FindVCLWindow(screen);
  if (w) return w;
  return own;
}

QPoint LocalOf(TWinControl* w, TPoint screen) {
  TPoint c = w->ScreenToClient(screen);
  TPoint o = WindowOf(w)->ClientOffset();
  return QPoint(c.x + o.x, c.y + o.y);
}

Qt::MouseButton ButtonOf(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return Qt::LeftButton;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return Qt::RightButton;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return Qt::MiddleButton;
    default: return Qt::NoButton;
  }
}

}  // namespace

void SimulateMouse(TControl* control, UINT msg, TPoint client, TShiftState shift) {
  if (!control) return;
  TWinControl* owner = control->WindowOwner();
  if (owner) owner->HandleNeeded();
  TPoint screen = control->ClientToScreen(client);
  TWinControl* target = TargetAt(control, screen);
  if (!target || !target->Widget()) return;
  QWidget* widget = target->Widget();
  QPoint local = LocalOf(target, screen);
  // In a list, tree or memo a real press lands on the scrolled area inside
  // the frame, not on the frame itself.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    QWidget* inner = area->viewport();
    if (inner && inner->geometry().contains(local)) {
      local = inner->mapFrom(widget, local);
      widget = inner;
    }
  }
  QPointF global(screen.x, screen.y);
  Qt::MouseButton button = ButtonOf(msg);
  QEvent::Type type = QEvent::MouseMove;
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      type = QEvent::MouseButtonPress;
      g_sim_buttons |= button;
      break;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      type = QEvent::MouseButtonDblClick;
      g_sim_buttons |= button;
      break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      type = QEvent::MouseButtonRelease;
      g_sim_buttons &= ~Qt::MouseButtons(button);
      break;
    default:
      button = Qt::NoButton;
      break;
  }
  auto mods = static_cast<Qt::KeyboardModifiers>(ModifiersFromShift(shift));
  QMouseEvent e(type, QPointF(local), global, button, g_sim_buttons, mods);
  QCoreApplication::sendEvent(widget, &e);
}

void SimulateMouseWheel(TControl* control, TPoint client, int delta, TShiftState shift) {
  if (!control) return;
  TWinControl* owner = control->WindowOwner();
  if (owner) owner->HandleNeeded();
  TPoint screen = control->ClientToScreen(client);
  TWinControl* target = FindVCLWindow(screen);
  if (!target) target = owner;
  if (!target || !target->Widget()) return;
  QPoint local = LocalOf(target, screen);
  auto mods = static_cast<Qt::KeyboardModifiers>(ModifiersFromShift(shift));
  QWheelEvent e(QPointF(local), QPointF(screen.x, screen.y), QPoint(), QPoint(0, delta), g_sim_buttons, mods,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target->Widget(), &e);
}

void SimulateClick(TControl* control, TPoint client, TMouseButton button) {
  UINT down = button == mbLeft ? WM_LBUTTONDOWN : button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  SimulateMouse(control, WM_MOUSEMOVE, client);
  SimulateMouse(control, down, client);
  SimulateMouse(control, down + 1, client);
}

namespace {

TWinControl* KeyTarget(TWinControl* to) {
  if (to) return to;
  if (HWND f = GetFocus()) return FindControl(f);
  if (Screen && Screen->ActiveForm()) return Screen->ActiveForm();
  return nullptr;
}

QString TextOfVk(WORD vk, TShiftState shift) {
  if (vk >= 'A' && vk <= 'Z') {
    if (shift.Contains(ssCtrl)) return QString(QChar(static_cast<char16_t>(vk - 'A' + 1)));
    return QString(QChar(shift.Contains(ssShift) ? vk : vk + 32));
  }
  if (shift.Contains(ssCtrl)) return QString();
  if (vk >= '0' && vk <= '9') return QString(QChar(vk));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return QString(QChar('0' + (vk - VK_NUMPAD0)));
  switch (vk) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(0x1B));
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QString(QChar(0x08));
    case VK_OEM_PERIOD: case VK_DECIMAL: return QStringLiteral(".");
    case VK_OEM_COMMA: return QStringLiteral(",");
    case VK_OEM_MINUS: case VK_SUBTRACT: return QStringLiteral("-");
    case VK_OEM_PLUS: return QStringLiteral("=");
    case VK_ADD: return QStringLiteral("+");
    case VK_MULTIPLY: return QStringLiteral("*");
    case VK_DIVIDE: case VK_OEM_2: return QStringLiteral("/");
    default: return QString();
  }
}

void SendKey(QEvent::Type type, WORD vk, TShiftState shift, TWinControl* to, const QString& text) {
  TWinControl* t = KeyTarget(to);
  if (!t) return;
  t->HandleNeeded();
  if (!t->Widget()) return;
  auto mods = static_cast<Qt::KeyboardModifiers>(ModifiersFromShift(shift));
  if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) mods |= Qt::KeypadModifier;
  int key = VkToQtKey(vk);
  if (vk == VK_TAB && shift.Contains(ssShift)) key = Qt::Key_Backtab;
  QKeyEvent e(type, key, mods, text);
  QCoreApplication::sendEvent(t->Widget(), &e);
}

}  // namespace

void SimulateKeyDown(WORD vk, TShiftState shift, TWinControl* to) {
  SendKey(QEvent::KeyPress, vk, shift, to, TextOfVk(vk, shift));
}

void SimulateKeyUp(WORD vk, TShiftState shift, TWinControl* to) {
  SendKey(QEvent::KeyRelease, vk, shift, to, TextOfVk(vk, shift));
}

void SimulateKey(WORD vk, TShiftState shift, TWinControl* to) {
  // The target is chosen once: the key-up goes where the key-down went,
  // as Windows sends it to the window that has the focus then.
  TWinControl* t = KeyTarget(to);
  HWND h = t ? t->Handle() : nullptr;
  SimulateKeyDown(vk, shift, t);
  if (!h) return;
  TWinControl* up = KeyTarget(to);  // the focus may have moved
  if (!up) return;
  SimulateKeyUp(vk, shift, up);
}

void SimulateText(const UnicodeString& text, TWinControl* to) {
  for (char16_t ch : text) {
    TWinControl* t = KeyTarget(to);
    if (!t) return;
    t->HandleNeeded();
    if (!t->Widget()) return;
    int key = Qt::Key_unknown;
    if (ch >= u'a' && ch <= u'z') key = Qt::Key_A + (ch - u'a');
    else if (ch >= u'A' && ch <= u'Z') key = Qt::Key_A + (ch - u'A');
    else if (ch >= u'0' && ch <= u'9') key = Qt::Key_0 + (ch - u'0');
    else if (ch == u' ') key = Qt::Key_Space;
    Qt::KeyboardModifiers mods = (ch >= u'A' && ch <= u'Z') ? Qt::ShiftModifier : Qt::NoModifier;
    QString s(QChar(static_cast<ushort>(ch)));
    QKeyEvent down(QEvent::KeyPress, key, mods, s);
    QCoreApplication::sendEvent(t->Widget(), &down);
    TWinControl* u = KeyTarget(to);
    if (!u || !u->Widget()) return;
    QKeyEvent up(QEvent::KeyRelease, key, mods, s);
    QCoreApplication::sendEvent(u->Widget(), &up);
  }
}

namespace {

QColor Q(TColor c) {
  TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// The window's picture with its children; top-level forms get the frame
// and caption the window manager would draw.
QImage Render(TControl* control) {
  EnsureGuiApplication();
  auto* w = dynamic_cast<TWinControl*>(control);
  TWinControl* owner = w ? w : control->Parent();
  if (!owner) return QImage();
  owner->HandleNeeded();
  Application->ProcessMessages();
  QWidget* widget = owner->Widget();
  if (!widget) return QImage();
  QImage client = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (!w) {
    TPoint o = WindowOf(owner)->ClientOffset();
    return client.copy(o.x + control->Left(), o.y + control->Top(), control->Width(), control->Height());
  }
  auto* form = dynamic_cast<TCustomForm*>(w);
  if (!form || form->Parent() || form->BorderStyle() == bsNone) return client;
  TRect in = form->NonClientInsets();
  QImage img(form->Width(), form->Height(), QImage::Format_RGB32);
  img.fill(Q(clBtnFace));
  QPainter p(&img);
  p.setPen(Q(clBtnShadow));
  p.drawRect(0, 0, img.width() - 1, img.height() - 1);
  int f = in.Left;
  QRect cap(f, f, img.width() - 2 * f, in.Top - f - form->MenuBarHeight());
  p.fillRect(cap, Q(clActiveCaption));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(9, cap.height() / 2));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Q(clCaptionText));
  p.drawText(cap.adjusted(6, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft,
             QString::fromStdU16String(form->GetText()));
  if (form->BorderIcons().Contains(biSystemMenu)) {
    // The close box.
    int s = cap.height() - 6;
    QRect x(cap.right() - s - 3, cap.top() + 3, s, s);
    p.fillRect(x, Q(clBtnFace));
    p.setPen(Q(clBtnText));
    p.drawLine(x.left() + 3, x.top() + 3, x.right() - 3, x.bottom() - 3);
    p.drawLine(x.left() + 3, x.bottom() - 3, x.right() - 3, x.top() + 3);
  }
  p.drawImage(in.Left, in.Top - form->MenuBarHeight(), client);
  return img;
}

}  // namespace

bool SaveControlToPng(TControl* control, const UnicodeString& file_name) {
  QImage img = Render(control);
  if (img.isNull()) return false;
  return img.save(QString::fromStdU16String(file_name), "PNG");
}

bool SaveControlToPng(TControl* control, const AnsiString& file_name) {
  return SaveControlToPng(control, AnsiToWide(file_name));
}

TColor Snapshot::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return clNone;
  std::uint32_t v = Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

Snapshot Grab(TControl* control) {
  Snapshot s;
  auto* form = dynamic_cast<TCustomForm*>(control);
  QImage img;
  if (form && !form->Parent()) {
    form->HandleNeeded();
    Application->ProcessMessages();
    img = form->Widget() ? form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    // The client area only (a menu bar lies above it).
    if (!img.isNull() && form->MenuBarHeight() > 0)
      img = img.copy(0, form->MenuBarHeight(), img.width(), img.height() - form->MenuBarHeight());
  } else {
    img = Render(control);
  }
  if (img.isNull()) return s;
  s.Width = img.width();
  s.Height = img.height();
  s.Pixels.resize(static_cast<size_t>(s.Width) * static_cast<size_t>(s.Height));
  for (int y = 0; y < s.Height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    std::copy(row, row + s.Width, s.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * s.Width);
  }
  return s;
}

void ResetTerminated() { Application->ResetTerminatedForTests(); }

int BeepCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_beeps;
}

}  // namespace qx::gui::testing
