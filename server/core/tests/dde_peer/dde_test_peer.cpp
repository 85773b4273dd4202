// The other process of the DDE component tests.
//
//   qx_dde_test_peer server SERVICE   serves topic "ETYKIETY" until "zamknij"
//   qx_dde_test_peer client SERVICE   runs one conversation, exit code 0 when
//                                     every step answered as expected
//
// The server keeps poked values and answers them back; a request of "wolno"
// takes 600 ms; a request of "umrzyj" ends the process on the spot; the
// command "ogłoś" posts the advise of "licznik". Both roles end by
// themselves after 20 seconds, so a test never leaves one behind.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/gui/application.h"
#include "server/core/dde_client.h"
#include "server/core/dde_server.h"

namespace {

std::map<AnsiString, AnsiString> g_values;
bool g_done = false;

struct Handlers : TObject {
  void Connect(TMDDEServer*, bool& accept, AnsiString topic) { accept = topic == "ETYKIETY"; }
  void AdvStart(TMDDEServer*, bool& accept, AnsiString, AnsiString item) { accept = item == "licznik"; }
  void AdvStop(TMDDEServer*, bool& accept, AnsiString, AnsiString) { accept = true; }
  void Request(TMDDEServer*, bool& handled, AnsiString& reply, AnsiString, AnsiString item) {
    if (item == "umrzyj") std::_Exit(9);
    if (item == "wolno") std::this_thread::sleep_for(std::chrono::milliseconds(600));
    auto it = g_values.find(item);
    if (it == g_values.end()) return;
    handled = true;
    reply = it->second;
  }
  void Poke(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString item, AnsiString value) {
    g_values[item] = value;
    result = mddeAck;
  }
  void Execute(TMDDEServer* server, EMDDEResult& result, AnsiString, AnsiString command) {
    result = mddeAck;
    if (command == "maluj") {
      g_values["zajety"] = "...";
    } else if (command == "og\xb3o\x9c") {
      g_values["licznik"] = g_values["licznik"] + "I";
      server->PostAdvise("ETYKIETY", "licznik");
    } else if (command == "zamknij") {
      g_done = true;
    } else {
      result = mddeNotProcessed;
    }
  }
};

int Serve(const char* service) {
  Handlers h;
  TMDDEServer server(nullptr);
  server.OnConnect = Bind(&h, &Handlers::Connect);
  server.OnAdvLoopStart = Bind(&h, &Handlers::AdvStart);
  server.OnAdvLoopStop = Bind(&h, &Handlers::AdvStop);
  server.OnRequest = Bind(&h, &Handlers::Request);
  server.OnPoke = Bind(&h, &Handlers::Poke);
  server.OnExecute = Bind(&h, &Handlers::Execute);
  g_values["wersja"] = "6.1";
  server.SetServiceName(service);
  server.SetRegistered(true);
  while (!g_done) Application->HandleMessage();
  return 0;
}

int Talk(const char* service) {
  TMDDEClient client(nullptr);
  client.SetServiceName(service);
  client.SetTopicName("ETYKIETY");
  try {
    client.SetConnected(true);
    client.Poke("Zo\xbf\xf3\xb3w", "nazwa");
    if (client.Request("nazwa") != "Zo\xbf\xf3\xb3w") return 2;
    client.Execute("maluj");
    client.SetConnected(false);
  } catch (const Exception& e) {
    std::fprintf(stderr, "peer client: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    std::_Exit(99);
  }).detach();
  const AnsiString role = argv[1];
  if (role == "server") return Serve(argv[2]);
  if (role == "client") return Talk(argv[2]);
  return 64;
}
