// Graphic painting of fields and bands onto any canvas at any resolution:
// the band editor's preview, the document preview, printer drivers and
// metafiles all draw through here. Geometry arrives in tenths of a
// millimetre and becomes device pixels by truncating division.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "lib/foundation/f_tools.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/print_field.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/text.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;

// Work bitmaps larger than this are refused: a picture is composed only
// over the part that shows, so more than this means a nonsensical field
// or clip rather than a page.
constexpr std::int64_t kMaxWorkSide = 32767;
constexpr std::int64_t kMaxWorkPixels = std::int64_t{64} * 1024 * 1024;

int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int ToDevice(int tenths, int resolution) { return ToInt(std::int64_t{tenths} * resolution / 254); }

int RoundInt(double v) { return static_cast<int>(TfTools(v).Round(0)); }

bool IsDriver(TMPrintContext context) { return context == pctxDriver || context == pctxDriverNoRaster; }

// A bitmap of the given size for composing, after checking the size.
std::unique_ptr<TBitmap> WorkBitmap(std::int64_t width, std::int64_t height, const TMPrintField* field) {
  if (width <= 0 || height <= 0 || width > kMaxWorkSide || height > kMaxWorkSide ||
      width * height > kMaxWorkPixels)
    throw EOutOfMemory(AnsiString("Print field '") + field->Name() + "' needs a work bitmap of " +
                       IntToStr(static_cast<long long>(width)) + " x " + IntToStr(static_cast<long long>(height)) +
                       " pixels, more than can be made");
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(static_cast<int>(width), static_cast<int>(height));
  return b;
}

void Fill(TCanvas* canvas, TColor color, const TRect& r) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(r);
}

}  // namespace

void TMPrintField::PrepareFont(TFont* font, int resolution) const {
  if (!style_ || !font) return;
  const TFont* source = style_->Font();
  LOGFONTA lf;
  lf.lfHeight = -(resolution * source->Size()) / 72;
  lf.lfWidth = 0;
  static const LONG escapements[] = {0, 900, 1800, 2700};
  const LONG escapement = rotation_ >= frot0 && rotation_ <= frot270 ? escapements[rotation_] : 0;
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  const TFontStyles styles = source->Style();
  lf.lfWeight = styles.Contains(fsBold) ? 700 : 400;
  lf.lfItalic = styles.Contains(fsItalic) ? 1 : 0;
  lf.lfUnderline = styles.Contains(fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = styles.Contains(fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = source->Charset();
  lf.lfOutPrecision = 0;
  lf.lfClipPrecision = 0;
  lf.lfQuality = 0;
  lf.lfPitchAndFamily = source->Pitch() == fpFixed ? FIXED_PITCH : source->Pitch() == fpVariable ? VARIABLE_PITCH : 0;
  AnsiString face = WideToAnsi(source->Name());
  if (SameText(face, "Default")) face = "MS Sans Serif";
  // The record holds 31 characters and the closing zero; a longer name is
  // cut there.
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.data(), n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  font->SetHandle(CreateFontIndirectA(&lf));
  font->SetColor(source->Color());
}

void TMPrintField::Paint(TCanvas* canvas, const TRect& rect, int resolutionX, int resolutionY,
                         TMPrintContext context, TRect* clip) {
  TMPrintBand* band = GetBand();
  if (!canvas || !band || !colBegin_ || !colEnd_ || !rowBegin_ || !rowEnd_) return;
  if (std::int64_t{rect.Right} - rect.Left <= 0 || std::int64_t{rect.Bottom} - rect.Top <= 0) return;
  const TRect d(ToDevice(rect.Left, resolutionX), ToDevice(rect.Top, resolutionY), ToDevice(rect.Right, resolutionX),
                ToDevice(rect.Bottom, resolutionY));
  if (d.Left >= d.Right || d.Top >= d.Bottom) return;
  const TRect c = clip ? *clip : canvas->ClipRect();
  if (d.Right < c.Left || d.Left > c.Right || d.Bottom < c.Top || d.Top > c.Bottom) return;

  if (ownerDraw_) {
    if (band->OnOwnerDraw) band->OnOwnerDraw(band, this, canvas, rect, resolutionX, resolutionY, context, clip);
    return;
  }
  if (background_) Fill(canvas, backgroundColor_, d);
  PaintPicture(canvas, d, c, resolutionX, resolutionY, context);
  PaintFrames(canvas, d, resolutionX, resolutionY, context);
  PaintText(canvas, d, resolutionX, resolutionY, context);
}

void TMPrintField::PaintPicture(TCanvas* canvas, const TRect& d, const TRect& c, int resolutionX, int resolutionY,
                                TMPrintContext context) const {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty() || g->Width() <= 0 || g->Height() <= 0 || context == pctxDriverNoRaster) return;
  const std::int64_t pw = std::int64_t{g->Width()} * resolutionX / ppi_;
  const std::int64_t ph = std::int64_t{g->Height()} * resolutionY / ppi_;
  auto place = [](TMAlignment a, std::int64_t lo, std::int64_t hi, std::int64_t size) {
    if (a == maLeftTop) return lo;
    if (a == maCenter) return (lo + hi - size) / 2;
    return hi - size;
  };
  const std::int64_t px = place(alignmentH_, d.Left, d.Right, pw);
  const std::int64_t py = place(alignmentV_, d.Top, d.Bottom, ph);
  // The part of the picture that shows: inside the field and inside the
  // clip (nothing outside the clip needs painting).
  const std::int64_t vl = std::max<std::int64_t>({d.Left, px, c.Left});
  const std::int64_t vt = std::max<std::int64_t>({d.Top, py, c.Top});
  const std::int64_t vr = std::min<std::int64_t>({d.Right, px + pw, c.Right});
  const std::int64_t vb = std::min<std::int64_t>({d.Bottom, py + ph, c.Bottom});
  if (vl >= vr || vt >= vb) return;
  const std::int64_t vw = vr - vl, vh = vb - vt;

  // A bitmap shows its key colour (the bottom-left pixel) as the field's
  // background. The key is read from a copy, so the field's own picture
  // keeps its bytes and raises no change event.
  std::unique_ptr<TGraphic> copy;
  TGraphic* source = g;
  TColor key;
  if (auto* bitmap = dynamic_cast<TBitmap*>(g)) {
    copy = bitmap->Clone();
    auto* b = static_cast<TBitmap*>(copy.get());
    b->SetTransparent(true);
    b->SetTransparentMode(tmAuto);
    key = ColorToRGB(b->TransparentColor());
    source = b;
  } else {
    key = background_ ? ColorToRGB(backgroundColor_) : kWhite;
  }
  const TColor ground = background_ ? ColorToRGB(backgroundColor_) : kWhite;

  std::unique_ptr<TBitmap> b1 = WorkBitmap(vw, vh, this);
  const TRect whole(0, 0, static_cast<int>(vw), static_cast<int>(vh));
  Fill(b1->Canvas(), key, whole);
  b1->Canvas()->StretchDraw(TRect(ToInt(px - vl), ToInt(py - vt), ToInt(px + pw - vl), ToInt(py + ph - vt)), source);
  b1->SetTransparent(source->Transparent());
  b1->SetTransparentColor(key);  // fixed mode

  std::unique_ptr<TBitmap> b2 = WorkBitmap(vw, vh, this);
  Fill(b2->Canvas(), ground, whole);
  b2->Canvas()->Draw(0, 0, b1.get());
  b2->Dormant();
  b2->FreeImage();
  BitBlt(canvas, static_cast<int>(vl), static_cast<int>(vt), static_cast<int>(vw), static_cast<int>(vh), b2->Canvas(),
         0, 0, SRCCOPY);
}

void TMPrintField::PaintFrames(TCanvas* canvas, const TRect& d, int resolutionX, int resolutionY,
                               TMPrintContext context) const {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(frameColor_);
  const TMPrintColumn* leftCol = colEnd_->Index() < colBegin_->Index() ? colEnd_ : colBegin_;
  const TMPrintColumn* rightCol = colBegin_->Index() > colEnd_->Index() ? colBegin_ : colEnd_;
  const TMPrintRow* topRow = rowEnd_->Index() < rowBegin_->Index() ? rowEnd_ : rowBegin_;
  const TMPrintRow* bottomRow = rowBegin_->Index() > rowEnd_->Index() ? rowBegin_ : rowEnd_;
  // Device thickness of a side, 0 when it is not drawn.
  auto thickness = [&](int size, int resolution, int limit) {
    if (size <= 0) return 0;
    int t = std::min(ToDevice(size, resolution), limit);
    if (t < 1) t = IsDriver(context) ? 0 : 1;
    return t;
  };
  const int w = d.Width(), h = d.Height();
  if (frame_[0] == 1)
    if (int t = thickness(leftCol->GetRealWidth(), resolutionX, w)) canvas->FillRect(TRect(d.Left, d.Top, d.Left + t, d.Bottom));
  if (frame_[2] == 1)
    if (int t = thickness(rightCol->GetRealWidth(), resolutionX, w))
      canvas->FillRect(TRect(d.Right - t, d.Top, d.Right, d.Bottom));
  if (frame_[1] == 1)
    if (int t = thickness(topRow->GetRealHeight(), resolutionY, h)) canvas->FillRect(TRect(d.Left, d.Top, d.Right, d.Top + t));
  if (frame_[3] == 1)
    if (int t = thickness(bottomRow->GetRealHeight(), resolutionY, h))
      canvas->FillRect(TRect(d.Left, d.Bottom - t, d.Right, d.Bottom));
}

void TMPrintField::PaintText(TCanvas* canvas, const TRect& d, int resolutionX, int resolutionY,
                             TMPrintContext context) const {
  if (!style_) return;
  TStringList lines;
  const int n = ComputeTrueLines(&lines, false);
  if (n < 1 || lines.Count() < 1) return;
  const int count = std::min(n, lines.Count());
  canvas->Brush()->SetStyle(bsClear);
  PrepareFont(canvas->Font(), resolutionY);

  const double pitch = style_->CharSpacing();
  std::vector<UnicodeString> text(static_cast<size_t>(count));
  std::vector<int> widths(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    text[static_cast<size_t>(i)] = lines.Strings(i);
    const UnicodeString& line = text[static_cast<size_t>(i)];
    widths[static_cast<size_t>(i)] = pitch > 0 ? static_cast<int>(std::ceil(pitch * static_cast<double>(line.size()) *
                                                                            resolutionX / 254.0))
                                               : canvas->TextWidth(line);
  }
  const int xw = std::max(1, canvas->TextWidth("x"));
  const int lh = std::max(1, canvas->TextHeight("Wg"));
  const int p = std::max(0, RoundInt(lh * style_->Spacing()));
  const int bh = lh + (count - 1) * p;

  const double ml = style_->LeftMargin(), mt = style_->TopMargin(), mr = style_->RightMargin(),
               mb = style_->BottomMargin();
  TRect r;
  switch (rotation_) {
    case frot90:
      r = TRect(d.Left + RoundInt(lh * mt), d.Top + RoundInt(xw * mr), d.Right - RoundInt(lh * mb),
                d.Bottom - RoundInt(xw * ml));
      break;
    case frot180:
      r = TRect(d.Left + RoundInt(xw * mr), d.Top + RoundInt(lh * mb), d.Right - RoundInt(xw * ml),
                d.Bottom - RoundInt(lh * mt));
      break;
    case frot270:
      r = TRect(d.Left + RoundInt(lh * mb), d.Top + RoundInt(xw * ml), d.Right - RoundInt(lh * mt),
                d.Bottom - RoundInt(xw * mr));
      break;
    default:
      r = TRect(d.Left + RoundInt(xw * ml), d.Top + RoundInt(lh * mt), d.Right - RoundInt(xw * mr),
                d.Bottom - RoundInt(lh * mb));
      break;
  }
  const bool turned = rotation_ == frot90 || rotation_ == frot270;
  const double advance = pitch * (turned ? resolutionY : resolutionX) / 254.0;
  int s;
  auto across = [&](int lo, int hi, bool reverse) {
    if (!reverse) return alignmentV_ == maLeftTop ? lo : alignmentV_ == maCenter ? (lo + hi - bh) / 2 : hi - bh;
    return alignmentV_ == maLeftTop ? hi : alignmentV_ == maCenter ? (lo + hi + bh) / 2 : lo + bh;
  };
  switch (rotation_) {
    case frot90: s = across(r.Left, r.Right, false); break;
    case frot180: s = across(r.Top, r.Bottom, true); break;
    case frot270: s = across(r.Left, r.Right, true); break;
    default: s = across(r.Top, r.Bottom, false); break;
  }
  // Along the line: the start for the three alignments, forwards (lo ..
  // hi) or backwards (hi .. lo).
  auto along = [&](int lo, int hi, int w, bool reverse) {
    if (!reverse) return alignmentH_ == maLeftTop ? lo : alignmentH_ == maCenter ? (lo + hi - w) / 2 : hi - w;
    return alignmentH_ == maLeftTop ? hi : alignmentH_ == maCenter ? (lo + hi + w) / 2 : lo + w;
  };
  // Where character k of a line starts, along the text direction.
  auto offset = [&](int k) { return RoundInt(k * advance); };

  const bool raster = context == pctxDriver && style_->FontQuality() > 0;
  std::unique_ptr<TBitmap> t;  // the line bitmap of raster text, made once
  TColor key = kWhite;
  for (int i = 0; i < count; ++i) {
    const UnicodeString& line = text[static_cast<size_t>(i)];
    const int w = widths[static_cast<size_t>(i)];
    int x, y;
    bool skip;
    switch (rotation_) {
      case frot90:
        x = s + i * p;
        y = along(r.Top, r.Bottom, w, true);
        skip = y < d.Top || x > d.Right || y - w > d.Bottom || x + lh < d.Left;
        break;
      case frot180:
        x = along(r.Left, r.Right, w, true);
        y = s - i * p;
        skip = x < d.Left || y < d.Top || x - w > d.Right || y - lh > d.Bottom;
        break;
      case frot270:
        x = s - i * p;
        y = along(r.Top, r.Bottom, w, false);
        skip = y > d.Bottom || x < d.Left || y + w < d.Top || x - lh > d.Right;
        break;
      default:
        x = along(r.Left, r.Right, w, false);
        y = s + i * p;
        skip = x > d.Right || y > d.Bottom || x + w < d.Left || y + lh < d.Top;
        break;
    }
    if (skip) continue;
    // Step of character k from (x0, y0) along the text direction.
    auto at = [&](int x0, int y0, int k, int& cx, int& cy) {
      const int o = offset(k);
      cx = x0;
      cy = y0;
      switch (rotation_) {
        case frot90: cy = y0 - o; break;
        case frot180: cx = x0 - o; break;
        case frot270: cy = y0 + o; break;
        default: cx = x0 + o; break;
      }
    };
    auto write = [&](TCanvas* target, const TRect& box, int x0, int y0) {
      if (pitch > 0) {
        for (size_t k = 0; k < line.size(); ++k) {
          int cx, cy;
          at(x0, y0, static_cast<int>(k), cx, cy);
          target->TextRect(box, cx, cy, line.substr(k, 1));
        }
      } else {
        target->TextRect(box, x0, y0, line);
      }
    };
    if (!raster) {
      write(canvas, d, x, y);
      continue;
    }
    if (!t) {
      key = ColorToRGB(style_->Font()->Color()) == kWhite ? kBlack : kWhite;
      t = turned ? WorkBitmap(lh, d.Height(), this) : WorkBitmap(d.Width(), lh, this);
      t->Canvas()->Brush()->SetColor(key);
      PrepareFont(t->Canvas()->Font(), resolutionY);
      t->SetTransparent(true);
      t->SetTransparentColor(key);  // fixed mode
    }
    const int tw = t->Width(), th = t->Height();
    const TRect whole(0, 0, tw, th);
    Fill(t->Canvas(), key, whole);
    t->Canvas()->Brush()->SetStyle(bsClear);
    switch (rotation_) {
      case frot90:
        write(t->Canvas(), whole, 0, y - d.Top);
        canvas->Draw(x, d.Top, t.get());
        break;
      case frot180:
        write(t->Canvas(), whole, x - d.Left, th);
        canvas->Draw(d.Left, y - th, t.get());
        break;
      case frot270:
        write(t->Canvas(), whole, tw, y - d.Top);
        canvas->Draw(x - tw, d.Top, t.get());
        break;
      default:
        write(t->Canvas(), whole, x - d.Left, 0);
        canvas->Draw(d.Left, y, t.get());
        break;
    }
  }
}

void TMPrintBand::Paint(TCanvas* canvas, int dx, int dy, int resolutionX, int resolutionY, TMPrintContext context,
                        TRect* clip) {
  // By index: an owner-draw handler may change the fields.
  for (int i = 0; i < Fields()->Count(); ++i) {
    TMPrintField* f = Fields()->GetFields(i);
    if (IsDriver(context) && f->FinallyHidden()) continue;
    TRect r;
    if (!f->GetPosition(r)) continue;
    f->Paint(canvas, TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy), resolutionX, resolutionY, context,
             clip);
  }
}
