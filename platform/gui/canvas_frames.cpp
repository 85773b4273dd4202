// Windows' classic three-dimensional edges and frame controls.
#include <algorithm>

#include "platform/gui/canvas_paint.h"

namespace {

// Paints bevelled edges, push buttons, check boxes, radio buttons and scroll arrows, mostly as
// solid rectangles; only the radio button uses GDI ellipses. DrawEdge draws up to two one-pixel
// rings and steps a working rectangle inwards after each, so whatever follows lands inside the
// border. DrawFrameControl works on copies and builds its other controls on DrawEdge. The caller's
// rectangle changes only when DrawEdge itself is given BF_ADJUST.
COLORREF Sys(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

// Right and bottom are exclusive, so (0, 0, 3, 1) paints three pixels. An empty or reversed
// rectangle returns before a brush is made.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  if (r <= l || b <= t) return;
  HBRUSH br = CreateSolidBrush(c);
  TRect rc(l, t, r, b);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// One ring: top and left in one colour, bottom and right in the other.
void Ring(HDC dc, const TRect& r, COLORREF tl, COLORREF br, UINT sides) {
  // Later strips win at shared corners: with all four sides on, the top-right and bottom-left
  // pixels end up in br.
  if (sides & BF_TOP) Fill(dc, r.Left, r.Top, r.Right, r.Top + 1, tl);
  if (sides & BF_LEFT) Fill(dc, r.Left, r.Top, r.Left + 1, r.Bottom, tl);
  if (sides & BF_BOTTOM) Fill(dc, r.Left, r.Bottom - 1, r.Right, r.Bottom, br);
  if (sides & BF_RIGHT) Fill(dc, r.Right - 1, r.Top, r.Right, r.Bottom, br);
}

// Only the sides that were drawn move in, so an edge with just BF_BOTTOM keeps its full width for
// the next ring.
void Shrink(TRect* r, UINT sides) {
  if (sides & BF_LEFT) ++r->Left;
  if (sides & BF_TOP) ++r->Top;
  if (sides & BF_RIGHT) --r->Right;
  if (sides & BF_BOTTOM) --r->Bottom;
}

}  // namespace

BOOL DrawEdge(HDC dc, TRect* rect, UINT edge, UINT flags) {
  if (!dc || !rect) return 0;
  TRect r = *rect;
  UINT sides = flags & BF_RECT;
  COLORREF outer_tl = 0, outer_br = 0, inner_tl = 0, inner_br = 0;
  bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  if (edge & BDR_RAISEDOUTER) { outer_tl = Sys(cl3DLight); outer_br = Sys(cl3DDkShadow); }
  if (edge & BDR_SUNKENOUTER) { outer_tl = Sys(clBtnShadow); outer_br = Sys(clBtnHighlight); }
  if (edge & BDR_RAISEDINNER) { inner_tl = Sys(clBtnHighlight); inner_br = Sys(clBtnShadow); }
  if (edge & BDR_SUNKENINNER) { inner_tl = Sys(cl3DDkShadow); inner_br = Sys(cl3DLight); }
  // These overrides must follow the raised and sunken colours, as they replace all four. Mono wins
  // when both flags are set.
  if (flags & BF_MONO) {
    outer_tl = outer_br = inner_tl = inner_br = Sys(clWindowFrame);
  } else if (flags & BF_FLAT) {
    outer_tl = outer_br = Sys(clBtnShadow);
    inner_tl = inner_br = Sys(clBtnFace);
  }
  if (outer) {
    Ring(dc, r, outer_tl, outer_br, sides);
    Shrink(&r, sides);
  }
  if (inner) {
    Ring(dc, r, inner_tl, inner_br, sides);
    Shrink(&r, sides);
  }
  if (flags & BF_MIDDLE) Fill(dc, r.Left, r.Top, r.Right, r.Bottom, Sys(clBtnFace));
  // Two rings on all sides turn (0, 0, 20, 20) into (2, 2, 18, 18).
  if (flags & BF_ADJUST) *rect = r;
  return 1;
}

BOOL DrawFrameControl(HDC dc, TRect* rect, UINT type, UINT state) {
  if (!dc || !rect) return 0;
  TRect r = *rect;
  bool inactive = state & DFCS_INACTIVE;
  COLORREF ink = inactive ? Sys(clBtnShadow) : Sys(clBtnText);
  if (type == DFC_BUTTON) {
    UINT kind = state & 0x1F;
    if (kind == DFCS_BUTTONPUSH) {
      bool pushed = state & (DFCS_PUSHED | DFCS_CHECKED);
      DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
      return 1;
    }
    // Check boxes and radio buttons: a 13-pixel box centred in the rectangle.
    int size = std::min({13, r.Width(), r.Height()});
    // Integer division leaves the odd pixel on the right and below: 13 pixels in a width of 20
    // start 3 in.
    int l = r.Left + (r.Width() - size) / 2, t = r.Top + (r.Height() - size) / 2;
    TRect box(l, t, l + size, t + size);
    COLORREF face = (inactive || (state & DFCS_PUSHED)) ? Sys(clBtnFace) : Sys(clWindow);
    if (kind == DFCS_BUTTONRADIO) {
      // RestoreDC brings back the earlier brush and pen, so those made here are no longer selected
      // when they are deleted.
      SaveDC(dc);
      HBRUSH br = CreateSolidBrush(face);
      HPEN pen = CreatePen(PS_SOLID, 1, Sys(clBtnShadow));
      SelectObject(dc, br);
      SelectObject(dc, pen);
      SetROP2(dc, R2_COPYPEN);
      Ellipse(dc, box.Left, box.Top, box.Right, box.Bottom);
      if (state & DFCS_CHECKED) {
        HBRUSH dot = CreateSolidBrush(ink);
        HPEN dot_pen = CreatePen(PS_SOLID, 1, ink);
        SelectObject(dc, dot);
        SelectObject(dc, dot_pen);
        int c = size / 2;
        Ellipse(dc, box.Left + c - 2, box.Top + c - 2, box.Left + c + 2, box.Top + c + 2);
        RestoreDC(dc, -1);
        DeleteObject(dot);
        DeleteObject(dot_pen);
      } else {
        RestoreDC(dc, -1);
      }
      DeleteObject(br);
      DeleteObject(pen);
      return 1;
    }
    TRect edge = box;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST | ((state & DFCS_FLAT) ? BF_FLAT : 0) |
                                         ((state & DFCS_MONO) ? BF_MONO : 0));
    Fill(dc, edge.Left, edge.Top, edge.Right, edge.Bottom, face);
    if (state & DFCS_CHECKED) {
      // The classic tick: seven columns, three pixels tall each.
      int x = edge.Left + (edge.Width() - 7) / 2, y = edge.Top + (edge.Height() - 7) / 2;
      // Top of each column below y: down to 4 at the third, then up to 0. Three pixels tall, the
      // tick fits in 7 by 7.
      static const int kDrop[7] = {2, 3, 4, 3, 2, 1, 0};
      for (int i = 0; i < 7; ++i) Fill(dc, x + i, y + kDrop[i], x + i + 1, y + kDrop[i] + 3, ink);
    }
    return 1;
  }
  if (type == DFC_SCROLL) {
    bool pushed = state & DFCS_PUSHED;
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    UINT kind = state & 0x1F;
    int cx = (r.Left + r.Right) / 2 + (pushed ? 1 : 0), cy = (r.Top + r.Bottom) / 2 + (pushed ? 1 : 0);
    // The rectangle has already lost its rings: a 16-pixel square leaves 12, so n is 3.
    int n = std::max(1, std::min(r.Width(), r.Height()) / 4);
    // A filled triangle of n rows pointing the way of the arrow.
    for (int i = 0; i < n; ++i) {
      switch (kind) {
        // Row i is 2i + 1 pixels wide, so three rows measure 1, 3 and 5 from the tip.
        case DFCS_SCROLLUP: Fill(dc, cx - i, cy - n / 2 + i, cx + i + 1, cy - n / 2 + i + 1, ink); break;
        case DFCS_SCROLLLEFT: Fill(dc, cx - n / 2 + i, cy - i, cx - n / 2 + i + 1, cy + i + 1, ink); break;
        case DFCS_SCROLLRIGHT: Fill(dc, cx + n / 2 - i, cy - i, cx + n / 2 - i + 1, cy + i + 1, ink); break;
        default: Fill(dc, cx - i, cy + n / 2 - i, cx + i + 1, cy + n / 2 - i + 1, ink); break;  // down, combo box
      }
    }
    return 1;
  }
  return 0;
}
