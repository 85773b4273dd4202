// Drag and drop between the controls of the application, as the system's
// controls do it: a drag begins at once or once the pointer has moved by a
// threshold, the control under the pointer is asked whether it accepts the
// source, the cursor tells the user, and the release drops on the control
// that accepted (Esc or a lost capture cancel).
#include <cstdlib>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/controls.h"

using namespace qx::gui;

namespace {

struct DragState {
  TControl* source = nullptr;
  bool active = false;        // past the threshold
  TPoint start{0, 0};         // screen point of the press
  int threshold = 5;
  TControl* target = nullptr;  // the control under the pointer
  bool accepted = false;
  TPoint last{0, 0};           // screen point of the last move
  TCursor saved_cursor = crDefault;
};

DragState g_drag;

TPoint ScreenOfMessage(TControl* c, TMessage& m) {
  return c->ClientToScreen(LParamToPoint(m.LParam));
}

bool AskTarget(TControl* target, TControl* source, TPoint screen, TDragState state) {
  if (!target || !target->OnDragOver) return false;
  const TPoint p = target->ScreenToClient(screen);
  bool accept = true;
  target->OnDragOver(target, source, p.x, p.y, state, accept);
  return accept;
}

void ShowDragCursor() {
  if (Screen && g_drag.source) Screen->SetCursor(g_drag.accepted ? g_drag.source->DragCursor() : crNoDrop);
}

void MoveTo(TPoint screen) {
  g_drag.last = screen;
  TControl* source = g_drag.source;
  TControl* now = FindDragTarget(screen, false);
  if (now != g_drag.target) {
    TControl* old = g_drag.target;
    g_drag.target = now;
    g_drag.accepted = false;
    if (old) AskTarget(old, source, screen, dsDragLeave);
    // The handler may have ended the drag.
    if (g_drag.source != source) return;
    g_drag.accepted = AskTarget(now, source, screen, dsDragEnter);
  } else {
    g_drag.accepted = AskTarget(now, source, screen, dsDragMove);
  }
  if (g_drag.source == source) ShowDragCursor();
}

void Activate() {
  g_drag.active = true;
  if (Screen) g_drag.saved_cursor = Screen->Cursor();
}

// Ends the drag: drops on an accepting target or cancels. The state is
// cleared before any handler runs, so a handler may begin another drag.
void Finish(bool drop) {
  DragState d = g_drag;
  g_drag = DragState();
  if (!d.source) return;
  if (d.active && Screen) Screen->SetCursor(d.saved_cursor);
  if (d.source->MouseCapture()) d.source->SetMouseCapture(false);
  if (!d.active) return;
  const bool dropped = drop && d.target && d.accepted;
  TPoint at{0, 0};
  ControlWatch source_alive(d.source);
  if (dropped) {
    at = d.target->ScreenToClient(d.last);
    if (d.target->OnDragDrop) d.target->OnDragDrop(d.target, d.source, at.x, at.y);
  } else if (d.target) {
    AskTarget(d.target, d.source, d.last, dsDragLeave);
  }
  if (source_alive.Alive() && d.source->OnEndDrag) d.source->OnEndDrag(d.source, dropped ? d.target : nullptr, at.x, at.y);
}

}  // namespace

namespace qx::gui {

bool DragMessage(TControl* c, TMessage& m) {
  if (!g_drag.source) return false;
  if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE) {
    if (!g_drag.active) return false;
    Finish(false);
    return true;
  }
  if (c != g_drag.source) return false;
  switch (m.Msg) {
    case WM_MOUSEMOVE: {
      const TPoint screen = ScreenOfMessage(c, m);
      if (!g_drag.active) {
        if (std::abs(screen.x - g_drag.start.x) <= g_drag.threshold &&
            std::abs(screen.y - g_drag.start.y) <= g_drag.threshold)
          return false;
        Activate();
      }
      MoveTo(screen);
      return true;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
      if (!g_drag.active) {
        // Released before the drag began: an ordinary click.
        g_drag = DragState();
        return false;
      }
      g_drag.last = ScreenOfMessage(c, m);
      c->SetControlState(c->ControlState() >> csClicked >> csLButtonDown);
      Finish(true);
      return true;
    }
    case WM_CAPTURECHANGED:
      if (!c->MouseCapture()) Finish(false);
      return false;
    default:
      return false;
  }
}

void DragControlDestroyed(TControl* c) {
  if (g_drag.source == c) {
    if (g_drag.active && Screen) Screen->SetCursor(g_drag.saved_cursor);
    g_drag = DragState();
  } else if (g_drag.target == c) {
    g_drag.target = nullptr;
    g_drag.accepted = false;
  }
}

}  // namespace qx::gui

void TControl::BeginDrag(bool immediate, int threshold) {
  if (g_drag.source) Finish(false);
  g_drag.source = this;
  GetCursorPos(&g_drag.start);
  g_drag.last = g_drag.start;
  g_drag.threshold = threshold < 0 ? (Mouse ? Mouse->DragThreshold() : 5) : threshold;
  if (!MouseCapture()) SetMouseCapture(true);
  if (immediate) {
    Activate();
    MoveTo(g_drag.start);
  }
}

void TControl::EndDrag(bool drop) {
  if (g_drag.source == this) Finish(drop);
}

bool TControl::Dragging() const { return g_drag.source == this; }
