#include "platform/comm/comm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/files.h"

namespace {

std::atomic<std::uint32_t> g_stall_ms{30000};

class TPortObject : public TKernelObject {
 public:
  TPortObject(int fd, bool tty) : fd_(fd), tty_(tty) {}
  ~TPortObject() override {
    // The exclusive mode belongs to the terminal, not to this descriptor:
    // it is taken back, so the next opener is not refused.
    if (tty_) ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  int Fd() const override { return fd_; }
  bool Tty() const { return tty_; }
  COMMTIMEOUTS Timeouts() {
    std::lock_guard<std::mutex> g(lock_);
    return timeouts_;
  }
  void SetTimeouts(const COMMTIMEOUTS& t) {
    std::lock_guard<std::mutex> g(lock_);
    timeouts_ = t;
  }

 private:
  int fd_;
  bool tty_;
  std::mutex lock_;
  COMMTIMEOUTS timeouts_;
};

std::shared_ptr<TPortObject> PortOf(HANDLE h) {
  auto o = std::dynamic_pointer_cast<TPortObject>(LookupHandle(h));
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "COM12" / "lpt1" -> the name; nothing for anything else.
std::optional<TPortName> NameOfWord(std::string_view w) {
  if (w.size() < 4 || w.size() > 12) return std::nullopt;
  TPortName p;
  if (SameAscii(w.substr(0, 3), "COM")) p.serial = true;
  else if (SameAscii(w.substr(0, 3), "LPT")) p.serial = false;
  else return std::nullopt;
  if (w[3] < '1' || w[3] > '9') return std::nullopt;
  std::uint64_t n = 0;
  for (char c : w.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return std::nullopt;
  p.number = static_cast<std::uint32_t>(n);
  return p;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a port text into the port's word (when it starts with one) and the
// rest after it (and after its colon).
std::string_view SkipPortWord(std::string_view text, std::optional<TPortName>* name) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::size_t b = i;
  while (i < text.size() && !IsBlank(text[i]) && text[i] != ':') ++i;
  std::optional<TPortName> n = NameOfWord(text.substr(b, i - b));
  if (name) *name = n;
  if (!n) return text;
  if (i < text.size() && text[i] == ':') ++i;
  return text.substr(i);
}

struct TBaud {
  DWORD rate;
  speed_t speed;
};
const TBaud kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<DWORD> ParseBaud(std::string_view v) {
  if (v.empty() || v.size() > 9) return std::nullopt;
  DWORD n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<DWORD>(c - '0');
  }
  // The mode command's two-digit short forms.
  switch (v.size() == 2 ? n : 0) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    default: break;
  }
  if (n == 0) return std::nullopt;
  return n;
}

std::optional<BYTE> ParseParity(std::string_view v) {
  if (v.size() != 1) return std::nullopt;
  switch (Lower(v[0])) {
    case 'n': return NOPARITY;
    case 'o': return ODDPARITY;
    case 'e': return EVENPARITY;
    case 'm': return MARKPARITY;
    case 's': return SPACEPARITY;
    default: return std::nullopt;
  }
}

std::optional<BYTE> ParseData(std::string_view v) {
  if (v.size() != 1 || v[0] < '5' || v[0] > '8') return std::nullopt;
  return static_cast<BYTE>(v[0] - '0');
}

std::optional<BYTE> ParseStop(std::string_view v) {
  if (v == "1") return ONESTOPBIT;
  if (v == "1.5") return ONE5STOPBITS;
  if (v == "2") return TWOSTOPBITS;
  return std::nullopt;
}

std::optional<bool> ParseOnOff(std::string_view v) {
  if (SameAscii(v, "on")) return true;
  if (SameAscii(v, "off")) return false;
  return std::nullopt;
}

std::vector<std::string_view> Split(std::string_view s, auto isSep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSep(s[i])) ++i;
    std::size_t b = i;
    while (i < s.size() && !isSep(s[i])) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool ParseKeywordForm(std::string_view text, DCB& d) {
  for (std::string_view word : Split(text, IsBlank)) {
    std::size_t eq = word.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = word.substr(0, eq), v = word.substr(eq + 1);
    if (SameAscii(key, "baud")) {
      auto b = ParseBaud(v);
      if (!b) return false;
      d.BaudRate = *b;
    } else if (SameAscii(key, "parity")) {
      auto p = ParseParity(v);
      if (!p) return false;
      d.Parity = *p;
      d.fParity = *p != NOPARITY;
    } else if (SameAscii(key, "data")) {
      auto b = ParseData(v);
      if (!b) return false;
      d.ByteSize = *b;
    } else if (SameAscii(key, "stop")) {
      auto s = ParseStop(v);
      if (!s) return false;
      d.StopBits = *s;
    } else if (SameAscii(key, "to") || SameAscii(key, "idsr")) {
      auto on = ParseOnOff(v);
      if (!on) return false;
      if (SameAscii(key, "idsr")) d.fDsrSensitivity = *on;
    } else if (SameAscii(key, "xon")) {
      auto on = ParseOnOff(v);
      if (!on) return false;
      d.fOutX = d.fInX = *on;
    } else if (SameAscii(key, "odsr")) {
      auto on = ParseOnOff(v);
      if (!on) return false;
      d.fOutxDsrFlow = *on;
    } else if (SameAscii(key, "octs")) {
      auto on = ParseOnOff(v);
      if (!on) return false;
      d.fOutxCtsFlow = *on;
    } else if (SameAscii(key, "dtr")) {
      if (SameAscii(v, "hs")) d.fDtrControl = DTR_CONTROL_HANDSHAKE;
      else if (auto on = ParseOnOff(v)) d.fDtrControl = *on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
      else return false;
    } else if (SameAscii(key, "rts")) {
      if (SameAscii(v, "hs")) d.fRtsControl = RTS_CONTROL_HANDSHAKE;
      else if (SameAscii(v, "tg")) d.fRtsControl = RTS_CONTROL_TOGGLE;
      else if (auto on = ParseOnOff(v)) d.fRtsControl = *on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
      else return false;
    } else {
      return false;
    }
  }
  return true;
}

// "9600,n,8,1[,p]": any part may be left out from the right.
bool ParseCommaForm(std::string_view text, DCB& d) {
  std::vector<std::string_view> parts;
  std::size_t b = 0;
  for (;;) {
    std::size_t c = text.find(',', b);
    parts.push_back(Trim(text.substr(b, c == std::string_view::npos ? std::string_view::npos : c - b)));
    if (c == std::string_view::npos) break;
    b = c + 1;
  }
  if (parts.size() > 5) return false;
  if (parts.size() >= 1) {
    auto v = ParseBaud(parts[0]);
    if (!v) return false;
    d.BaudRate = *v;
  }
  if (parts.size() >= 2 && !parts[1].empty()) {
    auto p = ParseParity(parts[1]);
    if (!p) return false;
    d.Parity = *p;
    d.fParity = *p != NOPARITY;
  }
  if (parts.size() >= 3 && !parts[2].empty()) {
    auto v = ParseData(parts[2]);
    if (!v) return false;
    d.ByteSize = *v;
  }
  if (parts.size() >= 4 && !parts[3].empty()) {
    auto v = ParseStop(parts[3]);
    if (!v) return false;
    d.StopBits = *v;
  }
  if (parts.size() == 5 && !parts[4].empty()) {
    if (parts[4].size() != 1) return false;
    switch (Lower(parts[4][0])) {
      case 'x': d.fOutX = d.fInX = true; break;
      case 'p': d.fOutxCtsFlow = true; d.fRtsControl = RTS_CONTROL_HANDSHAKE; break;
      case 'e': case 'b': case 'r': break;
      default: return false;
    }
  }
  return true;
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

AnsiString TPortName::Text() const { return (serial ? "COM" : "LPT") + std::to_string(number); }

std::optional<TPortName> ParsePortName(const AnsiString& text) {
  std::optional<TPortName> name;
  SkipPortWord(text, &name);
  return name;
}

AnsiString PortDevicePath(const TPortName& port) {
  const AnsiString name = port.Text();
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(DEVICE_MAP_KEY)) {
      for (const AnsiString& device : reg.GetValueNames()) {
        TRegDataType type = reg.GetDataType(device);
        if (type != rdString && type != rdExpandString) continue;
        AnsiString mapped = reg.ReadString(device);
        while (!mapped.empty() && (mapped.back() == ':' || IsBlank(mapped.back()))) mapped.pop_back();
        if (!device.empty() && SameAscii(mapped, name)) return device;
      }
    }
  } catch (const Exception&) {
    // An unreadable device map is no map: the default paths serve.
  }
  return (port.serial ? "/dev/ttyS" : "/dev/lp") + std::to_string(port.number - 1);
}

HANDLE OpenPort(const AnsiString& portText) {
  std::optional<TPortName> name = ParsePortName(portText);
  if (!name) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const Utf8String path = ToKernelPath(PortDevicePath(*name));
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    SetLastError(err == EBUSY ? ERROR_SHARING_VIOLATION
                 : err == ENOENT ? ERROR_FILE_NOT_FOUND
                                 : Win32ErrorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  auto fail = [fd](std::uint32_t code) {
    close(fd);
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(Win32ErrorFromErrno(errno));
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  // The port is this handle's alone: other openers through this layer are
  // refused by the lock, other programs on a terminal by its exclusive mode.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail(ERROR_SHARING_VIOLATION);
  const bool tty = isatty(fd) == 1;
  if (tty) {
    ioctl(fd, TIOCEXCL);
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
      // Raw bytes, no modem lines waited for: the printer gets what is sent.
      speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
      cfmakeraw(&t);
      t.c_cflag |= CLOCAL | CREAD;
      cfsetispeed(&t, in);
      cfsetospeed(&t, out);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  return RegisterHandle(std::make_shared<TPortObject>(fd, tty));
}

bool BuildCommDCBA(const AnsiString& def, DCB* dcb) {
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  std::optional<TPortName> name;
  std::string_view rest = Trim(SkipPortWord(def, &name));
  DCB d = *dcb;
  bool ok = rest.empty() ? true
            : rest.find('=') != std::string_view::npos ? ParseKeywordForm(rest, d)
                                                      : ParseCommaForm(rest, d);
  if (!ok) return Fail(ERROR_INVALID_PARAMETER);
  *dcb = d;
  return true;
}

bool GetCommState(HANDLE port, DCB* dcb) {
  auto p = PortOf(port);
  if (!p) return false;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  termios t{};
  if (!p->Tty() || tcgetattr(p->Fd(), &t) != 0) return Fail(ERROR_INVALID_FUNCTION);
  DCB d;
  speed_t s = cfgetospeed(&t);
  for (const TBaud& b : kBauds)
    if (b.speed == s) d.BaudRate = b.rate;
  switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
  }
  d.fParity = (t.c_cflag & PARENB) != 0;
  if (!d.fParity) d.Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR) d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  d.StopBits = !(t.c_cflag & CSTOPB) ? ONESTOPBIT : d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  d.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  d.fRtsControl = d.fOutxCtsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  d.fOutX = (t.c_iflag & IXON) != 0;
  d.fInX = (t.c_iflag & IXOFF) != 0;
  *dcb = d;
  return true;
}

bool SetCommState(HANDLE port, const DCB* dcb) {
  auto p = PortOf(port);
  if (!p) return false;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  termios t{};
  if (!p->Tty() || tcgetattr(p->Fd(), &t) != 0) return Fail(ERROR_INVALID_FUNCTION);
  const TBaud* baud = nullptr;
  for (const TBaud& b : kBauds)
    if (b.rate == dcb->BaudRate) baud = &b;
  if (!baud || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
      dcb->StopBits > TWOSTOPBITS || (dcb->StopBits == ONE5STOPBITS && dcb->ByteSize != 5) ||
      (dcb->StopBits == TWOSTOPBITS && dcb->ByteSize == 5))
    return Fail(ERROR_INVALID_PARAMETER);
  cfsetispeed(&t, baud->speed);
  cfsetospeed(&t, baud->speed);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[dcb->ByteSize - 5];
  switch (dcb->Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (dcb->StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (dcb->fOutX) t.c_iflag |= IXON;
  if (dcb->fInX) t.c_iflag |= IXOFF;
  t.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(p->Fd(), TCSANOW, &t) != 0) return Fail(Win32ErrorFromErrno(errno));
  return true;
}

bool SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
  auto p = PortOf(port);
  if (!p) return false;
  if (inQueue == 0 || outQueue == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (!p->Tty()) return Fail(ERROR_INVALID_FUNCTION);
  return true;
}

bool SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
  auto p = PortOf(port);
  if (!p) return false;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  if (!p->Tty()) return Fail(ERROR_INVALID_FUNCTION);
  p->SetTimeouts(*timeouts);
  return true;
}

bool GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
  auto p = PortOf(port);
  if (!p) return false;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  *timeouts = p->Timeouts();
  return true;
}

bool WritePort(HANDLE port, const void* data, DWORD count, DWORD* written) {
  if (written) *written = 0;
  auto p = PortOf(port);
  if (!p) return false;
  if (count > 0 && !data) return Fail(ERROR_NOACCESS);
  const char* bytes = static_cast<const char*>(data);
  DWORD done = 0;
  const std::int64_t stall = PortStallLimit();
  std::int64_t lastProgress = NowMs();
  // Write time-outs set on the port bound the whole write, as on Windows:
  // the multiplier per byte plus the constant.
  const COMMTIMEOUTS t = p->Timeouts();
  const std::int64_t total = static_cast<std::int64_t>(t.WriteTotalTimeoutMultiplier) * count +
                             static_cast<std::int64_t>(t.WriteTotalTimeoutConstant);
  const std::int64_t deadline = total > 0 ? lastProgress + total : 0;
  while (done < count) {
    std::int64_t left = stall - (NowMs() - lastProgress);
    if (deadline) left = std::min(left, deadline - NowMs());
    if (left <= 0) {
      // The device has taken nothing for the whole limit: the write ends
      // with what went out, as a port's write time-out ends it.
      if (written) *written = done;
      SetLastError(ERROR_SEM_TIMEOUT);
      return true;
    }
    pollfd pfd{p->Fd(), POLLOUT, 0};
    int r = poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return Fail(Win32ErrorFromErrno(errno));
    }
    if (r == 0) continue;
    if (!(pfd.revents & POLLOUT)) {
      // Hung up or failed: the device is gone.
      if (written) *written = done;
      return Fail(ERROR_GEN_FAILURE);
    }
    ssize_t n = write(p->Fd(), bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      int err = errno;
      if (written) *written = done;
      return Fail(err == EIO ? ERROR_GEN_FAILURE : Win32ErrorFromErrno(err));
    }
    if (n > 0) {
      done += static_cast<DWORD>(n);
      lastProgress = NowMs();
    }
  }
  if (written) *written = done;
  SetLastError(ERROR_SUCCESS);
  return true;
}

void SetPortStallLimit(std::uint32_t milliseconds) { g_stall_ms = milliseconds; }
std::uint32_t PortStallLimit() { return g_stall_ms; }
