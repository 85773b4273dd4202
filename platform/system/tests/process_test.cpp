/*
 * Tests starting programs, waiting for them, splitting command lines, the program version and
 * named mutexes, against real child processes. Where a test needs a partner it starts this binary
 * as a helper, reads its result file and, for mutexes, lets it go with a release file. The mutex
 * tests share the QX_MUTEX_DIR variable, which the fixture sets and restores around each one.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "helper_main.h"
#include "platform/system/file_system.h"
#include "platform/system/named_mutex.h"
#include "temp_folder.h"

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  TempFolder t;
  // Each value would change if a shell or a plain join stood in between: the space splits, $HOME
  // and * expand, and the empty one vanishes.
  const std::vector<AnsiString> args = {"two words", "quote\"d", "$HOME", "*", "", A("żółw")};
  std::vector<AnsiString> all = {"args", t / "out"};
  all.insert(all.end(), args.begin(), args.end());
  TProcessInfo p;
  ASSERT_TRUE(StartHelper(all, &p));
  std::uint32_t code = 99;
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
  EXPECT_EQ(code, 0u);
  std::string out;
  ASSERT_TRUE(WaitForFile(t / "out", out, 1000));
  std::string expected;
  // Arguments cross to the child as UTF-8, so the expected text is converted before comparing.
  for (const AnsiString& a : args) expected += AnsiToUtf8(a) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(Process, ExitCodesAndTimeouts) {
  TProcessInfo p;
  ASSERT_TRUE(StartHelper({"exit", "7"}, &p));
  std::uint32_t code = 0;
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
  EXPECT_EQ(code, 7u);

  ASSERT_TRUE(StartProgram("sleep", {"5"}, &p));
  // A timed-out wait leaves the program running and p usable, so the later wait can still collect
  // it.
  EXPECT_FALSE(WaitForProgram(p, 50, &code));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  kill(p.pid, SIGKILL);
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
  // Death by a signal is reported as 128 plus its number: SIGKILL is 9, giving 137.
  EXPECT_EQ(code, 128u + SIGKILL);
}

TEST(Process, ProgramsThatCannotStart) {
  TempFolder t;
  mkdir((t / "dir").c_str(), 0777);
  // A missing file in an existing folder and a missing folder give different errors; a folder
  // named as the program counts as access denied.
  const struct {
    std::string program;
    std::uint32_t error;
  } cases[] = {
      {t / "missing", ERROR_FILE_NOT_FOUND},
      {t / "nofolder/prog", ERROR_PATH_NOT_FOUND},
      {"qx-no-such-program-anywhere", ERROR_FILE_NOT_FOUND},
      {t / "dir", ERROR_ACCESS_DENIED},
      {"", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(StartProgram(c.program, {})) << c.program;
    EXPECT_EQ(GetLastError(), c.error) << c.program;
  }
  // WinExec returns the error code itself, here 2; results above 31 mean success.
  EXPECT_EQ(WinExec("\"" + t / "missing" + "\" -x", 7), ERROR_FILE_NOT_FOUND);
}

TEST(Process, WinExecSplitsLikeWindows) {
  // Backslashes are literal unless a quote follows. Then each pair gives one, and an odd one left
  // over makes the quote literal: three and a quote give one backslash and a quote. A doubled
  // quote inside quotes gives one quote, and an empty pair of quotes is still a word.
  const struct {
    const char* line;
    std::vector<AnsiString> words;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"  \"C:\\Program Files\\x.exe\"  -lang:EN ", {"C:\\Program Files\\x.exe", "-lang:EN"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;

  TempFolder t;
  // WinExec takes one line of text, so the helper marker is written out by hand. It returns no
  // process to wait for, so the result file is the only sign that the helper ran.
  EXPECT_GT(WinExec("\"" + SelfPath() + "\" --qx-helper args \"" + t / "out" + "\" \"x y\"", 7), 31u);
  std::string out;
  ASSERT_TRUE(WaitForFile(t / "out", out));
  EXPECT_EQ(out, "x y\n");
}

TEST(Process, VersionComesFromTheProject) {
  AnsiString v = GetProgramVersionText();
  EXPECT_TRUE(std::regex_match(v, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << v;
  TProgramVersion n;
  EXPECT_TRUE(GetProgramVersion(n));
  EXPECT_EQ(v, std::to_string(n.major) + "." + std::to_string(n.minor) + "." +
                   std::to_string(n.release) + "." + std::to_string(n.build));
}

class NamedMutex : public ::testing::Test {
 protected:
  // Each test gets its own lock folder, as a fresh session would.
  void SetUp() override {
    // An unset variable is stored as an empty string, which TearDown turns back into unset.
    old_ = getenv("QX_MUTEX_DIR") ? getenv("QX_MUTEX_DIR") : "";
    folder_ = std::make_unique<TempFolder>();
    // The "locks" folder is only named here, not made, so CreateMutex has to cope with its
    // absence.
    setenv("QX_MUTEX_DIR", (*folder_ / "locks").c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty()) unsetenv("QX_MUTEX_DIR");
    else setenv("QX_MUTEX_DIR", old_.c_str(), 1);
  }
  std::string old_;
  std::unique_ptr<TempFolder> folder_;
};

TEST_F(NamedMutex, SecondHandleInTheProcessFindsItExisting) {
  HANDLE a = CreateMutex("QXS_GDI");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // A taken name still yields a valid handle; only the last error tells the two cases apart, so
  // read it before any other call.
  HANDLE b = CreateMutex("QXS_GDI");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutex("qxs_gdi");  // names keep their case
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(a);
  HANDLE c = CreateMutex("QXS_GDI");  // b still holds the name
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(b);
  CloseHandle(c);
  // The name became free only when both b and c were closed, so this call creates it anew.
  HANDLE d = CreateMutex("QXS_GDI");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(d);
  CloseHandle(other);
  // Any text is a name: slashes, dots, Polish letters, long names.
  for (AnsiString name : {AnsiString("a/../b"), AnsiString(".."), A("Łódź_Sklep"), AnsiString(300, 'x')}) {
    HANDLE h = CreateMutex(name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << name;
    CloseHandle(h);
  }
  EXPECT_EQ(CreateMutex(""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(NamedMutex, AnotherProcessHoldsItUntilItEnds) {
  TempFolder t;
  TProcessInfo p;
  ASSERT_TRUE(StartHelper({"mutex", A("QXS_TSPL_Łódź"), t / "result", t / "release"}, &p));
  std::string result;
  // The result file appears after the helper has its handle; without this wait the two processes
  // would race for the name.
  ASSERT_TRUE(WaitForFile(t / "result", result));
  EXPECT_EQ(result, "0");
  HANDLE h = CreateMutex(A("QXS_TSPL_Łódź"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  // However the holder ends, the name goes with it.
  kill(p.pid, SIGKILL);
  std::uint32_t code = 0;
  // kill only sends the signal, so the end of the process must be awaited before the name is tried
  // again.
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
  h = CreateMutex(A("QXS_TSPL_Łódź"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  // A program started while we hold it does not inherit our hold, and finds
  // the name taken.
  ASSERT_TRUE(StartHelper({"mutex", A("QXS_TSPL_Łódź"), t / "result2", t / "release2"}, &p));
  ASSERT_TRUE(WaitForFile(t / "result2", result));
  // 183 is ERROR_ALREADY_EXISTS. The helper still got a handle, so it keeps the name after h is
  // closed.
  EXPECT_EQ(result, "183");
  CloseHandle(h);
  h = CreateMutex(A("QXS_TSPL_Łódź"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the helper holds it now
  CloseHandle(h);
  WriteText(t / "release2", "");
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
}

TEST_F(NamedMutex, RefusesAFolderOthersCanWrite) {
  std::string dir = *folder_ / "open";
  mkdir(dir.c_str(), 0777);
  // The umask trims mkdir's mode, for example 022 turns 0777 into 0755, so chmod sets the write
  // bits for others explicitly.
  chmod(dir.c_str(), 0777);
  setenv("QX_MUTEX_DIR", dir.c_str(), 1);
  EXPECT_EQ(CreateMutex("X"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
