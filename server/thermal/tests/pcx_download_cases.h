#pragma once
// The picture download of the languages that store pictures as PCX files, on
// a pseudo-terminal: every new read of a label file clears the printer's
// pictures and stores each picture under PICT and its element's index, which
// netpbm's pcxtoppm reads back to the label's pixels. The cases are the same
// for each such language; a language's test file names its commands in a
// row of the table below and instantiates the suite with it:
//
//   struct Row {
//     using Worker = ...;                         // the build's print worker
//     static constexpr const TThermalBuild& build = ...;
//     static constexpr const char* clear = ...;   // the clear command as sent
//     static constexpr const char* clearName = ...;
//     static constexpr const char* downloadName = ...;
//     static constexpr const char* pictureSuffix = ...;  // after PICT<index>
//     // The head of picture 1 as it starts the text sent (found from the end)
//     // and the whole head.
//     static constexpr const char* picture1Start = ...;
//     static constexpr const char* picture1Head = ...;
//     static auto Read(const std::string& sent);  // the reference reader
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Epl, PcxDownload, Row);
#include <gtest/gtest.h>

#include <string>

#include "server/thermal/dpl/tests/dpl_reference_reader.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/tests/pcx_download_fixture.h"
#include "server/thermal/thermal_elements.h"

template <class Row>
class PcxDownload : public PcxDownloadFixture<typename Row::Worker, Row::build> {
 protected:
  static std::string Picture(int index) { return "PICT" + std::to_string(index) + Row::pictureSuffix; }
};

TYPED_TEST_SUITE_P(PcxDownload);

TYPED_TEST_P(PcxDownload, PicturesOfElements2And5AfterOneClear) {
  using Row = TypeParam;
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  thermal::screen_dpi = 203;
  labels::Label l;
  l.header.pixels_per_inch = 203;  // one screen pixel a dot
  l.elements = {labels::Text(1, 1, "x"),
                labels::LineEl(1, 1, 1, 5),
                labels::Picture(0, 0, 5, 3, labels::Bmp(40, 24, 1)),
                labels::Text(1, 1, "y"),
                labels::Box(1, 1, 5, 5),
                labels::Picture(1, 1, 0, 0, labels::Bmp(44, 20, 24), true)};
  const std::string path = this->Write("pics.qxs", l.Bytes());
  std::string sent;
  ASSERT_TRUE(this->Load(path, sent)) << this->state.Get(&TJobValues::blad);
  const auto parsed = Row::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 3u);
  EXPECT_EQ(parsed.commands[0].name, Row::clearName);
  EXPECT_EQ(parsed.commands[0].params[0].text, "*");
  const std::string clear = Row::clear;
  EXPECT_EQ(sent.substr(0, clear.size()), clear);
  const struct {
    std::string name;
    int w, h;
  } expected[] = {{this->Picture(2), 40, 24}, {this->Picture(5), 44, 20}};
  for (int i = 0; i < 2; ++i) {
    const auto& c = parsed.commands[1 + i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(c.name, Row::downloadName);
    ASSERT_EQ(c.params.size(), 2u);
    EXPECT_EQ(c.params[0].text, expected[i].name);
    EXPECT_EQ(c.params[1].text, std::to_string(c.data.size()));
    // The file is the PCX image and nothing after it.
    EXPECT_EQ(dplref::PcxLength(c.data.data(), c.data.size()), c.data.size());
    int w = 0, h = 0;
    const auto black = this->Decode(c.data, w, h);
    ASSERT_EQ(w, expected[i].w);
    ASSERT_EQ(h, expected[i].h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(black[y * w + x], labels::BmpBlack(x, y, w)) << x << "," << y;
  }
  // The same file again: nothing is sent.
  ASSERT_TRUE(this->Load(path, sent));
  EXPECT_EQ(sent, "");
}

TYPED_TEST_P(PcxDownload, ALabelWithoutPicturesSendsTheClearOnly) {
  using Row = TypeParam;
  labels::Label l;
  l.elements = {labels::Text(1, 1, "x"), labels::Box(1, 1, 5, 5)};
  std::string sent;
  ASSERT_TRUE(this->Load(this->Write("plain.qxs", l.Bytes()), sent));
  EXPECT_EQ(sent, Row::clear);
}

// 100 x 100 mm at 8 dots a millimetre: 800 rows of 100 bytes, 80,000 bytes
// of pixels, more than 16-bit counters could hold; it goes out whole.
TYPED_TEST_P(PcxDownload, A100By100MillimetrePictureGoesWhole) {
  using Row = TypeParam;
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  labels::Label l;
  l.header.label_width = 100;
  l.header.label_height = 100;
  l.header.page.head_width = 104;
  l.elements = {labels::Picture(0, 0, 100, 100, labels::Bmp(400, 400, 24))};
  std::string sent;
  ASSERT_TRUE(this->Load(this->Write("big.qxs", l.Bytes()), sent)) << this->state.Get(&TJobValues::blad);
  const auto parsed = Row::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 2u);
  const auto& data = parsed.commands[1].data;
  EXPECT_EQ(parsed.commands[1].params[1].text, std::to_string(data.size()));
  int w = 0, h = 0;
  const auto black = this->Decode(data, w, h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 800);
  // Each source pixel became two dots by two.
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 800; x += 5) ASSERT_EQ(black[y * 800 + x], labels::BmpBlack(x / 2, y / 2, 400)) << x << "," << y;
}

TYPED_TEST_P(PcxDownload, FailuresLeaveNoElementsAndReadAgain) {
  using Row = TypeParam;
  labels::Label l;
  l.elements = {labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1)), labels::Picture(0, 0, 0, 1, labels::Bmp(16, 8, 1))};
  const std::string path = this->Write("pic.qxs", l.Bytes());
  std::string sent;
  // No port open: the clear cannot go out.
  EXPECT_FALSE(this->Load(path, sent, false));
  EXPECT_EQ(this->state.Get(&TJobValues::blad), Utf8ToAnsi("Nie mogę wyczyścić grafiki w drukarce"));
  EXPECT_EQ(this->worker->elements_cnt, 0);
  EXPECT_EQ(this->worker->format_name, "");
  // A picture of no width cannot be converted; the first went out before.
  EXPECT_FALSE(this->Load(path, sent));
  EXPECT_EQ(this->state.Get(&TJobValues::blad), Utf8ToAnsi("Nie mogę skonwertować grafiki"));
  EXPECT_EQ(this->worker->elements_cnt, 0);
  EXPECT_EQ(this->worker->format_name, "");
  const auto parsed = Row::Read(sent.substr(0, sent.rfind(Row::picture1Start)));
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 2u);
  EXPECT_EQ(parsed.commands[1].params[0].text, this->Picture(0));
  EXPECT_EQ(sent.substr(sent.rfind(Row::picture1Start)), Row::picture1Head);
}

REGISTER_TYPED_TEST_SUITE_P(PcxDownload, PicturesOfElements2And5AfterOneClear, ALabelWithoutPicturesSendsTheClearOnly,
                            A100By100MillimetrePictureGoesWhole, FailuresLeaveNoElementsAndReadAgain);
