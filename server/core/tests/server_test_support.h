#pragma once
// A temporary registry folder (and lock folder) of each test's own, with
// registry files the test writes in the registry editor's export format.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Port texts that are no port from 1 to 65535. The settings' third word
// takes 9999 for each of them and says so on standard error; none is cut to
// 16 bits.
inline const std::vector<std::string>& BadPortTexts() {
  static const std::vector<std::string> texts{"70000", "65536", "0",  "-1",         "abc",
                                              "123abc", "+80",  "0x50", "99999999999", "7000 7"};
  return texts;
}

class ServerRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qxs-shell-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_ / "reg");
    std::filesystem::create_directories(dir_ / "mutex");
    setenv("QX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    setenv("QX_MUTEX_DIR", (dir_ / "mutex").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the root's file: `body` holds the key sections (UTF-8).
  void WriteRegistry(const char* root, const std::string& body) {
    std::ofstream f(dir_ / "reg" / (std::string(root) + ".reg"), std::ios::binary | std::ios::trunc);
    f << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
  }
  static std::string SettingsKey() { return "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin\\QXSerwer]\r\n"; }
  std::filesystem::path dir_;
};
