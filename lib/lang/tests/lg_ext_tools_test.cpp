#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "lib/lang/lg_ext_tools.h"

namespace {

// What the source hands out, and how it behaves; one lookup at a time.
struct Source {
  std::string text;
  int claimed = -2;      // returned length; -2: the text's length
  int writes = -1;       // bytes written; -1: min(text, capacity)
  int calls = 0;
  std::string lastModule, lastId;
} g;

int SourceFn(char* buffer, int capacity, const char* module, const char* id) {
  ++g.calls;
  g.lastModule = module;
  g.lastId = id;
  if (g.claimed == -1) return -1;
  const int len = static_cast<int>(g.text.size());
  int w = g.writes >= 0 ? g.writes : std::min(len, capacity);
  w = std::min(w, capacity);
  std::memcpy(buffer, g.text.data(), static_cast<std::size_t>(std::min(w, len)));
  return g.claimed == -2 ? len : g.claimed;
}

class LgExtTools : public ::testing::Test {
 protected:
  void SetUp() override { g = Source{}; }
};

TEST_F(LgExtTools, FoundTextIsDecodedMissingGivesTheDefault) {
  TMLgExtTools ext(nullptr, &SourceFn);
  g.text = "Plik \\ARG\\ENDLz\\HEX0142y";
  EXPECT_EQ(TMLgExtTools::GetString(&ext, "mod.ule", "1id", 7, u"def"), u"Plik 7\r\nz" + W("ł") + u"y");
  EXPECT_EQ(g.lastModule, "module");
  EXPECT_EQ(g.lastId, "_1id");

  g.claimed = -1;
  EXPECT_EQ(TMLgExtTools::GetString(&ext, "m", "t", 0, u"de\\ENDLf"), u"de\\ENDLf");
  EXPECT_EQ(TMLgExtTools::GetString(nullptr, "m", "t", 0, u"d"), u"d");

  TMLgExtTools none(nullptr, nullptr);
  AnsiString out = "old";
  EXPECT_FALSE(none.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, "");
}

TEST_F(LgExtTools, ZeroLengthIsAnEmptyTextNotTheDefault) {
  TMLgExtTools ext(nullptr, &SourceFn);
  g.text = "";
  EXPECT_EQ(TMLgExtTools::GetString(&ext, "m", "t", 0, u"default"), u"");
}

TEST_F(LgExtTools, LongTextGrowsTheBufferOnce) {
  TMLgExtTools ext(nullptr, &SourceFn);
  g.text = std::string(3000, 'a') + "end";
  AnsiString out;
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, g.text);
  EXPECT_EQ(g.calls, 2);
  EXPECT_EQ(ext.Capacity(), 3003);

  g.calls = 0;
  g.text = "short";
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, "short");
  EXPECT_EQ(g.calls, 1);
  EXPECT_EQ(ext.Capacity(), 3003);
}

TEST_F(LgExtTools, ZeroByteCutsAndShortWritesLeaveNoStaleBytes) {
  TMLgExtTools ext(nullptr, &SourceFn);
  AnsiString out;
  g.text = std::string("ab\0cd", 5);
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, "ab");

  // First a long text fills the buffer; then a source claims 10 bytes but
  // writes only 3: the rest must not be the old text.
  g.text = std::string(900, 'Q');
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  g.text = "xyz";
  g.claimed = 10;
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, "xyz");

  // The same when the buffer has to grow: the second call writes less.
  g.text = std::string(5000, 'z');
  g.claimed = 5000;
  g.writes = 1024;  // the first call fills the small buffer; the second call too, but no more
  ASSERT_TRUE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(out, std::string(1024, 'z'));
}

TEST_F(LgExtTools, AbsurdLengthsAreRefused) {
  TMLgExtTools ext(nullptr, &SourceFn);
  g.text = "abc";
  AnsiString out;
  g.claimed = INT_MAX;
  EXPECT_FALSE(ext.GetExternalEncodedString("m", "t", out));
  g.claimed = TMLgExtTools::MaxExternalLength + 1;
  EXPECT_FALSE(ext.GetExternalEncodedString("m", "t", out));
  EXPECT_EQ(TMLgExtTools::GetString(&ext, "m", "t", 0, u"def"), u"def");
  EXPECT_EQ(ext.Capacity(), 1024);
}

}  // namespace
