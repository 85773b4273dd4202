#pragma once
// The library's DDE server component: publishes one service name and turns
// each transaction a client sends into one of six events, with the names and
// values as 8-bit texts; the events' answers go back as DDE results.
//
// Its events run on the thread that created it, from the event loop. At
// most one server of the process is registered at a time.
#include <cstdint>

#include "lib/errors/dde_errors.h"
#include "platform/classes/component.h"
#include "platform/dde/ddeml.h"

enum EMDDEResult { mddeAck, mddeBusy, mddeNotProcessed };

// DDE_FACK, DDE_FBUSY or DDE_FNOTPROCESSED (any other value too).
UINT MDDEResultToDde(EMDDEResult result);
// Leading and trailing characters with codes 0 to 32 removed.
AnsiString MDDETrim(const AnsiString& s);

class TMDDEServer;
using TMDDEServerConnectEvent = TClosure<TMDDEServer*, bool&, AnsiString>;
using TMDDEServerAdvLoopEvent = TClosure<TMDDEServer*, bool&, AnsiString, AnsiString>;
using TMDDEServerRequestEvent = TClosure<TMDDEServer*, bool&, AnsiString&, AnsiString, AnsiString>;
using TMDDEServerPokeEvent = TClosure<TMDDEServer*, EMDDEResult&, AnsiString, AnsiString, AnsiString>;
using TMDDEServerExecuteEvent = TClosure<TMDDEServer*, EMDDEResult&, AnsiString, AnsiString>;

class TMDDEServer : public TComponent {
  QX_PERSISTENT(TMDDEServer, TComponent)

 public:
  explicit TMDDEServer(TComponent* owner);
  ~TMDDEServer() override;
  static void Published(TPublisher<TMDDEServer>& p);

  AnsiString GetServiceName() const;
  // Error 323 while registered.
  void SetServiceName(const AnsiString& name);
  bool GetRegistered() const;
  // Errors 301, 321, 322 when registering.
  void SetRegistered(bool value);
  // Serves every advise link on the item (errors 324, 325).
  void PostAdvise(const AnsiString& topic, const AnsiString& item);
  // Error 301 when the component has no DDE instance.
  void CheckInitialized() const;

  static TMDDEServer* ActiveServer();
  static AnsiString GetString(DWORD instance, HSZ hsz);
  static AnsiString GetData(HDDEDATA data, DWORD offset);

  TMDDEServerConnectEvent OnConnect;
  TMDDEServerAdvLoopEvent OnAdvLoopStart;
  TMDDEServerAdvLoopEvent OnAdvLoopStop;
  TMDDEServerRequestEvent OnRequest;
  TMDDEServerPokeEvent OnPoke;
  TMDDEServerExecuteEvent OnExecute;

  DWORD Instance() const { return instance_; }

 private:
  friend HDDEDATA DdeServerCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
  UINT initResult_ = DMLERR_NO_ERROR;
  DWORD instance_ = 0;
  AnsiString serviceName_;
};

HDDEDATA DdeServerCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR data1, ULONG_PTR data2);

// Makes the DDE components' errors (constructor access for the factory).
namespace mdde_detail {
[[noreturn]] void Raise(bool server, std::int32_t code, std::uint32_t ddeError, const AnsiString& text = {});
AnsiString ReadString(DWORD instance, HSZ hsz);
AnsiString ReadData(HDDEDATA data, DWORD offset);
}  // namespace mdde_detail
