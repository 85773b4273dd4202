/*
 * Checks the Windows-style file handles: opening with access, share mode and disposition, then
 * reading, writing, seeking and closing. Many open checks go through OpenError, which turns one
 * CreateFile into a single error number and closes the handle again, so that tables of cases can
 * be run through it. Handles are held open where position, access or sharing is the point, and one
 * test lets a helper process hold the file instead.
 */
#include "platform/system/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <sstream>

#include "helper_main.h"
#include "platform/system/descriptors.h"
#include "platform/system/file_system.h"
#include "temp_folder.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spit(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Opens and reports the last error (0 for success), closing what opened.
std::uint32_t OpenError(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  // A leftover value that no open here should give: a successful open must set the last error
  // itself, or 12345 shows up as the result.
  SetLastError(12345);
  HANDLE h = CreateFile(path, access, share, disposition);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  // Read before CloseHandle, which may set the last error itself.
  std::uint32_t e = GetLastError();
  CloseHandle(h);
  return e;
}

}  // namespace

TEST(Files, OpenFailuresGiveWindowsErrorNumbers) {
  TempFolder t;
  Spit(t / "ro.txt", "x");
  chmod((t / "ro.txt").c_str(), 0444);
  mkdir((t / "dir").c_str(), 0777);
  const struct {
    const char* what;
    std::string path;
    DWORD access;
    DWORD disposition;
    std::uint32_t error;
  } cases[] = {
      {"missing file", t / "nothing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing folder", t / "no/such/file.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"missing folder on create", t / "no/file.txt", GENERIC_WRITE, OPEN_ALWAYS,
       ERROR_PATH_NOT_FOUND},
      {"folder for writing", t / "dir", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
       ERROR_ACCESS_DENIED},
      {"folder for reading", t / "dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"read-only file for writing", t / "ro.txt", GENERIC_WRITE, OPEN_EXISTING,
       ERROR_ACCESS_DENIED},
      {"empty name", "", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"truncating without write access", t / "ro.txt", GENERIC_READ, TRUNCATE_EXISTING,
       ERROR_INVALID_PARAMETER},
      {"unknown disposition", t / "ro.txt", GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
      {"read-only file replaced", t / "ro.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"read-only file for reading", t / "ro.txt", GENERIC_READ, OPEN_EXISTING, ERROR_SUCCESS},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpenError(c.path, c.access, FILE_SHARE_READ, c.disposition), c.error) << c.what;
  // The refused writing, truncating and replacing opens must not have touched the content.
  EXPECT_EQ(Slurp(t / "ro.txt"), "x");
}

// With no file descriptor free nothing opens (error 4), and that failure
// is told apart from the others, also after the fact: a missing file fails
// for its own reason while descriptors are there.
TEST(Files, OpeningWithNoDescriptorFreeIsToldApart) {
  TempFolder t;
  Spit(t / "a.txt", "x");
  EXPECT_EQ(OpenError(t / "nothing.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ShortOfDescriptors());
  // The lowest free descriptor number becomes the limit.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // open returns the lowest free number, and the limit is one above the highest number allowed. If
  // 0 to 6 are taken this gives 7, and a limit of 7 leaves nothing free.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit squeezed = old;
  squeezed.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &squeezed), 0);
  // Only the calls under test run while the limit is down. Their answers are kept and checked
  // after it is raised, since reporting a failed check might need a descriptor too.
  const std::uint32_t error = OpenError(t / "a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  const bool afterTheFailure = ShortOfDescriptors();
  // With the remembered failure dropped, the second answer has to come from the state of the
  // process.
  ForgetLastFailure();
  const bool byItself = ShortOfDescriptors();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(error, ERROR_TOO_MANY_OPEN_FILES);
  EXPECT_TRUE(afterTheFailure);
  EXPECT_TRUE(byItself);
  ForgetLastFailure();
  EXPECT_FALSE(ShortOfDescriptors());
  EXPECT_EQ(OpenError(t / "a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), ERROR_SUCCESS);
}

TEST(Files, CreationDispositions) {
  TempFolder t;
  const std::string f = t / "f.txt";
  // This open makes the file and so reports 0. The same call on the existing file also opens it,
  // by Windows' rules, but reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(OpenError(f, GENERIC_WRITE, 0, OPEN_ALWAYS), ERROR_SUCCESS);
  Spit(f, "old");
  EXPECT_EQ(OpenError(f, GENERIC_WRITE, 0, OPEN_ALWAYS), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Slurp(f), "old");
  EXPECT_EQ(OpenError(f, GENERIC_WRITE, 0, CREATE_NEW), ERROR_FILE_EXISTS);
  EXPECT_EQ(Slurp(f), "old");
  EXPECT_EQ(OpenError(f, GENERIC_WRITE, 0, CREATE_ALWAYS), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Slurp(f), "");
  Spit(f, "old");
  // CREATE_ALWAYS empties the file even when only reading is asked for, unlike TRUNCATE_EXISTING,
  // which is refused without write access.
  EXPECT_EQ(OpenError(f, GENERIC_READ, 0, CREATE_ALWAYS), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Slurp(f), "");
  Spit(f, "old");
  EXPECT_EQ(OpenError(f, GENERIC_WRITE, 0, TRUNCATE_EXISTING), ERROR_SUCCESS);
  EXPECT_EQ(Slurp(f), "");
  EXPECT_EQ(OpenError(t / "g.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenError(t / "g.txt", GENERIC_WRITE, 0, CREATE_NEW), ERROR_SUCCESS);
  EXPECT_TRUE(FileExists(t / "g.txt"));
  // A new file opened read-only exists neither before nor after.
  EXPECT_EQ(OpenError(t / "h.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FileExists(t / "h.txt"));
}

TEST(Files, ReadWriteSeekTruncate) {
  TempFolder t;
  HANDLE h = CreateFile(t / "rw.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n));
  EXPECT_EQ(n, 11u);
  LONG high = 0;
  // Writing left the position at 11; going back to 6 leaves the 5 bytes of world to read.
  EXPECT_EQ(SetFilePointer(h, 6, &high, FILE_BEGIN), 6u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n));
  EXPECT_EQ(n, 0u);  // the end of the file is a read of nothing
  // 11 - 6 = 5, the position at which SetEndOfFile then cuts the file, leaving hello.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_END), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at 7 to show that the high half is really written, as 0.
  DWORD sizeHigh = 7;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  // A move before the start fails and keeps the position.
  high = -1;
  // A high half of -1 and a low half of -10 together make the 64-bit distance -10; from position 5
  // that would lead to -5.
  EXPECT_EQ(SetFilePointer(h, -10, &high, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  std::int64_t written = 0;
  EXPECT_TRUE(GetFileLastWriteTime(h, &written));
  EXPECT_GT(written, UnixTimeToFileTime(1600000000, 0));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Slurp(t / "rw.bin"), "hello");
}

TEST(Files, AccessIsCheckedPerHandle) {
  TempFolder t;
  Spit(t / "a.txt", "abc");
  HANDLE r = CreateFile(t / "a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // Starts at 99 to show that a refused write still sets the count to 0.
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(FlushFileBuffers(r));
  CloseHandle(r);

  HANDLE w = CreateFile(t / "a.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  char c;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(w);

  // Closed and made-up handles are refused, never followed.
  EXPECT_FALSE(ReadFile(w, &c, 1, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(w));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, PositionsBeyondFourGigabytes) {
  TempFolder t;
  HANDLE h = CreateFile(t / "big.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // In hexadecimal this is 0x12A05F200: the high half is 1 and the low half 0x2A05F200, or
  // 705032704.
  const std::uint64_t pos = 5000000000ull;
  LONG high = static_cast<LONG>(pos >> 32);
  DWORD low = SetFilePointer(h, static_cast<LONG>(pos & 0xFFFFFFFFu), &high, FILE_BEGIN);
  // high is signed, so it is cast to DWORD before widening to keep a sign from spreading into the
  // upper bits.
  EXPECT_EQ((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low, pos);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "Z", 1, &n));
  DWORD sizeHigh = 0;
  DWORD sizeLow = GetFileSize(h, &sizeHigh);
  EXPECT_EQ((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow, pos + 1);

  // A position whose low half has every bit set is a valid one: the call
  // tells it apart from a failure by a last error of 0.
  high = 1;
  // A stale error is planted, so the 0 checked below must come from SetFilePointer.
  SetLastError(ERROR_ACCESS_DENIED);
  // With a high part given, the low one counts as unsigned: 1 and 0xFFFFFFFF make 0x1FFFFFFFF,
  // whose low half equals INVALID_SET_FILE_POINTER.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(high, 1);
  std::int64_t now = 0;
  ASSERT_TRUE(SetFilePointerEx(h, 0, &now, FILE_CURRENT));
  EXPECT_EQ(now, 0x1FFFFFFFFLL);

  ASSERT_TRUE(SetFilePointerEx(h, pos, nullptr, FILE_BEGIN));
  char c = 0;
  ASSERT_TRUE(ReadFile(h, &c, 1, &n));
  EXPECT_EQ(c, 'Z');
  // Without a high part the position must fit in 32 bits.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  // The read left the position at 5000000001, too large for a single 32-bit result, so here the
  // same return value is a real failure and carries an error.
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  CloseHandle(h);
}

TEST(Files, SharingFollowsWindowsRules) {
  TempFolder t;
  const std::string f = t / "shared.txt";
  Spit(f, "data");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  // Two opens agree when the access of each is allowed by the share flags of the other. For {RW,
  // SR} then {R, SR} the first lets the reader in, but the reader does not let the first one
  // write, so the second open fails.
  const struct {
    DWORD access1, share1, access2, share2;
    std::uint32_t error;
  } cases[] = {
      {RW, SR, RW, SR, ERROR_SHARING_VIOLATION},  // two writers that deny writing
      {R, SR, R, SR, ERROR_SUCCESS},              // readers together
      {RW, SR, R, SR, ERROR_SHARING_VIOLATION},   // a reader that denies the writer
      {R, SR, RW, SR, ERROR_SHARING_VIOLATION},   // a writer the reader denies
      {R, SR | SW, RW, SR, ERROR_SUCCESS},        // the reader lets writers in
      {RW, SR | SW, RW, SR | SW, ERROR_SUCCESS},
      {R, 0, R, SR, ERROR_SHARING_VIOLATION},     // exclusive
      {0, 0, RW, 0, ERROR_SUCCESS},               // no access takes no part
  };
  for (const auto& c : cases) {
    HANDLE first = CreateFile(f, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenError(f, c.access2, c.share2, OPEN_EXISTING), c.error)
        << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    CloseHandle(first);
    // Alone, the second request must succeed: the refusal came from the first handle, whose claim
    // ended with CloseHandle.
    EXPECT_EQ(OpenError(f, c.access2, c.share2, OPEN_EXISTING), ERROR_SUCCESS);
  }
  // A refused CREATE_ALWAYS leaves the content alone.
  HANDLE first = CreateFile(f, R, SR, OPEN_EXISTING);
  // Sharing has to be checked before the file is emptied, or a refused open would already have
  // destroyed the content.
  EXPECT_EQ(OpenError(f, W, SR, CREATE_ALWAYS), ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  EXPECT_EQ(Slurp(f), "data");
}

TEST(Files, SharingAcrossProcesses) {
  TempFolder t;
  const std::string f = t / "shared.txt";
  Spit(f, "data");
  TProcessInfo p;
  // The helper gets the file, the access and share mode, a file for its result and a file whose
  // appearance lets it finish; it holds the shared file open in between.
  ASSERT_TRUE(StartHelper({"open", f, std::to_string(GENERIC_READ | GENERIC_WRITE),
                           std::to_string(FILE_SHARE_READ), t / "result", t / "release"},
                          &p));
  std::string result;
  // Waiting for the result makes sure that the helper has tried its open before this process
  // tries.
  ASSERT_TRUE(WaitForFile(t / "result", result));
  EXPECT_EQ(result, "0");
  EXPECT_EQ(OpenError(f, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING),
            ERROR_SHARING_VIOLATION);
  // Reading is within the helper's share, and the helper's reading and writing are within this
  // one's, so the two agree.
  EXPECT_EQ(OpenError(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            ERROR_SUCCESS);
  WriteText(t / "release", "");
  std::uint32_t code = 99;
  ASSERT_TRUE(WaitForProgram(p, 10000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(OpenError(f, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING),
            ERROR_SUCCESS);
}

TEST(Files, PathsAreWindows1250WithBackslashes) {
  TempFolder t;
  mkdir((t / "sub").c_str(), 0777);
  const AnsiString name = AnsiString(t.path()) + A("\\sub\\zażółć gęślą.txt");
  HANDLE h = CreateFile(name, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st {};
  // The file was made under an 8-bit name with backslashes and must be found under its UTF-8 name
  // with slashes.
  EXPECT_EQ(stat((t / "sub/zażółć gęślą.txt").c_str(), &st), 0);  // UTF-8 on disk
  EXPECT_TRUE(FileExists(AnsiString(t.path()) + A("/sub/zażółć gęślą.txt")));
  // Only the text is converted: the drive letter stays, and the path need not exist.
  EXPECT_EQ(ToKernelPath(A("C:\\Dane\\łódź")), "C:/Dane/łódź");
  EXPECT_EQ(FromKernelPath("/tmp/łódź"), A("/tmp/łódź"));
}

TEST(Files, OpeningAFifoDoesNotWait) {
  TempFolder t;
  // A blocking open of a FIFO for reading waits until a writer comes, and here none does.
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  // Shared by the test and the thread: if the open hangs, the test returns while the detached
  // thread may still use the promise. The path is copied into the thread for the same reason.
  auto opened = std::make_shared<std::promise<std::uint32_t>>();
  auto result = opened->get_future();
  const std::string path = t / "fifo";
  std::thread([opened, path] {
    opened->set_value(OpenError(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  }).detach();
  // This has to be an ASSERT: after a timeout, result.get() would go on waiting for the hanging
  // open.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), ERROR_SUCCESS);
}
