#include "server/core/tcp_front.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/json/json_reader.h"
#include "platform/rtl/command_line.h"
#include "server/core/json_parser.h"
#include "server/core/request_text.h"
#include "server/core/server_identity.h"
#include "server/core/server_settings.h"
#include "server/core/start_param.h"

namespace {

const char* const kOK = R"({"status":"OK"})";
const char* const kErrBusy = R"({"status":"ERR#00"})";
const char* const kErrNoJson = R"({"status":"ERR#01"})";
const char* const kErrNoKind = R"({"status":"ERR#02"})";
const char* const kErrOrder = R"({"status":"ERR#03"})";
const char* const kErrStore = R"({"status":"ERR#04"})";
const char* const kErrNoPrinter = R"({"status":"ERR#05"})";
const char* const kErrTooLong = R"({"status":"ERR#06"})";

std::uint8_t JobOfWord(const AnsiString& word) {
  if (word == "maluj") return JOB_MALUJ;
  if (word == "drukuj") return JOB_DRUKUJ;
  if (word == "zeruj") return JOB_ZERUJ;
  return JOB_NONE;
}

bool OnlyBlanks(const AnsiString& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// Cuts the text to `most` bytes; true when it was longer.
bool CutTo(AnsiString& text, std::size_t most) {
  if (text.size() <= most) return false;
  text.resize(most);
  text.shrink_to_fit();
  return true;
}

// The warning that names what of a request was cut; empty when nothing was.
AnsiString CutWarning(const std::vector<const char*>& cut) {
  if (cut.empty()) return {};
  AnsiString text = Utf8ToAnsi(TCP_CUT_WARNING);
  for (std::size_t i = 0; i < cut.size(); ++i) text += (i ? ", " : "") + AnsiString(cut[i]);
  return text;
}

}  // namespace

std::vector<TIdLineTier> TcpLineTiers() { return {{64 * 1024, 16}, {1024 * 1024, 2}}; }

int TcpLineTimeLimitMs() {
  return PositiveNumberFromEnvironment(TCP_LINE_TIME_LIMIT_VARIABLE, TCP_LINE_TIME_LIMIT_MS);
}

AnsiString JsonEscape(const AnsiString& text) {
  static const char kHex[] = "0123456789abcdef";
  AnsiString out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

TTCPFront::TTCPFront(TFrontsPolicy policy, TDDEFront& dde, std::function<void()> requestClose, TJobState& state)
    : policy_(policy), dde_(dde), requestClose_(std::move(requestClose)), state_(state) {
  tcp_.TerminateWaitTime = TCP_TERMINATE_WAIT_MS;
  tcp_.MaxConnections = TCP_MAX_CONNECTIONS;
  tcp_.ReservedDescriptors = TCP_RESERVED_DESCRIPTORS;
  tcp_.LineTiers = TcpLineTiers();
  tcp_.LineTimeLimit = TcpLineTimeLimitMs();
  tcp_.AddressReserve = TCP_ADDRESS_RESERVE;
  tcp_.AddressReserveShare = TCP_ADDRESS_RESERVE_SHARE;
  tcp_.AddressServiceLimit = TCP_ADDRESS_REQUESTS_AT_ONCE;
  tcp_.ShortLineServiceBytes = TCP_SHORT_LINE_BYTES_AT_ONCE;
  tcp_.OnConnect = [this](TIdContext& c) { QXSerwerTCPConnect(c); };
  tcp_.OnExecute = [this](TIdContext& c) { IdTCPServer1Execute(c); };
}

TTCPFront::~TTCPFront() { Close(); }

void TTCPFront::Open(int port) {
  tcp_.SetActive(false);
  tcp_.Bindings.clear();
  tcp_.DefaultPort = static_cast<std::uint16_t>(port);
  tcp_.SetActive(true);
  const std::vector<std::uint16_t> ports = tcp_.BoundPorts();
  ServerLog("TCP listener on port " + std::to_string(ports.empty() ? tcp_.DefaultPort : ports[0]) + ", up to " +
            std::to_string(tcp_.ConnectionLimit()) + " connections");
}

void TTCPFront::Close() {
  try {
    tcp_.SetActive(false);
  } catch (...) {
  }
}

bool TTCPFront::PrzydzielPortTCP() {
  int port = -1;
  AnsiString code;
  std::string message;  // UTF-8
  UnicodeString value;
  // A value that is no number, or none, is as no switch: the first free
  // port from 55000 is taken. A number that is no port from 1 to 65535 is
  // read as the settings' port word is: reported, and 9999.
  if (TStartParam::FindSwitch("port", value) && IsDecimalNumber(WideToAnsi(value)))
    port = StartupTcpPort(WideToAnsi(value), "of the start option \"port\"");
  value.clear();
  if (TStartParam::FindSwitch("app", value) && !value.empty()) code = WideToAnsi(value);
  const AnsiString connection = TStartParam::getDbParam();

  auto open = [&](int p) {
    Open(p);
    if (!tcp_.Active()) return false;
    TStartParam::portTCP = p;
    TStartParam::NazwaPolaczenia = connection;
    TStartParam::KodAplikacji = code;
    if (Application) Application->SetTitle(TStartParam::addAppCodeToTitle(code));
    return true;
  };
  if (port >= 0) {
    try {
      open(port);
    } catch (const std::exception&) {
      message = "Nie udało się otworzyć portu TCP! Port " + std::to_string(port) +
                " jest zajęty.\r\nSerwer zostanie zamknięty.";
    }
  } else {
    for (int p = TCP_FIRST_PROBED_PORT; p <= TCP_LAST_PROBED_PORT; ++p) {
      try {
        if (open(p)) break;
      } catch (const std::exception&) {
        message = "Nie udało się otworzyć portu TCP!\r\nSerwer zostanie zamknięty.";
      }
    }
  }
  if (tcp_.Active()) return true;
  ServerMessageBox(Utf8ToWide(message), u"UWAGA!", MB_OK | MB_ICONERROR);
  return false;
}

void TTCPFront::QXSerwerTCPConnect(TIdContext& context) {
  context.Connection().IOHandler().MaxLineLength = TCP_MAX_LINE_LENGTH;
}

void TTCPFront::IdTCPServer1Execute(TIdContext& context) {
  TIdIOHandler& io = context.Connection().IOHandler();
  std::string raw;
  try {
    raw = io.ReadLn();
  } catch (const EIdReadLnMaxLineLengthExceeded&) {
    // The rest of the line goes, up to its line feed; the connection stays.
    try {
      io.DiscardLn();
    } catch (const EIdException&) {
    }
    io.WriteLn(kErrTooLong);
    return;
  }
  TReply reply = HandleUtf8Line(raw);
  std::string().swap(raw);
  if (reply.text) io.WriteLn(AnsiToUtf8(*reply.text));
  if (reply.close && requestClose_) requestClose_();
}

namespace {

// True when every character of the text is a well-formed UTF-8 sequence and
// the text does not begin with a byte order mark. Such a line reads the same
// as JSON whether it is converted to 8-bit text first or not: the conversion
// changes no ASCII character and turns no other character into one, and the
// reader gives names and strings in 8-bit text either way. Any other line is
// converted first, as its malformed bytes become '?' there.
bool ReadsAsUtf8(std::string_view s) {
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) return false;
  for (std::size_t i = 0; i < s.size();) {
    // Most of a request is ASCII: eight bytes at a time while it is.
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace

TTCPFront::TReply TTCPFront::HandleLine(const AnsiString& line) {
  // One reading of the line serves both the unhandled-name check and the
  // flattening: both read it as standard JSON.
  TJsonDocument doc;
  doc.SetLimits(JSONParser::MAX_DEPTH, JSONParser::MAX_VALUES);
  doc.Parse(line);
  return Answer(doc, line);
}

TTCPFront::TReply TTCPFront::HandleUtf8Line(const std::string& line) {
  // A well-formed line is read as it came, without turning it into 8-bit
  // text and back.
  if (!ReadsAsUtf8(line)) return HandleLine(Utf8ToAnsi(line));
  TJsonDocument doc;
  doc.SetLimits(JSONParser::MAX_DEPTH, JSONParser::MAX_VALUES);
  doc.ParseUtf8(line);
  return Answer(doc, line);
}

TTCPFront::TReply TTCPFront::Answer(TJsonDocument& doc, std::string_view line) {
  TReply r;
  const bool namesCut = IsPrintShaped(line) && CheckUnhandledNames(doc);
  JSONParser request;
  const bool parsed = request.Init(doc);
  doc.Clear();
  if (!parsed) {
    if (!line.empty()) r.text = kErrNoJson;
    return r;
  }
  // An info request is answered while the worker is busy.
  if (request.getKey("info")) {
    r.text = InfoObject();
    return r;
  }
  if (request.getKey("params") && request.getKey("fields")) {
    r.text = PrintRequest(request, namesCut);
    return r;
  }
  if (request.getKey("order")) {
    const AnsiString word = request.getValue("order");
    switch (HandOverOrder(word)) {
      case TOrder::Busy: r.text = kErrBusy; return r;
      case TOrder::Accepted:
        if (OrderWaitMs) Sleep(OrderWaitMs);
        r.text = kOK;
        return r;
      case TOrder::NotAJob: break;
    }
    if (state_.IsBusy()) {
      r.text = kErrBusy;
    } else if (word == "zamknij") {
      r.text = kOK;
      r.close = true;
    } else if (word == "info") {
      AnsiString app = OnlyBlanks(TStartParam::KodAplikacji) ? AnsiString("MOK") : TStartParam::KodAplikacji;
      r.text = R"({"status":"OK","app":")" + JsonEscape(app) + R"(","baza":")" +
               JsonEscape(TStartParam::NazwaPolaczenia) + R"("})";
    } else {
      r.text = kErrOrder;
    }
    return r;
  }
  r.text = state_.IsBusy() ? kErrBusy : kErrNoKind;
  return r;
}

bool TTCPFront::QXSerwerTCPExecute(const AnsiString& word) {
  if (HandOverOrder(word) != TOrder::Accepted) return false;
  if (OrderWaitMs) Sleep(OrderWaitMs);
  return true;
}

TTCPFront::TOrder TTCPFront::HandOverOrder(const AnsiString& word) {
  const std::uint8_t code = JobOfWord(word);
  if (code == JOB_NONE) return TOrder::NotAJob;
  // The busy test and the hand-over are one step, so two clients never
  // both hand over a job for the same turn.
  auto l = state_.Lock();
  if (state_.IsBusy() || !l.HandOver(code, true)) return TOrder::Busy;
  return TOrder::Accepted;
}

bool TTCPFront::IsPrintShaped(std::string_view line) const {
  const std::size_t from = policy_.printShapeAfterFirstChar ? 1 : 0;
  return line.find("params", from) != std::string_view::npos && line.find("fields", from) != std::string_view::npos;
}

bool TTCPFront::CheckUnhandledNames(const TJsonDocument& doc) {
  AnsiString names;
  bool cut = false;
  if (!doc.Empty() && doc.Kind(TJsonDocument::Root()) == TJsonKind::jkObject) {
    const std::size_t root = TJsonDocument::Root();
    std::size_t fields = TJsonDocument::npos;
    bool params = false;
    for (std::size_t n = doc.FirstChild(root); n != TJsonDocument::npos; n = doc.NextSibling(n)) {
      if (fields == TJsonDocument::npos && doc.Name(n) == "fields") fields = n;
      if (doc.Name(n) == "params") params = true;
    }
    if (params && fields != TJsonDocument::npos && doc.Kind(fields) == TJsonKind::jkArray) {
      // Only the request handler's handled flag counts, and that depends on
      // the name alone: no value is read.
      for (std::size_t e = doc.FirstChild(fields); e != TJsonDocument::npos; e = doc.NextSibling(e)) {
        if (doc.Kind(e) != TJsonKind::jkObject) break;
        for (std::size_t m = doc.FirstChild(e); m != TJsonDocument::npos; m = doc.NextSibling(m)) {
          const std::string_view name = doc.Name(m);
          if (dde_.AnswersRequest(DDE_TOPIC, name)) continue;
          // Every info reply carries the list: each name and the whole
          // are bounded, the rest is dropped.
          const std::size_t kept = std::min(name.size(), TCP_MAX_UNHANDLED_NAME);
          cut = cut || kept < name.size();
          if (names.size() + (names.empty() ? 0 : 1) + kept > TCP_MAX_UNHANDLED_NAMES) {
            cut = true;
            continue;
          }
          if (!names.empty()) names += ';';
          names += name.substr(0, kept);
        }
      }
    }
  }
  auto l = state_.Lock();
  l->nieobslugiwaneZmienne = std::move(names);
  if (cut) l->ostrzezenie = CutWarning({"nieobslugiwaneZmienne"});
  return cut;
}

AnsiString TTCPFront::InfoObject() {
  const AnsiString version = GetVersion();
  auto l = state_.Lock();
  auto member = [](const char* name, const AnsiString& value) {
    return "\"" + AnsiString(name) + "\":\"" + JsonEscape(value) + "\"";
  };
  return R"({"info":[{)" + member("blad", l->blad) + "," + member("ostrzezenie", l->ostrzezenie) + "," +
         member("zajety", l->zajety) + "," + member("wersja", version) + "," + member("drukarka", l->drukarka) +
         "," + member("etykieta", l->format) + "," + member("iloscWBuforze", std::to_string(l->labels_cnt)) + "," +
         member("nieobslugiwaneZmienne", l->nieobslugiwaneZmienne) + "}]}";
}

AnsiString TTCPFront::PrintRequest(JSONParser& request, bool namesCut) {
  try {
    AnsiString printer = request.getValue("drukarka");
    AnsiString label = request.getValue("format");
    // Cut where no printer and no file has such a name, so a cut value
    // prints nothing else: the job fails as for any unknown name.
    std::vector<const char*> cut;
    if (CutTo(printer, TCP_MAX_PRINTER_NAME)) cut.push_back("drukarka");
    if (CutTo(label, TCP_MAX_LABEL_PATH)) cut.push_back("format");
    if (namesCut) cut.push_back("nieobslugiwaneZmienne");
    const std::uint16_t quantity = QuantityFromText(request.getValue("ilosc"));
    // Decoded before the lock is taken; nothing here depends on the state.
    // The request is done with after this, so its values are moved out
    // rather than copied.
    // The names as the map's key type, made once: a lookup then builds no
    // text of its own.
    static const std::array<AnsiString, MOKVANE_COUNT> kNames = [] {
      std::array<AnsiString, MOKVANE_COUNT> names;
      for (std::size_t i = 0; i < names.size(); ++i) names[i] = MokvaneNames[i];
      return names;
    }();
    std::array<AnsiString, MOKVANE_COUNT> values;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      auto it = request.valueMap.find(kNames[i]);
      if (it != request.valueMap.end()) values[i] = getText(std::move(it->second));
      bytes += values[i].size();
    }
    AnsiString notes;
    if (policy_.notesCopy) {
      notes = values[static_cast<std::size_t>(MokvaneIndex("notatki"))];
      bytes += notes.size();
    }

    // Called under the job lock.
    auto busy = [&] {
      const std::size_t pending = state_.PendingJobs();
      return state_.IsBusy() || pending >= TJobState::MAX_PENDING_JOBS || (pending && bytes > TCP_LARGE_JOB_BYTES);
    };
    // Whether the printer can take the labels is asked before the lock is
    // taken: the answer may take the print service a moment. A request the
    // server would answer busy anyway asks nothing, so a client that
    // retries on busy costs the print service no question.
    TPrintRefusal refusal;
    if (policy_.printRefusal) {
      AnsiString target;
      std::uint16_t held = 0;
      {
        auto l = state_.Lock();
        if (busy()) return kErrBusy;
        target = printer.empty() ? l->printer : printer;
        held = HeldJobsFor(*l, target);
      }
      if (!target.empty()) refusal = policy_.printRefusal(target, held);
    }

    // The busy test, the writes and the hand-over are one step under the
    // lock: no other request slips in between, and a request the worker's
    // queue has no room for is refused before it writes anything.
    auto l = state_.Lock();
    if (busy()) return kErrBusy;
    if (refusal.kind == TPrintRefusal::Busy) {
      l->blad = refusal.blad;
      return kErrBusy;
    }
    l->drukarka = printer.empty() ? l->printer : printer;
    l->format = label.empty() ? l->label : label;
    if (l->drukarka.empty() || l->format.empty()) return kErrNoPrinter;
    if (refusal.kind == TPrintRefusal::NoPrinter) {
      // Nothing of the request is stored: its labels would wait for a
      // printer that is not there.
      l->blad = refusal.blad;
      return kErrNoPrinter;
    }
    for (std::size_t i = 0; i < values.size(); ++i) l->Mokvane[i] = std::move(values[i]);
    if (policy_.notesCopy) l->Mokvane_Notatki = std::move(notes);
    l->ilosc = quantity;
    l->blad.clear();
    l->ostrzezenie = CutWarning(cut);
    if (!l.HandOver(JOB_MALUJ)) return kErrStore;
    return kOK;
  } catch (const std::exception&) {
    return kErrStore;
  }
}
