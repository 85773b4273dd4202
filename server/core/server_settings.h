#pragma once
// The settings value of a print server: one registry string named after the
// server identity under HKEY_LOCAL_MACHINE\Software\Norvel\MokWin\QXSerwer,
// four words joined by ":" — DDE front on, TCP front on, TCP port, footer
// with print information on each sheet ("TRUE:FALSE:9999:FALSE"). A switch
// word is on only when it is exactly "TRUE". The thermal builds keep the
// first three words.
#include <optional>

#include "platform/rtl/text.h"

inline constexpr const char* SETTINGS_KEY = "\\Software\\Norvel\\MokWin\\QXSerwer";
inline constexpr int DEFAULT_TCP_PORT = 9999;

struct TServerSettings {
  bool dde = true;
  bool tcp = false;
  AnsiString portWord = "9999";  // the third word as stored
  bool printInfo = false;
};

// The words of a stored value; a word that is not there reads as "" (so as
// off, and the port as missing).
TServerSettings ParseServerSettings(const AnsiString& value);
// "%s:%s:%d:%s" of the four words.
AnsiString FormatServerSettings(bool dde, bool tcp, int port, bool printInfo);
// A TCP port from its text: decimal digits only (blanks around them
// allowed) with a value from 1 to 65535; anything else gives nothing.
std::optional<int> ParseTcpPort(const AnsiString& text);
std::optional<int> ParseTcpPort(const UnicodeString& text);
// Whether a text is a number: decimal digits, of any count, with blanks
// around them allowed ("70000" is one, "abc", "+80" and "7000 7" are not).
bool IsDecimalNumber(const AnsiString& text);
// The port the listener takes from a port text at start-up, the third word
// of the settings or the value of the start option "port": its port, or
// 9999 when it is missing, not a number or outside 1..65535. The last two
// are written to standard error with `origin` ("of the settings"), so a
// typing error is seen; a port is never cut to 16 bits.
int StartupTcpPort(const AnsiString& portText, const AnsiString& origin);

// Reads the value named `name` from HKLM. Nothing when the key or value is
// missing; a value of another type than a string is taken as missing and
// reported on standard error.
std::optional<AnsiString> ReadServerSettingsValue(const AnsiString& name);
// Replaces the value; raises the registry's error when it cannot be written.
void WriteServerSettingsValue(const AnsiString& name, const AnsiString& value);
