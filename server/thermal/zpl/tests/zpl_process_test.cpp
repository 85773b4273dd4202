// qxs_zpl from build/bin, headless, with a printer slot on a pseudo-terminal:
// a TCP print request reaches the port as the graphic download and the ZPL
// format.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "server/thermal/tests/thermal_process_fixture.h"
#include "server/thermal/zpl/tests/zpl_reference_reader.h"

namespace {

using namespace std::chrono_literals;

using ZplProcess = ThermalProcess;

}  // namespace

TEST_F(ZplProcess, ATcpRequestPrintsTheLabelWithItsPicture) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  WriteComSlot(2, "qxs_zpl");
  labels::Label label = EmptyLabel();
  AddTwentyElements(label);
  ASSERT_EQ(label.elements.size(), 20u);
  const auto path = WriteLabel(label, "etykieta20.qxs");

  Server s(Program("qxs_zpl"), {"-tcp", "-db=sklep"}, dir_ / "zpl.log");
  const std::uint16_t port = ListenerPort(s);
  ASSERT_NE(port, 0) << s.Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // The printer named by the request's slot-less form; the short name holds
  // commands of its own.
  const std::string request = Request(path, R"(Ser \u017c\u00f3\u0142ty)", R"(\r\n^XA~JR\u0002_)");
  const std::string first = Print(c, pty, request, 3000, 60000);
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
  const std::string second = Print(c, pty, request, 3000, 60000);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.substr(0, 5), "^XA\r\n");
  EXPECT_EQ(second, CopyOfJob());
  EXPECT_TRUE(first.size() > second.size() && first.compare(first.size() - second.size(), second.size(), second) == 0);
}

// Jobs answered OK and not yet written whole to the port when the server is
// killed are printed by the next start: at 9,600 baud a label takes a while,
// and the kill comes right after the answers.
TEST_F(ZplProcess, JobsAnsweredOkAndNotYetAtThePortPrintAtTheNextStart) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  labels::Label label = EmptyLabel();
  label.elements = {labels::Text(2, 3, "Tekst"), labels::Field(1, 2, 35), labels::Box(10, 10, 40, 40)};
  const auto path = WriteLabel(label, "etykieta.qxs");
  // Everything the port gets, over both runs.
  std::mutex m;
  std::string port;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (reading) {
      const std::string got = pty.ReadUntilQuiet(50, 200);
      std::lock_guard<std::mutex> l(m);
      port += got;
    }
  });
  struct TJoin {
    std::atomic<bool>& reading;
    std::thread& t;
    ~TJoin() {
      reading = false;
      t.join();
    }
  } join{reading, reader};
  auto times = [&](const std::string& text) {
    std::lock_guard<std::mutex> l(m);
    int n = 0;
    for (auto at = port.find(text); at != std::string::npos; at = port.find(text, at + 1)) ++n;
    return n;
  };
  const std::vector<std::string> texts = {"Ser-A1", "Ser-B2", "Ser-C3", "Ser-D4", "Ser-E5", "Ser-F6"};
  std::vector<std::string> ok;
  {
    Server s(Program("qxs_zpl"), {"-tcp", "-db=sklep"}, dir_ / "zpl1.log");
    const std::uint16_t tcp = ListenerPort(s);
    ASSERT_NE(tcp, 0) << s.Log();
    std::vector<std::unique_ptr<LineClient>> tills;
    for (std::size_t i = 0; i < texts.size(); ++i) tills.push_back(std::make_unique<LineClient>(tcp));
    for (auto& t : tills) ASSERT_NE(t->Ask(R"({"info":""})").find("\"zajety\":\"\""), std::string::npos);
    for (std::size_t i = 0; i < texts.size(); ++i)
      ASSERT_TRUE(tills[i]->Send(R"({"params":{"ilosc":1,"drukarka":"COM5 baud=9600 parity=N data=8 stop=1","format":")" +
                                 path.string() + R"("},"fields":[{"nazwa":")" + texts[i] + "\"}]}\n"));
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (tills[i]->ReadLine(10000) == R"({"status":"OK"})") ok.push_back(texts[i]);
    std::this_thread::sleep_for(300ms);
    ::kill(s.Pid(), SIGKILL);
    s.WaitExit(10000ms);
  }
  ASSERT_GE(ok.size(), 1u);
  int before = 0;
  for (const auto& t : ok) before += times(t) > 0;
  {
    Server s(Program("qxs_zpl"), {"-tcp", "-db=sklep"}, dir_ / "zpl2.log");
    ASSERT_NE(ListenerPort(s), 0) << s.Log();
    for (int i = 0; i < 600; ++i) {
      bool all = true;
      for (const auto& t : ok) all = all && times(t) > 0;
      if (all) break;
      std::this_thread::sleep_for(50ms);
    }
    int twice = 0;
    for (const auto& t : ok) {
      EXPECT_GE(times(t), 1) << t << " answered OK and never printed\n" << s.Log();
      // The one being written when the kill came may come out again.
      twice += times(t) > 1;
    }
    EXPECT_LE(twice, 1);
    for (const auto& t : texts) EXPECT_LE(times(t), 2) << t;
    std::printf("killed 0.3 s after %zu OK answers, %d of them at the port before: %d twice\n", ok.size(), before,
                twice);
  }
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
