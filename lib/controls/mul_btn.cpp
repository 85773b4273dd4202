/*
 * Paints a push button in four colours of its own, with a caption that wraps over several lines.
 * PaintWindow fills the face, draws the edges for the current state and passes the remaining area
 * to DrawTextA, then adds the focus rectangle. Both work on one canvas, which DrawTextA gets from
 * Canvas(). A changed colour only triggers a repaint; nothing derived from it is kept.
 */
#include "lib/controls/mul_btn.h"

#include <vector>

#include "lib/foundation/tx_tools.h"

TMulBtn::TMulBtn(TComponent* owner) : TButton(owner), canvas_(std::make_unique<TControlCanvas>(this)) {
  TControlStyle s = ControlStyle();
  // s is a copy of the style set, so the addition takes effect only once it is written back.
  s << csReflector;
  SetControlStyle(s);
  SetTabStop(true);
}

TMulBtn::~TMulBtn() = default;

void TMulBtn::Published(TPublisher<TMulBtn>& p) {
  p.Color("HighlightColor", &TMulBtn::HighlightColor, &TMulBtn::SetHighlightColor).Default(clBtnHighlight);
  p.Color("FaceColor", &TMulBtn::FaceColor, &TMulBtn::SetFaceColor).Default(clBtnFace);
  p.Color("ShadowColor", &TMulBtn::ShadowColor, &TMulBtn::SetShadowColor).Default(clBtnShadow);
  p.Color("FrameColor", &TMulBtn::FrameColor, &TMulBtn::SetFrameColor).Default(clWindowFrame);
}

TCanvas* TMulBtn::Canvas() { return attached_ ? attached_ : canvas_.get(); }

void TMulBtn::SetHighlightColor(TColor v) {
  if (v == highlight_color_) return;
  highlight_color_ = v;
  Invalidate();
}
void TMulBtn::SetFaceColor(TColor v) {
  if (v == face_color_) return;
  face_color_ = v;
  Invalidate();
}
void TMulBtn::SetShadowColor(TColor v) {
  if (v == shadow_color_) return;
  shadow_color_ = v;
  Invalidate();
}
void TMulBtn::SetFrameColor(TColor v) {
  if (v == frame_color_) return;
  frame_color_ = v;
  Invalidate();
}

void TMulBtn::DrawTextA(const TRect& rect, TButtonState state) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  // Breaks the caption to the width of the rectangle; the loop below then cuts the result at each
  // CR LF. An empty caption gives no lines and draws nothing.
  const AnsiString broken = TxTools(WideToAnsi(GetText())).AutoBreak(canvas, rect.Right - rect.Left, 8, true);
  std::vector<AnsiString> lines;
  if (!broken.empty()) {
    size_t from = 0;
    for (;;) {
      const size_t at = broken.find("\r\n", from);
      lines.push_back(broken.substr(from, at == AnsiString::npos ? AnsiString::npos : at - from));
      if (at == AnsiString::npos) break;
      from = at + 2;
    }
  }
  const int h = canvas->TextHeight("Wg");
  const int n = static_cast<int>(lines.size());
  // Centres the block of lines: two lines of 13 in a rectangle from 4 to 44 start at 11 and 24.
  // Too many lines spill over equally above and below.
  const int top = (rect.Top + rect.Bottom - n * h) / 2;
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  auto draw = [&](const AnsiString& line, TRect r) {
    dc = canvas->Handle();  // with the font colour of the moment
    ::DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_CENTER);
  };
  for (int i = 0; i < n; ++i) {
    TRect lr(rect.Left, top + i * h, rect.Right, top + (i + 1) * h);
    if (state == bsDisabled) {
      // The disabled look is an engraving: a light copy one pixel down and to the right, then the
      // dark text over it. The reverse order would let the light copy cover the dark one.
      canvas->Font()->SetColor(clBtnHighlight);
      draw(lines[static_cast<size_t>(i)], TRect(lr.Left + 1, lr.Top + 1, lr.Right, lr.Bottom));
      canvas->Font()->SetColor(clBtnShadow);
      draw(lines[static_cast<size_t>(i)], lr);
    } else {
      draw(lines[static_cast<size_t>(i)], lr);
    }
  }
}

// Face, frame and focus in the button's colours, then the caption.
void TMulBtn::PaintWindow(HDC dc) {
  TCanvas* canvas = dc;
  HDC previous = attached_;
  attached_ = canvas;
  TRect r = ClientRect();
  // Dragging the pointer off a held button shows it as released.
  const bool pressed = Pressed() && MouseInClient();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(face_color_);
  canvas->FillRect(r);
  // LineTo leaves out its end point, so x1, like y1 below, is the first pixel not drawn.
  auto hline = [canvas](TColor c, int x0, int x1, int y) {
    canvas->Pen()->SetColor(c);
    canvas->MoveTo(x0, y);
    canvas->LineTo(x1, y);
  };
  auto vline = [canvas](TColor c, int x, int y0, int y1) {
    canvas->Pen()->SetColor(c);
    canvas->MoveTo(x, y0);
    canvas->LineTo(x, y1);
  };
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  if (IsActiveDefault() || Focused()) {
    // The button Enter presses has a frame of its own.
    canvas->Brush()->SetColor(frame_color_);
    canvas->FrameRect(r);
    // The edges, caption and focus rectangle that follow are placed inside this extra frame.
    InflateRect(&r, -1, -1);
  }
  if (pressed) {
    canvas->Brush()->SetColor(shadow_color_);
    canvas->FrameRect(r);
  } else if (r.Width() > 1 && r.Height() > 1) {
    hline(highlight_color_, r.Left, r.Right - 1, r.Top);
    vline(highlight_color_, r.Left, r.Top, r.Bottom - 1);
    // The frame colour owns the top right and bottom left corners, because the highlight lines
    // stop one pixel short of them.
    hline(frame_color_, r.Left, r.Right, r.Bottom - 1);
    vline(frame_color_, r.Right - 1, r.Top, r.Bottom - 1);
    if (r.Width() > 3 && r.Height() > 3) {
      hline(shadow_color_, r.Left + 1, r.Right - 1, r.Bottom - 2);
      vline(shadow_color_, r.Right - 2, r.Top + 1, r.Bottom - 2);
    }
  }
  canvas->SetFont(Font());
  TRect text = r;
  InflateRect(&text, -4, -4);
  // The caption moves with the press by one pixel each way.
  if (pressed) OffsetRect(&text, 1, 1);
  DrawTextA(text, !Enabled() ? bsDisabled : pressed ? bsDown : bsUp);
  if (Focused()) {
    TRect f = r;
    InflateRect(&f, -3, -3);
    // DrawTextA left the brush clear.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->DrawFocusRect(f);
  }
  (void)flag_;
  attached_ = previous;
}
