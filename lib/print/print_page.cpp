#include "lib/print/print_page.h"

#include <algorithm>
#include <cstdint>

#include "lib/print/m_prn_band.h"
#include "lib/print/mp_tx_canv.h"
#include "platform/rtl/list.h"
#include "platform/rtl/conversions.h"

namespace {

// The bands whose images are being painted: painting puts an image's
// snapshot into the shared band, so a second paint of the same band from
// inside the first (an OnRestore or OnOwnerDraw that paints again) would
// overwrite the state the first one is drawing from.
thread_local std::vector<const TMPrintBand*> paintingBands;

class PaintGuard {
 public:
  explicit PaintGuard(const TMPrintBand* band) : band_(band) {
    if (std::find(paintingBands.begin(), paintingBands.end(), band) != paintingBands.end())
      RaisePrintError(931, band->Name());
    paintingBands.push_back(band);
  }
  ~PaintGuard() {
    auto it = std::find(paintingBands.begin(), paintingBands.end(), band_);
    if (it != paintingBands.end()) paintingBands.erase(it);
  }
  PaintGuard(const PaintGuard&) = delete;
  PaintGuard& operator=(const PaintGuard&) = delete;

 private:
  const TMPrintBand* band_;
};

template <class T>
void Forget(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

int EncodeSize(bool active, int size) { return active ? size + 1 : -size - 1; }
int DecodeSize(int value) { return value >= 0 ? value - 1 : -value - 1; }

TRect Moved(const TRect& r, int dx, int dy) { return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }

}  // namespace

// --- page ---------------------------------------------------------------------

TMPrintPage::TMPrintPage(TMPrintDocument* document, TMPrintPage* parent) : document_(document), parent_(parent) {
  if (parent && parent->GetIsSubpage()) RaisePrintError(939, AnsiString());
  if (parent) parent->subpages_.push_back(this);
  else document->pages_.push_back(this);
}

TMPrintPage::~TMPrintPage() {
  ClearBandImages();
  ClearSubpages();
  if (parent_) Forget(parent_->subpages_, this);
  else if (document_) Forget(document_->pages_, this);
}

int TMPrintPage::GetPageIndex() const {
  if (parent_) return parent_->GetPageIndex();
  const auto& pages = document_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  if (it == pages.end()) RaisePrintError(937, AnsiString());
  return static_cast<int>(it - pages.begin());
}

int TMPrintPage::GetSubpageIndex() const {
  if (!parent_) return -1;
  const auto& subs = parent_->subpages_;
  auto it = std::find(subs.begin(), subs.end(), this);
  if (it == subs.end()) RaisePrintError(935, AnsiString());
  return static_cast<int>(it - subs.begin());
}

TMPrintPage* TMPrintPage::GetSubpages(int index) const {
  if (index < 0 || index >= GetSubpageCount()) RaisePrintError(936, IntToStr(index));
  return subpages_[static_cast<size_t>(index)];
}

TMPrintBandImage* TMPrintPage::GetBandImages(int index) const {
  if (index < 0 || index >= GetBandImageCount()) RaisePrintError(934, IntToStr(index));
  return images_[static_cast<size_t>(index)];
}

void TMPrintPage::ClearBandImages() {
  MaxBodyBottom = -1;
  MinFooterTop = -1;
  while (!images_.empty()) delete images_.back();
}

void TMPrintPage::ClearSubpages() {
  while (!subpages_.empty()) delete subpages_.back();
}

TMPrintBandImage* TMPrintPage::AddBandImage(TMPrintBand* band, TRect& area,
                                            const TMPrintRecordDescription& description, TMAlignment alignH,
                                            TMAlignment alignV, bool ignoreWidth, bool ignoreHeight) {
  if (!band) return nullptr;
  TRect r = area;
  document_->PrepareRecord(band, description);
  const int w = document_->BandWidth(band);
  const int h = document_->BandHeight(band);
  auto align = [](int& lo, int& hi, int size, TMAlignment a) {
    if (a == maCenter) {
      lo = (lo + hi - size) / 2;
      hi = lo + size;
    } else if (a == maRightBottom) {
      lo = hi - size;
    } else {
      hi = lo + size;
    }
  };
  align(r.Left, r.Right, w, alignH);
  align(r.Top, r.Bottom, h, alignV);
  if (!ignoreWidth && r.Width() > area.Width()) return nullptr;
  if (!ignoreHeight && r.Height() > area.Height()) return nullptr;
  area = r;
  auto* image = new TMPrintBandImage(this, band, r, description);
  if (alignV == maRightBottom) {
    const int v = std::max(r.Top, 0);
    if (MinFooterTop < 0 || MinFooterTop > v) MinFooterTop = v;
  } else {
    const int v = std::max(r.Bottom, 0);
    if (MaxBodyBottom < 0 || MaxBodyBottom < v) MaxBodyBottom = v;
  }
  return image;
}

namespace {

TMPrintRecordDescription HeaderDescription(const TMPrintPage* page, int kind, const AnsiString& key) {
  TMPrintRecordDescription d;
  d.Kind = kind;
  d.Key = key;
  d.PageIndex = page->GetPageIndex();
  d.SubpageIndex = page->GetSubpageIndex();
  return d;  // one record, the last on its page
}

}  // namespace

TMPrintBandImage* TMPrintPage::AddHeaderBandImage(TMPrintBand* band, int& top, int& bottom, TMAlignment alignH,
                                                  int kind, const AnsiString& key, bool ignoreWidth) {
  TRect area(0, top, document_->LineWidth(band), bottom);
  TMPrintBandImage* image =
      AddBandImage(band, area, HeaderDescription(this, kind, key), alignH, maLeftTop, ignoreWidth, false);
  if (!image) RaisePrintError(941, band ? band->Name() : AnsiString());
  top = area.Bottom;
  return image;
}

TMPrintBandImage* TMPrintPage::AddFooterBandImage(TMPrintBand* band, int& top, int& bottom, TMAlignment alignH,
                                                  int kind, const AnsiString& key, bool ignoreWidth) {
  TRect area(0, top, document_->LineWidth(band), bottom);
  TMPrintBandImage* image =
      AddBandImage(band, area, HeaderDescription(this, kind, key), alignH, maRightBottom, ignoreWidth, false);
  if (!image) RaisePrintError(942, band ? band->Name() : AnsiString());
  bottom = area.Top;
  return image;
}

int TMPrintPage::AddColumnOfBandImages(TMPrintBand* band, TRect& area, const TMPrintRecordDescription& description,
                                       TMAlignment alignH, TList* images, bool ignoreWidth, int lastReserve) {
  lastReserve = std::max(lastReserve, 0);
  const int first = description.RecordIndex;
  TMPrintRecordDescription d = description;
  std::vector<TMPrintBandImage*> placed;
  int y = area.Top;
  bool full = false;
  auto place = [&](int top) {
    TRect r = area;
    r.Top = top;
    if (d.RecordIndex == d.RecordCount - 1) r.Bottom -= lastReserve;
    return AddBandImage(band, r, d, alignH, maLeftTop, ignoreWidth, false);
  };
  for (;;) {
    d.IndexOnPage = static_cast<int>(placed.size());
    d.RecordIndex = first + static_cast<int>(placed.size());
    if (d.RecordIndex >= d.RecordCount) break;
    d.LastOnPage = d.RecordIndex >= d.RecordCount - 1;
    TMPrintBandImage* image = place(y);
    if (!image) {
      full = true;
      break;
    }
    placed.push_back(image);
    y = image->Placement().Bottom;
  }
  // The record that now ends the page is placed again, knowing it is the
  // last one here; when it no longer fits it goes to the next page and the
  // one before it is tried.
  while (full && !placed.empty()) {
    TMPrintBandImage* last = placed.back();
    placed.pop_back();
    d = last->Description();
    const int top = last->Placement().Top;
    delete last;
    d.LastOnPage = true;
    if (TMPrintBandImage* image = place(top)) {
      placed.push_back(image);
      break;
    }
  }
  if (placed.empty()) {
    area = TRect(area.Left, area.Top, area.Left, area.Top);
  } else {
    TRect box = placed.front()->Placement();
    for (const TMPrintBandImage* image : placed) {
      const TRect& p = image->Placement();
      box.Left = std::min(box.Left, p.Left);
      box.Top = std::min(box.Top, p.Top);
      box.Right = std::max(box.Right, p.Right);
      box.Bottom = std::max(box.Bottom, p.Bottom);
    }
    area = box;
  }
  if (images)
    for (TMPrintBandImage* image : placed) images->Add(image);
  return static_cast<int>(placed.size());
}

int TMPrintPage::GetMaxBodyBottom() const {
  int v = std::max(MaxBodyBottom, 0);
  for (const TMPrintPage* sub : subpages_) v = std::max(v, sub->GetMaxBodyBottom());
  return v;
}

int TMPrintPage::GetMinFooterTop() const {
  int v = std::max(MinFooterTop, 0);
  for (const TMPrintPage* sub : subpages_) v = std::min(v, sub->GetMinFooterTop());
  return v;
}

void TMPrintPage::Paint(TCanvas* canvas, int left, int top, int pixelsPerInchX, int pixelsPerInchY,
                        TMPrintContext context, TRect* clip) {
  const TRect c = clip ? *clip : canvas->ClipRect();
  const std::int64_t px = std::max(pixelsPerInchX, 1);
  const std::int64_t py = std::max(pixelsPerInchY, 1);
  // The clip in tenths of a millimetre, widened to whole tenths.
  const std::int64_t cl = c.Left * std::int64_t{254} / px;
  const std::int64_t ct = c.Top * std::int64_t{254} / py;
  const std::int64_t cr = (c.Right * std::int64_t{254} + px - 1) / px;
  const std::int64_t cb = (c.Bottom * std::int64_t{254} + py - 1) / py;
  // By index: a handler may change the page while it is painted.
  for (size_t i = 0; i < images_.size(); ++i) {
    TMPrintBandImage* image = images_[i];
    const TRect& placement = image->Placement();
    if (placement.Width() <= 0 || placement.Height() <= 0) continue;
    const TRect p = Moved(placement, left, top);
    if (p.Left < cr && p.Top < cb && p.Right >= cl && p.Bottom >= ct)
      image->Paint(canvas, p.Left, p.Top, static_cast<int>(px), static_cast<int>(py), context, clip);
  }
}

void TMPrintPage::TextPaint(TMPrintCharMap* normalMap, TMPrintCharMap* condensedMap, int normalLeft,
                            int condensedLeft, int top, int gapTop, int gapBottom) {
  for (size_t i = 0; i < images_.size(); ++i) {
    TMPrintBandImage* image = images_[i];
    TRect p = image->Placement();
    if (p.Width() <= 0 || p.Height() <= 0) continue;
    if (gapTop >= 0 && gapBottom > gapTop && p.Top >= gapBottom) p = Moved(p, 0, -(gapBottom - gapTop));
    TMPrintCharMap* map = image->TextCondensed() ? condensedMap : normalMap;
    const int left = image->TextCondensed() ? condensedLeft : normalLeft;
    if (!map) continue;
    if (p.Left < left + map->Width() && p.Top < top + map->Height() && p.Right >= left && p.Bottom >= top)
      image->TextPaint(map, p.Left - left, p.Top - top);
  }
}

// --- band image -------------------------------------------------------------------

TMPrintBandImage::TMPrintBandImage(TMPrintPage* page, TMPrintBand* band, const TRect& placement,
                                   const TMPrintRecordDescription& description)
    : page_(page), band_(band), placement_(placement), description_(description) {
  // The snapshot is taken before the image joins its page, so a failing
  // snapshot leaves no half-made image behind.
  const bool text = page->Document()->TextMode();
  textCondensed_ = band->TextCondensed();
  TMPrintColumns* columns = band->Columns();
  columnSizes_.reserve(static_cast<size_t>(columns->Count()));
  for (int i = 0; i < columns->Count(); ++i) {
    const TMPrintColumn* c = columns->GetColumns(i);
    columnSizes_.push_back(EncodeSize(c->Active(), text ? c->TextWidth() : c->Width()));
  }
  TMPrintRows* rows = band->Rows();
  rowSizes_.reserve(static_cast<size_t>(rows->Count()));
  for (int i = 0; i < rows->Count(); ++i) {
    const TMPrintRow* r = rows->GetRows(i);
    rowSizes_.push_back(EncodeSize(r->Active(), text ? r->TextHeight() : r->Height()));
  }
  TMPrintFields* fields = band->Fields();
  fieldImages_.resize(static_cast<size_t>(fields->Count()));
  fieldIds_.reserve(fieldImages_.size());
  for (int i = 0; i < fields->Count(); ++i) {
    TMPrintField* f = fields->GetFields(i);
    fieldIds_.push_back(f->ID());
    fieldImages_[static_cast<size_t>(i)].Initialize(this, f);
  }
  page->images_.push_back(this);
}

TMPrintBandImage::~TMPrintBandImage() {
  if (page_) Forget(page_->images_, this);
}

int TMPrintBandImage::GetBandImageIndex() const {
  const auto& images = page_->images_;
  auto it = std::find(images.begin(), images.end(), this);
  if (it == images.end()) RaisePrintError(933, AnsiString());
  return static_cast<int>(it - images.begin());
}

void TMPrintBandImage::StoreBandDetails() {
  CheckSnapshot();
  for (TMPrintFieldImage& fi : fieldImages_)
    if (fi.Visible && fi.Field->StoreDetails()) fi.StoreFieldDetails();
}

void TMPrintBandImage::CheckSnapshot() const {
  // The snapshot addresses columns, rows and fields by position and keeps
  // the fields themselves: a band that has changed since would have its
  // items mixed up, or freed ones touched.
  bool same = band_->Columns()->Count() == ColumnCount() && band_->Rows()->Count() == RowCount() &&
              band_->Fields()->Count() == FieldImageCount();
  for (int i = 0; same && i < FieldImageCount(); ++i) {
    const TMPrintField* f = band_->Fields()->GetFields(i);
    same = f == fieldImages_[static_cast<size_t>(i)].Field && f->ID() == fieldIds_[static_cast<size_t>(i)];
  }
  if (!same) RaisePrintError(932, band_->Name());
}

void TMPrintBandImage::RestoreBandDetails() {
  CheckSnapshot();
  const bool text = GetPrintDoc()->TextMode();
  band_->SetTextCondensed(textCondensed_);
  TMPrintColumns* columns = band_->Columns();
  for (int i = 0; i < ColumnCount(); ++i) {
    TMPrintColumn* c = columns->GetColumns(i);
    const int v = columnSizes_[static_cast<size_t>(i)];
    c->SetActive(v >= 0);
    if (text) c->SetTextWidth(DecodeSize(v));
    else c->SetWidth(DecodeSize(v));
  }
  TMPrintRows* rows = band_->Rows();
  for (int i = 0; i < RowCount(); ++i) {
    TMPrintRow* r = rows->GetRows(i);
    const int v = rowSizes_[static_cast<size_t>(i)];
    r->SetActive(v >= 0);
    if (text) r->SetTextHeight(DecodeSize(v));
    else r->SetHeight(DecodeSize(v));
  }
  for (TMPrintFieldImage& fi : fieldImages_)
    if (fi.Visible && fi.Field->StoreDetails()) fi.RestoreFieldDetails();
  if (band_->OnRestore) band_->OnRestore(band_, GetPrintDoc(), description_);
}

void TMPrintBandImage::Paint(TCanvas* canvas, int left, int top, int pixelsPerInchX, int pixelsPerInchY,
                             TMPrintContext context, TRect* clip) {
  PaintGuard guard(band_);
  RestoreBandDetails();
  const bool driver = context == pctxDriver || context == pctxDriverNoRaster;
  for (const TMPrintFieldImage& fi : fieldImages_) {
    if (!fi.Visible) continue;
    if (driver && fi.Field->FinallyHidden()) continue;
    fi.Field->Paint(canvas, Moved(fi.Position, left, top), pixelsPerInchX, pixelsPerInchY, context, clip);
  }
}

void TMPrintBandImage::TextPaint(TMPrintCharMap* map, int left, int top) {
  PaintGuard guard(band_);
  RestoreBandDetails();
  for (const TMPrintFieldImage& fi : fieldImages_)
    if (fi.Visible) fi.Field->TextPaint(map, Moved(fi.Position, left, top));
}

// --- field image --------------------------------------------------------------------

void TMPrintFieldImage::Initialize(TMPrintBandImage* image, TMPrintField* field) {
  Field = field;
  TextMode = image->GetPrintDoc()->TextMode();
  if (field->Hidden()) {
    Visible = false;
    return;
  }
  Visible = TextMode ? field->GetTextPosition(Position) : field->GetPosition(Position);
  const TRect& placement = image->Placement();
  if (Visible)
    Visible = Position.Right > 0 && Position.Bottom > 0 && Position.Left < placement.Width() &&
              Position.Top < placement.Height();
  if (Visible && field->StoreDetails()) StoreFieldDetails();
}

void TMPrintFieldImage::StoreFieldDetails() {
  LinesText = Field->Lines()->Text();
  AlignmentH = Field->AlignmentH();
  AlignmentV = Field->AlignmentV();
  for (int i = 0; i < 4; ++i) Frames[i] = TextMode ? Field->GetTextFrame(i) : Field->GetFrame(i);
  if (!TextMode) {
    FrameColor = Field->FrameColor();
    Background = Field->Background();
    BackgroundColor = Field->BackgroundColor();
  }
}

void TMPrintFieldImage::RestoreFieldDetails() {
  Field->Lines()->SetText(LinesText);
  Field->SetAlignmentH(AlignmentH);
  Field->SetAlignmentV(AlignmentV);
  for (int i = 0; i < 4; ++i) {
    if (TextMode) Field->SetTextFrame(i, Frames[i]);
    else Field->SetFrame(i, Frames[i]);
  }
  if (!TextMode) {
    Field->SetFrameColor(FrameColor);
    Field->SetBackground(Background);
    Field->SetBackgroundColor(BackgroundColor);
  }
}
