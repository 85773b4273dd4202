/*
 * Turns the colon-joined settings text into switches and a port word and back, and moves that text
 * to and from the registry. Parsing keeps the port as text; StartupTcpPort later makes a number of
 * it, so an unusable port is reported then and not while parsing. Both ParseTcpPort overloads and
 * IsDecimalNumber share one digit scan, so they agree on blanks and digits.
 */
#include "server/core/server_settings.h"

#include <cstdio>
#include <utility>

#include "platform/registry/registry.h"
#include "server/core/server_identity.h"
#include "server/core/word_list.h"

TServerSettings ParseServerSettings(const AnsiString& value) {
  TLJWords words;
  words.separator = ":";
  words.Init(value);
  TServerSettings s;
  s.dde = words[0] == "TRUE";
  s.tcp = words[1] == "TRUE";
  s.portWord = words[2];
  s.printInfo = words[3] == "TRUE";
  return s;
}

AnsiString FormatServerSettings(bool dde, bool tcp, int port, bool printInfo) {
  char buf[64];
  // The longest result has three FALSE words and an 11-character negative number: 29 characters,
  // which fits the buffer.
  std::snprintf(buf, sizeof buf, "%s:%s:%d:%s", dde ? "TRUE" : "FALSE", tcp ? "TRUE" : "FALSE", port,
                printInfo ? "TRUE" : "FALSE");
  return buf;
}

namespace {

// The digits of a number without the blanks around them; empty when the
// text is no number.
template <class S>
std::pair<std::size_t, std::size_t> NumberDigits(const S& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  // One foreign character rejects the whole text by giving an empty range. Blank text also ends
  // with b equal to e, so callers need only compare the two ends.
  for (std::size_t i = b; i < e; ++i)
    if (text[i] < '0' || text[i] > '9') return {0, 0};
  return {b, e};
}

template <class S>
std::optional<int> ParsePort(const S& text) {
  const auto [b, e] = NumberDigits(text);
  // At most five digits keep v at 99999 or below, so the loop cannot overflow; "70000" passes here
  // and fails the range test.
  if (b == e || e - b > 5) return std::nullopt;
  int v = 0;
  for (std::size_t i = b; i < e; ++i) v = v * 10 + (text[i] - '0');
  if (v < 1 || v > 65535) return std::nullopt;
  return v;
}

}  // namespace

bool IsDecimalNumber(const AnsiString& text) {
  const auto [b, e] = NumberDigits(text);
  return b != e;
}

std::optional<int> ParseTcpPort(const AnsiString& text) { return ParsePort(text); }
std::optional<int> ParseTcpPort(const UnicodeString& text) { return ParsePort(text); }

int StartupTcpPort(const AnsiString& portText, const AnsiString& origin) {
  if (portText.empty()) return DEFAULT_TCP_PORT;
  if (auto p = ParseTcpPort(portText)) return *p;
  ServerLog("the TCP port \"" + portText + "\" " + origin + " is not a port from 1 to 65535; port " +
            std::to_string(DEFAULT_TCP_PORT) + " is used");
  return DEFAULT_TCP_PORT;
}

std::optional<AnsiString> ReadServerSettingsValue(const AnsiString& name) {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKeyReadOnly(SETTINGS_KEY)) return std::nullopt;
  if (!reg.ValueExists(name)) return std::nullopt;
  TRegDataType type = reg.GetDataType(name);
  if (type != rdString && type != rdExpandString) {
    ServerLog("the settings value " + name + " is not a text and is ignored");
    return std::nullopt;
  }
  return reg.ReadString(name);
}

void WriteServerSettingsValue(const AnsiString& name, const AnsiString& value) {
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The true lets OpenKey create a missing key. The error text starts one character into
  // SETTINGS_KEY to leave out the leading backslash.
  if (!reg.OpenKey(SETTINGS_KEY, true))
    throw ERegistryException("Failed to create key " + AnsiString(SETTINGS_KEY + 1));
  if (reg.ValueExists(name)) reg.DeleteValue(name);
  reg.WriteString(name, value);
}
