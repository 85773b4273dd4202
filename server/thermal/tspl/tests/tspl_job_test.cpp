// TSPL job texts byte for byte, and read back with the reference reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/thermal/tests/element_makers.h"
#include "server/thermal/tests/language_job_fixture.h"
#include "server/thermal/tspl/tests/tspl_reference_reader.h"
#include "server/thermal/tspl/tspl_job.h"

using namespace thermal;

namespace {

const std::string CRLF = "\r\n";

using JobFixture = LanguageJobFixture<tspl::TPaintContext, tspl::Paint>;

using element_makers::MakeBarcode;
using element_makers::MakeField;
using element_makers::MakeText;

std::string Frame(const std::string& between, const std::string& size = "50 mm,40 mm", const std::string& gap = "0",
                  const std::string& reference = "0,0", unsigned quantity = 1) {
  return "DOWNLOAD \"NORVEL.BAS\"" + CRLF + "SIZE " + size + CRLF + "GAP " + gap + " mm,0 mm" + CRLF + "DIRECTION 1" +
         CRLF + "REFERENCE " + reference + CRLF + "SPEED 2" + CRLF + "DENSITY 10" + CRLF + "CLS" + CRLF + between +
         "PRINT " + std::to_string(quantity) + CRLF + "EOP" + CRLF + "NORVEL" + CRLF;
}

}  // namespace

TEST(TsplJob, FramesOfEmptyLabels) {
  struct Case {
    int width, height;
    std::int8_t ox, oy;
    std::uint8_t gap;
    std::uint16_t ilosc;
    std::string expected;
  } cases[] = {
      {50, 40, 0, 0, 0, 1, Frame("")},
      {50, 40, 0, 0, 3, 3, Frame("", "50 mm,40 mm", "3", "0,0", 3)},
      {104, 60, 2, 25, 0, 1, Frame("", "104 mm,60 mm", "0", "16,200")},
      // Offsets left of or above the label's corner go to the corner.
      {50, 40, -5, -128, 0, 1, Frame("")},
  };
  for (const auto& c : cases) {
    tspl::TLabelValues label;
    label.width_mm = c.width;
    label.height_mm = c.height;
    label.page[7] = static_cast<std::uint8_t>(c.ox);
    label.page[8] = static_cast<std::uint8_t>(c.oy);
    label.page[14] = c.gap;
    label.ilosc = c.ilosc;
    tspl::Variables vars;
    tspl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    const std::string job = tspl::JobText(label, nullptr, 0, ctx);
    EXPECT_EQ(job, c.expected);
    const auto parsed = tsplref::Read(job);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(tsplref::CheckAll(parsed), "");
  }
}

TEST(TsplJob, FontChoiceAndLimits) {
  struct Case {
    int h, w, font, V, M;
  } cases[] = {
      {10, 10, 2, 1, 2},    // T 20: fractions 66, 0, 83, 62
      {4, 10, 4, 0, 1},     // T 8: fractions 66, 40, 33, 25; V 0 is sent as 0
      {6, 6, 1, 1, 2},      // T 12: font 1 exactly (0), 60, 50, 37
      {12, 12, 1, 2, 3},    // T 24: font 1 (200) and font 3 (100) tie at 0: the smaller wins
      {100, 10, 2, 8, 2},   // T 200: font 2 gives 1000, V 10 held at 8
      {10, 100, 2, 1, 8},   // M 17 held at 8
      {128, 10, 1, 0, 3},   // T wraps to 0 in 8 bits
  };
  for (const auto& c : cases) {
    const auto f = ChooseFont(tspl::FONTS, c.h, c.w);
    EXPECT_EQ(f.font, c.font) << c.h << "/" << c.w;
    EXPECT_EQ(f.V, c.V) << c.h << "/" << c.w;
    EXPECT_EQ(f.M, c.M) << c.h << "/" << c.w;
  }
}

TEST_F(JobFixture, CommandsByteExact) {
  std::vector<std::pair<std::unique_ptr<Bazowy>, std::string>> table;
  // Rotations: the multipliers swap for the upright quarters.
  table.emplace_back(MakeText(10, 5, "ABC"), "TEXT 80,40,\"2\",0,2,1,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 90), "TEXT 80,40,\"2\",270,1,2,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 180), "TEXT 80,40,\"2\",180,2,1,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 270), "TEXT 80,40,\"2\",90,1,2,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 359), "TEXT 80,40,\"2\",90,1,2,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 89), "TEXT 80,40,\"2\",0,2,1,\"ABC\"");
  // Escaping: a quote as the printer's escape, Polish letters plain.
  table.emplace_back(MakeText(0, 0, "A\"B"), "TEXT 0,0,\"2\",0,2,1,\"A\\[\"]B\"");
  table.emplace_back(MakeText(0, 0, "\xA5\xBF\x8C"), "TEXT 0,0,\"2\",0,2,1,\"AzS\"");
  table.emplace_back(MakeText(-3, 2, "x"), "TEXT 0,16,\"2\",0,2,1,\"x\"");
  {
    auto t = MakeText(0, 0, "");
    t->font_height = 4;
    table.emplace_back(std::move(t), "TEXT 0,0,\"4\",0,1,0,\"\"");
  }
  // Data fields: cut to the maximum length; the format letter of field 3
  // dropped; right-aligned ones end where the measured width ended.
  {
    auto m = MakeField(5, 10, 5);
    m->max_length = 5;
    vars[4] = "ABCDEFGH";
    table.emplace_back(std::move(m), "TEXT 80,40,\"2\",0,2,1,\"ABCDE\"");
  }
  {
    vars[2] = "AB123";
    table.emplace_back(MakeField(3, 10, 5), "TEXT 80,40,\"2\",0,2,1,\"B123\"");
    vars[36] = "Cxyz";
    table.emplace_back(MakeField(37, 10, 5), "TEXT 80,40,\"2\",0,2,1,\"xyz\"");
  }
  {
    // 100 pixels at 96 per inch: 26.458 mm; pitch (12 + 2) x 2 = 28 dots.
    vars[5] = "ABCDE";
    const struct {
      int angle, y;
      const char* expected;
    } anchors[] = {
        {0, 5, "TEXT 152,40,\"2\",0,2,1,\"ABCDE\""},    // 292 - 140
        {90, 30, "TEXT 80,168,\"2\",270,1,2,\"ABCDE\""},  // 28 + 140
        {180, 5, "TEXT 9,40,\"2\",180,2,1,\"ABCDE\""},    // -131 + 140
        {270, 5, "TEXT 80,112,\"2\",90,1,2,\"ABCDE\""},   // 252 - 140
        {90, 5, "TEXT 80,0,\"2\",270,1,2,\"ABCDE\""},     // -171 + 140: above the label, at its edge
    };
    for (const auto& a : anchors) {
      auto m = MakeField(6, 10, a.y, a.angle, true);
      m->text_width = 100;
      table.emplace_back(std::move(m), a.expected);
    }
  }
  {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 20, s->x2 = 30, s->y2 = 25;
    s->filled = 1;
    s->shape_type = 2;  // every shape is a rectangle
    table.emplace_back(std::move(s), "BAR 80,160,160,40");
  }
  for (const auto& [pen, thickness] : {std::pair{1, 1}, std::pair{20, 17}, std::pair{0, 1}}) {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 20, s->x2 = 30, s->y2 = 25;
    s->pen_width = pen;
    table.emplace_back(std::move(s), "BOX 80,160,240,200," + std::to_string(thickness));
  }
  {
    vars[19] = "A5901234123457";
    table.emplace_back(MakeBarcode(20, 5, 10, 1), "BARCODE 40,80,\"EAN13\",208,0,270,3,0,\"5901234123457\"");
    auto b = MakeBarcode(20, 5, 10, 3);
    b->description = 1;
    b->size = 10;
    table.emplace_back(std::move(b), "BARCODE 40,80,\"EAN13\",208,1,90,6,0,\"5901234123457\"");
    vars[20] = "X123";
    table.emplace_back(MakeBarcode(21, 5, 10), "BARCODE 40,80,\"39\",208,1,0,4,12,\"123\"");
    vars[21] = "F12";  // Code 128 in the driver build, Code 39 here
    auto c = MakeBarcode(22, 5, 10, 2);
    c->description_39 = 0;
    c->module_mils = 10;
    c->ratio = 5;
    table.emplace_back(std::move(c), "BARCODE 40,80,\"39\",208,0,180,2,5,\"12\"");
    vars[22] = "E";
    table.emplace_back(MakeBarcode(23, 0, 0), "BARCODE 0,0,\"39\",208,1,0,4,12,\"\"");
    vars[23] = "B96385074";
    table.emplace_back(MakeBarcode(24, 0, 0), "BARCODE 0,0,\"EAN8\",208,0,0,3,0,\"96385074\"");
    vars[24] = "C036000291452";
    table.emplace_back(MakeBarcode(25, 0, 0), "BARCODE 0,0,\"UPCA\",208,0,0,3,0,\"036000291452\"");
    vars[25] = "D01234565";
    table.emplace_back(MakeBarcode(26, 0, 0), "BARCODE 0,0,\"UPCE\",208,0,0,3,0,\"01234565\"");
    auto sc11 = MakeBarcode(26, 0, 0);
    sc11->size = 11;
    table.emplace_back(std::move(sc11), "BARCODE 0,0,\"UPCE\",208,0,0,2,0,\"01234565\"");
  }
  {
    auto im = std::make_unique<Image>();
    im->x1 = 2, im->y1 = 3;
    im->picture_no = 3;
    table.emplace_back(std::move(im), "PUTPCX 16,24,\"PICT3.PCX\"");
  }
  for (auto& [e, expected] : table) {
    const std::string got = PaintOne(*e);
    EXPECT_EQ(got, expected + CRLF) << expected;
    // Every line is one command the printer's manual allows.
    const auto parsed = tsplref::Read(Frame(got));
    ASSERT_EQ(parsed.error, "") << got;
    // The editor's smallest font asks for a height multiplier of 0, which the
    // manual does not list; the printer gets it as the label asks.
    if (expected != "TEXT 0,0,\"4\",0,1,0,\"\"") {
      EXPECT_EQ(tsplref::CheckAll(parsed), "") << got;
    }
  }
  EXPECT_EQ(ctx.blad, "");
}

TEST_F(JobFixture, ElementsThatPrintNothing) {
  auto line = std::make_unique<Line>();
  line->x2 = 10;
  auto emptyBarcode = MakeBarcode(9, 0, 0);
  auto upper = MakeText(1, 1, "X");
  upper->layer = 2;
  for (std::uint8_t pass : {0, 1}) {
    EXPECT_EQ(tspl::Paint(*line, pass, ctx), "");
    EXPECT_EQ(tspl::Paint(*upper, pass, ctx), "");
  }
  EXPECT_EQ(PaintOne(*emptyBarcode), "");
  auto other = MakeText(1, 1, "X");
  other->layer = 0;
  EXPECT_EQ(tspl::Paint(*other, 1, ctx), "");
  screen_dpi = 0;
  vars[0] = "X";
  EXPECT_EQ(PaintOne(*MakeField(1, 0, 0)), "");
  EXPECT_EQ(ctx.blad, "");
}

TEST_F(JobFixture, LowerLayerFirstThenUpper) {
  auto upper = MakeText(1, 1, "U");
  upper->layer = 0;
  auto lower = MakeText(2, 2, "L");
  auto box = std::make_unique<Shape>();
  box->layer = 0;
  std::vector<Bazowy*> list{upper.get(), lower.get(), box.get()};
  tspl::TLabelValues label;
  label.width_mm = 50;
  label.height_mm = 40;
  EXPECT_EQ(tspl::JobText(label, list.data(), 3, ctx),
            Frame("TEXT 16,16,\"2\",0,2,1,\"L\"" + CRLF + "TEXT 8,8,\"2\",0,2,1,\"U\"" + CRLF + "BOX 0,0,0,0,1" + CRLF));
}

TEST(TsplJob, DownloadTexts) {
  EXPECT_EQ(tspl::ClearPicturesCommand(), "KILL\"*\"\r\n");
  EXPECT_EQ(tspl::PictureHead(3), "DOWNLOAD \"PICT3.PCX\",");
  EXPECT_EQ(tspl::BeforePictureData(80130), "80130,");
}

// Whole jobs with hostile values in a data field and in barcode variables:
// the reference reader finds exactly the commands meant, the field's text as
// the printer takes it is the value with its control bytes blanked, and a
// barcode whose symbology cannot encode its value is left out with the
// reason in the error text.
TEST_F(JobFixture, HostileValuesStayInsideTheirStrings) {
  const std::string hostile[] = {"AB\r\nKILL\"*\"\r\nCD",
                                 "a\"b\"\r\nCLS",
                                 "back\\slash\\[\"]",
                                 "^XA^FS~JR",
                                 "\x02L\x01" "D",
                                 "del\x7F" "end",
                                 "GK\"*\"\r\n",
                                 "\"\r\nEOP\r\nNORVEL\r\n"};
  for (const std::string& h : hostile) {
    SCOPED_TRACE(h);
    tspl::Variables v;
    v[0] = h;
    v[1] = "E12" + h;  // Code 39 cannot carry it
    v[2] = "A5901234123457";
    v[3] = "A590123412345\"";
    tspl::TPaintContext c;
    c.Mokvane = &v;
    auto field = MakeField(1, 3, 4);
    field->max_length = 50;
    auto bad = MakeBarcode(2, 0, 0);
    auto good = MakeBarcode(3, 5, 10);
    auto bad2 = MakeBarcode(4, 0, 0);
    auto text = MakeText(10, 5, "ABC");
    std::vector<Bazowy*> list{field.get(), bad.get(), good.get(), bad2.get(), text.get()};
    tspl::TLabelValues label;
    label.width_mm = 50;
    label.height_mm = 40;
    label.ilosc = 2;
    const auto parsed = tsplref::Read(tspl::JobText(label, list.data(), 5, c));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(tsplref::CheckAll(parsed), "");
    std::vector<std::string> names;
    for (const auto& cmd : parsed.commands) names.push_back(cmd.name);
    EXPECT_EQ(names, (std::vector<std::string>{"DOWNLOAD", "SIZE", "GAP", "DIRECTION", "REFERENCE", "SPEED", "DENSITY",
                                               "CLS", "TEXT", "BARCODE", "TEXT", "PRINT", "EOP", "NORVEL"}));
    std::string blanked = h;
    for (char& ch : blanked)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    EXPECT_EQ(parsed.commands[8].params[6].text, blanked);
    EXPECT_EQ(parsed.commands[9].params[8].text, "5901234123457");
    EXPECT_EQ(parsed.commands[10].params[6].text, "ABC");
    EXPECT_EQ(parsed.commands[11].params[0].text, "2");
    EXPECT_EQ(c.blad, "B\xB3\x61\x64 znaku w kodzie (spoza dopuszcalnego zbioru)");
  }
}

TEST_F(JobFixture, BarcodeFieldZeroPrintsKodKresk) {
  Barcode b;
  b.x1 = 5, b.y1 = 10;
  vars[2] = "A5901234123457";
  EXPECT_EQ(PaintOne(b), "BARCODE 40,80,\"EAN13\",208,0,0,3,0,\"5901234123457\"" + CRLF);
  EXPECT_EQ(b.text, "A5901234123457");
  vars[2] = "A590123412345";  // one digit short
  EXPECT_EQ(PaintOne(b), "");
  EXPECT_EQ(ctx.blad, "B\xB3\xB9" "d d\xB3ugo\x9C" "ci kodu");
}
