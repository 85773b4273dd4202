// The TSPL picture download on a pseudo-terminal: every new read of a label
// file clears the printer's files and stores each picture as PICT<index>.PCX,
// which netpbm's pcxtoppm reads back to the label's pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "server/thermal/dpl/tests/dpl_reference_reader.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/tests/pcx_download_fixture.h"
#include "server/thermal/tspl/tests/tspl_reference_reader.h"
#include "server/thermal/tspl/tspl_job.h"

namespace {

using labels::Label;

using Download = PcxDownloadFixture<tspl::TTsplMain, THERMAL_TSPL>;

}  // namespace

TEST_F(Download, PicturesOfElements2And5AfterOneClear) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  thermal::screen_dpi = 203;
  Label l;
  l.header.pixels_per_inch = 203;  // one screen pixel a dot
  l.elements = {labels::Text(1, 1, "x"),
                labels::LineEl(1, 1, 1, 5),
                labels::Picture(0, 0, 5, 3, labels::Bmp(40, 24, 1)),
                labels::Text(1, 1, "y"),
                labels::Box(1, 1, 5, 5),
                labels::Picture(1, 1, 0, 0, labels::Bmp(44, 20, 24), true)};
  const std::string path = Write("pics.qxs", l.Bytes());
  std::string sent;
  ASSERT_TRUE(Load(path, sent)) << state.Get(&TJobValues::blad);
  const auto parsed = tsplref::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 3u);
  EXPECT_EQ(parsed.commands[0].name, "KILL");
  EXPECT_EQ(parsed.commands[0].params[0].text, "*");
  EXPECT_EQ(sent.substr(0, 9), "KILL\"*\"\r\n");
  const struct {
    const char* name;
    int w, h;
  } expected[] = {{"PICT2.PCX", 40, 24}, {"PICT5.PCX", 44, 20}};
  for (int i = 0; i < 2; ++i) {
    const auto& c = parsed.commands[1 + i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(c.name, "DOWNLOAD");
    ASSERT_EQ(c.params.size(), 2u);
    EXPECT_EQ(c.params[0].text, expected[i].name);
    EXPECT_EQ(c.params[1].text, std::to_string(c.data.size()));
    // The file is the PCX image and nothing after it.
    EXPECT_EQ(dplref::PcxLength(c.data.data(), c.data.size()), c.data.size());
    int w = 0, h = 0;
    const auto black = Decode(c.data, w, h);
    ASSERT_EQ(w, expected[i].w);
    ASSERT_EQ(h, expected[i].h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(black[y * w + x], labels::BmpBlack(x, y, w)) << x << "," << y;
  }
  // The same file again: nothing is sent.
  ASSERT_TRUE(Load(path, sent));
  EXPECT_EQ(sent, "");
}

TEST_F(Download, ALabelWithoutPicturesSendsTheClearOnly) {
  Label l;
  l.elements = {labels::Text(1, 1, "x"), labels::Box(1, 1, 5, 5)};
  std::string sent;
  ASSERT_TRUE(Load(Write("plain.qxs", l.Bytes()), sent));
  EXPECT_EQ(sent, "KILL\"*\"\r\n");
}

// 100 x 100 mm at 8 dots a millimetre: 800 rows of 100 bytes, 80,000 bytes
// of pixels, more than 16-bit counters could hold; it goes out whole.
TEST_F(Download, A100By100MillimetrePictureGoesWhole) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  Label l;
  l.header.label_width = 100;
  l.header.label_height = 100;
  l.header.page.head_width = 104;
  l.elements = {labels::Picture(0, 0, 100, 100, labels::Bmp(400, 400, 24))};
  std::string sent;
  ASSERT_TRUE(Load(Write("big.qxs", l.Bytes()), sent)) << state.Get(&TJobValues::blad);
  const auto parsed = tsplref::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 2u);
  const auto& data = parsed.commands[1].data;
  EXPECT_EQ(parsed.commands[1].params[1].text, std::to_string(data.size()));
  int w = 0, h = 0;
  const auto black = Decode(data, w, h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 800);
  // Each source pixel became two dots by two.
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 800; x += 5) ASSERT_EQ(black[y * 800 + x], labels::BmpBlack(x / 2, y / 2, 400)) << x << "," << y;
}

TEST_F(Download, FailuresLeaveNoElementsAndReadAgain) {
  Label l;
  l.elements = {labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1)), labels::Picture(0, 0, 0, 1, labels::Bmp(16, 8, 1))};
  const std::string path = Write("pic.qxs", l.Bytes());
  std::string sent;
  // No port open: the clear cannot go out.
  EXPECT_FALSE(Load(path, sent, false));
  EXPECT_EQ(state.Get(&TJobValues::blad), Utf8ToAnsi("Nie mogę wyczyścić grafiki w drukarce"));
  EXPECT_EQ(worker->elements_cnt, 0);
  EXPECT_EQ(worker->format_name, "");
  // A picture of no width cannot be converted; the first went out before.
  EXPECT_FALSE(Load(path, sent));
  EXPECT_EQ(state.Get(&TJobValues::blad), Utf8ToAnsi("Nie mogę skonwertować grafiki"));
  EXPECT_EQ(worker->elements_cnt, 0);
  EXPECT_EQ(worker->format_name, "");
  const auto parsed = tsplref::Read(sent.substr(0, sent.rfind("DOWNLOAD")));
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 2u);
  EXPECT_EQ(parsed.commands[1].params[0].text, "PICT0.PCX");
  EXPECT_EQ(sent.substr(sent.rfind("DOWNLOAD")), "DOWNLOAD \"PICT1.PCX\",");
}
