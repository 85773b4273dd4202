#pragma once
// A plain blocking TCP client on loopback, for tests of line servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

class LineClient {
 public:
  explicit LineClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
  }
  ~LineClient() { Close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;
  bool ok() const { return fd_ >= 0; }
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
