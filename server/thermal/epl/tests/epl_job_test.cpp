// EPL2 job texts byte for byte, and read back with the reference reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/thermal/epl/epl_job.h"
#include "server/thermal/epl/tests/epl_reference_reader.h"
#include "server/thermal/tests/element_makers.h"
#include "server/thermal/tests/language_job_fixture.h"

using namespace thermal;

namespace {

const std::string CRLF = "\r\n";

using JobFixture = LanguageJobFixture<epl::TPaintContext, epl::Paint>;

using element_makers::MakeBarcode;
using element_makers::MakeField;
using element_makers::MakeText;

// Corners are in millimetres and pen in tenths of one; a filled shape prints the same whatever its
// pen.
std::unique_ptr<Shape> MakeShape(int x1, int y1, int x2, int y2, bool filled, int pen = 1) {
  auto s = std::make_unique<Shape>();
  s->x1 = x1, s->y1 = y1, s->x2 = x2, s->y2 = y2;
  s->filled = filled;
  s->pen_width = pen;
  return s;
}

// The defaults fit a label 50 mm wide and 40 mm high with no gap under a 56 mm head: 40 * 8 = 320
// and 8 * (56 - 50) / 2 = 24. Tests that rely on them must set page[13] to 56.
std::string Frame(const std::string& between, const std::string& q = "320,0", const std::string& r = "24,0",
                  unsigned quantity = 1) {
  // `between` runs straight into the print command, so its last command must bring its own CR LF.
  return "Q" + q + CRLF + "N" + CRLF + "S2" + CRLF + "ZT" + CRLF + "R" + r + CRLF + between + "P" +
         std::to_string(quantity) + CRLF;
}

}  // namespace

TEST(EplJob, FramesOfEmptyLabels) {
  // Sizes, offsets and gap are in millimetres. In the third case the offset of 2 adds 16 dots to
  // the centred 176, giving 192, and 25 gives 200.
  struct Case {
    int width, height, head;
    std::int8_t ox, oy;
    std::uint8_t gap;
    std::uint16_t ilosc;
    std::string expected;
  } cases[] = {
      {50, 40, 56, 0, 0, 0, 1, Frame("")},
      {60, 30, 104, 0, 0, 3, 2, Frame("", "240,24", "176,0", 2)},
      {60, 30, 104, 2, 25, 0, 1, Frame("", "240,0", "192,200")},
      // The label's corner moves left of the head's centre by its offset;
      // beyond the head's edge it stays at the edge.
      {60, 30, 104, -5, -5, 0, 1, Frame("", "240,0", "136,0")},
      {60, 30, 60, -30, 0, 0, 1, Frame("", "240,0", "0,0")},
      {61, 30, 104, 0, 0, 0, 1, Frame("", "240,0", "172,0")},  // 8 x 43 / 2
  };
  for (const auto& c : cases) {
    epl::TLabelValues label;
    label.width_mm = c.width;
    label.height_mm = c.height;
    // A negative offset wraps into the unsigned byte here, and JobText casts it back.
    label.page[7] = static_cast<std::uint8_t>(c.ox);
    label.page[8] = static_cast<std::uint8_t>(c.oy);
    label.page[13] = static_cast<std::uint8_t>(c.head);
    label.page[14] = c.gap;
    label.ilosc = c.ilosc;
    epl::Variables vars;
    epl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    // A null list is allowed because a count of 0 means it is never indexed.
    const std::string job = epl::JobText(label, nullptr, 0, ctx);
    EXPECT_EQ(job, c.expected);
    const auto parsed = eplref::Read(job);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(eplref::CheckAll(parsed), "");
  }
}

TEST(EplJob, FontChoiceAndLimits) {
  // T is twice h. Each fraction is what 100 * T / font height leaves over whole hundreds, and the
  // smallest wins: T 20 leaves 66 for height 12 but 0 for height 20, so font 3. On a tie the first
  // font is taken: T 144 leaves 0 for fonts 1, 2 and 4.
  struct Case {
    int h, w, font, V, M;
  } cases[] = {
      {10, 10, 3, 1, 2},  // T 20: fractions 66, 25, 0, 83
      {4, 10, 4, 0, 1},   // T 8: 66, 50, 40, 33; no lower bound
      {8, 10, 2, 1, 2},   // T 16: 33, 0, 80, 66
      {10, 40, 3, 1, 6},  // M 7, which the printer lacks: 6
      {10, 46, 3, 1, 8},  // M 8 stays
      {10, 52, 3, 1, 8},  // M 9: 8
      {72, 10, 1, 9, 3},  // T 144: font 1 gives 1200, V 12 held at 9
  };
  for (const auto& c : cases) {
    // V multiplies the height and stops at 9; M multiplies the width, stops at 8 and steps from 7
    // down to 6.
    const auto f = ChooseFont(epl::FONTS, c.h, c.w);
    EXPECT_EQ(f.font, c.font) << c.h << "/" << c.w;
    EXPECT_EQ(f.V, c.V) << c.h << "/" << c.w;
    EXPECT_EQ(f.M, c.M) << c.h << "/" << c.w;
  }
}

TEST_F(JobFixture, CommandsByteExact) {
  // Elements are only collected here and painted in the loop at the end, when all variables are
  // set. A variable given a second value further down would change the earlier rows too, so rows
  // with different values need different slots.
  std::vector<std::pair<std::unique_ptr<Bazowy>, std::string>> table;
  // Rotations: the multipliers swap for the upright quarters.
  table.emplace_back(MakeText(10, 5, "ABC"), "A80,40,0,3,2,1,N,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 90), "A80,40,3,3,1,2,N,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 180), "A80,40,2,3,2,1,N,\"ABC\"");
  table.emplace_back(MakeText(10, 5, "ABC", 270), "A80,40,1,3,1,2,N,\"ABC\"");
  // An angle just short of a full turn still counts as the last quarter, the same as 270.
  table.emplace_back(MakeText(10, 5, "ABC", 359), "A80,40,1,3,1,2,N,\"ABC\"");
  // Reverse printing only for writing mode 2.
  for (const auto& [mode, letter] : {std::pair{2, 'R'}, std::pair{1, 'N'}, std::pair{3, 'N'}}) {
    auto t = MakeText(10, 5, "ABC");
    t->opaque = mode;
    table.emplace_back(std::move(t), std::string("A80,40,0,3,2,1,") + letter + ",\"ABC\"");
  }
  // Escaping: a quote and a backslash behind a backslash, Polish letters plain.
  table.emplace_back(MakeText(0, 0, "A\"B"), "A0,0,0,3,2,1,N,\"A\\\"B\"");
  // The closing backslash must be doubled as well, or it would make the final quote part of the
  // text.
  table.emplace_back(MakeText(0, 0, "C:\\x\\"), "A0,0,0,3,2,1,N,\"C:\\\\x\\\\\"");
  // The bytes are Windows-1250 letters, each replaced by a single plain one, so the text keeps its
  // length.
  table.emplace_back(MakeText(0, 0, "\xA5\xBF\x8C"), "A0,0,0,3,2,1,N,\"AzS\"");
  // -3 mm would be -24 dots; x is held at 0 while y keeps its 16.
  table.emplace_back(MakeText(-3, 2, "x"), "A0,16,0,3,2,1,N,\"x\"");
  // Data fields: cut to the maximum length; the format letter of field 3
  // dropped; right-aligned ones end where the measured width ended.
  {
    auto m = MakeField(5, 10, 5);
    m->max_length = 5;
    vars[4] = "ABCDEFGH";
    table.emplace_back(std::move(m), "A80,40,0,3,2,1,N,\"ABCDE\"");
    vars[2] = "AB123";
    // The value loses its leading A, while field 5 above keeps its own.
    table.emplace_back(MakeField(3, 10, 5), "A80,40,0,3,2,1,N,\"B123\"");
    auto r = MakeField(3, 10, 5);
    r->opaque = 2;
    table.emplace_back(std::move(r), "A80,40,0,3,2,1,R,\"B123\"");
  }
  {
    // 100 pixels at 96 per inch: 26.458 mm; font 2 at 8 points, pitch
    // (10 + 2) x 2 = 24 dots.
    vars[5] = "ABCDE";
    // The measured width is about 212 dots and the five characters take 120. At angle 0 the right
    // end is 80 + 212 = 292, so the text starts at 172. A turn changes which coordinate moves and
    // in which direction: at 90 degrees y goes from 240 down to 28, then back up to 148.
    const struct {
      int angle, y;
      const char* expected;
    } anchors[] = {
        {0, 5, "A172,40,0,2,2,1,N,\"ABCDE\""},    // 292 - 120
        {90, 30, "A80,148,3,2,1,2,N,\"ABCDE\""},  // 28 + 120
        {180, 5, "A0,40,2,2,2,1,N,\"ABCDE\""},    // -131 + 120: left of the label, at its edge
        {270, 5, "A80,132,1,2,1,2,N,\"ABCDE\""},  // 252 - 120
    };
    for (const auto& a : anchors) {
      auto m = MakeField(6, 10, a.y, a.angle, true);
      m->text_width = 100;
      // 8 points select font 2; the 10 points of the other rows would give font 3 and another
      // pitch.
      m->font_height = 8;
      table.emplace_back(std::move(m), a.expected);
    }
  }
  {
    auto l = std::make_unique<Line>();
    l->x1 = 10, l->y1 = 5, l->x2 = 30, l->y2 = 25;
    l->pen_width = 3;
    table.emplace_back(std::move(l), "LS80,40,2,240,200");
    auto thin = std::make_unique<Line>();
    // With pen_width left at its default, the thickness comes to 0 dots.
    thin->x1 = thin->x2 = 10;
    thin->y2 = 5;
    table.emplace_back(std::move(thin), "LS80,0,0,80,40");
  }
  // The thickness is the height, (25 - 20) * 8 = 40, and both ends lie on the top edge at 160.
  table.emplace_back(MakeShape(10, 20, 30, 25, true), "LS80,160,40,240,160");
  table.emplace_back(MakeShape(10, 20, 30, 25, false, 1), "X80,160,0,240,200");
  table.emplace_back(MakeShape(10, 20, 30, 25, false, 20), "X80,160,16,240,200");
  {
    // The first letter of the value selects the symbology and is not printed: A is EAN-13, B
    // EAN-8, C UPC-A and D UPC-E, while X and F give Code 39 here.
    vars[19] = "A5901234123457";
    table.emplace_back(MakeBarcode(20, 5, 10, 1), "B40,80,3,E30,3,0,208,N,\"5901234123457\"");
    auto b = MakeBarcode(20, 5, 10, 3);
    b->description = 1;
    table.emplace_back(std::move(b), "B40,80,1,E30,3,0,208,B,\"5901234123457\"");
    vars[20] = "X123";
    // Code 39 prints its readable line without description being set; description_39 = 0 in the
    // next case turns it off.
    table.emplace_back(MakeBarcode(21, 5, 10, 2), "B40,80,2,3,4,12,208,B,\"123\"");
    vars[21] = "F12";
    auto c = MakeBarcode(22, 5, 10);
    c->description_39 = 0;
    // 10 mils are about 0.25 mm, or 2 dots for the narrow bar; this ratio setting makes the wide
    // bar 5 dots.
    c->module_mils = 10;
    c->ratio = 5;
    table.emplace_back(std::move(c), "B40,80,0,3,2,5,208,N,\"12\"");
    vars[23] = "B96385074";
    table.emplace_back(MakeBarcode(24, 0, 0), "B0,0,0,E80,3,0,208,N,\"96385074\"");
    vars[24] = "C036000291452";
    table.emplace_back(MakeBarcode(25, 0, 0), "B0,0,0,UA0,3,0,208,N,\"036000291452\"");
    vars[25] = "D01234565";
    table.emplace_back(MakeBarcode(26, 0, 0), "B0,0,0,UE0,3,0,208,N,\"01234565\"");
  }
  {
    // No bitmap is needed, as the command only names the stored picture.
    auto im = std::make_unique<Image>();
    im->x1 = 2, im->y1 = 3;
    im->picture_no = 3;
    table.emplace_back(std::move(im), "GG16,24,\"PICT3\"");
  }
  for (auto& [e, expected] : table) {
    const std::string got = PaintOne(*e);
    EXPECT_EQ(got, expected + CRLF) << expected;
    // A bare command is put into a whole form so that the reader meets it as part of a job.
    const auto parsed = eplref::Read(Frame(got));
    ASSERT_EQ(parsed.error, "") << got;
    EXPECT_EQ(eplref::CheckAll(parsed), "") << got;
  }
  // An empty error text shows that none of the barcodes was refused.
  EXPECT_EQ(ctx.blad, "");
}

TEST_F(JobFixture, ElementsThatPrintNothing) {
  // Its variable is never set: an empty value leaves the barcode out without an error, as the last
  // check confirms.
  auto emptyBarcode = MakeBarcode(9, 0, 0);
  auto upper = MakeText(1, 1, "X");
  // Layer 3 belongs to neither pass, so both must come back empty.
  upper->layer = 3;
  for (std::uint8_t pass : {0, 1}) EXPECT_EQ(epl::Paint(*upper, pass, ctx), "");
  EXPECT_EQ(PaintOne(*emptyBarcode), "");
  auto line = std::make_unique<Line>();
  line->layer = 0;
  EXPECT_EQ(epl::Paint(*line, 1, ctx), "");
  screen_dpi = 0;
  // The field has a value, so the zero screen_dpi is the only reason left for it to print nothing.
  vars[0] = "X";
  EXPECT_EQ(PaintOne(*MakeField(1, 0, 0)), "");
  EXPECT_EQ(ctx.blad, "");
}

TEST_F(JobFixture, LowerLayerFirstThenUpper) {
  auto upper = MakeText(1, 1, "U");
  upper->layer = 0;
  auto lower = MakeText(2, 2, "L");
  // The upper element stands first in the list, so only the order of the passes can bring L ahead
  // of U.
  std::vector<Bazowy*> list{upper.get(), lower.get()};
  epl::TLabelValues label;
  label.width_mm = 50;
  label.height_mm = 40;
  label.page[13] = 56;
  EXPECT_EQ(epl::JobText(label, list.data(), 2, ctx),
            Frame("A16,16,0,3,2,1,N,\"L\"" + CRLF + "A8,8,0,3,2,1,N,\"U\"" + CRLF));
}

TEST(EplJob, DownloadTexts) {
  EXPECT_EQ(epl::ClearPicturesCommand(), "GK\"*\"\r\n");
  EXPECT_EQ(epl::PictureHead(3), "GM\"PICT3\"");
  EXPECT_EQ(epl::BeforePictureData(80130), "80130\r\n");
}

// Whole jobs with hostile values in a data field and in barcode variables:
// the reference reader finds exactly the commands meant, the field's text as
// the printer takes it is the value with its control bytes blanked, and a
// barcode whose symbology cannot encode its value is left out with the
// reason in the error text.
TEST_F(JobFixture, HostileValuesStayInsideTheirStrings) {
  // The literals split after \x01 and \x7F because a hex escape takes in all hex digits that
  // follow: D and e would otherwise become part of it.
  const std::string hostile[] = {"AB\r\nGK\"*\"\r\nCD",
                                 "a\"b\"\r\nN",
                                 "back\\slash\\",
                                 "\\\"\r\nP9\r\n",
                                 "^XA^FS~JR",
                                 "\x02L\x01" "D",
                                 "del\x7F" "end",
                                 "KILL\"*\"\r\n"};
  for (const std::string& h : hostile) {
    SCOPED_TRACE(h);
    // Variables and context are new in each turn, so the error text checked at the end comes from
    // this turn alone.
    epl::Variables v;
    v[0] = h;
    v[1] = "E12" + h;  // Code 39 cannot carry it
    v[2] = "A5901234123457";
    // The quote stands where EAN-13 needs its last digit, so this barcode is refused like the one
    // in v[1].
    v[3] = "A590123412345\"";
    epl::TPaintContext c;
    c.Mokvane = &v;
    auto field = MakeField(1, 3, 4);
    // Longer than any of the values, so nothing is cut and the whole text can be compared.
    field->max_length = 50;
    auto bad = MakeBarcode(2, 0, 0);
    auto good = MakeBarcode(3, 5, 10);
    auto bad2 = MakeBarcode(4, 0, 0);
    auto text = MakeText(10, 5, "ABC");
    std::vector<Bazowy*> list{field.get(), bad.get(), good.get(), bad2.get(), text.get()};
    epl::TLabelValues label;
    label.width_mm = 50;
    label.height_mm = 40;
    label.page[13] = 56;
    label.ilosc = 2;
    const auto parsed = eplref::Read(epl::JobText(label, list.data(), 5, c));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(eplref::CheckAll(parsed), "");
    std::vector<std::string> names;
    for (const auto& cmd : parsed.commands) names.push_back(cmd.name);
    // Of three barcodes only the good one leaves a B; the two A commands are the field and the
    // fixed text.
    EXPECT_EQ(names, (std::vector<std::string>{"Q", "N", "S", "ZT", "R", "A", "B", "A", "P"}));
    // Quotes and backslashes stay as they are, since the reader has already removed the escaping.
    std::string blanked = h;
    for (char& ch : blanked)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    // Five set-up commands come first, so index 5 is the first element. The text is the eighth
    // parameter of A, and the content the ninth of B.
    EXPECT_EQ(parsed.commands[5].params[7].text, blanked);
    EXPECT_EQ(parsed.commands[6].params[8].text, "5901234123457");
    EXPECT_EQ(parsed.commands[7].params[7].text, "ABC");
    EXPECT_EQ(parsed.commands[8].params[0].text, "2");
    // Two barcodes are refused, yet the message stands there once. The letters a and d are written
    // as escapes because, as hex digits, they would otherwise run into \xB3.
    EXPECT_EQ(c.blad, "B\xB3\x61\x64 znaku w kodzie (spoza dopuszcalnego zbioru)");
  }
}
