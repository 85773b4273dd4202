// The server's file of jobs and kept labels, as one run leaves it and the
// next start takes it: a job in it is printed once, a file the server could
// not take is never written over, and a file no server wrote is not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/rtl/text.h"
#include "platform/system/file_system.h"
#include "platform/system/last_error.h"
#include "server/core/job_spool.h"

namespace {

namespace fs = std::filesystem;

TSpoolBounds Bounds() { return {16, 768, KEPT_FILE_MAX_PRINTERS, KEPT_FILE_MAX_JOBS}; }

TSpooledJob Job(const char* printer, const char* value, std::uint32_t count = 1) {
  TSpooledJob job;
  job.printer = printer;
  job.labels.format = "/etykiety/cena.qxs";
  job.labels.count = count;
  auto values = std::make_shared<TLabelCopy>();
  values->Set(0, value);
  job.labels.values = values;
  return job;
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class JobSpool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qx-spool-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "oczekujace_QXS_GDI.txt").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "oczekujace_QXS_GDI.txt", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    fs::remove_all(dir_, ec);
  }
  // A start: the spool takes what the folder holds.
  TJobSpool::TTake Start(std::unique_ptr<TJobSpool>& spool, TSpoolContent& theirs) {
    spool = std::make_unique<TJobSpool>(path_, Bounds());
    return spool->TakeOver([](const TKeptByPrinter& t) { return t; }, theirs);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<std::string> Values(const TSpoolContent& c) {
    std::vector<std::string> v;
    for (const auto& [n, job] : c.jobs) v.push_back(job.labels.values->Mokvane.at(0).second);
    return v;
  }
  fs::path dir_;
  AnsiString path_;
};

// A job accepted and not taken comes back at the next start, whatever ended
// the run; one taken does not, nor do the labels printed after it.
TEST_F(JobSpool, AJobAcceptedComesBackUntilItIsTaken) {
  std::unique_ptr<TJobSpool> spool;
  TSpoolContent theirs;
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  EXPECT_TRUE(theirs.jobs.empty());
  std::uint32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(spool->Accept(Job("PDF", "Alfa"), a));
  ASSERT_TRUE(spool->Accept(Job("PDF", "Beta", 3), b));
  ASSERT_TRUE(spool->Accept(Job("etykiety", "Gamma"), c));
  // Alfa taken and printed in the same write; Beta taken and kept.
  TKeptLabels kept = Job("PDF", "Beta", 3).labels;
  ASSERT_TRUE(spool->Append(KeptLabelsAdded("PDF", kept), b));
  ASSERT_TRUE(spool->Append({}, a));
  EXPECT_EQ(spool->PendingJobs(), 1u);
  spool.reset();  // the run ends as a kill leaves it: nothing written whole

  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  EXPECT_EQ(Values(theirs), std::vector<std::string>{"Gamma"});
  ASSERT_EQ(theirs.kept.count("PDF"), 1u);
  EXPECT_EQ(theirs.kept["PDF"].front().count, 3u);
  // The start wrote them anew: a kill now gives the same again.
  spool.reset();
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  EXPECT_EQ(Values(theirs), std::vector<std::string>{"Gamma"});
  // A stop with nothing left removes the file.
  const std::uint32_t gamma = theirs.jobs.begin()->first;
  ASSERT_TRUE(spool->Append(KeptLabelsDone("PDF", 3), gamma));
  ASSERT_TRUE(spool->Finish({}));
  EXPECT_TRUE(Files().empty());
}

// A file the server cannot change is never written over or removed: its
// own jobs go to a file of their own, and the next start that can change the
// first takes both, and each label once.
TEST_F(JobSpool, AFileNotTakenIsLeftAsItWasAndTakenWithTheServersOwnLater) {
  TKeptByPrinter old;
  old["PDF"].push_back(Job("PDF", "Stara", 3).labels);
  const std::string before = KeptLabelsText(old);
  std::ofstream(path_, std::ios::binary) << before;
  // Read-only: not changed, not even by root.
  fs::permissions(path_, fs::perms::owner_read, fs::perm_options::replace);

  std::unique_ptr<TJobSpool> spool;
  TSpoolContent theirs;
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::NotTaken);
  EXPECT_TRUE(spool->FileFound());
  std::uint32_t n = 0;
  ASSERT_TRUE(spool->Accept(Job("PDF", "Nowa"), n));
  TKeptByPrinter own;
  own["PDF"].push_back(Job("PDF", "Nowa").labels);
  ASSERT_TRUE(spool->Append(KeptLabelsAdded("PDF", own["PDF"].front()), n));
  ASSERT_TRUE(spool->Finish(own));
  EXPECT_EQ(Slurp(path_), before);
  ASSERT_EQ(Files().size(), 2u);

  // Changeable again: the next start takes both files.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  ASSERT_EQ(theirs.kept["PDF"].size(), 2u);
  EXPECT_EQ(theirs.kept["PDF"][0].values->Mokvane[0].second, "Stara");
  EXPECT_EQ(theirs.kept["PDF"][1].values->Mokvane[0].second, "Nowa");
  EXPECT_EQ(Files(), std::vector<std::string>{"oczekujace_QXS_GDI.txt"});
  spool.reset();
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  EXPECT_EQ(theirs.kept["PDF"].size(), 2u);
}

// A run's own file that the first one already holds (the run ended between
// writing the first and removing its own) is removed unread.
TEST_F(JobSpool, AFileTheFirstHoldsAlreadyIsRemovedUnread) {
  const std::string own = "oczekujace_QXS_GDI.4242.1700000000.txt";
  TSpoolContent content;
  content.kept["PDF"].push_back(Job("PDF", "Raz").labels);
  content.absorbed.push_back(own);
  std::ofstream(path_, std::ios::binary) << SpoolText(content);
  TSpoolContent side;
  side.kept["PDF"].push_back(Job("PDF", "Raz").labels);
  std::ofstream(dir_ / own, std::ios::binary) << SpoolText(side);
  // Another run's file of this server that nothing holds yet is taken.
  TSpoolContent other;
  other.jobs[7] = Job("PDF", "Dwa");
  std::ofstream(dir_ / "oczekujace_QXS_GDI.77.1700000001.txt", std::ios::binary) << SpoolText(other);
  // Another server's file is left alone.
  std::ofstream(dir_ / "oczekujace_QXS_GDI_2.txt", std::ios::binary) << SpoolText(other);

  std::unique_ptr<TJobSpool> spool;
  TSpoolContent theirs;
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
  EXPECT_EQ(theirs.kept["PDF"].size(), 1u);
  EXPECT_EQ(Values(theirs), std::vector<std::string>{"Dwa"});
  EXPECT_EQ(Files(), (std::vector<std::string>{"oczekujace_QXS_GDI.txt", "oczekujace_QXS_GDI_2.txt"}));
}

// What no server wrote is set aside unread: a file longer than it ever
// writes, and one naming more printers than it keeps labels for.
TEST_F(JobSpool, AFileBeyondWhatTheServerWritesIsSetAsideUnread) {
  struct Case {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"longer than the server writes",
       [&] {
         std::ofstream(path_, std::ios::binary) << KeptLabelsText({});
         fs::resize_file(path_, TJobSpool::MAX_FILE_BYTES + 1);
       }},
      {"more printers than the server keeps",
       [&] {
         std::ostringstream s;
         s << "QXSerwer etykiety oczekujace 1\n";
         for (std::size_t i = 0; i <= KEPT_FILE_MAX_PRINTERS; ++i) s << "P d" << i << "\nL 1 0 /a.qxs\n";
         s << "E " << KEPT_FILE_MAX_PRINTERS + 1 << "\n";
         std::ofstream(path_, std::ios::binary) << s.str();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.write();
    std::unique_ptr<TJobSpool> spool;
    TSpoolContent theirs;
    ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::Taken);
    EXPECT_TRUE(theirs.kept.empty());
    const auto aside = spool->TakeSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(aside[0].first.find(".uszkodzony"), std::string::npos);
    EXPECT_EQ(Files().size(), 2u);
  }
}

// A job the file cannot take is not accepted, and says why.
TEST_F(JobSpool, AJobTheFolderCannotTakeIsRefused) {
  path_ = (dir_ / "nie_ma" / "oczekujace_QXS_GDI.txt").string();
  std::unique_ptr<TJobSpool> spool;
  TSpoolContent theirs;
  ASSERT_EQ(Start(spool, theirs), TJobSpool::TTake::NotTaken);
  EXPECT_FALSE(spool->FileFound());
  std::uint32_t n = 0;
  EXPECT_FALSE(spool->Accept(Job("PDF", "Alfa"), n));
  AnsiString file;
  EXPECT_EQ(spool->LastError(&file), ERROR_PATH_NOT_FOUND);
}

}  // namespace
