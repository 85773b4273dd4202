/*
 * Checks how TMLgConditionalText resolves "\IF(" texts, from integer formulas up to whole nested
 * conditionals. Expected values sit in tables or are built by Repeat, and a small local Decode
 * turns the branch the class extracts into final text, calling itself for conditionals inside that
 * branch. The class calls take the position just after "\IF(" and report through an output
 * argument where reading ended. Later tests pin the limits on operands, direct children and
 * nesting depth, then run very large inputs against a time bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>

#include "lib/lang/conditional_text.h"

namespace {

using C = TMLgConditionalText;

// Only `s` is converted to upper case, so `m` must already be in capitals. `i` may not exceed
// s.size(), otherwise the unsigned subtraction wraps and the length check passes wrongly.
bool StartsWithCI(std::string_view s, std::size_t i, std::string_view m) {
  if (s.size() - i < m.size()) return false;
  for (std::size_t j = 0; j < m.size(); ++j) {
    char c = s[i + j];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != m[j]) return false;
  }
  return true;
}

// The part of the stored-text decoder that concerns conditionals: "\ARG"
// gives the argument, "\IF(" is resolved and its branch decoded in turn, any
// other escape ends the text.
std::string Decode(std::string_view s, int arg) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    if (StartsWithCI(s, i, "\\ARG")) {
      out += std::to_string(arg);
      i += 4;
    } else if (StartsWithCI(s, i, "\\IF(")) {
      int end = -1;
      // "\IF(" is 4 characters, so i + 4 is the first character of the condition. For an unclosed
      // conditional the branch is empty and `end` is the text length, which ends the loop and
      // drops everything after it.
      std::string branch = C::ExtractConditionalText(s, static_cast<int>(i + 4), arg, end);
      out += Decode(branch, arg);
      i = static_cast<std::size_t>(end);
    } else {
      // A stray "\ELSE:" or "\ENDIF" also lands here, so a wrongly computed `end` shows up as a
      // shortened result.
      break;
    }
  }
  return out;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ConditionalText, DecodesTheChosenBranch) {
  // With 7, both A=1 and A<5 fail and "\ELSE:" gives "many"; with -3, A<5 holds and gives "few".
  const std::string example = "\\ARG \\IF(A=1)one\\ELIF(A<5)few\\ELSE:many\\ENDIF";
  struct Case {
    std::string text;
    int arg;
    std::string expected;
  };
  // An invalid formula counts as 0, which is why "x=0" and "7/0=0" hold. A chained comparison such
  // as 1<A<5 is false even for 3, which lies between the bounds. Branches after "\ELSE:" are not
  // considered: the "\ELIF(1)c" placed there does not replace "b".
  const Case cases[] = {
      {example, 0, "0 few"},
      {example, 1, "1 one"},
      {example, 7, "7 many"},
      {example, -3, "-3 few"},
      {"\\IF(2)x\\ENDIF", 0, "x"},
      {"\\IF(0)x\\ENDIF", 0, ""},
      {"\\IF(A==0)y\\ENDIF", 0, "y"},
      {"\\IF(A<>1)y\\ENDIF", 0, ""},
      {"\\IF(1<A<5)y\\ENDIF", 3, ""},
      {"\\IF(A!=1)y\\ENDIF", 0, ""},
      {"\\IF( A + 1 >= 2 )y\\ENDIF", 1, "y"},
      {"\\IF(\tA\r\n>=\n2)y\\ENDIF", 1, ""},
      {"\\IF(x=0)y\\ENDIF", 5, "y"},
      {"\\IF(7/0=0)y\\ENDIF", 0, "y"},
      {"\\IF(0)a\\ELSE:b\\ENDIF", 0, "b"},
      {"\\IF(1)\\ELSE:b\\ENDIF tail", 0, " tail"},
      {"\\IF(0)a\\ELSE:b\\ELIF(1)c\\ENDIF", 0, "b"},
      {"\\IF(0)a\\ELIF(0)b\\ELIF(1)c\\ELSE:d\\ENDIF!", 0, "c!"},
      {"\\IF(0)a\\ELIF(0)b\\ENDIF!", 0, "!"},
      {"\\IF(1)x\\IF(0)y\\ELSE:z\\ENDIF\\ELSE:w\\ENDIF", 0, "xz"},
      {"\\IF(0)x\\IF(1)y\\ELSE:z\\ENDIF\\ELSE:w\\ENDIF", 0, "w"},
      {"ab\\IF(1)c", 0, "ab"},
      {"\\if(a=2)two\\elif(a=3)three\\else:other\\endif.", 3, "three."},
      {"\\If(A%2=0)even\\ElSe:odd\\EnDiF", 4, "even"},
      {"\\IF(A>1)\\ARG files\\ELSE:one file\\ENDIF", 5, "5 files"},
      {"\\IF(1\\ENDIF.", 0, "."},         // unclosed condition: false
      {"\\IF((1)y\\ENDIF.", 0, "."},      // still unclosed at the backslash
      {"\\IF(())y\\ENDIF.", 0, "."},      // empty formula: false
      {"\\IF(=1)y\\ENDIF", 0, ""},        // empty left side
      {"\\IF(1=)y\\ENDIF", 0, ""},        // empty right side
      {"\\IF(1===1)y\\ENDIF", 0, ""},     // two operators
      {"\\IF(1)a\\ENDIF\\IF(0)b\\ELSE:c\\ENDIF", 0, "ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text, c.arg), c.expected) << c.text << " A=" << c.arg;
}

TEST(ConditionalText, ReturnsTheBranchInStoredFormAndItsEnd) {
  const std::string t = "\\IF(1)x\\IF(0)y\\ELSE:z\\ENDIF\\ELSE:w\\ENDIF rest";
  int end = -1;
  // The inner conditional comes back unresolved; the caller has to decode the branch again, as
  // Decode does.
  EXPECT_EQ(C::ExtractConditionalText(t, 4, 0, end), "x\\IF(0)y\\ELSE:z\\ENDIF");
  EXPECT_EQ(t.substr(static_cast<std::size_t>(end)), " rest");
  C::SkipConditionalText(t, 4, end);
  EXPECT_EQ(t.substr(static_cast<std::size_t>(end)), " rest");

  // The single "\ENDIF" closes the inner conditional, so the outer one runs to the end of the text
  // and even its true branch is lost.
  const std::string open = "\\IF(1)x\\IF(1)y\\ENDIF";  // outer never closes
  EXPECT_EQ(C::ExtractConditionalText(open, 4, 0, end), "");
  EXPECT_EQ(end, static_cast<int>(open.size()));
  C::SkipConditionalText(open, 4, end);
  EXPECT_EQ(end, static_cast<int>(open.size()));
}

TEST(ConditionalText, ConditionReadingPositions) {
  struct Case {
    std::string text;
    int start;
    int arg;
    bool holds;
    int pos;
  };
  // The position reported is one past the closing parenthesis: in "(A+1)*2=6)x" that parenthesis
  // is at index 9, so 10 is expected. An unclosed condition stops at a backslash or the end of the
  // text and is false.
  const Case cases[] = {
      {"A>1)rest", 0, 2, true, 4},
      {"(A+1)*2=6)x", 0, 2, true, 10},
      {"1\\ENDIF", 0, 0, false, 1},  // stops at the backslash
      {"1", 0, 0, false, 1},         // end of text
      {"((1)", 0, 0, false, 4},
      {"xx1)", 2, 0, true, 4},
      {"1)", -5, 0, true, 2},        // a negative start counts as 0
      {"1)", 99, 0, false, 2},
  };
  for (const auto& c : cases) {
    // Starting from -1, which is never a valid position, reveals an output argument that was left
    // unset.
    int pos = -1;
    EXPECT_EQ(C::CheckCondition(c.text, c.start, c.arg, pos), c.holds) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
    int skipPos = -1;
    // Skipping must stop where evaluating stops, or the text after the condition would be read
    // from a different place.
    C::SkipCondition(c.text, c.start, skipPos);
    EXPECT_EQ(skipPos, c.pos) << c.text;
  }
}

TEST(ConditionalText, ComputeFormula) {
  struct Case {
    const char* formula;
    int arg;
    int expected;
  };
  // One fault makes the whole formula 0, not just its term: 1+7%0 gives 0, not 1. Division
  // truncates toward zero, so -7/2 is -3 and -7%2 is -1. A literal above INT_MAX gives 0, whereas
  // arithmetic wraps: 2147483647*2 gives -2. INT_MIN divided by -1 has no int result, so it needs
  // its own handling and is expected to stay INT_MIN.
  const Case cases[] = {
      {"2*3+1", 0, 7},
      {"1+2*3", 0, 7},
      {"8-3-2", 0, 3},
      {"(1+2)*3", 0, 9},
      {"2*(3", 0, 0},
      {"--3", 0, 0},
      {"2*-3", 0, -6},
      {"5--3", 0, 8},
      {"-(1+2)*4", 0, -12},
      {"-A", 4, -4},
      {"2*-3*4", 0, -24},
      {"2*-3+1", 0, -5},
      {"-(-3)", 0, 3},
      {"7%-2", 0, 1},
      {"-7%2", 0, -1},
      {"-7/2", 0, -3},
      {"100/7/2", 0, 7},
      {"2*((3+4)*(1+1))", 0, 28},
      {"a*a-1", 5, 24},
      {"7/0", 0, 0},
      {"1+7%0", 0, 0},
      {"", 0, 0},
      {"1+", 0, 0},
      {"1)", 0, 0},
      {"(1", 0, 0},
      {"()", 0, 0},
      {"1 + 1", 0, 0},  // blanks are removed by the condition, not here
      {"x", 0, 0},
      {"-", 0, 0},
      {"-)", 0, 0},
      {"2A", 3, 0},
      {"012", 0, 12},
      // Huge numbers and wrapping.
      {"2147483647", 0, INT_MAX},
      {"2147483648", 0, 0},
      {"99999999999999999999999999999", 0, 0},
      {"2147483647+1", 0, INT_MIN},
      {"-2147483647-2", 0, INT_MAX},
      {"2147483647*2", 0, -2},
      {"65536*65536", 0, 0},
      {"-A", INT_MIN, INT_MIN},
      {"A/-1", INT_MIN, INT_MIN},
      {"A%-1", INT_MIN, 0},
      {"(-2147483647-1)/-1", 0, INT_MIN},
      {"(-2147483647-1)%-1", 0, 0},
      {"A/1", INT_MIN, INT_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(C::ComputeFormula(c.formula, c.arg), c.expected) << c.formula << " A=" << c.arg;
}

TEST(ConditionalText, FormulaOperandLimit) {
  // One leading operand plus 99 more makes exactly 100, the largest count accepted; the 101st
  // turns the result into 0.
  std::string hundred = "1" + Repeat("+1", 99);
  EXPECT_EQ(C::ComputeFormula(hundred, 0), 100);
  EXPECT_EQ(C::ComputeFormula(hundred + "+1", 0), 0);
  // A sign counts as an operand.
  EXPECT_EQ(C::ComputeFormula("-1" + Repeat("+1", 98), 0), 97);
  // Sign, first 1 and 99 further operands make 101, so the result is 0 where the sum would be 98.
  EXPECT_EQ(C::ComputeFormula("-1" + Repeat("+1", 99), 0), 0);
  // Parentheses do not count, however deep.
  std::string deep = Repeat("(", 100000) + "A" + Repeat(")", 100000) + "*2";
  EXPECT_EQ(C::ComputeFormula(deep, 21), 42);
  EXPECT_EQ(C::ComputeFormula(Repeat("(", 100000) + "1", 0), 0);
}

TEST(ConditionalText, DirectlyNestedLimit) {
  for (int n : {100, 101}) {
    std::string inner = Repeat("\\IF(1)i\\ENDIF", n);
    std::string t = "\\IF(1)" + inner + "\\ENDIF.";
    int end = -1;
    std::string got = C::ExtractConditionalText(t, 4, 0, end);
    if (n == 100) {
      EXPECT_EQ(got, inner);
      // The final "." is the last character, so a correct end is one less than the length.
      EXPECT_EQ(end, static_cast<int>(t.size()) - 1);
      EXPECT_EQ(Decode(t, 0), Repeat("i", 100) + ".");
    } else {
      EXPECT_EQ(got, "");
      EXPECT_EQ(end, static_cast<int>(t.size()));
      EXPECT_EQ(Decode(t, 0), "");
    }
  }
  // Spread over branches they count together; deeper ones count for their own parent.
  std::string spread = "\\IF(0)" + Repeat("\\IF(1)i\\ENDIF", 60) + "\\ELSE:" +
                       Repeat("\\IF(1)j\\ENDIF", 41) + "\\ENDIF";
  // 60 and 41 children add up to 101, over the limit, although the chosen "\ELSE:" branch holds
  // only 41.
  int end = -1;
  EXPECT_EQ(C::ExtractConditionalText(spread, 4, 0, end), "");
  std::string deeper = "\\IF(1)" + Repeat("\\IF(1)" + Repeat("\\IF(1)k\\ENDIF", 100) + "\\ENDIF", 100) + "\\ENDIF";
  // Each parent has exactly 100 direct children, so nothing is refused and 100 * 100 letters come
  // out.
  EXPECT_EQ(Decode(deeper, 0), Repeat("k", 10000));
}

TEST(ConditionalText, NestingDepthIsBounded) {
  // Up to the bound nesting works ...
  const int ok = C::MaxNestingDepth;
  std::string t = Repeat("\\IF(1)<", ok) + "x" + Repeat(">\\ENDIF", ok);
  EXPECT_EQ(Decode(t, 0), Repeat("<", ok) + "x" + Repeat(">", ok));
  // ... one level more yields nothing, like an unclosed conditional.
  t = "a" + Repeat("\\IF(1)<", ok + 1) + "x" + Repeat(">\\ENDIF", ok + 1) + "b";
  EXPECT_EQ(Decode(t, 0), "a");
  int end = -1;
  // The leading "a" shifts the start by one: "\IF(" occupies 1 to 4. Skipping has to apply the
  // same depth bound as extracting.
  C::SkipConditionalText(t, 5, end);
  EXPECT_EQ(end, static_cast<int>(t.size()));
}

TEST(ConditionalText, HostileInputEndsQuickly) {
  const auto started = std::chrono::steady_clock::now();
  const std::string inputs[] = {
      Repeat("\\IF(1)", 200000) + Repeat("\\ENDIF", 200000),
      Repeat("\\IF(1)", 200000),
      "\\IF(1)" + Repeat("\\ELIF(1)x", 100000) + "\\ENDIF",
      "\\IF(0)" + Repeat("\\ELIF(0)x", 100000) + "\\ELSE:e\\ENDIF",
      Repeat("\\IF(1)a\\ENDIF", 100000),
      "\\IF(" + Repeat("(", 1000000) + ")x\\ENDIF",
      "\\IF(" + Repeat("9", 1000000) + ")x\\ENDIF",
      "\\IF(1)" + Repeat("\\IF(1)" + Repeat("\\IF(1)", 40) + "\\ELSE:", 99) + Repeat("\\ENDIF", 5000),
  };
  for (const auto& in : inputs) {
    std::string out = Decode(in, INT_MIN);
    // Holds because none of these inputs contains "\ARG", the one escape that can grow: 4
    // characters would become the 11 of INT_MIN.
    EXPECT_LE(out.size(), in.size());
    // Most of these starts do not follow an "\IF(", so only the range of `end` is checked, not the
    // branch.
    for (int start : {0, 4, static_cast<int>(in.size()) / 2, static_cast<int>(in.size())}) {
      int end = -1;
      C::ExtractConditionalText(in, start, 1, end);
      EXPECT_GE(end, 0);
      EXPECT_LE(end, static_cast<int>(in.size()));
      C::SkipConditionalText(in, start, end);
      EXPECT_LE(end, static_cast<int>(in.size()));
    }
  }
  // The limit of 100 concerns children of one conditional; 100000 in a row at the top level all
  // decode. This line and the next depend on the order of `inputs`.
  EXPECT_EQ(Decode(inputs[4], 0), Repeat("a", 100000));
  // The number of "\ELIF(" branches is not limited to 100 either: after 100000 false ones "\ELSE:"
  // is still reached.
  EXPECT_EQ(Decode(inputs[3], 0), "e");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
