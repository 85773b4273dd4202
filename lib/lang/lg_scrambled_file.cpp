// The scrambled language file: the same records as the open-text file, each
// turned into one line of hexadecimal digits. Every record carries the
// checksum of its text, the checksum of the file's header, its index and its
// length, and its bytes are chained to one another, so a record that was
// edited, moved or taken from another file is refused with the code of the
// first check it fails.
#include <string>
#include <string_view>
#include <vector>

#include "lib/foundation/exception_language.h"
#include "lib/foundation/m_file.h"
#include "lib/foundation/tx_tools.h"
#include "lib/lang/lg_file_common.h"
#include "lib/lang/lg_tools.h"
#include "platform/rtl/exceptions.h"

using namespace lg_file;

const AnsiString TMLgTools::ScrambleKey = "NorvelQX";

namespace {

constexpr std::string_view kScrambledMarker = "MLGXFileFormatScrambled";
// The sum is 1 + 1 + 8 + 4. S_Descramble tests the byte positions 0, 1, 10 and 14 directly, so a
// new layout must be changed there as well.
constexpr int kPlainHeaderSize = 14;  // text checksum, header checksum, 8 index digits, 4 length digits

// The key repeats over the record: with eight key bytes, position 8 uses the first one again. An
// empty key gives 0 and leaves just the chaining.
unsigned char KeyByte(const AnsiString& key, std::size_t j) {
  return key.empty() ? 0 : static_cast<unsigned char>(key[j % key.size()]);
}

// Fills from the right, so 42 in width 8 becomes "00000042". A value with more digits than the
// width would lose its leading ones, which is why S_Scramble limits both numbers first.
void AppendDigits(AnsiString& out, int value, int width) {
  AnsiString digits(static_cast<std::size_t>(width), '0');
  for (int k = width - 1; k >= 0 && value > 0; --k) {
    digits[static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal count of 0 or more, no sign, fitting an int.
bool ReadCount(const AnsiString& text, int& count) {
  count = 0;
  if (text.empty()) return false;
  std::size_t i = 0;
  // One leading "+" is accepted, but not on its own.
  if (text[0] == '+') ++i;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    // Testing after each digit keeps v small enough that the next multiplication cannot overflow,
    // however long the text is.
    if (v > 2147483647LL) return false;
  }
  count = static_cast<int>(v);
  return true;
}

// The length reported is that of the whole record block, with header line and line breaks, not
// just of the entry's texts.
[[noreturn]] void RecordTooLong(const AnsiString& moduleId, const AnsiString& textId, std::size_t length) {
  const AnsiString what = moduleId + "." + textId + " (" + std::to_string(length) + ")";
  if (qx::ExceptionTextsInEnglish())
    throw Exception(AnsiString("[TMLgTools] The entry ") + what +
                    " is too long for the scrambled language file (at most 9999 bytes per record); "
                    "nothing was written.");
  throw Exception(A("[TMLgTools] Wpis ") + what +
                  A(" jest za długi dla zaszyfrowanego pliku językowego (najwyżej 9999 bajtów na rekord); "
                    "nic nie zapisano."));
}

}  // namespace

// The XOR of all bytes, 0 for empty text; "AB" gives 0x41 ^ 0x42 = 0x03.
std::uint8_t TMLgTools::S_CountChecksum(const AnsiString& text) {
  std::uint8_t sum = 0;
  for (char c : text) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

// The parts are joined without separators and the count follows in decimal, so "A", "1", "PL" and
// 3 are summed as "A1PL3". Writer and reader must both build exactly this string, or the records
// are refused.
std::uint8_t TMLgTools::S_CountHeaderChecksum(const AnsiString& product, const AnsiString& version,
                                              const AnsiString& language, int count) {
  return S_CountChecksum(TrimBlanksAndControls(product) + TrimBlanksAndControls(version) +
                         TrimBlanksAndControls(language) + std::to_string(count));
}

AnsiString TMLgTools::S_CharToHexStr(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return AnsiString{kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

bool TMLgTools::S_HexStrToChar(std::uint8_t& byte, char first, char second) {
  bool ok = true;
  const int hi = TxTools::Char2Hex(first, ok);
  const int lo = TxTools::Char2Hex(second, ok);
  byte = ok ? static_cast<std::uint8_t>(hi * 16 + lo) : 0;
  return ok;
}

AnsiString TMLgTools::S_Scramble(std::uint8_t headerChecksum, int index, const AnsiString& text,
                                 const AnsiString& key) {
  // Taken over the whole text, although at most MaxRecordTextLength bytes are stored below. The
  // length must therefore be checked before the call, as S_WriteStringByIdx does.
  const std::uint8_t textChecksum = S_CountChecksum(text);
  const int idx = index < 0 ? 0 : (index > MaxRecordIndex ? MaxRecordIndex : index);
  const int n = text.size() > static_cast<std::size_t>(MaxRecordTextLength) ? MaxRecordTextLength
                                                                              : static_cast<int>(text.size());
  AnsiString plain;
  plain.reserve(static_cast<std::size_t>(kPlainHeaderSize + n));
  plain += static_cast<char>(textChecksum);
  plain += static_cast<char>(headerChecksum);
  AppendDigits(plain, idx, 8);
  AppendDigits(plain, n, 4);
  plain.append(text, 0, static_cast<std::size_t>(n));

  AnsiString line;
  line.reserve(plain.size() * 2);
  unsigned char r = 0;
  for (std::size_t j = 0; j < plain.size(); ++j) {
    // r is the XOR of all plain bytes so far; the key is laid over the output only and never
    // enters the chain. Plain bytes 0x10, 0x22 with key bytes 0x01, 0x02 give r = 0x10, 0x32 and
    // the digits "1130".
    r ^= static_cast<unsigned char>(plain[j]);
    line += S_CharToHexStr(static_cast<std::uint8_t>(r ^ KeyByte(key, j)));
  }
  return line;
}

AnsiString TMLgTools::S_Descramble(int& errorCode, std::uint8_t headerChecksum, int index, const AnsiString& line,
                                   const AnsiString& key) {
  // An empty result is also what a valid record with empty text gives, so callers must look at
  // errorCode. It is set to the length error first because the early returns below depend on that.
  errorCode = mlgdeLength;
  if (line.size() % 2 != 0) return AnsiString();
  const std::size_t bytes = line.size() / 2;
  // The first test also protects the second: with fewer than 14 bytes the unsigned subtraction
  // would wrap round to a huge number.
  if (bytes < static_cast<std::size_t>(kPlainHeaderSize) ||
      bytes - kPlainHeaderSize > static_cast<std::size_t>(MaxRecordTextLength))
    return AnsiString();
  const int n = static_cast<int>(bytes) - kPlainHeaderSize;

  AnsiString text;
  text.reserve(static_cast<std::size_t>(n));
  std::uint8_t expectedTextChecksum = 0;
  int indexField = 0, lengthField = 0;
  unsigned char previous = 0;
  for (std::size_t j = 0; j < bytes; ++j) {
    std::uint8_t b = 0;
    if (!S_HexStrToChar(b, line[2 * j], line[2 * j + 1])) {
      errorCode = mlgdeHexDigit;
      return AnsiString();
    }
    // Undoes the chain: removing the key gives the writer's r, and XOR with the r before it gives
    // the plain byte. The digits "1130" with key bytes 0x01, 0x02 give 0x10, then 0x32 ^ 0x10 =
    // 0x22. It is r, not the plain byte, that must be kept for the next round.
    const unsigned char running = static_cast<unsigned char>(b ^ KeyByte(key, j));
    const unsigned char plain = static_cast<unsigned char>(running ^ previous);
    previous = running;
    if (j == 0) {
      expectedTextChecksum = plain;
    } else if (j == 1) {
      if (plain != headerChecksum) {
        errorCode = mlgdeHeaderChecksum;
        return AnsiString();
      }
    } else if (j < 10) {
      if (!IsDigit(static_cast<char>(plain))) {
        errorCode = mlgdeIndexDigit;
        return AnsiString();
      }
      // Eight digits reach at most 99999999, so the sum fits an int.
      indexField = indexField * 10 + (plain - '0');
    } else if (j < 14) {
      if (!IsDigit(static_cast<char>(plain))) {
        errorCode = mlgdeLengthDigit;
        return AnsiString();
      }
      lengthField = lengthField * 10 + (plain - '0');
    } else {
      // A zero byte in the text is refused with the length-field code. Text encoded by
      // EcodeStringNoPar has none, as it writes that character as "\HEX0000".
      if (plain == 0) {
        errorCode = mlgdeLengthField;
        return AnsiString();
      }
      text += static_cast<char>(plain);
    }
  }
  // The stored index must be the record's place in the file, so a line that was moved, or that
  // follows a removed one, is refused.
  if (indexField != index) {
    errorCode = mlgdeIndex;
    return AnsiString();
  }
  // n comes from the length of the line itself, so the record's own length field has to agree with
  // it.
  if (lengthField != n) {
    errorCode = mlgdeLengthField;
    return AnsiString();
  }
  if (S_CountChecksum(text) != expectedTextChecksum) {
    errorCode = mlgdeTextChecksum;
    return AnsiString();
  }
  errorCode = mlgdeOK;
  return text;
}

// Must run before any record is written, since each record carries the checksum returned here. All
// four property lines are written even when a value is empty, because S_ReadHeader expects each at
// its fixed place.
void TMLgTools::S_WriteHeader(AnsiString& file, std::uint8_t& headerChecksum) {
  const int count = GetStringCount();
  headerChecksum = S_CountHeaderChecksum(Product(), Version(), Language(), count);
  file += kScrambledMarker;
  file += "\r\n\\PRODUCT:" + TrimBlanksAndControls(Product());
  file += "\r\n\\VERSION:" + TrimBlanksAndControls(Version());
  file += "\r\n\\LANGUAGE:" + TrimBlanksAndControls(Language());
  file += "\r\n\\STRINGS:" + std::to_string(count) + "\r\n";
}

bool TMLgTools::S_WriteStringByIdx(AnsiString& file, std::uint8_t headerChecksum, int index,
                                   const AnsiString& key) {
  AnsiString moduleId, textId, context, original, translation;
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  // False means that the index is past the end, which also ends the saving loop.
  if (!GetEncodedStringByIdx(index, moduleId, textId, argUsed, dfm, context, status, original, translation))
    return false;
  const AnsiString text = EncodeStringForFile(moduleId, textId, argUsed, dfm, status, context, original, translation);
  // A longer record would be cut and then fail its checksum on reading,
  // losing it and every record behind it: refuse to write such a file.
  if (text.size() > static_cast<std::size_t>(MaxRecordTextLength)) RecordTooLong(moduleId, textId, text.size());
  file += S_Scramble(headerChecksum, index, text, key);
  file += "\r\n";
  return true;
}

void TMLgTools::SaveStringsToScrambledFile(const AnsiString& key) {
  AnsiString file;
  std::uint8_t headerChecksum = 0;
  S_WriteHeader(file, headerChecksum);
  // The header names the count taken above; the records must match it.
  const int count = GetStringCount();
  // Indexes start at 0, so the last one is count - 1. An empty database passes and gives a file
  // with just the header.
  if (count - 1 > MaxRecordIndex) {
    throw Exception(qx::ExceptionTextsInEnglish()
                        ? AnsiString("[TMLgTools] Too many entries for the scrambled language file.")
                        : A("[TMLgTools] Za dużo wpisów dla zaszyfrowanego pliku językowego."));
  }
  int index = 0;
  while (index < count && S_WriteStringByIdx(file, headerChecksum, index, key)) ++index;
  // The file on disk is not touched before this point, so an exception about a record that is too
  // long leaves the previous file as it was.
  WriteWholeLanguageFile(FilePath(), file);
}

// Returns 0 and leaves the file at its first record, or returns an error code. The checksum handed
// back is what the records are then checked against.
int TMLgTools::S_ReadHeader(TMFile& file, std::uint8_t& headerChecksum, int& count, bool takeHeader) {
  headerChecksum = 0;
  count = 0;
  AnsiString line;
  if (!file.ReadLine(line, "\r\n") || !TxTools(line).ContainsStr(kScrambledMarker, true))
    return ErrNotScrambledFile;

  static constexpr std::string_view kKeys[] = {"\\PRODUCT:", "\\VERSION:", "\\LANGUAGE:", "\\STRINGS:"};
  AnsiString values[4];
  for (int k = 0; k < 4; ++k) {
    if (!file.ReadLine(line, "\r\n")) return ErrFileEnds;
    const std::string_view key = kKeys[k];
    // Each key must stand at the very start of its own line and in this order; the lines are not
    // searched for it.
    if (TxTools(line).NCompare(key, static_cast<int>(key.size()), true) != 0) return ErrNotScrambledFile;
    values[k] = line.substr(key.size());
  }
  // Cleaned as the property setters clean them, so that the checksum is
  // taken over the same bytes the writer took it over.
  for (int k = 0; k < 3; ++k) values[k] = ValidateDescriptionText(values[k]);
  if (!ReadCount(TrimBlanksAndControls(values[3]), count)) {
    count = 0;
    return ErrNotScrambledFile;
  }
  headerChecksum = S_CountHeaderChecksum(values[0], values[1], values[2], count);
  // The properties are set only after all header checks have passed, so a refused header changes
  // none of them.
  if (takeHeader) {
    SetProduct(values[0]);
    SetVersion(values[1]);
    SetLanguage(values[2]);
  }
  return 0;
}

int TMLgTools::S_ReadStringByIdx(TMFile& file, std::uint8_t headerChecksum, int index, const AnsiString& key) {
  AnsiString line;
  if (!file.ReadLine(line, "\r\n")) return ErrFileEnds;
  int code = 0;
  const AnsiString text = S_Descramble(code, headerChecksum, index, line, key);
  // The codes of S_Descramble and the Err constants share one return value, with 0 as success.
  if (code != 0) return code;

  AnsiString moduleId, textId, context, original, translation;
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  std::size_t start = 0;
  // The <= lets an empty text go through once. The last piece sets start to size + 1, which ends
  // the loop. A "\r\n" gives an empty piece between its two characters.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) end = text.size();
    const AnsiString blockLine = text.substr(start, end - start);
    switch (KindOfRecordLine(blockLine)) {
      case RecordLine::Original:
        original.append(blockLine, 1);
        break;
      case RecordLine::Translation:
        translation.append(blockLine, 1);
        break;
      case RecordLine::Header:
        // The line holds a single record, so unlike in the open-text loader the texts need no
        // clearing here and the entry is stored once, after the loop.
        DecodeStringHeader(moduleId, textId, argUsed, dfm, status, context, blockLine);
        break;
      case RecordLine::Other:
        break;
    }
    start = end + 1;
  }
  if (moduleId.empty() || textId.empty()) return ErrNoIdentifier;
  SetEncodedString(moduleId, textId, true, argUsed, dfm, context, true, status, true, original, true, translation);
  return 0;
}

int TMLgTools::LoadStringsFromScrambledFile(const AnsiString& key, bool takeHeader) {
  TMFile f(nullptr);
  OpenForReading(f, FilePath());

  std::uint8_t headerChecksum = 0;
  int count = 0;
  int code = S_ReadHeader(f, headerChecksum, count, takeHeader);
  // Stops at the first record that fails and returns its code; the records before it are already
  // in the database and stay there. Lines beyond the header's count are not read.
  for (int index = 0; code == 0 && index < count; ++index) code = S_ReadStringByIdx(f, headerChecksum, index, key);
  return code;
}
