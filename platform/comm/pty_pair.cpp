#include "platform/comm/pty_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/comm/comm.h"
#include "platform/registry/registry.h"

namespace {
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

TPtyPair::TPtyPair() {
  far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (far_ < 0) return;
  char name[128] = {};
  if (grantpt(far_) != 0 || unlockpt(far_) != 0 || ptsname_r(far_, name, sizeof name) != 0) {
    close(far_);
    far_ = -1;
    return;
  }
  path_ = name;
  // The port end stays open here too, so the pair lives between the
  // program's opens and closes of its port.
  near_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (near_ >= 0) {
    termios t{};
    if (tcgetattr(near_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(near_, TCSANOW, &t);
    }
  }
  int fl = fcntl(far_, F_GETFL);
  fcntl(far_, F_SETFL, fl | O_NONBLOCK);
}

TPtyPair::~TPtyPair() {
  if (near_ >= 0) close(near_);
  CloseFar();
}

void TPtyPair::MapAs(const AnsiString& portName) const {
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(DEVICE_MAP_KEY, true);
  reg.WriteString(path_, portName);
}

std::string TPtyPair::Read(std::size_t count, std::uint32_t timeoutMs) {
  std::string out;
  const std::int64_t end = NowMs() + timeoutMs;
  char buf[65536];
  while (far_ >= 0 && out.size() < count) {
    std::int64_t left = end - NowMs();
    if (left <= 0) break;
    pollfd p{far_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(far_, buf, std::min(sizeof buf, count - out.size()));
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return out;
}

std::string TPtyPair::ReadUntilQuiet(std::uint32_t quietMs, std::uint32_t timeoutMs) {
  std::string out;
  const std::int64_t end = NowMs() + timeoutMs;
  char buf[65536];
  while (far_ >= 0) {
    std::int64_t left = std::min<std::int64_t>(end - NowMs(), quietMs);
    if (left <= 0) break;
    pollfd p{far_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = read(far_, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return out;
}

void TPtyPair::CloseFar() {
  if (far_ >= 0) close(far_);
  far_ = -1;
}
