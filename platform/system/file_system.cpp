#include "platform/system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool FailErrno() {
  SetLastErrorFromErrno();
  return false;
}

Utf8String StripTrailingSlashes(Utf8String p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

Utf8String ParentOf(const Utf8String& path) {
  Utf8String p = StripTrailingSlashes(path);
  auto slash = p.rfind('/');
  if (slash == Utf8String::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

Utf8String BaseOf(const Utf8String& path) {
  Utf8String p = StripTrailingSlashes(path);
  auto slash = p.rfind('/');
  return slash == Utf8String::npos ? p : p.substr(slash + 1);
}

bool IsDir(const Utf8String& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::uint32_t MissingKernelPathError(const Utf8String& p) {
  return IsDir(ParentOf(p)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The error for a failed call on a path: ENOENT told apart into a missing
// file and a missing folder, the rest mapped as usual.
std::uint32_t PathErrno(int err, const Utf8String& p) {
  if (err == ENOENT) return MissingKernelPathError(p);
  return Win32ErrorFromErrno(err);
}

bool FailPath(const Utf8String& p) {
  SetLastError(PathErrno(errno, p));
  return false;
}

mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

void SyncFolder(const Utf8String& folder) {
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Fills a new temporary file beside target with fill, flushes it, gives it
// mode and renames it to target (not replacing an existing one when
// noReplace). The temporary file never outlives a failure.
bool ReplaceViaTemp(const Utf8String& target, mode_t mode, bool noReplace,
                    const std::function<bool(int fd)>& fill, int* keep = nullptr) {
  Utf8String folder = ParentOf(target);
  Utf8String tmpl = folder + "/." + BaseOf(target) + ".tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return FailPath(folder + "/x");
  bool ok = fill(fd) && fsync(fd) == 0 && fchmod(fd, mode) == 0;
  int err = errno;
  if (keep && ok) {
    *keep = fd;
  } else if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    int r = noReplace ? renameat2(AT_FDCWD, name.data(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                      : rename(name.data(), target.c_str());
    if (r != 0 && noReplace && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: check, then rename.
      struct stat st {};
      if (lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
      } else {
        r = rename(name.data(), target.c_str());
      }
    }
    ok = r == 0;
    err = errno;
  }
  if (!ok) {
    if (keep && *keep >= 0) {
      close(*keep);
      *keep = -1;
    }
    unlink(name.data());
    SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(err));
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Follows a symbolic link, so that replacing the file replaces its target.
Utf8String ResolveLink(const Utf8String& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(p.c_str(), nullptr)) {
      Utf8String r(real);
      free(real);
      return r;
    }
  }
  return p;
}

bool CopyKernelFile(const Utf8String& from, const Utf8String& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailPath(from);
  struct stat st {};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = errno;
    close(in);
    return Fail(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
  }
  Utf8String target = ResolveLink(to);
  struct stat tst {};
  if (stat(target.c_str(), &tst) == 0) {
    if (failIfExists) {
      close(in);
      return Fail(ERROR_FILE_EXISTS);
    }
    if (S_ISDIR(tst.st_mode) || IsReadOnlyFile(tst)) {
      close(in);
      return Fail(ERROR_ACCESS_DENIED);
    }
  }
  bool ok = ReplaceViaTemp(target, st.st_mode & 07777, failIfExists, [&](int out) {
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return true;
      if (!WriteAll(out, buf.data(), static_cast<std::size_t>(n))) return false;
    }
  });
  close(in);
  return ok;
}

}  // namespace

std::uint32_t MissingPathError(const AnsiString& path) {
  return MissingKernelPathError(ToKernelPath(path));
}

bool FileExists(const AnsiString& path) {
  struct stat st {};
  return !path.empty() && stat(ToKernelPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& path) { return !path.empty() && IsDir(ToKernelPath(path)); }

bool IsRegularFile(const AnsiString& path) {
  struct stat st {};
  return !path.empty() && stat(ToKernelPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

DWORD GetFileAttributesA(const AnsiString& path) {
  Utf8String p = ToKernelPath(path);
  struct stat st {};
  if (path.empty() || stat(p.c_str(), &st) != 0) {
    SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : PathErrno(errno, p));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnlyFile(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributesA(const AnsiString& path, DWORD attributes) {
  Utf8String p = ToKernelPath(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return FailPath(p);
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(0222);
  } else if ((mode & 0222) == 0) {
    mode |= S_IWUSR | (0222 & ~ProcessUmask());
  }
  if (mode != (st.st_mode & 07777) && chmod(p.c_str(), mode) != 0) return FailErrno();
  return true;
}

bool GetFileLastWriteTime(const AnsiString& path, std::int64_t* fileTime) {
  Utf8String p = ToKernelPath(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return FailPath(p);
  if (fileTime) *fileTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

bool DeleteFile(const AnsiString& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String p = ToKernelPath(path);
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return FailPath(p);
  if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(p.c_str()) != 0) return FailPath(p);
  return true;
}

bool MoveFileEx(const AnsiString& from, const AnsiString& to, DWORD flags) {
  if (from.empty() || to.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String src = ToKernelPath(from);
  Utf8String dst = ToKernelPath(to);
  struct stat sst {};
  if (lstat(src.c_str(), &sst) != 0) return FailPath(src);
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  struct stat dst_st {};
  if (lstat(dst.c_str(), &dst_st) == 0) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dst_st.st_mode) || IsReadOnlyFile(dst_st)) return Fail(ERROR_ACCESS_DENIED);
  }
  int r = replace ? rename(src.c_str(), dst.c_str())
                  : renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (r != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    r = lstat(dst.c_str(), &dst_st) == 0 ? (errno = EEXIST, -1) : rename(src.c_str(), dst.c_str());
  }
  if (r != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(sst.st_mode)) {
      if (!CopyKernelFile(src, dst, !replace)) return false;
      if (unlink(src.c_str()) != 0) return FailPath(src);
      return true;
    }
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno();
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolder(ParentOf(dst));
  return true;
}

bool MoveFile(const AnsiString& from, const AnsiString& to) {
  return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED);
}

bool RenameFile(const AnsiString& from, const AnsiString& to) { return MoveFile(from, to); }

bool MoveFileReplacing(const AnsiString& from, const AnsiString& to) {
  return MoveFileEx(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

bool CopyFile(const AnsiString& from, const AnsiString& to, bool failIfExists) {
  if (from.empty() || to.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return CopyKernelFile(ToKernelPath(from), ToKernelPath(to), failIfExists);
}

bool CreateDir(const AnsiString& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String p = ToKernelPath(path);
  if (mkdir(p.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno();
  }
  return true;
}

bool ForceDirectories(const AnsiString& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String p = StripTrailingSlashes(ToKernelPath(path));
  if (IsDir(p)) return true;
  for (std::size_t pos = 1; pos <= p.size(); ++pos) {
    if (pos != p.size() && p[pos] != '/') continue;
    Utf8String part = p.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return FailErrno();
  }
  if (!IsDir(p)) return Fail(ERROR_PATH_NOT_FOUND);
  return true;
}

bool RemoveDir(const AnsiString& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String p = ToKernelPath(path);
  if (rmdir(p.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
    return FailPath(p);
  }
  return true;
}

AnsiString GetTempPath() {
  Utf8String dir = "/tmp";
  if (const char* t = getenv("TMPDIR"); t && *t && IsDir(t)) dir = t;
  if (dir.back() != '/') dir += '/';
  return FromKernelPath(dir);
}

AnsiString CreateTempFile(const AnsiString& folder, const AnsiString& prefix) {
  Utf8String dir = StripTrailingSlashes(ToKernelPath(folder.empty() ? GetTempPath() : folder));
  Utf8String tmpl = dir + "/" + ToKernelPath(prefix) + "XXXXXX.tmp";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    FailPath(dir + "/x");
    return AnsiString();
  }
  close(fd);
  return FromKernelPath(name.data());
}

AnsiString CreateTempDirectory(const AnsiString& prefix) {
  Utf8String tmpl = ToKernelPath(GetTempPath()) + ToKernelPath(prefix) + "XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    FailErrno();
    return AnsiString();
  }
  return FromKernelPath(name.data());
}

bool WriteFileAtomically(const AnsiString& path, std::string_view data) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return WriteKernelFileAtomically(ToKernelPath(path), data);
}

bool WriteKernelFileAtomically(const Utf8String& path, std::string_view data) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Utf8String target = ResolveLink(path);
  mode_t mode = 0666 & ~ProcessUmask();
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
    mode = st.st_mode & 07777;
  } else if (!IsDir(ParentOf(target))) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  return ReplaceViaTemp(target, mode, false,
                        [&](int fd) { return WriteAll(fd, data.data(), data.size()); });
}

bool WriteFileAtomicallyNoFollow(const AnsiString& path, std::string_view data) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const Utf8String target = ToKernelPath(path);
  mode_t mode = 0666 & ~ProcessUmask();
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  } else if (!IsDir(ParentOf(target))) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  return ReplaceViaTemp(target, mode, false, [&](int fd) { return WriteAll(fd, data.data(), data.size()); });
}

bool AppendToFile(const AnsiString& path, std::string_view data) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const Utf8String p = ToKernelPath(path);
  const int fd = open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FailPath(p);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  const bool ok = WriteAll(fd, data.data(), data.size());
  const int err = errno;
  // Part of the data written (a full disk) would leave a broken end that
  // the next addition follows: the file is cut back to what it was.
  [[maybe_unused]] const int cut = ok ? 0 : ftruncate(fd, st.st_size);
  close(fd);
  if (!ok) return Fail(Win32ErrorFromErrno(err));
  return true;
}

bool FlushFileToDisk(const AnsiString& path, bool withFolder) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const Utf8String p = ToKernelPath(path);
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FailPath(p);
  const bool ok = fdatasync(fd) == 0;
  const int err = errno;
  close(fd);
  if (!ok) return Fail(Win32ErrorFromErrno(err));
  if (withFolder) SyncFolder(ParentOf(p));
  return true;
}

bool WriteNewFile(const AnsiString& path, std::string_view data) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const Utf8String p = ToKernelPath(path);
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Fail(ERROR_FILE_EXISTS) : FailPath(p);
  const bool ok = WriteAll(fd, data.data(), data.size());
  const int err = errno;
  close(fd);
  if (!ok) {
    unlink(p.c_str());
    return Fail(Win32ErrorFromErrno(err));
  }
  return true;
}

bool ReadWholeFile(const AnsiString& path, std::string& data, std::uint64_t maxBytes) {
  data.clear();
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return ReadKernelFile(ToKernelPath(path), data, maxBytes);
}

bool ReadKernelFile(const Utf8String& p, std::string& data, std::uint64_t maxBytes) {
  data.clear();
  if (p.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailPath(p);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = errno;
    close(fd);
    return Fail(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return Fail(ERROR_FILE_TOO_LARGE);
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return Fail(Win32ErrorFromErrno(err));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      close(fd);
      return Fail(ERROR_FILE_TOO_LARGE);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  data = std::move(out);
  return true;
}

TAppendFile::~TAppendFile() {
  if (fd_ >= 0) close(fd_);
}

std::shared_ptr<TAppendFile> TAppendFile::Open(const AnsiString& path, bool create) {
  if (path.empty()) {
    Fail(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const Utf8String p = ToKernelPath(path);
  const int fd = open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    if (errno == ELOOP) Fail(ERROR_ACCESS_DENIED);
    else if (errno == EISDIR) Fail(ERROR_DIRECTORY);
    else FailPath(p);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return std::shared_ptr<TAppendFile>(new TAppendFile(path, fd));
}

std::shared_ptr<TAppendFile> TAppendFile::Replace(const AnsiString& path, std::string_view data) {
  if (path.empty()) {
    Fail(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const Utf8String target = ToKernelPath(path);
  mode_t mode = 0666 & ~ProcessUmask();
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      Fail(ERROR_DIRECTORY);
      return nullptr;
    }
    if (IsReadOnlyFile(st)) {
      Fail(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  } else if (!IsDir(ParentOf(target))) {
    Fail(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  int kept = -1;
  if (!ReplaceViaTemp(target, mode, false, [&](int fd) { return WriteAll(fd, data.data(), data.size()); }, &kept))
    return nullptr;
  // The descriptor that wrote the file goes on adding to it.
  const int flags = fcntl(kept, F_GETFL);
  if (flags < 0 || fcntl(kept, F_SETFL, flags | O_APPEND) != 0) {
    const int err = errno;
    close(kept);
    SetLastError(Win32ErrorFromErrno(err));
    return nullptr;
  }
  return std::shared_ptr<TAppendFile>(new TAppendFile(path, kept));
}

bool TAppendFile::Append(std::string_view data) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return FailErrno();
  const bool ok = WriteAll(fd_, data.data(), data.size());
  const int err = errno;
  // Part of the data written (a full disk) would leave a broken end that
  // the next addition follows: the file is cut back to what it was.
  if (!ok) {
    [[maybe_unused]] const int cut = ftruncate(fd_, st.st_size);
    return Fail(Win32ErrorFromErrno(err));
  }
  return true;
}

bool TAppendFile::Flush(bool withFolder) {
  if (fdatasync(fd_) != 0) return FailErrno();
  if (withFolder) SyncFolder(ParentOf(ToKernelPath(path_)));
  return true;
}

std::uint64_t TAppendFile::Size() const {
  struct stat st {};
  return fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::vector<AnsiString> FilesInFolder(const AnsiString& folder, const AnsiString& prefix, const AnsiString& suffix) {
  std::vector<AnsiString> names;
  const Utf8String dir = ToKernelPath(folder.empty() ? AnsiString(".") : folder);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    FailPath(dir);
    return names;
  }
  const Utf8String pre = ToKernelPath(prefix), suf = ToKernelPath(suffix);
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() < pre.size() + suf.size() || name.substr(0, pre.size()) != pre ||
        name.substr(name.size() - suf.size()) != suf)
      continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(FromKernelPath(Utf8String(name)));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool ProcessRuns(std::uint32_t pid) {
  if (pid == 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
