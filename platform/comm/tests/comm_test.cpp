#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/comm/comm.h"
#include "platform/comm/pty_pair.h"
#include "platform/registry/registry.h"

namespace {

class CommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qx-comm-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_);
    setenv("QX_REGISTRY_DIR", dir_.c_str(), 1);
    SetPortStallLimit(30000);
  }
  void TearDown() override {
    SetPortStallLimit(30000);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

struct Closer {
  HANDLE h;
  ~Closer() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

TEST_F(CommTest, PortNamesAreComOrLptWithANumberFromOne) {
  struct Case {
    const char* text;
    bool ok;
    bool serial;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"COM2", true, true, 2},
      {"com2:", true, true, 2},
      {"COM12", true, true, 12},
      {"COM12 baud=9600", true, true, 12},
      {"COM2:9600,n,8,1", true, true, 2},
      {"LPT1", true, false, 1},
      {"lpt3:", true, false, 3},
      {"COM0", false, false, 0},
      {"COM1x", false, false, 0},
      {"COM01", false, false, 0},
      {"COM", false, false, 0},
      {"PRN", false, false, 0},
      {"/dev/sda", false, false, 0},
      {"../x", false, false, 0},
      {"", false, false, 0},
      {"COM99999999999", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = ParsePortName(c.text);
    ASSERT_EQ(p.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p->serial, c.serial);
    EXPECT_EQ(p->number, c.number);
  }
}

TEST_F(CommTest, DefaultPathsAndTheDeviceMapWins) {
  EXPECT_EQ(PortDevicePath(*ParsePortName("COM1")), "/dev/ttyS0");
  EXPECT_EQ(PortDevicePath(*ParsePortName("COM12")), "/dev/ttyS11");
  EXPECT_EQ(PortDevicePath(*ParsePortName("LPT1")), "/dev/lp0");
  {
    TRegistry reg(KEY_READ | KEY_WRITE);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(DEVICE_MAP_KEY, true));
    reg.WriteString("/dev/ttyUSB0", "COM12");
    reg.WriteString("/dev/usb/lp0", "lpt1:");
  }
  EXPECT_EQ(PortDevicePath(*ParsePortName("com12")), "/dev/ttyUSB0");
  EXPECT_EQ(PortDevicePath(*ParsePortName("LPT1")), "/dev/usb/lp0");
  // COM1 is not COM12's prefix.
  EXPECT_EQ(PortDevicePath(*ParsePortName("COM1")), "/dev/ttyS0");
}

TEST_F(CommTest, OpenRefusesTextsThatNameNoPort) {
  for (const char* text : {"COM0", "COM1x", "PRN", "/dev/sda", "../x", "/dev/null"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(OpenPort(text), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

TEST_F(CommTest, OpenIsExclusiveAndAMissingDeviceIsNotFound) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM7");
  HANDLE a = OpenPort("COM7 baud=9600");
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  Closer ca{a};
  EXPECT_EQ(OpenPort("com7"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  ca.h = INVALID_HANDLE_VALUE;
  HANDLE b = OpenPort("COM7:");
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  Closer cb{b};

  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(DEVICE_MAP_KEY, true));
  reg.WriteString((dir_ / "no-such-device").string(), "COM8");
  EXPECT_EQ(OpenPort("COM8"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(CommTest, DeviceControlTexts) {
  struct Case {
    const char* text;
    bool ok;
    DWORD baud;
    BYTE parity, data, stop;
  };
  const Case cases[] = {
      {"COM2 baud=9600 parity=N data=8 stop=1", true, 9600, NOPARITY, 8, ONESTOPBIT},
      {"baud=19200 parity=e data=7 stop=2", true, 19200, EVENPARITY, 7, TWOSTOPBITS},
      {"COM2: baud=1200 parity=O data=5 stop=1.5", true, 1200, ODDPARITY, 5, ONE5STOPBITS},
      {"COM12 baud=9600", true, 9600, NOPARITY, 8, ONESTOPBIT},
      {"COM1: 96,n,8,1", true, 9600, NOPARITY, 8, ONESTOPBIT},
      {"2400,m,6", true, 2400, MARKPARITY, 6, ONESTOPBIT},
      {"COM2", true, 4800, NOPARITY, 8, ONESTOPBIT},
      {"COM2 baud=9600 parity= data=8 stop=1", false, 0, 0, 0, 0},
      {"COM2 baud=x", false, 0, 0, 0, 0},
      {"COM2 data=9", false, 0, 0, 0, 0},
      {"COM2 stop=3", false, 0, 0, 0, 0},
      {"COM2 speed=9600", false, 0, 0, 0, 0},
      {"COM2 baud=9600 junk", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DCB d;
    d.BaudRate = 4800;
    d.ByteSize = 8;
    EXPECT_EQ(BuildCommDCB(c.text, &d), c.ok);
    if (!c.ok) {
      EXPECT_EQ(d.BaudRate, 4800u);
      continue;
    }
    EXPECT_EQ(d.BaudRate, c.baud);
    EXPECT_EQ(d.Parity, c.parity);
    EXPECT_EQ(d.ByteSize, c.data);
    EXPECT_EQ(d.StopBits, c.stop);
  }
}

TEST_F(CommTest, SettingsReachTheTerminal) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM2");
  HANDLE h = OpenPort("COM2");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Closer c{h};
  DCB d;
  ASSERT_TRUE(GetCommState(h, &d));
  ASSERT_TRUE(BuildCommDCB("COM2 baud=19200 parity=E data=7 stop=2", &d));
  ASSERT_TRUE(SetCommState(h, &d));
  // A pseudo-terminal keeps the rate and the stop bits; its driver always
  // forces 8 data bits without parity, so those two cannot be read back.
  termios t{};
  ASSERT_EQ(tcgetattr(HandleToFd(h), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  // Raw: line feeds are not turned into CR LF on the way out.
  EXPECT_FALSE(t.c_oflag & OPOST);
  DCB back;
  ASSERT_TRUE(GetCommState(h, &back));
  EXPECT_EQ(back.BaudRate, 19200u);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  ASSERT_TRUE(BuildCommDCB("baud=2400 stop=1 xon=on", &back));
  ASSERT_TRUE(SetCommState(h, &back));
  ASSERT_TRUE(GetCommState(h, &back));
  EXPECT_EQ(back.BaudRate, 2400u);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);
  EXPECT_TRUE(back.fOutX);

  // A rate or a combination the line cannot take is refused.
  DCB bad = back;
  bad.BaudRate = 14400;
  EXPECT_FALSE(SetCommState(h, &bad));
  bad = back;
  bad.StopBits = ONE5STOPBITS;
  EXPECT_FALSE(SetCommState(h, &bad));
  COMMTIMEOUTS to{1, 0, 0, 0, 0};
  EXPECT_TRUE(SetupComm(h, 64, 2048));
  EXPECT_TRUE(SetCommTimeouts(h, &to));
  COMMTIMEOUTS got;
  EXPECT_TRUE(GetCommTimeouts(h, &got));
  EXPECT_EQ(got.ReadIntervalTimeout, 1u);
}

TEST_F(CommTest, WritesArriveWholeAtTheFarEnd) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM3");
  HANDLE h = OpenPort("COM3");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Closer c{h};
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  data[10] = '\n';
  data[11] = '\r';
  std::string got;
  std::thread reader([&] { got = pty.Read(data.size(), 20000); });
  DWORD written = 0;
  EXPECT_TRUE(WritePort(h, data.data(), static_cast<DWORD>(data.size()), &written));
  reader.join();
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(WritePort(h, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
}

TEST_F(CommTest, AStalledDeviceEndsTheWriteShortAndAGoneOneAtOnce) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM4");
  HANDLE h = OpenPort("COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Closer c{h};
  SetPortStallLimit(300);
  std::string data(4 << 20, 'x');
  DWORD written = 0;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(WritePort(h, data.data(), static_cast<DWORD>(data.size()), &written));
  EXPECT_LT(written, data.size());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  pty.CloseFar();
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(WritePort(h, "abc", 3, &written));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
}

TEST_F(CommTest, WriteTimeOutsBoundTheWholeWrite) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM6");
  HANDLE h = OpenPort("COM6");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Closer c{h};
  // A reader that keeps taking a little: no stall, yet the write ends when
  // the total time-out (0 per byte + 500 ms) has passed.
  COMMTIMEOUTS to{0, 0, 0, 0, 500};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  std::atomic<bool> stop{false};
  // The pause keeps the reader far slower than the write on any machine, so
  // the data cannot all drain before the time-out.
  std::thread reader([&] {
    while (!stop) {
      pty.Read(512, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string data(16 << 20, 'w');
  DWORD written = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(WritePort(h, data.data(), static_cast<DWORD>(data.size()), &written));
  const auto took = std::chrono::steady_clock::now() - t0;
  stop = true;
  reader.join();
  EXPECT_LT(written, data.size());
  EXPECT_GE(took, std::chrono::milliseconds(450));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(CommTest, ASlowSteadyReaderGetsEverything) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.MapAs("COM5");
  HANDLE h = OpenPort("COM5");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Closer c{h};
  SetPortStallLimit(400);
  std::string data(200000, 'y');
  std::string got;
  std::thread reader([&] {
    // Reads in small bites with pauses shorter than the stall limit.
    while (got.size() < data.size()) {
      std::string part = pty.Read(std::min<std::size_t>(8192, data.size() - got.size()), 2000);
      if (part.empty()) break;
      got += part;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });
  DWORD written = 0;
  EXPECT_TRUE(WritePort(h, data.data(), static_cast<DWORD>(data.size()), &written));
  reader.join();
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(got.size(), data.size());
}

}  // namespace
