#pragma once
// Conditional texts of the language database: a stored text may hold
//   \IF(cond)text\ELIF(cond)text...\ELSE:text\ENDIF
// (markers in any letter case) whose branch is chosen by the integer
// argument of the lookup. A condition is one integer formula, or two joined
// by one of < <= = == >= >; a formula has decimal numbers, A/a (the
// argument), + - * / % with the usual strengths, parentheses and a leading
// minus sign. Arithmetic is 32-bit and wraps.
//
// Nothing here reports an error: every faulty input has a fixed outcome
// (a faulty formula is 0, a faulty condition is false, an unclosed or
// over-full conditional yields nothing and ends at the end of the text).
//
// These are the static operations of the language database class, which
// derives from this one; they keep no state and may run on any thread.
#include <string_view>

#include "platform/rtl/text.h"

class TMLgConditionalText {
 public:
  // Conditionals directly inside one conditional, over all its branches.
  static constexpr int MaxDirectlyNested = 100;
  // Levels of conditionals inside one another. Deeper nesting is treated as
  // an unclosed conditional: it yields nothing. Bounds the recursion.
  static constexpr int MaxNestingDepth = 32;
  // Operands of one formula, a sign counting as one more.
  static constexpr int MaxFormulaOperands = 100;

  // start: just behind "\IF(". Returns the chosen branch, still in stored
  // form (empty when none applies); end: just behind the closing "\ENDIF",
  // or the text's length when the conditional does not close.
  static AnsiString ExtractConditionalText(std::string_view text, int start, int arg, int& end);
  // Finds the end of a conditional the same way without choosing a branch.
  static void SkipConditionalText(std::string_view text, int start, int& end);
  // start: just behind the opening parenthesis. Reads and evaluates one
  // condition; pos: just behind its closing parenthesis, or the backslash or
  // end of text where reading stopped (the condition is then false).
  static bool CheckCondition(std::string_view text, int start, int arg, int& pos);
  // Moves past one condition without evaluating it.
  static void SkipCondition(std::string_view text, int start, int& pos);
  // The formula's value; 0 for any faulty formula (unknown character,
  // missing operand, unbalanced parentheses, too many operands, division by
  // 0). The smallest value divided by -1 gives itself, its remainder 0.
  static int ComputeFormula(std::string_view formula, int arg);

 private:
  static void SkipConditionalAt(std::string_view text, int start, int depth, int& end);
};
