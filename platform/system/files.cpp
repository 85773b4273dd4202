/*
 * Implements Windows-style file handles on top of POSIX descriptors. CreateFileA turns the path
 * into kernel form, opens or creates the file, settles sharing through advisory record locks and
 * registers a TFileObject that owns the descriptor. The other handle calls look that object up
 * again through FileOf, work on its descriptor and report failure through the thread's last error.
 * The read/write position lives in the kernel's open file description, so ReadFile, WriteFile,
 * SetFilePointerEx and SetEndOfFile all act on the same position. The time helpers convert between
 * Unix time, FILETIME ticks and day-number dates.
 */
#include "platform/system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/system/file_system.h"

namespace {

// Bytes far beyond any real data on which each open handle keeps shared
// open-file-description locks telling its access and what it denies.
constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
// Offsets from kLockBase, one byte per statement an opener can make. Every process sharing a file
// must use the same numbers, or their checks miss each other.
enum LockByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// Read locks from different openers coexist on one byte, so any number of handles can make the
// same statement. The call does not wait, and the kernel drops the lock when the last descriptor
// of the open file description closes.
bool LockShared(int fd, LockByte b) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + b;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds a lock on the byte.
bool HeldByOthers(int fd, LockByte b) {
  // Asking about a write lock makes any other opener's read lock count as a conflict. F_OFD_GETLK
  // only reports and places nothing, and locks of this same description never conflict with it. A
  // query that fails counts as nobody holding the byte.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + b;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Owns the descriptor: it is closed when the last shared pointer goes, so a call still using the
// object keeps the descriptor open. The access flags record what the caller asked for, which can
// be less than the descriptor allows.
class TFileObject : public TKernelObject {
 public:
  TFileObject(int fd, bool canRead, bool canWrite, Utf8String deleteOnClose)
      : fd_(fd), canRead_(canRead), canWrite_(canWrite), deleteOnClose_(std::move(deleteOnClose)) {}
  ~TFileObject() override {
    // The name goes before the descriptor closes, so the sharing locks stay in force until the
    // path is gone.
    if (!deleteOnClose_.empty()) unlink(deleteOnClose_.c_str());
    close(fd_);
  }
  int Fd() const override { return fd_; }
  bool CanRead() const { return canRead_; }
  bool CanWrite() const { return canWrite_; }

 private:
  int fd_;
  bool canRead_;
  bool canWrite_;
  Utf8String deleteOnClose_;
};

std::shared_ptr<TFileObject> FileOf(HANDLE h) {
  std::shared_ptr<TKernelObject> o = LookupHandle(h);
  if (!o) return nullptr;
  // A handle can name another kind of kernel object; the cast turns that into ERROR_INVALID_HANDLE
  // instead of treating it as a file.
  auto f = std::dynamic_pointer_cast<TFileObject>(o);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// The file a ReadFile or WriteFile call transfers with, once the call's
// arguments are checked; null with the last error set otherwise.
std::shared_ptr<TFileObject> FileForTransfer(HANDLE h, bool writing, const void* buffer, DWORD count,
                                             DWORD* done, void* overlapped) {
  // Cleared before any check, so a refused call reports zero bytes.
  if (done) *done = 0;
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = FileOf(h);
  if (!f) return nullptr;
  // Checked here because the descriptor may be open for both directions when the caller asked only
  // to write.
  if (!(writing ? f->CanWrite() : f->CanRead())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (count > 0 && !buffer) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  return f;
}

// Read-only means that no write bit is set for anyone: mode 0444 qualifies, 0644 does not.
bool IsReadOnlyAttribute(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

HANDLE Fail(std::uint32_t code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Utf8String ToKernelPath(const AnsiString& path) {
  Utf8String p = AnsiToUtf8(path);
  // Replacing after the conversion is safe for accented letters: UTF-8 uses only bytes of 0x80 and
  // above for them, so a backslash byte is always a real separator. "a\b.txt" becomes "a/b.txt".
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

AnsiString FromKernelPath(const Utf8String& path) { return Utf8ToAnsi(path); }

// The order matters: open or create, refuse folders and read-only files, settle sharing, and only
// then truncate, so a refused open leaves existing content alone.
HANDLE CreateFileA(const AnsiString& fileName, DWORD desiredAccess, DWORD shareMode,
                   const void* /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  if (fileName.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  // With neither access requested the file is still opened, but the handle can neither read nor
  // write and skips the sharing check.
  const bool wantRead = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
  const bool wantWrite = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  bool truncate = false;
  bool mayCreate = false;
  switch (creationDisposition) {
    case CREATE_NEW: mayCreate = true; break;
    case CREATE_ALWAYS: mayCreate = true; truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: mayCreate = true; break;
    case TRUNCATE_EXISTING:
      if (!wantWrite) return Fail(ERROR_INVALID_PARAMETER);
      truncate = true;
      break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  const Utf8String path = ToKernelPath(fileName);

  // Write access asks for read too, so the sharing locks (which need a
  // readable descriptor) can be taken; a file that only lets us write is
  // opened write-only and then takes part in no sharing check.
  // Opening never waits: a FIFO without a writer or a port without carrier
  // would hold the caller for ever. Blocking reads and writes come back below.
  int baseFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) baseFlags |= O_DSYNC;
  int fd = -1;
  bool existed = true;
  bool readable = true;
  // Opening and creating are separate steps, so that existed tells which one happened. Another
  // process may create or delete the file between them; each such race costs one round, and eight
  // rounds bound the loop.
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    if (creationDisposition != CREATE_NEW) {
      fd = open(path.c_str(), baseFlags | (wantWrite || truncate ? O_RDWR : O_RDONLY));
      if (fd < 0 && errno == EACCES && wantWrite && !wantRead) {
        fd = open(path.c_str(), baseFlags | O_WRONLY);
        readable = false;
      }
      if (fd >= 0) break;
      if (errno != ENOENT || !mayCreate) break;
    }
    // Create it; EEXIST means another opener was quicker: open theirs.
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // O_EXCL guarantees that a success here made the file. The mode governs later opens only, so a
    // new 0444 file can still be written through this descriptor.
    fd = open(path.c_str(), baseFlags | O_RDWR | O_CREAT | O_EXCL, mode);
    existed = fd < 0;
    if (fd >= 0 || errno != EEXIST || creationDisposition == CREATE_NEW) break;
  }
  if (fd < 0) {
    int err = errno;
    // ENOENT from a create attempt means a missing folder. Without one, MissingPathError finds out
    // whether the file or its folder is absent.
    if (err == ENOENT) return Fail(mayCreate ? ERROR_PATH_NOT_FOUND : MissingPathError(fileName));
    if (err == EISDIR) return Fail(ERROR_ACCESS_DENIED);
    return Fail(Win32ErrorFromErrno(err));
  }

  struct stat st {};
  int fl = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    close(fd);
    return Fail(Win32ErrorFromErrno(err));
  }
  // A folder opens without error for reading, so it has to be refused here. The permission bits
  // are tested explicitly because a privileged process can open a read-only file for writing; a
  // file just created is exempt.
  if (S_ISDIR(st.st_mode) || (existed && (wantWrite || truncate) && IsReadOnlyAttribute(st))) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }

  // Sharing: announce our access and what we deny, then look for an opener
  // that our access offends or whose access we deny. Announcing before
  // looking means two racing openers cannot both miss each other.
  if (readable && (wantRead || wantWrite)) {
    const bool sharesRead = shareMode & FILE_SHARE_READ;
    const bool sharesWrite = shareMode & FILE_SHARE_WRITE;
    bool locks = true;
    if (wantRead) locks = locks && LockShared(fd, kHasRead);
    if (wantWrite) locks = locks && LockShared(fd, kHasWrite);
    // For example, a reader that shares only reading locks kHasRead and kDeniesWrite. A later
    // writer finds kDeniesWrite held and gets ERROR_SHARING_VIOLATION.
    if (!sharesRead) locks = locks && LockShared(fd, kDeniesRead);
    if (!sharesWrite) locks = locks && LockShared(fd, kDeniesWrite);
    // A file system or device without record locks takes no part in sharing.
    if (locks) {
      bool conflict = (wantRead && HeldByOthers(fd, kDeniesRead)) ||
                      (wantWrite && HeldByOthers(fd, kDeniesWrite)) ||
                      (!sharesRead && HeldByOthers(fd, kHasRead)) ||
                      (!sharesWrite && HeldByOthers(fd, kHasWrite));
      if (conflict) {
        close(fd);
        // Another opener can slip in between the creation and this check; the file this call made
        // is then removed again.
        if (!existed) unlink(path.c_str());
        return Fail(ERROR_SHARING_VIOLATION);
      }
    }
  }

  // Done only after sharing is settled. A new file is already empty, and devices and pipes have no
  // length to cut.
  if (truncate && existed && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    return Fail(Win32ErrorFromErrno(err));
  }
  if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  Utf8String deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ? path : Utf8String();
  HANDLE h = RegisterHandle(std::make_shared<TFileObject>(fd, wantRead, wantWrite, deleteOnClose));
  // Windows tells the caller that an existing file was opened or replaced.
  const bool reportExisted =
      existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS);
  // The success case is set too, so a caller testing for ERROR_ALREADY_EXISTS never sees a stale
  // value.
  SetLastError(reportExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

bool ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped) {
  auto f = FileForTransfer(h, false, buffer, count, bytesRead, overlapped);
  if (!f) return false;
  struct stat st {};
  const bool regular = fstat(f->Fd(), &st) == 0 && S_ISREG(st.st_mode);
  char* p = static_cast<char*>(buffer);
  DWORD total = 0;
  // A disk file is read until count is reached or the file ends. With 100 bytes left and 4096
  // requested, the first read gives 100, the second 0, and the call succeeds with 100; at the end
  // of the file it succeeds with 0.
  while (total < count) {
    ssize_t n = read(f->Fd(), p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (bytesRead) *bytesRead = total;
      SetLastError(err == EISDIR ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
      return false;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
    // Ports and pipes hand over what they have; only disk files are filled.
    if (!regular) break;
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

bool WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped) {
  auto f = FileForTransfer(h, true, buffer, count, bytesWritten, overlapped);
  if (!f) return false;
  const char* p = static_cast<const char*>(buffer);
  DWORD total = 0;
  // Unlike reading, writing continues after a short transfer for pipes and devices as well. On
  // failure the caller learns how many bytes went out before it.
  while (total < count) {
    ssize_t n = write(f->Fd(), p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (bytesWritten) *bytesWritten = total;
      SetLastError(Win32ErrorFromErrno(err));
      return false;
    }
    // Treated as a full disk, since retrying a write that makes no progress could loop for ever.
    if (n == 0) {
      if (bytesWritten) *bytesWritten = total;
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return true;
}

bool SetFilePointerEx(HANDLE h, std::int64_t distance, std::int64_t* newPosition, DWORD moveMethod) {
  auto f = FileOf(h);
  if (!f) return false;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
  }
  // Work out the target first, so a move before the start changes nothing.
  std::int64_t origin = 0;
  if (whence == SEEK_CUR) {
    // Fails for pipes and other files without a position, leaving origin at -1 for the check
    // below.
    origin = lseek(f->Fd(), 0, SEEK_CUR);
  } else if (whence == SEEK_END) {
    struct stat st {};
    origin = fstat(f->Fd(), &st) == 0 ? st.st_size : -1;
  }
  if (origin < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // Origin is not negative here, so adding a negative distance cannot overflow; the positive case
  // compares by subtraction to avoid overflowing. From origin 10, a distance of -10 gives 0 and
  // passes, while -11 gives ERROR_NEGATIVE_SEEK.
  if ((distance < 0 && origin + distance < 0) ||
      (distance > 0 && origin > INT64_MAX - distance)) {
    SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return false;
  }
  off_t r = lseek(f->Fd(), static_cast<off_t>(origin + distance), SEEK_SET);
  if (r < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (newPosition) *newPosition = r;
  SetLastError(ERROR_SUCCESS);
  return true;
}

DWORD SetFilePointer(HANDLE h, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod) {
  std::int64_t distance;
  if (distanceHigh) {
    // The low half goes through an unsigned type so its sign does not spread into the high half:
    // high -1 with low -16 gives -16. Without a high part, the low value alone is signed.
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distanceLow));
  } else {
    distance = distanceLow;
  }
  std::int64_t pos = 0;
  if (!SetFilePointerEx(h, distance, &pos, moveMethod)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) {
    *distanceHigh = static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(pos) >> 32));
  } else if (pos > 0xFFFFFFFELL) {
    // Without a high part the position must fit in 32 bits; the move stays.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, a valid low half can equal INVALID_SET_FILE_POINTER; the caller tells them
  // apart by the last error, which SetFilePointerEx set to ERROR_SUCCESS.
  return static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu);
}

bool GetFileSizeEx(HANDLE h, std::int64_t* size) {
  auto f = FileOf(h);
  if (!f) return false;
  struct stat st {};
  if (fstat(f->Fd(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (size) *size = st.st_size;
  SetLastError(ERROR_SUCCESS);
  return true;
}

DWORD GetFileSize(HANDLE h, DWORD* sizeHigh) {
  std::int64_t size = 0;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  // A size of 5 GiB (0x140000000) gives high 1 and low 0x40000000. Without sizeHigh the upper half
  // is lost.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32);
  return static_cast<DWORD>(static_cast<std::uint64_t>(size) & 0xFFFFFFFFu);
}

bool FlushFileBuffers(HANDLE h) {
  auto f = FileOf(h);
  if (!f) return false;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // EINVAL and EROFS mean the descriptor does not support syncing, as with a pipe, so they count
  // as success.
  if (fsync(f->Fd()) != 0 && errno != EINVAL && errno != EROFS) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool SetEndOfFile(HANDLE h) {
  auto f = FileOf(h);
  if (!f) return false;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  off_t pos = lseek(f->Fd(), 0, SEEK_CUR);
  // Cuts the file at the current position, or extends it with zero bytes when the position lies
  // past the end. The position itself does not move.
  if (pos < 0 || ftruncate(f->Fd(), pos) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

std::int64_t UnixTimeToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 -> 1970
  // FILETIME counts 100-nanosecond ticks, so one second adds 10000000 and 250 nanoseconds add 2.
  return kEpochDifference + seconds * 10000000LL + nanoseconds / 100;
}

bool GetFileLastWriteTime(HANDLE h, std::int64_t* fileTime) {
  auto f = FileOf(h);
  if (!f) return false;
  struct stat st {};
  if (fstat(f->Fd(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (fileTime) *fileTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

double FileTimeToLocalDateTime(std::int64_t fileTime) {
  constexpr std::int64_t kEpochDifference = 116444736000000000LL;
  std::int64_t ticks = fileTime - kEpochDifference;
  std::int64_t seconds = ticks / 10000000LL;
  std::int64_t rest = ticks % 10000000LL;
  // Division rounds toward zero, so times before 1970 need a borrow to keep the fraction positive:
  // -1 tick becomes second -1 plus 9999999 ticks.
  if (rest < 0) {
    rest += 10000000LL;
    --seconds;
  }
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  // Local wall-clock seconds since 1970, then days since 30 December 1899.
  std::int64_t localSeconds = seconds + local.tm_gmtoff;
  constexpr double kDaysTo1970 = 25569.0;
  // The whole part is the day and the fraction the time of day: noon local time on 1 January 1970
  // is 43200 seconds, giving 25569.5.
  return kDaysTo1970 + (static_cast<double>(localSeconds) + rest / 1e7) / 86400.0;
}
