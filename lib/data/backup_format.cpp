// The bytes of a backup file: header lines and checksum, block header
// lines, data type names, stuffing, and the text of field definitions and
// record values.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "lib/data/backup.h"
#include "lib/data/custom_data_set.h"
#include "lib/data/data_set.h"
#include "lib/data/field.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_time.h"

namespace {

constexpr char kSignature[] = "VX5DATA_BACKUP_FILE";
constexpr char kUnfinished[] = "<UNFINISHED FILE>";

bool IsEnd(std::uint8_t c) { return c == 0x04 || c == '\r' || c == '\n'; }

// Removes every CR, LF and zero byte, trimmed before and after.
AnsiString OneLine(const AnsiString& s) {
  AnsiString t = Trim(s);
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }), t.end());
  return Trim(t);
}

std::uint8_t XorOf(std::string_view s) {
  std::uint8_t x = 0;
  for (char c : s) x ^= static_cast<std::uint8_t>(c);
  return x;
}

AnsiString Hex(unsigned long long v, int digits) { return IntToHex(v, digits); }

bool ParseHex(std::string_view s, std::uint32_t& value) {
  if (s.empty()) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  value = v;
  return true;
}

AnsiString DateText(TDateTime d) { return TdtTools(d).ToString(fmtDateTimeCompressed); }
// (A tool made from a value: the default one would read the clock first.)
TDateTime DateFrom(const AnsiString& s) { return TdtTools(0.0).FromString(s, fmtDateTimeCompressed).Value(); }

char TypeLetter(TMFieldType t) {
  switch (t) {
    case mftInteger: return 'I';
    case mftFloat: return 'F';
    case mftExtended: return 'X';
    case mftDateTime: return 'D';
    default: return 'S';
  }
}

bool TypeOfLetter(std::uint8_t c, TMFieldType& t) {
  switch (c) {
    case 'S': case 's': t = mftString; return true;
    case 'I': case 'i': t = mftInteger; return true;
    case 'F': case 'f': t = mftFloat; return true;
    case 'X': case 'x': t = mftExtended; return true;
    case 'D': case 'd': t = mftDateTime; return true;
    default: return false;
  }
}

// The label of a header line, matched without regard to case; the value is
// the rest of the trimmed line, trimmed.
bool Label(const AnsiString& line, const char* label, AnsiString& value) {
  const std::size_t n = std::strlen(label);
  if (line.size() < n || !AnsiSameText(std::string_view(line).substr(0, n), label)) return false;
  value = Trim(std::string_view(line).substr(n));
  return true;
}

// A float or extended value's text: fixed point with at most 12 decimals,
// trailing zeros and a bare point removed, "." as the point, as backups
// have always held numbers. A value that text would not give back exactly
// (one with more decimals, or smaller than the twelfth decimal) gets the
// shortest fixed-point digits that do, so every finite number restores to
// itself; a reader of the 12-decimal form reads those digits just as well.
void AppendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += TfTools(v).ToDBField(0, 12);
    return;
  }
  const double magnitude = std::fabs(v);
  // A whole number of 4096ths is a decimal of at most 12 places: its
  // 12-decimal text is exact and is the text written, printed here
  // digit by digit.
  if (magnitude < 0x1p50) {
    const double scaled = magnitude * 4096.0;
    const auto units = static_cast<std::uint64_t>(scaled);
    if (static_cast<double>(units) == scaled) {
      char buf[40];
      char* p = buf;
      if (std::signbit(v)) *p++ = '-';
      p = std::to_chars(p, buf + sizeof buf, units >> 12).ptr;
      if (std::uint64_t fraction = (units & 4095) * 244140625ull) {
        // 1/4096 is 0.000244140625: twelve decimals, zeros at the end cut.
        char digits[12];
        for (int i = 11; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
        int n = 12;
        while (digits[n - 1] == '0') --n;
        *p++ = '.';
        std::memcpy(p, digits, static_cast<std::size_t>(n));
        p += n;
      }
      out.append(buf, p);
      return;
    }
  }
  char buf[400];
  // Below 8192 a double's rounding interval is narrower than 1e-12, so it
  // holds at most one 12-decimal number: when that number gives the value
  // back it is also the shortest text that does, and when none does the
  // shortest text is written anyway. Either way the shortest text is the
  // one written.
  if (magnitude < 8192.0) {
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    return;
  }
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 12).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  double back = 0;
  std::from_chars(buf, end, back, std::chars_format::fixed);
  if (std::memcmp(&back, &v, sizeof v) != 0)
    end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
  out.append(buf, end);
}

// A date value's 17 digits (YYYYMMDDHHNNSSmmm) put straight into the line;
// a date whose parts outgrow their digits takes the date tool's own text.
// With a cache, the calendar date of the last day seen is kept: dates
// decode as DecodeDateTime does, the day from the rounded milliseconds.
void AppendDate(std::string& out, TDateTime d, TMBackup::DayCache* cache = nullptr) {
  Word y, mo, day, h, mi, s, ms;
  if (cache && d >= MinDateTime - 1 && d <= MaxDateTime + 1) {
    const auto total = static_cast<long long>(std::nearbyint(d * MSecsPerDay));
    const long long date = DateDelta + total / MSecsPerDay;
    const long long time = (total < 0 ? -total : total) % MSecsPerDay;
    if (!cache->Known || cache->Day != date) {
      DecodeDate(d, cache->Year, cache->Month, cache->DayOfMonth);
      cache->Day = date;
      cache->Known = true;
    }
    y = cache->Year;
    mo = cache->Month;
    day = cache->DayOfMonth;
    h = static_cast<Word>(time / 3600000);
    mi = static_cast<Word>(time / 60000 % 60);
    s = static_cast<Word>(time / 1000 % 60);
    ms = static_cast<Word>(time % 1000);
  } else {
    DecodeDateTime(d, y, mo, day, h, mi, s, ms);
  }
  if (y > 9999 || mo > 99 || day > 99 || h > 99 || mi > 99 || s > 99 || ms > 999) {
    TMBackup::AppendEscaped(out, DateText(d));
    return;
  }
  char buf[17];
  auto put = [&buf](int at, int width, unsigned v) {
    for (int i = at + width - 1; i >= at; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
  };
  put(0, 4, y);
  put(4, 2, mo);
  put(6, 2, day);
  put(8, 2, h);
  put(10, 2, mi);
  put(12, 2, s);
  put(14, 3, ms);
  out.append(buf, sizeof buf);
}

// A number field's value as the number tool reads it. The form numbers
// are written in (a sign, digits, a point and digits) is converted here in
// one correctly rounded step, as the tool converts it: up to 15 digits and
// 22 decimals by one exact division, more by the library's converter.
// Anything else goes to the tool.
double NumberFrom(std::string_view s) {
  static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* q = begin;
  const bool negative = q != end && *q == '-';
  if (negative) ++q;
  std::uint64_t mantissa = 0;
  int digits = 0;
  const char* const whole = q;
  for (; q != end && *q >= '0' && *q <= '9'; ++q, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
  bool plain = q != whole;
  int decimals = 0;
  if (plain && q != end && *q == '.') {
    const char* const fraction = ++q;
    for (; q != end && *q >= '0' && *q <= '9'; ++q, ++digits)
      mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
    decimals = static_cast<int>(q - fraction);
    plain = decimals > 0;
  }
  if (plain && q == end) {
    if (digits <= 15 && decimals <= 22) {
      // Both numbers are exact doubles: the quotient is rounded once.
      const double v = static_cast<double>(mantissa) / kPowers[decimals];
      return negative ? -v : v;
    }
    double v = 0;
    const auto r = std::from_chars(begin, end, v, std::chars_format::fixed);
    if (r.ec == std::errc() && r.ptr == end) return v;
  }
  return TfTools().FromDBField(AnsiString(s)).Value();
}

// A date value's 17 digits read as the date tool reads them; any other
// text (or a date it refuses) goes to the tool.
// With a cache, the date of the last day's eight digits is kept.
TDateTime DateFromDigits(std::string_view s, TMBackup::DigitsCache* cache = nullptr) {
  if (s.size() == 17 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    auto part = [&s](int at, int width) {
      int v = 0;
      for (int i = at; i < at + width; ++i) v = v * 10 + (s[static_cast<std::size_t>(i)] - '0');
      return v;
    };
    TDateTime date, time;
    bool dated;
    if (cache && cache->Known && std::memcmp(cache->Digits, s.data(), sizeof cache->Digits) == 0) {
      date = cache->Date;
      dated = true;
    } else {
      dated = TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), date);
      if (dated && cache) {
        std::memcpy(cache->Digits, s.data(), sizeof cache->Digits);
        cache->Date = date;
        cache->Known = true;
      }
    }
    if (dated && TryEncodeTime(part(8, 2), part(10, 2), part(12, 2), part(14, 3), time))
      return ComposeDateTime(date, time);
  }
  return DateFrom(AnsiString(s));
}

int IntOr(std::string_view s, int fallback) {
  // Up to nine digits after an optional minus, as integers are written,
  // always fit; any other text is read by the library's rules.
  const std::size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() > sign && s.size() - sign <= 9) {
    int v = 0;
    std::size_t i = sign;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) return sign ? -v : v;
  }
  int v;
  return TryStrToInt(s, v) ? v : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// The header record.

void TMBackupHeader::Reset() {
  FileIndex = 0;
  BlockSize = 16384;
  CurrentBackup = Now();
  Incremental = false;
  PreviousBackup = 0;
  for (AnsiString* s : {&EncryptionMethod, &ProgramName, &ProgramVersion, &DatabaseID, &BackupType, &User,
                        &Station, &Comment, &Param1, &Param2, &Param3, &Param4, &Param5, &Param6, &Param7, &Param8})
    s->clear();
}

void TMBackupHeader::Validate() {
  if (FileIndex < 0) FileIndex = 0;
  BlockSize = std::clamp(BlockSize, 1024, 1048576);
  if (Incremental) {
    if (PreviousBackup > CurrentBackup) PreviousBackup = CurrentBackup;
  } else {
    PreviousBackup = 0;
  }
  // A zero byte would end the header line where it stands when read back.
  for (AnsiString* s : {&EncryptionMethod, &ProgramName, &ProgramVersion, &DatabaseID, &BackupType, &User,
                        &Station, &Comment, &Param1, &Param2, &Param3, &Param4, &Param5, &Param6, &Param7, &Param8})
    *s = OneLine(*s);
}

// ---------------------------------------------------------------------------
// Names, header and block header lines.

AnsiString TMBackup::ValidateDataType(const AnsiString& name) {
  const AnsiString plain = TxTools(std::string_view(Trim(name))).NoPl();
  AnsiString out;
  for (char c : plain)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out += c;
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

AnsiString TMBackup::FormatHeader(const TMBackupHeader& h, int blocks, bool lastFile, TDateTime start,
                                  TDateTime finish) {
  AnsiString out;
  std::uint8_t sum = 0;
  auto line = [&](const AnsiString& text) {
    sum ^= XorOf(Trim(text));
    out += text;
    out += "\r\n";
  };
  line(kSignature);
  if (blocks < 0) {
    line(kUnfinished);
  } else {
    AnsiString digits = IntToStr(blocks);
    digits = digits.size() < 9 ? AnsiString(9 - digits.size(), '0') + digits : digits.substr(digits.size() - 9);
    line("Blocks: " + digits);
  }
  line("File index: " + IntToStr(h.FileIndex));
  line(AnsiString("Last file: ") + (lastFile ? "Y" : "N"));
  line("Block size: " + IntToStr(h.BlockSize));
  line("Start: " + DateText(start));
  line("Finish: " + DateText(finish));
  line("Current backup: " + DateText(h.CurrentBackup));
  line(AnsiString("Incremental: ") + (h.Incremental ? "Y" : "N"));
  line("Previous backup: " + DateText(h.PreviousBackup));
  line("Encryption method: " + h.EncryptionMethod);
  line("Program name: " + h.ProgramName);
  line("Program version: " + h.ProgramVersion);
  line("Database ID: " + h.DatabaseID);
  line("Backup type: " + h.BackupType);
  line("User: " + h.User);
  line("Station: " + h.Station);
  line("Comment: " + h.Comment);
  const AnsiString* params[] = {&h.Param1, &h.Param2, &h.Param3, &h.Param4,
                                &h.Param5, &h.Param6, &h.Param7, &h.Param8};
  for (int i = 0; i < 8; ++i)
    if (!params[i]->empty()) line("Param" + IntToStr(i + 1) + ": " + *params[i]);
  out += "Checksum: " + Hex(sum, 2) + "\r\n";
  return out;
}

AnsiString TMBackup::FormatBlockHeader(std::int32_t number, const AnsiString& dataTypeName, std::int32_t length,
                                       std::uint8_t checksum) {
  AnsiString line("\x01");
  line += Hex(static_cast<std::uint32_t>(number), 8);
  line += Hex(static_cast<std::uint32_t>(length), 8);
  line += Hex(checksum, 2);
  line += dataTypeName;
  line += Hex(XorOf(line), 2);
  return line;
}

bool TMBackup::ParseBlockHeader(const AnsiString& raw, std::int32_t& number, AnsiString& dataTypeName,
                                std::int32_t& length, std::uint8_t& checksum) {
  AnsiString line = TrimRight(raw);
  if (line.empty()) return false;
  const std::uint8_t sum = XorOf(std::string_view(line).substr(0, line.size() >= 2 ? line.size() - 2 : 0));
  std::string_view rest = std::string_view(line).substr(1);
  std::uint32_t v = 0;
  auto field = [&](int digits) {
    if (rest.size() < static_cast<std::size_t>(digits) || !ParseHex(rest.substr(0, digits), v)) return false;
    rest.remove_prefix(digits);
    return true;
  };
  if (!field(8)) return false;
  number = static_cast<std::int32_t>(v);
  if (!field(8)) return false;
  length = static_cast<std::int32_t>(v);
  if (!field(2)) return false;
  checksum = static_cast<std::uint8_t>(v);
  if (rest.size() < 2) return false;
  dataTypeName = AnsiString(rest.substr(0, rest.size() - 2));
  return ParseHex(rest.substr(rest.size() - 2), v) && v == sum;
}

void TMBackup::WriteHeader(const TMBackupHeader& header, int blocks, bool lastFile, TDateTime start,
                           TDateTime finish) {
  const AnsiString text = FormatHeader(header, blocks, lastFile, start, finish);
  SetPointer(0);
  DoWrite(text.data(), static_cast<std::int32_t>(text.size()));
}

bool TMBackup::ReadHeader(TMBackupHeader& h, int& blocks, bool& lastFile, TDateTime& start, TDateTime& finish) {
  h.Reset();
  blocks = -1;
  lastFile = true;
  start = finish = 0;
  char sig[sizeof(kSignature) + 1] = {};
  const int want = static_cast<int>(sizeof(kSignature) - 1 + 2);
  if (DoRead(sig, want) != want || std::memcmp(sig, kSignature, sizeof(kSignature) - 1) != 0 ||
      sig[want - 2] != '\r' || sig[want - 1] != '\n')
    EMException::Raise<EMDataError>(1302, AnsiString());
  std::uint8_t sum = XorOf(kSignature);
  AnsiString raw;
  AnsiString* texts[] = {&h.EncryptionMethod, &h.ProgramName, &h.ProgramVersion, &h.DatabaseID, &h.BackupType,
                         &h.User, &h.Station, &h.Comment, &h.Param1, &h.Param2, &h.Param3, &h.Param4,
                         &h.Param5, &h.Param6, &h.Param7, &h.Param8};
  const char* textLabels[] = {"Encryption method:", "Program name:", "Program version:", "Database ID:",
                              "Backup type:", "User:", "Station:", "Comment:", "Param1:", "Param2:",
                              "Param3:", "Param4:", "Param5:", "Param6:", "Param7:", "Param8:"};
  while (DoReadLine(raw, "\r\n")) {
    const AnsiString line = Trim(raw);
    AnsiString v;
    if (Label(line, "Checksum:", v)) return AnsiSameText(v, Hex(sum, 2));
    sum ^= XorOf(line);
    if (Label(line, "Blocks:", v)) blocks = IntOr(v, -1);
    else if (Label(line, "File index:", v)) h.FileIndex = IntOr(v, -1);
    else if (Label(line, "Last file:", v)) lastFile = !(!v.empty() && (v[0] == 'N' || v[0] == 'n'));
    else if (Label(line, "Block size:", v)) h.BlockSize = IntOr(v, -1);
    else if (Label(line, "Start:", v)) start = DateFrom(v);
    else if (Label(line, "Finish:", v)) finish = DateFrom(v);
    else if (Label(line, "Current backup:", v)) h.CurrentBackup = DateFrom(v);
    else if (Label(line, "Incremental:", v)) h.Incremental = !(!v.empty() && (v[0] == 'N' || v[0] == 'n'));
    else if (Label(line, "Previous backup:", v)) h.PreviousBackup = DateFrom(v);
    else
      for (int i = 0; i < 16; ++i)
        if (Label(line, textLabels[i], v)) {
          *texts[i] = v;
          break;
        }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Stuffing and escapes.

void TMBackup::Stuff(const std::uint8_t* coded, int length, std::string& out) {
  out.resize(static_cast<std::size_t>(length) * 2);
  char* p = out.data();
  for (int i = 0; i < length; ++i) {
    // Eight bytes at a time while none of them needs stuffing (a byte below
    // 3 sets its top bit in the test word), which is nearly all of a text.
    while (length - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, coded + i, sizeof w);
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      if (((w - 3 * kOnes) & ~w & (0x80 * kOnes)) != 0) break;
      std::memcpy(p, &w, sizeof w);
      p += 8;
      i += 8;
    }
    if (i == length) break;
    const std::uint8_t c = coded[i];
    if (c <= 0x02) {
      *p++ = '\x02';
      *p++ = static_cast<char>('0' + c);
    } else {
      *p++ = static_cast<char>(c);
    }
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

int TMBackup::Unstuff(const std::uint8_t* stored, int length, std::uint8_t* out, int room, std::uint8_t& checksum) {
  checksum = 0;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    // The bytes up to the next stuffing byte are copied in one piece.
    const void* stuffed = std::memchr(stored + i, 0x02, static_cast<std::size_t>(length - i));
    const int plain = stuffed ? static_cast<int>(static_cast<const std::uint8_t*>(stuffed) - stored) - i : length - i;
    if (plain > 0) {
      if (plain > room - n) return -1;
      std::memcpy(out + n, stored + i, static_cast<std::size_t>(plain));
      checksum ^= XorBytes(stored + i, static_cast<std::size_t>(plain));
      n += plain;
      i += plain;
      if (i == length) break;
    }
    std::uint8_t c = stored[i];
    if (c == 0x02) {
      if (i + 1 >= length || stored[i + 1] < '0' || stored[i + 1] > '2') return -1;
      c = static_cast<std::uint8_t>(stored[++i] - '0');
    }
    if (n >= room) return -1;
    out[n++] = c;
    checksum ^= c;
  }
  return n;
}

std::uint8_t TMBackup::XorBytes(const std::uint8_t* bytes, std::size_t length) {
  // Eight bytes at a time, folded at the end.
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, sizeof w);
    wide ^= w;
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  auto x = static_cast<std::uint8_t>(wide);
  for (; i < length; ++i) x ^= bytes[i];
  return x;
}

void TMBackup::AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  // Most texts hold no control byte: they go in one piece. Eight bytes are
  // looked at a time (a byte below 0x10 sets its top bit in the test word).
  std::size_t i = 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (((w - 0x10 * kOnes) & ~w & (0x80 * kOnes)) != 0) break;
  }
  if (std::none_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                   [](char c) { return static_cast<std::uint8_t>(c) < 0x10; })) {
    out.append(text);
    return;
  }
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x10) {
      out += '\x03';
      out += kHex[c];
    } else {
      out += ch;
    }
  }
}

// ---------------------------------------------------------------------------
// Field definitions and record lines.

int TMBackup::StoreFieldDefinitions(const AnsiString& dataTypeName, TMCustomDataSet* ds, std::string& line) {
  line.clear();
  int n = 0;
  for (int index = 0;; ++index) {
    TMFieldType type = mftString;
    AnsiString name;
    if (index < ds->GetFieldCount()) {
      TMField* f = ds->Fields()->GetFields(index);
      type = f->DataType();
      name = f->FieldName();
    }
    if (OnStoreFieldDefinition) OnStoreFieldDefinition(this, dataTypeName, ds, index, type, name);
    if (Trim(name).empty()) break;
    // A name the reader would refuse (or one holding a separator) would
    // spoil the block: it fails here with the field naming error.
    TMField::ValidateName(name);
    if (n > 0) line += '\x04';
    line += TypeLetter(type);
    line += name;
    ++n;
  }
  line += "\r\n";
  return n;
}

bool TMBackup::StoreValues(const AnsiString& dataTypeName, TMCustomDataSet* ds, int definitions,
                           std::string& line) {
  line.clear();
  AnsiString asString;
  int asInteger = 0;
  double asFloat = 0;
  mextended asExtended = 0;
  TDateTime asDateTime = 0;
  TMField::StoredValue stored;
  for (int index = 0; index < definitions; ++index) {
    TMFieldType type = mftString;
    bool isNull = true;
    // Without a value handler a text goes from the data set to the line
    // without a copy of its own.
    const AnsiString* text = &asString;
    if (index < ds->GetFieldCount()) {
      TMField* f = ds->Fields()->GetFields(index);
      type = f->DataType();
      // One read of the stored value; a value stored in another type than
      // the declared one is converted by the typed read.
      isNull = !f->ReadStored(stored);
      if (!isNull && stored.Type == type) {
        switch (type) {
          case mftInteger: asInteger = stored.Integer; break;
          case mftFloat: asFloat = stored.Number; break;
          case mftExtended: asExtended = stored.Number; break;
          case mftDateTime: asDateTime = stored.Number; break;
          default:
            if (OnStoreFieldValue) asString = *stored.Text;
            else text = stored.Text;
            break;
        }
      } else if (!isNull) {
        switch (type) {
          case mftInteger: asInteger = f->GetAsInteger(); break;
          case mftFloat: asFloat = f->GetAsFloat(); break;
          case mftExtended: asExtended = f->GetAsExtended(); break;
          case mftDateTime: asDateTime = f->GetAsDateTime(); break;
          default: asString = f->GetAsString(); break;
        }
      }
    }
    if (OnStoreFieldValue)
      OnStoreFieldValue(this, dataTypeName, ds, index, type, isNull, asString, asInteger, asFloat, asExtended,
                        asDateTime);
    if (index > 0) line += '\x04';
    if (isNull) {
      line += '\x05';
      continue;
    }
    switch (type) {
      case mftInteger: {
        char digits[16];
        line.append(digits, std::to_chars(digits, digits + sizeof digits, asInteger).ptr);
        break;
      }
      case mftFloat: AppendNumber(line, asFloat); break;
      case mftExtended: AppendNumber(line, asExtended); break;
      case mftDateTime: AppendDate(line, asDateTime); break;
      default: AppendEscaped(line, *text); break;
    }
  }
  line += "\r\n";
  return true;
}

void TMBackup::StoreDirect(const TMDataSet* ds, std::string& line) const {
  // StoreValues without handlers, reading the record in place: the values
  // an in-memory data set keeps are always of their field's type.
  line.clear();
  void** const record = ds->CurrentRecord();
  bool first = true;
  for (const Column& c : columns_) {
    if (!first) line += '\x04';
    first = false;
    const void* at = ds->ValueIn(record, c.Slot);
    if (!at) {
      line += '\x05';
      continue;
    }
    switch (c.Type) {
      case mftInteger: {
        int v;
        std::memcpy(&v, at, sizeof v);
        char digits[16];
        line.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
        break;
      }
      case mftFloat:
      case mftExtended:
      case mftDateTime: {
        double v;
        std::memcpy(&v, at, sizeof v);
        if (c.Type == mftDateTime) AppendDate(line, v, &writeDay_);
        else AppendNumber(line, v);
        break;
      }
      default: AppendEscaped(line, *static_cast<const AnsiString*>(at)); break;
    }
  }
  line += "\r\n";
}

bool TMBackup::RestoreFieldDefinitions(const std::uint8_t* data, int length, int& pos, TMFields* fields) {
  bool pending = false;
  TMFieldType type = mftString;
  AnsiString name;
  auto add = [&] {
    if (!pending) return;
    TMField* f = fields->Add();
    try {
      f->SetName(Trim(name));
    } catch (...) {
      delete f;
      throw;
    }
    f->SetType(type);
    pending = false;
  };
  bool atStart = true;
  for (;;) {
    const std::uint8_t c = pos < length ? data[pos] : '\n';
    if (IsEnd(c)) {
      add();
      if (c == 0x04) {
        atStart = true;
        ++pos;
        continue;
      }
      while (pos < length && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
      return true;
    }
    if (atStart) {
      if (!TypeOfLetter(c, type)) return false;
      name.clear();
      pending = true;
      atStart = false;
    } else {
      name += static_cast<char>(c);
    }
    ++pos;
  }
}

bool TMBackup::RestoreValues(const std::uint8_t* data, int length, int& pos, TMFields* defs, TMCustomDataSet* ds) {
  // The bytes that end a value's plain run: escape, null mark and the ends.
  static constexpr auto kStops = [] {
    std::array<bool, 256> t{};
    for (std::uint8_t c : {0x03, 0x04, 0x05, 0x0D, 0x0A}) t[c] = true;
    return t;
  }();
  const int count = defs->Count();
  if (pos >= length || count == 0) return false;
  ds->Append();
  int k = 0;
  // One buffer for every value of the block: a long text costs no
  // allocation of its own here.
  std::string& value = valueText_;
  for (;;) {
    // The bytes before the first escape, null mark or end are the value as
    // they stand; a value that ends there is read where it lies.
    const int start = pos;
    // Eight bytes at a time while none is below 0x0E (every stop is; a
    // value's own bytes below 0x10 are escaped).
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    for (std::uint64_t w; pos + 8 <= length; pos += 8) {
      std::memcpy(&w, data + pos, sizeof w);
      if (((w - 0x0E * kOnes) & ~w & (0x80 * kOnes)) != 0) break;
    }
    while (pos < length && !kStops[data[pos]]) ++pos;
    std::string_view text(reinterpret_cast<const char*>(data + start), static_cast<std::size_t>(pos - start));
    const bool asStored = pos >= length || IsEnd(data[pos]);
    bool isNull = false;
    if (!asStored) {
      value.assign(text);
      while (pos < length && !IsEnd(data[pos])) {
        const std::uint8_t c = data[pos++];
        if (isNull) continue;
        if (c == 0x05) {
          isNull = true;
        } else if (c == 0x03 && pos < length) {
          std::uint32_t v;
          if (ParseHex(std::string_view(reinterpret_cast<const char*>(data + pos), 1), v)) {
            value += static_cast<char>(v);
            ++pos;
          } else {
            value += '\x03';
          }
        } else {
          value += static_cast<char>(c);
        }
      }
      text = value;
    }
    if (k >= count) EMException::Raise<EMDataError>(336, IntToStr(k));
    const Column* column = direct_ ? &columns_[static_cast<std::size_t>(k)] : nullptr;
    if (column && column->Direct) {
      // The typed write's effect on a new record, whose values are all null:
      // the value is stored (a null one stays as it is).
      if (!isNull) {
        TMFieldValueList* values = direct_->Values();
        const int at = direct_->GetCurrPos();
        const int slot = column->Slot;
        switch (column->Type) {
          case mftInteger: values->SetIntegerValue(at, slot, IntOr(text, 0)); break;
          case mftFloat: values->SetFloatValue(at, slot, NumberFrom(text)); break;
          case mftExtended: values->SetExtendedValue(at, slot, NumberFrom(text)); break;
          case mftDateTime: values->SetDateTimeValue(at, slot, DateFromDigits(text, &readDay_)); break;
          default:
            if (asStored) value.assign(text);
            values->SetStringValue(at, slot, value);
            break;
        }
      }
    } else {
      if (asStored) value.assign(text);
      TMField* def = defs->GetFields(k);
      const int mapped = def->Param();
      if (mapped >= 0 && mapped < ds->GetFieldCount()) {
        TMField* f = ds->Fields()->GetFields(mapped);
        if (isNull) {
          f->SetNull();
        } else {
          switch (def->DataType()) {
            case mftInteger: f->SetAsInteger(IntOr(value, 0)); break;
            case mftFloat: f->SetAsFloat(NumberFrom(value)); break;
            // An extended value is a double here: read straight to a double,
            // since a long double step first could round twice.
            case mftExtended: f->SetAsExtended(NumberFrom(value)); break;
            case mftDateTime: f->SetAsDateTime(DateFromDigits(value)); break;
            default: f->SetAsString(value); break;
          }
        }
      }
    }
    ++k;
    const std::uint8_t end = pos < length ? data[pos] : '\n';
    if (pos < length) ++pos;
    if (end == 0x04) continue;
    if (pos < length && ((end == '\r' && data[pos] == '\n') || (end == '\n' && data[pos] == '\r'))) ++pos;
    break;
  }
  if (k == count) return true;
  ds->Delete();
  return false;
}
