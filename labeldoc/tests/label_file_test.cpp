/*
 * Checks reading and writing of whole label files, through ReadLabel and WriteLabel on an open
 * stream and through ReadLabelFile and WriteLabelFile on a path. Labels come from two sources:
 * FullDocument builds one in memory to be written and read back, while HeaderBytes starts a file
 * laid down byte by byte, so that the reader is also tested without the writer. A file is a
 * 92-byte header ending in the element count, then one kind byte per element, then the records in
 * the same order, then a two-byte trailer. Reading is all or nothing: a failed read leaves the
 * document and the global file_ver as they were. The remaining tests damage, cut or misplace files
 * and check which TLabelFileError comes back.
 */
#include "labeldoc/label_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/system/file_system.h"
#include "platform/system/last_error.h"

#include "labeldoc/tests/test_util.h"

using namespace labelfile;

namespace {

// A label with every kind and every stored field away from its default.
TLabelDocument FullDocument() {
  // The eight elements are text, field, picture field, barcode, line, shape, image and empty
  // image. Other tests depend on this count and order, for instance when they patch the third kind
  // byte at offset 92 + 2.
  TLabelDocument d;
  d.label_width = 123;
  d.label_height = 77;
  d.grid_x = 5;
  d.grid_y = 9;
  d.grid_visible = true;
  d.grid_snap = true;
  // The fields are in file order. -12 is the signed dead_x, which must survive being stored in a
  // single byte.
  d.pagelayout = PageLayout{7, 0x0B, 300, 400, 1, -12, 25, 3, 4, 5, 6, 104, 3, 0};
  d.pixels_per_inch = 120;

  auto t = std::make_unique<TextStatic>();
  t->x1 = -3; t->y1 = 12; t->layer = 0;
  t->ink_color = {1, 2, 3}; t->paper_color = {4, 5, 6};
  t->rotation = 271; t->space = -7; t->italic = 1; t->underline = 1; t->strikeout = 1;
  // 300 and 999 do not fit one byte, so both the low bytes and the high bytes near the end of the
  // record are needed to get them back.
  t->colors = 1; t->thickness = 2; t->height = 300; t->width = 999;
  t->SetFont(A("Times New Roman"));
  t->SetText(A("Zażółć gęślą jaźń"));
  d.elements.push_back(std::move(t));

  auto m = std::make_unique<Mok>();
  m->x1 = 10; m->y1 = 20; m->layer = 0; m->ink_color = {10, 20, 30}; m->paper_color = {40, 50, 60};
  m->rotation = 90; m->box_width = 44; m->space = 40; m->italic = 1; m->underline = 1;
  m->strikeout = 1; m->colors = 1; m->thickness = 1; m->center = 1; m->max_length = 50;
  // 20 rows are more than the four bits left in the layer byte can hold, so the value returns only
  // through the separate rows byte.
  m->align_right = 1; m->cents_index = 1; m->rows = 20; m->word_break = 4;
  // 258, 513 and 302 each need a high byte: 2 + 256, 1 + 2 * 256 and 46 + 256.
  m->SetFont("Courier New"); m->height = 258; m->width = 513; m->field_id = 302;
  d.elements.push_back(std::move(m));

  auto pic_field = std::make_unique<Mok>();
  // A new Mok has kind 2 and the reader derives kind 7 from the field id, so it is set here to
  // make the comparison after reading hold. 339 is the highest id the reader accepts.
  pic_field->kind = kFieldPicture; pic_field->field_id = 339; pic_field->height = 30;
  pic_field->width = 40; pic_field->align_right = 1;
  d.elements.push_back(std::move(pic_field));

  auto b = std::make_unique<Barcode>();
  b->x1 = 5; b->y1 = 6; b->layer = 0; b->ink_color = {7, 8, 9}; b->paper_color = {11, 12, 13};
  b->orientation = 3; b->ratio = 10; b->height = 60; b->size = 11; b->ean_text = 1;
  b->code_text = 1; b->module = 50; b->field_id = 206;
  d.elements.push_back(std::move(b));

  auto l = std::make_unique<Line>();
  l->x1 = 1; l->y1 = 2; l->x2 = 300; l->y2 = -4; l->layer = 0; l->ink_color = {200, 100, 50};
  l->width = 20; l->style = 2;
  d.elements.push_back(std::move(l));

  auto s = std::make_unique<Shape>();
  s->x1 = 3; s->y1 = 4; s->x2 = 50; s->y2 = 60; s->layer = 0;
  s->ink_color = {1, 1, 1}; s->paper_color = {2, 2, 2};
  // The negative radius_y checks that the radius comes back with its sign.
  s->width = 15; s->style = 1; s->shape_kind = 1; s->fill = 1; s->radius_x = 7; s->radius_y = -2;
  d.elements.push_back(std::move(s));

  auto img = std::make_unique<Image>();
  img->x1 = 1; img->y1 = 1; img->x2 = 20; img->y2 = 30; img->layer = 0; img->natural = 1;
  // 8 pixels of 4 bits make 4 bytes a row. With headers of 54 bytes, 16 colours of 4 bytes and 2
  // rows, the BMP is 54 + 64 + 8 = 126 bytes.
  const ByteVec bmp = MakeBmp(8, 2, 4, 16, 16);
  img->SetPicture(Dib::FromBmp(bmp.data(), bmp.size()));
  d.elements.push_back(std::move(img));

  auto empty_img = std::make_unique<Image>();
  empty_img->x1 = 2; empty_img->x2 = 3; empty_img->y2 = 9;
  d.elements.push_back(std::move(empty_img));

  // Frames as the editor keeps them after every change; the reader
  // computes them for what it reads.
  for (auto& e : d.elements) e->GetFrame(nullptr);
  // field_uses is not kept up by push_back. It has to be counted after the last element is added,
  // because the round trip compares it with the counts the reader makes.
  d.CountFieldUses();
  return d;
}

// Every element equal in class and members.
void ExpectSameElements(const TLabelDocument& a, const TLabelDocument& b) {
  // The sizes must match before the loop, which indexes both lists by the same number. An ASSERT
  // here ends only this helper; the calling test runs on.
  ASSERT_EQ(a.elements.size(), b.elements.size());
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    const Bazowy* x = a.elements[i].get();
    const Bazowy* y = b.elements[i].get();
    SCOPED_TRACE("element " + std::to_string(i));
    // typeid of the dereferenced pointers compares the real classes. This must stop the helper on
    // a mismatch, since the casts of y below would give null and be dereferenced.
    ASSERT_EQ(typeid(*x), typeid(*y));
    if (auto* p = dynamic_cast<const TextStatic*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const TextStatic*>(y));
    }
    if (auto* p = dynamic_cast<const Mok*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const Mok*>(y));
    }
    if (auto* p = dynamic_cast<const Barcode*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const Barcode*>(y));
    }
    if (auto* p = dynamic_cast<const Line*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const Line*>(y));
    }
    if (auto* p = dynamic_cast<const Shape*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const Shape*>(y));
    }
    if (auto* p = dynamic_cast<const Image*>(x)) {
      EXPECT_TRUE(*p == *dynamic_cast<const Image*>(y));
    }
  }
}

// Runs ReadLabel over bytes held in memory, with the default rules unless others are given. The
// stream is closed here on success and failure alike; ReadLabel does not own it.
TLabelFileError ReadBytesDoc(const ByteVec& bytes, TLabelDocument& out, const TLabelReadRules& rules = {}) {
  std::FILE* f = MemFile(bytes);
  const TLabelFileError r = ReadLabel(f, out, rules);
  std::fclose(f);
  return r;
}

// Header of a hand-made file.
Bytes HeaderBytes(unsigned version, unsigned count, std::string_view magic = "QXSerwer  ") {
  Bytes b;
  // After the ten bytes of magic come the version, width 60 and height 40. 0x53 packs the grid:
  // low half x = 3, high half y = 5. The next byte, 0x02, turns snap on and leaves the grid
  // invisible.
  b.str(magic, 10).u8(version).u16(60).u16(40).u8(0x53).u8(0x02);
  // page layout block
  b.u8(2).u8(0x09).u16(100).u16(150).u8(1).u8(0xF6).u8(5).u8(6).u8(7).u8(8).u8(9).u8(50).u8(2).u8(0);
  // 96 pixels per inch and 56 reserved bytes bring the count to offset 91: 10 + 1 + 4 + 2 + 16 + 2
  // + 56. The kind bytes therefore start at 92.
  b.u16(96).zeros(56).u8(count);
  return b;
}

}  // namespace

// Writes, reads, and writes again. Equal members show that the reader understands the writer;
// equal bytes show that nothing stored is lost or reordered on the way.
TEST(LabelFile, EveryKindRoundTripsEqualAndByteIdentical) {
  TLabelDocument d = FullDocument();
  const std::string path = TempPath("full.qxs");
  ASSERT_EQ(WriteLabelFile(path, d), TLabelFileError::None);
  const ByteVec first = ReadFileBytes(path);

  TLabelDocument r;
  ASSERT_EQ(ReadLabelFile(path, r), TLabelFileError::None);
  EXPECT_EQ(r.label_width, 123);
  EXPECT_EQ(r.label_height, 77);
  EXPECT_EQ(r.grid_x, 5);
  EXPECT_EQ(r.grid_y, 9);
  EXPECT_TRUE(r.grid_visible);
  EXPECT_TRUE(r.grid_snap);
  EXPECT_EQ(r.pagelayout, d.pagelayout);
  EXPECT_EQ(r.pixels_per_inch, 120);
  // The writer stores version 61, and the document takes the version from the file it was read
  // from.
  EXPECT_EQ(r.file_ver, 61);
  EXPECT_EQ(r.field_uses, d.field_uses);
  ExpectSameElements(d, r);

  const std::string again = TempPath("again.qxs");
  ASSERT_EQ(WriteLabelFile(again, r), TLabelFileError::None);
  EXPECT_EQ(ReadFileBytes(again), first);
}

TEST(LabelFile, HandMadeFileReadsToTheFields) {
  const ByteVec bmp1 = MakeBmp(3, 2, 1, 2, 0);    // 1 bit, table from the bit count
  const ByteVec bmp24 = MakeBmp(2, 2, 24, 0, 0);  // 24 bit, no table
  Bytes f = HeaderBytes(61, 6);
  // All six kind bytes stand together ahead of the first record, so a record has nothing in front
  // of it that tells its kind.
  f.u8(1).u8(2).u8(7).u8(6).u8(6).u8(3);
  // text
  f.s16(-5).s16(7).zeros(4).u8(0x01 | 0x04 | 0x10 | 0x40).u16(45).u8(0xFE).u8(44).u8(20)
      .str("Arial", 30).str(A("Cena zł"), 51).u8(0x06).rgb(1, 2, 3).rgb(4, 5, 6).u8(1).u8(0).zeros(2);
  // field, kind byte 2, picture field 155
  f.u8(155).s16(1).s16(2).u16(33).zeros(2).u8(0x80 | 0x08 | 0x04 | 0x02).u16(180).u8(3).u8(12).u8(8)
      .str("Arial", 30).u8(15).u8(0x01 | 0x04 | 0x30).u8(1).rgb(9, 9, 9).rgb(8, 8, 8).u8(0).u8(0).u8(0).u8(0);
  // field, kind byte 7, field 5 (a price field that keeps the cents option)
  f.u8(5).s16(3).s16(4).u16(10).zeros(2).u8(0).u16(0).u8(0).u8(12).u8(8)
      .str("Arial", 30).u8(20).u8(0x10).u8(1).rgb(0, 0, 0).rgb(255, 255, 255).u8(0).u8(0).u8(0).u8(0);
  // picture with a 1-bit BMP
  f.s16(1).s16(2).s16(3).s16(4).u8(0x01).raw(bmp1).u8(1).zeros(10);
  // picture with a 24-bit BMP
  f.s16(5).s16(6).s16(7).s16(8).u8(0x00).raw(bmp24).u8(0).zeros(10);
  // barcode, field 0
  f.s16(9).s16(10).u8(30).u8(1).u8(25).u8(4).u8(6).u8(1).u8(0).u8(1).rgb(0, 0, 0).rgb(255, 255, 255)
      .u8(0).u8(0).zeros(2);
  // Stored low byte first, so the file ends in 0x55, 0xAA.
  f.u16(0xAA55);

  TLabelDocument d;
  ASSERT_EQ(ReadBytesDoc(f.get(), d), TLabelFileError::None);
  EXPECT_EQ(d.label_width, 60);
  EXPECT_EQ(d.label_height, 40);
  EXPECT_EQ(d.grid_x, 3);
  EXPECT_EQ(d.grid_y, 5);
  EXPECT_FALSE(d.grid_visible);
  EXPECT_TRUE(d.grid_snap);
  EXPECT_EQ(d.pagelayout.paper, 2);
  EXPECT_EQ(d.pagelayout.options, 0x09);
  EXPECT_EQ(d.pagelayout.user_width, 100);
  EXPECT_EQ(d.pagelayout.user_height, 150);
  EXPECT_EQ(d.pagelayout.orientation, 1);
  // The header holds 0xF6, which is -10 as a signed byte; read unsigned it would be 246.
  EXPECT_EQ(d.pagelayout.dead_x, -10);
  EXPECT_EQ(d.pagelayout.head_width, 50);
  EXPECT_EQ(d.pixels_per_inch, 96);
  ASSERT_EQ(d.elements.size(), 6u);

  auto& t = dynamic_cast<TextStatic&>(*d.elements[0]);
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.x1, -5);
  EXPECT_EQ(t.y1, 7);
  EXPECT_EQ(t.thickness, 1);
  EXPECT_EQ(t.colors, 1);
  EXPECT_EQ(t.strikeout, 1);
  EXPECT_EQ(t.underline, 0);
  EXPECT_EQ(t.italic, 1);
  EXPECT_EQ(t.rotation, 45);
  // The byte 0xFE read as signed.
  EXPECT_EQ(t.space, -2);
  // Low byte 44 before the font, high byte 1 behind the colours: 44 + 256 = 300.
  EXPECT_EQ(t.height, 300);
  EXPECT_EQ(t.width, 20);
  EXPECT_EQ(t.Font(), "Arial");
  EXPECT_EQ(t.Text(), A("Cena zł"));
  EXPECT_EQ(t.layer, 2);  // layer 6 keeps its two low bits
  EXPECT_EQ(t.ink_color, (TRgb{1, 2, 3}));
  EXPECT_EQ(t.paper_color, (TRgb{4, 5, 6}));

  auto& m = dynamic_cast<Mok&>(*d.elements[1]);
  EXPECT_EQ(m.kind, 7);  // kind byte 2, but a picture field
  EXPECT_EQ(m.field_id, 155);
  EXPECT_EQ(m.box_width, 33);
  // The flag byte is 0x80 + 0x08 + 0x04 + 0x02. Its two low bits give thickness 2; the other three
  // are align_right, center and colors.
  EXPECT_EQ(m.thickness, 2);
  EXPECT_EQ(m.colors, 1);
  EXPECT_EQ(m.center, 1);
  EXPECT_EQ(m.align_right, 1);
  EXPECT_EQ(m.rotation, 180);
  EXPECT_EQ(m.space, 3);
  EXPECT_EQ(m.max_length, 15);
  // The layer byte is 0x35: the low two bits are layer 1, the bit worth 4 is word_break, and the
  // high half is 3 rows.
  EXPECT_EQ(m.layer, 1);
  EXPECT_EQ(m.word_break, 4);
  EXPECT_EQ(m.rows, 3);         // byte 54 is 0: the high four bits of the layer byte
  EXPECT_EQ(m.cents_index, 0);  // not a price field
  EXPECT_EQ(m.ink_color, (TRgb{9, 9, 9}));

  auto& m2 = dynamic_cast<Mok&>(*d.elements[2]);
  EXPECT_EQ(m2.kind, 2);  // kind byte 7, but field 5
  EXPECT_EQ(m2.field_id, 5);
  EXPECT_EQ(m2.cents_index, 1);
  EXPECT_EQ(m2.rows, 1);

  auto& i1 = dynamic_cast<Image&>(*d.elements[3]);
  EXPECT_EQ(i1.natural, 1);
  EXPECT_EQ(i1.no_picture, 0);
  EXPECT_EQ(i1.layer, 1);
  ASSERT_TRUE(i1.picture);
  EXPECT_EQ(i1.picture->BitCount(), 1);
  EXPECT_EQ(i1.picture->PaletteSize(), 2u);
  // Counted from the information header, without the 14-byte file header: 40 + 2 colours * 4.
  EXPECT_EQ(i1.picture->BitsOffset(), 48u);
  EXPECT_EQ(i1.picture->Width(), 3);
  EXPECT_EQ(i1.picture->Height(), 2);
  EXPECT_EQ(i1.picture->ToBmp(), bmp1);
  // Three pixels at 96 per inch, in millimetres: about 0.79.
  EXPECT_FLOAT_EQ(i1.natural_width, 25.4f * 3 / 96);

  auto& i2 = dynamic_cast<Image&>(*d.elements[4]);
  ASSERT_TRUE(i2.picture);
  EXPECT_EQ(i2.natural, 0);
  EXPECT_EQ(i2.layer, 0);
  EXPECT_EQ(i2.picture->BitCount(), 24);
  EXPECT_EQ(i2.picture->PaletteSize(), 0u);
  // A 24-bit picture has no colour table, so its rows follow the 40-byte header at once.
  EXPECT_EQ(i2.picture->BitsOffset(), 40u);
  EXPECT_EQ(i2.picture->ToBmp(), bmp24);
  EXPECT_EQ(i2.y2, 8);

  auto& b = dynamic_cast<Barcode&>(*d.elements[5]);
  EXPECT_EQ(b.height, 30);
  EXPECT_EQ(b.orientation, 1);
  EXPECT_EQ(b.module, 25);
  EXPECT_EQ(b.ratio, 4);
  EXPECT_EQ(b.size, 6);
  EXPECT_EQ(b.ean_text, 1);
  EXPECT_EQ(b.code_text, 0);
  EXPECT_EQ(b.field_id, 0);

  // The counts are indexed by field id, and picture fields are counted along with the others.
  EXPECT_EQ(d.field_uses[155], 1);
  EXPECT_EQ(d.field_uses[5], 1);
  EXPECT_EQ(d.field_uses[3], 1);  // barcode field 0 counts as 3
}

TEST(LabelFile, EmptyLabelIs94BytesAndReadsBack) {
  TLabelDocument d;
  d.label_width = 58;
  d.label_height = 31;
  d.grid_x = 2;
  d.grid_y = 10;
  const ByteVec bytes = Serialise(d);
  // 92 bytes of header, no kind bytes or records, and 2 bytes of trailer.
  ASSERT_EQ(bytes.size(), 94u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "QXSerwer  ");
  EXPECT_EQ(bytes[10], 61);
  // Grid x in the low half and y in the high half: 2 + 160 = 162.
  EXPECT_EQ(bytes[15], 2 + 16 * 10);
  EXPECT_EQ(bytes[92], 0x55);
  EXPECT_EQ(bytes[93], 0xAA);
  TLabelDocument r;
  ASSERT_EQ(ReadBytesDoc(bytes, r), TLabelFileError::None);
  EXPECT_EQ(r.label_width, 58);
  EXPECT_EQ(r.label_height, 31);
  EXPECT_EQ(r.grid_x, 2);
  EXPECT_EQ(r.grid_y, 10);
  EXPECT_EQ(r.pagelayout, PageLayout::NewLabel());
  EXPECT_TRUE(r.elements.empty());
}

TEST(LabelFile, RecordLayouts) {
  {  // a field with 20 rows
    TLabelDocument d;
    auto m = std::make_unique<Mok>();
    m->field_id = 300;
    m->rows = 20;
    m->layer = 1;
    d.elements.push_back(std::move(m));
    const ByteVec b = Serialise(d);
    ASSERT_EQ(b.size(), 92u + 1 + 58 + 2);
    // One kind byte follows the 92-byte header, so the only record starts at 93.
    const std::size_t rec = 93;
    // Only the low four bits of the row count fit beside the layer: 20 leaves 4, and 1 + 16 * 4 =
    // 65. The whole 20 is in byte 54, which the reader prefers unless it is 0.
    EXPECT_EQ(b[rec + 46], 1 + 16 * 4);
    EXPECT_EQ(b[rec + 54], 20);
    EXPECT_EQ(b[rec + 0], 300 % 256);
    // High byte of the field id, the last byte of the 58-byte record; the low byte 44 is the
    // first.
    EXPECT_EQ(b[rec + 57], 1);
    TLabelDocument r;
    ASSERT_EQ(ReadBytesDoc(b, r), TLabelFileError::None);
    EXPECT_EQ(dynamic_cast<Mok&>(*r.elements[0]).rows, 20);
  }
  {  // a centred field without background keeps colors 0
    TLabelDocument d;
    auto m = std::make_unique<Mok>();
    m->field_id = 1;
    m->center = 1;
    d.elements.push_back(std::move(m));
    TLabelDocument r;
    ASSERT_EQ(ReadBytesDoc(Serialise(d), r), TLabelFileError::None);
    // center and colors use neighbouring bits of the flag byte, and one must not switch on the
    // other.
    EXPECT_EQ(dynamic_cast<Mok&>(*r.elements[0]).colors, 0);
    EXPECT_EQ(dynamic_cast<Mok&>(*r.elements[0]).center, 1);
  }
  {  // a text 300 wide
    TLabelDocument d;
    auto t = std::make_unique<TextStatic>();
    t->width = 300;
    d.elements.push_back(std::move(t));
    const ByteVec b = Serialise(d);
    ASSERT_EQ(b.size(), 92u + 1 + 106 + 2);
    // 300 = 44 + 1 * 256. The low byte sits ahead of the font, the high byte behind the colours,
    // 90 bytes further on.
    EXPECT_EQ(b[93 + 13], 44);
    EXPECT_EQ(b[93 + 103], 1);
  }
  {  // pictures: none is 20 bytes; a 4-bit 8 x 2 BMP of 126 bytes makes 146
    TLabelDocument d;
    d.elements.push_back(std::make_unique<Image>());
    auto img = std::make_unique<Image>();
    const ByteVec bmp = MakeBmp(8, 2, 4, 16, 16);
    ASSERT_EQ(bmp.size(), 126u);
    img->SetPicture(Dib::FromBmp(bmp.data(), bmp.size()));
    EXPECT_EQ(img->picture->BitsOffset(), 104u);
    d.elements.push_back(std::move(img));
    // Header, two kind bytes, the two image records and the trailer: 262 bytes.
    EXPECT_EQ(Serialise(d).size(), 92u + 2 + 20 + 146 + 2);
  }
  {  // line, shape and barcode record sizes
    TLabelDocument d;
    d.elements.push_back(std::make_unique<Line>());
    d.elements.push_back(std::make_unique<Shape>());
    d.elements.push_back(std::make_unique<Barcode>());
    // Records of 21, 27 and 22 bytes have no length of their own in the file, so a change of any
    // of them shifts what follows.
    EXPECT_EQ(Serialise(d).size(), 92u + 3 + 21 + 27 + 22 + 2);
  }
}

TEST(LabelFile, LayerKeepsTwoLowBits) {
  for (unsigned layer : {0u, 1u, 2u, 3u, 4u, 7u, 0xFEu}) {
    Bytes f = HeaderBytes(61, 1);
    f.u8(4).s16(0).s16(0).s16(1).s16(1).u8(0).u8(1).u8(layer).rgb(0, 0, 0).zeros(7).u16(0xAA55);
    TLabelDocument d;
    ASSERT_EQ(ReadBytesDoc(f.get(), d), TLabelFileError::None);
    // Values past 3 wrap instead of being refused: 4 gives 0, 7 gives 3 and 0xFE gives 2.
    EXPECT_EQ(d.elements[0]->layer, layer & 3) << layer;
  }
}

TEST(LabelFile, Version55FieldAndBarcodeRecords) {
  Bytes f = HeaderBytes(55, 3);
  // A field, a barcode and a line. The first two are read differently in this old version, and the
  // line shows whether the right number of bytes was used up for them.
  f.u8(2).u8(3).u8(4);
  // 57-byte field record: no high byte of the field id
  f.u8(200).s16(1).s16(1).u16(10).zeros(2).u8(0).u16(0).u8(0).u8(12).u8(8).str("Arial", 30).u8(20)
      .u8(0x11).u8(0).rgb(0, 0, 0).rgb(255, 255, 255).u8(0).u8(0).u8(0);
  // barcode: the byte after the field id is reserved before 56
  f.s16(0).s16(0).u8(26).u8(0).u8(20).u8(0).u8(2).u8(0).u8(2).u8(1).rgb(0, 0, 0).rgb(255, 255, 255)
      .u8(37).u8(0xFF).zeros(2);
  // the line right after
  f.s16(1).s16(2).s16(3).s16(4).u8(1).u8(5).u8(1).rgb(0, 0, 0).zeros(7);
  f.u16(0xAA55);
  TLabelDocument d;
  ASSERT_EQ(ReadBytesDoc(f.get(), d), TLabelFileError::None);
  EXPECT_EQ(d.file_ver, 55);
  // A successful read sets the global version as well as the member of the document.
  EXPECT_EQ(file_ver, 55);
  EXPECT_EQ(dynamic_cast<Mok&>(*d.elements[0]).field_id, 200);
  // The byte behind the id is 0xFF here. Taken as a high byte it would make 37 + 255 * 256, and
  // the label would be refused.
  EXPECT_EQ(dynamic_cast<Barcode&>(*d.elements[1]).field_id, 37);
  // If the reader took 58 bytes for the old field, all later records would be off by one and these
  // numbers wrong.
  EXPECT_EQ(dynamic_cast<Line&>(*d.elements[2]).x2, 3);
  EXPECT_EQ(dynamic_cast<Line&>(*d.elements[2]).width, 5);
}

TEST(LabelFile, Before30WritingModesAreConverted) {
  Bytes f = HeaderBytes(29, 4);
  f.u8(1).u8(1).u8(2).u8(3);
  // Builds a version 29 text record with the mode in bits 2 and 3 of the flag byte, where later
  // versions keep separate flags.
  auto text = [&](unsigned mode) {
    f.s16(0).s16(0).zeros(4).u8(mode << 2).u16(0).u8(0).u8(12).u8(8).str("Arial", 30).str("x", 51)
        .u8(1).rgb(10, 10, 10).rgb(20, 20, 20).u8(0).u8(0).zeros(2);
  };
  text(1);
  text(2);
  // field with mode 3 (bit 3 also means centred), 0 in the rows byte
  f.u8(7).s16(0).s16(0).u16(55).zeros(2).u8(3 << 2).u16(0).u8(0).u8(12).u8(8).str("Arial", 30).u8(20)
      .u8(0x51).u8(0).rgb(10, 10, 10).rgb(20, 20, 20).u8(0).u8(0).u8(0);
  f.s16(0).s16(0).u8(26).u8(0).u8(20).u8(0).u8(2).u8(0).u8(2).u8(1).rgb(0, 0, 0).rgb(1, 2, 3)
      .u8(3).u8(0).zeros(2);
  f.u16(0xAA55);
  TLabelDocument d;
  ASSERT_EQ(ReadBytesDoc(f.get(), d), TLabelFileError::None);
  auto& t1 = dynamic_cast<TextStatic&>(*d.elements[0]);
  // Mode 1 turns the colours on, keeps the ink and makes the paper white.
  EXPECT_EQ(t1.colors, 1);
  EXPECT_EQ(t1.paper_color, (TRgb{255, 255, 255}));
  EXPECT_EQ(t1.ink_color, (TRgb{10, 10, 10}));
  auto& t2 = dynamic_cast<TextStatic&>(*d.elements[1]);
  // Mode 2 is the reverse of mode 1: the ink becomes white and the stored paper colour stays.
  EXPECT_EQ(t2.colors, 1);
  EXPECT_EQ(t2.ink_color, (TRgb{255, 255, 255}));
  EXPECT_EQ(t2.paper_color, (TRgb{20, 20, 20}));
  auto& m = dynamic_cast<Mok&>(*d.elements[2]);
  EXPECT_EQ(m.colors, 1);
  EXPECT_EQ(m.center, 1);
  EXPECT_EQ(m.ink_color, (TRgb{255, 255, 255}));
  // The layer byte is 0x51, whose high half would mean 5 rows in version 61. In this old version
  // it is ignored and the field gets one row.
  EXPECT_EQ(m.rows, 1);
  // The stored 55 is not used either; the field reads with the width a new Mok has.
  EXPECT_EQ(m.box_width, 10);
  EXPECT_EQ(dynamic_cast<Barcode&>(*d.elements[3]).paper_color, (TRgb{255, 255, 255}));
}

TEST(LabelFile, ErrorCodes) {
  const ByteVec good = Serialise(FullDocument());
  struct Case {
    const char* name;
    ByteVec bytes;
    TLabelFileError want;
  };
  // Copies the good label and changes one byte. Offset 10 is the version, 92 the first kind byte,
  // and the last byte belongs to the trailer.
  auto with = [&](std::size_t at, std::uint8_t v) {
    ByteVec b = good;
    b[at] = v;
    return b;
  };
  // A line and then a field whose id is split over the record, low byte first and high byte last.
  // 340 is written as 84 and 1, 339 as 83 and 1.
  auto field_with_id = [](int id) {
    Bytes f = HeaderBytes(61, 2);
    f.u8(4).u8(2);
    f.s16(0).s16(0).s16(1).s16(1).u8(0).u8(1).u8(1).rgb(0, 0, 0).zeros(7);
    f.u8(id & 0xFF).s16(0).s16(0).u16(10).zeros(2).u8(0).u16(0).u8(0).u8(12).u8(8).str("Arial", 30)
        .u8(20).u8(0x11).u8(0).rgb(0, 0, 0).rgb(255, 255, 255).u8(1).u8(0).u8(0).u8(id >> 8);
    return f.u16(0xAA55).get();
  };
  // In a barcode record both halves of the id stand side by side, behind the colours.
  auto barcode_with_id = [](int id) {
    Bytes f = HeaderBytes(61, 1);
    f.u8(3).s16(0).s16(0).u8(26).u8(0).u8(20).u8(0).u8(2).u8(0).u8(2).u8(1).rgb(0, 0, 0)
        .rgb(255, 255, 255).u8(id & 0xFF).u8(id >> 8).zeros(2);
    return f.u16(0xAA55).get();
  };
  ByteVec count101 = HeaderBytes(61, 101).get();  // nothing follows: no kind byte is read
  ByteVec v62 = HeaderBytes(62, 0).get();         // nothing follows the version check
  // Eleven bytes are the magic and the version only. Version is the expected answer, so the
  // version has to be judged before the rest of the header is read; otherwise this would be a Read
  // error.
  v62.resize(11);
  // Read means that the bytes ran out, NotLabel that the magic is wrong, and Damaged that a value
  // is out of range. The count limit is 100, so 101 is refused before any kind byte is needed.
  std::vector<Case> cases = {
      {"short", ByteVec(good.begin(), good.begin() + 50), TLabelFileError::Read},
      {"empty", {}, TLabelFileError::Read},
      {"magic3", HeaderBytes(61, 0, "QXSerwer3 ").u16(0xAA55).get(), TLabelFileError::NotLabel},
      {"magic lower", HeaderBytes(61, 0, "qxserwer  ").u16(0xAA55).get(), TLabelFileError::NotLabel},
      {"version62", v62, TLabelFileError::Version},
      {"version255", with(10, 255), TLabelFileError::Version},
      {"count101", count101, TLabelFileError::Damaged},
      {"kind0", with(92, 0), TLabelFileError::Damaged},
      {"kind8", with(92, 8), TLabelFileError::Damaged},
      {"trailer", with(good.size() - 1, 0x55), TLabelFileError::Damaged},
      {"field0", field_with_id(0), TLabelFileError::Damaged},
      {"field340", field_with_id(340), TLabelFileError::Damaged},
      {"barcode5", barcode_with_id(5), TLabelFileError::Damaged},
      {"barcode300", barcode_with_id(300), TLabelFileError::Damaged},
  };
  for (const Case& c : cases) {
    TLabelDocument d;
    EXPECT_EQ(ReadBytesDoc(c.bytes, d), c.want) << c.name;
  }
  // edges that read
  for (const ByteVec& b : {field_with_id(339), field_with_id(1), barcode_with_id(0),
                           barcode_with_id(3), barcode_with_id(62), barcode_with_id(206),
                           HeaderBytes(61, 0, "QXSerwer2 ").u16(0xAA55).get(),
                           HeaderBytes(0, 0).u16(0xAA55).get()}) {
    TLabelDocument d;
    EXPECT_EQ(ReadBytesDoc(b, d), TLabelFileError::None);
  }
  // "QXSerwer3 " is the driver server's too
  TLabelDocument d3;
  TLabelReadRules driver;
  // The same bytes gave NotLabel in the table above, so this magic is accepted only by a caller
  // that asks for it.
  driver.accept_magic3 = true;
  EXPECT_EQ(ReadBytesDoc(HeaderBytes(61, 0, "QXSerwer3 ").u16(0xAA55).get(), d3, driver),
            TLabelFileError::None);
  // a picture field kind byte where the rules refuse it
  TLabelReadRules thermal;
  thermal.max_kind = 6;
  // The third element of FullDocument is the picture field. With max_kind 6 its kind byte 7 is out
  // of range.
  EXPECT_EQ(ReadBytesDoc(with(92 + 2, 7), d3, thermal), TLabelFileError::Damaged);

}

TEST(LabelFile, OpenFailuresTellWhy) {
  TLabelDocument missing;
  EXPECT_EQ(ReadLabelFile(TempPath("does-not-exist.qxs"), missing), TLabelFileError::Open);
  // The last error has to be read straight after the call it belongs to, before another call can
  // replace it.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadLabelFile(TempPath("no-dir") + "/x.qxs", missing), TLabelFileError::Open);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The path names a directory, which exists but is no file to read, hence access denied and not
  // file not found.
  EXPECT_EQ(ReadLabelFile(::testing::TempDir(), missing), TLabelFileError::Open);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadLabelFile(AnsiString(), missing), TLabelFileError::Open);
}

// A request may name any path; a pipe with no writer must be refused at
// once, not leave the reader waiting.
TEST(LabelFile, PipeNamedAsLabelIsRefusedWithoutWaiting) {
  const AnsiString fifo = TempPath("label-pipe.qxs");
  // A pipe left by an earlier run would make mkfifo fail.
  std::filesystem::remove(fifo);
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  // The promise is shared with the thread. If the reader hangs, the test may return first, and the
  // thread must still have something valid to set.
  auto done = std::make_shared<std::promise<TLabelFileError>>();
  std::future<TLabelFileError> result = done->get_future();
  // The thread is detached and waited for through the future, because joining a reader stuck in
  // open would hang the whole test program. It captures by value, since it may outlive this
  // function.
  std::thread([fifo, done] {
    TLabelDocument doc;
    done->set_value(ReadLabelFile(fifo, doc));
  }).detach();
  const bool finished = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!finished) {
    std::ofstream release(fifo);  // lets a waiting reader see the end of the pipe
  }
  // Checked only after the pipe has been released, because a failed ASSERT leaves the test at
  // once.
  ASSERT_TRUE(finished);
  EXPECT_EQ(result.get(), TLabelFileError::Open);
  std::filesystem::remove(fifo);
}

TEST(LabelFile, FailedReadLeavesTheDocumentAndVersion) {
  TLabelDocument d = FullDocument();
  // 44 is a marker unlike the 61 in the file, so a version set too early by the failing read would
  // show.
  file_ver = 44;
  ByteVec bad = Serialise(d);
  // Only the last byte of the trailer is missing. The records before it are complete, which is the
  // latest point at which a read can run short.
  bad.resize(bad.size() - 1);
  EXPECT_EQ(ReadBytesDoc(bad, d), TLabelFileError::Read);
  // The eight elements are the ones d held before the call, not those parsed from the bad bytes.
  EXPECT_EQ(d.elements.size(), 8u);
  EXPECT_EQ(d.label_width, 123);
  EXPECT_EQ(file_ver, 44);
  // file_ver is global; without this, later tests would start with 44.
  file_ver = 61;
}

TEST(LabelFile, EveryCutIsAShortRead) {
  const ByteVec good = Serialise(FullDocument());
  // Covers each length from 0 up to one byte short of the whole file. The answer has to be Read
  // and not Damaged, so values are judged only on bytes that were really there.
  for (std::size_t n = 0; n < good.size(); ++n) {
    TLabelDocument d;
    ASSERT_EQ(ReadBytesDoc(ByteVec(good.begin(), good.begin() + n), d), TLabelFileError::Read)
        << "cut at " << n;
    ASSERT_TRUE(d.elements.empty());
  }
}

TEST(LabelFile, BadPicturesAreReadErrors) {
  // The BMP goes into the image record as it is, with no length in front of it. Its own stated
  // size is all the reader has to find where the picture ends.
  auto label_with_bmp = [](const ByteVec& bmp) {
    Bytes f = HeaderBytes(61, 1);
    f.u8(6).s16(0).s16(0).s16(5).s16(5).u8(0).raw(bmp).u8(1).zeros(10).u16(0xAA55);
    return f.get();
  };
  // Overwrites four bytes, low byte first. Offset 2 is the stated file size; the information
  // header starts at 14, with width at + 4, height at + 8, bit count at + 14 and colour count at +
  // 32.
  auto patch32 = [](ByteVec b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  auto patch16 = [](ByteVec b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return b;
  };
  const ByteVec bmp = MakeBmp(8, 2, 4, 16, 16);
  {
    TLabelDocument d;
    // The unpatched picture must read, or the refusals below would prove nothing about the
    // patches.
    ASSERT_EQ(ReadBytesDoc(label_with_bmp(bmp), d), TLabelFileError::None);
  }
  struct Case {
    const char* name;
    ByteVec bmp;
  };
  // Examples of the limits: 53 is one below the two headers; 16384 colours * 4 = 65536, which is 0
  // in 16 bits; 3 rows of 4 bytes need 12 where 8 are stored; 0xFFFFFFF8 is a width of -8. A
  // stated size of 0 fails here although Dib::FromBmp repairs it, since in a label no other length
  // is known.
  const std::vector<Case> cases = {
      {"stated size 53", patch32(bmp, 2, 53)},
      {"stated size 0", patch32(bmp, 2, 0)},
      {"stated size beyond the file", patch32(bmp, 2, 0x7FFFFFF0)},
      {"stated size 4 GiB", patch32(bmp, 2, 0xFFFFFFFF)},
      {"colour count beyond the block", patch32(bmp, 14 + 32, 0xFFFF)},
      {"colour count wraps 16 bits of offset", patch32(bmp, 14 + 32, 16384)},
      {"16 bits without a colour count", patch32(patch16(bmp, 14 + 14, 16), 14 + 32, 0)},
      {"rows beyond the block", patch32(bmp, 14 + 8, 3)},
      {"width 0", patch32(bmp, 14 + 4, 0)},
      {"negative width", patch32(bmp, 14 + 4, 0xFFFFFFF8)},
      {"huge width", patch32(bmp, 14 + 4, 0x7FFFFFFF)},
      {"height 0", patch32(bmp, 14 + 8, 0)},
  };
  for (const Case& c : cases) {
    TLabelDocument d;
    EXPECT_EQ(ReadBytesDoc(label_with_bmp(c.bmp), d), TLabelFileError::Read) << c.name;
  }
  // rows stored top-down read
  TLabelDocument d;
  // A height of -2 is the BMP way of saying two rows, top one first, so unlike a negative width it
  // is valid.
  EXPECT_EQ(ReadBytesDoc(label_with_bmp(patch32(bmp, 14 + 8, static_cast<std::uint32_t>(-2))), d),
            TLabelFileError::None);
}

// A 4 x 2 picture, 4 bits, four colours (black, red, lime, blue), with an
// information header of `header_size` bytes: top row red, lime, blue,
// black; bottom row the reverse.
ByteVec BmpWithHeader(std::uint32_t header_size) {
  Bytes b;
  // Offset of the rows in the file: file header, information header and four colours of 4 bytes.
  // For a 40-byte header that is 70.
  const std::uint32_t off = 14 + header_size + 16;
  // Four 4-bit pixels are 2 bytes, padded to 4, so the two rows add 8 bytes to the file.
  b.u8('B').u8('M').u32(off + 8).u16(0).u16(0).u32(off);
  b.u32(header_size).u32(4).u32(2).u16(1).u16(4).u32(0).u32(8).u32(2835).u32(2835).u32(4).u32(4);
  // header_size is unsigned and must be at least 40, or this difference would wrap to a huge
  // count.
  b.zeros(header_size - 40);
  // Colour entries are stored blue, green, red, 0, so the second one, 0 0 255 0, is red.
  b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0);
  b.u8(0x03).u8(0x21).u16(0);  // bottom row first
  b.u8(0x12).u8(0x30).u16(0);
  return b.get();
}

TEST(LabelFile, PicturesTakeTheirRowsFromTheHeadersOwnSize) {
  auto label_with_bmp = [](const ByteVec& bmp) {
    Bytes f = HeaderBytes(61, 1);
    f.u8(6).s16(0).s16(0).s16(5).s16(5).u8(0).raw(bmp).u8(1).zeros(10).u16(0xAA55);
    return f.get();
  };
  // 40 is the plain information header; the longer ones begin with the same fields and add more
  // behind them, which pushes the colour table back.
  for (std::uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
    const ByteVec bmp = BmpWithHeader(size);
    TLabelDocument d;
    ASSERT_EQ(ReadBytesDoc(label_with_bmp(bmp), d), TLabelFileError::None) << size;
    const auto& img = dynamic_cast<Image&>(*d.elements[0]);
    ASSERT_TRUE(img.picture) << size;
    const Dib& dib = *img.picture;
    // The table follows the stated header size. With a fixed 40 a longer header's extra bytes
    // would be taken for colours.
    EXPECT_EQ(dib.BitsOffset(), size + 16) << size;
    EXPECT_EQ(dib.BitsSize(), 8u) << size;
    EXPECT_EQ(dib.PaletteEntry(1)[2], 255) << size;  // red
    // First byte of the bottom row, pixels 0 and 3: black and blue.
    EXPECT_EQ(dib.Bits()[0], 0x03) << size;
    EXPECT_EQ(dib.ToBmp(), bmp) << size;

    // Drawn as the editor and the servers draw pictures.
    TBitmap page(4, 2);
    page.SetPixelFormat(pf24bit);
    // Returns the number of rows drawn. The block starts at the information header, so it can be
    // passed as BITMAPINFO, and the rows are passed separately.
    ASSERT_EQ(StretchDIBits(page.Canvas()->Handle(), 0, 0, 4, 2, 0, 0, dib.Width(), dib.Height(), dib.Bits(),
                            reinterpret_cast<const BITMAPINFO*>(dib.block().data()), DIB_RGB_COLORS, SRCCOPY,
                            dib.BitsOffset(), dib.BitsSize()),
              2)
        << size;
    // Listed as seen on the page, top row first, the reverse of the order in the file.
    const TColor want[2][4] = {{clRed, clLime, clBlue, clBlack}, {clBlack, clBlue, clLime, clRed}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(page.Canvas()->GetPixel(x, y), want[y][x]) << size << " " << x << "," << y;
  }
  // Compressed rows are checked when drawn: a run past the picture's edge
  // draws nothing, whole data draws.
  for (bool damaged : {false, true}) {
    Bytes b;
    // Pairs of count and colour: 4 pixels of colour 1, end of row, 4 pixels of colour 2, end of
    // picture. The damaged data asks for a run of 5 in a picture 4 wide.
    const ByteVec rows = damaged ? ByteVec{0x05, 0x01, 0x00, 0x01} : ByteVec{0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01};
    b.u8('B').u8('M').u32(14 + 40 + 16 + static_cast<std::uint32_t>(rows.size())).u32(0).u32(14 + 40 + 16);
    // Eight bits with compression 1, which is run-length coding. The size of the coded rows is
    // stated because it cannot be worked out from width and height.
    b.u32(40).u32(4).u32(2).u16(1).u16(8).u32(1).u32(static_cast<std::uint32_t>(rows.size())).u32(0).u32(0).u32(4).u32(0);
    b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0);
    b.raw(rows);
    TLabelDocument d;
    // Both pictures read without error; the reader does not decode the runs.
    ASSERT_EQ(ReadBytesDoc(label_with_bmp(b.get()), d), TLabelFileError::None);
    const Dib& dib = *dynamic_cast<Image&>(*d.elements[0]).picture;
    TBitmap page(4, 2);
    page.SetPixelFormat(pf24bit);
    EXPECT_EQ(StretchDIBits(page.Canvas()->Handle(), 0, 0, 4, 2, 0, 0, 4, 2, dib.Bits(),
                            reinterpret_cast<const BITMAPINFO*>(dib.block().data()), DIB_RGB_COLORS, SRCCOPY,
                            dib.BitsOffset(), dib.BitsSize()),
              damaged ? 0 : 2);
    // The first run belongs to the bottom row, so red lands at y = 1 and lime at y = 0. For the
    // damaged picture the page keeps its white, with no half-drawn run.
    EXPECT_EQ(page.Canvas()->GetPixel(0, 1), damaged ? clWhite : clRed);
    EXPECT_EQ(page.Canvas()->GetPixel(3, 0), damaged ? clWhite : clLime);
  }
  // Other sizes lay the fields out otherwise: a damaged picture.
  for (std::uint32_t size : {0u, 12u, 39u, 41u, 64u, 125u, 0xFFFFFFFFu}) {
    ByteVec bmp = BmpWithHeader(124);
    // Only the stated header size is changed, at the start of the information header; the file
    // keeps the bytes of a 124-byte header.
    for (int i = 0; i < 4; ++i) bmp[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    TLabelDocument d;
    EXPECT_EQ(ReadBytesDoc(label_with_bmp(bmp), d), TLabelFileError::Read) << size;
    // The editor's way in, from BMP bytes, refuses the same sizes as the label reader.
    EXPECT_FALSE(Dib::FromBmp(bmp.data(), bmp.size())) << size;
  }
}

TEST(LabelFile, CountsAndSizesBeyondTheEnd) {
  // a count of 100 with nothing behind the header
  TLabelDocument d;
  // 100 is an allowed count, so the failure is the missing kind bytes and not the limit.
  EXPECT_EQ(ReadBytesDoc(HeaderBytes(61, 100).get(), d), TLabelFileError::Read);
  // 100 kind bytes but no records
  Bytes f = HeaderBytes(61, 100);
  // The kinds cycle through 1 to 6, all valid, so the read gets past them and fails on the first
  // record.
  for (int i = 0; i < 100; ++i) f.u8(1 + i % 6);
  EXPECT_EQ(ReadBytesDoc(f.get(), d), TLabelFileError::Read);
  // the count raised by one on a good file: every record is read one byte late
  ByteVec good = Serialise(FullDocument());
  // Offset 91 is the count. The first record's first byte, 0xFD from x1 = -3, is now taken for a
  // ninth kind byte.
  good[91] += 1;
  EXPECT_NE(ReadBytesDoc(good, d), TLabelFileError::None);
}

TEST(LabelFile, SaveReplacesOnlyOnSuccess) {
  const std::string path = TempPath("keep.qxs");
  TLabelDocument d = FullDocument();
  ASSERT_EQ(WriteLabelFile(path, d), TLabelFileError::None);
  const ByteVec before = ReadFileBytes(path);

  TLabelDocument too_many;
  // One more than the 100 elements a label may hold, which makes the write fail with a good file
  // already at the path.
  for (int i = 0; i < 101; ++i) too_many.elements.push_back(std::make_unique<Line>());
  EXPECT_EQ(WriteLabelFile(path, too_many), TLabelFileError::Write);
  EXPECT_EQ(ReadFileBytes(path), before);

  // no temporary file is left behind
  int files = 0;
  // Counts the files in the directory whose names begin with the label's name, so a leftover
  // called after the label with something added would make it two.
  const std::string name = std::filesystem::path(path).filename().string();
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (e.path().filename().string().rfind(name, 0) == 0) ++files;
  EXPECT_EQ(files, 1);

  // A failure to create the file is Open, while a failure with the contents is Write.
  EXPECT_EQ(WriteLabelFile(TempPath("no-such-dir") + "/x.qxs", d), TLabelFileError::Open);
  EXPECT_EQ(WriteLabelFile(::testing::TempDir(), d), TLabelFileError::Open);

  // a read-only label is not replaced
  ASSERT_TRUE(SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(WriteLabelFile(path, TLabelDocument()), TLabelFileError::Open);
  EXPECT_EQ(ReadFileBytes(path), before);
  // The attribute is taken off again, both to show that it alone stopped the save and so that the
  // next run can write to the path.
  ASSERT_TRUE(SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL));
  ASSERT_EQ(WriteLabelFile(path, TLabelDocument()), TLabelFileError::None);
  EXPECT_EQ(ReadFileBytes(path).size(), 94u);
}

TEST(LabelFile, WindowsStylePaths) {
  const std::string dir = TempPath("winpath");
  std::filesystem::create_directories(dir);
  // The separator is a backslash although the test runs on a file system that uses slashes. The
  // exists check with a slash shows that the path was converted and did not become part of the
  // file name.
  const AnsiString path = dir + "\\label.qxs";
  ASSERT_EQ(WriteLabelFile(path, FullDocument()), TLabelFileError::None);
  EXPECT_TRUE(std::filesystem::exists(dir + "/label.qxs"));
  TLabelDocument r;
  EXPECT_EQ(ReadLabelFile(path, r), TLabelFileError::None);
  EXPECT_EQ(r.elements.size(), 8u);
}

// Random damage anywhere in a label with pictures never crashes the reader,
// and whatever it accepts writes back and reads again.
TEST(LabelFile, RandomDamageIsRefusedOrReadConsistently) {
  const ByteVec good = Serialise(FullDocument());
  // The fixed seed makes each run do the same damage, so a round number in a failure message can
  // be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps and are dropped; next() % 4
    // would otherwise follow a short pattern.
    return seed >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    ByteVec b = good;
    // One to four bytes are overwritten, and about one label in eight is cut short as well.
    const int hits = 1 + static_cast<int>(next() % 4);
    for (int h = 0; h < hits; ++h) b[next() % b.size()] = static_cast<std::uint8_t>(next());
    if (next() % 8 == 0) b.resize(next() % b.size());
    TLabelDocument d;
    const TLabelFileError r = ReadBytesDoc(b, d);
    if (r != TLabelFileError::None) {
      // Whatever the error was, no elements of a half-read label may be left in the document.
      EXPECT_TRUE(d.elements.empty());
      continue;
    }
    ++accepted;
    TLabelDocument again;
    // An accepted label may hold odd values, but they must be ones the writer can store and the
    // reader takes again unchanged.
    ASSERT_EQ(ReadBytesDoc(Serialise(d), again), TLabelFileError::None) << "round " << round;
    ExpectSameElements(d, again);
  }
  // Without this the test would pass even if the reader refused all 3000 labels and the comparison
  // never ran.
  EXPECT_GT(accepted, 0);
}

TEST(LabelFile, WriteToAFullDeviceFails) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  // /dev/full fails every write for lack of space. Without buffering the failure appears inside
  // WriteLabel and not first at fclose, whose result is not looked at here.
  std::setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteLabel(f, FullDocument()), TLabelFileError::Write);
  std::fclose(f);
}

TEST(LabelFile, UnicodePaths) {
  const std::string dir = TempPath("dir");
  std::filesystem::create_directories(dir);
  // Holds letters outside ASCII in the directory entry itself, so the wide path must be converted
  // to the name the file system uses.
  const UnicodeString wpath = Utf8ToWide(dir + "/Etykieta żółw.qxs");
  TLabelDocument d = FullDocument();
  ASSERT_EQ(WriteLabelFile(wpath, d), TLabelFileError::None);
  TLabelDocument r;
  ASSERT_EQ(ReadLabelFile(wpath, r), TLabelFileError::None);
  // the same file named in Windows-1250
  TLabelDocument r2;
  // Goes through the narrow-string overload, which has to arrive at the same file from single-byte
  // characters.
  ASSERT_EQ(ReadLabelFile(WideToAnsi(wpath), r2), TLabelFileError::None);
  ExpectSameElements(r, r2);
}

TEST(LabelFile, Messages) {
  // Each error maps to a text, a caption and ids for both. The table is sampled, with the contents
  // compared and not the pointers.
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Read).text, "Nie mogę poprawnie odczytać pliku.");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::NotLabel).text_id, "ApplicatMessageBWideStri_00034");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Damaged).text, "Plik jest uszkodzony.");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Memory).caption_id, "ApplicatMessageBWideStri_00039");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Version).text,
               "Niewłaściwa wersja pliku QXS.\nPlik został wygenerowany przez nowszą wersję "
               "QXEdytora lub QXEdytora2.");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Open).text, "Nie mogę otworzyć pliku.");
  EXPECT_STREQ(LabelFileMessage(TLabelFileError::Write).text_id, "ApplicatMessageBWideStri_00046");
  EXPECT_STREQ(LabelChangedQuestion().caption, "Uwaga");
}
