// qxs_tspl from build/bin, headless, with a printer slot on a
// pseudo-terminal: a TCP print request reaches the port as the picture
// download and then the job as a stored TSPL program.
#include <gtest/gtest.h>

#include "server/thermal/tests/thermal_process_fixture.h"
#include "server/thermal/tspl/tests/tspl_reference_reader.h"

namespace {

using TsplProcess = ThermalProcess;

}  // namespace

TEST_F(TsplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(4, "QXS_TSPL");
  labels::Label label = EmptyLabel();
  label.header.page.tape_gap = 3;
  AddTwentyElements(label);
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = WriteLabel(label, "etykieta20.qxs");

  Server s(Program("qxs_tspl"), {"-tcp", "-db=sklep"}, dir_ / "tspl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  const std::string request = Request(path, R"(Ser \u017c\u00f3\u0142ty \"extra\")", R"(\r\nKILL\"*\"\r\n)");
  const std::string first = Print(c, pty, request, 1500, 30000);
  const auto parsed = tsplref::Read(first);
  ASSERT_EQ(parsed.error, "") << s.Log();
  EXPECT_EQ(tsplref::CheckAll(parsed), "");
  // The download, then the job: 6 texts, 4 fields, a barcode, 4 boxes and
  // the picture between CLS and PRINT; lines are not printed.
  std::vector<std::string> names;
  for (const auto& cmd : parsed.commands) names.push_back(cmd.name);
  ASSERT_EQ(names.size(), 2u + 8u + 16u + 3u);
  EXPECT_EQ(names[0], "KILL");
  EXPECT_EQ(names[1], "DOWNLOAD");
  EXPECT_EQ(parsed.commands[1].params[0].text, "PICT19.PCX");
  const auto& pcx = parsed.commands[1].data;
  ASSERT_GE(pcx.size(), 128u);
  EXPECT_EQ(pcx[8] | (pcx[9] << 8), 79);
  EXPECT_EQ(names[2], "DOWNLOAD");
  EXPECT_EQ(parsed.commands[2].params[0].text, "NORVEL.BAS");
  EXPECT_EQ(parsed.commands[3].params[0].text, "56 mm");
  EXPECT_EQ(parsed.commands[4].params[0].text, "3 mm");
  EXPECT_EQ(names[9], "CLS");
  EXPECT_EQ(parsed.commands[16].name, "TEXT");
  EXPECT_EQ(parsed.commands[16].params[6].text, "Ser zolty \"extra\"");
  EXPECT_EQ(parsed.commands[17].params[6].text, "  KILL\"*\"  ");
  EXPECT_EQ(names[20], "BARCODE");
  EXPECT_EQ(parsed.commands[20].params[8].text, "5901234123457");
  EXPECT_EQ(names[24], "BOX");
  EXPECT_EQ(names[25], "PUTPCX");
  EXPECT_EQ(parsed.commands[25].params[2].text, "PICT19.PCX");
  EXPECT_EQ(names[26], "PRINT");
  EXPECT_EQ(parsed.commands[26].params[0].text, "2");
  EXPECT_EQ(names[27], "EOP");
  EXPECT_EQ(names[28], "NORVEL");

  // The same label again: the job alone, as the server's copy holds it.
  const std::string second = Print(c, pty, request, 1500, 30000);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 23), "DOWNLOAD \"NORVEL.BAS\"\r\n");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}
