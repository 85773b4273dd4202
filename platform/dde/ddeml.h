#pragma once
// The DDE management library: instances with a callback, string and data
// handles, service names, conversations and the client transactions,
// carried between processes of one user over Unix domain sockets.
//
// Each registered service name is one socket in the user's DDE folder
// ($QX_DDE_DIR, else $XDG_RUNTIME_DIR/qx-dde, else qx-dde-UID in the
// temporary folder; mode 0700, checked before use). Service names are
// matched without regard to letter case. Peers of another user id are
// refused.
//
// Threads: an instance belongs to the thread that initialised it. Its
// callback runs on that thread only: from the thread's event loop (the
// platform's message loop) while the thread dispatches, and inside the
// instance thread's own synchronous calls (a client transaction or a
// connect waits for its answer and meanwhile serves the other conversations
// of its thread). Calls that need the instance's thread fail with
// DMLERR_DLL_USAGE on another one. Different threads' conversations never
// wait for each other.
//
// Not offered: asynchronous transactions (TIMEOUT_ASYNC), registration
// notices (XTYP_REGISTER/XTYP_UNREGISTER), conversation lists, monitors and
// formats other than raw bytes tagged with their format number. A Windows
// DDE program cannot talk to this library.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/handles.h"

using UINT = unsigned int;
using BOOL = int;
using BYTE = std::uint8_t;
using ULONG_PTR = std::uintptr_t;

struct HSZ__;
using HSZ = HSZ__*;
struct HCONV__;
using HCONV = HCONV__*;
struct HDDEDATA__;
using HDDEDATA = HDDEDATA__*;
struct CONVCONTEXT;

// What a server's callback answers to XTYP_WILDCONNECT: pairs of service and
// topic handles ended by a pair of nulls. The first pair gives the
// conversation's topic.
struct HSZPAIR {
  HSZ hszSvc;
  HSZ hszTopic;
};

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2);

constexpr int CP_WINANSI = 1004;
constexpr UINT CF_TEXT = 1;

constexpr UINT XTYPF_NOBLOCK = 0x0002;
constexpr UINT XTYPF_NODATA = 0x0004;
constexpr UINT XTYPF_ACKREQ = 0x0008;
constexpr UINT XCLASS_MASK = 0xFC00;
constexpr UINT XCLASS_BOOL = 0x1000;
constexpr UINT XCLASS_DATA = 0x2000;
constexpr UINT XCLASS_FLAGS = 0x4000;
constexpr UINT XCLASS_NOTIFICATION = 0x8000;

constexpr UINT XTYP_ERROR = 0x8002;
constexpr UINT XTYP_ADVDATA = 0x4010;
constexpr UINT XTYP_ADVREQ = 0x2022;
constexpr UINT XTYP_ADVSTART = 0x1030;
constexpr UINT XTYP_ADVSTOP = 0x8040;
constexpr UINT XTYP_EXECUTE = 0x4050;
constexpr UINT XTYP_CONNECT = 0x1062;
constexpr UINT XTYP_CONNECT_CONFIRM = 0x8072;
constexpr UINT XTYP_XACT_COMPLETE = 0x8080;
constexpr UINT XTYP_POKE = 0x4090;
constexpr UINT XTYP_REGISTER = 0x80A2;
constexpr UINT XTYP_REQUEST = 0x20B0;
constexpr UINT XTYP_DISCONNECT = 0x80C2;
constexpr UINT XTYP_UNREGISTER = 0x80D2;
constexpr UINT XTYP_WILDCONNECT = 0x20E2;

constexpr UINT DDE_FACK = 0x8000;
constexpr UINT DDE_FBUSY = 0x4000;
constexpr UINT DDE_FNOTPROCESSED = 0x0000;

constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_ADVACKTIMEOUT = 0x4000;
constexpr UINT DMLERR_BUSY = 0x4001;
constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_LOW_MEMORY = 0x4007;
constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400B;
constexpr UINT DMLERR_POSTMSG_FAILED = 0x400C;
constexpr UINT DMLERR_REENTRANCY = 0x400D;
constexpr UINT DMLERR_SERVER_DIED = 0x400E;
constexpr UINT DMLERR_SYS_ERROR = 0x400F;
constexpr UINT DMLERR_UNADVACKTIMEOUT = 0x4010;
constexpr UINT DMLERR_UNFOUND_QUEUE_ID = 0x4011;

constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
constexpr DWORD APPCMD_FILTERINITS = 0x00000020;
constexpr DWORD CBF_SKIP_CONNECT_CONFIRMS = 0x00040000;
constexpr DWORD CBF_SKIP_REGISTRATIONS = 0x00080000;
constexpr DWORD CBF_SKIP_UNREGISTRATIONS = 0x00100000;
constexpr DWORD CBF_SKIP_DISCONNECTS = 0x00200000;

constexpr UINT DNS_REGISTER = 0x0001;
constexpr UINT DNS_UNREGISTER = 0x0002;

constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

// How long DdeConnect waits for the server's answer to its connect.
constexpr DWORD DDE_CONNECT_TIMEOUT_MS = 10000;
// Answers and advises never wait for a peer that does not read: they queue
// and go out as its socket takes them, and a server reads a peer's next
// request only once its answers are out. A peer whose unsent output passes
// DDE_MAX_UNSENT bytes, or that has taken none of it for
// DDE_STALL_LIMIT_MS, loses its conversation.
constexpr std::size_t DDE_MAX_UNSENT = std::size_t{64} << 20;
constexpr DWORD DDE_STALL_LIMIT_MS = 5000;

UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
// The last error of the instance, which is then cleared.
UINT DdeGetLastError(DWORD instance);

// String handles hold up to 255 bytes; each call makes a new handle.
HSZ DdeCreateStringHandleA(DWORD instance, const char* text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);
BOOL DdeKeepStringHandle(DWORD instance, HSZ hsz);
// The length without the NUL when buffer is null; else copies up to
// size - 1 bytes and a NUL, returning the count copied.
DWORD DdeQueryStringA(DWORD instance, HSZ hsz, char* buffer, DWORD size, int codePage);

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT commands);
// The size from offset on when buffer is null; else copies up to size
// bytes from offset and returns the count.
DWORD DdeGetData(HDDEDATA data, BYTE* buffer, DWORD size, DWORD offset);
BOOL DdeFreeDataHandle(HDDEDATA data);

// DNS_REGISTER or DNS_UNREGISTER (name null: all of the instance's names).
HDDEDATA DdeNameService(DWORD instance, HSZ name, HSZ reserved, UINT command);
BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item);

// topic null asks the server for any topic (XTYP_WILDCONNECT).
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, CONVCONTEXT* context);
BOOL DdeDisconnect(HCONV conversation);
// Synchronous only. A request answers a data handle the caller frees; the
// other transactions answer a non-null value on success. result receives
// the server's DDE_F flags of a poke or execute.
HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format,
                              UINT type, DWORD timeoutMs, DWORD* result);

namespace qx::dde {
// The folder of the service sockets, created 0700 when missing; empty when
// it cannot be made or is not safe (not ours, a symbolic link, open to
// others).
std::string SocketFolder();
// The socket path of a service name in the folder.
std::string ServiceSocketPath(const std::string& folder, const std::string& service);

namespace testing {
// The next DdeInitializeA fails with this code (0: no failure).
void FailNextInitialize(UINT code);
// The stall limit in place of DDE_STALL_LIMIT_MS (0: back to it).
void SetStallLimit(DWORD ms);
}  // namespace testing
}  // namespace qx::dde
