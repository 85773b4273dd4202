#pragma once
// Texts of the TCP request protocol: the letter codes clients use for Polish
// letters, and the program version the info request reports.
#include <cstdint>
#include <functional>

#include "platform/rtl/text.h"

// Decodes a label variable value of a TCP request: a backslash and one of
// the letters a c e l n o s z x (and their capitals) becomes that Polish
// letter (z is ż, x is ź), two backslashes stay one backslash, and "%5Cn"
// becomes CR LF. Everything else is left as it is.
AnsiString getText(const AnsiString& text);
// The same for a text the caller is done with.
AnsiString getText(AnsiString&& text);

// The program file's version as four decimal numbers joined by dots, or
// "xx.xx.xx.xx" when it cannot be read.
AnsiString GetVersion();
// The four numbers of a file version: high and low word of the most and of
// the least significant 32 bits.
AnsiString FormatFileVersion(std::uint32_t versionMS, std::uint32_t versionLS);
// Where GetVersion reads the version: a function that gives the two 32-bit
// halves, or false when there is none. Without one (the default, or after
// setting nullptr) it is the version the program was built with.
void SetProgramVersionSource(std::function<bool(std::uint32_t& versionMS, std::uint32_t& versionLS)> source);
