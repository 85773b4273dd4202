#include "lib/print/band_preview.h"

#include <algorithm>
#include <cstdlib>

#include "lib/print/fm_print_lines.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/mp_tx_canv.h"
#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/gui/messages.h"

namespace {

// Measures of one mode over the band grid.
int ColLeft(const TMPrintColumn* c, bool text) { return text ? c->GetTextLeft() : c->GetLeft(); }
int ColWidth(const TMPrintColumn* c, bool text) { return text ? c->GetRealTextWidth() : c->GetRealWidth(); }
int RowTop(const TMPrintRow* r, bool text) { return text ? r->GetTextTop() : r->GetTop(); }
int RowHeight(const TMPrintRow* r, bool text) { return text ? r->GetRealTextHeight() : r->GetRealHeight(); }

bool ItemRect(TMPrintBand* band, TPersistent* item, bool text, TRect& rect, TColor& color) {
  color = kPreviewNoneColor;
  const int w = band ? (text ? band->GetTextTotalWidth() : band->GetTotalWidth()) : 0;
  const int h = band ? (text ? band->GetTextTotalHeight() : band->GetTotalHeight()) : 0;
  rect = TRect(0, 0, w, h);
  if (!item || !band) return false;
  if (auto* c = dynamic_cast<TMPrintColumn*>(item)) {
    rect.Left = ColLeft(c, text);
    rect.Right = rect.Left + ColWidth(c, text);
    color = kPreviewColumnColor;
    return true;
  }
  if (auto* r = dynamic_cast<TMPrintRow*>(item)) {
    rect.Top = RowTop(r, text);
    rect.Bottom = rect.Top + RowHeight(r, text);
    color = kPreviewRowColor;
    return true;
  }
  if (auto* f = dynamic_cast<TMPrintField*>(item)) {
    TMPrintColumn* c0 = f->ColBegin();
    TMPrintColumn* c1 = f->ColEnd();
    TMPrintRow* r0 = f->RowBegin();
    TMPrintRow* r1 = f->RowEnd();
    if (!c0 || !c1 || !r0 || !r1) return false;
    rect.Left = std::min(ColLeft(c0, text), ColLeft(c1, text));
    rect.Right = std::max(ColLeft(c0, text) + ColWidth(c0, text), ColLeft(c1, text) + ColWidth(c1, text));
    rect.Top = std::min(RowTop(r0, text), RowTop(r1, text));
    rect.Bottom = std::max(RowTop(r0, text) + RowHeight(r0, text), RowTop(r1, text) + RowHeight(r1, text));
    color = kPreviewFieldColor;
    return true;
  }
  return false;
}

bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

void Outline(TCanvas* canvas, const TRect& r) {
  if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1) return;
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(kPreviewOutlineColor);
  const TPoint pts[5] = {TPoint(r.Left, r.Top), TPoint(r.Right - 1, r.Top), TPoint(r.Right - 1, r.Bottom - 1),
                         TPoint(r.Left, r.Bottom - 1), TPoint(r.Left, r.Top)};
  canvas->Polyline(pts, 5);
}

void FillSolid(TCanvas* canvas, const TRect& r, TColor color) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(r);
}

void PlaceOn(TCustomControl* c, TWinControl* parent) {
  c->SetParent(parent);
  c->SetAlign(alNone);
  c->SetTop(0);
  c->SetLeft(0);
  c->SetCursor(crHandPoint);
  c->SetVisible(true);
  c->SetColor(0xFFFFFF);
}

bool PlainLeftClick(TMouseButton button, TShiftState shift) {
  return button == mbLeft && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
}

// Arrow keys stay with the preview; the client rectangle is taken relative
// to the parent while the control takes the focus, so the scroll box
// scrolls the right part into view.
bool AnswerDlgCode(TMessage& message) {
  if (message.Msg != WM_GETDLGCODE) return false;
  message.Result = DLGC_WANTARROWS;
  return true;
}

}  // namespace

TPersistent* BandItemAt(TMPrintBand* band, int kind, TPersistent* current, int cx, int cy, bool text) {
  if (!band) return nullptr;
  TMPrintColumn* col = nullptr;
  for (int i = 0; i < band->Columns()->Count(); ++i) {
    TMPrintColumn* c = band->Columns()->GetColumns(i);
    const int l = ColLeft(c, text);
    if (l <= cx && cx < l + ColWidth(c, text)) {
      col = c;
      break;
    }
  }
  TMPrintRow* row = nullptr;
  for (int i = 0; i < band->Rows()->Count(); ++i) {
    TMPrintRow* r = band->Rows()->GetRows(i);
    const int t = RowTop(r, text);
    if (t <= cy && cy < t + RowHeight(r, text)) {
      row = r;
      break;
    }
  }
  switch (kind) {
    case 0:
      return row;
    case 1:
      return col;
    case 3: {
      TMPrintFields* fields = band->Fields();
      const int n = fields->Count();
      if (!col || !row || n == 0) return nullptr;
      int start = 0;
      for (int i = 0; i < n; ++i)
        if (fields->GetFields(i) == current) {
          start = i + 1 < n ? i + 1 : 0;
          break;
        }
      const int ci = col->Index();
      const int ri = row->Index();
      for (int k = 0; k < n; ++k) {
        TMPrintField* f = fields->GetFields((start + k) % n);
        if (!f->ColBegin() || !f->ColEnd() || !f->RowBegin() || !f->RowEnd()) continue;
        if (Between(ci, f->ColBegin()->Index(), f->ColEnd()->Index()) &&
            Between(ri, f->RowBegin()->Index(), f->RowEnd()->Index()))
          return f;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// ---- text preview ---------------------------------------------------------

TMPrintBandTextPreview::TMPrintBandTextPreview(TComponent* owner, TMPrintBandPreviewHost* editor,
                                               TWinControl* parent)
    : TCustomControl(owner), FEditor(editor) {
  PlaceOn(this, parent);
}

TMPrintBandTextPreview::~TMPrintBandTextPreview() = default;

bool TMPrintBandTextPreview::SelectionToRect(TRect& rect, TPersistent* item, TColor& color) const {
  return ItemRect(FEditor->PreviewBand(), item, true, rect, color);
}

void TMPrintBandTextPreview::SelectionAboutToChange(TPersistent* item) {
  TMPrintBand* band = FEditor->PreviewBand();
  if (!band) return;
  const int64_t w = band->GetTextTotalWidth();
  const int64_t h = band->GetTextTotalHeight();
  if (w <= 0 || h <= 0) return;
  for (TPersistent* it : {FEditor->PreviewSelection(), item}) {
    TRect r;
    TColor c;
    if (!SelectionToRect(r, it, c)) continue;
    // Rounded outward, so the repainted area covers every touched pixel.
    InvalidateRect(TRect(static_cast<int>(r.Left * Width() / w), static_cast<int>(r.Top * Height() / h),
                         static_cast<int>((r.Right * Width() + w - 1) / w),
                         static_cast<int>((r.Bottom * Height() + h - 1) / h)),
                   true);
  }
}

void TMPrintBandTextPreview::Paint() {
  TCanvas* canvas = Canvas();
  const TRect clip = canvas->ClipRect();
  FillSolid(canvas, clip, 0xFFFFFF);
  TRect visible(std::max(clip.Left, 0), std::max(clip.Top, 0), std::min(clip.Right, Width()),
                std::min(clip.Bottom, Height()));
  if (visible.Right <= visible.Left || visible.Bottom <= visible.Top) return;
  TMPrintBand* band = FEditor->PreviewBand();
  if (!band) return;
  const int w = band->GetTextTotalWidth();
  const int h = band->GetTextTotalHeight();
  TRect sel;
  TColor color;
  TRect pix(0, 0, 0, 0);
  if (SelectionToRect(sel, FEditor->PreviewSelection(), color) && w > 0 && h > 0) {
    pix = TRect(static_cast<int>(int64_t{sel.Left} * Width() / w), static_cast<int>(int64_t{sel.Top} * Height() / h),
                static_cast<int>(int64_t{sel.Right} * Width() / w),
                static_cast<int>(int64_t{sel.Bottom} * Height() / h));
    FillSolid(canvas, pix, color);
  }
  TRect cells, pixels;
  if (!TMPrintCharMap::GetRequiredMapSize(cells, pixels, visible, TRect(0, 0, Width(), Height()), w, h)) return;
  {
    TMPrintCharMap map(cells.Right - cells.Left, cells.Bottom - cells.Top);
    band->TextPaint(&map, -cells.Left, -cells.Top);
    map.Draw(canvas, pixels, FCharWidth, FCharHeight, pctxBandDesigner);
  }
  Outline(canvas, pix);
}

void TMPrintBandTextPreview::AdjustToBand(bool repaint) {
  TMPrintBand* band = FEditor->PreviewBand();
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  FCharWidth = std::max(1, canvas->TextWidth(W("x")));
  FCharHeight = std::max(1, std::abs(Font()->Height()));
  const int w = band ? band->GetTextTotalWidth() : 0;
  const int h = band ? band->GetTextTotalHeight() : 0;
  const int nw = static_cast<int>(int64_t{w} * FCharWidth * 9 / 8);
  const int nh = static_cast<int>(int64_t{h} * FCharHeight * 9 / 8);
  if (nw != Width()) SetWidth(nw);
  if (nh != Height()) SetHeight(nh);
  if (repaint) Invalidate();
}

void TMPrintBandTextPreview::DescribePosition(int& x, int& y) const {
  TMPrintBand* band = FEditor->PreviewBand();
  if (band && Width() > 0 && Height() > 0 && x >= 0 && x < Width() && y >= 0 && y < Height()) {
    x = static_cast<int>(int64_t{x} * band->GetTextTotalWidth() / Width());
    y = static_cast<int>(int64_t{y} * band->GetTextTotalHeight() / Height());
  } else {
    x = -1;
    y = -1;
  }
}

void TMPrintBandTextPreview::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (Width() <= 0 || Height() <= 0) return;
  TMPrintBand* band = FEditor->PreviewBand();
  if (!band || !PlainLeftClick(button, shift)) return;
  const int cx = static_cast<int>(int64_t{x} * band->GetTextTotalWidth() / Width());
  const int cy = static_cast<int>(int64_t{y} * band->GetTextTotalHeight() / Height());
  TPersistent* hit = BandItemAt(band, FEditor->PreviewItemKind(), FEditor->PreviewSelection(), cx, cy, true);
  if (!hit)
    MessageBeep(0xFFFFFFFF);
  else
    FEditor->SetCurrSelection(hit);
}

void TMPrintBandTextPreview::MouseMove(TShiftState, int, int) { FEditor->DescribePosition(); }

void TMPrintBandTextPreview::Dispatch(TMessage& message) {
  if (!AnswerDlgCode(message)) TCustomControl::Dispatch(message);
}

TRect TMPrintBandTextPreview::ClientRect() {
  TRect r = TCustomControl::ClientRect();
  if (ControlState().Contains(csFocusing)) OffsetRect(&r, -Left(), -Top());
  return r;
}

// ---- graphic preview ------------------------------------------------------

TMPrintBandGraphPreview::TMPrintBandGraphPreview(TComponent* owner, TMPrintBandPreviewHost* editor,
                                                 TWinControl* parent)
    : TCustomControl(owner), FEditor(editor) {
  UpdateDeviceResolution();
  PlaceOn(this, parent);
}

TMPrintBandGraphPreview::~TMPrintBandGraphPreview() = default;

void TMPrintBandGraphPreview::UpdateDeviceResolution() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc) {
    FPixelsPerInchX = GetDeviceCaps(dc, LOGPIXELSX);
    FPixelsPerInchY = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
  } else {
    FPixelsPerInchX = FPixelsPerInchY = Screen->PixelsPerInch();
  }
}

// 64-bit products: big bands at high zoom overflow 32 bits.
int TMPrintBandGraphPreview::UnitsToScreen(int value, bool vertical) const {
  const int64_t res = vertical ? FPixelsPerInchY : FPixelsPerInchX;
  return static_cast<int>(int64_t{value} * res * FZoom / 25400);
}

int TMPrintBandGraphPreview::ScreenToUnits(int pixels, bool vertical) const {
  const int64_t d = int64_t{vertical ? FPixelsPerInchY : FPixelsPerInchX} * FZoom;
  if (d == 0) return 0;
  return static_cast<int>(int64_t{pixels} * 25400 / d);
}

bool TMPrintBandGraphPreview::SelectionToRect(TRect& rect, TPersistent* item, TColor& color) const {
  return ItemRect(FEditor->PreviewBand(), item, false, rect, color);
}

void TMPrintBandGraphPreview::SelectionAboutToChange(TPersistent* item) {
  if (!FEditor->PreviewBand()) return;
  for (TPersistent* it : {FEditor->PreviewSelection(), item}) {
    TRect r;
    TColor c;
    if (!SelectionToRect(r, it, c)) continue;
    InvalidateRect(TRect(UnitsToScreen(r.Left, false), UnitsToScreen(r.Top, true), UnitsToScreen(r.Right, false),
                         UnitsToScreen(r.Bottom, true)),
                   true);
  }
}

void TMPrintBandGraphPreview::Paint() {
  TCanvas* canvas = Canvas();
  FillSolid(canvas, canvas->ClipRect(), 0xFFFFFF);
  TMPrintBand* band = FEditor->PreviewBand();
  if (!band) return;
  TRect sel;
  TColor color;
  TRect pix(0, 0, 0, 0);
  if (SelectionToRect(sel, FEditor->PreviewSelection(), color)) {
    pix = TRect(UnitsToScreen(sel.Left, false), UnitsToScreen(sel.Top, true), UnitsToScreen(sel.Right, false),
                UnitsToScreen(sel.Bottom, true));
    FillSolid(canvas, pix, color);
  }
  band->Paint(canvas, 0, 0, FPixelsPerInchX * FZoom / 100, FPixelsPerInchY * FZoom / 100, pctxBandDesigner, nullptr);
  Outline(canvas, pix);
}

void TMPrintBandGraphPreview::AdjustToBand(bool repaint) {
  UpdateDeviceResolution();
  TMPrintBand* band = FEditor->PreviewBand();
  const int nw = band ? UnitsToScreen(band->GetTotalWidth(), false) : 0;
  const int nh = band ? UnitsToScreen(band->GetTotalHeight(), true) : 0;
  if (nw != Width()) SetWidth(nw);
  if (nh != Height()) SetHeight(nh);
  if (repaint) InvalidateRect(TRect(0, 0, nw, nh), true);
}

void TMPrintBandGraphPreview::DescribePosition(int& x, int& y) const {
  if (x < 0 || x >= Width() || y < 0 || y >= Height()) {
    x = -1;
    y = -1;
    return;
  }
  x = ScreenToUnits(x, false);
  y = ScreenToUnits(y, true);
}

void TMPrintBandGraphPreview::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TMPrintBand* band = FEditor->PreviewBand();
  if (!band || !PlainLeftClick(button, shift)) return;
  const int kind = FEditor->PreviewItemKind();
  TPersistent* hit =
      BandItemAt(band, kind, FEditor->PreviewSelection(), ScreenToUnits(x, false), ScreenToUnits(y, true), false);
  if (!hit) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  FEditor->SetCurrSelection(hit);
  if (FLinesOnly && kind == 3)
    if (auto* f = dynamic_cast<TMPrintField*>(hit)) TFmPrintLines::EditLines(f);
}

void TMPrintBandGraphPreview::MouseMove(TShiftState, int, int) { FEditor->DescribePosition(); }

void TMPrintBandGraphPreview::Dispatch(TMessage& message) {
  if (!AnswerDlgCode(message)) TCustomControl::Dispatch(message);
}

TRect TMPrintBandGraphPreview::ClientRect() {
  TRect r = TCustomControl::ClientRect();
  if (ControlState().Contains(csFocusing)) OffsetRect(&r, -Left(), -Top());
  return r;
}
