#pragma once
// A small reader of DPL as Datamax's programmer's manual describes it, for
// the tests: it splits a byte stream into system commands (STX and a
// letter), immediate commands (SOH and a letter), picture downloads
// (STX I module format name, then a PCX file), and, between STX L and E,
// label format commands and label records. A record's fields follow the
// manual's layout: rotation (1-4), font or barcode id, two width/height
// digits (for barcodes the wide and narrow bar, 0-9 then A-O), a three-digit
// size or bar height, row and column (four digits each in metric mode),
// then the data up to CR. Nothing here comes from the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace dplref {

struct Record {
  char rotation = 0;
  char id = 0;  // font number, barcode letter, 'X' graphics, 'Y' picture
  char wide = 0, narrow = 0;  // or width/height multipliers
  int size = 0;              // three digits
  int row = 0, column = 0;
  std::string data;          // the rest of the line
};

struct Command {
  enum Kind { System, Immediate, Format, LabelRecord, Download } kind = System;
  std::string text;  // the command without STX/SOH and line end
  Record record;     // LabelRecord
  std::string name;  // Download: module, format letter, name
  std::vector<std::uint8_t> pcx;  // Download: the PCX file
};

struct Parse {
  std::vector<Command> commands;
  std::string error;  // empty when the whole stream parsed
};

inline int BarWidth(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'O') return c - 'A' + 10;
  return -1;
}

inline bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Length of a run-length encoded PCX file with its 128-byte header, from
// the header's height and bytes per line; 0 when the stream is too short.
inline std::size_t PcxLength(const std::uint8_t* p, std::size_t avail) {
  if (avail < 128 || p[0] != 10) return 0;
  const std::size_t height = (p[10] | (p[11] << 8)) - (p[6] | (p[7] << 8)) + 1;
  const std::size_t total = static_cast<std::size_t>(p[66] | (p[67] << 8)) * p[65] * height;
  std::size_t pos = 128, got = 0;
  while (got < total) {
    if (pos >= avail) return 0;
    std::uint8_t b = p[pos++];
    if ((b & 0xC0) == 0xC0) {
      if (pos >= avail) return 0;
      ++pos;
      got += b & 0x3F;
    } else {
      ++got;
    }
  }
  return pos;
}

inline Parse Read(const std::string& s) {
  Parse out;
  std::size_t i = 0;
  bool formatting = false;
  auto line = [&](std::size_t from, std::string& text) -> bool {
    std::size_t cr = s.find('\r', from);
    if (cr == std::string::npos) return false;
    text = s.substr(from, cr - from);
    i = cr + 1;
    if (i < s.size() && s[i] == '\n') ++i;
    return true;
  };
  while (i < s.size()) {
    Command c;
    const char b = s[i];
    if (!formatting && b == 1) {  // SOH: one letter, no line end
      if (i + 1 >= s.size()) return out.error = "SOH at end", out;
      c.kind = Command::Immediate;
      c.text = s.substr(i + 1, 1);
      i += 2;
      // A line end after it is ignored, as between any two commands.
      if (i < s.size() && s[i] == '\r') ++i;
      if (i < s.size() && s[i] == '\n') ++i;
      out.commands.push_back(c);
      continue;
    }
    if (!formatting && b == 2) {
      if (i + 1 < s.size() && s[i + 1] == 'I') {
        c.kind = Command::Download;
        if (!line(i + 2, c.name)) return out.error = "download head", out;
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data()) + i;
        std::size_t n = PcxLength(p, s.size() - i);
        if (!n) return out.error = "bad PCX", out;
        c.pcx.assign(p, p + n);
        i += n;
        if (i < s.size() && s[i] == '\r') ++i;  // the closing CR
        out.commands.push_back(c);
        continue;
      }
      c.kind = Command::System;
      // "XA" and the SOH that follows it in the same line are two commands.
      std::size_t end = s.find_first_of(std::string("\r\x01", 2), i + 1);
      if (end == std::string::npos) return out.error = "unterminated STX command", out;
      c.text = s.substr(i + 1, end - i - 1);
      i = end;
      if (s[i] == '\r') {
        ++i;
        if (i < s.size() && s[i] == '\n') ++i;
      }
      if (c.text == "L") formatting = true;
      out.commands.push_back(c);
      continue;
    }
    if (!formatting) return out.error = "stray byte outside label format at " + std::to_string(i), out;
    std::string text;
    if (!line(i, text)) return out.error = "unterminated line", out;
    if (text.find('\x02') != std::string::npos || text.find('\x01') != std::string::npos)
      return out.error = "control byte inside a label line", out;
    if (!text.empty() && text[0] >= '1' && text[0] <= '4' && text.size() >= 15) {
      c.kind = Command::LabelRecord;
      Record& r = c.record;
      r.rotation = text[0];
      r.id = text[1];
      r.wide = text[2];
      r.narrow = text[3];
      if (!Digits(text, 4, 3, r.size) || !Digits(text, 7, 4, r.row) || !Digits(text, 11, 4, r.column))
        return out.error = "bad record fields: " + text, out;
      r.data = text.substr(15);
      c.text = text;
    } else {
      c.kind = Command::Format;
      c.text = text;
      if (text == "E") formatting = false;
    }
    out.commands.push_back(c);
  }
  if (formatting) out.error = "label format not ended";
  return out;
}

inline std::vector<Record> Records(const Parse& p) {
  std::vector<Record> r;
  for (const auto& c : p.commands)
    if (c.kind == Command::LabelRecord) r.push_back(c.record);
  return r;
}

}  // namespace dplref
