// The window behind a windowed control's handle: its surface (what the
// window shows), painting it, the parts that wait for WM_PAINT, keeping the
// Qt widget in step with the control; and TControlCanvas, drawing on it.
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/nonclient_private.h"
#include "platform/gui/parent_window.h"
#include "platform/gui/std_private.h"
#include "platform/gui/virtual_timers.h"
#include "platform/gui/widget_host_private.h"

namespace qx::gui {

namespace host {

// Keeps each non-native window's picture in an image and brings it to the Qt widget. Invalidate
// gathers rectangles in surface coordinates; PaintNow takes them and sends the control its paint
// messages, the drawing goes through TControlCanvas onto Surface(), and Flush asks the widget to
// show the result. Drawing calls share one QPainter, counted by AcquirePainter and ReleasePainter.
// Native windows have no surface, as their widget draws itself. A message handler may destroy the
// window, so PaintNow checks the handle before it touches the Window again. The Sync methods carry
// the control's properties over to the widget.
int MenuHeightOf(TWinControl* w) {
  auto* f = dynamic_cast<TCustomForm*>(w);
  return f && !f->Parent() ? f->MenuBarHeight() : 0;
}

}  // namespace host

using namespace host;

namespace {

QRegion ToRegion(const std::vector<TRect>& rects) {
  QRegion r;
  for (const TRect& t : rects) r += QRect(t.Left, t.Top, t.Width(), t.Height());
  return r;
}

TRect Bounding(const std::vector<TRect>& rects) { return qx::gdi::RegionBox(rects); }

// The client rectangle of a control inside the surface of its window.
TRect SurfaceRectOf(TControl* c) {
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    // A parentless window's surface begins with the menu bar and leaves the frame out, while a
    // child's surface includes its own insets.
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
  // A graphic control has no surface of its own, so its place is counted from the parent's client
  // corner: Left 10 in a parent with an inset of 2 gives 12.
  TRect pr = SurfaceRectOf(p);
  return Bounds(pr.Left + c->Left(), pr.Top + c->Top(), c->Width(), c->Height());
}

}  // namespace

// Custom cursors live in application.cpp.
QCursor CursorFor(TCursor c);
QCursor* CursorOfHandle(HCURSOR h);

// ---------------------------------------------------------------------------
// Window

Window::Window(TWinControl* c) : control(c) {}

Window::~Window() {
  // The painter draws on the surface image, so it must go before the members are destroyed.
  delete held_painter;
  StopVirtualTimers(this);
  // Not deleted at once: a timer's own WM_TIMER may be what ends the window.
  for (auto& [id, t] : timers) {
    t->stop();
    t->deleteLater();
  }
  timers.clear();
}

// Where the client area starts on the surface. It has to agree with SurfaceRectOf, which places
// the drawing.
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

// Gives the image and rebuilds it when the size has changed, so a pointer from an earlier call may
// no longer be valid. Null for native windows and for empty sizes.
QImage* Window::Surface() {
  if (native) return nullptr;
  TSize s = SurfaceSize();
  if (s.cx <= 0 || s.cy <= 0) return nullptr;
  if (surface && surface_size.cx == s.cx && surface_size.cy == s.cy) return surface.get();
  // A painter held on the old image has to end before that image is replaced.
  DropPainter();
  auto img = std::make_unique<QImage>(s.cx, s.cy, QImage::Format_RGB32);
  img->fill(QColor(GetRValue(ColorToRGB(control->Color())), GetGValue(ColorToRGB(control->Color())),
                   GetBValue(ColorToRGB(control->Color()))));
  // A first surface has no old picture to keep, and the two class styles ask for a full repaint on
  // a change of size.
  bool full = (params.WindowClass.style & (CS_HREDRAW | CS_VREDRAW)) != 0 || !surface;
  // Measured now, because surface points to the new image further down.
  TRect old_rect = surface ? TRect(0, 0, surface->width(), surface->height()) : TRect();
  if (surface) {
    QPainter p(img.get());
    p.drawImage(0, 0, *surface);
  }
  surface = std::move(img);
  surface_size = s;
  nc_invalid = true;
  if (full) {
    InvalidateAll(true);
  } else {
    TRect all(0, 0, s.cx, s.cy);
    // Only the gained strips are marked: growing from 100 x 80 to 120 x 90 marks columns 100 to
    // 120 and rows 80 to 90. Shrinking marks nothing here.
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
  // An area wholly outside the surface leaves both the list and the erase flag alone.
  if (!IntersectRect(&x, &r, &all)) return;
  invalid = qx::gdi::RegionCombine(invalid, {x}, RGN_OR);
  // One flag serves the whole window: once set, it stays until the next paint or until everything
  // is validated.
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
  // As long as any area is left, the background may still have to be erased for it.
  if (invalid.empty()) erase = false;
}

TCanvas* Window::PaintCanvas() {
  // A custom control draws on its own canvas, so PaintNow has to set origin and clip on that one.
  // Other controls get a canvas made at the first paint and kept.
  if (auto* cc = dynamic_cast<TCustomControl*>(control)) return cc->Canvas();
  if (!paint_canvas) paint_canvas = std::make_unique<TControlCanvas>(control);
  paint_canvas->Prepare();
  return paint_canvas.get();
}

void Window::PaintNow() {
  // The painting flag turns away a nested call, such as a paint handler calling UpdateWindow.
  if (native || painting || !widget || no_redraw) return;
  // Comes before the test for invalid areas, because rebuilding the surface may itself add some.
  QImage* img = Surface();
  if (!img) return;
  if (invalid.empty() && !nc_invalid) return;
  HWND h = handle;
  painting = true;
  // Taken over and cleared before any message goes out, so that what the handlers invalidate
  // meanwhile is kept for the next paint.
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
    // When only the frame was invalid, neither WM_ERASEBKGND nor WM_PAINT is sent.
    if (clip.empty()) return;
    // A member, because AcquirePainter and PaintGraphicChild read it while the control paints.
    paint_clip = clip;
    TCanvas* dc = PaintCanvas();
    // The settings below replace whatever mapping, origin and clip the program left on the canvas;
    // RestoreDC brings them back afterwards.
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
    // Keeps one painter open through the whole paint, where each drawing call would otherwise open
    // and end its own.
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
    // While this is set, Prepare leaves the canvas alone; otherwise it could widen the clip from
    // the invalid parts to the whole client area.
    struct InPaint {
      TControlCanvas* c;
      explicit InPaint(TControlCanvas* x) : c(x) { if (c) c->SetInPaint(true); }
      ~InPaint() { if (c) c->SetInPaint(false); }
    } in_paint(tcc);
    try {
      if (er) control->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      // The erase handler may have destroyed the window.
      if (ControlOfHandle(h)) control->Perform(WM_PAINT, 0, 0);
    } catch (...) {
      // The canvas belongs to the window or its control and may have gone with it.
      if (ControlOfHandle(h)) RestoreDC(dc, saved);
      throw;
    }
    if (ControlOfHandle(h)) RestoreDC(dc, saved);
  });
  if (!ControlOfHandle(h)) return;
  paint_clip.clear();
  painting = false;
  TRect box = Bounding(region);
  // The frame can lie outside the invalid rectangles, so after painting it the whole widget is
  // updated.
  if (nc) Flush(nullptr);
  else Flush(&box);
}

// Paints a graphic control on its parent's surface, cut to the part that is being painted. It
// relies on paint_clip, so outside PaintNow, when that is empty, it does nothing.
void Window::PaintGraphicChild(TGraphicControl* g) {
  TRect r = SurfaceRectOf(g);
  std::vector<TRect> clip;
  for (const TRect& t : paint_clip) {
    TRect x;
    if (IntersectRect(&x, &t, &r)) clip.push_back(x);
  }
  if (clip.empty()) return;
  // The cast is unchecked: a graphic control's canvas has to be a TControlCanvas.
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
    // Undone on the way out of an exception as well, or Prepare would go on skipping this canvas.
    c->SetInPaint(false);
    RestoreDC(c, saved);
    throw;
  }
  c->SetInPaint(false);
  RestoreDC(c, saved);
}

QPainter* Window::AcquirePainter(QImage* img) {
  // After a resize the held painter still belongs to the old image; it is replaced once nobody
  // uses it.
  if (held_painter && held_device != img && painter_users == 0) DropPainter();
  if (!held_painter) {
    held_painter = new QPainter(img);
    held_device = img;
    // Limits the painter itself to the invalid parts, whatever clip the canvas sets up.
    if (painting && !paint_clip.empty()) held_painter->setClipRegion(ToRegion(paint_clip));
  }
  ++painter_users;
  return held_painter;
}

void Window::ReleasePainter() {
  if (painter_users > 0) --painter_users;
  // During PaintNow hold_painter keeps the painter open even when its users drop to 0.
  if (painter_users == 0 && !hold_painter) DropPainter();
}

void Window::DropPainter() {
  if (!held_painter || painter_users > 0) return;
  held_painter->end();
  delete held_painter;
  held_painter = nullptr;
  held_device = nullptr;
}

// Draws from the outside inwards: the sizing or dialog frame, then the edge or border, then the
// scroll bars. The client area is cut out of the clip, so the fills over the whole size do not
// touch the control's picture.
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
  // WS_CAPTION consists of WS_BORDER and WS_DLGFRAME, so WS_DLGFRAME means a dialog frame only
  // when WS_BORDER is absent.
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
    // Moves the origin inside the frame, so that the edge code below can start at (0, 0) with or
    // without one: a frame of 4 turns a width of 200 into 192.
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
    // With a one-pixel pen drawRect covers one pixel more than the given size, hence the -1.
    p.drawRect(0, 0, sz.cx - 1, sz.cy - 1);
    b = 1;
  }
  // The scroll bar rectangles count from the surface's corner again.
  p.resetTransform();
  // Scroll bars in their look (flat_scroll_bars.cpp).
  int sbw = ScrollBarThickness(this, SB_VERT), sbh = ScrollBarThickness(this, SB_HORZ);
  if (bars[SB_VERT].visible)
    PaintScrollBar(p, this, SB_VERT, Bounds(in.Left + cr.Width(), in.Top, sbw, cr.Height()));
  if (bars[SB_HORZ].visible)
    PaintScrollBar(p, this, SB_HORZ, Bounds(in.Left, in.Top + cr.Height(), cr.Width(), sbh));
  // The square where the two bars meet belongs to neither of them.
  if (bars[SB_VERT].visible && bars[SB_HORZ].visible)
    p.fillRect(in.Left + cr.Width(), in.Top + cr.Height(), sbw, sbh, qc(clBtnFace));
  (void)b;
}

// Only asks Qt to show the widget again later; it marks nothing as invalid. It does nothing while
// no_redraw is set.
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
    const int w = std::max(1, cr.Width()), h = std::max(1, cr.Height() + mh);
    // A form whose border cannot be dragged keeps the size the program
    // gives it: its smallest and largest sizes are that size, so a window
    // manager offers neither resizing nor maximising.
    if (auto* form = dynamic_cast<TCustomForm*>(control)) {
      const TFormBorderStyle b = form->BorderStyle();
      if (b == bsDialog || b == bsSingle || b == bsToolWindow) {
        // Set before setGeometry, which keeps to these limits and would otherwise hold the widget
        // at its previous size.
        widget->setMinimumSize(w, h);
        widget->setMaximumSize(w, h);
      }
    }
    // The widget covers menu bar and client area, and the top inset includes the menu. With Left
    // and Top 100, insets 8 and 30 and a menu of 20, it goes to (108, 110).
    widget->setGeometry(control->Left() + in.Left, control->Top() + in.Top - mh, w, h);
  } else {
    TPoint po{0, 0};
    TWinControl* host = control->Parent() ? control->Parent() : ParentWindowHost(control);
    // A child's position counts from the parent's client area, but its widget lies in the parent's
    // widget, which may begin with a menu bar or a border.
    if (Window* pw = WindowOf(host)) po = pw->ClientOffset();
    widget->setGeometry(po.x + control->Left(), po.y + control->Top(), control->Width(), control->Height());
  }
  syncing_geometry = false;
  // Adapts an existing surface at once; one that was never needed is not created here.
  if (surface && !native) Surface();
}

void Window::FrameChanged() {
  SyncGeometry();
  // The children's widgets are placed by this window's ClientOffset, which a changed frame moves
  // although their own Left and Top stay the same.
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
  // Only native widgets draw with Qt's font and palette; the others are painted by the control
  // with its own.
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
  KeepDisabledEditColours(widget, pal);
  widget->setPalette(pal);
}

void Window::SyncCursor() {
  if (!widget) return;
  // A Screen cursor other than crDefault overrides the control's own.
  TCursor c = Screen && Screen->Cursor() != crDefault ? Screen->Cursor() : control->Cursor();
  widget->setCursor(CursorFor(c));
}

}  // namespace qx::gui

using namespace qx::gui;

// ---------------------------------------------------------------------------
// TControlCanvas: drawing on a control's window surface.

void TControlCanvas::SetInPaint(bool v) {
  prepared_in_paint_ = v;
  // An impossible rectangle, so that the next Prepare sets origin and clip anew.
  if (!v) prepared_ = TRect(-1, -1, -1, -1);
}

void TControlCanvas::Prepare() {
  if (!control_ || prepared_in_paint_) return;
  TRect r = SurfaceRectOf(control_);
  // As long as the control has not moved or changed size, an origin or clip that the program set
  // itself is kept.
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
  // Drawing on a control without a window creates it; if that fails, null is returned and there is
  // nothing to draw on.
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
  // Calls may nest: only the outermost one takes a painter, and each call that gave a painter
  // needs its EndPaint.
  if (depth_++ == 0) {
    painter_ = win->AcquirePainter(img);
    painter_window_ = win;
  }
  return painter_;
}

void TControlCanvas::EndPaint(QPainter*) {
  // Reached when BeginPaint gave null, as it does not count such a call.
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (painter_window_) painter_window_->ReleasePainter();
  painter_window_ = nullptr;
  painter_ = nullptr;
  if (!control_) return;
  Window* win = WindowOf(control_->WindowOwner());
  // Within PaintNow the update follows once at the end, not after each drawing call.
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
  // Asked for before the caller writes; this works because Qt's update only schedules the repaint
  // for the event loop.
  if (img && for_write && !win->painting) win->Flush(nullptr);
  return img;
}
