#pragma once
// A temporary registry, lock and state folder of each test's own, and a
// worker that records what it shows in the tray.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/comm/comm.h"
#include "server/thermal/print_worker.h"

class ThermalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qxs-thermal-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    for (const char* d : {"reg", "mutex", "state"}) std::filesystem::create_directories(dir_ / d);
    setenv("QX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    setenv("QX_MUTEX_DIR", (dir_ / "mutex").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    SetPortStallLimit(30000);
  }
  void TearDown() override {
    SetPortStallLimit(30000);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the root's file: `body` holds the key sections (UTF-8).
  void WriteRegistry(const char* root, const std::string& body) {
    std::ofstream f(dir_ / "reg" / (std::string(root) + ".reg"), std::ios::binary | std::ios::trunc);
    f << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
  }
  std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

// A worker whose job text is set by the test and which records the tray.
class TRecordingMain : public thermal::TMain {
 public:
  using TMain::TMain;
  AnsiString text;
  bool labelOk = true;
  std::mutex lock;
  std::vector<std::pair<int, std::u16string>> tray;

  AnsiString BuildJobText() override { return text; }
  bool load_format() override { return labelOk; }
  std::vector<std::pair<int, std::u16string>> Tray() {
    std::lock_guard<std::mutex> g(lock);
    return tray;
  }

 protected:
  void ShowTray(int image, const UnicodeString& tip) override {
    {
      std::lock_guard<std::mutex> g(lock);
      tray.emplace_back(image, tip);
    }
    TMain::ShowTray(image, tip);
  }
};
