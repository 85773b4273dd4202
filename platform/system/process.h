#pragma once
// Starting programs (never through a shell) and the program's own version.
#include <cstdint>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/system/handles.h"

// A started program that the caller waits for.
struct TProcessInfo {
  int pid = 0;
};

// Starts program with the given arguments (not counting the program itself)
// and the current environment and folder. The program is a path (8-bit text,
// backslashes taken as slashes) or a bare name looked up in PATH. No shell
// sees the arguments. Returns false with the last error set
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...) when the program cannot be
// started.
//
// With info null the program runs on by itself: nobody waits for it and its
// end is collected in the background. With info given the caller must call
// WaitForProgram (or DetachProgram) once.
bool StartProgram(const AnsiString& program, const std::vector<AnsiString>& args,
                  TProcessInfo* info = nullptr);
// Waits up to timeoutMs (0xFFFFFFFF: for ever) for a started program to end.
// True with its exit code (128 + the signal number when a signal ended it);
// false with ERROR_TIMEOUT when it still runs.
bool WaitForProgram(TProcessInfo& info, std::uint32_t timeoutMs, std::uint32_t* exitCode);
// Lets a started program run on by itself.
void DetachProgram(TProcessInfo& info);

// Splits a command line by Windows' rules: blanks and TABs separate,
// double quotes group, 2n backslashes before a quote give n backslashes and a
// quote mark, 2n+1 give n and a literal quote, "" inside quotes gives a quote.
std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine);
// Windows' WinExec: the first word of the command line is the program, the
// rest its arguments; the program runs on by itself. Returns a value above 31
// when it started, else the Windows error number (also set as last error).
// The show command is accepted for the caller's sake; there is no window to
// show here.
std::uint32_t WinExec(const AnsiString& commandLine, std::uint32_t showCommand);

// The program's version in four numbers (major, minor, release, build), from
// the project version the programs were built with.
struct TProgramVersion {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};
bool GetProgramVersion(TProgramVersion& version);
// A version text "major.minor.release.build" (missing parts 0) read into
// four numbers; false for no text or a part that is not a number of at
// most 65535.
bool ParseProgramVersion(const char* text, TProgramVersion& version);
// The four numbers joined by dots, "1.0.0.0".
AnsiString GetProgramVersionText();
// The same for a given version text; "xx.xx.xx.xx" when it is unusable.
AnsiString ProgramVersionText(const char* text);
