// The Qt side of windowed controls: the widget of each window, its surface
// (what the window shows), the translation of Qt's events into messages,
// handles, capture, focus, timers, scroll bars and posted messages.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QThread>
#include <QTimer>

#include "platform/gui/virtual_timers.h"
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <optional>
#include <unordered_map>

#include "platform/gui/application.h"
#include "platform/gui/message_filters.h"
#include "platform/gui/control_private.h"
#include "platform/gui/nonclient_private.h"
#include "platform/gui/parent_window.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/gui_app.h"
#include "platform/rtl/threads.h"

namespace qx::gui {

TControl* g_capture_control = nullptr;
TControl* g_mouse_control = nullptr;

namespace {

HWND g_capture = nullptr;
HWND g_focus = nullptr;
bool g_setting_focus = false;
bool g_forwarding = false;
// The Qt control whose event bridge is translating an event now.
QObject* g_bridge_receiver = nullptr;
TPoint g_cursor_pos;
bool g_key_down[256] = {};

struct PendingChars {
  HWND wnd = nullptr;
  UINT msg = 0;
  UnicodeString chars;
  LPARAM key_data = 0;
};
PendingChars g_pending;
QWidget* g_cursor_widget = nullptr;  // the window asked WM_SETCURSOR

// ---- handles
std::mutex g_handles_mutex;
std::unordered_map<std::uintptr_t, TWinControl*> g_handles;
std::uintptr_t g_next_handle = 0x10000;

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

QRegion ToRegion(const std::vector<TRect>& rects) {
  QRegion r;
  for (const TRect& t : rects) r += QRect(t.Left, t.Top, t.Width(), t.Height());
  return r;
}

TRect Bounding(const std::vector<TRect>& rects) { return qx::gdi::RegionBox(rects); }

int MenuHeightOf(TWinControl* w) {
  auto* f = dynamic_cast<TCustomForm*>(w);
  return f && !f->Parent() ? f->MenuBarHeight() : 0;
}

// The client rectangle of a control inside the surface of its window.
TRect SurfaceRectOf(TControl* c) {
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    TPoint o{0, MenuHeightOf(w)};
    if (w->Parent()) {
      TRect in = w->NonClientInsets();
      o = {in.Left, in.Top};
    }
    TRect cr = w->ClientRect();
    return Bounds(o.x, o.y, cr.Width(), cr.Height());
  }
  TWinControl* p = c->Parent();
  if (!p) return TRect();
  TRect pr = SurfaceRectOf(p);
  return Bounds(pr.Left + c->Left(), pr.Top + c->Top(), c->Width(), c->Height());
}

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

// Custom cursors live in application.cpp.
QCursor CursorFor(TCursor c);
QCursor* CursorOfHandle(HCURSOR h);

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
// Window

Window::Window(TWinControl* c) : control(c) {}

Window::~Window() {
  delete held_painter;
  StopVirtualTimers(this);
  // Not deleted at once: a timer's own WM_TIMER may be what ends the window.
  for (auto& [id, t] : timers) {
    t->stop();
    t->deleteLater();
  }
  timers.clear();
}

TPoint Window::ClientOffset() {
  if (top_level) return {0, MenuHeightOf(control)};
  TRect in = control->NonClientInsets();
  return {in.Left, in.Top};
}

TSize Window::SurfaceSize() {
  if (top_level) {
    TRect c = control->ClientRect();
    return {c.Width(), c.Height() + MenuHeightOf(control)};
  }
  return {control->Width(), control->Height()};
}

QImage* Window::Surface() {
  if (native) return nullptr;
  TSize s = SurfaceSize();
  if (s.cx <= 0 || s.cy <= 0) return nullptr;
  if (surface && surface->width() == s.cx && surface->height() == s.cy) return surface.get();
  DropPainter();
  auto img = std::make_unique<QImage>(s.cx, s.cy, QImage::Format_RGB32);
  img->fill(QColor(GetRValue(ColorToRGB(control->Color())), GetGValue(ColorToRGB(control->Color())),
                   GetBValue(ColorToRGB(control->Color()))));
  bool full = (params.WindowClass.style & (CS_HREDRAW | CS_VREDRAW)) != 0 || !surface;
  TRect old_rect = surface ? TRect(0, 0, surface->width(), surface->height()) : TRect();
  if (surface) {
    QPainter p(img.get());
    p.drawImage(0, 0, *surface);
  }
  surface = std::move(img);
  nc_invalid = true;
  if (full) {
    InvalidateAll(true);
  } else {
    TRect all(0, 0, s.cx, s.cy);
    if (s.cx > old_rect.Right) Invalidate(TRect(old_rect.Right, 0, s.cx, s.cy), true);
    if (s.cy > old_rect.Bottom) Invalidate(TRect(0, old_rect.Bottom, s.cx, s.cy), true);
    // The non-client parts moved with the size.
    TPoint o = ClientOffset();
    TRect cr = control->ClientRect();
    OffsetRect(&cr, o.x, o.y);
    if (cr.Right < all.Right) Invalidate(TRect(cr.Right - 1, 0, all.Right, all.Bottom), true);
    if (cr.Bottom < all.Bottom) Invalidate(TRect(0, cr.Bottom - 1, all.Right, all.Bottom), true);
  }
  return surface.get();
}

void Window::Invalidate(const TRect& r, bool erase_bk) {
  if (native) {
    if (widget) widget->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
    return;
  }
  TSize s = SurfaceSize();
  TRect all(0, 0, s.cx, s.cy), x;
  if (!IntersectRect(&x, &r, &all)) return;
  invalid = qx::gdi::RegionCombine(invalid, {x}, RGN_OR);
  if (erase_bk) erase = true;
  if (widget) widget->update(QRect(x.Left, x.Top, x.Width(), x.Height()));
}

void Window::InvalidateAll(bool erase_bk) {
  TSize s = SurfaceSize();
  if (native) {
    if (widget) widget->update();
    return;
  }
  Invalidate(TRect(0, 0, s.cx, s.cy), erase_bk);
}

void Window::Validate(const TRect* r) {
  if (!r) {
    invalid.clear();
    erase = false;
    return;
  }
  invalid = qx::gdi::RegionCombine(invalid, {*r}, RGN_DIFF);
  if (invalid.empty()) erase = false;
}

TCanvas* Window::PaintCanvas() {
  if (auto* cc = dynamic_cast<TCustomControl*>(control)) return cc->Canvas();
  if (!paint_canvas) paint_canvas = std::make_unique<TControlCanvas>(control);
  paint_canvas->Prepare();
  return paint_canvas.get();
}

void Window::PaintNow() {
  if (native || painting || !widget || no_redraw) return;
  QImage* img = Surface();
  if (!img) return;
  if (invalid.empty() && !nc_invalid) return;
  HWND h = handle;
  painting = true;
  std::vector<TRect> region = std::move(invalid);
  invalid.clear();
  bool er = erase;
  erase = false;
  TRect in = control->NonClientInsets();
  bool has_nc = !top_level && (in.Left || in.Top || in.Right || in.Bottom);
  bool nc = nc_invalid;
  nc_invalid = false;
  Guarded(control, [&] {
    if (nc && has_nc) control->Perform(WM_NCPAINT, 1, 0);
    if (!ControlOfHandle(h)) return;
    TPoint o = ClientOffset();
    TRect cr = control->ClientRect();
    OffsetRect(&cr, o.x, o.y);
    std::vector<TRect> clip;
    for (const TRect& r : region) {
      TRect x;
      if (IntersectRect(&x, &r, &cr)) clip.push_back(x);
    }
    if (clip.empty()) return;
    paint_clip = clip;
    TCanvas* dc = PaintCanvas();
    int saved = SaveDC(dc);
    TCanvas::DcState& s = dc->Dc();
    s.map_mode = MM_TEXT;
    s.win_org = {0, 0};
    s.win_ext = {1, 1};
    s.vp_ext = {1, 1};
    s.vp_org = cr.TopLeft();
    s.has_clip = true;
    s.clip = clip;
    dc->Refresh();
    auto* tcc = dynamic_cast<TControlCanvas*>(dc);
    hold_painter = true;
    struct HoldPainter {
      Window* w;
      HWND h;
      ~HoldPainter() {
        if (!ControlOfHandle(h)) return;  // the window went while painting
        w->hold_painter = false;
        w->DropPainter();
      }
    } hold{this, h};
    struct InPaint {
      TControlCanvas* c;
      explicit InPaint(TControlCanvas* x) : c(x) { if (c) c->SetInPaint(true); }
      ~InPaint() { if (c) c->SetInPaint(false); }
    } in_paint(tcc);
    try {
      if (er) control->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      if (ControlOfHandle(h)) control->Perform(WM_PAINT, 0, 0);
    } catch (...) {
      if (ControlOfHandle(h)) RestoreDC(dc, saved);
      throw;
    }
    if (ControlOfHandle(h)) RestoreDC(dc, saved);
  });
  if (!ControlOfHandle(h)) return;
  paint_clip.clear();
  painting = false;
  TRect box = Bounding(region);
  if (nc) Flush(nullptr);
  else Flush(&box);
}

void Window::PaintGraphicChild(TGraphicControl* g) {
  TRect r = SurfaceRectOf(g);
  std::vector<TRect> clip;
  for (const TRect& t : paint_clip) {
    TRect x;
    if (IntersectRect(&x, &t, &r)) clip.push_back(x);
  }
  if (clip.empty()) return;
  auto* c = static_cast<TControlCanvas*>(g->Canvas());
  int saved = SaveDC(c);
  TCanvas::DcState& s = c->Dc();
  s.map_mode = MM_TEXT;
  s.win_org = {0, 0};
  s.win_ext = {1, 1};
  s.vp_ext = {1, 1};
  s.vp_org = r.TopLeft();
  s.has_clip = true;
  s.clip = clip;
  c->Refresh();
  c->SetInPaint(true);
  try {
    g->Perform(WM_PAINT, reinterpret_cast<WPARAM>(static_cast<HDC>(c)), 0);
  } catch (...) {
    c->SetInPaint(false);
    RestoreDC(c, saved);
    throw;
  }
  c->SetInPaint(false);
  RestoreDC(c, saved);
}

QPainter* Window::AcquirePainter(QImage* img) {
  if (held_painter && held_painter->device() != img && painter_users == 0) DropPainter();
  if (!held_painter) {
    held_painter = new QPainter(img);
    if (painting && !paint_clip.empty()) held_painter->setClipRegion(ToRegion(paint_clip));
  }
  ++painter_users;
  return held_painter;
}

void Window::ReleasePainter() {
  if (painter_users > 0) --painter_users;
  if (painter_users == 0 && !hold_painter) DropPainter();
}

void Window::DropPainter() {
  if (!held_painter || painter_users > 0) return;
  held_painter->end();
  delete held_painter;
  held_painter = nullptr;
}

void Window::PaintNonClientDefault() {
  QImage* img = Surface();
  if (!img) return;
  DropPainter();
  TRect in = control->NonClientInsets();
  TSize sz = SurfaceSize();
  TRect cr = control->ClientRect();
  QPainter p(img);
  QRegion nc(0, 0, sz.cx, sz.cy);
  nc -= QRegion(in.Left, in.Top, cr.Width(), cr.Height());
  p.setClipRegion(nc);
  auto qc = [](TColor c) {
    TColor v = ColorToRGB(c);
    return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
  };
  p.fillRect(0, 0, sz.cx, sz.cy, qc(control->Color()));
  const bool dlgFrame = !(params.Style & WS_THICKFRAME) && (params.Style & WS_DLGFRAME) && !(params.Style & WS_BORDER);
  if (params.Style & WS_THICKFRAME || dlgFrame) {
    // A sizing or dialog frame: raised, face coloured, inside it what follows.
    int f = dlgFrame ? GetSystemMetrics(SM_CXDLGFRAME)
                     : GetSystemMetrics(SM_CXFRAME) - ((params.Style & WS_BORDER) ? 1 : 0);
    p.fillRect(0, 0, sz.cx, sz.cy, qc(clBtnFace));
    p.setPen(qc(cl3DLight));
    p.drawLine(0, 0, sz.cx - 2, 0);
    p.drawLine(0, 0, 0, sz.cy - 2);
    p.setPen(qc(cl3DDkShadow));
    p.drawLine(0, sz.cy - 1, sz.cx - 1, sz.cy - 1);
    p.drawLine(sz.cx - 1, 0, sz.cx - 1, sz.cy - 1);
    p.setPen(qc(clBtnHighlight));
    p.drawLine(1, 1, sz.cx - 3, 1);
    p.drawLine(1, 1, 1, sz.cy - 3);
    p.setPen(qc(clBtnShadow));
    p.drawLine(1, sz.cy - 2, sz.cx - 2, sz.cy - 2);
    p.drawLine(sz.cx - 2, 1, sz.cx - 2, sz.cy - 2);
    p.translate(f, f);
    sz.cx -= 2 * f;
    sz.cy -= 2 * f;
    if (!(params.ExStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) && !(params.Style & WS_BORDER))
      p.fillRect(0, 0, sz.cx, sz.cy, qc(control->Color()));
  }
  int b = 0;
  if (params.ExStyle & WS_EX_CLIENTEDGE) {
    p.setPen(qc(clBtnShadow));
    p.drawLine(0, 0, sz.cx - 1, 0);
    p.drawLine(0, 0, 0, sz.cy - 1);
    p.setPen(qc(clBtnHighlight));
    p.drawLine(0, sz.cy - 1, sz.cx - 1, sz.cy - 1);
    p.drawLine(sz.cx - 1, 0, sz.cx - 1, sz.cy - 1);
    p.setPen(qc(cl3DDkShadow));
    p.drawLine(1, 1, sz.cx - 2, 1);
    p.drawLine(1, 1, 1, sz.cy - 2);
    p.setPen(qc(cl3DLight));
    p.drawLine(1, sz.cy - 2, sz.cx - 2, sz.cy - 2);
    p.drawLine(sz.cx - 2, 1, sz.cx - 2, sz.cy - 2);
    b = 2;
  } else if (params.Style & WS_BORDER || params.ExStyle & WS_EX_STATICEDGE) {
    p.setPen(qc(params.Style & WS_BORDER ? clWindowFrame : clBtnShadow));
    p.drawRect(0, 0, sz.cx - 1, sz.cy - 1);
    b = 1;
  }
  p.resetTransform();
  // Scroll bars in their look (flat_scroll_bars.cpp).
  int sbw = ScrollBarThickness(this, SB_VERT), sbh = ScrollBarThickness(this, SB_HORZ);
  if (bars[SB_VERT].visible)
    PaintScrollBar(p, this, SB_VERT, Bounds(in.Left + cr.Width(), in.Top, sbw, cr.Height()));
  if (bars[SB_HORZ].visible)
    PaintScrollBar(p, this, SB_HORZ, Bounds(in.Left, in.Top + cr.Height(), cr.Width(), sbh));
  if (bars[SB_VERT].visible && bars[SB_HORZ].visible)
    p.fillRect(in.Left + cr.Width(), in.Top + cr.Height(), sbw, sbh, qc(clBtnFace));
  (void)b;
}

void Window::Flush(const TRect* r) {
  if (!widget || no_redraw) return;
  if (r) widget->update(QRect(r->Left, r->Top, r->Width(), r->Height()));
  else widget->update();
}

void Window::SyncGeometry() {
  if (!widget) return;
  syncing_geometry = true;
  if (top_level) {
    TRect in = control->NonClientInsets();
    TRect cr = control->ClientRect();
    int mh = MenuHeightOf(control);
    widget->setGeometry(control->Left() + in.Left, control->Top() + in.Top - mh, std::max(1, cr.Width()),
                        std::max(1, cr.Height() + mh));
  } else {
    TPoint po{0, 0};
    TWinControl* host = control->Parent() ? control->Parent() : ParentWindowHost(control);
    if (Window* pw = WindowOf(host)) po = pw->ClientOffset();
    widget->setGeometry(po.x + control->Left(), po.y + control->Top(), control->Width(), control->Height());
  }
  syncing_geometry = false;
  if (surface && !native) Surface();
}

void Window::FrameChanged() {
  SyncGeometry();
  for (int i = 0; i < control->ControlCount(); ++i)
    if (auto* c = dynamic_cast<TWinControl*>(control->Controls(i)))
      if (Window* cw = WindowOf(c)) cw->SyncGeometry();
  nc_invalid = true;
  InvalidateAll(true);
}

void Window::SyncVisible() {
  if (!widget) return;
  widget->setVisible(control->Visible());
}

void Window::SyncEnabled() {
  if (widget) widget->setEnabled(control->Enabled());
}

void Window::SyncFontAndColors() {
  if (!widget || !native) return;
  LOGFONTW lf;
  if (GetFontRecord(control->Font()->Handle(), &lf)) widget->setFont(qx::gdi::WidgetFont(lf));
  auto qc = [](TColor c) {
    TColor v = ColorToRGB(c);
    return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
  };
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Base, qc(control->Color()));
  pal.setColor(QPalette::Window, qc(control->Color()));
  pal.setColor(QPalette::Text, qc(control->Font()->Color()));
  pal.setColor(QPalette::WindowText, qc(control->Font()->Color()));
  widget->setPalette(pal);
}

void Window::SyncCursor() {
  if (!widget) return;
  TCursor c = Screen && Screen->Cursor() != crDefault ? Screen->Cursor() : control->Cursor();
  widget->setCursor(CursorFor(c));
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
      switch (form->BorderStyle()) {
        case bsNone: f |= Qt::FramelessWindowHint; break;
        case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
        case bsToolWindow: case bsSizeToolWin: f = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
        default: {
          f |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
          TBorderIcons bi = form->BorderIcons();
          if (bi.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
          if (bi.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
          if (bi.Contains(biMaximize) && form->BorderStyle() == bsSizeable) f |= Qt::WindowMaximizeButtonHint;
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

// ---------------------------------------------------------------------------
// Key codes

int QtKeyToVk(int k, bool keypad) {
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return VK_NUMPAD0 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Slash: return VK_DIVIDE;
      case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Enter: return VK_RETURN;
      default: break;
    }
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Plus: case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

int VkToQtKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return vk;
  if (vk >= '0' && vk <= '9') return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_SPACE: return Qt::Key_Space;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_RETURN: return Qt::Key_Return;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_SNAPSHOT: return Qt::Key_Print;
    case VK_CLEAR: return Qt::Key_Clear;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_LWIN: case VK_RWIN: return Qt::Key_Meta;
    case VK_APPS: return Qt::Key_Menu;
    case VK_CAPITAL: return Qt::Key_CapsLock;
    case VK_NUMLOCK: return Qt::Key_NumLock;
    case VK_SCROLL: return Qt::Key_ScrollLock;
    case VK_HELP: return Qt::Key_Help;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_OEM_1: return Qt::Key_Semicolon;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_2: return Qt::Key_Slash;
    case VK_OEM_3: return Qt::Key_QuoteLeft;
    case VK_OEM_4: return Qt::Key_BracketLeft;
    case VK_OEM_5: return Qt::Key_Backslash;
    case VK_OEM_6: return Qt::Key_BracketRight;
    case VK_OEM_7: return Qt::Key_Apostrophe;
    default: return Qt::Key_unknown;
  }
}

TShiftState ShiftFromQt(int modifiers, int buttons) {
  TShiftState s;
  if (modifiers & Qt::ShiftModifier) s << ssShift;
  if (modifiers & Qt::ControlModifier) s << ssCtrl;
  if (modifiers & Qt::AltModifier) s << ssAlt;
  if (buttons & Qt::LeftButton) s << ssLeft;
  if (buttons & Qt::RightButton) s << ssRight;
  if (buttons & Qt::MiddleButton) s << ssMiddle;
  return s;
}

int ModifiersFromShift(TShiftState s) {
  int m = 0;
  if (s.Contains(ssShift)) m |= Qt::ShiftModifier;
  if (s.Contains(ssCtrl)) m |= Qt::ControlModifier;
  if (s.Contains(ssAlt)) m |= Qt::AltModifier;
  return m;
}

// ---------------------------------------------------------------------------
// Event translation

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

using namespace qx::gui;

// ---------------------------------------------------------------------------
// TControlCanvas: drawing on a control's window surface.

void TControlCanvas::SetInPaint(bool v) {
  prepared_in_paint_ = v;
  if (!v) prepared_ = TRect(-1, -1, -1, -1);
}

void TControlCanvas::Prepare() {
  if (!control_ || prepared_in_paint_) return;
  TRect r = SurfaceRectOf(control_);
  if (r == prepared_) return;
  prepared_ = r;
  TCanvas::DcState& s = Dc();
  s.vp_org = r.TopLeft();
  s.has_clip = true;
  s.clip = {r};
}

TSize TControlCanvas::DeviceSize() {
  if (!control_) return {0, 0};
  TWinControl* w = control_->WindowOwner();
  Window* win = WindowOf(w);
  if (win) return win->SurfaceSize();
  TRect r = SurfaceRectOf(control_);
  return {r.Right, r.Bottom};
}

QPainter* TControlCanvas::BeginPaint() {
  if (!control_) return nullptr;
  TWinControl* w = control_->WindowOwner();
  if (!w) return nullptr;
  if (!w->HandleAllocated()) {
    try {
      w->HandleNeeded();
    } catch (...) {
      return nullptr;
    }
  }
  Window* win = WindowOf(w);
  if (!win || win->native) return nullptr;
  QImage* img = win->Surface();
  if (!img) return nullptr;
  if (depth_++ == 0) {
    painter_ = win->AcquirePainter(img);
    painter_window_ = win;
  }
  return painter_;
}

void TControlCanvas::EndPaint(QPainter*) {
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (painter_window_) painter_window_->ReleasePainter();
  painter_window_ = nullptr;
  painter_ = nullptr;
  if (!control_) return;
  Window* win = WindowOf(control_->WindowOwner());
  if (win && !win->painting) {
    TRect r = SurfaceRectOf(control_);
    win->Flush(&r);
  }
}

QImage* TControlCanvas::RasterImage(bool for_write) {
  if (!control_) return nullptr;
  TWinControl* w = control_->WindowOwner();
  if (!w) return nullptr;
  Window* win = WindowOf(w);
  if (!win || win->native) return nullptr;
  QImage* img = win->Surface();
  if (img && for_write && !win->painting) win->Flush(nullptr);
  return img;
}

// ---------------------------------------------------------------------------
// Window-handle calls

namespace {
TWinControl* Ctl(HWND h) {
  return ControlOfHandle(h);
}
}  // namespace

TWinControl* FindControl(HWND handle) { return Ctl(handle); }

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!IsMainThread()) {
    // As across threads in Windows: the window's thread handles it while
    // the sender waits.
    LRESULT r = 0;
    Application->RunOnMainThread([&] { r = SendMessage(wnd, msg, wparam, lparam); });
    return r;
  }
  TWinControl* c = Ctl(wnd);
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
  TPoint a = from ? (Ctl(from) ? Ctl(from)->ClientOrigin() : TPoint()) : TPoint();
  TPoint b = to ? (Ctl(to) ? Ctl(to)->ClientOrigin() : TPoint()) : TPoint();
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELPARAM(dx, dy);
}

BOOL InvalidateRect(HWND wnd, const TRect* r, BOOL erase) {
  if (!IsMainThread()) {
    if (!IsWindow(wnd)) return 0;
    std::optional<TRect> copy;
    if (r) copy = *r;
    Application->QueueOnMainThread([wnd, copy, erase] { InvalidateRect(wnd, copy ? &*copy : nullptr, erase); });
    return 1;
  }
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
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
  TPoint o = w->ClientOffset();
  TRect s = *r;
  OffsetRect(&s, o.x, o.y);
  w->Validate(&s);
  return 1;
}

BOOL UpdateWindow(HWND wnd) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  w->PaintNow();
  return 1;
}

BOOL RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, UINT flags) {
  TWinControl* c = Ctl(wnd);
  Window* w = WindowOf(c);
  if (!w) return 0;
  if (flags & RDW_FRAME) w->nc_invalid = true;
  if (flags & RDW_INVALIDATE) {
    bool er = (flags & RDW_ERASE) != 0;
    if (rgn) {
      TRect box;
      GetRgnBox(rgn, &box);
      c->InvalidateRect(box, er);
    } else if (r) {
      c->InvalidateRect(*r, er);
    } else {
      w->InvalidateAll(er);
    }
    if (flags & RDW_ALLCHILDREN) {
      for (int i = 0; i < c->ControlCount(); ++i)
        if (auto* ch = dynamic_cast<TWinControl*>(c->Controls(i)); ch && ch->HandleAllocated())
          RedrawWindow(ch->Handle(), nullptr, nullptr, flags & ~RDW_UPDATENOW);
    }
  }
  if (flags & RDW_VALIDATE) ValidateRect(wnd, r);
  if (flags & RDW_FRAME) w->Flush(nullptr);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) w->PaintNow();
  return 1;
}

BOOL ScrollWindow(HWND wnd, int dx, int dy, const TRect* scroll, const TRect* clip) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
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
  QImage copy = img->copy(area.Left, area.Top, area.Width(), area.Height());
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
  std::vector<TRect> uncovered = qx::gdi::RegionCombine({area}, {dest}, RGN_DIFF);
  for (const TRect& r : uncovered) {
    TRect x;
    if (IntersectRect(&x, &r, &cl)) w->Invalidate(x, true);
  }
  w->Flush(&cl);
  return 1;
}

namespace {
std::vector<std::unique_ptr<TControlCanvas>>& Dcs() {
  static std::vector<std::unique_ptr<TControlCanvas>> v;
  return v;
}
}  // namespace

HDC GetDC(HWND wnd) {
  TWinControl* c = Ctl(wnd);
  if (!c) return ScreenCanvas();
  auto dc = std::make_unique<TControlCanvas>(c);
  dc->Prepare();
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
  if (it == v.end()) return 0;
  v.erase(it);
  return 1;
}

BOOL ShowWindow(HWND wnd, int cmd) {
  TWinControl* c = Ctl(wnd);
  if (!c) return 0;
  BOOL was = c->Visible();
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
  int l = flags & SWP_NOMOVE ? c->Left() : x;
  int t = flags & SWP_NOMOVE ? c->Top() : y;
  int w = flags & SWP_NOSIZE ? c->Width() : cx;
  int h = flags & SWP_NOSIZE ? c->Height() : cy;
  c->SetBounds(l, t, w, h);
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_BOTTOM) c->SendToBack();
    else if (insert_after == HWND_TOP) c->BringToFront();
  }
  if (flags & SWP_FRAMECHANGED) {
    if (Window* win = WindowOf(c)) win->FrameChanged();
  }
  if (flags & SWP_SHOWWINDOW) c->SetVisible(true);
  if (flags & SWP_HIDEWINDOW) c->SetVisible(false);
  return 1;
}

BOOL MoveWindow(HWND wnd, int x, int y, int w, int h, BOOL) {
  return SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER);
}

BOOL SetForegroundWindow(HWND wnd) {
  auto* f = dynamic_cast<TCustomForm*>(Ctl(wnd));
  if (!f) {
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
  return SetForegroundWindow(wnd) || c->Parent();
}

HWND SetCapture(HWND wnd) {
  HWND old = g_capture;
  if (old == wnd) return old;
  g_capture = wnd;
  if (TWinControl* oc = Ctl(old)) {
    if (oc->Widget() && oc->Widget()->isVisible() && QWidget::mouseGrabber() == oc->Widget())
      oc->Widget()->releaseMouse();
    oc->Perform(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  }
  if (TWinControl* nc = Ctl(wnd)) {
    if (nc->Widget() && nc->Widget()->isVisible() && QGuiApplication::platformName() != "offscreen")
      nc->Widget()->grabMouse();
  }
  return old;
}

BOOL ReleaseCapture() {
  HWND old = g_capture;
  g_capture = nullptr;
  if (TWinControl* oc = Ctl(old)) {
    if (oc->Widget() && QWidget::mouseGrabber() == oc->Widget()) oc->Widget()->releaseMouse();
    oc->Perform(WM_CAPTURECHANGED, 0, 0);
  }
  return 1;
}

HWND GetCapture() { return Ctl(g_capture) ? g_capture : nullptr; }

HWND SetFocus(HWND wnd) {
  HWND old = Ctl(g_focus) ? g_focus : nullptr;
  if (old == wnd) return old;
  TWinControl* nc = Ctl(wnd);
  if (wnd && !nc) return nullptr;
  g_focus = wnd;
  if (TWinControl* oc = Ctl(old)) oc->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  if (g_focus != wnd) return old;
  if (nc) {
    nc->Perform(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (g_focus == wnd && nc->Widget()) {
      g_setting_focus = true;
      nc->Widget()->setFocus(Qt::OtherFocusReason);
      g_setting_focus = false;
    }
  }
  return old;
}

HWND GetFocus() { return Ctl(g_focus) ? g_focus : nullptr; }

HWND GetActiveWindow() {
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()) return Screen->ActiveForm()->Handle();
  return nullptr;
}

BOOL GetCursorPos(TPoint* p) {
  if (!p) return 0;
  *p = g_cursor_pos;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  g_cursor_pos = {x, y};
  // On a real display the pointer itself moves (the offscreen platform has
  // none: there the position is only remembered).
  if (qApp && QGuiApplication::platformName() != "offscreen") QCursor::setPos(x, y);
  return 1;
}

TWinControl* FindVCLWindow(TPoint screen) {
  if (!Screen) return nullptr;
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

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return g_key_down[vk] ? static_cast<SHORT>(0xFF80) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk) ? static_cast<SHORT>(0x8000) : 0; }

TShiftState KeyDataToShiftState(LPARAM key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (key_data & (1 << 29)) s << ssAlt;
  return s;
}

TShiftState KeysToShiftState(int keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

// ---- timers

std::uintptr_t SetTimer(HWND wnd, std::uintptr_t id, UINT elapse, void*) {
  TWinControl* c = Ctl(wnd);
  Window* w = WindowOf(c);
  if (!w || !w->widget) return 0;
  if (id == 0) id = 1;
  auto deliver = [wnd, id] {
    TWinControl* c = Ctl(wnd);
    if (!c) return;
    if (PassOnMessage(wnd, WM_TIMER, id, 0)) return;
    Guarded(c, [&] { c->Perform(WM_TIMER, id, 0); });
  };
  if (qx::gui::VirtualTimeActive()) {
    auto it = w->timers.find(id);
    if (it != w->timers.end()) it->second->stop();
    qx::gui::StartVirtualTimer(w, id, elapse, false, deliver);
    return id;
  }
  qx::gui::StopVirtualTimer(w, id);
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
  const bool was_virtual = qx::gui::StopVirtualTimer(w, id);
  auto it = w->timers.find(id);
  if (it == w->timers.end()) return was_virtual ? 1 : 0;
  it->second->stop();
  it->second->deleteLater();
  w->timers.erase(it);
  return 1;
}

// ---- scroll bars

namespace qx::gui {
namespace {
// Where the parts of a window's scroll bar lie (client coordinates; the
// bars sit right of and below the client area).
struct BarParts {
  TRect rect;
  int button = 0;   // arrow size along the bar
  int thumb = 0;    // thumb length, 0 without a thumb
  int at = 0;       // thumb start from the bar's start
  int track = 0;    // room between the arrows
  bool vertical = false;
};

BarParts PartsOf(Window* w, int bar) {
  BarParts p;
  TRect cr = w->control->ClientRect();
  int sbw = ScrollBarThickness(w, SB_VERT), sbh = ScrollBarThickness(w, SB_HORZ);
  p.vertical = bar == SB_VERT;
  p.rect = p.vertical ? Bounds(cr.Right, 0, sbw, cr.Height()) : Bounds(0, cr.Bottom, cr.Width(), sbh);
  int len = p.vertical ? p.rect.Height() : p.rect.Width();
  p.button = ScrollBarButtonSize(w, bar);
  if (2 * p.button > len) p.button = len / 2;
  p.track = len - 2 * p.button;
  const ScrollBarState& st = w->bars[bar];
  int range = st.max - st.min + 1;
  if (p.track > 8 && range > 0 && st.enabled) {
    int page = st.page > 0 ? static_cast<int>(st.page) : 1;
    p.thumb = std::max(std::min(ScrollBarMinThumb(w, bar), p.track),
                       static_cast<int>(static_cast<long long>(p.track) * std::min(page, range) / range));
    int maxpos = std::max(1, range - page);
    int pos = std::clamp((st.tracking ? st.track_pos : st.pos) - st.min, 0, maxpos);
    p.at = p.button + static_cast<int>(static_cast<long long>(p.track - p.thumb) * pos / maxpos);
  }
  return p;
}

int PositionAt(Window* w, int bar, int along) {
  BarParts p = PartsOf(w, bar);
  const ScrollBarState& st = w->bars[bar];
  int range = st.max - st.min + 1;
  int page = st.page > 0 ? static_cast<int>(st.page) : 1;
  int maxpos = std::max(0, range - page);
  int room = p.track - p.thumb;
  if (room <= 0) return st.min;
  int at = std::clamp(along - p.button, 0, room);
  return st.min + static_cast<int>((static_cast<long long>(at) * maxpos + room / 2) / room);
}
}  // namespace

bool ScrollBarMouse(TWinControl* c, TMessage& m) {
  Window* w = WindowOf(c);
  if (!w) return false;
  UINT scroll_msg = 0;
  if (w->drag_bar < 0 && (m.Msg == WM_NCMOUSEMOVE || m.Msg == WM_MOUSEMOVE || m.Msg == CM_MOUSELEAVE)) {
    // Hot-tracked bars follow the mouse; nothing else happens here.
    int bar = m.Msg != WM_NCMOUSEMOVE ? -1
              : m.WParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT
              : m.WParam == static_cast<WPARAM>(HTHSCROLL) ? SB_HORZ : -1;
    int part = -1;
    if (bar >= 0 && w->bars[bar].visible) {
      TPoint p = c->ScreenToClient(LParamToPoint(m.LParam));
      BarParts parts = PartsOf(w, bar);
      int along = parts.vertical ? p.y - parts.rect.Top : p.x - parts.rect.Left;
      int len = parts.vertical ? parts.rect.Height() : parts.rect.Width();
      if (along < parts.button) part = SB_LINEUP;
      else if (along >= len - parts.button) part = SB_LINEDOWN;
      else if (parts.thumb > 0 && along >= parts.at && along < parts.at + parts.thumb) part = SB_THUMBTRACK;
    }
    TrackScrollBarHot(w, part < 0 ? -1 : bar, part);
    return false;
  }
  if (m.Msg == WM_NCLBUTTONDOWN || m.Msg == WM_NCLBUTTONDBLCLK) {
    int bar = m.WParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : m.WParam == static_cast<WPARAM>(HTHSCROLL) ? SB_HORZ : -1;
    if (bar < 0 || !w->bars[bar].visible || !w->bars[bar].enabled) return false;
    TPoint p = c->ScreenToClient(LParamToPoint(m.LParam));
    BarParts parts = PartsOf(w, bar);
    int along = parts.vertical ? p.y - parts.rect.Top : p.x - parts.rect.Left;
    int len = parts.vertical ? parts.rect.Height() : parts.rect.Width();
    int code;
    if (along < parts.button) code = SB_LINEUP;
    else if (along >= len - parts.button) code = SB_LINEDOWN;
    else if (parts.thumb > 0 && along < parts.at) code = SB_PAGEUP;
    else if (parts.thumb > 0 && along >= parts.at + parts.thumb) code = SB_PAGEDOWN;
    else if (parts.thumb > 0) code = SB_THUMBTRACK;
    else return true;
    w->drag_bar = bar;
    w->drag_code = code;
    w->drag_offset = along - parts.at;
    HWND h = w->handle;
    SetCapture(h);
    if (!ControlOfHandle(h)) return true;
    scroll_msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    if (code == SB_THUMBTRACK) {
      w->bars[bar].tracking = true;
      w->bars[bar].track_pos = w->bars[bar].pos;
    } else {
      c->Perform(scroll_msg, MAKEWPARAM(code, 0), 0);
    }
    return true;
  }
  if (w->drag_bar < 0) return false;
  int bar = w->drag_bar;
  scroll_msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  HWND h = w->handle;
  if (m.Msg == WM_MOUSEMOVE || m.Msg == WM_NCMOUSEMOVE) {
    if (w->drag_code == SB_THUMBTRACK) {
      TPoint p = m.Msg == WM_MOUSEMOVE ? LParamToPoint(m.LParam) : c->ScreenToClient(LParamToPoint(m.LParam));
      BarParts parts = PartsOf(w, bar);
      int along = (parts.vertical ? p.y - parts.rect.Top : p.x - parts.rect.Left) - w->drag_offset;
      int pos = PositionAt(w, bar, along);
      if (pos != w->bars[bar].track_pos) {
        w->bars[bar].track_pos = pos;
        w->nc_invalid = true;
        w->Flush(nullptr);
        c->Perform(scroll_msg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
      }
    }
    return true;
  }
  if (m.Msg == WM_LBUTTONUP || m.Msg == WM_NCLBUTTONUP || m.Msg == WM_CAPTURECHANGED) {
    int code = w->drag_code;
    w->drag_bar = -1;
    if (code == SB_THUMBTRACK) {
      int pos = w->bars[bar].track_pos;
      w->bars[bar].tracking = false;
      c->Perform(scroll_msg, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
      if (!ControlOfHandle(h)) return true;
    }
    c->Perform(scroll_msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    if (!ControlOfHandle(h)) return true;
    if (m.Msg != WM_CAPTURECHANGED && GetCapture() == h) ReleaseCapture();
    w->nc_invalid = true;
    w->Flush(nullptr);
    return m.Msg != WM_CAPTURECHANGED;
  }
  return m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL;
}

void SendCommandNotify(TWinControl* control, WORD code) {
  if (!control || !control->Parent()) {
    if (control) control->Perform(CN_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(control->Handle()));
    return;
  }
  control->Parent()->Perform(WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(control->Handle()));
}
}  // namespace qx::gui

namespace {
ScrollBarState* BarOf(HWND wnd, int bar) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &w->bars[bar];
}
void BarChanged(HWND wnd, bool redraw, bool layout) {
  TWinControl* c = Ctl(wnd);
  Window* w = WindowOf(c);
  if (!w) return;
  w->nc_invalid = true;
  if (layout) {
    TRect cr = c->ClientRect();
    c->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.Width(), cr.Height()));
    w->InvalidateAll(true);
  }
  if (redraw) w->Flush(nullptr);
}
}  // namespace

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  ScrollBarState* b = BarOf(wnd, bar);
  if (!b || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b->page = info->nPage;
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  int maxpos = b->max - std::max(static_cast<int>(b->page) - 1, 0);
  if (b->pos > maxpos) b->pos = maxpos;
  if (b->pos < b->min) b->pos = b->min;
  BarChanged(wnd, redraw != 0, false);
  return b->pos;
}

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
  ScrollBarState* b = BarOf(wnd, bar);
  if (!b || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->tracking ? b->track_pos : b->pos;
  return 1;
}

int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  ScrollBarState* b = BarOf(wnd, bar);
  if (!b) return 0;
  int old = b->pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND wnd, int bar) {
  ScrollBarState* b = BarOf(wnd, bar);
  return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND wnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  return SetScrollInfo(wnd, bar, &si, redraw) >= 0 && BarOf(wnd, bar) != nullptr;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
  Window* w = WindowOf(Ctl(wnd));
  if (!w) return 0;
  bool changed = false;
  auto set = [&](int b) {
    if (w->bars[b].visible != (show != 0)) {
      w->bars[b].visible = show != 0;
      changed = true;
    }
  };
  if (bar == SB_HORZ || bar == SB_BOTH) set(SB_HORZ);
  if (bar == SB_VERT || bar == SB_BOTH) set(SB_VERT);
  if (changed) {
    w->FrameChanged();
    BarChanged(wnd, true, true);
  }
  return 1;
}
