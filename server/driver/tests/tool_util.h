#pragma once
// The independent tools the barcode tests ask: zint for module patterns,
// zbarimg to read a rendered symbol back. Each runs under a time limit with
// its output captured in a file of the test's own temporary folder.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace driver::testing {

// A folder of its own, removed when done.
class TTempDir {
 public:
  TTempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qx_driver_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A word quoted for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

inline bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line (limited to 60 s) and gives its standard output;
// `ok` tells whether it ended with code 0.
inline std::string RunCapture(const TTempDir& dir, const std::string& cmd, bool* ok = nullptr) {
  static std::atomic<int> counter{0};
  const std::filesystem::path out = dir.path() / ("out" + std::to_string(counter++) + ".txt");
  const int rc = std::system(("timeout 60 " + cmd + " >" + ShellQuote(out.string()) + " 2>/dev/null").c_str());
  if (ok) *ok = rc == 0;
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace driver::testing
