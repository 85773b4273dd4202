/*
 * Checks the last-error emulation: the value belongs to one thread, errno values translate to
 * Windows numbers, and SysErrorMessage turns a code into text, including codes it has no text for.
 */
#include "platform/system/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // A start value that neither thread sets shows that the lambda really stored what it read.
  std::uint32_t seen = 1234;
  std::thread t([&] {
    seen = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  t.join();
  // A new thread starts at ERROR_SUCCESS instead of inheriting the caller's error, and what it
  // sets stays out of the caller's value.
  EXPECT_EQ(seen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoMapsToWindowsNumbers) {
  const struct {
    int err;
    std::uint32_t code;
  } cases[] = {
      {0, 0},        {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},  {EACCES, 5},
      {EPERM, 5},    {EISDIR, 5},   {EBADF, 6},    {ENOMEM, 8},  {EROFS, 19},
      {EEXIST, 80},  {EINVAL, 87},  {ENOSPC, 112}, {ENAMETOOLONG, 206},
      {ENOTEMPTY, 145}, {EBUSY, 170}, {ETIMEDOUT, 1460}, {EIO, 1117},
  };
  // The mapping is many to one: EACCES, EPERM and EISDIR all give 5, so a code cannot be turned
  // back into its errno.
  for (const auto& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.err), c.code) << c.err;
}

TEST(LastError, UnmappedErrnoKeepsItsCause) {
  std::uint32_t code = Win32ErrorFromErrno(ECONNREFUSED);
  // An errno without a Windows number is kept under the application bit, which lets
  // SysErrorMessage still find the system's own text for it.
  EXPECT_EQ(code, ERROR_APPLICATION_BIT | ECONNREFUSED);
  EXPECT_EQ(SysErrorMessage(code), "Connection refused");
}

TEST(LastError, SystemTextsAsTheRunTimeLibraryGivesThem) {
  EXPECT_EQ(SysErrorMessage(2), "The system cannot find the file specified");
  EXPECT_EQ(SysErrorMessage(3), "The system cannot find the path specified");
  EXPECT_EQ(SysErrorMessage(5), "Access is denied");
  EXPECT_EQ(SysErrorMessage(183), "Cannot create a file when that file already exists");
  EXPECT_EQ(SysErrorMessage(0), "The operation completed successfully");
  EXPECT_EQ(SysErrorMessage(0xFFFFFFFFu), "Unknown error (4294967295)");
  EXPECT_EQ(SysErrorMessage(9999), "Unknown error (9999)");
}
