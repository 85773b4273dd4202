#pragma once
// A small reader of TSPL as the TSPL/TSPL2 programming manual describes it,
// for the tests. A stream is a series of command lines, each a keyword and
// its comma-separated parameters, ending in CR LF. A parameter is a number
// (with " mm" where the manual allows a unit) or a string in double quotes,
// in which \["] stands for a quote; a string never spans a line end.
// DOWNLOAD "NAME",size, is followed by exactly `size` bytes of file data;
// DOWNLOAD "NAME.BAS" starts a stored program that EOP ends, after which the
// program's name alone runs it. Check() holds each command to the ranges the
// manual gives. Nothing here comes from the code under test.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tsplref {

struct Param {
  std::string text;  // unescaped for strings
  bool quoted = false;
};

struct Command {
  std::string name;
  std::vector<Param> params;
  std::vector<std::uint8_t> data;  // a file download's bytes
  bool in_program = false;         // between DOWNLOAD "x.BAS" and EOP
};

struct Parse {
  std::vector<Command> commands;
  std::string error;  // empty when the whole stream parsed
};

inline bool Number(const std::string& s, long& out, bool mm = false) {
  std::string t = s;
  if (mm) {
    if (t.size() < 4 || t.compare(t.size() - 3, 3, " mm") != 0) return false;
    t.resize(t.size() - 3);
  }
  if (t.empty() || t.size() > 9) return false;
  out = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

inline Parse Read(const std::string& s) {
  Parse out;
  std::size_t i = 0;
  bool program = false;
  std::set<std::string> programs;
  while (i < s.size()) {
    Command c;
    c.in_program = program;
    std::size_t k = i;
    while (k < s.size() && ((s[k] >= 'A' && s[k] <= 'Z') || (s[k] >= '0' && s[k] <= '9') || s[k] == '_')) ++k;
    c.name = s.substr(i, k - i);
    if (c.name.empty()) return out.error = "no keyword at " + std::to_string(i), out;
    i = k;
    if (i < s.size() && s[i] == ' ') ++i;
    // Parameters up to the line end, or for a file download up to the comma
    // after the size.
    bool fileData = false;
    while (i < s.size() && s[i] != '\r' && s[i] != '\n') {
      Param p;
      if (s[i] == '"') {
        p.quoted = true;
        ++i;
        for (;;) {
          if (i >= s.size() || s[i] == '\r' || s[i] == '\n') return out.error = "unterminated string in " + c.name, out;
          if (s.compare(i, 4, "\\[\"]") == 0) {
            p.text += '"';
            i += 4;
          } else if (s[i] == '"') {
            ++i;
            break;
          } else {
            p.text += s[i++];
          }
        }
      } else {
        while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          if (s[i] == '"') return out.error = "quote inside a number in " + c.name, out;
          p.text += s[i++];
        }
      }
      c.params.push_back(p);
      if (i < s.size() && s[i] == ',') {
        ++i;
        long size = 0;
        if (c.name == "DOWNLOAD" && c.params.size() == 2 && !c.params[1].quoted && Number(c.params[1].text, size)) {
          if (i + static_cast<std::size_t>(size) > s.size()) return out.error = "file data cut short", out;
          c.data.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i) + size);
          i += static_cast<std::size_t>(size);
          fileData = true;
          break;
        }
      } else if (i < s.size() && s[i] != '\r' && s[i] != '\n') {
        return out.error = "junk after a parameter of " + c.name, out;
      }
    }
    if (!fileData) {
      if (s.compare(i, 2, "\r\n") != 0) return out.error = "line of " + c.name + " not ended by CR LF", out;
      i += 2;
    }
    if (c.name == "DOWNLOAD" && !fileData) {
      if (program) return out.error = "program inside a program", out;
      if (c.params.size() != 1 || !c.params[0].quoted) return out.error = "bad DOWNLOAD", out;
      std::string n = c.params[0].text;
      if (n.size() < 5 || n.compare(n.size() - 4, 4, ".BAS") != 0) return out.error = "program name " + n, out;
      programs.insert(n.substr(0, n.size() - 4));
      program = true;
    } else if (c.name == "EOP") {
      if (!program) return out.error = "EOP outside a program", out;
      program = false;
    }
    out.commands.push_back(c);
  }
  if (program) out.error = "program not ended";
  for (const auto& c : out.commands)
    if (!c.in_program && c.name != "DOWNLOAD" && c.name != "KILL" && c.name != "EOP" && !programs.count(c.name) &&
        out.error.empty())
      out.error = "command outside a program: " + c.name;
  return out;
}

// The manual's shape and ranges of each command used; empty when it holds.
inline std::string Check(const Command& c) {
  auto nums = [&](std::size_t from, std::size_t to, bool mm = false) {
    for (std::size_t k = from; k < to; ++k) {
      long v;
      if (k >= c.params.size() || c.params[k].quoted || !Number(c.params[k].text, v, mm)) return false;
    }
    return true;
  };
  auto num = [&](std::size_t k) {
    long v = -1;
    Number(c.params[k].text, v);
    return v;
  };
  auto count = [&](std::size_t n) { return c.params.size() == n; };
  auto rotation = [&](std::size_t k) {
    long r = num(k);
    return r == 0 || r == 90 || r == 180 || r == 270;
  };
  const std::string& n = c.name;
  if (n == "SIZE" || n == "GAP") return count(2) && nums(0, 2, true) ? "" : n + " needs two sizes in mm";
  if (n == "DIRECTION") return count(1) && nums(0, 1) && num(0) <= 1 ? "" : "DIRECTION 0 or 1";
  if (n == "REFERENCE") return count(2) && nums(0, 2) ? "" : "REFERENCE x,y";
  if (n == "SPEED") return count(1) && nums(0, 1) && num(0) >= 1 && num(0) <= 12 ? "" : "SPEED";
  if (n == "DENSITY") return count(1) && nums(0, 1) && num(0) <= 15 ? "" : "DENSITY 0 to 15";
  if (n == "CLS" || n == "EOP") return c.params.empty() ? "" : n + " takes nothing";
  if (n == "PRINT") return (count(1) || count(2)) && nums(0, c.params.size()) && num(0) >= 1 ? "" : "PRINT m[,n]";
  if (n == "KILL") return count(1) && c.params[0].quoted ? "" : "KILL \"name\"";
  if (n == "DOWNLOAD") return (count(1) || count(2)) && c.params[0].quoted ? "" : "DOWNLOAD \"name\"[,size,data]";
  if (n == "PUTPCX") return count(3) && nums(0, 2) && c.params[2].quoted ? "" : "PUTPCX x,y,\"name\"";
  if (n == "BAR") return count(4) && nums(0, 4) ? "" : "BAR x,y,width,height";
  if (n == "BOX") return count(5) && nums(0, 5) && num(4) >= 1 ? "" : "BOX x,y,x_end,y_end,thickness";
  if (n == "TEXT") {
    if (!count(7) || !nums(0, 2) || !c.params[2].quoted || !nums(3, 6) || !c.params[6].quoted) return "TEXT shape";
    const std::string& f = c.params[2].text;
    if (f != "1" && f != "2" && f != "3" && f != "4" && f != "5") return "TEXT font " + f;
    if (!rotation(3)) return "TEXT rotation";
    if (num(4) < 1 || num(4) > 10 || num(5) < 1 || num(5) > 10) return "TEXT multiplication 1 to 10";
    return "";
  }
  if (n == "BARCODE") {
    if (!count(9) || !nums(0, 2) || !c.params[2].quoted || !nums(3, 8) || !c.params[8].quoted) return "BARCODE shape";
    static const std::set<std::string> types{"128", "39", "EAN13", "EAN8", "UPCA", "UPCE", "93", "EAN128"};
    if (!types.count(c.params[2].text)) return "BARCODE type " + c.params[2].text;
    if (num(4) > 3) return "BARCODE human readable";
    if (!rotation(5)) return "BARCODE rotation";
    return "";
  }
  return "";  // a program's name: runs it
}

// Every command checked; the first fault found, or empty.
inline std::string CheckAll(const Parse& p) {
  for (const auto& c : p.commands)
    if (auto e = Check(c); !e.empty()) return e;
  return "";
}

}  // namespace tsplref
