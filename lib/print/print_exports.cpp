// The printer's export types: the list the user picks from, the stock
// exports (one metafile per page, plain text, printer file) and the two PDF
// exports, whose writing and mailing are the host's events.
#include <algorithm>
#include <cstring>
#include <memory>

#include "lib/errors/em_exception.h"
#include "lib/errors/print_errors.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/tx_tools.h"
#include "lib/print/fm_print_export_type.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "lib/print/print_preview.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/text.h"
#include "platform/system/file_system.h"

namespace {

bool English() { return EMException::IsEnglish(); }
AnsiString Pl(const char* utf8) { return Utf8ToAnsi(utf8); }

AnsiString EmfName() { return "EMF"; }
AnsiString PlainTextName() { return English() ? AnsiString("Plain text") : Pl("Tekst do przeglądania"); }
AnsiString DotPrinterName() { return English() ? AnsiString("Dot printer format") : Pl("Plik dla drukarki igłowej"); }
AnsiString PdfName() { return "PDF"; }
AnsiString MailPdfName() { return English() ? AnsiString("PDF in e-mail") : AnsiString("PDF na e-mail"); }

bool SameHandler(const TNotifyEvent& a, const TNotifyEvent& b) {
  return a.Data == b.Data && a.MethodName == b.MethodName && (a.Data || !a.MethodName.empty());
}

TNotifyEvent Stock(TMPrinter* printer, void (TMPrinter::*method)(TObject*), const char* name) {
  TNotifyEvent e = Bind(printer, method);
  e.MethodName = name;
  return e;
}

// Ends a preview's freeze on every way out.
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

}  // namespace

TNotifyEvent TMPrinter::DefaultExportToEMFHandler() {
  return Stock(this, &TMPrinter::DefaultExportToEMF, "DefaultExportToEMF");
}
TNotifyEvent TMPrinter::DefaultExportTextToFileHandler() {
  return Stock(this, &TMPrinter::DefaultExportTextToFile, "DefaultExportTextToFile");
}
TNotifyEvent TMPrinter::DefaultPrintTextToFileHandler() {
  return Stock(this, &TMPrinter::DefaultPrintTextToFile, "DefaultPrintTextToFile");
}
TNotifyEvent TMPrinter::DefaultExportToPDFHandler() {
  return Stock(this, &TMPrinter::DefaultExportToPDF, "DefaultExportToPDF");
}
TNotifyEvent TMPrinter::DefaultExportToMailPDFHandler() {
  return Stock(this, &TMPrinter::DefaultExportToMailPDF, "DefaultExportToMailPDF");
}

void TMPrinter::RegisterStockExportTypes() {
  RegisterExportType(DefaultExportToEMFHandler(), EmfName(), mpoBoth);
  RegisterExportType(DefaultExportTextToFileHandler(), PlainTextName(), mpoText);
  RegisterExportType(DefaultPrintTextToFileHandler(), DotPrinterName(), mpoText);
}

void TMPrinter::RegisterExportType(const TNotifyEvent& handler, const AnsiString& name, TMPrintOptions options) {
  for (auto& e : exports_) {
    if (SameHandler(e->Handler, handler)) {
      e->Name = name;
      return;
    }
  }
  auto e = std::make_unique<TMPrinterExport>();
  e->Handler = handler;
  e->Name = name;
  e->Options = options;
  exports_.push_back(std::move(e));
}

void TMPrinter::UnregisterExportType(const TNotifyEvent& handler) {
  for (auto it = exports_.begin(); it != exports_.end(); ++it) {
    if (SameHandler((*it)->Handler, handler)) {
      exports_.erase(it);
      return;
    }
  }
}

void TMPrinter::ClearExportTypes() {
  while (!exports_.empty()) exports_.pop_back();
}

bool TMPrinter::ExportFits(const TMPrinterExport& e) const {
  return !(e.Options == mpoGraphic && PrintOptions == mpoText) && !(e.Options == mpoText && PrintOptions == mpoGraphic);
}

TMPrinterExport* TMPrinter::FittingExport(int index) const {
  if (index < 0) return nullptr;
  for (const auto& e : exports_) {
    if (!ExportFits(*e)) continue;
    if (index-- == 0) return e.get();
  }
  return nullptr;
}

AnsiString TMPrinter::GetExportType(int index) const {
  const TMPrinterExport* e = FittingExport(index);
  return e ? e->Name : AnsiString();
}

void TMPrinter::RunExportType(int index) {
  TMPrinterExport* e = FittingExport(index);
  if (!e || !e->Handler) return;
  const TNotifyEvent handler = e->Handler;  // the list may change while it runs
  if (e->Options == mpoGraphic && graphicDoc_->GetPageCount() == 0) RebuildGraphicDoc();
  if (e->Options == mpoText && textDoc_->GetPageCount() == 0) RebuildTextDoc();
  handler(this);
}

void TMPrinter::SetOnPDFPrint(const TMPrinterPDFPrintEvent& handler) {
  const bool had = static_cast<bool>(onPDFPrint_);
  if (!had && handler) {
    RegisterExportType(DefaultExportToPDFHandler(), PdfName(), mpoBoth);
    if (onSendPdfInEmail_) RegisterExportType(DefaultExportToMailPDFHandler(), MailPdfName(), mpoBoth);
  } else if (had && !handler) {
    UnregisterExportType(DefaultExportToPDFHandler());
    if (onSendPdfInEmail_) UnregisterExportType(DefaultExportToMailPDFHandler());
  }
  onPDFPrint_ = handler;
}

void TMPrinter::SetOnSendPdfInEmail(const TMPrinterSendPdfEvent& handler) {
  const bool had = static_cast<bool>(onSendPdfInEmail_);
  if (!had && handler && onPDFPrint_) {
    RegisterExportType(DefaultExportToMailPDFHandler(), MailPdfName(), mpoBoth);
  } else if (!(had && handler)) {
    UnregisterExportType(DefaultExportToMailPDFHandler());
  }
  onSendPdfInEmail_ = handler;
}

void TMPrinter::Export(TMPrintPreview* preview) {
  if (OnGetExportTypes) {
    bool emf = false, pdf = false, mail = false, text = false;
    OnGetExportTypes(emf, pdf, mail, text);
    if (emf) {
      RegisterExportType(DefaultExportToEMFHandler(), EmfName(), mpoBoth);
      RegisterExportType(DefaultPrintTextToFileHandler(), DotPrinterName(), mpoText);
    } else {
      UnregisterExportType(DefaultExportToEMFHandler());
      UnregisterExportType(DefaultPrintTextToFileHandler());
    }
    if (text) {
      RegisterExportType(DefaultExportTextToFileHandler(), PlainTextName(), mpoText);
    } else {
      UnregisterExportType(DefaultExportTextToFileHandler());
    }
    if (pdf) {
      if (onPDFPrint_) RegisterExportType(DefaultExportToPDFHandler(), PdfName(), mpoBoth);
    } else {
      UnregisterExportType(DefaultExportToPDFHandler());
    }
    if (mail) {
      if (onSendPdfInEmail_) RegisterExportType(DefaultExportToMailPDFHandler(), MailPdfName(), mpoBoth);
    } else {
      UnregisterExportType(DefaultExportToMailPDFHandler());
    }
  }
  int chosen = -1;
  {
    auto form = std::make_unique<TFmMPrintExportType>(nullptr);
    form->LbFormat->Items()->Clear();
    for (int i = 0;; ++i) {
      const AnsiString name = GetExportType(i);
      if (Trim(name).empty()) break;
      form->LbFormat->Items()->Add(name);
    }
    const int count = form->LbFormat->Items()->Count();
    if (count == 1) {
      chosen = 0;
    } else if (count > 1 && form->ShowModal() == mrOk) {
      chosen = form->LbFormat->ItemIndex();
    }
    if (chosen < 0 || chosen >= count) return;
  }
  PrintingGuard guard(preview);
  RunExportType(chosen);
}

AnsiString TMPrinter::ExportSaveDialog(const char* kind, const AnsiString& proposed, const AnsiString& folder) {
  auto dialog = std::make_unique<TSaveDialog>(nullptr);
  const bool en = English();
  const bool prefix = std::strcmp(kind, "emf") == 0 || std::strcmp(kind, "pdf") == 0;
  dialog->SetDefaultExt(kind);
  if (std::strcmp(kind, "emf") == 0) {
    dialog->SetFilter(en ? AnsiString("Extended metafiles (*.emf)|*.EMF|All files (*.*)|*.*")
                         : AnsiString("Rozszerzone metapliki (*.emf)|*.EMF|Wszystkie pliki (*.*)|*.*"));
  } else if (std::strcmp(kind, "txt") == 0) {
    dialog->SetFilter(en ? AnsiString("Text files (*.txt)|*.TXT|All files (*.*)|*.*")
                         : AnsiString("Pliki tekstowe (*.txt)|*.TXT|Wszystkie pliki (*.*)|*.*"));
  } else if (std::strcmp(kind, "prn") == 0) {
    dialog->SetFilter(en ? AnsiString("Print files (*.prn)|*.PRN|All files (*.*)|*.*")
                         : AnsiString("Pliki wydruku (*.prn)|*.PRN|Wszystkie pliki (*.*)|*.*"));
  } else {
    dialog->SetFilter(en ? AnsiString("Extended pdf (*.pdf)|*.PDF|All files (*.*)|*.*")
                         : AnsiString("Rozszerzone pdf (*.pdf)|*.PDF|Wszystkie pliki (*.*)|*.*"));
  }
  if (prefix) {
    dialog->SetTitle(en ? AnsiString("File name prefix") : Pl("Początek nazwy pliku"));
    dialog->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  } else {
    dialog->SetTitle(en ? AnsiString("Enter file name") : Pl("Podaj nazwę pliku"));
    dialog->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  }
  if (!proposed.empty()) dialog->SetFileName(proposed);
  if (!folder.empty()) dialog->SetInitialDir(folder);
  if (!dialog->Execute()) return AnsiString();
  return WideToAnsi(dialog->FileName());
}

void TMPrinter::DefaultExportToEMF(TObject*) {
  const bool textMode = graphicDoc_->GetPageCount() == 0;
  int from = 0, to = -1, copies = copies_;
  if (!PageRangeQueryUser(from, to, textMode, true, copies)) return;
  const AnsiString path = ExportSaveDialog("emf", AnsiString(), AnsiString());
  if (path.empty()) return;
  if (!ValidatePageRange(from, to, textMode)) return;
  TMPrintDocument* doc = textMode ? textDoc_ : graphicDoc_;
  const TxTools chosen(path);
  // Four digits as long as the pages fit them; more when the document has
  // more pages, so no page's file overwrites another's.
  int digits = 4;
  for (int n = doc->GetPageCount(); n > 9999; n /= 10) ++digits;
  auto write = [&](const AnsiString& name, int page, int subpage) {
    if (textMode) {
      ExportTextToEMF(name, page, subpage);
    } else {
      ExportGraphicToEMF(name, page, subpage);
    }
  };
  for (int i = from; i <= to; ++i) {
    bool abort = false;
    if (OnProgress) OnProgress(this, abort, i, -1, true);
    if (abort) return;
    TMPrintPage* page = doc->GetPages(i);
    const AnsiString number = TxTools(std::to_string(i + 1)).PadLeft('0', digits, digits + 6);
    const int subpages = page->GetSubpageCount();
    auto nameFor = [&](const AnsiString& suffix) {
      return TxTools::MakePath(chosen.Drive(), chosen.Directory(), chosen.FileName() + number + suffix,
                               chosen.FileExtension());
    };
    write(nameFor(subpages > 0 ? "A" : ""), i, -1);
    for (int c = 0; c < subpages; ++c) write(nameFor(AnsiString(1, static_cast<char>('B' + c))), i, c);
  }
}

void TMPrinter::DefaultExportTextToFile(TObject*) {
  int from = 0, to = -1, copies = copies_;
  if (!PageRangeQueryUser(from, to, true, true, copies)) return;
  const AnsiString path = ExportSaveDialog("txt", AnsiString(), AnsiString());
  if (!path.empty()) ExportTextToFile(path, from, to);
}

void TMPrinter::DefaultPrintTextToFile(TObject*) {
  int from = 0, to = -1, copies = copies_;
  if (!PageRangeQueryUser(from, to, true, true, copies)) return;
  const AnsiString path = ExportSaveDialog("prn", AnsiString(), AnsiString());
  if (path.empty()) return;
  PrintTextToFile(path, from, to);
}

AnsiString TMPrinter::PDFProposal() const {
  const AnsiString prefix =
      JobTitle.empty() ? AnsiString("Mokvane_7") : TxTools(JobTitle).AnyChar2Char("\\/:*<>|\"'&^", '_');
  return prefix + "_" + TdtTools().ToString(fmtDateTimeCompressed) + ".pdf";
}

void TMPrinter::DefaultExportToPDF(TObject*) {
  const bool textMode = graphicDoc_->GetPageCount() == 0;
  const AnsiString proposal = PDFProposal();
  int from = 0, to = -1, copies = copies_;
  if (!PageRangeQueryUser(from, to, textMode, true, copies)) return;
  const AnsiString path =
      ExportSaveDialog("pdf", proposal, Trim(ExportDirectory).empty() ? AnsiString() : ExportDirectory);
  if (path.empty()) return;
  if (!ValidatePageRange(from, to, textMode)) return;
  const TxTools chosen(path);
  const AnsiString joined =
      TxTools::MakePath(chosen.Drive(), chosen.Directory(), chosen.FileName(), chosen.FileExtension());
  if (onPDFPrint_) onPDFPrint_(this, joined, from, to, textMode);
}

void TMPrinter::DefaultExportToMailPDF(TObject*) {
  if (!onPDFPrint_ || !onSendPdfInEmail_) return;
  // A private folder of its own for the file, removed afterwards.
  const AnsiString folder = CreateTempDirectory("vx5mail");
  if (folder.empty()) EMException::Raise<EMPrintError>(981, GetTempPath() + "vx5mail");
  const AnsiString dir = folder.back() == '/' ? folder : folder + "/";
  const AnsiString file = dir + PDFProposal();
  try {
    ClearGraphicDoc();
    ClearTextDoc();
    ReadConfig();
    bool textMode;
    if (PrintOptions == mpoText) {
      RebuildTextDoc();
      textMode = true;
    } else {
      RebuildGraphicDoc();
      textMode = false;
    }
    const int count = (textMode ? textDoc_ : graphicDoc_)->GetPageCount();
    // An empty document has nothing to send.
    if (count > 0) {
      onPDFPrint_(this, file, 0, count - 1, textMode);
      onSendPdfInEmail_(this, file);
    }
  } catch (...) {
    DeleteFile(file);
    RemoveDir(folder);
    throw;
  }
  DeleteFile(file);
  RemoveDir(folder);
}

void TMPrinter::ExportToPDFWithoutPreview(const AnsiString& fileName) {
  if (!onPDFPrint_) return;
  ClearGraphicDoc();
  ClearTextDoc();
  ReadConfig();
  bool textMode;
  if (PrintOptions == mpoText) {
    RebuildTextDoc();
    textMode = true;
  } else {
    RebuildGraphicDoc();
    textMode = false;
  }
  const int count = (textMode ? textDoc_ : graphicDoc_)->GetPageCount();
  if (count > 0) onPDFPrint_(this, fileName, 0, count - 1, textMode);
}
