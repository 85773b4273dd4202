#include "lib/print/mp_tx_canv.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/gui/canvas.h"

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// --- cells -----------------------------------------------------------------------

void TMPrintChar::Clear() {
  Character = 0;
  Style = TFontStyles();
  LeftLine = TopLine = RightLine = BottomLine = 0;
}

bool TMPrintChar::FramesUsed() const {
  return Character == 0 && (LeftLine > 0 || TopLine > 0 || RightLine > 0 || BottomLine > 0);
}

void TMPrintChar::PutCharacter(TFontStyles style, char character) {
  if (Map) Map->MarkLineUsed(CellLine);
  Style = style;
  Character = character;
}

void TMPrintChar::PutFrame(int left, int top, int right, int bottom) {
  if (Map) Map->MarkLineUsed(CellLine);
  Style = TFontStyles();
  Character = 0;
  LeftLine = std::max(LeftLine, Clamp(left, 0, 2));
  TopLine = std::max(TopLine, Clamp(top, 0, 2));
  RightLine = std::max(RightLine, Clamp(right, 0, 2));
  BottomLine = std::max(BottomLine, Clamp(bottom, 0, 2));
}

bool TMPrintChar::GetFinalFrame(int& l, int& t, int& r, int& b) const {
  const int L = LeftLine, T = TopLine, R = RightLine, B = BottomLine;
  if (T == 0 && B == 0) {
    t = b = 0;
    if (L == 0) l = r = R;
    else if (R == 0) l = r = L;
    else l = L, r = R;
  } else if (L == 0 && R == 0) {
    l = r = 0;
    if (T == 0) t = b = B;
    else if (B == 0) t = b = T;
    else t = T, b = B;
  } else {
    l = L, t = T, r = R, b = B;
  }
  if (l > 0 || t > 0 || r > 0 || b > 0) {
    const TMPrintCharMap* m = Map;
    if (m) {
      const int x = CellColumn, y = CellLine;
      if (x > 0 && l == 0 && (t != b || t == 0)) l = m->Chars(x - 1, y)->RightLine;
      if (y > 0 && t == 0 && (l != r || l == 0)) t = m->Chars(x, y - 1)->BottomLine;
      if (x < m->Width() - 1 && r == 0 && (t != b || t == 0)) r = m->Chars(x + 1, y)->LeftLine;
      if (y < m->Height() - 1 && b == 0 && (l != r || l == 0)) b = m->Chars(x, y + 1)->TopLine;
    }
  }
  return l > 0 || t > 0 || r > 0 || b > 0;
}

// --- map -------------------------------------------------------------------------

TMPrintCharMap::TMPrintCharMap(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)) {
  cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      TMPrintChar& c = cells_[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width_];
      c.Map = this;
      c.CellLine = y;
      c.CellColumn = x;
    }
  lineEmpty_.assign(static_cast<std::size_t>(height_), true);
}

TMPrintChar* TMPrintCharMap::Chars(int column, int line) {
  if (column < 0 || column >= width_ || line < 0 || line >= height_) return nullptr;
  return &cells_[static_cast<std::size_t>(column) + static_cast<std::size_t>(line) * width_];
}

const TMPrintChar* TMPrintCharMap::Chars(int column, int line) const {
  return const_cast<TMPrintCharMap*>(this)->Chars(column, line);
}

bool TMPrintCharMap::IsLineEmpty(int line) const {
  return line < 0 || line >= height_ || lineEmpty_[static_cast<std::size_t>(line)];
}

void TMPrintCharMap::MarkLineUsed(int line) {
  if (line >= 0 && line < height_) lineEmpty_[static_cast<std::size_t>(line)] = false;
}

void TMPrintCharMap::Clear() {
  lineEmpty_.assign(static_cast<std::size_t>(height_), true);
  for (TMPrintChar& c : cells_) c.Clear();
}

void TMPrintCharMap::Draw(TCanvas* canvas, const TRect& rect, int /*charWidth*/, int charHeight,
                          TMPrintContext /*context*/) {
  if (width_ <= 2 || height_ <= 2 || !canvas) return;
  const std::int64_t n = width_ - 2, m = height_ - 2;
  const std::int64_t W = rect.Right - rect.Left, H = rect.Bottom - rect.Top;
  auto xAt = [&](std::int64_t j) { return static_cast<int>(rect.Left + j * W / n); };
  auto yAt = [&](std::int64_t i) { return static_cast<int>(rect.Top + i * H / m); };
  for (int i = 1; i <= m; ++i) {
    if (IsLineEmpty(i)) continue;
    const int y0 = yAt(i - 1), y1 = yAt(i), h = y1 - y0;
    canvas->Font()->SetHeight(-charHeight);
    const int vOffset = (h - charHeight) / 2;
    for (int j = 1; j <= n; ++j) {
      const TMPrintChar& c = *Chars(j, i);
      const int x0 = xAt(j - 1), x1 = xAt(j), w = x1 - x0;
      if (c.FramesUsed()) {
        int l, t, r, b;
        c.GetFinalFrame(l, t, r, b);
        canvas->Brush()->SetColor(clBlack);
        canvas->Brush()->SetStyle(bsSolid);
        const int a1 = x0 + w / 4, a2 = x1 - 11 * w / 16, c1 = x0 + 15 * w / 32, c2 = x1 - 15 * w / 32;
        const int b1 = x0 + 11 * w / 16, b2 = x1 - w / 4;
        const int ya1 = y0 + h / 4, ya2 = y1 - 11 * h / 16, yc1 = y0 + 15 * h / 32, yc2 = y1 - 15 * h / 32;
        const int yb1 = y0 + 11 * h / 16, yb2 = y1 - h / 4;
        auto fill = [canvas](int L, int T, int R, int B) { canvas->FillRect(TRect(L, T, R, B)); };
        if (l == 1) fill(x0, yc1, t == 2 && b == 2 ? a2 : (t == 2 || b == 2 ? b2 : c2), yc2);
        if (l == 2) {
          fill(x0, ya1, t == 2 ? a2 : (b == 2 ? b2 : c2), ya2);
          fill(x0, yb1, b == 2 ? a2 : (t == 2 ? b2 : c2), yb2);
        }
        if (t == 1) fill(c1, y0, c2, l == 2 && r == 2 ? ya2 : (l == 2 || r == 2 ? yb2 : yc2));
        if (t == 2) {
          fill(a1, y0, a2, l == 2 ? ya2 : (r == 2 ? yb2 : yc2));
          fill(b1, y0, b2, r == 2 ? ya2 : (l == 2 ? yb2 : yc2));
        }
        if (r == 1) fill(t == 2 && b == 2 ? b1 : (t == 2 || b == 2 ? a1 : c1), yc1, x1, yc2);
        if (r == 2) {
          fill(t == 2 ? b1 : (b == 2 ? a1 : c1), ya1, x1, ya2);
          fill(b == 2 ? b1 : (t == 2 ? a1 : c1), yb1, x1, yb2);
        }
        if (b == 1) fill(c1, l == 2 && r == 2 ? yb1 : (l == 2 || r == 2 ? ya1 : yc1), c2, y1);
        if (b == 2) {
          fill(a1, l == 2 ? yb1 : (r == 2 ? ya1 : yc1), a2, y1);
          fill(b1, r == 2 ? yb1 : (l == 2 ? ya1 : yc1), b2, y1);
        }
      } else if (c.Character != 0) {
        canvas->Brush()->SetColor(clWhite);
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(clBlack);
        canvas->Font()->SetStyle(c.Style);
        const AnsiString text(1, c.Character);
        const int tw = canvas->TextWidth(text);
        canvas->TextOut(x0 + (static_cast<int>(W / n) - tw) / 2, y0 + vOffset, text);
      }
    }
  }
}

void TMPrintCharMap::ComputeFontSize(TCanvas* canvas, int width, int height, int lines, int columns,
                                     int& charWidth, int& charHeight) {
  lines = std::max(1, lines);
  canvas->Font()->SetHeight(-(static_cast<int>(static_cast<std::int64_t>(height) * 8 / (static_cast<std::int64_t>(lines) * 9))));
  const int h = -canvas->Font()->Height();
  // A line of no width (no columns, a font without "x") limits nothing
  // beyond a divisor of 1.
  const int lineWidth = std::max(1, canvas->TextWidth(AnsiString(static_cast<std::size_t>(std::max(0, columns)), 'x')));
  const int hw = static_cast<int>(static_cast<std::int64_t>(h) * width * 8 / (9 * static_cast<std::int64_t>(lineWidth)));
  if (h > hw) canvas->Font()->SetHeight(-hw);
  charHeight = std::min(h, hw);
  charWidth = canvas->TextWidth("x");
}

void TMPrintCharMap::NegotiateFontSizes(TCanvas* canvas, int width, int height, int normalColumns,
                                        int condensedColumns, int lines, int& normalCharWidth,
                                        int& normalCharHeight, int& condensedCharWidth, int& condensedCharHeight,
                                        int factor) {
  factor = Clamp(factor, 0, 99);
  ComputeFontSize(canvas, width, height, lines, normalColumns, normalCharWidth, normalCharHeight);
  ComputeFontSize(canvas, width, height, lines, condensedColumns, condensedCharWidth, condensedCharHeight);
  if (condensedCharHeight < normalCharHeight) {
    condensedCharHeight = std::min(condensedCharHeight * (100 + factor) / 100, normalCharHeight);
    canvas->Font()->SetHeight(-condensedCharHeight);
    condensedCharWidth = canvas->TextWidth("x");
  } else if (normalCharHeight < condensedCharHeight) {
    normalCharHeight = std::min(normalCharHeight * (100 + factor) / 100, condensedCharHeight);
    canvas->Font()->SetHeight(-normalCharHeight);
    normalCharWidth = canvas->TextWidth("x");
  }
}

bool TMPrintCharMap::GetRequiredMapSize(TRect& cells, TRect& pixels, const TRect& clip, const TRect& page,
                                        int columns, int lines) {
  // A page of no pixels or no cells divides by 1: there is then nothing
  // to draw rather than a fault.
  const std::int64_t pw = std::max(1, page.Right - page.Left), ph = std::max(1, page.Bottom - page.Top);
  const std::int64_t cols = columns, rows = lines;
  const std::int64_t colDiv = std::max<std::int64_t>(1, cols), rowDiv = std::max<std::int64_t>(1, rows);
  std::int64_t l = cols * (clip.Left - page.Left) / pw;
  std::int64_t t = rows * (clip.Top - page.Top) / ph;
  std::int64_t r = cols - cols * (page.Right - clip.Right) / pw;
  std::int64_t b = rows - rows * (page.Bottom - clip.Bottom) / ph;
  --l, --t, ++r, ++b;
  pixels = TRect(static_cast<int>(page.Left + l * pw / colDiv), static_cast<int>(page.Top + t * ph / rowDiv),
                 static_cast<int>(page.Left + r * pw / colDiv), static_cast<int>(page.Top + b * ph / rowDiv));
  --l, --t, ++r, ++b;
  cells = TRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b));
  if (cells.Right - cells.Left > 0 && cells.Bottom - cells.Top > 0) return true;
  return pixels.Right - pixels.Left > 0 && pixels.Bottom - pixels.Top > 0;
}
