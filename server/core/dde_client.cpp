/*
 * Wraps one DDEML client instance and at most one conversation per component. The constructor
 * starts the library instance, SetConnected opens and ends the conversation, and requests,
 * commands, pokes and advise loops go through Transact, which turns a failure into a numbered
 * error. SetHandle keeps a process-wide list in step with the conversation handle.
 * DdeClientCallback receives only such a handle, so it searches that list for the client whose
 * event it must raise.
 */
#include "server/core/dde_client.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/system/process.h"
#include "server/core/dde_handles.h"

namespace {
// The clients that hold a conversation, in the order they connected; none
// while no client is connected. Clients of different threads may connect
// at the same time, so the list has a lock.
std::mutex g_listMutex;
std::unique_ptr<std::vector<TMDDEClient*>> g_clientList;

using dde_handles::Flags;
using dde_handles::StringHandle;

}  // namespace

TMDDEClient::TMDDEClient(TComponent* owner) : TComponent(owner) {
  // A failure does not raise here: the code is kept in initResult_, and CheckInitialized reports
  // it as error 301 at the first attempt to connect.
  initResult_ = DdeInitializeA(&instance_, DdeClientCallback, APPCMD_CLIENTONLY, 0);
  if (initResult_ != DMLERR_NO_ERROR) instance_ = 0;
}

TMDDEClient::~TMDDEClient() {
  if (initResult_ == DMLERR_NO_ERROR) {
    try {
      // The conversation must end before DdeUninitialize gives back the instance it belongs to.
      // OnAfterConnectChange can still fire from here, and whatever it raises is swallowed because
      // an exception must not leave a destructor.
      SetConnected(false);
    } catch (...) {
    }
    DdeUninitialize(instance_);
    instance_ = 0;
  }
  // Removes the client from the list if it is still there, so that Handle2Client cannot find it
  // after destruction. Harmless when the disconnect above has already done it.
  SetHandle(nullptr);
}

void TMDDEClient::Published(TPublisher<TMDDEClient>& p) {
  p.String("ServiceName", &TMDDEClient::GetServiceName, &TMDDEClient::SetServiceName);
  p.String("TopicName", &TMDDEClient::GetTopicName, &TMDDEClient::SetTopicName);
  // The default equals the initial value of timeout_ in the class; change the two together.
  p.Integer("Timeout", &TMDDEClient::GetTimeout, &TMDDEClient::SetTimeout).Default(3000);
  p.Event("OnAdvise", &TMDDEClient::OnAdvise);
  p.Event("OnAfterConnectChange", &TMDDEClient::OnAfterConnectChange);
}

// Names are stored as given and trimmed on reading, so connecting and the topic check in the
// callback both see the trimmed form.
AnsiString TMDDEClient::GetServiceName() const { return MDDETrim(serviceName_); }
AnsiString TMDDEClient::GetTopicName() const { return MDDETrim(topicName_); }

void TMDDEClient::SetServiceName(const AnsiString& name) {
  // The names describe the open conversation, so they may change only between conversations.
  if (GetConnected()) mdde_detail::Raise(false, 303, 0);
  serviceName_ = name;
}

void TMDDEClient::SetTopicName(const AnsiString& name) {
  if (GetConnected()) mdde_detail::Raise(false, 303, 0);
  topicName_ = name;
}

// Clamping happens on reading: a stored 50 gives 100, and a stored 90000 gives 60000.
std::int32_t TMDDEClient::GetTimeout() const { return std::clamp<std::int32_t>(timeout_, 100, 60000); }

void TMDDEClient::CheckInitialized() const {
  if (initResult_ != DMLERR_NO_ERROR) mdde_detail::Raise(false, 301, initResult_);
}

void TMDDEClient::SetConnected(bool value) {
  // Setting the current state again does nothing and fires no event. A failed connect raises
  // before the event at the end, so OnAfterConnectChange reports only real changes.
  if (value == GetConnected()) return;
  if (value) {
    CheckInitialized();
    HCONV conv;
    {
      StringHandle service(instance_, GetServiceName());
      const AnsiString topicText = GetTopicName();
      std::unique_ptr<StringHandle> topic;
      // With no topic set, DdeConnect gets a null handle, which DDEML takes as a match for any
      // topic the service offers.
      if (!topicText.empty()) topic = std::make_unique<StringHandle>(instance_, topicText);
      conv = DdeConnect(instance_, service.get(), topic ? topic->get() : nullptr, nullptr);
    }
    if (!conv) mdde_detail::Raise(false, 302, DdeGetLastError(instance_));
    SetHandle(conv);
  } else {
    DdeDisconnect(conv_);
    SetHandle(nullptr);
  }
  if (OnAfterConnectChange) OnAfterConnectChange(this);
}

// A non-null handle appends this client and null removes it; the list itself is dropped with its
// last entry. SetConnected calls it with a new handle only while disconnected, which keeps a
// client from being listed twice.
void TMDDEClient::SetHandle(HCONV conv) {
  conv_ = conv;
  std::lock_guard<std::mutex> lock(g_listMutex);
  if (conv) {
    if (!g_clientList) g_clientList = std::make_unique<std::vector<TMDDEClient*>>();
    g_clientList->push_back(this);
  } else if (g_clientList) {
    auto it = std::find(g_clientList->begin(), g_clientList->end(), this);
    if (it != g_clientList->end()) g_clientList->erase(it);
    if (g_clientList->empty()) g_clientList.reset();
  }
}

TMDDEClient* TMDDEClient::Handle2Client(HCONV conv) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  if (!g_clientList) return nullptr;
  for (TMDDEClient* c : *g_clientList)
    if (c->conv_ == conv) return c;
  return nullptr;
}

std::vector<TMDDEClient*> TMDDEClient::ConnectedClients() {
  std::lock_guard<std::mutex> lock(g_listMutex);
  // Returns a copy, so a caller may disconnect clients while walking through it without disturbing
  // its own loop.
  return g_clientList ? *g_clientList : std::vector<TMDDEClient*>();
}

AnsiString TMDDEClient::GetString(DWORD instance, HSZ hsz) { return mdde_detail::ReadString(instance, hsz); }
AnsiString TMDDEClient::GetData(HDDEDATA data, DWORD offset) { return mdde_detail::ReadData(data, offset); }

// These codes mean that the conversation or the library behind it is no longer usable. Others,
// such as a timeout or a busy answer, leave the conversation open for another try.
void TMDDEClient::DisconnectIfSerious(UINT code) {
  switch (code) {
    case DMLERR_DLL_NOT_INITIALIZED:
    case DMLERR_NO_CONV_ESTABLISHED:
    case DMLERR_POSTMSG_FAILED:
    case DMLERR_SERVER_DIED:
    case DMLERR_SYS_ERROR:
    case DMLERR_UNFOUND_QUEUE_ID:
      SetConnected(false);
      break;
    default:
      break;
  }
}

// A null data or item pointer means that the transaction has none: a request sends no data, and an
// execute names no item.
HDDEDATA TMDDEClient::Transact(const AnsiString* data, const AnsiString* item, UINT type, std::int32_t error,
                               const AnsiString& extra) {
  if (!GetConnected()) mdde_detail::Raise(false, 304, 0);
  std::unique_ptr<StringHandle> itemHandle;
  if (item) itemHandle = std::make_unique<StringHandle>(instance_, MDDETrim(*item));
  std::vector<BYTE> buffer;
  // find returns npos, the largest size_t, when there is no NUL, so min then picks the full size.
  // "abc" becomes 4 bytes, and "ab", NUL, "c" becomes 3.
  if (data) {
    // The text up to its first NUL, then one NUL.
    const std::size_t n = std::min(data->size(), data->find('\0'));
    buffer.assign(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(n));
    buffer.push_back(0);
  }
  HDDEDATA result = DdeClientTransaction(data ? buffer.data() : nullptr, static_cast<DWORD>(buffer.size()), conv_,
                                         itemHandle ? itemHandle->get() : nullptr, CF_TEXT, type,
                                         static_cast<DWORD>(GetTimeout()), nullptr);
  if (!result) {
    // The code is read first, because the disconnect below makes further DDE calls that could
    // replace it. By the time the error reaches the caller, GetConnected may already be false.
    const UINT code = DdeGetLastError(instance_);
    DisconnectIfSerious(code);
    mdde_detail::Raise(false, error, code, extra);
  }
  return result;
}

AnsiString TMDDEClient::Request(const AnsiString& item) {
  HDDEDATA d = Transact(nullptr, &item, XTYP_REQUEST, 305, item);
  AnsiString value;
  // The caller owns the data handle of a synchronous request, so it is freed both after the copy
  // and when the copy raises.
  try {
    value = GetData(d, 0);
  } catch (...) {
    DdeFreeDataHandle(d);
    throw;
  }
  DdeFreeDataHandle(d);
  return value;
}

// For an execute, as for pokes and advise calls, the result only signals success and is no data
// handle, so nothing is freed.
void TMDDEClient::Execute(const AnsiString& command) { Transact(&command, nullptr, XTYP_EXECUTE, 306, command); }

void TMDDEClient::Poke(const AnsiString& value, const AnsiString& item) {
  Transact(&value, &item, XTYP_POKE, 307, item);
}

void TMDDEClient::StartAdviseLoop(const AnsiString& item, bool ack, bool withData) {
  UINT type = XTYP_ADVSTART;
  // With XTYPF_ACKREQ the server waits for the acknowledgement of one notice before sending the
  // next. With XTYPF_NODATA the notices carry no value, and OnAdvise gets an empty string with its
  // last argument false.
  if (ack) type |= XTYPF_ACKREQ;
  if (!withData) type |= XTYPF_NODATA;
  Transact(nullptr, &item, type, 308, item);
}

void TMDDEClient::StopAdviseLoop(const AnsiString& item) { Transact(nullptr, &item, XTYP_ADVSTOP, 309, item); }

void TMDDEClient::RunServer(const AnsiString& program, const std::vector<AnsiString>& args) {
  StartProgram(program, args);  // its result is ignored, as a caller connects again to learn it
}

HDDEDATA DdeClientCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                           ULONG_PTR) {
  // Nothing an event raises, nor a failed allocation, leaves the callback:
  // a notice that could not be passed on is answered "not processed".
  try {
    switch (type) {
      case XTYP_ADVDATA: {
        if (format != CF_TEXT) return Flags(DDE_FNOTPROCESSED);
        TMDDEClient* client = TMDDEClient::Handle2Client(conv);
        if (!client) return Flags(DDE_FNOTPROCESSED);
        const AnsiString topic = MDDETrim(TMDDEClient::GetString(client->Instance(), hsz1));
        const AnsiString own = client->GetTopicName();
        // An empty own topic accepts notices for any topic; otherwise the comparison ignores case.
        if (!own.empty() && AnsiUpperCase(own) != AnsiUpperCase(topic)) return Flags(DDE_FNOTPROCESSED);
        const AnsiString item = MDDETrim(TMDDEClient::GetString(client->Instance(), hsz2));
        if (!client->OnAdvise) return Flags(DDE_FNOTPROCESSED);
        // Starts as acknowledged, so a handler has to change it only to refuse the notice.
        EMDDEResult result = mddeAck;
        const bool hasValue = data != nullptr;
        client->OnAdvise(client, result, item, hasValue ? TMDDEClient::GetData(data, 0) : AnsiString(), hasValue);
        return Flags(MDDEResultToDde(result));
      }
      case XTYP_DISCONNECT:
        // The server has ended the conversation; this clears the handle, leaves the list and fires
        // OnAfterConnectChange. A handle not in the list is ignored.
        if (TMDDEClient* client = TMDDEClient::Handle2Client(conv)) client->SetConnected(false);
        return nullptr;
      default:
        return nullptr;
    }
  } catch (...) {
    return Flags(DDE_FNOTPROCESSED);
  }
}
