/*
 * Tests the DDE server and client components over real conversations: inside this process, with a
 * peer program, and by calling the client callback directly. The fixture gives each test its own
 * DDE directory and a Recorder whose handlers both log what the server passes on and decide its
 * answers. A test acts through a client component, or through Raw where the reply flags or data
 * size matter, then compares that log, the answer and the raised error's code text. The DDE
 * directory has to be set before a server, client or peer starts, and events are delivered while
 * Pump runs the message loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/system/process.h"
#include "server/core/dde_client.h"
#include "server/core/dde_server.h"

using namespace std::chrono_literals;

namespace {

// Handles messages on the calling thread until done() holds or the limit passes. A time-out is not
// reported, so a test checks its condition again afterwards. A predicate that stays false turns
// this into a pumped wait of the whole limit.
void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(2ms);
  }
}

// The error a call raises, as its code text; "" when it raises none.
AnsiString CodeOf(const std::function<void()>& call) {
  // Other exception types pass through and fail the test, so an empty result means that the call
  // really returned.
  try {
    call();
  } catch (const EMDDEError& e) {
    return e.GetCode();
  }
  return AnsiString();
}

// What a test server's handlers saw and how they answer.
struct Recorder : TObject {
  // Entries stay in order of arrival and are not cleared during a test, so a test reads the last
  // one or compares the whole list.
  std::vector<AnsiString> seen;
  EMDDEResult pokeResult = mddeAck;
  // When set, Poke does not touch the result, which shows what the server answers by default.
  bool leavePokeAlone = false;
  bool throwInHandlers = false;
  AnsiString reply = "odp";
  std::map<AnsiString, AnsiString> poked;

  void Connect(TMDDEServer*, bool& accept, AnsiString topic) {
    seen.push_back("connect[" + topic + "]");
    // The comparison is exact, so a client asking for " ETYKIETY " gets in only because the server
    // trims the topic before this event.
    accept = topic == "ETYKIETY";
  }
  void Request(TMDDEServer*, bool& handled, AnsiString& out, AnsiString topic, AnsiString item) {
    seen.push_back("request[" + topic + "][" + item + "]");
    if (throwInHandlers) throw std::runtime_error("handler failed");
    // Returning with handled untouched makes the server send no data, unlike "pusty", which is
    // handled and yields an empty text.
    if (item == "brak") return;
    handled = true;
    auto it = poked.find(item);
    // A poked value wins over the fixed replies: once "nazwa" has been poked, a request for it
    // returns that value instead of "odp".
    out = it != poked.end() ? it->second : item == "pusty" ? AnsiString() : reply;
  }
  void Poke(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString item, AnsiString value) {
    seen.push_back("poke[" + item + "][" + value + "]");
    if (item == "nazwa") poked[item] = value;
    if (throwInHandlers) {
      // Acknowledging before the throw is deliberate: the test expects "not processed", so a
      // result set by a handler that then fails must not reach the client.
      result = mddeAck;
      throw std::runtime_error("handler failed");
    }
    if (!leavePokeAlone) result = pokeResult;
  }
  void Execute(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString command) {
    seen.push_back("execute[" + command + "]");
    // Any other command, " maluj" with a leading blank included, leaves the result as it came in.
    if (command == "maluj") result = mddeAck;
  }
};

// A raw client transaction, for the answers the component hides: the
// server's flags, the data size.
struct Raw {
  DWORD inst = 0;
  HCONV conv = nullptr;
  // This client asks for no notices, so its callback has nothing to answer.
  static HDDEDATA Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }
  Raw(const char* service, const char* topic) {
    DdeInitializeA(&inst, Callback, APPCMD_CLIENTONLY, 0);
    HSZ s = DdeCreateStringHandleA(inst, service, CP_WINANSI);
    HSZ t = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    // A refused conversation leaves conv null, which the tests check. The two name handles are
    // needed just for this call and are freed right after it.
    conv = DdeConnect(inst, s, t, nullptr);
    DdeFreeStringHandle(inst, s);
    DdeFreeStringHandle(inst, t);
  }
  ~Raw() { DdeUninitialize(inst); }
  // Poke or execute with these bytes: the server's flags, or -1 with no answer.
  long Send(UINT type, const char* item, const std::string& bytes) {
    HSZ i = item ? DdeCreateStringHandleA(inst, item, CP_WINANSI) : nullptr;
    // A start value that the expected answers do not use. A refusal returns a null handle but
    // writes flags 0, so Send gives 0; if neither a handle nor flags come back, 0xFFFF is still
    // there and Send gives -1.
    DWORD flags = 0xFFFF;
    HDDEDATA r = DdeClientTransaction(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                      conv, i, CF_TEXT, type, 2000, &flags);
    if (i) DdeFreeStringHandle(inst, i);
    return (r || flags != 0xFFFF) ? static_cast<long>(flags) : -1;
  }
  // Size of the requested data, -1 for no data.
  long RequestSize(const char* item, UINT format = CF_TEXT) {
    HSZ i = DdeCreateStringHandleA(inst, item, CP_WINANSI);
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, i, format, XTYP_REQUEST, 2000, nullptr);
    DdeFreeStringHandle(inst, i);
    if (!d) return -1;
    // With a null buffer DdeGetData copies nothing and returns the size, which counts the closing
    // NUL.
    const long n = DdeGetData(d, nullptr, 0, 0);
    // Data returned by a synchronous request belongs to the client, which has to free it.
    DdeFreeDataHandle(d);
    return n;
  }
};

class DdeComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qx-dde-comp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("QX_DDE_DIR", dir_.c_str(), 1);
    EMException::Language = 1;
  }
  void TearDown() override {
    // The server goes first, while the recorder that its events point to and the DDE directory
    // both still exist.
    server_.reset();
    // A pid of 0 means there is no peer to wait for; tests that have already waited for theirs set
    // it to 0.
    if (peer_.pid) {
      std::uint32_t code = 0;
      if (!WaitForProgram(peer_, 5000, &code)) DetachProgram(peer_);
    }
    // With an error code remove_all does not throw for file system errors, so a failed removal
    // does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  TMDDEServer& MakeServer(const AnsiString& name) {
    server_ = std::make_unique<TMDDEServer>(nullptr);
    server_->OnConnect = Bind(&rec_, &Recorder::Connect);
    server_->OnRequest = Bind(&rec_, &Recorder::Request);
    server_->OnPoke = Bind(&rec_, &Recorder::Poke);
    server_->OnExecute = Bind(&rec_, &Recorder::Execute);
    // The name has to come before the registration, because a registered server refuses a new one
    // with DDE/S/323.
    server_->SetServiceName(name);
    server_->SetRegistered(true);
    return *server_;
  }

  void StartPeer(const char* role, const char* service) {
    // ASSERT_TRUE needs a function returning void and leaves just this helper, not the test that
    // called it.
    ASSERT_TRUE(StartProgram(QX_DDE_TEST_PEER, {role, service}, &peer_));
  }

  // Connects once the peer server is up.
  void ConnectToPeer(TMDDEClient& c) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    // The peer may not have registered its service yet when the program has started, so a refused
    // connection is tried again every 20 ms for up to 5 seconds.
    while (!c.GetConnected() && std::chrono::steady_clock::now() < end) {
      try {
        c.SetConnected(true);
      } catch (const EMDDEError&) {
        std::this_thread::sleep_for(20ms);
      }
    }
    ASSERT_TRUE(c.GetConnected());
  }

  std::string dir_;
  // Declared before server_ and so destroyed after it, since the server's events are bound to this
  // object.
  Recorder rec_;
  std::unique_ptr<TMDDEServer> server_;
  TProcessInfo peer_;
};

}  // namespace

TEST_F(DdeComponentsTest, ServerPassesTrimmedNamesAndAnswersByTheRules) {
  MakeServer("  QxsTest \t");
  EXPECT_EQ(server_->GetServiceName(), "QxsTest");
  Raw raw("qxstest", " ETYKIETY ");  // service case and topic blanks do not matter
  ASSERT_NE(raw.conv, nullptr);
  EXPECT_EQ(rec_.seen.at(0), "connect[ETYKIETY]");

  // The rows run in order over one conversation. Lengths are given because a string built from a
  // bare literal would stop at its first NUL: std::string("ab\0cd", 6) holds all six bytes, the
  // closing NUL included, and the handler must see "ab". Blanks are trimmed from the item but not
  // from a value or command, so " maluj" is an unknown command.
  const struct {
    const char* what;
    UINT type;
    const char* item;
    std::string bytes;
    EMDDEResult result;
    bool leaveAlone;
    long flags;
    const char* seen;
  } cases[] = {
      {"acknowledged, item trimmed, value not", XTYP_POKE, " nazwa\t", std::string("  x  ", 6), mddeAck, false,
       DDE_FACK, "poke[nazwa][  x  ]"},
      {"value cut at its NUL", XTYP_POKE, "nazwa", std::string("ab\0cd", 6), mddeAck, false, DDE_FACK,
       "poke[nazwa][ab]"},
      {"busy", XTYP_POKE, "nazwa", std::string("v", 2), mddeBusy, false, DDE_FBUSY, "poke[nazwa][v]"},
      {"result left alone", XTYP_POKE, "nazwa", std::string("v", 2), mddeAck, true, DDE_FNOTPROCESSED,
       "poke[nazwa][v]"},
      {"command cut at its NUL", XTYP_EXECUTE, nullptr, std::string("maluj\0x", 8), mddeAck, false, DDE_FACK,
       "execute[maluj]"},
      {"unknown command", XTYP_EXECUTE, nullptr, std::string(" maluj", 7), mddeAck, false, DDE_FNOTPROCESSED,
       "execute[ maluj]"},
  };
  for (const auto& k : cases) {
    // Both settings are written for every row, so nothing carries over from the row before; the
    // execute rows do not use them.
    rec_.pokeResult = k.result;
    rec_.leavePokeAlone = k.leaveAlone;
    EXPECT_EQ(raw.Send(k.type, k.item, k.bytes), k.flags) << k.what;
    EXPECT_EQ(rec_.seen.back(), k.seen) << k.what;
  }
  EXPECT_EQ(raw.RequestSize("pusty"), 1);  // the NUL alone
  EXPECT_EQ(raw.RequestSize("brak"), -1);
  // The reply "odp" is three bytes and a NUL, hence 4.
  EXPECT_EQ(raw.RequestSize("x", 7), 4);  // answered as text whatever was asked

  // A handler that throws answers "not processed" and no data; the
  // conversation goes on.
  rec_.throwInHandlers = true;
  EXPECT_EQ(raw.Send(XTYP_POKE, "nazwa", std::string("v", 2)), DDE_FNOTPROCESSED);
  EXPECT_EQ(raw.RequestSize("x"), -1);
  rec_.throwInHandlers = false;
  EXPECT_EQ(raw.RequestSize("x"), 4);

  // Without the events: no advise loop, no conversation.
  HSZ item = DdeCreateStringHandleA(raw.inst, "x", CP_WINANSI);
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, raw.conv, item, CF_TEXT, XTYP_ADVSTART, 2000, nullptr), nullptr);
  DdeFreeStringHandle(raw.inst, item);
  Raw otherTopic("QxsTest", "INNY");
  EXPECT_EQ(otherTopic.conv, nullptr);
  // ETYKIETY was accepted at the start of the test, so the refusal below comes from the missing
  // handler and not from the topic.
  server_->OnConnect.Clear();
  Raw noEvent("QxsTest", "ETYKIETY");
  EXPECT_EQ(noEvent.conv, nullptr);
}

TEST_F(DdeComponentsTest, ServerRegistrationRules) {
  TMDDEServer& first = MakeServer("Jeden");
  first.SetRegistered(true);  // twice registers once
  EXPECT_EQ(TMDDEServer::ActiveServer(), &first);
  // Renaming while registered raises 323 and leaves the old name in place; the same call succeeds
  // once the server is unregistered.
  EXPECT_EQ(CodeOf([&] { first.SetServiceName("Inny"); }), "DDE/S/323/?");
  EXPECT_EQ(first.GetServiceName(), "Jeden");

  TMDDEServer second(nullptr);
  second.SetServiceName("Dwa");
  // One server at a time may be registered in the process. The second is refused with 321, and the
  // first stays the active one until it unregisters.
  EXPECT_EQ(CodeOf([&] { second.SetRegistered(true); }), "DDE/S/321/?");
  EXPECT_EQ(CodeOf([&] { second.PostAdvise("ETYKIETY", "x"); }), "DDE/S/324/?");
  EXPECT_EQ(TMDDEServer::ActiveServer(), &first);
  second.SetRegistered(false);  // not registered: nothing happens
  first.SetRegistered(false);
  EXPECT_EQ(CodeOf([&] { first.SetServiceName("Inny"); }), "");
  EXPECT_EQ(CodeOf([&] { second.SetRegistered(true); }), "");
  EXPECT_EQ(TMDDEServer::ActiveServer(), &second);

  {
    TMDDEServer gone(nullptr);  // destroying a registered server unregisters it
    // Frees the single place so that gone can register; its destructor then has to clear
    // ActiveServer and withdraw the service.
    second.SetRegistered(false);
    gone.SetServiceName("Znika");
    gone.SetRegistered(true);
  }
  EXPECT_EQ(TMDDEServer::ActiveServer(), nullptr);
  Raw raw("Znika", "ETYKIETY");
  EXPECT_EQ(raw.conv, nullptr);

  qx::dde::testing::FailNextInitialize(DMLERR_SYS_ERROR);
  TMDDEServer broken(nullptr);  // made without error
  broken.SetServiceName("Zepsuty");
  // The forced failure surfaces at registration, with the DMLERR name as the last part of the
  // code.
  EXPECT_EQ(CodeOf([&] { broken.SetRegistered(true); }), "DDE/S/301/SYS_ERROR");
}

TEST_F(DdeComponentsTest, ClientRules) {
  MakeServer("QxsTest");
  TMDDEClient c(nullptr);
  EXPECT_EQ(c.GetTimeout(), 3000);
  // The time-out is held within 100 to 60000 ms: 50 becomes 100, 100000 becomes 60000, and both
  // limits themselves are kept.
  for (auto [set, got] : {std::pair{50, 100}, {100, 100}, {5000, 5000}, {60000, 60000}, {100000, 60000}}) {
    c.SetTimeout(set);
    EXPECT_EQ(c.GetTimeout(), got) << set;
  }
  int changes = 0;
  c.OnAfterConnectChange.Code = [&](TObject*) { ++changes; };
  // Codes read DDE, side (S or C), number and reason, with "?" where there is no DDE reason, and
  // then the item or command where there is one.
  EXPECT_EQ(CodeOf([&] { c.Request("x"); }), "DDE/C/304/?");
  c.SetServiceName(" nikt ");
  c.SetTopicName("ETYKIETY");
  EXPECT_EQ(CodeOf([&] { c.SetConnected(true); }), "DDE/C/302/NO_CONV_ESTABLISHED");
  c.SetServiceName("QXSTEST");
  c.SetTopicName("");  // any topic: the server refuses a wildcard conversation
  EXPECT_EQ(CodeOf([&] { c.SetConnected(true); }), "DDE/C/302/NO_CONV_ESTABLISHED");
  // Failed attempts to connect do not raise the change event.
  EXPECT_EQ(changes, 0);
  c.SetTopicName(" ETYKIETY ");
  EXPECT_EQ(CodeOf([&] { c.SetConnected(true); }), "");
  EXPECT_EQ(changes, 1);
  c.SetConnected(true);  // already: nothing, no event
  EXPECT_EQ(changes, 1);
  // Both names are locked while connected: the setters raise 303 and change nothing.
  EXPECT_EQ(CodeOf([&] { c.SetServiceName("x"); }), "DDE/C/303/?");
  EXPECT_EQ(CodeOf([&] { c.SetTopicName("x"); }), "DDE/C/303/?");
  EXPECT_EQ(c.GetServiceName(), "QXSTEST");

  c.Poke("wartosc\0reszta", " pole ");  // value first, then the item
  EXPECT_EQ(rec_.seen.back(), "poke[pole][wartosc]");
  // The explicit length keeps the NUL inside the reply, so the cut to "ab" happens on the way to
  // the client and not here.
  rec_.reply = AnsiString("ab\0cd", 5);
  EXPECT_EQ(c.Request("x"), "ab");  // cut at the NUL
  // The error text keeps the item as the caller wrote it, blank included, although the handler was
  // asked for "brak".
  EXPECT_EQ(CodeOf([&] { c.Request(" brak"); }), "DDE/C/305/NOTPROCESSED/ brak");
  EXPECT_EQ(CodeOf([&] { c.Execute("nieznane"); }), "DDE/C/306/NOTPROCESSED/nieznane");
  rec_.pokeResult = mddeBusy;
  EXPECT_EQ(CodeOf([&] { c.Poke("v", "pole"); }), "DDE/C/307/BUSY/pole");
  EXPECT_EQ(CodeOf([&] { c.StartAdviseLoop("x", false, true); }), "DDE/C/308/NOTPROCESSED/x");
  EXPECT_EQ(CodeOf([&] { c.StopAdviseLoop("x"); }), "DDE/C/309/NOTPROCESSED/x");
  EXPECT_TRUE(c.GetConnected());  // refusals keep the conversation

  // Two clients: the list follows who is connected, in order.
  TMDDEClient d(nullptr);
  d.SetServiceName("QxsTest");
  d.SetTopicName("ETYKIETY");
  d.SetConnected(true);
  // c connected before d and so stands first.
  EXPECT_EQ(TMDDEClient::ConnectedClients(), (std::vector<TMDDEClient*>{&c, &d}));
  EXPECT_EQ(TMDDEClient::Handle2Client(d.Conversation()), &d);
  c.SetConnected(false);
  EXPECT_EQ(changes, 2);
  // d has no change handler, so changes stays at 2.
  d.SetConnected(false);
  EXPECT_TRUE(TMDDEClient::ConnectedClients().empty());

  {
    TMDDEClient e(nullptr);  // destroying a connected client disconnects it
    e.SetServiceName("QxsTest");
    e.SetTopicName("ETYKIETY");
    e.SetConnected(true);
    // Set after connecting, so the one event counted here is the disconnect made by the
    // destructor, which takes changes from 2 to 3.
    e.OnAfterConnectChange.Code = [&](TObject*) { ++changes; };
  }
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(TMDDEClient::Handle2Client(nullptr), nullptr);

  qx::dde::testing::FailNextInitialize(DMLERR_DLL_USAGE);
  TMDDEClient broken(nullptr);
  // No names are set, yet the code is 301 and not 302: the failed initialisation is reported
  // before a conversation is tried.
  EXPECT_EQ(CodeOf([&] { broken.SetConnected(true); }), "DDE/C/301/DLL_USAGE");
}

TEST_F(DdeComponentsTest, ConversationWithAServerInAnotherProcess) {
  StartPeer("server", "QxsPeer");
  TMDDEClient c(nullptr);
  c.SetServiceName("qxspeer");
  c.SetTopicName("ETYKIETY");
  std::vector<AnsiString> notices;
  c.OnAdvise.Code = [&](TMDDEClient*, EMDDEResult&, AnsiString item, AnsiString value, bool has) {
    notices.push_back(item + "=" + value + (has ? "" : " (no data)"));
  };
  ConnectToPeer(c);
  EXPECT_EQ(c.Request("wersja"), "6.1");
  const AnsiString polish = "\xa3\xf3""d\x9f \\ x ";  // Łódź and a backslash, blank at the end
  c.Poke(polish, "nazwa");
  // Letters outside ASCII, the backslash and the trailing blank must all survive the way to the
  // other process and back.
  EXPECT_EQ(c.Request("nazwa"), polish);
  c.Execute("maluj");
  EXPECT_EQ(c.Request("zajety"), "...");

  // The loop started with true, true delivers the value with its notice; the one started with
  // false, false below reports just the item, with has false.
  c.StartAdviseLoop("licznik", true, true);
  c.Execute("og\xb3o\x9c");
  Pump([&] { return notices.size() == 1; });
  c.StopAdviseLoop("licznik");
  c.StartAdviseLoop("licznik", false, false);
  c.Execute("og\xb3o\x9c");
  Pump([&] { return notices.size() == 2; });
  c.StopAdviseLoop("licznik");
  c.Execute("og\xb3o\x9c");
  // Nothing is expected after the loop was stopped, so the full 200 ms are pumped to give a stray
  // notice the time to show up in the list.
  Pump([] { return false; }, 200ms);
  EXPECT_EQ(notices, (std::vector<AnsiString>{"licznik=I", "licznik= (no data)"}));
  EXPECT_EQ(CodeOf([&] { c.StartAdviseLoop("inne", false, true); }), "DDE/C/308/NOTPROCESSED/inne");

  // A time-out keeps the conversation.
  c.SetTimeout(100);
  // The peer takes longer than the 100 ms allowed to answer "wolno".
  EXPECT_EQ(CodeOf([&] { c.Request("wolno"); }), "DDE/C/305/DATAACKTIMEOUT/wolno");
  EXPECT_TRUE(c.GetConnected());
  c.SetTimeout(3000);
  // The next request must get its own answer, not a late one to the request that timed out.
  EXPECT_EQ(c.Request("wersja"), "6.1");

  // The server dies during a request: the client hears of the disconnect
  // first, then the request fails.
  bool disconnectedFirst = false;
  // The flag turns true only if the client already reports itself disconnected when the event
  // runs.
  c.OnAfterConnectChange.Code = [&](TObject*) { disconnectedFirst = !c.GetConnected(); };
  EXPECT_EQ(CodeOf([&] { c.Request("umrzyj"); }), "DDE/C/305/SERVER_DIED/umrzyj");
  EXPECT_TRUE(disconnectedFirst);
  EXPECT_FALSE(c.GetConnected());
  std::uint32_t code = 0;
  // Waiting for the peer's end makes sure the service is gone before the last attempt to connect;
  // the pid is then cleared so that TearDown does not wait again.
  EXPECT_TRUE(WaitForProgram(peer_, 5000, &code));
  peer_.pid = 0;
  // Nobody offers the service any more.
  EXPECT_EQ(CodeOf([&] { c.SetConnected(true); }), "DDE/C/302/NO_CONV_ESTABLISHED");
}

TEST_F(DdeComponentsTest, ClientHearsTheServerEndingTheConversation) {
  StartPeer("server", "QxsPeer");
  TMDDEClient c(nullptr);
  c.SetServiceName("QxsPeer");
  c.SetTopicName("ETYKIETY");
  ConnectToPeer(c);
  int changes = 0;
  // Installed after the connection was made, so the single change counted is the disconnect.
  c.OnAfterConnectChange.Code = [&](TObject*) { ++changes; };
  c.Execute("zamknij");  // the peer ends, closing the conversation
  Pump([&] { return !c.GetConnected(); });
  EXPECT_FALSE(c.GetConnected());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(TMDDEClient::ConnectedClients().empty());
}

TEST_F(DdeComponentsTest, ClientInAnotherProcessReachesThisServer) {
  MakeServer("QxsHere");
  StartPeer("client", "qxshere");
  // Starts at a value other than 0, so an exit code that was never written cannot pass for
  // success.
  std::uint32_t code = 1000;
  bool ended = false;
  // The zero wait polls for the peer's end, so this thread keeps handling messages while the peer
  // talks to the server; a blocking wait would stop that. The single = is meant: it keeps the
  // result for the check below.
  Pump([&] { return ended = WaitForProgram(peer_, 0, &code); }, 10000ms);
  ASSERT_TRUE(ended);
  peer_.pid = 0;
  EXPECT_EQ(code, 0u);
  // Comparing the whole log also proves the order of the calls and that no others came.
  EXPECT_EQ(rec_.seen, (std::vector<AnsiString>{"connect[ETYKIETY]", "poke[nazwa][Zo\xbf\xf3\xb3w]",
                                                 "request[ETYKIETY][nazwa]", "execute[maluj]"}));
}

TEST_F(DdeComponentsTest, ClientPassesOnOnlyTextNoticesOfItsTopic) {
  MakeServer("QxsTest");
  TMDDEClient c(nullptr);
  c.SetServiceName("QxsTest");
  c.SetTopicName("ETYKIETY");
  c.SetConnected(true);
  std::vector<AnsiString> notices;
  bool throwIt = false;
  c.OnAdvise.Code = [&](TMDDEClient*, EMDDEResult&, AnsiString item, AnsiString value, bool has) {
    if (throwIt) throw std::runtime_error("handler failed");
    notices.push_back(item + "=" + value + (has ? "" : " (no data)"));
  };
  // The handles made below must belong to the client's own DDE instance, because its callback
  // reads them.
  const DWORD inst = c.Instance();
  // Hands one notice straight to the client's callback and returns its answer as flags. This
  // allows formats and topics that a server would not send on this conversation.
  auto notice = [&](UINT format, const char* topic, const std::string& bytes, bool withData) {
    HSZ t = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    HSZ i = DdeCreateStringHandleA(inst, " licznik ", CP_WINANSI);
    HDDEDATA d = withData ? DdeCreateDataHandle(inst, reinterpret_cast<const BYTE*>(bytes.data()),
                                                static_cast<DWORD>(bytes.size()), 0, i, format, 0)
                          : nullptr;
    const auto r = reinterpret_cast<std::uintptr_t>(DdeClientCallback(XTYP_ADVDATA, format, c.Conversation(), t, i, d, 0, 0));
    if (d) DdeFreeDataHandle(d);
    DdeFreeStringHandle(inst, t);
    DdeFreeStringHandle(inst, i);
    return r;
  };
  // The topic matches despite blanks and case, the item arrives trimmed, and the three bytes "7",
  // NUL, "x" are passed on as "7".
  EXPECT_EQ(notice(CF_TEXT, " etykiety ", std::string("7\0x", 3), true), DDE_FACK);
  // A notice without data is still acknowledged and reaches the handler with has false.
  EXPECT_EQ(notice(CF_TEXT, "ETYKIETY", "", false), DDE_FACK);
  EXPECT_EQ(notice(7, "ETYKIETY", "8", true), DDE_FNOTPROCESSED);
  EXPECT_EQ(notice(CF_TEXT, "INNY", "9", true), DDE_FNOTPROCESSED);
  throwIt = true;
  // The handler throws before it records anything, so the notice is refused and "10" is missing
  // from the list below, as are "8" and "9", which were turned away by format and topic.
  EXPECT_EQ(notice(CF_TEXT, "ETYKIETY", "10", true), DDE_FNOTPROCESSED);
  EXPECT_EQ(notices, (std::vector<AnsiString>{"licznik=7", "licznik= (no data)"}));
  // A notice on a conversation no client holds is not passed on.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(
                DdeClientCallback(XTYP_ADVDATA, CF_TEXT, nullptr, nullptr, nullptr, nullptr, 0, 0)),
            DDE_FNOTPROCESSED);
}
