#pragma once
// A reader of the Epson ESC/P byte stream a nine- or 24-pin printer takes,
// written from Epson's public ESC/P command reference: it keeps the print
// head's column and the character attributes, decodes bytes through the
// character table the test names, lays overstruck characters (char, BS,
// mark) over each other, and rebuilds each sheet as lines of attributed
// characters. Any command it does not know makes it fail.
#include <cstdint>
#include <string>
#include <vector>

namespace escp {

enum : unsigned { kBold = 1, kItalic = 2, kUnderline = 4 };

struct Cell {
  char32_t ch = U' ';
  unsigned attrs = 0;
  bool operator==(const Cell&) const = default;
};

struct Line {
  bool condensed = false;
  std::vector<Cell> cells;
  std::u32string Text() const {
    std::u32string s;
    for (const Cell& c : cells) s += c.ch;
    return s;
  }
};

struct Sheet {
  std::vector<Line> lines;
};

struct Result {
  bool ok = true;
  std::string error;
  bool lineSpacingSixth = false;  // ESC 2 seen
  std::vector<Sheet> sheets;
  int formFeeds = 0;
};

// What an overstruck pair prints as: a letter with an acute (apostrophe),
// an ogonek (comma), a stroke (slash) or a dot above (hyphen).
inline char32_t Overstrike(char32_t base, char32_t mark) {
  struct Pair {
    char32_t base, mark, out;
  };
  static const Pair pairs[] = {
      {U'A', U',', U'Ą'}, {U'C', U'\'', U'Ć'}, {U'E', U',', U'Ę'}, {U'L', U'/', U'Ł'}, {U'N', U'\'', U'Ń'},
      {U'O', U'\'', U'Ó'}, {U'S', U'\'', U'Ś'}, {U'Z', U'\'', U'Ź'}, {U'Z', U'-', U'Ż'}, {U'a', U',', U'ą'},
      {U'c', U'\'', U'ć'}, {U'e', U',', U'ę'}, {U'l', U'/', U'ł'}, {U'n', U'\'', U'ń'}, {U'o', U'\'', U'ó'},
      {U's', U'\'', U'ś'}, {U'z', U'\'', U'ź'}, {U'z', U'-', U'ż'},
  };
  for (const Pair& p : pairs) {
    if (p.base == base && p.mark == mark) return p.out;
  }
  return 0;
}

// table: the characters of the printer's character table by byte.
inline Result Read(const std::string& bytes, const char16_t (&table)[256]) {
  Result r;
  Sheet sheet;
  Line line;
  int column = 0;
  unsigned attrs = 0;
  bool condensed = false, upperPrintable = false, sheetUsed = false;
  auto fail = [&r](const std::string& why) {
    r.ok = false;
    r.error = why;
    return r;
  };
  auto put = [&](char32_t ch) -> bool {
    if (static_cast<size_t>(column) < line.cells.size()) {
      Cell& under = line.cells[static_cast<size_t>(column)];
      if (under.ch != U' ' && ch != U' ') {
        const char32_t both = Overstrike(under.ch, ch);
        if (!both) return false;
        under.ch = both;
        ++column;
        return true;
      }
    }
    while (line.cells.size() <= static_cast<size_t>(column)) line.cells.push_back(Cell());
    line.cells[static_cast<size_t>(column)] = Cell{ch, attrs};
    line.condensed = condensed;
    ++column;
    sheetUsed = true;
    return true;
  };
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    auto arg = [&](size_t k) -> int { return i + k < n ? static_cast<unsigned char>(bytes[i + k]) : -1; };
    if (b == 0x1B) {
      const int c = arg(1);
      switch (c) {
        case '2': r.lineSpacingSixth = true; i += 1; break;  // 1/6-inch line spacing
        case '@': attrs = 0; condensed = false; i += 1; break;
        case 'E': attrs |= kBold; i += 1; break;   // emphasized on
        case 'F': attrs &= ~kBold; i += 1; break;  // emphasized off
        case '4': attrs |= kItalic; i += 1; break;
        case '5': attrs &= ~kItalic; i += 1; break;
        case '6': upperPrintable = true; i += 1; break;   // 80h-9Fh printable
        case '7': upperPrintable = false; i += 1; break;
        case 0x0F: condensed = true; i += 1; break;       // ESC SI
        case '-': {                                         // underline n
          const int v = arg(2);
          if (v == 0 || v == '0') attrs &= ~kUnderline;
          else if (v == 1 || v == '1') attrs |= kUnderline;
          else return fail("ESC - with " + std::to_string(v));
          i += 2;
          break;
        }
        case 'x': {  // draft or letter quality
          const int v = arg(2);
          if (v != 0 && v != 1 && v != '0' && v != '1') return fail("ESC x with " + std::to_string(v));
          i += 2;
          break;
        }
        case 't': {  // character table
          const int v = arg(2);
          if (v < 0 || (v > 3 && (v < '0' || v > '3'))) return fail("ESC t with " + std::to_string(v));
          i += 2;
          break;
        }
        default: return fail("unknown command ESC " + std::to_string(c) + " at " + std::to_string(i));
      }
      continue;
    }
    switch (b) {
      case 0x0D: column = 0; continue;
      case 0x0A:
        sheet.lines.push_back(line);
        line = Line();
        column = 0;
        continue;
      case 0x0C:
        ++r.formFeeds;
        if (!line.cells.empty()) sheet.lines.push_back(line);
        line = Line();
        column = 0;
        r.sheets.push_back(sheet);
        sheet = Sheet();
        sheetUsed = false;
        continue;
      case 0x08: if (column > 0) --column; continue;
      case 0x0F: condensed = true; continue;   // SI
      case 0x12: condensed = false; continue;  // DC2
      default: break;
    }
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0 && !upperPrintable)) {
      return fail("unknown control code " + std::to_string(b) + " at " + std::to_string(i));
    }
    if (!put(table[b])) return fail("overstrike that makes no letter at " + std::to_string(i));
  }
  if (!line.cells.empty()) sheet.lines.push_back(line);
  if (sheetUsed || !sheet.lines.empty()) r.sheets.push_back(sheet);
  return r;
}

}  // namespace escp
