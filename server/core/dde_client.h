#pragma once
// The library's DDE client component: holds at most one conversation with
// the service named by ServiceName (and TopicName when set), runs
// synchronous transactions with a time limit, passes the server's advise
// notices to OnAdvise and notices when the server ends the conversation.
// Use a client on the thread that created it.
#include <cstdint>
#include <vector>

#include "server/core/dde_server.h"

class TMDDEClient;
using TMDDEClientAdviseEvent = TClosure<TMDDEClient*, EMDDEResult&, AnsiString, AnsiString, bool>;

class TMDDEClient : public TComponent {
  QX_PERSISTENT(TMDDEClient, TComponent)

 public:
  explicit TMDDEClient(TComponent* owner);
  ~TMDDEClient() override;
  static void Published(TPublisher<TMDDEClient>& p);

  AnsiString GetServiceName() const;
  void SetServiceName(const AnsiString& name);  // error 303 while connected
  AnsiString GetTopicName() const;
  void SetTopicName(const AnsiString& name);  // error 303 while connected
  // Milliseconds, the stored value clamped to 100..60000.
  std::int32_t GetTimeout() const;
  void SetTimeout(std::int32_t ms) { timeout_ = ms; }
  bool GetConnected() const { return conv_ != nullptr; }
  // Errors 301, 302 when connecting.
  void SetConnected(bool value);

  AnsiString Request(const AnsiString& item);             // error 305
  void Execute(const AnsiString& command);                // error 306
  void Poke(const AnsiString& value, const AnsiString& item);  // error 307
  void StartAdviseLoop(const AnsiString& item, bool ack, bool withData);  // error 308
  void StopAdviseLoop(const AnsiString& item);            // error 309
  // Disconnects when the DDE error code ends the conversation.
  void DisconnectIfSerious(UINT code);
  void CheckInitialized() const;
  void SetHandle(HCONV conv);

  static TMDDEClient* Handle2Client(HCONV conv);
  static AnsiString GetString(DWORD instance, HSZ hsz);
  static AnsiString GetData(HDDEDATA data, DWORD offset);
  // Starts a program with its arguments, no shell involved (a path with
  // blanks stays one program); it neither waits nor connects.
  static void RunServer(const AnsiString& program, const std::vector<AnsiString>& args = {});
  // The clients that hold a conversation, in the order they connected
  // (empty when there is no list).
  static std::vector<TMDDEClient*> ConnectedClients();

  TMDDEClientAdviseEvent OnAdvise;
  TNotifyEvent OnAfterConnectChange;

  DWORD Instance() const { return instance_; }
  HCONV Conversation() const { return conv_; }

 private:
  // One synchronous transaction; raises `error` on failure.
  HDDEDATA Transact(const AnsiString* data, const AnsiString* item, UINT type, std::int32_t error,
                    const AnsiString& extra);

  UINT initResult_ = DMLERR_NO_ERROR;
  DWORD instance_ = 0;
  HCONV conv_ = nullptr;
  AnsiString serviceName_;
  AnsiString topicName_;
  std::int32_t timeout_ = 3000;
};

HDDEDATA DdeClientCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR data1, ULONG_PTR data2);
