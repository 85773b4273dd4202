// The ZPL worker's picture download on a pseudo-terminal: every new read of
// a label file erases the stored graphics and stores each picture of the
// label under PICT and its index.
#include <gtest/gtest.h>

#include <thread>

#include "platform/comm/comm.h"
#include "platform/comm/pty_pair.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/zpl/tests/zpl_reference_reader.h"
#include "server/thermal/zpl/zpl_job.h"

namespace {

using labels::Label;

class Download : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM7");
    worker = std::make_unique<zpl::TZplMain>(nullptr, THERMAL_ZPL, state);
    worker->pauses = {0, 0, 0};
  }
  // The far end stops listening after `quietMs` without a byte: longer than
  // any conversion between two texts takes, even on a busy machine.
  bool Load(const std::string& path, std::string& sent, std::uint32_t quietMs = 1000) {
    TJob job;
    job.code = JOB_MALUJ;
    job.format = path;
    job.drukarka = "COM7 baud=115200 parity=N data=8 stop=1";
    worker->SetJobForTest(job);
    if (!worker->open_port()) return false;
    std::thread reader([&] { sent = pty.ReadUntilQuiet(quietMs, 60000); });
    const bool ok = worker->load_format();
    worker->ClosePort();
    reader.join();
    return ok;
  }
  AnsiString Blad() { return state.Get(&TJobValues::blad); }
  TJobState state;
  TPtyPair pty;
  std::unique_ptr<zpl::TZplMain> worker;
};

}  // namespace

TEST_F(Download, PicturesOfElements2And5AfterOneErase) {
  Label l;
  l.elements = {labels::Text(1, 1, "x"), labels::LineEl(1, 1, 1, 5), labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1)),
                labels::Text(1, 1, "y"), labels::Box(1, 1, 5, 5), labels::Picture(1, 1, 21, 11, labels::Bmp(160, 80, 24))};
  const std::string path = Write("pics.qxs", l.Bytes());
  std::string sent;
  ASSERT_TRUE(Load(path, sent)) << Blad();
  // The erase, then per picture its head, sizes and rows, as sent.
  ASSERT_EQ(sent.substr(0, 27), "^EG\r\n~DGR:PICT2.GRF,16,2,\r\n");
  const std::size_t second = sent.find("~DGR:PICT5.GRF,1600,20,\r\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(second, 27 + 8 * 6u);
  EXPECT_EQ(sent.size(), second + 25 + 80 * 42u);
  const auto parsed = zplref::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 3u);
  EXPECT_EQ(parsed.commands[0].name, "EG");
  EXPECT_EQ(parsed.commands[1].params[0], "R:PICT2.GRF");
  EXPECT_EQ(parsed.commands[2].params[0], "R:PICT5.GRF");
  const auto& g = parsed.commands[2].graphic;
  ASSERT_EQ(g.size(), 1600u);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x)
      ASSERT_EQ((g[y * 20 + x / 8] >> (7 - x % 8)) & 1, labels::BmpBlack(x, y, 160) ? 1 : 0) << x << "," << y;
  // The same file again: nothing is sent.
  ASSERT_TRUE(Load(path, sent));
  EXPECT_EQ(sent, "");
}

TEST_F(Download, ALabelWithoutPicturesSendsTheEraseOnly) {
  Label l;
  l.elements = {labels::Text(1, 2, "ABC"), labels::Box(1, 1, 9, 9)};
  std::string sent;
  ASSERT_TRUE(Load(Write("plain.qxs", l.Bytes()), sent));
  EXPECT_EQ(sent, "^EG\r\n");
}

TEST_F(Download, FailuresLeaveNoElementsAndReadAgain) {
  // No port open: the erase cannot go out.
  Label l;
  l.elements = {labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1))};
  const std::string path = Write("pic.qxs", l.Bytes());
  TJob job;
  job.code = JOB_MALUJ;
  job.format = path;
  worker->SetJobForTest(job);
  EXPECT_FALSE(worker->load_format());
  EXPECT_EQ(Blad(), Utf8ToAnsi("Nie mogę wyczyścić grafiki w drukarce"));
  EXPECT_EQ(worker->elements_cnt, 0);
  EXPECT_EQ(worker->format_name, "");
  // A picture whose frame has no width cannot be converted.
  Label flat;
  flat.elements = {labels::Picture(3, 0, 3, 1, labels::Bmp(16, 8, 1))};
  std::string sent;
  EXPECT_FALSE(Load(Write("flat.qxs", flat.Bytes()), sent));
  EXPECT_EQ(Blad(), Utf8ToAnsi("Nie mogę skonwertować grafiki"));
  EXPECT_EQ(sent, "^EG\r\n~DGR:PICT0.GRF,");
  EXPECT_EQ(worker->elements_cnt, 0);
  EXPECT_EQ(worker->format_name, "");
}

// 80,000 bytes of graphic, 161,600 bytes of rows: past every 16-bit count.
TEST_F(Download, AHundredMillimetreSquarePictureGoesOutWhole) {
  Label l;
  l.header.label_width = 100;
  l.header.label_height = 100;
  l.header.page.head_width = 104;
  l.elements = {labels::Picture(0, 0, 100, 100, labels::Bmp(400, 400, 1))};
  std::string sent;
  ASSERT_TRUE(Load(Write("big.qxs", l.Bytes()), sent, 5000)) << Blad();
  const std::string head = "^EG\r\n~DGR:PICT0.GRF,80000,100,\r\n";
  ASSERT_EQ(sent.substr(0, head.size()), head);
  EXPECT_EQ(sent.size(), head.size() + 800 * 202u);
  const auto parsed = zplref::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 2u);
  const auto& g = parsed.commands[1].graphic;
  ASSERT_EQ(g.size(), 80000u);
  // Stretched twice over: each picture pixel is a square of four dots.
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 800; x += 3)
      ASSERT_EQ((g[y * 100 + x / 8] >> (7 - x % 8)) & 1, labels::BmpBlack(x / 2, y / 2, 400) ? 1 : 0) << x << "," << y;
}
