#include "platform/system/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/last_error.h"

void ForgetLastFailure() {
  SetLastError(ERROR_SUCCESS);
  errno = 0;
}

bool ShortOfDescriptors() {
  const int err = errno;
  if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES || err == EMFILE || err == ENFILE) return true;
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const bool short_of = errno == EMFILE || errno == ENFILE;
    errno = err;
    return short_of;
  }
  ::close(fd);
  errno = err;
  return false;
}
