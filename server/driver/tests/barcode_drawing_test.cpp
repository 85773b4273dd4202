// The barcode element drawn on offscreen pages: symbols read back by zbarimg
// at 203, 300 and 600 dpi in every rotation, module sizes, errors into
// `blad`, and the geometry of bars and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/canvas.h"
#include "server/core/job_state.h"
#include "server/driver/elements.h"
#include "server/driver/tests/render_test_util.h"
#include "server/driver/tests/tool_util.h"

namespace driver {
namespace {

using testing::HaveTool;
using testing::RunCapture;
using testing::ShellQuote;
using testing::TInk;
using testing::TPage;
using testing::TTempDir;

void SetResolution(int d) {
  dpi = static_cast<std::uint16_t>(d);
  dpm = static_cast<float>(d / 25.4);
}

std::unique_ptr<Barcode> Code(int x, int y, std::uint8_t rotation = 0) {
  auto b = std::make_unique<Barcode>();
  b->field_id = 3;
  b->x1 = static_cast<std::int16_t>(x);
  b->y1 = static_cast<std::int16_t>(y);
  b->rotation = rotation;
  b->layer = 1;
  return b;
}

AnsiString Blad() { return JobState().Get(&TJobValues::blad); }

class BarcodeDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    label_values = TLabelValues();
    paint_status = &JobState();
    JobState().Set(&TJobValues::blad, AnsiString());
  }
  void TearDown() override { SetResolution(300); }
};

// ---- read back -------------------------------------------------------------

struct TReadBack {
  const char* value;     // the variable's value, format letter first
  const char* expected;  // what zbarimg reports
};

class BarcodeReadBack : public BarcodeDrawing, public ::testing::WithParamInterface<std::tuple<TReadBack, int>> {};

TEST_P(BarcodeReadBack, EveryRotationDecodesToTheValue) {
  if (!HaveTool("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
  const auto [c, resolution] = GetParam();
  TTempDir dir;
  for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
    // A page of 110 x 110 mm with the symbol anchored in its middle; every
    // symbol of the table fits in half of it.
    const int side = static_cast<int>(110 / 25.4 * resolution);
    TPage page(side, side);
    SetResolution(resolution);
    auto b = Code(55, 55, rotation);
    b->height = 15;
    b->description = 1;
    b->description_39 = static_cast<std::uint8_t>(rotation % 2 + 1);
    b->module_mils = 10;
    b->ratio = 10;
    label_values.Mokvane[2] = c.value;
    b->Paint(page.dc(), 1);
    ASSERT_EQ(b->error, 0) << c.value;
    ASSERT_FALSE(page.Ink().Empty()) << c.value;
    const std::string file = (dir.path() / ("code" + std::to_string(rotation) + ".png")).string();
    page.bitmap().SaveToPngFile(AnsiToWide(file));
    bool ok = false;
    const std::string out =
        RunCapture(dir, "zbarimg -q -Supca.enable -Supce.enable -Sean8.enable " + ShellQuote(file), &ok);
    EXPECT_TRUE(ok) << c.value << " at " << resolution << " dpi, rotation " << int(rotation);
    EXPECT_NE(out.find(std::string(c.expected) + "\n"), std::string::npos)
        << c.value << " at " << resolution << " dpi, rotation " << int(rotation) << ": " << out;
  }
}

const TReadBack kReadBack[] = {
    {"A5901234123457", "EAN-13:5901234123457"},
    {"B55123457", "EAN-8:55123457"},
    {"C036000291452", "UPC-A:036000291452"},
    {"D04252614", "UPC-E:04252614"},
    {"E12345", "CODE-39:12345"},
    {"E-. $/+%Z", "CODE-39:-. $/+%Z"},
    {"F12345", "CODE-128:12345"},
    {"FAB1234CD5678ef", "CODE-128:AB1234CD5678ef"},
    {"X112233", "CODE-128:112233"},
};

// Test names: the value's letters and digits, then the resolution.
std::string ReadBackName(const ::testing::TestParamInfo<BarcodeReadBack::ParamType>& info) {
  std::string name;
  for (const char* p = std::get<0>(info.param).value; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name + "_" + std::to_string(std::get<1>(info.param)) + "dpi";
}

INSTANTIATE_TEST_SUITE_P(Symbols, BarcodeReadBack,
                         ::testing::Combine(::testing::ValuesIn(kReadBack), ::testing::Values(203, 300, 600)),
                         ReadBackName);

// zbar reads no UPC-E of number system 1 (not even zint's own); the drawn
// modules of one are sampled from the page and compared with zint's.
TEST_F(BarcodeDrawing, UpcEOfNumberSystemOneDrawsZintsModules) {
  if (!HaveTool("zint")) GTEST_SKIP() << "zint is not installed";
  TTempDir dir;
  bool ok = false;
  const std::string dump = RunCapture(dir, "zint -b UPCE --dump -d 1123456", &ok);
  ASSERT_TRUE(ok);
  std::string zint;
  for (char c : dump)
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
      for (int bit = 3; bit >= 0; --bit) zint += (v >> bit) & 1 ? '1' : '0';
    }
  for (int resolution : {203, 300}) {
    TPage page(800, 400);
    SetResolution(resolution);
    auto b = Code(5, 5);
    label_values.Mokvane[2] = "D11234562";
    b->Paint(page.dc(), 1);
    ASSERT_EQ(b->error, 0);
    const int mw = b->module_px;
    const int s = round_(5 * dpm) + round_(142 * 0.001 * resolution);
    const int y = round_(5 * dpm) + round_(26 * dpm) / 2;
    std::string drawn;
    for (int i = 0; i < 51; ++i) {
      int r, g, bl;
      page.Rgb(s + i * mw + mw / 2, y, r, g, bl);
      drawn += r < 128 ? '1' : '0';
    }
    EXPECT_EQ(zint.substr(0, 51), drawn) << resolution;
  }
}

// ---- element behaviour -----------------------------------------------------

TEST_F(BarcodeDrawing, ModuleSizeFollowsResolution) {
  TPage page(1200, 600);
  auto b = Code(5, 5);
  label_values.Mokvane[2] = "A5901234123457";
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->module_px, 4);  // 3.9 dots at 300 dpi
  SetResolution(203);
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->module_px, 3);  // 2.639 at 203 dpi
  SetResolution(150);
  b->size = 11;
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->module_px, 1);
}

TEST_F(BarcodeDrawing, FieldIdZeroMeansKodKresk) {
  TPage page(1200, 600);
  auto b = Code(5, 5);
  b->field_id = 0;
  label_values.Mokvane[2] = "F123";
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->text, " 123");
  EXPECT_FALSE(page.Ink().Empty());

  page.Clear();
  b->field_id = 37;
  label_values.Mokvane[36] = "E77";
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->text, "*77*");
}

TEST_F(BarcodeDrawing, EmptyValueDrawsNothingAndKeepsTheContext) {
  TPage page(600, 400);
  JobState().Set(&TJobValues::blad, AnsiString("earlier"));
  HDC dc = page.dc();
  HPEN pen = CreatePen(PS_SOLID, 3, 0xFF);
  HBRUSH brush = CreateSolidBrush(0xFF00);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  auto b = Code(5, 5);
  b->Paint(dc, 1);
  EXPECT_TRUE(page.Ink().Empty());
  EXPECT_EQ(Blad(), "earlier");
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  // A drawn symbol gives them back too.
  label_values.Mokvane[2] = "F1";
  b->Paint(dc, 1);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(BarcodeDrawing, RefusedValuesReportIntoBladAndDrawNothing) {
  struct Case {
    const char* value;
    std::uint8_t error;
    const char* blad;  // UTF-8
  };
  const Case cases[] = {
      {"A590123412345", 6, "Błąd długości kodu"},
      {"A590123412345X", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
      {"A5901234123458", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},  // wrong check digit
      {"B5512345", 6, "Błąd długości kodu"},
      {"C036000291453", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
      {"D24252614", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
      {"E123456789012345678901", 6, "Błąd długości kodu"},
      {"Eabc", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
      {"F\x7F", 7, "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
  };
  for (const Case& c : cases) {
    TPage page(800, 400);
    JobState().Set(&TJobValues::blad, AnsiString());
    auto b = Code(5, 5);
    label_values.Mokvane[2] = c.value;
    b->Paint(page.dc(), 1);
    EXPECT_EQ(b->error, c.error) << c.value;
    EXPECT_EQ(Blad(), Utf8ToAnsi(c.blad)) << c.value;
    EXPECT_TRUE(page.Ink().Empty()) << c.value;
  }
  // The letter alone draws nothing and reports nothing.
  for (const char* value : {"E", "F"}) {
    TPage page(400, 400);
    auto b = Code(5, 5);
    label_values.Mokvane[2] = value;
    b->Paint(page.dc(), 1);
    EXPECT_EQ(b->error, 0);
    EXPECT_TRUE(page.Ink().Empty()) << value;
  }
}

TEST_F(BarcodeDrawing, AnErrorStaysWhenALaterBarcodeDraws) {
  TPage page(1200, 800);
  auto bad = Code(5, 5);
  auto good = Code(5, 40);
  good->field_id = 37;
  label_values.Mokvane[2] = "A123";
  label_values.Mokvane[36] = "A5901234123457";
  bad->Paint(page.dc(), 1);
  good->Paint(page.dc(), 1);
  EXPECT_EQ(Blad(), Utf8ToAnsi("Błąd długości kodu"));
  EXPECT_FALSE(page.Ink().Empty());
}

TEST_F(BarcodeDrawing, LayerAndRotationOutOfRange) {
  TPage page(800, 400);
  label_values.Mokvane[2] = "A5901234123457";
  auto b = Code(5, 5);
  b->layer = 0;
  b->Paint(page.dc(), 1);
  EXPECT_TRUE(page.Ink().Empty());
  b->Paint(page.dc(), 0);
  EXPECT_FALSE(page.Ink().Empty());

  page.Clear();
  b->rotation = 4;
  b->Paint(page.dc(), 0);
  EXPECT_TRUE(page.Ink().Empty());
  EXPECT_EQ(b->error, 0);
  EXPECT_EQ(Blad(), "");
}

TEST_F(BarcodeDrawing, DamagedSettingsDrawNothing) {
  TPage page(800, 400);
  label_values.Mokvane[2] = "A5901234123457";
  auto b = Code(5, 5);
  EXPECT_TRUE(b->Usable());
  b->field_id = 340;
  EXPECT_FALSE(b->Usable());
  b->Paint(page.dc(), 1);
  b->field_id = 3;
  b->size = 12;
  EXPECT_FALSE(b->Usable());
  b->Paint(page.dc(), 1);
  EXPECT_TRUE(page.Ink().Empty());
}

TEST_F(BarcodeDrawing, Ean13BarsAndDigits) {
  TPage page(800, 500);
  label_values.Mokvane[2] = "A5901234123457";
  auto b = Code(5, 5);
  b->height = 20;
  b->Paint(page.dc(), 1);
  const int x0 = round_(5 * dpm), y0 = x0, H = round_(20 * dpm), mw = 4;
  const int s = x0 + round_(142 * 0.001 * 300);
  TInk ink = page.Ink();
  EXPECT_EQ(ink.left, s);
  EXPECT_EQ(ink.right, s + 95 * mw - 1);
  EXPECT_EQ(ink.top, y0);
  EXPECT_EQ(ink.bottom, y0 + H - 1);
  // Without digits every bar, guard or data, is H long.
  EXPECT_EQ(page.Ink(s + 46 * mw, 0, s + 47 * mw, 500).Height(), H);  // centre guard
  EXPECT_EQ(page.Ink(s + 3 * mw, 0, s + 45 * mw, 500).Height(), H);

  // With digits: guards lose the far tenth, data bars the far fifth, the
  // digits stand below the data bars and the lead digit left of the start.
  page.Clear();
  b->description = 1;
  b->Paint(page.dc(), 1);
  const int guardEnd = page.Ink(s, 0, s + mw, 500).bottom;
  EXPECT_NEAR(guardEnd, y0 + H - round_(0.1 * H) - 1, 1);
  TInk lead = page.Ink(0, 0, s - 1, 500);
  ASSERT_FALSE(lead.Empty());
  EXPECT_GT(lead.top, y0 + H / 2);
  EXPECT_LE(lead.right, s - mw);
  TInk digits = page.Ink(s + 3 * mw, y0 + H - round_(0.2 * H), s + 45 * mw, y0 + H + 10);
  EXPECT_FALSE(digits.Empty());
}

TEST_F(BarcodeDrawing, Code39Widths) {
  TPage page(1000, 400);
  label_values.Mokvane[2] = "E12345";
  auto b = Code(2, 2);
  b->description_39 = 0;
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->narrow_px, 6);
  EXPECT_EQ(b->wide_px, 12);
  EXPECT_EQ(b->bit_count, 70);
  const int X0 = round_(2 * dpm);
  TInk ink = page.Ink();
  EXPECT_EQ(ink.left, X0 + 60);
  // Seven characters of 3 wide and 6 narrow elements, six gaps.
  EXPECT_EQ(ink.Width(), 7 * (3 * 12 + 6 * 6) + 6 * 6);
  EXPECT_EQ(ink.Height(), round_(26 * dpm));

  // A narrow module below 20 mils with ratio 3 becomes ratio 11 for good.
  b->module_mils = 10;
  b->ratio = 3;
  b->Paint(page.dc(), 1);
  EXPECT_EQ(b->ratio, 11);
  EXPECT_FLOAT_EQ(b->wide_ratio, 3.1f);
}

// Every bar, whatever the symbology, is whole dots wide: along a row through
// the bars the dark runs are the runs of set modules (Code 39: the bar
// elements) times their widths, and each turned symbol covers exactly the
// dots of the upright one turned about its anchor.
TEST_F(BarcodeDrawing, BarsAreWholeDotsAndTurnWithTheirAnchor) {
  const char* const values[] = {"A5901234123457", "B55123457", "C036000291452", "D04252614",
                                "E12345", "FAB1234CD5678ef"};
  for (int resolution : {203, 300}) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(value) + " at " + std::to_string(resolution) + " dpi");
      // Anchors, in millimetres, of the four turns on a page of 101 mm.
      const int anchors[4][2] = {{5, 5}, {5, 95}, {95, 95}, {95, 5}};
      const int side = static_cast<int>(101 / 25.4 * resolution);
      std::vector<std::pair<int, int>> upright;
      for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
        TPage page(side, side);
        SetResolution(resolution);
        auto b = Code(anchors[rotation][0], anchors[rotation][1], rotation);
        b->height = 12;
        b->description_39 = 0;
        b->module_mils = 10;
        b->ratio = 5;
        label_values.Mokvane[2] = value;
        b->Paint(page.dc(), 1);
        ASSERT_EQ(b->error, 0);
        const int X = round_(anchors[rotation][0] * dpm), Y = round_(anchors[rotation][1] * dpm);
        std::vector<std::pair<int, int>> dots;  // offsets from the anchor, turned back upright
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            int r, g, bl;
            page.Rgb(x, y, r, g, bl);
            if (r >= 128) continue;
            const int dx = x - X, dy = y - Y;
            switch (rotation) {
              case 0: dots.push_back({dx, dy}); break;
              case 1: dots.push_back({-dy, dx}); break;
              case 2: dots.push_back({-dx, -dy}); break;
              default: dots.push_back({dy, -dx}); break;
            }
          }
        std::sort(dots.begin(), dots.end());
        ASSERT_FALSE(dots.empty());
        if (rotation > 0) {
          EXPECT_EQ(dots, upright) << "rotation " << int(rotation);
          continue;
        }
        upright = dots;
        // The bar runs of the row through the middle of the bars.
        const bool elements = value[0] == 'E';
        std::vector<int> expected;
        bool bar = false;
        for (std::size_t n = 0; n < b->bit_count; ++n) {
          const bool set = b->bits.testbit(n);
          const bool isBar = elements ? n % 2 == 0 : set;
          const int w = elements ? (set ? b->wide_px : b->narrow_px) : value[0] == 'F' ? b->narrow_px : b->module_px;
          if (isBar && bar)
            expected.back() += w;
          else if (isBar)
            expected.push_back(w);
          bar = isBar;
        }
        std::vector<int> drawn;
        const int row = Y + round_(12 * dpm) / 2;
        bool dark = false;
        for (int x = 0; x < side; ++x) {
          int r, g, bl;
          page.Rgb(x, row, r, g, bl);
          if (r < 128 && dark)
            ++drawn.back();
          else if (r < 128)
            drawn.push_back(1);
          dark = r < 128;
        }
        EXPECT_EQ(drawn, expected);
      }
    }
  }
}

TEST_F(BarcodeDrawing, TurnedSymbolsAcrossTheCellEdgeAreClipped) {
  // Anchored 10 mm from the page's corner, turned 180 degrees, the symbol
  // lies mostly left of and above the origin: what remains is drawn near
  // the corner and nothing appears far away.
  for (const char* value : {"A5901234123457", "F12345678"}) {
    TPage page(600, 600);
    label_values.Mokvane[2] = value;
    auto b = Code(10, 10, 2);
    b->description = 1;
    b->Paint(page.dc(), 1);
    TInk ink = page.Ink();
    ASSERT_FALSE(ink.Empty()) << value;
    EXPECT_LE(ink.right, round_(10 * dpm)) << value;
    EXPECT_LE(ink.bottom, round_(10 * dpm)) << value;
  }
}

}  // namespace
}  // namespace driver
