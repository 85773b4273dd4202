// The request fronts in one process: the TCP front on a real loopback
// socket and the DDE front's handlers, on the shared job state, with a
// recording worker in place of the print worker.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/test_support.h"
#include "server/core/dde_front.h"
#include "server/core/request_text.h"
#include "server/core/start_param.h"
#include "server/core/tcp_front.h"
#include "server_test_support.h"

namespace {

using namespace std::chrono_literals;

void ResetJobState() {
  TJobState& s = JobState();
  while (s.WaitForJob(0)) {
  }
  s.EndJob();
  auto l = s.Lock();
  *l = TJobValues{};
}

class Fronts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetJobState();
    dde = std::make_unique<TDDEFront>(policy, [this] { ++closes; });
    tcp = std::make_unique<TTCPFront>(policy, *dde, [this] { ++closes; });
    tcp->OrderWaitMs = 20;
    tcp->Open(0);
    port = tcp->QXSerwerTCP().BoundPorts().at(0);
  }
  void TearDown() override {
    StopWorker();
    tcp.reset();
    dde.reset();
    ResetJobState();
  }
  // A worker that keeps a copy of every job it takes, sets its busy text
  // for jobMs and ends the job.
  void StartWorker(int jobMs = 0) {
    stop = false;
    worker = std::thread([this, jobMs] {
      JobState().ServeJobs([this] { return stop.load(); },
                           [this, jobMs](const TJob& job) {
                             if (jobMs) {
                               JobState().Set(&TJobValues::zajety, AnsiString("Drukuję."));
                               std::this_thread::sleep_for(std::chrono::milliseconds(jobMs));
                             }
                             std::lock_guard<std::mutex> g(jobsMutex);
                             jobs.push_back(job);
                           },
                           20);
    });
  }
  void StopWorker() {
    stop = true;
    if (worker.joinable()) worker.join();
  }
  bool WaitIdle(std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (!JobState().IsBusy() && JobState().PendingJobs() == 0) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Waits until the worker has recorded `n` jobs. A print request hands its
  // job over without the busy text, so an idle server may not have
  // recorded the last one yet.
  bool WaitJobs(std::size_t n, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> g(jobsMutex);
        if (jobs.size() >= n) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  static nlohmann::json Info(const std::string& reply) {
    auto j = nlohmann::json::parse(reply, nullptr, false);
    if (j.is_discarded() || !j.contains("info")) return nlohmann::json();
    return j["info"][0];
  }

  TFrontsPolicy policy = TFrontsPolicy::Driver();
  std::atomic<int> closes{0};
  std::unique_ptr<TDDEFront> dde;
  std::unique_ptr<TTCPFront> tcp;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread worker;
  std::mutex jobsMutex;
  std::vector<TJob> jobs;
};

const char* const OK = R"({"status":"OK"})";

TEST_F(Fronts, EveryKindOfLineGetsItsAnswer) {
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  // No answer at all for an empty line or a lone CR; the next line is served.
  ASSERT_TRUE(c.Send("\n\r\n"));
  EXPECT_TRUE(c.Silent(150));
  const struct {
    const char* line;
    const char* reply;  // a prefix of the reply
  } cases[] = {
      {"   ", R"({"status":"ERR#01"})"},
      {"nie json", R"({"status":"ERR#01"})"},
      {"12", R"({"status":"ERR#01"})"},
      {R"({"a":1}{"b":2})", R"({"status":"ERR#01"})"},
      {R"({"x":1})", R"({"status":"ERR#02"})"},
      {"[1,2]", R"({"status":"ERR#02"})"},
      {R"({"INFO":1})", R"({"info":[{"blad":"")"},
      {R"({"a":{"b":[{"iNfO":null}]}})", R"({"info":[{"blad":"")"},
      {R"({"params":{},"fields":[{"nazwa":"x"}],"info":0})", R"({"info":[{)"},
      {R"({"order":"MALUJ"})", R"({"status":"ERR#03"})"},
      {R"({"ORDER":"maluj"})", R"({"status":"ERR#03"})"},
      {R"({"order":"[maluj]"})", R"({"status":"ERR#03"})"},
      {R"({"order":"info"})", R"({"status":"OK","app":"MOK","baza":""})"},
      {R"({"params":{"ilosc":2},"fields":[{"nazwa":"Ser"}]})", R"({"status":"ERR#05"})"},
      {"\xff\xfe{\"info\":1}", R"({"status":"ERR#01"})"},
      {"{\"info\":\"\xc5\x82\xff\"}", R"({"info":[{)"},  // invalid UTF-8 inside
  };
  for (const auto& k : cases) {
    std::string reply = c.Ask(k.line);
    EXPECT_EQ(reply.rfind(k.reply, 0), 0u) << k.line << " -> " << reply;
  }
  // The info request's members, in their order, without blanks.
  std::string info = c.Ask(R"({"info":1})");
  EXPECT_EQ(info.find(' '), std::string::npos);
  std::vector<std::string> names;
  const auto object = nlohmann::ordered_json::parse(info)["info"][0];
  for (auto& [k, v] : object.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"blad", "ostrzezenie", "zajety", "wersja", "drukarka", "etykieta",
                                             "iloscWBuforze", "nieobslugiwaneZmienne"}));
  EXPECT_EQ(Info(info)["wersja"], GetVersion());
  EXPECT_EQ(Info(info)["drukarka"], "");  // ERR#05 wrote the empty printer
  EXPECT_EQ(closes, 0);
}

TEST_F(Fronts, DeepNestingAndManyValuesAreRefusedCheaply) {
  LineClient c(port);
  const auto start = std::chrono::steady_clock::now();
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(c.Ask(deep), R"({"status":"ERR#01"})");
  std::string many = "[" ;
  for (int i = 0; i < 200000; ++i) many += "0,";
  many += "0]";
  EXPECT_EQ(c.Ask(many), R"({"status":"ERR#01"})");
  // Within the bounds the same shapes are fine.
  EXPECT_EQ(c.Ask(std::string(200, '[') + "{\"info\":1}" + std::string(200, ']')).rfind(R"({"info")", 0), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(Fronts, PrintRequestsStoreEveryVariableAndHandTheJobOver) {
  StartWorker();
  JobState().SetSlotDefaults("PDF", "/etykiety/cena.qxs");
  JobState().SetVariable(MokvaneIndex("opis_1"), "stare");
  LineClient c(port);
  EXPECT_EQ(c.Ask(R"({"params":{"ilosc":2},"fields":[{"nazwa":"Ser","notatki":"Ma\\lgorzata%5Cn"}]})"), OK);
  ASSERT_TRUE(WaitJobs(1));
  {
    std::lock_guard<std::mutex> g(jobsMutex);
    ASSERT_EQ(jobs.size(), 1u);
    const TJob& j = jobs[0];
    EXPECT_EQ(j.code, JOB_MALUJ);
    EXPECT_EQ(j.drukarka, "PDF");
    EXPECT_EQ(j.format, "/etykiety/cena.qxs");
    EXPECT_EQ(j.ilosc, 2);
    EXPECT_EQ(j.Mokvane[0], "Ser");
    EXPECT_EQ(j.Mokvane[23], A("Małgorzata\r\n"));
    EXPECT_EQ(j.Mokvane_Notatki, A("Małgorzata\r\n"));
    EXPECT_EQ(j.Mokvane[MokvaneIndex("opis_1")], "");  // not named: emptied
  }
  // The quantity.
  const struct {
    const char* request;
    std::uint16_t ilosc;
  } quantities[] = {
      {R"({"params":{"ilosc":3},"fields":[{}]})", 3},
      {R"({"params":{"ilosc":"3"},"fields":[{}]})", 3},
      {R"({"params":{"ilosc":2.5},"fields":[{}]})", 0},
      {R"({"params":{"ilosc":65537},"fields":[{}]})", 1},
      {R"({"params":{},"fields":[{"ilosc":"7"}]})", 7},
      {R"({"params":{"ilosc":"abc"},"fields":[{}]})", 0},
      {R"({"params":{"ilosc":-1},"fields":[{}]})", 65535},
  };
  std::size_t recorded = 1;
  for (const auto& q : quantities) {
    EXPECT_EQ(c.Ask(q.request), OK) << q.request;
    ASSERT_TRUE(WaitJobs(++recorded)) << q.request;
    std::lock_guard<std::mutex> g(jobsMutex);
    ASSERT_EQ(jobs.size(), recorded);
    EXPECT_EQ(jobs.back().ilosc, q.ilosc) << q.request;
  }
  // The letter codes are for the variables only; "format" is taken as sent
  // and comes back escaped.
  EXPECT_EQ(c.Ask(R"({"params":{"format":"C:\\Etykiety\\l.qxs"},"fields":[{"nazwa":"C:\\Etykiety\\l.qxs"}]})"), OK);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(JobState().GetVariable(0), A("C:Ętykietył.qxs"));
  std::string info = c.Ask(R"({"info":1})");
  EXPECT_NE(info.find(R"("etykieta":"C:\\Etykiety\\l.qxs")"), std::string::npos) << info;
}

TEST_F(Fronts, UnhandledNamesOfTheLastPrintShapedLine) {
  JobState().SetSlotDefaults("PDF", "/l.qxs");
  StartWorker();
  LineClient c(port);
  auto list = [&] { return Info(c.Ask(R"({"info":1})"))["nieobslugiwaneZmienne"].get<std::string>(); };
  const struct {
    const char* line;
    const char* list;
  } cases[] = {
      {R"({"params":{},"fields":[{"x":1},{"x":2,"nazwa":"a","Nazwa":"b","zajety":"","wersja":"","ilosc":1}]})",
       "x;x;Nazwa"},
      {R"({"params":{},"fields":{"y":1}})", ""},                       // no array
      {R"({"params":{},"fields":[{"a":1},5,{"b":1}]})", "a"},          // stops at a non-object
      {R"({"fields":[{"q":1}],"params":null})", "q"},                  // params of any value
      {R"({"params":{},"fields":[{" nazwa":1,"\u017c":2}]})", " nazwa;\xc5\xbc"},  // names as sent
      {R"( params fields)", ""},  // no JSON: emptied
  };
  for (const auto& k : cases) {
    c.Ask(k.line);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(list(), k.list) << k.line;
  }
  // In this build a line that begins with one of the two words does not
  // count as print-shaped, so the list stays.
  c.Ask(R"({"params":{},"fields":[{"z":1}]})");
  EXPECT_EQ(c.Ask(R"(params, fields)"), R"({"status":"ERR#01"})");
  EXPECT_EQ(list(), "z");
}

TEST_F(Fronts, LinesAsTheyCameAnswerAsTheir8BitText) {
  // A line read without converting it to 8-bit text first gives the reply,
  // the variables and the unhandled-name list of its 8-bit text.
  JobState().SetSlotDefaults("PDF", "/l.qxs");
  StartWorker();
  const std::string print = R"({"params":{},"fields":[{"nazwa":")";
  const std::string end = R"("}]})";
  const std::string lines[] = {
      print + R"(Zażółć \\l\\\\x\u0105\u20ac\u4e2d\ud83d\ude00)" + end,
      print + "\xe4\xb8\xad \xf0\x9f\x98\x80 \xc2\x81 \xe2\x82\xac" + end,  // not in the code page, C1, euro
      R"({"params":{},"fields":[{"nazwa":"a",")" "\xc5\xbc\xc3\xb3\xc5\x82w" R"(":1,")" "\xe4\xb8\xad" R"(":2}]})",
      print + "\xc5\x82\xff" + end,               // a malformed byte in a string
      print + "\xc0\xaf\xed\xa0\x80" + end,       // overlong and surrogate sequences
      print + "x" + end + "\xe4\xb8\xad",         // a character after the document
      "\xef\xbb\xbf" + print + "b" + end,         // byte order mark
      R"({"info":1,"a":)" "\xe4\xb8\xad" "}",     // a character where a value belongs
      R"({"order":"info"})",
      "",
  };
  auto state = [] {
    auto l = JobState().Lock();
    return l->Mokvane[0] + "|" + l->nieobslugiwaneZmienne;
  };
  for (const std::string& line : lines) {
    ASSERT_TRUE(WaitIdle());
    JobState().SetVariable(0, "-");
    const TTCPFront::TReply as8Bit = tcp->HandleLine(Utf8ToAnsi(line));
    ASSERT_TRUE(WaitIdle());
    const AnsiString after8Bit = state();
    JobState().SetVariable(0, "-");
    const TTCPFront::TReply asSent = tcp->HandleUtf8Line(line);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(asSent.text, as8Bit.text) << line;
    EXPECT_EQ(state(), after8Bit) << line;
  }
}

TEST_F(Fronts, BusyRefusesAllButInfoAndTheCheckAndHandOverAreOneStep) {
  JobState().SetSlotDefaults("PDF", "/l.qxs");
  StartWorker(1500);
  LineClient c(port);
  const auto t0 = std::chrono::steady_clock::now();
  tcp->OrderWaitMs = 500;
  EXPECT_EQ(c.Ask(R"({"order":"maluj"})"), OK);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 500ms);
  tcp->OrderWaitMs = 20;
  for (const char* line : {R"({"order":"info"})", R"({"order":"zamknij"})", R"({"order":"drukuj"})",
                           R"({"params":{},"fields":[{}]})", R"({"x":1})"})
    EXPECT_EQ(c.Ask(line), R"({"status":"ERR#00"})") << line;
  EXPECT_NE(Info(c.Ask(R"({"info":1})"))["zajety"], "");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(closes, 0);

  // Many clients order at once: exactly one is accepted for the turn.
  std::atomic<int> accepted{0}, busy{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&] {
      LineClient k(port);
      std::string r = k.Ask(R"({"order":"zeruj"})");
      if (r == OK) ++accepted;
      else if (r == R"({"status":"ERR#00"})") ++busy;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(busy, 15);
}

TEST_F(Fronts, NoAcceptedPrintRequestIsLost) {
  JobState().SetSlotDefaults("PDF", "/l.qxs");
  StartWorker();
  std::mutex m;
  std::multiset<std::string> accepted;
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 12; ++i)
    clients.emplace_back([&, i] {
      LineClient k(port);
      for (int n = 0; n < 25; ++n) {
        std::string name = std::to_string(i) + "-" + std::to_string(n);
        std::string r = k.Ask(R"({"params":{"ilosc":)" + std::to_string(n + 1) +
                              R"(},"fields":[{"nazwa":")" + name + R"(","opis_1":")" + name + R"("}]})");
        if (r == OK) {
          std::lock_guard<std::mutex> g(m);
          accepted.insert(name + "/" + std::to_string(n + 1));
        } else {
          EXPECT_EQ(r, R"({"status":"ERR#00"})");
          ++refused;
        }
      }
    });
  for (auto& t : clients) t.join();
  ASSERT_TRUE(WaitJobs(accepted.size()));
  ASSERT_TRUE(WaitIdle());
  std::multiset<std::string> received;
  {
    std::lock_guard<std::mutex> g(jobsMutex);
    for (const TJob& j : jobs) {
      EXPECT_EQ(j.Mokvane[0], j.Mokvane[MokvaneIndex("opis_1")]);
      received.insert(j.Mokvane[0] + "/" + std::to_string(j.ilosc));
    }
  }
  EXPECT_EQ(received, accepted);
  EXPECT_GT(accepted.size(), 0u);
}

TEST_F(Fronts, ReplyValuesAreValidJsonWithPolishLettersInUtf8) {
  {
    auto l = JobState().Lock();
    l->blad = A("Błąd: \"C:\\Etykiety\\cena.qxs\"\r\n\t\x01 żółć");
    l->ostrzezenie = std::string("\x1f\x7f", 2);
    l->drukarka = "\\\\serwer\\drukarka";
  }
  LineClient c(port);
  auto info = Info(c.Ask(R"({"info":1})"));
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info["blad"], "Błąd: \"C:\\Etykiety\\cena.qxs\"\r\n\t\x01 żółć");
  EXPECT_EQ(info["ostrzezenie"], std::string("\x1f\x7f", 2));
  EXPECT_EQ(info["drukarka"], "\\\\serwer\\drukarka");
  EXPECT_EQ(JsonEscape("a\\b\"c\x01\n"), "a\\\\b\\\"c\\u0001\\n");
  TStartParam::KodAplikacji = "KA\"SA";
  TStartParam::NazwaPolaczenia = A("Śklep\\1");
  auto app = nlohmann::json::parse(c.Ask(R"({"order":"info"})"));
  EXPECT_EQ(app["app"], "KA\"SA");
  EXPECT_EQ(app["baza"], "Śklep\\1");
  TStartParam::KodAplikacji = " \t";
  EXPECT_EQ(nlohmann::json::parse(c.Ask(R"({"order":"info"})"))["app"], "MOK");
  TStartParam::KodAplikacji.clear();
  TStartParam::NazwaPolaczenia.clear();
}

TEST_F(Fronts, LinesUpToTheLimitAreServedAndLongerOnesRefused) {
  LineClient c(port);
  // {"info":"xxx..."} of exactly the limit before the line feed.
  std::string exact = R"({"info":")" + std::string(TCP_MAX_LINE_LENGTH - 11, 'x') + R"("})";
  ASSERT_EQ(exact.size(), TCP_MAX_LINE_LENGTH);
  EXPECT_EQ(c.Ask(exact, 60000).rfind(R"({"info")", 0), 0u);
  std::string over = exact;
  over.insert(9, "y");
  EXPECT_EQ(c.Ask(over, 60000), R"({"status":"ERR#06"})");
  EXPECT_EQ(c.Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  // A CR before the line feed counts towards the limit.
  EXPECT_EQ(c.Ask(exact + "\r", 60000), R"({"status":"ERR#06"})");
  EXPECT_EQ(c.Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
}

TEST_F(Fronts, ZamknijAnswersFirstAndThenAsksForTheClose) {
  LineClient c(port);
  EXPECT_EQ(c.Ask(R"({"order":"zamknij"})"), OK);
  for (int i = 0; i < 100 && closes == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(tcp->QXSerwerTCPExecute("zamknij"));
  EXPECT_FALSE(tcp->QXSerwerTCPExecute("Maluj"));
  EXPECT_EQ(JobState().Get(&TJobValues::zajety), "");
}

TEST_F(Fronts, PortAssignmentOfTcpOnlyMode) {
  tcp->Close();
  // A port in use: refused with the port's message; the statics stay.
  TIdTCPServer other;
  other.SetActive(true);
  const std::uint16_t taken = other.BoundPorts().at(0);
  TStartParam::portTCP = 0;
  TStartParam::SetParams({u"-tcp", u"-port", Utf8ToWide(std::to_string(taken)), u"-app", u"KASA1", u"-db=Sklep"});
  EnsureGuiApplication();
  using namespace qx::gui::testing;
  ClearMessageBoxLog();
  AnswerNextMessageBox(IDOK);
  EXPECT_FALSE(tcp->PrzydzielPortTCP());
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].Request.Text, Utf8ToWide("Nie udało się otworzyć portu TCP! Port " + std::to_string(taken) +
                                                        " jest zajęty.\r\nSerwer zostanie zamknięty."));
  EXPECT_EQ(MessageBoxLog()[0].Request.Caption, u"UWAGA!");
  EXPECT_EQ(TStartParam::portTCP, 0);
  EXPECT_EQ(TStartParam::KodAplikacji, "");
  other.SetActive(false);
  // Free now: taken, and the values settled.
  EXPECT_TRUE(tcp->PrzydzielPortTCP());
  EXPECT_EQ(TStartParam::portTCP, taken);
  EXPECT_EQ(TStartParam::KodAplikacji, "KASA1");
  EXPECT_EQ(TStartParam::NazwaPolaczenia, "Sklep");
  LineClient c(taken);
  EXPECT_EQ(c.Ask(R"({"order":"info"})"), R"({"status":"OK","app":"KASA1","baza":"Sklep"})");
  TStartParam::UseProcessCommandLine();
  TStartParam::portTCP = 0;
  TStartParam::KodAplikacji.clear();
  TStartParam::NazwaPolaczenia.clear();
}

// A "port" value that is no number, or none, is as no switch: the first
// free port from 55000, without a word. A number that is no port from 1 to
// 65535 is read as the settings' port word is: reported, and 9999
// (Shell.BadSettingsPortGives9999AndAWarning), never cut to 16 bits.
TEST_F(Fronts, PortOptionProbesWithoutANumberAndGives9999ForABadOne) {
  tcp->Close();
  EnsureGuiApplication();
  using namespace qx::gui::testing;
  // 9999 held here, or by another program: either way the port tried shows
  // in the refusal's text, whatever else runs on this machine.
  TIdTCPServer holder;
  holder.DefaultPort = 9999;
  try {
    holder.SetActive(true);
  } catch (const std::exception&) {
  }
  struct Case {
    std::vector<UnicodeString> params;
    bool probes;  // else 9999 and a warning
  } cases[] = {
      {{u"-tcp", u"-port", u"abc"}, true},   {{u"-tcp", u"-port", u"123abc"}, true},
      {{u"-tcp", u"-port", u"+80"}, true},   {{u"-tcp", u"-port", u"0x50"}, true},
      {{u"-tcp", u"-port", u"7000 7"}, true}, {{u"-tcp", u"-port", u" "}, true},
      {{u"-tcp", u"-port"}, true},           {{u"-tcp", u"-port", u"-1"}, true},
      {{u"-tcp", u"-port", u"70000"}, false}, {{u"-tcp", u"-port", u"65536"}, false},
      {{u"-tcp", u"-port", u"0"}, false},    {{u"-tcp", u"-port", u"99999999999"}, false},
  };
  for (const Case& c : cases) {
    const std::string text = c.params.size() > 2 ? WideToUtf8(c.params[2]) : "";
    TStartParam::SetParams(c.params);
    ClearMessageBoxLog();
    AnswerNextMessageBox(IDOK);
    ::testing::internal::CaptureStderr();
    const bool opened = tcp->PrzydzielPortTCP();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.probes) {
      EXPECT_TRUE(opened) << text;
      EXPECT_EQ(err.find("is not a port"), std::string::npos) << text << ": " << err;
      EXPECT_GE(TStartParam::portTCP, 55000) << text;
      EXPECT_LE(TStartParam::portTCP, 55998) << text;
      tcp->Close();
      continue;
    }
    EXPECT_NE(err.find("the TCP port \"" + text +
                       "\" of the start option \"port\" is not a port from 1 to 65535; port 9999 is used\n"),
              std::string::npos)
        << err;
    if (opened) {  // 9999 was free for a moment
      EXPECT_EQ(TStartParam::portTCP, 9999) << text;
      tcp->Close();
    } else {
      ASSERT_EQ(MessageBoxLog().size(), 1u) << text;
      EXPECT_EQ(MessageBoxLog()[0].Request.Text,
                Utf8ToWide("Nie udało się otworzyć portu TCP! Port 9999 jest zajęty.\r\nSerwer zostanie zamknięty."))
          << text;
    }
  }
  holder.SetActive(false);
  TStartParam::UseProcessCommandLine();
  TStartParam::portTCP = 0;
  TStartParam::KodAplikacji.clear();
  TStartParam::NazwaPolaczenia.clear();
}

// ---------------------------------------------------------------------------
// The DDE handlers, called as the component calls them.

class DdeHandlers : public Fronts {
 protected:
  EMDDEResult Poke(const char* item, const AnsiString& value, const char* topic = "ETYKIETY") {
    EMDDEResult r = mddeBusy;
    dde->QXSerwerDDEPoke(nullptr, r, topic, item, value);
    return r;
  }
  std::optional<AnsiString> Request(const char* item, const char* topic = "ETYKIETY") {
    bool handled = false;
    AnsiString reply;
    dde->QXSerwerDDERequest(nullptr, handled, reply, topic, item);
    if (!handled) return std::nullopt;
    return reply;
  }
  EMDDEResult Execute(const char* command, const char* topic = "ETYKIETY") {
    EMDDEResult r = mddeBusy;
    dde->QXSerwerDDEExecute(nullptr, r, topic, command);
    return r;
  }
};

TEST_F(DdeHandlers, ItemsAndCommands) {
  bool accept = false;
  dde->QXSerwerDDEConnect(nullptr, accept, "ETYKIETY");
  EXPECT_TRUE(accept);
  dde->QXSerwerDDEConnect(nullptr, accept, "etykiety");
  EXPECT_FALSE(accept);

  const AnsiString polish = A("  Żółw \\ł\\ ");
  EXPECT_EQ(Poke("nazwa", polish), mddeAck);
  EXPECT_EQ(Request("nazwa"), polish);
  EXPECT_EQ(Poke("Nazwa", "x"), mddeNotProcessed);
  EXPECT_EQ(Request("Nazwa"), std::nullopt);
  EXPECT_EQ(Poke("nazwa", "x", "INNY"), mddeNotProcessed);
  EXPECT_EQ(Request("nazwa", "INNY"), std::nullopt);
  EXPECT_EQ(Request("nazwa"), polish);
  const struct {
    const char* value;
    const char* stored;
  } quantities[] = {{"12", "12"}, {"abc", "0"}, {"70000", "4464"}, {"-1", "65535"}, {"", "0"}};
  for (const auto& q : quantities) {
    EXPECT_EQ(Poke("ilosc", q.value), mddeAck);
    EXPECT_EQ(Request("ilosc"), AnsiString(q.stored)) << q.value;
  }
  for (const char* item : {"drukarka", "format", "blad", "ostrzezenie"}) EXPECT_EQ(Poke(item, "v"), mddeAck) << item;
  EXPECT_EQ(Request("drukarka"), std::nullopt);
  EXPECT_EQ(Request("format"), std::nullopt);
  EXPECT_EQ(JobState().Get(&TJobValues::drukarka), "v");
  EXPECT_EQ(Request("blad"), AnsiString("v"));
  for (const char* item : {"zajety", "wersja", "ile_w_buf", "inny"}) EXPECT_EQ(Poke(item, "1"), mddeNotProcessed) << item;
  EXPECT_EQ(Request("wersja"), AnsiString("6.1"));
  EXPECT_EQ(Request("ile_w_buf"), AnsiString("0"));
  EXPECT_EQ(Request("zajety"), AnsiString(""));

  // The notes copy in this build.
  EXPECT_EQ(Poke("notatki", "długie"), mddeAck);
  EXPECT_EQ(JobState().Get(&TJobValues::Mokvane_Notatki), "długie");

  // Commands: unknown ones change nothing; a job word while busy is refused
  // as busy and leaves the job waiting alone.
  EXPECT_EQ(Execute("MALUJ"), mddeNotProcessed);
  EXPECT_EQ(Execute("[maluj]"), mddeNotProcessed);
  EXPECT_EQ(Execute("maluj", "INNY"), mddeNotProcessed);
  EXPECT_EQ(Request("zajety"), AnsiString(""));
  EXPECT_EQ(Execute("maluj"), mddeAck);
  EXPECT_EQ(Request("zajety"), AnsiString("..."));
  EXPECT_EQ(Execute("zeruj"), mddeBusy);
  EXPECT_EQ(Execute("drukuj"), mddeBusy);
  EXPECT_EQ(JobState().PendingJobs(), 1u);
  EXPECT_EQ(JobState().Get(&TJobValues::order), JOB_MALUJ);
  StartWorker();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Execute("zeruj"), mddeAck);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(Execute("zamknij"), mddeAck);
  EXPECT_EQ(closes, 1);
}

// The thermal builds: no notes copy, and a line is print-shaped wherever the
// two words stand.
class ThermalFronts : public DdeHandlers {
 protected:
  void SetUp() override {
    policy = TFrontsPolicy::Thermal();
    DdeHandlers::SetUp();
  }
};

TEST_F(ThermalFronts, DifferencesOfTheThermalBuilds) {
  EXPECT_EQ(Poke("notatki", "n"), mddeAck);
  EXPECT_EQ(Request("notatki"), AnsiString("n"));
  EXPECT_EQ(JobState().Get(&TJobValues::Mokvane_Notatki), "");
  LineClient c(port);
  c.Ask(R"({"params":{},"fields":[{"z":1}]})");
  EXPECT_EQ(Info(c.Ask(R"({"info":1})"))["nieobslugiwaneZmienne"], "z");
  EXPECT_EQ(c.Ask(R"(params, fields)"), R"({"status":"ERR#01"})");
  EXPECT_EQ(Info(c.Ask(R"({"info":1})"))["nieobslugiwaneZmienne"], "");
}

// The driver build asks, before it answers, whether a print job can be kept:
// refused jobs are not handed over and `blad` says why.
class RefusingFronts : public DdeHandlers {
 protected:
  void SetUp() override {
    policy.printRefusal = [](const AnsiString& printer, std::uint16_t held) {
      TPrintRefusal r;
      if (printer == "brak") r = {TPrintRefusal::NoPrinter, "nie ma: " + printer};
      else if (held >= 2) r = {TPrintRefusal::Busy, "pelno"};
      return r;
    };
    DdeHandlers::SetUp();
  }
};

TEST_F(RefusingFronts, RefusedPrintJobsAreNotHandedOver) {
  LineClient c(port);
  const struct {
    const char* printer;
    std::uint16_t held;
    const char* tcp;
    EMDDEResult dde;
    const char* blad;
  } cases[] = {
      {"brak", 0, R"({"status":"ERR#05"})", mddeNotProcessed, "nie ma: brak"},
      {"PDF", 2, R"({"status":"ERR#00"})", mddeBusy, "pelno"},
      {"PDF", 1, OK, mddeAck, ""},
  };
  for (const auto& k : cases) {
    JobState().Set(&TJobValues::held_jobs, k.held);
    JobState().Set(&TJobValues::blad, AnsiString("stary"));
    EXPECT_EQ(c.Ask(R"({"params":{"drukarka":")" + std::string(k.printer) +
                    R"(","format":"a.qxs"},"fields":[{"nazwa":"x"}]})"),
              k.tcp)
        << k.printer;
    EXPECT_EQ(JobState().Get(&TJobValues::blad), A(k.blad)) << k.printer;
    EXPECT_EQ(JobState().PendingJobs(), std::string(k.tcp) == OK ? 1u : 0u) << k.printer;
    ResetJobState();
    JobState().Set(&TJobValues::held_jobs, k.held);
    EXPECT_EQ(Poke("drukarka", k.printer), mddeAck);
    EXPECT_EQ(Execute("maluj"), k.dde) << k.printer;
    if (k.dde != mddeAck) {
      EXPECT_EQ(JobState().Get(&TJobValues::blad), A(k.blad)) << k.printer;
    }
    EXPECT_EQ(JobState().PendingJobs(), k.dde == mddeAck ? 1u : 0u) << k.printer;
    ResetJobState();
  }
  // Orders are not print jobs: taken whatever the worker holds back.
  JobState().Set(&TJobValues::held_jobs, std::uint16_t{5});
  EXPECT_EQ(Execute("drukuj"), mddeAck);
}

}  // namespace

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "server/core/label_path.h"

TEST(LabelPath, OnlyRegularFilesWithTheLabelExtension) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qxs-label-path-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.qxs");
  std::ofstream(dir / "cena.QXS") << "x";
  std::ofstream(dir / "cena.txt") << "x";
  std::filesystem::create_symlink(dir / "cena.QXS", dir / "link.qxs");
  ::mkfifo((dir / "pipe.qxs").c_str(), 0600);
  const struct {
    std::filesystem::path path;
    bool allowed;
  } cases[] = {
      {dir / "cena.QXS", true},        {dir / "link.qxs", true},  // a link to a label file
      {dir / "cena.txt", false},       {dir / "folder.qxs", false}, {dir / "pipe.qxs", false},
      {dir / "brak.qxs", false},       {"/dev/null", false},        {".qxs", false},
  };
  for (const auto& k : cases) EXPECT_EQ(IsReadableLabelFile(k.path.string()), k.allowed) << k.path;
  std::filesystem::remove_all(dir);
}

namespace {

// The busy test comes before the question whether the printer can take the
// labels: a client retrying while the server is busy, over TCP or DDE,
// costs the print service nothing; the request that gets in asks once.
TEST_F(DdeHandlers, ABusyServerAsksNothingAboutThePrinter) {
  std::atomic<int> asked{0};
  policy.printRefusal = [&asked](const AnsiString&, std::uint16_t) {
    ++asked;
    return TPrintRefusal{};
  };
  tcp.reset();
  dde = std::make_unique<TDDEFront>(policy, nullptr);
  tcp = std::make_unique<TTCPFront>(policy, *dde, nullptr);
  tcp->Open(0);
  LineClient c(tcp->QXSerwerTCP().BoundPorts().at(0));
  JobState().SetSlotDefaults("etykiety", "/l.qxs");
  const std::string print = R"({"params":{"ilosc":1},"fields":[{"nazwa":"Ser"}]})";
  JobState().Set(&TJobValues::zajety, AnsiString("Drukuję."));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.Ask(print), R"({"status":"ERR#00"})");
    EXPECT_EQ(Execute("maluj"), mddeBusy);
  }
  EXPECT_EQ(asked, 0);
  JobState().Set(&TJobValues::zajety, AnsiString());
  EXPECT_EQ(c.Ask(print), OK);
  EXPECT_EQ(asked, 1);
}

}  // namespace
