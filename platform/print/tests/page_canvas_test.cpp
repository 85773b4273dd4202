// Printer pages go out as drawing commands: the same dots as a page bitmap,
// texts as texts, an element with a raster operation through a bitmap of
// its own size; through a private CUPS scheduler the page is the queue's
// printable area, unscaled, on a paper the queue has that holds it whole,
// and a job the scheduler does not take is not called printed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/print/page_canvas.h"
#include "platform/print/printer.h"
#include "platform/print/tests/cups_daemon.h"
#include "platform/print/tests/gray_page.h"

namespace {

using qx::testing::Shell;
using qx::testing::TGray;



TGray Render(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
  Shell("pdftoppm -r 300 -gray -singlefile '" + pdf.string() + "' '" + stem.string() + "'");
  TGray g;
  EXPECT_TRUE(g.Load(stem.string() + ".pgm")) << pdf;
  return g;
}

// libcups keeps the scheduler it found per thread: printing to the test's
// own scheduler runs on a thread that has not asked before.
void OnFreshThread(const std::function<void()>& f) { std::thread(f).join(); }

class PrintPages : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    std::string tmpl = (std::filesystem::temp_directory_path() / "qx-pages-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    Printer()->SetBitmapPages(false);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // One page of the file printer drawn by `draw`, as a page bitmap or as
  // drawing commands; the PDF written. The paper is 5 x 5 inches, whole
  // points, so the rendered dots fall on the printer's dots.
  std::filesystem::path PrintPage(bool bitmap, const std::function<void(TCanvas*)>& draw, const char* name) {
    Printer()->SetBitmapPages(bitmap);
    auto doc = Printer()->Open("PDF", TPrinterPaper{127, 127, false});
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    const auto path = dir_ / name;
    doc->SetOutputFile(path.string());
    EXPECT_TRUE(doc->StartDoc("strona"));
    TCanvas* c = doc->StartPage();
    EXPECT_NE(c, nullptr);
    if (c) draw(c);
    if (!bitmap) raster_ = dynamic_cast<TPrintPageCanvas*>(c) ? dynamic_cast<TPrintPageCanvas*>(c)->RasterElements() : -1;
    EXPECT_TRUE(doc->EndDoc());
    return path;
  }
  std::filesystem::path dir_;
  int raster_ = -1;
};

// A black box with text, then an inverted rectangle and a XOR line over it.
void InvertingDrawing(TCanvas* c) {
  c->Brush()->SetColor(clBlack);
  c->FillRect(TRect(100, 100, 300, 200));
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-40);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(20, 240, "Cena 12,99");
  TRect r(200, 150, 400, 250);
  InvertRect(c, &r);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(clWhite);
  c->Pen()->SetWidth(5);
  c->MoveTo(120, 90);
  c->LineTo(420, 140);
}

TEST_F(PrintPages, RasterOperationsMatchThePageBitmapThroughBitmapsOfTheirOwnSize) {
  const auto before = PrintPage(true, InvertingDrawing, "bitmap.pdf");
  const auto after = PrintPage(false, InvertingDrawing, "vector.pdf");
  EXPECT_EQ(raster_, 2);  // the inverted rectangle and the XOR line
  const TGray a = Render(before, dir_ / "a"), b = Render(after, dir_ / "b");
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  // Shapes (above the text) as on the bitmap, but for single edge dots of
  // the wide diagonal XOR line, which the element's bitmap strokes from
  // another origin; the text's edges within the tolerance of anti-aliasing.
  int differ = 0, ink = 0, textDiffer = 0, textInk = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      (y < 230 ? differ : textDiffer) += a.Dark(x, y) != b.Dark(x, y);
      (y < 230 ? ink : textInk) += a.Dark(x, y);
    }
  EXPECT_GT(ink, 15000);
  EXPECT_LT(differ, ink / 40) << differ << " of " << ink;
  EXPECT_GT(textInk, 1000);
  EXPECT_LT(textDiffer, textInk / 10) << textDiffer << " of " << textInk;
  // The dots of the inverted overlap and of the box outside it.
  EXPECT_FALSE(b.Dark(280, 160));
  EXPECT_TRUE(b.Dark(150, 175));
  EXPECT_TRUE(b.Dark(350, 225));
  // Each raster element is a picture of its own size; nothing else is.
  const std::string images = Shell("pdfimages -list '" + after.string() + "'");
  std::regex row(R"(\n\s*\d+\s+\d+\s+image\s+(\d+)\s+(\d+))");
  int pictures = 0;
  for (std::sregex_iterator it(images.begin(), images.end(), row), end; it != end; ++it) {
    ++pictures;
    EXPECT_LE(std::stoi((*it)[1]), 320) << images;
    EXPECT_LE(std::stoi((*it)[2]), 110) << images;
  }
  EXPECT_EQ(pictures, 2) << images;
  // Text stays text.
  EXPECT_NE(Shell("pdftotext '" + after.string() + "' -").find("Cena 12,99"), std::string::npos);
  EXPECT_EQ(Shell("pdftotext '" + before.string() + "' -").find("Cena"), std::string::npos);
}

TEST_F(PrintPages, TextsAndShapesGoOutAsCommandsWithTheFontEmbedded) {
  auto draw = [](TCanvas* c) {
    c->Font()->SetName("Times New Roman");
    c->Font()->SetHeight(-50);
    c->TextOut(30, 30, UnicodeString(u"Żółty ser 0,5 kg"));
    c->Pen()->SetWidth(3);
    c->Ellipse(300, 150, 500, 300);
    c->MoveTo(10, 330);
    c->LineTo(580, 330);
  };
  const auto pdf = PrintPage(false, draw, "wektor.pdf");
  EXPECT_EQ(raster_, 0);
  EXPECT_NE(Shell("pdftotext '" + pdf.string() + "' -").find("Żółty ser 0,5 kg"), std::string::npos);
  EXPECT_EQ(Shell("pdfimages -list '" + pdf.string() + "' | tail -n +3"), "");
  const std::string fonts = Shell("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
  EXPECT_FALSE(std::regex_search(fonts, std::regex(R"(\bno\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*\n)"))) << fonts;
  // The shapes are where the page bitmap has them.
  const TGray g = Render(pdf, dir_ / "w");
  EXPECT_TRUE(g.Dark(300, 225));   // left of the ellipse's outline
  EXPECT_FALSE(g.Dark(400, 225));  // its inside
  EXPECT_TRUE(g.Dark(579, 331));
  EXPECT_FALSE(g.Dark(400, 334));  // a 3-dot pen
}

// Clips, saved states, dotted outlines and wide pens: the dots of the page
// bitmap. (The page bitmap clips to a region of several rectangles one dot
// off, so the fill through such a clip is checked by its own dots.)
TEST_F(PrintPages, ClipsAndSavedStatesAsOnThePageBitmap) {
  auto shapes = [](TCanvas* c) {
    c->Brush()->SetColor(clBlack);
    const int saved = SaveDC(c);
    IntersectClipRect(c, 50, 50, 200, 150);
    c->FillRect(TRect(0, 0, 400, 300));  // only inside the clip
    RestoreDC(c, saved);
    IntersectClipRect(c, 10, 10, 10, 10);  // an empty clip: nothing shows
    c->FillRect(TRect(0, 250, 590, 350));
    SelectClipRgn(c, nullptr);
    c->Pen()->SetStyle(psDot);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(400, 20, 560, 120);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(4);
    c->Ellipse(420, 140, 540, 240);
    c->Polyline({TPoint(20, 320), TPoint(120, 240), TPoint(220, 330)});
  };
  const TGray a = Render(PrintPage(true, shapes, "bitmap.pdf"), dir_ / "a");
  const TGray b = Render(PrintPage(false, shapes, "vector.pdf"), dir_ / "b");
  EXPECT_EQ(raster_, 0);
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  int differ = 0, ink = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      differ += a.Dark(x, y) != b.Dark(x, y);
      ink += a.Dark(x, y);
    }
  EXPECT_GT(ink, 17000);
  // The wide diagonal strokes' edge dots may fall either way.
  EXPECT_LT(differ, ink / 50) << differ << " of " << ink;
  // The clip: its right edge excluded (its bottom edge the PDF renderer
  // rounds a row down).
  EXPECT_TRUE(b.Dark(50, 50));
  EXPECT_TRUE(b.Dark(199, 149));
  EXPECT_FALSE(b.Dark(200, 100));
  EXPECT_FALSE(b.Dark(100, 152));
  EXPECT_FALSE(b.Dark(49, 100));
  EXPECT_FALSE(b.Dark(300, 300));

  // A fill through a clip of two rectangles.
  auto gap = [](TCanvas* c) {
    c->Brush()->SetColor(clBlack);
    ExcludeClipRect(c, 300, 0, 350, 354);
    c->FillRect(TRect(250, 200, 500, 220));
  };
  const TGray g = Render(PrintPage(false, gap, "gap.pdf"), dir_ / "g");
  for (int y : {200, 219}) {
    EXPECT_TRUE(g.Dark(250, y));
    EXPECT_TRUE(g.Dark(299, y));
    EXPECT_FALSE(g.Dark(300, y));
    EXPECT_FALSE(g.Dark(349, y));
    EXPECT_TRUE(g.Dark(350, y));
    EXPECT_TRUE(g.Dark(499, y));
    EXPECT_FALSE(g.Dark(500, y));
  }
  EXPECT_FALSE(g.Dark(260, 199));
  EXPECT_FALSE(g.Dark(260, 220));
}

// ---- a CUPS queue

constexpr int kDots57mm = 673, kDots37mm = 437;  // printable area at 300 dpi

class CupsQueue : public PrintPages {
 protected:
  void SetUp() override {
    PrintPages::SetUp();
    cups_ = std::make_unique<qx::testing::TCupsDaemon>();
    if (!cups_->Ok()) GTEST_SKIP() << cups_->Why();
    ASSERT_TRUE(cups_->AddQueue("etykiety")) << cups_->ErrorLog();
  }
  void TearDown() override {
    cups_.reset();
    unsetenv("CUPS_SERVER");
    PrintPages::TearDown();
  }
  std::unique_ptr<qx::testing::TCupsDaemon> cups_;
};

TEST_F(CupsQueue, ThePageIsThePrintableAreaUnscaledFromItsCorner) {
  OnFreshThread([&] {
    ASSERT_TRUE(Printer()->Exists("etykiety"));
    auto doc = Printer()->Open("etykiety", TPrinterPaper{64, 44, false});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DpiX(), 300);
    EXPECT_EQ(doc->PageWidth(), kDots57mm);
    EXPECT_EQ(doc->PageHeight(), kDots37mm);
    ASSERT_TRUE(doc->StartDoc("etykieta"));
    TCanvas* c = doc->StartPage();
    ASSERT_NE(c, nullptr);
    // Black far beyond the page, with a white window of 118 x 59 dots
    // (10 x 5 mm) at dot (100, 100).
    c->Brush()->SetColor(clBlack);
    c->FillRect(TRect(-500, -500, 3000, 3000));
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(100, 100, 218, 159));
      EXPECT_TRUE(doc->EndDoc());
  });
  ASSERT_TRUE(cups_->WaitForOutput("etykiety")) << cups_->ErrorLog();
  std::filesystem::copy_file(cups_->Output("etykiety"), "/tmp/i69_cups_out.pdf", std::filesystem::copy_options::overwrite_existing);
  const auto out = cups_->Output("etykiety");
  const std::string info = Shell("pdfinfo '" + out.string() + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+181(\.\d+)? x 12[45](\.\d+)? pts)"))) << info;
  const TGray g = Render(out, dir_ / "q");
  // 64 x 44 mm at 300 dpi; ink only on the printable area, 3 mm from the
  // left and top edges.
  EXPECT_NEAR(g.w, 756, 1);
  EXPECT_NEAR(g.h, 520, 1);
  const TRect ink = g.InkBox();
  EXPECT_NEAR(ink.Left, 35, 1);
  EXPECT_NEAR(ink.Top, 35, 1);
  EXPECT_NEAR(ink.Width(), kDots57mm, 1);
  EXPECT_NEAR(ink.Height(), kDots37mm, 1);
  // The window: at its dots from the corner, at its size.
  int wx0 = -1, wx1 = -1;
  const int y = ink.Top + 130;
  for (int x = ink.Left; x < ink.Right; ++x)
    if (!g.Dark(x, y)) {
      if (wx0 < 0) wx0 = x;
      wx1 = x + 1;
    }
  EXPECT_NEAR(wx0 - ink.Left, 100, 1);
  EXPECT_NEAR(wx1 - wx0, 118, 1);
}

TEST_F(CupsQueue, StateTellsWhyAPrinterCannotTakeJobs) {
  // Each step changes the scheduler or the queue, then asks about both the
  // queue and a name no queue has.
  struct Step {
    const char* what;
    std::function<bool()> change;
    TPrinterState queue, missing;
  } steps[] = {
      {"running", [] { return true; }, TPrinterState::Ready, TPrinterState::NotFound},
      {"rejecting", [&] { return cups_->Accept("etykiety", false); }, TPrinterState::NotAccepting,
       TPrinterState::NotFound},
      {"accepting", [&] { return cups_->Accept("etykiety", true); }, TPrinterState::Ready, TPrinterState::NotFound},
      {"stopped", [&] { cups_->Stop(); return true; }, TPrinterState::NoService, TPrinterState::NoService},
      {"started", [&] { return cups_->Restart(); }, TPrinterState::Ready, TPrinterState::NotFound},
      {"removed", [&] { return cups_->RemoveQueue("etykiety"); }, TPrinterState::NotFound, TPrinterState::NotFound},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.change()) << step.what << cups_->ErrorLog();
    // An answer serves the same printer for a moment: each step waits it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 50));
    EXPECT_EQ(Printer()->State("etykiety"), step.queue) << step.what;
    EXPECT_EQ(Printer()->State("brak"), step.missing) << step.what;
    // The file printer needs no print service.
    EXPECT_EQ(Printer()->State("PDF 203"), TPrinterState::Ready) << step.what;
  }
}

TEST_F(CupsQueue, AJobTheSchedulerDoesNotTakeIsNotPrinted) {
  OnFreshThread([&] {
    // The queue goes away while the document is being drawn.
    auto doc = Printer()->Open("etykiety", TPrinterPaper{64, 44, false});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->StartDoc("etykieta"));
    TCanvas* c = doc->StartPage();
    ASSERT_NE(c, nullptr);
    c->TextOut(10, 10, "Ser");
    ASSERT_TRUE(cups_->RemoveQueue("etykiety"));
    EXPECT_FALSE(doc->EndDoc());
    EXPECT_FALSE(Printer()->Exists("etykiety"));
  });
  EXPECT_FALSE(std::filesystem::exists(cups_->Output("etykiety")));
  // Nor does a scheduler that is not running.
  ASSERT_TRUE(cups_->AddQueue("druga"));
  cups_->Stop();
  OnFreshThread([&] {
    EXPECT_FALSE(Printer()->Exists("druga"));
    EXPECT_EQ(Printer()->Open("druga", TPrinterPaper{64, 44, false}), nullptr);
  });
  // No document is left in the temporary folder.
  const std::string mine = ".druk-" + std::to_string(::getpid()) + "-";
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_EQ(e.path().filename().string().rfind(mine, 0), std::string::npos) << e.path();
}

// ---- the paper a page goes out on

class CupsMedia : public PrintPages {
 protected:
  void SetUp() override {
    PrintPages::SetUp();
    cups_ = std::make_unique<qx::testing::TCupsDaemon>();
    if (!cups_->Ok()) GTEST_SKIP() << cups_->Why();
    const auto zebra = cups_->SamplePpd("zebra.ppd"), dymo = cups_->SamplePpd("dymo.ppd");
    const std::filesystem::path generic = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
    if (zebra.empty() || dymo.empty() || !std::filesystem::exists(generic))
      GTEST_SKIP() << "ppdc (cups-ppdc) or the Generic PDF PPD (cups-filters) is missing";
    ASSERT_TRUE(cups_->AddQueue("zebra", zebra)) << cups_->ErrorLog();
    ASSERT_TRUE(cups_->AddQueue("dymo", dymo)) << cups_->ErrorLog();
    ASSERT_TRUE(cups_->AddQueue("generic", generic)) << cups_->ErrorLog();
  }
  void TearDown() override {
    cups_.reset();
    unsetenv("CUPS_SERVER");
    PrintPages::TearDown();
  }
  std::unique_ptr<qx::testing::TCupsDaemon> cups_;
};

int Dots300(double mm) { return static_cast<int>(mm * 300 / 25.4 + 0.5); }

TEST_F(CupsMedia, ThePageGoesOutWholeOnAPaperThatHoldsIt) {
  struct Case {
    const char* queue;
    TPrinterPaper paper;
    TPaperFit fit;
    const char* media;   // the media CUPS is asked for
    double sheetW, sheetH;  // the document's sheet, mm
    double left, top;       // where the page starts on it, mm
  };
  const Case cases[] = {
      // A sheet of labels on A4: A4 with the printer's margins, as always.
      {"generic", {210, 297, false}, TPaperFit::Listed, "iso_a4_210x297mm", 210, 297, 6.35, 12.7},
      {"generic", {210, 297, true}, TPaperFit::Listed, "iso_a4_210x297mm", 297, 210, 12.7, 6.35},
      // A listed paper within 1 mm of the page.
      {"generic", {69, 95, false}, TPaperFit::Listed, "custom_68.79x95.25mm_68.79x95.25mm", 68.79, 95.25, 6.35, 12.7},
      {"zebra", {51, 25, false}, TPaperFit::Listed, "custom_2x1in_2x1in", 50.8, 25.4, 0, 0},
      {"zebra", {25, 51, false}, TPaperFit::Listed, "custom_2x1in_2x1in", 25.4, 50.8, 0, 0},
      // The page's own size where the printer takes custom sizes: the
      // label from the paper's corner.
      {"zebra", {64, 44, false}, TPaperFit::Custom, "Custom.64x44mm", 64, 44, 0, 0},
      // Neither: the smallest paper holding the page within its margins,
      // across the paper when only so it fits.
      {"dymo", {52, 40, false}, TPaperFit::Larger, "custom_53.98x69.85mm_53.98x69.85mm", 53.98, 69.85, 0.71, 5.26},
      {"dymo", {64, 44, false}, TPaperFit::Larger, "custom_57.15x79.38mm_57.15x79.38mm", 79.38, 57.15, 5.26, 0.71},
      {"generic", {64, 44, false}, TPaperFit::Larger, "custom_68.79x95.25mm_68.79x95.25mm", 95.25, 68.79, 12.7, 6.35},
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.paper.width_mm) + "x" +
                 std::to_string(c.paper.height_mm) + (c.paper.landscape ? " landscape" : ""));
    const double pageW = c.paper.landscape ? c.paper.height_mm : c.paper.width_mm;
    const double pageH = c.paper.landscape ? c.paper.width_mm : c.paper.height_mm;
    OnFreshThread([&] {
      auto doc = Printer()->Open(c.queue, c.paper);
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->Medium().fit, c.fit);
      EXPECT_EQ(doc->Medium().name, c.media);
      ASSERT_TRUE(doc->StartDoc("etykieta"));
      TCanvas* cv = doc->StartPage();
      ASSERT_NE(cv, nullptr);
      // The page black, as far as it reaches.
      const int dpi = doc->DpiX();
      cv->Brush()->SetColor(clBlack);
      cv->FillRect(TRect(0, 0, static_cast<int>(pageW * dpi / 25.4 + 0.5), static_cast<int>(pageH * dpi / 25.4 + 0.5)));
      EXPECT_TRUE(doc->EndDoc());
    });
    ++job;
    ASSERT_TRUE(cups_->WaitForJobs()) << cups_->ErrorLog();
    EXPECT_NE((" " + cups_->JobOptions(job) + " ").find(std::string(" media=") + c.media + " "), std::string::npos)
        << cups_->JobOptions(job);
    const TGray g = Render(cups_->SpooledDocument(job), dir_ / ("m" + std::to_string(job)));
    EXPECT_NEAR(g.w, Dots300(c.sheetW), 1);
    EXPECT_NEAR(g.h, Dots300(c.sheetH), 1);
    const TRect ink = g.InkBox();
    EXPECT_NEAR(ink.Left, Dots300(c.left), 1);
    EXPECT_NEAR(ink.Top, Dots300(c.top), 1);
    // A label page lies whole on its paper; the A4 sheet keeps to the
    // printable area.
    EXPECT_NEAR(ink.Width(), Dots300(std::min(pageW, c.sheetW - 2 * c.left)), 2);
    EXPECT_NEAR(ink.Height(), Dots300(std::min(pageH, c.sheetH - 2 * c.top)), 2);
  }
}

TEST_F(CupsMedia, APageNoPaperHoldsIsNotPrintedCut) {
  OnFreshThread([&] {
    // The sample label printer's papers are at most 57 mm wide.
    auto doc = Printer()->Open("dymo", TPrinterPaper{210, 297, false});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Medium().fit, TPaperFit::None);
    EXPECT_FALSE(doc->StartDoc("etykieta"));
  });
  EXPECT_TRUE(cups_->JobOptions(1).empty());
}

}  // namespace
