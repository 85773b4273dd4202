// Module patterns of the six symbologies against zint, and the value checks
// with their result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "server/driver/barcode_symbols.h"
#include "server/driver/tests/tool_util.h"

namespace barcodes {
namespace {

using driver::testing::HaveTool;
using driver::testing::RunCapture;
using driver::testing::ShellQuote;
using driver::testing::TTempDir;

std::string Bits(const TBitRow& row) {
  std::string s;
  for (std::size_t i = 0; i < row.size(); ++i) s += row.testbit(i) ? '1' : '0';
  return s;
}

// Code 39 elements as modules: narrow 1, wide 2, as zint draws them.
std::string Code39Modules(const TBitRow& elements) {
  std::string s;
  for (std::size_t i = 0; i < elements.size(); ++i) s.append(elements.testbit(i) ? 2 : 1, i % 2 == 0 ? '1' : '0');
  // zint leaves out the gap after the stop character.
  if (!s.empty()) s.pop_back();
  return s;
}

// zint's module rows (one hexadecimal row per symbol of the batch) as
// strings of '0' and '1' cut to `lengths`; the cut-off rest must be clear.
std::vector<std::string> ZintRows(const char* symbology, const std::vector<std::string>& inputs) {
  TTempDir dir;
  const auto list = dir.path() / "values.txt";
  {
    std::ofstream f(list);
    for (const auto& v : inputs) f << v << '\n';
  }
  bool ok = false;
  const std::string out = RunCapture(
      dir, std::string("zint -b ") + symbology + " --batch --dump -i " + ShellQuote(list.string()), &ok);
  EXPECT_TRUE(ok) << symbology;
  std::vector<std::string> rows;
  std::string row;
  for (char c : out) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
      for (int b = 3; b >= 0; --b) row += (v >> b) & 1 ? '1' : '0';
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Compares our modules with zint's for every value; `ours` gives our row of
// a zint input.
template <class F>
void CompareWithZint(const char* symbology, const std::vector<std::string>& inputs, F ours) {
  if (!HaveTool("zint")) GTEST_SKIP() << "zint is not installed";
  const std::vector<std::string> rows = ZintRows(symbology, inputs);
  ASSERT_EQ(rows.size(), inputs.size()) << symbology;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string mine = ours(inputs[i]);
    ASSERT_FALSE(mine.empty()) << inputs[i];
    ASSERT_GE(rows[i].size(), mine.size()) << inputs[i];
    EXPECT_EQ(rows[i].substr(0, mine.size()), mine) << symbology << " " << inputs[i];
    EXPECT_EQ(rows[i].find('1', mine.size()), std::string::npos) << symbology << " " << inputs[i] << ": zint is longer";
  }
}

std::string EanBits(Symbology s, const std::string& text) {
  TBitRow row;
  EXPECT_EQ(EncodeEan(s, text, row), kOk) << text;
  return Bits(row);
}

// Digits whose pattern varies from one value to the next.
std::string Digits(unsigned seed, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += static_cast<char>('0' + (seed >> 16) % 10);
  }
  return s;
}

TEST(BarcodeSymbols, EanAndUpcMatchZint) {
  // EAN-13: every leading digit (every parity pattern), zint adds the check digit.
  std::vector<std::string> ean13;
  for (int lead = 0; lead < 10; ++lead) ean13.push_back(std::to_string(lead) + Digits(lead, 11));
  ean13.push_back("590123412345");
  CompareWithZint("EANX", ean13, [](const std::string& v) {
    return EanBits(Symbology::Ean13, "A" + v + EanCheckDigit(v));
  });

  std::vector<std::string> ean8 = {"5512345", "0000000", "9638507"};
  for (unsigned k = 0; k < 5; ++k) ean8.push_back(Digits(100 + k, 7));
  CompareWithZint("EANX", ean8, [](const std::string& v) {
    return EanBits(Symbology::Ean8, "B" + v + EanCheckDigit(v));
  });

  std::vector<std::string> upca = {"01234567890", "03600029145", "12345678901"};
  for (unsigned k = 0; k < 5; ++k) upca.push_back(Digits(200 + k, 11));
  CompareWithZint("UPCA", upca, [](const std::string& v) {
    return EanBits(Symbology::UpcA, "C" + v + EanCheckDigit(v));
  });

  // UPC-E of both number systems and every last digit (every expansion);
  // the check digit chooses the parity.
  std::vector<std::string> upce;
  for (char ns : {'0', '1'})
    for (int last = 0; last < 10; ++last) {
      // No zero in the digits that the last one moves: zint refuses the
      // forms whose expansion another form also gives.
      std::string five = Digits(300 + last + (ns - '0') * 10, 5);
      std::replace(five.begin(), five.end(), '0', '7');
      upce.push_back(ns + five + std::to_string(last));
    }
  CompareWithZint("UPCE", upce, [](const std::string& v) {
    char upca[11];
    ExpandUpcE(v[0], std::string_view(v).substr(1, 6), upca);
    return EanBits(Symbology::UpcE, "D" + v + EanCheckDigit(std::string_view(upca, 11)));
  });
}

TEST(BarcodeSymbols, Ean13WithLeadingZeroIsUpcA) {
  for (unsigned k = 0; k < 5; ++k) {
    const std::string v = Digits(400 + k, 11);
    const std::string withCheck = v + EanCheckDigit(v);
    EXPECT_EQ(EanBits(Symbology::Ean13, "A0" + withCheck), EanBits(Symbology::UpcA, "C" + withCheck)) << v;
  }
}

TEST(BarcodeSymbols, Code39MatchesZint) {
  const std::vector<std::string> values = {"12345", "CODE 39", "ABCDEFGHIJKLMNOPQRS", "TUVWXYZ0123456789",
                                           "-. $/+%", "X"};
  CompareWithZint("CODE39", values, [](const std::string& v) {
    TBitRow e;
    EXPECT_EQ(EncodeCode39("E" + v, e), kOk) << v;
    return Code39Modules(e);
  });

  // An asterisk in the data (zint refuses one) is the start/stop character:
  // A*B is zint's AB with its own start character, gap included, after A.
  const std::vector<std::string> rows = ZintRows("CODE39", {"AB"});
  ASSERT_EQ(rows.size(), 1u);
  std::string expected = rows[0].substr(0, 3 * 13 + 12);
  expected.insert(2 * 13, rows[0].substr(0, 13));
  TBitRow e;
  ASSERT_EQ(EncodeCode39("EA*B", e), kOk);
  EXPECT_EQ(Code39Modules(e), expected);
}

TEST(BarcodeSymbols, Code128MatchesZint) {
  // Values whose set choice zint makes the same way: digits at the ends in
  // runs of four or more, in the middle runs of six or more and even, and
  // several switches between the sets.
  const std::vector<std::string> values = {
      "1234",          "123",       "12345678",        "AB1234CD",       "abc",
      "AB123456cd7890ef123456", "1234ABC567890", "Hello, World!", "x 1 y 2",
      "123456x123456y123456z",  " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      "0011223344556677889900", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
  };
  CompareWithZint("CODE128", values, [](const std::string& v) {
    std::vector<std::uint8_t> vals;
    TBitRow m;
    EXPECT_EQ(EncodeCode128("F" + v, vals, m), kOk) << v;
    return Bits(m);
  });
}

TEST(BarcodeSymbols, Code128ValuesOfTheSetChoice) {
  struct Case {
    const char* text;
    std::vector<std::uint8_t> values;  // without the check value
    std::size_t modules;
  };
  const Case cases[] = {
      {"F1234", {105, 12, 34}, 57},
      {"F123", {104, 17, 18, 19}, 68},
      {"F12345", {105, 12, 34, 100, 21}, 79},
      {"FAB1234CD", {104, 33, 34, 99, 12, 34, 100, 35, 36}, 123},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> vals;
    TBitRow m;
    ASSERT_EQ(EncodeCode128(c.text, vals, m), kOk) << c.text;
    ASSERT_EQ(vals.size(), c.values.size() + 1) << c.text;
    EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), vals.begin())) << c.text;
    EXPECT_EQ(m.size(), c.modules) << c.text;
  }
  std::vector<std::uint8_t> vals;
  TBitRow m;
  ASSERT_EQ(EncodeCode128("F1234", vals, m), kOk);
  EXPECT_EQ(vals.back(), 82);
  ASSERT_EQ(EncodeCode128("F12345", vals, m), kOk);
  EXPECT_EQ(vals.back(), 54);
}

TEST(BarcodeSymbols, Code128EncodesEveryRunOfALongValue) {
  // 30 runs: digits and letters alternating; all of them reach the symbol.
  std::string data;
  for (int i = 0; i < 15; ++i) data += "a" + std::to_string(i % 10);
  ASSERT_EQ(data.size(), 30u);
  std::vector<std::uint8_t> vals;
  TBitRow m;
  ASSERT_EQ(EncodeCode128("F" + data, vals, m), kOk);
  EXPECT_EQ(vals.size(), 1 + data.size() + 1);  // start, one value each, check
  // The longest value: 99 characters after the letter.
  const std::string longest = "F" + std::string(99, 'z');
  ASSERT_EQ(EncodeCode128(longest, vals, m), kOk);
  EXPECT_EQ(vals.size(), 101u);
}

TEST(BarcodeSymbols, RefusedValues) {
  struct Case {
    Symbology s;
    const char* text;
    std::uint8_t error;
  };
  const Case cases[] = {
      {Symbology::Ean13, "A590123412345", kBadLength},    // 12 digits
      {Symbology::Ean13, "A59012341234578", kBadLength},  // 14 digits
      {Symbology::Ean13, "A590123412X457", kBadChar},
      {Symbology::Ean13, "A59012341X45", kBadLength},     // length wins over characters
      {Symbology::Ean13, "A5901234123458", kBadChar},     // wrong check digit
      {Symbology::Ean13, "A5901234123457", kOk},
      {Symbology::Ean8, "B55123457", kOk},
      {Symbology::Ean8, "B55123450", kBadChar},
      {Symbology::Ean8, "B5512345", kBadLength},
      {Symbology::UpcA, "C036000291452", kOk},
      {Symbology::UpcA, "C036000291453", kBadChar},
      {Symbology::UpcA, "C03600029145", kBadLength},
      {Symbology::UpcE, "D04252614", kOk},
      {Symbology::UpcE, "D24252614", kBadChar},           // number system 2
      {Symbology::UpcE, "D9425261x", kBadChar},           // a letter before the number system is looked at
      {Symbology::UpcE, "D0425261", kBadLength},
  };
  for (const Case& c : cases) {
    TBitRow row;
    EXPECT_EQ(EncodeEan(c.s, c.text, row), c.error) << c.text;
    if (c.error != kOk) {
      EXPECT_EQ(row.size(), 0u) << c.text;
    }
  }

  TBitRow e;
  EXPECT_EQ(EncodeCode39("E" + std::string(20, '1'), e), kOk);
  EXPECT_EQ(e.size(), 220u);
  EXPECT_EQ(EncodeCode39("E" + std::string(21, '1'), e), kBadLength);
  EXPECT_EQ(EncodeCode39("Eabc", e), kBadChar);
  EXPECT_EQ(EncodeCode39("E", e), kOk);
  EXPECT_EQ(e.size(), 0u);
  EXPECT_EQ(EncodeCode39("E12345", e), kOk);
  EXPECT_EQ(e.size(), 70u);

  std::vector<std::uint8_t> vals;
  TBitRow m;
  EXPECT_EQ(EncodeCode128("F" + std::string(100, '1'), vals, m), kBadLength);
  EXPECT_EQ(EncodeCode128(std::string("Fab\x7F"), vals, m), kBadChar);
  EXPECT_EQ(EncodeCode128(std::string("Fab\xB9"), vals, m), kBadChar);
  EXPECT_EQ(EncodeCode128(std::string("Fa\tb"), vals, m), kBadChar);
  EXPECT_EQ(EncodeCode128("F", vals, m), kOk);
  EXPECT_TRUE(vals.empty());
}

TEST(BarcodeSymbols, LetterSelectsTheSymbology) {
  EXPECT_EQ(SymbologyOf('A'), Symbology::Ean13);
  EXPECT_EQ(SymbologyOf('B'), Symbology::Ean8);
  EXPECT_EQ(SymbologyOf('C'), Symbology::UpcA);
  EXPECT_EQ(SymbologyOf('D'), Symbology::UpcE);
  EXPECT_EQ(SymbologyOf('E'), Symbology::Code39);
  for (char c : {'F', 'X', '1', 'a'}) EXPECT_EQ(SymbologyOf(c), Symbology::Code128) << c;
  EXPECT_EQ(ThermalSymbologyOf('F'), Symbology::Code39);
  EXPECT_EQ(ThermalSymbologyOf('D'), Symbology::UpcE);
}

}  // namespace
}  // namespace barcodes
