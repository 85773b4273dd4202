/*
 * Checks the search, comparison, editing, word and decimal methods of TxTools, mostly by running
 * tables of inputs and expected results through them. Positions count from 0 and a failed search
 * gives -1. The editing methods return a new text and leave the object's value as it was, so each
 * row can build its own temporary object. The tables concentrate on the edges: negative or
 * oversized positions, empty texts, INT_MAX counts and numbers that do not fit an int. The last
 * test changes the global exception language and puts it back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "lib/foundation/exception_language.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

struct FindCase {
  const char* value;
  const char* pattern;
  bool ignoreCase;
  // Where the search begins; the expected index is still counted from the beginning of the value,
  // so "ab" in "abab" from 1 is found at 2.
  int start;
  int expected;
};

TEST(TxToolsSearch, FindStr) {
  const FindCase cases[] = {
      {"abc", "", false, 1, 1},      // empty pattern found at start
      {"abc", "", false, 3, -1},     // ... but not at the end
      {"", "", false, 0, -1},        // nor in an empty value
      {"abc", "bc", false, 5, -1},   // start beyond the end
      {"abc", "bc", false, 0, 1},
      {"abc", "bc", false, 2, -1},   // comparison runs off the end
      {"xAB", "ab", true, 0, 1},     // ASCII folding
      {"xAB", "ab", false, 0, -1},
      {"ab", "abc", false, 0, -1},   // pattern longer than value
      {"abab", "ab", false, 1, 2},
      {"abc", "a", false, -5, 0},    // negative start counts as 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TxTools(c.value).FindStr(c.pattern, c.ignoreCase, c.start), c.expected)
        << c.value << " / " << c.pattern << " from " << c.start;
  }
}

TEST(TxToolsSearch, SearchFoldsAsciiOnlyWhileCompareFoldsPolishLetters) {
  // The two kinds of case folding differ: searching treats only A to Z and a to z as equal,
  // whereas Compare also pairs Ą with ą. A text that Compare calls equal may therefore not be
  // found by FindStr or replaced by Str2Str.
  TxTools t(A("ĄB"));
  EXPECT_EQ(t.FindStr(A("ąb"), true, 0), -1);
  EXPECT_FALSE(t.ContainsStr(A("ąb"), true));
  EXPECT_EQ(t.Compare(A("ąb"), true), 0);
  EXPECT_NE(t.Compare(A("ąb"), false), 0);
  EXPECT_EQ(TxTools(A("zażółć")).CountStr("A", true), 1);
  EXPECT_EQ(TxTools(A("ŻÓŁW")).Str2Str(A("żółw"), "x", true), A("ŻÓŁW"));
}

TEST(TxToolsSearch, CharsAndSets) {
  // Seven characters: a at 0, the comma at 1, b at 2, the semicolon at 3, ć at 4, the space at 5
  // and c at 6. The "Other" methods look for characters outside the set, so the two counts below,
  // 3 and 4, must add up to the length.
  TxTools t(A("a,b;ć c"));
  EXPECT_EQ(t.FindChar(',', 0), 1);
  EXPECT_EQ(t.FindChar(',', 2), -1);
  EXPECT_EQ(t.FindChar(A("ć")[0], 0), 4);
  EXPECT_EQ(t.FindAnyChar(";,", 2), 3);
  EXPECT_EQ(t.FindAnyOtherChar("abc,;", 0), 4);
  // A set made of the value's own characters leaves nothing outside it, hence -1.
  EXPECT_EQ(t.FindAnyOtherChar(t.Value(), 0), -1);
  EXPECT_TRUE(t.ContainsChar(' '));
  EXPECT_FALSE(t.ContainsChar('x'));
  EXPECT_TRUE(t.ContainsAnyChar("xyz;"));
  EXPECT_FALSE(t.ContainsAnyChar(""));
  EXPECT_TRUE(t.ContainsAnyOtherChar("abc"));
  EXPECT_FALSE(TxTools("").ContainsAnyOtherChar("abc"));
  EXPECT_EQ(t.CountAnyChar(",; "), 3);
  EXPECT_EQ(t.CountAnyOtherChar(",; "), 4);
}

TEST(TxToolsSearch, CountStr) {
  // Matches do not overlap: after one at 0 the count goes on at 2, so "aaaa" holds two and "aaa"
  // only one.
  EXPECT_EQ(TxTools("aaaa").CountStr("aa", false), 2);
  EXPECT_EQ(TxTools("aaa").CountStr("aa", false), 1);
  EXPECT_EQ(TxTools("aXaxA").CountStr("a", false), 2);
  EXPECT_EQ(TxTools("aXaxA").CountStr("x", true), 2);
  EXPECT_EQ(TxTools("a").CountStr("aa", false), 0);
  // An empty pattern must not loop forever; it counts nothing.
  EXPECT_EQ(TxTools("abc").CountStr("", false), 0);
  EXPECT_EQ(TxTools("").CountStr("", true), 0);
}

TEST(TxToolsSearch, FindCharNotContained) {
  char c = 'x';
  // The lowest unused byte is chosen, starting at 1; NUL is never offered, even for an empty
  // value.
  EXPECT_TRUE(TxTools("").FindCharNotContained(c));
  EXPECT_EQ(c, '\x01');
  EXPECT_TRUE(TxTools("\x01\x02\x04").FindCharNotContained(c));
  EXPECT_EQ(c, '\x03');
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  c = 'x';
  // With bytes 1 to 255 all in use there is nothing to return, and the caller's character must
  // stay untouched.
  EXPECT_FALSE(TxTools(all).FindCharNotContained(c));
  EXPECT_EQ(c, 'x');
  // erase() with only a position removes everything from there on. FF was appended last, so just
  // that one byte goes.
  all.erase(all.find('\xFF'));
  EXPECT_TRUE(TxTools(all).FindCharNotContained(c));
  EXPECT_EQ(c, '\xFF');
}

struct CompareCase {
  std::string value;
  std::string text;
  int n;  // INT_MIN: Compare, else NCompare over n
  bool ignoreCase;
  // The result is exactly -1, 0 or 1, not just a value with the right sign.
  int expected;
};

// NCompare looks at the first n characters of both texts, so "abc" and "abX" are equal for 2 and
// differ for 3. A text that ends earlier is the smaller one. Bytes compare as unsigned: E9 is 233
// and sorts after 'e', which is 101; as a signed char it would be negative and sort before it.
TEST(TxToolsCompare, Table) {
  const CompareCase cases[] = {
      {"ab", "abc", INT_MIN, false, -1},
      {"abc", "ab", INT_MIN, false, 1},
      {"abc", "abc", INT_MIN, false, 0},
      {"", "", INT_MIN, false, 0},
      {"abc", "abX", 2, false, 0},
      {"abc", "abX", 3, false, 1},   // 'c' > 'X'
      {"abc", "abX", 3, true, -1},   // 'C' < 'X'
      {"abc", "xyz", 0, false, 0},
      {"abc", "abcd", -1, false, -1},  // negative n: whole texts
      {"abc", "ab", 5, false, 1},
      {"\xE9", "e", INT_MIN, false, 1},  // unsigned byte order, no collation
      {A("łódź"), A("ŁÓDŹ"), INT_MIN, true, 0},
      {A("łódź"), A("ŁÓDŹ"), INT_MIN, false, 1},
      {A("żaba"), A("ŻAB"), 3, true, 0},
  };
  for (const auto& c : cases) {
    TxTools t(c.value);
    // INT_MIN marks the rows for Compare because -1 is itself a valid n to test, meaning the whole
    // texts.
    int got = c.n == INT_MIN ? t.Compare(c.text, c.ignoreCase) : t.NCompare(c.text, c.n, c.ignoreCase);
    EXPECT_EQ(got, c.expected) << c.value << " vs " << c.text << " n=" << c.n;
  }
}

// The part taken by ExtractFrom is what gets compared: 4 characters from 2 are "Hell", which sorts
// before "Help". A start beyond the end gives an empty part, equal to an empty text.
TEST(TxToolsCompare, NCompareFrom) {
  TxTools t("xxHelloyy");
  EXPECT_EQ(t.NCompareFrom(2, "HELLO", 5, true), 0);
  EXPECT_EQ(t.NCompareFrom(2, "HELLO", 5, false), 1);
  EXPECT_EQ(t.NCompareFrom(2, "Help", 4, false), -1);
  EXPECT_EQ(t.NCompareFrom(-1, "x", 2, false), 0);  // ExtractFrom(-1, 2) is "x"
  EXPECT_EQ(t.NCompareFrom(20, "", 3, false), 0);
}

struct EditCase {
  // The row's call is made while the table is built, so all results exist before the first one is
  // compared.
  const char* name;
  std::string got;
  std::string expected;
};

// A negative start means different things to the two range methods. ExtractFrom keeps the window
// where it is, so (-2, 3) covers -2 to 0 and yields only "a"; DelCharsFrom moves the start to 0
// and keeps the count, so it removes "abc". Counts up to INT_MAX are allowed, so start plus count
// must not be computed in a way that overflows. Inserting or replacing at -1 or past the end
// appends, as far as the rows try it.
TEST(TxToolsEdit, Table) {
  // The padding methods take the fill character, the minimum and the maximum length. PadRight cuts
  // at the end and PadLeft at the front, so "1234567" becomes "34567". A maximum below the minimum
  // is raised to it, and a negative minimum counts as 0. Chars2Chars pairs the two sets by
  // position and changes each character once; replacing in turn would make "ab" into "aa" instead
  // of "ba". Characters without a partner stay as they are.
  const EditCase cases[] = {
      {"InsStr -1", TxTools("ab").InsStr(-1, "x"), "abx"},
      {"InsStr 2", TxTools("ab").InsStr(2, "x"), "abx"},
      {"InsStr 0", TxTools("ab").InsStr(0, "x"), "xab"},
      {"InsStr empty", TxTools("").InsStr(0, "x"), "x"},
      {"InsChar", TxTools("ab").InsChar(1, '-'), "a-b"},
      {"CharNo2Str 5", TxTools("abc").CharNo2Str(5, "xy"), "abcxy"},
      {"CharNo2Str 1", TxTools("abc").CharNo2Str(1, "xy"), "axyc"},
      {"CharNo2Char", TxTools("abc").CharNo2Char(0, 'z'), "zbc"},
      {"Chars2Str", TxTools("a.b.c").Chars2Str('.', "::"), "a::b::c"},
      {"Chars2Char", TxTools("a.b.c").Chars2Char('.', '/'), "a/b/c"},
      {"AnyChar2Str", TxTools("a.b,c").AnyChar2Str(".,", "<>"), "a<>b<>c"},
      {"AnyChar2Char", TxTools("a.b,c").AnyChar2Char(".,", '_'), "a_b_c"},
      {"Chars2Chars longer to", TxTools("abc").Chars2Chars("ab", "xyz"), "xyc"},
      {"Chars2Chars swap", TxTools("ab").Chars2Chars("ab", "ba"), "ba"},
      {"Chars2Chars longer from", TxTools("abc").Chars2Chars("abc", "x"), "xbc"},
      {"Str2Str first only", TxTools("aXa").Str2Str("a", "b", false), "bXa"},
      {"Str2Str absent", TxTools("aXa").Str2Str("q", "b", false), "aXa"},
      {"Str2Str case", TxTools("xHELLOy").Str2Str("hello", "-", true), "x-y"},
      {"Str2Str at end", TxTools("abc").Str2Str("c", "CC", false), "abCC"},
      {"DelCharsFrom -2,3", TxTools("abcdef").DelCharsFrom(-2, 3), "def"},
      {"DelCharsFrom 1,2", TxTools("abcdef").DelCharsFrom(1, 2), "adef"},
      {"DelCharsFrom 4,100", TxTools("abcdef").DelCharsFrom(4, 100), "abcd"},
      {"DelCharsFrom 6,1", TxTools("abcdef").DelCharsFrom(6, 1), "abcdef"},
      {"DelCharsFrom 0,0", TxTools("abcdef").DelCharsFrom(0, 0), "abcdef"},
      {"DelCharsFrom 0,MAX", TxTools("abcdef").DelCharsFrom(1, INT_MAX), "a"},
      {"DelCharNo", TxTools("abc").DelCharNo(1), "ac"},
      {"DelChars", TxTools("a-b-c").DelChars('-'), "abc"},
      {"DelAnyChar", TxTools("a-b+c").DelAnyChar("+-"), "abc"},
      {"DelAnyOtherChar", TxTools("a-b+c").DelAnyOtherChar("+-"), "-+"},
      {"ExtractFrom -2,3", TxTools("abcdef").ExtractFrom(-2, 3), "a"},
      {"ExtractFrom 4,10", TxTools("abcdef").ExtractFrom(4, 10), "ef"},
      {"ExtractFrom 1,2", TxTools("abcdef").ExtractFrom(1, 2), "bc"},
      {"ExtractFrom 6,1", TxTools("abcdef").ExtractFrom(6, 1), ""},
      {"ExtractFrom 0,-1", TxTools("abcdef").ExtractFrom(0, -1), ""},
      {"ExtractFrom MIN,MAX", TxTools("abcdef").ExtractFrom(INT_MIN, INT_MAX), ""},
      {"ExtractFrom -1,MAX", TxTools("abcdef").ExtractFrom(-1, INT_MAX), "abcdef"},
      {"PadRight cut", TxTools("abcdefg").PadRight(' ', 3, 5), "abcde"},
      {"PadRight fill", TxTools("a").PadRight(' ', 3, 5), "a  "},
      {"PadRight between", TxTools("abcd").PadRight(' ', 3, 5), "abcd"},
      {"PadLeft max<min", TxTools("abcdef").PadLeft('.', 4, 2), "cdef"},
      {"PadLeft max<min fill", TxTools("ab").PadLeft('.', 4, 2), "..ab"},
      {"PadLeft zeros", TxTools("123").PadLeft('0', 5, 5), "00123"},
      {"PadLeft zeros cut", TxTools("1234567").PadLeft('0', 5, 5), "34567"},
      {"PadLeft negative min", TxTools("ab").PadLeft('0', -3, -7), ""},
      {"PadLeft NUL fill", TxTools("a").PadLeft('\0', 3, 3), std::string("\0\0a", 3)},
      {"Polish insert", TxTools(A("żółw")).InsStr(1, A("ą")), A("żąółw")},
      {"Polish extract", TxTools(A("zażółć")).ExtractFrom(2, 3), A("żół")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(TxToolsEdit, ValueIsNeverChanged) {
  TxTools t("abc");
  (void)t.InsStr(0, "x");
  (void)t.DelCharsFrom(0, 2);
  (void)t.PadLeft('0', 9, 9);
  EXPECT_EQ(t.Value(), "abc");
  // The copy must own its text: giving t a new value may not show through in u.
  TxTools u = t;
  t = TxTools("zz");
  EXPECT_EQ(u.Value(), "abc");
  EXPECT_EQ(t.Value(), "zz");
}

struct WordCase {
  std::string value;
  const char* seps;
  int n;
  std::string expected;
};

// Separators in a row count as one, and those at the start are skipped, so no word is ever empty.
// An empty result therefore means that there is no such word. Without separators the whole value
// is word 0.
TEST(TxToolsWords, SelectWord) {
  const WordCase cases[] = {
      {"  one, two", " ,", 1, "two"},
      {"  one, two", " ,", 0, "one"},
      {"  one, two", " ,", 5, ""},
      {"  one, two", " ,", -1, ""},
      {"  one, two", "", 0, "  one, two"},
      {"", " ", 0, ""},
      {",,,", ",", 0, ""},
      {A("ósmy;żółty"), ";", 1, A("żółty")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TxTools(c.value).SelectWord(c.n, c.seps), c.expected) << c.value << " #" << c.n;
}

struct FieldCase {
  std::string value;
  const char* seps;
  int n;
  std::string expected;
  // Tells an absent field from one that is present but empty, since both return an empty text.
  bool missing;
};

// Here empty fields count. Different separators next to each other form one boundary, so "a,;b"
// has two fields, but a repeated one opens another field: "a,;;b" holds "a", "" and "b". A closing
// separator is followed by one more empty field, while an empty value has no fields at all.
TEST(TxToolsWords, SelectWordEx) {
  const FieldCase cases[] = {
      {"a,,b", ",", 0, "a", false},
      {"a,,b", ",", 1, "", false},
      {"a,,b", ",", 2, "b", false},
      {"a,,b", ",", 3, "", true},
      {"a,;b", ",;", 0, "a", false},
      {"a,;b", ",;", 1, "b", false},
      {"a,;b", ",;", 2, "", true},
      {"a,;;b", ",;", 1, "", false},  // ';' repeated: a further empty field
      {",a", ",", 0, "", false},
      {",a", ",", 1, "a", false},
      {"a,", ",", 1, "", false},
      {"a,", ",", 2, "", true},
      {"", ",", 0, "", true},
      {"abc", ",", 0, "abc", false},
      {"abc", ",", -1, "", true},
      {A("Łódź,Kraków"), ",", 1, A("Kraków"), false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so the check fails if the method does not set
    // it.
    bool missing = !c.missing;
    EXPECT_EQ(TxTools(c.value).SelectWordEx(c.n, missing, c.seps), c.expected) << c.value << " #" << c.n;
    EXPECT_EQ(missing, c.missing) << c.value << " #" << c.n;
  }
}

// A separator ends a field rather than starting one, so "a;;b;" gives three fields and ";" a
// single empty one. SelectWordEx differs here: it still finds an empty field after the last
// separator.
TEST(TxToolsWords, ParseLineFields) {
  struct Case {
    std::string value;
    std::vector<UnicodeString> expected;
  };
  const Case cases[] = {
      {"a;;b;", {u"a", u"", u"b"}},
      {"", {}},
      {";a", {u"", u"a"}},
      {";", {u""}},
      {"a", {u"a"}},
      {A("żółw;źdźbło"), {W("żółw"), W("źdźbło")}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // The old entry must be gone afterwards, as the method replaces the contents of the list
    // instead of adding to them.
    list.Add(u"stale");
    EXPECT_EQ(TxTools(c.value).ParseLineFields(list, ';'), static_cast<int>(c.expected.size()));
    std::vector<UnicodeString> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    EXPECT_EQ(items, c.expected) << c.value;
    // The vector overload has to give the same fields and the same count as the string list.
    std::vector<UnicodeString> v{u"stale"};
    EXPECT_EQ(TxTools(c.value).ParseLineFields(v, ';'), static_cast<int>(c.expected.size()));
    EXPECT_EQ(v, c.expected) << c.value;
  }
}

// The return value is the number of entries in the list, not of fields read: four fields go in,
// but a sorted list that ignores duplicates keeps two.
TEST(TxToolsWords, ParseLineFieldsCountsWhatTheListKept) {
  TStringList sorted;
  sorted.SetSorted(true);
  // A string list applies this setting only while it is sorted, so both properties are needed.
  sorted.SetDuplicates(dupIgnore);
  EXPECT_EQ(TxTools("b;a;b;a").ParseLineFields(sorted, ';'), 2);
  EXPECT_EQ(sorted[0], u"a");
  EXPECT_EQ(sorted[1], u"b");
}

// The range must lie within the given length and hold digits only. A count of zero or less reads
// nothing and succeeds with 0. Overflow is judged by the value and not by the number of digits:
// twenty digits ending in 7 are fine, 2147483648 is not.
TEST(TxToolsDecimal, Decode) {
  struct Case {
    const char* text;
    int pos, count;
    bool ok;
    int number;
  };
  const Case cases[] = {
      {"12a", 0, 3, false, 0},
      {"12a", 0, 2, true, 12},
      {"12a", 0, 0, true, 0},
      {"12a", 1, -4, true, 0},
      {"12a", 2, 2, false, 0},   // beyond the length
      {"12a", -1, 1, false, 0},  // negative pos
      {"0042", 0, 4, true, 42},
      {"2147483647", 0, 10, true, 2147483647},
      {"2147483648", 0, 10, false, 0},    // does not fit: no wrapped number
      {"4294967296", 0, 10, false, 0},    // would wrap to 0
      {"99999999999999999999", 0, 20, false, 0},
      {"00000000000000000007", 0, 20, true, 7},
      {"x20241231", 1, 8, true, 20241231},
  };
  for (const auto& c : cases) {
    // A value that no row expects, which shows that the number is written on failure too, as 0.
    int n = -99;
    int len = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(TxTools::DecodeSubStringToUnsignedInt(n, c.pos, c.count, c.text, len), c.ok)
        << c.text << " " << c.pos << "/" << c.count;
    EXPECT_EQ(n, c.number) << c.text;
  }
  int n = 5;
  // Adding position and count here would overflow an int, so the range check has to work without
  // that sum.
  EXPECT_FALSE(TxTools::DecodeSubStringToUnsignedInt(n, INT_MAX, INT_MAX, "1", 1));
  EXPECT_EQ(n, 0);
}

TEST(TxToolsDecimal, Encode) {
  char buf[9];
  // The filler reveals each byte that is written: only positions 1 to 5 may change, and no closing
  // NUL is added.
  std::memset(buf, '#', sizeof buf);
  EXPECT_TRUE(TxTools::EncodeUnsignedIntToSubString(1, 5, buf, 42));
  EXPECT_EQ(std::string(buf, 9), "#00042###");
  std::memset(buf, '#', sizeof buf);
  // Four digits do not fit into three. The call must refuse before it writes anything, so the
  // filler is still complete.
  EXPECT_FALSE(TxTools::EncodeUnsignedIntToSubString(0, 3, buf, 1234));
  EXPECT_EQ(std::string(buf, 9), "#########");
  EXPECT_TRUE(TxTools::EncodeUnsignedIntToSubString(0, 4, buf, 1234));
  EXPECT_EQ(std::string(buf, 9), "1234#####");
  // Negative numbers and widths below one are refused. Decoding differs, as it accepts an empty
  // range.
  EXPECT_FALSE(TxTools::EncodeUnsignedIntToSubString(0, 4, buf, -1));
  EXPECT_FALSE(TxTools::EncodeUnsignedIntToSubString(0, -1, buf, 0));
  EXPECT_FALSE(TxTools::EncodeUnsignedIntToSubString(0, 0, buf, 0));
}

TEST(TxToolsDecimal, SubStringToUnsignedIntRaisesInTheSelectedLanguage) {
  EXPECT_EQ(TxTools("ab123").SubStringToUnsignedInt(2, 3), 123);
  // The language is a global setting that other tests may depend on, so it is saved here and put
  // back after the loops.
  int saved = qx::ExceptionLanguage;
  for (int lang : {0, 1, 2}) {
    qx::ExceptionLanguage = lang;
    // Two ways to fail: "ab1" contains letters, and five characters from 3 run past the end of the
    // five-character text.
    for (auto [pos, count] : {std::pair{0, 3}, std::pair{3, 5}}) {
      try {
        TxTools("ab123").SubStringToUnsignedInt(pos, count);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError&) {
        // EConvertError derives from Exception, so it has to be caught first; otherwise the
        // handler below would take it as well.
        ADD_FAILURE() << "plain Exception expected";
      } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), u"Exception");
        // Only language 1 selects the English message; 0 and 2 both give the Polish one.
        EXPECT_EQ(e.Message(), lang == 1
                                   ? W("[TxTools::SubStringToUnsignedInt] Invalid text format")
                                   : W("[TxTools::SubStringToUnsignedInt] Zły format analizowanego tekstu"));
      }
    }
  }
  qx::ExceptionLanguage = saved;
}

}  // namespace
