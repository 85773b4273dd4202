#pragma once
// The printer component: the non-visual object through which a host prints
// reports. It owns one graphic and one text print document, which the host
// fills in OnBuildDoc whenever they are rebuilt, holds every print setting
// (documents offered, route of printing, text page geometry, printer
// character set and form feeds, dead margins, copies, titles), keeps a
// per-user configuration in the registry, turns text pages into dot-matrix
// printer bytes (text_output.cpp) and writes pages to files
// (export_writers.cpp).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/foundation/vex_integers.h"
#include "lib/print/mp_tx_canv.h"
#include "lib/print/print_types.h"
#include "platform/classes/component.h"
#include "platform/gui/graphics.h"
#include "platform/system/handles.h"

class TMFile;
class TMPrinter;
class TMPrintPage;
class TMPrintPreview;
class TMPrinterExport;

// The documents the host can build.
enum TMPrintOptions : std::int32_t { mpoGraphic = 0, mpoText = 1, mpoBoth = 2 };
// Printing through the printer driver, or text straight to PortName.
enum TMPrintOutput : std::int32_t { mpoDriver = 0, mpoPort = 1 };
// The 8-bit character set of text output.
enum TMPrintCharSet : std::int32_t { pchsAnsi = 0, pchsGeneralAscii = 1, pchsLatin = 2, pchsMazovia = 3 };
// Form feeds of text output: none; at the end only; between pages and at
// the end; between pages only.
enum TMPrintFormFeedOption : std::int32_t { mffNo = 0, mffLastPage = 1, mffEveryPage = 2, mffNoLastPage = 3 };
// Text output drops the empty lines between page body and page footer:
// never; on the document's last page; on every page.
enum TMPrintSavePaperOption : std::int32_t { mspNo = 0, mspLastPage = 1, mspEveryPage = 2 };
// Font embedding wanted from the host's PDF writer.
enum TMPrintEmbedFonts : std::int32_t { mpefNone = 0, mpefFull = 1, mpefSubset = 2 };
// The kinds of printer byte sequence text output asks for.
enum TMPrintSpecialBuffer : std::int32_t {
  psbBeginDoc = 0,
  psbEndDoc,
  psbPageBreak,
  psbBeginStyle,
  psbEndStyle,
  psbBeginNormalLine,
  psbEndNormalLine,
  psbBeginCondensedLine,
  psbEndCondensedLine,
  psbTranslateCharacter,
  psbTranslateFrame,
};

using TMPrinterBuildDocEvent = TClosure<TMPrinter*, TMPrintDocument*>;
// printer, bytes, NUL positions, handled, kind, styles, character, frame.
using TMPrintGetSpecialBufferEvent = TClosure<TMPrinter*, AnsiString&, TVexSetOfIntegers&, bool&,
                                              TMPrintSpecialBuffer, TFontStyles, char, const TRect&>;
// printer, accepted.
using TMPrinterConfigEvent = TClosure<TMPrinter*, bool&>;
// printer, abort, page index, copy index (-1 for exports), file output.
using TMPrinterProgressEvent = TClosure<TMPrinter*, bool&, int, int, bool>;
// printer, accepted, first page, last page, page count, export, copies.
using TMPrinterPageRangeEvent = TClosure<TMPrinter*, bool&, int&, int&, int, bool, int&>;
// printer, file name, first page, last page, text mode.
using TMPrinterPDFPrintEvent = TClosure<TMPrinter*, const AnsiString&, int, int, bool>;
// printer, file name.
using TMPrinterSendPdfEvent = TClosure<TMPrinter*, const AnsiString&>;
// EMF and dot printer file, PDF, PDF in e-mail, plain text.
using TMPrinterGetExportTypesEvent = TClosure<bool&, bool&, bool&, bool&>;

// One export type: its handler (which identifies it), the name shown and
// the print modes it fits.
class TMPrinterExport : public TObject {
  QX_CLASS(TMPrinterExport, TObject)
 public:
  TNotifyEvent Handler;
  AnsiString Name;
  TMPrintOptions Options = mpoBoth;
};

class TMPrinter : public TComponent {
  QX_CLASS(TMPrinter, TComponent)

 public:
  // Size of the output buffer of text output.
  static constexpr int OutputBufferSize = 1024;
  // The registry key of the per-user configuration (HKEY_CURRENT_USER).
  static constexpr const char* ConfigKey = "Software\\Norvel\\Vx5Print\\RunTime\\Config";

  explicit TMPrinter(TComponent* owner = nullptr);
  ~TMPrinter() override;
  TMPrinter(const TMPrinter&) = delete;
  TMPrinter& operator=(const TMPrinter&) = delete;

  // The stock windows, installed by the dialogs that provide them. Without
  // one, ModalPreview shows nothing, ModalConfig answers false and the page
  // range query takes the whole document as confirmed.
  static inline std::function<void(TMPrinter*)> StockPreview;
  static inline std::function<bool(TMPrinter*)> StockConfig;
  // printer, first, last, page count, export, copies -> confirmed.
  static inline std::function<bool(TMPrinter*, int&, int&, int, bool, int&)> StockPageRange;

  // --- Settings -------------------------------------------------------------
  TMPrintOptions PrintOptions = mpoGraphic;
  TMPrintOutput PrintOutput = mpoDriver;
  TMPrintEmbedFonts EmbedFontsToPDF = mpefNone;
  bool IndirectTextPrint = false;
  bool PreviewPrefersText = false;
  bool DriverPrefersText = false;
  AnsiString JobTitle;
  AnsiString PreviewTitle;
  AnsiString PortName;
  TMPrintCharSet CharSet = pchsGeneralAscii;
  TMPrintFormFeedOption FormFeed = mffEveryPage;
  TMPrintCharSet ExportCharSet = pchsAnsi;
  AnsiString ExportPageBreak = "****************";
  TMPrintSavePaperOption SavePaper = mspNo;
  bool AvoidRasterPrinting = false;
  AnsiString ExportDirectory;

  // Dead margins in percent of the printer's page, index 0 left, 1 top,
  // 2 right, 3 bottom; 0 outside that. A pair never adds up to more than 99.
  int GetDeadMargins(int index) const;
  void SetDeadMargins(int index, int value);
  int DeadMarginLeft() const { return GetDeadMargins(0); }
  int DeadMarginTop() const { return GetDeadMargins(1); }
  int DeadMarginRight() const { return GetDeadMargins(2); }
  int DeadMarginBottom() const { return GetDeadMargins(3); }

  TFont* TextFont() const { return textFont_.get(); }
  // Copies the font; none is ignored.
  void SetTextFont(TFont* font);
  int Factor() const { return factor_; }
  void SetFactor(int value);  // 0..99
  int ScrollDiv() const { return scrollDiv_; }
  void SetScrollDiv(int value);  // 0..10
  int TextNormalWidth() const { return textNormalWidth_; }
  void SetTextNormalWidth(int value);  // 1..1000
  int TextCondensedWidth() const { return textCondensedWidth_; }
  void SetTextCondensedWidth(int value);  // 1..1000
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value);  // 1..1000
  int Copies() const { return copies_; }
  void SetCopies(int value);  // 1..100
  int MinPageCountToQuery() const { return minPageCountToQuery_; }
  void SetMinPageCountToQuery(int value);  // 1..999999

  // --- Events ---------------------------------------------------------------
  TMPrinterBuildDocEvent OnBuildDoc;
  TMPrintGetSpecialBufferEvent OnGetSpecialBuffer;
  TNotifyEvent OnReadConfig;
  TNotifyEvent OnPreview;
  TMPrinterConfigEvent OnConfig;
  TMPrinterProgressEvent OnProgress;
  TMPrinterPageRangeEvent OnPageRange;

  // --- Documents ------------------------------------------------------------
  TMPrintDocument* GraphicDoc() const { return graphicDoc_; }
  TMPrintDocument* TextDoc() const { return textDoc_; }

  // The per-user configuration: printer choice, dead margins, scroll step.
  void ReadConfig();
  void WriteConfig();

  // Fit the graphic document to the current printer's page less the dead
  // margins (2000 x 2870 without a usable printer), the text document to
  // the text geometry; the NeedsRebuild forms tell whether that would
  // change the document.
  void AdjustGraphicDoc();
  bool GraphicDocNeedsRebuild() const;
  void AdjustTextDoc();
  bool TextDocNeedsRebuild() const;
  void ClearGraphicDoc();
  void ClearTextDoc();
  void RebuildGraphicDoc();
  void RebuildTextDoc();

  void ModalPreview();
  bool ModalConfig();
  bool IsAvaiablePrinter(bool showMessage);

  bool PageRangeQueryUser(int& from, int& to, bool textMode, bool isExport, int& copies);
  bool ValidatePageRange(int& from, int& to, bool textMode) const;

  // --- Text output (text_output.cpp) ----------------------------------------
  void ConcatenateBuffer(AnsiString& buffer, TVexSetOfIntegers& positions, const AnsiString& add,
                         TVexSetOfIntegers* addPositions);
  void ConcatenateSpecialBuffer(AnsiString& buffer, TVexSetOfIntegers& positions, TMPrintSpecialBuffer kind,
                                TFontStyles styles, char character, const TRect& frame);
  void CharConversion(AnsiString& out, TVexSetOfIntegers& positions, char character);
  char FrameToChar(const TRect& frame);
  void PrintBeginStyles(TFontStyles styles);
  void PrintEndStyles(TFontStyles styles);
  void PrintBuffer(const AnsiString& data, TVexSetOfIntegers* positions, bool flush);
  void PrintPageMapLine(TMPrintCharMap* map, int line);
  void PrintPageMaps(TMPrintCharMap* normal, TMPrintCharMap* condensed, int bodyBottom, int footerTop);
  // One of the printer's control sequences (document start, page break,
  // document end) through the output.
  void PrintSpecialSequence(TMPrintSpecialBuffer kind, bool flush);
  // The rows a page leaves out to save paper (-1, -1: none).
  void SavePaperGaps(TMPrintPage* page, int& gapTop, int& gapBottom) const;
  // A text page rendered into the maps, printed and the maps cleared.
  void PrintTextPage(TMPrintPage* page, TMPrintCharMap& normal, TMPrintCharMap& condensed, int gapTop, int gapBottom);
  // The pages from..to of the text document, every copy, between the
  // document's start and end sequences; toFile tells progress handlers.
  void PrintTextCopies(int from, int to, TMPrintCharMap& normal, TMPrintCharMap& condensed, bool toFile);

  // Where text output goes: a port opened by port printing (the printer
  // does not close it), else the file component while it is open.
  HANDLE PortHandle() const { return portHandle_; }
  void SetPortHandle(HANDLE port) { portHandle_ = port; }
  TMFile* File() const { return file_.get(); }
  // Plain text export while the file is open and this is set.
  bool ExportMode() const { return exportMode_; }
  void SetExportMode(bool value) { exportMode_ = value; }
  // Drops what waits in the output buffer (and what waits for the file).
  void ResetOutputBuffer() {
    outputCount_ = 0;
    filePending_.clear();
  }
  int OutputBufferCount() const { return outputCount_; }

  // --- Printing (smart_print.cpp) -------------------------------------------
  // Write time-outs of port output: per byte and constant, in ms.
  static inline std::uint32_t PortWriteTimeoutPerByte = 50;
  static inline std::uint32_t PortWriteTimeoutConstant = 5000;
  // The file indirect port printing writes first.
  static constexpr const char* IndirectFileName = "vx5print.prn";
  void SmartPrint(TMPrintPreview* preview);
  void PrintTextToPort(int from, int to);
  void PrintTextToDriver(int from, int to);
  void PrintGraphicToDriver(int from, int to);
  // The title of a driver job for copy `copy` (0-based).
  AnsiString DriverJobTitle(int copy) const;
  // The printer file of indirect port printing, pages from..to, sent to
  // PortName; the file is removed afterwards.
  void PrintTextIndirect(int from, int to);

  // --- Export types (print_exports.cpp) -------------------------------------
  TMPrinterGetExportTypesEvent OnGetExportTypes;
  const TMPrinterPDFPrintEvent& OnPDFPrint() const { return onPDFPrint_; }
  void SetOnPDFPrint(const TMPrinterPDFPrintEvent& handler);
  const TMPrinterSendPdfEvent& OnSendPdfInEmail() const { return onSendPdfInEmail_; }
  void SetOnSendPdfInEmail(const TMPrinterSendPdfEvent& handler);
  void RegisterExportType(const TNotifyEvent& handler, const AnsiString& name, TMPrintOptions options);
  void UnregisterExportType(const TNotifyEvent& handler);
  void ClearExportTypes();
  int ExportTypeCount() const { return static_cast<int>(exports_.size()); }
  AnsiString GetExportType(int index) const;
  void RunExportType(int index);
  void Export(TMPrintPreview* preview);
  void ExportToPDFWithoutPreview(const AnsiString& fileName);
  // The stock export types.
  TNotifyEvent DefaultExportToEMFHandler();
  TNotifyEvent DefaultExportTextToFileHandler();
  TNotifyEvent DefaultPrintTextToFileHandler();
  TNotifyEvent DefaultExportToPDFHandler();
  TNotifyEvent DefaultExportToMailPDFHandler();
  void DefaultExportToEMF(TObject* sender);
  void DefaultExportTextToFile(TObject* sender);
  void DefaultPrintTextToFile(TObject* sender);
  void DefaultExportToPDF(TObject* sender);
  void DefaultExportToMailPDF(TObject* sender);
  // The file name the PDF export proposes: prefix, "_", 17 digits, ".pdf".
  AnsiString PDFProposal() const;

  // --- File writers (export_writers.cpp) ------------------------------------
  void ExportGraphicToEMF(const AnsiString& fileName, int page, int subpage);
  void ExportTextToEMF(const AnsiString& fileName, int page, int subpage);
  void ExportTextToFile(const AnsiString& fileName, int from, int to);
  void PrintTextToFile(const AnsiString& fileName, int from, int to);
  // The description a page's metafile carries: "Invoice page 3A / 10".
  AnsiString PageDescription(TMPrintDocument* doc, int page, int subpage) const;

 private:
  bool InPlainTextExport() const;
  TMPrintCharSet ActiveCharSet() const;
  // The converted bytes of every character in the active character set and
  // mode.
  const std::array<std::string, 256>& ConversionTable() const;
  // One sequence of a kind built in the given work text and set (emptied
  // first) and handed to PrintBuffer.
  void PrintSequence(AnsiString& text, TVexSetOfIntegers& nul, TMPrintSpecialBuffer kind, TFontStyles styles,
                     bool flush);
  // Bytes into the output buffer, written out when it is full or ends in
  // CR LF.
  void PutBytes(const char* data, size_t n);
  char FrameToChar(const TRect& frame, TMPrintCharSet set);
  // PrintPageMapLine with the work text and set of its caller.
  void PrintMapLine(TMPrintCharMap* map, int line, AnsiString& text, TVexSetOfIntegers& nul);
  void WriteOut(const char* data, int count);
  // The graphic page size the current printer gives (false: none usable).
  void FittedGraphicSize(int& width, int& height) const;
  void CreateDocuments();
  void DestroyDocuments();
  // Writes text pages from..to of the text document to the file through
  // the text output, in export or print mode.
  void WriteTextPages(const AnsiString& fileName, int from, int to, bool printMode);

  TMPrintDocument* graphicDoc_ = nullptr;
  TMPrintDocument* textDoc_ = nullptr;
  std::array<int, 4> deadMargins_{1, 1, 1, 1};
  std::unique_ptr<TFont> textFont_;
  int factor_ = 25;
  int scrollDiv_ = 4;
  int textNormalWidth_ = 80;
  int textCondensedWidth_ = 135;
  int textHeight_ = 59;
  int copies_ = 1;
  int minPageCountToQuery_ = 1;
  HANDLE portHandle_ = nullptr;
  std::unique_ptr<TMFile> file_;
  bool exportMode_ = true;
  std::vector<std::unique_ptr<TMPrinterExport>> exports_;
  TMPrinterPDFPrintEvent onPDFPrint_;
  TMPrinterSendPdfEvent onSendPdfInEmail_;
  void RegisterStockExportTypes();
  bool ExportFits(const TMPrinterExport& e) const;
  TMPrinterExport* FittingExport(int index) const;
  // The stock exports' save dialog for "emf", "txt", "prn" or "pdf"; empty when cancelled.
  AnsiString ExportSaveDialog(const char* kind, const AnsiString& proposed, const AnsiString& folder);

  char outputBuffer_[OutputBufferSize] = {};
  int outputCount_ = 0;
  // Lines bound for the file, written in large blocks and whenever the
  // output is flushed: a file, unlike a port, has no one waiting for each
  // line, and a write per line cost more than making the lines.
  static constexpr std::size_t FileBlockSize = 64 * 1024;
  std::string filePending_;
  void WriteFilePending();
};
