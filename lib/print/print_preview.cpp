#include "lib/print/print_preview.h"

#include <algorithm>
#include <memory>

#include "lib/print/mp_tx_canv.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"

namespace {

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

}  // namespace

TMPrintPreview::TMPrintPreview(TComponent* owner) : TMAutoScrollingControl(owner) { Recalculate(); }

TMPrintPreview::~TMPrintPreview() = default;

void TMPrintPreview::SetPrintDoc(TMPrintDocument* document) {
  if (document == doc_) return;
  doc_ = document;
  Recalculate();
}

void TMPrintPreview::SetZoom(int value) {
  value = Clamp(value, 10, 1000);
  if (value == zoom_) return;
  const double fx = static_cast<double>(HorzScrollBar()->Position()) / std::max(1, HorizontalPitch());
  const double fy = static_cast<double>(VertScrollBar()->Position()) / std::max(1, VerticalPitch());
  zoom_ = value;
  Recalculate();
  HorzScrollBar()->SetPosition(static_cast<int>(fx * std::max(1, HorizontalPitch())));
  VertScrollBar()->SetPosition(static_cast<int>(fy * std::max(1, VerticalPitch())));
  OnZoomChange(this);
}

void TMPrintPreview::SetDistance(int value) {
  value = Clamp(value, 0, 100);
  if (value == distance_) return;
  distance_ = value;
  Recalculate();
}

void TMPrintPreview::SetFactor(int value) {
  value = Clamp(value, 0, 99);
  if (value == factor_) return;
  factor_ = value;
  Recalculate();
}

void TMPrintPreview::MeasureCell(TCanvas* canvas, int& cellWidth, int& cellHeight) {
  canvas->SetFont(Font());
  canvas->Font()->SetHeight(Font()->Height());
  cellWidth = std::max(1, canvas->TextWidth("x") * 9 / 8);
  cellHeight = std::max(1, canvas->TextHeight("Wg") * 9 / 8);
}

void TMPrintPreview::Recalculate() {
  TBitmap measure(1, 1);
  TCanvas* canvas = measure.Canvas();
  const int dpiX = GetDeviceCaps(canvas, LOGPIXELSX);
  const int dpiY = GetDeviceCaps(canvas, LOGPIXELSY);
  resX_ = dpiX * zoom_ / 100;
  resY_ = dpiY * zoom_ / 100;
  gap_ = distance_ * zoom_ / 100;
  widestSubpages_ = 0;
  if (!doc_) {
    pageWidth_ = resX_ * 2000 / 254;
    pageHeight_ = resY_ * 2870 / 254;
    pageCount_ = 0;
  } else if (!doc_->TextMode()) {
    pageWidth_ = static_cast<int>(static_cast<long long>(doc_->PageWidth()) * resX_ / 254);
    pageHeight_ = static_cast<int>(static_cast<long long>(doc_->PageHeight()) * resY_ / 254);
    pageCount_ = doc_->GetPageCount();
  } else {
    int cellWidth, cellHeight;
    MeasureCell(canvas, cellWidth, cellHeight);
    pageHeight_ = static_cast<int>(static_cast<long long>(cellHeight) * doc_->TextHeight() * zoom_ / 100);
    pageWidth_ = static_cast<int>(static_cast<long long>(cellWidth) *
                                  std::min(doc_->TextNormalWidth(), doc_->TextCondensedWidth()) * zoom_ / 100);
    pageCount_ = doc_->GetPageCount();
    TMPrintCharMap::NegotiateFontSizes(canvas, pageWidth_, pageHeight_, doc_->TextNormalWidth(),
                                       doc_->TextCondensedWidth(), doc_->TextHeight(), normalCharWidth_,
                                       normalCharHeight_, condensedCharWidth_, condensedCharHeight_, factor_);
  }
  if (doc_) {
    for (int i = 0; i < doc_->GetPageCount(); ++i)
      widestSubpages_ = std::max(widestSubpages_, doc_->GetPages(i)->GetSubpageCount());
  }
  if (pageCount_ < 1) pageCount_ = 1;
  if (HandleAllocated()) {
    CalcAutoRange();
    Invalidate();
  }
}

int TMPrintPreview::CalculateZoomForPage(int size, bool vertical) {
  long long extent;
  if (doc_ && doc_->TextMode()) {
    TBitmap measure(1, 1);
    int cellWidth, cellHeight;
    MeasureCell(measure.Canvas(), cellWidth, cellHeight);
    extent = vertical ? static_cast<long long>(cellHeight) * doc_->TextHeight()
                      : static_cast<long long>(cellWidth) * std::min(doc_->TextNormalWidth(), doc_->TextCondensedWidth());
  } else {
    TBitmap measure(1, 1);
    const int dpi = GetDeviceCaps(measure.Canvas(), vertical ? LOGPIXELSY : LOGPIXELSX);
    const int tenths = doc_ ? (vertical ? doc_->PageHeight() : doc_->PageWidth()) : (vertical ? 2870 : 2000);
    extent = static_cast<long long>(tenths) * dpi / 254;
  }
  // A tiny page without gaps must not divide by zero.
  const long long divisor = std::max<long long>(1, 5LL * distance_ + extent);
  return static_cast<int>(static_cast<long long>(size) * 100 / divisor);
}

bool TMPrintPreview::GetDrawRect(TRect& out, const TRect& a, const TRect& b) {
  out = TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom));
  return out.Width() > 0 && out.Height() > 0;
}

void TMPrintPreview::MoveToPage(int n) {
  VertScrollBar()->SetPosition(static_cast<int>(std::min<long long>(static_cast<long long>(n) * VerticalPitch(),
                                                                     0x7FFFFFFF)));
}

void TMPrintPreview::MoveByNPages(int n) {
  // The scroll bar's page step is 16 bits wide: a big page would wrap, so
  // the position moves directly.
  if (n == 0) return;
  const long long step = static_cast<long long>(n < 0 ? -n : n) * pageHeight_ + 5LL * gap_;
  const long long target = VertScrollBar()->Position() + (n < 0 ? -step : step);
  VertScrollBar()->SetPosition(static_cast<int>(Clamp(static_cast<int>(std::clamp<long long>(target, 0, 0x7FFFFFFF)),
                                                      0, std::max(0, VertScrollBar()->Range()))));
}

void TMPrintPreview::VerticalPositionToPageRange(int& first, int& last, int position) {
  const int p = std::max(1, VerticalPitch());
  const int h = Height();
  first = position / p;
  last = (position + h) / p;
  if (first < last && position + h < last * p + 2 * gap_) --last;
  if (first < last && (first + 1) * p - 3 * gap_ < position) ++first;
  first = Clamp(first, 0, pageCount_ - 1);
  last = Clamp(last, 0, pageCount_ - 1);
}

void TMPrintPreview::EndPrinting() {
  --printing_;
  if (printing_ == 0) Invalidate();
}

int TMPrintPreview::GetTotalWidth() { return (widestSubpages_ + 1) * HorizontalPitch(); }
int TMPrintPreview::GetTotalHeight() { return pageCount_ * VerticalPitch(); }

void TMPrintPreview::Paint() {
  TCanvas* canvas = Canvas();
  const TRect clip = canvas->ClipRect();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(clip);
  if (printing_ > 0) return;
  const int hp = std::max(1, HorizontalPitch());
  const int vp = std::max(1, VerticalPitch());
  const int hpos = HorzScrollBar()->Position();
  const int vpos = VertScrollBar()->Position();
  const int firstRow = vpos / vp;
  const int offset = vpos % vp;
  const int g = gap_;
  for (int i = firstRow;; ++i) {
    const int top = (i - firstRow) * vp - offset;
    if (clip.Bottom < top) break;
    const int bottom = top + vp;
    TMPrintPage* rowPage = doc_ && i >= 0 && i < doc_->GetPageCount() ? doc_->GetPages(i) : nullptr;
    if (!rowPage && i > 0) {
      if (!doc_ || i >= pageCount_) break;
    }
    for (int j = -1; j < widestSubpages_; ++j) {
      TMPrintPage* page = nullptr;
      if (j == -1) {
        page = rowPage;
      } else if (rowPage && j < rowPage->GetSubpageCount()) {
        page = rowPage->GetSubpages(j);
      }
      if (!page && !(j == -1 && i == 0)) continue;
      const int left = (j + 1) * hp - hpos;
      const int right = left + hp;
      TRect r;
      // A page's painting may leave the brush clear.
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(clBlack);
      if (GetDrawRect(r, clip, TRect(right - 2 * g, top + 2 * g, right - g, bottom - g))) canvas->FillRect(r);
      if (GetDrawRect(r, clip, TRect(left + 2 * g, bottom - 2 * g, right - g, bottom - g))) canvas->FillRect(r);
      canvas->Brush()->SetColor(clWhite);
      if (GetDrawRect(r, clip, TRect(left + g, top + g, right - 2 * g, bottom - 2 * g))) canvas->FillRect(r);
      const TRect content(left + 2 * g, top + 2 * g, right - 3 * g, bottom - 3 * g);
      TRect visible;
      if (!page || !GetDrawRect(visible, clip, content)) continue;
      if (doc_->TextMode()) {
        TRect normalCells, normalPixels, condensedCells, condensedPixels;
        const bool n = TMPrintCharMap::GetRequiredMapSize(normalCells, normalPixels, visible, content,
                                                          doc_->TextNormalWidth(), doc_->TextHeight());
        const bool c = TMPrintCharMap::GetRequiredMapSize(condensedCells, condensedPixels, visible, content,
                                                          doc_->TextCondensedWidth(), doc_->TextHeight());
        if (n || c) {
          TMPrintCharMap normal(normalCells.Width(), normalCells.Height());
          TMPrintCharMap condensed(condensedCells.Width(), condensedCells.Height());
          page->TextPaint(&normal, &condensed, normalCells.Left, condensedCells.Left, normalCells.Top, -1, -1);
          canvas->SetFont(Font());
          canvas->Font()->SetColor(clBlack);
          normal.Draw(canvas, normalPixels, normalCharWidth_, normalCharHeight_, pctxDocPreview);
          condensed.Draw(canvas, condensedPixels, condensedCharWidth_, condensedCharHeight_, pctxDocPreview);
        }
      } else {
        const int saved = SaveDC(canvas);
        IntersectClipRect(canvas, content.Left, content.Top, content.Right, content.Bottom);
        page->Paint(canvas, static_cast<int>(static_cast<long long>(content.Left) * 254 / std::max(1, resX_)),
                    static_cast<int>(static_cast<long long>(content.Top) * 254 / std::max(1, resY_)), resX_, resY_,
                    pctxDocPreview, nullptr);
        RestoreDC(canvas, saved);
      }
    }
  }
}

void TMPrintPreview::Scroll(TMControlScrollBar* bar, int code) {
  TMessage m;
  m.Msg = bar == HorzScrollBar() ? WM_HSCROLL : WM_VSCROLL;
  m.WParam = MAKEWPARAM(code, 0);
  TWMScroll s(m);
  bar->ScrollMessage(s);
}

void TMPrintPreview::KeyDown(WORD& key, TShiftState shift) {
  TMAutoScrollingControl::KeyDown(key, shift);
  if (shift.Contains(ssShift) || shift.Contains(ssAlt)) return;
  const bool ctrl = shift.Contains(ssCtrl);
  TMControlScrollBar* h = HorzScrollBar();
  TMControlScrollBar* v = VertScrollBar();
  switch (key) {
    case VK_ADD:
      if (OnSetNextZoom) {
        OnSetNextZoom(this, true);
      } else {
        SetZoom(static_cast<int>(zoom_ * 1.42));
      }
      return;
    case VK_SUBTRACT:
      if (OnSetNextZoom) {
        OnSetNextZoom(this, false);
      } else {
        SetZoom(static_cast<int>(zoom_ / 1.42));
      }
      return;
    default:
      break;
  }
  if (!ctrl) {
    switch (key) {
      case VK_LEFT: Scroll(h, SB_LINEUP); break;
      case VK_RIGHT: Scroll(h, SB_LINEDOWN); break;
      case VK_UP: Scroll(v, SB_LINEUP); break;
      case VK_DOWN: Scroll(v, SB_LINEDOWN); break;
      case VK_HOME: Scroll(h, SB_TOP); break;
      case VK_END: Scroll(h, SB_BOTTOM); break;
      case VK_PRIOR: MoveByNPages(-1); break;
      case VK_NEXT: MoveByNPages(1); break;
      case VK_MULTIPLY: SetZoom(CalculateZoomForPage(Width(), false)); break;
      case VK_DIVIDE:
        SetZoom(std::min(CalculateZoomForPage(Width(), false), CalculateZoomForPage(Height(), true)));
        break;
      default: break;
    }
    return;
  }
  switch (key) {
    case VK_PRIOR: Scroll(v, SB_TOP); break;
    case VK_NEXT: Scroll(v, SB_BOTTOM); break;
    case VK_HOME:
      Scroll(h, SB_TOP);
      Scroll(v, SB_TOP);
      break;
    case VK_END:
      Scroll(h, SB_BOTTOM);
      Scroll(v, SB_BOTTOM);
      break;
    case VK_LEFT: Scroll(h, SB_PAGEUP); break;
    case VK_RIGHT: Scroll(h, SB_PAGEDOWN); break;
    case VK_UP: Scroll(v, SB_PAGEUP); break;
    case VK_DOWN: Scroll(v, SB_PAGEDOWN); break;
    default: break;
  }
}

void TMPrintPreview::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!ComponentState().Contains(csDesigning) && (CanFocus() || !GetParentForm(this))) SetFocus();
  TMAutoScrollingControl::MouseDown(button, shift, x, y);
}

void TMPrintPreview::Resize() {
  Recalculate();
  TMAutoScrollingControl::Resize();
}

void TMPrintPreview::MPrintCMFontChanged(TMessage& message) {
  Recalculate();
  TMAutoScrollingControl::Dispatch(message);
}

void TMPrintPreview::MPrintWMGetDlgCode(TWMGetDlgCode& message) { message.Result = DLGC_WANTARROWS; }
