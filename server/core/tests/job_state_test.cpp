// The job state and the hand-over of jobs to the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "server/core/job_state.h"

namespace {

using namespace std::chrono_literals;

// A new state reads as idle, with no order, zero counts and every variable empty. SetSlotDefaults
// then fills four members from two arguments: drukarka and printer both take the first, format and
// label both take the second.
TEST(JobState, StartsEmptyAndTakesSlotDefaults) {
  TJobState s;
  {
    auto l = s.Lock();
    EXPECT_EQ(l->order, JOB_NONE);
    EXPECT_EQ(l->ilosc, 0);
    EXPECT_EQ(l->labels_cnt, 0);
    for (const auto& v : l->Mokvane) EXPECT_TRUE(v.empty());
    EXPECT_TRUE(l->drukarka.empty());
    EXPECT_TRUE(l->zajety.empty());
  }
  s.SetSlotDefaults("PDF", "C:\\Etykiety\\cena.qxs");
  EXPECT_EQ(s.Get(&TJobValues::drukarka), "PDF");
  EXPECT_EQ(s.Get(&TJobValues::format), "C:\\Etykiety\\cena.qxs");
  EXPECT_EQ(s.Get(&TJobValues::printer), "PDF");
  EXPECT_EQ(s.Get(&TJobValues::label), "C:\\Etykiety\\cena.qxs");
}

// Valid indexes run from 0 ("nazwa") to 338 ("produkt_drs"). Just outside that range, at -1 and
// 339, a write returns false and a read gives an empty text, so a failed name lookup that ends in
// such an index does no harm here.
TEST(JobState, VariablesByIndex) {
  TJobState s;
  EXPECT_TRUE(s.SetVariable(0, "Ser"));
  EXPECT_TRUE(s.SetVariable(338, "1"));
  EXPECT_FALSE(s.SetVariable(-1, "x"));
  EXPECT_FALSE(s.SetVariable(339, "x"));
  EXPECT_EQ(s.GetVariable(MokvaneIndex("nazwa")), "Ser");
  EXPECT_EQ(s.GetVariable(MokvaneIndex("produkt_drs")), "1");
  EXPECT_EQ(s.GetVariable(-1), "");
  EXPECT_EQ(s.GetVariable(339), "");
}

// Busy means that something is left of zajety once blanks, tabs and line ends are trimmed. A text
// of spaces alone therefore counts as idle, while " x " is busy.
TEST(JobState, BusyTextIsTrimmed) {
  TJobState s;
  struct Row { const char* text; bool busy; };
  const Row rows[] = {{"", false}, {" ", false}, {" \t\r\n", false}, {"...", true}, {" x ", true},
                      {"Buforuje dane.", true}};
  for (const Row& r : rows) {
    s.Set(&TJobValues::zajety, r.text);
    EXPECT_EQ(s.IsBusy(), r.busy) << '"' << r.text << '"';
  }
}

TEST(JobState, HandOverCopiesTheInputsAndEndsIdle) {
  TJobState s;
  {
    auto l = s.Lock();
    l->Mokvane[0] = "Ser";
    l->Mokvane_Notatki = "notes";
    l->drukarka = "PDF";
    l->format = "/tmp/a.qxs";
    l->ilosc = 2;
    // With true as second argument the hand-over also writes "..." into zajety, under the lock
    // already held, so a reader that gets the lock next sees the order and the busy text together.
    EXPECT_TRUE(l.HandOver(JOB_MALUJ, true));
    EXPECT_EQ(l->order, JOB_MALUJ);
    EXPECT_EQ(l->zajety, "...");
    // Writes after the hand-over do not reach the job already accepted.
    l->Mokvane[0] = "Mleko";
    l->ilosc = 9;
  }
  // The job is already queued, so the 1000 ms is just an upper bound. The job holds its own
  // copies: it must still say "Ser" and 2 although the table now says "Mleko" and 9.
  std::optional<TJob> job = s.WaitForJob(1000);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->code, JOB_MALUJ);
  EXPECT_EQ(job->Mokvane[0], "Ser");
  EXPECT_EQ(job->Mokvane_Notatki, "notes");
  EXPECT_EQ(job->drukarka, "PDF");
  EXPECT_EQ(job->format, "/tmp/a.qxs");
  EXPECT_EQ(job->ilosc, 2);
  // Progress text left by a worker must not outlive its job: with nothing more queued, EndJob
  // clears zajety as well as order.
  s.Set(&TJobValues::zajety, "Buforuje dane.");
  s.EndJob();
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
  // The table keeps its values between jobs.
  EXPECT_EQ(s.GetVariable(0), "Mleko");
  EXPECT_EQ(s.Get(&TJobValues::ilosc), 9);
}

// The busy text is optional, but the order is not: without the second argument zajety stays empty
// while order already shows the code.
TEST(JobState, HandOverWithoutBusyLeavesTheBusyText) {
  TJobState s;
  s.Set(&TJobValues::zajety, "");
  EXPECT_TRUE(s.HandOver(JOB_DRUKUJ));
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_DRUKUJ);
}

TEST(JobState, WaitTimesOutWithoutAJob) {
  TJobState s;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.WaitForJob(50));
  auto waited = std::chrono::steady_clock::now() - t0;
  // The wait must really block and not return at once. The lower bound leaves 10 ms of slack under
  // the 50 asked for, and the upper one is wide enough for a loaded machine.
  EXPECT_GE(waited, 40ms);
  EXPECT_LT(waited, 2s);
}

// Codes handed over before the worker took the first are not merged: each
// accepted job is taken once, in order, and `order` follows the queue.
TEST(JobState, JobsHandedOverBeforeTheWorkerWakesAreAllTaken) {
  TJobState s;
  s.SetVariable(0, "first");
  ASSERT_TRUE(s.HandOver(JOB_MALUJ));
  s.SetVariable(0, "second");
  ASSERT_TRUE(s.HandOver(JOB_MALUJ));
  ASSERT_TRUE(s.HandOver(JOB_DRUKUJ, true));
  EXPECT_EQ(s.PendingJobs(), 3u);

  std::vector<std::pair<int, std::string>> taken;
  // An empty result after 10 ms means the queue has run dry and ends the loop. Each job taken is
  // closed with EndJob, which may go idle only when no other job waits.
  while (auto job = s.WaitForJob(10)) {
    taken.emplace_back(job->code, job->Mokvane[0]);
    s.EndJob();
    if (s.PendingJobs() > 0) {
      EXPECT_NE(s.Get(&TJobValues::order), JOB_NONE);
      EXPECT_EQ(s.Get(&TJobValues::zajety), "...");
    }
  }
  // The third job carries an empty variable although the table still held "second" when it was
  // handed over: JOB_DRUKUJ travels without a copy of the variables, unlike JOB_MALUJ.
  const std::vector<std::pair<int, std::string>> want = {{1, "first"}, {1, "second"}, {2, ""}};
  EXPECT_EQ(taken, want);
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
}

TEST(JobState, TooManyWaitingJobsAreRefusedUnchanged) {
  TJobState s;
  for (std::size_t i = 0; i < TJobState::MAX_PENDING_JOBS; ++i) ASSERT_TRUE(s.HandOver(JOB_ZERUJ));
  // Emptied first, so that a "..." written by the refused call below would show. A refusal must
  // leave the text, the order and the queue length as they were.
  s.Set(&TJobValues::zajety, "");
  EXPECT_FALSE(s.HandOver(JOB_MALUJ, true));
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_ZERUJ);
  EXPECT_EQ(s.PendingJobs(), TJobState::MAX_PENDING_JOBS);
}

// A job handed over while the worker is in the middle of another runs after
// it; the worker's end of the first job does not wipe it out.
TEST(JobState, JobHandedOverWhileTheWorkerIsBusyRunsNext) {
  TJobState s;
  std::atomic<bool> stop{false};
  std::atomic<bool> inFirst{false};
  std::atomic<bool> releaseFirst{false};
  std::vector<int> codes;
  std::mutex codesMutex;
  std::thread worker([&] {
    s.ServeJobs([&] { return stop.load(); },
                [&](const TJob& job) {
                  {
                    std::lock_guard<std::mutex> g(codesMutex);
                    codes.push_back(job.code);
                  }
                  // Read without codesMutex: this thread is the only one that writes codes, so its
                  // own read cannot race. The test thread must lock, since it reads while the
                  // worker may be adding.
                  if (codes.size() == 1) {
                    inFirst = true;
                    // Holds the first job open until the second is queued. The count of 500 bounds
                    // the wait to about a second, so a missed signal fails the test instead of
                    // hanging it.
                    for (int i = 0; i < 500 && !releaseFirst; ++i) std::this_thread::sleep_for(2ms);
                  }
                },
                20);
  });
  ASSERT_TRUE(s.HandOver(JOB_MALUJ));
  for (int i = 0; i < 500 && !inFirst; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(inFirst);
  ASSERT_TRUE(s.HandOver(JOB_DRUKUJ, true));
  releaseFirst = true;
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> g(codesMutex);
      if (codes.size() == 2) break;
    }
    std::this_thread::sleep_for(2ms);
  }
  // Stop is set after both codes were seen or the polls ran out, so the second job does not
  // compete with the stop request. The join then makes codes readable without the lock and
  // guarantees the worker's last changes to order and zajety are done.
  stop = true;
  worker.join();
  EXPECT_EQ(codes, (std::vector<int>{JOB_MALUJ, JOB_DRUKUJ}));
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
}

TEST(JobState, ServeJobsStopsBetweenSlicesAndReportsFailures) {
  TJobState s;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // An exception from the handler must not end the worker thread. Its message lands in blad, and
    // the job is closed as usual, so order and zajety go back to idle.
    s.ServeJobs([&] { return stop.load(); },
                [&](const TJob&) { throw EConvertError(A("zła wartość")); }, 30);
  });
  ASSERT_TRUE(s.HandOver(JOB_MALUJ, true));
  for (int i = 0; i < 500 && s.Get(&TJobValues::order) != JOB_NONE; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(s.Get(&TJobValues::blad), A("zła wartość"));
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
  auto t0 = std::chrono::steady_clock::now();
  stop = true;
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

// Many fronts hand over jobs while one worker takes them. Each front writes a
// whole job's inputs under the lock and hands it over; every accepted job
// must reach the worker exactly once, with all of its values from the same
// front and iteration.
TEST(JobState, ConcurrentHandOverLosesAndTearsNothing) {
  TJobState s;
  constexpr int kFronts = 8;
  constexpr int kJobsPerFront = 400;
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  std::atomic<int> taken{0};
  std::atomic<int> torn{0};
  std::set<std::string> acceptedTokens;
  std::set<std::string> takenTokens;
  std::mutex tokensMutex;

  std::thread worker([&] {
    s.ServeJobs([&] { return stop.load(); },
                [&](const TJob& job) {
                  if (job.code != JOB_MALUJ) return;
                  const std::string& token = job.Mokvane[0];
                  // One token marks every input: "3-17" gives "P3-17", "F3-17" and "N3-17", so a
                  // value from another front or iteration breaks the match. The quantity is a hash
                  // cut to 16 bits and may collide, but the texts still tell the tokens apart.
                  bool ok = job.drukarka == "P" + token && job.format == "F" + token &&
                            job.Mokvane_Notatki == "N" + token &&
                            job.ilosc == static_cast<std::uint16_t>(std::hash<std::string>{}(token));
                  for (const auto& v : job.Mokvane) ok = ok && v == token;
                  if (!ok) ++torn;
                  // Meanwhile the worker reports progress as a real one does.
                  s.Set(&TJobValues::zajety, "Buforuje dane.");
                  {
                    // The increment reads and writes, so it needs the lock around both; a Get
                    // followed by a Set could lose a count.
                    auto l = s.Lock();
                    ++l->labels_cnt;
                  }
                  std::lock_guard<std::mutex> g(tokensMutex);
                  if (!takenTokens.insert(token).second) ++torn;  // taken twice
                  ++taken;
                },
                5);
  });

  std::vector<std::thread> fronts;
  for (int f = 0; f < kFronts; ++f) {
    fronts.emplace_back([&, f] {
      for (int n = 0; n < kJobsPerFront; ++n) {
        std::string token = std::to_string(f) + "-" + std::to_string(n);
        bool ok;
        {
          // The lock spans the filling and the hand-over. If it were released in between, another
          // front could overwrite the table and the job would carry mixed values.
          auto l = s.Lock();
          for (auto& v : l->Mokvane) v = token;
          l->Mokvane_Notatki = "N" + token;
          l->drukarka = "P" + token;
          l->format = "F" + token;
          l->ilosc = static_cast<std::uint16_t>(std::hash<std::string>{}(token));
          l->blad.clear();
          ok = l.HandOver(JOB_MALUJ);
        }
        // A full queue may refuse a job, which is not retried, so accepted can end below 8 * 400 =
        // 3200. The count is raised after the lock is gone, so taken may briefly run ahead of it.
        if (ok) {
          ++accepted;
          std::lock_guard<std::mutex> g(tokensMutex);
          acceptedTokens.insert(token);
        } else {
          std::this_thread::yield();
        }
        // Readers of the status, as the info request does.
        (void)s.IsBusy();
        (void)s.Get(&TJobValues::labels_cnt);
      }
    });
  }
  // The fronts are joined first because accepted is final only then; the loop after it gives the
  // worker up to 5000 polls to catch up before stop is set.
  for (auto& t : fronts) t.join();
  for (int i = 0; i < 5000 && taken.load() < accepted.load(); ++i) std::this_thread::sleep_for(2ms);
  stop = true;
  worker.join();

  EXPECT_GT(accepted.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(taken.load(), accepted.load());
  EXPECT_EQ(takenTokens, acceptedTokens);
  EXPECT_EQ(s.PendingJobs(), 0u);
  EXPECT_EQ(s.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(s.Get(&TJobValues::zajety), "");
}

// Comparing addresses proves that both calls return the same object, not two equal ones.
TEST(JobState, ProcessWideInstance) { EXPECT_EQ(&JobState(), &JobState()); }

}  // namespace
