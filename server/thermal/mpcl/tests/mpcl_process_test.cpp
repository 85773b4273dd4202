// qxs_mpcl from build/bin, headless, with a printer slot on a
// pseudo-terminal: TCP print requests reach the port as MPCL packets.
#include <gtest/gtest.h>

#include "server/thermal/mpcl/tests/mpcl_reference_reader.h"
#include "server/thermal/tests/thermal_process_fixture.h"

namespace {

using MpclProcess = ThermalProcess;

}  // namespace

// Needs a built qxs_mpcl and drives it end to end. The order matters: the pseudo-terminal is
// mapped and the slot and label are written before the server starts, and the second request only
// means something after the first has loaded the format.
TEST_F(MpclProcess, ATcpRequestBringsTheFormatThenTheBatchAlone) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(4, "QXS_MPCL");
  labels::Label label = EmptyLabel();
  label.elements = {labels::Text(2, 3, "Tekst"),          labels::Field(1, 2, 35),   labels::Field(2, 2, 40),
                    labels::Bar(0, 5, 10),                labels::LineEl(1, 1, 1, 50), labels::Box(10, 10, 20, 20),
                    labels::Picture(30, 30, 40, 40, labels::Bmp(16, 16, 1))};
  const auto path = WriteLabel(label, "etykieta.qxs");

  Server s(Program("qxs_mpcl"), {"-tcp", "-db=sklep"}, dir_ / "mpcl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // The second value carries a quote, a bar, braces and a line break that would end the string or
  // the packet early. They are dropped from the data, so what arrives is aB,1,N,9 as plain text
  // and no second batch appears.
  const std::string request = Request(path, R"(Ser \u017c\u00f3\u0142ty)", R"(a\"|}\r\n{B,1,N,9|)");
  const std::string first = Print(c, pty, request, 1500, 30000);
  const auto read = mpclref::Read(first);
  ASSERT_EQ(read.error, "") << s.Log();
  ASSERT_EQ(read.kinds, "FB");
  const auto& f = read.formats[0];
  // Lengths are in dots at 8 to the millimetre, so 480 and 448 stand for 60 mm and 56 mm.
  EXPECT_EQ(f.length, 480);
  EXPECT_EQ(f.width, 448);
  // Seven elements give six letters, because the picture leaves no field behind.
  EXPECT_EQ(f.order, "CTTBLQ");
  const auto& b = read.batches[0];
  EXPECT_EQ(b.quantity, 2);
  ASSERT_EQ(b.data.size(), 3u);
  EXPECT_EQ(b.data[0].second, "Ser zolty");
  EXPECT_EQ(b.data[1].second, "aB,1,N,9");
  EXPECT_EQ(b.data[2].second, "5901234123457");
  EXPECT_EQ(mpclref::Check(f, b), "");

  // The same label again: the batch alone.
  const std::string second = Print(c, pty, request, 1500, 30000);
  const auto again = mpclref::Read(second);
  ASSERT_EQ(again.error, "");
  // The format stays in the printer, so an unchanged label whose barcode keeps its symbology must
  // not send an F packet again.
  EXPECT_EQ(again.kinds, "B");
  ASSERT_EQ(again.batches.size(), 1u);
  EXPECT_EQ(again.batches[0].data, b.data);
}
