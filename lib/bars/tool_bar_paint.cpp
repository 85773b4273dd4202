// How the icon toolbar draws itself: background, scroll arrows and each
// button in its state, in the Classic look (three-dimensional edges) or
// the Aero look (flat tinted backgrounds, everything that is not hot drawn
// in shades of ColdFgColor). Greyed and tinted pictures are made pixel by
// pixel once and kept in the icon.
#include <algorithm>
#include <memory>

#include "lib/bars/tool_bar.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/gdi.h"

namespace {

// Fixed shades for the three-dimensional edges; they do not follow Color(), which PaintButtonEdge
// uses to clear the rounded corners.
constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kGrey = RGB(127, 127, 127);
constexpr TColor kLightGrey = RGB(191, 191, 191);

// Matched by class name up the ancestry. Metafiles and icons already leave their empty areas
// unpainted, so the Transparent flag is left alone for them.
bool DrawsItsOwnTransparency(const TGraphic* g) {
  return IsNameOfObjectParentClass(g, "TMetafile", true) || IsNameOfObjectParentClass(g, "TIcon", true);
}

// Null picture, picture without graphic and empty graphic all come back as null, so callers can
// chain fallbacks with one test.
TGraphic* GraphicOf(TPicture* p) {
  TGraphic* g = p ? p->Graphic() : nullptr;
  return g && !g->Empty() ? g : nullptr;
}

// Needs at least one point, as the first is read unchecked. LineTo leaves out its end pixel, so
// the last point of the list stays unpainted unless the path has already crossed it.
void Line(TCanvas* c, std::initializer_list<TPoint> points) {
  auto it = points.begin();
  c->MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) c->LineTo(it->x, it->y);
}

// Replaces every pixel that is not the background by its tint, with a
// memo of the last pixel value (pictures have long runs of equal pixels).
void Tint(TBitmap* bmp, TColor tint, TColor bg) {
  const int w = bmp->Width(), h = bmp->Height();
  TColor lastIn = 0, lastOut = 0;
  // Zero is also the value of a black pixel, so lastIn alone cannot say that the memo is empty.
  // Without this flag a leading black pixel would match it and stay black instead of taking the
  // tint.
  bool haveLast = false;
  // Rows are addressed once each; the order of visits does not change the
  // result, as each pixel's tint depends on its own value only.
  for (int y = 0; y < h; ++y) {
    // Steps three bytes per pixel in blue, green, red order, so the bitmap must be pf24bit; render
    // sets that before drawing.
    std::uint8_t* px = bmp->ScanLine(y);
    for (int x = 0; x < w; ++x, px += 3) {
      const TColor v = RGB(px[2], px[1], px[0]);
      // Background pixels keep their exact colour. The test needs bg as a resolved RGB value,
      // because a system colour constant would never equal a pixel read from the bitmap.
      if (v == bg) continue;
      if (!haveLast || v != lastIn) {
        lastIn = v;
        lastOut = TMToolBar::MakeColorSepi(tint, bg, v);
        haveLast = true;
      }
      px[0] = static_cast<std::uint8_t>(GetBValue(lastOut));
      px[1] = static_cast<std::uint8_t>(GetGValue(lastOut));
      px[2] = static_cast<std::uint8_t>(GetRValue(lastOut));
    }
  }
}

}  // namespace

// Brightness becomes a percentage of the way from t to the background. Black gives 0, a grey of
// 128 gives 384 * 100 / 768 = 50, and white gives 76500 / 768 = 99, one step short of the full
// background.
TColor TMToolBar::MakeColorSepi(TColor t, TColor background, TColor pixel) {
  const TColor p = ColorToRGB(pixel);
  const int percent = (GetRValue(p) + GetGValue(p) + GetBValue(p)) * 100 / 768;
  return VexShiftColor(t, background, percent, 0);
}

// Paints back to front: background, scroll strip, buttons, insertion mark. The strip comes before
// the buttons because it is then cut out of the clip region, which protects it from what follows.
void TMToolBar::Paint() {
  TAutoSizeControl::Paint();
  TCanvas* c = Canvas();
  const TRect clip = c->ClipRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(clip);

  const int cw = ClientWidth(), ch = ClientHeight();
  const TRect strip(cw - scrollAreaWidth_, 0, cw, ch);
  if (strip.Width() > 0) {
    if (clip.Right >= strip.Left) {
      // With an odd height the spare pixel goes to the lower half: a height of 41 gives 0..20 and
      // 20..41.
      const TRect halves[2] = {TRect(strip.Left, 0, cw, ch / 2), TRect(strip.Left, ch / 2, cw, ch)};
      for (int k = 0; k < 2; ++k) {
        const int index = k == 0 ? kHotForward : kHotBack;
        const TRect& r = halves[k];
        if (hotIndex_ == index && pressed_ && inside_) {
          PaintButtonBg(c, r, false);
          // The rectangle is moved by one pixel here and PaintScrollButton adds another for
          // pressed, so a held arrow sits two pixels down and right. The edge is drawn last, on
          // the unmoved rectangle.
          PaintScrollButton(c, TRect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1), k == 0, true, true);
          PaintButtonEdge(c, r, false);
        } else if (hotIndex_ == index) {
          PaintButtonBg(c, r, true);
          PaintScrollButton(c, r, k == 0, true, false);
          PaintButtonEdge(c, r, true);
        } else {
          PaintScrollButton(c, r, k == 0, false, false);
        }
      }
    }
    // Done even when the strip itself needed no repaint: a button scrolled partly under the strip
    // would otherwise be drawn over the arrows.
    ExcludeClipRect(c->Handle(), strip.Left, strip.Top, strip.Right, strip.Bottom);
  }

  for (int i = 0; i < buttons_->Count(); ++i) {
    auto* b = static_cast<TMToolButton*>(buttons_->Items(i));
    if (!b->Visible()) continue;
    // Layout positions count from the start of the content, so the scroll offset is taken off to
    // get client pixels. A button at 120 with width 30 and an offset of 45 is painted at 75..105.
    const TRect r(b->LayoutLeft() - scrollOffset_, 0, b->LayoutLeft() - scrollOffset_ + b->LayoutWidth(), ch);
    if (r.Right <= clip.Left || r.Left >= clip.Right) continue;
    const TRect moved(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    TMToolIcon* icon = b->Icon();
    // A held button looks sunk only while the mouse is over it. Held with the mouse moved off, it
    // falls to the next branch and looks raised. A hot separator has no icon but still gets
    // background and edge.
    if (i == hotIndex_ && pressed_ && inside_) {
      PaintButtonBg(c, r, false);
      if (icon) PaintIconButton(c, moved, icon, true, true);
      PaintButtonEdge(c, r, false);
    } else if (i == hotIndex_ && (pressed_ || inside_)) {
      PaintButtonBg(c, r, true);
      if (icon) PaintIconButton(c, r, icon, true, false);
      PaintButtonEdge(c, r, true);
    } else if (i != hotIndex_ && i == selBtn_) {
      if (icon) PaintIconButton(c, moved, icon, false, true);
      PaintButtonEdge(c, r, false);
    } else {
      if (icon) PaintIconButton(c, r, icon, false, false);
    }
  }

  // The mark covers the pixel columns DropMark - 1 and DropMark, so at 0 only its right half
  // shows. It is drawn after the buttons to stay on top of them.
  if (DropMark >= 0 && DropMark + 1 > clip.Left && DropMark - 1 < clip.Right) {
    c->Brush()->SetColor(Font()->Color());
    c->FillRect(TRect(DropMark - 1, 0, DropMark + 1, ch));
    c->Brush()->SetColor(Color());
  }
}

// Here hot = false means held, not idle: it gives the full hotBkColor_, while true gives the
// halfway shade. PaintIconButton works out the same shades for its own backing, so the two must
// change together or pictures show a box around them.
void TMToolBar::PaintButtonBg(TCanvas* canvas, const TRect& rect, bool hot) {
  if (drawStyle_ != mtbdsAero) return;
  canvas->Brush()->SetColor(VexShiftColor(Color(), hotBkColor_, hot ? 50 : 100, 0));
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(rect);
}

void TMToolBar::PaintButtonEdge(TCanvas* canvas, const TRect& rect, bool raised) {
  if (drawStyle_ == mtbdsAero) return;
  const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
  TPen* pen = canvas->Pen();
  pen->SetMode(pmCopy);
  pen->SetStyle(psSolid);
  pen->SetWidth(1);
  // The light pen runs up the left side and along the top, the dark one down the right and back
  // along the bottom. As end pixels are left out, the top right pixel is dark and the bottom left
  // one stays light. Swapping the two colours turns a raised frame into a sunk one.
  auto frame = [&](TColor light, TColor dark) {
    canvas->MoveTo(L, B - 1);
    pen->SetColor(light);
    canvas->LineTo(L, T);
    canvas->LineTo(R - 1, T);
    pen->SetColor(dark);
    canvas->LineTo(R - 1, B - 1);
    canvas->LineTo(L, B - 1);
  };
  if (!roundedEdges_) {
    if (raised) frame(kWhite, kBlack);
    else frame(kBlack, kWhite);
    return;
  }
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  if (raised) frame(kWhite, kGrey);
  else frame(kGrey, kWhite);
  // Rounds one corner of a frame already drawn: wipes the five outer pixels on both sides with
  // Color(), clears a two by two block, then draws the new diagonal. With L = T = 0 that diagonal
  // is (1,4), (1,3), (2,2), (3,1), (4,1).
  auto corner = [&](std::initializer_list<TPoint> outline, const TRect& block, TColor shade,
                    std::initializer_list<TPoint> diagonal) {
    pen->SetColor(Color());
    Line(canvas, outline);
    canvas->FillRect(block);
    pen->SetColor(shade);
    Line(canvas, diagonal);
  };
  // Top left and bottom right swap shades between raised and sunk; the other two corners are light
  // grey in both states.
  corner({{L, T + 4}, {L, T}, {L + 5, T}}, TRect(L + 1, T + 1, L + 3, T + 3), raised ? kWhite : kGrey,
         {{L + 1, T + 4}, {L + 1, T + 3}, {L + 3, T + 1}, {L + 5, T + 1}});
  // R - 6 mirrors L + 5: the line starts at R - 1 and leaves out its end, so both wipe five
  // pixels.
  corner({{R - 1, T + 4}, {R - 1, T}, {R - 6, T}}, TRect(R - 3, T + 1, R - 1, T + 3), kLightGrey,
         {{R - 2, T + 4}, {R - 2, T + 3}, {R - 4, T + 1}, {R - 6, T + 1}});
  corner({{R - 1, B - 5}, {R - 1, B - 1}, {R - 6, B - 1}}, TRect(R - 3, B - 3, R - 1, B - 1),
         raised ? kGrey : kWhite, {{R - 2, B - 5}, {R - 2, B - 4}, {R - 4, B - 2}, {R - 6, B - 2}});
  corner({{L, B - 5}, {L, B - 1}, {L + 5, B - 1}}, TRect(L + 1, B - 3, L + 3, B - 1), kLightGrey,
         {{L + 1, B - 5}, {L + 1, B - 4}, {L + 3, B - 2}, {L + 5, B - 2}});
}

// Draws a filled triangle half as high as the rectangle. For a height of 20 it is 10 high and 5
// wide, its tip level with the middle. Rectangles less than 4 pixels high get no arrow.
void TMToolBar::PaintScrollButton(TCanvas* canvas, const TRect& rect, bool forward, bool hot, bool pressed) {
  const int H = rect.Height();
  const int half = H / 2;
  if (half < 2) return;
  const int s = std::max(half / 2, 2);
  const int y0 = rect.Top + (H - half) / 2 + (pressed ? 1 : 0);
  const int y1 = y0 + half;
  const int ym = y0 + half / 2;
  int x0, tip, seed;
  if (forward) {
    x0 = (rect.Left + rect.Right - s) / 2 + (pressed ? 1 : 0);
    tip = x0 + s;
    seed = x0 + 1;
  } else {
    x0 = (rect.Left + rect.Right + s) / 2 + (pressed ? 1 : 0);
    tip = x0 - s;
    seed = x0 - 1;
  }
  // Resolved to plain RGB because the flood fill below compares it with real pixels.
  const TColor color =
      ColorToRGB(hot || drawStyle_ == mtbdsClassic ? Font()->Color() : coldFgColor_);
  TPen* pen = canvas->Pen();
  pen->SetMode(pmCopy);
  pen->SetStyle(psSolid);
  pen->SetWidth(1);
  pen->SetColor(color);
  // The first point is repeated to close the outline. The fill stops only at this colour, so a gap
  // would let it spill out; the seed lies one pixel from the base towards the tip.
  Line(canvas, {{x0, y0}, {x0, y1}, {tip, ym}, {x0, y0}});
  const TColor saved = canvas->Brush()->Color();
  canvas->Brush()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FloodFill(seed, ym, color, fsBorder);
  canvas->Brush()->SetColor(saved);
}

// Lays out the caption first, centres the picture in what is left above it and writes the text
// last. With no usable picture only the caption appears.
void TMToolBar::PaintIconButton(TCanvas* canvas, const TRect& rect, TMToolIcon* icon, bool hot, bool pressed) {
  if (!icon) return;
  // For a held button Paint passes a rectangle already moved by one pixel, so stepping back gives
  // the button's own bounds and the shifted caption cannot run over its edge.
  const TRect clipBox(rect.Left - 1, rect.Top - 1, rect.Right - 1, rect.Bottom - 1);
  TRect a = pressed ? TRect(rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1) : rect;
  const bool aero = drawStyle_ == mtbdsAero;
  const TColor bg =
      ColorToRGB(aero && hot ? VexShiftColor(Color(), hotBkColor_, pressed ? 100 : 50, 0) : Color());

  TRect caption;
  TPoint origin;
  if (showCaptions_) {
    canvas->SetFont(Font());
    const int tw = canvas->TextWidth(icon->Title());
    // Height comes from a fixed sample instead of the title, so captions of all buttons share one
    // line and an empty title still reserves its space.
    const int th = canvas->TextHeight("Wg");
    caption.Left = (a.Left + a.Right - tw) / 2;
    caption.Right = caption.Left + tw;
    // With a bottom of 40, a text height of 13 and moreHeight_ 0, the caption takes 25..38 and the
    // picture area ends at 25.
    caption.Bottom = a.Bottom - (moreHeight_ / 2 + 2);
    caption.Top = caption.Bottom - th;
    // Kept before clipping, so a title wider than the button stays centred and loses both ends
    // instead of sliding right.
    origin = TPoint{caption.Left, caption.Top};
    caption.Left = std::max(caption.Left, clipBox.Left);
    caption.Top = std::max(caption.Top, clipBox.Top);
    caption.Right = std::min(caption.Right, clipBox.Right);
    caption.Bottom = std::min(caption.Bottom, clipBox.Bottom);
    if (caption.Top < a.Bottom) a.Bottom = std::max(caption.Top, a.Top);
    TColor fg;
    if (!icon->Enabled()) fg = disabledFgColor_;
    else fg = hot || !aero ? Font()->Color() : coldFgColor_;
    canvas->Font()->SetColor(fg);
  }

  // The source: a list image when the index fits the list, else the graphic.
  const bool useHot = icon->Enabled() && hot;
  TGraphic* graphic;
  TCustomImageList* list;
  // Hot and normal sources stand in for each other when one is missing. A disabled icon is never
  // treated as hot here.
  if (useHot) {
    graphic = GraphicOf(icon->HotPicture());
    if (!graphic) graphic = GraphicOf(icon->Picture());
    list = hotImages_ ? hotImages_ : images_;
  } else {
    graphic = GraphicOf(icon->Picture());
    if (!graphic) graphic = GraphicOf(icon->HotPicture());
    list = images_ ? images_ : hotImages_;
  }
  const bool useList = list && icon->ImageIndex() >= 0 && icon->ImageIndex() < list->Count();
  TGraphic* mask = nullptr;
  if (!useList && graphic) {
    mask = GraphicOf(icon->MaskPicture());
    // Set only when needed, so that repeated paints do not keep changing the mask picture.
    if (mask && !DrawsItsOwnTransparency(mask) && !mask->Transparent()) mask->SetTransparent(true);
  }
  // Disabled wins over the other modes in both styles; the cold tint exists only in Aero.
  enum { kNormal, kCold, kDisabled } mode =
      !icon->Enabled() ? kDisabled : (aero && !hot ? kCold : kNormal);
  int w = 0, h = 0;
  if (useList) {
    w = list->Width();
    h = list->Height();
  } else if (graphic) {
    w = graphic->Width();
    h = graphic->Height();
  }

  if (w > 0 && h > 0) {
    const int x = (a.Left + a.Right - w) / 2;
    const int y = (a.Top + a.Bottom - h) / 2;
    // Composes the picture on a bitmap filled with bg. Transparent areas thus hold exactly the
    // colour that Tint skips. Tinting before the mask leaves the mask in its own colours; tinting
    // after it shades the mask too.
    auto render = [&](TColor tint, bool tintBeforeMask, bool tintIt) {
      auto bmp = std::make_unique<TBitmap>(w, h);
      bmp->SetPixelFormat(pf24bit);
      TCanvas* bc = bmp->Canvas();
      bc->Brush()->SetColor(bg);
      bc->Brush()->SetStyle(bsSolid);
      bc->FillRect(TRect(0, 0, w, h));
      if (useList) list->Draw(bc, 0, 0, icon->ImageIndex());
      else bc->Draw(0, 0, graphic);
      if (tintIt && tintBeforeMask) Tint(bmp.get(), ColorToRGB(tint), bg);
      if (mask) bc->Draw((w - mask->Width()) / 2, (h - mask->Height()) / 2, mask);
      if (tintIt && !tintBeforeMask) Tint(bmp.get(), ColorToRGB(tint), bg);
      return bmp;
    };
    switch (mode) {
      case kDisabled:
        // Made only when the icon holds no copy, so a change of tint or source shows only after
        // the copy has been cleared. The cold case works alike.
        if (!icon->DisabledBmp()) icon->SetDisabledBmp(render(disabledFgColor_, false, true));
        canvas->Draw(x, y, icon->DisabledBmp());
        break;
      case kCold:
        if (!icon->ColdBmp()) icon->SetColdBmp(render(coldFgColor_, true, true));
        canvas->Draw(x, y, icon->ColdBmp());
        break;
      case kNormal: {
        std::unique_ptr<TBitmap> bmp = render(0, false, false);
        canvas->Draw(x, y, bmp.get());
        break;
      }
    }
  }

  if (showCaptions_) {
    canvas->Brush()->SetColor(bg);
    canvas->Brush()->SetStyle(bsSolid);
    // The clipped box limits the output while the unclipped origin places the text; the brush
    // colour fills the box behind it.
    canvas->TextRect(caption, origin.x, origin.y, icon->Title());
  }
}
