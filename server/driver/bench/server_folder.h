#pragma once
// A folder of its own for the print servers a benchmark starts: registry,
// single-instance locks, DDE and PDFs all kept in it, and the server's
// settings ("QXS_GDI") as given.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/driver/tests/label_files.h"

namespace driver::bench {

inline std::filesystem::path ServerFolder(const char* prefix, const std::string& settings) {
  namespace fs = std::filesystem;
  const fs::path dir = driver::testing::UniqueTempDir(prefix);
  for (const char* sub : {"reg", "mutex", "dde", "wydruki"}) fs::create_directories(dir / sub);
  fs::permissions(dir / "dde", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QX_REGISTRY_DIR", (dir / "reg").c_str(), 1);
  setenv("QX_MUTEX_DIR", (dir / "mutex").c_str(), 1);
  setenv("QX_DDE_DIR", (dir / "dde").c_str(), 1);
  setenv("QX_PRINT_DIR", (dir / "wydruki").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(dir / "reg" / "HKEY_LOCAL_MACHINE.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
      << "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin\\QXSerwer]\r\n\"QXS_GDI\"=\"" << settings << "\"\r\n\r\n";
  return dir;
}

}  // namespace driver::bench
