// qxs_zpl from build/bin, headless, with a printer slot on a pseudo-terminal:
// a TCP print request reaches the port as the graphic download and the ZPL
// format.
#include <gtest/gtest.h>

#include <regex>

#include "platform/comm/pty_pair.h"
#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/tests/thermal_test_support.h"
#include "server/thermal/zpl/tests/zpl_reference_reader.h"

namespace {

using namespace std::chrono_literals;

class ZplProcess : public ThermalTest {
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

TEST_F(ZplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteRegistry("HKEY_CURRENT_USER",
                "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka2]\r\n"
                "\"Sterownik\"=\"qxs_zpl\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n"
                "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM5\"\r\n\"BaudRate\"=\"115200\"\r\n"
                "\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n\r\n");
  labels::Label label;
  label.header.label_width = 56;
  label.header.label_height = 60;
  label.header.page.head_width = 104;
  for (int i = 0; i < 6; ++i) label.elements.push_back(labels::Text(2, 3 + 5 * i, "Tekst"));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Field(1 + (i % 2), 2, 35 + 5 * i));
  label.elements.push_back(labels::Bar(0, 5, 10));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::LineEl(1 + i, 1, 1 + i, 50));
  for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Box(10 + i, 10, 20 + i, 20));
  label.elements.push_back(labels::Picture(30, 30, 40, 40, labels::Bmp(80, 80, 24)));
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = dir_ / "etykieta20.qxs";
  std::ofstream(path, std::ios::binary) << label.Bytes();

  Server s(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_zpl", {"-tcp", "-db=sklep"}, dir_ / "zpl.log");
  const std::uint16_t port = PortOf(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // The printer named by the request's slot-less form; the short name holds
  // commands of its own.
  const std::string request = R"({"params":{"ilosc":2,"drukarka":"COM5 baud=115200 parity=N data=8 stop=1","format":")" +
                              path.string() +
                              R"("},"fields":[{"nazwa":"Ser \u017c\u00f3\u0142ty"},{"nazwa_skr":"\r\n^XA~JR\u0002_"},{"kod_kresk":"A5901234123457"}]})";
  std::string first;
  std::thread reader([&] { first = pty.ReadUntilQuiet(3000, 60000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader.join();
  const auto parsed = zplref::Read(first);
  ASSERT_EQ(parsed.error, "") << s.Log();
  ASSERT_GE(parsed.commands.size(), 3u);
  EXPECT_EQ(parsed.commands[0].name, "EG");
  EXPECT_EQ(parsed.commands[1].name, "DG");
  EXPECT_EQ(parsed.commands[1].params, (std::vector<std::string>{"R:PICT19.GRF", "800", "10"}));
  EXPECT_EQ(parsed.commands[1].graphic.size(), 800u);
  EXPECT_EQ(parsed.commands[2].name, "XA");
  std::string why;
  const auto fields = zplref::Fields(parsed, &why);
  // Texts 6, fields 4, barcode 1, lines 4, boxes 4, picture 1.
  ASSERT_EQ(fields.size(), 20u) << why;
  EXPECT_EQ(fields[0].Data(), "Tekst");
  EXPECT_EQ(fields[6].Data(), "Ser zolty");
  EXPECT_EQ(fields[7].Data(), "  ^XA~JR _");
  EXPECT_NE(fields[10].Find("BE"), nullptr);
  EXPECT_EQ(fields[10].Data(), "5901234123457");
  ASSERT_NE(fields[19].Find("XG"), nullptr);
  EXPECT_EQ(fields[19].Find("XG")->params[0], "R:PICT19.GRF");
  EXPECT_EQ(fields[19].x, 240);
  EXPECT_EQ(parsed.commands[parsed.commands.size() - 2].params[0], "2");
  EXPECT_EQ(parsed.commands.back().name, "XZ");

  // The same label again: the format alone, as the server's copy holds it.
  std::string second;
  std::thread reader2([&] { second = pty.ReadUntilQuiet(3000, 60000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader2.join();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 5), "^XA\r\n");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}

TEST_F(ZplProcess, StartsUnderTheZebraBuildValuesOnce) {
  Server first(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_zpl", {"-db=x"}, dir_ / "1.log");
  ASSERT_TRUE(first.WaitFor("running")) << first.Log();
  const std::string log = first.Log();
  EXPECT_NE(log.find("QXS_ZPL: starting as QXSerwer2_zebr"), std::string::npos) << log;
  EXPECT_NE(log.find("DDE service QXS_ZPL registered"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "mutex" / "QXSerwer2_zebr.lock"));
  // A second one finds the first and leaves silently.
  Server second(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_zpl", {"-db=y"}, dir_ / "2.log");
  EXPECT_EQ(second.WaitExit(15000ms), 0);
  EXPECT_EQ(second.Log().find("running"), std::string::npos) << second.Log();
  EXPECT_EQ(first.WaitExit(0ms), -1);
}
