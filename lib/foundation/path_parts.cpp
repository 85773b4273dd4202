// TxTools path parts: a path taken apart into drive, directory, file name
// and extension, joined again, and the process's current directory.
//
// Paths are cut to the system's path length, not to the 260 characters of
// old Windows: a cut path names another file, and the export would write
// there.
#include <filesystem>
#include <system_error>

#include "lib/foundation/tx_tools.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

struct PathParts {
  AnsiString drive, directory, name, extension;
};

AnsiString Cut(AnsiString s, int max) {
  if (static_cast<int>(s.size()) > max) s.resize(static_cast<size_t>(max));
  return s;
}

PathParts Split(const AnsiString& value) {
  const std::string_view s =
      std::string_view(value).substr(0, static_cast<size_t>(TxTools::MaxPathLength));
  PathParts r;
  size_t start = 0;
  if (s.size() >= 2 && s[1] == ':') {
    r.drive = AnsiString(s.substr(0, 2));
    start = 2;
  }
  size_t fileStart = start;
  for (size_t i = start; i < s.size(); ++i)
    if (IsSeparator(s[i])) fileStart = i + 1;
  std::string_view file = s.substr(fileStart);
  // "." and ".." name a directory, never a file.
  if (file == "." || file == "..") fileStart = s.size(), file = {};
  r.directory = AnsiString(s.substr(start, fileStart - start));
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    r.name = AnsiString(file.substr(0, dot));
    r.extension = AnsiString(file.substr(dot));
  } else {
    r.name = AnsiString(file);
  }
  r.directory = Cut(r.directory, TxTools::MaxPathLength);
  r.name = Cut(r.name, TxTools::MaxNameLength);
  r.extension = Cut(r.extension, TxTools::MaxNameLength);
  return r;
}

}  // namespace

AnsiString TxTools::MakePath(std::string_view drive, std::string_view directory, std::string_view fileName,
                             std::string_view extension) {
  AnsiString r;
  if (!drive.empty()) {
    r += drive[0];
    r += ':';
  }
  if (!directory.empty()) {
    r += directory;
    if (!IsSeparator(directory.back())) r += '/';
  }
  r += fileName;
  if (!extension.empty()) {
    if (extension.front() != '.') r += '.';
    r += extension;
  }
  return Cut(std::move(r), MaxPathLength);
}

AnsiString TxTools::Drive() const { return Split(value_).drive; }
AnsiString TxTools::Directory() const { return Split(value_).directory; }
AnsiString TxTools::FileName() const { return Split(value_).name; }
AnsiString TxTools::FileExtension() const { return Split(value_).extension; }

bool TxTools::IsFileMask() const {
  const PathParts p = Split(value_);
  return (p.name + p.extension).find_first_of("*?") != AnsiString::npos;
}

AnsiString TxTools::CurrentDirectory() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) return {};
  return Utf8ToAnsi(dir.string());
}

bool TxTools::SetCurrentDirectoryA(std::string_view directory) {
  if (directory.empty()) return false;
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(AnsiToUtf8(directory)), ec);
  return !ec;
}
