#pragma once
// The TCP request front: one JSON request per line on a connection of its
// own thread, one reply line for every line that is not empty. A print
// request hands over the printer, the label file, the quantity and the 339
// label variables; an order request carries "maluj", "drukuj", "zeruj",
// "zamknij" or "info"; an info request reads the server's status.
//
// What one request may cost is bounded: a line holds at most
// TCP_MAX_LINE_LENGTH bytes, the JSON reader refuses nesting deeper than
// JSON_MAX_DEPTH and more than JSON_MAX_VALUES values, TCP_MAX_CONNECTIONS
// connections are served at once, fewer when the open-file limit leaves
// less beside TCP_RESERVED_DESCRIPTORS (a further client gets in by closing
// the connection idle the longest of the address that holds the most; one
// owing a reply is never closed, and an empty line is no activity), one
// address holds no more than the limit less TCP_ADDRESS_RESERVE while
// another has a connection and has at most TCP_ADDRESS_REQUESTS_AT_ONCE
// requests answered at once, lines below 64 KiB are answered up to
// TCP_SHORT_LINE_BYTES_AT_ONCE at a time, lines that grow past 64 KiB, and
// again past 1 MiB, are read by a few connections at a time (TcpLineTiers),
// every line must be complete within TcpLineTimeLimitMs of its first byte
// (the dropped rest of an over-long line too), and a large print request
// waits for no other job (TCP_LARGE_JOB_BYTES).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_server.h"
#include "server/core/dde_front.h"
#include "server/core/front_policy.h"
#include "server/core/job_state.h"

inline constexpr std::size_t TCP_MAX_LINE_LENGTH = 20971520;  // 20 MiB
inline constexpr int TCP_MAX_CONNECTIONS = 1024;
// Descriptors of the open-file limit that connections leave to printing and
// the rest of the server: label files, pictures, fonts, the print
// scheduler's socket, the output file, logs, registry files and DDE sockets.
inline constexpr int TCP_RESERVED_DESCRIPTORS = 256;
// Connections of the limit that one address leaves to the others while
// they have any: TCP_ADDRESS_RESERVE, or a TCP_ADDRESS_RESERVE_SHARE-th of
// the limit when that is more. A new connection from an address holding the
// rest is closed at once then.
inline constexpr int TCP_ADDRESS_RESERVE = 64;
inline constexpr int TCP_ADDRESS_RESERVE_SHARE = 8;
// Requests of one address being answered at once; its other connections'
// next lines wait until one of them is done, so that one address cannot take
// the processors or the memory from the others.
inline constexpr int TCP_ADDRESS_REQUESTS_AT_ONCE = 8;
// Bytes of lines below TcpLineTiers' first step being answered at once, all
// addresses together: reading a line of many small values takes some 35
// times its size (a node per value, then the flattening), so this bounds
// the memory of the lines parsed at once; longer lines hold their slots.
// A few long lines at once keep the processors as busy as many would, and
// leave them time to take new clients.
inline constexpr std::size_t TCP_SHORT_LINE_BYTES_AT_ONCE = 256 * 1024;
// The time a line has to come whole, from its first byte, whatever its
// length; a client that takes longer is disconnected, so that neither a
// slot of TcpLineTiers nor a connection is held by a line that never ends.
inline constexpr int TCP_LINE_TIME_LIMIT_MS = 30000;
// The environment variable that sets another time (milliseconds, a
// positive number), read when the front is made: tests shorten it.
inline constexpr const char* TCP_LINE_TIME_LIMIT_VARIABLE = "QX_TCP_LINE_TIME_LIMIT_MS";
// A print request whose values together pass this size is accepted only
// while no other job waits for the worker, so the jobs waiting hold
// bounded memory.
inline constexpr std::size_t TCP_LARGE_JOB_BYTES = 1024 * 1024;
inline constexpr int TCP_TERMINATE_WAIT_MS = 500;
// The longest texts a request leaves in the job state, which every info
// reply carries: a label path as long as the longest path Linux opens
// (4,095 bytes; one cut to 4,096 names no file), a printer name (a print
// scheduler's queue name has at most 127), each unhandled name and the
// list of them. What is longer is cut, and "ostrzezenie" says so
// (TCP_CUT_WARNING), so an info reply stays a few KiB whatever was asked.
inline constexpr std::size_t TCP_MAX_LABEL_PATH = 4096;
inline constexpr std::size_t TCP_MAX_PRINTER_NAME = 256;
inline constexpr std::size_t TCP_MAX_UNHANDLED_NAME = 256;
inline constexpr std::size_t TCP_MAX_UNHANDLED_NAMES = 4096;
// The warning's beginning (UTF-8); the cut values' names follow.
inline constexpr const char* TCP_CUT_WARNING = "Za długie teksty żądania obcięte: ";
// The ports "-tcp" mode tries without a "port" switch.
inline constexpr int TCP_FIRST_PROBED_PORT = 55000;
inline constexpr int TCP_LAST_PROBED_PORT = 55998;
// The steps of the line memory bound: (threshold, connections at once).
std::vector<TIdLineTier> TcpLineTiers();
// TCP_LINE_TIME_LIMIT_MS, or the time the environment variable gives.
int TcpLineTimeLimitMs();

// A reply value written as the inside of a JSON string: backslash, quote
// and control characters escaped; every other byte as it is.
AnsiString JsonEscape(const AnsiString& text);

class TTCPFront {
 public:
  // The DDE front answers the unhandled-name check's questions; requestClose
  // carries the close of the order "zamknij" to the main thread (called on
  // a connection's thread after the reply went out).
  TTCPFront(TFrontsPolicy policy, TDDEFront& dde, std::function<void()> requestClose,
            TJobState& state = JobState());
  ~TTCPFront();
  TTCPFront(const TTCPFront&) = delete;
  TTCPFront& operator=(const TTCPFront&) = delete;

  // Opens the listener on the port, on every local IPv4 address; raises
  // EIdCouldNotBindSocket when it cannot.
  void Open(int port);
  // "-tcp" mode: the port of the "port" switch, or the first free one of
  // 55000..55998; settles TStartParam's TCP values and the title. False,
  // after a message box, when no port opened.
  bool PrzydzielPortTCP();
  void Close();
  TIdTCPServer& QXSerwerTCP() { return tcp_; }

  // The listener's events.
  void QXSerwerTCPConnect(TIdContext& context);
  void IdTCPServer1Execute(TIdContext& context);
  // "maluj", "drukuj", "zeruj": hands the job over (busy text "..."), waits
  // OrderWaitMs and answers true; false for any other word, and when the
  // server is busy, changing nothing then.
  bool QXSerwerTCPExecute(const AnsiString& word);

  // One request line (8-bit) and what to answer: nothing for an empty line.
  struct TReply {
    std::optional<AnsiString> text;
    bool close = false;  // the order "zamknij": close once the reply is out
  };
  TReply HandleLine(const AnsiString& line);
  // The same for a line as it came in (UTF-8).
  TReply HandleUtf8Line(const std::string& line);

  // The wait of an accepted order before its reply.
  std::uint32_t OrderWaitMs = 500;

 private:
  enum class TOrder { NotAJob, Accepted, Busy };
  TOrder HandOverOrder(const AnsiString& word);
  bool IsPrintShaped(std::string_view line) const;
  // The answer to a line read into doc; line is the text read, 8-bit or
  // UTF-8 (the words looked for are ASCII).
  TReply Answer(class TJsonDocument& doc, std::string_view line);
  // Stores the unhandled names of the request (cut to their bounds); true
  // when some were cut.
  bool CheckUnhandledNames(const class TJsonDocument& doc);
  AnsiString InfoObject();
  // Stores the request's values (moving them out of it) and hands the job
  // over; namesCut: the unhandled names of the request were cut.
  AnsiString PrintRequest(class JSONParser& request, bool namesCut);

  TFrontsPolicy policy_;
  TDDEFront& dde_;
  std::function<void()> requestClose_;
  TJobState& state_;
  TIdTCPServer tcp_;
};
