// A process killed while writing a document leaves its temporary file
// behind; the next process to use the printer removes the files of the
// processes that are gone, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Runs a separate writer program against private print and temporary folders and checks which
// leftover files a later process clears away. The fixture makes the folders, starts writers with
// an environment pointing at them, and records their process ids until they are reaped. The test
// needs one writer alive and one killed and reaped, then plants lookalike files, runs a third
// process to its end, and compares what remains on disk.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Leftover(42, 7) gives ".druk-42-7.pdf.part": the process id comes first, then a number that
// tells one process's files apart.
std::string Leftover(pid_t pid, int n, const char* tail = ".pdf.part") {
  return ".druk-" + std::to_string(pid) + "-" + std::to_string(n) + tail;
}

void Touch(const fs::path& p) { std::ofstream(p) << "%PDF-1.4\n"; }

class LeftoverDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qx-leftover-XXXXXX").string();
    // mkdtemp writes the generated name over the X's in tmpl, so dir_ can be set only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directory(prints());
    fs::create_directory(temp());
  }
  void TearDown() override {
    for (pid_t& pid : running_) Kill(pid);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path prints() const { return dir_ / "wydruki"; }
  fs::path temp() const { return dir_ / "tmp"; }

  // The writer program with the print folder and the temporary folder of
  // this test.
  pid_t Start(const char* task) {
    std::vector<std::string> env;
    // Inherited values of the two folder variables are dropped, so the ones added below are the
    // only entries of their names.
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("QX_PRINT_DIR=", 0) != 0 && v.rfind("TMPDIR=", 0) != 0) env.push_back(v);
    }
    env.push_back("QX_PRINT_DIR=" + prints().string());
    env.push_back("TMPDIR=" + temp().string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // envp points into the strings of env, so env must not change from here until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = QX_DOCUMENT_WRITER, word = task;
    char* argv[] = {program.data(), word.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return -1;
    running_.push_back(pid);
    return pid;
  }
  // Its exit code, once it has ended (-1 when it does not within the time).
  int Wait(pid_t pid) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child runs. On a timeout the pid stays in
    // running_, which leaves it for TearDown to kill.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::erase(running_, pid);
    // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137 and cannot
    // pass for a clean exit of 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Waiting after the kill matters: an unreaped child still holds its process id, and kill(pid, 0)
  // would go on succeeding for it.
  void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::erase(running_, pid);
  }
  static bool WaitForFile(const fs::path& p) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(p)) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  fs::path dir_;
  std::vector<pid_t> running_;
};

TEST_F(LeftoverDocuments, TheNextProcessRemovesOnlyThoseOfProcessesThatAreGone) {
  const pid_t living = Start("write");
  const pid_t killed = Start("write");
  ASSERT_GT(living, 0);
  ASSERT_GT(killed, 0);
  // Both files must exist before the kill, or the killed writer might leave nothing to remove.
  ASSERT_TRUE(WaitForFile(prints() / Leftover(living, 0)));
  ASSERT_TRUE(WaitForFile(prints() / Leftover(killed, 0)));
  Kill(killed);
  ASSERT_EQ(::kill(killed, 0), -1) << "the killed writer's number is in use again";
  ASSERT_TRUE(fs::exists(prints() / Leftover(killed, 0)));

  // A CUPS document waits in the temporary folder, and a few files only
  // look like leftovers.
  const pid_t me = ::getpid();
  // Of these only number 7 is due for removal. The others belong to a running process, or miss the
  // name pattern by their ending or by having no number.
  for (const fs::path& p : {temp() / Leftover(killed, 7), temp() / Leftover(me, 3), temp() / Leftover(living, 4),
                            temp() / Leftover(killed, 8, ".pdf"), temp() / (Leftover(killed, 9) + "~"),
                            temp() / (".druk-" + std::to_string(killed) + "-.pdf.part"), temp() / "keep.pdf"})
    Touch(p);
  // A directory and a symbolic link carry fully matching names of the dead process, yet both must
  // stay, as must the link's target.
  fs::create_directory(temp() / Leftover(killed, 10));
  Touch(temp() / "target.pdf");
  fs::create_symlink(temp() / "target.pdf", temp() / Leftover(killed, 11));

  ASSERT_EQ(Wait(Start("start")), 0);

  EXPECT_FALSE(fs::exists(prints() / Leftover(killed, 0)));
  EXPECT_FALSE(fs::exists(temp() / Leftover(killed, 7)));
  EXPECT_TRUE(fs::exists(prints() / Leftover(living, 0)));
  for (const fs::path& p : {temp() / Leftover(me, 3), temp() / Leftover(living, 4), temp() / Leftover(killed, 8, ".pdf"),
                            temp() / (Leftover(killed, 9) + "~"),
                            temp() / (".druk-" + std::to_string(killed) + "-.pdf.part"), temp() / "keep.pdf",
                            temp() / Leftover(killed, 10), temp() / "target.pdf"})
    EXPECT_TRUE(fs::exists(p)) << p;
  // is_symlink looks at the link itself, whereas exists would follow it to target.pdf.
  EXPECT_TRUE(fs::is_symlink(temp() / Leftover(killed, 11)));
}

}  // namespace
