// The driver build's road to paper: the label reader, the sheet layout, the
// printer context and its refusals, and whole documents on the file printer
// checked with qpdf and pdftoppm.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/test_support.h"
#include "platform/print/printer.h"
#include "platform/system/file_system.h"
#include "server/driver/barcode_symbols.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"
#include "server/driver/tests/label_files.h"
#include "server/driver/tests/tool_util.h"
#include "platform/print/tests/gray_page.h"

namespace driver {
namespace {

using qx::testing::Shell;
using qx::testing::TGray;

using testing::TLabelSpec;
using testing::TRecord;


TRecord TextRec(int x, int y, std::uint8_t mode, const char* text) {
  labelfile::TextRecord r;
  r.x1 = static_cast<std::int16_t>(x);
  r.y1 = static_cast<std::int16_t>(y);
  r.style = static_cast<std::uint8_t>(mode << 2);
  r.height_lo = 10;
  std::snprintf(r.font.data(), r.font.size(), "Arial");
  std::snprintf(r.text.data(), r.text.size(), "%s", text);
  return {1, [r](std::FILE* f) { return r.Write(f); }};
}

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    dir_ = testing::UniqueTempDir("qx-sheets");
    setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
    worker_ = std::make_unique<TMain>(nullptr, TTrayHost{}, state_);
  }
  void TearDown() override {
    if (worker_ && worker_->Started()) {
      worker_->Terminate();
      worker_->WaitFor();
    }
    worker_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  AnsiString Label(const TLabelSpec& layout, int count = -1, const char* name = "etykieta.qxs") {
    auto path = dir_ / name;
    testing::WriteLabel(path, layout, count);
    return path.string();
  }
  bool Load(const AnsiString& path) {
    worker_->format = path;
    return worker_->load_format();
  }
  AnsiString Blad() { return state_.Get(&TJobValues::blad); }
  std::vector<std::filesystem::path> Pdfs() {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "wydruki", ec)) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  void RunJob(std::uint8_t code) {
    if (!worker_->Started()) worker_->Start();
    ASSERT_TRUE(state_.HandOver(code, true));
    ASSERT_TRUE(qx::gui::testing::ProcessMessagesUntil(
        [&] { return state_.PendingJobs() == 0 && !state_.IsBusy(); }, 20000));
  }
  void Order(const AnsiString& label, const char* printer, std::uint16_t quantity, const char* value = "Ser") {
    auto l = state_.Lock();
    l->Mokvane[0] = value;
    l->format = label;
    l->drukarka = printer;
    l->ilosc = quantity;
  }

  std::filesystem::path dir_;
  TJobState state_;
  std::unique_ptr<TMain> worker_;
};

TEST_F(Sheets, ReaderErrors) {
  TLabelSpec good;
  good.records = {testing::FieldRec(1, 2, 2, 10), testing::LineRec(0, 0, 10, 0, 3)};
  const AnsiString kRead = A("Nie mogę poprawnie odczytać pliku.");
  const AnsiString kDamaged = A("Plik jest uszkodzony.");
  struct Case {
    const char* what;
    std::function<AnsiString()> make;
    AnsiString blad;
  };
  std::vector<Case> cases = {
      {"good", [&] { return Label(good); }, ""},
      {"magic 3", [&] { auto s = good; s.magic = "QXSerwer3 "; return Label(s); }, ""},
      {"version 61", [&] { auto s = good; s.version = 61; return Label(s); }, ""},
      {"version 62", [&] { auto s = good; s.version = 62; return Label(s); },
       A("Plik QXS wygenerowany przez nowszą wersję QXEdytora lub QXEdytora2")},
      {"bad magic", [&] { auto s = good; s.magic = "QXSerwer4 "; return Label(s); },
       A("To nie jest plik z opisem etykiety.")},
      {"empty file", [&] { std::ofstream(dir_ / "pusty.qxs"); return AnsiString((dir_ / "pusty.qxs").string()); }, kRead},
      {"count 0", [&] { TLabelSpec s; return Label(s); }, kRead},
      {"count 101", [&] { return Label(good, 101); }, kDamaged},
      {"kind 0", [&] { auto s = good; s.records[1].kind = 0; return Label(s); }, kDamaged},
      {"kind 8", [&] { auto s = good; s.records[1].kind = 8; return Label(s); }, kDamaged},
      {"field id 340", [&] { auto s = good; s.records[0] = testing::FieldRec(340, 1, 1, 8); return Label(s); }, kDamaged},
      {"field id 0", [&] { auto s = good; s.records[0] = testing::FieldRec(0, 1, 1, 8); return Label(s); }, kDamaged},
      {"barcode size 12", [&] { auto s = good; s.records[1] = testing::BarcodeRec(3, 1, 1, 10, 12); return Label(s); }, kDamaged},
      {"trailer swapped", [&] { auto s = good; s.trailer = 0x55AA; return Label(s); }, kDamaged},
      {"short record", [&] {
         const AnsiString path = Label(good, -1, "krotki.qxs");
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
         return path;
       }, kRead},
      {"missing", [&] { return AnsiString((dir_ / "brak.qxs").string()); },
       A("Nie mogę otworzyć pliku. Błąd odczytu formatu etykiety.")},
      {"folder", [&] { std::filesystem::create_directory(dir_ / "katalog.qxs"); return AnsiString((dir_ / "katalog.qxs").string()); },
       A("Nie mogę otworzyć pliku. Błąd odczytu formatu etykiety.")},
      {"other extension", [&] { return Label(good, -1, "etykieta.txt"); },
       A("Nie mogę otworzyć pliku. Błąd odczytu formatu etykiety.")},
  };
  for (const auto& c : cases) {
    state_.Set(&TJobValues::blad, AnsiString("stary"));
    worker_->format_name = "x";
    const bool ok = Load(c.make());
    EXPECT_EQ(ok, c.blad.empty()) << c.what;
    EXPECT_EQ(Blad(), c.blad) << c.what;
    if (ok) {
      EXPECT_EQ(worker_->elements_cnt, 2) << c.what;
    } else {
      EXPECT_EQ(worker_->elements_cnt, 0) << c.what;
      for (auto& e : worker_->elements) EXPECT_EQ(e, nullptr) << c.what;
    }
  }
}

TEST_F(Sheets, OldFilesKeepTheirBackgroundAsAWritingMode) {
  TLabelSpec s;
  s.version = 29;
  s.records = {TextRec(1, 1, 2, "a"), TextRec(1, 5, 0, "b")};
  ASSERT_TRUE(Load(Label(s))) << Blad();
  auto* t = static_cast<Text*>(worker_->elements[0].get());
  EXPECT_EQ(t->opaque, 1);
  EXPECT_EQ(t->foreColor, (TRgb{255, 255, 255}));
  auto* u = static_cast<Text*>(worker_->elements[1].get());
  EXPECT_EQ(u->backColor, (TRgb{255, 255, 255}));
}

TEST_F(Sheets, GetBladOtwarciaPlikuNamesTheReason) {
  // The reasons of a write are said in the program's language; the others
  // are fixed Polish lines, and an unknown number stays a number.
  struct Case {
    std::uint32_t code;
    const char* line;
    const char* english;  // null: the same line
  } cases[] = {
      {2, "\nNie znaleziono pliku: /a/b.qxs", nullptr},
      {3, "\nBłędna ścieżka do pliku: /a/b.qxs", nullptr},
      {5, "\nBrak dostępu/uprawnienia do pliku: /a/b.qxs", nullptr},
      {32, "\nPlik: \"/a/b.qxs\" jest otwarty przez inny proces bez współdzielenia", nullptr},
      {267, "\nŚcieżka jest katalogiem, nie plikiem!", nullptr},
      {112, "\nBrak miejsca na dysku (kod błędu: 112)", "\nThere is not enough space on the disk (error code: 112)"},
      {39, "\nBrak miejsca na dysku (kod błędu: 39)", "\nThere is not enough space on the disk (error code: 39)"},
      {4, "\nZbyt wiele otwartych plików (kod błędu: 4)", "\nToo many files are open (error code: 4)"},
      {19, "\nNośnik jest zabezpieczony przed zapisem (kod błędu: 19)",
       "\nThe medium is write-protected (error code: 19)"},
      {21, "\nUrządzenie nie jest gotowe (kod błędu: 21)", "\nThe device is not ready (error code: 21)"},
      {29, "\nBłąd zapisu na urządzeniu (kod błędu: 29)", "\nThe device cannot be written to (error code: 29)"},
      {223, "\nPlik przekroczyłby największy dozwolony rozmiar (kod błędu: 223)",
       "\nThe file would exceed the largest size allowed (error code: 223)"},
      {1117, "\nBłąd wejścia/wyjścia urządzenia (kod błędu: 1117)",
       "\nInput/output error of the device (error code: 1117)"},
      {1450, "\nKod błędu: 1450", nullptr},
      {0x20000000u | 200, "\nKod błędu: 536871112", nullptr},
  };
  for (const auto& c : cases) {
    SetLastError(c.code);
    EXPECT_EQ(TMain::GetBladOtwarciaPliku("M", "/a/b.qxs"), "M" + A(c.line)) << c.code;
  }
  ShippedEnglishTexts english;
  ASSERT_TRUE(english.Loaded()) << english.Code();
  for (const auto& c : cases) {
    SetLastError(c.code);
    EXPECT_EQ(TMain::GetBladOtwarciaPliku("M", "/a/b.qxs"), "M" + A(c.english ? c.english : c.line)) << c.code;
  }
}

TEST_F(Sheets, LayoutTable) {
  struct Case {
    int w, h, paper, orientation, version, cw, ch;
    int columns, rows;
  } cases[] = {
      {60, 40, 0, 0, 61, 0, 0, 3, 6},     // A4 portrait
      {60, 40, 0, 1, 61, 0, 0, 4, 4},     // A4 landscape
      {250, 40, 0, 0, 61, 0, 0, 0, 6},    // wider than the paper
      {60, 40, 7, 1, 61, 100, 200, 3, 2}, // custom, turned: 200 x 100
      {60, 40, 7, 1, 39, 100, 200, 1, 4}, // custom before version 40: not turned
  };
  for (const auto& c : cases) {
    labelfile::PageLayout p;
    p.paper = static_cast<std::uint8_t>(c.paper);
    p.orientation = static_cast<std::uint8_t>(c.orientation);
    p.user_width = static_cast<std::uint16_t>(c.cw);
    p.user_height = static_cast<std::uint16_t>(c.ch);
    p.left = p.top = 5;
    p.gap_x = p.gap_y = 2;
    worker_->page = p.ToBytes();
    worker_->label_size = {c.w, c.h};
    file_ver = static_cast<std::uint8_t>(c.version);
    worker_->ComputeSheetLayout();
    EXPECT_EQ(worker_->labels_per_sheet, c.columns * c.rows) << c.w << " " << c.paper << " " << c.orientation;
    if (c.columns * c.rows > 0) {
      EXPECT_EQ(worker_->cells[0].x, 5);
      EXPECT_EQ(worker_->cells[0].y, 5);
      EXPECT_EQ(worker_->footer_pos.y, c.rows * (c.h + 2) + 3);
    }
  }
  // The portrait A4 case in detail.
  labelfile::PageLayout p;
  p.left = p.top = 5;
  p.gap_x = p.gap_y = 2;
  worker_->page = p.ToBytes();
  worker_->label_size = {60, 40};
  worker_->ComputeSheetLayout();
  EXPECT_EQ(worker_->cells[1].x, 67);
  EXPECT_EQ(worker_->cells[3].y, 47);
  EXPECT_EQ(worker_->footer_pos.x, 2);
  EXPECT_EQ(worker_->footer_pos.y, 255);
  // A step of 0 and unknown paper or orientation are refused, not divided.
  worker_->label_size = {0, 40};
  p.gap_x = 0;
  worker_->page = p.ToBytes();
  worker_->ComputeSheetLayout();
  EXPECT_EQ(worker_->labels_per_sheet, 0);
  EXPECT_FALSE(worker_->layout_error.empty());
  worker_->label_size = {60, 40};
  p.orientation = 2;
  worker_->page = p.ToBytes();
  worker_->ComputeSheetLayout();
  EXPECT_EQ(worker_->labels_per_sheet, 0);
  EXPECT_FALSE(worker_->layout_error.empty());
}

TEST_F(Sheets, PrinterContextRefusals) {
  struct Case {
    const char* printer;
    const char* blad;
    int dpi;
  } cases[] = {
      {"PDF 600x300", "Drukarka ma różną rozdzielczość dla osi poziomej i pionowej", 0},
      {"PDF 120", "Drukarka ma zbyt niską rozdzielczość. Wymagane minimum to 150 dpi", 0},
      {"Nie ma takiej drukarki", "Błąd tworzenia opisu drukarki. (1)\nNie ma drukarki o nazwie: \"Nie ma takiej drukarki\"", 0},
      {"", "Błąd tworzenia opisu drukarki. (1)\nNie ma drukarki o nazwie: \"\"", 0},
      {"PDF 150", "", 150},
      {"PDF 200", "", 200},
      {"PDF", "", 300},
  };
  // The installed printers: the file printer alone.
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF"});
  for (const auto& c : cases) {
    worker_->printer_name = c.printer;
    EXPECT_EQ(worker_->open_port(), c.dpi != 0) << c.printer;
    EXPECT_EQ(Blad(), A(c.blad)) << c.printer;
    if (c.dpi) {
      EXPECT_EQ(dpi, c.dpi);
      EXPECT_FLOAT_EQ(dpm, static_cast<float>(c.dpi / 25.4));
    }
  }
  Printer()->SetPrintersForTest(std::nullopt);
}

// A4 portrait, labels 60 x 40 mm with 2 mm gaps and 5 mm margins: 18 a sheet.
TLabelSpec A4Sheet() {
  TLabelSpec s;
  s.page.left = s.page.top = 5;
  s.page.gap_x = s.page.gap_y = 2;
  s.records = {testing::FieldRec(1, 2, 2, 10), testing::LineRec(10, 20, 50, 20, 5)};
  return s;
}

// 60 x 40 mm on 70 x 50 mm paper: one label a sheet.
TLabelSpec OneLabelSheet() {
  TLabelSpec s = A4Sheet();
  s.page.paper = 7;
  s.page.user_width = 70;
  s.page.user_height = 50;
  return s;
}

int Pages(const std::filesystem::path& pdf) {
  return std::atoi(Shell("qpdf --show-npages '" + pdf.string() + "' 2>/dev/null").c_str());
}

TEST_F(Sheets, QuantityAcrossSheetsMakesOneDocument) {
  const AnsiString label = Label(A4Sheet());
  Order(label, "PDF", 40);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(Blad(), "");
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 4);
  auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(Pages(pdfs[0]), 2);
  // 14 more fill the sheet with the 4 waiting: a document of its own.
  Order(label, "PDF", 18);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 4);
  pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 2u);
  // Code 2 prints the rest; a changed label prints the waiting ones first.
  Order(label, "PDF", 3);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 7);
  TLabelSpec other = A4Sheet();
  other.width = 100;
  Order(Label(other, -1, "inna.qxs"), "PDF", 1);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(Pdfs().size(), 3u);
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 1);
  RunJob(JOB_DRUKUJ);
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 4u);
  for (const auto& pdf : pdfs) {
    EXPECT_EQ(pdf.extension(), ".pdf");
    EXPECT_NE(Shell("qpdf --check '" + pdf.string() + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos)
        << pdf;
  }
}

TEST_F(Sheets, RefusalsOfTheStore) {
  TLabelSpec wide = A4Sheet();
  wide.width = 250;
  const AnsiString label = Label(wide);
  Order(label, "PDF", 1);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("Rozmiar etykiety plus marginesów równy lub większy od formatu zadeklarowanej kartki."));
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  Order(Label(A4Sheet(), -1, "dobra.qxs"), "", 1);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("Nie określona drukarka."));
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  Order(AnsiString((dir_ / "brak.qxs").string()), "PDF", 1);
  RunJob(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety.\nNie znaleziono pliku: ") +
                        AnsiString((dir_ / "brak.qxs").string()));
  // Labels for a printer that is not there are not stored at all.
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF"});
  Order(Label(OneLabelSheet(), -1, "jedna.qxs"), "Nie ma takiej drukarki", 3);
  RunJob(JOB_MALUJ);
  Printer()->SetPrintersForTest(std::nullopt);
  EXPECT_EQ(Blad(), A("Błąd tworzenia opisu drukarki. (1)\nNie ma drukarki o nazwie: \"Nie ma takiej drukarki\""));
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  EXPECT_TRUE(Pdfs().empty());
}

// What the fronts of this build ask before they take a print request.
TEST_F(Sheets, PrintRequestsRefusedBeforeTheyAreTaken) {
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF", "etykiety"});
  const struct {
    const char* printer;
    std::uint16_t held;
    TPrintRefusal::TKind kind;
    const char* blad;
  } cases[] = {
      {"etykiety", 0, TPrintRefusal::None, ""},
      {"PDF 203", TMain::MAX_HELD_JOBS - 1, TPrintRefusal::None, ""},
      {"brak", 0, TPrintRefusal::NoPrinter, "Błąd tworzenia opisu drukarki. (1)\nNie ma drukarki o nazwie: \"brak\""},
      {"etykiety", TMain::MAX_HELD_JOBS, TPrintRefusal::Busy,
       "Etykieta nie została przyjęta: bufor jest pełny etykiet czekających na drukarkę, która ich nie przyjmuje."},
  };
  for (const auto& c : cases) {
    const TPrintRefusal r = PrintRequestRefusal(c.printer, c.held);
    EXPECT_EQ(r.kind, c.kind) << c.printer;
    EXPECT_EQ(r.blad, A(c.blad)) << c.printer;
  }
  Printer()->SetPrintersForTest(std::nullopt);
}

// While a sheet cannot be printed, its labels stay with their label file and
// printer, and the jobs for that printer wait behind them; another printer's
// labels do not. Once the printers work again, every label comes out once,
// in order, each on its own label.
TEST_F(Sheets, JobsWaitBehindASheetThatCannotBePrinted) {
  const AnsiString one = Label(OneLabelSheet(), -1, "jedna.qxs");
  TLabelSpec otherSpec = OneLabelSheet();
  otherSpec.records = {testing::LineRec(10, 20, 50, 20, 5), testing::FieldRec(1, 2, 2, 10)};
  const AnsiString other = Label(otherSpec, -1, "druga.qxs");
  // The file printer cannot make its folder under a plain file.
  std::ofstream(dir_ / "plik") << "x";
  setenv("QX_PRINT_DIR", (dir_ / "plik" / "wydruki").c_str(), 1);
  auto held = [&](const char* printer) { return HeldJobsFor(*state_.Lock(), printer); };
  struct Job {
    AnsiString label;
    const char* printer;
    std::uint16_t quantity;
    const char* text;
    int held;  // jobs held back for its printer after this one
    int kept;  // labels of sheets not printed, for every printer
  } jobs[] = {
      {one, "PDF", 1, "Alfa", 0, 1},       // fills its sheet, which stays
      {one, "PDF", 2, "Beta", 1, 1},       // the same printer: waits
      {other, "PDF", 1, "Gamma", 2, 1},    // another label: waits too
      {one, "PDF 203", 1, "Delta", 0, 2},  // another printer: its own sheet, kept for it
  };
  for (const Job& j : jobs) {
    Order(j.label, j.printer, j.quantity, j.text);
    RunJob(JOB_MALUJ);
    EXPECT_EQ(Blad(), A("Nie mogę rozpocząć dokumentu wydruku.")) << j.text;
    EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), j.kept) << j.text;
    EXPECT_EQ(held(j.printer), j.held) << j.text;
  }
  setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
  RunJob(JOB_DRUKUJ);
  EXPECT_EQ(Blad(), "");
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  EXPECT_EQ(held("PDF"), 0);
  std::string printed;
  for (const auto& pdf : Pdfs()) printed += Shell("pdftotext '" + pdf.string() + "' - | tr -s ' \\n' ' '");
  for (const auto& [text, times] : std::map<std::string, int>{{"Alfa", 1}, {"Beta", 2}, {"Gamma", 1}, {"Delta", 1}}) {
    int n = 0;
    for (auto at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++n;
    EXPECT_EQ(n, times) << text << " in " << printed;
  }
  // In order, one document a job.
  EXPECT_LT(printed.find("Alfa"), printed.find("Beta"));
  EXPECT_LT(printed.rfind("Beta"), printed.find("Gamma"));
  EXPECT_LT(printed.find("Gamma"), printed.find("Delta"));
  EXPECT_EQ(Pdfs().size(), 4u);

  // Code 3 discards the waiting labels and the jobs held behind them.
  setenv("QX_PRINT_DIR", (dir_ / "plik" / "wydruki").c_str(), 1);
  for (const char* text : {"Epsilon", "Zeta"}) {
    Order(one, "PDF", 1, text);
    RunJob(JOB_MALUJ);
  }
  EXPECT_EQ(held("PDF"), 1);
  RunJob(JOB_ZERUJ);
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  EXPECT_EQ(held("PDF"), 0);
  setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
  RunJob(JOB_DRUKUJ);
  EXPECT_EQ(Pdfs().size(), 4u);
}

// Labels left in the file of kept labels at a stop are printed when the
// worker starts, once, and the file goes; a damaged file is set aside with
// the reason in `blad`, and the worker starts without it.
// A file of kept labels that holds no label and no job.
bool HoldsNothing(const AnsiString& file) {
  std::string text, why;
  TSpoolContent content;
  TSpoolBounds bounds{1000, 1000, 1000, 1000};
  if (!ReadWholeFile(file, text) || !ReadSpoolText(text, content, why, bounds)) return false;
  return content.kept.empty() && content.jobs.empty();
}

TEST_F(Sheets, KeptLabelsLeftAtAStopPrintAtTheStart) {
  const AnsiString one = Label(OneLabelSheet(), -1, "jedna.qxs");
  const AnsiString file = (dir_ / "oczekujace.txt").string();
  TKeptByPrinter kept;
  for (const char* text : {"Alfa", "Beta"}) {
    auto values = std::make_shared<TLabelCopy>();
    values->Set(0, text);
    kept["PDF"].push_back({one, values, 2, text[0] == 'B', {}});
  }
  {
    std::ofstream(file.c_str(), std::ios::binary) << KeptLabelsText(kept);
  }
  state_.OpenSpool(file, KeptFileBounds());
  worker_->Start();
  ASSERT_TRUE(qx::gui::testing::ProcessMessagesUntil([&] { return Pdfs().size() == 2; }, 20000));
  RunJob(JOB_NONE);
  // The file stays while the worker runs, with nothing left in it.
  EXPECT_TRUE(HoldsNothing(file));
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
  std::string printed;
  for (const auto& pdf : Pdfs()) printed += Shell("pdftotext '" + pdf.string() + "' - | tr -s ' \\n' ' '");
  for (const char* text : {"Alfa", "Beta"}) {
    int n = 0;
    for (auto at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++n;
    EXPECT_EQ(n, 2) << text << " in " << printed;
  }
  EXPECT_LT(printed.rfind("Alfa"), printed.find("Beta"));
  worker_->Terminate();
  worker_->WaitFor();
  EXPECT_FALSE(std::filesystem::exists(file.c_str()));

  std::ofstream(file.c_str(), std::ios::binary) << KeptLabelsText(kept).substr(0, 60);
  state_.OpenSpool(file, KeptFileBounds());
  worker_ = std::make_unique<TMain>(nullptr, TTrayHost{}, state_);
  RunJob(JOB_NONE);
  EXPECT_EQ(Blad().rfind(A("Plik etykiet oczekujących jest uszkodzony; odłożony jako: ") + file + ".", 0), 0u)
      << Blad();
  EXPECT_TRUE(HoldsNothing(file));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_))
    aside += e.path().filename().string().find("uszkodzony") != std::string::npos;
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(Pdfs().size(), 2u);
}

// Reads a PGM written by pdftoppm -gray.

TEST_F(Sheets, ElementsStandWhereTheArithmeticPutsThem) {
  for (int res : {300, 203}) {
    SCOPED_TRACE(res);
    std::filesystem::remove_all(dir_ / "wydruki");
    const std::string printer = res == 300 ? "PDF" : "PDF " + std::to_string(res);
    TLabelSpec s = A4Sheet();
    Order(Label(s), printer.c_str(), 2);
    RunJob(JOB_MALUJ);
    RunJob(JOB_DRUKUJ);
    auto pdfs = Pdfs();
    ASSERT_EQ(pdfs.size(), 1u) << Blad();
    Shell("pdftoppm -r " + std::to_string(res) + " -gray -singlefile '" + pdfs[0].string() + "' '" +
        (dir_ / "strona").string() + "'");
    TGray g;
    ASSERT_TRUE(g.Load(dir_ / "strona.pgm"));
    const float m = static_cast<float>(res / 25.4);
    EXPECT_EQ(g.w, static_cast<int>(210 * m + 0.5f));
    // The line of label 1 (cell at 67, 5 mm) from 10 to 50 mm at 20 mm, 0.5 mm thick.
    const int y = round_(m * 25.0f);
    const int x0 = round_(m * 77.0f), x1 = round_(m * 117.0f);
    EXPECT_TRUE(g.Dark(x0 + 3, y + 1));
    EXPECT_TRUE(g.Dark(x1 - 3, y + 1));
    EXPECT_FALSE(g.Dark(x0 - 4, y + 1));
    EXPECT_FALSE(g.Dark(x1 + 4, y + 1));
    EXPECT_FALSE(g.Dark(x0 + 3, y - 4));
    // The third cell stays empty.
    EXPECT_FALSE(g.Dark(round_(m * 139.0f), y + 1));
    std::filesystem::remove(dir_ / "strona.pgm");
  }
}

// The label printed as drawing commands, rasterised at 300 dpi, against the
// same label printed as a page bitmap: the same dots but for the text's
// anti-aliased edges, bars of exactly the same widths, a barcode that both
// readers read, and texts that stay texts.
TEST_F(Sheets, DrawingCommandsGiveTheDotsOfThePageBitmap) {
  TLabelSpec s;
  s.page.paper = 7;
  s.page.user_width = 110;
  s.page.user_height = 70;
  s.page.left = s.page.top = 5;
  s.width = 100;
  s.height = 60;
  s.records = {testing::FieldRec(1, 2, 2, 12), testing::LineRec(2, 15, 90, 15, 5), testing::BarcodeRec(3, 5, 20, 20),
               TextRec(50, 45, 0, "Cena 12,99")};
  const AnsiString label = Label(s);
  TGray pages[2];
  std::string texts[2];
  for (int vector = 0; vector < 2; ++vector) {
    Printer()->SetBitmapPages(vector == 0);
    std::filesystem::remove_all(dir_ / "wydruki");
    Order(label, "PDF", 1);
    state_.Lock()->Mokvane[2] = "A5901234123457";
    RunJob(JOB_MALUJ);
    RunJob(JOB_DRUKUJ);
    auto pdfs = Pdfs();
    ASSERT_EQ(pdfs.size(), 1u) << Blad();
    texts[vector] = Shell("pdftotext '" + pdfs[0].string() + "' -");
    Shell("pdftoppm -r 300 -gray -singlefile '" + pdfs[0].string() + "' '" + (dir_ / ("s" + std::to_string(vector))).string() + "'");
    ASSERT_TRUE(pages[vector].Load(dir_ / ("s" + std::to_string(vector) + ".pgm")));
  }
  Printer()->SetBitmapPages(false);
  const TGray& a = pages[0];
  const TGray& b = pages[1];
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  int differ = 0, ink = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      differ += a.Dark(x, y) != b.Dark(x, y);
      ink += a.Dark(x, y);
    }
  EXPECT_GT(ink, 20000);
  EXPECT_LT(differ, ink / 25) << differ << " of " << ink;
  // A row through the bars (cell at 5 mm, barcode at 20 mm, 20 mm high):
  // the same runs of dark and light, dot for dot.
  auto runs = [](const TGray& g, int y) {
    std::vector<std::pair<bool, int>> r;
    for (int x = 0; x < g.w; ++x) {
      if (r.empty() || r.back().first != g.Dark(x, y)) r.push_back({g.Dark(x, y), 0});
      ++r.back().second;
    }
    return r;
  };
  const int row = round_(300 / 25.4f * 32.0f);
  const auto ra = runs(a, row), rb = runs(b, row);
  EXPECT_GT(ra.size(), 50u);
  EXPECT_EQ(ra, rb);
  const std::string page = (dir_ / "s1.pgm").string();
  EXPECT_NE(Shell("zbarimg -q --raw '" + page + "' 2>/dev/null").find("5901234123457"), std::string::npos);
  if (testing::HaveTool("ZXingReader")) {
    EXPECT_NE(Shell("ZXingReader '" + page + "' 2>/dev/null").find("5901234123457"), std::string::npos);
  }
  EXPECT_NE(texts[1].find("Cena 12,99"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("Ser"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[0].find("Cena"), std::string::npos);
}

// ---- barcodes on a printed sheet ------------------------------------------

// The codes one reader reads from a picture file: zbarimg's raw lines or
// ZXingReader's texts.
std::vector<std::string> ReadCodes(const std::string& reader, const std::filesystem::path& picture) {
  std::vector<std::string> codes;
  std::istringstream out(Shell(reader == "zbarimg"
                                   ? "zbarimg -q --raw -Supca.enable -Supce.enable -Sean8.enable '" + picture.string() +
                                         "' 2>/dev/null"
                                   : "ZXingReader '" + picture.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(out, line);) {
    if (reader == "zbarimg") {
      if (!line.empty()) codes.push_back(line);
    } else if (line.rfind("Text:", 0) == 0) {
      const auto a = line.find('"'), b = line.rfind('"');
      if (a != std::string::npos && b > a) codes.push_back(line.substr(a + 1, b - a - 1));
    }
  }
  return codes;
}

// The bars of one value as the symbology draws them: runs of set modules,
// Code 39's bar elements.
int BarsOf(const std::string& value) {
  barcodes::TBitRow bits;
  std::vector<std::uint8_t> values;
  bool elements = false;
  switch (barcodes::SymbologyOf(value[0])) {
    case barcodes::Symbology::Code39:
      barcodes::EncodeCode39(value, bits);
      elements = true;
      break;
    case barcodes::Symbology::Code128: barcodes::EncodeCode128(value, values, bits); break;
    default: barcodes::EncodeEan(barcodes::SymbologyOf(value[0]), value, bits); break;
  }
  int bars = 0;
  for (std::size_t n = 0; n < bits.size(); ++n)
    bars += elements ? n % 2 == 0 : bits.testbit(n) && (n == 0 || !bits.testbit(n - 1));
  return bars;
}

// Rectangles filled in black (the ink) in the page's drawing commands, read
// from qpdf's plain form of the document.
int InkRectangles(const std::filesystem::path& pdf) {
  std::istringstream in(Shell("qpdf --qdf --object-streams=disable '" + pdf.string() + "' - 2>/dev/null"));
  auto ends = [](const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  int n = 0;
  bool ink = false;
  for (std::string line; std::getline(in, line);) {
    if (ends(line, " scn") || ends(line, " rg")) ink = ends(line, " 0 0 0 scn") || line == "0 0 0 rg";
    if (ink && ends(line, " re")) ++n;
  }
  return n;
}

// A full A4 sheet of eighteen labels 60 x 40 mm, each with one barcode of
// its own value, printed to the file printer; every label's barcode is read
// back from the sheet rasterised at 150, 200 and 300 dpi (a viewer's print,
// a low-resolution printer). Each bar is one filled rectangle, so a bar
// rasterised below the page's resolution keeps its width: nothing is read
// wrong at 150 dpi and everything is read at 200 and 300 dpi.
class BarcodeSheets : public Sheets, public ::testing::WithParamInterface<const char*> {};

TEST_P(BarcodeSheets, EveryCodeReadsBackBelowThePrintersResolution) {
  if (!testing::HaveTool("zbarimg") || !testing::HaveTool("ZXingReader")) GTEST_SKIP() << "no barcode reader";
  const std::string kind = GetParam();
  std::vector<std::string> values;
  std::uint32_t seed = 20261217;
  auto digits = [&](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      d += static_cast<char>('0' + (seed >> 16) % 10);
    }
    return d;
  };
  for (int i = 0; i < 18; ++i) {
    if (kind == "ean13") {
      const std::string d = std::to_string(1 + i % 9) + digits(11);
      values.push_back("A" + d + barcodes::EanCheckDigit(d));
      continue;
    }
    // The other symbologies, three labels each.
    switch (i % 6) {
      case 0: {
        const std::string d = digits(7);
        values.push_back("B" + d + barcodes::EanCheckDigit(d));
        break;
      }
      case 1: {
        const std::string d = digits(11);
        values.push_back("C" + d + barcodes::EanCheckDigit(d));
        break;
      }
      case 2: {
        // UPC-E of number system 0 from six digits, checked through its UPC-A.
        const std::string six = digits(6);
        char upca[11];
        barcodes::ExpandUpcE('0', six, upca);
        values.push_back("D0" + six + barcodes::EanCheckDigit(std::string_view(upca, 11)));
        break;
      }
      case 3: values.push_back("E" + digits(4)); break;
      case 4: values.push_back("F" + digits(8)); break;
      default: values.push_back("FQX-" + digits(3)); break;
    }
  }

  TLabelSpec s = A4Sheet();
  labelfile::BarcodeRecord r;
  r.x1 = 3;
  r.y1 = 5;
  r.height = 22;
  r.size = 2;
  r.module = 20;
  r.ean_text = 1;
  r.code_text = 2;
  r.id_lo = 3;
  r.paper = {255, 255, 255};
  s.records = {{3, [r](std::FILE* f) { return r.Write(f); }}};
  const AnsiString label = Label(s);
  for (const std::string& v : values) {
    Order(label, "PDF", 1);
    state_.Lock()->Mokvane[2] = v;
    RunJob(JOB_MALUJ);
    ASSERT_EQ(Blad(), "") << v;
  }
  auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u) << "one full sheet";
  EXPECT_EQ(Pages(pdfs[0]), 1);

  // One rectangle per bar.
  int bars = 0;
  for (const std::string& v : values) bars += BarsOf(v);
  EXPECT_EQ(InkRectangles(pdfs[0]), bars);

  for (int res : {150, 200, 300}) {
    const std::filesystem::path stem = dir_ / ("arkusz" + std::to_string(res));
    Shell("pdftoppm -r " + std::to_string(res) + " -gray -singlefile '" + pdfs[0].string() + "' '" + stem.string() +
          "'");
    TGray page;
    ASSERT_TRUE(page.Load(stem.string() + ".pgm")) << res;
    const float m = static_cast<float>(res / 25.4);
    for (int i = 0; i < 18; ++i) {
      // The label's cell alone, so each code is known by its place.
      const int left = round_(m * static_cast<float>(5 + i % 3 * 62));
      const int top = round_(m * static_cast<float>(5 + i / 3 * 42));
      const int w = round_(m * 60.0f), h = round_(m * 40.0f);
      const std::filesystem::path cell = dir_ / ("etykieta" + std::to_string(res) + "_" + std::to_string(i) + ".pgm");
      {
        std::ofstream f(cell, std::ios::binary);
        f << "P5\n" << w << " " << h << "\n255\n";
        for (int y = top; y < top + h; ++y)
          f.write(reinterpret_cast<const char*>(page.px.data() + static_cast<std::size_t>(y) * page.w + left), w);
      }
      // What a reader gives: the digits of an EAN or UPC (UPC-E as its
      // eight digits), the data of Code 39 and Code 128.
      const std::string expected = values[static_cast<std::size_t>(i)].substr(1);
      for (const char* reader : {"zbarimg", "ZXingReader"}) {
        const auto codes = ReadCodes(reader, cell);
        for (const std::string& c : codes) EXPECT_EQ(c, expected) << reader << " at " << res << " dpi, label " << i;
        if (res > 150) {
          EXPECT_FALSE(codes.empty()) << reader << " at " << res << " dpi reads no code of label " << i << " ("
                                      << expected << ")";
        }
      }
      std::filesystem::remove(cell);
    }
    std::filesystem::remove(stem.string() + ".pgm");
  }
}

INSTANTIATE_TEST_SUITE_P(Symbologies, BarcodeSheets, ::testing::Values("ean13", "others"));

}  // namespace
}  // namespace driver
