// Standard controls: buttons, texts, edits, memos, check boxes, radio
// buttons, panels, group boxes, paint boxes and images.
#include "platform/gui/std_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/control_private.h"
#include "platform/gui/menus.h"
#include "platform/gui/nonclient_private.h"
#include "platform/gui/std_private.h"

using qx::gui::Window;

// ---------------------------------------------------------------------------
// Shared helpers

namespace qx::gui {

// A TColor may name a system colour, so it is resolved to plain RGB before the three channels are
// taken out.
QColor QColorOf(TColor c) {
  TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// Maps the usual Windows font names to the Liberation families and passes other names on to Qt as
// they are. Names are compared in lower case, so "Arial" and "ARIAL" end up the same; an empty
// name gets the sans serif family.
QFont QFontOf(TFont* font) {
  UnicodeString n = font->Name();
  std::u16string low;
  // Only ASCII goes through std::tolower, whose argument must fit an unsigned char; other
  // characters are kept as they stand.
  for (char16_t ch : n) low.push_back(ch < 128 ? static_cast<char16_t>(std::tolower(ch)) : ch);
  QString family;
  if (low.empty() || low == u"arial" || low == u"tahoma" || low == u"ms sans serif" || low == u"microsoft sans serif" ||
      low == u"ms shell dlg" || low == u"ms shell dlg 2" || low == u"segoe ui" || low == u"verdana" ||
      low == u"helvetica" || low == u"system")
    family = QStringLiteral("Liberation Sans");
  else if (low == u"times new roman" || low == u"times" || low == u"ms serif")
    family = QStringLiteral("Liberation Serif");
  else if (low == u"courier new" || low == u"courier" || low == u"lucida console" || low == u"consolas")
    family = QStringLiteral("Liberation Mono");
  else
    family = QString::fromStdU16String(n);
  QFont f(family);
  int h = font->Height();
  // A negative height is the character size in pixels, a positive one the whole line height
  // including leading, hence the scaling: -12 gives 12 pixels, 18 gives 15. Zero takes the default
  // of 11. Qt refuses a pixel size below 1, so both branches stop there.
  if (h < 0) f.setPixelSize(std::max(1, -h));
  else if (h > 0) f.setPixelSize(std::max(1, h * 5 / 6));
  else f.setPixelSize(11);
  TFontStyles s = font->Style();
  f.setBold(s.Contains(fsBold));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  return f;
}

// Copies the control's font and colours into the widget's palette. Without `base_is_color` the
// Base role, which Qt uses behind text entry, keeps the colour the widget already had.
void ApplyLook(QWidget* w, TControl* c, bool base_is_color) {
  if (!w) return;
  w->setFont(QFontOf(c->Font()));
  QPalette pal = w->palette();
  QColor text = QColorOf(c->Font()->Color());
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  if (base_is_color) pal.setColor(QPalette::Base, QColorOf(c->Color()));
  pal.setColor(QPalette::Window, QColorOf(c->Color()));
  pal.setColor(QPalette::Highlight, QColorOf(clHighlight));
  pal.setColor(QPalette::HighlightedText, QColorOf(clHighlightText));
  w->setPalette(pal);
}

// Reports a notification the way Windows does: to the parent window as WM_COMMAND, or, without a
// parent window, straight to the control as CN_COMMAND. The code sits in the high word, where
// TCustomEdit::Dispatch looks for it. A control without a window reports nothing.
void NotifyCommand(TWinControl* c, WORD code) {
  if (!c->HandleAllocated()) return;
  HWND h = c->Handle();
  if (TWinControl* p = c->Parent(); p && p->HandleAllocated())
    SendMessage(p->Handle(), WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(h));
  else
    c->Perform(CN_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(h));
}

// Finds the character after the first single '&'. A doubled '&' stands for the sign itself and is
// skipped as a pair, so "Save && E&xit" gives 'x'. A trailing '&' has nothing after it and counts
// as none; the result is then 0. Writing the bound as i + 1 keeps an empty string from wrapping
// size() - 1.
char16_t AccelChar(const UnicodeString& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != u'&') continue;
    if (s[i + 1] == u'&') {
      ++i;
      continue;
    }
    return s[i + 1];
  }
  return 0;
}

// Both sides are raised to upper case, so 's' and 'S' both match "&Save". A caption without an
// accelerator matches no key.
bool IsAccel(WPARAM ch, const UnicodeString& caption) {
  char16_t a = AccelChar(caption);
  if (!a || ch == 0) return false;
  auto up = [](char16_t c) -> char16_t {
    return QChar(c).toUpper().unicode();
  };
  return up(a) == up(static_cast<char16_t>(ch));
}

// Gives the caption as the user reads it: "&File" becomes "File", "A && B" becomes "A & B", and a
// lone '&' at the end is dropped.
UnicodeString StripAccel(const UnicodeString& s) {
  UnicodeString out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size()) out.push_back(s[++i]);
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

void PaintOverNative(TWinControl* control, QWidget* widget) { PaintOverNativeWidget(control, widget, widget); }

// Hands out the shared screen canvas with its font overwritten. Measure right away: the next call
// may put another font in the same canvas.
TCanvas* MeasureCanvas(TFont* font) {
  TCanvas* c = ScreenCanvas();
  c->Font()->Assign(*font);
  return c;
}

}  // namespace qx::gui

using namespace qx::gui;

namespace {

// DT_CALCRECT makes DrawTextW measure without drawing. The width matters for flags with
// DT_WORDBREAK, where it is the line length to wrap at; single-line text can leave it 0 and gets
// its natural width back.
TSize TextSize(TCanvas* c, const UnicodeString& text, UINT flags, int width = 0) {
  TRect r(0, 0, width, 0);
  DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
  return {r.Width(), r.Height()};
}

// Draws a caption, embossed when the control is disabled.
void DrawCaption(TCanvas* c, const UnicodeString& text, TRect r, UINT flags, TColor color, bool enabled) {
  SetBkMode(c, TRANSPARENT);
  // The highlight copy goes down first, one pixel right and below, and the shadow copy is drawn
  // over it. Drawn the other way round, the light text would cover the dark one. The caller's
  // colour is not used in this case.
  if (!enabled) {
    TRect s = r;
    OffsetRect(&s, 1, 1);
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
    DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &s, flags);
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  } else {
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(color)));
  }
  DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &r, flags);
}

void SelectFont(TCanvas* c, TFont* f) {
  c->Font()->Assign(*f);
  SelectObject(c, f->Handle());
}

}  // namespace

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TCustomButton(owner) { EnsureMenuHooks(); }

// The flag is updated before the base class sees the message, so painting or handlers that run
// inside that call already find the new state.
void TButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (Enabled()) down_ = true;
      break;
    // Losing the capture or the focus also lets the button up, since the matching button-up or
    // key-up may then go to another window.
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

// Lays out glyph and caption as one block, first relative to the client area, then shifted by its
// corner and by `offset`, which buttons set to 1 while pressed. With a client width of 75, a glyph
// of 16, spacing 4 and a caption of 30, the block is 50 wide and starts at 13; the caption starts
// at 33.
void DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, int num_glyphs, int glyph_index,
                    TButtonLayout layout, int margin, int spacing, const UnicodeString& caption, TFont* font,
                    bool enabled, int offset) {
  int gw = 0, gh = 0;
  if (glyph && !glyph->Empty()) {
    num_glyphs = std::max(1, num_glyphs);
    // The bitmap is a row of equal cells, one for each state: 32 pixels with two glyphs makes
    // cells of 16. An index past the last cell falls back to the first, so a button with one image
    // can still ask for any state.
    gw = glyph->Width() / num_glyphs;
    gh = glyph->Height();
    if (glyph_index >= num_glyphs) glyph_index = 0;
  }
  SelectFont(canvas, font);
  TSize ts{0, 0};
  if (!caption.empty()) ts = TextSize(canvas, caption, DT_SINGLELINE);
  int cw = client.Width(), ch = client.Height();
  // Spacing counts only between two things; with the glyph or the caption missing, the other one
  // is centred on its own.
  int sp = (gw > 0 && ts.cx > 0) ? spacing : 0;
  TPoint gp, tp;
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  if (horizontal) {
    int total = gw + sp + ts.cx;
    // A negative margin centres the block. Otherwise it is the distance from the edge on the
    // glyph's side, which is why the right and bottom layouts below measure it back from the far
    // edge.
    int start = margin < 0 ? (cw - total + 1) / 2 : margin;
    if (layout == blGlyphLeft) {
      gp.x = start;
      tp.x = start + gw + sp;
    } else {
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
  gp.x += client.Left + offset;
  gp.y += client.Top + offset;
  tp.x += client.Left + offset;
  tp.y += client.Top + offset;
  if (gw > 0 && gh > 0) {
    QImage img;
    glyph->ToImage(img);
    QImage cell = img.copy(glyph_index * gw, 0, gw, gh).convertToFormat(QImage::Format_RGB32);
    // The bottom left pixel of the cell names the transparent colour. The cell is in RGB32 by
    // then, so masking off the top byte leaves a value that can be compared with other pixels.
    long long transparent = static_cast<long long>(cell.pixel(0, gh - 1) & 0xFFFFFF);
    if (!enabled && num_glyphs < 2) {
      // No disabled image of its own: a grey silhouette.
      for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
          QRgb p = cell.pixel(x, y);
          if (static_cast<long long>(p & 0xFFFFFF) == transparent) continue;
          // Two parts of 192 to one part of the pixel's own grey: black becomes 128 and white 213.
          // Transparent pixels were skipped above, so they still match the key when the image is
          // copied.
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
  // Takes over the contents and leaves ownership of `b` with the caller. Null puts an empty bitmap
  // in place, so the pointer that Draw passes on stays valid and DrawButtonFace skips the glyph.
  if (b) bitmap->Assign(*b);
  else bitmap = std::make_unique<TBitmap>();
}

// Like the layout, margin and spacing setters, it returns whether a value was taken, and the
// buttons repaint on true. Clamping comes before the comparison here, so 9 on a button that
// already has 4 glyphs changes nothing.
bool TButtonGlyph::SetNumGlyphs(int n) {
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

// Choosing a kind fills in caption, modal result and the default or cancel role in one go. The
// caption is overwritten, so a text of the caller's own must be set after the kind.
void TBitBtn::SetKind(TBitBtnKind k) {
  if (k == kind_) return;
  kind_ = k;
  struct KindInfo {
    const char* caption;
    TModalResult result;
    bool def, cancel;
  };
  // Indexed directly by the kind, so the rows must keep the order of the TBitBtnKind values; a new
  // kind needs its row at the same place.
  static const KindInfo kInfo[] = {
      {"", mrNone, false, false},        {"OK", mrOk, true, false},        {"Cancel", mrCancel, false, true},
      {"&Help", mrNone, false, false},   {"&Yes", mrYes, true, false},     {"&No", mrNo, false, true},
      {"&Close", mrNone, false, false},  {"Abort", mrAbort, false, true},  {"&Retry", mrRetry, false, false},
      {"&Ignore", mrIgnore, false, false}, {"&All", mrAll, false, false},
  };
  // A custom button keeps whatever caption and result it has.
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

// A close button closes its form directly and returns, so TButton::Click and whatever hangs on it
// do not run. Outside a form there is nothing to close and it acts as an ordinary button.
void TBitBtn::Click() {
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
  // Dragging the pointer off a held button shows it raised again, a hint that letting go there
  // does not count as a press.
  bool pressed = Pressed() && MouseInClient();
  // The default button gets a dark frame one pixel wide, and the face shrinks by that pixel so the
  // frame stays visible around it.
  if (IsActiveDefault()) {
    TBrush b;
    b.SetColor(clWindowFrame);
    ::FrameRect(dc, &r, b.Handle());
    InflateRect(&r, -1, -1);
  }
  UINT state = DFCS_BUTTONPUSH;
  if (pressed) state |= DFCS_PUSHED;
  if (!Enabled()) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &r, DFC_BUTTON, state);
  TRect inner = r;
  InflateRect(&inner, -2, -2);
  // Cell 0 is the normal image, 1 the disabled and 2 the pressed one. Disabled wins over pressed,
  // and TButtonGlyph::Draw falls back to cell 0 when the bitmap has fewer cells.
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
  // Capturing the mouse keeps MouseMove and MouseUp coming after the pointer has left the button,
  // which the dragging_ logic depends on.
  SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
  SetBounds(0, 0, 23, 22);
  SetParentFont(true);
}
TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::Published(TPublisher<TSpeedButton>& p) {
  p.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  // GroupIndex stands before Down because SetDown turns any value into false while the group is 0;
  // where values are applied in this order, the latch holds.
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

// Latches or releases the button within its group. A button outside any group, index 0, cannot
// stay down.
void TSpeedButton::SetDown(bool v) {
  if (group_index_ == 0) v = false;
  if (v == down_) return;
  // Unless the group allows all buttons up, a latched button cannot be released on its own; it
  // goes up when another one in the group goes down. That also makes a second click on it leave it
  // latched.
  if (down_ && !allow_all_up_) return;
  down_ = v;
  // A disabled button keeps its disabled look; CM_ENABLEDCHANGED derives the state from down_ once
  // it is enabled again.
  if (Enabled()) state_ = v ? bsExclusive : bsUp;
  Invalidate();
  if (v) UpdateExclusive();
}

// Visits the speed buttons with the same parent and group index. When this one is down the others
// are released, and in any case they take over its AllowAllUp, so the group shares one setting.
void TSpeedButton::UpdateExclusive() {
  if (group_index_ == 0 || !Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!s || s == this || s->group_index_ != group_index_) continue;
    if (down_ && s->down_) {
      // Written directly, because SetDown(false) would refuse to release a latched button while
      // AllowAllUp is off.
      s->down_ = false;
      if (s->Enabled()) s->state_ = bsUp;
      s->Invalidate();
    }
    s->allow_all_up_ = allow_all_up_;
  }
}

void TSpeedButton::SetGroupIndex(int v) {
  if (v == group_index_) return;
  group_index_ = v;
  // A latched button that joins a group pushes up the one latched there before and passes on its
  // own AllowAllUp.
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
      // Rebuilt from down_, so a latched button comes back latched after having been disabled.
      state_ = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
      Invalidate();
      return;
    case CM_MOUSEENTER: case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(m);
      // A flat button shows its raised edge only under the pointer, so entering and leaving change
      // its look. Other buttons look the same either way and need no repaint.
      if (flat_ && Enabled()) Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
        Click();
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
  // A latched button already looks pressed and keeps its exclusive state while it is held.
  // dragging_ is set either way, so that MouseUp can finish the click.
  if (!down_) {
    state_ = bsDown;
    Invalidate();
  }
  dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  // Outside the button it returns to its resting look, inside it shows pressed again. Repainting
  // only on a change avoids flicker while the pointer moves about.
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
    // SetDown may refuse, for example when the button is the latched one of its group, so the
    // state is then read back from down_ instead of being assumed.
    SetDown(!down_);
    state_ = down_ ? bsExclusive : bsUp;
    Invalidate();
  } else {
    state_ = down_ ? bsExclusive : bsUp;
    Invalidate();
  }
  // Runs last, so a click handler finds Down and the look already settled. Letting go outside the
  // button settles the look without a click.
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
      InflateRect(&in, -2, -2);
      c->Brush()->SetColor(cl3DLight);
      c->FillRect(in);
    }
  }
  TRect inner = r;
  InflateRect(&inner, -1, -1);
  // Cells are 0 for up, 1 for disabled, 2 for pressed and 3 for latched. A bitmap with fewer cells
  // falls back to the first.
  int index = state_ == bsDisabled ? 1 : state_ == bsDown ? 2 : state_ == bsExclusive ? 3 : 0;
  glyph_.Draw(c, inner, index, GetText(), Font(), Enabled(), pushed ? 1 : 0);
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  EnsureMenuHooks();
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 65, 17);
}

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
void TLabel::SetShowAccelChar(bool v) {
  if (v == show_accel_) return;
  show_accel_ = v;
  AdjustBounds();
  Invalidate();
}

void TLabel::Notification(TComponent* c, TOperation op) {
  TGraphicControl::Notification(c, op);
  // The label only refers to this control. Forgetting it on removal keeps the accelerator from
  // reaching a deleted object.
  if (op == TOperation::opRemove && c == focus_control_) focus_control_ = nullptr;
}

// Shared by measuring and painting, so both break lines and treat '&' alike. Without
// ShowAccelChar, DT_NOPREFIX makes '&' an ordinary character that is drawn.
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
  // During loading the text, font and alignment may be only partly read; fitting to them then
  // would move the label from its stored place.
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  UnicodeString text = GetText();
  // An empty label keeps the height of one line, since a blank is measured in place of no text.
  if (text.empty()) text = u" ";
  TCanvas* c = MeasureCanvas(Font());
  TSize s = TextSize(c, text, TextFlags() & ~(DT_RIGHT | DT_CENTER), word_wrap_ ? Width() : 0);
  int left = Left();
  // The aligned edge stays where it is while the width changes. At Left 100 and Width 65, a text
  // 45 wide moves a right-aligned label to 120, so its right edge remains at 165; a centred one
  // moves to 110.
  if (alignment_ == taRightJustify) left += Width() - s.cx;
  else if (alignment_ == taCenter) left += (Width() - s.cx) / 2;
  // A wrapped label keeps its width, the length its lines are broken at, and changes height alone.
  if (word_wrap_) SetBounds(Left(), Top(), Width(), s.cy);
  else SetBounds(left, Top(), s.cx, s.cy);
}

void TLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // A label cannot take the focus, so its accelerator hands it to the linked control, provided
      // that one can take it now. Result 1 marks the character as used; 0 leaves it for other
      // controls.
      if (focus_control_ && Enabled() && show_accel_ && IsAccel(m.WParam, GetText()) && focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    case CM_HITTEST:
      // The whole rectangle counts as hit, including places where a transparent label shows what
      // lies behind it.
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
  // DrawTextW starts at the top of the rectangle it gets, so other layouts measure the text and
  // move that top down. In a label 40 high, a text of 16 starts at 12 when centred and at 24 at
  // the bottom.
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
  // The border is a window style that CreateParams sets, so the window has to be made anew.
  // Fitting comes afterwards because the border's thickness enters into it.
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
  // The text has to fit the client area, so the border's thickness is added on all four sides.
  // With a text of 50 by 13 and insets of 1, the control becomes 52 by 15.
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
      if (transparent_ && Parent()) {
        // What lies behind shows through: the parent's own colour.
        if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
          TRect r = ClientRect();
          TBrush behind;
          behind.SetColor(Parent()->Color());
          ::FillRect(dc, &r, behind.Handle());
        }
        // Reports the background as erased, which keeps the default handling from painting the
        // control's own colour over the parent's.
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
  UINT f = DT_EXPANDTABS | DT_WORDBREAK | (show_accel_ ? 0 : DT_NOPREFIX);
  if (alignment_ == taRightJustify) f |= DT_RIGHT;
  if (alignment_ == taCenter) f |= DT_CENTER;
  DrawCaption(dc, GetText(), r, f, Font()->Color(), Enabled());
}

// ---------------------------------------------------------------------------
// TCustomEdit

namespace {
// The Qt line editor of an edit; derived classes may paint over it.
class LineEditWidget : public QLineEdit {
 public:
  LineEditWidget(TCustomEdit* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) {}
  // DestroyWnd calls this before it lets go of the widget, so a paint event that arrives later no
  // longer reaches the control.
  void Detach() { owner_ = nullptr; }

 protected:
  // Qt draws the editor first and the control then paints on top, so what a derived class draws is
  // not covered again.
  void paintEvent(QPaintEvent* e) override {
    QLineEdit::paintEvent(e);
    if (owner_) PaintOverNative(owner_, this);
  }

 private:
  TCustomEdit* owner_;
};
}  // namespace

// At most one of the two pointers is set: `line` for a single-line edit, `plain` for a memo. With
// both null there is no widget, and the text lives in TWinControl; most methods below choose
// between these three cases. A QPointer turns null by itself when Qt deletes its widget.
struct TCustomEdit::Impl {
  QPointer<QLineEdit> line;
  QPointer<QPlainTextEdit> plain;
  bool setting = false;
};

namespace {

// Qt's multi-line editor breaks lines with a single LF. CR LF and a lone CR both become one LF, so
// "a\r\nb" turns into "a\nb" and a pair does not count as two breaks. Single-line text passes
// unchanged.
QString ToQt(const UnicodeString& s, bool multi_line) {
  if (!multi_line) return QString::fromStdU16String(s);
  UnicodeString t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      t.push_back(u'\n');
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      t.push_back(s[i]);
    }
  }
  return QString::fromStdU16String(t);
}

// The way back from ToQt: each break becomes CR LF. Besides LF it accepts U+2029, which
// QTextCursor::selectedText puts between paragraphs.
UnicodeString FromQt(const QString& q, bool multi_line) {
  UnicodeString s = q.toStdU16String();
  if (!multi_line) return s;
  UnicodeString t;
  t.reserve(s.size() + 16);
  for (char16_t ch : s) {
    if (ch == u'\n' || ch == 0x2029) {
      t += u"\r\n";
    } else {
      t.push_back(ch);
    }
  }
  return t;
}

UnicodeString ApplyCase(const UnicodeString& s, TEditCharCase c) {
  if (c == ecNormal) return s;
  QString q = QString::fromStdU16String(s);
  return (c == ecUpperCase ? q.toUpper() : q.toLower()).toStdU16String();
}

}  // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), d_(std::make_unique<Impl>()) {
  SetControlStyle(TControlStyle{csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

// The window is torn down here, while DestroyWnd still reaches this class's version and d_ exists.
// Left to the base destructor, the virtual call would end in the base version and miss the Qt
// pointers.
TCustomEdit::~TCustomEdit() {
  Destroying();
  DestroyHandle();
}

void TCustomEdit::Published(TPublisher<TCustomEdit>& p) {
  p.Boolean("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  p.Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle)
      .Default(bsSingle);
  p.Enum("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, &TCustomEdit::CharCase, &TCustomEdit::SetCharCase)
      .Default(ecNormal);
  p.Boolean("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
  p.Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Boolean("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Event("OnChange", &TCustomEdit::OnChange);
  // An edit keeps its text under Text (a memo under Lines), not Caption;
  // Caption is still read.
  p.WideString("Caption", [](const TCustomEdit* e) { return e->GetText(); },
               [](TCustomEdit* e, const UnicodeString& s) { e->SetText(s); })
      .Stored(false);
}

void TEdit::Published(TPublisher<TEdit>& p) {
  p.WideChar("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(0);
  // Stored whenever there is a text, even one equal to the edit's name.
  p.WideString("Text", [](const TEdit* e) { return e->GetText(); },
               [](TEdit* e, const UnicodeString& s) { e->SetText(s); });
}

// While a widget exists its text is the valid one, since typing changes the widget and not the
// copy in TWinControl. That copy serves before creation and after destruction.
UnicodeString TCustomEdit::GetText() const {
  if (d_->line) return d_->line->text().toStdU16String();
  if (d_->plain) return FromQt(d_->plain->toPlainText(), true);
  return TWinControl::GetText();
}

void TCustomEdit::SetText(const UnicodeString& value) {
  // Case and length are applied first, so the comparisons below work on the text that would really
  // be stored. With MaxLength 3, setting "abcd" on an edit that holds "abc" is no change. A memo's
  // text is not cut.
  UnicodeString s = ApplyCase(value, char_case_);
  if (max_length_ > 0 && !multi_line_ && static_cast<int>(s.size()) > max_length_) s.resize(max_length_);
  if (d_->line || d_->plain) {
    // Setting the same text again leaves the widget alone, which spares the caret, the undo
    // history and a needless change notice; the stored copy is still brought up to date.
    if (GetText() == s) {
      TWinControl::SetText(s);
      return;
    }
    modified_ = false;
    if (d_->line) d_->line->setText(QString::fromStdU16String(s));
    else d_->plain->setPlainText(ToQt(s, true));
    TWinControl::SetText(s);
    return;
  }
  if (s == TWinControl::GetText()) return;
  TWinControl::SetText(s);
  // With a widget, its textChanged signal leads to Change by way of EN_CHANGE. Without one there
  // is no signal, so the event is raised here.
  Change();
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  SyncWidget();
}
void TCustomEdit::SetMaxLength(int v) {
  if (v == max_length_) return;
  max_length_ = std::max(0, v);
  SyncWidget();
}
void TCustomEdit::SetPasswordChar(char16_t c) {
  if (c == password_char_) return;
  password_char_ = c;
  SyncWidget();
}
void TCustomEdit::SetCharCase(TEditCharCase c) {
  if (c == char_case_) return;
  char_case_ = c;
  // Text already present is converted at once. Returning to ecNormal leaves it as it is, because
  // the original case is not kept.
  if (c != ecNormal) SetText(GetText());
}
void TCustomEdit::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  RecreateWnd();
}

int TCustomEdit::SelStart() const {
  // QLineEdit gives -1 as the start when nothing is selected, so the caret's position is used
  // then.
  if (d_->line) return d_->line->hasSelectedText() ? d_->line->selectionStart() : d_->line->cursorPosition();
  if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    // Positions count CR LF as two characters, as the system's edits do.
    QString before = d_->plain->toPlainText().left(c.selectionStart());
    // Converts the text before the selection and takes its length: in "ab\ncd", Qt position 3
    // becomes 4.
    return static_cast<int>(FromQt(before, true).size());
  }
  return 0;
}

namespace {
// Turns a position that counts CR LF as two into one that counts a break as one. In "ab\r\ncd"
// position 4 gives 3, and so does position 3 between CR and LF, which lands after the break.
// Positions past the end stop at the end.
int QtPos(const QString& text, int win_pos) {
  int pos = 0, w = 0;
  while (pos < text.size() && w < win_pos) {
    w += (text[pos] == QChar(u'\n')) ? 2 : 1;
    ++pos;
  }
  return pos;
}
}  // namespace

void TCustomEdit::SetSelStart(int v) {
  if (d_->line) {
    d_->line->deselect();
    d_->line->setCursorPosition(std::max(0, v));
  } else if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    c.setPosition(QtPos(d_->plain->toPlainText(), std::max(0, v)));
    d_->plain->setTextCursor(c);
  }
}

int TCustomEdit::SelLength() const { return static_cast<int>(SelText().size()); }

void TCustomEdit::SetSelLength(int v) {
  if (d_->line) {
    int start = SelStart();
    d_->line->setSelection(start, std::max(0, v));
  } else if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    int start = c.selectionStart();
    QString text = d_->plain->toPlainText();
    // Lengths also count a break as two characters, so the start is converted, the length added
    // there and the sum converted back. From 0 with length 4 over "ab\r\ncd", the selection ends
    // at Qt position 3, just after the break.
    int win_start = static_cast<int>(FromQt(text.left(start), true).size());
    c.setPosition(start);
    // KeepAnchor leaves the anchor at the start set one line above and moves the caret alone,
    // which is what makes the selection.
    c.setPosition(QtPos(text, win_start + std::max(0, v)), QTextCursor::KeepAnchor);
    d_->plain->setTextCursor(c);
  }
}

UnicodeString TCustomEdit::SelText() const {
  if (d_->line) return d_->line->selectedText().toStdU16String();
  if (d_->plain) return FromQt(d_->plain->textCursor().selectedText(), true);
  return UnicodeString();
}

// Replaces the selection, or inserts at the caret when there is none. Without a widget there is no
// caret, so the text is appended. Case is applied here because an insert does not pass through
// SetText.
void TCustomEdit::SetSelText(const UnicodeString& s) {
  if (d_->line) d_->line->insert(QString::fromStdU16String(ApplyCase(s, char_case_)));
  else if (d_->plain) d_->plain->textCursor().insertText(ToQt(ApplyCase(s, char_case_), true));
  else SetText(GetText() + s);
}

void TCustomEdit::SelectAll() {
  if (d_->line) d_->line->selectAll();
  else if (d_->plain) d_->plain->selectAll();
}

void TCustomEdit::CopyToClipboard() {
  if (d_->line) d_->line->copy();
  else if (d_->plain) d_->plain->copy();
}
void TCustomEdit::CutToClipboard() {
  if (d_->line) d_->line->cut();
  else if (d_->plain) d_->plain->cut();
}
void TCustomEdit::PasteFromClipboard() {
  if (d_->line) d_->line->paste();
  else if (d_->plain) d_->plain->paste();
}
void TCustomEdit::Undo() {
  if (d_->line) d_->line->undo();
  else if (d_->plain) d_->plain->undo();
}

// The formatting rectangle is kept as Qt text margins: margins of 2 on each side of a 100 wide
// client give 2 to 98. A memo, or an edit without a widget, reports its whole client area.
TRect TCustomEdit::EditRect() {
  TRect cr = ClientRect();
  if (d_->line) {
    QMargins m = d_->line->textMargins();
    return TRect(m.left(), m.top(), cr.Right - m.right(), cr.Bottom - m.bottom());
  }
  return cr;
}

void TCustomEdit::SetEditRect(const TRect& r) {
  if (!d_->line) return;
  TRect cr = ClientRect();
  // The distances from the client edges become the margins. They depend on the size at this
  // moment, so after a resize the margins stay and the rectangle follows the new size.
  d_->line->setTextMargins(std::max(0, r.Left), std::max(0, r.Top), std::max(0, cr.Right - r.Right),
                           std::max(0, cr.Bottom - r.Bottom));
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TCustomEdit::CreateWidget(QWidget* parent) {
  auto* e = new LineEditWidget(this, parent);
  d_->line = e;
  // Filled before the signals are connected, so creating the window neither sends EN_CHANGE nor
  // marks the text as modified.
  e->setText(QString::fromStdU16String(TWinControl::GetText()));
  // textEdited fires for the user's typing but not for setText, while textChanged fires for both.
  // Hence code that sets a text causes a change notice without setting the modified flag here.
  QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString&) { modified_ = true; });
  QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) {
    Guarded(this, [&] { NotifyCommand(this, EN_CHANGE); });
  });
  return e;
}

void TCustomEdit::WidgetCreated() { SyncWidget(); }

void TCustomEdit::DestroyWnd() {
  if (d_->line || d_->plain) {
    // Must be read first: once the pointers are null, GetText returns the older copy in
    // TWinControl. The text is stored there below, and the next CreateWidget fills its editor from
    // it, so typed text survives RecreateWnd.
    UnicodeString text = GetText();
    QWidget* w = d_->line ? static_cast<QWidget*>(d_->line.data()) : d_->plain.data();
    // The memo's editor is no LineEditWidget and keeps no owner pointer, so the cast gives null
    // for it.
    if (auto* le = dynamic_cast<LineEditWidget*>(w)) le->Detach();
    QObject::disconnect(w, nullptr, nullptr, nullptr);
    d_->line = nullptr;
    d_->plain = nullptr;
    TWinControl::SetText(text);
  }
  TWinControl::DestroyWnd();
}

// Pushes all settings into the widget at once. The setters change a field and call this, and
// WidgetCreated calls it too, so settings made before the window exists take effect then. The memo
// has its own version, as only `line` is served here.
void TCustomEdit::SyncWidget() {
  if (d_->line) {
    QLineEdit* e = d_->line;
    ApplyLook(e, this, true);
    e->setReadOnly(read_only_);
    // A MaxLength of 0 means no limit set by the program; QLineEdit needs a number, so it gets its
    // own default.
    e->setMaxLength(max_length_ > 0 ? max_length_ : 32767);
    e->setFrame(border_style_ == bsSingle);
    e->setEchoMode(password_char_ ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void TCustomEdit::FontChanged() {
  TWinControl::FontChanged();
  SyncWidget();
}

void TCustomEdit::DoEnter() {
  // Selecting on entry lets the user type over the old text. A memo is left out, as one key would
  // replace all of its lines.
  if (auto_select_ && !multi_line_ && d_->line) d_->line->selectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::KeyPress(char16_t& key) {
  // The base runs first, so a character that a key handler has put in place of the typed one is
  // converted as well. Characters below 32 are control codes such as Backspace and stay unchanged.
  TWinControl::KeyPress(key);
  if (key >= 32 && char_case_ != ecNormal) {
    QChar q(key);
    key = (char_case_ == ecUpperCase ? q.toUpper() : q.toLower()).unicode();
  }
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asking for the arrow keys keeps them for moving the caret instead of moving the focus to
      // another control.
      m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      return;
    case CN_COMMAND:
      // The end of the path that NotifyCommand begins when the editor's text changes: the notice
      // arrives back at the control, and here OnChange runs.
      if (HIWORD(m.WParam) == EN_CHANGE) {
        UnicodeString t = GetText();
        Change();
      }
      return;
    case CM_COLORCHANGED:
      TWinControl::Dispatch(m);
      // Refreshed after the base has handled the change, since the palette is built from the
      // control's current colours.
      SyncWidget();
      return;
    case CM_ENABLEDCHANGED:
      TWinControl::Dispatch(m);
      SyncWidget();
      return;
    case WM_SETTEXT:
      SetText(m.LParam ? UnicodeString(reinterpret_cast<const char16_t*>(m.LParam)) : UnicodeString());
      m.Result = 1;
      return;
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(GetText().size());
      return;
    case EM_GETSEL: {
      int start = SelStart(), end = start + SelLength();
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(start);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(end);
      // The packed result has 16 bits for each end, so larger positions are held at 0xFFFF; the
      // two pointers, either of which may be null, receive the full values.
      m.Result = MAKELRESULT(std::min(start, 0xFFFF), std::min(end, 0xFFFF));
      return;
    }
    case EM_SETSEL: {
      // Read as signed so that -1 can be told apart from a position. A negative end means the end
      // of the text, so 0 and -1 select everything.
      auto start = static_cast<std::intptr_t>(m.WParam), end = static_cast<std::intptr_t>(m.LParam);
      int len = static_cast<int>(GetText().size());
      if (start < 0) {
        // -1 removes the selection, leaving the caret where it is.
        SetSelLength(0);
        return;
      }
      if (end < 0 || end > len) end = len;
      if (start > len) start = len;
      // Callers may give the ends in either order; with the text 10 long, 7 and 3 select 3 to 7.
      // The start is set first because setting it drops the old selection, and the length is then
      // counted from it.
      if (end < start) std::swap(start, end);
      SetSelStart(static_cast<int>(start));
      SetSelLength(static_cast<int>(end - start));
      return;
    }
    case EM_SCROLLCARET:
      if (d_->plain) d_->plain->ensureCursorVisible();
      m.Result = 1;
      return;
    case EM_GETMODIFY: m.Result = modified_ ? 1 : 0; return;
    case EM_SETMODIFY: modified_ = m.WParam != 0; return;
    case EM_GETLINECOUNT: {
      UnicodeString t = GetText();
      // Counts breaks plus one, so an empty text has one line, and a text that ends in a break has
      // an empty last line.
      int n = 1;
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == u'\n') ++n;
      m.Result = n;
      return;
    }
    case EM_REPLACESEL:
      if (m.LParam) SetSelText(UnicodeString(reinterpret_cast<const char16_t*>(m.LParam)));
      return;
    case EM_LIMITTEXT: SetMaxLength(static_cast<int>(m.WParam)); return;
    case EM_CANUNDO:
      m.Result = d_->line ? d_->line->isUndoAvailable() : d_->plain ? d_->plain->document()->isUndoAvailable() : 0;
      return;
    case EM_UNDO: case WM_UNDO: Undo(); m.Result = 1; return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    case EM_SETREADONLY: SetReadOnly(m.WParam != 0); m.Result = 1; return;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = EditRect();
      return;
    case EM_SETRECT: case EM_SETRECTNP:
      if (m.LParam) SetEditRect(*reinterpret_cast<const TRect*>(m.LParam));
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TMemoStrings

std::vector<UnicodeString> TMemoStrings::Split() const {
  // The list stores no lines of its own: reads split the memo's text afresh, and edits write the
  // whole text back. CR LF, a lone CR and a lone LF each end a line. "a\r\nb" and "a\r\nb\r\n"
  // both give two lines, and an empty text gives none. A loop over Get therefore splits the text
  // once for each line.
  std::vector<UnicodeString> lines;
  UnicodeString t = memo_->GetText();
  UnicodeString cur;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t ch = t[i];
    if (ch == u'\r' || ch == u'\n') {
      lines.push_back(cur);
      cur.clear();
      if (ch == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Ends the last line with a break too. Split does not count that as a further line, so the number
// of lines stays the same, and an empty last line is not lost.
void TMemoStrings::Join(const std::vector<UnicodeString>& lines) {
  UnicodeString t;
  for (const auto& l : lines) {
    t += l;
    t += u"\r\n";
  }
  memo_->SetText(t);
}

int TMemoStrings::GetCount() const { return static_cast<int>(Split().size()); }

UnicodeString TMemoStrings::Get(int index) const {
  auto l = Split();
  // IndexError has to leave the method, since the next line uses the index unchecked.
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  return l[static_cast<size_t>(index)];
}

void TMemoStrings::Put(int index, const UnicodeString& s) {
  auto l = Split();
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  l[static_cast<size_t>(index)] = s;
  Join(l);
}

void TMemoStrings::DoInsert(int index, const UnicodeString& s, TObject*) {
  auto l = Split();
  // An index equal to the count is allowed here and appends.
  if (index < 0 || index > static_cast<int>(l.size())) IndexError(index);
  l.insert(l.begin() + index, s);
  Join(l);
}

void TMemoStrings::DoDelete(int index) {
  auto l = Split();
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  l.erase(l.begin() + index);
  Join(l);
}

void TMemoStrings::DoClear() { memo_->SetText(UnicodeString()); }

// ---------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
  // From here on the shared edit code leaves out the length cut and the select-all on entry,
  // neither of which suits a memo.
  multi_line_ = true;
  SetAutoSelect(false);
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() {
  // Repeated from the base destructor so that the window goes while lines_ and this class's
  // overrides still exist.
  Destroying();
  DestroyHandle();
}

void TCustomMemo::Published(TPublisher<TCustomMemo>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCustomMemo::Alignment,
         &TCustomMemo::SetAlignment)
      .Default(taLeftJustify);
  p.StringList("Lines", &TCustomMemo::Lines);
  p.Enum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, &TCustomMemo::ScrollBars,
         &TCustomMemo::SetScrollBars)
      .Default(ssNone);
  p.Boolean("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
  p.Boolean("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
  p.Boolean("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
}

void TCustomMemo::SetScrollBars(TScrollStyle s) {
  if (s == scroll_bars_) return;
  scroll_bars_ = s;
  // Scroll bars are window styles that CreateParams sets, so the window is made anew; the text
  // survives through DestroyWnd. Wrapping and alignment can be changed on the living widget.
  RecreateWnd();
}
void TCustomMemo::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  SyncWidget();
}
void TCustomMemo::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  SyncWidget();
}

// Zero-based column in x and line in y. Lines are paragraphs, so the extra rows made by word wrap
// are not counted. Without a widget the answer is the start of the text.
TPoint TCustomMemo::CaretPos() const {
  if (!d_->plain) return {0, 0};
  QTextCursor c = d_->plain->textCursor();
  return {c.positionInBlock(), c.blockNumber()};
}

void TCustomMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

QWidget* TCustomMemo::CreateWidget(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  d_->plain = e;
  // As in the single-line edit, filled before the signals are connected, so that creation raises
  // no change.
  e->setPlainText(ToQt(TWinControl::GetText(), true));
  e->setTabChangesFocus(false);
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] {
    Guarded(this, [&] { NotifyCommand(this, EN_CHANGE); });
  });
  QObject::connect(e->document(), &QTextDocument::contentsChange, e, [this](int, int removed, int added) {
    if (removed || added) SetModified(true);
  });
  return e;
}

void TCustomMemo::SyncWidget() {
  if (!d_->plain) return;
  QPlainTextEdit* e = d_->plain;
  // In a Qt scroll area the viewport receives the mouse events, not the editor around it, so the
  // bridge goes on the viewport. This runs on every sync, so InstallBridge meets the same viewport
  // repeatedly.
  if (Window* w = WindowData()) InstallBridge(w, e->viewport());
  ApplyLook(e, this, true);
  e->setReadOnly(ReadOnly());
  e->setFrameStyle(BorderStyle() == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  bool v = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  bool h = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // A horizontal scroll bar turns word wrap off, as it does for the system's memo.
  e->setLineWrapMode(word_wrap_ && !h ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // Qt returns the option by value; it has to be changed and then set on the document again.
  // Changing it this way keeps the other options as they were.
  QTextOption opt = e->document()->defaultTextOption();
  opt.setAlignment(alignment_ == taRightJustify ? Qt::AlignRight : alignment_ == taCenter ? Qt::AlignHCenter
                                                                                         : Qt::AlignLeft);
  e->document()->setDefaultTextOption(opt);
  e->document()->setDocumentMargin(1);
}

void TCustomMemo::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // Enter and Tab are claimed as the properties ask. Without these flags the dialog keeps Enter
    // for its default button and Tab for moving the focus.
    if (want_returns_) m.Result |= DLGC_WANTALLKEYS;
    if (want_tabs_) m.Result |= DLGC_WANTTAB;
    return;
  }
  // A Tab that the memo does not want is swallowed here, so no tab character enters the text.
  if (m.Msg == WM_CHAR && !want_tabs_ && m.WParam == u'\t') {
    m.WParam = 0;
    return;
  }
  TCustomEdit::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

TCheckButtonControl::TCheckButtonControl(TComponent* owner) : TButtonControl(owner) {
  EnsureMenuHooks();
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 97, 17);
}

void TCheckButtonControl::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TCheckButtonControl::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  Invalidate();
}

void TCheckButtonControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_BUTTON | (IsRadio() ? DLGC_RADIOBUTTON : 0);
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && CanFocus()) {
        SetFocus();
        // Toggles only if the focus really arrived, since a handler that runs during the change
        // can send it elsewhere.
        if (Focused()) Toggle();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Invalidate();
      return;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      TButtonControl::Dispatch(m);
      Invalidate();
      return;
    default: break;
  }
  TButtonControl::Dispatch(m);
}

void TCheckButtonControl::DefaultHandler(TMessage& m) {
  Window* w = WindowData();
  if (w && Enabled()) {
    switch (m.Msg) {
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        pressed_ = true;
        // With the capture, the release is seen even when it happens outside the control, so
        // pressed_ does not get stuck.
        SetCapture(Handle());
        if (CanFocus() && !Focused()) SetFocus();
        Invalidate();
        break;
      case WM_LBUTTONUP: {
        // Remembered before the flag is cleared. The flag is cleared before ReleaseCapture, so a
        // WM_CAPTURECHANGED sent from there finds nothing left to undo.
        bool was = pressed_;
        pressed_ = false;
        if (GetCapture() == Handle()) ReleaseCapture();
        Invalidate();
        // Releasing outside the control gives up the click, as with a push button.
        if (was && ClientRect().Contains(LParamToPoint(m.LParam))) Toggle();
        return;
      }
      case WM_KEYDOWN:
        if (m.WParam == VK_SPACE) {
          pressed_ = true;
          Invalidate();
        }
        break;
      case WM_KEYUP:
        // Space toggles on release, and only if the press is still pending; moving the focus away
        // in between cancels it.
        if (m.WParam == VK_SPACE && pressed_) {
          pressed_ = false;
          Invalidate();
          Toggle();
          return;
        }
        break;
      case WM_CAPTURECHANGED: case WM_KILLFOCUS:
        if (pressed_) {
          pressed_ = false;
          Invalidate();
        }
        break;
      default: break;
    }
  }
  TButtonControl::DefaultHandler(m);
}

void TCheckButtonControl::PaintWindow(HDC dc) {
  TRect r = ClientRect();
  const int box = 13;
  // The alignment tells where the text stands, so right-justified means text on the right and the
  // box on the left.
  bool left = alignment_ == taRightJustify;
  // The box is centred vertically: in a control 17 high it covers rows 2 to 14.
  TRect b = left ? TRect(0, (r.Height() - box) / 2, box, (r.Height() - box) / 2 + box)
                 : TRect(r.Right - box, (r.Height() - box) / 2, r.Right, (r.Height() - box) / 2 + box);
  UINT state = (IsRadio() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | CheckState();
  if (pressed_) state |= DFCS_PUSHED;
  if (!Enabled()) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &b, DFC_BUTTON, state);
  TRect t = left ? TRect(box + 4, 0, r.Right, r.Bottom) : TRect(0, 0, r.Right - box - 4, r.Bottom);
  SelectFont(dc, Font());
  UnicodeString text = GetText();
  UINT flags = word_wrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  TSize s = TextSize(dc, text, flags, word_wrap_ ? t.Width() : 0);
  TRect tr = t;
  tr.Top = (r.Height() - s.cy) / 2;
  tr.Bottom = tr.Top + s.cy;
  // With the box on the right, the text moves up against it. In a control 97 wide its area ends at
  // 80, so a text 50 wide starts at 30; one too wide starts at the left edge instead.
  if (!left) tr.Left = std::max(t.Left, t.Right - s.cx);
  tr.Right = std::min(t.Right, tr.Left + s.cx);
  DrawCaption(dc, text, tr, flags, Font()->Color(), Enabled());
  if (Focused() && !text.empty()) {
    TRect f = tr;
    InflateRect(&f, 1, 1);
    // The focus rectangle is one pixel larger than the text, then held inside the control and
    // clear of the box.
    f.Left = std::max(f.Left, left ? box + 2 : 0);
    f.Top = std::max(0, f.Top);
    f.Bottom = std::min(r.Bottom, f.Bottom);
    f.Right = std::min(r.Right, f.Right);
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
    DrawFocusRect(dc, &f);
  }
}

void TCheckButtonControl::Published(TPublisher<TCheckButtonControl>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCheckButtonControl::Alignment,
         &TCheckButtonControl::SetAlignment)
      .Default(taRightJustify);
  p.Boolean("WordWrap", &TCheckButtonControl::WordWrap, &TCheckButtonControl::SetWordWrap).Default(false);
}

TCheckBox::TCheckBox(TComponent* owner) : TCheckButtonControl(owner) {}

void TCheckBox::Published(TPublisher<TCheckBox>& p) {
  p.Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
  p.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
  p.Enum("State", {"cbUnchecked", "cbChecked", "cbGrayed"}, &TCheckBox::State, &TCheckBox::SetState)
      .Default(cbUnchecked);
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Invalidate();
  // A state set in code raises a click just as the user's does. While loading it does not, since a
  // stored state is no choice being made.
  if (!ComponentState().Contains(csLoading)) Click();
}

// Cycles unchecked, grayed, checked and back to unchecked; without AllowGrayed the middle step
// drops out. A grayed box still moves on to checked, even if the property has been turned off
// meanwhile.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

UINT TCheckBox::CheckState() const {
  if (state_ == cbChecked) return DFCS_CHECKED;
  // The third state is drawn as a checked box in the disabled style, which PaintWindow adds to the
  // state of the control.
  if (state_ == cbGrayed) return DFCS_CHECKED | DFCS_INACTIVE;
  return 0;
}

TRadioButton::TRadioButton(TComponent* owner) : TCheckButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  SetTabStop(false);
}

void TRadioButton::Published(TPublisher<TRadioButton>& p) {
  p.Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // The checked button is the tab stop, so Tab enters a group at the current choice and the arrow
  // keys move within it.
  SetTabStop(v);
  Invalidate();
  // Unchecking neither touches the others nor raises a click, so the recursion below ends after
  // one level. The siblings are cleared before Click, and a handler finds just this one checked.
  if (v) {
    if (TWinControl* p = Parent()) {
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this) r->SetChecked(false);
    }
    if (!ComponentState().Contains(csLoading)) Click();
  }
}

void TRadioButton::Toggle() { SetChecked(true); }

UINT TRadioButton::CheckState() const { return checked_ ? DFCS_CHECKED : 0; }

void TRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // Asking for the arrows makes them arrive as WM_KEYDOWN below instead of being used up by the
    // dialog.
    m.Result = DLGC_BUTTON | DLGC_RADIOBUTTON | DLGC_WANTARROWS;
    return;
  }
  if (m.Msg == WM_KEYDOWN && (m.WParam == VK_UP || m.WParam == VK_DOWN || m.WParam == VK_LEFT ||
                              m.WParam == VK_RIGHT)) {
    // Arrows move to the next radio button of the group and check it.
    bool fwd = m.WParam == VK_DOWN || m.WParam == VK_RIGHT;
    if (TWinControl* p = Parent()) {
      std::vector<TRadioButton*> group;
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r->CanFocus()) group.push_back(r);
      // The order follows the tab order, not that of creation; being stable, the sort leaves
      // buttons with equal tab order as they stand in the parent.
      std::stable_sort(group.begin(), group.end(),
                       [](TRadioButton* a, TRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
      auto it = std::find(group.begin(), group.end(), this);
      if (it != group.end() && group.size() > 1) {
        size_t i = static_cast<size_t>(it - group.begin());
        size_t n = group.size();
        // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going
        // below zero: of three buttons, going back from 0 gives 2.
        TRadioButton* next = group[fwd ? (i + 1) % n : (i + n - 1) % n];
        next->SetFocus();
        next->SetChecked(true);
      }
    }
    m.WParam = 0;
    return;
  }
  TCheckButtonControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Panels and group boxes

void Frame3D(TCanvas* c, TRect& r, TColor top_color, TColor bottom_color, int width) {
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  // While drawing, the right and bottom edges name the last pixel itself. They are moved back at
  // the end, so the caller gets the interior: (0, 0, 50, 50) with width 1 leaves (1, 1, 49, 49).
  --r.Right;
  --r.Bottom;
  for (int i = 0; i < width; ++i) {
    c->Pen()->SetColor(top_color);
    c->MoveTo(r.Left, r.Bottom);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right, r.Top);
    c->Pen()->SetColor(bottom_color);
    c->LineTo(r.Right, r.Bottom);
    // LineTo leaves out its end point, so the line runs one pixel further to cover the bottom left
    // corner.
    c->LineTo(r.Left - 1, r.Bottom);
    InflateRect(&r, -1, -1);
  }
  ++r.Right;
  ++r.Bottom;
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                csDoubleClicks, csReplicatable});
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(false);
}

void TCustomPanel::Published(TPublisher<TCustomPanel>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCustomPanel::Alignment,
         &TCustomPanel::SetAlignment)
      .Default(taCenter);
  std::vector<AnsiString> cuts{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  p.Enum("BevelInner", cuts, &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
  p.Enum("BevelOuter", cuts, &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
  p.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
  p.Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle)
      .Default(bsNone);
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (v == bevel_inner_) return;
  bevel_inner_ = v;
  // The bevels take room from the children, as AdjustClientRect shows, so these have to be aligned
  // again.
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (v == bevel_outer_) return;
  bevel_outer_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int v) {
  if (v == bevel_width_ || v < 1) return;
  bevel_width_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  RecreateWnd();
}
void TCustomPanel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TCustomPanel::SetParentBackground(bool v) {
  if (v == parent_background_) return;
  parent_background_ = v;
  SetControlStyle(v ? (ControlStyle() << csParentBackground) : (ControlStyle() >> csParentBackground));
  Invalidate();
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (border_style_ == bsSingle) params.Style |= WS_BORDER;
}

// Must take off as much as Paint uses, or aligned children would cover the bevels. A border width
// of 2 and two bevels of width 1 leave 4 pixels on each side. bvSpace counts like a drawn bevel.
void TCustomPanel::AdjustClientRect(TRect& r) {
  TCustomControl::AdjustClientRect(r);
  int b = BorderWidth();
  if (bevel_outer_ != bvNone) b += bevel_width_;
  if (bevel_inner_ != bvNone) b += bevel_width_;
  InflateRect(&r, -b, -b);
}

void TCustomPanel::Dispatch(TMessage& m) {
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  auto colors = [](TBevelCut cut, TColor& top, TColor& bottom) {
    // Light is taken to fall from the top left: a lowered edge is dark there, a raised one bright.
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top, bottom;
  if (bevel_outer_ != bvNone && bevel_outer_ != bvSpace) {
    colors(bevel_outer_, top, bottom);
    Frame3D(c, r, top, bottom, bevel_width_);
  } else if (bevel_outer_ == bvSpace) {
    // Keeps the room of a bevel free without drawing one. Frame3D shrinks the rectangle in the
    // same way, so the code below need not know which case it was.
    InflateRect(&r, -bevel_width_, -bevel_width_);
  }
  InflateRect(&r, -BorderWidth(), -BorderWidth());
  if (bevel_inner_ != bvNone && bevel_inner_ != bvSpace) {
    colors(bevel_inner_, top, bottom);
    Frame3D(c, r, top, bottom, bevel_width_);
  } else if (bevel_inner_ == bvSpace) {
    InflateRect(&r, -bevel_width_, -bevel_width_);
  }
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  UnicodeString text = GetText();
  if (!text.empty()) {
    SelectFont(c, Font());
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (alignment_ == taCenter) f |= DT_CENTER;
    if (alignment_ == taRightJustify) f |= DT_RIGHT;
    DrawCaption(c, text, r, f, Font()->Color(), Enabled());
  }
}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                csReplicatable, csParentBackground});
  SetBounds(0, 0, 185, 105);
}

int TCustomGroupBox::CaptionHeight() {
  // Measured from a fixed digit, so the height depends on the font alone, and an empty caption
  // keeps the layout unchanged.
  TSize s = TextSize(MeasureCanvas(Font()), u"0", DT_SINGLELINE);
  return s.cy;
}

void TCustomGroupBox::AdjustClientRect(TRect& r) {
  TCustomControl::AdjustClientRect(r);
  int h = CaptionHeight();
  r.Top += h;
  InflateRect(&r, -2, -2);
}

void TCustomGroupBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Realign();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && CanFocus()) {
        // The focus goes on to the control that FindNextControl picks. The character counts as
        // used even when none is found.
        if (TWinControl* n = FindNextControl(nullptr, true, true, false)) n->SetFocus();
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  SelectFont(c, Font());
  UnicodeString text = GetText();
  int h = CaptionHeight();
  // The top line runs through the middle of the caption: a text 16 high puts it at row 7.
  TRect frame(0, h / 2 - 1, r.Right, r.Bottom);
  // An etched frame: shadow line with a highlight line inside it.
  TRect outer = frame;
  c->Brush()->SetColor(clBtnShadow);
  TRect f1(outer.Left, outer.Top, outer.Right - 1, outer.Bottom - 1);
  c->FrameRect(f1);
  c->Brush()->SetColor(clBtnHighlight);
  TRect f2(outer.Left + 1, outer.Top + 1, outer.Right, outer.Bottom);
  c->FrameRect(f2);
  c->Brush()->SetColor(clBtnShadow);
  // The highlight rectangle has overwritten the shadow where the two cross; drawing the shadow
  // again closes those gaps.
  c->FrameRect(f1);
  if (!text.empty()) {
    TSize s = TextSize(c, text, DT_SINGLELINE);
    TRect tr(8, 0, 8 + s.cx + 2, h);
    // Painting the background behind the caption interrupts the frame line, so the text does not
    // stand on it.
    c->Brush()->SetColor(Color());
    c->FillRect(tr);
    tr.Left += 1;
    DrawCaption(c, text, tr, DT_SINGLELINE | DT_LEFT, Font()->Color(), Enabled());
  }
}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
  items_->OnChange = [this](TObject*) {
    // When items are removed and the index no longer fits, it moves to the last item left, or to
    // -1 for an empty list. This comes first because UpdateButtons checks the button at that
    // index.
    if (item_index_ >= items_->Count()) item_index_ = items_->Count() - 1;
    UpdateButtons();
  };
}

TRadioGroup::~TRadioGroup() {
  // Unhooked first, so a change to the list during destruction cannot call back into a group that
  // is being taken apart.
  items_->OnChange = nullptr;
  Destroying();
}

void TRadioGroup::Published(TPublisher<TRadioGroup>& p) {
  p.Integer("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1);
  p.Integer("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
  p.StringList("Items", &TRadioGroup::Items);
}

void TRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  // Applies the index that SetItemIndex put aside during reading; by now the items and their
  // buttons exist. A negative value means none was put aside.
  if (read_index_ >= 0) SetItemIndex(read_index_);
  read_index_ = -1;
}

TRadioButton* TRadioGroup::Buttons(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<size_t>(index)];
}

void TRadioGroup::SetItemIndex(int v) {
  // Streams hold the index before the items: it is chosen once all is read.
  if (ComponentState().Contains(csReading)) {
    read_index_ = v;
    return;
  }
  // An index out of range selects nothing instead of raising an error.
  if (v < -1 || v >= items_->Count()) v = -1;
  if (v == item_index_) return;
  item_index_ = v;
  // SetChecked raises each button's OnClick, which leads to ButtonClick. The flag makes that
  // return at once, so one change of index gives the group a single click.
  updating_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(static_cast<int>(i) == v);
  updating_ = false;
  if (v < 0)
    for (TRadioButton* b : buttons_) b->SetTabStop(false);
  // As with the system's radio group, a choice made in code is a click too.
  if (v >= 0 && !ComponentState().Contains(csLoading)) Click();
}

void TRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
}

// Makes the buttons match the items: surplus ones go from the end, missing ones are added, and
// then all are brought up to date. The others are reused, so they keep their windows when a text
// changes.
void TRadioGroup::UpdateButtons() {
  if (ComponentState().Contains(csDestroying)) return;
  while (static_cast<int>(buttons_.size()) > items_->Count()) {
    TRadioButton* b = buttons_.back();
    // Taken off the list before it is deleted, so anything that runs during the deletion does not
    // find a dead pointer there.
    buttons_.pop_back();
    delete b;
  }
  while (static_cast<int>(buttons_.size()) < items_->Count()) {
    auto* b = new TRadioButton(nullptr);
    b->OnClick.Code = [this](TObject* s) { ButtonClick(s); };
    b->SetParent(this);
    buttons_.push_back(b);
  }
  updating_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Strings(static_cast<int>(i)));
    buttons_[i]->SetChecked(static_cast<int>(i) == item_index_);
    // With nothing chosen yet, the first button takes the tab stop; otherwise Tab could not enter
    // the group.
    buttons_[i]->SetTabStop(static_cast<int>(i) == item_index_ || (item_index_ < 0 && i == 0));
    buttons_[i]->SetEnabled(Enabled());
  }
  updating_ = false;
  ArrangeButtons();
}

void TRadioGroup::Dispatch(TMessage& m) {
  TCustomGroupBox::Dispatch(m);
  // As the system's radio group: its buttons follow it, so a disabled
  // group takes no choice and shows its items greyed.
  if (m.Msg == CM_ENABLEDCHANGED)
    for (TRadioButton* b : buttons_) b->SetEnabled(Enabled());
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  int n = static_cast<int>(buttons_.size());
  // Rounded up, and filled column by column: five buttons in two columns make three rows, so
  // button 3 heads the second column.
  int per_col = (n + columns_ - 1) / columns_;
  int col_w = std::max(1, (r.Width() - 6) / columns_);
  int row_h = std::max(1, r.Height() / std::max(1, per_col));
  // At least 17 pixels and otherwise fitted to the font, but no taller than the row, so that
  // crowded buttons do not overlap. What is left of the row is shared above and below.
  int btn_h = std::min(row_h, std::max(17, CaptionHeight() + 4));
  for (int i = 0; i < n; ++i) {
    int col = i / per_col, row = i % per_col;
    buttons_[static_cast<size_t>(i)]->SetBounds(r.Left + 6 + col * col_w, r.Top + row * row_h + (row_h - btn_h) / 2,
                                                col_w - 2, btn_h);
  }
}

void TRadioGroup::ButtonClick(TObject* sender) {
  // Clicks caused by the group's own SetChecked calls are passed over here; those made by the user
  // set the index and become a click of the group.
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), sender);
  if (it == buttons_.end()) return;
  int idx = static_cast<int>(it - buttons_.begin());
  if (idx == item_index_) return;
  item_index_ = idx;
  Click();
}

void TRadioGroup::BoundsChanged(bool moved, bool resized) {
  TCustomGroupBox::BoundsChanged(moved, resized);
  if (resized) ArrangeButtons();
}

void TRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  // The caption height feeds into both the client area and the button height, so a new font moves
  // all of the buttons.
  ArrangeButtons();
}

// ---------------------------------------------------------------------------
// TPaintBox and TImage

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Published(TPublisher<TPaintBox>& p) { p.Event("OnPaint", &TPaintBox::OnPaint); }

void TPaintBox::Paint() {
  TCanvas* c = Canvas();
  // The handler finds the canvas with the control's own font and colour. Nothing is filled
  // beforehand, so a handler that needs a background has to draw it.
  c->Font()->Assign(*Font());
  c->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 105, 105);
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

// The picture may report a change while it is destroyed; by then the image could no longer handle
// it.
TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::Published(TPublisher<TImage>& p) {
  p.Boolean("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  p.Boolean("Center", &TImage::Center, &TImage::SetCenter).Default(false);
  p.Object("Picture", &TImage::Picture);
  p.Boolean("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  p.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  p.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
}

void TImage::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  if (v == proportional_) return;
  proportional_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  // Transparency is a property of the graphic, so it is passed on. A picture loaded later gets it
  // in PictureChanged.
  if (TGraphic* g = picture_->Graphic()) g->SetTransparent(v);
  Invalidate();
}
void TImage::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  PictureChanged();
}

void TImage::PictureChanged() {
  // Testing the graphic first stops a loop: setting the property may report a change, which leads
  // back here.
  if (TGraphic* g = picture_->Graphic(); g && transparent_ && !g->Transparent()) g->SetTransparent(true);
  // An empty picture has no size to take over, so the control keeps its bounds.
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

TRect TImage::DestRect() {
  int w = picture_->Width(), h = picture_->Height();
  int cw = Width(), ch = Height();
  // Proportional alone shrinks a picture that is too large but does not enlarge a small one;
  // Stretch does both.
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      // Compares the two ratios by cross multiplication, in 64 bits so that large sizes do not
      // overflow. A picture of 200 by 100 in a control of 105 by 105 is limited by its width and
      // becomes 105 by 52; centred, it starts at row 26.
      if (static_cast<long long>(cw) * h > static_cast<long long>(ch) * w) {
        int nw = static_cast<int>(static_cast<long long>(ch) * w / h);
        w = nw;
        h = ch;
      } else {
        int nh = static_cast<int>(static_cast<long long>(cw) * h / w);
        h = nh;
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r(0, 0, w, h);
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TCanvas* c = Canvas();
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  TRect r = DestRect();
  // At its natural size the picture is copied without scaling.
  if (r.Width() == g->Width() && r.Height() == g->Height()) c->Draw(r.Left, r.Top, g);
  else c->StretchDraw(r, g);
}
