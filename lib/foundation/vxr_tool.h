#pragma once
// TVxrTool: the library's keyed byte scrambler. A key schedule mixes a text
// key into a 64-byte table; a subtract-with-borrow generator over that table
// gives one byte per data byte, and each data byte is combined with its
// generator byte and with the previous scrambled byte. Unscrambling with the
// same key restores the bytes. The result also carries a checksum of the
// plain bytes.
//
// This only obscures data from a casual look: the scheme is fixed, the key
// short and the output trivially recoverable by anyone who has the program.
// It is no protection of secrets and nothing may rely on it as such.
//
//   int sum = TVxrTool::SimpleConvert(key, data, size, false, nullptr);  // scramble in place
//   TVxrTool::SimpleConvert(key, data, size, true, nullptr);             // and back
#include <cstdint>

#include "platform/rtl/text.h"

class TVxrTool {
 public:
  static constexpr int TableSize = 64;

  explicit TVxrTool(const AnsiString& key);

  // Key schedule: the table, position and borrow made afresh from the key.
  void Init(const AnsiString& key);

  // Writes `count` consecutive terms of the tool's fixed integer sequence,
  // starting after its first `skip` terms, as bytes (low 8 bits). Nothing
  // for count <= 0; a negative skip counts as 0.
  static void WriteFNs(unsigned char* bytes, int skip, int count);
  // Eight key characters (0..255) taken cyclically from position `offset`
  // on; eight 0 for an empty key.
  static void GetPVals(int* values, const AnsiString& key, int offset);
  // Exclusive or of the four selected values (indexes 0..7), complemented
  // when `invert` is set.
  static unsigned char Crc4PVals(const int* values, int i1, int i2, int i3, int i4, bool invert);

  // The generator's next byte.
  unsigned char GetRndVal();
  // byte XOR previous XOR the next generator byte.
  unsigned char ConvertByte(unsigned char byte, unsigned char previous);
  // Adds `byte` at `position` into two of the three checksum bytes.
  static void CntCrc(unsigned char& crc1, unsigned char& crc2, unsigned char& crc3, unsigned char byte,
                     int position);

  // Converts `size` bytes of `data` (read from `source` instead when it is
  // not null; source is left unchanged) and returns the checksum of the
  // plain bytes. A size of 0 or less (or no data) changes nothing and
  // returns 0. Scrambling and unscrambling start from a freshly keyed tool.
  int Convert(unsigned char* data, int size, bool unscramble, const unsigned char* source = nullptr);

  // Convert with a tool of its own keyed with `key`.
  static int SimpleConvert(const AnsiString& key, unsigned char* data, int size, bool unscramble,
                           const unsigned char* source = nullptr);

 private:
  unsigned char table_[TableSize] = {};
  std::int32_t position_ = TableSize - 1;
  bool borrow_ = false;
};
