#include "platform/net/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Listeners sharing each port (see TIdTCPServer::Open), and the one of
// them that takes the clients of the addresses that do not crowd in (see
// IdSteerListeners).
constexpr int kListenersPerPort = 4;
constexpr int kQuietListener = 0;
// Crowding addresses whose clients the system sends to the other
// listeners at most (a program of the system has 4,096 instructions at
// most), and how often the steering follows them.
constexpr std::size_t kMostSteered = 3000;
constexpr auto kSteerAfter = std::chrono::milliseconds(100);
// An input buffer that grew past this size hands its memory back to the
// system when it is given up: the C library keeps what a thread frees in
// that thread's arena otherwise, and a few long lines on a few connections
// would leave the server hundreds of megabytes larger for good.
constexpr std::size_t kGiveBackAfter = 4 * 1024 * 1024;
// How long the acceptor waits at the connection limit for a connection
// to end, before it looks again.
constexpr auto kRoomWait = std::chrono::milliseconds(100);
// Connections cut off to make room that may still be ending beside the
// connection limit, at most (and no more than a quarter of the descriptors
// reserved beside the connections).
constexpr int kEndingBeyondLimit = 16;
// How long a newcomer waits at most for a connection to make room while
// others wait in the backlog.
constexpr auto kLongestRoomWait = std::chrono::milliseconds(250);
// Newcomers that wait aside for room at most, and how often they are
// looked at again.
constexpr std::size_t kMostAside = 16;
constexpr auto kAsideRetry = std::chrono::milliseconds(10);
// How long an address whose newcomer was refused counts as crowding in.
constexpr auto kCrowdingMemory = std::chrono::seconds(10);
// A connection whose first bytes had come this long before its handler
// first read them waited for the server (in the backlog, or for room at
// the connection limit): its first line is served only if its client is
// still there.
constexpr unsigned kLateAfterMs = 1000;

// Blocks of at least this size are mapped from the system on their own, so
// that freeing one gives it back at once. Set for good, the C library no
// longer raises it after each large free, which would otherwise leave the
// line buffers in the threads' arenas, where trimming never reaches the
// free room at their top.
constexpr int kOwnMappingFrom = 1024 * 1024;

void GiveFreedMemoryBack() { ::malloc_trim(0); }

// Raises the soft limit of open files to `wanted`, or as far as the hard
// limit allows; never lowers it.
void RaiseOpenFileLimit(rlim_t wanted) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= wanted) return;
  lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, lim.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

// Connections that `wanted` and the open-file limit in force allow with
// `reserved` descriptors kept for the rest of the process (a quarter of the
// limit at least).
int ConnectionsAllowed(int wanted, int reserved) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t files = lim.rlim_cur;
  const rlim_t reserve = static_cast<rlim_t>(std::max(0, reserved));
  const rlim_t allowed = std::max<rlim_t>(files > reserve ? files - reserve : 0, files / 4);
  return static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(allowed, static_cast<rlim_t>(wanted))));
}

// The program by which the system picks the listener of a port for a new
// client (see IdSteerListeners).
std::vector<sock_filter> SteeringProgram(int listeners, const std::vector<std::uint32_t>& addresses) {
  std::vector<sock_filter> p;
  if (addresses.empty() || listeners < 2) {
    // No listener this many: the system's own choice.
    p.push_back(BPF_STMT(BPF_RET | BPF_K, static_cast<__u32>(std::max(listeners, 1))));
    return p;
  }
  p.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(SKF_NET_OFF + 12)));  // source address
  // A comparison jumps over 255 instructions at most: the addresses go in
  // runs, each followed by its own way to the crowd's listeners.
  constexpr std::size_t kRun = 200;
  for (std::size_t i = 0; i < addresses.size(); i += kRun) {
    const std::size_t n = std::min(kRun, addresses.size() - i);
    for (std::size_t j = 0; j < n; ++j)
      p.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, addresses[i + j], static_cast<__u8>(n - j), 0));
    p.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 4, 0, 0));
    p.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(SKF_AD_OFF + SKF_AD_RANDOM)));
    p.push_back(BPF_STMT(BPF_ALU | BPF_MOD | BPF_K, static_cast<__u32>(listeners - 1)));
    p.push_back(BPF_STMT(BPF_ALU | BPF_ADD | BPF_K, 1));
    p.push_back(BPF_STMT(BPF_RET | BPF_A, 0));
  }
  p.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
  return p;
}

// A socket bound to a name of the system's own (not a file) for the TCP
// port, which one process at a time may hold; -1 when another holds it.
int PortLock(std::uint16_t port) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un u{};
  u.sun_family = AF_UNIX;
  const std::string name = "qx-tcp-port-" + std::to_string(port);
  std::memcpy(u.sun_path + 1, name.data(), name.size());  // sun_path[0] == 0: no file
  if (::bind(fd, reinterpret_cast<sockaddr*>(&u), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the bytes hold something besides line ends.
bool MoreThanLineEnds(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != '\n' && p[i] != '\r') return true;
  return false;
}

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

[[noreturn]] void RaiseSocketError(const char* what, int err) {
  throw EIdSocketError(ErrnoText(what, err).c_str());
}

// Length of the UTF-8 sequence that begins with b; a byte that begins none
// counts as one character.
std::size_t Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

}  // namespace

bool IdSteerListeners(int listener, int listeners, const std::vector<std::uint32_t>& crowd) {
  if (crowd.size() > kMostSteered) return false;
  std::vector<sock_filter> program = SteeringProgram(listeners, crowd);
  sock_fprog prog{static_cast<unsigned short>(program.size()), program.data()};
  // One listener's program serves its port's listeners all.
  return ::setsockopt(listener, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &prog, sizeof prog) == 0;
}

// ---- line memory gate ------------------------------------------------------

TIdLineGate::TIdLineGate(std::vector<TIdLineTier> tiers) : tiers_(std::move(tiers)), used_(tiers_.size(), 0) {}

void TIdLineGate::Acquire(std::size_t tier, const TIdConnState& state) {
  std::unique_lock<std::mutex> lock(m_);
  freed_.wait(lock, [&] { return cancelled_ || state.IsCut() || used_[tier] < tiers_[tier].Slots; });
  if (cancelled_ || state.IsCut()) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  ++used_[tier];
}

void TIdLineGate::Release(std::size_t tier) {
  std::lock_guard<std::mutex> lock(m_);
  --used_[tier];
  freed_.notify_all();
}

void TIdLineGate::Cancel() {
  std::lock_guard<std::mutex> lock(m_);
  cancelled_ = true;
  freed_.notify_all();
}

void TIdLineGate::Wake() {
  std::lock_guard<std::mutex> lock(m_);
  freed_.notify_all();
}

int TIdLineGate::InUse(std::size_t tier) const {
  std::lock_guard<std::mutex> lock(m_);
  return used_[tier];
}

// ---- service gate ----------------------------------------------------------

bool TIdServiceGate::Enter(const std::string& address, std::size_t bytes, TIdConnState& state, bool enter) {
  std::unique_lock<std::mutex> lock(m_);
  if (cancelled_ || state.IsCut()) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  TAddress& a = addresses_[address];
  TWaiter me;
  me.state = &state;
  me.bytes = budget_ ? bytes : 0;
  me.enter = enter;
  a.waiters.push_back(&me);
  byState_[&state] = &me;
  GiveTurns(a);
  if (me.stage == TWaiter::kBytes) GiveBytes();
  const bool waited = me.stage != TWaiter::kIn;
  me.cv.wait(lock, [&] { return me.stage == TWaiter::kIn || me.stage == TWaiter::kDropped || cancelled_ || state.IsCut(); });
  byState_.erase(&state);
  if (me.stage == TWaiter::kIn) return waited;
  // Cut off or stopping: the waiter takes itself out of its line.
  switch (me.stage) {
    case TWaiter::kTurn:
      a.waiters.remove(&me);
      GiveTurns(a);
      break;
    case TWaiter::kBytes:
      queue_[SizeClass(me.bytes)].erase(TKey{me.tag, me.ticket});
      --a.inService;
      GiveTurns(a);
      GiveBytes();
      break;
    default: break;
  }
  Forget(address);
  throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}

bool TIdServiceGate::LetIn(TWaiter& w) {
  if (w.enter ? !w.state->Resume() : w.state->IsCut()) return false;
  w.stage = TWaiter::kIn;
  w.cv.notify_one();
  return true;
}

void TIdServiceGate::GiveTurns(TAddress& a) {
  while (!a.waiters.empty() && (perAddress_ <= 0 || a.inService < perAddress_)) {
    TWaiter& w = *a.waiters.front();
    a.waiters.pop_front();
    if (w.state->IsCut()) {
      w.stage = TWaiter::kDropped;
      w.cv.notify_one();
      continue;
    }
    if (!w.bytes) {
      if (!LetIn(w)) {
        w.stage = TWaiter::kDropped;
        w.cv.notify_one();
        continue;
      }
      ++a.inService;
      continue;
    }
    // The turn is the line's while it waits for the bytes, so that the
    // address never has more lines on their way in. Its place in the
    // budget's line is where it is paid for: its bytes on from where the
    // address's last line was paid for, or from the line let in last when
    // that is later (an address that waited for nothing is no further
    // behind than that). A short line of an address that has none waiting
    // thus goes before a long one of any other address, however many
    // addresses keep long lines coming.
    ++a.inService;
    w.tag = std::max(clock_, a.charged) + w.bytes + kLineCost;
    a.charged = w.tag;
    w.ticket = nextTicket_++;
    w.stage = TWaiter::kBytes;
    queue_[SizeClass(w.bytes)].emplace(TKey{w.tag, w.ticket}, &w);
  }
}

std::size_t TIdServiceGate::SizeClass(std::size_t bytes) {
  std::size_t c = 0;
  for (std::size_t top = 1024; c + 1 < kSizeClasses && bytes >= top; top *= 2) ++c;
  return c;
}

void TIdServiceGate::GiveBytes() {
  // A line that does not fit is passed over by lines that do, so that a
  // short line is not held behind a long one; but not for ever: one passed
  // over this often is waited for.
  constexpr int kMostPasses = 64;
  // Lines of one size looked at past those that do not fit, at most. The
  // lines wait by size, so a short line is found at once however many long
  // ones wait before it.
  constexpr int kLookAhead = 64;
  while (used_ < budget_) {
    // The first in line, and the first in line of those that fit.
    TWaiter* first = nullptr;
    TWaiter* fits = nullptr;
    std::map<TKey, TWaiter*>* fitsIn = nullptr;
    for (auto& q : queue_) {
      int looked = 0;
      bool head = true;
      for (auto it = q.begin(); it != q.end() && looked < kLookAhead; ++it) {
        TWaiter& w = *it->second;
        if (w.state->IsCut()) continue;  // the waiter takes itself out
        if (head) {
          head = false;
          if (!first || it->first < TKey{first->tag, first->ticket}) first = &w;
        }
        if (used_ && used_ + w.bytes > budget_) {
          ++looked;
          continue;
        }
        if (!fits || it->first < TKey{fits->tag, fits->ticket}) {
          fits = &w;
          fitsIn = &q;
        }
        break;
      }
    }
    if (!fits || (fits != first && first->passed >= kMostPasses)) return;
    TWaiter& w = *fits;
    if (!LetIn(w)) continue;  // cut off just now: passed over from here on
    fitsIn->erase(TKey{w.tag, w.ticket});
    used_ += w.bytes;
    // The clock runs as the addresses with lines here share the budget:
    // a line's bytes move it on by their share, so that a short line that
    // comes now is paid for before the long lines every one of those
    // addresses has waiting.
    clock_ += (w.bytes + kLineCost) / std::max<std::size_t>(1, addresses_.size());
    if (&w != first) ++first->passed;
  }
}

void TIdServiceGate::Leave(const std::string& address, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = addresses_.find(address);
  if (it != addresses_.end()) {
    --it->second.inService;
    GiveTurns(it->second);
  }
  used_ -= std::min(used_, bytes);
  GiveBytes();
  if (it != addresses_.end()) Forget(address);
}

void TIdServiceGate::Forget(const std::string& address) {
  auto it = addresses_.find(address);
  // An address keeps its place in the budget's line while it has lines
  // there; one that has none starts level with the others anyway.
  if (it != addresses_.end() && it->second.inService == 0 && it->second.waiters.empty()) addresses_.erase(it);
}

void TIdServiceGate::Cancel() {
  std::lock_guard<std::mutex> lock(m_);
  cancelled_ = true;
  for (auto& [state, w] : byState_) w->cv.notify_one();
}

void TIdServiceGate::Wake(const TIdConnState& state) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = byState_.find(&state);
  if (it != byState_.end()) it->second->cv.notify_one();
}

// ---- I/O handler -----------------------------------------------------------

void TIdIOHandler::Close() {
  if (!closed_) {
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }
  LeaveService();
  ReleaseTiers(0);
  std::string().swap(in_);
  pos_ = 0;
  scan_ = 0;
  if (bigInput_) {
    bigInput_ = false;
    GiveFreedMemoryBack();
  }
}

bool TIdIOHandler::CutOff() {
  if (!state_.Cut()) return false;
  ::shutdown(fd_, SHUT_RDWR);
  if (gate_) gate_->Wake();
  if (service_) service_->Wake(state_);
  return true;
}

void TIdIOHandler::BeginWait() {
  if (!state_.Wait()) {
    closed_ = true;
    throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  }
}

void TIdIOHandler::EndWait() {
  if (!state_.Resume()) {
    closed_ = true;
    throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  }
}

bool TIdIOHandler::PeerGone() const {
  pollfd p{fd_, POLLRDHUP, 0};
  int r;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void TIdIOHandler::EnterService(std::size_t bytes) {
  const bool late = lateLine_;
  lateLine_ = false;
  bool waited = false;
  if (service_ && !inService_) {
    // The line is not taken until the gate lets it in: meanwhile the
    // connection owes its peer nothing, and may be cut off. The gate turns
    // it busy as it lets the line in.
    BeginWait();
    // Long lines hold slots of the line memory bound already.
    const std::size_t budget = held_ ? 0 : bytes;
    waited = service_->Enter(address_, budget, state_, true);
    inService_ = true;
    serviceBytes_ = budget;
  }
  // A client that gave up while its line waited is not answered, and what
  // the line asks is not done for nobody.
  if ((waited || late) && PeerGone()) {
    Close();
    throw EIdConnClosedGracefully("The peer left before its line was served.");
  }
}

void TIdIOHandler::LeaveService() {
  if (!inService_) return;
  inService_ = false;
  service_->Leave(address_, serviceBytes_);
  serviceBytes_ = 0;
}

void TIdIOHandler::Compact() {
  if (pos_ == 0) return;
  // Move the untaken bytes down only when the taken part is large, so a
  // stream of short lines costs no copying per line.
  if (pos_ >= kReadChunk || pos_ * 2 >= in_.size()) {
    in_.erase(0, pos_);
    pos_ = 0;
  }
}

void TIdIOHandler::Fill() {
  if (closed_ || state_.IsCut()) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  // Whatever the handler took has been dealt with: the connection waits on
  // its peer until bytes come.
  BeginWait();
  Compact();
  const std::size_t unread = in_.size() - pos_;
  if (!readBefore_) {
    readBefore_ = true;
    int pending = 0;
    tcp_info info{};
    socklen_t infoLen = sizeof info;
    lateLine_ = unread == 0 && ::ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0 &&
                ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &infoLen) == 0 &&
                info.tcpi_last_data_recv >= kLateAfterMs;
  }
  // Input that would grow past a step's threshold waits for a slot of that
  // step, so that the lines of all connections together hold bounded
  // memory; below it, a read takes no more than the threshold leaves room
  // for, so a short line arriving in pieces never needs a slot.
  std::size_t room = kReadChunk;
  if (gate_) {
    while (held_ < gate_->TierCount() && unread >= gate_->Threshold(held_)) {
      // A long line takes its address's turn before its first slot, so that
      // the lines of an address waiting for a turn hold no slot another
      // address's long line needs; it holds no bytes of the short lines.
      // The line is not let into service yet: it is still being read.
      if (held_ == 0 && service_ && !inService_) {
        service_->Enter(address_, 0, state_, false);
        inService_ = true;
        serviceBytes_ = 0;
      }
      gate_->Acquire(held_, state_);
      ++held_;
    }
    if (held_ < gate_->TierCount()) room = std::min(room, gate_->Threshold(held_) - unread);
  }
  // Every line has a time limit from its first byte, so that a client
  // that stops halfway, or sends a byte now and then without ever ending
  // the line, frees its connection and the slots its line holds. The rest
  // of an over-long line is held to it as well, or a client could stream
  // on for ever.
  // Only the time spent waiting for the line's bytes counts: not the
  // waits for a turn or for line memory above, nor the handling of the
  // line before it.
  int timeout = ReadTimeout;
  bool lineLimited = false;
  if (LineTimeLimit > 0 && lineBegun_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::milliseconds(LineTimeLimit) - readTime_).count();
    const int leftMs = static_cast<int>(std::max<decltype(left)>(0, left));
    if (timeout < 0 || leftMs <= timeout) {
      timeout = leftMs;
      lineLimited = true;
    }
  }
  const TClock::time_point asked = TClock::now();
  // Nothing of a line is here: the connection waits for its peer's next.
  idle_ = unread == 0 && !dropping_;
  struct TBusy {
    std::atomic<bool>& idle;
    ~TBusy() { idle = false; }
  } busy{idle_};
  if (timeout >= 0) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeout);
    while (r < 0 && errno == EINTR);
    if (r == 0) {
      if (!lineLimited) {
        EndWait();
        throw EIdReadTimeout("Read timed out.");
      }
      Close();
      throw EIdReadTimeout("The line did not come within its time limit.");
    }
    if (r < 0) RaiseSocketError("poll", errno);
  }
  // Received into a buffer of its own first, so an idle connection keeps no
  // more than it was sent.
  thread_local std::unique_ptr<char[]> chunk(new char[kReadChunk]);
  ssize_t n;
  do n = ::recv(fd_, chunk.get(), room, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    const int err = errno;
    closed_ = true;
    if (n == 0) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    RaiseSocketError("recv", err);
  }
  const TClock::time_point received = TClock::now();
  if (MoreThanLineEnds(chunk.get(), static_cast<std::size_t>(n))) lastActivity_ = received.time_since_epoch().count();
  // A line being dropped began long before; its time runs on. A line that
  // begins now had no time of its own before its first byte.
  if (!lineBegun_ || (unread == 0 && !dropping_)) {
    lineBegun_ = true;
    readTime_ = {};
  } else {
    readTime_ += received - asked;
  }
  in_.append(chunk.get(), static_cast<std::size_t>(n));
  if (in_.capacity() >= kGiveBackAfter) bigInput_ = true;
  EndWait();
}

void TIdIOHandler::ReleaseTiers(std::size_t keep) {
  while (gate_ && held_ > keep) gate_->Release(--held_);
}

void TIdIOHandler::Relax() {
  const std::size_t unread = in_.size() - pos_;
  // A new line begins: with bytes of it already here, its time runs from
  // now, when the server begins to read it.
  overLong_ = false;
  lineBegun_ = unread > 0;
  readTime_ = {};
  GiveBack();
}

void TIdIOHandler::GiveBack() {
  const std::size_t unread = in_.size() - pos_;
  if (!held_ && !bigInput_ && in_.capacity() <= 4 * kReadChunk) return;
  std::size_t keep = 0;
  while (keep < held_ && unread >= gate_->Threshold(keep)) ++keep;
  ReleaseTiers(keep);
  // A long line read earlier leaves a large buffer behind; hand it back.
  if (in_.capacity() > 4 * std::max(unread, kReadChunk)) {
    std::string rest(in_, pos_);
    in_.swap(rest);
    pos_ = 0;
    scan_ = 0;
  }
  // The caller has given up the long line too by now.
  if (bigInput_ && in_.capacity() < kGiveBackAfter) {
    bigInput_ = false;
    GiveFreedMemoryBack();
  }
}

std::string TIdIOHandler::ReadLn() {
  // The caller is done with the previous line: its service ends and its
  // memory steps go back.
  LeaveService();
  Relax();
  for (;;) {
    const std::size_t avail = in_.size() - pos_;
    const char* base = in_.data() + pos_;
    const void* lf = scan_ < avail ? std::memchr(base + scan_, '\n', avail - scan_) : nullptr;
    if (lf) {
      const std::size_t len = static_cast<const char*>(lf) - base;
      if (MaxLineLength && len > MaxLineLength) {
        scan_ = 0;
        overLong_ = true;
        throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
      }
      EnterService(len);
      std::string line;
      if (pos_ == 0 && len * 2 > in_.size()) {
        // A long line is most of the buffer: take the buffer itself and
        // keep only what follows the line.
        std::string rest(in_, len + 1);
        in_.resize(len);
        line.swap(in_);
        in_.swap(rest);
        pos_ = 0;
      } else {
        line.assign(base, len);
        pos_ += len + 1;
      }
      scan_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scan_ = avail;
    if (MaxLineLength && avail > MaxLineLength) {
      scan_ = 0;
      overLong_ = true;
      throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
    }
    Fill();
  }
}

std::string TIdIOHandler::ReadChar() {
  LeaveService();
  while (in_.size() == pos_) Fill();
  std::size_t want = Utf8SequenceLength(static_cast<unsigned char>(in_[pos_]));
  // A sequence is taken whole only while its continuation bytes follow; a
  // broken one gives its first byte alone.
  std::size_t got = 1;
  while (got < want) {
    if (pos_ + got == in_.size()) {
      try {
        Fill();
      } catch (const EIdException&) {
        break;
      }
      continue;
    }
    if ((static_cast<unsigned char>(in_[pos_ + got]) & 0xC0) != 0x80) break;
    ++got;
  }
  std::string ch = in_.substr(pos_, got);
  pos_ += got;
  scan_ = 0;
  return ch;
}

void TIdIOHandler::DiscardLn() {
  // The rest of a line ReadLn refused is still that line: its time runs on
  // from its first byte. Any other call drops a line that begins now.
  LeaveService();
  if (!overLong_) Relax();
  overLong_ = false;
  dropping_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{dropping_};
  for (;;) {
    const std::size_t avail = in_.size() - pos_;
    const void* lf = std::memchr(in_.data() + pos_, '\n', avail);
    if (lf) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - in_.data()) + 1;
      scan_ = 0;
      return;
    }
    pos_ = in_.size();
    scan_ = 0;
    // What is dropped holds neither memory nor slots while the rest comes.
    GiveBack();
    Fill();
  }
}

void TIdIOHandler::Write(const std::string& bytes) {
  if (closed_) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Noted before the bytes go: once the peer has them it may act at
    // once, on this connection or another, and its next activity must not
    // come out earlier than this one.
    Touch();
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The peer takes no more for now: a reply it does not read is no
      // reason to keep its connection from being cut off, nor to hold its
      // address's turn or the line bytes of every address meanwhile; the
      // line has been dealt with. A peer that takes nothing of it within
      // the line time limit is closed, and the reply's memory goes.
      LeaveService();
      BeginWait();
      pollfd p{fd_, POLLOUT, 0};
      int r;
      do r = ::poll(&p, 1, LineTimeLimit > 0 ? LineTimeLimit : -1);
      while (r < 0 && errno == EINTR);
      EndWait();
      if (r == 0) {
        Close();
        throw EIdReadTimeout("The reply was not taken within the line time limit.");
      }
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      closed_ = true;
      RaiseSocketError("send", err);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TIdIOHandler::WriteLn(const std::string& text) { Write(text + "\r\n"); }

// ---- server ----------------------------------------------------------------

struct TIdTCPServer::Conn {
  Conn(int fd, std::string ip, std::uint16_t port) : fd(fd), context(fd, std::move(ip), port) {}
  ~Conn() { ::close(fd); }
  int fd;
  TIdContext context;
  std::thread thread;
  bool finished = false;  // guarded by the server's mutex
  bool cutOff = false;    // cut off to make room; the same
};

TIdTCPServer::~TIdTCPServer() {
  try {
    SetActive(false);
  } catch (...) {
  }
}

bool TIdTCPServer::Active() const {
  std::lock_guard<std::mutex> lock(m_);
  return active_;
}

std::vector<std::uint16_t> TIdTCPServer::BoundPorts() const {
  std::lock_guard<std::mutex> lock(m_);
  return boundPorts_;
}

int TIdTCPServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_);
  return Running();
}

int TIdTCPServer::Running() const {
  int n = 0;
  for (const auto& c : conns_)
    if (!c->finished) ++n;
  return n;
}

void TIdTCPServer::Count(const Conn& c, int by) {
  serving_ += by;
  auto it = held_.try_emplace(c.context.PeerIP(), 0).first;
  if ((it->second += by) <= 0) held_.erase(it);
}

int TIdTCPServer::ConnectionLimit() const {
  std::lock_guard<std::mutex> lock(m_);
  return limit_;
}

int TIdTCPServer::AddressCap() const {
  std::lock_guard<std::mutex> lock(m_);
  return cap_;
}

int TIdTCPServer::EndingAllowance() const {
  // Their descriptors come out of the reserved ones for a moment.
  return std::max(1, std::min(kEndingBeyondLimit, ReservedDescriptors / 4));
}

bool TIdTCPServer::HoldsFairShare(const std::string& address) const {
  auto it = held_.find(address);
  const int own = it == held_.end() ? 0 : it->second;
  const int addresses = static_cast<int>(held_.size()) + (own == 0);
  return static_cast<long long>(own) * addresses >= limit_;
}

TIdTCPServer::Conn* TIdTCPServer::MakesRoomFor(const std::string& address, bool fairShareHeld, bool crowding) {
  // An address at its share makes room among its own connections, and only
  // with one idle: a machine that keeps reconnecting neither cuts off
  // another's connection nor a request of its own on its way. Below its
  // share, the newcomer takes the place of the address that holds the
  // most, of those that hold more than its own; of those that hold just
  // one more (the newcomer's address would hold as many as they would
  // then), only of one that crowds in itself, and only for a newcomer that
  // does not.
  auto it = held_.find(address);
  const int own = it == held_.end() ? 0 : it->second;
  const auto now = TIdIOHandler::TClock::now();
  Conn* best = nullptr;
  int bestHeld = 0;
  bool bestCrowding = false;
  TIdIOHandler::TClock::time_point oldest{};
  for (const auto& c : conns_) {
    if (c->finished || c->cutOff) continue;
    const std::string& ip = c->context.PeerIP();
    const TIdIOHandler& io = c->context.Connection().IOHandler();
    int held;
    bool itsCrowding = false;
    if (fairShareHeld) {
      // Its idlest, whatever it does: should that one not be idle after
      // all (its handler not back to wait yet, or a line of it on its
      // way), no other is cut off in its place.
      if (ip != address) continue;
      held = own;
    } else {
      held = held_[ip];
      if (held <= own || held < bestHeld || !io.Waiting()) continue;
      itsCrowding = Crowding(ip, now);
      if (held == own + 1 && (crowding || !itsCrowding)) continue;
    }
    const auto last = io.LastActivity();
    if (!best || held > bestHeld || (itsCrowding && !bestCrowding) ||
        (itsCrowding == bestCrowding && last < oldest)) {
      best = c.get();
      bestHeld = held;
      bestCrowding = itsCrowding;
      oldest = last;
    }
  }
  if (fairShareHeld && best && !best->context.Connection().IOHandler().Idle()) return nullptr;
  return best;
}

bool TIdTCPServer::Crowding(const std::string& address, TIdIOHandler::TClock::time_point now) const {
  auto it = crowding_.find(address);
  return it != crowding_.end() && now - it->second < kCrowdingMemory;
}

void TIdTCPServer::NoteCrowding(const std::string& address) {
  const auto now = TIdIOHandler::TClock::now();
  crowding_[address] = now;
  // Addresses that stopped crowding in are forgotten, so that a flood from
  // ever new addresses holds bounded memory.
  if (crowding_.size() > 4 * static_cast<std::size_t>(limit_) + 256)
    for (auto i = crowding_.begin(); i != crowding_.end();)
      i = now - i->second < kCrowdingMemory ? std::next(i) : crowding_.erase(i);
}

bool TIdTCPServer::CutOffFor(const std::string& address, bool fairShareHeld, bool crowding) {
  // A connection whose line is let into service just now is no longer
  // waiting, and is not cut off: the next one is.
  for (int tries = 0; tries < 8; ++tries) {
    Conn* victim = MakesRoomFor(address, fairShareHeld, crowding);
    if (!victim) return false;
    if (victim->context.Connection().IOHandler().CutOff()) {
      victim->cutOff = true;
      Count(*victim, -1);
      // It held more than its share: a newcomer of it does not push
      // another out in turn, or places would go round for ever.
      NoteCrowding(victim->context.PeerIP());
      return true;
    }
  }
  return false;
}

void TIdTCPServer::Steer() {
  const auto now = TIdIOHandler::TClock::now();
  if (limit_ <= 0 || now - lastSteer_ < kSteerAfter) return;
  lastSteer_ = now;
  // The addresses that crowd in, and those that hold their share of the
  // limit or more: their next newcomers would be refused at the limit, or
  // push others out.
  std::vector<std::uint32_t> addresses;
  auto add = [&](const std::string& address) {
    in_addr a{};
    if (addresses.size() < kMostSteered && ::inet_pton(AF_INET, address.c_str(), &a) == 1)
      addresses.push_back(ntohl(a.s_addr));
  };
  for (const auto& [address, when] : crowding_)
    if (now - when < kCrowdingMemory) add(address);
  for (const auto& [address, held] : held_)
    if (HoldsFairShare(address) && !Crowding(address, now)) add(address);
  std::sort(addresses.begin(), addresses.end());
  if (addresses == steered_) return;
  // A system that takes no program spreads the clients by itself.
  for (std::size_t i = 0; i < listeners_.size(); i += kListenersPerPort)
    IdSteerListeners(listeners_[i], kListenersPerPort, addresses);
  steered_ = std::move(addresses);
}

void TIdTCPServer::SetActive(bool active) {
  if (active == Active()) return;
  if (active)
    Open();
  else
    Close();
}

void TIdTCPServer::Open() {
  std::vector<TIdSocketHandle> binds = Bindings;
  if (binds.empty()) binds.push_back({"", DefaultPort});
  std::vector<int> fds;
  std::vector<std::uint16_t> ports;
  std::vector<int> locks;
  std::vector<std::uint16_t> lockedPorts;
  auto fail = [&](const std::string& text) {
    for (int fd : fds) ::close(fd);
    for (int fd : locks) ::close(fd);
    throw EIdCouldNotBindSocket(text.c_str());
  };
  for (const auto& b : binds) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(b.Port);
    if (b.IP.empty()) {
      addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, b.IP.c_str(), &addr.sin_addr) != 1) {
      fail("Could not bind socket. Invalid address " + b.IP + ".");
    }
    // A port that any other socket holds, another program's or one of our
    // own, is refused here: the listeners below share it only with each
    // other (a program of another user cannot join them either). Our own
    // servers first take a name of the system's for the port, held while
    // they listen, so that two starting at once do not both find it free.
    if (b.Port != 0) {
      if (std::find(lockedPorts.begin(), lockedPorts.end(), b.Port) == lockedPorts.end()) {
        const int lock = PortLock(b.Port);
        if (lock < 0) fail("Could not bind socket. Address and port are already in use.");
        locks.push_back(lock);
        lockedPorts.push_back(b.Port);
      }
      int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (probe < 0) fail(ErrnoText("socket", errno));
      int one = 1;
      ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(probe);
      if (!free) fail("Could not bind socket. Address and port are already in use.");
    }
    // Several listeners on the port, each with a backlog of its own, so
    // that clients reconnecting as fast as they can do not fill the
    // system's backlog: once it is full, a newcomer's connection is dropped
    // and tried again only seconds later.
    for (int k = 0; k < kListenersPerPort; ++k) {
      // Non-blocking, so that the acceptor empties the backlog and stops
      // when it is empty.
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) fail(ErrnoText("socket", errno));
      fds.push_back(fd);
      // Lets a restarted server take its port back while old connections
      // are in TIME_WAIT.
      int one = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0)
        fail("Could not bind socket. Address and port are already in use.");
      if (k == 0) {
        // A port the system chose is the one the others take too.
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ports.push_back(ntohs(addr.sin_port));
      }
    }
  }
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) fail(ErrnoText("pipe", errno));
  std::lock_guard<std::mutex> lock(m_);
  listeners_ = std::move(fds);
  portLocks_ = std::move(locks);
  boundPorts_ = std::move(ports);
  wakeRead_ = pipefd[0];
  wakeWrite_ = pipefd[1];
  stopping_ = false;
  gate_ = LineTiers.empty() ? nullptr : std::make_shared<TIdLineGate>(LineTiers);
  service_ = AddressServiceLimit > 0 || ShortLineServiceBytes > 0
                 ? std::make_shared<TIdServiceGate>(AddressServiceLimit, ShortLineServiceBytes)
                 : nullptr;
  limit_ = 0;
  cap_ = 0;
  if (MaxConnections > 0) {
    RaiseOpenFileLimit(static_cast<rlim_t>(MaxConnections) + static_cast<rlim_t>(std::max(0, ReservedDescriptors)));
    limit_ = ConnectionsAllowed(MaxConnections, ReservedDescriptors);
    int reserve = std::max(0, AddressReserve);
    if (AddressReserveShare > 0) reserve = std::max(reserve, limit_ / AddressReserveShare);
    cap_ = limit_ - std::min(reserve, limit_ - 1);
  }
  static std::once_flag mappingSet;
  std::call_once(mappingSet, [] { ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom); });
  active_ = true;
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void TIdTCPServer::AcceptLoop() {
  pthread_setname_np(pthread_self(), "tcp-accept");
  std::vector<pollfd> pfds;
  bool aside = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_);
      ReapFinished();
      if (stopping_) return;
      if (!waitingAside_.empty()) AdmitAside();
      aside = !waitingAside_.empty();
      Steer();
      pfds.clear();
      pfds.push_back({wakeRead_, POLLIN, 0});
      for (int fd : listeners_) pfds.push_back({fd, POLLIN, 0});
    }
    // The time-out lets finished connection threads be joined while no
    // client comes, and clients waiting aside be looked at again soon.
    int r = ::poll(pfds.data(), pfds.size(), aside ? static_cast<int>(kAsideRetry.count()) : 1000);
    if (r < 0 && errno != EINTR) return;
    if (pfds[0].revents) return;  // stopping
    // The backlogs are emptied as fast as clients come, so that a newcomer
    // never waits behind the reconnects of a machine that keeps at it: the
    // quiet listener's clients first, looked for again before each client
    // of the crowd's listeners, which go one from each in turn.
    // Back to the top after a few hundred, or a moment, so that the
    // steering follows the crowd closely.
    const auto until = std::chrono::steady_clock::now() + kSteerAfter / 5;
    for (int taken = 0; taken < 512 && std::chrono::steady_clock::now() < until;) {
      const int before = taken;
      for (std::size_t i = 1; i < pfds.size(); ++i) {
        const bool quiet = (i - 1) % kListenersPerPort == kQuietListener;
        if (quiet) {
          for (int q = 0; q < 64 && AcceptOne(pfds[i].fd); ++q) ++taken;
          continue;
        }
        if (!(pfds[i].revents & POLLIN)) continue;
        if (AcceptOne(pfds[i].fd))
          ++taken;
        else
          pfds[i].revents = 0;
      }
      if (taken == before) break;
    }
  }
}

bool TIdTCPServer::AcceptOne(int listener) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) {
      // Out of descriptors: the client stays in the backlog while the
      // connection idle the longest makes way, instead of the listener
      // being found ready again at once for ever.
      std::unique_lock<std::mutex> lock(m_);
      if (Running() == serving_) CutOffFor(std::string(), false, false);
      slotFreed_.wait_for(lock, kRoomWait);
      return false;
    }
    // The backlog is empty, or the client left before it was taken.
    return errno == ECONNABORTED || errno == EINTR || errno == EPROTO;
  }
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
  auto conn = std::make_shared<Conn>(fd, ip, ntohs(peer.sin_port));
  std::lock_guard<std::mutex> lock(m_);
  if (stopping_) return false;  // conn closes its socket as it goes
  const auto now = std::chrono::steady_clock::now();
  if (!waitingAside_.empty() && now - lastAdmitAside_ >= kAsideRetry) AdmitAside();
  switch (Admit(conn->context.PeerIP())) {
    case TAdmit::kIn:
      Start(conn);
      break;
    case TAdmit::kRefused:  // closed at once as conn goes
      break;
    case TAdmit::kWait:
      // No connection makes room yet: the client waits aside for one to
      // end or to become idle, while the acceptor goes on with the others.
      if (waitingAside_.size() < kMostAside)
        waitingAside_.push_back({conn, now});
      else
        NoteCrowding(conn->context.PeerIP());
      break;
  }
  return true;
}

void TIdTCPServer::AdmitAside() {
  const auto now = std::chrono::steady_clock::now();
  lastAdmitAside_ = now;
  for (auto it = waitingAside_.begin(); it != waitingAside_.end();) {
    const std::string& address = it->conn->context.PeerIP();
    const TAdmit admit = Admit(address);
    // Not for long while others wait behind, whose place may be there.
    if (admit == TAdmit::kWait && (now - it->since <= kLongestRoomWait || !OthersWaiting())) {
      ++it;
      continue;
    }
    if (admit == TAdmit::kIn)
      Start(it->conn);
    else if (admit == TAdmit::kWait)
      NoteCrowding(address);
    it = waitingAside_.erase(it);
  }
}

void TIdTCPServer::Start(const std::shared_ptr<Conn>& conn) {
  TIdIOHandler& io = conn->context.Connection().IOHandler();
  io.SetLineGate(gate_);
  io.SetServiceGate(service_, conn->context.PeerIP());
  io.LineTimeLimit = LineTimeLimit;
  conns_.push_back(conn);
  Count(*conn, 1);
  try {
    conn->thread = std::thread([this, conn] { Serve(conn); });
  } catch (...) {
    Count(*conn, -1);
    conns_.pop_back();  // no thread to be had: the client is dropped
  }
}

bool TIdTCPServer::OthersWaiting() const {
  for (int fd : listeners_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) return true;
  }
  return false;
}

TIdTCPServer::TAdmit TIdTCPServer::Admit(const std::string& address) {
  if (limit_ <= 0) return TAdmit::kIn;
  auto it = held_.find(address);
  const int own = it == held_.end() ? 0 : it->second;
  // A client that gets no place now may wait for one only while it holds
  // nobody else up in the backlog.
  auto refuse = [&] {
    if (!OthersWaiting()) return TAdmit::kWait;
    NoteCrowding(address);
    return TAdmit::kRefused;
  };
  // The reserve is the other addresses' while they have any connection.
  if (serving_ > own && own >= cap_) {
    NoteCrowding(address);
    return TAdmit::kRefused;
  }
  // Every connection holds its descriptor until its thread is joined, the
  // ones cut off included. Those still ending may pass the limit by a few
  // descriptors of the reserve for a moment, so that the clients behind
  // in the backlog are not kept waiting for them; past that a newcomer
  // waits for them after all.
  ReapFinished();
  const bool room = static_cast<int>(conns_.size()) < limit_ + EndingAllowance();
  const bool fairShareHeld = HoldsFairShare(address);
  const bool crowding = Crowding(address, TIdIOHandler::TClock::now());
  if (serving_ < limit_) return room ? TAdmit::kIn : fairShareHeld || crowding ? refuse() : TAdmit::kWait;
  if (!fairShareHeld && !crowding) {
    // Below its share, a client that does not crowd in gets in: in the
    // place of a connection that makes room (its descriptor may pass the
    // few kept for connections ending for a moment), else past the limit
    // by no more than those few, else as soon as a connection makes room.
    if (CutOffFor(address, false, false)) return TAdmit::kIn;
    return room ? TAdmit::kIn : TAdmit::kWait;
  }
  if (room && CutOffFor(address, fairShareHeld, crowding)) return TAdmit::kIn;
  // An address at its share whose connections all have lines on their way,
  // or one crowding in for which none makes room, gets no more.
  return refuse();
}

void TIdTCPServer::Serve(const std::shared_ptr<Conn>& conn) {
  TIdContext& ctx = conn->context;
  pthread_setname_np(pthread_self(), "tcp-conn");
  try {
    if (OnConnect) OnConnect(ctx);
    while (ctx.Connection().Connected()) {
      if (stopping_) break;
      if (OnExecute)
        OnExecute(ctx);
      else
        ctx.Connection().IOHandler().ReadLn();  // nothing to do: drain
    }
  } catch (...) {
    // Whatever ends a connection ends only that connection.
  }
  try {
    if (OnDisconnect) OnDisconnect(ctx);
  } catch (...) {
  }
  ctx.Connection().Disconnect();
  std::lock_guard<std::mutex> lock(m_);
  if (!conn->cutOff) Count(*conn, -1);
  conn->finished = true;
  slotFreed_.notify_all();
}

void TIdTCPServer::ReapFinished() {
  for (auto it = conns_.begin(); it != conns_.end();) {
    if ((*it)->finished) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

void TIdTCPServer::Close() {
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!active_) return;
    stopping_ = true;
    char b = 0;
    [[maybe_unused]] auto w = ::write(wakeWrite_, &b, 1);
    slotFreed_.notify_all();
    // Connections waiting for line memory or for their turn give up.
    if (gate_) gate_->Cancel();
    if (service_) service_->Cancel();
  }
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(m_);
    for (int fd : listeners_) ::close(fd);
    listeners_.clear();
    for (int fd : portLocks_) ::close(fd);
    portLocks_.clear();
    ::close(wakeRead_);
    ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    conns = conns_;
  }
  // The connections stop reading, so their blocked reads return, while a
  // handler that has taken a line still writes its reply; they get the
  // termination wait to end. Then writes are cut off too, so a reply that
  // no client reads does not hold the end. The threads are joined even past
  // it: a handler still running must not outlive the server it calls into.
  for (auto& c : conns) ::shutdown(c->fd, SHUT_RD);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, TerminateWaitTime));
  {
    std::unique_lock<std::mutex> lock(m_);
    slotFreed_.wait_until(lock, deadline, [&] {
      return std::all_of(conns.begin(), conns.end(), [](const auto& c) { return c->finished; });
    });
  }
  for (auto& c : conns) ::shutdown(c->fd, SHUT_RDWR);
  for (auto& c : conns)
    if (c->thread.joinable()) c->thread.join();
  std::lock_guard<std::mutex> lock(m_);
  conns_.clear();
  waitingAside_.clear();
  held_.clear();
  crowding_.clear();
  steered_.clear();
  serving_ = 0;
  boundPorts_.clear();
  active_ = false;
}
