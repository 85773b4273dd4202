// Event translation: Qt's mouse, wheel, key, focus, close, geometry and
// activation events become the messages a control's WindowProc gets; what
// reaches the default handling goes on to the Qt control of a native window.
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/message_filters.h"
#include "platform/gui/widget_host_private.h"
#include "platform/rtl/threads.h"

namespace qx::gui {

namespace host {

bool PassOnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!Application || (!Application->OnMessage && !AnyApplicationMessageFilter())) return false;
  TMsg m;
  m.hwnd = h;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = GetTickCount();
  m.pt = g_cursor_pos;
  bool handled = false;
  Guarded(Application, [&] {
    handled = RunApplicationMessageFilters(m);
    if (!handled && Application->OnMessage) Application->OnMessage(m, handled);
  });
  return handled;
}

}  // namespace host

using namespace host;

namespace {

int KeysOf(TShiftState s) {
  int k = 0;
  if (s.Contains(ssLeft)) k |= MK_LBUTTON;
  if (s.Contains(ssRight)) k |= MK_RBUTTON;
  if (s.Contains(ssMiddle)) k |= MK_MBUTTON;
  if (s.Contains(ssShift)) k |= MK_SHIFT;
  if (s.Contains(ssCtrl)) k |= MK_CONTROL;
  return k;
}


// Delivers a message to a control; true when it reached the default
// handling (the Qt control of a native window is to handle the event).
struct Delivery {
  bool reached_default = false;
  bool alive = true;
  LRESULT result = 0;
};

Delivery Deliver(TWinControl* c, TMessage& m) {
  Delivery d;
  Window* w = WindowOf(c);
  HWND h = w ? w->handle : nullptr;
  bool saved = w ? w->default_reached : false;
  if (w) w->default_reached = false;
  Guarded(c, [&] { c->WindowProc(m); });
  d.alive = h && ControlOfHandle(h) == c;
  if (d.alive) {
    d.reached_default = w->default_reached;
    w->default_reached = saved;
  }
  d.result = m.Result;
  return d;
}

void TrackMouseControl(TControl* hit) {
  if (hit == g_mouse_control) return;
  TControl* old = g_mouse_control;
  g_mouse_control = hit;
  if (old) Guarded(old, [&] { old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old)); });
  if (hit && g_mouse_control == hit)
    Guarded(hit, [&] { hit->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(hit)); });
}

bool TranslateMouse(Window* w, QMouseEvent* me) {
  TWinControl* source = w->control;
  QPoint local = me->position().toPoint();
  TPoint co = w->ClientOffset();
  TPoint client{local.x() - co.x, local.y() - co.y};
  TPoint screen = source->ClientToScreen(client);
  g_cursor_pos = screen;
  TShiftState shift = ShiftFromQt(static_cast<int>(me->modifiers()), static_cast<int>(me->buttons()));
  SetKeyStateFromShift(shift);

  TWinControl* target = source;
  if (g_capture && g_capture != w->handle) {
    if (TWinControl* c = ControlOfHandle(g_capture)) {
      target = c;
      client = c->ScreenToClient(screen);
    }
  }
  Window* tw = WindowOf(target);
  if (!tw) return true;
  HWND th = tw->handle;
  UINT msg = 0;
  bool dbl_class = (tw->params.WindowClass.style & CS_DBLCLKS) != 0;
  auto button_base = [](Qt::MouseButton b) -> UINT {
    switch (b) {
      case Qt::LeftButton: return WM_LBUTTONDOWN;
      case Qt::RightButton: return WM_RBUTTONDOWN;
      case Qt::MiddleButton: return WM_MBUTTONDOWN;
      default: return 0;
    }
  };
  switch (me->type()) {
    case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress:
      msg = button_base(me->button());
      break;
    case QEvent::MouseButtonDblClick:
      msg = button_base(me->button());
      if (msg && dbl_class) msg += 2;
      break;
    case QEvent::MouseButtonRelease:
      msg = button_base(me->button());
      if (msg) msg += 1;
      break;
    default: return false;
  }
  if (!msg) return !tw->native;
  if (msg != WM_MOUSEMOVE && Application) Application->CancelHint();

  // Outside the client area of a window that has a frame or scroll bars:
  // the non-client messages.
  TRect cr = target->ClientRect();
  bool captured = g_capture == th;
  if (!captured && !cr.Contains(client)) {
    TRect in = target->NonClientInsets();
    if (in.Left || in.Top || in.Right || in.Bottom) {
      LRESULT hit = target->Perform(WM_NCHITTEST, 0, PointToLParam(screen));
      if (!ControlOfHandle(th)) return true;
      if (hit != HTCLIENT) {
        UINT ncmsg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        bool native = tw->native;
        if (msg <= WM_LBUTTONDBLCLK) {
          TMessage m{ncmsg, static_cast<WPARAM>(hit), PointToLParam(screen), 0};
          // The window may be gone after this (freed by its own handler).
          Deliver(target, m);
        }
        return !native;
      }
    }
  }

  // Entering and leaving controls (graphic ones included).
  if (msg == WM_MOUSEMOVE) {
    TControl* hit = nullptr;
    if (cr.Contains(client)) {
      hit = target->ControlAtPos(client, false);
      if (!hit) hit = target;
    }
    if (!g_capture || captured) TrackMouseControl(hit);
    if (!ControlOfHandle(th)) return true;
    // The window under the pointer chooses the cursor (not while another
    // window holds the mouse).
    if (!g_capture && cr.Contains(client)) {
      QWidget* saved = g_cursor_widget;
      g_cursor_widget = tw->widget;
      Guarded(target, [&] {
        target->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(th), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      });
      g_cursor_widget = saved;
      if (!ControlOfHandle(th)) return true;
    }
  }

  int keys = KeysOf(shift);
  if (PassOnMessage(th, msg, static_cast<WPARAM>(keys), PointToLParam(client))) return true;
  TMessage m{msg, static_cast<WPARAM>(keys), PointToLParam(client), 0};
  Delivery d = Deliver(target, m);
  if (!d.alive) return true;
  if (target != source) return true;
  return !(tw->native && d.reached_default);
}

bool TranslateWheel(Window* w, QWheelEvent* we) {
  TWinControl* c = w->control;
  QPoint local = we->position().toPoint();
  TPoint co = w->ClientOffset();
  TPoint screen = c->ClientToScreen({local.x() - co.x, local.y() - co.y});
  g_cursor_pos = screen;
  TShiftState shift = ShiftFromQt(static_cast<int>(we->modifiers()), static_cast<int>(we->buttons()));
  SetKeyStateFromShift(shift);
  int dy = we->angleDelta().y(), dx = we->angleDelta().x();
  UINT msg = dy != 0 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
  int delta = dy != 0 ? dy : dx;
  if (delta == 0) return true;
  if (Application) Application->CancelHint();
  WPARAM wp = MAKEWPARAM(KeysOf(shift), delta);
  if (PassOnMessage(w->handle, msg, wp, PointToLParam(screen))) return true;
  TMessage m{msg, wp, PointToLParam(screen), 0};
  Delivery d = Deliver(c, m);
  if (!d.alive) return true;
  return !(w->native && d.reached_default);
}

UnicodeString KeyText(QKeyEvent* ke) {
  UnicodeString t = ke->text().toStdU16String();
  UnicodeString out;
  for (char16_t ch : t)
    if (ch != 0x7F) out.push_back(ch);
  return out;
}

// A key that went through the messages goes on to the Qt control of its
// window. Delivered here, so that a key the control ignores does not travel
// on to the parent windows and come through the messages a second time.
bool PassKeyToNativeControl(QKeyEvent* ke) {
  QObject* receiver = g_bridge_receiver;
  if (!receiver) return false;
  g_forwarding = true;
  QCoreApplication::sendEvent(receiver, ke);
  g_forwarding = false;
  ke->accept();
  return true;
}

bool TranslateKey(Window* w, QKeyEvent* ke) {
  if (g_forwarding) return false;
  TWinControl* source = w->control;
  TWinControl* target = source;
  if (g_focus && g_focus != w->handle) {
    if (TWinControl* f = ControlOfHandle(g_focus)) target = f;
  }
  Window* tw = WindowOf(target);
  HWND th = tw->handle;
  bool press = ke->type() == QEvent::KeyPress;
  bool keypad = (ke->modifiers() & Qt::KeypadModifier) != 0;
  int vk = QtKeyToVk(ke->key(), keypad);
  TShiftState shift = ShiftFromQt(static_cast<int>(ke->modifiers()), 0);
  bool alt = shift.Contains(ssAlt);
  SetKeyStateFromShift(shift);
  if (vk) SetKeyDown(vk, press);
  if (press && Application) Application->CancelHint();
  LPARAM key_data = 1;
  if (alt) key_data |= (1 << 29);
  if (ke->isAutoRepeat() || !press) key_data |= (1 << 30);
  if (!press) key_data |= static_cast<LPARAM>(static_cast<std::uint32_t>(1u << 31));

  bool pass_native = false;
  if (!press) {
    if (vk) {
      UINT msg = alt || vk == VK_F10 ? WM_SYSKEYUP : WM_KEYUP;
      if (PassOnMessage(th, msg, vk, key_data)) return true;
      if (target->Perform(CN_BASE + msg, vk, key_data) != 0) return true;
      if (!ControlOfHandle(th)) return true;
      TMessage m{msg, static_cast<WPARAM>(vk), key_data, 0};
      Delivery d = Deliver(target, m);
      if (!d.alive) return true;
      pass_native = tw->native && d.reached_default && m.WParam != 0;
    } else {
      pass_native = tw->native;
    }
  } else {
    UnicodeString text = KeyText(ke);
    // Windows makes control characters of Ctrl+letter.
    if (text.empty() && shift.Contains(ssCtrl) && !alt && vk >= 'A' && vk <= 'Z')
      text.push_back(static_cast<char16_t>(vk - 'A' + 1));
    // The characters wait while WM_KEYDOWN is handled, as the WM_CHAR
    // messages TranslateMessage queues do (PeekMessage may take them).
    struct PendingScope {
      PendingChars saved;
      PendingScope(HWND h, UINT msg, const UnicodeString& t, LPARAM kd) : saved(g_pending) {
        g_pending = PendingChars{h, msg, t, kd};
      }
      ~PendingScope() { g_pending = saved; }
    } pending(th, alt ? WM_SYSCHAR : WM_CHAR, text, key_data);
    bool down_ok = true;
    if (vk) {
      UINT msg = alt || vk == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
      if (PassOnMessage(th, msg, vk, key_data)) return true;
      LRESULT r = 0;
      Guarded(target, [&] { r = target->Perform(CN_BASE + msg, vk, key_data); });
      if (r != 0) return true;
      if (!ControlOfHandle(th)) return true;
      TMessage m{msg, static_cast<WPARAM>(vk), key_data, 0};
      Delivery d = Deliver(target, m);
      if (!d.alive) return true;
      down_ok = d.reached_default && m.WParam != 0;
    }
    text = g_pending.chars;
    g_pending.chars.clear();
    UnicodeString passed;
    bool chars_ok = true;
    bool text_replaced = false;
    for (char16_t ch : text) {
      UINT msg = alt ? WM_SYSCHAR : WM_CHAR;
      if (PassOnMessage(th, msg, ch, key_data)) {
        chars_ok = false;
        continue;
      }
      LRESULT r = 0;
      Guarded(target, [&] { r = target->Perform(CN_BASE + msg, ch, key_data); });
      if (!ControlOfHandle(th)) return true;
      if (r != 0) {
        chars_ok = false;
        continue;
      }
      TMessage m{msg, ch, key_data, 0};
      Delivery d = Deliver(target, m);
      if (!d.alive) return true;
      if (m.WParam == 0 || !d.reached_default) {
        chars_ok = false;
        continue;
      }
      if (m.WParam != ch) text_replaced = true;
      passed.push_back(static_cast<char16_t>(m.WParam));
    }
    if (!tw->native) return true;
    if (down_ok && chars_ok && !text_replaced && target == source) return PassKeyToNativeControl(ke);
    if (!down_ok && passed.empty()) return true;
    // The Qt control sees the key only when WM_KEYDOWN reached it, and the
    // characters that WM_CHAR let through.
    QKeyEvent clone(ke->type(), down_ok ? ke->key() : static_cast<int>(Qt::Key_unknown),
                    down_ok ? ke->modifiers() : Qt::NoModifier, QString::fromStdU16String(passed), ke->isAutoRepeat(),
                    static_cast<ushort>(ke->count()));
    g_forwarding = true;
    if (tw->widget) QCoreApplication::sendEvent(tw->widget, &clone);
    g_forwarding = false;
    return true;
  }
  if (!pass_native) return true;
  if (target == source) return PassKeyToNativeControl(ke);
  // The key went to the window with the focus: its Qt control gets it.
  QKeyEvent clone(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                  static_cast<ushort>(ke->count()));
  g_forwarding = true;
  if (tw->widget) QCoreApplication::sendEvent(tw->widget, &clone);
  g_forwarding = false;
  return true;
}

}  // namespace

namespace {
bool TranslateEventUnguarded(Window* w, QEvent* e);
}

bool TranslateEvent(Window* w, QEvent* e) {
  if (!w || !w->widget) return false;
  // Nothing may leave through Qt's event loop: what a handler raises goes
  // to the application's exception handling.
  TWinControl* c = w->control;
  try {
    return TranslateEventUnguarded(w, e);
  } catch (...) {
    try {
      Application->HandleException(c, std::current_exception());
    } catch (...) {
    }
    return true;
  }
}

namespace {
bool BeingDestroyed(TControl* c) {
  for (; c; c = c->Parent())
    if (c->ComponentState().Contains(csDestroying)) return true;
  return false;
}

bool TranslateEventUnguarded(Window* w, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return TranslateMouse(w, static_cast<QMouseEvent*>(e));
    case QEvent::Wheel:
      return TranslateWheel(w, static_cast<QWheelEvent*>(e));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return TranslateKey(w, static_cast<QKeyEvent*>(e));
    case QEvent::ShortcutOverride:
      // Keys go through our own short-cut handling.
      e->accept();
      return true;
    case QEvent::FocusIn:
      // Qt hands the focus on by itself when a focused widget goes; inside
      // a form being taken apart nobody takes it over.
      if (!g_setting_focus && g_focus != w->handle && !BeingDestroyed(w->control)) {
        HWND h = w->handle;
        Guarded(w->control, [&] { ::SetFocus(h); });
      }
      return false;
    case QEvent::Leave:
      if (g_mouse_control && !g_capture) {
        TControl* m = g_mouse_control;
        if (m == w->control || m->Parent() == w->control) TrackMouseControl(nullptr);
      }
      return false;
    case QEvent::ContextMenu: {
      if (!w->native) return true;
      auto* ce = static_cast<QContextMenuEvent*>(e);
      QPoint local = ce->pos();
      TPoint co = w->ClientOffset();
      TPoint screen = ce->reason() == QContextMenuEvent::Keyboard
                          ? TPoint{-1, -1}
                          : w->control->ClientToScreen({local.x() - co.x, local.y() - co.y});
      TMessage m{WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w->handle), PointToLParam(screen), 0};
      Delivery d = Deliver(w->control, m);
      if (!d.alive) return true;
      return !d.reached_default || d.result != 0;
    }
    case QEvent::Close:
      if (w->top_level) {
        e->ignore();
        HWND h = w->handle;
        TWinControl* c = w->control;
        Guarded(c, [&] { c->Perform(WM_CLOSE, 0, 0); });
        (void)h;
        return true;
      }
      return false;
    case QEvent::Resize:
    case QEvent::Move:
      if (w->top_level && !w->syncing_geometry && w->widget->isVisible()) {
        QRect g = w->widget->geometry();
        TWinControl* c = w->control;
        TRect in = c->NonClientInsets();
        int mh = MenuHeightOf(c);
        int nl = g.x() - in.Left, nt = g.y() - in.Top + mh;
        int nw = g.width() + in.Left + in.Right, nh = g.height() - mh + in.Top + in.Bottom;
        if (nl != c->Left() || nt != c->Top() || nw != c->Width() || nh != c->Height()) {
          HWND h = w->handle;
          w->syncing_geometry = true;
          Guarded(c, [&] { c->SetBounds(nl, nt, nw, nh); });
          if (ControlOfHandle(h)) w->syncing_geometry = false;  // else the form is gone with its window
        }
      }
      return false;
    case QEvent::WindowStateChange:
      if (auto* f = dynamic_cast<TCustomForm*>(w->control); f && w->top_level && !w->syncing_geometry) {
        Qt::WindowStates st = w->widget->windowState();
        TWindowState ws = st & Qt::WindowMinimized ? wsMinimized : st & Qt::WindowMaximized ? wsMaximized : wsNormal;
        if (ws != f->WindowState()) {
          HWND h = w->handle;
          w->syncing_geometry = true;
          Guarded(f, [&] { f->SetWindowState(ws); });
          if (ControlOfHandle(h)) w->syncing_geometry = false;
        }
      }
      return false;
    case QEvent::WindowActivate:
      if (auto* f = dynamic_cast<TCustomForm*>(w->control); f && Screen) {
        Guarded(f, [&] { Screen->SetActiveForm(f); });
      }
      return false;
    default:
      return false;
  }
}

}  // namespace
}  // namespace qx::gui
