#pragma once
// Who a print server is: its identity names its DDE service, its settings
// value, the printer slot it takes and its single-instance lock, and it is
// shown in the splash, the about form and the tray tip. It also carries the
// server's line on standard error, where every error it shows in a box is
// written as well (a server often runs with nobody at the screen).
#include "platform/rtl/text.h"

// The server identity; set once at start-up, before any form exists.
extern AnsiString SERVICE_NAME;
// In "-tcp" mode the instance name (identity and connection name), which
// the tray tip shows; empty otherwise.
extern AnsiString SERVER_INSTANCE_NAME;

// The driver build's identity from its program path: the file name without
// its folder (slash or backslash) and without everything from its first dot
// on, upper-cased: ".../qxs_gdi.test" gives QXS_GDI.
AnsiString ServerIdentityFromPath(const AnsiString& programPath);
// Only names of the product family are run: the identity begins with
// "QXS_SYS" or "QXS_GDI".
bool IsAcceptedServerIdentity(const AnsiString& identity);

// Writes "IDENTITY: text" as one UTF-8 line to standard error (line breaks
// inside the text become " / "). Without an identity yet, "QXSerwer".
void ServerLog(const UnicodeString& text);
void ServerLog(const AnsiString& text);
// A message box that is also written to standard error, so that a server
// without a display still says why it stops. Returns the box's answer
// (without a display: its default button).
int ServerMessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags);
