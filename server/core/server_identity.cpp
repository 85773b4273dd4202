/*
 * Works out the server's identity from its program path and reports to standard error. The other
 * ServerLog overload and ServerMessageBox go through the wide-text one, which reads SERVICE_NAME
 * at each call.
 */
#include "server/core/server_identity.h"

#include <iostream>
#include <mutex>
#include <string>

#include "platform/gui/application.h"

AnsiString SERVICE_NAME;
AnsiString SERVER_INSTANCE_NAME;

AnsiString ServerIdentityFromPath(const AnsiString& programPath) {
  // The folder goes first, so its dots do not count: "a.b/qxs_gdi.x.y" gives QXS_GDI.
  std::size_t slash = programPath.find_last_of("/\\");
  AnsiString name = slash == AnsiString::npos ? programPath : programPath.substr(slash + 1);
  std::size_t dot = name.find('.');
  if (dot != AnsiString::npos) name.erase(dot);
  return AnsiUpperCase(name);
}

bool IsAcceptedServerIdentity(const AnsiString& identity) {
  return identity.rfind("QXS_SYS", 0) == 0 || identity.rfind("QXS_GDI", 0) == 0;
}

void ServerLog(const UnicodeString& text) {
  static std::mutex m;
  Utf8String line = SERVICE_NAME.empty() ? Utf8String("QXSerwer") : AnsiToUtf8(SERVICE_NAME);
  line += ": ";
  Utf8String body = WideToUtf8(text);
  // A run of line breaks counts once and a closing one is dropped: "a\r\n\r\nb\n" becomes "a / b".
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      while (i + 1 < body.size() && (body[i + 1] == '\r' || body[i + 1] == '\n')) ++i;
      if (i + 1 < body.size()) line += " / ";
    } else {
      line += c;
    }
  }
  line += '\n';
  // Only the write is locked, so lines from several threads do not mix.
  std::lock_guard<std::mutex> g(m);
  std::cerr << line << std::flush;
}

void ServerLog(const AnsiString& text) { ServerLog(AnsiToWide(text)); }

int ServerMessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  ServerLog(text);
  return MessageBox(nullptr, text, caption, flags);
}
