// Compressed pictures against the label that holds them, in each reader of
// label files: the editor's, the driver's and the thermal builds'. A
// run-length compressed picture claims a size its few bytes need not back;
// one larger than the label at the highest resolution printed, or past the
// label's share of compressed pixels, makes the file a damaged one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "labeldoc/label_file.h"
#include "server/core/job_state.h"
#include "server/driver/print_worker.h"
#include "platform/gui/tests/child_cost.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/label_reader.h"
#include "server/thermal/mono_rows.h"
#include "server/thermal/pcx.h"
#include "server/thermal/tests/picture_bmp.h"
#include "server/thermal/zpl/zpl_graphic.h"

namespace {

// Each reader's answer: "" when it read the label, else its error text.
struct Reader {
  const char* name;
  std::function<std::string(const std::string& path)> read;
  std::string damaged;
};

const Reader kReaders[] = {
    {"editor",
     [](const std::string& path) {
       TLabelDocument doc;
       const TLabelFileError e = ReadLabelFile(AnsiString(path), doc);
       return e == TLabelFileError::None ? std::string() : std::string(LabelFileMessage(e).text);
     },
     LabelFileMessage(TLabelFileError::Damaged).text},
    {"driver",
     [](const std::string& path) {
       TJobState state;
       driver::TMain worker(nullptr, {}, state);
       worker.format = path;
       return worker.load_format() ? std::string() : std::string(state.Get(&TJobValues::blad));
     },
     Utf8ToAnsi("Plik jest uszkodzony.")},
    {"thermal",
     [](const std::string& path) {
       TJobState state;
       thermal::TLabelMain worker(nullptr, THERMAL_DPL, state);
       TJob job;
       job.format = path;
       worker.SetJobForTest(job);
       return worker.load_format() ? std::string() : std::string(state.Get(&TJobValues::blad));
     },
     Utf8ToAnsi("Plik jest uszkodzony.")},
};

// Compressed data of nothing but the end of the picture: a valid picture
// whatever size it claims.
std::vector<std::uint8_t> Claiming(std::int32_t width, std::int32_t height, int bits) {
  return pictures::Rle(width, height, bits, {0, 1});
}

}  // namespace

class CompressedPictures : public TempDir {};

TEST_F(CompressedPictures, AreBoundedByTheLabelInEveryReader) {
  struct Case {
    const char* name;
    int label_mm;
    std::vector<std::vector<std::uint8_t>> pictures;
    bool damaged;
  } cases[] = {
      // 50 mm at 600 dpi: 1,182 pixels.
      {"11,500 x 11,500 in 1,080 bytes", 50, {pictures::Rle(11500, 11500, 8, std::vector<std::uint8_t>(26, 0))}, true},
      {"RLE4 of 6,291,720 x 4", 50, {Claiming(6291720, 4, 4)}, true},
      {"as large as the label", 50, {Claiming(1182, 1182, 8)}, false},
      {"one pixel row more than the label", 50, {Claiming(1182, 1183, 8)}, true},
      // 400 mm: 9,449 pixels a side, but the label's compressed pictures
      // together stay within 16 Mi pixels.
      {"two within the label's share", 400, {Claiming(2048, 4096, 8), Claiming(2048, 4096, 4)}, false},
      {"two past the label's share", 400, {Claiming(2048, 4096, 8), Claiming(2048, 4097, 4)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    labels::Label l;
    l.header.label_width = l.header.label_height = static_cast<std::uint16_t>(c.label_mm);
    l.header.page.head_width = 255;
    l.elements = {labels::Text(1, 1, "ABC")};
    for (const auto& p : c.pictures) l.elements.push_back(labels::Picture(0, 0, 10, 10, p));
    const std::string path = Write("label.qxs", l.Bytes());
    for (const Reader& r : kReaders) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.read(path), c.damaged ? r.damaged : "");
    }
  }
}

// A compressed picture is unpacked once and then drawn as plain rows: the
// same pixels, kept with the picture for every later drawing.
TEST_F(CompressedPictures, AreUnpackedOnceToTheSamePixels) {
  const auto bmp = pictures::Rle(5, 2, 4, {3, 0x12, 2, 0x30, 0, 0, 0, 5, 0x01, 0x23, 0x10, 0, 0, 1});
  const labelfile::DibPtr packed = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  ASSERT_TRUE(packed);
  const labelfile::DibPtr plain = packed->Unpacked();
  ASSERT_NE(plain, packed);
  EXPECT_EQ(packed->Unpacked(), plain);
  EXPECT_FALSE(plain->Compressed());
  EXPECT_EQ(plain->BitCount(), 8);
  EXPECT_EQ(plain->Width(), 5);
  EXPECT_EQ(plain->Height(), 2);
  ASSERT_EQ(plain->PaletteSize(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(plain->PaletteEntry(0), plain->PaletteEntry(0) + 64),
            std::vector<std::uint8_t>(packed->PaletteEntry(0), packed->PaletteEntry(0) + 64));
  const std::vector<std::uint8_t> rows(plain->Bits(), plain->Bits() + plain->BitsSize());
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 2, 1, 3, 0, 0, 0, 0, 0, 1, 2, 3, 1, 0, 0, 0}));
  // Skipped pixels show what lies under them: such a picture stays packed.
  const auto skipping = pictures::Rle(4, 2, 8, {2, 0, 0, 2, 1, 1, 1, 0, 0, 1});
  const labelfile::DibPtr kept = labelfile::Dib::FromBmp(skipping.data(), skipping.size());
  EXPECT_EQ(kept->Unpacked(), kept);
}

// Handed to the conversions directly, past the label readers: a compressed
// picture claiming more pixels than any label may hold is refused unread,
// in little time and memory, by each conversion of the thermal builds,
// while one of as many pixels as a label may hold still converts.
TEST(CompressedPictureConversions, RefuseAPictureNoLabelMayHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bmp;
    bool converts;
  } cases[] = {
      {"8 x 201,326,591", Claiming(8, 201326591, 8), false},
      {"11,500 x 11,500", Claiming(11500, 11500, 8), false},
      {"11,500 x 11,500, its data cut short", pictures::Rle(11500, 11500, 8, std::vector<std::uint8_t>(26, 0)),
       false},
      {"RLE4 of 4,096 x 4,097", Claiming(4096, 4097, 4), false},
      {"4,096 x 4,096, as many as a label may hold", Claiming(4096, 4096, 8), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 20 x 20 mm frame: 160 x 160 dots at 8 dots a millimetre.
    thermal::Image im;
    im.x2 = im.y2 = 20;
    im.no_picture = 0;
    im.dib = labelfile::Dib::FromBmp(c.bmp.data(), c.bmp.size());
    ASSERT_TRUE(im.dib);
    const auto convert = [&im] {
      std::string made;
      if (const auto rows = thermal::MonochromeRows(im, 8)) made += " rows " + std::to_string(rows->width) + ";";
      if (thermal::PcxDownload(im, 8, true)) made += " PCX;";
      if (zpl::HexGraphic(im, 8)) made += " ZPL graphic;";
      return made;
    };
    if (c.converts) {
      // No pixel is drawn: all of them stay white.
      EXPECT_EQ(convert(), " rows 160; PCX; ZPL graphic;");
      const auto rows = thermal::MonochromeRows(im, 8);
      ASSERT_TRUE(rows);
      EXPECT_EQ(std::count(rows->bits.begin(), rows->bits.end(), 0xFF), 20 * 160);
      continue;
    }
    EXPECT_EXIT(cost::ExitWithCost(convert, 1.0, 64), ::testing::ExitedWithCode(0), "");
  }
}
