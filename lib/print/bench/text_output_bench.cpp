// ESC/P output of 100 text pages of 80 x 59 cells, with a framed table and
// styled text on every line, into a printer file. Prints the time, the time
// of writing the same bytes in one call (the floor any output can reach) and
// the ratio of the two.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/foundation/m_file.h"
#include "lib/print/m_printer.h"
#include "platform/rtl/text.h"

namespace {

constexpr int kPages = 100, kColumns = 80, kLines = 59;

void FillPage(TMPrintCharMap& map) {
  const std::string text = Utf8ToAnsi("Zażółć gęślą jaźń 12345.67 PLN");
  for (int line = 1; line <= kLines; ++line) {
    if (line % 4 == 1) {
      for (int c = 1; c <= kColumns; ++c) map.Chars(c, line)->PutFrame(c > 1, 0, c < kColumns, 0);
      continue;
    }
    map.Chars(1, line)->PutFrame(0, 1, 0, 1);
    map.Chars(kColumns, line)->PutFrame(0, 2, 0, 2);
    for (int c = 2; c < kColumns; ++c) {
      const char ch = text[static_cast<size_t>(c + line) % text.size()];
      TFontStyles style;
      if (c > 40) style << fsBold;
      if (c > 60) style << fsUnderline;
      map.Chars(c, line)->PutCharacter(style, ch);
    }
  }
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / "qx_text_output_bench").string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/bench.prn";
  TMPrinter printer(nullptr);
  printer.CharSet = pchsGeneralAscii;
  TMPrintCharMap normal(kColumns + 2, kLines + 2), condensed(135 + 2, kLines + 2);
  FillPage(normal);

  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    printer.File()->SetPath(path);
    printer.File()->Open();
    printer.File()->SetEof();
    printer.SetExportMode(false);
    auto sequence = [&](TMPrintSpecialBuffer kind, bool flush) {
      AnsiString text;
      TVexSetOfIntegers nul(100);
      printer.ConcatenateSpecialBuffer(text, nul, kind, TFontStyles(), 0, TRect());
      printer.PrintBuffer(text, &nul, flush);
    };
    sequence(psbBeginDoc, false);
    for (int page = 0; page < kPages; ++page) {
      if (page > 0) sequence(psbPageBreak, false);
      printer.PrintPageMaps(&normal, &condensed, -1, -1);
    }
    sequence(psbEndDoc, true);
    printer.File()->Close();
    best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();

  double floor = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    TMFile f(nullptr);
    f.SetPath(dir + "/floor.prn");
    f.Open();
    f.SetEof();
    f.Write(bytes.data(), static_cast<int>(bytes.size()));
    f.Close();
    floor = std::min(floor, Ms(std::chrono::steady_clock::now() - t0));
  }
  std::printf("ESC/P output, %d pages of %d x %d cells (%zu bytes): %.2f ms (best of 5)\n", kPages, kColumns, kLines,
              bytes.size(), best);
  std::printf("floor, the same bytes in one write: %.2f ms\n", floor);
  std::printf("ratio to the floor: %.1f (goal at most 10)\n", best / floor);
  std::filesystem::remove_all(dir);
  return 0;
}
