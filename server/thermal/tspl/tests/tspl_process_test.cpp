// qxs_tspl from build/bin, headless, with a printer slot on a
// pseudo-terminal: a TCP print request reaches the port as the picture
// download and then the job as a stored TSPL program.
#include <gtest/gtest.h>

#include <regex>

#include "platform/comm/pty_pair.h"
#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/tests/thermal_test_support.h"
#include "server/thermal/tspl/tests/tspl_reference_reader.h"

namespace {

class TsplProcess : public ThermalTest {
 protected:
  void SetUp() override {
    ThermalTest::SetUp();
    std::filesystem::create_directories(dir_ / "dde");
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  static std::uint16_t PortOf(Server& s) {
    if (!s.WaitFor("TCP listener on port ")) return 0;
    std::smatch m;
    std::string log = s.Log();
    if (!std::regex_search(log, m, std::regex("TCP listener on port ([0-9]+)"))) return 0;
    return static_cast<std::uint16_t>(std::stoi(m[1]));
  }
  std::string CopyOfJob() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "state"))
      if (e.path().filename() == "etykieta.txt") return ReadFile(e.path());
    return {};
  }
};

}  // namespace

TEST_F(TsplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteRegistry("HKEY_CURRENT_USER",
                "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka4]\r\n"
                "\"Sterownik\"=\"QXS_TSPL\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n"
                "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM5\"\r\n\"BaudRate\"=\"115200\"\r\n"
                "\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n\r\n");
  labels::Label label;
  label.header.label_width = 56;
  label.header.label_height = 60;
  label.header.page.head_width = 104;
  label.header.page.tape_gap = 3;
  for (int i = 0; i < 6; ++i) label.elements.push_back(labels::Text(2, 3 + 5 * i, "Tekst"));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Field(1 + (i % 2), 2, 35 + 5 * i));
  label.elements.push_back(labels::Bar(0, 5, 10));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::LineEl(1 + i, 1, 1 + i, 50));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Box(10 + i, 10, 20 + i, 20));
  label.elements.push_back(labels::Picture(30, 30, 40, 40, labels::Bmp(80, 80, 24)));
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = dir_ / "etykieta20.qxs";
  std::ofstream(path, std::ios::binary) << label.Bytes();

  Server s(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_tspl", {"-tcp", "-db=sklep"}, dir_ / "tspl.log");
  const std::uint16_t port = PortOf(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  const std::string request =
      R"({"params":{"ilosc":2,"drukarka":"COM5 baud=115200 parity=N data=8 stop=1","format":")" + path.string() +
      R"("},"fields":[{"nazwa":"Ser \u017c\u00f3\u0142ty \"extra\""},{"nazwa_skr":"\r\nKILL\"*\"\r\n"},{"kod_kresk":"A5901234123457"}]})";
  std::string first;
  std::thread reader([&] { first = pty.ReadUntilQuiet(1500, 30000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader.join();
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
  std::string second;
  std::thread reader2([&] { second = pty.ReadUntilQuiet(1500, 30000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader2.join();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 23), "DOWNLOAD \"NORVEL.BAS\"\r\n");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}
