// qxs_mpcl from build/bin, headless, with a printer slot on a
// pseudo-terminal: TCP print requests reach the port as MPCL packets.
#include <gtest/gtest.h>

#include <regex>

#include "platform/comm/pty_pair.h"
#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/mpcl/tests/mpcl_reference_reader.h"
#include "server/thermal/tests/thermal_test_support.h"

namespace {

class MpclProcess : public ThermalTest {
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
};

}  // namespace

TEST_F(MpclProcess, ATcpRequestBringsTheFormatThenTheBatchAlone) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteRegistry("HKEY_CURRENT_USER",
                "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka4]\r\n"
                "\"Sterownik\"=\"QXS_MPCL\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n"
                "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM5\"\r\n\"BaudRate\"=\"115200\"\r\n"
                "\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n\r\n");
  labels::Label label;
  label.header.label_width = 56;
  label.header.label_height = 60;
  label.header.page.head_width = 104;
  label.elements = {labels::Text(2, 3, "Tekst"),          labels::Field(1, 2, 35),   labels::Field(2, 2, 40),
                    labels::Bar(0, 5, 10),                labels::LineEl(1, 1, 1, 50), labels::Box(10, 10, 20, 20),
                    labels::Picture(30, 30, 40, 40, labels::Bmp(16, 16, 1))};
  const auto path = dir_ / "etykieta.qxs";
  std::ofstream(path, std::ios::binary) << label.Bytes();

  Server s(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_mpcl", {"-tcp", "-db=sklep"}, dir_ / "mpcl.log");
  const std::uint16_t port = PortOf(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  const std::string request = R"({"params":{"ilosc":2,"drukarka":"COM5 baud=115200 parity=N data=8 stop=1","format":")" +
                              path.string() +
                              R"("},"fields":[{"nazwa":"Ser \u017c\u00f3\u0142ty"},{"nazwa_skr":"a\"|}\r\n{B,1,N,9|"},{"kod_kresk":"A5901234123457"}]})";
  std::string first;
  std::thread reader([&] { first = pty.ReadUntilQuiet(1500, 30000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader.join();
  const auto read = mpclref::Read(first);
  ASSERT_EQ(read.error, "") << s.Log();
  ASSERT_EQ(read.kinds, "FB");
  const auto& f = read.formats[0];
  EXPECT_EQ(f.length, 480);
  EXPECT_EQ(f.width, 448);
  EXPECT_EQ(f.order, "CTTBLQ");
  const auto& b = read.batches[0];
  EXPECT_EQ(b.quantity, 2);
  ASSERT_EQ(b.data.size(), 3u);
  EXPECT_EQ(b.data[0].second, "Ser zolty");
  EXPECT_EQ(b.data[1].second, "aB,1,N,9");
  EXPECT_EQ(b.data[2].second, "5901234123457");
  EXPECT_EQ(mpclref::Check(f, b), "");

  // The same label again: the batch alone.
  std::string second;
  std::thread reader2([&] { second = pty.ReadUntilQuiet(1500, 30000); });
  EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
  reader2.join();
  const auto again = mpclref::Read(second);
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.kinds, "B");
  ASSERT_EQ(again.batches.size(), 1u);
  EXPECT_EQ(again.batches[0].data, b.data);
}
