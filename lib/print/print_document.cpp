#include "lib/print/print_document.h"

#include <algorithm>

#include "lib/print/m_prn_band.h"
#include "lib/print/print_page.h"
#include "platform/rtl/conversions.h"

TMPrintDocument::TMPrintDocument(bool textMode) : textMode_(textMode) {}

TMPrintDocument::~TMPrintDocument() { ClearPages(); }

void TMPrintDocument::SetTextNormalWidth(int value) { textNormalWidth_ = std::max(value, 1); }
void TMPrintDocument::SetTextCondensedWidth(int value) { textCondensedWidth_ = std::max(value, 1); }
void TMPrintDocument::SetTextHeight(int value) { textHeight_ = std::max(value, 1); }
void TMPrintDocument::SetPageWidth(int value) { pageWidth_ = std::max(value, 1); }
void TMPrintDocument::SetPageHeight(int value) { pageHeight_ = std::max(value, 1); }

TMPrintPage* TMPrintDocument::GetPages(int index) const {
  if (index < 0 || index >= GetPageCount()) RaisePrintError(938, IntToStr(index));
  return pages_[static_cast<size_t>(index)];
}

void TMPrintDocument::ClearPages() {
  // Each page leaves the list as it goes.
  while (!pages_.empty()) delete pages_.back();
}

int TMPrintDocument::LineWidth(const TMPrintBand* band) const {
  if (!textMode_) return pageWidth_;
  return band && band->TextCondensed() ? textCondensedWidth_ : textNormalWidth_;
}

int TMPrintDocument::BandWidth(const TMPrintBand* band) const {
  return textMode_ ? band->GetTextTotalWidth() : band->GetTotalWidth();
}

int TMPrintDocument::BandHeight(const TMPrintBand* band) const {
  return textMode_ ? band->GetTextTotalHeight() : band->GetTotalHeight();
}

void TMPrintDocument::PrepareRecord(TMPrintBand* band, const TMPrintRecordDescription& description) {
  TMPrintFields* fields = band->Fields();
  for (int i = 0; i < fields->Count(); ++i) fields->GetFields(i)->SetHidden(false);
  if (band->OnPlacement) band->OnPlacement(band, this, description);
  TMPrintRows* rows = band->Rows();
  for (int i = 0; i < rows->Count(); ++i) rows->GetRows(i)->AutoAdjustToFields(textMode_, true);
}

void TMPrintDocument::SimpleNewPage(TMPrintDocument*, TMPrintPage* page, int kind, const AnsiString& key, int& top,
                                    int& bottom) {
  if (HeaderBand)
    page->AddHeaderBandImage(HeaderBand, top, bottom, HeaderAlignment, kind, key, HeaderFooterIgnoreWidth);
  if (FooterBand)
    page->AddFooterBandImage(FooterBand, top, bottom, FooterAlignment, kind, key, HeaderFooterIgnoreWidth);
}

TMPrintNewPageEvent TMPrintDocument::SimpleNewPageHandler() { return Bind(this, &TMPrintDocument::SimpleNewPage); }

int TMPrintDocument::AddRecordsInOneColumn(int recordCount, TMPrintBand* band, TMAlignment alignment,
                                           TMPrintBand* header, TMAlignment headerAlignment, TMPrintBand* footer,
                                           TMAlignment footerAlignment, int kind, const AnsiString& key, int* top,
                                           int* bottom, bool ignoreWidth, int lastReserve) {
  HeaderBand = header;
  HeaderAlignment = headerAlignment;
  FooterBand = footer;
  FooterAlignment = footerAlignment;
  HeaderFooterIgnoreWidth = ignoreWidth;
  return AddRecordsInOneColumnEx(recordCount, band, alignment, SimpleNewPageHandler(), kind, key, top, bottom,
                                 ignoreWidth, lastReserve);
}

int TMPrintDocument::AddRecordsInOneColumnEx(int recordCount, TMPrintBand* band, TMAlignment alignment,
                                             const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key,
                                             int* top, int* bottom, bool ignoreWidth, int lastReserve) {
  return PlaceRuns(0, recordCount, band, alignment, newPage, kind, key, top, bottom, ignoreWidth, lastReserve);
}

int TMPrintDocument::AddMultipageRecords(int subpageCount, int recordCount, TMPrintBand* band,
                                         TMAlignment alignment, const TMPrintNewPageEvent& newPage, int kind,
                                         const AnsiString& key, int* top, int* bottom, bool ignoreWidth,
                                         int lastReserve) {
  return PlaceRuns(std::max(subpageCount, 0), recordCount, band, alignment, newPage, kind, key, top, bottom,
                   ignoreWidth, lastReserve);
}

TMPrintPage* TMPrintDocument::NewPage(TMPrintPage* parent, const TMPrintNewPageEvent& newPage, int kind,
                                      const AnsiString& key, int& t, int& b) {
  auto* page = new TMPrintPage(this, parent);
  t = 0;
  b = PageLength();
  if (OnNewPage) OnNewPage(this, page, kind, key, t, b);
  if (newPage) newPage(this, page, kind, key, t, b);
  return page;
}

int TMPrintDocument::PlaceRuns(int subpageCount, int recordCount, TMPrintBand* band, TMAlignment alignment,
                               const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key, int* top,
                               int* bottom, bool ignoreWidth, int lastReserve) {
  if (recordCount <= 0 || !band) return 0;
  TMPrintRecordDescription d;
  d.Kind = kind;
  d.Key = key;
  const int h = PageLength();
  int t = 0, b = h;
  if (top && *top > 0) t = std::min(*top, b);
  if (bottom && *bottom < b) b = std::max(*bottom, t);
  auto writeBack = [&] {
    if (top) *top = t;
    if (bottom) *bottom = b;
  };
  // The same records on the subpages of a main page, each subpage column
  // in a copy of the main page's area.
  auto fillSubpages = [&](TMPrintPage* page, const TRect& s, int firstRecord) {
    for (int i = 0; i < subpageCount; ++i) {
      TMPrintPage* sub;
      if (i < page->GetSubpageCount()) {
        sub = page->GetSubpages(i);
      } else {
        int st, sb;
        sub = NewPage(page, newPage, kind, key, st, sb);
      }
      d.PageIndex = sub->GetPageIndex();
      d.SubpageIndex = sub->GetSubpageIndex();
      d.RecordIndex = firstRecord;
      d.RecordCount = recordCount;
      TRect area = s;
      sub->AddColumnOfBandImages(band, area, d, alignment, nullptr, ignoreWidth, lastReserve);
    }
  };

  int placed = 0;
  if (b > t && !pages_.empty()) {
    TMPrintPage* page = pages_.back();
    TRect area(0, t, LineWidth(band), b);
    const TRect s = area;
    d.PageIndex = page->GetPageIndex();
    d.SubpageIndex = page->GetSubpageIndex();
    d.RecordIndex = 0;
    d.RecordCount = recordCount;
    placed = page->AddColumnOfBandImages(band, area, d, alignment, nullptr, ignoreWidth, lastReserve);
    t = area.Bottom;
    writeBack();
    // Only a page that took records of the run gets them on its subpages.
    if (placed > 0) fillSubpages(page, s, 0);
  }
  while (placed < recordCount) {
    TMPrintPage* page = NewPage(nullptr, newPage, kind, key, t, b);
    d.PageIndex = page->GetPageIndex();
    d.SubpageIndex = page->GetSubpageIndex();
    d.RecordIndex = placed;
    d.RecordCount = recordCount;
    TRect area(0, t, LineWidth(band), b);
    const TRect s = area;
    const int n = page->AddColumnOfBandImages(band, area, d, alignment, nullptr, ignoreWidth, lastReserve);
    if (n < 1) RaisePrintError(943, band->Name());
    t = area.Bottom;
    writeBack();
    fillSubpages(page, s, placed);
    placed += n;
  }
  return placed;
}

int TMPrintDocument::CountAndModifyRecords(TMPrintBand* band) {
  int count = 0;
  auto visit = [&](TMPrintPage* page) {
    for (int i = 0; i < page->GetBandImageCount(); ++i) {
      TMPrintBandImage* image = page->GetBandImages(i);
      if (image->Band() != band) continue;
      ++count;
      if (!band->OnModification) continue;
      const TMPrintRecordDescription d = image->Description();
      image->RestoreBandDetails();
      band->OnModification(band, this, d);
      image->StoreBandDetails();
    }
  };
  for (int p = 0; p < GetPageCount(); ++p) {
    TMPrintPage* page = pages_[static_cast<size_t>(p)];
    visit(page);
    for (int s = 0; s < page->GetSubpageCount(); ++s) visit(page->GetSubpages(s));
  }
  return count;
}

int TMPrintDocument::ComputeRecordsHeight(TMPrintBand* band, int recordCount, int kind, const AnsiString& key) {
  if (!band) return 0;
  TMPrintRecordDescription d;
  d.Kind = kind;
  d.Key = key;
  d.PageIndex = 0;
  d.SubpageIndex = -1;
  int total = 0;
  for (int i = 0; i < recordCount; ++i) {
    d.RecordIndex = i;
    d.RecordCount = recordCount;
    d.IndexOnPage = i;
    d.LastOnPage = i >= recordCount - 1;
    PrepareRecord(band, d);
    total += BandHeight(band);
  }
  return total;
}
