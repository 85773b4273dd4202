#pragma once
// The command line and the program file, in 8-bit (Windows-1250) text.
//
// main() hands its arguments over once with InitCommandLine; they arrive
// in UTF-8 and are kept converted (characters Windows-1250 lacks become
// '?'). Parameter 0 is the program file's full path.
#include <string_view>

#include "platform/rtl/text.h"

void InitCommandLine(int argc, const char* const* argv);
inline void InitCommandLine(int argc, char** argv) { InitCommandLine(argc, const_cast<const char* const*>(argv)); }

// Number of parameters after the program name.
int ParamCount();
// Parameter i (1..ParamCount); 0 is the program file; others give "".
AnsiString ParamStr(int index);
// The whole command line: the program file and the parameters separated by
// blanks, each in double quotes when it is empty or holds a blank or tab.
AnsiString CmdLine();

// Is there a parameter made of one of `chars` followed by exactly the switch?
bool FindCmdLineSwitch(std::string_view sw, std::string_view chars = "-/", bool ignoreCase = true);

enum TCmdLineSwitchType : unsigned {
  clstValueNextParam = 1,  // "-port 9100"
  clstValueAppended = 2,   // "-port:9100"
};
using TCmdLineSwitchTypes = unsigned;

// As above (switch characters '-' and '/'), and delivers the switch's value:
// the next parameter (empty when there is none or it begins with '-' or
// '/'), or the text after a ':' appended to the switch. True when the switch
// is there, also with an empty value.
bool FindCmdLineSwitch(std::string_view sw, AnsiString& value, bool ignoreCase = true,
                       TCmdLineSwitchTypes types = clstValueNextParam | clstValueAppended);

// A positive whole number from the environment variable, such as a time
// limit in milliseconds a test shortens; `fallback` when the variable is
// unset, empty, or not such a number.
int PositiveNumberFromEnvironment(const char* name, int fallback);

// The program file's full path and its folder (with a trailing '/').
AnsiString ProgramFileName();
AnsiString ProgramFolder();
// The same in UTF-8, for handing to the kernel.
Utf8String ProgramFileNameUtf8();
