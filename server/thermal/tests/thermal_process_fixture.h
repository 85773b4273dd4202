#pragma once
// A thermal build started from build/bin as a shop starts it: headless, with
// a DDE folder of the test's own, a printer slot whose port is a
// pseudo-terminal mapped as COM5, and print requests over TCP. Shared by the
// end-to-end tests of the five languages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/tests/thermal_test_support.h"

class ThermalProcess : public ThermalTest {
 protected:
  void SetUp() override {
    ThermalTest::SetUp();
    std::filesystem::create_directories(dir_ / "dde");
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  static std::filesystem::path Program(const char* name) { return std::filesystem::path(QX_BINARY_DIR) / "bin" / name; }
  // The server's copy of the job it sent last.
  std::string CopyOfJob() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "state"))
      if (e.path().filename() == "etykieta.txt") return ReadFile(e.path());
    return {};
  }
  // Printer slot `slot` of the current user: the build named `driver` on
  // COM5 at 115,200 baud.
  void WriteComSlot(int slot, const char* driver) {
    WriteRegistry("HKEY_CURRENT_USER",
                  "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka" + std::to_string(slot) +
                      "]\r\n"
                      "\"Sterownik\"=\"" +
                      driver +
                      "\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n"
                      "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM5\"\r\n\"BaudRate\"=\"115200\"\r\n"
                      "\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n\r\n");
  }
  // A 56 x 60 mm label under a 104 mm head.
  static labels::Label EmptyLabel() {
    labels::Label label;
    label.header.label_width = 56;
    label.header.label_height = 60;
    label.header.page.head_width = 104;
    return label;
  }
  // Six texts, four fields, a barcode, four lines, four boxes and a picture.
  static void AddTwentyElements(labels::Label& label) {
    for (int i = 0; i < 6; ++i) label.elements.push_back(labels::Text(2, 3 + 5 * i, "Tekst"));
    for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Field(1 + (i % 2), 2, 35 + 5 * i));
    label.elements.push_back(labels::Bar(0, 5, 10));
    for (int i = 0; i < 4; ++i) label.elements.push_back(labels::LineEl(1 + i, 1, 1 + i, 50));
    for (int i = 0; i < 4; ++i) label.elements.push_back(labels::Box(10 + i, 10, 20 + i, 20));
    label.elements.push_back(labels::Picture(30, 30, 40, 40, labels::Bmp(80, 80, 24)));
  }
  std::filesystem::path WriteLabel(const labels::Label& label, const char* name) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << label.Bytes();
    return path;
  }
  // A request for two copies on COM5 of the label file, with the name and
  // short name given as JSON string contents and a fixed barcode value.
  static std::string Request(const std::filesystem::path& label, const std::string& nazwa, const std::string& nazwaSkr) {
    return R"({"params":{"ilosc":2,"drukarka":"COM5 baud=115200 parity=N data=8 stop=1","format":")" + label.string() +
           R"("},"fields":[{"nazwa":")" + nazwa + R"("},{"nazwa_skr":")" + nazwaSkr +
           R"("},{"kod_kresk":"A5901234123457"}]})";
  }
  // Sends the request, expects it accepted, and returns what reached the
  // port until it stayed quiet for `quietMs`.
  static std::string Print(LineClient& c, TPtyPair& pty, const std::string& request, std::uint32_t quietMs,
                           std::uint32_t limitMs) {
    std::string got;
    std::thread reader([&] { got = pty.ReadUntilQuiet(quietMs, limitMs); });
    EXPECT_EQ(c.Ask(request), R"({"status":"OK"})");
    reader.join();
    return got;
  }
};
