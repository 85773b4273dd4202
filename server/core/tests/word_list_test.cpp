// The word list: splitting, reading, writing and joining with widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/word_list.h"

namespace {

// Takes a non-const reference because operator[] may set endReached; staying below Count() keeps
// this loop from setting it.
std::vector<std::string> Words(TLJWords& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.Count(); ++i) out.push_back(w[i]);
  return out;
}

TEST(WordList, Split) {
  struct Row { const char* sep; const char* text; std::vector<std::string> words; };
  // Leading and doubled separators give empty words, a closing one does not, so ":" alone is one
  // empty word. Matching runs from the left: "a:::b" at "::" leaves ":b".
  const Row rows[] = {
      {":", "TRUE:FALSE:9999", {"TRUE", "FALSE", "9999"}},
      {":", "TRUE:FALSE:9999:TRUE", {"TRUE", "FALSE", "9999", "TRUE"}},
      {":", "", {}},
      {":", "a:b:", {"a", "b"}},
      {":", ":a", {"", "a"}},
      {":", "a::b", {"a", "", "b"}},
      {":", ":", {""}},
      {":", "abc", {"abc"}},
      {"", "TRUE:FALSE:9999", {"TRUE:FALSE:9999"}},
      {"", "", {}},
      {"<>", "a<>b<>c", {"a", "b", "c"}},
      {"<>", "a<b<>c>", {"a<b", "c>"}},
      {"::", "a:::b", {"a", ":b"}},
  };
  for (const Row& r : rows) {
    TLJWords w;
    w.separator = r.sep;
    EXPECT_EQ(w.Init(r.text), static_cast<int>(r.words.size())) << r.text;
    EXPECT_EQ(Words(w), r.words) << '"' << r.sep << "\" \"" << r.text << '"';
  }
}

TEST(WordList, ReadsPastTheEndSetEndReached) {
  TLJWords w;
  w.separator = ":";
  w = AnsiString("TRUE:FALSE:9999");
  EXPECT_FALSE(w.endReached);
  EXPECT_EQ(w[2], "9999");
  EXPECT_FALSE(w.endReached);  // operator[] on the last word leaves it
  EXPECT_EQ(w[-1], "");
  EXPECT_FALSE(w.endReached);
  // Index 3 is one past the last word, and this read is what sets endReached.
  EXPECT_NE(w[3], "TRUE");
  EXPECT_TRUE(w.endReached);

  w.Init("a:b");
  EXPECT_FALSE(w.endReached);  // Init clears it
  EXPECT_EQ(w.Get(0), "a");
  EXPECT_FALSE(w.endReached);
  EXPECT_EQ(w.Get(1), "b");
  EXPECT_TRUE(w.endReached);  // Get on the last word sets it
  w.Init("a");
  EXPECT_EQ(w.Get(5), "");
  EXPECT_TRUE(w.endReached);
}

TEST(WordList, Put) {
  TLJWords w;
  w.separator = ":";
  w.Init("a:b:c");
  // An index past the end does not leave a gap: "d" becomes word 3, not word 10.
  w.Put(10, "d");
  w.Put(-1, "x");
  w.Put(1, "B");
  EXPECT_EQ(Words(w), (std::vector<std::string>{"a", "B", "c", "d"}));
  EXPECT_EQ(static_cast<AnsiString>(w), "a:B:c:d");
}

TEST(WordList, JoinWithWidths) {
  struct Row { const char* word; int width; const char* joined; };
  const Row rows[] = {
      {"7", 3, "  7"}, {"12345", 3, "123"}, {"abc", 3, "abc"}, {"abc", 0, ""}, {"", 0, ""},
      {"", 2, "  "}, {"abc", -1, "abc"}, {"abc", -5, ""},
  };
  for (const Row& r : rows) {
    TLJWords w;
    w.separator = ":";
    // The second word keeps the first from vanishing: for an empty r.word the text ":x" still
    // splits into "" and "x", while "" alone would give no words to pad. It also shows that a
    // width affects its own word only.
    w.Init(AnsiString(r.word) + ":x");
    w.SetSize(0, r.width);
    EXPECT_EQ(static_cast<AnsiString>(w), AnsiString(r.joined) + ":x") << r.word << " " << r.width;
  }
}

TEST(WordList, Widths) {
  TLJWords w;
  w.separator = "; ";
  w.Init("a; b; c; d; e; f");
  EXPECT_EQ(w.GetSize(5), -1);
  w.SetSize(5, 2);
  w.SetSize(2, 3);
  w.SetSize(5, 4);  // the second width replaces the first
  EXPECT_EQ(w.GetSize(5), 4);
  EXPECT_EQ(w.GetSize(2), 3);
  EXPECT_EQ(w.GetSize(1), -1);
  // Width 3 turns "c" into "  c" and width 4 turns "f" into "   f"; the other space before each
  // belongs to the separator.
  EXPECT_EQ(static_cast<AnsiString>(w), "a; b;   c; d; e;    f");
  // Widths go with a new split.
  w.Init("a; b");
  EXPECT_EQ(w.GetSize(5), -1);
  // A two-character separator joins and splits back.
  TLJWords j;
  j.separator = "; ";
  j.Put(0, "a");
  j.Put(1, "b");
  j.Put(2, "c");
  TLJWords k;
  k.separator = "; ";
  // The joined text is "a; b; c". Splitting restores the words because none of them contains the
  // separator and no width has padded or cut them.
  EXPECT_EQ(k.Init(static_cast<AnsiString>(j)), 3);
  EXPECT_EQ(Words(k), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
