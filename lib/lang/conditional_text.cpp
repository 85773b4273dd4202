#include "lib/lang/conditional_text.h"

#include <climits>
#include <cstdint>

namespace {

using Size = std::size_t;
constexpr Size kNone = std::string_view::npos;

constexpr std::string_view kIf = "\\IF(";
constexpr std::string_view kElif = "\\ELIF(";
constexpr std::string_view kElse = "\\ELSE:";
constexpr std::string_view kEndif = "\\ENDIF";

// Positions are ints; a longer text is looked at only up to INT_MAX.
std::string_view Bounded(std::string_view text) {
  return text.size() > static_cast<Size>(INT_MAX) ? text.substr(0, static_cast<Size>(INT_MAX)) : text;
}

Size Clamp(int start, Size len) {
  if (start < 0) return 0;
  return static_cast<Size>(start) > len ? len : static_cast<Size>(start);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first marker (letter case ignored) starting in [from, limit). Markers
// are found by plain search, escapes are not looked at. Every marker starts
// with the only backslash it holds, so one found before another marker's
// position cannot overlap it.
Size FindMarker(std::string_view text, std::string_view marker, Size from, Size limit) {
  if (limit > text.size()) limit = text.size();
  for (Size i = from; i < limit; ++i) {
    if (text[i] != '\\') continue;
    if (marker.size() > text.size() - i) return kNone;
    Size j = 1;
    while (j < marker.size() && AsciiUpper(text[i + j]) == marker[j]) ++j;
    if (j == marker.size()) return i;
  }
  return kNone;
}

// Walks one condition from start: returns true when its closing parenthesis
// was found (pos just behind it); false at a backslash (pos there) or at the
// end of the text (pos = length). Keeps the characters when asked to.
bool ReadCondition(std::string_view text, Size start, Size& pos, std::string* keep) {
  long long depth = 0;
  for (Size i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      pos = i;
      return false;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) {
        pos = i + 1;
        return true;
      }
    }
    if (keep) keep->push_back(c);
  }
  pos = text.size();
  return false;
}

bool IsOperatorChar(char c) { return c == '<' || c == '=' || c == '>'; }

// 32-bit arithmetic that wraps instead of overflowing.
std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

bool Apply(std::int32_t a, char op, std::int32_t b, std::int32_t& r) {
  auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  switch (op) {
    case '+': r = Wrap(ua + ub); return true;
    case '-': r = Wrap(ua - ub); return true;
    case '*': r = Wrap(ua * ub); return true;
    case '/':
      if (b == 0) return false;
      // The one quotient that does not fit wraps like the other operators.
      r = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
      return true;
    case '%':
      if (b == 0) return false;
      r = (b == -1) ? 0 : a % b;
      return true;
  }
  return false;
}

}  // namespace

int TMLgConditionalText::ComputeFormula(std::string_view formula, int arg) {
  struct Entry {
    std::int32_t value;
    char op;
    long long priority;
  };
  Entry entries[MaxFormulaOperands];
  int count = 0;
  long long level = 0;
  bool expectOperand = true;
  const std::string_view f = formula;
  Size i = 0;

  while (true) {
    if (expectOperand) {
      if (i >= f.size()) return 0;
      char c = f[i];
      if (c == '(') {
        ++level;
        ++i;
        continue;
      }
      if (count >= MaxFormulaOperands) return 0;
      if (c == '-') {
        // A sign: kept as "-1 *" binding more strongly than anything at its
        // level, so it applies to the operand or group that follows first.
        if (i + 1 >= f.size()) return 0;
        char n = f[i + 1];
        if (n == ')' || n == '+' || n == '-' || n == '*' || n == '/') return 0;
        entries[count++] = {-1, '*', 3 * level + 2};
        ++i;
        continue;
      }
      if (c >= '0' && c <= '9') {
        long long v = 0;
        bool tooBig = false;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
          if (!tooBig) {
            v = v * 10 + (f[i] - '0');
            if (v > INT_MAX) tooBig = true;
          }
          ++i;
        }
        entries[count++] = {tooBig ? 0 : static_cast<std::int32_t>(v), 0, 0};
        expectOperand = false;
        continue;
      }
      if (c == 'A' || c == 'a') {
        entries[count++] = {static_cast<std::int32_t>(arg), 0, 0};
        ++i;
        expectOperand = false;
        continue;
      }
      return 0;
    }
    if (i >= f.size()) {
      if (level != 0) return 0;
      break;
    }
    char c = f[i++];
    if (c == ')') {
      if (--level < 0) return 0;
    } else if (c == '+' || c == '-') {
      entries[count - 1].op = c;
      entries[count - 1].priority = 3 * level;
      expectOperand = true;
    } else if (c == '*' || c == '/' || c == '%') {
      entries[count - 1].op = c;
      entries[count - 1].priority = 3 * level + 1;
      expectOperand = true;
    } else {
      return 0;
    }
  }

  // Reduce: the leftmost entry not weaker than the next operator, or the
  // last one with an operator, is combined with its right neighbour.
  while (count > 1) {
    int k = 0;
    while (k + 2 < count && entries[k].priority < entries[k + 1].priority) ++k;
    std::int32_t r = 0;
    if (!Apply(entries[k].value, entries[k].op, entries[k + 1].value, r)) return 0;
    entries[k + 1].value = r;
    for (int j = k; j + 1 < count; ++j) entries[j] = entries[j + 1];
    --count;
  }
  return entries[0].value;
}

bool TMLgConditionalText::CheckCondition(std::string_view text, int start, int arg, int& pos) {
  text = Bounded(text);
  std::string cond;
  Size p = 0;
  bool closed = ReadCondition(text, Clamp(start, text.size()), p, &cond);
  pos = static_cast<int>(p);
  if (!closed) return false;

  std::string c;
  c.reserve(cond.size());
  for (char ch : cond)
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') c += ch;

  Size op = 0;
  while (op < c.size() && !IsOperatorChar(c[op])) ++op;
  std::string_view left = std::string_view(c).substr(0, op);
  if (op == c.size()) return !left.empty() && ComputeFormula(left, arg) != 0;

  char kind = c[op];
  Size rightStart = op + 1;
  bool orEqual = false;
  if (rightStart < c.size() && c[rightStart] == '=') {
    orEqual = kind != '=';  // "==" is plain equality
    ++rightStart;
  }
  std::string_view right = std::string_view(c).substr(rightStart);
  for (char ch : right)
    if (IsOperatorChar(ch)) return false;
  if (left.empty() || right.empty()) return false;

  int l = ComputeFormula(left, arg);
  int r = ComputeFormula(right, arg);
  switch (kind) {
    case '<': return orEqual ? l <= r : l < r;
    case '>': return orEqual ? l >= r : l > r;
    default: return l == r;
  }
}

void TMLgConditionalText::SkipCondition(std::string_view text, int start, int& pos) {
  text = Bounded(text);
  Size p = 0;
  ReadCondition(text, Clamp(start, text.size()), p, nullptr);
  pos = static_cast<int>(p);
}

void TMLgConditionalText::SkipConditionalText(std::string_view text, int start, int& end) {
  SkipConditionalAt(Bounded(text), start, 0, end);
}

void TMLgConditionalText::SkipConditionalAt(std::string_view text, int start, int depth, int& end) {
  const Size len = text.size();
  end = static_cast<int>(len);
  if (depth >= MaxNestingDepth) return;
  Size scan = 0;
  ReadCondition(text, Clamp(start, len), scan, nullptr);
  int skipped = 0;
  while (true) {
    Size close = FindMarker(text, kEndif, scan, len);
    if (close == kNone) return;
    Size nested = FindMarker(text, kIf, scan, close);
    if (nested == kNone) {
      end = static_cast<int>(close + kEndif.size());
      return;
    }
    if (skipped == MaxDirectlyNested) return;
    int nestedEnd = 0;
    SkipConditionalAt(text, static_cast<int>(nested + kIf.size()), depth + 1, nestedEnd);
    ++skipped;
    scan = static_cast<Size>(nestedEnd);
  }
}

AnsiString TMLgConditionalText::ExtractConditionalText(std::string_view text, int start, int arg,
                                                       int& end) {
  text = Bounded(text);
  const Size len = text.size();
  end = static_cast<int>(len);

  int afterCondition = 0;
  bool holds = CheckCondition(text, start, arg, afterCondition);
  const Size p = static_cast<Size>(afterCondition);
  Size chosen = holds ? p : kNone;

  // Find the closing marker, stepping over nested conditionals.
  struct Range {
    Size from, to;
  };
  Range nested[MaxDirectlyNested];
  int nestedCount = 0;
  Size scan = p;
  Size close = kNone;
  while (true) {
    Size e = FindMarker(text, kEndif, scan, len);
    if (e == kNone) return AnsiString();
    Size f = FindMarker(text, kIf, scan, e);
    if (f == kNone) {
      close = e;
      break;
    }
    if (nestedCount == MaxDirectlyNested) return AnsiString();
    int nestedEnd = 0;
    SkipConditionalAt(text, static_cast<int>(f + kIf.size()), 1, nestedEnd);
    nested[nestedCount++] = {f, static_cast<Size>(nestedEnd)};
    scan = static_cast<Size>(nestedEnd);
  }
  end = static_cast<int>(close + kEndif.size());

  // Walk the branches of this level. The next-marker positions are kept
  // between steps so the walk stays linear in the text's length.
  scan = p;
  Size elifAt = 0, elseAt = 0;
  bool elifKnown = false, elseKnown = false;
  int range = 0;
  while (true) {
    if (!elifKnown || (elifAt != kNone && elifAt < scan)) {
      elifAt = FindMarker(text, kElif, scan, close);
      elifKnown = true;
    }
    if (!elseKnown || (elseAt != kNone && elseAt < scan)) {
      elseAt = FindMarker(text, kElse, scan, close);
      elseKnown = true;
    }
    Size m = close;
    if (elifAt != kNone && elifAt < m) m = elifAt;
    if (elseAt != kNone && elseAt < m) m = elseAt;

    if (m != close) {
      while (range < nestedCount && nested[range].to <= m) ++range;
      if (range < nestedCount && nested[range].from <= m) {
        scan = nested[range].to;  // a marker of a nested conditional
        continue;
      }
    }
    if (chosen != kNone) return AnsiString(text.substr(chosen, m - chosen));
    if (m == close) return AnsiString();
    if (m == elseAt) {
      chosen = m + kElse.size();
      scan = chosen;
    } else {
      int q = 0;
      bool h = CheckCondition(text, static_cast<int>(m + kElif.size()), arg, q);
      scan = static_cast<Size>(q);
      if (h) chosen = scan;
    }
  }
}
