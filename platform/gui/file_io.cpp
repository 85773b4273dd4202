// Whole-file reads and writes for pictures.
#include "platform/gui/file_io.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "platform/rtl/exceptions.h"

namespace qx::gui {
namespace {
constexpr std::uintmax_t kMaxFile = std::uintmax_t{1} << 31;

std::filesystem::path PathOf(const UnicodeString& name) {
  Utf8String u = WideToUtf8(name);
  return std::filesystem::path(std::u8string(u.begin(), u.end()));
}
}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const UnicodeString& name) {
  std::filesystem::path path = PathOf(name);
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw EOSError(UnicodeString(u"Cannot open file \"") + name + u"\"");
  if (size > kMaxFile) throw EOSError(UnicodeString(u"File too large: \"") + name + u"\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EOSError(UnicodeString(u"Cannot open file \"") + name + u"\"");
  std::vector<std::uint8_t> data(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size)
    throw EOSError(UnicodeString(u"Cannot read file \"") + name + u"\"");
  return data;
}

void WriteWholeFile(const UnicodeString& name, const std::vector<std::uint8_t>& data) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path path = PathOf(name);
  std::filesystem::path tmp = path;
  // Unique across processes too: two programs may save the same file at once.
  tmp += ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++) + "~";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw EOSError(UnicodeString(u"Cannot create file \"") + name + u"\"");
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      throw EOSError(UnicodeString(u"Cannot write file \"") + name + u"\"");
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    throw EOSError(UnicodeString(u"Cannot write file \"") + name + u"\"");
  }
}
}  // namespace qx::gui
