/*
 * Checks a keyed byte scrambler and the helpers it exposes. Scrambling and then unscrambling with
 * the same key must give back the block, and both directions must return the same checksum, as it
 * is taken over the plain bytes. The remaining tests pin down exact checksums, separate source
 * buffers, empty sizes, the key-driven generator and the helpers' index rules.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lib/foundation/vxr_tool.h"

namespace {

// The same seed gives the same bytes, so a test can rebuild its input later instead of keeping a
// copy.
std::vector<unsigned char> Bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

AnsiString Key(std::size_t n) {
  AnsiString k;
  for (std::size_t i = 0; i < n; ++i) k += static_cast<char>((i * 37 + 11) & 0xFF);  // all byte values turn up
  return k;
}

// Every key length from empty to past the table and schedule reach, and
// block sizes around the 3-byte checksum cycle and the 64-byte table.
TEST(VxrTool, UnscramblingRestoresTheBlockForEveryKeyLength) {
  for (std::size_t keyLen = 0; keyLen <= 80; ++keyLen) {
    const AnsiString key = Key(keyLen);
    for (int size : {1, 2, 3, 4, 63, 64, 65, 200, 1000}) {
      const auto plain = Bytes(static_cast<std::size_t>(size), static_cast<unsigned>(keyLen * 1000 + size));
      auto data = plain;
      const int sumA = TVxrTool::SimpleConvert(key, data.data(), size, false, nullptr);
      // A very short block may scramble to itself by chance, so a visible change is demanded only
      // from 16 bytes up.
      if (size >= 16) {
        EXPECT_NE(data, plain) << keyLen << "/" << size;
      }
      const int sumB = TVxrTool::SimpleConvert(key, data.data(), size, true, nullptr);
      ASSERT_EQ(data, plain) << keyLen << "/" << size;
      EXPECT_EQ(sumA, sumB);
    }
  }
}

TEST(VxrTool, ChecksumCoversThePlainBytes) {
  std::vector<unsigned char> d = {1, 2, 4, 8, 16};
  // k=0: c1,c2 ^= 1 and 8; k=1: c1,c3 ^= 2 and 16; k=2: c2,c3 ^= 4.
  const unsigned char c1 = 1 ^ 8 ^ 2 ^ 16, c2 = 1 ^ 8 ^ 4, c3 = 2 ^ 16 ^ 4;
  // c1 and c2 are added in the same low position and only c3 is shifted: 27 + 13 + 22 * 65536 =
  // 1441832.
  EXPECT_EQ(TVxrTool::SimpleConvert("k", d.data(), 5, false), c1 + c2 + (c3 << 16));
}

TEST(VxrTool, SourceIsReadAndLeftAloneOtherwiseInPlace) {
  const auto src = Bytes(100, 7);
  // One buffer starts zeroed and takes its input from src, the other is converted in place; equal
  // results show that the zeroed contents played no part.
  std::vector<unsigned char> a(100, 0), b = src;
  const int s1 = TVxrTool::SimpleConvert("key", a.data(), 100, false, src.data());
  const int s2 = TVxrTool::SimpleConvert("key", b.data(), 100, false, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(src, Bytes(100, 7));
}

TEST(VxrTool, SizeZeroChangesNothing) {
  std::vector<unsigned char> d = {9, 9};
  EXPECT_EQ(TVxrTool::SimpleConvert("k", d.data(), 0, false), 0);
  EXPECT_EQ(TVxrTool::SimpleConvert("k", d.data(), -5, true), 0);
  EXPECT_EQ(d, (std::vector<unsigned char>{9, 9}));
}

TEST(VxrTool, SameKeySameGeneratorDifferentKeyDifferentBytes) {
  // The last two keys differ only in their final letter, and the draws are interleaved, so
  // generators sharing state would drift apart.
  TVxrTool a("Klucz"), b("Klucz"), c("Klucy");
  std::vector<unsigned char> ga, gb, gc;
  for (int i = 0; i < 500; ++i) {
    ga.push_back(a.GetRndVal());
    gb.push_back(b.GetRndVal());
    gc.push_back(c.GetRndVal());
  }
  EXPECT_EQ(ga, gb);
  EXPECT_NE(ga, gc);
  // Init starts over.
  a.Init("Klucz");
  EXPECT_EQ(a.GetRndVal(), ga[0]);
}

TEST(VxrTool, HelpersFollowTheirRules) {
  unsigned char f[10];
  TVxrTool::WriteFNs(f, 0, 10);
  EXPECT_EQ(std::vector<unsigned char>(f, f + 10), (std::vector<unsigned char>{1, 1, 2, 3, 5, 8, 13, 21, 34, 55}));
  TVxrTool::WriteFNs(f, 12, 2);  // terms 13 and 14: 233, 377 -> 121
  EXPECT_EQ(f[0], 233);
  EXPECT_EQ(f[1], 377 & 0xFF);
  unsigned char g[3] = {7, 7, 7};
  // A negative start gives the first term, 1, and only one byte is written. Counts of 0 and -1
  // write nothing, so g[1] keeps its 7.
  TVxrTool::WriteFNs(g, -3, 1);
  EXPECT_EQ(g[0], 1);
  TVxrTool::WriteFNs(g, 0, 0);
  TVxrTool::WriteFNs(g, 0, -1);
  EXPECT_EQ(g[1], 7);

  int v[8];
  TVxrTool::GetPVals(v, "", 5);
  for (int x : v) EXPECT_EQ(x, 0);
  // Slot i takes key byte (1 + i) mod 3, so slot 7 wraps to index 2. That byte must read as 255,
  // not -1.
  TVxrTool::GetPVals(v, "ab\xFF", 1);
  EXPECT_EQ(v[0], 'b');
  EXPECT_EQ(v[1], 255);
  EXPECT_EQ(v[2], 'a');
  EXPECT_EQ(v[5], 'a');
  EXPECT_EQ(v[7], 255);

  // Distinct powers of two show which slots were picked: 1 + 2 + 4 + 8 = 15, and with the flag set
  // the same indices reach four slots further, 16 + 32 + 64 + 128 = 240.
  const int vals[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  EXPECT_EQ(TVxrTool::Crc4PVals(vals, 0, 1, 2, 3, false), 15);
  EXPECT_EQ(TVxrTool::Crc4PVals(vals, 0, 1, 2, 3, true), 240);
}

}  // namespace
