#pragma once
// A print server from build/bin started with "-tcp" and the given options is
// asked to print a label file that does not exist; the error status text a
// client then reads with an "info" request shows the language it speaks.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"

inline std::string StatusErrorForAMissingLabel(const std::string& program, std::vector<std::string> options,
                                               const std::filesystem::path& dir) {
  using namespace std::chrono_literals;
  options.insert(options.begin(), "-tcp");
  Server s(std::filesystem::path(QX_BINARY_DIR) / "bin" / program, options, dir / (program + ".log"));
  std::smatch m;
  std::string log;
  if (!s.WaitFor("TCP listener on port ", 30000ms) ||
      !std::regex_search(log = s.Log(), m, std::regex("TCP listener on port ([0-9]+)")))
    return "(no listener) " + s.Log();
  LineClient c(static_cast<std::uint16_t>(std::stoi(m[1])));
  c.Ask(R"({"params":{"ilosc":1,"drukarka":"PDF","format":")" + (dir / "missing.qxs").string() +
        R"("},"fields":[{"nazwa":"Ser"}]})");
  for (int i = 0; i < 400; ++i) {
    const auto info = nlohmann::json::parse(c.Ask(R"({"info":1})"), nullptr, false);
    if (!info.is_discarded() && info.contains("info") && info["info"].is_array() && !info["info"].empty()) {
      const std::string blad = info["info"][0].value("blad", "");
      // The server is stopped when `s` goes.
      if (!blad.empty()) return blad;
    }
    std::this_thread::sleep_for(50ms);
  }
  return "(no error reported) " + s.Log();
}
