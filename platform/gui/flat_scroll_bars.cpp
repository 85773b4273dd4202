#include "platform/gui/flat_scroll_bars.h"

#include <QColor>
#include <QPainter>
#include <QPolygon>
#include <QRect>

#include <algorithm>

#include "platform/gui/control_private.h"

namespace qx::gui {

namespace {
QColor Qc(TColor c) {
  TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}
QRect Qr(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// A small filled triangle pointing along the bar, centred in r.
void Arrow(QPainter& p, const TRect& r, bool vertical, bool up, TColor color) {
  int s = std::max(2, std::min(r.Width(), r.Height()) / 4);
  int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  QPolygon tri;
  if (vertical) {
    int y0 = cy - s / 2, y1 = y0 + s;
    if (up) tri << QPoint(cx, y0) << QPoint(cx - s, y1) << QPoint(cx + s, y1);
    else tri << QPoint(cx, y1) << QPoint(cx - s, y0) << QPoint(cx + s, y0);
  } else {
    int x0 = cx - s / 2, x1 = x0 + s;
    if (up) tri << QPoint(x0, cy) << QPoint(x1, cy - s) << QPoint(x1, cy + s);
    else tri << QPoint(x1, cy) << QPoint(x0, cy - s) << QPoint(x0, cy + s);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qc(color));
  p.drawPolygon(tri);
  p.setBrush(Qt::NoBrush);
}

// One part (arrow button or thumb) in the bar's mode.
void Part(QPainter& p, const ScrollBarState& st, const TRect& r, int code) {
  if (r.Width() < 1 || r.Height() < 1) return;
  p.fillRect(Qr(r), Qc(clBtnFace));
  auto line = [&](TColor c, int x0, int y0, int x1, int y1) {
    p.setPen(Qc(c));
    p.drawLine(x0, y0, x1, y1);
  };
  const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
  switch (st.mode) {
    case FSB_ENCARTA_MODE:
      // Flat with a thin edge.
      p.setPen(Qc(clBtnShadow));
      p.drawRect(QRect(l, t, r.Width() - 1, r.Height() - 1));
      break;
    case FSB_FLAT_MODE:
      // Flat; raised by one pixel while the mouse is over it.
      if (st.hot_part == code) {
        line(clBtnHighlight, l, t, rr, t);
        line(clBtnHighlight, l, t, l, b);
        line(clBtnShadow, l, b, rr, b);
        line(clBtnShadow, rr, t, rr, b);
      }
      break;
    default:
      // Raised in two steps, as the system's bars are.
      line(cl3DLight, l, t, rr, t);
      line(cl3DLight, l, t, l, b);
      line(cl3DDkShadow, l, b, rr, b);
      line(cl3DDkShadow, rr, t, rr, b);
      if (r.Width() > 2 && r.Height() > 2) {
        line(clBtnHighlight, l + 1, t + 1, rr - 1, t + 1);
        line(clBtnHighlight, l + 1, t + 1, l + 1, b - 1);
        line(clBtnShadow, l + 1, b - 1, rr - 1, b - 1);
        line(clBtnShadow, rr - 1, t + 1, rr - 1, b - 1);
      }
      break;
  }
}

Window* WindowOfHandle(HWND wnd) { return WindowOf(ControlOfHandle(wnd)); }
}  // namespace

int ScrollBarThickness(const Window* w, int bar) {
  int v = w && (bar == SB_HORZ || bar == SB_VERT) ? w->bars[bar].thickness : 0;
  return v > 0 ? v : GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
}

int ScrollBarButtonSize(const Window* w, int bar) {
  int v = w && (bar == SB_HORZ || bar == SB_VERT) ? w->bars[bar].button_size : 0;
  return v > 0 ? v : GetSystemMetrics(bar == SB_VERT ? SM_CYVSCROLL : SM_CXHSCROLL);
}

int ScrollBarMinThumb(const Window* w, int bar) {
  int v = w && (bar == SB_HORZ || bar == SB_VERT) ? w->bars[bar].thumb_size : 0;
  return v > 0 ? v : 8;
}

void PaintScrollBar(QPainter& p, Window* w, int bar, const TRect& r) {
  const ScrollBarState& st = w->bars[bar];
  p.save();
  p.setClipRect(Qr(r), Qt::IntersectClip);
  p.fillRect(Qr(r), Qc(st.background == clDefault ? clScrollBar : st.background));
  const bool vert = bar == SB_VERT;
  const int len = vert ? r.Height() : r.Width();
  int btn = ScrollBarButtonSize(w, bar);
  if (2 * btn > len) btn = len / 2;
  TRect b1 = vert ? Bounds(r.Left, r.Top, r.Width(), btn) : Bounds(r.Left, r.Top, btn, r.Height());
  TRect b2 = vert ? Bounds(r.Left, r.Bottom - btn, r.Width(), btn) : Bounds(r.Right - btn, r.Top, btn, r.Height());
  const TColor glyph = st.enabled ? clBtnText : clGrayText;
  Part(p, st, b1, SB_LINEUP);
  Arrow(p, b1, vert, true, glyph);
  Part(p, st, b2, SB_LINEDOWN);
  Arrow(p, b2, vert, false, glyph);
  // The thumb, where the mouse hit tests look for it.
  int track = len - 2 * btn;
  int range = st.max - st.min + 1;
  if (track > 8 && range > 0 && st.enabled) {
    int page = st.page > 0 ? static_cast<int>(st.page) : 1;
    int thumb = std::max(std::min(ScrollBarMinThumb(w, bar), track),
                         static_cast<int>(static_cast<long long>(track) * std::min(page, range) / range));
    int maxpos = std::max(1, range - page);
    int pos = std::clamp((st.tracking ? st.track_pos : st.pos) - st.min, 0, maxpos);
    int at = btn + static_cast<int>(static_cast<long long>(track - thumb) * pos / maxpos);
    TRect t = vert ? Bounds(r.Left, r.Top + at, r.Width(), thumb) : Bounds(r.Left + at, r.Top, thumb, r.Height());
    Part(p, st, t, SB_THUMBTRACK);
  }
  p.restore();
}

void TrackScrollBarHot(Window* w, int bar, int part) {
  if (!w) return;
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT}) {
    int want = b == bar ? part : -1;
    if (w->bars[b].hot_part != want) {
      w->bars[b].hot_part = want;
      if (w->bars[b].mode == FSB_FLAT_MODE && w->bars[b].visible) changed = true;
    }
  }
  if (changed) {
    w->nc_invalid = true;
    w->Flush(nullptr);
  }
}

}  // namespace qx::gui

using qx::gui::Window;

BOOL InitializeFlatSB(HWND wnd) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w) return FALSE;
  w->flat_bars = true;
  return TRUE;
}

void UninitializeFlatSB(HWND wnd) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w || !w->flat_bars) return;
  w->flat_bars = false;
  bool frame = false;
  for (auto& b : w->bars) {
    frame = frame || (b.visible && b.thickness > 0);
    b.mode = FSB_REGULAR_MODE;
    b.thickness = b.button_size = b.thumb_size = 0;
    b.background = clDefault;
    b.hot_part = -1;
  }
  if (frame) {
    w->FrameChanged();
    TRect cr = w->control->ClientRect();
    w->control->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.Width(), cr.Height()));
  }
  w->nc_invalid = true;
  w->Flush(nullptr);
}

bool FlatSBInitialized(HWND wnd) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  return w && w->flat_bars;
}

BOOL FlatSB_SetScrollProp(HWND wnd, UINT index, std::intptr_t value, BOOL redraw) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w || !w->flat_bars) return FALSE;
  auto& h = w->bars[SB_HORZ];
  auto& v = w->bars[SB_VERT];
  const int iv = static_cast<int>(value);
  int* field = nullptr;
  bool frame = false;  // the thickness belongs to the non-client area
  TColor* color = nullptr;
  switch (index) {
    case WSB_PROP_CYVSCROLL: field = &v.button_size; break;
    case WSB_PROP_CXHSCROLL: field = &h.button_size; break;
    case WSB_PROP_CYHSCROLL: field = &h.thickness; frame = h.visible; break;
    case WSB_PROP_CXVSCROLL: field = &v.thickness; frame = v.visible; break;
    case WSB_PROP_CXHTHUMB: field = &h.thumb_size; break;
    case WSB_PROP_CYVTHUMB: field = &v.thumb_size; break;
    case WSB_PROP_VBKGCOLOR: color = &v.background; break;
    case WSB_PROP_HBKGCOLOR: color = &h.background; break;
    case WSB_PROP_VSTYLE: field = &v.mode; break;
    case WSB_PROP_HSTYLE: field = &h.mode; break;
    default: return FALSE;
  }
  if (field) {
    int nv = (index == WSB_PROP_VSTYLE || index == WSB_PROP_HSTYLE) ? std::clamp(iv, 0, 2) : std::max(0, iv);
    if (*field == nv) return TRUE;
    *field = nv;
  } else {
    TColor nc = static_cast<TColor>(value);
    if (*color == nc) return TRUE;
    *color = nc;
  }
  if (frame) {
    w->FrameChanged();
    TRect cr = w->control->ClientRect();
    w->control->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.Width(), cr.Height()));
  }
  w->nc_invalid = true;
  if (redraw) w->Flush(nullptr);
  return TRUE;
}

BOOL FlatSB_GetScrollProp(HWND wnd, UINT index, std::intptr_t* value) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w || !value) return FALSE;
  const auto& h = w->bars[SB_HORZ];
  const auto& v = w->bars[SB_VERT];
  switch (index) {
    case WSB_PROP_CYVSCROLL: *value = qx::gui::ScrollBarButtonSize(w, SB_VERT); break;
    case WSB_PROP_CXHSCROLL: *value = qx::gui::ScrollBarButtonSize(w, SB_HORZ); break;
    case WSB_PROP_CYHSCROLL: *value = qx::gui::ScrollBarThickness(w, SB_HORZ); break;
    case WSB_PROP_CXVSCROLL: *value = qx::gui::ScrollBarThickness(w, SB_VERT); break;
    case WSB_PROP_CXHTHUMB: *value = qx::gui::ScrollBarMinThumb(w, SB_HORZ); break;
    case WSB_PROP_CYVTHUMB: *value = qx::gui::ScrollBarMinThumb(w, SB_VERT); break;
    case WSB_PROP_VBKGCOLOR: *value = v.background == clDefault ? ColorToRGB(clScrollBar) : v.background; break;
    case WSB_PROP_HBKGCOLOR: *value = h.background == clDefault ? ColorToRGB(clScrollBar) : h.background; break;
    case WSB_PROP_VSTYLE: *value = v.mode; break;
    case WSB_PROP_HSTYLE: *value = h.mode; break;
    default: return FALSE;
  }
  return TRUE;
}

int FlatSB_SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  int pos = SetScrollInfo(wnd, bar, info, redraw);
  // As the system's bars: shown while there is something to scroll.
  if ((info->fMask & (SIF_RANGE | SIF_PAGE)) && !(info->fMask & SIF_DISABLENOSCROLL)) {
    const qx::gui::ScrollBarState& st = w->bars[bar];
    bool needed = st.max > st.min && static_cast<long long>(st.page) <= static_cast<long long>(st.max) - st.min;
    if (needed != st.visible) ShowScrollBar(wnd, bar, needed);
    if (Window* again = qx::gui::WindowOfHandle(wnd)) pos = again->bars[bar].pos;
  }
  return pos;
}

BOOL FlatSB_GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) { return GetScrollInfo(wnd, bar, info); }
int FlatSB_SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) { return SetScrollPos(wnd, bar, pos, redraw); }
int FlatSB_GetScrollPos(HWND wnd, int bar) { return GetScrollPos(wnd, bar); }
BOOL FlatSB_ShowScrollBar(HWND wnd, int bar, BOOL show) { return ShowScrollBar(wnd, bar, show); }

DWORD GetWindowStyle(HWND wnd) {
  Window* w = qx::gui::WindowOfHandle(wnd);
  if (!w) return 0;
  DWORD s = w->params.Style & ~(WS_HSCROLL | WS_VSCROLL | WS_VISIBLE | WS_DISABLED);
  if (w->bars[SB_HORZ].visible) s |= WS_HSCROLL;
  if (w->bars[SB_VERT].visible) s |= WS_VSCROLL;
  if (w->control->Visible()) s |= WS_VISIBLE;
  if (!w->control->Enabled()) s |= WS_DISABLED;
  return s;
}
