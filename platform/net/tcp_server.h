#pragma once
// A multi-threaded TCP server in the shape the print server's TCP front is
// written against: a listener that runs every connection on a thread of its
// own and calls OnConnect once and then OnExecute again and again until the
// connection ends; each connection has an I/O handler with line reads of a
// bounded length, character reads and CR LF line writes.
//
// Texts are bytes: the handler reads and writes UTF-8 and leaves decoding to
// the caller. A failure of the connection itself (the peer closed it, a
// network error, the server stopping) is raised from the read or write; the
// server catches whatever leaves OnExecute and closes that connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/rtl/exceptions.h"

QX_EXCEPTION(EIdException, Exception)
// The peer closed the connection, or the server closed it while stopping.
QX_EXCEPTION(EIdConnClosedGracefully, EIdException)
QX_EXCEPTION(EIdSocketError, EIdException)
QX_EXCEPTION(EIdCouldNotBindSocket, EIdException)
QX_EXCEPTION(EIdReadTimeout, EIdException)
// ReadLn found no line feed within MaxLineLength bytes; the bytes not taken
// stay in the connection's input.
QX_EXCEPTION(EIdReadLnMaxLineLengthExceeded, EIdException)

// The default maximum line length of a new connection.
constexpr std::size_t IdMaxLineLengthDefault = 16 * 1024;

// One step of the bound on the memory that request lines hold: a
// connection whose unread input would grow past Threshold bytes first takes
// one of the step's Slots, waiting while every slot is taken.
struct TIdLineTier {
  std::size_t Threshold = 0;
  int Slots = 0;
};

// What a connection's handler is doing, as far as cutting it off goes:
// waiting (on its peer, for its turn, for line memory, for its peer to take
// a reply), busy (a line has been let into service and is being answered)
// or cut off. Cutting off and letting a line into service both change a
// waiting connection, atomically, so the two exclude each other: a
// connection whose line has been let in is never cut off, and the line of
// a connection cut off is never let in.
class TIdConnState {
 public:
  // The handler begins to wait; false when the connection was cut off.
  bool Wait() {
    int busy = kBusy;
    return v_.compare_exchange_strong(busy, kWaiting) || busy == kWaiting;
  }
  // The handler goes on after a wait; false when it was cut off meanwhile.
  bool Resume() {
    int waiting = kWaiting;
    return v_.compare_exchange_strong(waiting, kBusy) || waiting == kBusy;
  }
  // From any thread: cuts a waiting connection off; false when it is busy
  // or was cut off already.
  bool Cut() {
    int waiting = kWaiting;
    return v_.compare_exchange_strong(waiting, kCut);
  }
  bool Waiting() const { return v_ == kWaiting; }
  bool IsCut() const { return v_ == kCut; }

 private:
  enum : int { kBusy, kWaiting, kCut };
  std::atomic<int> v_{kBusy};
};

// The slots of the line memory steps, shared by a server's connections.
class TIdLineGate {
 public:
  explicit TIdLineGate(std::vector<TIdLineTier> tiers);
  std::size_t TierCount() const { return tiers_.size(); }
  std::size_t Threshold(std::size_t tier) const { return tiers_[tier].Threshold; }
  // Waits for a slot of the step; raises EIdConnClosedGracefully once the
  // gate is cancelled (the server stops) or the connection was cut off
  // (Wake then lets the waiter see it).
  void Acquire(std::size_t tier, const TIdConnState& state);
  void Release(std::size_t tier);
  void Cancel();
  void Wake();
  // Slots of the step taken now.
  int InUse(std::size_t tier) const;

 private:
  std::vector<TIdLineTier> tiers_;
  std::vector<int> used_;
  bool cancelled_ = false;
  mutable std::mutex m_;
  std::condition_variable freed_;
};

// The bound on the requests being served, shared by a server's connections:
// a line is in service from the moment a read hands it over until its
// connection's handler comes back for the next. One peer address has at
// most PerAddress lines in service; its lines wait for a turn in the order
// they came. Lines below the first memory step (those that hold no slot of
// TIdLineGate) then take their bytes from a budget shared by all
// addresses, so that the memory their parsing takes is bounded too.
//
// The budget is shared fairly between addresses, not in the order the
// lines came: each address's lines are charged their bytes on a clock of
// the budget's own, which runs as slowly as the addresses with lines there
// share it, and the line that is paid for first on it goes first. An
// address with no line in service or waiting starts at the clock's time,
// so a till's short line goes before the waiting long lines of every other
// address, however many addresses those are. A line that fits the budget
// is not held behind one that does not (for a while: a line passed over
// too often is waited for).
class TIdServiceGate {
 public:
  TIdServiceGate(int perAddress, std::size_t bytes) : perAddress_(perAddress), budget_(bytes) {}
  // Waits for the address's turn and then for the bytes (0: none asked).
  // With `enter` the line is let into service at the end of the wait: the
  // connection's state turns busy in the same step, unless it was cut off.
  // Raises EIdConnClosedGracefully once the gate is cancelled or the
  // connection was cut off (Wake then lets the waiter see it). True when
  // the line had to wait.
  bool Enter(const std::string& address, std::size_t bytes, TIdConnState& state, bool enter);
  void Leave(const std::string& address, std::size_t bytes);
  void Cancel();
  // Lets the waiter of a connection that was cut off see it.
  void Wake(const TIdConnState& state);

 private:
  struct TWaiter {
    std::condition_variable cv;
    TIdConnState* state = nullptr;
    std::size_t bytes = 0;
    bool enter = false;
    enum { kTurn, kBytes, kIn, kDropped } stage = kTurn;
    std::uint64_t tag = 0, ticket = 0;  // place in the budget's line
    int passed = 0;                     // lines let in past it while it did not fit
  };
  struct TAddress {
    int inService = 0;
    std::list<TWaiter*> waiters;  // for a turn, first come first
    std::uint64_t charged = 0;    // the budget's clock when its last line is paid for
  };
  using TKey = std::pair<std::uint64_t, std::uint64_t>;  // (tag, ticket)
  // With the mutex held: gives the address's turns while it has room, and
  // the budget's bytes to the lines that may have them now.
  void GiveTurns(TAddress& a);
  void GiveBytes();
  // Lets the waiter in, turning its connection busy when it asked to
  // enter; false when the connection was cut off.
  bool LetIn(TWaiter& w);
  // With the mutex held: the address's entry goes once nothing refers to it.
  void Forget(const std::string& address);
  // What one line costs besides its bytes, so that a stream of tiny lines
  // is charged for their number too.
  static constexpr std::uint64_t kLineCost = 1024;
  int perAddress_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::uint64_t clock_ = 0;  // the budget's clock
  std::uint64_t nextTicket_ = 0;
  bool cancelled_ = false;
  std::unordered_map<std::string, TAddress> addresses_;
  // Lines waiting for budget bytes by size (below 1 KiB, 2 KiB, 4 KiB and
  // so on), each the first paid for first.
  static constexpr std::size_t kSizeClasses = 8;
  static std::size_t SizeClass(std::size_t bytes);
  std::map<TKey, TWaiter*> queue_[kSizeClasses];
  std::unordered_map<const TIdConnState*, TWaiter*> byState_;
  mutable std::mutex m_;
};

class TIdIOHandler {
 public:
  explicit TIdIOHandler(int fd) : fd_(fd) {}
  TIdIOHandler(const TIdIOHandler&) = delete;
  TIdIOHandler& operator=(const TIdIOHandler&) = delete;
  ~TIdIOHandler() {
    LeaveService();
    ReleaseTiers(0);
  }

  using TClock = std::chrono::steady_clock;

  // The memory bound this connection obeys (null: none). Set before the
  // first read.
  void SetLineGate(std::shared_ptr<TIdLineGate> gate) { gate_ = std::move(gate); }
  // The bound on lines in service this connection obeys, and the peer
  // address it counts for (null: none). Set before the first read.
  void SetServiceGate(std::shared_ptr<TIdServiceGate> gate, std::string address) {
    service_ = std::move(gate);
    address_ = std::move(address);
  }

  // Longest line ReadLn takes, counted in bytes before the line feed (a
  // carriage return before it included). 0 means no limit.
  std::size_t MaxLineLength = IdMaxLineLengthDefault;
  // Milliseconds a read waits for data; negative waits for ever.
  int ReadTimeout = -1;
  // Milliseconds within which every line must be complete, whatever its
  // length: the time the server spends reading it, from its first byte,
  // waiting for the rest; the time it does not read it (waiting for its
  // address's turn or a slot of the line memory bound, handling the line
  // before it) is left out. The rest of an over-long line that DiscardLn
  // drops is held to the same time. A read that finds nothing come by then
  // closes the connection, which gives the slots back, and raises
  // EIdReadTimeout. A connection on which no line has begun waits as long
  // as ReadTimeout says. A reply of which the peer takes no byte within
  // this time closes the connection as well, so a client that does not
  // read holds no reply's memory for longer. 0: no limit.
  int LineTimeLimit = 0;

  // One line up to a line feed, without it and without a carriage return
  // right before it. With a service gate the line is handed over only
  // once the gate lets it into service, where it stays until the next read;
  // a line that had to wait for that, or the first line of a connection
  // that waited long for the server to take it, is dropped, and the
  // connection closed, when its peer has hung up meanwhile: nobody is left
  // to answer.
  std::string ReadLn();
  // One UTF-8 character (1 to 4 bytes; a byte that starts no valid sequence
  // is one character of its own).
  std::string ReadChar();
  // Drops the input up to and including the next line feed, reading more as
  // needed: what reading characters one at a time until a line feed would
  // drop, without taking them one by one. Raises when the connection ends
  // first. Called after ReadLn refused an over-long line, it drops that
  // line's rest, which is still that line as far as LineTimeLimit goes.
  void DiscardLn();
  // The text followed by CR LF.
  void WriteLn(const std::string& text);
  void Write(const std::string& bytes);
  // Bytes read from the peer and not taken yet.
  std::size_t InputBufferSize() const { return in_.size() - pos_; }
  bool Connected() const { return !closed_; }
  // Closes the connection from its own thread; the memory slots and the
  // input it holds go back at once.
  void Close();
  // Cuts the connection off from any thread, unless a line of it is in
  // service (false then): a read or a wait for line memory or a turn in
  // progress returns with EIdConnClosedGracefully or a socket error, and
  // so does every later one.
  bool CutOff();
  // When bytes last came in or went out (the connection's start before).
  // Bytes that only end lines, an empty line, are no activity: a client
  // cannot look busy by sending nothing.
  TClock::time_point LastActivity() const { return TClock::time_point(TClock::duration(lastActivity_.load())); }
  // True while the connection owes its peer nothing: its handler waits for
  // the peer's next bytes, for the service gate to take its line, or for
  // the peer to take a reply it does not read. False from the moment a
  // line is let into service until the next read waits, so a request being
  // served and its reply are never cut off (see TIdConnState).
  bool Waiting() const { return state_.Waiting(); }
  // True while the connection waits for the first byte of its peer's next
  // line and owes it nothing: no line of it is on its way, waiting for its
  // turn or being answered.
  bool Idle() const { return idle_ && state_.Waiting(); }

 private:
  // Reads more bytes into the buffer; raises when the connection ends.
  void Fill();
  // Begins and ends a wait of the handler (see TIdConnState); both raise
  // when the connection was cut off.
  void BeginWait();
  void EndWait();
  void Compact();
  // Gives back the memory steps from `keep` on that the unread input no
  // longer needs, and the buffer's spare room after a long line.
  void ReleaseTiers(std::size_t keep);
  void Relax();
  // Gives back the slots and the buffer's spare room that the unread input
  // no longer needs (the memory part of Relax).
  void GiveBack();
  void Touch() { lastActivity_ = TClock::now().time_since_epoch().count(); }
  // Takes the line of `bytes` found in the input into service, waiting for
  // the service gate; and ends the service of the line handed over last.
  void EnterService(std::size_t bytes);
  // True when the peer has closed its side or the connection broke.
  bool PeerGone() const;
  void LeaveService();

  int fd_;
  std::shared_ptr<TIdLineGate> gate_;
  std::size_t held_ = 0;  // memory steps held, from the first
  std::shared_ptr<TIdServiceGate> service_;
  std::string address_;
  bool inService_ = false;
  std::size_t serviceBytes_ = 0;  // budget bytes the line in service took
  bool closed_ = false;
  TIdConnState state_;
  std::atomic<bool> idle_{false};
  std::atomic<TClock::rep> lastActivity_{TClock::now().time_since_epoch().count()};
  // The line being read: whether it began, and the time since its first
  // byte that the server spent waiting for more of it.
  bool lineBegun_ = false;
  // The first read has been made; the first line had come long before it
  // (the client waited for the server to take its connection).
  bool readBefore_ = false;
  bool lateLine_ = false;
  TClock::duration readTime_{};
  // ReadLn refused the line as over-long; DiscardLn drops the rest of it
  // (dropping_ while it does).
  bool overLong_ = false;
  bool dropping_ = false;
  // The input buffer grew past the size after which giving it up hands the
  // freed memory back to the system.
  bool bigInput_ = false;
  std::string in_;
  std::size_t pos_ = 0;   // first byte not yet taken
  std::size_t scan_ = 0;  // bytes from pos_ already searched for a line feed
};

class TIdTCPConnection {
 public:
  explicit TIdTCPConnection(int fd) : io_(fd) {}
  TIdIOHandler& IOHandler() { return io_; }
  void Disconnect() { io_.Close(); }
  bool Connected() const { return io_.Connected(); }

 private:
  TIdIOHandler io_;
};

class TIdContext {
 public:
  TIdContext(int fd, std::string peerIP, std::uint16_t peerPort)
      : connection_(fd), peerIP_(std::move(peerIP)), peerPort_(peerPort) {}
  TIdTCPConnection& Connection() { return connection_; }
  const std::string& PeerIP() const { return peerIP_; }
  std::uint16_t PeerPort() const { return peerPort_; }

 private:
  TIdTCPConnection connection_;
  std::string peerIP_;
  std::uint16_t peerPort_;
};

struct TIdSocketHandle {
  std::string IP;  // dotted IPv4 address; empty means every local address
  std::uint16_t Port = 0;
};

// Has the system send the new connections to the listeners sharing the
// port of `listener` (all bound with SO_REUSEPORT, numbered in the order
// they began to listen) by their peer address: those of `crowd` (IPv4,
// host order, at most 3,000) to one of listeners 1 to `listeners` - 1 at
// random, any other to listener 0; with no address, as the system spreads
// them by itself. False when the system takes no such program, and the
// clients are spread as before.
bool IdSteerListeners(int listener, int listeners, const std::vector<std::uint32_t>& crowd);

class TIdTCPServer {
 public:
  using TIdServerThreadEvent = std::function<void(TIdContext&)>;

  TIdTCPServer() = default;
  TIdTCPServer(const TIdTCPServer&) = delete;
  TIdTCPServer& operator=(const TIdTCPServer&) = delete;
  // Stops the server (the termination wait included).
  ~TIdTCPServer();

  TIdServerThreadEvent OnConnect;
  TIdServerThreadEvent OnExecute;
  TIdServerThreadEvent OnDisconnect;

  // Port of the default binding, used when Bindings is empty: every local
  // IPv4 address.
  std::uint16_t DefaultPort = 0;
  std::vector<TIdSocketHandle> Bindings;
  // Milliseconds that stopping gives the handlers of open connections to
  // end once their sockets are cut off.
  int TerminateWaitTime = 5000;
  // Connections served at once. While all are taken, the limit is shared
  // fairly between the peer addresses that hold connections (the newcomer's
  // own included): an address's fair share is the limit divided by their
  // number. An address crowds in while a newcomer of it was refused, or a
  // connection of it cut off to make room, within the last seconds.
  // - A client from an address holding less than its share gets in: the
  //   connection idle the longest (see TIdIOHandler::LastActivity) of the
  //   address that holds the most connections, among those that hold more
  //   than the newcomer's, is cut off to make room, so that one address
  //   cannot push the others out; one of an address that crowds in goes
  //   first. An address holding just one more is cut off only when it
  //   crowds in and the newcomer's does not. Should no connection make room
  //   so, a client that does not crowd in gets in all the same, past the
  //   limit by no more than the few connections that may be ending; one
  //   that does is closed at once.
  // - A client from an address holding its share or more takes the place
  //   of its own address's connection idle the longest, when that one
  //   waits for a line with none on its way (TIdIOHandler::Idle);
  //   otherwise it is closed at once, unless no other client waits in the
  //   backlog, when it waits for one of its own to become idle.
  // A machine that keeps reconnecting thus never pushes out a quiet
  // machine's connection, nor holds a newcomer of another address behind
  // its own in the backlog. A connection that owes its peer a reply
  // (TIdIOHandler::Waiting false) is never cut off. The acceptor takes
  // clients from the backlog as fast as they come and waits for no
  // connection cut off to end: a client that has to wait for room (more
  // than a few of those still ending) waits aside, a few at most, while
  // the acceptor goes on with the others. 0 means no limit.
  int MaxConnections = 0;
  // Descriptors of the process's open-file limit that connections leave
  // to the rest of the program. When the limit is too low for the reserve,
  // a quarter of it still goes to connections.
  int ReservedDescriptors = 0;
  // Connections of the limit that one peer address leaves to the others:
  // the larger of AddressReserve and the limit divided by
  // AddressReserveShare (0: no share), and at most all but one. While
  // another address has a connection, a new connection from an address
  // that holds the limit less the reserve (AddressCap) is closed at once.
  // An address alone may use every connection; once another comes, the
  // newcomers take the places of its idlest connections.
  int AddressReserve = 0;
  int AddressReserveShare = 0;
  // Lines of one peer address in service at once (see TIdServiceGate); the
  // next line of its other connections is handed over only when one of
  // them is done. 0 means no limit.
  int AddressServiceLimit = 0;
  // Bytes of lines below the first step of LineTiers in service at once,
  // all connections together; a line longer than this is served while no
  // other short line is. 0 means no bound.
  std::size_t ShortLineServiceBytes = 0;
  // Given to every connection's TIdIOHandler::LineTimeLimit.
  int LineTimeLimit = 0;
  // The bound on the memory that connections' unread input holds, in
  // ascending thresholds (see TIdLineTier). A connection gives its slots back
  // when its next ReadLn begins with little input left, so a slot covers
  // the handling of the long line too. Empty: no bound but MaxLineLength.
  // Read when the server opens.
  std::vector<TIdLineTier> LineTiers;

  bool Active() const;
  // Opening binds every binding (or the default one) and starts listening;
  // a port in use raises EIdCouldNotBindSocket and leaves the server closed.
  // Closing stops listening, cuts open connections off, gives their handlers
  // TerminateWaitTime to end and waits for their threads.
  void SetActive(bool active);
  // The ports actually listened on, in binding order (useful with port 0).
  std::vector<std::uint16_t> BoundPorts() const;
  // Connections being served now.
  int ConnectionCount() const;
  // Connections served at once while open: MaxConnections as the open-file
  // limit allows it; 0 for no limit.
  int ConnectionLimit() const;
  // Connections one address may hold while another has any: the
  // connection limit less the reserve for other addresses; 0 for no limit.
  int AddressCap() const;

 private:
  struct Conn;
  void Open();
  void Close();
  void AcceptLoop();
  void Serve(const std::shared_ptr<Conn>& conn);
  void ReapFinished();
  // Connections whose threads still run; with the mutex held.
  int Running() const;
  // The connection to cut off for a newcomer from `address` at the limit
  // (see MaxConnections), never one that owes a reply; null when there is
  // none. With the mutex held.
  Conn* MakesRoomFor(const std::string& address, bool fairShareHeld, bool crowding);
  // Cuts off the connection to make room for the address; false when there
  // is none. With the mutex held.
  bool CutOffFor(const std::string& address, bool fairShareHeld, bool crowding);
  // Whether a newcomer of the address was refused lately, and noting that
  // one is; with the mutex held.
  bool Crowding(const std::string& address, TIdIOHandler::TClock::time_point now) const;
  void NoteCrowding(const std::string& address);
  // Has the system send the clients of the addresses that crowd in, or
  // hold their share of the limit, to listeners of their own, so that the
  // others' clients never wait behind theirs in a backlog; looked at every
  // moment. With the mutex held.
  void Steer();
  // True when the address holds its fair share of the limit or more.
  bool HoldsFairShare(const std::string& address) const;
  enum class TAdmit { kIn, kRefused, kWait };
  // Whether a new connection from the address is served now, refused, or
  // has to wait for one of its own connections to make room for it; at the
  // limit the connection that makes room is cut off. With the mutex held.
  TAdmit Admit(const std::string& address);
  // True when another client waits in the backlog; with the mutex held.
  bool OthersWaiting() const;
  // Takes a client from the listener; false when the backlog is empty.
  bool AcceptOne(int listener);
  // Serves, refuses or keeps waiting the clients waiting aside for room;
  // with the mutex held.
  void AdmitAside();
  // Serves the client on a thread of its own; with the mutex held.
  void Start(const std::shared_ptr<Conn>& conn);
  // Connections cut off that may still be ending beside the limit.
  int EndingAllowance() const;
  // The bookkeeping of the connections that count against the limit.
  void Count(const Conn& c, int by);

  mutable std::mutex m_;
  std::condition_variable slotFreed_;  // a connection ended, or stopping
  bool active_ = false;
  // Set with the mutex held; read without it by every connection's loop.
  std::atomic<bool> stopping_{false};
  std::vector<int> listeners_;
  // Held while listening, one per port (see Open).
  std::vector<int> portLocks_;
  std::vector<std::uint16_t> boundPorts_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::thread acceptor_;
  std::vector<std::shared_ptr<Conn>> conns_;
  // Clients waiting aside for a connection to make room, first come first,
  // and since when.
  struct TAside {
    std::shared_ptr<Conn> conn;
    std::chrono::steady_clock::time_point since;
  };
  std::list<TAside> waitingAside_;
  std::chrono::steady_clock::time_point lastAdmitAside_{};
  std::shared_ptr<TIdLineGate> gate_;
  std::shared_ptr<TIdServiceGate> service_;
  // Connections served (not cut off, not ended) per peer address, and in
  // all; with the mutex held.
  std::unordered_map<std::string, int> held_;
  // When a newcomer of an address was last refused.
  std::unordered_map<std::string, TIdIOHandler::TClock::time_point> crowding_;
  // The addresses (IPv4, host order, ascending) whose clients are steered.
  std::vector<std::uint32_t> steered_;
  TIdIOHandler::TClock::time_point lastSteer_{};
  int serving_ = 0;
  int limit_ = 0;  // ConnectionLimit
  int cap_ = 0;    // AddressCap
};
