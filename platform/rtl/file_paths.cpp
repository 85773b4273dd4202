/*
 * Takes paths apart and puts them together as plain text, without asking the file system. Two
 * helpers find where the file name and its extension start, and the public functions cut there.
 */
#include "platform/rtl/file_paths.h"

namespace {

bool IsDelim(char c) { return c == '/' || c == '\\'; }

// Index just after the last delimiter (0 when there is none).
std::size_t NameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsDelim(path[i - 1])) return i;
  return 0;
}

// Index of the extension's dot, or npos.
std::size_t ExtStart(std::string_view path) {
  std::size_t start = NameStart(path);
  // Stopping at the name's start keeps a dot in a folder out: "/a.b/c" has no extension.
  for (std::size_t i = path.size(); i > start; --i)
    if (path[i - 1] == '.') return i - 1;
  return std::string_view::npos;
}

}  // namespace

AnsiString ExtractFilePath(std::string_view path) { return AnsiString(path.substr(0, NameStart(path))); }

AnsiString ExtractFileDir(std::string_view path) {
  std::size_t start = NameStart(path);
  // With start > 1 the root "/" stays whole, while "/a/b" goes from 3 to 2 and gives "/a".
  if (start > 1 && IsDelim(path[start - 1])) --start;
  return AnsiString(path.substr(0, start));
}

AnsiString ExtractFileName(std::string_view path) { return AnsiString(path.substr(NameStart(path))); }

// A name that begins with its only dot is all extension: ".profile" gives ".profile".
AnsiString ExtractFileExt(std::string_view path) {
  std::size_t dot = ExtStart(path);
  return dot == std::string_view::npos ? AnsiString() : AnsiString(path.substr(dot));
}

AnsiString ChangeFileExt(std::string_view path, std::string_view ext) {
  std::size_t dot = ExtStart(path);
  AnsiString out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  out += ext;
  return out;
}

AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
  AnsiString out(path);
  if (out.empty() || !IsDelim(out.back())) out += PathDelim;
  return out;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view path) {
  AnsiString out(path);
  if (out.size() > 1 && IsDelim(out.back())) out.pop_back();
  return out;
}

bool IsPathDelimiter(std::string_view path, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < path.size() && IsDelim(path[index]);
}
