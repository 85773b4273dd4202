#include "platform/net/tcp_server.h"

#include "platform/net/tests/line_client.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

using Client = LineClient;

// Answers "[line]" per line; an over-long line is dropped to its line feed
// and answered "TOO LONG".
struct EchoServer {
  TIdTCPServer server;
  std::atomic<int> disconnects{0};
  explicit EchoServer(std::size_t maxLine = 100) {
    server.OnConnect = [maxLine](TIdContext& c) { c.Connection().IOHandler().MaxLineLength = maxLine; };
    server.OnExecute = [](TIdContext& c) {
      auto& io = c.Connection().IOHandler();
      try {
        std::string line = io.ReadLn();
        io.WriteLn("[" + line + "]");
      } catch (const EIdReadLnMaxLineLengthExceeded&) {
        try {
          while (io.ReadChar() != "\n") {
          }
        } catch (const EIdException&) {
        }
        io.WriteLn("TOO LONG");
      }
    };
    server.OnDisconnect = [this](TIdContext&) { ++disconnects; };
    server.TerminateWaitTime = 500;
    server.SetActive(true);
  }
  std::uint16_t port() const { return server.BoundPorts().at(0); }
};

TEST(TcpServer, LinesAreSplitAtLineFeedsWithTheCarriageReturnBeforeThemDropped) {
  EchoServer s;
  Client c(s.port());
  ASSERT_TRUE(c.ok());
  struct Case {
    const char* sent;
    const char* reply;
  } cases[] = {
      {"abc\n", "[abc]"}, {"x\r\n", "[x]"},           {"\n", "[]"},
      {"\r\n", "[]"},     {"a\rb\n", "[a\rb]"},       {"a\r\r\n", "[a\r]"},
      {"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n", "[za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87]"},
  };
  for (const auto& k : cases) {
    c.Send(k.sent);
    EXPECT_EQ(c.ReadLine(), k.reply) << k.sent;
  }
  // Several lines in one packet and one line in many.
  c.Send("one\ntwo\nth");
  EXPECT_EQ(c.ReadLine(), "[one]");
  EXPECT_EQ(c.ReadLine(), "[two]");
  std::this_thread::sleep_for(50ms);
  c.Send("ree\n");
  EXPECT_EQ(c.ReadLine(), "[three]");
}

TEST(TcpServer, MaximumLineLengthCountsBytesBeforeTheLineFeedAndTheConnectionGoesOn) {
  EchoServer s(10);
  Client c(s.port());
  c.Send(std::string(10, 'a') + "\n");
  EXPECT_EQ(c.ReadLine(), "[" + std::string(10, 'a') + "]");
  c.Send(std::string(11, 'b') + "\nnext\n");
  EXPECT_EQ(c.ReadLine(), "TOO LONG");
  EXPECT_EQ(c.ReadLine(), "[next]");
  // An over-long line arriving in pieces, its line feed much later.
  c.Send(std::string(25, 'c'));
  std::this_thread::sleep_for(50ms);
  c.Send(std::string(3000, 'd'));
  std::this_thread::sleep_for(50ms);
  c.Send("\xC5\xBC\nlast\n");
  EXPECT_EQ(c.ReadLine(), "TOO LONG");
  EXPECT_EQ(c.ReadLine(), "[last]");
}

TEST(TcpServer, ReadCharTakesWholeUtf8SequencesAndLoneBytes) {
  TIdTCPServer server;
  std::vector<std::string> got;
  std::mutex m;
  server.OnExecute = [&](TIdContext& c) {
    std::string ch = c.Connection().IOHandler().ReadChar();
    std::lock_guard<std::mutex> lock(m);
    got.push_back(ch);
    if (ch == "\n") c.Connection().IOHandler().WriteLn("done");
  };
  server.SetActive(true);
  Client c(server.BoundPorts().at(0));
  c.Send("a\xC5\xBC\xFF\xC5" "b\xF0\x9F\x98\x80\n");
  ASSERT_EQ(c.ReadLine(), "done");
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "\xC5\xBC", "\xFF", "\xC5", "b", "\xF0\x9F\x98\x80", "\n"}));
}

TEST(TcpServer, ManyClientsAtOnceEachGetTheirOwnReplies) {
  EchoServer s;
  constexpr int kClients = 40, kLines = 25;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      Client c(s.port());
      for (int j = 0; j < kLines; ++j) {
        std::string text = std::to_string(i) + ":" + std::to_string(j);
        c.Send(text + "\n");
        if (c.ReadLine() == "[" + text + "]") ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, kClients * kLines);
}

TEST(TcpServer, AtTheConnectionLimitTheConnectionIdleTheLongestMakesRoom) {
  EchoServer s;
  s.server.SetActive(false);
  s.server.MaxConnections = 2;
  s.server.SetActive(true);
  Client a(s.port()), b(s.port());
  a.Send("a\n");
  EXPECT_EQ(a.ReadLine(), "[a]");
  std::this_thread::sleep_for(30ms);
  b.Send("b\n");
  EXPECT_EQ(b.ReadLine(), "[b]");
  Client third(s.port());
  ASSERT_TRUE(third.ok());
  third.Send("c\n");
  EXPECT_EQ(third.ReadLine(2000), "[c]");
  EXPECT_TRUE(a.SeesEnd());
  b.Send("b\n");
  EXPECT_EQ(b.ReadLine(), "[b]");
  // Now b has been idle the longest.
  std::this_thread::sleep_for(30ms);
  third.Send("c\n");
  EXPECT_EQ(third.ReadLine(), "[c]");
  Client fourth(s.port());
  fourth.Send("d\n");
  EXPECT_EQ(fourth.ReadLine(2000), "[d]");
  EXPECT_TRUE(b.SeesEnd());
  third.Send("c\n");
  EXPECT_EQ(third.ReadLine(), "[c]");
}

// Answers each line that is not empty with "[line]" as the print server's
// front does, none for an empty line; "slow" is answered after 800 ms.
struct QuietServer {
  TIdTCPServer server;
  explicit QuietServer(int maxConnections) {
    server.MaxConnections = maxConnections;
    server.OnExecute = [](TIdContext& c) {
      auto& io = c.Connection().IOHandler();
      std::string line = io.ReadLn();
      if (line.empty()) return;
      if (line == "slow") std::this_thread::sleep_for(800ms);
      io.WriteLn("[" + line + "]");
    };
    server.TerminateWaitTime = 500;
    server.SetActive(true);
  }
  std::uint16_t port() const { return server.BoundPorts().at(0); }
};

// One machine that keeps opening connections and keeps them fresh pushes
// out only its own connections, never another machine's idle one.
TEST(TcpServer, AtTheConnectionLimitTheAddressHoldingTheMostMakesRoom) {
  QuietServer s(4);
  Client shop(s.port(), "127.0.0.2");
  ASSERT_TRUE(shop.ok());
  EXPECT_EQ(shop.Ask("s"), "[s]");
  std::vector<std::unique_ptr<Client>> flood;
  int cut = 0;
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(20ms);
    for (auto& f : flood) EXPECT_EQ(f->Ask("f"), "[f]") << round;
    // Every handler back to waiting for its next line, however loaded the
    // machine: one still busy with its reply is not the idlest.
    std::this_thread::sleep_for(200ms);
    flood.push_back(std::make_unique<Client>(s.port(), "127.0.0.1"));
    EXPECT_EQ(flood.back()->Ask("n", 2000), "[n]") << round;
    // Once the limit is reached, each newcomer closes the flood's idlest.
    if (round >= 3) {
      EXPECT_TRUE(flood.front()->SeesEnd(2000)) << round;
      flood.erase(flood.begin());
      ++cut;
    }
  }
  EXPECT_EQ(cut, 3);
  EXPECT_EQ(shop.Ask("s"), "[s]");
}

// The connection idle the longest makes room unless it owes a reply; empty
// lines do not make a connection look busy.
TEST(TcpServer, AtTheConnectionLimitNeitherAPendingReplyNorEmptyLinesSpareTheIdlest) {
  {
    QuietServer s(2);
    Client served(s.port()), other(s.port());
    ASSERT_TRUE(served.Send("slow\n"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(other.Ask("o"), "[o]");
    // The newcomer comes while "slow" is being served: the other makes room.
    Client newcomer(s.port());
    EXPECT_EQ(newcomer.Ask("c", 2000), "[c]");
    EXPECT_EQ(served.ReadLine(2000), "[slow]");
    EXPECT_TRUE(other.SeesEnd(2000));
  }
  {
    QuietServer s(2);
    Client keepAlive(s.port());
    EXPECT_EQ(keepAlive.Ask("k"), "[k]");
    std::this_thread::sleep_for(50ms);
    Client later(s.port());
    ASSERT_TRUE(later.ok());
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(keepAlive.Send("\r\n\n"));
    std::this_thread::sleep_for(50ms);
    Client newcomer(s.port());
    EXPECT_EQ(newcomer.Ask("c", 2000), "[c]");
    EXPECT_TRUE(keepAlive.SeesEnd(2000));
    EXPECT_EQ(later.Ask("l"), "[l]");
  }
}

TEST(TcpServer, TheConnectionLimitLeavesTheReservedDescriptors) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 4096) GTEST_SKIP() << "the hard limit is too low";
  struct Case {
    rlim_t soft;      // the process's soft limit before opening
    int max;          // MaxConnections
    int reserved;     // ReservedDescriptors
    rlim_t softThen;  // the soft limit after opening
    int limit;        // ConnectionLimit
  } cases[] = {
      {1024, 1024, 256, 1280, 1024},  // raised to make room
      {1024, 100, 256, 1024, 100},    // never lowered
      {2048, 1024, 256, 2048, 1024},
  };
  for (const auto& k : cases) {
    rlimit lim = original;
    lim.rlim_cur = k.soft;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    TIdTCPServer server;
    server.MaxConnections = k.max;
    server.ReservedDescriptors = k.reserved;
    server.SetActive(true);
    getrlimit(RLIMIT_NOFILE, &lim);
    EXPECT_EQ(lim.rlim_cur, k.softThen) << k.soft;
    EXPECT_EQ(server.ConnectionLimit(), k.limit) << k.soft;
    server.SetActive(false);
  }
  setrlimit(RLIMIT_NOFILE, &original);
}

TEST(TcpServer, APortInUseIsRefusedAndLeavesTheServerClosed) {
  EchoServer s;
  TIdTCPServer other;
  other.DefaultPort = s.port();
  EXPECT_THROW(other.SetActive(true), EIdCouldNotBindSocket);
  EXPECT_FALSE(other.Active());
  // Closing frees the port for the next server at once.
  const auto port = s.port();
  s.server.SetActive(false);
  other.SetActive(true);
  EXPECT_TRUE(other.Active());
  EXPECT_EQ(other.BoundPorts().at(0), port);
}

TEST(TcpServer, StoppingCutsIdleAndVanishedClientsOffPromptly) {
  EchoServer s;
  Client idle(s.port());
  Client half(s.port());
  half.Send("no line feed yet");
  {
    Client gone(s.port());
    gone.Send("partial");
  }  // vanishes mid-line: its thread ends on its own
  // Two left may also mean the vanished one is not taken yet: its end is
  // awaited too.
  for (int i = 0; i < 250 && (s.server.ConnectionCount() != 2 || s.disconnects != 1); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(s.disconnects, 1);
  EXPECT_EQ(s.server.ConnectionCount(), 2);
  const auto port = s.port();
  const auto t0 = std::chrono::steady_clock::now();
  s.server.SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_TRUE(idle.SeesEnd());
  EXPECT_TRUE(half.SeesEnd());
  EXPECT_EQ(s.disconnects, 3);
  EXPECT_FALSE(Client(port).ok());
}

// A line taken just before the stop is answered before its connection
// closes: the client is never left to guess whether it was done.
TEST(TcpServer, StoppingLetsAHandlerAnswerTheLineItHasTaken) {
  TIdTCPServer server;
  std::atomic<bool> taken{false};
  server.OnExecute = [&](TIdContext& c) {
    const std::string line = c.Connection().IOHandler().ReadLn();
    taken = true;
    std::this_thread::sleep_for(200ms);  // the work the line asks for
    c.Connection().IOHandler().WriteLn("done " + line);
  };
  server.TerminateWaitTime = 2000;
  server.SetActive(true);
  Client busy(server.BoundPorts().at(0)), idle(server.BoundPorts().at(0));
  busy.Send("x\n");
  for (int i = 0; i < 250 && !taken; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(taken);
  const auto t0 = std::chrono::steady_clock::now();
  server.SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_EQ(busy.ReadLine(), "done x");
  EXPECT_TRUE(busy.SeesEnd());
  EXPECT_TRUE(idle.SeesEnd());
}

TEST(TcpServer, AHandlerThatThrowsEndsOnlyItsOwnConnection) {
  TIdTCPServer server;
  server.OnExecute = [](TIdContext& c) {
    std::string line = c.Connection().IOHandler().ReadLn();
    if (line == "boom") throw std::runtime_error("boom");
    c.Connection().IOHandler().WriteLn("ok");
  };
  server.SetActive(true);
  Client a(server.BoundPorts().at(0)), b(server.BoundPorts().at(0));
  a.Send("boom\n");
  EXPECT_TRUE(a.SeesEnd());
  b.Send("x\n");
  EXPECT_EQ(b.ReadLine(), "ok");
}

}  // namespace

namespace {

// Answers each line with its length; over-long lines are dropped whole with
// DiscardLn and answered "TOO LONG".
struct LengthServer {
  TIdTCPServer server;
  explicit LengthServer(std::vector<TIdLineTier> tiers, std::size_t maxLine = 4 << 20, int lineTimeLimit = 0) {
    server.LineTiers = std::move(tiers);
    server.LineTimeLimit = lineTimeLimit;
    server.OnConnect = [maxLine](TIdContext& c) { c.Connection().IOHandler().MaxLineLength = maxLine; };
    server.OnExecute = [](TIdContext& c) {
      auto& io = c.Connection().IOHandler();
      try {
        io.WriteLn(std::to_string(io.ReadLn().size()));
      } catch (const EIdReadLnMaxLineLengthExceeded&) {
        io.DiscardLn();
        io.WriteLn("TOO LONG");
      }
    };
    server.TerminateWaitTime = 500;
    server.SetActive(true);
  }
  std::uint16_t port() const { return server.BoundPorts().at(0); }
};

}  // namespace

TEST(TcpServer, DiscardLnDropsTheRestOfAnOverLongLineOnly) {
  LengthServer s({}, 1000);
  Client c(s.port());
  c.Send(std::string(300000, 'x'));
  std::this_thread::sleep_for(30ms);
  c.Send("\xC5\xBC\nabc\n");
  EXPECT_EQ(c.ReadLine(), "TOO LONG");
  EXPECT_EQ(c.ReadLine(), "3");
  c.Send(std::string(1000, 'y') + "\n");
  EXPECT_EQ(c.ReadLine(), "1000");
}

TEST(TcpServer, LongLinesWaitForASlotOfTheirStepShortOnesNever) {
  // Lines past 100 KiB: one connection at a time.
  LengthServer s({{100 * 1024, 1}});
  Client holder(s.port()), waiter(s.port()), shortOne(s.port());
  // The holder is in the middle of a long line: it has the slot.
  holder.Send(std::string(300000, 'h'));
  std::this_thread::sleep_for(100ms);
  waiter.Send(std::string(300000, 'w') + "\n");
  // A short line is served at once.
  shortOne.Send("abc\n");
  EXPECT_EQ(shortOne.ReadLine(2000), "3");
  EXPECT_EQ(waiter.ReadLine(300), "<timeout>");  // still waiting for the slot
  holder.Send("\n");
  EXPECT_EQ(holder.ReadLine(), "300000");
  // Once the holder's handler is back for its next line the slot is free.
  EXPECT_EQ(waiter.ReadLine(), "300000");
  holder.Send("x\n");
  EXPECT_EQ(holder.ReadLine(), "1");
}

TEST(TcpServer, StoppingReleasesConnectionsWaitingForLineMemory) {
  auto s = std::make_unique<LengthServer>(std::vector<TIdLineTier>{{100 * 1024, 1}});
  Client holder(s->port()), waiter(s->port());
  holder.Send(std::string(300000, 'h'));
  std::this_thread::sleep_for(100ms);
  waiter.Send(std::string(300000, 'w'));
  std::this_thread::sleep_for(100ms);
  const auto t0 = std::chrono::steady_clock::now();
  s->server.SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_TRUE(waiter.SeesEnd());
}

// A sender that stops halfway through a long line loses its connection once
// the line's time is up, and its slot goes to the next long line; a short
// line is held to the same time, however steadily its bytes come, while a
// connection on which no line has begun may wait.
TEST(TcpServer, EveryLineMustBeCompleteWithinTheTimeLimit) {
  constexpr int kLimitMs = 400;
  LengthServer s({{100 * 1024, 1}}, 4 << 20, kLimitMs);
  struct Case {
    const char* what;
    std::size_t first;  // bytes sent at once
    int trickle;        // then one more byte every 50 ms, this many times
  } cases[] = {{"stops", 300000, 0}, {"trickles", 150000, 40}};
  for (const auto& k : cases) {
    Client holder(s.port()), waiter(s.port());
    const auto t0 = std::chrono::steady_clock::now();
    holder.Send(std::string(k.first, 'h'));
    std::this_thread::sleep_for(50ms);
    waiter.Send(std::string(300000, 'w') + "\n");
    for (int i = 0; i < k.trickle && holder.Send("h"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(waiter.ReadLine(3000), "300000") << k.what;
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs)) << k.what;
    EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs) + 1500ms) << k.what;
    EXPECT_TRUE(holder.SeesEnd(1000)) << k.what;
  }
  Client idle(s.port()), trickle(s.port()), pieces(s.port());
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 5s && !trickle.SeesEnd(50) && trickle.Send("t")) {
  }
  const auto trickled = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(trickled, std::chrono::milliseconds(kLimitMs - 100));
  EXPECT_LT(trickled, std::chrono::milliseconds(kLimitMs) + 1500ms);
  pieces.Send("ab");
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs / 2));
  pieces.Send("c\n");
  EXPECT_EQ(pieces.ReadLine(), "3");
  EXPECT_EQ(idle.Ask("abcd"), "4");
}

// The rest of an over-long line is dropped as it comes, holding no slot:
// another long line is served meanwhile, however long the dropping takes.
TEST(TcpServer, DroppingAnOverLongLineHoldsNoSlot) {
  LengthServer s({{100 * 1024, 1}}, 200000);
  Client dropping(s.port()), other(s.port());
  dropping.Send(std::string(300000, 'x'));
  std::this_thread::sleep_for(100ms);
  other.Send(std::string(150000, 'o') + "\n");
  EXPECT_EQ(other.ReadLine(2000), "150000");
  dropping.Send("x\nab\n");
  EXPECT_EQ(dropping.ReadLine(), "TOO LONG");
  EXPECT_EQ(dropping.ReadLine(), "2");
}

// Lines short of the first step that arrive in pieces take no slot: holders
// of one byte each do not keep a request split in two waiting.
TEST(TcpServer, AShortLineArrivingInPiecesTakesNoSlot) {
  constexpr int kSlots = 4;
  LengthServer s({{64 * 1024, kSlots}, {1024 * 1024, 1}});
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < kSlots; ++i) {
    holders.push_back(std::make_unique<Client>(s.port()));
    ASSERT_TRUE(holders.back()->Send("{"));
  }
  std::this_thread::sleep_for(100ms);
  struct Case {
    std::size_t first, rest;
  } cases[] = {{1500, 1500}, {1, 64 * 1024 - 2}, {60000, 5000}};
  auto splitLinesAreAnswered = [&](const char* when) {
    for (const auto& k : cases) {
      Client split(s.port());
      const auto t0 = std::chrono::steady_clock::now();
      ASSERT_TRUE(split.Send(std::string(k.first, 'a')));
      std::this_thread::sleep_for(100ms);
      ASSERT_TRUE(split.Send(std::string(k.rest, 'b') + "\n"));
      EXPECT_EQ(split.ReadLine(2000), std::to_string(k.first + k.rest)) << when << k.first;
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s) << when << k.first;
    }
  };
  splitLinesAreAnswered("holders of one byte: ");
  // Lines that do grow past the first step take its slots, and another
  // such line waits; short ones still do not.
  for (auto& h : holders) ASSERT_TRUE(h->Send(std::string(70000, 'h')));
  std::this_thread::sleep_for(100ms);
  Client longer(s.port());
  longer.Send(std::string(70000, 'l') + "\n");
  splitLinesAreAnswered("holders of every slot: ");
  EXPECT_EQ(longer.ReadLine(300), "<timeout>");
  holders.front()->Send("\n");
  EXPECT_EQ(holders.front()->ReadLine(), "70001");
  EXPECT_EQ(longer.ReadLine(2000), "70000");
}

// The rest of a line past the maximum length is dropped only until the line
// time limit runs out, counted from the line's first byte; then the
// connection is closed.
TEST(TcpServer, TheDroppedRestOfAnOverLongLineKeepsTheLineTimeLimit) {
  constexpr int kLimitMs = 400;
  LengthServer s({{100 * 1024, 1}}, 200000, kLimitMs);
  Client streamer(s.port());
  const auto t0 = std::chrono::steady_clock::now();
  const std::string chunk(64 * 1024, 'x');
  std::size_t sent = 0;
  while (std::chrono::steady_clock::now() - t0 < 5s && !streamer.SeesEnd(0) && streamer.Send(chunk)) {
    sent += chunk.size();
    std::this_thread::sleep_for(5ms);
  }
  const auto streamed = std::chrono::steady_clock::now() - t0;
  EXPECT_GT(sent, 200000u);
  EXPECT_GE(streamed, std::chrono::milliseconds(kLimitMs));
  EXPECT_LT(streamed, std::chrono::milliseconds(kLimitMs) + 1500ms);
  // A line dropped whole within the time is answered, and the slot is free.
  Client quick(s.port());
  EXPECT_EQ(quick.Ask(std::string(300000, 'q')), "TOO LONG");
  EXPECT_EQ(quick.Ask(std::string(150000, 'q')), "150000");
}

namespace {

// Answers each line with its length after `holdMs`, noting how many lines
// of each peer address, and how many bytes of lines of all, were in
// service at once at most.
struct ServiceServer {
  TIdTCPServer server;
  std::mutex m;
  std::map<std::string, int> now, most;
  std::map<std::string, int> done;
  int floodDoneBeforeTill = -1;  // lines of 127.0.0.1 done when 127.0.0.2's came in
  std::size_t bytesNow = 0, bytesMost = 0;
  ServiceServer(int perAddress, std::size_t bytes, int holdMs) {
    server.AddressServiceLimit = perAddress;
    server.ShortLineServiceBytes = bytes;
    server.OnExecute = [this, holdMs](TIdContext& c) {
      auto& io = c.Connection().IOHandler();
      const std::string line = io.ReadLn();
      {
        std::lock_guard<std::mutex> lock(m);
        most[c.PeerIP()] = std::max(most[c.PeerIP()], ++now[c.PeerIP()]);
        if (c.PeerIP() == "127.0.0.2") floodDoneBeforeTill = done["127.0.0.1"];
        bytesMost = std::max(bytesMost, bytesNow += line.size());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
      {
        std::lock_guard<std::mutex> lock(m);
        --now[c.PeerIP()];
        ++done[c.PeerIP()];
        bytesNow -= line.size();
      }
      io.WriteLn(std::to_string(line.size()));
    };
    server.TerminateWaitTime = 500;
    server.SetActive(true);
  }
  std::uint16_t port() const { return server.BoundPorts().at(0); }
};

}  // namespace

// One address has at most a few lines in service at once: the next line of
// its other connections is served when one of them is done, while another
// address's line is served beside them.
TEST(TcpServer, OneAddressHasAFewLinesInServiceAtOnce) {
  ServiceServer s(2, 0, 300);
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 6; ++i) {
    flood.push_back(std::make_unique<Client>(s.port(), "127.0.0.1"));
    ASSERT_TRUE(flood.back()->Send("flood\n"));
  }
  std::this_thread::sleep_for(50ms);
  // The flood's six lines take three rounds; the till's is served beside
  // the first of them (the second at the latest, however loaded the
  // machine), not after them.
  Client till(s.port(), "127.0.0.2");
  EXPECT_EQ(till.Ask("till", 3000), "4");
  for (auto& f : flood) EXPECT_EQ(f->ReadLine(5000), "5");
  std::lock_guard<std::mutex> lock(s.m);
  EXPECT_EQ(s.most["127.0.0.1"], 2);
  EXPECT_GE(s.floodDoneBeforeTill, 0);
  EXPECT_LE(s.floodDoneBeforeTill, 2);
}

// Lines in service take their bytes from a budget shared by every address;
// a line longer than the whole budget is served alone.
TEST(TcpServer, LinesInServiceStayWithinTheirByteBudget) {
  ServiceServer s(0, 100, 100);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 6; ++i) {
    clients.push_back(std::make_unique<Client>(s.port(), ("127.0.2." + std::to_string(1 + i)).c_str()));
    ASSERT_TRUE(clients.back()->Send(std::string(i == 3 ? 150 : 40, 'x') + "\n"));
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(clients[i]->ReadLine(5000), i == 3 ? "150" : "40") << i;
  std::lock_guard<std::mutex> lock(s.m);
  EXPECT_EQ(s.bytesMost, 150u);
}

// A line whose reply its client does not read has been dealt with: it
// gives up its address's turn and its bytes of the shared budget while the
// reply waits, so neither the address's other connections nor another
// address wait for a client that never reads.
TEST(TcpServer, AReplyNobodyReadsHoldsNoTurnAndNoBudget) {
  TIdTCPServer server;
  server.AddressServiceLimit = 1;
  server.ShortLineServiceBytes = 100;
  server.OnExecute = [](TIdContext& c) {
    auto& io = c.Connection().IOHandler();
    const std::string line = io.ReadLn();
    // Far more than the sockets' buffers hold.
    io.WriteLn(line.rfind("big", 0) == 0 ? std::string(16 << 20, 'r') : "[" + line + "]");
  };
  server.TerminateWaitTime = 500;
  server.SetActive(true);
  const std::uint16_t port = server.BoundPorts().at(0);
  Client stuck(port, "127.0.0.1");
  ASSERT_TRUE(stuck.Send("big" + std::string(60, 'x') + "\n"));
  std::this_thread::sleep_for(300ms);
  Client same(port, "127.0.0.1");
  EXPECT_EQ(same.Ask("s", 3000), "[s]");
  Client other(port, "127.0.0.2");
  const std::string line(60, 'o');
  EXPECT_EQ(other.Ask(line, 3000), "[" + line + "]");
  stuck.Close();
  server.SetActive(false);
}

// A long line of an address whose turns are all taken waits for a turn
// before it takes a slot of the line memory, so another address's long
// line finds the slots free.
TEST(TcpServer, LongLinesWaitingForTheirAddresssTurnHoldNoSlot) {
  TIdTCPServer server;
  server.AddressServiceLimit = 1;
  server.LineTiers = {{64 * 1024, 2}};
  server.OnConnect = [](TIdContext& c) { c.Connection().IOHandler().MaxLineLength = 1 << 20; };
  server.OnExecute = [](TIdContext& c) {
    auto& io = c.Connection().IOHandler();
    const std::string line = io.ReadLn();
    if (line == "slow") std::this_thread::sleep_for(3s);
    io.WriteLn(std::to_string(line.size()));
  };
  server.TerminateWaitTime = 500;
  server.SetActive(true);
  const std::uint16_t port = server.BoundPorts().at(0);
  Client busy(port, "127.0.0.1");
  ASSERT_TRUE(busy.Send("slow\n"));
  std::this_thread::sleep_for(200ms);
  const std::string longLine(70 * 1024, 'x');
  Client waitingA(port, "127.0.0.1"), waitingB(port, "127.0.0.1");
  ASSERT_TRUE(waitingA.Send(longLine + "\n"));
  ASSERT_TRUE(waitingB.Send(longLine + "\n"));
  std::this_thread::sleep_for(200ms);
  Client other(port, "127.0.0.2");
  EXPECT_EQ(other.Ask(longLine, 2000), std::to_string(longLine.size()));
  EXPECT_EQ(busy.ReadLine(5000), "4");
  EXPECT_EQ(waitingA.ReadLine(5000), std::to_string(longLine.size()));
  EXPECT_EQ(waitingB.ReadLine(5000), std::to_string(longLine.size()));
  server.SetActive(false);
}

// While another address has a connection, one address holds no more than
// the connection limit less the reserve: its new connection is closed at
// once. Alone, it may use every connection, and a newcomer from elsewhere
// takes the place of its idlest connection at once.
TEST(TcpServer, AnAddressLeavesTheReserveToOthersWhileTheyAsk) {
  QuietServer s(0);
  s.server.SetActive(false);
  s.server.MaxConnections = 10;
  s.server.AddressReserve = 3;
  s.server.SetActive(true);
  EXPECT_EQ(s.server.AddressCap(), 7);
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 10; ++i) {
    flood.push_back(std::make_unique<Client>(s.port(), "127.0.0.1"));
    EXPECT_EQ(flood.back()->Ask("f"), "[f]") << i;
  }
  std::this_thread::sleep_for(50ms);
  Client till(s.port(), "127.0.0.2");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(till.Ask("t", 2000), "[t]");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_TRUE(flood.front()->SeesEnd(2000));
  // The flood holds 9, past its cap of 7: a new connection of it is closed
  // at once, however often it comes.
  for (int i = 0; i < 3; ++i) {
    Client more(s.port(), "127.0.0.1");
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(more.SeesEnd(2000)) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 1s) << i;
  }
  for (std::size_t i = 1; i < flood.size(); ++i) EXPECT_EQ(flood[i]->Ask("f"), "[f]") << i;
  Client other(s.port(), "127.0.0.3");
  EXPECT_EQ(other.Ask("o", 2000), "[o]");
  EXPECT_EQ(till.Ask("t"), "[t]");
}

namespace {

// Answers each line with its length after `holdMs`; notes every line taken.
struct HoldingServer {
  TIdTCPServer server;
  std::mutex m;
  std::vector<std::string> taken;
  HoldingServer(int perAddress, std::size_t bytes, int holdMs, int lineTimeLimit = 0,
                std::vector<TIdLineTier> tiers = {}) {
    server.AddressServiceLimit = perAddress;
    server.ShortLineServiceBytes = bytes;
    server.LineTimeLimit = lineTimeLimit;
    server.LineTiers = std::move(tiers);
    server.OnConnect = [](TIdContext& c) { c.Connection().IOHandler().MaxLineLength = 1 << 20; };
    server.OnExecute = [this, holdMs](TIdContext& c) {
      auto& io = c.Connection().IOHandler();
      const std::string line = io.ReadLn();
      {
        std::lock_guard<std::mutex> lock(m);
        taken.push_back(line.substr(0, 16));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
      io.WriteLn(std::to_string(line.size()));
    };
    server.TerminateWaitTime = 500;
    server.SetActive(true);
  }
  std::uint16_t port() const { return server.BoundPorts().at(0); }
  bool Took(const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    return std::find(taken.begin(), taken.end(), line) != taken.end();
  }
};

}  // namespace

// Many addresses that each keep lines waiting for the shared budget do not
// hold a till's line behind all of theirs: it goes before their next lines,
// and at once when it fits beside the lines in service, however many
// addresses have a long line waiting, each its first.
TEST(TcpServer, ATillsLineGoesBeforeTheQueuedLinesOfBusierAddresses) {
  constexpr int kHoldMs = 150;
  struct Case {
    const char* what;
    int addresses, each;
    std::size_t budget;  // in flood lines of 4,000 bytes, and a short line's room
  } cases[] = {{"budget full", 4, 6, 8000},
               {"room for a short line", 4, 6, 10000},
               {"many addresses, budget full", 300, 1, 40000},
               {"many addresses, room for a short line", 300, 1, 42000}};
  if (RaiseOpenFiles(4096) < 2 * 300 + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  for (const auto& k : cases) {
    HoldingServer s(8, k.budget, kHoldMs);
    std::vector<std::unique_ptr<Client>> flood;
    for (int a = 0; a < k.addresses; ++a)
      for (int i = 0; i < k.each; ++i)
        flood.push_back(std::make_unique<Client>(
            s.port(), ("127.0." + std::to_string(3 + a / 250) + "." + std::to_string(1 + a % 250)).c_str()));
    for (auto& f : flood) ASSERT_TRUE(f->Send(std::string(4000, 'f') + "\n"));
    // The flood's lines take 12 to 30 rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs * 2));
    Client till(s.port(), "127.0.0.2");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(till.Ask("till", 5000), "4") << k.what;
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Its own hold and at most the rounds in service when it came, however
    // loaded the machine.
    EXPECT_LT(waited, std::chrono::milliseconds(kHoldMs * 6)) << k.what;
    for (auto& f : flood) EXPECT_EQ(f->ReadLine(15000), "4000") << k.what;
  }
}

// Cutting a connection off and letting its waiting line into service
// exclude each other, however close together they come: either the line
// is served and the connection was not cut off, or it was cut off and its
// line is never served.
TEST(TcpServer, CuttingOffAndLettingALineInExcludeEachOther) {
  TIdServiceGate gate(1, 0);
  int served = 0, cut = 0;
  for (int i = 0; i < 2000; ++i) {
    // A line of the address is in service; the next waits for its turn.
    TIdConnState first, next;
    ASSERT_TRUE(first.Wait());
    gate.Enter("127.0.0.1", 0, first, true);
    ASSERT_TRUE(next.Wait());
    std::atomic<bool> in{false};
    std::thread waiter([&] {
      try {
        gate.Enter("127.0.0.1", 0, next, true);
        in = true;
      } catch (const EIdConnClosedGracefully&) {
      }
    });
    // The turn goes and the cut comes at about the same moment, now one a
    // little earlier, now the other.
    std::atomic<bool> go{false};
    std::thread leaver([&] {
      while (!go) {
      }
      gate.Leave("127.0.0.1", 0);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    go = true;
    for (std::atomic<int> spin{0}; spin < (i % 64) * 50; ++spin) {
    }
    const bool cutOff = next.Cut();
    if (cutOff) gate.Wake(next);
    leaver.join();
    waiter.join();
    ASSERT_NE(in.load(), cutOff) << "round " << i;
    if (in) {
      EXPECT_FALSE(next.Waiting());
      gate.Leave("127.0.0.1", 0);
      ++served;
    } else {
      ++cut;
    }
  }
  std::cout << served << " lines served, " << cut << " connections cut off first" << std::endl;
}

// The system sends the new connections of the crowd's addresses to the
// crowd's listeners of a port, and every other to the quiet listener; with
// no crowd it spreads them over all.
TEST(TcpServer, TheSystemSteersTheCrowdsClientsToListenersOfTheirOwn) {
  constexpr int kListeners = 4;
  std::vector<int> fds;
  std::uint16_t port = 0;
  for (int k = 0; k < kListeners; ++k) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 256), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // Connections from each address, then which listener took each.
  auto spread = [&](const char* from, int n) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < n; ++i) clients.push_back(std::make_unique<Client>(port, from));
    std::vector<int> got(kListeners, 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int taken = 0; taken < n && std::chrono::steady_clock::now() < deadline;) {
      for (int k = 0; k < kListeners; ++k)
        for (int c; (c = ::accept4(fds[k], nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++taken) {
          ::close(c);
          ++got[k];
        }
      if (taken < n) std::this_thread::sleep_for(10ms);
    }
    return got;
  };
  in_addr crowd{};
  ::inet_pton(AF_INET, "127.0.0.5", &crowd);
  ASSERT_TRUE(IdSteerListeners(fds[0], kListeners, {ntohl(crowd.s_addr)}));
  const std::vector<int> crowds = spread("127.0.0.5", 24);
  EXPECT_EQ(crowds[0], 0);
  EXPECT_EQ(crowds[1] + crowds[2] + crowds[3], 24);
  EXPECT_GE(std::count_if(crowds.begin() + 1, crowds.end(), [](int n) { return n > 0; }), 2);
  EXPECT_EQ(spread("127.0.0.6", 24), (std::vector<int>{24, 0, 0, 0}));
  ASSERT_TRUE(IdSteerListeners(fds[0], kListeners, {}));
  const std::vector<int> others = spread("127.0.0.6", 24);
  EXPECT_EQ(others[0] + others[1] + others[2] + others[3], 24);
  EXPECT_GE(std::count_if(others.begin(), others.end(), [](int n) { return n > 0; }), 2);
  for (int fd : fds) ::close(fd);
}

// A line whose client has gone while it waited for its address's turn or for
// the budget is not carried out: nobody is left to answer.
TEST(TcpServer, ALineWhoseClientLeftWhileItWaitedIsNotCarriedOut) {
  struct Case {
    const char* what;
    int perAddress;
    std::size_t budget;
    const char* from;  // the leaving client's address
  } cases[] = {{"waiting for a turn", 1, 0, "127.0.0.1"}, {"waiting for the budget", 0, 100, "127.0.0.2"}};
  for (const auto& k : cases) {
    HoldingServer s(k.perAddress, k.budget, 600);
    Client busy(s.port(), "127.0.0.1");
    ASSERT_TRUE(busy.Send(std::string(80, 'b') + "\n"));
    std::this_thread::sleep_for(150ms);
    {
      Client leaving(s.port(), k.from);
      ASSERT_TRUE(leaving.Send("gone" + std::string(60, 'g') + "\n"));
      std::this_thread::sleep_for(150ms);
    }
    Client after(s.port(), k.from);
    ASSERT_TRUE(after.Send("after\n"));
    EXPECT_EQ(busy.ReadLine(5000), "80") << k.what;
    EXPECT_EQ(after.ReadLine(5000), "5") << k.what;
    EXPECT_FALSE(s.Took("gone" + std::string(12, 'g'))) << k.what;
  }
}

// A line whose client left before the server took its connection is not
// carried out: the newcomer from the address that holds every connection
// waits until one of that address's connections is idle, and meanwhile its
// client gives up. A client that waits as long and stays is answered.
TEST(TcpServer, ALineWhoseClientLeftBeforeItsConnectionWasTakenIsNotCarriedOut) {
  constexpr int kHoldMs = 2000;
  HoldingServer s(0, 0, kHoldMs);
  s.server.SetActive(false);
  s.server.MaxConnections = 1;
  s.server.SetActive(true);
  Client busy(s.port(), "127.0.0.1");
  ASSERT_TRUE(busy.Send("busy\n"));
  std::this_thread::sleep_for(200ms);
  {
    Client leaving(s.port(), "127.0.0.1");
    ASSERT_TRUE(leaving.ok());
    ASSERT_TRUE(leaving.Send("gone\n"));
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(busy.ReadLine(kHoldMs + 5000), "4");
  // A newcomer that waits as long and stays is answered.
  Client holder(s.port(), "127.0.0.1");
  ASSERT_TRUE(holder.Send("holder\n"));
  std::this_thread::sleep_for(200ms);
  Client stays(s.port(), "127.0.0.1");
  ASSERT_TRUE(stays.Send("stays\n"));
  EXPECT_EQ(holder.ReadLine(kHoldMs + 5000), "6");
  EXPECT_EQ(stays.ReadLine(kHoldMs + 5000), "5");
  EXPECT_FALSE(s.Took("gone"));
}

// Machines that keep every connection they may have busy and open another
// as soon as one is closed or refused, from many addresses and far above
// the connection limit, hold neither a till's new connection nor another
// newcomer behind theirs: each is answered at once, and no connection of
// a quiet address is cut off.
TEST(TcpServer, AtTheConnectionLimitManyReconnectingAddressesHoldNoTillUp) {
  constexpr int kLimit = 32, kAddresses = 40, kEach = 6, kHoldMs = 100;
  if (RaiseOpenFiles(4096) < 2 * kAddresses * kEach + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  // Four of the flood's lines fit the budget at once; the others wait for
  // it, as lines do on a server that is kept busy.
  HoldingServer s(8, 400, kHoldMs);
  s.server.SetActive(false);
  s.server.MaxConnections = kLimit;
  s.server.SetActive(true);
  Client quiet(s.port(), "127.0.0.4");
  EXPECT_EQ(quiet.Ask("quiet"), "5");
  std::vector<std::unique_ptr<RequestFlood>> floods;
  for (int a = 0; a < kAddresses; ++a)
    floods.push_back(std::make_unique<RequestFlood>(s.port(), ("127.0.5." + std::to_string(1 + a)).c_str(), kEach,
                                                    std::string(100, 'f'), 1));
  std::this_thread::sleep_for(1s);
  long slowest = 0;
  int lost = 0;
  for (int i = 0; i < 8; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    Client till(s.port(), i % 2 ? "127.0.0.3" : "127.0.0.2", 10000);
    if (till.Ask("till", 10000) != "4") ++lost;
    slowest = std::max<long>(
        slowest,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    std::this_thread::sleep_for(100ms);
  }
  int replies = 0, reopened = 0;
  for (auto& f : floods) {
    replies += f->Replies();
    reopened += f->Reopened();
  }
  std::cout << kAddresses << " addresses x " << kEach << " connections at a limit of " << kLimit << ": " << replies
            << " replies to them, " << reopened << " of theirs closed; " << lost
            << " of 8 newcomers lost, the slowest answered after " << slowest << " ms" << std::endl;
  EXPECT_EQ(lost, 0);
  // Its own hold, a few rounds of the flood's at most, however loaded the
  // machine.
  EXPECT_LT(slowest, 2000);
  EXPECT_GT(replies, 0);
  floods.clear();
  EXPECT_EQ(quiet.Ask("quiet"), "5");
}

// A client that takes no byte of its reply within the line time limit is
// closed, and the reply's memory goes with it.
TEST(TcpServer, AReplyNotTakenWithinTheLineTimeLimitClosesTheConnection) {
  constexpr int kLimitMs = 500;
  TIdTCPServer server;
  server.LineTimeLimit = kLimitMs;
  server.OnExecute = [](TIdContext& c) {
    auto& io = c.Connection().IOHandler();
    io.ReadLn();
    io.WriteLn(std::string(16 << 20, 'r'));
  };
  server.TerminateWaitTime = 500;
  server.SetActive(true);
  Client stuck(server.BoundPorts().at(0));
  ASSERT_TRUE(stuck.Send("big\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs + 1000));
  // Whatever the sockets' buffers took is still there to read; then the end.
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t got = 0;
  char buf[65536];
  for (;;) {
    pollfd p{stuck.fd(), POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) break;
    const ssize_t n = ::recv(stuck.fd(), buf, sizeof buf, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  EXPECT_LT(got, std::size_t{16} << 20);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_EQ(server.ConnectionCount(), 0);
}

// The line time limit counts the time the server reads a line, not its
// wait for its address's turn: a long line that waited longer than the
// limit behind lines that never end is still served.
TEST(TcpServer, ALineHeldBackForItsTurnIsNotTimedOut) {
  constexpr int kLimitMs = 600;
  HoldingServer s(1, 0, 0, kLimitMs, {{64 * 1024, 4}});
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<Client>(s.port(), "127.0.0.1"));
    ASSERT_TRUE(holders.back()->Send(std::string(70 * 1024, 'h')));
    std::this_thread::sleep_for(50ms);
  }
  Client probe(s.port(), "127.0.0.1");
  const auto t0 = std::chrono::steady_clock::now();
  // The line's first part now, the rest once it has waited longer than the
  // limit.
  ASSERT_TRUE(probe.Send(std::string(70 * 1024, 'p')));
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs + 300));
  ASSERT_TRUE(probe.Send(std::string(30 * 1024, 'p') + "\n"));
  EXPECT_EQ(probe.ReadLine(5000), std::to_string(100 * 1024));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kLimitMs));
  for (auto& h : holders) EXPECT_TRUE(h->SeesEnd(3000));
}
