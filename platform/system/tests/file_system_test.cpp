/*
 * Checks the file functions against real files, each test in its own TempFolder: return values,
 * the Windows numbers left in the last error, and what is on disk afterwards. Slurp and Spit use
 * plain streams, so the functions under test do not judge themselves. Many refusals are followed
 * by a look at the old content or a count of files, because a refused call must change nothing and
 * leave nothing behind. The later tests cover TAppendFile, TDiskFlusher and a write cut short by a
 * size limit.
 */
#include "platform/system/file_system.h"
#include "platform/system/disk_flusher.h"
#include "platform/system/last_error.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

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

int FilesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(FileSystem, ExistenceAndAttributes) {
  TempFolder t;
  Spit(t / "f", "x");
  EXPECT_TRUE(FileExists(t / "f"));
  EXPECT_FALSE(FileExists(t.path()));
  EXPECT_TRUE(DirectoryExists(t.path()));
  EXPECT_FALSE(DirectoryExists(t / "f"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(GetFileAttributesA(t / "f"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(t.path()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(t / "none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The last error tells a missing file from a missing folder on the way to it.
  EXPECT_EQ(GetFileAttributesA(t / "none/x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributesA(t / "f", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(t / "f"), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(t / "f", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(t / "f"), FILE_ATTRIBUTE_NORMAL);
  std::int64_t ft = 0;
  EXPECT_TRUE(GetFileLastWriteTime(t / "f", &ft));
  double dt = FileTimeToLocalDateTime(ft);
  EXPECT_GT(dt, 45000.0);  // after 2023
  EXPECT_LT(dt, 80000.0);
}

TEST(FileSystem, DeleteRefusals) {
  TempFolder t;
  Spit(t / "f", "x");
  Spit(t / "ro", "x");
  chmod((t / "ro").c_str(), 0444);
  const struct {
    std::string path;
    std::uint32_t error;
  } cases[] = {
      {t / "missing", ERROR_FILE_NOT_FOUND},
      {t / "missing/x", ERROR_PATH_NOT_FOUND},
      {t.path(), ERROR_ACCESS_DENIED},
      {t / "ro", ERROR_ACCESS_DENIED},  // read-only, even for root
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DeleteFile(c.path)) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  EXPECT_TRUE(FileExists(t / "ro"));
  EXPECT_TRUE(DeleteFile(t / "f"));
  EXPECT_FALSE(FileExists(t / "f"));
}

TEST(FileSystem, MoveAndCopy) {
  TempFolder t;
  Spit(t / "a", "A");
  Spit(t / "b", "B");
  // A plain move must not replace: b still holds B, and only MoveFileReplacing may put A there.
  EXPECT_FALSE(MoveFile(t / "a", t / "b"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Slurp(t / "b"), "B");
  EXPECT_TRUE(MoveFileReplacing(t / "a", t / "b"));
  EXPECT_FALSE(FileExists(t / "a"));
  EXPECT_EQ(Slurp(t / "b"), "A");
  EXPECT_TRUE(RenameFile(t / "b", t / "c"));
  EXPECT_EQ(Slurp(t / "c"), "A");
  EXPECT_FALSE(MoveFile(t / "none", t / "d"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFile(t / "c", t / "no/d"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // The execute bits would not come from an ordinary file creation, so finding 0750 on d shows
  // that the copy took over the source's permissions.
  chmod((t / "c").c_str(), 0750);
  EXPECT_TRUE(CopyFile(t / "c", t / "d", true));
  EXPECT_EQ(Slurp(t / "d"), "A");
  EXPECT_EQ(ModeOf(t / "d"), 0750u);
  // The source now differs from the copy, so the checks below can tell a refused copy (d stays A)
  // from a replacing one (d becomes C).
  Spit(t / "c", "C");
  EXPECT_FALSE(CopyFile(t / "c", t / "d", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Slurp(t / "d"), "A");
  EXPECT_TRUE(CopyFile(t / "c", t / "d", false));
  EXPECT_EQ(Slurp(t / "d"), "C");
  chmod((t / "d").c_str(), 0444);
  EXPECT_FALSE(CopyFile(t / "c", t / "d", false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A POSIX rename asks for rights on the folder, not on the file it replaces, so the refusal for
  // a read-only target has to come from MoveFileReplacing itself.
  EXPECT_FALSE(MoveFileReplacing(t / "c", t / "d"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FilesIn(t.path()), 2);  // no temporary file left behind
}

TEST(FileSystem, Folders) {
  TempFolder t;
  EXPECT_TRUE(CreateDir(t / "x"));
  EXPECT_FALSE(CreateDir(t / "x"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDir(t / "y/z"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Makes y, z and w in one call and takes a trailing slash. The repeat without the slash succeeds
  // too, as the folder is already there.
  EXPECT_TRUE(ForceDirectories(t / "y/z/w/"));
  EXPECT_TRUE(DirectoryExists(t / "y/z/w"));
  EXPECT_TRUE(ForceDirectories(t / "y/z/w"));
  Spit(t / "y/z/w/f", "");
  // f is a plain file, so no folder can be made below it.
  EXPECT_FALSE(ForceDirectories(t / "y/z/w/f/g"));
  EXPECT_FALSE(RemoveDir(t / "y/z/w"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFile(t / "y/z/w/f"));
  EXPECT_TRUE(RemoveDir(t / "y/z/w"));
  EXPECT_FALSE(DirectoryExists(t / "y/z/w"));
}

TEST(FileSystem, TemporaryFiles) {
  TempFolder t;
  AnsiString a = CreateTempFile(t.path(), "qx");
  AnsiString b = CreateTempFile(t.path(), "qx");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  // rfind with start 0 can match only at the beginning, which makes this a starts-with test.
  EXPECT_EQ(a.rfind(t / "qx", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_TRUE(CreateTempFile(t / "none", "qx").empty());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  AnsiString d = CreateTempDirectory("qxtest");
  ASSERT_TRUE(DirectoryExists(d));
  EXPECT_EQ(ModeOf(d), 0700u);
  EXPECT_TRUE(RemoveDir(d));
  EXPECT_EQ(GetTempPath().back(), '/');
}

TEST(FileSystem, AtomicWriteReplacesWholeFiles) {
  TempFolder t;
  const std::string f = t / "data.txt";
  ASSERT_TRUE(WriteFileAtomically(f, "first"));
  EXPECT_EQ(Slurp(f), "first");
  chmod(f.c_str(), 0640);
  // The length is given because a zero byte sits in the middle: handled as a C string, the data
  // would end after 3 bytes instead of 7.
  ASSERT_TRUE(WriteFileAtomically(f, std::string("sec\0ond", 7)));
  EXPECT_EQ(Slurp(f), std::string("sec\0ond", 7));
  EXPECT_EQ(ModeOf(f), 0640u);  // permissions are kept
  // A link is followed: its target gets the new content.
  std::filesystem::create_symlink(f, t / "link");
  // A rename onto the link's own name would turn it into a plain file, so the link must survive
  // while data.txt changes.
  ASSERT_TRUE(WriteFileAtomically(t / "link", "third"));
  EXPECT_TRUE(std::filesystem::is_symlink(t / "link"));
  EXPECT_EQ(Slurp(f), "third");
  // Refusals leave the old file.
  chmod(f.c_str(), 0444);
  EXPECT_FALSE(WriteFileAtomically(f, "fourth"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Slurp(f), "third");
  EXPECT_FALSE(WriteFileAtomically(t / "none/x", "x"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // These are data.txt and link: neither the writes nor the refusals left a temporary file.
  EXPECT_EQ(FilesIn(t.path()), 2);

  std::string back;
  EXPECT_TRUE(ReadWholeFile(f, back));
  EXPECT_EQ(back, "third");
  // The limit of 4 is one below the 5 bytes of the file. back still holds the earlier text and
  // must come out empty.
  EXPECT_FALSE(ReadWholeFile(f, back, 4));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(ReadWholeFile(t / "none", back));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ReadWholeFile(t.path(), back));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(DiskFlusher, FlushesWhatWasAskedAndSaysWhatFailed) {
  TempFolder dir;
  const std::string a = dir / "a.txt", b = dir / "b.txt";
  Spit(a, "a\n");
  // b.txt does not exist yet, so its Open has to make the file; a.txt is already there.
  const auto fa = TAppendFile::Open(a, false), fb = TAppendFile::Open(b, true);
  ASSERT_TRUE(fa && fb);
  TDiskFlusher flusher;
  // Two files asked one after the other: neither is passed over.
  flusher.Flush(fa, true);
  flusher.Flush(fb, false);
  flusher.Wait();
  EXPECT_EQ(flusher.TakeFailure(), 0u);
  EXPECT_TRUE(fb->Append("b\n"));
  EXPECT_EQ(Slurp(b), "b\n");
  // A folder cannot be kept for adding to, nor can a link be followed.
  EXPECT_FALSE(TAppendFile::Open(dir.path(), false));
  std::filesystem::create_symlink(a, dir / "link.txt");
  EXPECT_FALSE(TAppendFile::Open(dir / "link.txt", false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A file written anew comes back open on the descriptor that wrote it: the
// next additions go to the new file, and the old one is whole until then.
TEST(AppendFile, AFileReplacedKeepsAddingToTheNewFile) {
  TempFolder dir;
  const std::string a = dir / "a.txt";
  // first stays open on the old file while Replace puts a new one under the same name.
  const auto first = TAppendFile::Open(a, true);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->Append("old\n"));
  const auto second = TAppendFile::Replace(a, "new\n");
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->Append("more\n"));
  EXPECT_EQ(Slurp(a), "new\nmore\n");
  // Four bytes from the replacement and five from the addition.
  EXPECT_EQ(second->Size(), 9u);
  // A folder in the file's place, and a read-only file, are not replaced.
  std::filesystem::create_directories(dir / "d.txt");
  EXPECT_FALSE(TAppendFile::Replace(dir / "d.txt", "x"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  std::filesystem::permissions(a, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
  EXPECT_FALSE(TAppendFile::Replace(a, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Slurp(a), "new\nmore\n");
}

TEST(DiskFlusher, AnEndFlushesWhatWaitsWithoutItsPause) {
  TempFolder dir;
  const std::string a = dir / "a.txt";
  Spit(a, "a\n");
  const auto file = TAppendFile::Open(a, false);
  ASSERT_TRUE(file);
  const auto start = std::chrono::steady_clock::now();
  {
    // The inner block destroys the flusher before the time is taken, so whatever its destructor
    // still has to do counts in the measurement.
    TDiskFlusher flusher;
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(file->Append("line\n"));
      flusher.Flush(file, false);
    }
  }
  // Fifty requests are served by a flush or two, not fifty pauses.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50 * TDiskFlusher::FLUSH_PAUSE / 2);
  // 2 bytes from Spit and 50 lines of 5 bytes make 252: no addition is lost.
  EXPECT_EQ(Slurp(a).size(), 2u + 50u * 5u);
}

// An addition the disk takes only part of (here a file size limit, as a
// full disk would) leaves the file as it was, not with a broken end.
TEST(FileSystem, AnAppendThatFailsHalfwayLeavesTheFileAsItWas) {
  TempFolder dir;
  const std::string a = dir / "a.txt";
  Spit(a, "first\n");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; with the signal
  // ignored the write fails with an error instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so the old value can be set back without privileges. The 6
  // bytes already in the file leave room for 9994 of the 20001 asked for.
  small.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool appended = AppendToFile(a, std::string(20000, 'x') + "\n");
  // The error is kept and the limit lifted before anything is checked: later calls may change the
  // last error, and the test's own output may be going to a file.
  const std::uint32_t error = GetLastError();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(appended);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(Slurp(a), "first\n");
  // With the limit gone the file takes additions again, right behind its old end.
  EXPECT_TRUE(AppendToFile(a, "second\n"));
  EXPECT_EQ(Slurp(a), "first\nsecond\n");
}
