#pragma once
// A small reader of ZPL II as Zebra's programming guide describes it, for
// the tests. Commands start with the format prefix "^" or the control
// prefix "~" and a two-character name ("^A" takes the font name as its next
// character); parameters follow, separated by commas, up to the next
// prefix. CR and LF between commands are ignored. "^FD" data runs up to the
// next prefix and is decoded by a "^FH" of the same field ("_" and two
// hexadecimal digits). "~DG" carries a graphic: device and name, total
// bytes, bytes per row, then the bytes as hexadecimal digits (line ends
// ignored). Format commands belong between "^XA" and "^XZ"; every value is
// checked against the guide's range. Nothing here comes from the code under
// test.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace zplref {

struct Command {
  char prefix = '^';
  std::string name;                 // "FO", "A", "GB", "DG", ...
  char font = 0;                    // "^A": the font name
  std::vector<std::string> params;  // as written, split at commas
  std::string data;                 // "^FD": the data as the printer takes it
  std::vector<std::uint8_t> graphic;  // "~DG": the bytes
  bool hex = false;                 // "^FD" under "^FH"
};

struct Parse {
  std::vector<Command> commands;
  std::string error;  // empty when the whole stream parsed and checked
};

// One field: the commands from "^FO" to "^FS".
struct Field {
  int x = 0, y = 0;
  std::vector<Command> commands;
  const Command* Find(const std::string& name) const {
    for (const auto& c : commands)
      if (c.name == name) return &c;
    return nullptr;
  }
  std::string Data() const {
    const Command* d = Find("FD");
    return d ? d->data : std::string();
  }
};

inline bool Number(const std::string& s, long lo, long hi, long* out = nullptr) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (out) *out = v;
  return v >= lo && v <= hi;
}
inline bool OneOf(const std::string& s, const char* letters) {
  return s.size() == 1 && std::string(letters).find(s[0]) != std::string::npos;
}
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The guide's ranges of the commands a label job uses; empty when fine.
inline std::string Check(const Command& c) {
  const auto& p = c.params;
  auto n = [&](std::size_t i, long lo, long hi) { return i < p.size() && Number(p[i], lo, hi); };
  auto yn = [&](std::size_t i) { return i < p.size() && OneOf(p[i], "YN"); };
  auto orient = [&](std::size_t i) { return i < p.size() && OneOf(p[i], "NRIB"); };
  auto name = [&](std::size_t i) {
    // d:o.x, the device a letter, the name up to 8 characters.
    if (i >= p.size()) return false;
    const std::string& s = p[i];
    const auto colon = s.find(':'), dot = s.find('.');
    return colon == 1 && dot != std::string::npos && dot > 2 && dot - 2 <= 8 && s.substr(dot) == ".GRF";
  };
  const std::string& k = c.name;
  bool ok = true;
  if (k == "XA" || k == "XZ" || k == "FS" || k == "FR" || k == "EG") ok = p.empty();
  else if (k == "MN") ok = p.size() == 1 && OneOf(p[0], "NYWMAV");
  else if (k == "MT") ok = p.size() == 1 && OneOf(p[0], "TD");
  else if (k == "PR") ok = p.size() == 3 && n(0, 1, 14) && n(1, 2, 14) && n(2, 2, 14);
  else if (k == "PO") ok = p.size() == 1 && OneOf(p[0], "NI");
  else if (k == "LL") ok = p.size() == 1 && n(0, 1, 32000);
  else if (k == "LH" || k == "FO") ok = p.size() == 2 && n(0, 0, 32000) && n(1, 0, 32000);
  else if (k == "A")
    ok = ((c.font >= 'A' && c.font <= 'Z') || (c.font >= '0' && c.font <= '9')) && p.size() == 3 && orient(0) &&
         n(1, 0, 32000) && n(2, 0, 32000);
  else if (k == "GB") ok = p.size() == 4 && n(0, 0, 32000) && n(1, 0, 32000) && n(2, 0, 32000) && OneOf(p[3], "BW");
  else if (k == "FH") ok = p.empty() || (p.size() == 1 && p[0].size() == 1);
  else if (k == "BY") {
    ok = (p.size() == 1 || p.size() == 2) && n(0, 1, 10);
    if (ok && p.size() == 2) {
      const std::string& r = p[1];
      ok = r.size() == 3 && r[1] == '.' && r[0] >= '2' && r[0] <= '3' && r[2] >= '0' && r[2] <= '9' &&
           (r[0] == '2' || r[2] == '0');
    }
  } else if (k == "BE" || k == "B8") ok = p.size() == 4 && orient(0) && n(1, 1, 32000) && yn(2) && yn(3);
  else if (k == "BU" || k == "B9") ok = p.size() == 5 && orient(0) && n(1, 1, 32000) && yn(2) && yn(3) && yn(4);
  else if (k == "B3") ok = p.size() == 5 && orient(0) && yn(1) && n(2, 1, 32000) && yn(3) && yn(4);
  else if (k == "XG") ok = p.size() == 3 && name(0) && n(1, 1, 10) && n(2, 1, 10);
  else if (k == "PQ") ok = p.size() == 4 && n(0, 1, 99999999) && n(1, 0, 99999999) && n(2, 0, 99999999) && yn(3);
  else if (k == "DG") ok = p.size() == 3 && name(0) && n(1, 1, 99999999) && n(2, 1, 99999999);
  else if (k == "FD") ok = true;
  else return "unknown command " + std::string(1, c.prefix) + k;
  return ok ? std::string() : "bad parameters of " + std::string(1, c.prefix) + k;
}

inline Parse Read(const std::string& s) {
  Parse out;
  std::size_t i = 0;
  bool inFormat = false, fh = false;
  char indicator = '_';
  auto fail = [&](const std::string& why) {
    out.error = why + " at byte " + std::to_string(i);
    return out;
  };
  while (i < s.size()) {
    const char ch = s[i];
    if (ch == '\r' || ch == '\n') {
      ++i;
      continue;
    }
    if (ch != '^' && ch != '~') return fail("text outside a command");
    Command c;
    c.prefix = ch;
    ++i;
    if (i + 1 > s.size()) return fail("cut command");
    if (ch == '^' && s[i] == 'A' && i + 1 < s.size() && s[i + 1] != '@') {
      c.name = "A";
      c.font = s[i + 1];
      i += 2;
    } else {
      if (i + 2 > s.size()) return fail("cut command");
      c.name = s.substr(i, 2);
      i += 2;
    }
    if (c.name == "FD") {
      std::string raw;
      while (i < s.size() && s[i] != '^' && s[i] != '~') raw += s[i++];
      c.hex = fh;
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (fh && raw[k] == indicator) {
          if (k + 2 >= raw.size()) return fail("cut hexadecimal escape");
          const int hi = HexDigit(raw[k + 1]), lo = HexDigit(raw[k + 2]);
          if (hi < 0 || lo < 0) return fail("bad hexadecimal escape");
          c.data += static_cast<char>(hi * 16 + lo);
          k += 2;
        } else {
          c.data += raw[k];
        }
      }
    } else {
      std::string raw;
      const bool graphic = c.prefix == '~' && c.name == "DG";
      int commas = 0;
      while (i < s.size() && s[i] != '^' && s[i] != '~') {
        if (graphic && commas == 3) break;
        if (s[i] != '\r' && s[i] != '\n') {
          if (s[i] == ',') ++commas;
          raw += s[i];
        }
        ++i;
      }
      if (graphic) {
        if (commas != 3) return fail("~DG without its sizes");
        raw.pop_back();  // the comma before the data
      }
      if (!raw.empty()) {
        std::size_t from = 0;
        while (true) {
          const auto comma = raw.find(',', from);
          c.params.push_back(raw.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
      }
      if (graphic) {
        const std::string why = Check(c);
        if (!why.empty()) return fail(why);
        const long total = std::strtol(c.params[1].c_str(), nullptr, 10);
        const long row = std::strtol(c.params[2].c_str(), nullptr, 10);
        if (total % row != 0) return fail("~DG total not whole rows");
        int half = -1;
        while (static_cast<long>(c.graphic.size()) < total) {
          if (i >= s.size()) return fail("~DG data cut");
          const char d = s[i++];
          if (d == '\r' || d == '\n') continue;
          const int v = HexDigit(d);
          if (v < 0) return fail("~DG data not hexadecimal");
          if (half < 0) {
            half = v;
          } else {
            c.graphic.push_back(static_cast<std::uint8_t>(half * 16 + v));
            half = -1;
          }
        }
      }
    }
    const std::string why = Check(c);
    if (!why.empty()) return fail(why);
    if (c.prefix == '^') {
      if (c.name == "XA") {
        if (inFormat) return fail("^XA inside a format");
        inFormat = true;
      } else if (c.name == "XZ") {
        if (!inFormat) return fail("^XZ outside a format");
        inFormat = false;
      } else if (c.name != "EG" && !inFormat) {
        return fail("format command outside ^XA ^XZ");
      }
      if (c.name == "FH") {
        fh = true;
        indicator = c.params.empty() ? '_' : c.params[0][0];
      } else if (c.name == "FS") {
        fh = false;
      }
    }
    out.commands.push_back(std::move(c));
  }
  if (inFormat) out.error = "format not closed";
  return out;
}

// The fields of a parsed stream; a field that does not end in "^FS", or a
// field command outside a field, makes the result empty with `error` set.
inline std::vector<Field> Fields(const Parse& p, std::string* error = nullptr) {
  static const std::set<std::string> kFieldCommands = {"A", "GB", "FR", "FH", "FD", "BY", "BE", "B8",
                                                       "BU", "B9", "B3", "XG"};
  std::vector<Field> fields;
  bool open = false;
  for (const auto& c : p.commands) {
    if (c.name == "FO") {
      if (open) {
        if (error) *error = "^FO inside a field";
        return {};
      }
      open = true;
      Field f;
      f.x = std::atoi(c.params[0].c_str());
      f.y = std::atoi(c.params[1].c_str());
      fields.push_back(f);
    } else if (c.name == "FS") {
      if (!open) {
        if (error) *error = "^FS without a field";
        return {};
      }
      open = false;
    } else if (kFieldCommands.count(c.name)) {
      if (!open && c.name != "BY") {
        if (error) *error = "^" + c.name + " outside a field";
        return {};
      }
      if (open) fields.back().commands.push_back(c);
    }
  }
  if (open) {
    if (error) *error = "field not closed";
    return {};
  }
  return fields;
}

}  // namespace zplref
