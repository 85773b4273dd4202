/*
 * Checks the label element classes on their own, one at a time and without a whole label document.
 * It covers the values a new element starts with, how text is cut to its stored field, what a
 * record without terminators loads as, how copies share a picture, and what saving changes in the
 * element. Two globals reach into these tests: TMLgTools::LgDB supplies the starting text of a
 * TextStatic, and file_ver holds the file version that goes with a record. A test that sets LgDB
 * has to free it again, or later tests would start from its text.
 */
#include "labeldoc/elements.h"

#include <gtest/gtest.h>

#include "labeldoc/tests/test_util.h"
#include "lib/lang/lg_tools.h"

using namespace labelfile;

TEST(Elements, Defaults) {
  TextStatic t;
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.layer, 1);
  EXPECT_EQ(t.selected, 0);
  EXPECT_EQ(t.ink_color, (TRgb{0, 0, 0}));
  EXPECT_EQ(t.paper_color, (TRgb{255, 255, 255}));
  EXPECT_EQ(t.Font(), "Arial");
  EXPECT_EQ(t.Text(), "Tu wpisz tekst .....");
  EXPECT_EQ(t.height, 12);
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.rotation, 0);
  EXPECT_EQ(t.colors, 0);

  Mok m;
  EXPECT_EQ(m.kind, 2);
  EXPECT_EQ(m.box_width, 10);
  EXPECT_EQ(m.max_length, 20);
  EXPECT_EQ(m.rows, 1);
  EXPECT_EQ(m.height, 12);
  EXPECT_EQ(m.width, 8);
  EXPECT_EQ(m.field_id, 0);
  EXPECT_EQ(m.Font(), "Arial");

  Barcode b;
  EXPECT_EQ(b.kind, 3);
  EXPECT_EQ(b.height, 26);
  EXPECT_EQ(b.size, 2);
  EXPECT_EQ(b.code_text, 2);
  EXPECT_EQ(b.module, 20);
  EXPECT_EQ(b.ean_text, 0);

  Line l;
  EXPECT_EQ(l.kind, 4);
  EXPECT_EQ(l.width, 1);
  EXPECT_EQ(l.style, 0);

  Shape s;
  EXPECT_EQ(s.kind, 5);
  EXPECT_EQ(s.width, 1);
  EXPECT_EQ(s.radius_x, 5);
  EXPECT_EQ(s.radius_y, 5);

  Image i;
  EXPECT_EQ(i.kind, 6);
  EXPECT_EQ(i.no_picture, 1);
  EXPECT_EQ(i.natural, 0);
  EXPECT_FALSE(i.picture);

  // Kinds 1 to 7 can be created. Kind 7 gives a Mok, whose own kind still starts at 2, so a caller
  // that wants a picture field must set kind itself.
  for (unsigned char k = 1; k <= 7; ++k) {
    auto e = CreateElement(k);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, k == 7 ? 2 : k);
  }
  // 0 and 8 lie just outside the range and give an empty pointer, not a fallback element.
  EXPECT_FALSE(CreateElement(0));
  EXPECT_FALSE(CreateElement(8));
}

TEST(Elements, NewTextTakesTheLanguagesTextCutTo50) {
  TMLgTools::LgDB = new TMLgTools(nullptr);
  // 60 letters against a limit of 50, so the cut has to happen in the constructor path too and not
  // only in SetText.
  const std::string long_text(60, 'L');
  TMLgTools::LgDB->SetEncodedString("QXEDYTOR_objects", "texttextstrcpytext", true, false, false, "",
                                    true, mlgssC, true, "Tu wpisz tekst .....", true, long_text);
  TextStatic t;
  EXPECT_EQ(t.Text(), std::string(50, 'L'));
  TMLgTools::LgDB->SetEncodedString("QXEDYTOR_objects", "texttextstrcpytext", false, false, false, "",
                                    false, mlgssC, false, "", true, A("Wpisz tu tekst żółty"));
  EXPECT_EQ(TextStatic().Text(), A("Wpisz tu tekst żółty"));
  // With the database gone the built-in Polish text comes back, which Defaults relies on whatever
  // order the tests run in.
  TMLgTools::LgDB.Free();
  EXPECT_EQ(TextStatic().Text(), "Tu wpisz tekst .....");
}

TEST(Elements, TextsAreCutToTheirFields) {
  TextStatic t;
  t.SetText(std::string(80, 'x'));
  // The text field of a record is 51 bytes and the font field 30, each with one byte kept for the
  // closing zero: 80 letters become 50, and 40 become 29.
  EXPECT_EQ(t.Text().size(), 50u);
  t.SetFont(std::string(40, 'f'));
  EXPECT_EQ(t.Font().size(), 29u);
}

TEST(Elements, UnterminatedTextsInAFileEndAtTheirField) {
  // font and text fields without any zero byte
  Bytes r;
  r.s16(0).s16(0).zeros(4).u8(0).u16(0).u8(0).u8(12).u8(8);
  for (int i = 0; i < 30; ++i) r.u8('F');
  for (int i = 0; i < 51; ++i) r.u8('T');
  r.u8(1).rgb(0, 0, 0).rgb(255, 255, 255).u8(0).u8(0).zeros(2);
  std::FILE* f = MemFile(r.get());
  TextStatic t;
  // Load is called directly here, so no header has set the version for it.
  file_ver = 61;
  ASSERT_TRUE(t.Load(f));
  std::fclose(f);
  // The last byte of each field gives way to the terminator: 30 bytes of F load as 29, 51 of T as
  // 50. Otherwise the font would run on into the text behind it.
  EXPECT_EQ(t.Font(), std::string(29, 'F'));
  EXPECT_EQ(t.Text(), std::string(50, 'T'));

  Bytes m;
  m.u8(1).s16(0).s16(0).u16(10).zeros(2).u8(0).u16(0).u8(0).u8(12).u8(8);
  for (int i = 0; i < 30; ++i) m.u8('G');
  m.u8(20).u8(1).u8(0).rgb(0, 0, 0).rgb(255, 255, 255).u8(1).u8(0).u8(0).u8(0);
  f = MemFile(m.get());
  Mok mok;
  ASSERT_TRUE(mok.Load(f));
  std::fclose(f);
  EXPECT_EQ(mok.Font(), std::string(29, 'G'));
}

TEST(Elements, CopiesShareAPictureThatOutlivesEither) {
  const ByteVec bmp = MakeBmp(4, 4, 8, 256, 0);
  auto original = std::make_unique<Image>();
  original->SetPicture(Dib::FromBmp(bmp.data(), bmp.size()));
  ASSERT_TRUE(original->picture);
  EXPECT_EQ(original->no_picture, 0);

  Image work;
  work = *original;  // to the dialog
  // Assignment copies the pointer, not the pixels, so both elements hold the same Dib until one of
  // them is given another.
  EXPECT_EQ(work.picture.get(), original->picture.get());

  // a new picture in the work element, then the work element discarded
  const ByteVec other = MakeBmp(2, 2, 24, 0, 0);
  work.SetPicture(Dib::FromBmp(other.data(), other.size()));
  EXPECT_NE(work.picture.get(), original->picture.get());
  work = Image();
  ASSERT_TRUE(original->picture);
  EXPECT_EQ(original->picture->ToBmp(), bmp);

  // the document's element deleted through its base while a copy holds the picture
  auto copy = original->Clone();
  // Destroying through Bazowy works only while its destructor is virtual; the copy's share then
  // keeps the picture alive.
  std::unique_ptr<Bazowy> base = std::move(original);
  base.reset();
  auto& img = dynamic_cast<Image&>(*copy);
  ASSERT_TRUE(img.picture);
  EXPECT_EQ(img.picture->ToBmp(), bmp);
  img.ReleasePicture();
  EXPECT_FALSE(img.picture);
}

TEST(Elements, SaveChangesOnlyFileForms) {
  Mok m;
  m.field_id = 300;
  m.height = 513;
  m.width = 20;
  Mok before = m;
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(m.Save(f));
  std::fclose(f);
  // 300 is stored low byte first as 44 + 1 * 256, and 513 as 1 + 2 * 256.
  EXPECT_EQ(m.field_id_bytes, (std::array<unsigned char, 2>{44, 1}));
  EXPECT_EQ(m.height_bytes, (std::array<unsigned char, 2>{1, 2}));
  // Once the byte pairs are carried over, the earlier copy must equal the saved element, so Save
  // touched no other compared member.
  before.field_id_bytes = m.field_id_bytes;
  before.height_bytes = m.height_bytes;
  before.width_bytes = m.width_bytes;
  EXPECT_TRUE(before == m);
}

TEST(Elements, ClearedPictureIsStoredAsNone) {
  const ByteVec bmp = MakeBmp(4, 4, 8, 256, 0);
  Image i;
  i.SetPicture(Dib::FromBmp(bmp.data(), bmp.size()));
  i.no_picture = 1;  // "Kasuj bitmapę"
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(i.Save(f));
  // 20 bytes is the record without a picture: four 16-bit coordinates, the flag byte, the layer
  // byte and ten reserved bytes. The picture still held in memory is not written.
  EXPECT_EQ(std::ftell(f), 20);
  EXPECT_EQ(i.flags, 2);
  std::fclose(f);
}

TEST(Elements, DibFromBmpFixesTheStatedSize) {
  ByteVec bmp = MakeBmp(3, 1, 24, 0, 0);
  bmp[2] = bmp[3] = bmp[4] = bmp[5] = 0;  // many writers leave the size 0
  auto dib = Dib::FromBmp(bmp.data(), bmp.size());
  ASSERT_TRUE(dib);
  // FromBmp knows the real length from its caller and puts it in place of the 0. Three 24-bit
  // pixels take 9 bytes, padded to a row of 12.
  EXPECT_EQ(dib->StatedSize(), bmp.size());
  EXPECT_EQ(dib->Stride(), 12u);
  // 53 is one byte less than the two BMP headers together, 14 + 40.
  EXPECT_FALSE(Dib::FromBmp(bmp.data(), 53));
  ByteVec not_bmp = bmp;
  not_bmp[0] = 'X';
  EXPECT_FALSE(Dib::FromBmp(not_bmp.data(), not_bmp.size()));
}
