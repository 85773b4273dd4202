/*
 * Carries text to and from a DDE print server over one conversation handle, which Connect opens
 * and Poke, Execute and Request share. Initialize must succeed first, because string handles and
 * conversations belong to its library instance. Uninitialize ends the conversation before it gives
 * that instance up. Failures come back as result codes, and nothing is retried here.
 */
#include "editor/print_client.h"

#include <string>

TPrintClient::~TPrintClient() { Uninitialize(); }

bool TPrintClient::Initialize() {
  // DdeInitializeA reads a nonzero value as an instance to reinitialise, so a new one must start
  // from zero.
  instance_ = 0;
  if (DdeInitializeA(&instance_, &TPrintClient::Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    instance_ = 0;
    return false;
  }
  return instance_ != 0;
}

void TPrintClient::Uninitialize() {
  if (!instance_) return;
  Disconnect();
  DdeUninitialize(instance_);
  instance_ = 0;
}

std::uint8_t TPrintClient::Connect() {
  HSZ service = DdeCreateStringHandleA(instance_, service_name.c_str(), CP_WINANSI);
  if (!service) {
    Disconnect();
    return kDdeNoStringHandle;
  }
  HSZ topic = DdeCreateStringHandleA(instance_, kTopic, CP_WINANSI);
  if (!topic) {
    DdeFreeStringHandle(instance_, service);
    Disconnect();
    return kDdeFailed;
  }
  // The old conversation ends here or on the failing exits above, so a failed Connect leaves none
  // open.
  Disconnect();
  conversation_ = DdeConnect(instance_, service, topic, nullptr);
  DdeFreeStringHandle(instance_, service);
  DdeFreeStringHandle(instance_, topic);
  if (!conversation_) {
    Disconnect();
    return kDdeNoServer;
  }
  return kDdeDone;
}

void TPrintClient::Disconnect() {
  if (conversation_) DdeDisconnect(conversation_);
  conversation_ = nullptr;
}

std::uint8_t TPrintClient::Poke(const AnsiString& value, const AnsiString& item) {
  if (!conversation_) return kDdeNotConnected;
  HSZ hsz = DdeCreateStringHandleA(instance_, item.c_str(), CP_WINANSI);
  if (!hsz) return kDdeNoStringHandle;
  // The text with its zero byte: an empty value is one zero byte.
  HDDEDATA r = DdeClientTransaction(reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>(value.size() + 1), conversation_, hsz, CF_TEXT,
                                    XTYP_POKE, kTimeoutMs, nullptr);
  // Freed before the result is judged, so a failed transaction leaks no string handle.
  DdeFreeStringHandle(instance_, hsz);
  return r ? kDdeDone : kDdeFailed;
}

std::uint8_t TPrintClient::Execute(const AnsiString& command) {
  if (!conversation_) return kDdeNotConnected;
  HDDEDATA r = DdeClientTransaction(reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>(command.size() + 1), conversation_, nullptr, CF_TEXT,
                                    XTYP_EXECUTE, kTimeoutMs, nullptr);
  return r ? kDdeDone : kDdeFailed;
}

std::uint8_t TPrintClient::Request(const AnsiString& item) {
  if (!conversation_) return kDdeNotConnected;
  HSZ hsz = DdeCreateStringHandleA(instance_, item.c_str(), CP_WINANSI);
  if (!hsz) return kDdeNoStringHandle;
  HDDEDATA data =
      DdeClientTransaction(nullptr, 0, conversation_, hsz, CF_TEXT, XTYP_REQUEST, kTimeoutMs, nullptr);
  DdeFreeStringHandle(instance_, hsz);
  // On this and the other failing exits reply and reply_length keep the previous request's values.
  if (!data) return kDdeFailed;
  // The whole reply, however long: a status text is never cut.
  DdeGetLastError(instance_);
  // A null buffer asks for the size alone. Zero can mean an empty reply or a failure; the last
  // error, cleared just before, tells them apart below.
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::string bytes(size, '\0');
  const DWORD n = size ? DdeGetData(data, reinterpret_cast<BYTE*>(bytes.data()), size, 0) : 0;
  if (DdeGetLastError(instance_) != DMLERR_NO_ERROR) {
    DdeFreeDataHandle(data);
    return kDdeNoData;
  }
  bytes.resize(n);
  reply_length = static_cast<std::int32_t>(n);
  // reply_length counts the bytes past the text too: the bytes O, K, zero give a length of 3 and
  // the reply "OK".
  const auto zero = bytes.find('\0');
  reply = AnsiString(zero == std::string::npos ? bytes : bytes.substr(0, zero));
  DdeFreeDataHandle(data);
  return kDdeDone;
}
