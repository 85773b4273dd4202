#pragma once
// A plain blocking TCP client on loopback, for tests of line servers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Opens a non-blocking socket to 127.0.0.1 from the loopback address
// `from` (null: any) and begins to connect it; -1 when that fails at once.
// The local port is chosen as the connection is made, so that many
// connections from one address, and those closed lately, share ports
// towards different servers.
inline int OpenLineSocket(std::uint16_t port, const char* from) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (from) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &b.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class LineClient {
 public:
  // Connects to 127.0.0.1; `from` names another loopback address (such as
  // "127.0.0.2") to connect from, as a second machine of a shop would. A
  // connection not made within `connectMs` is closed (ok() false).
  explicit LineClient(std::uint16_t port, const char* from = nullptr, int connectMs = 60000) {
    fd_ = OpenLineSocket(port, from);
    if (fd_ < 0) return;
    pollfd pf{fd_, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&pf, 1, connectMs) != 1 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      Close();
      return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  ~LineClient() { Close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // One reply line without its CR LF; "<timeout>" or "<closed>" otherwise.
  std::string ReadLine(int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto p = buf_.find("\r\n");
      if (p != std::string::npos) {
        std::string line = buf_.substr(0, p);
        buf_.erase(0, p + 2);
        return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "<timeout>";
      pollfd pf{fd_, POLLIN, 0};
      if (::poll(&pf, 1, left) <= 0) return "<timeout>";
      char tmp[65536];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return "<closed>";
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }
  // Sends one line and reads its reply.
  std::string Ask(const std::string& line, int timeoutMs = 5000) {
    if (!Send(line + "\n")) return "<closed>";
    return ReadLine(timeoutMs);
  }
  // True when the server closed the connection within the time.
  bool SeesEnd(int timeoutMs = 5000) {
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, timeoutMs) <= 0) return false;
    char tmp[256];
    return ::recv(fd_, tmp, sizeof tmp, 0) <= 0;
  }
  // True when nothing arrives within the time.
  bool Silent(int ms) {
    if (!buf_.empty()) return false;
    pollfd pf{fd_, POLLIN, 0};
    return ::poll(&pf, 1, ms) == 0;
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

// A flood of connections from one loopback address, as a misbehaving
// machine of the shop's own would keep them: each sends an empty line every
// `period`, and one the server closes is opened again at once. Runs on a
// thread of its own until destroyed.
class LineFlood {
 public:
  LineFlood(std::uint16_t port, const char* from, int connections, std::chrono::milliseconds period)
      : port_(port), from_(from) {
    for (int i = 0; i < connections; ++i) conns_.push_back(std::make_unique<LineClient>(port_, from_.c_str()));
    thread_ = std::thread([this, period] {
      while (!stop_) {
        const auto next = std::chrono::steady_clock::now() + period;
        for (auto& c : conns_) {
          if (stop_) break;
          if (c->ok() && !c->SeesEnd(0) && c->Send("\n")) continue;
          c = std::make_unique<LineClient>(port_, from_.c_str());
          ++reopened_;
        }
        while (!stop_ && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~LineFlood() {
    stop_ = true;
    thread_.join();
  }
  LineFlood(const LineFlood&) = delete;
  LineFlood& operator=(const LineFlood&) = delete;
  // Connections the server closed and the flood opened again.
  int Reopened() const { return reopened_; }

 private:
  std::uint16_t port_;
  std::string from_;
  std::vector<std::unique_ptr<LineClient>> conns_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

// Connections from one loopback address that each keep `depth` copies of
// `line` on their way, sending the next as each reply comes, so that every
// one of them always has a request waiting to be served; a connection the
// server closes is opened again at once. Runs on a thread of its own until
// destroyed.
class RequestFlood {
 public:
  RequestFlood(std::uint16_t port, const char* from, int connections, std::string line, int depth = 2)
      : port_(port), from_(from), line_(std::move(line) + "\n"), depth_(depth) {
    conns_.resize(static_cast<std::size_t>(connections));
    for (auto& c : conns_) Open(c);
    thread_ = std::thread([this] { Run(); });
  }
  ~RequestFlood() {
    stop_ = true;
    thread_.join();
    for (auto& c : conns_)
      if (c.fd >= 0) ::close(c.fd);
  }
  RequestFlood(const RequestFlood&) = delete;
  RequestFlood& operator=(const RequestFlood&) = delete;
  int Replies() const { return replies_; }
  // Connections the server closed and the flood opened again.
  int Reopened() const { return reopened_; }

 private:
  struct Conn {
    int fd = -1;
    int inFlight = 0;  // lines sent or queued whose replies have not come
    std::string out;
    std::size_t sent = 0;
    std::string in;
  };
  void Open(Conn& c) {
    if (c.fd >= 0) ::close(c.fd);
    c = Conn{};
    // Connected without waiting: the first line goes once it is made, and
    // one refused is opened again.
    c.fd = OpenLineSocket(port_, from_.c_str());
  }
  void Run() {
    std::vector<pollfd> p;
    while (!stop_) {
      p.clear();
      for (auto& c : conns_) {
        while (c.fd >= 0 && c.inFlight < depth_) {
          c.out += line_;
          ++c.inFlight;
        }
        p.push_back({c.fd, static_cast<short>(POLLIN | (c.sent < c.out.size() ? POLLOUT : 0)), 0});
      }
      if (::poll(p.data(), p.size(), 20) < 0) continue;
      for (std::size_t i = 0; i < conns_.size() && !stop_; ++i) {
        Conn& c = conns_[i];
        bool lost = c.fd < 0;
        if (!lost && (p[i].revents & POLLOUT)) {
          const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
          if (n > 0) c.sent += static_cast<std::size_t>(n);
          else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lost = true;
          if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
          }
        }
        if (!lost && (p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
          char buf[65536];
          const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
          if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            for (auto at = c.in.find('\n'); at != std::string::npos; at = c.in.find('\n')) {
              c.in.erase(0, at + 1);
              --c.inFlight;
              ++replies_;
            }
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            lost = true;
          }
        }
        if (lost) {
          Open(c);
          ++reopened_;
        }
      }
    }
  }
  std::uint16_t port_;
  std::string from_;
  std::string line_;
  int depth_;
  std::vector<Conn> conns_;
  std::atomic<bool> stop_{false};
  std::atomic<int> replies_{0};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

// Raises this process's soft limit of open files towards `wanted`, as far
// as the hard limit allows, for a test that opens many connections; the
// soft limit got.
inline rlim_t RaiseOpenFiles(rlim_t wanted) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < wanted) {
    lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
    getrlimit(RLIMIT_NOFILE, &lim);
  }
  return lim.rlim_cur;
}
