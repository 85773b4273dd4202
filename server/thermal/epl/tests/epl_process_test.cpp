// qxs_epl from build/bin, headless, with a printer slot on a
// pseudo-terminal: a TCP print request reaches the port as the picture
// download and then the job in EPL2.
#include <gtest/gtest.h>

#include "server/thermal/epl/tests/epl_reference_reader.h"
#include "server/thermal/tests/thermal_process_fixture.h"

namespace {

using EplProcess = ThermalProcess;

}  // namespace

TEST_F(EplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(4, "QXS_EPL");
  labels::Label label = EmptyLabel();
  label.header.page.tape_gap = 3;
  AddTwentyElements(label);
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = WriteLabel(label, "etykieta20.qxs");

  Server s(Program("qxs_epl"), {"-tcp", "-db=sklep"}, dir_ / "epl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  const std::string request = Request(path, R"(Ser \u017c\u00f3\u0142ty \"extra\")", R"(\r\nGK\"*\"\r\nP9\\)");
  const std::string first = Print(c, pty, request, 1500, 30000);
  const auto parsed = eplref::Read(first);
  ASSERT_EQ(parsed.error, "") << s.Log();
  EXPECT_EQ(eplref::CheckAll(parsed), "");
  // The download, then the job: 6 texts, 4 fields, a barcode, 4 lines, 4
  // boxes and the picture between the reference point and the print.
  std::vector<std::string> names;
  for (const auto& cmd : parsed.commands) names.push_back(cmd.name);
  ASSERT_EQ(names.size(), 2u + 5u + 20u + 1u);
  EXPECT_EQ(names[0], "GK");
  EXPECT_EQ(names[1], "GM");
  EXPECT_EQ(parsed.commands[1].params[0].text, "PICT19");
  const auto& pcx = parsed.commands[1].data;
  ASSERT_GE(pcx.size(), 128u);
  EXPECT_EQ(pcx[8] | (pcx[9] << 8), 79);
  EXPECT_EQ(parsed.commands[2].params[0].text, "480");
  EXPECT_EQ(parsed.commands[2].params[1].text, "24");
  EXPECT_EQ(names[6], "R");
  EXPECT_EQ(parsed.commands[6].params[0].text, "192");
  EXPECT_EQ(names[13], "A");
  EXPECT_EQ(parsed.commands[13].params[7].text, "Ser zolty \"extra\"");
  EXPECT_EQ(parsed.commands[14].params[7].text, "  GK\"*\"  P9\\");
  EXPECT_EQ(names[17], "B");
  EXPECT_EQ(parsed.commands[17].params[8].text, "5901234123457");
  EXPECT_EQ(names[18], "LS");
  EXPECT_EQ(names[22], "X");
  EXPECT_EQ(names[26], "GG");
  EXPECT_EQ(parsed.commands[26].params[2].text, "PICT19");
  EXPECT_EQ(names[27], "P");
  EXPECT_EQ(parsed.commands[27].params[0].text, "2");

  // The same label again: the job alone, as the server's copy holds it.
  const std::string second = Print(c, pty, request, 1500, 30000);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 9), "Q480,24\r\n");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}
