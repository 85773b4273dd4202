/*
 * Converts the binary component stream to form text and back, in one pass each way and without
 * consulting classes or published properties. Going to text, the tag of each value picks the
 * notation; going to binary, the kind of token and its suffix pick the tag. The first direction
 * pulls from a TReader into a string, the second scans one token ahead and writes through a
 * TWriter while it parses. The two component functions at the end chain these conversions with the
 * streams' own component reading and writing through a memory stream, which must be rewound in
 * between.
 */
#include "platform/classes/form_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/classes/filer.h"

namespace {

constexpr const char* kEol = "\r\n";

// --- binary to text ---------------------------------------------------------------

// Shortest text that reads back as exactly the same value, always with a
// point or an exponent so that it reads as a float.
template <class F>
std::string FloatText(F v) {
  if (std::isnan(v)) return "NAN";
  // The exponent 5000 lies beyond the largest 80-bit extended value, about 1.19E4932, so the
  // unsuffixed text is out of range for from_chars and Number turns it back into an infinity.
  if (std::isinf(v)) return v < 0 ? "-1E5000" : "1E5000";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // The value 3 prints as "3"; without the added ".0" it would be scanned as an integer and get an
  // integer tag. A text such as "1e+20" already counts as a float.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// Works on the scaled integer alone, so no rounding occurs: -12345 gives "-1.2345c", 15000 gives
// "1.5c" and 20000 gives "2.0c", as one decimal is kept.
std::string CurrencyText(std::int64_t scaled) {
  bool neg = scaled < 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no positive
  // signed counterpart.
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string frac = std::to_string(u % 10000);
  // The remainder loses its leading zeros in to_string; 5 must become "0005", or it would read as
  // five tenths.
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  return (neg ? "-" : "") + std::to_string(u / 10000) + "." + frac + "c";
}

// Names stand unquoted in form text, so a name from the binary form is
// written only when the text reader takes it back as the same name: a
// letter or underscore, then letters, digits, underscores and points.
bool IsTextName(const AnsiString& s) {
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !start(s[0])) return false;
  for (char c : s)
    if (!start(c) && !(c >= '0' && c <= '9') && c != '.') return false;
  return true;
}

// The words that open and close objects cannot name a property.
bool IsTextKeyword(const AnsiString& s) {
  // TextToBinary::Object ends its property loop at these words, so a property with such a name
  // would be taken for the end of the object or the start of a child.
  for (const char* w : {"end", "object", "inherited", "inline"})
    if (SameText(s, w)) return true;
  return false;
}

// A name for a message: control and 8-bit characters as #nnn.
AnsiString ShownName(const AnsiString& s) {
  // The name comes straight from the stream and may hold bytes that would garble a message: a
  // letter a followed by byte 7 is shown as "a#7".
  AnsiString r;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127)
      r += c;
    else
      r += "#" + std::to_string(b);
  }
  return r;
}

// Returns its argument so that the check can stand inside an expression. When given a temporary,
// the reference is valid only until the end of that expression, so callers copy or append it at
// once.
const AnsiString& CheckName(const AnsiString& name, const char* what) {
  if (!IsTextName(name))
    throw EReadError("Invalid stream format: the " + AnsiString(what) + " '" + ShownName(name) +
                     "' cannot be written as form text");
  return name;
}

// Appends to the caller's string as it reads. An exception leaves that string half filled, so it
// is usable only after Run has returned.
class BinaryToText {
 public:
  BinaryToText(TStream& in, std::string& out) : r_(in), out_(out) {}

  void Run() {
    r_.ReadSignature();
    Object(0);
  }

 private:
  void Indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }

  // Writes one component and, by recursion, its children. Enter and Leave bracket the body so that
  // nested components, lists and collections count against one common depth.
  void Object(int level) {
    r_.Enter();
    std::uint8_t flags;
    std::int32_t pos;
    r_.ReadPrefix(flags, pos);
    // The stream has the class name first while the text puts it after the component name, so both
    // are read before anything is written, as in "object Button1: TButton [2]".
    AnsiString cls = r_.ReadStr();
    AnsiString name = r_.ReadStr();
    CheckName(cls, "class name");
    // An unnamed component is legal and is written as "object TButton"; the text reader takes a
    // single name for the class.
    if (!name.empty()) CheckName(name, "component name");
    Indent(level);
    // The text has room for one keyword, so the inherited flag wins when both flags are set.
    out_ += (flags & ffInherited) ? "inherited " : (flags & ffInline) ? "inline " : "object ";
    if (!name.empty()) out_ += name + ": ";
    out_ += cls;
    if (flags & ffChildPos) out_ += " [" + std::to_string(pos) + "]";
    out_ += kEol;
    while (!r_.EndOfList()) Property(level + 1);
    // EndOfList only tests for the 0 byte; it has to be consumed here, or the child list that
    // follows would look empty.
    r_.ReadListEnd();
    while (!r_.EndOfList()) Object(level + 1);
    r_.ReadListEnd();
    Indent(level);
    out_ += "end";
    out_ += kEol;
    r_.Leave();
  }

  void Property(int level) {
    Indent(level);
    AnsiString name = CheckName(r_.ReadStr(), "property name");
    if (IsTextKeyword(name))
      throw EReadError("Invalid stream format: the property name '" + name + "' cannot be written as form text");
    out_ += name + " = ";
    Value(level);
    out_ += kEol;
  }

  // Writes text as quoted runs mixed with character codes: It's followed by a line feed becomes
  // 'It''s'#10. Surrogate pairs come out as two codes, one for each UTF-16 unit.
  void WideText(const UnicodeString& w, int level) {
    // Without the empty quotes there would be no token after the equals sign.
    if (w.empty()) {
      out_ += "''";
      return;
    }
    bool quoted = false;
    std::size_t inLine = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      // Testing before a character is added, not after, means that exactly 64 characters leave no
      // dangling plus sign. The count is of UTF-16 units, so a line of codes grows longer than 64
      // columns.
      if (inLine >= 64) {
        if (quoted) out_ += '\'';
        quoted = false;
        out_ += " +";
        out_ += kEol;
        Indent(level);
        inLine = 0;
      }
      char16_t c = w[i];
      // Everything outside printable ASCII becomes a code, which keeps the string independent of
      // the 8-bit code page and of a UTF-8 mark when it is read back.
      if (c >= 32 && c < 127) {
        if (!quoted) out_ += '\'';
        quoted = true;
        out_ += static_cast<char>(c);
        if (c == '\'') out_ += '\'';
      } else {
        if (quoted) out_ += '\'';
        quoted = false;
        out_ += "#" + std::to_string(static_cast<unsigned>(c));
      }
      ++inLine;
    }
    if (quoted) out_ += '\'';
  }

  // NextValue only peeks. The scalar and binary read methods take the tag themselves, while the
  // list, set and collection cases must consume it with ReadValue before reading their contents.
  void Value(int level) {
    switch (r_.NextValue()) {
      case TValueType::vaList: {
        r_.ReadValue();
        r_.Enter();
        out_ += "(";
        bool any = false;
        while (!r_.EndOfList()) {
          // The break goes before each element, so the closing parenthesis follows the last one
          // directly and an empty list is "()".
          out_ += kEol;
          Indent(level + 1);
          Value(level + 1);
          any = true;
        }
        r_.ReadListEnd();
        (void)any;
        out_ += ")";
        r_.Leave();
        break;
      }
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        // The width is not recorded in the text; WriteInteger picks the smallest fitting tag again
        // on the way back.
        out_ += std::to_string(r_.ReadInt64());
        break;
      case TValueType::vaExtended:
      case TValueType::vaDouble:
        // No suffix marks the precision, so a vaDouble value returns from the text as vaExtended.
        out_ += FloatText(r_.ReadFloat());
        break;
      case TValueType::vaSingle:
        // Narrowing first gives the shortest digits for a float: 0.1 stored as single prints as
        // "0.1s" and not with the extra digits of its wider form.
        out_ += FloatText(static_cast<float>(r_.ReadFloat())) + "s";
        break;
      case TValueType::vaCurrency:
        out_ += CurrencyText(r_.ReadCurrency());
        break;
      case TValueType::vaDate:
        out_ += FloatText(static_cast<double>(r_.ReadFloat())) + "d";
        break;
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaWString:
      case TValueType::vaUTF8String:
        // The four text tags share one notation; String chooses the tag anew from the characters.
        WideText(r_.ReadWideString(), level + 1);
        break;
      case TValueType::vaIdent:
        out_ += CheckName(r_.ReadIdent(), "identifier");
        break;
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
      case TValueType::vaNull:
        out_ += r_.ReadIdent();
        break;
      case TValueType::vaBinary: {
        std::vector<std::uint8_t> data = r_.ReadBinary();
        static const char* hex = "0123456789ABCDEF";
        out_ += "{";
        // Each line holds 32 bytes as 64 digits, high half first, so byte 175 is "AF". Empty data
        // gives "{}".
        for (std::size_t i = 0; i < data.size(); ++i) {
          if (i % 32 == 0) {
            out_ += kEol;
            Indent(level + 1);
          }
          out_ += hex[data[i] >> 4];
          out_ += hex[data[i] & 15];
        }
        out_ += "}";
        break;
      }
      case TValueType::vaSet: {
        r_.ReadValue();
        out_ += "[";
        bool first = true;
        for (const AnsiString& n : r_.ReadSetNames()) {
          if (!first) out_ += ", ";
          out_ += CheckName(n, "set member");
          first = false;
        }
        out_ += "]";
        break;
      }
      case TValueType::vaCollection: {
        r_.ReadValue();
        r_.Enter();
        out_ += "<";
        while (!r_.EndOfList()) {
          out_ += kEol;
          Indent(level + 1);
          out_ += "item";
          // An item may start with an integer index before its property list. The peeked tag tells
          // the two apart, since the list opens with vaList.
          TValueType nv = r_.NextValue();
          if (nv == TValueType::vaInt8 || nv == TValueType::vaInt16 || nv == TValueType::vaInt32)
            out_ += " [" + std::to_string(r_.ReadInteger()) + "]";
          out_ += kEol;
          r_.ReadListBegin();
          while (!r_.EndOfList()) Property(level + 2);
          r_.ReadListEnd();
          Indent(level + 1);
          out_ += "end";
        }
        r_.ReadListEnd();
        out_ += ">";
        r_.Leave();
        break;
      }
    }
  }

  TReader r_;
  std::string& out_;
};

// --- text to binary ---------------------------------------------------------------

enum class Tok { End, Ident, Number, String, Symbol };

// A freshly made token has kind End, which is what Next leaves when the text runs out. Numbers
// keep their sign and suffix in text.
struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier or number
  UnicodeString str;  // string
  char sym = 0;
  // Line on which the token starts; Error reports this one and not the scanner's current line.
  int line = 1;
};

// Recursive descent with one token of lookahead. Each parsing method starts with tok_ on its first
// token and leaves it on the token after its last. Output is written during parsing, so a syntax
// error leaves a partial stream behind.
class TextToBinary {
 public:
  TextToBinary(const std::string& text, TStream& out) : s_(text), w_(out) {
    // A UTF-8 byte order mark switches quoted text to UTF-8 decoding; without it each byte is
    // converted as one 8-bit character.
    if (s_.size() >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      utf8_ = true;
      i_ = 3;
    }
  }

  void Run() {
    // Loads the first token, which Object expects to find in tok_.
    Next();
    w_.WriteSignature();
    Object();
    if (tok_.kind != Tok::End) Error("End of text expected");
  }

 private:
  [[noreturn]] void Error(const std::string& message) {
    throw EParserError("Line " + std::to_string(tok_.line) + ": " + message);
  }

  void Enter() {
    // Bounds the recursion of Object and Value by the reader's own limit. Callers decrease the
    // depth by hand; an error ends the whole conversion, so it needs no unwinding.
    if (++depth_ > kMaxStreamNesting) Error("Nesting too deep");
  }

  bool IsIdent(const char* word) const { return tok_.kind == Tok::Ident && SameText(tok_.text, word); }
  bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.sym == c; }
  void Expect(char c) {
    if (!IsSymbol(c)) Error(std::string("'") + c + "' expected");
    Next();
  }
  std::string ExpectIdent() {
    if (tok_.kind != Tok::Ident) Error("Identifier expected");
    std::string t = tok_.text;
    Next();
    return t;
  }

  void SkipBlanks() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      // Only line feeds are counted, so a CR LF pair is one line. Quoted strings cannot span
      // lines, which leaves Binary as the one other place that must count.
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++i_;
      } else {
        break;
      }
    }
  }

  static bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool HexDigit(char c) { return Digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

  // One character of text inside quotes, as UTF-16 (two units outside the
  // basic plane).
  UnicodeString TextChar() {
    auto b = static_cast<unsigned char>(s_[i_]);
    if (!utf8_ || b < 0x80) {
      ++i_;
      return UnicodeString(1, AnsiCharToWide(static_cast<char>(b)));
    }
    // The lead byte gives the sequence length, for example 0xC3 means two bytes; a stray
    // continuation byte is taken alone. The next line keeps the sequence within the text.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    len = std::min(len, s_.size() - i_);
    UnicodeString w = Utf8ToWide(std::string_view(s_).substr(i_, len));
    i_ += len;
    return w;
  }

  // Scans the token at i_ into tok_ and leaves i_ just behind it. Names take in points, so
  // "Font.Name" is one token, and any character that starts nothing else becomes a one-character
  // symbol.
  void Next() {
    SkipBlanks();
    tok_ = Token();
    tok_.line = line_;
    if (i_ >= s_.size()) return;
    char c = s_[i_];
    if (IdentStart(c)) {
      std::size_t b = i_;
      while (i_ < s_.size() && (IdentStart(s_[i_]) || Digit(s_[i_]) || s_[i_] == '.')) ++i_;
      tok_.kind = Tok::Ident;
      tok_.text = s_.substr(b, i_ - b);
      return;
    }
    // A sign belongs to a number only if a digit or '$' follows directly; otherwise '+' stays a
    // symbol, which String needs for joining pieces.
    if (Digit(c) || c == '$' || ((c == '-' || c == '+') && i_ + 1 < s_.size() && (Digit(s_[i_ + 1]) || s_[i_ + 1] == '$'))) {
      std::size_t b = i_++;
      if (s_[i_ - 1] != '$' && i_ < s_.size() && s_[i_] == '$') ++i_;
      bool hex = s_.substr(b, i_ - b).find('$') != std::string::npos;
      while (i_ < s_.size()) {
        char d = s_[i_];
        // Deliberately loose for decimals: "1.2.3" passes as one token and is refused in Number,
        // where from_chars stops before its end.
        if (hex ? HexDigit(d) : (Digit(d) || d == '.')) {
          ++i_;
        } else if (!hex && (d == 'e' || d == 'E')) {
          ++i_;
          if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
        } else {
          break;
        }
      }
      // Skipped for hexadecimal numbers, where c and d are digits.
      if (!hex && i_ < s_.size() && (s_[i_] == 's' || s_[i_] == 'S' || s_[i_] == 'c' || s_[i_] == 'C' ||
                                      s_[i_] == 'd' || s_[i_] == 'D'))
        ++i_;
      tok_.kind = Tok::Number;
      tok_.text = s_.substr(b, i_ - b);
      return;
    }
    if (c == '\'' || c == '#') {
      tok_.kind = Tok::String;
      // Quoted runs and codes that touch, such as 'a'#13#10'b', form a single token; a blank ends
      // it.
      while (i_ < s_.size() && (s_[i_] == '\'' || s_[i_] == '#')) {
        if (s_[i_] == '#') {
          ++i_;
          std::size_t b = i_;
          std::uint32_t v = 0;
          bool hex = i_ < s_.size() && s_[i_] == '$';
          if (hex) ++i_, ++b;
          // At most eight digits are taken, so v cannot overflow: both 99999999 and $FFFFFFFF fit
          // in 32 bits. The start b has moved past the '$' and the difference counts digits only.
          while (i_ < s_.size() && (hex ? HexDigit(s_[i_]) : Digit(s_[i_])) && i_ - b < 8) {
            char d = s_[i_++];
            v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(Digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
          }
          // A code is one UTF-16 unit; characters beyond the basic plane need two codes, as in
          // #55357#56832.
          if (i_ == b || v > 0xFFFF) Error("Invalid character code");
          tok_.str += static_cast<char16_t>(v);
        } else {
          ++i_;
          for (;;) {
            if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r') Error("Unterminated string");
            if (s_[i_] == '\'') {
              if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                // A doubled quote stands for one quote character and does not end the run.
                tok_.str += u'\'';
                i_ += 2;
                continue;
              }
              ++i_;
              break;
            }
            tok_.str += TextChar();
          }
        }
      }
      return;
    }
    tok_.kind = Tok::Symbol;
    tok_.sym = c;
    ++i_;
  }

  void Object() {
    Enter();
    std::uint8_t flags = 0;
    if (IsIdent("inherited"))
      flags = ffInherited;
    else if (IsIdent("inline"))
      flags = ffInline;
    else if (!IsIdent("object"))
      Error("'object' expected");
    Next();
    std::string name = ExpectIdent();
    std::string cls;
    if (IsSymbol(':')) {
      Next();
      cls = ExpectIdent();
    } else {
      // With no colon, the single name read so far was the class and the component is unnamed.
      cls = name;
      name.clear();
    }
    std::int64_t pos = 0;
    if (IsSymbol('[')) {
      Next();
      pos = Integer();
      Expect(']');
      flags |= ffChildPos;
    }
    if (flags) {
      // The prefix byte is written only when a flag is set; an inherited component with a position
      // gets 0xF0 | 1 | 2 = 0xF3, then the position.
      w_.WriteByte(static_cast<std::uint8_t>(0xF0 | flags));
      if (flags & ffChildPos) w_.WriteInteger(pos);
    }
    if (cls.size() > 255 || name.size() > 255) Error("Name too long");
    w_.WriteStr(cls);
    w_.WriteStr(name);
    while (!IsIdent("end") && !IsIdent("object") && !IsIdent("inherited") && !IsIdent("inline")) Property();
    // Closes the property list before the first child. From here on only nested objects are
    // accepted, so a property after a child is an error.
    w_.WriteListEnd();
    while (!IsIdent("end")) Object();
    w_.WriteListEnd();
    Next();  // end
    --depth_;
  }

  void Property() {
    // The loops that call this run until a closing word, so a text that breaks off must be stopped
    // here.
    if (tok_.kind == Tok::End) Error("'end' expected");
    std::string name = ExpectIdent();
    if (name.size() > 255) Error("Name too long");
    w_.WriteStr(name);
    Expect('=');
    Value();
  }

  std::int64_t Integer() {
    if (tok_.kind != Tok::Number) Error("Integer expected");
    std::int64_t v = IntegerOf(tok_.text);
    Next();
    return v;
  }

  // Converts a number token, decimal or with '$', to 64 bits. The sign is taken off by hand
  // because from_chars reads an unsigned value here, and the whole token must be used up.
  std::int64_t IntegerOf(const std::string& t) {
    std::size_t p = 0;
    bool neg = false;
    if (t[p] == '-' || t[p] == '+') neg = t[p++] == '-';
    int base = 10;
    if (p < t.size() && t[p] == '$') {
      base = 16;
      ++p;
    }
    std::uint64_t u = 0;
    auto r = std::from_chars(t.data() + p, t.data() + t.size(), u, base);
    if (r.ec == std::errc::result_out_of_range) Error("Integer out of range " + t);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || p == t.size()) Error("Invalid integer " + t);
    if (base == 16 && !neg) return static_cast<std::int64_t>(u);  // $FFFFFFFF... as bits
    // The negative side reaches one further: -9223372036854775808 is accepted, the same digits
    // without the minus are not.
    if (neg ? u > std::uint64_t{1} << 63 : u > static_cast<std::uint64_t>(INT64_MAX)) Error("Integer out of range " + t);
    return neg ? static_cast<std::int64_t>(0 - u) : static_cast<std::int64_t>(u);
  }

  void Number() {
    std::string t = tok_.text;
    char last = static_cast<char>(t.back() | 0x20);
    // The '$' test comes first because $1E and $5D hold letters that would otherwise look like an
    // exponent or a suffix. A suffix alone also makes a float, so "5s" is a single.
    bool isFloat = t.find('$') == std::string::npos &&
                   (t.find_first_of(".eE") != std::string::npos || last == 's' || last == 'c' || last == 'd');
    if (!isFloat) {
      w_.WriteInteger(IntegerOf(t));
      Next();
      return;
    }
    char suffix = (last == 's' || last == 'c' || last == 'd') ? last : 0;
    std::string body = suffix ? t.substr(0, t.size() - 1) : t;
    const char* b = body.data();
    const char* e = body.data() + body.size();
    // from_chars accepts a leading minus but no plus.
    if (b != e && *b == '+') ++b;
    auto bad = [&] { Error("Invalid number " + t); };
    switch (suffix) {
      case 's': {
        float f;
        auto r = std::from_chars(b, e, f);
        if (r.ec != std::errc() || r.ptr != e) bad();
        w_.WriteSingle(f);
        break;
      }
      case 'd': {
        double d;
        auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e) bad();
        w_.WriteDate(d);
        break;
      }
      case 'c': {
        // Exactly: integer part and up to four decimals.
        bool neg = b != e && *b == '-';
        // The sign is applied at the end, since the integer part of -0.5 is a plain 0 and would
        // lose it: 0 * 10000 + 5000 gives 5000, then -5000.
        if (neg) ++b;
        std::string s(b, e);
        std::size_t dot = s.find('.');
        std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot + 1);
        // More than four decimals are refused, not rounded.
        if (ip.empty() || fp.size() > 4 || fp.find_first_not_of("0123456789") != std::string::npos) bad();
        fp.append(4 - fp.size(), '0');
        std::uint64_t iu = 0, fu = 0;
        auto r1 = std::from_chars(ip.data(), ip.data() + ip.size(), iu);
        auto r2 = std::from_chars(fp.data(), fp.data() + fp.size(), fu);
        // The bound on the integer part leaves room for the decimals, so iu * 10000 + fu stays
        // within a signed 64-bit integer.
        if (r1.ec != std::errc() || r1.ptr != ip.data() + ip.size() || r2.ec != std::errc() ||
            iu > static_cast<std::uint64_t>(INT64_MAX / 10000 - 1))
          bad();
        auto v = static_cast<std::int64_t>(iu * 10000 + fu);
        w_.WriteCurrency(neg ? -v : v);
        break;
      }
      default: {
        long double v;
        auto r = std::from_chars(b, e, v);
        // from_chars leaves v unset here and does not tell overflow from underflow, so the
        // exponent's sign decides: "1E5000" becomes infinity, "1E-5000" zero.
        if (r.ec == std::errc::result_out_of_range) {
          // Beyond the extended range: the infinities (or zero) it stands for.
          bool neg = *b == '-';
          bool tiny = body.find("E-") != std::string::npos || body.find("e-") != std::string::npos;
          v = tiny ? (neg ? -0.0L : 0.0L) : (neg ? -HUGE_VALL : HUGE_VALL);
        } else if (r.ec != std::errc() || r.ptr != e) {
          bad();
        }
        w_.WriteFloat(v);
        break;
      }
    }
    Next();
  }

  // Joins the pieces linked by '+', then writes 8-bit text if every character can be converted.
  // The first one that cannot sends the whole string out as wide text instead.
  void String() {
    UnicodeString w = tok_.str;
    Next();
    while (IsSymbol('+')) {
      Next();
      if (tok_.kind != Tok::String) Error("String expected");
      w += tok_.str;
      Next();
    }
    AnsiString a;
    a.reserve(w.size());
    for (char16_t c : w) {
      char b;
      if (!WideCharToAnsi(c, b)) {
        w_.WriteWideString(w);
        return;
      }
      a += b;
    }
    w_.WriteString(a);
  }

  void Binary() {
    // Raw hex digits up to '}', read from the text itself.
    std::vector<std::uint8_t> data;
    // High digit waiting for its partner, or -1 when there is none. It survives blanks and line
    // ends, so a pair may be split: A then F gives 10 * 16 + 15 = 175.
    int half = -1;
    for (;;) {
      if (i_ >= s_.size()) Error("'}' expected");
      char c = s_[i_++];
      if (c == '}') break;
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (!HexDigit(c)) {
        // The current token is still the opening brace, so its line is moved on to make the
        // message point at the bad character.
        tok_.line = line_;
        Error("Invalid binary value");
      }
      int v = Digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (half < 0) {
        half = v;
      } else {
        data.push_back(static_cast<std::uint8_t>(half * 16 + v));
        half = -1;
      }
    }
    if (half >= 0) Error("Invalid binary value");
    w_.WriteBinary(data.data(), static_cast<std::int64_t>(data.size()));
    // Returns to normal scanning right behind the closing brace.
    Next();
  }

  void Value() {
    switch (tok_.kind) {
      case Tok::Number: Number(); return;
      case Tok::String: String(); return;
      case Tok::Ident: {
        std::string id = tok_.text;
        if (id.size() > 255) Error("Name too long");
        w_.WriteIdent(id);
        Next();
        return;
      }
      case Tok::End: Error("Value expected");
      case Tok::Symbol: break;
    }
    switch (tok_.sym) {
      case '[': {
        Next();
        std::vector<AnsiString> names;
        while (!IsSymbol(']')) {
          names.push_back(ExpectIdent());
          if (names.back().size() > 255) Error("Name too long");
          if (IsSymbol(',')) {
            Next();
          } else if (!IsSymbol(']')) {
            Error("']' expected");
          }
        }
        Next();
        w_.WriteValue(TValueType::vaSet);
        for (const AnsiString& n : names) w_.WriteStr(n);
        // The empty name ends the set, so an empty pair of brackets writes just the tag and this
        // byte.
        w_.WriteStr("");
        return;
      }
      case '(': {
        Enter();
        Next();
        // Elements follow one another without commas. If the text ends early, Value raises an
        // error, so the loop cannot run on.
        w_.WriteListBegin();
        while (!IsSymbol(')')) Value();
        w_.WriteListEnd();
        Next();
        --depth_;
        return;
      }
      case '<': {
        Enter();
        Next();
        w_.WriteValue(TValueType::vaCollection);
        while (!IsSymbol('>')) {
          if (!IsIdent("item")) Error("'item' expected");
          Next();
          if (IsSymbol('[')) {
            Next();
            // Written with its integer tag, which lets a reader tell the index from the list that
            // follows.
            w_.WriteInteger(Integer());
            Expect(']');
          }
          w_.WriteListBegin();
          while (!IsIdent("end")) Property();
          w_.WriteListEnd();
          Next();
        }
        // Ends the collection itself; the properties of each item were closed by their own end
        // marker.
        w_.WriteListEnd();
        Next();
        --depth_;
        return;
      }
      // No Next before this call, unlike the other brackets: i_ must still stand right behind the
      // brace, because the scanner would break hex digits into numbers and names.
      case '{':
        Binary();
        return;
      default:
        Error("Invalid property value");
    }
  }

  // A reference, so the caller's text must outlive the converter.
  const std::string& s_;
  TWriter w_;
  std::size_t i_ = 0;
  int line_ = 1;
  bool utf8_ = false;
  int depth_ = 0;
  Token tok_;
};

}  // namespace

void ObjectBinaryToText(TStream& input, TStream& output) {
  std::string text;
  BinaryToText(input, text).Run();
  // Reached only when the whole input converted, so a malformed stream adds nothing to the output.
  output.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void ObjectTextToBinary(TStream& input, TStream& output) {
  // Converts from the current position to the end of the input, not from its start.
  std::int64_t n = input.Remaining();
  std::string text(static_cast<std::size_t>(n), '\0');
  input.ReadBuffer(text.data(), n);
  TextToBinary(text, output).Run();
}

AnsiString ComponentToText(TComponent* component) {
  TMemoryStream bin;
  bin.WriteComponent(component);
  // Writing leaves the position at the end, where the signature could not be found.
  bin.SetPosition(0);
  TStringStream text;
  ObjectBinaryToText(bin, text);
  return text.DataString();
}

TComponent* ReadComponentFromText(const AnsiString& text, TComponent* instance) {
  TStringStream in(text);
  TMemoryStream bin;
  // Syntax errors are thrown here, before instance is touched.
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  return bin.ReadComponent(instance);
}
