#include "platform/print/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <cups/cups.h>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/print/page_canvas.h"

namespace {

constexpr int kFileDpi = 300;
const char* const kFilePrinter = "PDF";

QString Q(const AnsiString& s) { return QString::fromStdU16String(AnsiToWide(s)); }
AnsiString FromQ(const QString& s) {
  const std::u16string w = s.toStdU16String();
  return WideToAnsi(UnicodeString(w.begin(), w.end()));
}

// "PDF", "PDF 203", "PDF 600x300": the file printer and its resolution.
bool ParseFilePrinter(const AnsiString& name, int& dpiX, int& dpiY) {
  static const QRegularExpression re(QStringLiteral("^PDF(?: ([0-9]{1,4})(?:x([0-9]{1,4}))?)?$"),
                                     QRegularExpression::CaseInsensitiveOption);
  auto m = re.match(Q(name));
  if (!m.hasMatch()) return false;
  dpiX = dpiY = kFileDpi;
  if (m.capturedLength(1)) dpiX = dpiY = m.captured(1).toInt();
  if (m.capturedLength(2)) dpiY = m.captured(2).toInt();
  return dpiX > 0 && dpiY > 0;
}

// A paper a CUPS printer lists, as it lies in the printer; sizes and
// margins in hundredths of a millimetre.
struct CupsMedium {
  QString name;
  int width = 0, length = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int PrintableWidth() const { return width - left - right; }
  int PrintableLength() const { return length - top - bottom; }
};

// What CUPS says of a queue: the printer's default resolution, the papers
// it lists and whether it takes the asked size as a custom size.
struct CupsPaper {
  bool asked = false;  // the queue's description could be read
  int dpiX = 0, dpiY = 0;
  std::vector<CupsMedium> media;
  bool custom = false;
};

// libcups lists a paper without margins under its name with "_borderless"
// added, and a paper the printer has both ways twice. The printer is asked
// for the plain name, which gets the paper's usual margins: those are the
// margins that count.
void AddMedium(std::vector<CupsMedium>& media, CupsMedium m) {
  static const QString kBorderless = QStringLiteral("_borderless");
  const bool borderless = m.name.endsWith(kBorderless);
  if (borderless) m.name.chop(kBorderless.size());
  for (CupsMedium& known : media) {
    if (known.name != m.name) continue;
    if (!borderless) known = m;
    return;
  }
  media.push_back(m);
}

CupsPaper AskCups(const QString& printer, int widthMm, int heightMm) {
  CupsPaper r;
  const QByteArray name = printer.toUtf8();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
  if (!dest) return r;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    r.asked = true;
    if (ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      const int x = ippGetResolution(a, 0, &y, &units);
      const double k = units == IPP_RES_PER_INCH ? 1.0 : 2.54;
      r.dpiX = static_cast<int>(x * k + 0.5);
      r.dpiY = static_cast<int>(y * k + 0.5);
    }
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
      cups_size_t size;
      if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
      if (size.width <= 0 || size.length <= 0) continue;
      AddMedium(r.media, CupsMedium{QString::fromUtf8(size.media), size.width, size.length, size.left, size.top,
                                    size.right, size.bottom});
    }
    const QByteArray custom = QStringLiteral("custom_%1x%2mm_%1x%2mm").arg(widthMm).arg(heightMm).toUtf8();
    r.custom = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media", custom.constData()) != 0;
    // A queue that names no paper at all says nothing to choose by.
    if (r.media.empty() && !r.custom) r.asked = false;
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return r;
}

// The paper for a page of width x length (hundredths of a millimetre, as
// the page lies in the printer) and its margins, by the rules of
// TPrinterMedium.
TPrinterMedium ChooseMedium(const CupsPaper& cups, int width, int length, QMarginsF& marginsMm) {
  TPrinterMedium m;
  marginsMm = QMarginsF(0, 0, 0, 0);
  auto take = [&](const CupsMedium& c, TPaperFit fit, bool turned) {
    m.fit = fit;
    m.name = FromQ(c.name);
    m.width = c.width;
    m.length = c.length;
    m.turned = turned;
    marginsMm = QMarginsF(c.left / 100.0, c.top / 100.0, c.right / 100.0, c.bottom / 100.0);
  };
  // A paper of the page's size within 1 mm, as the page lies, else across.
  constexpr int kSameSize = 100;  // 1 mm
  for (bool turned : {false, true}) {
    const int w = turned ? length : width;
    const int l = turned ? width : length;
    const CupsMedium* best = nullptr;
    auto off = [&](const CupsMedium& c) { return std::abs(c.width - w) + std::abs(c.length - l); };
    for (const CupsMedium& c : cups.media)
      if (std::abs(c.width - w) <= kSameSize && std::abs(c.length - l) <= kSameSize && (!best || off(c) < off(*best)))
        best = &c;
    if (best) {
      take(*best, TPaperFit::Listed, turned);
      return m;
    }
  }
  if (cups.custom) {
    m.fit = TPaperFit::Custom;
    m.name = "Custom." + std::to_string(width / 100) + "x" + std::to_string(length / 100) + "mm";
    m.width = width;
    m.length = length;
    return m;
  }
  // The smallest paper that holds the page; laid across it only when the
  // page does not fit that paper as it lies.
  const CupsMedium* best = nullptr;
  bool bestTurned = false;
  for (const CupsMedium& c : cups.media) {
    const bool lies = c.PrintableWidth() >= width && c.PrintableLength() >= length;
    const bool across = c.PrintableWidth() >= length && c.PrintableLength() >= width;
    if (!lies && !across) continue;
    if (!best || static_cast<long long>(c.width) * c.length < static_cast<long long>(best->width) * best->length) {
      best = &c;
      bestTurned = !lies;
    }
  }
  if (best) {
    take(*best, TPaperFit::Larger, bestTurned);
    return m;
  }
  m.fit = TPaperFit::None;
  m.width = width;
  m.length = length;
  return m;
}

QPageLayout LayoutFor(const TPrinterPaper& paper) {
  QPageSize size(QSizeF(paper.width_mm, paper.height_mm), QPageSize::Millimeter, QString(),
                 QPageSize::ExactMatch);
  return QPageLayout(size, paper.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

}  // namespace

AnsiString PrintFolder() {
  const char* env = std::getenv("QX_PRINT_DIR");
  return env && *env ? AnsiString(env) : AnsiString("wydruki");
}

struct TPrintDocument::Impl {
  bool file = false;
  bool bitmapPages = false;
  QString printerName;
  TPrinterPaper paper;
  // The sheet of the document: the paper asked for, or for a CUPS printer
  // the paper chosen for it.
  QPageLayout layout;
  TPrinterMedium medium;
  int dpiX = kFileDpi, dpiY = kFileDpi;
  int pageW = 0, pageH = 0;
  TPoint origin;  // corner of the printable area on the sheet, dots
  // Open document.
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPainter> painter;
  QString tempPath;
  QString outputPath;
  QString targetFile;  // SetOutputFile
  QString title;
  int pages = 0;
  std::unique_ptr<TBitmap> page;
  std::unique_ptr<TPrintPageCanvas> vectorPage;

  QPagedPaintDevice* Device() { return pdf.get(); }
  void Close(bool keep) {
    vectorPage.reset();
    page.reset();
    if (painter) {
      if (painter->isActive()) painter->end();
      painter.reset();
    }
    pdf.reset();
    if (!keep && !tempPath.isEmpty()) QFile::remove(tempPath);
    if (!keep) tempPath.clear();
    pages = 0;
  }
};

TPrintDocument::TPrintDocument(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
TPrintDocument::~TPrintDocument() { Abort(); }

int TPrintDocument::DpiX() const { return d_->dpiX; }
int TPrintDocument::DpiY() const { return d_->dpiY; }
int TPrintDocument::PageWidth() const { return d_->pageW; }
int TPrintDocument::PageHeight() const { return d_->pageH; }
const TPrinterMedium& TPrintDocument::Medium() const { return d_->medium; }
bool TPrintDocument::DocOpen() const { return d_->painter != nullptr; }
AnsiString TPrintDocument::OutputFile() const {
  const std::u16string s = d_->outputPath.toStdU16String();
  return WideToAnsi(UnicodeString(s.begin(), s.end()));
}

void TPrintDocument::SetOutputFile(const AnsiString& path) { d_->targetFile = Q(path); }

bool TPrintDocument::StartDoc(const AnsiString& title) {
  if (d_->painter) return false;
  // No paper of the printer holds the page: nothing goes out cut.
  if (d_->medium.fit == TPaperFit::None) return false;
  d_->outputPath.clear();
  d_->title = Q(title);
  static std::atomic<unsigned> serial{0};
  const bool toFile = !d_->targetFile.isEmpty();
  // The document is written under a temporary name: beside the file it
  // becomes, or, for a CUPS printer, in the temporary folder until CUPS
  // has taken it.
  QDir dir(toFile ? QFileInfo(d_->targetFile).absolutePath() : d_->file ? Q(PrintFolder()) : QDir::tempPath());
  if (d_->file && !toFile && !dir.mkpath(QStringLiteral("."))) return false;
  if (!dir.exists()) return false;
  d_->tempPath = dir.absoluteFilePath(QStringLiteral(".druk-%1-%2.pdf.part")
                                          .arg(static_cast<qlonglong>(getpid()))
                                          .arg(serial.fetch_add(1)));
  d_->pdf = std::make_unique<QPdfWriter>(d_->tempPath);
  d_->pdf->setResolution(d_->dpiX);
  d_->pdf->setTitle(Q(title));
  d_->pdf->setCreator(QStringLiteral("QXSerwer"));
  d_->pdf->setPageLayout(d_->layout);
  d_->painter = std::make_unique<QPainter>();
  if (!d_->painter->begin(d_->Device())) {
    d_->Close(false);
    return false;
  }
  // A job waiting for CUPS in the common temporary folder is the user's alone.
  if (!d_->file && !toFile) QFile::setPermissions(d_->tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  d_->painter->setRenderHint(QPainter::LosslessImageRendering, true);
  d_->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  return true;
}

HDC TPrintDocument::StartPage() {
  if (!d_->painter || d_->page || d_->vectorPage) return nullptr;
  if (d_->pages > 0 && !d_->Device()->newPage()) return nullptr;
  if (d_->pageW <= 0 || d_->pageH <= 0) return nullptr;
  if (!d_->bitmapPages) {
    d_->vectorPage =
        std::make_unique<TPrintPageCanvas>(d_->painter.get(), TSize(d_->pageW, d_->pageH), d_->dpiX, d_->origin);
    ++d_->pages;
    return d_->vectorPage.get();
  }
  auto page = std::make_unique<TBitmap>();
  page->SetPixelFormat(pf24bit);
  page->SetSize(d_->pageW, d_->pageH);
  TCanvas* c = page->Canvas();
  c->Brush()->SetColor(clWhite);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect(0, 0, d_->pageW, d_->pageH));
  d_->page = std::move(page);
  return d_->page->Canvas();
}

bool TPrintDocument::EndPage() {
  if (d_->painter && d_->vectorPage) {
    d_->vectorPage->Finish();
    d_->vectorPage.reset();
    return true;
  }
  if (!d_->painter || !d_->page) return false;
  QImage image;
  d_->page->ToImage(image);
  d_->page.reset();
  // The page was drawn dot for dot: it goes onto the device at its own size.
  d_->painter->drawImage(QPoint(d_->origin.x, d_->origin.y), image);
  ++d_->pages;
  return true;
}

bool TPrintDocument::EndDoc() {
  if (!d_->painter) return false;
  if (d_->page || d_->vectorPage) EndPage();
  const bool hadPages = d_->pages > 0;
  const bool ok = d_->painter->end();
  d_->Close(true);
  if (!ok || !hadPages) {
    QFile::remove(d_->tempPath);
    d_->tempPath.clear();
    return false;
  }
  if (!d_->targetFile.isEmpty()) {
    // rename() replaces a file or a link of that name, never writes through one.
    const bool moved = ::rename(QFile::encodeName(d_->tempPath).constData(),
                                QFile::encodeName(d_->targetFile).constData()) == 0;
    if (!moved) QFile::remove(d_->tempPath);
    d_->tempPath.clear();
    if (moved) d_->outputPath = d_->targetFile;
    return moved;
  }
  if (!d_->file) {
    // CUPS takes the finished document or refuses it (no such queue, no
    // scheduler): only a job it has accepted counts as printed.
    const QByteArray printer = d_->printerName.toUtf8();
    const QByteArray file = QFile::encodeName(d_->tempPath);
    const QByteArray title = d_->title.toUtf8();
    const QByteArray paper = Q(d_->medium.name).toUtf8();
    cups_option_t* options = nullptr;
    int count = cupsAddOption("media", paper.constData(), 0, &options);
    const int job = cupsPrintFile(printer.constData(), file.constData(), title.constData(), count, options);
    cupsFreeOptions(count, options);
    QFile::remove(d_->tempPath);
    d_->tempPath.clear();
    return job > 0;
  }
  // The final name never replaces a document written before.
  QDir dir(QFileInfo(d_->tempPath).absolutePath());
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; n < 100000; ++n) {
    QString name = dir.absoluteFilePath(QStringLiteral("etykiety-%1-%2.pdf").arg(stamp).arg(n, 3, 10, QChar('0')));
    // link() fails when the name exists: no document is overwritten.
    if (::link(QFile::encodeName(d_->tempPath).constData(), QFile::encodeName(name).constData()) == 0) {
      QFile::remove(d_->tempPath);
      d_->tempPath.clear();
      d_->outputPath = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  QFile::remove(d_->tempPath);
  d_->tempPath.clear();
  return false;
}

void TPrintDocument::Abort() { d_->Close(false); }

std::vector<AnsiString> TPrinter::Printers() const {
  if (testNames_) return *testNames_;
  std::vector<AnsiString> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) {
    const std::u16string s = n.toStdU16String();
    names.push_back(WideToAnsi(UnicodeString(s.begin(), s.end())));
  }
  names.push_back(kFilePrinter);
  return names;
}

bool TPrinter::Exists(const AnsiString& name) const {
  int x, y;
  if (ParseFilePrinter(name, x, y)) return true;
  return !name.empty() && !QPrinterInfo::printerInfo(Q(name)).isNull();
}

TPrinterState TPrinter::State(const AnsiString& name) const {
  int x, y;
  if (ParseFilePrinter(name, x, y)) return TPrinterState::Ready;
  if (testNames_)
    return std::find(testNames_->begin(), testNames_->end(), name) != testNames_->end() ? TPrinterState::Ready
                                                                                          : TPrinterState::NotFound;
  if (name.empty()) return TPrinterState::NotFound;
  // One question to the scheduler: does the queue exist, and does it take
  // jobs? A scheduler that does not answer within a few seconds counts as
  // not there.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return TPrinterState::NoService;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   Q(name).toUtf8().constData());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kAttributes[] = {"printer-is-accepting-jobs", "printer-state"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
  ipp_t* response = cupsDoRequest(http, request, "/");
  TPrinterState state = TPrinterState::Ready;
  const ipp_status_t status = cupsLastError();
  if (!response) {
    state = status == IPP_STATUS_ERROR_NOT_FOUND ? TPrinterState::NotFound : TPrinterState::NoService;
  } else if (ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
    state = TPrinterState::NotFound;
  } else if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    state = TPrinterState::NoService;
  } else if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    if (!ippGetBoolean(a, 0)) state = TPrinterState::NotAccepting;
  }
  ippDelete(response);
  httpClose(http);
  return state;
}

std::unique_ptr<TPrintDocument> TPrinter::Open(const AnsiString& name, const TPrinterPaper& paper) const {
  auto d = std::make_unique<TPrintDocument::Impl>();
  d->paper = paper;
  const double wMm = paper.landscape ? paper.height_mm : paper.width_mm;
  const double hMm = paper.landscape ? paper.width_mm : paper.height_mm;
  if (ParseFilePrinter(name, d->dpiX, d->dpiY)) {
    d->file = true;
    d->layout = LayoutFor(paper);
    d->pageW = static_cast<int>(wMm * d->dpiX / 25.4 + 0.5);
    d->pageH = static_cast<int>(hMm * d->dpiY / 25.4 + 0.5);
  } else {
    if (name.empty()) return nullptr;
    QPrinterInfo info = QPrinterInfo::printerInfo(Q(name));
    if (info.isNull()) return nullptr;
    d->printerName = Q(name);
    // The paper as it lies in the printer (portrait); a landscape page is
    // turned on it, and so are the margins.
    const CupsPaper cups = AskCups(d->printerName, paper.width_mm, paper.height_mm);
    QMarginsF margins;
    bool landscape = paper.landscape;
    if (cups.asked) {
      d->medium = ChooseMedium(cups, paper.width_mm * 100, paper.height_mm * 100, margins);
      if (d->medium.turned) landscape = !landscape;
      QPageSize size(QSizeF(d->medium.width / 100.0, d->medium.length / 100.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
      d->layout = QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                              QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    } else {
      // CUPS does not describe the queue: the asked size as a custom size,
      // with the margins Qt finds for it.
      d->medium.fit = TPaperFit::Custom;
      d->medium.name = "custom_" + std::to_string(paper.width_mm) + "x" + std::to_string(paper.height_mm) + "mm_" +
                       std::to_string(paper.width_mm) + "x" + std::to_string(paper.height_mm) + "mm";
      d->medium.width = paper.width_mm * 100;
      d->medium.length = paper.height_mm * 100;
      d->layout = LayoutFor(paper);
      QPrinter probe(info, QPrinter::HighResolution);
      probe.setFullPage(false);
      probe.setPageSize(d->layout.pageSize());
      probe.setPageOrientation(QPageLayout::Portrait);
      margins = probe.pageLayout().margins(QPageLayout::Millimeter);
    }
    if (landscape) margins = QMarginsF(margins.top(), margins.right(), margins.bottom(), margins.left());
    const double sheetW = (landscape ? d->medium.length : d->medium.width) / 100.0;
    const double sheetH = (landscape ? d->medium.width : d->medium.length) / 100.0;
    d->dpiX = cups.dpiX > 0 ? cups.dpiX : 300;
    d->dpiY = cups.dpiY > 0 ? cups.dpiY : d->dpiX;
    // The page is the printable area, its origin the area's corner; the
    // document has the paper's size.
    auto dots = [](double mm, int dpi) { return static_cast<int>(mm * dpi / 25.4 + 0.5); };
    d->origin = TPoint(dots(margins.left(), d->dpiX), dots(margins.top(), d->dpiY));
    d->pageW = dots(sheetW - margins.left() - margins.right(), d->dpiX);
    d->pageH = dots(sheetH - margins.top() - margins.bottom(), d->dpiY);
  }
  d->bitmapPages = bitmapPages_;
  return std::make_unique<TPrintDocument>(std::move(d));
}

void TPrinter::SetBitmapPages(bool on) { bitmapPages_ = on; }

int TPrinter::PrinterIndex() const {
  const std::vector<AnsiString> names = Printers();
  if (index_ == -2) {
    index_ = names.empty() ? -1 : static_cast<int>(names.size()) - 1;
    if (!testNames_) {
      const QString def = QPrinterInfo::defaultPrinterName();
      for (size_t i = 0; i < names.size(); ++i) {
        if (!def.isEmpty() && Q(names[i]) == def) index_ = static_cast<int>(i);
      }
    }
  }
  if (index_ >= static_cast<int>(names.size())) index_ = names.empty() ? -1 : 0;
  return index_;
}

bool TPrinter::SetPrinterIndex(int index) {
  if (index < 0 || index >= static_cast<int>(Printers().size())) return false;
  index_ = index;
  return true;
}

void TPrinter::SetPrintersForTest(std::optional<std::vector<AnsiString>> names) {
  testNames_ = std::move(names);
  index_ = testNames_ ? (testNames_->empty() ? -1 : 0) : -2;
}

TPrinter* Printer() {
  static TPrinter printer;
  return &printer;
}
