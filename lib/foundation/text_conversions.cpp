// TxTools conversions: hexadecimal, SQL string literals, OEM code page,
// Polish letters and single characters between the 8-bit and wide sets.
//
// The SQL forms quote for the dialect each is named after. The default
// (escaped) form doubles quotes and backslashes, which suits servers that
// treat the backslash as an escape; servers that follow the standard string
// rules store such backslashes doubled. The PostgreSQL form leaves
// backslashes alone and is meant for standard-conforming strings. Data
// written by the existing deliverables relies on these exact forms.
#include <string>

#include "lib/foundation/tx_tools.h"

namespace {

unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Windows-1250 bytes of the 18 Polish letters and their Latin letters, in
// the order Ą ą Ć ć Ę ę Ł ł Ń ń Ó ó Ś ś Ź ź Ż ż.
constexpr char kPolishLetters[] =
    "\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF";
constexpr char kLatinLetters[] = "AaCcEeLlNnOoSsZzZz";

bool IsPolishLetter(char c) {
  for (const char* p = kPolishLetters; *p; ++p)
    if (*p == c) return true;
  return false;
}

// "char(N)" / "chr(N)" with the byte value 0..255 in decimal.
std::string NumberPart(const char* fn, char c) {
  return std::string(fn) + "(" + std::to_string(U(c)) + ")";
}

}  // namespace

// --- Hexadecimal ----------------------------------------------------------------

char TxTools::Hex2Char(std::uint32_t v, bool upperCase) {
  unsigned d = v & 0xFu;
  if (d < 10) return static_cast<char>('0' + d);
  return static_cast<char>((upperCase ? 'A' : 'a') + (d - 10));
}

int TxTools::Char2Hex(char c, bool& ok) {
  if (!ok) return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  ok = false;
  return 0;
}

AnsiString TxTools::FromHexN(std::uint32_t v, int digits, bool upperCase) {
  if (digits <= 0) return AnsiString();
  if (digits > 8) digits = 8;
  AnsiString out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = Hex2Char(v, upperCase);
    v >>= 4;
  }
  return out;
}

std::uint32_t TxTools::ToHexN(int digits, bool& ok) const {
  if (!ok || digits < 1) return 0;
  if (digits > 8) digits = 8;
  if (value_.size() < static_cast<std::size_t>(digits)) {
    ok = false;
    return 0;
  }
  std::uint32_t n = 0;
  for (int i = 0; i < digits; ++i) {
    int d = Char2Hex(value_[static_cast<std::size_t>(i)], ok);
    if (!ok) return 0;
    n = (n << 4) | static_cast<std::uint32_t>(d);
  }
  return n;
}

// --- SQL literals -------------------------------------------------------------

bool TxTools::DBPrintableChar(char c) {
  unsigned char b = U(c);
  if (b >= 16 && b <= 127) return c != '"' && c != '\'' && c != '\\';
  return IsPolishLetter(c);
}

namespace {

// The joined SQL forms: runs of printable characters as quoted literals,
// every other character as a number part, all joined by `joint`. With
// quotesInLiterals the single quote (doubled) and the backslash (doubled
// when asked) go into the literals too; with allButControls every character
// from code 32 up does. anyNumber: a number part was written.
AnsiString JoinedLiteral(std::string_view value, std::string_view joint, const char* numberFn, bool quotesInLiterals,
                         bool doubleBackslash, bool& anyNumber, bool allButControls = false) {
  anyNumber = false;
  if (value.empty()) return "''";
  AnsiString out;
  bool open = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (TxTools::DBPrintableChar(c) || (quotesInLiterals && (c == '\'' || c == '\\')) || (allButControls && U(c) >= 32)) {
      if (!open) {
        if (i > 0) out += joint;
        out += '\'';
        open = true;
      }
      if (c == '\'')
        out += "''";
      else if (c == '\\' && doubleBackslash)
        out += "\\\\";
      else
        out += c;
    } else {
      if (open) out += '\'';
      if (i > 0) out += joint;
      open = false;
      anyNumber = true;
      out += NumberPart(numberFn, c);
    }
  }
  if (open) out += '\'';
  return out;
}

}  // namespace

AnsiString TxTools::ToDBField(int maxLength) const {
  AnsiString v = value_;
  if (maxLength >= 0 && static_cast<std::size_t>(maxLength) < v.size())
    v.resize(static_cast<std::size_t>(maxLength));

  switch (DBLiterals) {
    case 1: {
      // Printable runs as quoted literals, everything else (quotes and
      // backslashes too) as char(N), joined with " + ".
      bool anyNumber = false;
      return JoinedLiteral(v, " + ", "char", false, false, anyNumber);
    }
    case 2:
      return TxTools(v).Chars2StrMySQL();
    case 3:
      return TxTools(v).Chars2StrPostgre();
    case 5: {
      // SQLite: quotes doubled, backslashes kept, the text's own 8-bit
      // letters inside the literal (they cross with the statement's text),
      // control bytes as char(N), joined with "||".
      bool anyNumber = false;
      return JoinedLiteral(v, "||", "char", true, false, anyNumber, true);
    }
    default: {
      AnsiString out = "'";
      for (char c : v) {
        switch (c) {
          case '\'': out += "''"; break;
          case '\\': out += "\\\\"; break;
          case '\r': out += "\\x0D"; break;
          case '\n': out += "\\x0A"; break;
          default: out += c;
        }
      }
      out += '\'';
      return out;
    }
  }
}

AnsiString TxTools::Chars2StrMySQL() const {
  bool anyNumber = false;
  AnsiString out = JoinedLiteral(value_, ",", "char", true, true, anyNumber);
  if (anyNumber) return "CONCAT(" + out + ")";
  return out;
}

AnsiString TxTools::Chars2StrPostgre() const {
  bool anyNumber = false;
  return JoinedLiteral(value_, "||", "chr", true, false, anyNumber);
}

AnsiString TxTools::ToASEParam() const {
  std::size_t b = 0, e = value_.size();
  while (b < e && U(value_[b]) <= 32) ++b;
  while (e > b && U(value_[e - 1]) <= 32) --e;
  if (b == e) return " ";
  return value_.substr(b, e - b);
}

// --- Code pages and letters -----------------------------------------------------

AnsiString TxTools::ToOEM() const { return CharToOem(value_); }

AnsiString TxTools::FromOEM() const { return OemToChar(value_); }

AnsiString TxTools::NoPl() const { return Chars2Chars(kPolishLetters, kLatinLetters); }

AnsiString TxTools::DelControlCodes() const {
  static const std::string kControls = [] {
    std::string s;
    for (int c = 0; c < 32; ++c) s += static_cast<char>(c);
    s += '\x7F';
    return s;
  }();
  return DelAnyChar(kControls);
}

char TxTools::ConvertWchartToChar(char16_t w) {
  AnsiString a = WideToAnsi(std::u16string_view(&w, 1));
  return a.empty() ? '\0' : a[0];
}

char16_t TxTools::ConvertCharToWchart(char c) {
  UnicodeString w = AnsiToWide(std::string_view(&c, 1));
  return w.empty() ? u'\0' : w[0];
}
