// Labels and static texts.
#include "platform/gui/labels.h"

#include "platform/gui/menus.h"
#include "platform/gui/std_private.h"

using namespace qx::gui;

// Shows text in two ways: a label painted without a window of its own, and a static text that has
// one. A changed text or font arrives as a message in Dispatch, which asks for a repaint and has
// AdjustBounds measure the text and resize the control, unless AutoSize is off or the component is
// still loading. Dispatch also hands the focus to the linked control when the accelerator is
// typed. That link is a plain pointer, cleared in Notification when its target goes away.
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  EnsureMenuHooks();
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 65, 17);
}

// The defaults given here equal the member initialisers in the class; change the two together.
void TLabel::Published(TPublisher<TLabel>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TLabel::Alignment, &TLabel::SetAlignment)
      .Default(taLeftJustify);
  p.Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
  p.Component<TWinControl>("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
  p.Enum("Layout", {"tlTop", "tlCenter", "tlBottom"}, &TLabel::Layout, &TLabel::SetLayout).Default(tlTop);
  p.Boolean("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
  p.Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
  p.Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
}

// Alignment moves the text inside the label but does not alter its measured size, so a repaint is
// enough.
void TLabel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout l) {
  if (l == layout_) return;
  layout_ = l;
  Invalidate();
}
void TLabel::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  AdjustBounds();
}
void TLabel::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  AdjustBounds();
  Invalidate();
}
void TLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Invalidate();
}
// As a prefix the ampersand takes no room, as a plain character it does, so the size has to be
// measured again.
void TLabel::SetShowAccelChar(bool v) {
  if (v == show_accel_) return;
  show_accel_ = v;
  AdjustBounds();
  Invalidate();
}

void TLabel::Notification(TComponent* c, TOperation op) {
  TGraphicControl::Notification(c, op);
  // SetFocusControl asked for this notice through FreeNotification. Without the reset, the next
  // accelerator would call into a destroyed control.
  if (op == TOperation::opRemove && c == focus_control_) focus_control_ = nullptr;
}

// AdjustBounds and Paint both take their flags from here, so the text is measured under the same
// wrapping and prefix rules it is drawn with.
UINT TLabel::TextFlags() const {
  UINT f = DT_EXPANDTABS;
  if (word_wrap_) f |= DT_WORDBREAK;
  if (!show_accel_) f |= DT_NOPREFIX;
  switch (alignment_) {
    case taRightJustify: f |= DT_RIGHT; break;
    case taCenter: f |= DT_CENTER; break;
    default: break;
  }
  return f;
}

void TLabel::AdjustBounds() {
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  UnicodeString text = GetText();
  // A blank stands in for an empty text, so the label keeps the height of a line.
  if (text.empty()) text = u" ";
  TCanvas* c = MeasureCanvas(Font());
  TSize s = TextSize(c, text, TextFlags() & ~(DT_RIGHT | DT_CENTER), word_wrap_ ? Width() : 0);
  int left = Left();
  // The aligned edge stays put while the width changes. With Left 10, Width 65 and a new text 45
  // wide, right alignment gives 10 + 20 = 30, so the right edge remains at 75; centring gives 20.
  if (alignment_ == taRightJustify) left += Width() - s.cx;
  else if (alignment_ == taCenter) left += (Width() - s.cx) / 2;
  // Wrapped text was measured against the present width, so only the height follows it.
  if (word_wrap_) SetBounds(Left(), Top(), Width(), s.cy);
  else SetBounds(left, Top(), s.cx, s.cy);
}

void TLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      if (m.Msg == CM_TEXTCHANGED) {
        // Records the width once, when a text that was not empty is first replaced. This must
        // happen before AdjustBounds below changes Width. The first text given to an empty label
        // only sets had_text_.
        if (had_text_ && laid_out_width_ < 0) laid_out_width_ = Width();
        had_text_ = !GetText().empty();
      }
      Invalidate();
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // A label cannot take the focus itself, so its accelerator acts only when a linked control
      // exists and can take it. Result 1 reports the character as used.
      if (focus_control_ && Enabled() && show_accel_ && IsAccel(m.WParam, GetText()) && focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    case CM_HITTEST:
      // Any point asked about counts as a hit, even where a transparent label paints nothing.
      m.Result = HTCLIENT;
      return;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

void TLabel::Paint() {
  TCanvas* c = Canvas();
  TRect r(0, 0, Width(), Height());
  if (!transparent_) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
  }
  SelectFont(c, Font());
  UnicodeString text = GetText();
  UINT flags = TextFlags();
  // The text block is shifted by moving the top of the rectangle: in a label 40 high, text 16 high
  // starts at 24 for tlBottom and at 12 for tlCenter. Text taller than the label gets a negative
  // top and loses its first part.
  if (layout_ != tlTop) {
    TSize s = TextSize(c, text, flags, word_wrap_ ? r.Width() : 0);
    if (layout_ == tlBottom) r.Top = r.Bottom - s.cy;
    else r.Top = (r.Top + r.Bottom - s.cy) / 2;
  }
  DrawCaption(c, text, r, flags, Font()->Color(), Enabled());
}

// ---------------------------------------------------------------------------
// TStaticText

TStaticText::TStaticText(TComponent* owner) : TWinControl(owner) {
  EnsureMenuHooks();
  SetBounds(0, 0, 65, 17);
}

void TStaticText::Published(TPublisher<TStaticText>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TStaticText::Alignment,
         &TStaticText::SetAlignment)
      .Default(taLeftJustify);
  p.Boolean("AutoSize", &TStaticText::AutoSize, &TStaticText::SetAutoSize).Default(true);
  p.Enum("BorderStyle", {"sbsNone", "sbsSingle", "sbsSunken"}, &TStaticText::BorderStyle,
         &TStaticText::SetBorderStyle)
      .Default(sbsNone);
  p.Component<TWinControl>("FocusControl", &TStaticText::FocusControl, &TStaticText::SetFocusControl);
  p.Boolean("ShowAccelChar", &TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar).Default(true);
}

void TStaticText::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op == TOperation::opRemove && c == focus_control_) focus_control_ = nullptr;
}

void TStaticText::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TStaticText::SetBorderStyle(TStaticBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  // The border is a window style set in CreateParams, so the window has to be made anew. The size
  // follows because the border's thickness is part of it.
  RecreateWnd();
  AdjustBounds();
}
void TStaticText::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  AdjustBounds();
}

void TStaticText::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == sbsSingle) params.Style |= WS_BORDER;
  if (border_style_ == sbsSunken) params.ExStyle |= WS_EX_STATICEDGE;
}

void TStaticText::AdjustBounds() {
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  UnicodeString text = GetText();
  if (text.empty()) text = u" ";
  TSize s = TextSize(MeasureCanvas(Font()), text, show_accel_ ? 0 : DT_NOPREFIX);
  // The measured text is the client size, so the border is added on: text of 50 by 15 inside a
  // border of 1 on each side needs 52 by 17.
  TRect in = NonClientInsets();
  SetBounds(Left(), Top(), s.cx + in.Left + in.Right, s.cy + in.Top + in.Bottom);
}

void TStaticText::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Invalidate();
}

void TStaticText::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      // Result 1 tells Windows that the background is done. Without a parent, or when not
      // transparent, the base class erases it.
      if (transparent_ && Parent()) {
        // What lies behind shows through: the parent's own colour.
        if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
          TRect r = ClientRect();
          TBrush behind;
          behind.SetColor(Parent()->Color());
          ::FillRect(dc, &r, behind.Handle());
        }
        m.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      if (focus_control_ && Enabled() && show_accel_ && IsAccel(m.WParam, GetText()) && focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TStaticText::PaintWindow(HDC dc) {
  TRect r = ClientRect();
  SelectFont(dc, Font());
  // Lines wrap here in every case, so a text wider than a fixed-size control continues on the next
  // line.
  UINT f = DT_EXPANDTABS | DT_WORDBREAK | (show_accel_ ? 0 : DT_NOPREFIX);
  if (alignment_ == taRightJustify) f |= DT_RIGHT;
  if (alignment_ == taCenter) f |= DT_CENTER;
  DrawCaption(dc, GetText(), r, f, Font()->Color(), Enabled());
}
