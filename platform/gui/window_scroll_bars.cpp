// The scroll bars of a window (WS_HSCROLL / WS_VSCROLL): where their parts
// lie, the mouse on them, and the calls that set and read them.
#include <algorithm>

#include "platform/gui/control_private.h"
#include "platform/gui/widget_host_private.h"

using namespace qx::gui;
using namespace qx::gui::host;

namespace qx::gui {
namespace {
// Where the parts of a window's scroll bar lie (client coordinates; the
// bars sit right of and below the client area).
struct BarParts {
  // Includes both arrows; since at counts from its top or left end, at includes the first arrow
  // too.
  TRect rect;
  int button = 0;   // arrow size along the bar
  int thumb = 0;    // thumb length, 0 without a thumb
  int at = 0;       // thumb start from the bar's start
  int track = 0;    // room between the arrows
  bool vertical = false;
};

// Works out the layout from the bar's present state. The thumb stays 0 when the track is 8 or
// less, the range is empty or the bar is disabled, and the mouse code then treats the track as
// having nothing to grab.
BarParts PartsOf(Window* w, int bar) {
  BarParts p;
  TRect cr = w->control->ClientRect();
  int sbw = ScrollBarThickness(w, SB_VERT), sbh = ScrollBarThickness(w, SB_HORZ);
  p.vertical = bar == SB_VERT;
  p.rect = p.vertical ? Bounds(cr.Right, 0, sbw, cr.Height()) : Bounds(0, cr.Bottom, cr.Width(), sbh);
  int len = p.vertical ? p.rect.Height() : p.rect.Width();
  p.button = ScrollBarButtonSize(w, bar);
  // A bar too short for two arrows is split between them: length 20 with 16 wanted gives 10 each
  // and no track.
  if (2 * p.button > len) p.button = len / 2;
  p.track = len - 2 * p.button;
  const ScrollBarState& st = w->bars[bar];
  // Both ends count: 0 to 99 is 100 positions.
  int range = st.max - st.min + 1;
  if (p.track > 8 && range > 0 && st.enabled) {
    int page = st.page > 0 ? static_cast<int>(st.page) : 1;
    // The thumb takes the page's share of the track, but at least the minimum: track 200, range
    // 100 and page 25 give 50. The product is formed in 64 bits so that large ranges do not
    // overflow.
    p.thumb = std::max(std::min(ScrollBarMinThumb(w, bar), p.track),
                       static_cast<int>(static_cast<long long>(p.track) * std::min(page, range) / range));
    // At least 1, because it is the divisor below and a page covering the whole range would make
    // it 0.
    int maxpos = std::max(1, range - page);
    // During a drag the thumb follows track_pos while pos keeps its old value. With the figures
    // above, an arrow of 16 and position 30 of 75, the thumb starts at 16 + 150 * 30 / 75 = 76.
    int pos = std::clamp((st.tracking ? st.track_pos : st.pos) - st.min, 0, maxpos);
    p.at = p.button + static_cast<int>(static_cast<long long>(p.track - p.thumb) * pos / maxpos);
  }
  return p;
}

// The reverse of the thumb placement in PartsOf: along is where the thumb should start, and the
// result is the nearest position. In the same example 76 gives (60 * 75 + 75) / 150, which is 30
// again.
int PositionAt(Window* w, int bar, int along) {
  BarParts p = PartsOf(w, bar);
  const ScrollBarState& st = w->bars[bar];
  int range = st.max - st.min + 1;
  int page = st.page > 0 ? static_cast<int>(st.page) : 1;
  int maxpos = std::max(0, range - page);
  int room = p.track - p.thumb;
  // A thumb that fills the track, or no track at all, leaves one position and would divide by zero
  // below.
  if (room <= 0) return st.min;
  int at = std::clamp(along - p.button, 0, room);
  return st.min + static_cast<int>((static_cast<long long>(at) * maxpos + room / 2) / room);
}
}  // namespace

// Follows a press on a bar from button down to release. drag_bar holds the bar in use, negative
// for none, and drag_code the part that was pressed. True means the message is used up; false lets
// it go on.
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
    // The bare track is not a hot part: part stays -1 there, and the bar is then passed as -1 too.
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
    // The same codes serve both bars; on a horizontal one up means left and down means right.
    if (along < parts.button) code = SB_LINEUP;
    else if (along >= len - parts.button) code = SB_LINEDOWN;
    else if (parts.thumb > 0 && along < parts.at) code = SB_PAGEUP;
    else if (parts.thumb > 0 && along >= parts.at + parts.thumb) code = SB_PAGEDOWN;
    else if (parts.thumb > 0) code = SB_THUMBTRACK;
    else return true;
    // Set only for a press that has a code; a click on a track without a thumb was used up above
    // and starts no drag.
    w->drag_bar = bar;
    w->drag_code = code;
    // Remembers where the thumb was grabbed, so that it does not jump to the mouse at the first
    // move.
    w->drag_offset = along - parts.at;
    // SetCapture tells the window that loses the capture, and its handler may destroy this one.
    // The handle is therefore copied first and checked before w is used again.
    HWND h = w->handle;
    SetCapture(h);
    if (!ControlOfHandle(h)) return true;
    scroll_msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    if (code == SB_THUMBTRACK) {
      w->bars[bar].tracking = true;
      w->bars[bar].track_pos = w->bars[bar].pos;
    } else {
      // The handler may destroy the window, so nothing of w is read after this.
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
      // WM_MOUSEMOVE carries client coordinates, WM_NCMOUSEMOVE screen coordinates.
      TPoint p = m.Msg == WM_MOUSEMOVE ? LParamToPoint(m.LParam) : c->ScreenToClient(LParamToPoint(m.LParam));
      BarParts parts = PartsOf(w, bar);
      int along = (parts.vertical ? p.y - parts.rect.Top : p.x - parts.rect.Left) - w->drag_offset;
      int pos = PositionAt(w, bar, along);
      // Moves that stay within one position send nothing.
      if (pos != w->bars[bar].track_pos) {
        // Stored before the message is sent, because the message has only 16 bits for the
        // position; a handler gets the full value as nTrackPos from GetScrollInfo.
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
    // Cleared before anything is sent, so that a WM_CAPTURECHANGED caused by ReleaseCapture below
    // finds no drag and does not end it twice.
    w->drag_bar = -1;
    if (code == SB_THUMBTRACK) {
      int pos = w->bars[bar].track_pos;
      // pos is not changed here: the handler has to store the new position, or the thumb goes back
      // to the old one at the next paint.
      w->bars[bar].tracking = false;
      c->Perform(scroll_msg, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
      if (!ControlOfHandle(h)) return true;
    }
    c->Perform(scroll_msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    if (!ControlOfHandle(h)) return true;
    if (m.Msg != WM_CAPTURECHANGED && GetCapture() == h) ReleaseCapture();
    w->nc_invalid = true;
    w->Flush(nullptr);
    // The loss of capture is passed on, as the control may have to react to it as well.
    return m.Msg != WM_CAPTURECHANGED;
  }
  // While a part is held, other mouse messages are kept from the control, except the wheel.
  return m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL;
}
}  // namespace qx::gui

namespace {
// Gives null for SB_BOTH and other values too, so they do not reach the array index.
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
  // Showing or hiding a bar changes the client size, so the control is sent WM_SIZE with the new
  // one and is repainted whole.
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
  // The last position still shows a full page: max 99 with page 25 gives 75. Page 0 counts like
  // page 1.
  int maxpos = b->max - std::max(static_cast<int>(b->page) - 1, 0);
  if (b->pos > maxpos) b->pos = maxpos;
  // Checked after the upper limit, so min wins when the page is larger than the range.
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
  // Copied because b points at the live state, which SetScrollInfo changes.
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
  // Page and position are kept, but SetScrollInfo pulls the position into the new range.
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
    // Brings the widgets into line with the new client area before BarChanged reports its size to
    // the control.
    w->FrameChanged();
    BarChanged(wnd, true, true);
  }
  return 1;
}
