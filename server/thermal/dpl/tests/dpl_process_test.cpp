// qxs_dpl from build/bin, headless, with a printer slot on a pseudo-terminal:
// a TCP print request reaches the port as DPL.
#include <gtest/gtest.h>

#include "server/thermal/dpl/tests/dpl_reference_reader.h"
#include "server/thermal/tests/thermal_process_fixture.h"

namespace {

using namespace std::chrono_literals;

using DplProcess = ThermalProcess;

}  // namespace

TEST_F(DplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(4, "QXS_DPL");
  labels::Label label = EmptyLabel();
  AddTwentyElements(label);
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = WriteLabel(label, "etykieta20.qxs");

  Server s(Program("qxs_dpl"), {"-tcp", "-db=sklep"}, dir_ / "dpl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  const std::string request = Request(path, R"(Ser \u017c\u00f3\u0142ty)", R"(\r\n\u0002qA)");
  const std::string first = Print(c, pty, request, 1500, 30000);
  auto parsed = dplref::Read(first);
  ASSERT_EQ(parsed.error, "") << s.Log();
  ASSERT_GE(parsed.commands.size(), 5u);
  EXPECT_EQ(parsed.commands[0].text, "qA");
  EXPECT_EQ(parsed.commands[3].kind, dplref::Command::Download);
  EXPECT_EQ(parsed.commands[3].name, "APPICT19");
  const auto& pcx = parsed.commands[3].pcx;
  EXPECT_EQ(pcx[8] | (pcx[9] << 8), 79);
  auto records = dplref::Records(parsed);
  // Texts 6, fields 4, barcode 1, lines 4, boxes 4, picture 1.
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(records[6].data, "Ser zolty");
  EXPECT_EQ(records[7].data, "   qA");
  EXPECT_EQ(records[10].id, 'f');
  EXPECT_EQ(records[19].id, 'Y');
  EXPECT_EQ(records[19].data, "PICT19");
  EXPECT_EQ(parsed.commands.back().text, "E");

  // The same label again: the job alone, as the server's copy holds it.
  const std::string second = Print(c, pty, request, 1500, 30000);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 3), "\x02m\r");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}

// A job answered OK while the server cannot open one more file (its
// descriptors all taken, as a flood of connections takes them) waits for
// the port and the label file, saying why, and reaches the printer once
// descriptors are free again.
TEST_F(DplProcess, AJobAnsweredOkWaitsForFileDescriptorsAndPrints) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(4, "QXS_DPL");
  labels::Label label = EmptyLabel();
  label.elements.push_back(labels::Field(1, 2, 35));
  const auto path = WriteLabel(label, "etykieta.qxs");

  Server s(Program("qxs_dpl"), {"-tcp", "-db=deskryptory"}, dir_ / "dpl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  ASSERT_TRUE(s.WaitFor("running")) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // The connection is served (its descriptor taken) before the squeeze.
  ASSERT_NE(c.Ask(R"({"info":""})").find("\"zajety\":\"\""), std::string::npos);
  {
    TDescriptorSqueeze squeeze(s.Pid());
    ASSERT_TRUE(squeeze.Ok());
    EXPECT_EQ(c.Ask(Request(path, "Ser-7433", "")), R"({"status":"OK"})");
    ASSERT_TRUE(s.WaitFor("no file descriptor free", 10000ms)) << s.Log();
    EXPECT_NE(c.Ask(R"({"info":""})").find("Brak wolnych deskryptor"), std::string::npos);
  }
  // The job comes once the worker tries again; read until it has ended.
  std::string job;
  for (int i = 0; i < 10 && job.empty(); ++i) job = pty.ReadUntilQuiet(1500, 20000);
  auto parsed = dplref::Read(job);
  ASSERT_EQ(parsed.error, "") << s.Log();
  auto records = dplref::Records(parsed);
  ASSERT_EQ(records.size(), 1u) << job;
  EXPECT_EQ(records[0].data, "Ser-7433");
  EXPECT_TRUE(s.WaitFor("file descriptors free again")) << s.Log();
}
