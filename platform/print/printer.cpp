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
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

constexpr int kFileDpi = 300;
const char* const kFilePrinter = "PDF";

QString Q(const AnsiString& s) { return QString::fromStdU16String(AnsiToWide(s)); }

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
  QString printerName;
  TPrinterPaper paper;
  int dpiX = kFileDpi, dpiY = kFileDpi;
  int pageW = 0, pageH = 0;
  // Open document.
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
  QString tempPath;
  QString outputPath;
  QString targetFile;  // SetOutputFile
  int pages = 0;
  std::unique_ptr<TBitmap> page;

  QPagedPaintDevice* Device() {
    if (pdf) return pdf.get();
    return printer.get();
  }
  void Close(bool keep) {
    page.reset();
    if (painter) {
      if (painter->isActive()) painter->end();
      painter.reset();
    }
    pdf.reset();
    printer.reset();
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
bool TPrintDocument::DocOpen() const { return d_->painter != nullptr; }
AnsiString TPrintDocument::OutputFile() const {
  const std::u16string s = d_->outputPath.toStdU16String();
  return WideToAnsi(UnicodeString(s.begin(), s.end()));
}

void TPrintDocument::SetOutputFile(const AnsiString& path) { d_->targetFile = Q(path); }

bool TPrintDocument::StartDoc(const AnsiString& title) {
  if (d_->painter) return false;
  d_->outputPath.clear();
  static std::atomic<unsigned> serial{0};
  const bool toFile = !d_->targetFile.isEmpty();
  if (d_->file || toFile) {
    QDir dir(toFile ? QFileInfo(d_->targetFile).absolutePath() : Q(PrintFolder()));
    if (!toFile && !dir.mkpath(QStringLiteral("."))) return false;
    if (!dir.exists()) return false;
    d_->tempPath = dir.absoluteFilePath(QStringLiteral(".druk-%1-%2.pdf.part")
                                            .arg(static_cast<qlonglong>(getpid()))
                                            .arg(serial.fetch_add(1)));
  }
  if (d_->file) {
    d_->pdf = std::make_unique<QPdfWriter>(d_->tempPath);
    d_->pdf->setResolution(d_->dpiX);
    d_->pdf->setTitle(Q(title));
    d_->pdf->setCreator(QStringLiteral("QXSerwer"));
    d_->pdf->setPageLayout(LayoutFor(d_->paper));
  } else {
    d_->printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(d_->printerName), QPrinter::HighResolution);
    d_->printer->setDocName(Q(title));
    d_->printer->setFullPage(false);
    QPageLayout layout = LayoutFor(d_->paper);
    d_->printer->setPageSize(layout.pageSize());
    d_->printer->setPageOrientation(layout.orientation());
    if (toFile) {
      d_->printer->setOutputFormat(QPrinter::PdfFormat);
      d_->printer->setOutputFileName(d_->tempPath);
    }
  }
  d_->painter = std::make_unique<QPainter>();
  if (!d_->painter->begin(d_->Device())) {
    d_->Close(false);
    return false;
  }
  d_->painter->setRenderHint(QPainter::LosslessImageRendering, true);
  d_->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  return true;
}

HDC TPrintDocument::StartPage() {
  if (!d_->painter || d_->page) return nullptr;
  if (d_->pages > 0 && !d_->Device()->newPage()) return nullptr;
  if (d_->pageW <= 0 || d_->pageH <= 0) return nullptr;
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
  if (!d_->painter || !d_->page) return false;
  QImage image;
  d_->page->ToImage(image);
  d_->page.reset();
  // The page was drawn dot for dot: it goes onto the device at its own size.
  d_->painter->drawImage(QPoint(0, 0), image);
  ++d_->pages;
  return true;
}

bool TPrintDocument::EndDoc() {
  if (!d_->painter) return false;
  if (d_->page) EndPage();
  const bool hadPages = d_->pages > 0;
  const bool ok = d_->painter->end();
  d_->Close(true);
  if (!d_->file && d_->tempPath.isEmpty()) return ok;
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

void TPrintDocument::Abort() {
  if (d_->printer && d_->painter) d_->printer->abort();
  d_->Close(false);
}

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

std::unique_ptr<TPrintDocument> TPrinter::Open(const AnsiString& name, const TPrinterPaper& paper) const {
  auto d = std::make_unique<TPrintDocument::Impl>();
  d->paper = paper;
  const double wMm = paper.landscape ? paper.height_mm : paper.width_mm;
  const double hMm = paper.landscape ? paper.width_mm : paper.height_mm;
  if (ParseFilePrinter(name, d->dpiX, d->dpiY)) {
    d->file = true;
    d->pageW = static_cast<int>(wMm * d->dpiX / 25.4 + 0.5);
    d->pageH = static_cast<int>(hMm * d->dpiY / 25.4 + 0.5);
  } else {
    if (name.empty()) return nullptr;
    QPrinterInfo info = QPrinterInfo::printerInfo(Q(name));
    if (info.isNull()) return nullptr;
    d->printerName = Q(name);
    QPrinter probe(info, QPrinter::HighResolution);
    probe.setFullPage(false);
    QPageLayout layout = LayoutFor(paper);
    probe.setPageSize(layout.pageSize());
    probe.setPageOrientation(layout.orientation());
    d->dpiX = probe.logicalDpiX();
    d->dpiY = probe.logicalDpiY();
    const QRect r = probe.pageLayout().paintRectPixels(probe.resolution());
    d->pageW = r.width();
    d->pageH = r.height();
  }
  return std::make_unique<TPrintDocument>(std::move(d));
}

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
