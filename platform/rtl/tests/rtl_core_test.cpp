#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/rtl/colors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

TEST(Text, EveryWindows1250ByteRoundTripsThroughUtf16AndUtf8) {
  for (int b = 0; b < 256; ++b) {
    AnsiString a(1, static_cast<char>(b));
    EXPECT_EQ(WideToAnsi(AnsiToWide(a)), a) << b;
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(a)), a) << b;
  }
}

TEST(Text, PolishLettersConvertAndCase) {
  const char* lower = "zażółć gęślą jaźń";
  const char* upper = "ZAŻÓŁĆ GĘŚLĄ JAŹŃ";
  AnsiString a = A(lower);
  EXPECT_EQ(a.size(), 17u);  // one byte per letter in Windows-1250
  EXPECT_EQ(static_cast<unsigned char>(A("ą")[0]), 0xB9);
  EXPECT_EQ(static_cast<unsigned char>(A("Ł")[0]), 0xA3);
  EXPECT_EQ(AnsiToUtf8(AnsiUpperCase(a)), upper);
  EXPECT_EQ(AnsiToUtf8(AnsiLowerCase(A(upper))), lower);
  EXPECT_EQ(AnsiToUtf8(UpperCase(a)), "ZAżółć GęśLą JAźń");  // ASCII only
  EXPECT_TRUE(AnsiSameText(A("Łódź"), A("ŁÓDŹ")));
  EXPECT_FALSE(SameText(A("Łódź"), A("ŁÓDŹ")));
  EXPECT_EQ(WideToUtf8(WideUpperCase(W("żółw"))), "ŻÓŁW");
}

TEST(Text, UnmappableAndMalformedInput) {
  EXPECT_EQ(Utf8ToAnsi("a€b"), "a\x80" "b");
  EXPECT_EQ(Utf8ToAnsi("日本"), "??");
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");  // outside the BMP
  EXPECT_EQ(Utf8ToWide("a\xC3"), u"a\uFFFD");       // cut short
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(WideToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
  EXPECT_EQ(WideToUtf8(Utf8ToWide("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}

TEST(Text, DirectConversionsAgreeWithTheWayThroughUtf16) {
  // The 8-bit and UTF-8 conversions skip UTF-16; every kind of sequence,
  // well or badly formed, must still come out as it would through it.
  const std::string cases[] = {
      "Wartość 1 zł", "\xC3", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98\x80x",
      "\xE2\x82", "\xE2\x82\xAC\xE2", "\x80\x80", "\xFF\xFEź", "ąę\xC5", "日本ł", std::string("a\0ł", 4),
  };
  for (const std::string& c : cases) EXPECT_EQ(Utf8ToAnsi(c), WideToAnsi(Utf8ToWide(c))) << c;
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(AnsiToUtf8(all), WideToUtf8(AnsiToWide(all)));
}

TEST(Text, OemCodePage852) {
  // ą is 0xA5 in code page 852, Ł 0x9D, ó 0xA2.
  EXPECT_EQ(CharToOem(A("ąŁó")), "\xA5\x9D\xA2");
  EXPECT_EQ(OemToChar("\xA5\x9D\xA2"), A("ąŁó"));
  EXPECT_EQ(CharToOem(A("€")), "?");
}

TEST(Text, MazoviaAndGeneralAscii) {
  // The eighteen Polish letters in the public Mazovia layout; box drawing
  // and the rest of the upper half stay those of code page 437.
  const std::string letters = A("ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
  EXPECT_EQ(AnsiToMazovia(letters), "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7");
  EXPECT_EQ(MazoviaToAnsi(AnsiToMazovia(letters)), letters);
  EXPECT_EQ(MazoviaToAnsi("\xC9\xB3"), "??");  // box characters have no Windows-1250 form
  EXPECT_EQ(AnsiToMazovia(A("x€")), "x?");
  EXPECT_EQ(AnsiToGeneralAscii(letters, false), "ACELNOSZZacelnoszz");
  EXPECT_EQ(AnsiToGeneralAscii(A("ąłż!"), true), "a\b,l\b/z\b-!");
  EXPECT_EQ(AnsiToGeneralAscii(A("ŃŹ"), true), "N\b'Z\b'");
}

TEST(Colors, SystemColoursResolveThroughTheScheme) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clHighlight), RGB(0, 120, 215));
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(ColorToRGB(0x7F123456), 0x123456);
}

TEST(Objects, ClassNameChain) {
  EConvertError e("x");
  EXPECT_EQ(e.ClassName(), u"EConvertError");
  EXPECT_EQ(e.ClassType()->ClassParent()->ClassName(), u"Exception");
  EXPECT_TRUE(e.InheritsFrom(Exception::StaticClass()));
  EXPECT_FALSE(e.InheritsFrom(EAbort::StaticClass()));
  EXPECT_STREQ(e.what(), "x");
}

TEST(Threads, AutoResetEventWakesOneWaiterAndClears) {
  TEvent ev(false, false);
  EXPECT_EQ(ev.WaitFor(10), TWaitResult::wrTimeout);
  ev.SetEvent();
  EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrTimeout);
  TEvent manual(true, true);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
}

namespace {
class Counter : public TThread {
 public:
  TEvent go;
  std::atomic<int> count{0};
  ~Counter() override { Terminate(); go.SetEvent(); WaitFor(); }

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (go.WaitFor(50) == TWaitResult::wrSignaled && !Terminated()) ++count;
    }
    ReturnValue = 7;
  }
};
}  // namespace

TEST(Threads, ThreadRunsUntilTerminated) {
  Counter c;
  c.Start();
  c.go.SetEvent();
  for (int i = 0; i < 200 && c.count == 0; ++i) Sleep(5);
  EXPECT_EQ(c.count, 1);
  c.Terminate();
  EXPECT_EQ(c.WaitFor(), 7);
  EXPECT_TRUE(c.Finished());
}

namespace {
// The thread's number as /proc names it: /proc/thread-self links to
// "<pid>/task/<tid>".
std::uint32_t ProcThreadId() {
  char link[64] = {};
  ssize_t n = readlink("/proc/thread-self", link, sizeof link - 1);
  if (n <= 0) return 0;
  std::string s(link, static_cast<std::size_t>(n));
  return static_cast<std::uint32_t>(std::strtoul(s.substr(s.rfind('/') + 1).c_str(), nullptr, 10));
}
}  // namespace

// Log lines show the kernel's thread id, so it must match ps, /proc and a
// debugger, and differ between threads alive together.
TEST(Threads, CurrentThreadIdIsTheKernels) {
  EXPECT_EQ(GetCurrentThreadId(), static_cast<std::uint32_t>(getpid()));  // the main thread
  std::uint32_t ids[2] = {}, procIds[2] = {};
  std::atomic<int> ready{0};
  std::atomic<bool> release{false};
  auto body = [&](int i) {
    ids[i] = GetCurrentThreadId();
    procIds[i] = ProcThreadId();
    ++ready;
    // Both stay alive until both have looked, so the kernel cannot reuse one's id.
    for (int n = 0; n < 10000 && !release; ++n) Sleep(1);
  };
  std::thread a(body, 0), b(body, 1);
  for (int n = 0; n < 10000 && ready < 2; ++n) Sleep(1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::filesystem::exists("/proc/self/task/" + std::to_string(ids[i]))) << ids[i];
  }
  release = true;
  a.join();
  b.join();
  EXPECT_NE(ids[0], 0u);
  EXPECT_EQ(ids[0], procIds[0]);
  EXPECT_EQ(ids[1], procIds[1]);
  EXPECT_NE(ids[0], ids[1]);
}

// The direct 8-bit and UTF-8 conversions give what the way through UTF-16
// gives, for mixed text, broken sequences and every byte value.
TEST(Text, Utf8AndAnsiConversionsAgreeWithTheWayThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::uint32_t seed = 12345;
  std::vector<std::string> samples = {"", "abc", all, "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 gesla jazn",
                                      "ab\xC5", "\xC5" "ab", "x\xE2\x82" "y\xF0\x9F\x98\x80z", std::string(40, 'a') + "\xB9"};
  for (int n = 0; n < 200; ++n) {
    std::string s;
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1103515245u + 12345u;
      s += static_cast<char>((seed >> 16) % 3 == 0 ? (seed >> 8) & 0xFF : 'a' + (seed >> 8) % 26);
    }
    samples.push_back(s);
  }
  for (const std::string& s : samples) {
    EXPECT_EQ(AnsiToUtf8(s), WideToUtf8(AnsiToWide(s)));
    EXPECT_EQ(Utf8ToAnsi(s), WideToAnsi(Utf8ToWide(s)));
  }
}
