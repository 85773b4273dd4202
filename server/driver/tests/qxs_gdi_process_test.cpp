// qxs_gdi from build/bin end to end: print requests over TCP and DDE become
// PDF files of the file printer that qpdf accepts, with the elements, the
// barcode and the footer where they belong.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cctype>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <atomic>
#include <regex>
#include <thread>

#include "server/core/dde_client.h"
#include "platform/system/file_system.h"
#include "platform/net/tests/line_client.h"
#include "server/core/tests/sanitizer_build.h"
#include "server/core/tests/server_process_support.h"
#include "server/core/tests/server_test_support.h"
#include "server/driver/print_worker.h"
#include "server/driver/tests/label_files.h"
#include "server/driver/tests/tool_util.h"
#include "platform/print/tests/cups_daemon.h"
#include "platform/print/tests/driverless_printer.h"
#include "platform/print/tests/gray_page.h"

namespace {

using qx::testing::Shell;
using qx::testing::TGray;

using namespace std::chrono_literals;



// A relay between the server and the scheduler's socket. While `stall` is
// set, a Print-Job request reaches the scheduler whole, and the scheduler
// makes its job, but its answer is held back: the hand-over gets no answer
// although the scheduler took the document. With `drop` set too, the
// request never reaches the scheduler: the hand-over gets no answer, and
// there is no job.
class TStallingRelay {
 public:
  TStallingRelay(std::string target, std::filesystem::path socket) : target_(std::move(target)), path_(socket) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0) return;
    accept_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        pumps_.emplace_back([this, client] { Pump(client); });
      }
    });
  }
  ~TStallingRelay() {
    stop_ = true;
    if (accept_.joinable()) accept_.join();
    for (auto& t : pumps_) t.join();
    ::close(listen_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::string Socket() const { return path_.string(); }
  std::atomic<bool> stall{false};
  std::atomic<bool> drop{false};
  std::atomic<int> stalled{0};

 private:
  void Pump(int client) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", target_.c_str());
    bool swallow = false;
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      char buf[65536];
      while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        if (p[0].revents) {
          const ssize_t n = ::read(client, buf, sizeof buf);
          if (n <= 0) break;
          if (stall && !swallow && std::string_view(buf, static_cast<std::size_t>(n)).find("application/pdf") !=
                                       std::string_view::npos) {
            swallow = true;
            ++stalled;
          }
          if (swallow && drop) continue;
          if (::write(server, buf, static_cast<std::size_t>(n)) != n) break;
        }
        if (p[1].revents) {
          const ssize_t n = ::read(server, buf, sizeof buf);
          if (n <= 0) break;
          if (!swallow && ::write(client, buf, static_cast<std::size_t>(n)) != n) break;
        }
      }
    }
    ::close(server);
    ::close(client);
  }
  std::string target_;
  std::filesystem::path path_;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread accept_;
  std::vector<std::thread> pumps_;
};

class QxsGdi : public ServerRegistryTest {
 protected:
  void SetUp() override {
    ServerRegistryTest::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::create_directories(dir_ / "dde");
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
    // A4, 60 x 40 mm labels, 5 mm margins, 2 mm gaps: 18 a sheet in 6 rows.
    driver::testing::TLabelSpec s;
    s.page.left = s.page.top = 5;
    s.page.gap_x = s.page.gap_y = 2;
    s.records = {driver::testing::FieldRec(1, 2, 2, 10), driver::testing::LineRec(10, 20, 50, 20, 5),
                 driver::testing::BarcodeRec(3, 60, 60, 15)};
    s.height = 90;
    s.width = 140;
    label_ = dir_ / "cena.qxs";
    driver::testing::WriteLabel(label_, s);
  }
  std::unique_ptr<Server> Start(std::vector<std::string> args) {
    // In the test's folder: labels a server keeps at its end stay there.
    return std::make_unique<Server>(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", std::move(args),
                                    dir_ / ("log" + std::to_string(logs_++)), dir_);
  }
  std::vector<std::filesystem::path> Pdfs() {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    // A document being written is a hidden temporary file until it is whole.
    for (auto& e : std::filesystem::directory_iterator(dir_ / "wydruki", ec))
      if (e.path().filename().string().rfind('.', 0) != 0) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  TGray Render(const std::filesystem::path& pdf) {
    Shell("pdftoppm -r 300 -gray -singlefile '" + pdf.string() + "' '" + (dir_ / "strona").string() + "'");
    TGray g;
    EXPECT_TRUE(g.Load(dir_ / "strona.pgm"));
    return g;
  }
  // Prints labels over TCP to a printer and ends the server; the peak
  // resident memory of the server, in kB. `info` receives the answer to an
  // info request once the labels are printed.
  long PrintTo(const char* settings, const std::string& printer, int quantity, const char* done,
               std::string* info = nullptr) {
    WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"" + settings + "\"\r\n\r\n");
    auto s = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*s);
    EXPECT_NE(port, 0) << s->Log();
    if (!port) return 0;
    LineClient c(port);
    EXPECT_EQ(c.Ask(R"({"params":{"ilosc":)" + std::to_string(quantity) + R"(,"drukarka":")" + printer +
                    R"(","format":")" + label_.string() +
                    R"("},"fields":[{"nazwa":"Ser"},{"kod_kresk":"A5901234123457"}]})"),
              R"({"status":"OK"})");
    std::string answer = Order(c, "drukuj");
    EXPECT_EQ(answer, R"({"status":"OK"})");
    EXPECT_TRUE(s->WaitFor(done, 30000ms)) << s->Log();
    if (info) *info = c.Ask(R"({"info":""})");
    long peak = 0;
    std::ifstream status("/proc/" + std::to_string(s->Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    // The worker stays busy a moment after printing.
    answer = Order(c, "zamknij");
    EXPECT_EQ(answer, R"({"status":"OK"})");
    EXPECT_EQ(s->WaitExit(20000ms), 0) << s->Log();
    return peak;
  }
  // Prints one label over TCP and ends the server; the PDF it wrote.
  std::filesystem::path PrintOverTcp(const char* settings) {
    WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"" + settings + "\"\r\n\r\n");
    auto s = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*s);
    EXPECT_NE(port, 0) << s->Log();
    if (!port) return {};
    LineClient c(port);
    EXPECT_EQ(c.Ask(R"({"params":{"ilosc":1,"drukarka":"PDF","format":")" + label_.string() +
                    R"("},"fields":[{"nazwa":"Ser"},{"kod_kresk":"A5901234123457"}]})"),
              R"({"status":"OK"})");
    EXPECT_TRUE(s->WaitFor("1 labels waiting", 20000ms)) << s->Log();
    // The worker stays busy a moment after storing.
    std::string answer = Order(c, "drukuj");
    EXPECT_EQ(answer, R"({"status":"OK"})");
    EXPECT_TRUE(s->WaitFor("document written to", 20000ms)) << s->Log();
    EXPECT_EQ(c.Ask(R"({"order":"zamknij"})"), R"({"status":"OK"})");
    EXPECT_EQ(s->WaitExit(20000ms), 0) << s->Log();
    auto pdfs = Pdfs();
    EXPECT_EQ(pdfs.size(), 1u);
    return pdfs.empty() ? std::filesystem::path() : pdfs.back();
  }
  void WriteOnePerSheetLabel(const std::filesystem::path& to = {}) {
    driver::testing::WriteLabel(to.empty() ? label_ : to, driver::testing::OnePerSheetLabel());
  }
  // One 64 x 44 mm label on a 64 x 44 mm page: the name field, the barcode
  // of "5901234123457" and a line along its bottom.
  void WriteOwnPageLabel() {
    driver::testing::TLabelSpec s;
    s.page.paper = 7;
    s.page.user_width = 64;
    s.page.user_height = 44;
    s.width = 64;
    s.height = 44;
    s.records = {driver::testing::FieldRec(1, 2, 1, 10), driver::testing::BarcodeRec(3, 4, 9, 15),
                 driver::testing::LineRec(2, 41, 62, 41, 10)};
    driver::testing::WriteLabel(label_, s);
  }
  std::string PrintRequest(LineClient& c, const std::string& name, const std::string& printer,
                           const std::filesystem::path& label = {}) {
    return c.Ask(R"({"params":{"ilosc":1,"drukarka":")" + printer + R"(","format":")" +
                 (label.empty() ? label_ : label).string() + R"("},"fields":[{"nazwa":")" + name + R"("}]})");
  }
  // How often each text came out of the file printer, over all its PDFs.
  std::map<std::string, int> PrintedToPdf(const std::vector<std::string>& texts) {
    std::map<std::string, int> n;
    for (const auto& t : texts) n[t] = 0;
    for (const auto& pdf : Pdfs()) {
      const std::string text = Shell("pdftotext '" + pdf.string() + "' -");
      for (const auto& t : texts)
        for (std::size_t at = text.find(t); at != std::string::npos; at = text.find(t, at + 1)) ++n[t];
    }
    return n;
  }
  // How many of the texts came out of the file printer at least once.
  std::size_t PrintedToPdfCount(const std::vector<std::string>& texts) {
    std::size_t n = 0;
    for (const auto& [text, times] : PrintedToPdf(texts)) n += times > 0;
    return n;
  }
  // The info object once the worker has taken the job just handed over and
  // finished it (a print request leaves the server idle until the worker
  // takes it; a store keeps it busy for at least 350 ms).
  nlohmann::json Idle(LineClient& c) {
    nlohmann::json info;
    bool seenBusy = false;
    for (int i = 0; i < 800; ++i) {
      if (i) std::this_thread::sleep_for(25ms);
      auto j = nlohmann::json::parse(c.Ask(R"({"info":""})"), nullptr, false);
      if (j.is_discarded() || !j.contains("info")) continue;
      info = j["info"][0];
      if (info["zajety"] != "") seenBusy = true;
      else if (seenBusy || i >= 80) return info;
    }
    ADD_FAILURE() << "the server stays busy: " << info;
    return info;
  }
  // The answer to an info request once it holds `text` (or the last one).
  std::string InfoWith(LineClient& c, const std::string& text) {
    std::string info;
    for (int i = 0; i < 200 && info.find(text) == std::string::npos; ++i) {
      std::this_thread::sleep_for(50ms);
      info = c.Ask(R"({"info":""})");
    }
    return info;
  }
  // A print request, asked again while the server answers busy (a server
  // just started prints the labels a stop left first).
  std::string PrintRequestWhenFree(LineClient& c, const std::string& name, const std::string& printer,
                                   const std::filesystem::path& label = {}) {
    std::string answer;
    for (int i = 0; i < 200 && (i == 0 || answer == R"({"status":"ERR#00"})"); ++i) {
      if (i) std::this_thread::sleep_for(50ms);
      answer = PrintRequest(c, name, printer, label);
    }
    return answer;
  }
  // An order, asked again while the server answers busy.
  std::string Order(LineClient& c, const std::string& word) {
    std::string answer;
    for (int i = 0; i < 200 && answer != R"({"status":"OK"})"; ++i) {
      if (i) std::this_thread::sleep_for(50ms);
      answer = c.Ask(R"({"order":")" + word + R"("})");
    }
    return answer;
  }
  // How often each text came out of the printer, over all its jobs.
  std::map<std::string, int> Printed(const qx::testing::TCupsDaemon& cups, const std::vector<std::string>& texts) {
    return Printed(cups.Jobs(), texts);
  }
  // How often each text is in the PDF files.
  static std::map<std::string, int> Printed(const std::vector<std::filesystem::path>& pdfs,
                                            const std::vector<std::string>& texts) {
    std::map<std::string, int> n;
    for (const auto& t : texts) n[t] = 0;
    for (const auto& pdf : pdfs) {
      const std::string text = Shell("pdftotext '" + pdf.string() + "' -");
      for (const auto& t : texts)
        for (std::size_t at = text.find(t); at != std::string::npos; at = text.find(t, at + 1)) ++n[t];
    }
    return n;
  }
  // The labels and the copies of jobs not taken in a file of kept labels,
  // as it reads back; -1 when it does not read.
  static long LabelsInFile(const std::filesystem::path& file) {
    std::string text, why;
    TSpoolContent content;
    if (!ReadWholeFile(file.string(), text) || !ReadSpoolText(text, content, why, driver::KeptFileBounds()))
      return -1;
    long n = 0;
    for (const auto& [printer, labels] : content.kept)
      for (const TKeptLabels& k : labels) n += k.count;
    for (const auto& [number, job] : content.jobs) n += job.labels.count;
    return n;
  }
  std::filesystem::path label_;
  int logs_ = 0;
};

constexpr float kDpm = 300 / 25.4f;
int Dots(float mm) { return static_cast<int>(mm * kDpm + 0.5f); }

TEST_F(QxsGdi, TcpPrintRequestBecomesAPdfWithEveryElementInPlace) {
  auto pdf = PrintOverTcp("TRUE:TRUE:9999:TRUE");
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(Shell("qpdf --check '" + pdf.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  TGray g = Render(pdf);
  EXPECT_EQ(g.w, Dots(210));
  EXPECT_NEAR(g.h, Dots(297), 1);
  // The line: cell 0 at (5, 5) mm, from 10 to 50 mm at 20 mm.
  EXPECT_GT(g.Ink(Dots(16), Dots(24.5f), Dots(54), Dots(25.5f)), Dots(38) * 3);
  EXPECT_EQ(g.Ink(Dots(16), Dots(22), Dots(54), Dots(24)), 0);
  // The name field at (2, 2) mm in the cell.
  EXPECT_GT(g.Ink(Dots(7), Dots(7), Dots(30), Dots(14)), 50);
  // The barcode reads back (the value leads with its symbology letter, A: EAN-13).
  EXPECT_NE(Shell("zbarimg -q --raw '" + (dir_ / "strona.pgm").string() + "' 2>/dev/null").find("5901234123457"),
            std::string::npos);
  // The footer 3 mm under the third row (3 x 92 + 3 = 279 mm), 2 mm from the left.
  EXPECT_GT(g.Ink(Dots(2), Dots(279), Dots(60), Dots(282)), 100);
  EXPECT_EQ(g.Ink(Dots(2), Dots(276), Dots(60), Dots(279)), 0);
}

TEST_F(QxsGdi, NoFooterUnlessTheSettingsSayTRUE) {
  auto pdf = PrintOverTcp("TRUE:TRUE:9999:true");
  ASSERT_FALSE(pdf.empty());
  TGray g = Render(pdf);
  EXPECT_EQ(g.Ink(Dots(2), Dots(279), Dots(60), Dots(282)), 0);
  EXPECT_GT(g.Ink(Dots(16), Dots(24.5f), Dots(54), Dots(25.5f)), 0);
}

TEST_F(QxsGdi, DdePokesAndDrukujPrint) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:FALSE\"\r\n\r\n");
  auto s = Start({"-db="});
  ASSERT_TRUE(s->WaitFor("DDE service QXS_GDI registered")) << s->Log();
  TMDDEClient c(nullptr);
  c.SetServiceName("qxs_gdi");
  c.SetTopicName("ETYKIETY");
  c.SetConnected(true);
  ASSERT_TRUE(c.GetConnected());
  c.Poke("Ser", "nazwa");
  c.Poke("2", "ilosc");
  c.Poke("PDF", "drukarka");
  c.Poke(AnsiString(label_.string()), "format");
  c.Execute("maluj");
  ASSERT_TRUE(s->WaitFor("2 labels waiting", 20000ms)) << s->Log();
  // The worker stays busy a moment after storing.
  for (int i = 0;; ++i) {
    try {
      c.Execute("drukuj");
      break;
    } catch (const EMDDEError&) {
      ASSERT_LT(i, 100);
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(s->WaitFor("document written to", 20000ms)) << s->Log();
  EXPECT_EQ(c.Request("blad"), "");
  c.Execute("zamknij");
  EXPECT_EQ(s->WaitExit(20000ms), 0) << s->Log();
  auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  TGray g = Render(pdfs[0]);
  // The first two cells (rows at 5 and 97 mm) carry the line, the third not.
  EXPECT_GT(g.Ink(Dots(16), Dots(24.5f), Dots(54), Dots(25.5f)), 0);
  EXPECT_GT(g.Ink(Dots(16), Dots(116.5f), Dots(54), Dots(117.5f)), 0);
  EXPECT_EQ(g.Ink(Dots(16), Dots(208.5f), Dots(54), Dots(209.5f)), 0);
}

// A service manager's stop (SIGTERM), Ctrl+C (SIGINT) and a closed terminal
// (SIGHUP) end the server as a client's "zamknij" does: the labels waiting
// for a full sheet are printed first, and the exit code is 0.
TEST_F(QxsGdi, StopSignalsPrintTheLabelsWaitingForAFullSheet) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::filesystem::remove_all(dir_ / "wydruki");
    auto s = Start({"-tcp", "-db=sygnal"});
    const std::uint16_t port = ListenerPort(*s);
    ASSERT_NE(port, 0) << s->Log();
    LineClient c(port);
    EXPECT_EQ(c.Ask(R"({"params":{"ilosc":2,"drukarka":"PDF","format":")" + label_.string() +
                    R"("},"fields":[{"nazwa":"Ser"}]})"),
              R"({"status":"OK"})");
    ASSERT_TRUE(s->WaitFor("2 labels waiting", 20000ms)) << s->Log();
    EXPECT_TRUE(Pdfs().empty());
    kill(s->Pid(), signal);
    EXPECT_EQ(s->WaitExit(30000ms), 0) << s->Log();
    EXPECT_NE(s->Log().find("2 labels printed"), std::string::npos) << s->Log();
    auto pdfs = Pdfs();
    ASSERT_EQ(pdfs.size(), 1u) << s->Log();
    TGray g = Render(pdfs[0]);
    // The first two cells (rows at 5 and 97 mm) carry the line, the third not.
    EXPECT_GT(g.Ink(Dots(16), Dots(24.5f), Dots(54), Dots(25.5f)), 0);
    EXPECT_GT(g.Ink(Dots(16), Dots(116.5f), Dots(54), Dots(117.5f)), 0);
    EXPECT_EQ(g.Ink(Dots(16), Dots(208.5f), Dots(54), Dots(209.5f)), 0);
  }
}

// A second signal while the server closes ends it at once, as the signal
// does uncaught: the way out when the close waits for a long job (here one
// of 30,000 labels, a document of 10,000 sheets, signalled after its first).
TEST_F(QxsGdi, ASecondStopSignalEndsTheCloseAtOnce) {
  auto s = Start({"-tcp", "-db=sygnal"});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  LineClient c(port);
  EXPECT_EQ(c.Ask(R"({"params":{"ilosc":30000,"drukarka":"PDF","format":")" + label_.string() +
                  R"("},"fields":[{"nazwa":"Ser"}]})"),
            R"({"status":"OK"})");
  ASSERT_TRUE(s->WaitFor("3 labels printed", 30000ms)) << s->Log();
  kill(s->Pid(), SIGTERM);
  ASSERT_TRUE(s->WaitFor("SIGTERM received; the server closes")) << s->Log();
  kill(s->Pid(), SIGINT);
  EXPECT_EQ(s->WaitExit(5000ms), 128 + SIGINT) << s->Log();
  EXPECT_EQ(s->Log().find("QXS_GDI: ended"), std::string::npos) << s->Log();
  EXPECT_EQ(s->Log().find("document written to"), std::string::npos) << s->Log();
}

TEST_F(QxsGdi, AFullA4PageAt1200DpiKeepsTheServerSmall) {
  // 18 labels on an A4 page of a 1200 dpi printer: a page bitmap alone
  // would take 418 MB.
  const long peakKb = PrintTo("TRUE:TRUE:9999:TRUE", "PDF 1200", 18, "document written to");
  EXPECT_GT(peakKb, 0);
  // AddressSanitizer's quarantine and guard zones come on top of the
  // server's own memory; the page bitmap would still not fit.
  EXPECT_LT(peakKb, (kUnderAddressSanitizer ? 400 : 200) * 1024);
  auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(Shell("pdftotext '" + pdfs[0].string() + "' -").find("Ser"), std::string::npos);
}

// Connections, label files, fonts and the PDF share the server's file
// descriptors. The fonts are loaded as the server starts: a label printed
// while only one more file can be opened (its PDF) carries its text as
// text. A label answered OK while no file can be opened at all waits,
// saying why, and prints once descriptors are free again.
TEST_F(QxsGdi, LabelsAnsweredOkPrintWithRealTextWhenDescriptorsRunShort) {
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE:9999:FALSE\"\r\n\r\n");
  auto s = Start({"-tcp", "-db=deskryptory"});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  ASSERT_TRUE(s->WaitFor("running")) << s->Log();
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // The connection is served (its descriptor taken) before each squeeze,
  // and the worker idle.
  ASSERT_NE(c.Ask(R"({"info":""})").find("\"zajety\":\"\""), std::string::npos);
  // The PDF's fonts embedded, and its text.
  const auto printed = [&](std::size_t count) {
    auto pdfs = Pdfs();
    EXPECT_EQ(pdfs.size(), count);
    if (pdfs.size() != count) return std::string();
    const std::string fonts = Shell("pdffonts '" + pdfs.back().string() + "'");
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\n\S+ .* yes +(yes|no) +(yes|no) +[0-9]+ +[0-9]+)")))
        << fonts;
    return Shell("pdftotext '" + pdfs.back().string() + "' -");
  };
  {
    TDescriptorSqueeze squeeze(s->Pid(), 1);
    ASSERT_TRUE(squeeze.Ok());
    EXPECT_EQ(PrintRequest(c, "Ser-jeden-7431", "PDF"), R"({"status":"OK"})");
    ASSERT_TRUE(s->WaitFor("document written to", 20000ms)) << s->Log() << c.Ask(R"({"info":""})");
    // One descriptor spare is enough: the label's file of jobs needs none of
    // its own, so the document never waited.
    EXPECT_EQ(s->Count("no file descriptor free"), 0u) << s->Log();
    EXPECT_NE(printed(1).find("Ser-jeden-7431"), std::string::npos);
  }
  Idle(c);
  std::size_t waits = 0, freed = 0;
  {
    waits = s->Count("no file descriptor free");
    freed = s->Count("file descriptors free again");
    TDescriptorSqueeze squeeze(s->Pid());
    ASSERT_TRUE(squeeze.Ok());
    EXPECT_EQ(PrintRequest(c, "Ser-dwa-7432", "PDF"), R"({"status":"OK"})");
    ASSERT_TRUE(s->WaitForMore("no file descriptor free", waits, 10000ms)) << s->Log();
    EXPECT_NE(c.Ask(R"({"info":""})").find("Brak wolnych deskryptor"), std::string::npos);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Pdfs().size(), 1u);
  }
  ASSERT_TRUE(s->WaitForMore("file descriptors free again", freed, 10000ms)) << s->Log();
  const nlohmann::json info = Idle(c);
  EXPECT_EQ(info["blad"], "") << info;
  EXPECT_NE(printed(2).find("Ser-dwa-7432"), std::string::npos);
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(s->WaitExit(20000ms), 0) << s->Log();
}

TEST_F(QxsGdi, PrintsThroughACupsQueue) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  // One 50 x 30 mm label on 64 x 44 mm paper.
  driver::testing::TLabelSpec s;
  s.page.paper = 7;
  s.page.user_width = 64;
  s.page.user_height = 44;
  s.width = 50;
  s.height = 30;
  s.records = {driver::testing::FieldRec(1, 2, 1, 10), driver::testing::BarcodeRec(3, 2, 8, 15)};
  driver::testing::WriteLabel(label_, s);
  PrintTo("TRUE:TRUE:9999:FALSE", "etykiety", 1, "labels printed");
  ASSERT_TRUE(cups.WaitForOutput("etykiety")) << cups.ErrorLog();
  const auto out = cups.Output("etykiety");
  EXPECT_NE(Shell("pdftotext '" + out.string() + "' -").find("Ser"), std::string::npos);
  Render(out);
  const std::string page = (dir_ / "strona.pgm").string();
  EXPECT_NE(Shell("zbarimg -q --raw '" + page + "' 2>/dev/null").find("5901234123457"), std::string::npos);
  // Nothing went to the file printer.
  EXPECT_TRUE(Pdfs().empty());
}

TEST_F(QxsGdi, AStoppedSchedulerKeepsTheLabelsAndSaysSo) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety"));
  cups.Stop();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  auto srv = Start({"-tcp"});
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  EXPECT_EQ(c.Ask(R"({"params":{"ilosc":2,"drukarka":"etykiety","format":")" + label_.string() +
                  R"("},"fields":[{"nazwa":"Ser"}]})"),
            R"({"status":"OK"})");
  EXPECT_TRUE(srv->WaitFor("2 labels waiting", 20000ms)) << srv->Log();
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  const std::string info = InfoWith(c, "drukarki");
  EXPECT_NE(info.find("tworzenia opisu drukarki. (1)"), std::string::npos) << info;
  EXPECT_NE(info.find(R"("iloscWBuforze":"2")"), std::string::npos) << info;
  EXPECT_EQ(srv->Log().find("labels printed"), std::string::npos) << srv->Log();
  EXPECT_EQ(c.Ask(R"({"order":"zamknij"})"), R"({"status":"OK"})");
  srv->WaitExit(20000ms);
}

// The picture of a ZPL "~DG" graphic in the printers' compressed hex form
// (Zebra's programming guide): G..Y repeat the next digit 1..19 times,
// g..z 20..400 times (counts add up), "," ends the row with zeros, "!"
// with ones, ":" repeats the row before; a set bit is a black dot. Written
// as a grey PGM file; the rows it has.
int ZplGraphicToPgm(const std::string& zpl, const std::filesystem::path& pgm, int* bytesPerRow) {
  const std::size_t at = zpl.find("~DG");
  if (at == std::string::npos) return 0;
  std::size_t p = zpl.find(',', at);
  const long total = std::atol(zpl.c_str() + p + 1);
  p = zpl.find(',', p + 1);
  const long row = std::atol(zpl.c_str() + p + 1);
  p = zpl.find(',', p + 1) + 1;
  if (row <= 0 || total <= 0 || total % row) return 0;
  const std::size_t digits = static_cast<std::size_t>(row) * 2;
  std::vector<std::string> rows;
  std::string cur;
  int count = 0;
  auto endRow = [&](char fill) {
    cur.resize(digits, fill);
    rows.push_back(cur);
    cur.clear();
  };
  for (; p < zpl.size() && rows.size() < static_cast<std::size_t>(total / row); ++p) {
    const char c = zpl[p];
    if (c >= 'G' && c <= 'Y') {
      count += c - 'F';
    } else if (c >= 'g' && c <= 'z') {
      count += (c - 'f') * 20;
    } else if (c == ',') {
      endRow('0');
    } else if (c == '!') {
      endRow('F');
    } else if (c == ':') {
      cur = rows.empty() ? std::string(digits, '0') : rows.back();
      endRow('0');
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      cur.append(static_cast<std::size_t>(std::max(count, 1)), c);
      count = 0;
      if (cur.size() >= digits) endRow('0');
    } else if (c == '^' || c == '~') {
      break;
    }
  }
  std::ofstream f(pgm, std::ios::binary);
  f << "P5\n" << row * 8 << " " << rows.size() << "\n255\n";
  for (const std::string& r : rows)
    for (std::size_t i = 0; i < digits; ++i) {
      const int v = std::stoi(r.substr(i, 1), nullptr, 16);
      for (int bit = 3; bit >= 0; --bit) f.put(static_cast<char>((v >> bit) & 1 ? 0 : 255));
    }
  *bytesPerRow = static_cast<int>(row);
  return static_cast<int>(rows.size());
}

// A label on a page of its own size goes out on that size or on a paper
// that holds it whole: the ZPL of the sample Zebra driver's queue, which
// takes custom sizes; the sample Dymo driver's queue, which has only its
// fixed papers, and says so.
TEST_F(QxsGdi, ALabelOnItsOwnPageGoesOutWholeOnTheRightPaper) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  const auto zebra = cups.SamplePpd("zebra.ppd"), dymo = cups.SamplePpd("dymo.ppd");
  if (zebra.empty() || dymo.empty()) GTEST_SKIP() << "ppdc (cups-ppdc) is missing";
  ASSERT_TRUE(cups.AddQueue("zebra", zebra)) << cups.ErrorLog();
  ASSERT_TRUE(cups.AddQueue("dymo", dymo)) << cups.ErrorLog();
  WriteOwnPageLabel();
  const std::string barcode = "5901234123457";

  std::string info;
  PrintTo("TRUE:TRUE:9999:FALSE", "zebra", 1, "labels printed", &info);
  EXPECT_NE(info.find(R"("ostrzezenie":"")"), std::string::npos) << info;
  ASSERT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
  EXPECT_NE(cups.JobOptions(1).find("media=Custom.64x44mm"), std::string::npos) << cups.JobOptions(1);
  // The printer gets a label 64 mm wide and 44 mm long at its 203 dpi.
  const std::string zpl = cups.File(cups.Output("zebra"));
  const std::size_t pw = zpl.find("^PW");
  ASSERT_NE(pw, std::string::npos) << zpl.substr(0, 200) << cups.ErrorLog();
  const int dots203_64 = static_cast<int>(64 * 203 / 25.4);
  EXPECT_NEAR(std::atoi(zpl.c_str() + pw + 3), dots203_64, 8);
  int bytesPerRow = 0;
  const int rows = ZplGraphicToPgm(zpl, dir_ / "zebra.pgm", &bytesPerRow);
  EXPECT_NEAR(rows, static_cast<int>(44 * 203 / 25.4), 3);
  EXPECT_NEAR(bytesPerRow * 8, dots203_64, 8);
  EXPECT_NE(Shell("zbarimg -q --raw '" + (dir_ / "zebra.pgm").string() + "' 2>/dev/null").find(barcode),
            std::string::npos);
  // The line along the bottom is on the label, 41 mm down, not shifted.
  TGray z;
  ASSERT_TRUE(z.Load(dir_ / "zebra.pgm"));
  const auto d203 = [](double mm) { return static_cast<int>(mm * 203 / 25.4 + 0.5); };
  EXPECT_GT(z.Ink(d203(2), d203(40.5), d203(62), d203(41.5)), d203(58) * 3);
  EXPECT_EQ(z.Ink(d203(2), d203(38), d203(62), d203(40)), 0);

  PrintTo("TRUE:TRUE:9999:FALSE", "dymo", 1, "labels printed", &info);
  // Its papers are at most 57 mm wide: the label goes across the smallest
  // that holds it with the printer's margins, and the shop is told.
  EXPECT_NE(info.find("drukuj\u0119 na papierze 57,15 x 79,38 mm"), std::string::npos) << info;
  ASSERT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
  EXPECT_NE(cups.JobOptions(2).find("media=custom_57.15x79.38mm_57.15x79.38mm"), std::string::npos)
      << cups.JobOptions(2);
  const TGray g = Render(cups.SpooledDocument(2));
  EXPECT_NEAR(g.w, Dots(79.38f), 1);
  EXPECT_NEAR(g.h, Dots(57.15f), 1);
  EXPECT_NE(Shell("zbarimg -q --raw '" + (dir_ / "strona.pgm").string() + "' 2>/dev/null").find(barcode),
            std::string::npos);
  // Whole: the line along the label's bottom from the printable area's
  // corner (5.26, 0.71 mm), inside the paper.
  EXPECT_GT(g.Ink(Dots(5.26f + 2), Dots(0.71f + 40.5f), Dots(5.26f + 62), Dots(0.71f + 41.5f)), Dots(58) * 3);
}

// The same label through the queue of a driverless label printer (lprint,
// "lpadmin -m everywhere"): the printer gets a label of the page's own size,
// 64 x 44 mm at its 203 dpi, whose barcode reads back.
TEST_F(QxsGdi, ALabelReachesADriverlessLabelPrinter) {
  qx::testing::TDriverlessPrinter printer;
  if (!printer.Ok()) GTEST_SKIP() << printer.Why();
  qx::testing::TCupsDaemon cups(printer.Launcher());
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddDriverlessQueue("bezsterownika", printer.Uri())) << cups.ErrorLog();
  WriteOwnPageLabel();
  std::string info;
  PrintTo("TRUE:TRUE:9999:FALSE", "bezsterownika", 1, "labels printed", &info);
  EXPECT_NE(info.find(R"("ostrzezenie":"")"), std::string::npos) << info;
  ASSERT_TRUE(printer.WaitForOutput(1)) << cups.ErrorLog();
  EXPECT_NE(cups.JobOptions(1).find("media=Custom.64x44mm"), std::string::npos) << cups.JobOptions(1);
  const auto out = printer.Output();
  ASSERT_EQ(out.size(), 1u);
  int bytesPerRow = 0;
  const int rows = ZplGraphicToPgm(cups.File(out[0]), dir_ / "lprint.pgm", &bytesPerRow);
  EXPECT_NEAR(rows, static_cast<int>(44 * 203 / 25.4), 3);
  EXPECT_NEAR(bytesPerRow * 8, static_cast<int>(64 * 203 / 25.4), 8);
  EXPECT_NE(Shell("zbarimg -q --raw '" + (dir_ / "lprint.pgm").string() + "' 2>/dev/null").find("5901234123457"),
            std::string::npos);
}

// A page no paper of the queue holds is refused with its reason, and as
// waiting cannot change that, nothing of it is kept: the label after it,
// on the same printer, prints.
TEST_F(QxsGdi, APageNoPaperOfThePrinterHoldsIsRefusedAndSaid) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  const auto dymo = cups.SamplePpd("dymo.ppd");
  if (dymo.empty()) GTEST_SKIP() << "ppdc (cups-ppdc) is missing";
  ASSERT_TRUE(cups.AddQueue("dymo", dymo)) << cups.ErrorLog();
  // The A4 sheet of the fixture on a printer of narrow labels.
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  auto srv = Start({"-tcp"});
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  EXPECT_EQ(PrintRequest(c, "Arkusz", "dymo"), R"({"status":"OK"})");
  EXPECT_TRUE(srv->WaitFor("1 labels waiting", 20000ms)) << srv->Log();
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  const std::string info = InfoWith(c, "strony etykiety");
  EXPECT_NE(info.find("strony etykiety: 210 x 297 mm"), std::string::npos) << info;
  // Nothing went out cut, and nothing waits for a paper that will not come.
  EXPECT_NE(info.find(R"("iloscWBuforze":"0")"), std::string::npos) << info;
  EXPECT_TRUE(cups.JobOptions(1).empty());
  // A page the printer holds goes out, on the same printer, at once.
  const std::filesystem::path small = dir_ / "mala.qxs";
  WriteOnePerSheetLabel(small);
  EXPECT_EQ(PrintRequest(c, "Etykieta", "dymo", small), R"({"status":"OK"})");
  EXPECT_EQ(Idle(c)["iloscWBuforze"], "0");
  ASSERT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
  // The scheduler got one document, with that label alone.
  EXPECT_EQ(Shell("pdftotext '" + cups.SpooledDocument(1).string() + "' - | tr -d ' \\n\\f'"), "Etykieta");
  EXPECT_FALSE(std::filesystem::exists(cups.SpooledDocument(2)));
  EXPECT_EQ(c.Ask(R"({"order":"zamknij"})"), R"({"status":"OK"})");
  srv->WaitExit(20000ms);
}

// A queue that cannot take jobs for a while: every label answered OK in the
// meantime is kept, and each one comes out exactly once when the queue
// takes jobs again, whether it went in before or after.
TEST_F(QxsGdi, LabelsAnsweredOkWhileTheQueueIsDownPrintOnceItIsBack) {
  using qx::testing::TCupsDaemon;
  struct Fault {
    const char* what;
    std::function<bool(TCupsDaemon&)> down, up;
    const char* cause;
  } faults[] = {
      {"scheduler stopped", [](TCupsDaemon& c) { c.Stop(); return true; },
       [](TCupsDaemon& c) { return c.Restart(); }, "Usługa drukowania nie odpowiada. Drukarka: \"etykiety\""},
      {"queue rejecting", [](TCupsDaemon& c) { return c.Accept("etykiety", false); },
       [](TCupsDaemon& c) { return c.Accept("etykiety", true); }, "Drukarka nie przyjmuje zadań: \"etykiety\""},
  };
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    TCupsDaemon cups;
    if (!cups.Ok()) GTEST_SKIP() << cups.Why();
    ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
    auto srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    ASSERT_TRUE(f.down(cups));
    EXPECT_EQ(PrintRequest(c, "Alfa", "etykiety"), R"({"status":"OK"})");
    nlohmann::json info = Idle(c);
    const std::string blad = info["blad"];
    EXPECT_NE(blad.find("Błąd tworzenia opisu drukarki. (1)"), std::string::npos) << blad;
    EXPECT_NE(blad.find(f.cause), std::string::npos) << blad;
    EXPECT_EQ(info["iloscWBuforze"], "1");
    EXPECT_EQ(PrintRequest(c, "Beta", "etykiety"), R"({"status":"OK"})");
    Idle(c);
    ASSERT_TRUE(f.up(cups)) << cups.ErrorLog();
    for (const char* name : {"Gamma", "Delta"}) {
      EXPECT_EQ(PrintRequest(c, name, "etykiety"), R"({"status":"OK"})");
      Idle(c);
    }
    EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
    info = Idle(c);
    EXPECT_EQ(info["blad"], "");
    EXPECT_EQ(info["iloscWBuforze"], "0");
    EXPECT_TRUE(cups.WaitForPrintedJobs(4)) << cups.ErrorLog();
    const std::map<std::string, int> once = {{"Alfa", 1}, {"Beta", 1}, {"Gamma", 1}, {"Delta", 1}};
    EXPECT_EQ(Printed(cups, {"Alfa", "Beta", "Gamma", "Delta"}), once) << srv->Log();
    EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
}

// A label for a printer no queue has is not taken, and nothing of it comes
// out on the printer the next request names, whether it would have filled
// its sheet or waited for more labels.
TEST_F(QxsGdi, ALabelForAMissingPrinterIsRefusedAndPrintsNowhere) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const struct {
    const char* what;
    bool onePerSheet;
    const char* text;
  } labels[] = {{"18 labels a sheet", false, "Beta"}, {"one label a sheet", true, "Alfa"}};
  std::map<std::string, int> expected = {{"Zguba", 0}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.what);
    if (l.onePerSheet) WriteOnePerSheetLabel();
    auto srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    EXPECT_EQ(PrintRequest(c, "Zguba", "brak"), R"({"status":"ERR#05"})");
    nlohmann::json info = Idle(c);
    const std::string blad = info["blad"];
    EXPECT_NE(blad.find("Nie ma drukarki o nazwie: \"brak\""), std::string::npos) << blad;
    EXPECT_EQ(info["iloscWBuforze"], "0");
    EXPECT_EQ(PrintRequest(c, l.text, "etykiety"), R"({"status":"OK"})");
    Idle(c);
    EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
    EXPECT_EQ(Idle(c)["blad"], "");
    expected[l.text] = 1;
    EXPECT_TRUE(cups.WaitForPrintedJobs(expected.size() - 1)) << cups.ErrorLog();
    EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
  EXPECT_EQ(Printed(cups, {"Zguba", "Alfa", "Beta"}), expected);
  EXPECT_TRUE(Pdfs().empty());
}

// While the scheduler is down the server holds back a bounded number of
// jobs; the request after them is answered busy with the reason, and every
// request answered OK still comes out once.
TEST_F(QxsGdi, WhenNoMoreJobsCanBeHeldTheRequestIsAnsweredBusy) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  auto srv = Start({"-tcp"});
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  cups.Stop();
  // The first label stays in the buffer, the next ones are held back.
  std::vector<std::string> taken;
  for (std::size_t i = 0; i <= driver::TMain::MAX_HELD_JOBS; ++i) {
    taken.push_back("Nr" + std::to_string(100 + i));
    EXPECT_EQ(PrintRequest(c, taken.back(), "etykiety"), R"({"status":"OK"})") << i;
    Idle(c);
  }
  EXPECT_EQ(PrintRequest(c, "Nadmiar", "etykiety"), R"({"status":"ERR#00"})");
  const std::string blad = Idle(c)["blad"];
  EXPECT_NE(blad.find("Etykieta nie została przyjęta"), std::string::npos) << blad;
  ASSERT_TRUE(cups.Restart()) << cups.ErrorLog();
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  EXPECT_EQ(Idle(c)["iloscWBuforze"], "0");
  EXPECT_TRUE(cups.WaitForPrintedJobs(taken.size())) << cups.ErrorLog();
  std::vector<std::string> texts = taken;
  texts.push_back("Nadmiar");
  std::map<std::string, int> expected;
  for (const auto& t : texts) expected[t] = t == "Nadmiar" ? 0 : 1;
  EXPECT_EQ(Printed(cups, texts), expected);
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
}

// Labels kept for a printer that does not take jobs, and the jobs behind
// them, wait for that printer alone: the file printer and a healthy queue
// print theirs at once, and the kept ones come out once, in order, when
// their queue takes jobs again.
TEST_F(QxsGdi, LabelsKeptForOnePrinterHoldBackNoOtherPrinter) {
  using qx::testing::TCupsDaemon;
  const struct {
    const char* what;
    bool deleted;  // the queue goes after it refused the labels, and comes back
  } faults[] = {{"queue rejecting", false}, {"queue deleted", true}};
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    TCupsDaemon cups;
    if (!cups.Ok()) GTEST_SKIP() << cups.Why();
    ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
    ASSERT_TRUE(cups.AddQueue("zdrowa")) << cups.ErrorLog();
    std::filesystem::remove_all(dir_ / "wydruki");
    auto srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    ASSERT_TRUE(cups.Accept("etykiety", false)) << cups.ErrorLog();
    for (const char* name : {"Alfa", "Beta"}) {
      EXPECT_EQ(PrintRequest(c, name, "etykiety"), R"({"status":"OK"})");
      Idle(c);
    }
    if (f.deleted) {
      ASSERT_TRUE(cups.RemoveQueue("etykiety")) << cups.ErrorLog();
    }
    EXPECT_EQ(PrintRequest(c, "Gamma", "PDF"), R"({"status":"OK"})");
    Idle(c);
    EXPECT_EQ(PrintRequest(c, "Delta", "zdrowa"), R"({"status":"OK"})");
    nlohmann::json info = Idle(c);
    EXPECT_EQ(info["blad"], "");
    EXPECT_EQ(info["iloscWBuforze"], "1");
    // Without "drukuj": each filled its sheet and went out.
    EXPECT_TRUE(cups.WaitForPrintedJobs(1)) << cups.ErrorLog();
    EXPECT_EQ(PrintedToPdf({"Gamma"})["Gamma"], 1);
    EXPECT_EQ(Printed(cups, {"Alfa", "Beta", "Delta"}), (std::map<std::string, int>{{"Alfa", 0}, {"Beta", 0}, {"Delta", 1}}));

    ASSERT_TRUE(f.deleted ? cups.AddQueue("etykiety") : cups.Accept("etykiety", true)) << cups.ErrorLog();
    // The server's last answer about the queue stands for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
    EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
    info = Idle(c);
    EXPECT_EQ(info["blad"], "");
    EXPECT_EQ(info["iloscWBuforze"], "0");
    EXPECT_TRUE(cups.WaitForPrintedJobs(3)) << cups.ErrorLog();
    EXPECT_EQ(Printed(cups, {"Alfa", "Beta", "Gamma", "Delta"}),
              (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}, {"Gamma", 0}, {"Delta", 1}}));
    EXPECT_EQ(PrintedToPdf({"Alfa", "Beta", "Gamma", "Delta"}),
              (std::map<std::string, int>{{"Alfa", 0}, {"Beta", 0}, {"Gamma", 1}, {"Delta", 0}}));
    // Alfa before Beta: the queue's jobs in the order they were handed over.
    const auto jobs = cups.Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_NE(Shell("pdftotext '" + jobs[1].string() + "' -").find("Alfa"), std::string::npos);
    EXPECT_NE(Shell("pdftotext '" + jobs[2].string() + "' -").find("Beta"), std::string::npos);
    EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
}

// A stop prints what its printers take and leaves the rest in a file in the
// server's working folder; the next start there prints those labels once
// the queue takes jobs, exactly once, and "zeruj" throws them away, file and
// all.
TEST_F(QxsGdi, AStopLeavesLabelsNoPrinterTookForTheNextStart) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  // Sheets of 18 for the file printer, one label a sheet for the queue.
  const std::filesystem::path sheet = label_, one = dir_ / "jedna.qxs";
  WriteOnePerSheetLabel(one);
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::filesystem::path kept = dir_ / "oczekujace_QXS_GDI.txt";
  const std::vector<std::string> texts = {"Alfa", "Beta", "Gamma", "Delta", "Epsilon"};
  auto run = [&](const std::function<void(LineClient&)>& requests, bool signal) {
    auto srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    requests(c);
    if (signal) {
      ::kill(srv->Pid(), SIGTERM);
    } else {
      EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    }
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  };

  ASSERT_TRUE(cups.Accept("etykiety", false)) << cups.ErrorLog();
  run(
      [&](LineClient& c) {
        for (const auto& [name, printer] : std::vector<std::pair<const char*, const char*>>{
                 {"Alfa", "etykiety"}, {"Gamma", "PDF"}, {"Beta", "etykiety"}, {"Delta", "PDF"}}) {
          EXPECT_EQ(PrintRequest(c, name, printer, printer[0] == 'P' ? sheet : one), R"({"status":"OK"})");
          Idle(c);
        }
        // Delta waits for more labels of its sheet.
        EXPECT_EQ(PrintedToPdf({"Delta"})["Delta"], 0);
      },
      true);
  EXPECT_EQ(PrintedToPdf(texts),
            (std::map<std::string, int>{{"Alfa", 0}, {"Beta", 0}, {"Gamma", 1}, {"Delta", 1}, {"Epsilon", 0}}));
  ASSERT_TRUE(std::filesystem::exists(kept));
  const std::string file = Shell("cat '" + kept.string() + "'");
  EXPECT_LT(file.find("V 0 Alfa"), file.find("V 0 Beta")) << file;
  EXPECT_EQ(file.find("Gamma"), std::string::npos) << file;

  // Started again there with the queue taking jobs: printed, the file gone.
  ASSERT_TRUE(cups.Accept("etykiety", true)) << cups.ErrorLog();
  run(
      [&](LineClient& c) {
        EXPECT_TRUE(cups.WaitForPrintedJobs(2)) << cups.ErrorLog();
        EXPECT_EQ(Idle(c)["iloscWBuforze"], "0");
      },
      false);
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(Printed(cups, texts),
            (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}, {"Gamma", 0}, {"Delta", 0}, {"Epsilon", 0}}));

  // "zeruj" throws away labels a stop left, and their file.
  ASSERT_TRUE(cups.Accept("etykiety", false)) << cups.ErrorLog();
  run(
      [&](LineClient& c) {
        EXPECT_EQ(PrintRequest(c, "Epsilon", "etykiety", one), R"({"status":"OK"})");
        Idle(c);
      },
      true);
  ASSERT_TRUE(std::filesystem::exists(kept));
  run(
      [&](LineClient& c) {
        EXPECT_EQ(Idle(c)["iloscWBuforze"], "1");
        EXPECT_EQ(Order(c, "zeruj"), R"({"status":"OK"})");
        EXPECT_EQ(Idle(c)["iloscWBuforze"], "0");
        // The file stays while the server runs, with nothing in it.
        EXPECT_EQ(LabelsInFile(kept), 0u);
        ASSERT_TRUE(cups.Accept("etykiety", true)) << cups.ErrorLog();
        EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
        Idle(c);
      },
      false);
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(cups.Jobs().size(), 2u);
  EXPECT_EQ(Printed(cups, texts)["Epsilon"], 0);
}

// A flood of connections under a limit of 1,024 open files leaves the
// server the descriptors that printing needs: every label answered OK
// comes out in a PDF, its text as text.
TEST_F(QxsGdi, AConnectionFloodLeavesTheDescriptorsPrintingNeeds) {
  constexpr int kFiles = 1024, kFlood = 1100, kLabels = 12;
  if (RaiseOpenFiles(4096) < kFlood + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  Server srv(kPrlimit, UnderOpenFileLimit(kFiles, std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", {"-tcp"}),
             dir_ / "log-flood");
  const std::uint16_t port = ListenerPort(srv);
  ASSERT_NE(port, 0) << srv.Log();
  LineFlood flood(port, "127.0.0.1", kFlood, 500ms);
  std::this_thread::sleep_for(500ms);
  // A till on another machine prints; a label answered busy is asked again.
  std::vector<std::string> answeredOk;
  std::unique_ptr<LineClient> c;
  for (int i = 0; i < kLabels; ++i) {
    const std::string name = "Nr" + std::to_string(5000 + i);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (!c) c = std::make_unique<LineClient>(port, "127.0.0.2");
      const std::string r = PrintRequest(*c, name, "PDF");
      if (r == R"({"status":"OK"})") {
        answeredOk.push_back(name);
        break;
      }
      if (r == "<closed>" || r == "<timeout>") c.reset();
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_EQ(answeredOk.size(), static_cast<std::size_t>(kLabels));
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (Pdfs().size() < answeredOk.size() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  LineClient last(port, "127.0.0.2");
  Idle(last);
  std::map<std::string, int> printed;
  for (const auto& pdf : Pdfs()) {
    const std::string text = Shell("pdftotext '" + pdf.string() + "' -");
    for (const auto& name : answeredOk)
      if (text.find(name) != std::string::npos) ++printed[name];
  }
  int missing = 0;
  for (const auto& name : answeredOk) {
    if (printed[name] == 0) ++missing;
    EXPECT_EQ(printed[name], 1) << name;
  }
  std::cout << kFlood << " connections from 127.0.0.1 (" << flood.Reopened() << " closed and opened again) at "
            << kFiles << " open files: " << missing << " of " << answeredOk.size()
            << " labels answered OK without a PDF" << std::endl;
  EXPECT_EQ(srv.WaitExit(0ms), -1) << srv.Log();
}

// One machine whose connections, more of them than the server serves at
// once, each always have a request on its way (pipelined info requests, or
// 60 KB lines of 30,000 numbers, replies read) shuts out no other machine:
// a till on another address loses no reply and prints every label once,
// and new connections from a third address are answered at once. The
// server runs with 512 open files, which leave room for 256 connections.
TEST_F(QxsGdi, AnAddressKeepingRequestsInServiceShutsNoOtherAddressOut) {
  constexpr int kFiles = 512, kFlood = 300, kLabels = 8, kNewcomers = 5;
  if (RaiseOpenFiles(4096) < kFlood + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  std::string numbers = "[";
  for (int i = 0; i < 30000; ++i) numbers += i ? ",1" : "1";
  numbers += "]";
  struct Case {
    const char* what;
    std::string line;
    int depth;  // lines on their way on each connection
  } cases[] = {{"info requests", R"({"info":1})", 2}, {"60 KB lines", numbers, 1}};
  std::vector<std::string> names, answeredOk;
  for (const auto& k : cases) {
    Server srv(kPrlimit,
               UnderOpenFileLimit(kFiles, std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", {"-tcp"}),
               dir_ / ("log-in-service-" + std::to_string(logs_++)));
    const std::uint16_t port = ListenerPort(srv);
    ASSERT_NE(port, 0) << srv.Log();
    RequestFlood flood(port, "127.0.0.1", kFlood, k.line, k.depth);
    std::this_thread::sleep_for(1s);
    // The till resends a label whose reply it lost, as a till would, and
    // one answered busy until the worker is free (a loaded machine draws
    // slowly), within the test's time.
    int lost = 0, ok = 0;
    const auto tillEnd = std::chrono::steady_clock::now() + 40s;
    for (int i = 0; i < kLabels; ++i) {
      const std::string name = "Nr" + std::to_string(7000 + names.size());
      names.push_back(name);
      while (std::chrono::steady_clock::now() < tillEnd) {
        LineClient till(port, "127.0.0.2");
        const std::string r = PrintRequest(till, name, "PDF");
        if (r == R"({"status":"OK"})") {
          answeredOk.push_back(name);
          ++ok;
          break;
        }
        if (r != R"({"status":"ERR#00"})") ++lost;
        std::this_thread::sleep_for(100ms);
      }
    }
    int answeredNew = 0;
    for (int i = 0; i < kNewcomers; ++i) {
      LineClient c(port, "127.0.0.3");
      if (c.Ask(R"({"info":1})", 10000).rfind(R"({"info":[{)", 0) == 0) ++answeredNew;
    }
    EXPECT_EQ(lost, 0) << k.what;
    EXPECT_EQ(ok, kLabels) << k.what;
    EXPECT_EQ(answeredNew, kNewcomers) << k.what;
    EXPECT_GT(flood.Replies(), 0) << k.what;
    // Every label answered OK is printed before the server goes.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (static_cast<int>(PrintedToPdfCount(answeredOk)) < static_cast<int>(answeredOk.size()) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(200ms);
    std::cout << kFlood << " connections from 127.0.0.1 with " << k.what << " always on their way ("
              << flood.Replies() << " replies, " << flood.Reopened() << " closed and opened again) at " << kFiles
              << " open files: the till lost " << lost << " replies, " << ok << " of " << kLabels
              << " labels answered OK; " << answeredNew << " of " << kNewcomers
              << " new connections from 127.0.0.3 answered within 10 s" << std::endl;
    EXPECT_EQ(srv.WaitExit(0ms), -1) << srv.Log();
  }
  const std::map<std::string, int> printed = PrintedToPdf(names);
  int twice = 0;
  for (const auto& name : answeredOk) EXPECT_EQ(printed.at(name), 1) << name;
  for (const auto& [name, n] : printed) twice += n > 1 ? n - 1 : 0;
  EXPECT_EQ(twice, 0);
  std::cout << twice << " labels printed twice" << std::endl;
}

// The scheduler freezes (SIGSTOP) while the server runs: a print request for
// its queue is answered OK within the time limit for a scheduler's answer,
// "PDF" labels are taken and printed meanwhile, and the label kept for the
// queue comes out exactly once after the scheduler wakes.
TEST_F(QxsGdi, AFrozenSchedulerHoldsNoReplyAndTheKeptLabelPrintsOnce) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  constexpr auto kLimit = 2000ms;
  setenv(CUPS_TIME_LIMIT_VARIABLE, std::to_string(kLimit.count()).c_str(), 1);
  auto srv = Start({"-tcp"});
  unsetenv(CUPS_TIME_LIMIT_VARIABLE);
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  using Clock = std::chrono::steady_clock;
  auto timed = [&](const std::string& name, const std::string& printer) {
    const auto t0 = Clock::now();
    const std::string reply = PrintRequest(c, name, printer);
    return std::make_pair(reply, Clock::now() - t0);
  };
  const auto frozen = Clock::now();
  ASSERT_TRUE(cups.Freeze(30s));

  auto [reply, took] = timed("Pdf1", "PDF");
  EXPECT_EQ(reply, R"({"status":"OK"})");
  EXPECT_TRUE(srv->WaitFor("document written to", 10000ms)) << srv->Log();
  Idle(c);
  std::tie(reply, took) = timed("Alfa", "etykiety");
  EXPECT_EQ(reply, R"({"status":"OK"})");
  EXPECT_LT(took, kLimit + 1500ms);
  // The worker tries the label, gets no answer in time, keeps it and is
  // free again.
  nlohmann::json info = Idle(c);
  const std::string blad = info["blad"];
  EXPECT_NE(blad.find("nie odpowiedziała na czas"), std::string::npos) << blad;
  EXPECT_EQ(info["iloscWBuforze"], "1");
  std::tie(reply, took) = timed("Pdf2", "PDF");
  EXPECT_EQ(reply, R"({"status":"OK"})");
  EXPECT_LT(took, kLimit + 1500ms);
  Idle(c);
  // Once the last answer about the queue is old, the next "PDF" job does
  // not wait for the sleeping scheduler either: the queue is asked again
  // only after a pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
  {
    const auto t0 = Clock::now();
    EXPECT_EQ(PrintRequest(c, "Pdf3", "PDF"), R"({"status":"OK"})");
    Idle(c);
    EXPECT_LT(Clock::now() - t0, kLimit - 200ms) << "the worker asked the sleeping scheduler";
  }
  // The label kept for the queue holds back no other printer's: Pdf2 comes
  // out while the scheduler still sleeps.
  for (const auto until = Clock::now() + 10s; Printed(Pdfs(), {"Pdf3"})["Pdf3"] == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(100ms);
  // All of it while the scheduler slept.
  EXPECT_LT(Clock::now() - frozen, 25s);
  EXPECT_EQ(Printed(Pdfs(), {"Pdf1", "Pdf2", "Pdf3"}),
            (std::map<std::string, int>{{"Pdf1", 1}, {"Pdf2", 1}, {"Pdf3", 1}}));
  cups.Thaw();
  // The last "not known" serves its moment out; then the kept label goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS));
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  info = Idle(c);
  EXPECT_EQ(info["iloscWBuforze"], "0");
  EXPECT_TRUE(cups.WaitForPrintedJobs(1)) << cups.ErrorLog();
  EXPECT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
  const std::map<std::string, int> once = {{"Alfa", 1}};
  EXPECT_EQ(Printed(cups, {"Alfa"}), once) << srv->Log();
  const std::map<std::string, int> pdfOnce = {{"Alfa", 0}, {"Pdf1", 1}, {"Pdf2", 1}, {"Pdf3", 1}};
  EXPECT_EQ(Printed(Pdfs(), {"Alfa", "Pdf1", "Pdf2", "Pdf3"}), pdfOnce) << srv->Log();
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
}

// What a print request for a CUPS queue costs the scheduler, counted in its
// access log: one question whether the printer takes jobs, answered before
// the request is, serves the worker too; the paper list and the job follow.
// A client that retries while the server answers busy costs it nothing.
TEST_F(QxsGdi, ARequestAsksThePrinterOnceAndABusyRetryNotAtAll) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  auto srv = Start({"-tcp"});
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  auto questions = [&] { return cups.Requests("Get-Printer-Attributes"); };

  // One label, printed at once: the printer's state (1) and its paper list
  // (the queue by name and its description, 2).
  int before = questions();
  EXPECT_EQ(PrintRequest(c, "Alfa", "etykiety"), R"({"status":"OK"})");
  Idle(c);
  EXPECT_TRUE(cups.WaitForPrintedJobs(1)) << cups.ErrorLog();
  EXPECT_EQ(questions() - before, 3) << srv->Log();
  EXPECT_EQ(cups.Requests("Print-Job"), 1);

  // While the worker prints the next label the server answers busy; a
  // client asking again every 2 ms is answered without a question. (The
  // worker's own paper list, 2, may fall in that time.)
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
  before = questions();
  const auto betaAsked = std::chrono::steady_clock::now();
  EXPECT_EQ(PrintRequest(c, "Beta", "etykiety"), R"({"status":"OK"})");
  for (int i = 0; i < 1000 && c.Ask(R"({"info":""})").find(R"("zajety":"")") != std::string::npos; ++i)
    std::this_thread::sleep_for(1ms);
  const int afterBeta = questions();
  int busy = 0, afterRetries = afterBeta;
  std::string reply;
  for (int i = 0; i < 2000; ++i) {
    reply = PrintRequest(c, "Gamma", "etykiety");
    if (reply != R"({"status":"ERR#00"})") break;
    ++busy;
    afterRetries = questions();
    std::this_thread::sleep_for(2ms);
  }
  // Beta's job, which the scheduler took, left the answer Beta's request
  // got: Gamma's request, while that answer serves, asks nothing either.
  const bool gammaWithinBetasAnswer =
      std::chrono::steady_clock::now() - betaAsked < std::chrono::milliseconds(PRINTER_STATE_REUSE_MS);
  EXPECT_EQ(reply, R"({"status":"OK"})");
  EXPECT_GE(busy, 10);
  EXPECT_LE(afterRetries - afterBeta, 2) << busy << " retries";
  Idle(c);
  EXPECT_TRUE(cups.WaitForPrintedJobs(3)) << cups.ErrorLog();
  if (gammaWithinBetasAnswer) {
    EXPECT_EQ(questions() - before, 3 + 2) << busy << " retries";
  } else {
    EXPECT_LE(questions() - before, 2 * 3) << busy << " retries";
  }
  std::printf("scheduler's Get-Printer-Attributes: 3 for a label printed at once; %d while %d busy retries were "
              "answered (the worker's paper list included)\n",
              afterRetries - afterBeta, busy);
  EXPECT_EQ(Printed(cups, {"Alfa", "Beta", "Gamma"}), (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}, {"Gamma", 1}}));
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
}

// Labels kept for a queue wait out what can pass: the queue deleted while
// the server was down and the label file's folder away for a moment do not
// end them. They stay, in order, with the reason in the error status, and
// print once each when the cause is gone. A new request for a printer
// CUPS does not have is still refused.
TEST_F(QxsGdi, KeptLabelsWaitOutAMissingQueueAndAnAbsentLabelFile) {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  const std::filesystem::path folder = dir_ / "etykiety_sklepu", away = dir_ / "gdzie_indziej";
  std::filesystem::create_directories(folder);
  const std::filesystem::path one = folder / "jedna.qxs";
  WriteOnePerSheetLabel(one);
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> texts = {"Alfa", "Beta", "Gamma"};
  ASSERT_TRUE(cups.Accept("etykiety", false)) << cups.ErrorLog();
  {
    auto srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    for (const auto& t : texts) {
      EXPECT_EQ(PrintRequest(c, t, "etykiety", one), R"({"status":"OK"})");
      Idle(c);
    }
    ::kill(srv->Pid(), SIGTERM);
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
  ASSERT_TRUE(cups.RemoveQueue("etykiety")) << cups.ErrorLog();
  auto srv = Start({"-tcp"});
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  EXPECT_EQ(PrintRequestWhenFree(c, "Zguba", "etykiety", one), R"({"status":"ERR#05"})");
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  nlohmann::json info = Idle(c);
  EXPECT_NE(info["blad"].get<std::string>().find("Nie ma drukarki o nazwie: \"etykiety\""), std::string::npos)
      << info;
  EXPECT_EQ(info["iloscWBuforze"], "1");
  // The queue is back, the label's folder away.
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  std::filesystem::rename(folder, away);
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  info = Idle(c);
  EXPECT_NE(info["blad"].get<std::string>().find("Nie mogę otworzyć pliku"), std::string::npos) << info;
  EXPECT_EQ(info["iloscWBuforze"], "1");
  std::filesystem::rename(away, folder);
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  info = Idle(c);
  EXPECT_EQ(info["blad"], "");
  EXPECT_EQ(info["iloscWBuforze"], "0");
  EXPECT_TRUE(cups.WaitForPrintedJobs(3)) << cups.ErrorLog();
  const auto printed = Printed(cups, {"Alfa", "Beta", "Gamma", "Zguba"});
  EXPECT_EQ(printed, (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}, {"Gamma", 1}, {"Zguba", 0}}))
      << srv->Log();
  // In the order they were answered.
  const auto jobs = cups.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (std::size_t i = 0; i < jobs.size(); ++i)
    EXPECT_NE(Shell("pdftotext '" + jobs[i].string() + "' -").find(texts[i]), std::string::npos) << i;
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "oczekujace_QXS_GDI.txt"));
}

// The scheduler takes a sheet but its answer never comes; then it sleeps
// while another label arrives. The sheet in doubt is looked for by its
// title before anything goes again, whether the server ran on or was killed
// and started again meanwhile: its labels print once, and the later label
// prints on a sheet of its own.
TEST_F(QxsGdi, ASheetWhoseHandOverGotNoAnswerPrintsOnceAndIsJoinedByNone) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> texts = {"Alfa", "Beta", "Gamma"};
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "killed and started again" : "running on");
    qx::testing::TCupsDaemon cups;
    if (!cups.Ok()) GTEST_SKIP() << cups.Why();
    ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
    TStallingRelay relay(cups.Socket(), dir_ / (crash ? "relay2.sock" : "relay1.sock"));
    auto start = [&] {
      setenv("CUPS_SERVER", relay.Socket().c_str(), 1);
      setenv(CUPS_TIME_LIMIT_VARIABLE, "1000", 1);
      auto srv = Start({"-tcp"});
      setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
      unsetenv(CUPS_TIME_LIMIT_VARIABLE);
      return srv;
    };
    auto srv = start();
    std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    auto c = std::make_unique<LineClient>(port);
    // Two labels wait for "drukuj": a sheet holds more.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(PrintRequest(*c, texts[i], "etykiety"), R"({"status":"OK"})");
      Idle(*c);
    }
    relay.stall = true;
    EXPECT_EQ(Order(*c, "drukuj"), R"({"status":"OK"})");
    nlohmann::json info = Idle(*c);
    EXPECT_EQ(relay.stalled, 1);
    EXPECT_NE(info["blad"].get<std::string>().find("nie odpowiedziała na czas"), std::string::npos) << info;
    EXPECT_EQ(info["iloscWBuforze"], "2");
    relay.stall = false;
    // The scheduler has the sheet; now it sleeps while a label comes.
    ASSERT_TRUE(cups.WaitForPrintedJobs(1)) << cups.ErrorLog();
    ASSERT_TRUE(cups.Freeze(30s));
    EXPECT_EQ(PrintRequest(*c, "Gamma", "etykiety"), R"({"status":"OK"})");
    Idle(*c);
    if (crash) {
      ::kill(srv->Pid(), SIGKILL);
      srv->WaitExit(10000ms);
      srv = start();
      port = ListenerPort(*srv);
      ASSERT_NE(port, 0) << srv->Log();
      c = std::make_unique<LineClient>(port);
      Idle(*c);
    }
    cups.Thaw();
    std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
    EXPECT_EQ(Order(*c, "drukuj"), R"({"status":"OK"})");
    info = Idle(*c);
    EXPECT_EQ(info["blad"], "");
    EXPECT_EQ(info["iloscWBuforze"], "0");
    cups.WaitForPrintedJobs(2);
    EXPECT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
    const auto printed = Printed(cups, texts);
    EXPECT_EQ(printed, (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}, {"Gamma", 1}})) << srv->Log();
    int twice = 0, lost = 0;
    for (const auto& [t, n] : printed) twice += n > 1, lost += n == 0;
    std::printf("sheet in doubt, %s: %d of 3 labels printed twice, %d lost\n", crash ? "killed" : "running on",
                twice, lost);
    EXPECT_EQ(Order(*c, "zamknij"), R"({"status":"OK"})");
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
}

// A sheet whose hand-over got no answer and that the scheduler never took
// is not found by its title, asked again after a while, and then printed:
// once, not lost.
TEST_F(QxsGdi, ASheetInDoubtThatNeverReachedTheSchedulerPrintsOnce) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> texts = {"Alfa", "Beta"};
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("etykiety")) << cups.ErrorLog();
  TStallingRelay relay(cups.Socket(), dir_ / "relay.sock");
  setenv("CUPS_SERVER", relay.Socket().c_str(), 1);
  setenv(CUPS_TIME_LIMIT_VARIABLE, "1000", 1);
  auto srv = Start({"-tcp"});
  setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
  unsetenv(CUPS_TIME_LIMIT_VARIABLE);
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  for (const auto& t : texts) {
    EXPECT_EQ(PrintRequest(c, t, "etykiety"), R"({"status":"OK"})");
    Idle(c);
  }
  relay.stall = true;
  relay.drop = true;
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  nlohmann::json info = Idle(c);
  EXPECT_EQ(relay.stalled, 1);
  EXPECT_EQ(info["iloscWBuforze"], "2");
  relay.stall = false;
  relay.drop = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
  EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
  info = Idle(c);
  EXPECT_EQ(info["blad"], "");
  EXPECT_EQ(info["iloscWBuforze"], "0");
  cups.WaitForPrintedJobs(1);
  EXPECT_TRUE(cups.WaitForJobs()) << cups.ErrorLog();
  EXPECT_EQ(Printed(cups, texts), (std::map<std::string, int>{{"Alfa", 1}, {"Beta", 1}})) << srv->Log();
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
}

// The server killed at the moments where labels answered OK live in it
// alone: labels waiting for a full sheet, and the pause after a job that
// printed a kept label while the job's own label waits. Every start after
// prints each label answered OK once.
TEST_F(QxsGdi, AKilledServerPrintsEveryLabelAnsweredOkOnceAtTheNextStart) {
  const std::filesystem::path sheet = label_, one = dir_ / "jedna.qxs";
  WriteOnePerSheetLabel(one);
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> texts = {"Kept", "Next", "More"};
  auto start = [&](std::unique_ptr<Server>& srv, std::unique_ptr<LineClient>& c) {
    srv = Start({"-tcp"});
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    c = std::make_unique<LineClient>(port);
  };
  auto kill = [](Server& srv) {
    ::kill(srv.Pid(), SIGKILL);
    srv.WaitExit(10000ms);
  };
  std::unique_ptr<Server> srv;
  std::unique_ptr<LineClient> c;
  // "Kept" cannot be printed: the file printer's folder is a file.
  std::ofstream(dir_ / "wydruki") << "x";
  start(srv, c);
  EXPECT_EQ(PrintRequest(*c, "Kept", "PDF", one), R"({"status":"OK"})");
  EXPECT_EQ(Idle(*c)["iloscWBuforze"], "1");
  // The folder is back: the next job prints "Kept" first and keeps its own
  // label for a full sheet. The server dies right after "Kept" printed.
  std::filesystem::remove(dir_ / "wydruki");
  EXPECT_EQ(PrintRequest(*c, "Next", "PDF", sheet), R"({"status":"OK"})");
  EXPECT_TRUE(srv->WaitFor("1 labels printed", 20000ms)) << srv->Log();
  kill(*srv);
  EXPECT_EQ(PrintedToPdf(texts), (std::map<std::string, int>{{"Kept", 1}, {"Next", 0}, {"More", 0}}));
  // Started again; another label waits for its sheet, and the server dies.
  start(srv, c);
  EXPECT_EQ(PrintRequestWhenFree(*c, "More", "PDF", sheet), R"({"status":"OK"})");
  Idle(*c);
  kill(*srv);
  start(srv, c);
  Idle(*c);
  EXPECT_EQ(Order(*c, "drukuj"), R"({"status":"OK"})");
  nlohmann::json info = Idle(*c);
  EXPECT_EQ(info["iloscWBuforze"], "0");
  const auto printed = PrintedToPdf(texts);
  EXPECT_EQ(printed, (std::map<std::string, int>{{"Kept", 1}, {"Next", 1}, {"More", 1}})) << srv->Log();
  int twice = 0, lost = 0;
  for (const auto& [t, n] : printed) twice += n > 1, lost += n == 0;
  std::printf("killed server: %d of 3 labels printed twice, %d lost\n", twice, lost);
  EXPECT_EQ(Order(*c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "oczekujace_QXS_GDI.txt"));
}

// Print requests sent at once on several connections are all answered OK
// while the worker takes only the first: each one is in the file before its
// answer, so a kill right after the answers loses none, and the next start
// prints each once.
TEST_F(QxsGdi, JobsAnsweredOkAtOnceSurviveAKillRightAfterTheAnswers) {
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> texts = {"Raz-5101", "Dwa-5102", "Trzy-5103", "Cztery-5104"};
  auto srv = Start({"-tcp"});
  std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  std::vector<std::unique_ptr<LineClient>> tills;
  for (std::size_t i = 0; i < texts.size(); ++i) tills.push_back(std::make_unique<LineClient>(port));
  for (auto& t : tills) ASSERT_TRUE(t->ok());
  // The connections are served (idle) before the requests go.
  for (auto& t : tills) ASSERT_NE(t->Ask(R"({"info":""})").find("\"zajety\":\"\""), std::string::npos);
  for (std::size_t i = 0; i < texts.size(); ++i)
    ASSERT_TRUE(tills[i]->Send(R"({"params":{"ilosc":1,"drukarka":"PDF","format":")" + label_.string() +
                               R"("},"fields":[{"nazwa":")" + texts[i] + "\"}]}\n"));
  std::vector<std::string> ok;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (tills[i]->ReadLine(10000) == R"({"status":"OK"})") ok.push_back(texts[i]);
  const pid_t killed = srv->Pid();
  ::kill(killed, SIGKILL);
  srv->WaitExit(10000ms);
  // A document the kill left half written, as the file printer names it.
  const std::filesystem::path half = dir_ / "wydruki" / (".druk-" + std::to_string(killed) + "-7.pdf.part");
  std::filesystem::create_directories(half.parent_path());
  std::ofstream(half) << "%PDF-1.4";
  // The worker takes one at a time: the later ones were answered OK before
  // it took them (how many got OK depends on when the worker began).
  ASSERT_GE(ok.size(), 1u) << srv->Log();
  const std::map<std::string, int> before = PrintedToPdf(texts);

  srv = Start({"-tcp"});
  port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  for (int i = 0; i < 400 && PrintedToPdfCount(ok) < ok.size(); ++i) std::this_thread::sleep_for(50ms);
  Idle(c);
  EXPECT_FALSE(std::filesystem::exists(half));
  const std::map<std::string, int> printed = PrintedToPdf(texts);
  int lost = 0, twice = 0;
  for (const auto& t : ok) {
    EXPECT_GE(printed.at(t), 1) << t << " answered OK and never printed\n" << srv->Log();
    lost += printed.at(t) == 0;
    // A file printer's PDF just written when the kill came may come out
    // again: one at most.
    twice += printed.at(t) > 1;
  }
  EXPECT_LE(twice, 1);
  for (const auto& [t, n] : printed) EXPECT_LE(n, 2) << t;
  std::printf("killed right after %zu OK answers (%d printed before the kill): %d lost, %d twice\n", ok.size(),
              static_cast<int>(std::count_if(before.begin(), before.end(), [](auto& p) { return p.second > 0; })),
              lost, twice);
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "oczekujace_QXS_GDI.txt"));
}

// A full disk: the start cannot take the file of kept labels (said in
// words) and leaves it as it is; a job that cannot be written is not
// answered OK. Once there is room again, the running server takes the file
// and prints its labels once.
TEST_F(QxsGdi, AFullDiskLeavesTheFileWholeAndItIsTakenOnceThereIsRoom) {
  const std::filesystem::path full = dir_ / "pelny";
  std::filesystem::create_directories(full);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + full.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  struct TUnmount {
    std::filesystem::path folder;
    ~TUnmount() { std::system(("umount -l '" + folder.string() + "' 2>/dev/null").c_str()); }
  } unmount{full};
  const std::filesystem::path one = dir_ / "jedna.qxs";
  WriteOnePerSheetLabel(one);
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::vector<std::string> old = {"Stara-1", "Stara-2", "Stara-3"};
  TKeptByPrinter kept;
  for (const auto& text : old) {
    auto values = std::make_shared<TLabelCopy>();
    values->Set(0, text);
    kept["PDF"].push_back({one.string(), values, 1, false, {}});
  }
  const std::filesystem::path file = full / "oczekujace_QXS_GDI.txt";
  std::ofstream(file, std::ios::binary) << KeptLabelsText(kept);
  const std::string before = Shell("cat '" + file.string() + "'");
  // The rest of the disk taken.
  Shell("dd if=/dev/zero of='" + (full / "wypelnienie").string() + "' bs=1k 2>/dev/null; true");

  auto srv = std::make_unique<Server>(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi",
                                      std::vector<std::string>{"-tcp"}, dir_ / "full.log", full);
  const std::uint16_t port = ListenerPort(*srv);
  ASSERT_NE(port, 0) << srv->Log();
  LineClient c(port);
  const std::string blad = Idle(c)["blad"];
  EXPECT_NE(blad.find("Nie mogę zmienić pliku etykiet oczekujących"), std::string::npos) << blad;
  EXPECT_NE(blad.find("Brak miejsca na dysku (kod błędu: 112)"), std::string::npos) << blad;
  EXPECT_NE(PrintRequest(c, "Nowa", "PDF", one), R"({"status":"OK"})");
  EXPECT_EQ(Shell("cat '" + file.string() + "'"), before);
  EXPECT_EQ(PrintedToPdfCount(old), 0u);

  std::filesystem::remove(full / "wypelnienie");
  for (int i = 0; i < 300 && PrintedToPdfCount(old) < old.size(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(PrintRequestWhenFree(c, "Nowa", "PDF", one), R"({"status":"OK"})");
  Idle(c);
  EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
  EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  EXPECT_EQ(PrintedToPdf({"Stara-1", "Stara-2", "Stara-3", "Nowa"}),
            (std::map<std::string, int>{{"Stara-1", 1}, {"Stara-2", 1}, {"Stara-3", 1}, {"Nowa", 1}}))
      << srv->Log();
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A working folder that cannot keep labels is said in the error status at
// the start, and a print job that cannot be written there is not answered
// OK. A folder where the file should be keeps the server's labels in a file
// of their own, which the next start takes. A file of kept labels the server
// cannot change is not taken, so its labels do not print at every start;
// once it can be changed, the running server takes it. (The folder is made
// immutable: root may write anywhere else.)
TEST_F(QxsGdi, AWorkingFolderThatCannotKeepLabelsIsSaidAndNoLabelPrintsTwice) {
  WriteOnePerSheetLabel();
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE\"\r\n\r\n");
  const std::filesystem::path locked = dir_ / "zablokowany";
  std::filesystem::create_directories(locked);
  if (std::system(("chattr +i '" + locked.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no immutable folders here (chattr)";
  struct TUnlock {
    std::filesystem::path folder;
    ~TUnlock() { std::system(("chattr -i '" + folder.string() + "' 2>/dev/null").c_str()); }
  } unlock{locked};
  std::system(("chattr -i '" + locked.string() + "'").c_str());
  const std::string cannotWrite = "Nie mogę zapisać pliku etykiet oczekujących";
  auto start = [&](const std::filesystem::path& folder) {
    return std::make_unique<Server>(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi",
                                    std::vector<std::string>{"-tcp"}, dir_ / ("log" + std::to_string(logs_++)),
                                    folder);
  };
  auto run = [&](const std::filesystem::path& folder, const std::function<void(LineClient&)>& requests) {
    auto srv = start(folder);
    const std::uint16_t port = ListenerPort(*srv);
    EXPECT_NE(port, 0) << srv->Log();
    if (!port) return std::make_pair(-1, std::string());
    LineClient c(port);
    requests(c);
    EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    const int code = srv->WaitExit(20000ms);
    return std::make_pair(code, srv->Log());
  };
  auto ownFiles = [](const std::filesystem::path& folder) {
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(folder))
      if (std::regex_match(e.path().filename().string(), std::regex(R"(oczekujace_QXS_GDI\.[0-9]+\.[0-9]+\.txt)")))
        v.push_back(e.path().string());
    return v;
  };

  // A folder where the file should be: the start says so, in the words it
  // uses for the same trouble later; the label is answered OK and kept in a
  // file of the server's own beside it, which a stop leaves.
  const std::filesystem::path withFolder = dir_ / "z_katalogiem";
  std::filesystem::create_directories(withFolder / "oczekujace_QXS_GDI.txt");
  setenv("QX_PRINT_DIR", (dir_ / "plik" / "wydruki").c_str(), 1);
  std::ofstream(dir_ / "plik") << "x";
  auto [code, log] = run(withFolder, [&](LineClient& c) {
    const std::string atStart = Idle(c)["blad"];
    EXPECT_NE(atStart.find(cannotWrite), std::string::npos) << atStart;
    EXPECT_NE(atStart.find("Ścieżka jest katalogiem"), std::string::npos) << atStart;
    EXPECT_EQ(PrintRequest(c, "Alfa", "PDF"), R"({"status":"OK"})");
    Idle(c);
  });
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(ownFiles(withFolder).size(), 1u);
  // The folder gone, the next start there prints the label, once.
  setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
  std::filesystem::remove(withFolder / "oczekujace_QXS_GDI.txt");
  std::tie(code, log) = run(withFolder, [&](LineClient& c) {
    Idle(c);
    EXPECT_EQ(Order(c, "drukuj"), R"({"status":"OK"})");
    Idle(c);
  });
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(PrintedToPdf({"Alfa"})["Alfa"], 1) << log;
  EXPECT_TRUE(ownFiles(withFolder).empty());
  EXPECT_FALSE(std::filesystem::exists(withFolder / "oczekujace_QXS_GDI.txt"));

  // A folder the server cannot write: said at the start, and a print job
  // is not answered OK, its reason in the error status.
  std::system(("chattr +i '" + locked.string() + "'").c_str());
  std::tie(code, log) = run(locked, [&](LineClient& c) {
    const std::string atStart = Idle(c)["blad"];
    EXPECT_NE(atStart.find(cannotWrite), std::string::npos) << atStart;
    EXPECT_NE(PrintRequest(c, "Omega", "PDF"), R"({"status":"OK"})");
    const std::string blad = c.Ask(R"({"info":""})");
    EXPECT_NE(blad.find("Nie mogę zapisać zlecenia"), std::string::npos) << blad;
  });
  EXPECT_EQ(code, 0) << log;
  std::system(("chattr -i '" + locked.string() + "'").c_str());
  EXPECT_EQ(PrintedToPdf({"Omega"})["Omega"], 0);

  // A file of kept labels in a folder the server cannot change.
  WriteOnePerSheetLabel();
  {
    TKeptByPrinter kept;
    auto values = std::make_shared<TLabelCopy>();
    values->Set(0, "Beta");
    kept["PDF"].push_back({label_.string(), values, 1, false, {}});
    std::ofstream(locked / "oczekujace_QXS_GDI.txt", std::ios::binary) << KeptLabelsText(kept);
  }
  std::system(("chattr +i '" + locked.string() + "'").c_str());
  for (int i = 0; i < 2; ++i) {
    std::tie(code, log) = run(locked, [&](LineClient& c) {
      const std::string blad = Idle(c)["blad"];
      EXPECT_NE(blad.find("Nie mogę zmienić pliku etykiet oczekujących"), std::string::npos) << blad;
    });
    EXPECT_EQ(code, 0) << log;
  }
  EXPECT_EQ(PrintedToPdf({"Beta"})["Beta"], 0);
  // Made changeable while a server runs: it takes the file without being
  // asked, prints its label once, and prints its own labels after it.
  {
    auto srv = start(locked);
    const std::uint16_t port = ListenerPort(*srv);
    ASSERT_NE(port, 0) << srv->Log();
    LineClient c(port);
    Idle(c);
    std::system(("chattr -i '" + locked.string() + "'").c_str());
    for (int i = 0; i < 300 && PrintedToPdf({"Beta"})["Beta"] == 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(PrintRequestWhenFree(c, "Gamma", "PDF"), R"({"status":"OK"})");
    Idle(c);
    EXPECT_EQ(Order(c, "zamknij"), R"({"status":"OK"})");
    EXPECT_EQ(srv->WaitExit(20000ms), 0) << srv->Log();
  }
  std::tie(code, log) = run(locked, [&](LineClient& c) { Idle(c); });
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(PrintedToPdf({"Beta", "Gamma"}), (std::map<std::string, int>{{"Beta", 1}, {"Gamma", 1}})) << log;
  EXPECT_FALSE(std::filesystem::exists(locked / "oczekujace_QXS_GDI.txt"));
}

}  // namespace
