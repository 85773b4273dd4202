// Encoding speed of the barcode symbols: 100,000 EAN-13 and 100,000 Code 128
// values turned into module patterns, against libzint encoding the same
// values in the same run. Goal: no slower than zint.
//
//   build/server/driver/qxs_gdi_barcode_bench [values]
#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/driver/barcode_symbols.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The fixed seed makes every run encode the same values.
std::vector<std::string> Ean13Values(int n) {
  std::vector<std::string> v;
  v.reserve(static_cast<std::size_t>(n));
  unsigned seed = 12345;
  for (int i = 0; i < n; ++i) {
    std::string d;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Takes the digit from the upper half, since the low bits of such a generator repeat after
      // short periods.
      d += static_cast<char>('0' + (seed >> 16) % 10);
    }
    // EncodeEan refuses a wrong check digit, so the matching one is appended.
    v.push_back(d + barcodes::EanCheckDigit(d));
  }
  return v;
}

// Shop codes: article numbers, batch numbers with letters, digit runs that
// switch sets.
std::vector<std::string> Code128Values(int n) {
  // Every form is passed both numbers; those with one conversion ignore the second. For i = 3 the
  // fourth form gives 23757-0003, which starts in set C, drops to set B for the odd 7 and the
  // dash, and goes back to set C.
  static const char* const kForms[] = {"%06d", "LOT%05dA", "AB%08dcd", "%04d-%04d", "P%d/%dX"};
  std::vector<std::string> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, kForms[i % 5], i * 7919 % 1000000, i % 10000);
    v.push_back(buf);
  }
  return v;
}

template <class F>
double Seconds(F f) {
  const auto start = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double Zint(int symbology, const std::vector<std::string>& values, long& check) {
  // One symbol serves all values, and creating it stays outside the timed part; it has to be
  // cleared before each encoding.
  zint_symbol* sym = ZBarcode_Create();
  const double s = Seconds([&] {
    for (const auto& v : values) {
      ZBarcode_Clear(sym);
      sym->symbology = symbology;
      // zint reports warnings below 5 and errors from 5 up.
      if (ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size())) >= 5)
        std::fprintf(stderr, "zint refused %s\n", v.c_str());
      check += sym->width;
    }
  });
  ZBarcode_Delete(sym);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const auto ean = Ean13Values(n);
  const auto c128 = Code128Values(n);
  std::vector<std::string> eanText, c128Text;
  // The format letter goes only into the copies for our encoders, made before timing starts; zint
  // gets the bare values.
  for (const auto& v : ean) eanText.push_back("A" + v);
  for (const auto& v : c128) c128Text.push_back("F" + v);

  // Adding up row sizes and widths and printing the total keeps the encoded results in use.
  long check = 0;
  // The row and the values are reused across calls, so their memory is not obtained anew for each
  // symbol.
  barcodes::TBitRow row;
  std::vector<std::uint8_t> values;
  const double oursEan = Seconds([&] {
    for (const auto& t : eanText) {
      if (barcodes::EncodeEan(barcodes::Symbology::Ean13, t, row) != barcodes::kOk)
        std::fprintf(stderr, "refused %s\n", t.c_str());
      check += static_cast<long>(row.size());
    }
  });
  const double oursC128 = Seconds([&] {
    for (const auto& t : c128Text) {
      if (barcodes::EncodeCode128(t, values, row) != barcodes::kOk) std::fprintf(stderr, "refused %s\n", t.c_str());
      check += static_cast<long>(row.size());
    }
  });
  const double zintEan = Zint(BARCODE_EANX, ean, check);
  const double zintC128 = Zint(BARCODE_CODE128, c128, check);

  std::printf("%d values each (check %ld)\n", n, check);
  std::printf("EAN-13    ours %8.1f ms  libzint %8.1f ms  ratio %.2f\n", oursEan * 1e3, zintEan * 1e3,
              oursEan / zintEan);
  std::printf("Code 128  ours %8.1f ms  libzint %8.1f ms  ratio %.2f\n", oursC128 * 1e3, zintC128 * 1e3,
              oursC128 / zintC128);
  // Both symbologies have to meet the goal for exit code 0.
  const bool ok = oursEan <= zintEan && oursC128 <= zintC128;
  std::printf("goal (no slower than zint): %s\n", ok ? "met" : "missed");
  return ok ? 0 : 1;
}
