// The editor's test print through a real qxs_gdi that the dialog starts from
// the install folder: the label comes out of the file printer as a PDF.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "editor/print_dialog.h"
#include "editor_fixture.h"
#include "labeldoc/label_file.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/system/process.h"

namespace {

using namespace std::chrono_literals;

// Returns only what the command writes to standard output: the exit status is dropped, and a
// command that cannot be started gives an empty string. Callers therefore judge by the text or by
// a file the command leaves.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class PrintEndToEnd : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    // Both variables belong to the whole process, so they must be set before the dialog starts the
    // server, and TearDown removes them so that later tests do not see them.
    setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
    setenv("QX_PRINT_DIR", (dir + "/wydruki").c_str(), 1);
    // Truncating replaces the whole file, leaving the QXS_GDI value as its sole entry.
    std::ofstream reg(dir + "/reg/HKEY_LOCAL_MACHINE.reg", std::ios::binary | std::ios::trunc);
    reg << "Windows Registry Editor Version 5.00\r\n\r\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin\\QXSerwer]\r\n\"QXS_GDI\"=\"TRUE:FALSE\"\r\n\r\n";
  }
  void TearDown() override {
    unsetenv("QX_DDE_DIR");
    unsetenv("QX_PRINT_DIR");
    EditorTest::TearDown();
  }
};

TEST_F(PrintEndToEnd, QxsGdiStartedByTheDialogPrintsTheLabelToPdf) {
  // The tops at 2, 9 and 16 mm give each element its own band for the ink counts below; the
  // barcode, 15 mm high, ends at 31.
  TLabelDocument doc;
  doc.label_width = 60;
  doc.label_height = 40;
  auto t = std::make_unique<TextStatic>();
  t->x1 = 3;
  t->y1 = 2;
  t->SetText("Etykieta");
  doc.elements.push_back(std::move(t));
  auto m = std::make_unique<Mok>();
  m->x1 = 3;
  m->y1 = 9;
  m->field_id = 1;
  doc.elements.push_back(std::move(m));
  auto b = std::make_unique<Barcode>();
  b->x1 = 3;
  b->y1 = 16;
  b->height = 15;
  b->field_id = 3;
  doc.elements.push_back(std::move(b));
  const AnsiString label = dir + "/test.qxs";
  ASSERT_EQ(WriteLabelFile(label, doc), TLabelFileError::None);

  EditorView view(96);
  // Field ids count from one and moks from zero: field 1 reads moks[0], and the barcode's field 3
  // reads moks[2].
  view.moks[0] = "Ser";
  view.moks[2] = "2000000000008";
  auto d = std::make_unique<Td_print>(nullptr);
  d->printer_names = {"PDF"};
  // The lambda holds view and label by reference, so both are declared before the dialog and
  // outlive it.
  d->inputs = [&] {
    TPrintInputs in;
    in.view = &view;
    in.bc_type = 'A';
    in.label_path = label;
    in.install_folder = AnsiString(QX_BINARY_DIR) + "/bin";
    return in;
  };
  d->idle_limit_ms = 30000;
  d->FormShow(d.get());
  d->cb_service->SetItemIndex(6);  // QXS_GDI
  d->cb_serviceChange(d.get());
  d->ud_qty->SetPosition(2);
  d->b_printClick(d.get());
  std::vector<std::string> lines;
  for (int i = 0; i < d->lb_consola->Items()->Count(); ++i)
    lines.push_back(AnsiToUtf8(WideToAnsi(d->lb_consola->Items()->Strings(i))));
  std::string all;
  for (auto& l : lines) all += l + "\n";
  ASSERT_GE(lines.size(), 2u) << all;
  EXPECT_EQ(lines.at(2), "-> Brak serwera - próbuję uruchomić - czekaj ...") << all;
  EXPECT_EQ(lines.at(lines.size() - 2), "-> Drukowanie zakończone.") << all;

  // The PDF appears once the server printed; then the server is asked to end.
  std::filesystem::path pdf;
  // Waits up to 200 × 100 ms, or 20 seconds. With the error code, a folder that does not exist yet
  // gives an empty loop instead of an exception.
  for (int i = 0; i < 200 && pdf.empty(); ++i) {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(std::string(dir + "/wydruki"), ec))
      if (e.path().extension() == ".pdf") pdf = e.path();
    if (pdf.empty()) std::this_thread::sleep_for(100ms);
  }
  TPrintClient c;
  ASSERT_TRUE(c.Initialize());
  c.service_name = "QXS_GDI";
  if (c.Connect() == kDdeDone) {
    c.Execute("zamknij");
    c.Disconnect();
    // Connecting succeeds as long as the server is alive, so the first refusal shows it has ended;
    // each trial connection is closed at once.
    for (int i = 0; i < 100 && c.Connect() == kDdeDone; ++i) {
      c.Disconnect();
      std::this_thread::sleep_for(100ms);
    }
  }
  // Checked only after the shutdown, so that a failed print does not leave the server running.
  ASSERT_FALSE(pdf.empty()) << all;
  EXPECT_NE(Shell("qpdf --check '" + pdf.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::string page = dir + "/strona";
  // With -singlefile the output name gets no page number, just the .pgm ending.
  Shell("pdftoppm -r 300 -gray -singlefile '" + pdf.string() + "' '" + page + "'");
  ASSERT_TRUE(std::filesystem::exists(page + ".pgm"));
  // Two labels side by side from the sheet's corner: the text and the
  // field's sample value in their bands of each, nothing in the third cell.
  std::ifstream f(page + ".pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  // Consumes the single whitespace after the header; otherwise every pixel would be shifted by one
  // byte.
  f.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h);
  f.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_EQ(magic, "P5");
  // Millimetres to pixels at the 300 dpi rendered above, rounded: 60 mm gives 708.66, so 709.
  auto dots = [](double mm) { return static_cast<int>(mm * 300 / 25.4 + 0.5); };
  // Counts pixels darker than mid-grey, with the right and bottom edges excluded and the rectangle
  // clamped to the page.
  auto ink = [&](double l, double t, double r, double b) {
    int n = 0;
    for (int y = std::max(dots(t), 0); y < std::min(dots(b), h); ++y)
      for (int x = std::max(dots(l), 0); x < std::min(dots(r), w); ++x) n += px[static_cast<std::size_t>(y) * w + x] < 128;
    return n;
  };
  for (double left : {0.0, 60.0}) {
    EXPECT_GT(ink(left + 2, 1, left + 40, 8.5), 50) << "text at " << left;
    EXPECT_GT(ink(left + 2, 8.5, left + 40, 15.5), 20) << "field at " << left;
    EXPECT_GT(ink(left + 2, 16, left + 58, 32), 500) << "barcode at " << left;
  }
  // The second label ends at 120 mm; starting at 121 leaves a millimetre for its edge.
  EXPECT_EQ(ink(121, 0, 180, 40), 0);
  EXPECT_NE(Shell("zbarimg -q --raw '" + page + ".pgm' 2>/dev/null").find("2000000000008"), std::string::npos);
}

}  // namespace
