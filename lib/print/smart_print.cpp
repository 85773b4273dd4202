// Printing a document of the printer: the one print command (SmartPrint)
// and its three routes: the graphic document through the printer driver,
// the text document drawn through the driver as character cells, and the
// text document as dot-matrix bytes to a port, straight or through a
// printer file.
#include <algorithm>
#include <memory>

#include "lib/errors/print_errors.h"
#include "lib/errors/general_errors.h"
#include "lib/foundation/tx_tools.h"
#include "lib/print/m_printer.h"
#include "lib/print/mp_tx_canv.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "lib/print/print_preview.h"
#include "platform/comm/comm.h"
#include "platform/print/printer.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"
#include "platform/system/file_system.h"
#include "platform/system/files.h"

namespace {

// Runs `end` on every way out of a scope.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

// The preview shows only its background while a job runs.
class PrintingGuard {
 public:
  explicit PrintingGuard(TMPrintPreview* preview) : preview_(preview) {
    if (preview_) preview_->BeginPrinting();
  }
  ~PrintingGuard() {
    if (preview_) preview_->EndPrinting();
  }
  PrintingGuard(const PrintingGuard&) = delete;
  PrintingGuard& operator=(const PrintingGuard&) = delete;

 private:
  TMPrintPreview* preview_;
};

// The folder part of a path (up to its last separator), or empty.
AnsiString FolderOf(const AnsiString& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

// Creates a new, empty file named `name` in the folder, or a variant of it
// when the name is taken ("vx5print1.prn", ...). An existing file or a
// symbolic link under the name is never opened: the file is made anew.
AnsiString CreateNewFileIn(const AnsiString& folder, const AnsiString& name) {
  const size_t dot = name.rfind('.');
  const AnsiString stem = dot == AnsiString::npos ? name : name.substr(0, dot);
  const AnsiString ext = dot == AnsiString::npos ? AnsiString() : name.substr(dot);
  for (int n = 0; n < 1000; ++n) {
    const AnsiString path = folder + (n == 0 ? name : stem + std::to_string(n) + ext);
    HANDLE h = CreateFile(path, GENERIC_WRITE, 0, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return path;
    }
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return AnsiString();
  }
  return AnsiString();
}

// The printer the driver routes print on: the process's current printer.
std::unique_ptr<TPrintDocument> OpenCurrentPrinter() {
  TPrinter* printer = Printer();
  if (!printer) EMException::Raise<EMPrintError>(952, AnsiString());
  const std::vector<AnsiString> names = printer->Printers();
  const int index = printer->PrinterIndex();
  if (names.empty() || index < 0 || index >= static_cast<int>(names.size()))
    EMException::Raise<EMPrintError>(952, AnsiString());
  std::unique_ptr<TPrintDocument> dc = printer->Open(names[static_cast<size_t>(index)], TPrinterPaper());
  if (!dc) EMException::Raise<EMPrintError>(952, AnsiString());
  return dc;
}

}  // namespace

AnsiString TMPrinter::DriverJobTitle(int copy) const {
  AnsiString title = Trim(TxTools(JobTitle).NoPl());
  if (copies_ > 1) title += "_" + std::to_string(copy + 1) + "_of_" + std::to_string(copies_);
  return title;
}

void TMPrinter::SmartPrint(TMPrintPreview* preview) {
  // Port output needs no printer driver: only the driver routes ask for one.
  if (PrintOutput != mpoPort && !IsAvaiablePrinter(true)) return;
  TMPrintDocument* doc;
  if (PrintOutput == mpoPort) {
    if (PrintOptions == mpoGraphic) EMException::Raise<EMPrintError>(971, AnsiString());
    doc = textDoc_;
  } else if (PrintOptions == mpoGraphic) {
    doc = graphicDoc_;
  } else if (PrintOptions == mpoText) {
    doc = textDoc_;
  } else {
    doc = DriverPrefersText ? textDoc_ : graphicDoc_;
  }
  const bool textMode = doc == textDoc_;
  if (doc->GetPageCount() == 0) {
    PrintingGuard guard(preview);
    if (textMode) {
      RebuildTextDoc();
    } else {
      RebuildGraphicDoc();
    }
  }
  int from = 0, to = -1, copies = copies_;
  if (!PageRangeQueryUser(from, to, textMode, false, copies)) throw EAbort("Operation aborted");
  SetCopies(copies);
  PrintingGuard guard(preview);
  if (PrintOutput == mpoPort) {
    if (IndirectTextPrint) {
      PrintTextIndirect(from, to);
    } else {
      PrintTextToPort(from, to);
    }
  } else if (textMode) {
    PrintTextToDriver(from, to);
  } else {
    PrintGraphicToDriver(from, to);
  }
}

void TMPrinter::PrintTextIndirect(int from, int to) {
  AnsiString folder = Trim(GetTempPath());
  if (folder.empty()) folder = "/tmp/";
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  const AnsiString name = CreateNewFileIn(folder, IndirectFileName);
  if (name.empty()) EMException::Raise<EMPrintError>(981, folder + IndirectFileName);
  Finally removeFile([&name] { DeleteFile(name); });
  PrintTextToFile(name, from, to);
  Sleep(250);
  // The copy onto the port: a port that cannot take the file is reported
  // with its cause.
  try {
    HANDLE file = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) EMWin32LastError::Generate("CreateFile");
    Finally closeFile([file] { CloseHandle(file); });
    HANDLE port = OpenPort(PortName);
    if (port == INVALID_HANDLE_VALUE) EMWin32LastError::Generate("CreateFile");
    Finally closePort([port] { CloseHandle(port); });
    COMMTIMEOUTS t;
    if (GetCommTimeouts(port, &t)) {
      t.WriteTotalTimeoutMultiplier = PortWriteTimeoutPerByte;
      t.WriteTotalTimeoutConstant = PortWriteTimeoutConstant;
      SetCommTimeouts(port, &t);
    }
    char block[4096];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, block, sizeof block, &got)) EMWin32LastError::Generate("ReadFile");
      if (got == 0) break;
      DWORD written = 0;
      if (!WritePort(port, block, got, &written)) EMWin32LastError::Generate("WriteFile");
      if (written < got) EMException::Raise<EMPrintError>(954, AnsiString());
    }
  } catch (const Exception& e) {
    EMException::Raise<EMPrintError>(982, PortName, &e);
  }
  Sleep(250);
}

void TMPrinter::PrintTextToPort(int from, int to) {
  if (!ValidatePageRange(from, to, true)) return;
  TMPrintCharMap normal(textNormalWidth_ + 2, textHeight_ + 2);
  TMPrintCharMap condensed(textCondensedWidth_ + 2, textHeight_ + 2);
  outputCount_ = 0;
  HANDLE port = OpenPort(PortName);
  if (port == INVALID_HANDLE_VALUE || port == nullptr) EMWin32LastError::Generate("CreateFile");
  COMMTIMEOUTS t;
  if (GetCommTimeouts(port, &t)) {
    t.WriteTotalTimeoutMultiplier = PortWriteTimeoutPerByte;
    t.WriteTotalTimeoutConstant = PortWriteTimeoutConstant;
    SetCommTimeouts(port, &t);
  }
  portHandle_ = port;
  Finally cleanUp([this, port] {
    textDoc_->CurrentCopy = -1;
    portHandle_ = nullptr;
    outputCount_ = 0;
    CloseHandle(port);
  });
  PrintTextCopies(from, to, normal, condensed, false);
}

void TMPrinter::PrintTextToDriver(int from, int to) {
  if (!ValidatePageRange(from, to, true)) return;
  std::unique_ptr<TPrintDocument> dc = OpenCurrentPrinter();
  const int W = dc->PageWidth(), H = dc->PageHeight();
  const auto part = [](int size, int percent) { return static_cast<int>(static_cast<long long>(size) * percent / 100); };
  const TRect rect(part(W, deadMargins_[0]), part(H, deadMargins_[1]), W - part(W, deadMargins_[2]),
                   H - part(H, deadMargins_[3]));
  if (rect.Width() < 1 || rect.Height() < 1) return;
  TRect normalCells, normalPixels, condensedCells, condensedPixels;
  const bool n = TMPrintCharMap::GetRequiredMapSize(normalCells, normalPixels, rect, rect, textDoc_->TextNormalWidth(),
                                                    textDoc_->TextHeight());
  const bool c = TMPrintCharMap::GetRequiredMapSize(condensedCells, condensedPixels, rect, rect,
                                                    textDoc_->TextCondensedWidth(), textDoc_->TextHeight());
  if (!n && !c) return;
  TMPrintCharMap normal(normalCells.Width(), normalCells.Height());
  TMPrintCharMap condensed(condensedCells.Width(), condensedCells.Height());
  const TMPrintContext context = AvoidRasterPrinting ? pctxDriverNoRaster : pctxDriver;
  bool abort = false;
  for (int copy = 0; copy < copies_ && !abort; ++copy) {
    if (!dc->StartDoc(DriverJobTitle(copy))) EMException::Raise<EMPrintError>(952, AnsiString());
    try {
      TCanvas* canvas = nullptr;
      int normalW = 10, normalH = 10, condensedW = 10, condensedH = 10;
      auto onePage = [&](TMPrintPage* page, bool first) {
        if (!first && !dc->EndPage()) EMException::Raise<EMPrintError>(952, AnsiString());
        canvas = dc->StartPage();
        if (!canvas) EMException::Raise<EMPrintError>(952, AnsiString());
        canvas->SetFont(textFont_.get());
        canvas->Font()->SetColor(clBlack);
        TMPrintCharMap::NegotiateFontSizes(canvas, rect.Width(), rect.Height(), textDoc_->TextNormalWidth(),
                                           textDoc_->TextCondensedWidth(), textDoc_->TextHeight(), normalW, normalH,
                                           condensedW, condensedH, factor_);
        page->TextPaint(&normal, &condensed, normalCells.Left, condensedCells.Left, normalCells.Top, -1, -1);
        normal.Draw(canvas, normalPixels, normalW, normalH, context);
        condensed.Draw(canvas, condensedPixels, condensedW, condensedH, context);
        normal.Clear();
        condensed.Clear();
      };
      textDoc_->CurrentCopy = copy;
      for (int p = from; p <= to; ++p) {
        if (OnProgress) OnProgress(this, abort, p, copy, false);
        if (abort) break;
        TMPrintPage* page = textDoc_->GetPages(p);
        onePage(page, p == from);
        for (int s = 0; s < page->GetSubpageCount(); ++s) onePage(page->GetSubpages(s), false);
      }
    } catch (...) {
      textDoc_->CurrentCopy = -1;
      dc->Abort();
      throw;
    }
    textDoc_->CurrentCopy = -1;
    if (!dc->EndDoc() && !abort) EMException::Raise<EMPrintError>(952, AnsiString());
  }
}

void TMPrinter::PrintGraphicToDriver(int from, int to) {
  if (!ValidatePageRange(from, to, false)) return;
  const TMPrintContext context = AvoidRasterPrinting ? pctxDriverNoRaster : pctxDriver;
  bool abort = false;
  for (int copy = 0; copy < copies_ && !abort; ++copy) {
    if (copy > 0) Sleep(200);
    std::unique_ptr<TPrintDocument> dc = OpenCurrentPrinter();
    const int dpiX = std::max(1, dc->DpiX()), dpiY = std::max(1, dc->DpiY());
    const int x = static_cast<int>(static_cast<long long>(dc->PageWidth()) * 254 * deadMargins_[0] / (dpiX * 100LL));
    const int y = static_cast<int>(static_cast<long long>(dc->PageHeight()) * 254 * deadMargins_[1] / (dpiY * 100LL));
    const AnsiString title = DriverJobTitle(copy);
    // A title that names a file in an existing folder sends the job there.
    const AnsiString folder = Trim(FolderOf(title));
    if (!folder.empty() && DirectoryExists(folder)) dc->SetOutputFile(title);
    if (!dc->StartDoc(title)) EMException::Raise<EMPrintError>(952, AnsiString());
    try {
      auto onePage = [&](TMPrintPage* page, bool first) {
        if (!first && !dc->EndPage()) EMException::Raise<EMPrintError>(952, AnsiString());
        TCanvas* canvas = dc->StartPage();
        if (!canvas) EMException::Raise<EMPrintError>(952, AnsiString());
        page->Paint(canvas, x, y, dpiX, dpiY, context, nullptr);
      };
      graphicDoc_->CurrentCopy = copy;
      for (int p = from; p <= to; ++p) {
        if (OnProgress) OnProgress(this, abort, p, copy, false);
        if (abort) break;
        TMPrintPage* page = graphicDoc_->GetPages(p);
        onePage(page, p == from);
        for (int s = 0; s < page->GetSubpageCount(); ++s) onePage(page->GetSubpages(s), false);
      }
    } catch (...) {
      graphicDoc_->CurrentCopy = -1;
      dc->Abort();
      throw;
    }
    graphicDoc_->CurrentCopy = -1;
    if (!dc->EndDoc() && !abort) EMException::Raise<EMPrintError>(952, AnsiString());
  }
}
