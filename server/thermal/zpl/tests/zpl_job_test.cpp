// ZPL formats byte for byte, and read back with the reference reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/thermal/tests/language_job_fixture.h"
#include "server/thermal/zpl/tests/zpl_reference_reader.h"
#include "server/thermal/zpl/zpl_job.h"

using namespace thermal;

namespace {

const std::string CRLF = "\r\n";

using JobFixture = LanguageJobFixture<zpl::TPaintContext, zpl::Paint>;

// The angle is in degrees; width is the measured text width in pixels, from which the painter
// works out the character width.
std::unique_ptr<Text> MakeText(int x, int y, const char* s, int angle = 0, int width = 40) {
  auto t = std::make_unique<Text>();
  t->x1 = x;
  t->y1 = y;
  t->angle = angle;
  t->text_width = width;
  t->text.fill(0);
  // Cuts a longer string to the array and keeps the closing zero byte.
  std::snprintf(t->text.data(), t->text.size(), "%s", s);
  return t;
}

// A data field of 10 characters measured 100 pixels wide (186 dots).
std::unique_ptr<Mok> MakeField(int id, int angle = 0, bool right = false, int opaque = 0) {
  auto m = std::make_unique<Mok>();
  m->x1 = 10;
  m->y1 = 5;
  // Ids count from 1, so MakeField(5) prints vars[4].
  m->field_id = id;
  m->max_length = 10;
  m->text_width = 100;
  m->angle = angle;
  m->right_aligned = right;
  m->opaque = opaque;
  return m;
}

// Rotation counts quarter turns, unlike the degrees of MakeText. Fields not set here keep the
// element's defaults.
std::unique_ptr<Barcode> MakeBarcode(int id, int x, int y, int rotation = 0) {
  auto b = std::make_unique<Barcode>();
  b->x1 = x, b->y1 = y;
  b->field_id = id;
  b->rotation = rotation;
  return b;
}

// The expected job around the body. ^LL320 is 40 mm x 8 dots, so the label under test must be 40
// mm high.
std::string Frame(const std::string& media, const std::string& home, const std::string& body, int copies) {
  return "^XA" + CRLF + media + CRLF + "^MTD" + CRLF + "^PR4,8,8" + CRLF + "^POI" + CRLF + "^LL320" + CRLF + home +
         CRLF + body + "^PQ" + std::to_string(copies) + ",0,0,Y" + CRLF + "^XZ" + CRLF;
}

}  // namespace

// The ^LH x value centres the label under the head and adds the offset: (56 - 50) x 8 / 2 = 24,
// and with an offset of -2 it is 24 - 16 = 8. An offset of -5 would give -16 and is held at 0. Of
// the two option bits tried, 0x08 changes the media command and 0x04 does not.
TEST(ZplJob, FrameMediaHomeAndQuantity) {
  struct Case {
    std::uint8_t options;
    int width, head;
    std::int8_t ox, oy;
    std::uint16_t copies;
    std::string media, home;
  } cases[] = {
      {0x00, 50, 56, 0, 0, 1, "^MNY", "^LH24,0"},
      {0x08, 50, 56, 0, 0, 1, "^MNM", "^LH24,0"},
      {0x04, 50, 56, 0, 0, 1, "^MNY", "^LH24,0"},
      {0x00, 56, 56, 3, 12, 7, "^MNY", "^LH24,96"},  // as wide as the head: offset x 8 alone
      {0x00, 51, 56, 0, 0, 1, "^MNY", "^LH20,0"},    // 8 x 5 / 2
      {0x00, 50, 56, -5, -1, 1, "^MNY", "^LH0,0"},    // negative offsets go as 0
      {0x00, 50, 56, -2, 25, 65535, "^MNY", "^LH8,200"},
  };
  for (const auto& c : cases) {
    zpl::TLabelValues label;
    label.width_mm = c.width;
    label.height_mm = 40;
    label.page[1] = c.options;
    // Page bytes are unsigned, so a negative offset is stored as its two's complement: -5 becomes
    // 251.
    label.page[7] = static_cast<std::uint8_t>(c.ox);
    label.page[8] = static_cast<std::uint8_t>(c.oy);
    label.page[13] = static_cast<std::uint8_t>(c.head);
    label.ilosc = c.copies;
    zpl::Variables vars;
    zpl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    // With no elements the job is the bare frame, so the whole text can be compared.
    const std::string job = zpl::JobText(label, nullptr, 0, ctx);
    EXPECT_EQ(job, Frame(c.media, c.home, "", c.copies)) << int(c.options) << " " << int(c.ox);
    EXPECT_EQ(zplref::Read(job).error, "");
  }
}

// Collects elements with their expected commands and paints them in the loop at the end. A
// variable is therefore read only after the whole table is built: give a new row its own slot,
// because reusing one would change earlier rows.
TEST_F(JobFixture, FieldsByteExact) {
  std::vector<std::pair<std::unique_ptr<Bazowy>, std::string>> table;
  // Static texts: FH 28, TW 74, CW (74 / 3) x 2 = 48.
  table.emplace_back(MakeText(10, 5, "ABC"), "^FO80,43^A0N,28,48^FDABC^FS");
  // At 90 degrees the text runs upwards from its start: y is 40 - 74, held at 0, and the 3-dot
  // shift moves to x, 80 + 3 = 83.
  table.emplace_back(MakeText(10, 5, "ABC", 90), "^FO83,0^A0B,28,48^FDABC^FS");
  // At 180 degrees the start is the opposite corner: x = 240 - 74 = 166, y = 160 - 28 - 3 = 129.
  table.emplace_back(MakeText(30, 20, "ABC", 180), "^FO166,129^A0I,28,48^FDABC^FS");
  // Angles between quarter turns go down to the one below: 200 prints as 180, and 359 as 270. Both
  // coordinates would be negative here and go as 0.
  table.emplace_back(MakeText(5, 2, "ABC", 200), "^FO0,0^A0I,28,48^FDABC^FS");
  // At 270 degrees y = 40 + 74 = 114 and x = 80 - 3 = 77.
  table.emplace_back(MakeText(10, 5, "ABC", 270), "^FO77,114^A0R,28,48^FDABC^FS");
  table.emplace_back(MakeText(0, 5, "ABC", 359), "^FO0,114^A0R,28,48^FDABC^FS");
  table.emplace_back(MakeText(10, 5, "ABC", 450), "^FO83,0^A0B,28,48^FDABC^FS");  // 450 as 90
  // Two characters instead of three: (74 / 2) x 2 = 74. The Polish letters go out as plain A and
  // z.
  table.emplace_back(MakeText(10, 5, "\xA5\xBF"), "^FO80,43^A0N,28,74^FDAz^FS");
  {
    auto t = MakeText(10, 5, "ABC");
    t->opaque = 2;
    // An opaque text is a solid bar followed by the text with ^FR, which reverses it out of the
    // black. The bar starts at y 40; the 3-dot shift applies to the text alone.
    table.emplace_back(std::move(t), "^FO80,40^GB74,0,28,B^FS\r\n^FO80,43^A0N,28,48^FR^FDABC^FS");
  }
  {
    auto t = MakeText(30, 20, "ABC", 180);
    t->opaque = 2;
    table.emplace_back(std::move(t), "^FO166,132^GB74,0,28,B^FS\r\n^FO166,129^A0I,28,48^FR^FDABC^FS");
  }
  {
    auto t = MakeText(10, 5, "ABC", 270);
    t->opaque = 2;
    table.emplace_back(std::move(t), "^FO80,114^GB0,74,28,B^FS\r\n^FO77,114^A0R,28,48^FR^FDABC^FS");
  }
  {
    auto t = MakeText(10, 5, "ABC", 90);
    t->opaque = 2;
    table.emplace_back(std::move(t), "^FO80,0^GB0,74,28,B^FS\r\n^FO83,0^A0B,28,48^FR^FDABC^FS");
  }
  // Data fields: FW 186, five characters of ten: TW 93, CW 36.
  vars[4] = "ABCDE";
  // The character width is (93 / 5) x 2 = 36, with the division rounded down first.
  table.emplace_back(MakeField(5), "^FO80,43^A0N,28,36^FDABCDE^FS");
  // Right alignment adds the unused width: 80 + (186 - 93) = 173.
  table.emplace_back(MakeField(5, 0, true), "^FO173,43^A0N,28,36^FDABCDE^FS");
  table.emplace_back(MakeField(5, 90, true), "^FO83,0^A0B,28,36^FDABCDE^FS");
  // Turned by 270 degrees, a right-aligned field starts at 40 + 186 = 226, and a left-aligned one
  // at 40 + 93 = 133.
  table.emplace_back(MakeField(5, 270, true, 2), "^FO80,226^GB0,186,28,B^FS\r\n^FO77,226^A0R,28,36^FR^FDABCDE^FS");
  table.emplace_back(MakeField(5, 270, false, 2), "^FO80,133^GB0,186,28,B^FS\r\n^FO77,133^A0R,28,36^FR^FDABCDE^FS");
  table.emplace_back(MakeField(5, 0, true, 2), "^FO173,40^GB93,0,28,B^FS\r\n^FO173,43^A0N,28,36^FR^FDABCDE^FS");
  // Fields 37 and 3 hold barcode values whose first letter names the symbology; printed as text,
  // they lose that letter.
  vars[36] = "A12345";
  table.emplace_back(MakeField(37), "^FO80,43^A0N,28,36^FD12345^FS");
  vars[2] = "E12345";
  table.emplace_back(MakeField(3), "^FO80,43^A0N,28,36^FD12345^FS");
  vars[6] = "ABCDEFGHIJKLMN";  // cut to ten
  table.emplace_back(MakeField(7), "^FO80,43^A0N,28,36^FDABCDEFGHIJ^FS");
  vars[7] = "";
  // An empty field is still sent, so the character width must be worked out without dividing by a
  // length of zero.
  table.emplace_back(MakeField(8), "^FO80,43^A0N,28,36^FD^FS");
  // Lines: thickness pen x 8 / 10.
  auto line = [&](int x1, int y1, int x2, int y2, int pen, const char* expected) {
    auto l = std::make_unique<Line>();
    l->x1 = x1, l->y1 = y1, l->x2 = x2, l->y2 = y2;
    l->pen_width = pen;
    table.emplace_back(std::move(l), expected);
  };
  line(10, 5, 30, 5, 3, "^FO80,40^GB160,0,2,B^FS");
  // 1 x 8 / 10 rounds down to 0, and the command is sent with that thickness.
  line(10, 5, 30, 5, 1, "^FO80,40^GB160,0,0,B^FS");
  line(10, 5, 10, 25, 3, "^FO80,40^GB0,160,2,B^FS");
  line(30, 5, 10, 5, 3, "^FO80,40^GB160,0,2,B^FS");  // drawn right to left
  line(10, 25, 10, 5, 3, "^FO80,40^GB0,160,2,B^FS");  // drawn upwards
  line(10, 5, 10, 5, 10, "^FO80,40^GB0,0,8,B^FS");    // one point: the horizontal form
  // The start, -16 dots, is held at 0, but the length stays 12 x 8 = 96.
  line(-2, 5, 10, 5, 10, "^FO0,40^GB96,0,8,B^FS");
  // Shapes: every kind a rectangle.
  auto shape = [&](int type, int filled, int x1, int y1, int x2, int y2, const char* expected) {
    auto s = std::make_unique<Shape>();
    s->x1 = x1, s->y1 = y1, s->x2 = x2, s->y2 = y2;
    s->shape_type = type;
    s->filled = filled;
    s->pen_width = 3;
    table.emplace_back(std::move(s), expected);
  };
  // A filled shape is a line as thick as the shape is high: 10 mm gives 80 dots, with a height of
  // 0.
  for (int type : {0, 1, 2}) shape(type, 1, 10, 5, 30, 15, "^FO80,40^GB160,0,80,B^FS");
  shape(0, 0, 10, 5, 30, 15, "^FO80,40^GB160,80,2,B^FS");
  // Corners given in reverse order yield the same rectangle.
  shape(2, 0, 30, 15, 10, 5, "^FO80,40^GB160,80,2,B^FS");
  // Barcodes: EAN-13 size 2 (3 dots), quiet zone 29 dots, E = 29 + 285.
  vars[19] = "A5901234123457";
  table.emplace_back(MakeBarcode(20, 5, 10), "^FO40,80\r\n^BY3^BEN,200,N,N\r\n^FD5901234123457^FS");
  // Turned once, the code extends upwards by E = 314 dots; 80 - 314 is negative and goes as 0.
  table.emplace_back(MakeBarcode(20, 5, 10, 1), "^FO40,0\r\n^BY3^BEB,200,N,N\r\n^FD5901234123457^FS");
  // x = 400 - 314 = 86. y = 320 - 208 = 112, which is 8 dots more than the printed bar height of
  // 200.
  table.emplace_back(MakeBarcode(20, 50, 40, 2), "^FO86,112\r\n^BY3^BEI,200,N,N\r\n^FD5901234123457^FS");
  // Three quarter turns add the extent instead: 80 + 314 = 394.
  table.emplace_back(MakeBarcode(20, 5, 10, 3), "^FO40,394\r\n^BY3^BER,200,N,N\r\n^FD5901234123457^FS");
  // A rotation outside 0 to 3 prints unturned.
  table.emplace_back(MakeBarcode(20, 5, 10, 7), "^FO40,80\r\n^BY3^BEN,200,N,N\r\n^FD5901234123457^FS");
  {
    auto b = MakeBarcode(20, 5, 30, 1);
    b->size = 11;  // SC11: 2 dots, quiet zone 86 mils = 17 dots; E = 17 + 190
    // 240 - (17 + 190) = 33; the 190 is EAN-13's 95 modules at 2 dots.
    table.emplace_back(std::move(b), "^FO40,33\r\n^BY2^BEB,200,N,N\r\n^FD5901234123457^FS");
  }
  {
    auto b = MakeBarcode(20, 5, 30, 1);
    b->size = 10;  // 6 dots, 308 mils = 63 dots; E = 63 + 570
    table.emplace_back(std::move(b), "^FO40,0\r\n^BY6^BEB,200,N,N\r\n^FD5901234123457^FS");
  }
  // The first letter selects the symbology: A is EAN-13, B EAN-8, C UPC-A and D UPC-E. It is not
  // part of the printed data.
  vars[20] = "B55123457";
  {
    auto b = MakeBarcode(21, 5, 40, 1);
    b->description = 1;  // E = 29 + 201
    // 320 - (29 + 201) = 90, where 201 is EAN-8's 67 modules at 3 dots.
    table.emplace_back(std::move(b), "^FO40,90\r\n^BY3^B8B,200,Y,N\r\n^FD55123457^FS");
  }
  vars[21] = "C036000291452";
  table.emplace_back(MakeBarcode(22, 5, 10), "^FO40,80\r\n^BY3^BUN,200,N,N,Y\r\n^FD036000291452^FS");
  vars[22] = "D04252614";
  // 240 + 29 + 51 x 3 = 422, UPC-E being 51 modules wide.
  table.emplace_back(MakeBarcode(23, 5, 30, 3), "^FO40,422\r\n^BY3^B9R,200,N,N,Y\r\n^FD04252614^FS");
  // Code 39: narrow 2, wide 5; k = 6: E = 7 x 27 + 12 = 201.
  vars[23] = "E12345";
  for (int desc : {0, 1, 2}) {
    auto b = MakeBarcode(24, 5, 30, 1);
    b->module_mils = 10;
    b->ratio = 5;
    b->description_39 = desc;
    b->height = 10;
    // Indexed by description_39: no readable line, one above the bars, one below them.
    const char* flags[] = {"N,N", "Y,Y", "Y,N"};
    // y = 240 - 201 = 39. The height of 10 mm is 80 dots, of which 72 are sent for the bars; the
    // wide-to-narrow ratio is 5 / 2 = 2.5.
    table.emplace_back(std::move(b), std::string("^FO40,39\r\n^BY2,2.5^B3B,N,72,") + flags[desc] + "\r\n^FD12345^FS");
  }
  {
    auto b = MakeBarcode(24, 5, 30);
    table.emplace_back(std::move(b), "^FO40,240\r\n^BY4,3.0^B3N,N,200,Y,N\r\n^FD12345^FS");
  }
  vars[24] = "X-12 $";  // any other letter is Code 39
  table.emplace_back(MakeBarcode(25, 1, 1), "^FO8,8\r\n^BY4,3.0^B3N,N,200,Y,N\r\n^FD-12 $^FS");
  // Pictures, also when none was loaded.
  {
    auto im = std::make_unique<Image>();
    im->picture_no = 3;
    table.emplace_back(std::move(im), "^FO0,0^XGR:PICT3.GRF,1,1^FS");
    auto moved = std::make_unique<Image>();
    moved->picture_no = 19;
    moved->x1 = 30, moved->y1 = -4;
    // The y of -4 mm is held at 0, while x is 30 x 8 = 240.
    table.emplace_back(std::move(moved), "^FO240,0^XGR:PICT19.GRF,1,1^FS");
  }
  for (auto& [e, expected] : table) {
    const std::string got = PaintOne(*e);
    EXPECT_EQ(got, expected + CRLF) << expected;
    // Every field stands on its own before the reference reader.
    const auto parsed = zplref::Read("^XA" + got + "^XZ");
    EXPECT_EQ(parsed.error, "") << expected;
    std::string why;
    EXPECT_FALSE(zplref::Fields(parsed, &why).empty()) << why;
  }
  // None of the elements above may have left an error message behind.
  EXPECT_EQ(ctx.blad, "");
}

// Covers a line neither level nor upright, a barcode and a text without content, and a field of
// length zero.
TEST_F(JobFixture, ElementsThatPrintNothing) {
  auto slanting = std::make_unique<Line>();
  slanting->x2 = 10;
  slanting->y2 = 10;
  auto emptyBarcode = MakeBarcode(9, 1, 1);
  auto emptyText = MakeText(1, 1, "");
  auto noLength = MakeField(1);
  noLength->max_length = 0;
  // Gives field 1 a value, so that its empty results come from the zero length and, further down,
  // from the zero screen_dpi.
  vars[0] = "X";
  for (Bazowy* e : std::initializer_list<Bazowy*>{slanting.get(), emptyBarcode.get(), emptyText.get(), noLength.get()})
    EXPECT_EQ(PaintOne(*e), "") << int(e->kind);
  auto upper = MakeText(1, 1, "X");
  // Passes run over layers 1 and 0 only, so layer 2 appears in neither.
  upper->layer = 2;
  EXPECT_EQ(zpl::Paint(*upper, 0, ctx), "");
  EXPECT_EQ(zpl::Paint(*upper, 1, ctx), "");
  auto lower = MakeText(1, 1, "X");
  EXPECT_EQ(zpl::Paint(*lower, 0, ctx), "");  // layer 1 prints in pass 1 only
  // A global that the checks above need non-zero, so it is cleared last. The text in lower has
  // content and the right layer, yet now prints nothing.
  screen_dpi = 0;
  EXPECT_EQ(PaintOne(*MakeField(1)), "");
  EXPECT_EQ(PaintOne(*lower), "");
}

TEST_F(JobFixture, BarcodeFieldZeroPrintsKodKreskAndBadValuesAreRefused) {
  // A barcode with field id 0 takes its value from vars[2] and keeps it, prefix letter included,
  // in its text.
  auto b = MakeBarcode(0, 5, 10);
  vars[2] = "A5901234123457";
  EXPECT_EQ(PaintOne(*b), "^FO40,80\r\n^BY3^BEN,200,N,N\r\n^FD5901234123457^FS" + CRLF);
  EXPECT_EQ(b->text, "A5901234123457");
  // The literals are split because a hex escape swallows any hex digits after it: \xB9 followed
  // directly by d would be read as one longer escape.
  const AnsiString badLength = "B\xB3\xB9" "d d\xB3ugo\x9C" "ci kodu";
  const AnsiString badChar = "B\xB3" "ad znaku w kodzie (spoza dopuszcalnego zbioru)";
  // The first value is one digit short. The second has 13 digits but a wrong check digit, 8 for 7,
  // and that is reported as a bad character, not a bad length.
  struct Case {
    const char* value;
    AnsiString blad;
  } cases[] = {{"A590123412345", badLength},
               {"A5901234123458", badChar},
               {"E12^FS", badChar},
               {"E1~JR", badChar},
               {"Eab", badChar},
               {"E1\r\n^XA", badChar}};
  for (const auto& c : cases) {
    vars[2] = c.value;
    // Cleared before each value, so that a message left by the previous one cannot satisfy the
    // check.
    ctx.blad.clear();
    EXPECT_EQ(PaintOne(*b), "") << c.value;
    EXPECT_EQ(ctx.blad, c.blad) << c.value;
  }
}

// ^FH, which turns on _XX hex escapes, is sent only when the data holds ^ or ~. An underscore must
// then be escaped as well, since it introduces the escapes; without ^FH it goes as it is. Control
// bytes become blanks, Polish letters plain ones, and other high bytes such as 0xBC pass
// unchanged.
TEST(ZplJob, FieldDataEscapesTheCommandPrefixes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ABC", "^FDABC"},
      {"x_y \"q\" \\", "^FDx_y \"q\" \\"},  // no prefix: as it is
      {"a^b", "^FH^FDa_5Eb"},
      {"~JR", "^FH^FD_7EJR"},
      {"^_~", "^FH^FD_5E_5F_7E"},
      {"^XA^FS", "^FH^FD_5EXA_5EFS"},
      {"\r\n\x02\x7F" "A", "^FD    A"},
      {"\xA3\xF3" "d\xBC", "^FDLod\xBC"},
  };
  for (const auto& c : cases) EXPECT_EQ(zpl::FieldData(c.in), c.out) << c.in;
}

TEST(ZplJob, DownloadTexts) {
  EXPECT_EQ(zpl::ClearPicturesCommand(), "^EG\r\n");
  // No CR LF here: GraphicHead's total size and bytes per row continue the same command.
  EXPECT_EQ(zpl::PictureHead(3), "~DGR:PICT3.GRF,");
  EXPECT_EQ(zpl::GraphicHead(1600, 20), "1600,20,\r\n");
  // 80,000 does not fit in 16 bits, so the count must be held in a wider type.
  EXPECT_EQ(zpl::GraphicHead(80000, 100), "80000,100,\r\n");
}

// A whole job with hostile values: the reference reader finds exactly the
// fields meant, each field's data is the value with its control bytes
// blanked, and a barcode whose value its symbology cannot encode is left
// out with the reason in the error text.
TEST_F(JobFixture, HostileValuesStayInsideTheirFields) {
  // The values hold command prefixes, line ends, quotes, control bytes and the escape character
  // itself, alone and combined.
  const std::string hostile[] = {"AB\r\n^XA^FDX^FS\r\nCD", "~JR", "a^FS^XZ", "q\"uote\\back_slash",
                                 "KILL \"PICT\"\r\nGK\"*\"", std::string("\x02L\x01" "C\x7F"), "_5E^"};
  for (const std::string& h : hostile) {
    zpl::Variables v;
    v[0] = h;
    // Prefix E makes this a Code 39 value. Each of the strings has a character that Code 39 cannot
    // encode, so this barcode must be refused every time.
    v[1] = "E12" + h;
    v[2] = "A5901234123457";
    // A context per round, so the error text checked below comes from this round's barcode alone.
    zpl::TPaintContext c;
    c.Mokvane = &v;
    auto field = MakeField(1);
    // Longer than any of the values, so none is cut and the data can be compared whole.
    field->max_length = 40;
    auto bad = MakeBarcode(2, 1, 1);
    auto good = MakeBarcode(3, 5, 10);
    auto text = MakeText(10, 5, h.substr(0, 50).c_str());
    std::vector<Bazowy*> list{field.get(), bad.get(), good.get(), text.get()};
    zpl::TLabelValues label;
    label.width_mm = 50;
    label.height_mm = 40;
    label.page[13] = 56;
    label.ilosc = 2;
    const std::string job = zpl::JobText(label, list.data(), 4, c);
    const auto parsed = zplref::Read(job);
    ASSERT_EQ(parsed.error, "") << h;
    std::string why;
    const auto fields = zplref::Fields(parsed, &why);
    ASSERT_EQ(why, "") << h;
    // Four elements went in and the refused barcode is missing, so fields[1] is the good one and
    // fields[2] the static text.
    ASSERT_EQ(fields.size(), 3u) << h;
    std::string blanked = h;
    for (char& ch : blanked)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    EXPECT_EQ(fields[0].Data(), blanked);
    // The reader reports the position in the ^FO command, 10 x 8, without the 24 dots of the label
    // home.
    EXPECT_EQ(fields[0].x, 80);
    EXPECT_NE(fields[0].Find("A"), nullptr);
    EXPECT_NE(fields[1].Find("BE"), nullptr);
    EXPECT_EQ(fields[1].Data(), "5901234123457");
    EXPECT_EQ(fields[2].Data(), blanked.substr(0, 50));
    EXPECT_EQ(c.blad, "B\xB3" "ad znaku w kodzie (spoza dopuszcalnego zbioru)") << h;
    // Nothing but the frame and the fields' own commands.
    std::vector<std::string> names;
    for (const auto& cmd : parsed.commands) names.push_back(cmd.name);
    EXPECT_EQ(names.front(), "XA");
    EXPECT_EQ(std::count(names.begin(), names.end(), "XA"), 1);
    // One ^FS and one ^FD for each printed field: a larger count would mean that data had been
    // read as a command.
    EXPECT_EQ(std::count(names.begin(), names.end(), "FS"), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), "FD"), 3);
    // The quantity command stands just before the closing ^XZ.
    const zplref::Command& pq = parsed.commands[parsed.commands.size() - 2];
    EXPECT_EQ(pq.name, "PQ");
    EXPECT_EQ(pq.params[0], "2");
    EXPECT_EQ(parsed.commands.back().name, "XZ");
  }
}

// The upper text comes first in the list but must be printed second, which shows that the layer
// decides the order and not the position in the list. The other text keeps its default layer, 1.
TEST_F(JobFixture, PassOneComesBeforePassZero) {
  auto top = MakeText(1, 1, "TOP");
  top->layer = 0;
  auto bottom = MakeText(2, 2, "BOTTOM");
  std::vector<Bazowy*> list{top.get(), bottom.get()};
  zpl::TLabelValues label;
  label.width_mm = 50;
  label.height_mm = 40;
  label.page[13] = 56;
  const auto fields = zplref::Fields(zplref::Read(zpl::JobText(label, list.data(), 2, ctx)));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Data(), "BOTTOM");
  EXPECT_EQ(fields[1].Data(), "TOP");
}
