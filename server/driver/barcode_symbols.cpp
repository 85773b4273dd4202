/*
 * Turns short texts into rows of bits for EAN, UPC, Code 39 and Code 128 symbols, using constant
 * pattern tables. The three encoders share one shape: empty the caller's row, so that a refused
 * value leaves no old symbol behind, check the text, give the row its full size, then append
 * patterns from left to right. They skip the first character, the format letter, so the caller
 * picks the symbology beforehand. Failures come back as result codes, and a failed allocation is
 * caught and reported the same way.
 */
#include "server/driver/barcode_symbols.h"

#include <array>
#include <new>

namespace barcodes {

Symbology SymbologyOf(char letter) {
  switch (letter) {
    case 'A': return Symbology::Ean13;
    case 'B': return Symbology::Ean8;
    case 'C': return Symbology::UpcA;
    case 'D': return Symbology::UpcE;
    case 'E': return Symbology::Code39;
    default: return Symbology::Code128;
  }
}

Symbology ThermalSymbologyOf(char letter) {
  const Symbology s = SymbologyOf(letter);
  return s == Symbology::Code128 ? Symbology::Code39 : s;
}

// Rounds up to whole bytes, so 95 positions take 12. setbit does not check its index, so an
// encoder has to call this with its full position count before it appends anything.
void TBitRow::Reset(std::size_t positions) {
  bytes_.assign((positions + 7) / 8, 0);
  count_ = 0;
}

// ---- EAN and UPC ---------------------------------------------------------

const std::uint8_t ean_patterns[10][2] = {
    {0x0D, 0x27}, {0x19, 0x33}, {0x13, 0x1B}, {0x3D, 0x21}, {0x23, 0x1D},
    {0x31, 0x39}, {0x2F, 0x05}, {0x3B, 0x11}, {0x37, 0x09}, {0x0B, 0x17},
};
const std::uint8_t ean13_parity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
const std::uint8_t upce_parity[10][2] = {
    {0x38, 0x07}, {0x34, 0x0B}, {0x32, 0x0D}, {0x31, 0x0E}, {0x2C, 0x13},
    {0x26, 0x19}, {0x23, 0x1C}, {0x2A, 0x15}, {0x29, 0x16}, {0x25, 0x1A},
};

bool checkEAN(char c) { return c >= '0' && c <= '9'; }

// Expects decimal digits only. The weight flips between 3 and 1, starting with 3 at the last
// digit. For 590123412345 the sum is 83, so the result is 10 - 3 = 7; the outer modulo turns 10
// into 0 when the sum is a multiple of ten.
char EanCheckDigit(std::string_view digits) {
  int sum = 0;
  int weight = 3;
  for (std::size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = 4 - weight;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Needs six digits in d and writes exactly eleven characters, with no terminator. The array starts
// as all zeros, so each case places only the given digits and the gaps stay zero. The last digit
// decides where the zeros go: with ns 0, 123452 gives 01220000345, 123453 gives 01230000045 and
// 123456 gives 01234500006.
void ExpandUpcE(char ns, std::string_view d, char out[11]) {
  const char last = d[5];
  std::array<char, 11> a;
  a.fill('0');
  a[0] = ns;
  a[1] = d[0];
  a[2] = d[1];
  switch (last) {
    case '0':
    case '1':
    case '2':
      a[3] = last;
      a[8] = d[2];
      a[9] = d[3];
      a[10] = d[4];
      break;
    case '3':
      a[3] = d[2];
      a[9] = d[3];
      a[10] = d[4];
      break;
    case '4':
      a[3] = d[2];
      a[4] = d[3];
      a[10] = d[4];
      break;
    default:
      a[3] = d[2];
      a[4] = d[3];
      a[5] = d[4];
      a[10] = last;
      break;
  }
  for (int i = 0; i < 11; ++i) out[i] = a[static_cast<std::size_t>(i)];
}

// Guards and digits add up: 3 + 42 + 5 + 42 + 3 = 95, with four digits a side 67, and for UPC-E 3
// + 42 + 6 = 51. EncodeEan sizes the row from this, so a changed pattern length has to change here
// too.
int EanModules(Symbology s) {
  switch (s) {
    case Symbology::Ean8: return 67;
    case Symbology::UpcE: return 51;
    default: return 95;
  }
}

namespace {

std::size_t EanLength(Symbology s) {
  switch (s) {
    case Symbology::Ean13: return 14;
    case Symbology::Ean8: return 9;
    case Symbology::UpcA: return 13;
    default: return 9;
  }
}

void Digit(TBitRow& row, char c, bool g) { row.AppendBits(ean_patterns[c - '0'][g ? 1 : 0], 7); }
void RightDigit(TBitRow& row, char c) { row.AppendBits(~ean_patterns[c - '0'][0] & 0x7Fu, 7); }

}  // namespace

std::uint8_t EncodeEan(Symbology s, std::string_view text, TBitRow& row) {
  row.Reset(0);
  if (text.size() != EanLength(s)) return kBadLength;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (!checkEAN(text[i])) return kBadChar;
  // The number system picks one of the two columns of upce_parity below, so any other digit has to
  // stop here.
  if (s == Symbology::UpcE && text[1] != '0' && text[1] != '1') return kBadChar;

  const std::string_view digits = text.substr(1);
  const char given = digits.back();
  char expected;
  // A UPC-E check digit is computed over the expanded eleven digits: system 0 with 123456 expands
  // to 01234500006, whose check digit is 5.
  if (s == Symbology::UpcE) {
    char upca[11];
    ExpandUpcE(digits[0], digits.substr(1, 6), upca);
    expected = EanCheckDigit(std::string_view(upca, 11));
  } else {
    expected = EanCheckDigit(digits.substr(0, digits.size() - 1));
  }
  if (given != expected) return kBadChar;

  try {
    row.Reset(static_cast<std::size_t>(EanModules(s)));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  row.AppendBits(0b101, 3);
  switch (s) {
    case Symbology::Ean13: {
      // The leading digit gets no modules of its own; the choice of L and G codes carries it. A
      // leading 5 selects 0x19, binary 011001, so the next six digits use L G G L L G.
      const std::uint8_t parity = ean13_parity[text[1] - '0'];
      for (int i = 0; i < 6; ++i) Digit(row, text[2 + i], (parity >> (5 - i)) & 1);
      row.AppendBits(0b01010, 5);
      for (int i = 8; i < 14; ++i) RightDigit(row, text[i]);
      break;
    }
    case Symbology::Ean8:
      for (int i = 1; i < 5; ++i) Digit(row, text[i], false);
      row.AppendBits(0b01010, 5);
      for (int i = 5; i < 9; ++i) RightDigit(row, text[i]);
      break;
    case Symbology::UpcA:
      for (int i = 1; i < 7; ++i) Digit(row, text[i], false);
      row.AppendBits(0b01010, 5);
      for (int i = 7; i < 13; ++i) RightDigit(row, text[i]);
      break;
    default: {
      // Number system and check digit are both carried by parity alone. Check digit 5 in system 0
      // gives 0x26, binary 100110: G L L G G L.
      const std::uint8_t parity = upce_parity[text[8] - '0'][text[1] - '0'];
      for (int i = 0; i < 6; ++i) Digit(row, text[2 + i], (parity >> (5 - i)) & 1);
      // UPC-E ends with this six-module pattern, so the return skips the closing 101 that the
      // other symbols share.
      row.AppendBits(0b010101, 6);
      return kOk;
    }
  }
  row.AppendBits(0b101, 3);
  return kOk;
}

// ---- Code 39 -------------------------------------------------------------

namespace {

struct TCode39 {
  char c;
  std::uint16_t pattern;
};
constexpr TCode39 kCode39[44] = {
    {'0', 0x034}, {'1', 0x121}, {'2', 0x061}, {'3', 0x160}, {'4', 0x031}, {'5', 0x130}, {'6', 0x070},
    {'7', 0x025}, {'8', 0x124}, {'9', 0x064}, {'A', 0x109}, {'B', 0x049}, {'C', 0x148}, {'D', 0x019},
    {'E', 0x118}, {'F', 0x058}, {'G', 0x00D}, {'H', 0x10C}, {'I', 0x04C}, {'J', 0x01C}, {'K', 0x103},
    {'L', 0x043}, {'M', 0x142}, {'N', 0x013}, {'O', 0x112}, {'P', 0x052}, {'Q', 0x007}, {'R', 0x106},
    {'S', 0x046}, {'T', 0x016}, {'U', 0x181}, {'V', 0x0C1}, {'W', 0x1C0}, {'X', 0x091}, {'Y', 0x190},
    {'Z', 0x0D0}, {'-', 0x085}, {'.', 0x184}, {' ', 0x0C4}, {'$', 0x0A8}, {'/', 0x0A2}, {'+', 0x08A},
    {'%', 0x02A}, {'*', 0x094},
};

// Pattern by character code, 0 outside the set.
constexpr std::array<std::uint16_t, 256> MakeCode39Table() {
  std::array<std::uint16_t, 256> t{};
  for (const TCode39& e : kCode39) t[static_cast<unsigned char>(e.c)] = e.pattern;
  return t;
}
constexpr std::array<std::uint16_t, 256> kCode39Table = MakeCode39Table();

}  // namespace

// The cast matters where char is signed: a code above 127 would otherwise index before the table.
bool checkCODE39(char c) { return kCode39Table[static_cast<unsigned char>(c)] != 0; }
std::uint16_t encode39(char c) { return kCode39Table[static_cast<unsigned char>(c)]; }

std::uint8_t EncodeCode39(std::string_view text, TBitRow& elements) {
  elements.Reset(0);
  const std::size_t L = text.size();
  if (L > kCode39MaxLength) return kBadLength;
  if (L <= 1) return kOk;
  for (std::size_t i = 1; i < L; ++i)
    if (!checkCODE39(text[i])) return kBadChar;
  try {
    // L - 1 data characters and two asterisks make L + 1 characters of ten positions, so "EAB"
    // needs 40. Ten is even, so each character starts on a bar.
    elements.Reset(10 * (L + 1));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  auto character = [&](char c) {
    elements.AppendBits(encode39(c), 9);
    elements.Append(false);  // the gap between characters
  };
  character('*');
  for (std::size_t i = 1; i < L; ++i) character(text[i]);
  character('*');
  return kOk;
}

// ---- Code 128 ------------------------------------------------------------

namespace {

// Bar and space widths of the symbol values 0..105.
constexpr const char* kCode128Widths[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};

constexpr std::array<std::uint16_t, 106> MakeCode128Table() {
  std::array<std::uint16_t, 106> t{};
  for (std::size_t v = 0; v < t.size(); ++v) {
    std::uint16_t bits = 0;
    bool bar = true;
    // Widths alternate between bar and space, and each adds that many equal bits: 212222 becomes
    // 11011001100.
    for (const char* w = kCode128Widths[v]; *w; ++w) {
      for (int k = 0; k < *w - '0'; ++k) bits = static_cast<std::uint16_t>(bits << 1 | (bar ? 1 : 0));
      bar = !bar;
    }
    t[v] = bits;
  }
  return t;
}
constexpr std::array<std::uint16_t, 106> kCode128Table = MakeCode128Table();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool checkCODE128(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 32 && u <= 126;
}

std::uint16_t encode128(int value) {
  return value >= 0 && value < static_cast<int>(kCode128Table.size()) ? kCode128Table[static_cast<std::size_t>(value)]
                                                                       : 0;
}

std::uint8_t EncodeCode128(std::string_view text, std::vector<std::uint8_t>& values, TBitRow& row) {
  values.clear();
  row.Reset(0);
  const std::size_t L = text.size();
  if (L > kCode128MaxLength) return kBadLength;
  // Leaves early for the letter alone, because data[0] is read below without a check.
  if (L <= 1) return kOk;
  for (std::size_t i = 1; i < L; ++i)
    if (!checkCODE128(text[i])) return kBadChar;
  try {
    values.reserve(2 * L + 2);
    const std::string_view data = text.substr(1);
    // Runs: longest stretches of digits or of other characters, every one
    // of them encoded.
    auto runEnd = [&](std::size_t from) {
      const bool digits = IsDigit(data[from]);
      std::size_t to = from;
      while (to < data.size() && IsDigit(data[to]) == digits) ++to;
      return to;
    };
    bool setC = IsDigit(data[0]) && runEnd(0) > 3;
    values.push_back(static_cast<std::uint8_t>(setC ? kStartC : kStartB));
    // Goes run by run. For "FAB1234567" the values are 104, 33, 34, then 99 to enter set C, 12,
    // 34, 56, then 100 to return to set B and 23 for the odd 7.
    for (std::size_t from = 0; from < data.size();) {
      const std::size_t to = runEnd(from);
      const std::size_t n = to - from;
      if (IsDigit(data[from]) && n >= 4) {
        if (!setC) values.push_back(kCodeC);
        setC = true;
        std::size_t i = from;
        for (; i + 1 < to; i += 2)
          values.push_back(static_cast<std::uint8_t>(10 * (data[i] - '0') + (data[i + 1] - '0')));
        if (i < to) {
          values.push_back(kCodeB);
          // The next run is not digits, so clearing this keeps it from adding a second change to
          // set B.
          setC = false;
          values.push_back(static_cast<std::uint8_t>(data[i] - 32));
        }
      } else {
        if (setC) values.push_back(kCodeB);
        setC = false;
        for (std::size_t i = from; i < to; ++i) values.push_back(static_cast<std::uint8_t>(data[i] - 32));
      }
      from = to;
    }
    // The start value counts once, each later value times its place. The example above sums to
    // 1940, and 1940 modulo 103 gives the check value 86.
    unsigned long sum = values[0];
    for (std::size_t k = 1; k < values.size(); ++k) sum += k * values[k];
    values.push_back(static_cast<std::uint8_t>(sum % 103));
    // Sized only now, because the number of code changes is not known earlier: the ten values of
    // the example need 10 * 11 + 13 = 123 modules.
    row.Reset(values.size() * 11 + 13);
  } catch (const std::bad_alloc&) {
    values.clear();
    return kNoMemory;
  }
  for (const std::uint8_t v : values) row.AppendBits(encode128(v), 11);
  row.AppendBits(kCode128Stop, 13);
  return kOk;
}

}  // namespace barcodes
