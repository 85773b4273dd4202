/*
 * Turns registry export text into a tree of TRegKey objects and back. Parsing first settles the
 * encoding, then joins continued hex lines, then applies the lines in order, so later sections and
 * values act on what earlier ones built. Formatting walks the tree recursively and picks for each
 * value the short form that gives the same bytes back, or else hex. Keys and values are looked up
 * by their folded names, while the spelling first given is kept for output. Value data stays raw
 * bytes throughout, and texts and numbers are converted as lines are read or written.
 */
#include "platform/registry/reg_file.h"

#include <cstdio>

#include "platform/rtl/text.h"

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns go with the blanks, so text split at line feeds alone works for CR LF files
// too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Gives -1 for a character that is no hexadecimal digit; callers test for it before using the
// result as a number.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with \\ and \" escapes, starting at s[pos] == '"'. Leaves
// pos behind the closing quote.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
  out.clear();
  ++pos;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    // A backslash before another character stands for itself, so a hand-written "C:\new" keeps its
    // backslash. Escape doubles it, which reads back the same.
    if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
      out += s[pos++];
      continue;
    }
    out += c;
  }
  // The closing quote was missing; out holds what was read so far and must not be used.
  return false;
}

// Comma-separated two-digit hexadecimal bytes; blanks allowed around them.
bool ParseHexBytes(std::string_view s, std::string& out) {
  out.clear();
  s = Trim(s);
  // No bytes at all is valid: "hex:" stands for a value of zero length.
  if (s.empty()) return true;
  std::size_t pos = 0;
  for (;;) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    // A trailing comma fails here, because two more digits are due: for "01," pos is 3 and 3 + 2
    // exceeds the size of 3.
    if (pos + 2 > s.size()) return false;
    int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    pos += 2;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (pos == s.size()) return true;
    if (s[pos] != ',') return false;
    ++pos;
  }
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final name is closed without a
  // backslash after it. Empty names are dropped, so "A\\B\" gives A and B.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (i > start) parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A REG_SZ that the quoted form can carry: one terminating zero, no other
// zero, no control characters.
bool PrintableString(const std::string& data, std::string& utf8) {
  // The data must be whole UTF-16 units and hold at least the terminating zero; other data goes
  // out as hex.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return false;
  UnicodeString w;
  // Stops before the terminator: "A" is stored as 41 00 00 00, and only i = 0 is visited. A zero
  // found earlier in the data fails the control character test.
  for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                       (static_cast<unsigned char>(data[i + 1]) << 8));
    if (c < 0x20 || c == 0x7F) return false;
    w += c;
  }
  utf8 = WideToUtf8(w);
  // A lone surrogate would not come back the same.
  return Utf8ToUtf16LeZ(utf8) == data;
}

// column is the width already used on the current line. Breaks come just after a comma, because
// ParseRegFile joins a hex line only when its final backslash follows a comma or a colon.
void AppendHex(std::string& out, std::size_t column, const std::string& data) {
  static const char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + data.size() * 3 + data.size() / 8);
  for (std::size_t i = 0; i < data.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 75) {
        out += "\\\r\n  ";
        // The new line already holds its two-space indent.
        column = 2;
      }
    }
  }
}

void FormatValue(std::string& out, const TRegValue& v) {
  std::size_t start = out.size();
  if (v.name.empty()) {
    out += "@=";
  } else {
    out += '"' + Escape(v.name) + "\"=";
  }
  std::string text;
  // A REG_SZ that fails the test falls through to the last branch and is written as hex(1) with
  // its exact bytes, so nothing is lost.
  if (v.type == REG_SZ && PrintableString(v.data, text)) {
    out += '"' + Escape(text) + '"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    std::uint32_t d = 0;
    // The lowest byte is stored first, so the loop starts from the last one: 2a 01 00 00 becomes
    // dword:0000012a.
    for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(d));
    out += buf;
  } else {
    // Plain "hex:" means REG_BINARY to the parser; other types carry their number in hexadecimal,
    // such as hex(7) for REG_MULTI_SZ.
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
      out += buf;
    }
    // The name and type prefix count towards the width, so a long name makes the first line break
    // sooner.
    AppendHex(out, out.size() - start, v.data);
  }
  out += "\r\n";
}

void FormatKey(std::string& out, const TRegKey& key, const std::string& path, bool isRoot) {
  // A key below the root gets its section even without values, otherwise an empty key would vanish
  // on the next rewrite.
  if (!isRoot || !key.Values().empty()) {
    out += "[" + path + "]\r\n";
    for (const TRegValue& v : key.Values()) FormatValue(out, v);
    out += "\r\n";
  }
  for (const auto& [folded, sub] : key.SubKeys()) FormatKey(out, *sub, path + "\\" + sub->Name(), false);
}

}  // namespace

bool IsWritableRegName(std::string_view utf8Name) {
  for (char c : utf8Name) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and would be
    // taken for control characters.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

std::string FoldRegName(std::string_view utf8Name) {
  return WideToUtf8(WideUpperCase(Utf8ToWide(utf8Name)));
}

// Drops the zeros at the end, however many there are, but keeps one in the middle. An odd last
// byte is ignored.
std::string Utf16LeToUtf8(std::string_view bytes) {
  UnicodeString w;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    w += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
  while (!w.empty() && w.back() == 0) w.pop_back();
  return WideToUtf8(w);
}

// Writes the low byte of each unit first, so "A" gives 41 00 00 00 and an empty text gives just
// the two zero bytes.
std::string Utf8ToUtf16LeZ(std::string_view utf8) {
  UnicodeString w = Utf8ToWide(utf8);
  std::string out;
  out.reserve((w.size() + 1) * 2);
  for (char16_t c : w) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  out += '\0';
  out += '\0';
  return out;
}

// Copies the whole subtree, since each key owns its sub-keys. The value index can be copied as it
// is because it holds positions, not pointers.
TRegKey::TRegKey(const TRegKey& other)
    : name_(other.name_), values_(other.values_), valueIndex_(other.valueIndex_) {
  for (const auto& [folded, sub] : other.subKeys_) subKeys_.emplace(folded, std::make_unique<TRegKey>(*sub));
}

TRegKey* TRegKey::FindSubKey(std::string_view name) const {
  auto it = subKeys_.find(FoldRegName(name));
  return it == subKeys_.end() ? nullptr : it->second.get();
}

// An existing key keeps its own spelling. The returned pointer belongs to this key and stays good
// while other sub-keys are added, until that sub-key is deleted.
TRegKey* TRegKey::AddSubKey(std::string_view name) {
  std::string folded = FoldRegName(name);
  auto it = subKeys_.find(folded);
  if (it != subKeys_.end()) return it->second.get();
  return subKeys_.emplace(folded, std::make_unique<TRegKey>(std::string(name))).first->second.get();
}

bool TRegKey::DeleteSubKey(std::string_view name) { return subKeys_.erase(FoldRegName(name)) > 0; }

// The result points into values_, so adding or deleting a value can leave it dangling.
const TRegValue* TRegKey::FindValue(std::string_view name) const {
  auto it = valueIndex_.find(FoldRegName(name));
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void TRegKey::SetValue(std::string_view name, std::uint32_t type, std::string data) {
  // The size before the insertion is the place the new value will take in the push_back below. For
  // a known name try_emplace changes nothing and gives its present place.
  auto [it, added] = valueIndex_.try_emplace(FoldRegName(name), values_.size());
  if (!added) {
    TRegValue& v = values_[it->second];
    v.type = type;
    v.data = std::move(data);
    return;
  }
  values_.push_back(TRegValue{std::string(name), type, std::move(data)});
}

bool TRegKey::DeleteValue(std::string_view name) {
  auto it = valueIndex_.find(FoldRegName(name));
  if (it == valueIndex_.end()) return false;
  const std::size_t place = it->second;
  valueIndex_.erase(it);
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
  // Values behind the removed one moved up by one, so their places must follow: after deleting
  // place 1 of three, the third goes from 2 to 1.
  for (auto& [folded, index] : valueIndex_)
    if (index > place) --index;
  return true;
}

// An empty path gives this key itself, which callers use to reach the root.
TRegKey* TRegKey::Find(const std::vector<std::string>& path) {
  TRegKey* k = this;
  for (const std::string& part : path) {
    k = k->FindSubKey(part);
    if (!k) return nullptr;
  }
  return k;
}

// Makes the missing levels on the way down. It does not check the depth, so callers compare the
// path with kMaxRegKeyDepth first.
TRegKey* TRegKey::Create(const std::vector<std::string>& path) {
  TRegKey* k = this;
  for (const std::string& part : path) k = k->AddSubKey(part);
  return k;
}

// The result is not null even for empty input, which gives a bare root and no bad lines. The store
// relies on that when there is no file yet.
std::unique_ptr<TRegKey> ParseRegFile(std::string_view input, std::string_view rootName, int* badLines) {
  int bad = 0;
  auto root = std::make_unique<TRegKey>(std::string(rootName));

  // Bring the text to UTF-8.
  std::string text;
  if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF &&
      static_cast<unsigned char>(input[1]) == 0xFE) {
    text = Utf16LeToUtf8(input.substr(2));
  } else {
    if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    text.assign(input);
  }
  {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // The prefix test is followed by one on the whole trimmed line, so a longer word starting the
    // same way does not count. Without a line feed the length becomes huge, and substr cuts it to
    // the end of the text.
    if (first != std::string::npos && text.compare(first, kHeader4.size(), kHeader4) == 0 &&
        Trim(std::string_view(text).substr(first, text.find('\n', first) - first)) == kHeader4) {
      text = AnsiToUtf8(text);  // the older form is in the ANSI code page
    }
  }

  // Lines, with hexadecimal data continued over several lines joined.
  std::vector<std::string> lines;
  {
    std::size_t start = 0;
    std::string pending;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line = Trim(std::string_view(text).substr(start, end - start));
      start = end + 1;
      pending.append(line);
      if (pending.size() >= 2 && pending.back() == '\\' &&
          (pending[pending.size() - 2] == ',' || pending[pending.size() - 2] == ':') &&
          pending.find("=hex") != std::string::npos) {
        pending.pop_back();  // continued on the next line
        continue;
      }
      lines.push_back(std::move(pending));
      pending.clear();
    }
    // The text ended right after a continuation mark. The partial line is kept, so that one left
    // with a trailing comma is counted as bad instead of vanishing.
    if (!pending.empty()) lines.push_back(pending);
  }

  bool headerSeen = false;
  TRegKey* current = nullptr;
  for (const std::string& raw : lines) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (!headerSeen) {
      headerSeen = true;
      if (line == kHeader5 || line == kHeader4) continue;
      ++bad;  // no header: read on, but the file is not ours to rewrite
    }
    if (line.front() == '[') {
      // Cleared before the checks, so values under a rejected or deleted section are counted as
      // bad and do not land in the section before it.
      current = nullptr;
      // This also rejects a lone "[", so the length size() - 2 below cannot wrap around.
      if (line.back() != ']') {
        ++bad;
        continue;
      }
      std::string_view inner = line.substr(1, line.size() - 2);
      bool remove = !inner.empty() && inner.front() == '-';
      if (remove) inner.remove_prefix(1);
      std::vector<std::string> parts = SplitKeyPath(inner);
      if (parts.empty() || FoldRegName(parts.front()) != FoldRegName(rootName)) {
        ++bad;
        continue;
      }
      parts.erase(parts.begin());
      if (parts.size() > kMaxRegKeyDepth) {
        ++bad;
        continue;
      }
      if (remove) {
        if (parts.empty()) {
          // Deleting the root empties the tree. No pointer into the old one is left, as current
          // was cleared above.
          root = std::make_unique<TRegKey>(std::string(rootName));
        } else {
          std::string last = parts.back();
          parts.pop_back();
          // Deleting a key that is not there is no error and is not counted.
          if (TRegKey* parent = root->Find(parts)) parent->DeleteSubKey(last);
        }
        continue;
      }
      // A section that appears twice continues the same key.
      current = root->Create(parts);
      continue;
    }
    if (line.front() != '"' && line.front() != '@') {
      ++bad;
      continue;
    }
    if (!current) {
      ++bad;  // a value outside any section of ours
      continue;
    }
    std::string name;
    std::size_t pos = 0;
    // The name stays empty for "@", and that is how the default value is stored.
    if (line.front() == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, name)) {
      ++bad;
      continue;
    }
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
      ++bad;
      continue;
    }
    ++pos;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    std::string_view data = line.substr(pos);
    if (data == "-") {
      current->DeleteValue(name);
    } else if (!data.empty() && data.front() == '"') {
      std::size_t p = 0;
      std::string value;
      if (!ParseQuoted(data, p, value) || !Trim(data.substr(p)).empty()) {
        ++bad;
        continue;
      }
      current->SetValue(name, REG_SZ, Utf8ToUtf16LeZ(value));
    } else if (data.substr(0, 6) == "dword:") {
      std::string_view digits = Trim(data.substr(6));
      // Eight digits fill 32 bits exactly, so d cannot overflow; fewer are taken as the low
      // digits.
      if (digits.empty() || digits.size() > 8) {
        ++bad;
        continue;
      }
      std::uint32_t d = 0;
      bool ok = true;
      for (char c : digits) {
        int h = HexDigit(c);
        if (h < 0) ok = false;
        d = d * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
      }
      if (!ok) {
        ++bad;
        continue;
      }
      std::string bytes;
      // Back to the stored order, lowest byte first: dword:00000102 gives 02 01 00 00.
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>((d >> (8 * i)) & 0xFF);
      current->SetValue(name, REG_DWORD, bytes);
    } else if (data.substr(0, 3) == "hex") {
      std::uint32_t type = REG_BINARY;
      std::size_t p = 3;
      if (p < data.size() && data[p] == '(') {
        std::size_t close = data.find(')', p);
        // The type needs one to eight digits between the parentheses. In "hex(7):" p is 3 and
        // close is 5, which leaves one digit.
        if (close == std::string_view::npos || close == p + 1 || close - p - 1 > 8) {
          ++bad;
          continue;
        }
        type = 0;
        bool ok = true;
        for (char c : data.substr(p + 1, close - p - 1)) {
          int h = HexDigit(c);
          if (h < 0) ok = false;
          type = type * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
        }
        if (!ok) {
          ++bad;
          continue;
        }
        p = close + 1;
      }
      std::string bytes;
      if (p >= data.size() || data[p] != ':' || !ParseHexBytes(data.substr(p + 1), bytes)) {
        ++bad;
        continue;
      }
      current->SetValue(name, type, std::move(bytes));
    } else {
      ++bad;
    }
  }
  if (badLines) *badLines = bad;
  return root;
}

// Writes UTF-8 without a byte-order mark under the version 5 header, so content read from another
// encoding changes form on its first rewrite.
std::string FormatRegFile(const TRegKey& root, std::string_view rootName) {
  std::string out;
  out += kHeader5;
  out += "\r\n\r\n";
  FormatKey(out, root, std::string(rootName), true);
  return out;
}
