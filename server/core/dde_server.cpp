/*
 * Runs the process's DDE service through one component at a time. SetRegistered announces the
 * service name and puts the component into g_activeServer, where DdeServerCallback finds it for
 * each transaction. The callback converts the string handles to trimmed text, raises the matching
 * event and translates the handler's answer into a DDE result. PostAdvise works in the other
 * direction: it reports a changed item, and the library then asks for the value with XTYP_ADVREQ,
 * which OnRequest answers. The mdde_detail helpers also serve the client component.
 */
#include "server/core/dde_server.h"

#include <atomic>
#include <new>
#include <vector>

#include "platform/rtl/conversions.h"
#include "server/core/dde_handles.h"

namespace {
// The one registered server of the process. Registration happens on the
// server's thread; the pointer is atomic so that a server on another
// thread sees a registration at once and gets error 321.
std::atomic<TMDDEServer*> g_activeServer{nullptr};

using dde_handles::Flags;
using dde_handles::StringHandle;
// Connect and advise transactions expect a plain TRUE, which has to travel in the callback's
// handle-typed result.
HDDEDATA True() { return reinterpret_cast<HDDEDATA>(1); }

}  // namespace

UINT MDDEResultToDde(EMDDEResult result) {
  switch (result) {
    case mddeAck: return DDE_FACK;
    case mddeBusy: return DDE_FBUSY;
    // Any value other than the two above counts as a refusal.
    default: return DDE_FNOTPROCESSED;
  }
}

AnsiString MDDETrim(const AnsiString& s) { return Trim(s); }

namespace mdde_detail {

// The server flag tells the two components apart, since both use code 301. A ddeError of 0 marks a
// state the component found itself, without a DDE error code.
void Raise(bool server, std::int32_t code, std::uint32_t ddeError, const AnsiString& text) {
  EMException::Raise<EMDDEError>(server, code, ddeError, nullptr, text);
}

AnsiString ReadString(DWORD instance, HSZ hsz) {
  // The first call only asks for the length, which leaves out the NUL. For "ETYKIETY" it returns
  // 8, so the buffer has 9 bytes and the second call may fill all of them.
  const DWORD n = DdeQueryStringA(instance, hsz, nullptr, 0, CP_WINANSI);
  if (n == 0) return AnsiString();
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  const DWORD got = DdeQueryStringA(instance, hsz, buf.data(), n + 1, CP_WINANSI);
  // The smaller of the two counts keeps the index within the buffer, whose last position is n.
  buf[std::min(n, got)] = '\0';
  return AnsiString(buf.data());
}

AnsiString ReadData(HDDEDATA data, DWORD offset) {
  // Here the length counts every byte sent, including a NUL the sender added. "abc" with its NUL
  // gives 4 and a buffer of 5; the extra byte terminates data that arrives without a NUL.
  const DWORD n = DdeGetData(data, nullptr, 0, offset);
  if (n == 0) return AnsiString();
  std::vector<BYTE> buf(static_cast<std::size_t>(n) + 1);
  const DWORD got = DdeGetData(data, buf.data(), n + 1, offset);
  buf[std::min(n, got)] = 0;
  return AnsiString(reinterpret_cast<const char*>(buf.data()));  // up to the first NUL
}

}  // namespace mdde_detail

TMDDEServer::TMDDEServer(TComponent* owner) : TComponent(owner) {
  // The flags keep registration, unregistration and disconnect notices away from the callback,
  // which has no cases for them. A failed start is kept in initResult_ and raised as error 301 on
  // registering.
  initResult_ = DdeInitializeA(&instance_, DdeServerCallback,
                               CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS | CBF_SKIP_DISCONNECTS, 0);
  if (initResult_ != DMLERR_NO_ERROR) instance_ = 0;
}

TMDDEServer::~TMDDEServer() {
  try {
    // Comes before DdeUninitialize because giving up the name needs the instance. It also clears
    // g_activeServer, so the callback does not reach a destroyed component.
    SetRegistered(false);
  } catch (...) {
  }
  if (initResult_ == DMLERR_NO_ERROR) {
    DdeUninitialize(instance_);
    instance_ = 0;
  }
}

void TMDDEServer::Published(TPublisher<TMDDEServer>& p) {
  p.String("ServiceName", &TMDDEServer::GetServiceName, &TMDDEServer::SetServiceName);
  p.Event("OnConnect", &TMDDEServer::OnConnect);
  p.Event("OnAdvLoopStart", &TMDDEServer::OnAdvLoopStart);
  p.Event("OnAdvLoopStop", &TMDDEServer::OnAdvLoopStop);
  p.Event("OnRequest", &TMDDEServer::OnRequest);
  p.Event("OnPoke", &TMDDEServer::OnPoke);
  p.Event("OnExecute", &TMDDEServer::OnExecute);
}

AnsiString TMDDEServer::GetServiceName() const { return MDDETrim(serviceName_); }

void TMDDEServer::SetServiceName(const AnsiString& name) {
  // Unregistering builds its string handle from the current name, so the name must stay the one
  // that was registered.
  if (GetRegistered()) mdde_detail::Raise(true, 323, 0);
  serviceName_ = name;
}

// True only for the component that holds the registration; a second server in the process reads
// false while the first is active.
bool TMDDEServer::GetRegistered() const { return g_activeServer.load() == this; }

void TMDDEServer::CheckInitialized() const {
  if (initResult_ != DMLERR_NO_ERROR) mdde_detail::Raise(true, 301, initResult_);
}

void TMDDEServer::SetRegistered(bool value) {
  if (value == GetRegistered()) return;
  if (value) {
    CheckInitialized();
    // Catches the usual case before the name is announced. Two threads can both pass this test, so
    // the exchange below makes the final decision.
    if (g_activeServer.load()) mdde_detail::Raise(true, 321, 0);
    HDDEDATA ok;
    {
      StringHandle name(instance_, GetServiceName());
      ok = DdeNameService(instance_, name.get(), nullptr, DNS_REGISTER);
    }
    if (!ok) mdde_detail::Raise(true, 322, DdeGetLastError(instance_));
    TMDDEServer* none = nullptr;
    // Succeeds only if the slot is still null, so exactly one of two competing servers takes it.
    // The loser has already announced its name and must withdraw it before raising.
    if (!g_activeServer.compare_exchange_strong(none, this)) {
      // Another thread's server came first: give the name back.
      StringHandle name(instance_, GetServiceName());
      DdeNameService(instance_, name.get(), nullptr, DNS_UNREGISTER);
      mdde_detail::Raise(true, 321, 0);
    }
  } else {
    {
      StringHandle name(instance_, GetServiceName());
      DdeNameService(instance_, name.get(), nullptr, DNS_UNREGISTER);
    }
    TMDDEServer* self = this;
    // Clears the slot only if it still holds this component. The exchange needs a variable for the
    // expected value, as it writes the actual one there on failure.
    g_activeServer.compare_exchange_strong(self, nullptr);
  }
}

void TMDDEServer::PostAdvise(const AnsiString& topic, const AnsiString& item) {
  // Error 324 also applies when a different component is the registered one.
  if (!GetRegistered()) mdde_detail::Raise(true, 324, 0);
  BOOL ok;
  {
    // Trimmed in the same way as the names the callback hands to the handlers, so both sides use
    // the same spelling.
    StringHandle t(instance_, MDDETrim(topic));
    StringHandle i(instance_, MDDETrim(item));
    ok = DdePostAdvise(instance_, t.get(), i.get());
  }
  if (!ok) mdde_detail::Raise(true, 325, DdeGetLastError(instance_), item);
}

TMDDEServer* TMDDEServer::ActiveServer() { return g_activeServer.load(); }

AnsiString TMDDEServer::GetString(DWORD instance, HSZ hsz) { return mdde_detail::ReadString(instance, hsz); }

AnsiString TMDDEServer::GetData(HDDEDATA data, DWORD offset) { return mdde_detail::ReadData(data, offset); }

HDDEDATA DdeServerCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  TMDDEServer* server = TMDDEServer::ActiveServer();
  // With no registered server there is no handler to ask, so every transaction gets the null
  // answer.
  if (!server) return nullptr;
  const DWORD inst = server->instance_;
  // Nothing a handler raises, nor a failed allocation while reading the
  // texts, may leave the callback: the client then gets a refusal, no data
  // or "not processed".
  try {
    switch (type) {
      case XTYP_CONNECT: {
        const AnsiString service = MDDETrim(TMDDEServer::GetString(inst, hsz2));
        // The service name, which arrives in hsz2, is compared without regard to case. The topic
        // in hsz1 is left to OnConnect; with no handler, accept stays false and the connection is
        // refused.
        if (AnsiUpperCase(service) != AnsiUpperCase(server->GetServiceName())) return nullptr;
        bool accept = false;
        if (server->OnConnect) server->OnConnect(server, accept, MDDETrim(TMDDEServer::GetString(inst, hsz1)));
        return accept ? True() : nullptr;
      }
      case XTYP_ADVSTART:
      case XTYP_ADVSTOP: {
        // Start and stop differ only in the event raised, so they share one path. Without a
        // handler an advise loop is refused.
        auto& event = type == XTYP_ADVSTART ? server->OnAdvLoopStart : server->OnAdvLoopStop;
        bool accept = false;
        if (event)
          event(server, accept, MDDETrim(TMDDEServer::GetString(inst, hsz1)),
                MDDETrim(TMDDEServer::GetString(inst, hsz2)));
        return accept ? True() : nullptr;
      }
      // A client's request and the library's query after PostAdvise take the same path, so
      // OnRequest needs no separate code for advise loops.
      case XTYP_REQUEST:
      case XTYP_ADVREQ: {
        bool handled = false;
        AnsiString reply;
        if (server->OnRequest)
          server->OnRequest(server, handled, reply, MDDETrim(TMDDEServer::GetString(inst, hsz1)),
                            MDDETrim(TMDDEServer::GetString(inst, hsz2)));
        if (!handled) return nullptr;
        // The length includes the closing NUL: a reply of "6.1" is sent as 4 bytes. The returned
        // handle passes to the DDE library, so it is not freed here.
        return DdeCreateDataHandle(inst, reinterpret_cast<const BYTE*>(reply.c_str()),
                                   static_cast<DWORD>(reply.size() + 1), 0, hsz2, CF_TEXT, 0);
      }
      case XTYP_POKE: {
        // Starts as not processed, so a poke without a handler is refused; a handler must set
        // mddeAck to accept the value.
        EMDDEResult result = mddeNotProcessed;
        if (server->OnPoke)
          server->OnPoke(server, result, MDDETrim(TMDDEServer::GetString(inst, hsz1)),
                         MDDETrim(TMDDEServer::GetString(inst, hsz2)), TMDDEServer::GetData(data, 0));
        return Flags(MDDEResultToDde(result));
      }
      case XTYP_EXECUTE: {
        EMDDEResult result = mddeNotProcessed;
        if (server->OnExecute)
          server->OnExecute(server, result, MDDETrim(TMDDEServer::GetString(inst, hsz1)),
                            TMDDEServer::GetData(data, 0));
        return Flags(MDDEResultToDde(result));
      }
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;  // a refusal, no data, or DDE_FNOTPROCESSED (0)
  }
}
