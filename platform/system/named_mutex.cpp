#include "platform/system/named_mutex.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/system/files.h"
#include "platform/system/last_error.h"

namespace {

class TMutexObject : public TKernelObject {
 public:
  explicit TMutexObject(int fd) : fd_(fd) {}
  ~TMutexObject() override { close(fd_); }
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

// The user's folder for lock files, made when missing; empty (with the last
// error set) when it cannot be trusted.
std::string LockFolder() {
  std::string dir;
  if (const char* d = getenv("QX_MUTEX_DIR"); d && *d) {
    dir = d;
  } else if (const char* r = getenv("XDG_RUNTIME_DIR"); r && *r) {
    dir = std::string(r) + "/qx-mutex";
  } else {
    const char* t = getenv("TMPDIR");
    dir = std::string(t && *t ? t : "/tmp") + "/qx-mutex-" + std::to_string(getuid());
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno();
    return std::string();
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return std::string();
  }
  // Someone else's folder, or one others may write into, could hold lock
  // files planted to keep our programs from starting.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0022) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::string();
  }
  return dir;
}

// A file name for any mutex name: letters, digits, '-', '_' and '.' stay,
// every other byte of the UTF-8 name becomes %XX; an over-long name is
// shortened and made unique with a hash of the whole name.
std::string FileNameFor(const AnsiString& name) {
  Utf8String utf8 = AnsiToUtf8(name);
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || (c == '.' && !out.empty())) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.size() > 200) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : utf8) {
      h ^= c;
      h *= 1099511628211ull;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 180) + tail;
  }
  return out + ".lock";
}

bool SetLock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

HANDLE CreateMutexA(const void* /*securityAttributes*/, bool /*initialOwner*/, const AnsiString& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string folder = LockFolder();
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + FileNameFor(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  bool existed;
  if (SetLock(fd, F_WRLCK, false)) {
    // Nobody else holds the name: keep it, now shared, so later openers see
    // it exists. Turning a lock into a shared one is atomic.
    existed = false;
    SetLock(fd, F_RDLCK, false);
  } else if (errno == EAGAIN || errno == EACCES) {
    existed = true;
    // Another first opener may be between its two steps: wait for it.
    if (!SetLock(fd, F_RDLCK, true)) {
      SetLastErrorFromErrno();
      close(fd);
      return nullptr;
    }
  } else {
    SetLastErrorFromErrno();
    close(fd);
    return nullptr;
  }
  HANDLE h = RegisterHandle(std::make_shared<TMutexObject>(fd));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}
