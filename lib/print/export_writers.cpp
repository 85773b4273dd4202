// Pages of the printer's documents as files: one page or subpage as an
// enhanced metafile (graphic pages painted, text pages drawn from their
// character maps), and ranges of text pages as a plain text file or as a
// printer file of escape sequences.
//
// Text and printer files are written to a new file beside the target and
// renamed over it when done, so a failure part way keeps the old file
// whole; a run the host stops in OnProgress still gives the pages written.
#include <algorithm>
#include <memory>

#include "lib/errors/general_errors.h"
#include "lib/errors/print_errors.h"
#include "lib/foundation/m_file.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "platform/gui/canvas.h"
#include "platform/gui/emf_canvas.h"
#include "platform/rtl/conversions.h"
#include "platform/system/file_system.h"

namespace {

// The page or subpage an export names; none when out of range.
TMPrintPage* PageOf(TMPrintDocument* doc, int page, int subpage) {
  if (page < 0 || page >= doc->GetPageCount() || subpage < -1) return nullptr;
  TMPrintPage* p = doc->GetPages(page);
  if (subpage == -1) return p;
  return subpage < p->GetSubpageCount() ? p->GetSubpages(subpage) : nullptr;
}

// A metafile canvas that raises 981 when its file cannot be made.
std::unique_ptr<TMetafileCanvas> CreateMetafile(const AnsiString& fileName, const TRect& frame,
                                                const AnsiString& description) {
  auto canvas = std::make_unique<TMetafileCanvas>(fileName, frame, description);
  if (!canvas->Ok()) EMException::Raise<EMPrintError>(981, fileName);
  return canvas;
}

void CloseMetafile(TMetafileCanvas& canvas, const AnsiString& fileName) {
  if (!canvas.Close()) EMException::Raise<EMPrintError>(981, fileName);
}

}  // namespace

AnsiString TMPrinter::PageDescription(TMPrintDocument* doc, int page, int subpage) const {
  AnsiString title = Trim(PreviewTitle);
  if (title.empty()) title = Trim(JobTitle);
  AnsiString text = title + (EMException::IsEnglish() ? " page " : " strona ") + std::to_string(page + 1);
  if (subpage >= 0) {
    text += static_cast<char>('B' + subpage);  // the page itself is "A"
  } else if (page >= 0 && page < doc->GetPageCount() && doc->GetPages(page)->GetSubpageCount() > 0) {
    text += "A";
  }
  return text + " / " + std::to_string(doc->GetPageCount());
}

void TMPrinter::ExportGraphicToEMF(const AnsiString& fileName, int page, int subpage) {
  TMPrintPage* p = PageOf(graphicDoc_, page, subpage);
  if (!p) return;
  const int width = graphicDoc_->PageWidth(), height = graphicDoc_->PageHeight();
  auto canvas = CreateMetafile(fileName, TRect(0, 0, width * 10, height * 10), PageDescription(graphicDoc_, page, subpage));
  const int dpiX = std::max(1, GetDeviceCaps(canvas.get(), LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(canvas.get(), LOGPIXELSY));
  HRGN clip = CreateRectRgn(0, 0, width * dpiX / 254, height * dpiY / 254);
  SelectClipRgn(canvas.get(), clip);
  DeleteObject(clip);
  p->Paint(canvas.get(), 0, 0, dpiX, dpiY, pctxEMF, nullptr);
  CloseMetafile(*canvas, fileName);
}

void TMPrinter::ExportTextToEMF(const AnsiString& fileName, int page, int subpage) {
  TMPrintPage* p = PageOf(textDoc_, page, subpage);
  if (!p) return;
  const int normalColumns = textDoc_->TextNormalWidth(), condensedColumns = textDoc_->TextCondensedWidth();
  const int lines = textDoc_->TextHeight();
  int normalW = 0, normalH = 0, condensedW = 0, condensedH = 0, width = 0, height = 0;
  {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Release {
      HDC dc;
      ~Release() { DeleteDC(dc); }
    } release{dc};
    dc->SetFont(textFont_.get());
    const int cellW = std::max(1, dc->TextWidth("x") * 9 / 8);
    const int cellH = std::max(1, dc->TextHeight("Wg") * 9 / 8);
    const int pixelsW = cellW * std::min(normalColumns, condensedColumns);
    const int pixelsH = cellH * lines;
    TMPrintCharMap::NegotiateFontSizes(dc, pixelsW, pixelsH, normalColumns, condensedColumns, lines, normalW, normalH,
                                       condensedW, condensedH, factor_);
    width = pixelsW * 254 / std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    height = pixelsH * 254 / std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  }
  auto canvas = CreateMetafile(fileName, TRect(0, 0, width * 10, height * 10), PageDescription(textDoc_, page, subpage));
  const int dpiX = std::max(1, GetDeviceCaps(canvas.get(), LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(canvas.get(), LOGPIXELSY));
  const TRect pageRect(0, 0, width * dpiX / 254, height * dpiY / 254);
  HRGN clip = CreateRectRgnIndirect(&pageRect);
  SelectClipRgn(canvas.get(), clip);
  DeleteObject(clip);
  TRect normalCells, normalPixels, condensedCells, condensedPixels;
  TMPrintCharMap::GetRequiredMapSize(normalCells, normalPixels, pageRect, pageRect, normalColumns, lines);
  TMPrintCharMap::GetRequiredMapSize(condensedCells, condensedPixels, pageRect, pageRect, condensedColumns, lines);
  TMPrintCharMap normal(normalCells.Width(), normalCells.Height());
  TMPrintCharMap condensed(condensedCells.Width(), condensedCells.Height());
  canvas->SetFont(textFont_.get());
  canvas->Font()->SetColor(clBlack);
  p->TextPaint(&normal, &condensed, normalCells.Left, condensedCells.Left, normalCells.Top, -1, -1);
  normal.Draw(canvas.get(), normalPixels, normalW, normalH, pctxEMF);
  condensed.Draw(canvas.get(), condensedPixels, condensedW, condensedH, pctxEMF);
  CloseMetafile(*canvas, fileName);
}

void TMPrinter::ExportTextToFile(const AnsiString& fileName, int from, int to) {
  WriteTextPages(fileName, from, to, false);
}

void TMPrinter::PrintTextToFile(const AnsiString& fileName, int from, int to) {
  WriteTextPages(fileName, from, to, true);
}

void TMPrinter::WriteTextPages(const AnsiString& fileName, int from, int to, bool printMode) {
  if (!ValidatePageRange(from, to, true)) return;
  TMPrintCharMap normal(textNormalWidth_ + 2, textHeight_ + 2);
  TMPrintCharMap condensed(textCondensedWidth_ + 2, textHeight_ + 2);

  // The new content goes to a file of its own beside the target.
  const size_t slash = fileName.find_last_of("/\\");
  const AnsiString folder = slash == AnsiString::npos ? AnsiString(".") : fileName.substr(0, slash + 1);
  AnsiString temp = CreateTempFile(folder, slash == AnsiString::npos ? fileName : fileName.substr(slash + 1));
  if (temp.empty()) temp = fileName + ".part";
  WriteFilePending();  // lines still bound for a file opened before go there
  file_->Close();
  file_->SetReadOnly(false);
  file_->SetRandomAccess(false);
  file_->SetPath(temp);
  const bool oldExportMode = exportMode_;
  try {
    ResetOutputBuffer();
    file_->Open();
    file_->SetEof();
    exportMode_ = !printMode;
    if (printMode) {
      PrintTextCopies(from, to, normal, condensed, true);
      textDoc_->CurrentCopy = -1;
    } else {
      bool abort = false;
      for (int i = from; i <= to; ++i) {
        if (OnProgress) OnProgress(this, abort, i, -1, true);
        if (abort) break;
        if (i > from && !ExportPageBreak.empty()) PrintBuffer(ExportPageBreak + "\r\n", nullptr, false);
        TMPrintPage* page = textDoc_->GetPages(i);
        int gapTop, gapBottom;
        SavePaperGaps(page, gapTop, gapBottom);
        PrintTextPage(page, normal, condensed, gapTop, gapBottom);
        for (int s = 0; s < page->GetSubpageCount(); ++s) {
          if (!ExportPageBreak.empty()) PrintBuffer(ExportPageBreak + "\r\n", nullptr, false);
          PrintTextPage(page->GetSubpages(s), normal, condensed, gapTop, gapBottom);
        }
      }
      PrintSpecialSequence(psbEndDoc, true);
    }
    file_->Close();
    exportMode_ = oldExportMode;
    if (!MoveFileReplacing(temp, fileName)) {
      DeleteFile(temp);
      EMWin32LastError::Generate("MoveFileEx");
    }
  } catch (...) {
    textDoc_->CurrentCopy = -1;
    ResetOutputBuffer();
    file_->Close();
    exportMode_ = oldExportMode;
    DeleteFile(temp);
    throw;
  }
}
