#pragma once
// Parts of file paths in 8-bit text. The delimiter is '/'; when splitting,
// a '\' counts as a delimiter too, so paths written the Windows way still
// come apart where the system's code expects.
#include <string_view>

#include "platform/rtl/text.h"

constexpr char PathDelim = '/';

// Up to and including the last delimiter ("" when there is none).
AnsiString ExtractFilePath(std::string_view path);
// The same without the final delimiter, except for the root "/".
AnsiString ExtractFileDir(std::string_view path);
// After the last delimiter.
AnsiString ExtractFileName(std::string_view path);
// From the last '.' of the file name on, the dot included; "" without one.
AnsiString ExtractFileExt(std::string_view path);
// Replaces the extension (or appends one); ext includes its dot.
AnsiString ChangeFileExt(std::string_view path, std::string_view ext);
// Appends '/' unless the path already ends with a delimiter ("" gets "/").
AnsiString IncludeTrailingPathDelimiter(std::string_view path);
// Removes one final delimiter, except from the root "/".
AnsiString ExcludeTrailingPathDelimiter(std::string_view path);
bool IsPathDelimiter(std::string_view path, int index);
