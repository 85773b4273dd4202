// The printer's two documents: made with the printer, fitted to the printer
// page and the text geometry, emptied and rebuilt on demand, and the page
// ranges asked of the user.
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"

void TMPrinter::CreateDocuments() {
  graphicDoc_ = new TMPrintDocument(false);
  textDoc_ = new TMPrintDocument(true);
}

void TMPrinter::DestroyDocuments() {
  delete textDoc_;
  textDoc_ = nullptr;
  delete graphicDoc_;
  graphicDoc_ = nullptr;
}

void TMPrinter::AdjustGraphicDoc() {
  int width, height;
  FittedGraphicSize(width, height);
  graphicDoc_->SetPageWidth(width);
  graphicDoc_->SetPageHeight(height);
}

bool TMPrinter::GraphicDocNeedsRebuild() const {
  int width, height;
  FittedGraphicSize(width, height);
  return graphicDoc_->PageWidth() != width || graphicDoc_->PageHeight() != height;
}

void TMPrinter::AdjustTextDoc() {
  textDoc_->SetTextNormalWidth(textNormalWidth_);
  textDoc_->SetTextCondensedWidth(textCondensedWidth_);
  textDoc_->SetTextHeight(textHeight_);
}

bool TMPrinter::TextDocNeedsRebuild() const {
  return textDoc_->TextNormalWidth() != textNormalWidth_ || textDoc_->TextCondensedWidth() != textCondensedWidth_ ||
         textDoc_->TextHeight() != textHeight_;
}

void TMPrinter::ClearGraphicDoc() {
  graphicDoc_->ClearPages();
  AdjustGraphicDoc();
}

void TMPrinter::ClearTextDoc() {
  textDoc_->ClearPages();
  AdjustTextDoc();
}

void TMPrinter::RebuildGraphicDoc() {
  ClearGraphicDoc();
  if (OnBuildDoc) OnBuildDoc(this, graphicDoc_);
}

void TMPrinter::RebuildTextDoc() {
  ClearTextDoc();
  if (OnBuildDoc) OnBuildDoc(this, textDoc_);
}

bool TMPrinter::PageRangeQueryUser(int& from, int& to, bool textMode, bool isExport, int& copies) {
  TMPrintDocument* doc = textMode ? textDoc_ : graphicDoc_;
  const int count = doc->GetPageCount();
  from = 0;
  to = count - 1;
  bool accepted = true;
  if (count >= minPageCountToQuery_) {
    if (OnPageRange) {
      OnPageRange(this, accepted, from, to, count, isExport, copies);
    } else if (StockPageRange) {
      accepted = StockPageRange(this, from, to, count, isExport, copies);
    }
  }
  return accepted && ValidatePageRange(from, to, textMode);
}

bool TMPrinter::ValidatePageRange(int& from, int& to, bool textMode) const {
  const int count = (textMode ? textDoc_ : graphicDoc_)->GetPageCount();
  if (from < 0) from = 0;
  if (to > count - 1 || to < 0) to = count - 1;
  return from <= to;
}
