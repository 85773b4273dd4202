/*
 * Keeps the state of a status strip and answers the messages that read or change it. Messages
 * enter through Dispatch, which edits the parts or the background and marks the area for
 * repainting; what it does not finish goes on to TWinControl. PaintWindow later draws from that
 * state, and PartRect alone turns the stored right edges into rectangles, so drawing, repainting
 * and SB_GETRECT agree. GripMouse runs a drag mode from button down to button up or loss of
 * capture, and it resizes the parent form, not the strip.
 */
#include "platform/gui/status_window.h"

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) { return icc ? TRUE : FALSE; }

TStatusWindow::TStatusWindow(TComponent* owner) : TWinControl(owner) { parts_.resize(1); }

TStatusWindow::~TStatusWindow() = default;

// Parts and colour set before this call are lost, so they must be sent again whenever the window
// is created anew.
void TStatusWindow::CreateWnd() {
  // A new window starts as the system's does: one empty part, default colour.
  parts_.assign(1, Part());
  background_ = CLR_DEFAULT;
  sizing_ = false;
  TWinControl::CreateWnd();
}

bool TStatusWindow::HasSizeGrip() const {
  return wnd_ && (wnd_->params.Style & SBARS_SIZEGRIP) != 0;
}

// Walks from the left, since a part begins where the one before it ended. Right edges {100, -1} in
// a strip 300 wide give 0 to 100 and 102 to 300. A right edge that lies before the part's start
// gives an empty part, not a negative width.
TRect TStatusWindow::PartRect(int index) {
  if (index < 0 || index >= PartCount()) return TRect();
  const TRect cr = ClientRect();
  int left = 0;
  for (int i = 0;; ++i) {
    const Part& p = parts_[static_cast<size_t>(i)];
    int right = p.right < 0 ? cr.Right : std::min(p.right, cr.Right);
    right = std::max(right, left);
    if (i == index) return TRect(left, std::min(kBorderTop, cr.Bottom), right, cr.Bottom);
    left = std::min(right + kPartGap, cr.Right);
  }
}

TRect TStatusWindow::GripRect() {
  if (!HasSizeGrip()) return TRect();
  const TRect cr = ClientRect();
  const int w = GetSystemMetrics(SM_CXVSCROLL);
  const int h = GetSystemMetrics(SM_CYHSCROLL);
  return TRect(std::max(0, cr.Right - w), std::max(0, cr.Bottom - h), cr.Right, cr.Bottom);
}

void TStatusWindow::PaintWindow(HDC dc) {
  TCanvas* c = dc;
  const TColor back = background_ == CLR_DEFAULT ? clBtnFace : static_cast<TColor>(background_);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(back);
  c->FillRect(ClientRect());
  for (int i = 0; i < PartCount(); ++i) {
    // A copy stays valid even if a CN_DRAWITEM handler resizes parts_, which would invalidate a
    // reference.
    const Part p = parts_[static_cast<size_t>(i)];
    const TRect r = PartRect(i);
    if (r.Width() <= 0 || r.Height() <= 0) continue;
    if (!(p.type & SBT_NOBORDERS)) {
      TRect e = r;
      DrawEdge(c, &e, (p.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    if (p.type & SBT_OWNERDRAW) {
      DRAWITEMSTRUCT dis;
      dis.CtlID = 0;
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.hwndItem = HandleAllocated() ? Handle() : nullptr;
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = p.data;
      // The handler may leave other pens, brushes or fonts selected; restoring keeps them out of
      // the next part.
      const int saved = SaveDC(dc);
      Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      RestoreDC(dc, saved);
    } else if (!p.text.empty()) {
      c->Font()->Assign(*Font());
      c->Brush()->SetStyle(bsClear);
      TRect t = r;
      InflateRect(&t, -3, -1);
      c->TextRect(t, t.Left, t.Top + (t.Height() - c->TextHeight(p.text)) / 2, p.text);
      c->Brush()->SetStyle(bsSolid);
    }
  }
  if (HasSizeGrip()) PaintGrip(dc);
}

void TStatusWindow::PaintGrip(HDC dc) {
  TCanvas* c = dc;
  const TRect g = GripRect();
  auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  // Diagonal ridges toward the corner, as far as the grip reaches.
  for (int o = 3; o < std::min(g.Width(), g.Height()); o += 4) {
    // One highlight line and a double shadow line make a ridge. With the corner at (300, 20) and o
    // = 3 the highlight runs from (296, 19) to (299, 16).
    line(clBtnHighlight, g.Right - o - 1, g.Bottom - 1, g.Right - 1, g.Bottom - o - 1);
    line(clBtnShadow, g.Right - o, g.Bottom - 1, g.Right - 1, g.Bottom - o);
    line(clBtnShadow, g.Right - o + 1, g.Bottom - 1, g.Right - 1, g.Bottom - o + 1);
  }
}

// Returns true when the message belongs to the grip, and Dispatch then stops there. A double click
// counts as a press, so a quick second press also starts a drag.
bool TStatusWindow::GripMouse(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (sizing_ || !HasSizeGrip() || !GripRect().Contains(p)) return false;
      TCustomForm* form = GetParentForm(this);
      if (!form) return false;
      sizing_ = true;
      sizeStart_ = ClientToScreen(p);
      formStartWidth_ = form->Width();
      formStartHeight_ = form->Height();
      SetCapture(Handle());
      return true;
    }
    case WM_MOUSEMOVE: {
      if (!sizing_) return false;
      TCustomForm* form = GetParentForm(this);
      if (!form) return true;
      // Screen points: the strip itself moves with the form's edge.
      const TPoint s = ClientToScreen(p);
      // Measured from the start of the drag, not from the last move, so clamped steps do not add
      // up: a form 400 wide with the pointer 30 to the right becomes 430.
      const int w = std::max(1, formStartWidth_ + s.x - sizeStart_.x);
      const int h = std::max(1, formStartHeight_ + s.y - sizeStart_.y);
      if (w != form->Width() || h != form->Height()) form->SetBounds(form->Left(), form->Top(), w, h);
      return true;
    }
    case WM_LBUTTONUP:
      if (!sizing_) return false;
      sizing_ = false;
      if (GetCapture() == Handle()) ReleaseCapture();
      return true;
    default: return false;
  }
}

void TStatusWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case SB_SETPARTS: {
      const int n = static_cast<int>(m.WParam);
      const int* rights = reinterpret_cast<const int*>(m.LParam);
      if (n < 1 || n > 256 || !rights) {
        m.Result = FALSE;
        return;
      }
      // Resizing keeps the text and type of the parts that remain; added ones start empty.
      parts_.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) parts_[static_cast<size_t>(i)].right = rights[i];
      Invalidate();
      m.Result = TRUE;
      return;
    }
    case SB_GETPARTS: {
      int* out = reinterpret_cast<int*>(m.LParam);
      const int n = std::min(static_cast<int>(m.WParam), PartCount());
      for (int i = 0; out && i < n; ++i) out[i] = parts_[static_cast<size_t>(i)].right;
      // The full count, even when fewer edges were asked for, so a null pointer can be used to ask
      // for the count alone.
      m.Result = PartCount();
      return;
    }
    case SB_SETTEXTA: {
      // The low byte is the part and the high byte its drawing type: 0x1002 means part 2, owner
      // drawn.
      const int index = static_cast<int>(m.WParam & 0xFF);
      if (index >= PartCount()) {
        m.Result = FALSE;
        return;
      }
      Part& p = parts_[static_cast<size_t>(index)];
      p.type = static_cast<UINT>(m.WParam & 0xFF00);
      if (p.type & SBT_OWNERDRAW) {
        p.text.clear();
        p.data = static_cast<std::uintptr_t>(m.LParam);
      } else {
        const char* s = reinterpret_cast<const char*>(m.LParam);
        p.text = s ? AnsiString(s) : AnsiString();
        p.data = 0;
      }
      if (HandleAllocated()) InvalidateRect(PartRect(index), true);
      m.Result = TRUE;
      return;
    }
    case SB_GETTEXTLENGTHA: {
      const int index = static_cast<int>(m.WParam & 0xFF);
      if (index >= PartCount()) {
        m.Result = 0;
        return;
      }
      const Part& p = parts_[static_cast<size_t>(index)];
      // Length in the low word, type in the high word: five characters without borders give
      // 0x01000005.
      m.Result = static_cast<LRESULT>(p.text.size() | (static_cast<std::size_t>(p.type) << 16));
      return;
    }
    case SB_GETTEXTA: {
      const int index = static_cast<int>(m.WParam & 0xFF);
      if (index >= PartCount()) {
        m.Result = 0;
        return;
      }
      const Part& p = parts_[static_cast<size_t>(index)];
      if (p.type & SBT_OWNERDRAW) {
        m.Result = static_cast<LRESULT>(p.data);
        return;
      }
      if (char* out = reinterpret_cast<char*>(m.LParam)) {
        // The caller's buffer must hold the length SB_GETTEXTLENGTHA reports plus one for the
        // terminator.
        std::copy(p.text.begin(), p.text.end(), out);
        out[p.text.size()] = 0;
      }
      m.Result = static_cast<LRESULT>(p.text.size() | (static_cast<std::size_t>(p.type) << 16));
      return;
    }
    case SB_GETRECT: {
      TRect* out = reinterpret_cast<TRect*>(m.LParam);
      const int index = static_cast<int>(m.WParam);
      if (!out || index < 0 || index >= PartCount()) {
        m.Result = FALSE;
        return;
      }
      *out = PartRect(index);
      m.Result = TRUE;
      return;
    }
    case CCM_SETBKCOLOR: {
      m.Result = static_cast<LRESULT>(background_);
      background_ = static_cast<COLORREF>(m.LParam);
      Invalidate();
      return;
    }
    case WM_NCHITTEST: {
      if (HasSizeGrip() && GripRect().Contains(ScreenToClient(LParamToPoint(m.LParam)))) {
        m.Result = HTBOTTOMRIGHT;
        return;
      }
      break;
    }
    case WM_SETCURSOR:
      // This message carries no pointer position, so it is asked for here. During a drag the
      // sizing cursor stays even when the pointer leaves the grip.
      if (sizing_ || (HasSizeGrip() && GripRect().Contains(ScreenToClient([] {
            TPoint p;
            GetCursorPos(&p);
            return p;
          }())))) {
        ::SetCursor(Screen->Cursors(crSizeNWSE));
        m.Result = TRUE;
        return;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (GripMouse(m)) return;
      break;
    case WM_CAPTURECHANGED:
      sizing_ = false;
      break;
    case WM_SIZE:
      // Parts that run to the end follow the new width.
      Invalidate();
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}
