#pragma once
// Barcode symbols without drawing: the value checks and the module patterns
// of EAN-13, EAN-8, UPC-A, UPC-E, Code 39 and Code 128. A value goes in with
// the client's format letter in front ("A5901234123457"); the result is a
// row of modules (or, for Code 39, of narrow and wide elements) and a result
// code. The driver build draws these rows; the thermal builds use the checks
// and the letter selection before they hand a value to the printer.
#include <cstdint>
#include <string_view>
#include <vector>

namespace barcodes {

// Result codes of the symbology routines, as the status texts name them.
enum : std::uint8_t {
  kOk = 0,
  kNoMemory = 1,   // working memory not obtained
  kBadLength = 6,  // length out of range
  kBadChar = 7,    // a character outside the symbology's set (or a wrong check digit)
};

enum class Symbology : std::uint8_t { Ean13, Ean8, UpcA, UpcE, Code39, Code128 };

// The symbology a format letter selects in the driver build: "A" EAN-13,
// "B" EAN-8, "C" UPC-A, "D" UPC-E, "E" Code 39, any other Code 128.
Symbology SymbologyOf(char letter);
// The thermal builds' reading of the letter: "A" to "D" as above, any other
// Code 39.
Symbology ThermalSymbologyOf(char letter);

// A row of positions, one bit each, the first position in the most
// significant bit of the first byte. Bits are only ever set, so a row
// starts all clear.
class TBitRow {
 public:
  void Reset(std::size_t positions);  // all clear, room for `positions`
  void setbit(std::size_t n) { bytes_[n >> 3] |= static_cast<std::uint8_t>(0x80u >> (n & 7)); }
  bool testbit(std::size_t n) const { return (bytes_[n >> 3] & (0x80u >> (n & 7))) != 0; }
  // Positions written so far (the encoders' running position).
  std::size_t size() const { return count_; }
  void Append(bool on) {
    if (on) setbit(count_);
    ++count_;
  }
  // Appends the low `n` bits of `pattern`, most significant first.
  void AppendBits(std::uint32_t pattern, int n) {
    for (int i = n - 1; i >= 0; --i) Append(((pattern >> i) & 1u) != 0);
  }
  std::size_t capacity() const { return bytes_.size() * 8; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
};

// ---- EAN and UPC ---------------------------------------------------------

// Number sets of each digit as 7-bit patterns (bit 6 the first module, 1 a
// bar): L (set A) and G (set B); R (set C) is the complement of L.
extern const std::uint8_t ean_patterns[10][2];
// Parity of the six left digits of an EAN-13 by its leading digit, bit 5
// for the first: 1 G code, 0 L code.
extern const std::uint8_t ean13_parity[10];
// Parity of the six UPC-E digits by check digit, for number systems 0 and 1.
extern const std::uint8_t upce_parity[10][2];

bool checkEAN(char c);
// The modulo-10 check digit of `digits` (weights 3 and 1 from the right,
// the check digit not included).
char EanCheckDigit(std::string_view digits);
// The eleven digits of the UPC-A that a UPC-E of number system `ns` and six
// digits stands for (the check digit not included).
void ExpandUpcE(char ns, std::string_view six, char out[11]);

// Module counts of the four symbols: 95, 67, 95, 51.
int EanModules(Symbology s);
// Checks `text` (format letter first, counted in the length) and writes its
// modules (1 a bar) into `row`: length, then characters, then the UPC-E
// number system, then the check digit. A check digit that does not match
// the other digits is refused like a character outside the set, since a
// scanner would refuse the symbol.
std::uint8_t EncodeEan(Symbology s, std::string_view text, TBitRow& row);

// ---- Code 39 -------------------------------------------------------------

inline constexpr std::size_t kCode39MaxLength = 21;  // format letter included
bool checkCODE39(char c);
// Nine elements, the first (a bar) in bit 8: 1 wide, 0 narrow; bars and
// spaces alternate. The asterisk gives the start/stop pattern; any other
// character outside the set gives 0.
std::uint16_t encode39(char c);
// Checks `text` (format letter first) and writes its elements: start
// asterisk, the data, stop asterisk, ten positions per character (nine
// elements, then the narrow gap), 1 meaning wide. Even positions are bars.
// A value of the letter alone gives an empty row and kOk.
std::uint8_t EncodeCode39(std::string_view text, TBitRow& elements);

// ---- Code 128 ------------------------------------------------------------

inline constexpr std::size_t kCode128MaxLength = 100;  // format letter included
inline constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99;
bool checkCODE128(char c);
// Eleven modules of symbol value 0..105, the first in bit 10, 1 a bar; any
// other value gives 0.
std::uint16_t encode128(int value);
// The 13 modules of the stop pattern.
inline constexpr std::uint16_t kCode128Stop = 0x18EB;  // 1100011101011
// Checks `text` (format letter first) and chooses the symbol values with
// code sets B and C: runs of four or more digits in set C (an odd run's last
// digit in set B), everything else in set B. `values` receives the start
// value, data and code changes, and the check value; `row` the modules of
// all of them and the stop pattern. A value of the letter alone gives empty
// results and kOk.
std::uint8_t EncodeCode128(std::string_view text, std::vector<std::uint8_t>& values, TBitRow& row);

}  // namespace barcodes
