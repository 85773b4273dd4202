// The file printer: one PDF per document in $QX_PRINT_DIR that qpdf
// accepts, names that never replace an earlier document, nothing left
// behind by an aborted or empty document, and the resolution by name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/print/printer.h"
#include "platform/print/tests/cups_daemon.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class FilePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    std::string tmpl = (std::filesystem::temp_directory_path() / "qx-print-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::filesystem::path> Files() {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "wydruki", ec)) v.push_back(e.path());
    return v;
  }
  std::filesystem::path dir_;
};

TEST_F(FilePrinter, ResolutionAndPageByName) {
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {{"PDF", 300, 300}, {"PDF 203", 203, 203}, {"PDF 600x300", 600, 300}};
  for (const auto& c : cases) {
    auto d = Printer()->Open(c.name, TPrinterPaper{50, 100, true});
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->DpiX(), c.x);
    EXPECT_EQ(d->DpiY(), c.y);
    // Landscape: the long side across.
    EXPECT_EQ(d->PageWidth(), static_cast<int>(100 * c.x / 25.4 + 0.5));
    EXPECT_EQ(d->PageHeight(), static_cast<int>(50 * c.y / 25.4 + 0.5));
  }
  EXPECT_EQ(Printer()->Open("Nie ma takiej drukarki", TPrinterPaper{}), nullptr);
  EXPECT_EQ(Printer()->Open("PDFX", TPrinterPaper{}), nullptr);
  EXPECT_TRUE(Printer()->Exists("PDF"));
  EXPECT_EQ(Printer()->Printers().back(), "PDF");
}

TEST_F(FilePrinter, DocumentsNeverOverwriteEachOther) {
  for (int i = 0; i < 3; ++i) {
    auto d = Printer()->Open("PDF", TPrinterPaper{60, 40, false});
    ASSERT_TRUE(d->StartDoc("QXSerwer3 - etykiety"));
    for (int page = 0; page < 2; ++page) {
      HDC dc = d->StartPage();
      ASSERT_NE(dc, nullptr);
      dc->Brush()->SetColor(clBlack);
      dc->FillRect(TRect(100, 100, 200, 150));
      ASSERT_TRUE(d->EndPage());
    }
    ASSERT_TRUE(d->EndDoc());
    EXPECT_FALSE(d->OutputFile().empty());
  }
  auto files = Files();
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) {
    EXPECT_EQ(f.extension(), ".pdf");
    EXPECT_NE(Shell("qpdf --check '" + f.string() + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_EQ(Shell("qpdf --show-npages '" + f.string() + "'"), "2\n");
  }
}

TEST_F(FilePrinter, AbortedAndEmptyDocumentsLeaveNoFile) {
  {
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    ASSERT_NE(d->StartPage(), nullptr);
    d->Abort();
    EXPECT_FALSE(d->DocOpen());
  }
  {
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    EXPECT_FALSE(d->EndDoc());
  }
  {
    // A document still open when its printer goes is dropped.
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    ASSERT_NE(d->StartPage(), nullptr);
  }
  EXPECT_TRUE(Files().empty());
}

// ---- a CUPS scheduler that stops answering

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SchedulerQuestions : public ::testing::Test {
 protected:
  static constexpr int kLimitMs = 700;
  void SetUp() override {
    EnsureGuiApplication();
    setenv(CUPS_TIME_LIMIT_VARIABLE, std::to_string(kLimitMs).c_str(), 1);
    cups_ = std::make_unique<qx::testing::TCupsDaemon>();
    if (!cups_->Ok()) GTEST_SKIP() << cups_->Why();
    for (const char* queue : {"etykiety", "druga"}) ASSERT_TRUE(cups_->AddQueue(queue)) << cups_->ErrorLog();
  }
  void TearDown() override {
    cups_.reset();
    unsetenv("CUPS_SERVER");
    unsetenv(CUPS_TIME_LIMIT_VARIABLE);
  }
  // A one-page document for the queue, ready to be handed over.
  std::unique_ptr<TPrintDocument> Sheet(const AnsiString& title) {
    auto doc = Printer()->Open("etykiety", TPrinterPaper{64, 44, false});
    EXPECT_NE(doc, nullptr);
    if (!doc) return doc;
    EXPECT_TRUE(doc->StartDoc(title));
    HDC dc = doc->StartPage();
    EXPECT_NE(dc, nullptr);
    if (dc) dc->FillRect(TRect(10, 10, 100, 100));
    return doc;
  }
  std::unique_ptr<qx::testing::TCupsDaemon> cups_;
};

// Each question to a frozen scheduler ends within the time limit with the
// answer "not known"; a sheet whose hand-over got no answer, handed over
// again under its title once the scheduler is back, comes out once, also
// when the first hand-over reached the scheduler after all.
TEST_F(SchedulerQuestions, AFrozenSchedulerHoldsNoCallerLongerThanTheLimit) {
  const AnsiString title = UniqueJobTitle("etykieta");
  auto sheet = Sheet(title);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(cups_->Freeze());
  const struct {
    const char* what;
    std::function<bool()> notKnown;
  } calls[] = {
      {"printer state", [] { return Printer()->State("druga") == TPrinterState::NoAnswer; }},
      {"paper list",
       [] {
         TPrinterState why = TPrinterState::Ready;
         return Printer()->Open("druga", TPrinterPaper{64, 44, false}, &why) == nullptr &&
                why == TPrinterState::NoAnswer;
       }},
      {"job hand-over", [&] { return !sheet->EndDoc(); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    const auto t0 = Clock::now();
    EXPECT_TRUE(call.notKnown());
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kLimitMs) + 600ms);
  }
  // The scheduler wakes while the hand-over's request still waits on its
  // connection: it makes the job the caller was told nothing of.
  cups_->Thaw();
  std::this_thread::sleep_for(1500ms);
  auto again = Sheet(title);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->EndDoc());
  ASSERT_TRUE(cups_->WaitForJobs()) << cups_->ErrorLog();
  EXPECT_EQ(cups_->Jobs().size(), 1u) << cups_->ErrorLog();
  // Another sheet goes out as ever.
  auto next = Sheet(UniqueJobTitle("etykieta"));
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->EndDoc());
  EXPECT_TRUE(cups_->WaitForPrintedJobs(2)) << cups_->ErrorLog();
}

// One question serves every caller about the same printer for a moment; a
// change on the scheduler shows after it.
TEST_F(SchedulerQuestions, AnAnswerServesTheSamePrinterForAMoment) {
  const std::uint64_t before = Printer()->StateQuestions();
  const auto first = Clock::now();
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
  EXPECT_EQ(Printer()->State("druga"), TPrinterState::Ready);
  EXPECT_EQ(Printer()->StateQuestions() - before, 2u);
  ASSERT_TRUE(cups_->Accept("etykiety", false));
  while (Clock::now() - first < std::chrono::milliseconds(PRINTER_STATE_REUSE_MS) - 150ms) {
    EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS));
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::NotAccepting);
  EXPECT_EQ(Printer()->State("nie-ma-takiej"), TPrinterState::NotFound);
  EXPECT_EQ(Printer()->StateQuestions() - before, 4u);
}

// A job the scheduler took leaves its answer about the printer in use, so
// the question after a sheet (the next request's) costs the scheduler
// nothing; a job it refused has the printer asked anew.
TEST_F(SchedulerQuestions, AJobTakenKeepsTheAnswerAboutItsPrinter) {
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
  auto refused = Sheet(UniqueJobTitle("etykieta"));
  ASSERT_NE(refused, nullptr);
  std::uint64_t before = Printer()->StateQuestions();
  ASSERT_TRUE(cups_->Accept("etykiety", false));
  EXPECT_FALSE(refused->EndDoc());
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::NotAccepting);
  EXPECT_EQ(Printer()->StateQuestions() - before, 1u);
  ASSERT_TRUE(cups_->Accept("etykiety", true));

  // The sheet and the question after it fall within the moment an answer
  // serves; a machine too loaded for that has the round tried again.
  bool timely = false;
  for (int round = 0; round < 3 && !timely; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS) + 50ms);
    const auto asked = Clock::now();
    EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
    before = Printer()->StateQuestions();
    auto sheet = Sheet(UniqueJobTitle("etykieta"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->EndDoc());
    EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
    const std::uint64_t asks = Printer()->StateQuestions() - before;
    timely = Clock::now() - asked < std::chrono::milliseconds(PRINTER_STATE_REUSE_MS) - 200ms;
    if (timely) {
      EXPECT_EQ(asks, 0u) << "the printer was asked again after a job it took";
    }
  }
  if (!timely) GTEST_SKIP() << "no round fell within " << PRINTER_STATE_REUSE_MS << " ms";
  EXPECT_TRUE(cups_->WaitForPrintedJobs(1)) << cups_->ErrorLog();
}

std::set<long> ThreadsOfProcess() {
  std::set<long> ids;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.insert(std::stol(e.path().filename().string()));
  return ids;
}

std::size_t DescriptorsOfProcess() {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != decltype(it)(); it.increment(ec))
    ++n;
  return n;
}

// A question goes to a thread already running, not to one started for it;
// questions a frozen scheduler leaves unanswered, however many at once,
// each end within the time limit and cost at most SCHEDULER_THREADS
// threads; once the scheduler wakes, questions are answered again, and the
// threads kept hold no descriptor between questions.
TEST_F(SchedulerQuestions, QuestionsGoToThreadsKeptForThem) {
  EXPECT_EQ(Printer()->State("etykiety"), TPrinterState::Ready);
  const std::size_t descriptors = DescriptorsOfProcess();
  ASSERT_TRUE(cups_->Freeze());
  {
    std::atomic<bool> go{false};
    std::thread asker([&] {
      while (!go) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(Printer()->State("druga"), TPrinterState::NoAnswer);
    });
    std::this_thread::sleep_for(50ms);
    const std::set<long> before = ThreadsOfProcess();
    go = true;
    // The question waits for the frozen scheduler meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs / 2));
    for (long id : ThreadsOfProcess()) EXPECT_EQ(before.count(id), 1u) << "thread " << id << " started for a question";
    asker.join();
  }

  const std::set<long> before = ThreadsOfProcess();
  constexpr int kAskers = 3 * SCHEDULER_THREADS;
  std::mutex lock;
  std::set<long> askers;
  std::atomic<int> done{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAskers; ++i)
    threads.emplace_back([&, i] {
      {
        std::lock_guard<std::mutex> g(lock);
        askers.insert(static_cast<long>(::syscall(SYS_gettid)));
      }
      while (!go) std::this_thread::sleep_for(1ms);
      const auto t0 = Clock::now();
      if (i % 2) {
        TPrinterState why = TPrinterState::Ready;
        EXPECT_EQ(Printer()->Open("druga", TPrinterPaper{64, 44, false}, &why), nullptr);
        EXPECT_EQ(why, TPrinterState::NoAnswer);
      } else {
        EXPECT_EQ(Printer()->State("kolejka-" + std::to_string(i)), TPrinterState::NoAnswer);
      }
      EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kLimitMs) + 1000ms);
      ++done;
    });
  for (const auto until = Clock::now() + 20s; Clock::now() < until;) {
    std::lock_guard<std::mutex> g(lock);
    if (askers.size() == static_cast<std::size_t>(kAskers)) break;
  }
  go = true;
  std::size_t most = 0;
  for (const auto until = Clock::now() + 20s; done < kAskers && Clock::now() < until;) {
    std::size_t added = 0;
    for (long id : ThreadsOfProcess()) added += !before.count(id) && !askers.count(id);
    most = std::max(most, added);
    std::this_thread::sleep_for(10ms);
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most, static_cast<std::size_t>(SCHEDULER_THREADS));

  cups_->Thaw();
  std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS));
  EXPECT_EQ(Printer()->State("druga"), TPrinterState::Ready);
  EXPECT_NE(Printer()->Open("druga", TPrinterPaper{64, 44, false}), nullptr);
  // A queue looked up by name that is not there has libcups connect on its own.
  EXPECT_EQ(Printer()->Open("nie-ma-takiej", TPrinterPaper{64, 44, false}), nullptr);
  std::size_t left = DescriptorsOfProcess();
  for (const auto until = Clock::now() + 10s; left > descriptors && Clock::now() < until; left = DescriptorsOfProcess())
    std::this_thread::sleep_for(50ms);
  EXPECT_LE(left, descriptors);
}

}  // namespace

namespace {

TEST(PrinterChoice, CurrentPrinterOfTheProcess) {
  TPrinter* p = Printer();
  const std::vector<AnsiString> real = p->Printers();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), "PDF");
  EXPECT_GE(p->PrinterIndex(), 0);
  EXPECT_LT(p->PrinterIndex(), static_cast<int>(real.size()));

  p->SetPrintersForTest(std::vector<AnsiString>{"Laser", "PDF 600"});
  EXPECT_EQ(p->Printers().size(), 2u);
  EXPECT_EQ(p->PrinterIndex(), 0);
  EXPECT_TRUE(p->SetPrinterIndex(1));
  EXPECT_EQ(p->PrinterIndex(), 1);
  EXPECT_FALSE(p->SetPrinterIndex(2));
  EXPECT_FALSE(p->SetPrinterIndex(-1));
  EXPECT_EQ(p->PrinterIndex(), 1);
  auto doc = p->Open(p->Printers()[1], TPrinterPaper());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->DpiX(), 600);

  p->SetPrintersForTest(std::vector<AnsiString>{});
  EXPECT_TRUE(p->Printers().empty());
  EXPECT_EQ(p->PrinterIndex(), -1);
  EXPECT_FALSE(p->SetPrinterIndex(0));

  p->SetPrintersForTest(std::nullopt);
  EXPECT_EQ(p->Printers(), real);
  EXPECT_GE(p->PrinterIndex(), 0);
}

}  // namespace
