// Push, bitmap and speed buttons.
#include "platform/gui/buttons.h"

#include <QImage>

#include <algorithm>

#include "platform/gui/canvas_paint.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_private.h"

using namespace qx::gui;

// Paints push, bitmap and speed buttons and turns mouse, key and dialog-character messages into
// their pressed or latched state. The two buttons that carry pictures keep glyph settings in a
// TButtonGlyph, whose setters report whether a repaint is needed and whose Draw hands over to
// DrawButtonFace for laying out picture and caption. The windowed bitmap button derives its look
// at paint time from Pressed, Enabled and the mouse position. The speed button has no window and
// stores its look in state_, which must be kept in step with down_, while buttons sharing a parent
// and a non-zero group index release one another through UpdateExclusive.
TButton::TButton(TComponent* owner) : TCustomButton(owner) { EnsureMenuHooks(); }

// Updates down_ before the inherited handler runs, so whatever that handler triggers already sees
// the new pressed state.
void TButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (Enabled()) down_ = true;
      break;
    // Losing capture or focus also releases the button; otherwise it would stay pressed when the
    // matching mouse or key release goes to another window.
    case WM_LBUTTONUP: case WM_CAPTURECHANGED: case WM_KILLFOCUS:
      down_ = false;
      break;
    case WM_KEYDOWN:
      if (m.WParam == VK_SPACE && Enabled()) down_ = true;
      break;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) down_ = false;
      break;
    default: break;
  }
  TCustomButton::WndProc(m);
}

void DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, int num_glyphs, int glyph_index,
                    TButtonLayout layout, int margin, int spacing, const UnicodeString& caption, TFont* font,
                    bool enabled, int offset) {
  int gw = 0, gh = 0;
  // The bitmap is a horizontal strip of num_glyphs equal cells: 32 x 16 with two glyphs gives 16 x
  // 16 cells. Without a picture gw and gh stay 0, so the layout below centres the caption alone.
  if (glyph && !glyph->Empty()) {
    num_glyphs = std::max(1, num_glyphs);
    gw = glyph->Width() / num_glyphs;
    gh = glyph->Height();
    if (glyph_index >= num_glyphs) glyph_index = 0;
  }
  SelectFont(canvas, font);
  TSize ts{0, 0};
  if (!caption.empty()) ts = TextSize(canvas, caption, DT_SINGLELINE);
  int cw = client.Width(), ch = client.Height();
  // Spacing counts only between a picture and a caption; with just one of them it would push that
  // one off centre.
  int sp = (gw > 0 && ts.cx > 0) ? spacing : 0;
  TPoint gp, tp;
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  if (horizontal) {
    int total = gw + sp + ts.cx;
    // A negative margin centres picture and text as one block, an odd leftover pixel going before
    // it. With a client width of 75, a 16-pixel glyph, spacing 4 and 30-pixel text, total is 50
    // and start is 13: the glyph lands at 13 and the text at 33.
    int start = margin < 0 ? (cw - total + 1) / 2 : margin;
    if (layout == blGlyphLeft) {
      gp.x = start;
      tp.x = start + gw + sp;
    } else {
      // Here the margin is measured from the right edge and the text sits left of the glyph. With
      // the same numbers the glyph lands at 75 - 13 - 16 = 46 and the text at 46 - 4 - 30 = 12.
      gp.x = cw - start - gw;
      tp.x = gp.x - sp - ts.cx;
    }
    gp.y = (ch - gh + 1) / 2;
    tp.y = (ch - ts.cy + 1) / 2;
  } else {
    int total = gh + sp + ts.cy;
    int start = margin < 0 ? (ch - total + 1) / 2 : margin;
    if (layout == blGlyphTop) {
      gp.y = start;
      tp.y = start + gh + sp;
    } else {
      gp.y = ch - start - gh;
      tp.y = gp.y - sp - ts.cy;
    }
    gp.x = (cw - gw + 1) / 2;
    tp.x = (cw - ts.cx + 1) / 2;
  }
  // Positions so far are relative to the client rectangle. The offset then moves picture and text
  // together, right and down, for the pressed look.
  gp.x += client.Left + offset;
  gp.y += client.Top + offset;
  tp.x += client.Left + offset;
  tp.y += client.Top + offset;
  if (gw > 0 && gh > 0) {
    QImage img;
    glyph->ToImage(img);
    QImage cell = img.copy(glyph_index * gw, 0, gw, gh).convertToFormat(QImage::Format_RGB32);
    // The bottom left pixel of the chosen cell names the colour left undrawn. It is read per cell,
    // so the cells of one strip may have different backgrounds, and before the greying below,
    // which must leave that colour untouched.
    long long transparent = static_cast<long long>(cell.pixel(0, gh - 1) & 0xFFFFFF);
    if (!enabled && num_glyphs < 2) {
      // No disabled image of its own: a grey silhouette.
      for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
          QRgb p = cell.pixel(x, y);
          if (static_cast<long long>(p & 0xFFFFFF) == transparent) continue;
          // Mixes one part of the pixel's grey with two parts of 192, which compresses contrast:
          // black becomes 128 and white 213.
          int g = (qGray(p) + 2 * 192) / 3;
          cell.setPixel(x, y, qRgb(g, g, g));
        }
    }
    qx::gdi::BlitImage(canvas, gp.x, gp.y, gw, gh, cell, QRect(0, 0, gw, gh), SRCCOPY, transparent);
  }
  if (!caption.empty()) {
    TRect r = Bounds(tp.x, tp.y, ts.cx, ts.cy);
    DrawCaption(canvas, caption, r, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP, font->Color(), enabled);
  }
}

// ---------------------------------------------------------------------------
// TBitBtn

void TButtonGlyph::SetBitmap(TBitmap* b) {
  // Null installs a new empty bitmap instead of a null pointer, so a later call can still assign
  // into it.
  if (b) bitmap->Assign(*b);
  else bitmap = std::make_unique<TBitmap>();
}

bool TButtonGlyph::SetNumGlyphs(int n) {
  // Keeps the count between 1 and 4, matching the four cell indexes the buttons ask for: 0 up, 1
  // disabled, 2 pressed, 3 latched.
  n = std::clamp(n, 1, 4);
  if (n == num_glyphs) return false;
  num_glyphs = n;
  return true;
}

bool TButtonGlyph::SetLayout(TButtonLayout l) {
  if (l == layout) return false;
  layout = l;
  return true;
}

bool TButtonGlyph::SetMargin(int m) {
  if (m == margin) return false;
  // Negative values are stored as -1, which DrawButtonFace takes as a request to centre.
  margin = std::max(-1, m);
  return true;
}

bool TButtonGlyph::SetSpacing(int s) {
  if (s == spacing) return false;
  spacing = s;
  return true;
}

void TButtonGlyph::Draw(TCanvas* canvas, const TRect& inner, int index, const UnicodeString& caption, TFont* font,
                        bool enabled, int offset) const {
  // A strip without a cell for the wanted state falls back to the first one. With two glyphs a
  // pressed button (index 2) shows cell 0, while a disabled one (index 1) has its own.
  if (index >= num_glyphs) index = 0;
  DrawButtonFace(canvas, inner, bitmap.get(), num_glyphs, index, layout, margin, spacing, caption, font, enabled,
                 offset);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}
TBitBtn::~TBitBtn() = default;

void TBitBtn::Published(TPublisher<TBitBtn>& p) {
  p.Enum("Kind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
                  "bkIgnore", "bkAll"},
         &TBitBtn::Kind, &TBitBtn::SetKind)
      .Default(bkCustom);
  p.Enum("Layout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, &TBitBtn::Layout,
         &TBitBtn::SetLayout)
      .Default(blGlyphLeft);
  p.Integer("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
  p.Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
  p.Integer("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

void TBitBtn::SetKind(TBitBtnKind k) {
  if (k == kind_) return;
  kind_ = k;
  struct KindInfo {
    const char* caption;
    TModalResult result;
    bool def, cancel;
  };
  // Indexed directly by the kind, so the rows must stay in the order of the enumeration.
  static const KindInfo kInfo[] = {
      {"", mrNone, false, false},        {"OK", mrOk, true, false},        {"Cancel", mrCancel, false, true},
      {"&Help", mrNone, false, false},   {"&Yes", mrYes, true, false},     {"&No", mrNo, false, true},
      {"&Close", mrNone, false, false},  {"Abort", mrAbort, false, true},  {"&Retry", mrRetry, false, false},
      {"&Ignore", mrIgnore, false, false}, {"&All", mrAll, false, false},
  };
  // Switching to the custom kind leaves the caption, modal result and other settings as they are.
  if (k == bkCustom) return;
  const KindInfo& i = kInfo[k];
  SetCaption(i.caption);
  SetModalResult(i.result);
  if (i.def) SetDefault(true);
  if (i.cancel) SetCancel(true);
  Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* b) {
  glyph_.SetBitmap(b);
  Invalidate();
}
void TBitBtn::SetNumGlyphs(int n) {
  if (glyph_.SetNumGlyphs(n)) Invalidate();
}
void TBitBtn::SetLayout(TButtonLayout l) {
  if (glyph_.SetLayout(l)) Invalidate();
}
void TBitBtn::SetMargin(int m) {
  if (glyph_.SetMargin(m)) Invalidate();
}
void TBitBtn::SetSpacing(int s) {
  if (glyph_.SetSpacing(s)) Invalidate();
}

void TBitBtn::Click() {
  // A close button closes its form and skips the inherited click; without a parent form it acts as
  // an ordinary button.
  if (kind_ == bkClose) {
    if (TCustomForm* f = GetParentForm(this)) {
      f->Close();
      return;
    }
  }
  TButton::Click();
}

void TBitBtn::PaintWindow(HDC dc) {
  TRect r = ClientRect();
  // While the button is held but the mouse is outside, it is drawn raised again, although Pressed
  // still holds.
  bool pressed = Pressed() && MouseInClient();
  if (IsActiveDefault()) {
    TBrush b;
    b.SetColor(clWindowFrame);
    ::FrameRect(dc, &r, b.Handle());
    // The default button's extra frame takes one pixel on each side. Shrinking r here makes the
    // face, the glyph area and the focus rectangle below move inwards with it.
    InflateRect(&r, -1, -1);
  }
  UINT state = DFCS_BUTTONPUSH;
  if (pressed) state |= DFCS_PUSHED;
  if (!Enabled()) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &r, DFC_BUTTON, state);
  TRect inner = r;
  InflateRect(&inner, -2, -2);
  int index = !Enabled() ? 1 : pressed ? 2 : 0;
  glyph_.Draw(dc, inner, index, GetText(), Font(), Enabled(), pressed ? 1 : 0);
  if (Focused()) {
    TRect f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

// ---------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  // Mouse capture lets MouseMove and MouseUp arrive after the pointer has left the button.
  // csClickEvents is left out because MouseUp calls Click itself; with it one press would click
  // twice.
  SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
  SetBounds(0, 0, 23, 22);
  SetParentFont(true);
}
TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::Published(TPublisher<TSpeedButton>& p) {
  p.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Enum("Layout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, &TSpeedButton::Layout,
         &TSpeedButton::SetLayout)
      .Default(blGlyphLeft);
  p.Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
  p.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
  // A speed button's caption is no copy of its name: stored whenever set.
  p.WideString("Caption", [](const TSpeedButton* b) { return b->GetText(); },
               [](TSpeedButton* b, const UnicodeString& s) { b->SetText(s); });
}

void TSpeedButton::SetDown(bool v) {
  // A button outside a group (index 0) cannot latch.
  if (group_index_ == 0) v = false;
  if (v == down_) return;
  // Without AllowAllUp a latched button refuses to be released here. It comes up when a sibling is
  // latched, because UpdateExclusive writes the sibling's down_ directly.
  if (down_ && !allow_all_up_) return;
  down_ = v;
  // A disabled button keeps its disabled look; CM_ENABLEDCHANGED works out state_ from down_ once
  // it is enabled again.
  if (Enabled()) state_ = v ? bsExclusive : bsUp;
  Invalidate();
  if (v) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  // Needs a parent to find the siblings, so a call made before the button is placed on one does
  // nothing.
  if (group_index_ == 0 || !Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!s || s == this || s->group_index_ != group_index_) continue;
    // Siblings are released only if this button is down; a call from a button that is up merely
    // passes on its setting below.
    if (down_ && s->down_) {
      s->down_ = false;
      if (s->Enabled()) s->state_ = bsUp;
      s->Invalidate();
    }
    // AllowAllUp belongs to the group as a whole, so the calling button's value overwrites that of
    // its siblings.
    s->allow_all_up_ = allow_all_up_;
  }
}

void TSpeedButton::SetGroupIndex(int v) {
  if (v == group_index_) return;
  group_index_ = v;
  UpdateExclusive();
}
void TSpeedButton::SetAllowAllUp(bool v) {
  if (v == allow_all_up_) return;
  allow_all_up_ = v;
  UpdateExclusive();
}
void TSpeedButton::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}
void TSpeedButton::SetGlyph(TBitmap* b) {
  glyph_.SetBitmap(b);
  Invalidate();
}
void TSpeedButton::SetNumGlyphs(int n) {
  if (glyph_.SetNumGlyphs(n)) Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout l) {
  if (glyph_.SetLayout(l)) Invalidate();
}
void TSpeedButton::SetMargin(int m) {
  if (glyph_.SetMargin(m)) Invalidate();
}
void TSpeedButton::SetSpacing(int s) {
  if (glyph_.SetSpacing(s)) Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENABLEDCHANGED:
      // Rebuilds the look from down_, which survives being disabled, so a latched button returns
      // latched.
      state_ = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
      Invalidate();
      return;
    case CM_MOUSEENTER: case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(m);
      // The raised edge of a flat button depends on the mouse being inside, so entering and
      // leaving need a repaint.
      if (flat_ && Enabled()) Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
        Click();
        // A non-zero result marks the accelerator as handled.
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  // A latched button already looks pushed and keeps its latched look during the press.
  if (!down_) {
    state_ = bsDown;
    Invalidate();
  }
  dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  // Outside the bounds an unlatched button pops up, and it goes down again when the pointer
  // returns. Repainting only on a change of state avoids redrawing on each mouse move.
  TButtonState s = down_ ? bsExclusive : bsUp;
  if (x >= 0 && x < Width() && y >= 0 && y < Height()) s = down_ ? bsExclusive : bsDown;
  if (s != state_) {
    state_ = s;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != mbLeft) return;
  dragging_ = false;
  bool click = x >= 0 && x < Width() && y >= 0 && y < Height();
  if (group_index_ == 0) {
    state_ = bsUp;
    Invalidate();
  } else if (click) {
    // For a latched button without AllowAllUp this call changes nothing, so the button stays down,
    // yet Click still follows.
    SetDown(!down_);
    state_ = down_ ? bsExclusive : bsUp;
    Invalidate();
  } else {
    state_ = down_ ? bsExclusive : bsUp;
    Invalidate();
  }
  // Click comes last, after dragging_, down_ and state_ are settled, so its handler sees the new
  // Down value. Releasing outside the button raises no click.
  if (click) Click();
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r(0, 0, Width(), Height());
  bool pushed = state_ == bsDown || state_ == bsExclusive;
  if (flat_) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    if (pushed) DrawEdge(c, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (MouseInClient() && Enabled()) DrawEdge(c, &r, BDR_RAISEDINNER, BF_RECT);
  } else {
    TRect f = r;
    DrawFrameControl(c, &f, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    if (state_ == bsExclusive) {
      // A latched button shows a lighter face.
      TRect in = r;
      // The inset of two pixels keeps the sunken frame visible, and the fill must come before the
      // glyph and caption or it would cover them.
      InflateRect(&in, -2, -2);
      c->Brush()->SetColor(cl3DLight);
      c->FillRect(in);
    }
  }
  TRect inner = r;
  InflateRect(&inner, -1, -1);
  // Picks the cell by state; TButtonGlyph::Draw replaces an index the strip does not have by 0, so
  // a single-glyph button works in each state.
  int index = state_ == bsDisabled ? 1 : state_ == bsDown ? 2 : state_ == bsExclusive ? 3 : 0;
  glyph_.Draw(c, inner, index, GetText(), Font(), Enabled(), pushed ? 1 : 0);
}
