/*
 * Converts a stored TDateTime to and from text by a form number. FromString picks a reader, and
 * each reader either returns a complete value or throws, so value_ is assigned only after success.
 * ToString decodes the value once and then formats it by hand or through the run-time library.
 * Readers normalise the separators first, then check ranges. Error texts follow the shared
 * language switch at the moment of the throw, and the regional forms read the current format
 * settings on each call.
 */
#include "lib/foundation/dt_tools.h"

#include "lib/foundation/exception_language.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

bool English() { return qx::ExceptionTextsInEnglish(); }

// Only the low byte is kept because the patterns here are 8-bit text. Zero means that no separator
// is set, which GetDateOrderAndSeparator tests for.
char DateSeparatorByte() { return static_cast<char>(GetDateSeparator() & 0xFF); }

[[noreturn]] void Fail(const char* en, const char* pl, const AnsiString& tail = AnsiString()) {
  throw Exception((English() ? AnsiString(en) : A(pl)) + tail);
}

[[noreturn]] void DateError(const AnsiString& pattern) {
  Fail("[TdtTools] Invalid date text. Correct format: ", "[TdtTools] Błąd wprowadzania daty. Poprawny format: ",
       pattern);
}

[[noreturn]] void TimeError() {
  Fail("[TdtTools] Invalid time text. Correct format: HH:MM[:SS[.mmm]]",
       "[TdtTools] Błąd wprowadzania czasu. Poprawny format: HH:MM[:SS[.mmm]]");
}

[[noreturn]] void NotAvailable(int form) {
  if (English())
    throw Exception(AnsiString("[TdtTools] The ") + IntToStr(form) + " format of date/time conversion is not available");
  throw Exception(A("[TdtTools] Konwersja według formatu ") + IntToStr(form) + A(" nie jest obsługiwana"));
}

AnsiString Pad(int value, int width) { return TxTools(IntToStr(value)).PadLeft('0', width, width); }

AnsiString Two(int v) { return v < 10 ? "0" + IntToStr(v) : IntToStr(v); }

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A whole number, `fallback` for text that is none; the full value is kept
// so that the range checks see it.
long long WholeNumber(const AnsiString& word, long long fallback) {
  std::int64_t v;
  return TryStrToInt64(word, v) ? v : fallback;
}

}  // namespace

TdtTools::TdtTools() : value_(Now()) {}

// Records the first appearance of each part in the short date format and stops at the third, so
// "d/M/yyyy" gives "DMY". The outputs are filled with the defaults first, which lets callers
// ignore the result.
bool TdtTools::GetDateOrderAndSeparator(AnsiString& order, char& separator) {
  order = "YMD";
  separator = '-';
  // The configured separator wins. Punctuation from the format replaces it only when it is zero or
  // a space, and a space from the format only when it is zero.
  char candidate = DateSeparatorByte();
  AnsiString found;
  bool y = false, d = false, m = false;
  for (char c : WideToAnsi(GetShortDateFormat())) {
    switch (c) {
      case 'Y': case 'y': case 'R': case 'r': case 'J': case 'j':
        if (!y) { found += 'Y'; y = true; }
        break;
      case 'D': case 'd': case 'T': case 't':
        if (!d) { found += 'D'; d = true; }
        break;
      case 'M': case 'm':
        if (!m) { found += 'M'; m = true; }
        break;
      case ',': case '-': case '.': case '/': case ':': case ';':
        if (candidate == 0 || candidate == ' ') candidate = c;
        break;
      case ' ':
        if (candidate == 0) candidate = c;
        break;
      default:
        break;
    }
    if (found.size() == 3) {
      order = found;
      if (candidate != 0) separator = candidate;
      return true;
    }
  }
  return false;
}

AnsiString TdtTools::Short4YFormat() {
  AnsiString order;
  char sep;
  GetDateOrderAndSeparator(order, sep);
  AnsiString out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    out += order[i] == 'D' ? "DD" : order[i] == 'M' ? "MM" : "YYYY";
    // The order has three letters, so a separator follows the first two only.
    if (i < 2 && sep != 0) out += sep;
  }
  return out;
}

AnsiString TdtTools::DateToShort4YFormat(TDateTime value) {
  AnsiString order;
  char sep;
  GetDateOrderAndSeparator(order, sep);
  Word y, m, d;
  DecodeDate(value, y, m, d);
  AnsiString out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    out += order[i] == 'D' ? Pad(d, 2) : order[i] == 'M' ? Pad(m, 2) : Pad(y, 4);
    if (i < 2 && sep != 0) out += sep;
  }
  return out;
}

TDateTime TdtTools::ReadLocaleDate(const AnsiString& text, bool fourDigitYear) {
  // Accepts the usual separators whatever the region: where the separator is ".", "5-3-2024" is
  // parsed as "5.3.2024".
  AnsiString t = Trim(TxTools(text).AnyChar2Char(".-/,", DateSeparatorByte()));
  const AnsiString pattern = fourDigitYear ? Short4YFormat() : WideToAnsi(GetShortDateFormat());
  TDateTime v;
  try {
    v = StrToDate(t);
  } catch (...) {
    DateError(pattern);
  }
  // StrToDate also takes short years, so the text itself is searched for four digits in a row.
  // "05.03.24" parses but is refused here, its longest run being two.
  if (fourDigitYear) {
    int run = 0;
    bool four = false;
    for (char c : t) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      if (run >= 4) four = true;
    }
    if (!four) DateError(pattern);
  }
  return v;
}

// Reads the text from left to right with one index, i, shared by both lambdas. Hours and minutes
// are required, seconds and milliseconds optional, and single digits are fine: "7:5" is 07:05.
TDateTime TdtTools::ReadTimeRule(const AnsiString& text) {
  const AnsiString t = Trim(TxTools(text).AnyChar2Char(";.,/\\|", ':'));
  std::size_t i = 0;
  auto digits = [&](int maxCount, int& value) {
    int n = 0;
    value = 0;
    // The limit leaves surplus digits unread, and the separator check after the part then refuses
    // them: "123:45" stops at the 3.
    while (n < maxCount && i < t.size() && t[i] >= '0' && t[i] <= '9') {
      value = value * 10 + (t[i] - '0');
      ++i;
      ++n;
    }
    if (n == 0) TimeError();
  };
  // After a part: the end, or ":" introducing the next one.
  auto next = [&]() -> bool {
    if (i == t.size()) return false;
    if (t[i] != ':') TimeError();
    ++i;
    return true;
  };
  int h, m, s = 0, ms = 0;
  digits(2, h);
  if (i == t.size() || t[i] != ':') TimeError();
  ++i;
  digits(2, m);
  if (next()) {
    digits(2, s);
    if (next()) {
      // The digits are a count of milliseconds, not a decimal fraction: "250" is 250 ms and "5" is
      // 5 ms.
      digits(3, ms);
      // Anything after a further ":" is ignored.
      if (i != t.size() && t[i] != ':') TimeError();
    }
  }
  return EncodeTime(h, m, s, ms);  // EConvertError for 25:00 passes on
}

TDateTime TdtTools::ReadDateAndTimeWords(const AnsiString& text, bool fourDigitYear) {
  const TxTools t(Trim(text));
  const AnsiString dateWord = Trim(t.SelectWord(0, " \t"));
  const AnsiString timeWord = Trim(t.SelectWord(1, " \t"));
  if (timeWord.empty()) {
    // A lone word is tried as a time first, so one that fits both counts as a time. "05.03.2024"
    // fails there, because seconds take "20" and a further digit follows, and is then read as a
    // date.
    try {
      return ReadTimeRule(dateWord);
    } catch (...) {
      return ReadLocaleDate(dateWord, fourDigitYear);
    }
  }
  TDateTime date = ReadLocaleDate(dateWord, fourDigitYear);
  // Before 30 December 1899 the day counts back while the time still counts
  // forward, so the two are not simply added.
  return ComposeDateTime(date, ReadTimeRule(timeWord));
}

// Expects month name, day and year in that order. Syntax and range failures raise the library's
// own text, but a day the month lacks is left to EncodeDate.
TDateTime TdtTools::ReadCompileDate(const AnsiString& text) {
  auto fail = [] { Fail("[TdtTools] Invalid date text.", "[TdtTools] Błąd formatu daty"); };
  const TxTools t(text);
  const AnsiString word = AnsiUpperCase(t.SelectWord(0, " \t\r\n"));
  // Each prefix is just long enough to tell the months apart, so "Sept" matches "S" while "Ju" and
  // "Ma" match nothing and are refused.
  static const char* const kPrefixes[12] = {"JA", "F", "MAR", "AP", "MAY", "JUN", "JUL", "AU", "S", "O", "N", "D"};
  int month = 0;
  for (int i = 0; i < 12 && month == 0; ++i)
    if (word.rfind(kPrefixes[i], 0) == 0) month = i + 1;
  if (month == 0) fail();
  // Day and year are range-checked at full width, so "Jan 65537 2023" is
  // refused rather than wrapping to the 1st.
  const long long day = WholeNumber(t.SelectWord(1, " \t\r\n"), 0);
  if (day < 1 || day > 31) fail();
  const long long year = WholeNumber(t.SelectWord(2, " \t\r\n"), 0);
  if (year < 1900) fail();
  if (year > 9999) fail();
  return EncodeDate(static_cast<int>(year), month, static_cast<int>(day));  // 31 April: EConvertError
}

TDateTime TdtTools::ReadDateLN(const AnsiString& text) {
  auto fail = [] {
    Fail("[TdtTools] Invalid date text. Correct format: YYYY-MM-DD",
         "[TdtTools] Błąd wprowadzania daty. Poprawny format: YYYY-MM-DD");
  };
  const TxTools t(Trim(TxTools(text).AnyChar2Char("-_=+.,/\\|", ' ')));
  // The fallback is -1 because 0 is a valid short year, meaning 2000.
  long long year = WholeNumber(t.SelectWord(0, " \t\r\n"), -1);
  if (year < 0) fail();
  // Years 0 to 69 become 2000 to 2069 and 70 to 99 become 1970 to 1999, so "24/3/5" is 5 March
  // 2024. Values from 100 to 1899 are refused below.
  if (year < 70) year += 2000;
  else if (year < 100) year += 1900;
  if (year < 1900 || year > 9999) fail();
  const long long month = WholeNumber(t.SelectWord(1, " \t\r\n"), 0);
  if (month < 1 || month > 12) fail();
  const long long day = WholeNumber(t.SelectWord(2, " \t\r\n"), 0);
  if (day < 1 || day > 31) fail();
  TDateTime v;
  // Catches days the month lacks, such as 31 April, and reports them with the same text as other
  // bad input.
  if (!TryEncodeDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), v)) fail();
  return v;
}

// Skips to the first digit and then reads fixed columns from there. The eight date digits are
// required; the time is used only when both hours and minutes can be read, so "2024030512" gives
// the date alone.
TDateTime TdtTools::ReadCompressed(const AnsiString& text) {
  auto fail = [] {
    Fail("[TdtTools] Invalid date and time text. Correct format: YYYYMMDDHHNNSSmmm",
         "[TdtTools] Błąd wprowadzania daty i czasu. Poprawny format: YYYYMMDDHHNNSSmmm");
  };
  std::size_t p = 0;
  while (p < text.size() && !(text[p] >= '0' && text[p] <= '9')) ++p;
  if (p == text.size()) fail();
  const char* a = text.data();
  const int len = static_cast<int>(text.size());
  int pos = static_cast<int>(p);
  auto part = [&](int offset, int count, int& v) {
    // The length is tested before decoding, so a short text makes the part absent and the decoder
    // is not called past the end.
    return pos + offset + count <= len && TxTools::DecodeSubStringToUnsignedInt(v, pos + offset, count, a, len);
  };
  int y, mo, d;
  if (!part(0, 4, y) || !part(4, 2, mo) || !part(6, 2, d)) fail();
  TDateTime date;
  if (!TryEncodeDate(y, mo, d, date)) fail();
  int h, mi, s = 0, ms = 0;
  if (part(8, 2, h) && part(10, 2, mi)) {
    if (part(12, 2, s)) {
      // The decoder receives the variable by reference, so it is set back to zero when the part
      // could not be read.
      if (!part(14, 3, ms)) ms = 0;
    } else {
      s = 0;
    }
    TDateTime time;
    // A time that is present but impossible refuses the whole text instead of falling back to the
    // date.
    if (!TryEncodeTime(h, mi, s, ms, time)) fail();
    date = ComposeDateTime(date, time);
  }
  return date;
}

TdtTools& TdtTools::FromString(const AnsiString& text, int form) {
  TDateTime v;
  switch (form) {
    case fmtDate: v = ReadLocaleDate(text, false); break;
    case fmt4YDate: v = ReadLocaleDate(text, true); break;
    // The three time forms share one reader, so seconds are optional in each. The result is a bare
    // time, and the date held before is replaced.
    case fmtTimeHM:
    case fmtTimeHMS:
    case fmtTimeHMSms: v = ReadTimeRule(text); break;
    case fmtDateTime: v = ReadDateAndTimeWords(text, false); break;
    case fmt4YDateTime: v = ReadDateAndTimeWords(text, true); break;
    case fmtCompileDate: v = ReadCompileDate(text); break;
    case fmtDateLN: v = ReadDateLN(text); break;
    case fmtDateTimeCompressed: v = ReadCompressed(text); break;
    // Forms without a case here, such as fmtTime and the SQL ones, can only be written. The call
    // does not return, so v is set on every path that goes on.
    default: NotAvailable(form);
  }
  value_ = v;
  return *this;
}

AnsiString TdtTools::ToString(int form) const {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(value_, y, mo, d, h, mi, s, ms);
  switch (form) {
    case fmtDate: return DateToStr(value_);
    case fmt4YDate: return DateToShort4YFormat(value_);
    case fmtTime: return TimeToStr(value_);
    case fmtTimeHM: return Two(h) + ":" + Two(mi);
    case fmtTimeHMS: return Two(h) + ":" + Two(mi) + ":" + Two(s);
    case fmtTimeHMSms:
      // Milliseconds are padded to three digits by hand, 7 becoming "007", so that ReadTimeRule
      // gets the same count back.
      return Two(h) + ":" + Two(mi) + ":" + Two(s) + "." + (ms < 100 ? (ms < 10 ? "00" : "0") : "") + IntToStr(ms);
    case fmtDateTime: return DateTimeToStr(value_);
    case fmt4YDateTime: return DateToShort4YFormat(value_) + " " + TimeToStr(value_);
    case fmtASE11:
    // The quotes keep "/" and ":" literal; unquoted, FormatDateTime would replace them with the
    // regional separators.
    case fmtSQLAnyDateTime: return FormatDateTime("yyyy'/'mm'/'dd hh':'nn':'ss", value_);
    case fmtSQLAnyDate: return FormatDateTime("yyyy'/'mm'/'dd", value_);
    case fmtCompileDate: return AnsiString(kMonths[(mo >= 1 && mo <= 12) ? mo - 1 : 0]) + " " + IntToStr(d) + " " + IntToStr(y);
    case fmtDateLN: return IntToStr(y) + "-" + Pad(mo, 2) + "-" + Pad(d, 2);
    case fmtDateTimeCompressed: {
      // The seven fields fill 4+2+2+2+2+2+3 = 17 bytes with no terminator, so the length must be
      // passed when the string is made.
      char buf[17];
      TxTools::EncodeUnsignedIntToSubString(0, 4, buf, y);
      TxTools::EncodeUnsignedIntToSubString(4, 2, buf, mo);
      TxTools::EncodeUnsignedIntToSubString(6, 2, buf, d);
      TxTools::EncodeUnsignedIntToSubString(8, 2, buf, h);
      TxTools::EncodeUnsignedIntToSubString(10, 2, buf, mi);
      TxTools::EncodeUnsignedIntToSubString(12, 2, buf, s);
      TxTools::EncodeUnsignedIntToSubString(14, 3, buf, ms);
      return AnsiString(buf, 17);
    }
    default:
      if (English())
        throw Exception(AnsiString("[TdtTools] The ") + IntToStr(form) + " format of date/time displaying is not available");
      throw Exception(A("[TdtTools] Format wyświetlania ") + IntToStr(form) + A(" nie jest obsługiwany"));
  }
}

AnsiString TdtTools::ToDBField(int form) const { return TxTools(ToString(form)).ToDBField(-1); }
