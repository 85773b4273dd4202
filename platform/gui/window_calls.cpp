// Window-handle calls as the library makes them: messages, visibility and
// geometry, invalidation and painting, device contexts, scrolling a window's
// picture, finding windows at a point, timers and command notifications.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/nonclient_private.h"
#include "platform/gui/parent_window.h"
#include "platform/gui/virtual_timers.h"
#include "platform/gui/widget_host_private.h"

using namespace qx::gui;
using namespace qx::gui::host;

namespace qx::gui::host {
// Resolves window handles to controls and carries out the handle-based calls on the control or on
// the Window record behind it. Calls that take a handle generally look it up afresh and answer 0
// or null when no control has it. Visibility, bounds and stacking go to the control, while invalid
// areas, the surface and timers belong to its Window. Window keeps rectangles in surface
// coordinates, so client rectangles are shifted by ClientOffset before they reach it. SendMessage
// and InvalidateRect pass themselves on to the main thread when called elsewhere. Canvases made
// here as device contexts stay in one list until ReleaseDC erases them.
TWinControl* Ctl(HWND h) {
  return ControlOfHandle(h);
}
}  // namespace qx::gui::host

TWinControl* FindControl(HWND handle) { return Ctl(handle); }

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!IsMainThread()) {
    // As across threads in Windows: the window's thread handles it while
    // the sender waits.
    LRESULT r = 0;
    // Capturing by reference works only because the sender waits here; a call that is merely
    // queued has to copy, as InvalidateRect does.
    Application->RunOnMainThread([&] { r = SendMessage(wnd, msg, wparam, lparam); });
    return r;
  }
  TWinControl* c = Ctl(wnd);
  // A caller cannot tell this 0 from a handler that answered 0; IsWindow tells the two apart.
  if (!c) return 0;
  return c->Perform(msg, wparam, lparam);
}

BOOL IsWindow(HWND wnd) { return Ctl(wnd) != nullptr; }

BOOL IsWindowVisible(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  return c && c->Showing();
}

BOOL IsWindowEnabled(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  return c && c->Enabled();
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  // Read before SetEnabled, because the result is the earlier state: nonzero means the window was
  // disabled, not that the call worked.
  bool was_disabled = !c->Enabled();
  c->SetEnabled(enable != 0);
  return was_disabled;
}

HWND GetParent(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  if (!c || !c->Parent()) return nullptr;
  return c->Parent()->Handle();
}

BOOL GetClientRect(HWND wnd, TRect* r) {
  TWinControl* c = Ctl(wnd);
  if (!c || !r) return 0;
  *r = c->ClientRect();
  return 1;
}

BOOL GetWindowRect(HWND wnd, TRect* r) {
  TWinControl* c = Ctl(wnd);
  if (!c || !r) return 0;
  // The client origin is stepped back by the left and top insets to reach the outer corner: origin
  // (108, 130) with insets 8 and 30 gives (100, 100).
  TRect in = c->NonClientInsets();
  TPoint o = c->ClientOrigin();
  *r = Bounds(o.x - in.Left, o.y - in.Top, c->Width(), c->Height());
  return 1;
}

BOOL ClientToScreen(HWND wnd, TPoint* p) {
  TWinControl* c = Ctl(wnd);
  if (!c || !p) return 0;
  *p = c->ClientToScreen(*p);
  return 1;
}

BOOL ScreenToClient(HWND wnd, TPoint* p) {
  TWinControl* c = Ctl(wnd);
  if (!c || !p) return 0;
  *p = c->ScreenToClient(*p);
  return 1;
}

int MapWindowPoints(HWND from, HWND to, TPoint* points, UINT count) {
  // A null or unknown handle counts as origin (0, 0), so its points are screen points. From origin
  // (100, 50) to origin (30, 20) each point moves by (70, 30).
  TPoint a = from ? (Ctl(from) ? Ctl(from)->ClientOrigin() : TPoint()) : TPoint();
  TPoint b = to ? (Ctl(to) ? Ctl(to)->ClientOrigin() : TPoint()) : TPoint();
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The shift is packed as two 16-bit halves, dx low and dy high. A result of 0 can also mean that
  // the two origins coincide.
  return MAKELPARAM(dx, dy);
}

BOOL InvalidateRect(HWND wnd, const TRect* r, BOOL erase) {
  if (!IsMainThread()) {
    if (!IsWindow(wnd)) return 0;
    // The caller's rectangle may be gone when the queued call runs, so its value is kept. An empty
    // optional stands for null, the whole window.
    std::optional<TRect> copy;
    if (r) copy = *r;
    Application->QueueOnMainThread([wnd, copy, erase] { InvalidateRect(wnd, copy ? &*copy : nullptr, erase); });
    // Means queued, not done: the handle is looked up again on the main thread, and the window may
    // have gone by then.
    return 1;
  }
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  // A rectangle is left to the control; null marks the whole surface, the non-client part
  // included.
  if (r) c->InvalidateRect(*r, erase != 0);
  else if (Window* w = WindowOf(c)) w->InvalidateAll(erase != 0);
  return 1;
}

BOOL ValidateRect(HWND wnd, const TRect* r) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  if (!r) {
    w->Validate(nullptr);
    return 1;
  }
  // The invalid list counts from the surface's corner, so a copy of the client rectangle is moved
  // there before it is taken out.
  TPoint o = w->ClientOffset();
  TRect s = *r;
  OffsetRect(&s, o.x, o.y);
  w->Validate(&s);
  return 1;
}

BOOL UpdateWindow(HWND wnd) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  // PaintNow returns at once when nothing is invalid; the result is 1 all the same.
  w->PaintNow();
  return 1;
}

BOOL RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, UINT flags) {
  TWinControl* c = Ctl(wnd);
  Window* w = WindowOf(c);
  if (!w) return 0;
  // Set ahead of the Flush and PaintNow below, so that a paint made in this same call already
  // includes the frame.
  if (flags & RDW_FRAME) w->nc_invalid = true;
  if (flags & RDW_INVALIDATE) {
    bool er = (flags & RDW_ERASE) != 0;
    // A region takes precedence over the rectangle and is reduced to its bounding box, so more
    // than the region itself may be repainted.
    if (rgn) {
      TRect box;
      GetRgnBox(rgn, &box);
      c->InvalidateRect(box, er);
    } else if (r) {
      c->InvalidateRect(*r, er);
    } else {
      w->InvalidateAll(er);
    }
    // Child windows with a handle are marked whole, whatever r or rgn said. RDW_UPDATENOW is taken
    // out for them, so that bit paints only the window the call was made for.
    if (flags & RDW_ALLCHILDREN) {
      for (int i = 0; i < c->ControlCount(); ++i)
        if (auto* ch = dynamic_cast<TWinControl*>(c->Controls(i)); ch && ch->HandleAllocated())
          RedrawWindow(ch->Handle(), nullptr, nullptr, flags & ~RDW_UPDATENOW);
    }
  }
  if (flags & RDW_VALIDATE) ValidateRect(wnd, r);
  if (flags & RDW_FRAME) w->Flush(nullptr);
  // There is no separate erase pass: RDW_ERASENOW runs the same PaintNow as RDW_UPDATENOW.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) w->PaintNow();
  return 1;
}

BOOL ScrollWindow(HWND wnd, int dx, int dy, const TRect* scroll, const TRect* clip) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  // A native widget draws itself and has no surface to shift, so it is asked to repaint instead.
  if (w->native) {
    if (w->widget) w->widget->update();
    return 1;
  }
  QImage* img = w->Surface();
  if (!img) return 1;
  TPoint o = w->ClientOffset();
  TRect cr = w->control->ClientRect();
  OffsetRect(&cr, o.x, o.y);
  TRect area = cr;
  if (scroll) {
    TRect s = *scroll;
    OffsetRect(&s, o.x, o.y);
    IntersectRect(&area, &area, &s);
  }
  TRect cl = cr;
  if (clip) {
    TRect s = *clip;
    OffsetRect(&s, o.x, o.y);
    IntersectRect(&cl, &cl, &s);
  }
  // Source and target overlap on the same image, so the pixels are copied out before they are
  // drawn at their new place.
  QImage copy = img->copy(area.Left, area.Top, area.Width(), area.Height());
  // A QImage takes one active painter at a time, so a held one is ended before p opens.
  w->DropPainter();
  {
    QPainter p(img);
    p.setClipRect(QRect(cl.Left, cl.Top, cl.Width(), cl.Height()));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.Left + dx, area.Top + dy, copy);
  }
  // What was invalid moves with the picture; what is uncovered is invalid.
  std::vector<TRect> moved;
  for (TRect r : w->invalid) {
    OffsetRect(&r, dx, dy);
    moved.push_back(r);
  }
  w->invalid = moved;
  TRect dest = area;
  OffsetRect(&dest, dx, dy);
  // With an area from 0 to 100 and dy = -10 the picture lands on -10 to 90, which leaves the strip
  // 90 to 100 to be marked, cut to the clip.
  std::vector<TRect> uncovered = qx::gdi::RegionCombine({area}, {dest}, RGN_DIFF);
  for (const TRect& r : uncovered) {
    TRect x;
    if (IntersectRect(&x, &r, &cl)) w->Invalidate(x, true);
  }
  w->Flush(&cl);
  return 1;
}

namespace {
// Owns the canvases behind the HDCs given out; an HDC is the raw pointer of its entry and is valid
// until ReleaseDC erases it. The list has no lock, so its users must not run at the same time.
std::vector<std::unique_ptr<TControlCanvas>>& Dcs() {
  static std::vector<std::unique_ptr<TControlCanvas>> v;
  return v;
}
}  // namespace

HDC GetDC(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  // Null and unknown handles get the screen canvas, which is not entered in Dcs().
  if (!c) return ScreenCanvas();
  auto dc = std::make_unique<TControlCanvas>(c);
  dc->Prepare();
  // Taken before the move below, which leaves dc empty.
  HDC h = dc.get();
  Dcs().push_back(std::move(dc));
  return h;
}

HDC GetWindowDC(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  if (!c) return ScreenCanvas();
  if (HDC own = qx::gui::NativeWindowDC(c)) return own;
  auto dc = std::make_unique<TControlCanvas>(c);
  dc->Prepare();
  // Prepare has set origin and clip to the client area. Both are undone so that (0, 0) is the
  // surface's corner and the frame can be drawn on. Prepare leaves this alone as long as the
  // client rectangle stays the same.
  TCanvas::DcState& s = dc->Dc();
  s.vp_org = {0, 0};
  s.has_clip = false;
  s.clip.clear();
  HDC h = dc.get();
  Dcs().push_back(std::move(dc));
  return h;
}

int ReleaseDC(HWND, HDC dc) {
  if (qx::gui::ReleaseNativeWindowDC(dc)) return 1;
  auto& v = Dcs();
  auto it = std::find_if(v.begin(), v.end(), [dc](const auto& p) { return p.get() == dc; });
  // Covers contexts that are not in the list, among them one that was already released.
  if (it == v.end()) return 0;
  v.erase(it);
  return 1;
}

BOOL ShowWindow(HWND wnd, int cmd) {
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  BOOL was = c->Visible();
  // Null for anything but a form; the minimise, maximise and restore commands then merely show the
  // control.
  auto* f = dynamic_cast<TCustomForm*>(c);
  switch (cmd) {
    case SW_HIDE: c->SetVisible(false); break;
    case SW_SHOWMINIMIZED: case SW_MINIMIZE:
      if (f) f->SetWindowState(wsMinimized);
      c->SetVisible(true);
      break;
    case SW_SHOWMAXIMIZED:
      if (f) f->SetWindowState(wsMaximized);
      c->SetVisible(true);
      break;
    case SW_RESTORE: case SW_SHOWNORMAL:
      if (f) f->SetWindowState(wsNormal);
      c->SetVisible(true);
      break;
    default: c->SetVisible(true); break;
  }
  return was;
}

BOOL SetWindowPos(HWND wnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  // SWP_NOMOVE and SWP_NOSIZE put the present values in place of the given ones, so one SetBounds
  // serves for moving, sizing, both or neither.
  int l = flags & SWP_NOMOVE ? c->Left() : x;
  int t = flags & SWP_NOMOVE ? c->Top() : y;
  int w = flags & SWP_NOSIZE ? c->Width() : cx;
  int h = flags & SWP_NOSIZE ? c->Height() : cy;
  c->SetBounds(l, t, w, h);
  if (!(flags & SWP_NOZORDER)) {
    // Only these two constants restack; another window's handle leaves the order as it is.
    if (insert_after == HWND_BOTTOM) c->SendToBack();
    else if (insert_after == HWND_TOP) c->BringToFront();
  }
  if (flags & SWP_FRAMECHANGED) {
    if (Window* win = WindowOf(c)) win->FrameChanged();
  }
  if (flags & SWP_SHOWWINDOW) c->SetVisible(true);
  // Comes last, so hiding wins when both flags are given.
  if (flags & SWP_HIDEWINDOW) c->SetVisible(false);
  return 1;
}

BOOL MoveWindow(HWND wnd, int x, int y, int w, int h, BOOL) {
  // HWND_TOP is null as well, so SWP_NOZORDER is what keeps the null here from raising the window.
  return SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER);
}

BOOL SetForegroundWindow(HWND wnd) {
  auto* f = dynamic_cast<TCustomForm*>(Ctl(wnd));
  if (!f) {
    // The handle of a control that is not a form stands for the form it lies on.
    if (TWinControl* c = Ctl(wnd)) f = GetParentForm(c);
  }
  if (!f || !f->Visible() || !Screen) return 0;
  Screen->SetActiveForm(f);
  return 1;
}

BOOL BringWindowToTop(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  if (Window* w = WindowOf(c); w && w->widget && QGuiApplication::platformName() != "offscreen") w->widget->raise();
  // A control with a parent counts as a success even when no form could be activated.
  return SetForegroundWindow(wnd) || c->Parent();
}

TWinControl* FindVCLWindow(TPoint screen) {
  if (!Screen) return nullptr;
  // Goes through the children from the last to the first and descends into the first hit, so the
  // later of two overlapping children wins. Without a hit the window itself is the answer.
  std::function<TWinControl*(TWinControl*)> deepest = [&](TWinControl* w) -> TWinControl* {
    for (int i = w->ControlCount() - 1; i >= 0; --i) {
      auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
      if (!c || !c->Visible() || !c->HandleAllocated()) continue;
      TRect r;
      GetWindowRect(c->Handle(), &r);
      if (r.Contains(screen)) return deepest(c);
    }
    return w;
  };
  // Topmost pop-ups (drop-down lists and calendars) lie above every form.
  std::vector<TWinControl*> popups;
  {
    // Candidates are only gathered under the lock and tested after it is released, because
    // GetWindowRect looks handles up again.
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    for (auto& [id, c] : g_handles) {
      Window* w = c ? c->WindowData() : nullptr;
      if (w && w->top_level && !dynamic_cast<TCustomForm*>(c) && (w->params.ExStyle & WS_EX_TOPMOST))
        popups.push_back(c);
    }
  }
  for (TWinControl* c : popups) {
    if (!c->Visible()) continue;
    TRect r;
    GetWindowRect(c->Handle(), &r);
    if (r.Contains(screen)) return deepest(c);
  }
  // Forms are tried in Screen's order, and the first one that contains the point ends the search.
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (!f->Visible() || !f->HandleAllocated()) continue;
    TRect r;
    GetWindowRect(f->Handle(), &r);
    if (r.Contains(screen)) return deepest(f);
  }
  return nullptr;
}

HWND WindowFromPoint(TPoint screen) {
  TWinControl* w = FindVCLWindow(screen);
  return w ? w->Handle() : nullptr;
}

TControl* FindDragTarget(TPoint screen, bool allow_disabled) {
  TWinControl* w = FindVCLWindow(screen);
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(screen), allow_disabled);
  return c ? c : w;
}

// ---- timers

std::uintptr_t SetTimer(HWND wnd, std::uintptr_t id, UINT elapse, void*) {
  TWinControl* c = Ctl(wnd);
  Window* w = WindowOf(c);
  if (!w || !w->widget) return 0;
  // 0 is the failure result, so it cannot serve as an id; a timer set with 0 shares the slot of id
  // 1.
  if (id == 0) id = 1;
  // Holds the handle, not the control, and looks it up at each tick, since the window may be gone
  // by then.
  auto deliver = [wnd, id] {
    TWinControl* c = Ctl(wnd);
    if (!c) return;
    if (PassOnMessage(wnd, WM_TIMER, id, 0)) return;
    Guarded(c, [&] { c->Perform(WM_TIMER, id, 0); });
  };
  if (qx::gui::VirtualTimeActive()) {
    // A QTimer left under this id is stopped, so that the id does not tick from both clocks; the
    // branch for real time below does the reverse.
    auto it = w->timers.find(id);
    if (it != w->timers.end()) it->second->stop();
    qx::gui::StartVirtualTimer(w, id, elapse, false, deliver);
    return id;
  }
  qx::gui::StopVirtualTimer(w, id);
  // A reference into the map: a new id inserts null, which is filled below. An existing timer is
  // only restarted with the new interval, so deliver is not connected twice.
  QTimer*& t = w->timers[id];
  if (!t) {
    t = new QTimer();
    QObject::connect(t, &QTimer::timeout, deliver);
  }
  t->start(static_cast<int>(std::max<UINT>(elapse, 1)));
  return id;
}

BOOL KillTimer(HWND wnd, std::uintptr_t id) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  // The id may be known to either clock, so both are tried and a hit in one is enough for 1.
  const bool was_virtual = qx::gui::StopVirtualTimer(w, id);
  auto it = w->timers.find(id);
  if (it == w->timers.end()) return was_virtual ? 1 : 0;
  it->second->stop();
  // Deletion waits for the event loop, since this call may come from the timer's own WM_TIMER
  // handler.
  it->second->deleteLater();
  w->timers.erase(it);
  return 1;
}

namespace qx::gui {
// Tells the parent with WM_COMMAND, the code in the high word and the control's handle in LParam.
// The id word is 0, so receivers must go by the handle. A control without a parent gets CN_COMMAND
// itself.
void SendCommandNotify(TWinControl* control, WORD code) {
  if (!control || !control->Parent()) {
    if (control) control->Perform(CN_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(control->Handle()));
    return;
  }
  control->Parent()->Perform(WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(control->Handle()));
}
}  // namespace qx::gui
