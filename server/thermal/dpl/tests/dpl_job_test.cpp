// DPL job texts byte for byte, and read back with the reference reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/thermal/dpl/dpl_job.h"
#include "server/thermal/dpl/tests/dpl_reference_reader.h"
#include "server/thermal/tests/element_makers.h"
#include "server/thermal/tests/language_job_fixture.h"

using namespace thermal;

namespace {

const std::string CRLF = "\r\n";

// Drawing tests share this context. The base SetUp runs first, so the 400 set here is the value
// the painters see. Rows in a record count up from the bottom edge in tenths of a millimetre,
// which is why the expected rows below start from 400 and subtract.
struct JobFixture : LanguageJobFixture<dpl::TPaintContext, dpl::Paint> {
  void SetUp() override {
    LanguageJobFixture::SetUp();
    ctx.tag_h = 400;  // a 40 mm label
  }
};

using element_makers::MakeText;

}  // namespace

// Passes a null element list with a count of zero, so only the frame is printed: media commands
// picked by the option byte, the label head, the quantity and the end. Q0001 comes from ilosc.
TEST(DplJob, EmptyLabelFrameAndMedia) {
  const std::string STX = "\x02";
  struct Case {
    std::uint8_t options;
    std::string media;
  } cases[] = {
      {0x00, STX + "c0000" + CRLF + STX + "e" + CRLF},
      {0x08, STX + "c0400" + CRLF},
      {0x04, STX + "c0000" + CRLF + STX + "r" + CRLF},
  };
  for (const auto& c : cases) {
    dpl::TLabelValues label;
    label.height_mm = 40;
    label.page[1] = c.options;
    label.page[13] = 56;
    label.ilosc = 1;
    dpl::Variables vars;
    dpl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    const std::string expected = STX + "m" + CRLF + c.media + STX + "M1200" + CRLF + STX + "L" + CRLF + "H18" + CRLF +
                                 "D11" + CRLF + "C0000" + CRLF + "R0000" + CRLF + "A2" + CRLF + "Q0001" + CRLF + "E" +
                                 CRLF;
    // The option byte is cast to int because a std::uint8_t would be streamed as a character and
    // make the failure message unreadable.
    EXPECT_EQ(dpl::JobText(label, nullptr, 0, ctx), expected) << int(c.options);
  }
}

TEST(DplJob, NegativeOffsetsClampToZero) {
  dpl::TLabelValues label;
  label.height_mm = 40;
  // Minus five is stored as the byte 251. The job text has to read it back as signed before
  // clamping; read as unsigned it would come out as C2510 instead of C0000. The positive 12 next
  // to it becomes R0120, ten units to the step.
  label.page[7] = static_cast<std::uint8_t>(-5);
  label.page[8] = 12;
  dpl::Variables vars;
  dpl::TPaintContext ctx;
  ctx.Mokvane = &vars;
  const std::string job = dpl::JobText(label, nullptr, 0, ctx);
  EXPECT_NE(job.find("C0000\r\nR0120\r\n"), std::string::npos);
}

TEST(DplJob, FontChoice) {
  struct Case {
    int h, w, font, V, M;
  } cases[] = {{10, 10, 3, 1, 2}, {12, 8, 1, 2, 3}, {37, 10, 6, 2, 1}, {4, 10, 6, 1, 1}};
  // The message names only the height, which is enough because each case in the table has a
  // different one.
  for (const auto& c : cases) {
    auto f = dpl::ChooseFont(c.h, c.w);
    EXPECT_EQ(f.font, c.font) << c.h;
    EXPECT_EQ(f.V, c.V) << c.h;
    EXPECT_EQ(f.M, c.M) << c.h;
  }
  auto f = dpl::ChooseFont(10, 10);
  EXPECT_EQ(f.CW, 42);
  EXPECT_EQ(f.CH, 40);
}

// Each pair owns an element and holds the record it must give. The line end is left out of the
// table and added once in the closing loop, so an opaque text, which gives several lines, still
// spells out its inner ones.
TEST_F(JobFixture, RecordsByteExact) {
  std::vector<std::pair<std::unique_ptr<Bazowy>, std::string>> table;
  // Reads as rotation 1, id 9, multipliers 2 and 1, font 003, row 0310, column 0100. The row is
  // 400 less 50 for y1 and 40 for the letter height; the column is x1 times ten.
  table.emplace_back(MakeText(10, 5, "ABC"), "192100303100100ABC");
  // Turned by 90 the rotation digit is 4 and the anchor moves: the row is 400 - 50 = 350 with no
  // letter height taken off, and the column is 100 + 42 = 142.
  table.emplace_back(MakeText(10, 5, "ABC", 90), "492100303500142ABC");
  {
    auto t = MakeText(10, 5, "ABC");
    t->opaque = 2;
    // The mode is switched to A5 for this one text and put back to A2, the value the label head
    // sets, so that later records are not affected.
    table.emplace_back(std::move(t), "A5\r\n192100303100100ABC\r\nA2");
  }
  {
    auto t = MakeText(10, 5, "\xA5\xBF");  // Polish letters as plain ones
    table.emplace_back(std::move(t), "192100303100100Az");
  }
  {
    auto m = std::make_unique<Mok>();
    m->x1 = 10;
    m->y1 = 5;
    m->field_id = 5;
    m->right_aligned = 1;
    m->text_width = 100;
    // Field ids count from one and the variables from zero, so field 5 reads vars[4]. Right
    // alignment moves the column from 0100 to 0195 while the row stays the same.
    vars[4] = "ABCDE";
    table.emplace_back(std::move(m), "192100303100195ABCDE");
  }
  {
    auto m = std::make_unique<Mok>();
    m->x1 = 10;
    m->y1 = 5;
    m->field_id = 3;
    // The leading letter of this variable picks the barcode symbology, so printing it as plain
    // text drops the letter and keeps the digits.
    vars[2] = "A12345";
    table.emplace_back(std::move(m), "192100303100100" "12345");
  }
  {
    auto l = std::make_unique<Line>();
    l->x1 = l->x2 = 10;
    l->y1 = 5;
    l->y2 = 25;
    l->pen_width = 3;
    // The row is the lower end, 400 - 250 = 150. After the l come the horizontal size 0003 and the
    // vertical size 0200, twenty millimetres in tenths.
    table.emplace_back(std::move(l), "1X1100001500100l00030200");
  }
  {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 5, s->x2 = 30, s->y2 = 15;
    s->filled = 1;
    // A filled box goes out as a polygon. Its first corner is the record's own row 0250 and column
    // 0100; the row and column pairs 0350 0100, 0350 0300 and 0250 0300 then give the other
    // corners.
    table.emplace_back(std::move(s), "1X1100102500100P0010001035001000350030002500300");
  }
  {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 5, s->x2 = 30, s->y2 = 15;
    s->pen_width = 3;
    // An outline starts at the lower left corner, row 400 - 150 = 250, followed by width 0200,
    // height 0100 and the pen width twice, for both directions.
    table.emplace_back(std::move(s), "1X1100002500100b0200010000030003");
  }
  {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 5, s->x2 = 30, s->y2 = 25;
    s->shape_type = 2;
    // Equal sides of 20 mm make this a circle, placed by its centre: row 400 - 150 = 250, column
    // 200, radius 0100.
    table.emplace_back(std::move(s), "1X1100002500200C00100010100");
  }
  {
    auto b = std::make_unique<Barcode>();
    b->x1 = 5, b->y1 = 10;
    b->field_id = 20;
    vars[19] = "A5901234123457";
    // The letter A in the value selects id f and is not printed. The default height gives 260, so
    // the row is 400 - 100 - 260 = 40.
    table.emplace_back(std::move(b), "1f33260004000505901234123457");
  }
  {
    auto b = std::make_unique<Barcode>();
    b->x1 = 5, b->y1 = 10;
    b->field_id = 21;
    b->module_mils = 10;
    b->ratio = 5;
    b->description_39 = 2;
    b->height = 10;
    vars[20] = "E12345";
    // The letter E selects id A. Ten mils make a narrow bar of 2 dots, and ratio 5 makes the wide
    // bar 2.5 times that, 5 dots, hence the digits 5 and 2.
    table.emplace_back(std::move(b), "1A521000180005012345");
  }
  for (auto& [e, expected] : table) {
    const std::string got = PaintOne(*e);
    EXPECT_EQ(got, expected + CRLF) << expected;
  }
}

// Each element here has no printable form: a line neither level nor upright, an oval of 20 by 15,
// a shape of type 1, a barcode whose variable is empty and an image with no picture. The painter
// must answer with an empty string, not with a broken record.
TEST_F(JobFixture, ElementsThatPrintNothing) {
  auto slanting = std::make_unique<Line>();
  slanting->x2 = 10;
  slanting->y2 = 10;
  auto ellipse = std::make_unique<Shape>();
  ellipse->x1 = 10, ellipse->y1 = 5, ellipse->x2 = 30, ellipse->y2 = 20;
  ellipse->shape_type = 2;
  auto rounded = std::make_unique<Shape>();
  rounded->shape_type = 1;
  rounded->x2 = 10;
  rounded->y2 = 10;
  auto emptyBarcode = std::make_unique<Barcode>();
  emptyBarcode->field_id = 9;
  auto noPicture = std::make_unique<Image>();
  auto upper = MakeText(1, 1, "X");
  upper->layer = 2;
  for (Bazowy* e : std::initializer_list<Bazowy*>{slanting.get(), ellipse.get(), rounded.get(), emptyBarcode.get(),
                                                  noPicture.get()})
    EXPECT_EQ(PaintOne(*e), "") << int(e->kind);
  EXPECT_EQ(dpl::Paint(*upper, 0, ctx), "");
  EXPECT_EQ(dpl::Paint(*upper, 1, ctx), "");
  // Changed last, so the checks above run with the fixture's own value. With a zero here even a
  // field that has a value gives nothing.
  screen_dpi = 0;
  auto field = std::make_unique<Mok>();
  field->field_id = 1;
  vars[0] = "X";
  EXPECT_EQ(PaintOne(*field), "");
}

// With no field id set the barcode takes its value from vars[2]. Painting also leaves the full
// value in the element's text, leading letter included, while the record carries the digits alone.
TEST_F(JobFixture, BarcodeFieldZeroPrintsKodKresk) {
  Barcode b;
  b.x1 = 5, b.y1 = 10;
  vars[2] = "A5901234123457";
  EXPECT_EQ(PaintOne(b), "1f33260004000505901234123457" + CRLF);
  EXPECT_EQ(b.text, "A5901234123457");
}

TEST(DplJob, DownloadTexts) {
  // The literal is split before D because D is a hex digit: written together, the escape would
  // swallow it and give one byte 0x1D instead of SOH and a letter.
  EXPECT_EQ(dpl::ClearPicturesCommand(), std::string("\x02qA\r\n\x02XA\x01" "D\r\n"));
  EXPECT_EQ(dpl::PictureHead(3), std::string("\x02IAPPICT3\r\n"));
}

// A whole job with hostile values: the reference reader finds exactly the
// records meant, and a barcode whose value its symbology cannot encode is
// left out with the reason in the error text.
TEST_F(JobFixture, HostileValuesStayInsideTheirRecords) {
  const char* hostile[] = {"AB\r\n\x02qA\r\nCD", "X\x02L\x01" "C", "del\x7F" "end", "\r\nE\r\n"};
  for (const char* h : hostile) {
    dpl::Variables v;
    v[0] = h;
    // This value starts like a good Code 39 barcode, but its control bytes cannot be encoded. That
    // is why four elements go in below and three records come out.
    v[1] = std::string("E12") + "\r\n\x02qA";  // Code 39 with control bytes
    v[2] = "A5901234123457";
    dpl::TPaintContext c;
    c.Mokvane = &v;
    std::vector<std::unique_ptr<Bazowy>> owned;
    auto field = std::make_unique<Mok>();
    field->field_id = 1;
    field->x1 = 3;
    field->y1 = 4;
    // The longest hostile value has 11 bytes, one more than the default length of 10, so the
    // default would be too short for the length check below.
    field->max_length = 40;
    auto bad = std::make_unique<Barcode>();
    bad->field_id = 2;
    auto good = std::make_unique<Barcode>();
    good->field_id = 3;
    good->x1 = 5, good->y1 = 10;
    auto text = MakeText(10, 5, "ABC");
    // The list holds bare pointers; the owners above must stay alive until the job text has been
    // built.
    std::vector<Bazowy*> list{field.get(), bad.get(), good.get(), text.get()};
    dpl::TLabelValues label;
    label.height_mm = 40;
    label.ilosc = 2;
    const std::string job = dpl::JobText(label, list.data(), 4, c);
    const auto parsed = dplref::Read(job);
    ASSERT_EQ(parsed.error, "") << h;
    const auto records = dplref::Records(parsed);
    ASSERT_EQ(records.size(), 3u) << h;
    EXPECT_EQ(records[0].id, '9');
    EXPECT_EQ(records[0].column, 30);
    // 400 for the label, less 40 for y1 of 4 mm and 40 for the letter height.
    EXPECT_EQ(records[0].row, 400 - 40 - 40);
    EXPECT_EQ(records[0].data.size(), std::string(h).size()) << "one blank per control byte";
    EXPECT_EQ(records[0].data.find_first_of("\r\n\x01\x02\x7F"), std::string::npos);
    EXPECT_EQ(records[1].id, 'f');
    EXPECT_EQ(records[1].data, "5901234123457");
    EXPECT_EQ(records[2].data, "ABC");
    // The letters a and d are also written as escapes, because as plain hex digits they would be
    // read as part of the escape before them.
    EXPECT_EQ(c.blad, "B\xB3\x61\x64 znaku w kodzie (spoza dopuszcalnego zbioru)");
    // Quantity and end come last.
    ASSERT_GE(parsed.commands.size(), 2u);
    EXPECT_EQ(parsed.commands[parsed.commands.size() - 2].text, "Q0002");
    EXPECT_EQ(parsed.commands.back().text, "E");
  }
}

// Checks the numbers through the reader's separate fields, so a digit shifted from one field to
// its neighbour is named by the field that fails.
TEST_F(JobFixture, ReferenceReaderChecksEveryRecordField) {
  auto text = MakeText(10, 5, "ABC", 90);
  auto b = std::make_unique<Barcode>();
  b->x1 = 5, b->y1 = 10;
  b->field_id = 21;
  b->module_mils = 10;
  b->ratio = 5;
  b->description_39 = 2;
  b->height = 10;
  vars[20] = "E12345";
  auto im = std::make_unique<Line>();
  im->x1 = 2, im->x2 = 22, im->y1 = im->y2 = 7;
  im->pen_width = 4;
  std::vector<Bazowy*> list{text.get(), b.get(), im.get()};
  dpl::TLabelValues label;
  label.height_mm = 40;
  label.ilosc = 7;
  const auto parsed = dplref::Read(dpl::JobText(label, list.data(), 3, ctx));
  ASSERT_EQ(parsed.error, "");
  const auto r = dplref::Records(parsed);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].rotation, '4');
  EXPECT_EQ(r[0].id, '9');
  EXPECT_EQ(r[0].wide, '2');  // width multiplier
  EXPECT_EQ(r[0].narrow, '1');  // height multiplier
  EXPECT_EQ(r[0].size, 3);
  EXPECT_EQ(r[0].row, 350);
  EXPECT_EQ(r[0].column, 142);
  EXPECT_EQ(r[1].id, 'A');
  EXPECT_EQ(dplref::BarWidth(r[1].wide), 5);
  EXPECT_EQ(dplref::BarWidth(r[1].narrow), 2);
  EXPECT_EQ(r[1].size, 100);
  EXPECT_EQ(r[1].row, 180);
  EXPECT_EQ(r[1].column, 50);
  EXPECT_EQ(r[1].data, "12345");
  EXPECT_EQ(r[2].id, 'X');
  EXPECT_EQ(r[2].row, 330);
  EXPECT_EQ(r[2].column, 20);
  // A level line puts its length first: 0200 across and 0004 up, the reverse of the upright line
  // in the byte table.
  EXPECT_EQ(r[2].data, "l02000004");
}

TEST_F(JobFixture, WideBarsBeyondNineUseLetters) {
  Barcode b;
  b.field_id = 1;
  b.module_mils = 40;  // narrow 8 dots
  b.ratio = 10;        // wide 3.0 x 8 = 24 dots: "O"
  vars[0] = "E1";
  // Painting gives bare records, and the reader accepts these only between STX L and E. Without
  // the added frame it would stop at a stray byte.
  const auto r = dplref::Records(dplref::Read("\x02L\r\n" + PaintOne(b) + "E\r\n"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(dplref::BarWidth(r[0].wide), 24);
  EXPECT_EQ(dplref::BarWidth(r[0].narrow), 8);
  // Narrow is now 10 dots and wide 30, above the 24 that the letter O stands for. The whole
  // barcode is dropped and the reason left in the error text.
  b.module_mils = 50;  // wide 30: no DPL form, left out
  EXPECT_EQ(PaintOne(b), "");
  EXPECT_FALSE(ctx.blad.empty());
}

TEST(ThermalElements, NarrowDotsAndLetters) {
  // SC0..SC10, then SC11 (13 mils x 0.60) by the same rule.
  const std::array<std::uint8_t, 12> dots{2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 2};
  EXPECT_EQ(NarrowDots(8), dots);
  EXPECT_EQ(bez_pol(165), 'A');
  EXPECT_EQ(bez_pol(191), 'z');
  EXPECT_EQ(bez_pol(164), 164);
  EXPECT_EQ(bez_pol(65), 65);
  Mok m;
  EXPECT_EQ(m.max_length, 10);
  m.max_length = 80;  // more than the editor gives: 50 count
  EXPECT_EQ(m.MeasuringString(std::string(70, 'x')).size(), 50u);
  Barcode b;
  EXPECT_EQ(b.ratio, 10);
  EXPECT_EQ(b.description_39, 2);
  EXPECT_EQ(b.module_mils, 20);
}
