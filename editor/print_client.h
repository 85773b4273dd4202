#pragma once
// The test print's DDE client: one client-only instance of the DDE library
// and at most one conversation, on the topic "ETYKIETY" of a print server.
// Pokes, executes and requests are synchronous transactions of at most
// 3000 ms carrying CF_TEXT (Windows-1250 text ending in a zero byte). Every
// operation answers a small code; the caller turns codes into messages.
#include <cstdint>

#include "platform/dde/ddeml.h"
#include "platform/rtl/text.h"

// Result codes of the operations.
enum : std::uint8_t {
  kDdeDone = 0,
  kDdeNoStringHandle = 2,   // connect: the service's; poke, request: the item's
  kDdeFailed = 3,           // connect: the topic handle; else the transaction
  kDdeNoData = 4,           // request: the data could not be read
  kDdeNotConnected = 5,     // poke, execute, request without a conversation
  kDdeNoServer = 255,       // connect: nobody answered
};

class TPrintClient {
 public:
  static constexpr DWORD kTimeoutMs = 3000;
  static constexpr const char* kTopic = "ETYKIETY";

  TPrintClient() = default;
  ~TPrintClient();
  TPrintClient(const TPrintClient&) = delete;
  TPrintClient& operator=(const TPrintClient&) = delete;

  // Makes the client-only instance; false when the library is not available.
  bool Initialize();
  bool Initialized() const { return instance_ != 0; }
  void Uninitialize();

  AnsiString service_name;
  // The text of the last successful request, read whole up to its first
  // zero byte, and the byte count the server delivered.
  AnsiString reply;
  std::int32_t reply_length = 0;

  std::uint8_t Connect();
  void Disconnect();
  bool Connected() const { return conversation_ != nullptr; }
  std::uint8_t Poke(const AnsiString& value, const AnsiString& item);
  std::uint8_t Execute(const AnsiString& command);
  std::uint8_t Request(const AnsiString& item);

 private:
  static HDDEDATA Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }
  DWORD instance_ = 0;
  HCONV conversation_ = nullptr;
};
