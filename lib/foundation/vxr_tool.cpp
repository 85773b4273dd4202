#include "lib/foundation/vxr_tool.h"

#include <memory>

namespace {

// Key offset advance per schedule pass.
constexpr int kKeyStride = 3;
// Which four of the eight key values each byte of a pass mixes, and which
// bit of the pass number complements it.
constexpr int kPick[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
constexpr int kPassBit[4] = {0, 1, 2, 3};
// Generator taps, counted ahead of the position.
constexpr int kTap1 = 24;
constexpr int kTap2 = 55;

}  // namespace

TVxrTool::TVxrTool(const AnsiString& key) { Init(key); }

// The sequence is the Fibonacci numbers (1, 1, 2, 3, 5, ...); only their low
// 8 bits are ever used, so they are computed modulo 256.
void TVxrTool::WriteFNs(unsigned char* bytes, int skip, int count) {
  if (!bytes || count <= 0) return;
  if (skip < 0) skip = 0;
  unsigned char a = 1, b = 1;  // term i and term i + 1
  for (int i = 0; i < skip; ++i) {
    const unsigned char n = static_cast<unsigned char>(a + b);
    a = b;
    b = n;
  }
  for (int i = 0; i < count; ++i) {
    bytes[i] = a;
    const unsigned char n = static_cast<unsigned char>(a + b);
    a = b;
    b = n;
  }
}

void TVxrTool::GetPVals(int* values, const AnsiString& key, int offset) {
  const int len = static_cast<int>(key.size());
  for (int i = 0; i < 8; ++i) {
    if (len == 0) {
      values[i] = 0;
      continue;
    }
    // Offsets are non-negative in every use; a negative one is taken modulo
    // the length all the same.
    const long long at = ((static_cast<long long>(offset) + i) % len + len) % len;
    values[i] = static_cast<unsigned char>(key[static_cast<std::size_t>(at)]);
  }
}

unsigned char TVxrTool::Crc4PVals(const int* values, int i1, int i2, int i3, int i4, bool invert) {
  unsigned char r = static_cast<unsigned char>(values[i1] ^ values[i2] ^ values[i3] ^ values[i4]);
  if (invert) r = static_cast<unsigned char>(~r);
  return r;
}

void TVxrTool::Init(const AnsiString& key) {
  WriteFNs(table_, 0, TableSize);
  int vals[8];
  for (int r = 0; r < 16; ++r) {
    GetPVals(vals, key, r * kKeyStride);
    for (int j = 0; j < 4; ++j) {
      const bool invert = ((r >> kPassBit[j]) & 1) != 0;
      table_[4 * r + j] ^= Crc4PVals(vals, kPick[j][0], kPick[j][1], kPick[j][2], kPick[j][3], invert);
    }
  }
  position_ = TableSize - 1;
  borrow_ = false;
}

unsigned char TVxrTool::GetRndVal() {
  int d = static_cast<int>(table_[(position_ + kTap1) % TableSize]) -
          static_cast<int>(table_[(position_ + kTap2) % TableSize]) - (borrow_ ? 1 : 0);
  if (d > 0) {
    borrow_ = false;
  } else {
    borrow_ = true;
    d += 256;
  }
  const unsigned char out = static_cast<unsigned char>(d & 0xFF);
  table_[position_] = out;
  position_ = position_ == 0 ? TableSize - 1 : position_ - 1;
  return out;
}

unsigned char TVxrTool::ConvertByte(unsigned char byte, unsigned char previous) {
  return static_cast<unsigned char>(byte ^ previous ^ GetRndVal());
}

void TVxrTool::CntCrc(unsigned char& crc1, unsigned char& crc2, unsigned char& crc3, unsigned char byte,
                      int position) {
  int k = position % 3;
  if (k < 0) k += 3;
  if (k == 0) {
    crc1 ^= byte;
    crc2 ^= byte;
  } else if (k == 1) {
    crc1 ^= byte;
    crc3 ^= byte;
  } else {
    crc2 ^= byte;
    crc3 ^= byte;
  }
}

int TVxrTool::Convert(unsigned char* data, int size, bool unscramble, const unsigned char* source) {
  if (!data || size <= 0) return 0;
  unsigned char previous = 0, c1 = 0, c2 = 0, c3 = 0;
  for (int p = 0; p < size; ++p) {
    const unsigned char in = source ? source[p] : data[p];
    unsigned char out;
    if (!unscramble) {
      CntCrc(c1, c2, c3, in, p);
      out = ConvertByte(in, previous);
      previous = out;
    } else {
      out = ConvertByte(in, previous);
      CntCrc(c1, c2, c3, out, p);
      previous = in;
    }
    data[p] = out;
  }
  return static_cast<int>(c1) + static_cast<int>(c2) + (static_cast<int>(c3) << 16);
}

int TVxrTool::SimpleConvert(const AnsiString& key, unsigned char* data, int size, bool unscramble,
                            const unsigned char* source) {
  auto tool = std::make_unique<TVxrTool>(key);
  return tool->Convert(data, size, unscramble, source);
}
