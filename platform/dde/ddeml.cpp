// The DDE management library over Unix domain sockets.
//
// Every socket an instance uses (a service's listening socket, each
// conversation) is watched by its thread's loop: from the platform's event
// loop through a socket notifier while the thread dispatches, and by a poll
// of its own while the thread waits inside a synchronous call. Either way
// the instance's callback runs on its own thread. A conversation being
// served is marked busy, so a nested wait never reads it a second time.
//
// Output outside a thread's own synchronous call (answers, advises, advise
// acknowledgements) is queued per conversation and written as the peer's
// socket takes it, so a peer that stops reading never holds the thread.
#include "platform/dde/ddeml.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dde/dde_frame.h"
#include "platform/gui/gui_app.h"
#include "platform/rtl/text.h"

namespace qx::dde {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<DWORD> g_stallLimitMs{DDE_STALL_LIMIT_MS};

Clock::duration StallLimit() { return std::chrono::milliseconds(g_stallLimitMs.load()); }

// ---------------------------------------------------------------------------
// The thread's loop.

class ThreadLoop {
 public:
  ThreadLoop() {
    const bool mainThread = static_cast<pid_t>(gettid()) == getpid();
    if (!QCoreApplication::instance() && mainThread) {
      try {
        EnsureGuiApplication();
      } catch (...) {
      }
    }
    if (QCoreApplication::instance()) {
      if (!QAbstractEventDispatcher::instance()) QEventLoop make_dispatcher;
      useNotifiers_ = QAbstractEventDispatcher::instance() != nullptr;
    }
  }
  ~ThreadLoop() {
    for (auto& [id, w] : watches_) {
      delete w->reader;
      delete w->writer;
      delete w->timer;
    }
  }
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  // Never freed: instances may end in handlers that run at exit, after the
  // thread's own objects are gone.
  static ThreadLoop& Current() {
    thread_local ThreadLoop* loop = new ThreadLoop;
    return *loop;
  }

  // Watches fd: onReadable runs when it has bytes (or has ended), and
  // onWritable as SetInterest asks.
  int Add(int fd, std::function<void()> onReadable, std::function<void()> onWritable = {}) {
    auto w = std::make_shared<Watch>();
    const int id = ++lastId_;
    w->id = id;
    w->fd = fd;
    w->onReadable = std::move(onReadable);
    w->onWritable = std::move(onWritable);
    if (useNotifiers_) {
      w->reader = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
      QObject::connect(w->reader, &QSocketNotifier::activated, w->reader, [this, id] { Dispatch(id, false); });
    }
    watches_[id] = std::move(w);
    return id;
  }

  void Remove(int id) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    auto w = it->second;
    watches_.erase(it);
    w->removed = true;
    if (w->reader) w->reader->setEnabled(false);
    if (w->writer) w->writer->setEnabled(false);
    if (w->timer) w->timer->stop();
    for (QObject* o : {static_cast<QObject*>(w->reader), static_cast<QObject*>(w->writer),
                       static_cast<QObject*>(w->timer)}) {
      if (!o) continue;
      if (w->busy) o->deleteLater();  // its own signal may be on the stack
      else delete o;
    }
    w->reader = nullptr;
    w->writer = nullptr;
    w->timer = nullptr;
  }

  void SetBusy(int id, bool busy) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    it->second->busy = busy;
    Update(*it->second);
  }

  // What the owner waits for on fd: onReadable when it has bytes (while
  // `reading`), and, given a time, onWritable once fd takes more bytes and
  // at that time in any case (the owner decides what a peer that took
  // nothing means).
  void SetInterest(int id, bool reading, std::optional<Clock::time_point> writeUntil) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    it->second->reading = reading;
    it->second->writeUntil = writeUntil;
    Update(*it->second);
  }

  // Waits until fd is readable (true) or the deadline passes (false),
  // serving the thread's other sockets meanwhile.
  bool WaitReadable(int fd, Clock::time_point deadline) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (;;) {
      fds.assign(1, pollfd{fd, POLLIN, 0});
      ids.assign(1, 0);
      auto wake = deadline;
      for (auto& [id, w] : watches_) {
        if (w->busy) continue;
        short events = w->fd == fd || !w->reading ? 0 : POLLIN;
        if (w->writeUntil && w->onWritable) {
          events |= POLLOUT;
          wake = std::min(wake, *w->writeUntil);
        }
        if (!events) continue;
        fds.push_back(pollfd{w->fd, events, 0});
        ids.push_back(id);
      }
      const auto now = Clock::now();
      if (now >= deadline) return Poll0(fd);
      const auto left = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
      const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 1 << 30)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[0].revents) return true;
      const auto after = Clock::now();
      for (std::size_t i = 1; i < fds.size(); ++i) {
        const short got = fds[i].revents;
        if ((fds[i].events & POLLIN) && (got & (POLLIN | POLLHUP | POLLERR))) Dispatch(ids[i], false);
        if (!(fds[i].events & POLLOUT)) continue;
        auto it = watches_.find(ids[i]);
        if (it == watches_.end()) continue;
        if ((got & (POLLOUT | POLLHUP | POLLERR)) || (it->second->writeUntil && after >= *it->second->writeUntil))
          Dispatch(ids[i], true);
      }
    }
  }

 private:
  struct Watch {
    int id = 0;
    int fd = -1;
    std::function<void()> onReadable;
    std::function<void()> onWritable;
    std::optional<Clock::time_point> writeUntil;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    QTimer* timer = nullptr;
    bool reading = true;
    bool busy = false;
    bool removed = false;
  };

  static bool Poll0(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // The notifiers follow the watch: none while it is being served.
  void Update(Watch& w) {
    if (w.removed) return;
    if (w.reader) w.reader->setEnabled(!w.busy && w.reading);
    const bool write = w.writeUntil && !w.busy && w.onWritable;
    if (write && useNotifiers_ && !w.writer) {
      const int id = w.id;
      w.writer = new QSocketNotifier(static_cast<qintptr>(w.fd), QSocketNotifier::Write);
      QObject::connect(w.writer, &QSocketNotifier::activated, w.writer, [this, id] { Dispatch(id, true); });
      w.timer = new QTimer;
      w.timer->setSingleShot(true);
      QObject::connect(w.timer, &QTimer::timeout, w.timer, [this, id] { Dispatch(id, true); });
    }
    if (w.writer) w.writer->setEnabled(write);
    if (w.timer) {
      if (write) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*w.writeUntil - Clock::now()).count();
        w.timer->start(static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
      } else {
        w.timer->stop();
      }
    }
  }

  void Dispatch(int id, bool write) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    auto w = it->second;
    if (w->busy || w->removed) return;
    auto& handler = write ? w->onWritable : w->onReadable;
    if (!handler || (!write && !w->reading)) return;
    w->busy = true;
    Update(*w);
    try {
      handler();
    } catch (...) {
    }
    w->busy = false;
    Update(*w);
  }

  std::map<int, std::shared_ptr<Watch>> watches_;
  int lastId_ = 0;
  bool useNotifiers_ = false;
};

// ---------------------------------------------------------------------------
// Handles and their tables.

struct Conv;

struct Link {
  std::string item;
  std::string itemUpper;
  UINT format = 0;
  bool ackReq = false;
  bool noData = false;
  bool awaitingAck = false;
  bool pending = false;
};

struct Service {
  std::string upper;
  std::string path;
  int fd = -1;
  int watch = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

struct Instance {
  DWORD id = 0;
  PFNCALLBACK callback = nullptr;
  DWORD commands = 0;
  std::thread::id thread;
  std::atomic<UINT> lastError{DMLERR_NO_ERROR};
  std::vector<Service> services;
  std::vector<std::shared_ptr<Conv>> convs;
};

struct Conv {
  HCONV handle = nullptr;
  std::shared_ptr<Instance> inst;  // the conversation leaves the instance's list when it closes
  bool server = false;
  int fd = -1;
  int watch = 0;
  std::string topic;
  std::string topicUpper;
  FrameReader reader;
  std::uint32_t seq = 0;
  std::string out;             // output the peer has not taken yet, from outDone on
  std::size_t outDone = 0;
  Clock::time_point outTaken;  // when the peer last took some, or output began to wait
  bool established = false;
  bool eof = false;
  bool peerEnded = false;  // the peer ended its side; the conversation ends once its output is out
  bool closed = false;
  bool inTransaction = false;
  std::vector<Link> links;
};

struct StringEntry {
  DWORD inst = 0;
  std::string text;
  int refs = 1;
};

struct DataEntry {
  DWORD inst = 0;
  std::string bytes;
  UINT format = 0;
};

std::mutex g_mutex;
std::map<DWORD, std::shared_ptr<Instance>> g_instances;
std::map<std::uintptr_t, std::shared_ptr<Conv>> g_convs;
std::map<std::uintptr_t, StringEntry> g_strings;
std::map<std::uintptr_t, DataEntry> g_data;
std::uintptr_t g_nextHandle = 0x100000;
DWORD g_nextInstance = 0;
std::atomic<UINT> g_failNextInit{0};

std::shared_ptr<Instance> FindInstance(DWORD id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_instances.find(id);
  return it == g_instances.end() ? nullptr : it->second;
}

// The instance when the caller is its thread; else null with the error set.
std::shared_ptr<Instance> OwnInstance(DWORD id) {
  auto in = FindInstance(id);
  if (in && in->thread != std::this_thread::get_id()) {
    in->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  return in;
}

std::shared_ptr<Conv> FindConv(HCONV h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_convs.find(reinterpret_cast<std::uintptr_t>(h));
  return it == g_convs.end() ? nullptr : it->second;
}

HSZ NewString(DWORD inst, std::string text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::uintptr_t id = ++g_nextHandle;
  g_strings[id] = StringEntry{inst, std::move(text), 1};
  return reinterpret_cast<HSZ>(id);
}

bool StringOf(HSZ h, std::string& out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_strings.end()) return false;
  out = it->second.text;
  return true;
}

void ReleaseString(HSZ h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(reinterpret_cast<std::uintptr_t>(h));
  if (it != g_strings.end() && --it->second.refs <= 0) g_strings.erase(it);
}

// A string handle for the length of a callback.
class TempString {
 public:
  TempString(DWORD inst, const std::string& text) : h_(NewString(inst, text)) {}
  ~TempString() { ReleaseString(h_); }
  TempString(const TempString&) = delete;
  TempString& operator=(const TempString&) = delete;
  HSZ get() const { return h_; }

 private:
  HSZ h_;
};

HDDEDATA NewData(DWORD inst, std::string bytes, UINT format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::uintptr_t id = ++g_nextHandle;
  g_data[id] = DataEntry{inst, std::move(bytes), format};
  return reinterpret_cast<HDDEDATA>(id);
}

// Takes a data handle a callback answered: its bytes and format, the handle
// freed. False for no data or a value that is no data handle.
bool TakeData(HDDEDATA h, std::string& bytes, UINT& format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_data.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_data.end()) return false;
  bytes = std::move(it->second.bytes);
  format = it->second.format;
  g_data.erase(it);
  return true;
}

void SetError(Instance& in, UINT code) { in.lastError = code; }

HDDEDATA CallBack(Instance& in, UINT type, UINT fmt, HCONV conv, HSZ h1, HSZ h2, HDDEDATA data,
                  ULONG_PTR d1 = 0, ULONG_PTR d2 = 0) {
  try {
    return in.callback(type, fmt, conv, h1, h2, data, d1, d2);
  } catch (...) {
    return nullptr;  // an exception never crosses into the library
  }
}

std::string Upper(const std::string& s) { return AnsiUpperCase(s); }

// ---------------------------------------------------------------------------
// Sockets.

// Writes bytes from `done` on as far as the socket takes them now. False
// when the socket failed.
bool WriteSome(int fd, const std::string& bytes, std::size_t& done) {
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// Writes bytes from `done` on, waiting for the peer up to the deadline: for
// the calling thread's own synchronous calls only.
bool SendAll(int fd, const std::string& bytes, std::size_t& done, Clock::time_point deadline) {
  for (;;) {
    if (!WriteSome(fd, bytes, done)) return false;
    if (done == bytes.size()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    pollfd p{fd, POLLOUT, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30))) < 0 && errno != EINTR) return false;
  }
}

// Reads what is there into the conversation's reader. False at the end of
// the stream (peerEnded is then set) or on an error.
bool ReadSome(Conv& c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.reader.Feed(buf, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n == 0) c.peerEnded = true;
    return false;
  }
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// ---------------------------------------------------------------------------
// Conversations.

void CloseConv(const std::shared_ptr<Conv>& c) {
  if (c->closed) return;
  c->closed = true;
  ThreadLoop::Current().Remove(c->watch);
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_convs.erase(reinterpret_cast<std::uintptr_t>(c->handle));
  }
  auto& v = c->inst->convs;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == c) {
      v.erase(it);
      break;
    }
}

// The peer went away or broke the protocol: the conversation ends and the
// instance hears of it.
void ConvLost(const std::shared_ptr<Conv>& c) {
  if (c->closed) return;
  const bool notify = c->established && !(c->inst->commands & CBF_SKIP_DISCONNECTS);
  Instance& in = *c->inst;
  CloseConv(c);
  if (notify) CallBack(in, XTYP_DISCONNECT, 0, c->handle, nullptr, nullptr, nullptr, 0, 0);
}

std::size_t Unsent(const Conv& c) { return c.out.size() - c.outDone; }

// The loop watches for what the conversation waits for: room for its
// output, and the peer's next frames. A server reads no more of a peer
// whose answers still wait for it (a DDE client asks once and reads its
// answer before it asks again), so a peer that asks without reading costs
// one answer, not one per request.
void UpdateInterest(Conv& c) {
  const bool waiting = Unsent(c) > 0;
  const bool reading = !c.peerEnded && !(c.server && waiting);
  ThreadLoop::Current().SetInterest(c.watch, reading,
                                    waiting ? std::optional(c.outTaken + StallLimit()) : std::nullopt);
}

// Writes what the socket takes of the conversation's output now; the loop
// calls OnConvWritable for the rest. False when the peer is to be dropped:
// its socket failed, or it holds more unsent output than the bound (advises
// posted faster than it reads), or it has taken none for the stall limit. A
// peer that does not read thus never holds the thread.
bool PushOut(Conv& c) {
  const std::size_t before = c.outDone;
  if (!WriteSome(c.fd, c.out, c.outDone)) return false;
  const auto now = Clock::now();
  if (c.outDone != before) c.outTaken = now;
  if (c.outDone == c.out.size()) {
    c.out.clear();
    c.outDone = 0;
  } else {
    if (Unsent(c) > DDE_MAX_UNSENT || now - c.outTaken >= StallLimit()) return false;
    if (c.outDone >= (1u << 20) && c.outDone * 2 >= c.out.size()) {
      c.out.erase(0, c.outDone);
      c.outDone = 0;
    }
  }
  UpdateInterest(c);
  return true;
}

// Queues a frame for the peer and writes what its socket takes now. False
// when the peer is to be dropped (PushOut).
bool Post(Conv& c, const Frame& f) {
  if (c.closed || c.fd < 0) return false;
  if (Unsent(c) == 0) c.outTaken = Clock::now();
  AppendFrame(c.out, f);
  return PushOut(c);
}

void DrainFrames(const std::shared_ptr<Conv>& c);

void OnConvWritable(const std::shared_ptr<Conv>& c) {
  if (c->closed) return;
  if (!PushOut(*c)) return ConvLost(c);
  if (Unsent(*c) > 0) return;
  DrainFrames(c);  // what the peer asked while its answers waited
  if (!c->closed && c->peerEnded && Unsent(*c) == 0) ConvLost(c);
}

Link* FindLink(Conv& c, const std::string& itemUpper, UINT format) {
  for (auto& l : c.links)
    if (l.itemUpper == itemUpper && l.format == format) return &l;
  return nullptr;
}

// Sends one advise of a link: asks the server's callback for the data
// unless the link wants none.
void SendAdvise(const std::shared_ptr<Conv>& c, Link& link, ULONG_PTR remaining) {
  Instance& in = *c->inst;
  Frame f;
  f.kind = FrameKind::AdviseData;
  f.topic = c->topic;
  f.item = link.item;
  f.format = link.format;
  if (link.ackReq) f.flags |= AckRequested;
  if (link.noData) {
    f.flags |= NoData;
  } else {
    TempString t(in.id, c->topic), i(in.id, link.item);
    HDDEDATA d = CallBack(in, XTYP_ADVREQ, link.format, c->handle, t.get(), i.get(), nullptr, remaining, 0);
    UINT fmt = 0;
    if (!TakeData(d, f.data, fmt)) return;  // nothing to send this time
    f.flags |= HasData;
  }
  if (c->closed) return;
  if (!Post(*c, f)) {
    ConvLost(c);
    return;
  }
  if (link.ackReq) link.awaitingAck = true;
}

void ServeConnect(const std::shared_ptr<Conv>& c, const Frame& f) {
  Instance& in = *c->inst;
  const std::string service = Upper(f.item);
  bool offered = false;
  for (auto& s : in.services) offered = offered || s.upper == service;
  std::string topic = f.topic;
  bool accepted = false;
  if (offered) {
    TempString svc(in.id, f.item);
    if (topic.empty()) {
      HDDEDATA d = CallBack(in, XTYP_WILDCONNECT, 0, nullptr, nullptr, svc.get(), nullptr, 0, 0);
      std::string pairs;
      UINT fmt = 0;
      if (TakeData(d, pairs, fmt) && pairs.size() >= sizeof(HSZPAIR)) {
        HSZPAIR first;
        std::memcpy(&first, pairs.data(), sizeof first);
        accepted = first.hszTopic && StringOf(first.hszTopic, topic) && !topic.empty();
      }
    } else {
      TempString t(in.id, topic);
      accepted = CallBack(in, XTYP_CONNECT, 0, nullptr, t.get(), svc.get(), nullptr, 0, 0) != nullptr;
    }
  }
  if (c->closed) return;
  Frame r;
  r.kind = FrameKind::ConnectReply;
  r.seq = f.seq;
  r.value = accepted ? 1 : 0;
  r.topic = topic;
  const bool sent = Post(*c, r);
  if (!accepted || !sent) {
    CloseConv(c);
    return;
  }
  c->established = true;
  c->topic = topic;
  c->topicUpper = Upper(topic);
  if (!(in.commands & CBF_SKIP_CONNECT_CONFIRMS)) {
    TempString t(in.id, topic), svc(in.id, f.item);
    CallBack(in, XTYP_CONNECT_CONFIRM, 0, c->handle, t.get(), svc.get(), nullptr, 0, 0);
  }
}

// One frame from a client, on the server's side.
void ServeFrame(const std::shared_ptr<Conv>& c, const Frame& f) {
  Instance& in = *c->inst;
  if (!c->established) {
    if (f.kind != FrameKind::Connect) return ConvLost(c);
    return ServeConnect(c, f);
  }
  Frame r;
  r.kind = FrameKind::Reply;
  r.seq = f.seq;
  const std::string itemUpper = Upper(f.item);
  switch (f.kind) {
    case FrameKind::Request: {
      TempString t(in.id, c->topic), i(in.id, f.item);
      HDDEDATA d = CallBack(in, XTYP_REQUEST, f.format, c->handle, t.get(), i.get(), nullptr);
      UINT fmt = 0;
      if (TakeData(d, r.data, fmt)) {
        r.value = 1;
        r.flags = HasData;
        r.format = fmt;
      }
      break;
    }
    case FrameKind::Poke:
    case FrameKind::Execute: {
      const bool poke = f.kind == FrameKind::Poke;
      TempString t(in.id, c->topic), i(in.id, f.item);
      HDDEDATA data = NewData(in.id, f.data, f.format);
      HDDEDATA res = CallBack(in, poke ? XTYP_POKE : XTYP_EXECUTE, f.format, c->handle, t.get(),
                              poke ? i.get() : nullptr, data);
      DdeFreeDataHandle(data);
      r.value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(res));
      break;
    }
    case FrameKind::AdviseStart: {
      TempString t(in.id, c->topic), i(in.id, f.item);
      const bool ok = CallBack(in, XTYP_ADVSTART, f.format, c->handle, t.get(), i.get(), nullptr) != nullptr;
      if (ok) {
        Link* l = FindLink(*c, itemUpper, f.format);
        if (!l) {
          c->links.push_back(Link{f.item, itemUpper, f.format});
          l = &c->links.back();
        }
        l->ackReq = f.flags & AckRequested;
        l->noData = f.flags & NoData;
      }
      r.value = ok ? 1 : 0;
      break;
    }
    case FrameKind::AdviseStop: {
      Link* l = FindLink(*c, itemUpper, f.format);
      if (l) {
        c->links.erase(c->links.begin() + (l - c->links.data()));
        TempString t(in.id, c->topic), i(in.id, f.item);
        CallBack(in, XTYP_ADVSTOP, f.format, c->handle, t.get(), i.get(), nullptr);
        r.value = 1;
      }
      break;
    }
    case FrameKind::AdviseAck: {
      Link* l = FindLink(*c, itemUpper, f.format);
      if (l) {
        l->awaitingAck = false;
        if (l->pending) {
          l->pending = false;
          SendAdvise(c, *l, 0);
        }
      }
      return;
    }
    default:
      return ConvLost(c);
  }
  if (c->closed) return;
  if (!Post(*c, r)) ConvLost(c);
}

// One frame from the server, on the client's side, outside the reply a
// transaction waits for.
void ClientFrame(const std::shared_ptr<Conv>& c, const Frame& f) {
  Instance& in = *c->inst;
  if (f.kind == FrameKind::Reply) return;  // the late answer of a timed-out transaction
  if (f.kind != FrameKind::AdviseData) return ConvLost(c);
  TempString t(in.id, f.topic), i(in.id, f.item);
  HDDEDATA data = (f.flags & HasData) ? NewData(in.id, f.data, f.format) : nullptr;
  HDDEDATA res = CallBack(in, XTYP_ADVDATA, f.format, c->handle, t.get(), i.get(), data);
  if (data) DdeFreeDataHandle(data);
  if ((f.flags & AckRequested) && !c->closed) {
    Frame a;
    a.kind = FrameKind::AdviseAck;
    a.seq = f.seq;
    a.item = f.item;
    a.format = f.format;
    a.value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(res));
    if (!Post(*c, a)) ConvLost(c);
  }
}

// Frames waiting in the reader, outside a transaction; on the server's side
// only while no answer waits for the peer.
void DrainFrames(const std::shared_ptr<Conv>& c) {
  Frame f;
  while (!c->closed && !(c->server && Unsent(*c) > 0)) {
    const auto r = c->reader.Next(f);
    if (r == FrameReader::Result::NeedMore) return;
    if (r == FrameReader::Result::Bad) return ConvLost(c);
    if (c->server) ServeFrame(c, f);
    else ClientFrame(c, f);
  }
}

void OnConvReadable(const std::shared_ptr<Conv>& c) {
  if (c->closed) return;
  const bool open = ReadSome(*c);
  DrainFrames(c);
  if (open || c->closed) return;
  if (c->peerEnded && Unsent(*c) > 0) {
    // The peer ended its side after asking: its answers still go out, then
    // the conversation ends (OnConvWritable).
    UpdateInterest(*c);
    return;
  }
  ConvLost(c);
}

std::shared_ptr<Conv> NewConv(const std::shared_ptr<Instance>& in, int fd, bool server) {
  auto c = std::make_shared<Conv>();
  c->inst = in;
  c->server = server;
  c->fd = fd;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::uintptr_t id = ++g_nextHandle;
    c->handle = reinterpret_cast<HCONV>(id);
    g_convs[id] = c;
  }
  in->convs.push_back(c);
  std::weak_ptr<Conv> weak = c;
  c->watch = ThreadLoop::Current().Add(
      fd, [weak] { if (auto s = weak.lock()) OnConvReadable(s); },
      [weak] { if (auto s = weak.lock()) OnConvWritable(s); });
  return c;
}

void OnAccept(const std::shared_ptr<Instance>& in, int listenFd) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!PeerIsUs(fd)) {  // another user id: refused
      ::close(fd);
      continue;
    }
    NewConv(in, fd, true);
  }
}

void CloseService(Service& s) {
  ThreadLoop::Current().Remove(s.watch);
  ::close(s.fd);
  struct stat st{};
  if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino) ::unlink(s.path.c_str());
}

UINT RegisterService(const std::shared_ptr<Instance>& pin, const std::string& name) {
  Instance& in = *pin;
  const std::string upper = Upper(name);
  for (auto& s : in.services)
    if (s.upper == upper) return DMLERR_NO_ERROR;
  const std::string folder = SocketFolder();
  if (folder.empty()) return DMLERR_SYS_ERROR;
  const std::string path = ServiceSocketPath(folder, name);
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return DMLERR_SYS_ERROR;
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISSOCK(st.st_mode)) {
      // A live server answers; a killed one left its socket behind.
      const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (probe >= 0) ::close(probe);
      if (live) return DMLERR_DLL_USAGE;
    }
    ::unlink(path.c_str());  // a link itself, never what it points to
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return DMLERR_SYS_ERROR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    ::close(fd);
    return e == EADDRINUSE ? DMLERR_DLL_USAGE : DMLERR_SYS_ERROR;
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0 || ::lstat(path.c_str(), &st) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return DMLERR_SYS_ERROR;
  }
  Service s;
  s.upper = upper;
  s.path = path;
  s.fd = fd;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  std::weak_ptr<Instance> weak = pin;
  s.watch = ThreadLoop::Current().Add(fd, [weak, fd] {
    if (auto i = weak.lock()) OnAccept(i, fd);
  });
  in.services.push_back(std::move(s));
  return DMLERR_NO_ERROR;
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------

std::string SocketFolder() {
  std::string dir = EnvText("QX_DDE_DIR");
  if (dir.empty()) {
    const std::string xdg = EnvText("XDG_RUNTIME_DIR");
    if (!xdg.empty() && xdg[0] == '/') {
      dir = xdg + "/qx-dde";
    } else {
      std::string tmp = EnvText("TMPDIR");
      if (tmp.empty() || tmp[0] != '/') tmp = "/tmp";
      dir = tmp + "/qx-dde-" + std::to_string(::geteuid());
    }
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // the umask may have taken bits we need
  } else if (errno != EEXIST) {
    return std::string();
  }
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 0777) != 0700)
    return std::string();
  return dir;
}

std::string ServiceSocketPath(const std::string& folder, const std::string& service) {
  const std::string upper = AnsiUpperCase(service);
  std::string name;
  for (unsigned char ch : upper) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-') {
      name.push_back(static_cast<char>(ch));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      name += hex;
    }
  }
  if (folder.size() + 1 + name.size() + 5 >= sizeof(sockaddr_un::sun_path)) {
    // Too long for a socket address: a digest of the name stands for it
    // (the server still checks the full name when a client connects).
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : upper) h = (h ^ ch) * 1099511628211ull;
    char hex[20];
    std::snprintf(hex, sizeof hex, "#%016llx", static_cast<unsigned long long>(h));
    name = hex;
  }
  return folder + "/" + name + ".sock";
}

namespace testing {
void FailNextInitialize(UINT code) { g_failNextInit = code; }
void SetStallLimit(DWORD ms) { g_stallLimitMs = ms ? ms : DDE_STALL_LIMIT_MS; }
}  // namespace testing

}  // namespace qx::dde

using namespace qx::dde;

UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD) {
  if (!instance || !callback) return DMLERR_INVALIDPARAMETER;
  if (const UINT fail = g_failNextInit.exchange(0)) return fail;
  if (*instance != 0) return DMLERR_INVALIDPARAMETER;  // re-initialising is not offered
  ThreadLoop::Current();
  auto in = std::make_shared<Instance>();
  in->callback = callback;
  in->commands = commands;
  in->thread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    in->id = ++g_nextInstance;
    if (in->id == 0) in->id = ++g_nextInstance;
    g_instances[in->id] = in;
  }
  *instance = in->id;
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) {
  auto in = OwnInstance(instance);
  if (!in) return 0;
  for (auto& s : in->services) CloseService(s);
  in->services.clear();
  auto convs = in->convs;
  for (auto& c : convs) CloseConv(c);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_instances.erase(instance);
  for (auto it = g_strings.begin(); it != g_strings.end();)
    it = it->second.inst == instance ? g_strings.erase(it) : std::next(it);
  for (auto it = g_data.begin(); it != g_data.end();)
    it = it->second.inst == instance ? g_data.erase(it) : std::next(it);
  return 1;
}

UINT DdeGetLastError(DWORD instance) {
  auto in = FindInstance(instance);
  return in ? in->lastError.exchange(DMLERR_NO_ERROR) : DMLERR_DLL_NOT_INITIALIZED;
}

HSZ DdeCreateStringHandleA(DWORD instance, const char* text, int) {
  auto in = FindInstance(instance);
  if (!in) return nullptr;
  const std::string s = text ? std::string(text) : std::string();
  if (s.size() > kMaxName) {
    SetError(*in, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  return NewString(instance, s);
}

BOOL DdeFreeStringHandle(DWORD, HSZ hsz) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(reinterpret_cast<std::uintptr_t>(hsz));
  if (it == g_strings.end()) return 0;
  if (--it->second.refs <= 0) g_strings.erase(it);
  return 1;
}

BOOL DdeKeepStringHandle(DWORD, HSZ hsz) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(reinterpret_cast<std::uintptr_t>(hsz));
  if (it == g_strings.end()) return 0;
  ++it->second.refs;
  return 1;
}

DWORD DdeQueryStringA(DWORD, HSZ hsz, char* buffer, DWORD size, int) {
  std::string s;
  if (!StringOf(hsz, s)) return 0;
  if (!buffer) return static_cast<DWORD>(s.size());
  if (size == 0) return 0;
  const std::size_t n = std::min<std::size_t>(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset, HSZ, UINT format,
                             UINT) {
  if (!FindInstance(instance)) return nullptr;
  if (offset > kMaxFramePayload || size > kMaxFramePayload - offset) return nullptr;
  std::string bytes(offset, '\0');
  if (source) bytes.append(reinterpret_cast<const char*>(source), size);
  else bytes.append(size, '\0');
  return NewData(instance, std::move(bytes), format);
}

DWORD DdeGetData(HDDEDATA data, BYTE* buffer, DWORD size, DWORD offset) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_data.find(reinterpret_cast<std::uintptr_t>(data));
  if (it == g_data.end()) return 0;
  const std::string& b = it->second.bytes;
  if (offset >= b.size()) return 0;
  const std::size_t avail = b.size() - offset;
  if (!buffer) return static_cast<DWORD>(avail);
  const std::size_t n = std::min<std::size_t>(avail, size);
  std::memcpy(buffer, b.data() + offset, n);
  return static_cast<DWORD>(n);
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_data.erase(reinterpret_cast<std::uintptr_t>(data)) ? 1 : 0;
}

HDDEDATA DdeNameService(DWORD instance, HSZ name, HSZ, UINT command) {
  auto in = OwnInstance(instance);
  if (!in) return nullptr;
  std::string text;
  if (name && !StringOf(name, text)) {
    SetError(*in, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  if (command & DNS_REGISTER) {
    if (in->commands & APPCMD_CLIENTONLY) {
      SetError(*in, DMLERR_DLL_USAGE);
      return nullptr;
    }
    if (text.empty()) {
      SetError(*in, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    const UINT e = RegisterService(in, text);
    if (e != DMLERR_NO_ERROR) {
      SetError(*in, e);
      return nullptr;
    }
    return reinterpret_cast<HDDEDATA>(1);
  }
  if (command & DNS_UNREGISTER) {
    const std::string upper = Upper(text);
    for (auto it = in->services.begin(); it != in->services.end();) {
      if (!name || it->upper == upper) {
        CloseService(*it);
        it = in->services.erase(it);
      } else {
        ++it;
      }
    }
    return reinterpret_cast<HDDEDATA>(1);
  }
  SetError(*in, DMLERR_INVALIDPARAMETER);
  return nullptr;
}

BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item) {
  auto in = OwnInstance(instance);
  if (!in) return 0;
  std::string t, i;
  if (!StringOf(topic, t) || !StringOf(item, i)) {
    SetError(*in, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  const std::string tu = Upper(t), iu = Upper(i);
  auto convs = in->convs;
  for (auto& c : convs) {
    if (c->closed || !c->server || !c->established || c->topicUpper != tu) continue;
    for (std::size_t k = 0; k < c->links.size() && !c->closed; ++k) {
      Link& l = c->links[k];
      if (l.itemUpper != iu) continue;
      if (l.awaitingAck) {
        l.pending = true;  // sent when the client has answered the last one
        continue;
      }
      SendAdvise(c, l, 0);
    }
  }
  return 1;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, CONVCONTEXT*) {
  auto in = OwnInstance(instance);
  if (!in) return nullptr;
  std::string svc, top;
  if (!StringOf(service, svc) || svc.empty() || (topic && !StringOf(topic, top))) {
    SetError(*in, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  const std::string folder = SocketFolder();
  const std::string path = folder.empty() ? std::string() : ServiceSocketPath(folder, svc);
  sockaddr_un addr;
  struct stat st{};
  if (folder.empty() || !FillAddress(path, addr) || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    SetError(*in, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsUs(fd)) {
    if (fd >= 0) ::close(fd);
    SetError(*in, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  Frame f;
  f.kind = FrameKind::Connect;
  f.seq = 1;
  f.topic = top;
  f.item = svc;
  const auto deadline = Clock::now() + std::chrono::milliseconds(DDE_CONNECT_TIMEOUT_MS);
  FrameReader reader;
  bool accepted = false;
  const std::string connectBytes = EncodeFrame(f);
  std::size_t connectSent = 0;
  if (SendAll(fd, connectBytes, connectSent, deadline)) {
    char buf[4096];
    for (bool done = false; !done;) {
      if (!ThreadLoop::Current().WaitReadable(fd, deadline)) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) break;
      if (n > 0) reader.Feed(buf, static_cast<std::size_t>(n));
      for (;;) {
        const auto r = reader.Next(f);
        if (r == FrameReader::Result::NeedMore) break;
        if (r == FrameReader::Result::Bad) {
          done = true;
          break;
        }
        if (f.kind == FrameKind::ConnectReply && f.seq == 1) {
          accepted = f.value == 1;
          top = f.topic;
          done = true;
          break;
        }
      }
    }
  }
  if (!accepted) {
    ::close(fd);
    SetError(*in, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  auto c = NewConv(in, fd, false);
  c->established = true;
  c->topic = top;
  c->topicUpper = Upper(top);
  c->seq = 1;
  return c->handle;
}

BOOL DdeDisconnect(HCONV conversation) {
  auto c = FindConv(conversation);
  if (!c) return 0;
  if (c->inst->thread != std::this_thread::get_id()) {
    SetError(*c->inst, DMLERR_DLL_USAGE);
    return 0;
  }
  ::shutdown(c->fd, SHUT_RDWR);
  CloseConv(c);
  return 1;
}

HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result) {
  auto c = FindConv(conversation);
  if (!c) return nullptr;
  Instance& in = *c->inst;
  if (in.thread != std::this_thread::get_id()) {
    SetError(in, DMLERR_DLL_USAGE);
    return nullptr;
  }
  if (c->server || timeoutMs == TIMEOUT_ASYNC) {
    SetError(in, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  if (c->inTransaction) {
    SetError(in, DMLERR_REENTRANCY);
    return nullptr;
  }
  if (c->eof) {
    SetError(in, DMLERR_SERVER_DIED);
    return nullptr;
  }
  Frame f;
  f.format = format;
  UINT timeoutError = 0;
  const UINT base = type & ~(XTYPF_NODATA | XTYPF_ACKREQ);
  switch (base) {
    case XTYP_REQUEST: f.kind = FrameKind::Request; timeoutError = DMLERR_DATAACKTIMEOUT; break;
    case XTYP_POKE: f.kind = FrameKind::Poke; timeoutError = DMLERR_POKEACKTIMEOUT; break;
    case XTYP_EXECUTE: f.kind = FrameKind::Execute; timeoutError = DMLERR_EXECACKTIMEOUT; break;
    case XTYP_ADVSTART: f.kind = FrameKind::AdviseStart; timeoutError = DMLERR_ADVACKTIMEOUT; break;
    case XTYP_ADVSTOP: f.kind = FrameKind::AdviseStop; timeoutError = DMLERR_UNADVACKTIMEOUT; break;
    default:
      SetError(in, DMLERR_INVALIDPARAMETER);
      return nullptr;
  }
  if (base != XTYP_EXECUTE && (!item || !StringOf(item, f.item))) {
    SetError(in, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  if (base == XTYP_POKE || base == XTYP_EXECUTE) {
    if ((!data && size) || size > kMaxFramePayload - kMaxName * 2 - kFrameFixedPayload) {
      SetError(in, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    if (data) f.data.assign(reinterpret_cast<const char*>(data), size);
  }
  if (type & XTYPF_ACKREQ) f.flags |= AckRequested;
  if (type & XTYPF_NODATA) f.flags |= NoData;
  f.seq = ++c->seq;

  auto& loop = ThreadLoop::Current();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  c->inTransaction = true;
  loop.SetBusy(c->watch, true);
  UINT error = DMLERR_NO_ERROR;
  bool got = false;
  Frame reply;
  // Behind whatever output waits (an advise's answer), and in this
  // thread's own call, so it may wait for the server.
  AppendFrame(c->out, f);
  if (SendAll(c->fd, c->out, c->outDone, deadline)) {
    c->out.clear();
    c->outDone = 0;
    UpdateInterest(*c);
  } else {
    error = DMLERR_SERVER_DIED;
    c->eof = true;
  }
  while (error == DMLERR_NO_ERROR && !got) {
    const auto r = c->reader.Next(reply);
    if (r == FrameReader::Result::Bad) {
      error = DMLERR_SYS_ERROR;
      c->eof = true;
      break;
    }
    if (r == FrameReader::Result::Got) {
      if (reply.kind == FrameKind::Reply && reply.seq == f.seq) got = true;
      else ClientFrame(c, reply);  // advise notices arrive during a transaction too
      if (c->closed) error = DMLERR_NO_CONV_ESTABLISHED;
      continue;
    }
    if (!loop.WaitReadable(c->fd, deadline)) {
      error = timeoutError;
      break;
    }
    if (c->closed) {
      error = DMLERR_NO_CONV_ESTABLISHED;
      break;
    }
    if (!ReadSome(*c)) {
      // Frames that came before the end still count; then the server is gone.
      while (!got && c->reader.Next(reply) == FrameReader::Result::Got)
        got = reply.kind == FrameKind::Reply && reply.seq == f.seq;
      if (!got) error = DMLERR_SERVER_DIED;
      c->eof = true;
      break;
    }
  }
  c->inTransaction = false;
  // The watch stays on a lost conversation, so the event loop later brings
  // its disconnect notice unless the caller disconnects first.
  if (!c->closed) loop.SetBusy(c->watch, false);
  // Frames read behind the reply (advise notices) are served now: their
  // bytes have left the socket, so its watch would not wake for them.
  if (!c->closed && !c->reader.Empty()) DrainFrames(c);
  if (error != DMLERR_NO_ERROR) {
    SetError(in, error);
    return nullptr;
  }
  switch (base) {
    case XTYP_REQUEST:
      if (reply.value == 1 && (reply.flags & HasData)) return NewData(in.id, std::move(reply.data), reply.format);
      SetError(in, DMLERR_NOTPROCESSED);
      return nullptr;
    case XTYP_POKE:
    case XTYP_EXECUTE:
      if (result) *result = reply.value;
      if (reply.value & DDE_FACK) return reinterpret_cast<HDDEDATA>(1);
      SetError(in, (reply.value & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
      return nullptr;
    default:
      if (reply.value == 1) return reinterpret_cast<HDDEDATA>(1);
      SetError(in, DMLERR_NOTPROCESSED);
      return nullptr;
  }
}
