#pragma once
// A small reader of EPL2 as Eltron's EPL2 programmer's manual describes it,
// for the tests. A stream is a series of command lines ending in CR LF:
// the command's letters, then its comma-separated parameters, numbers,
// single letters or strings in double quotes, in which a backslash makes the
// next character literal (\" a quote, \\ a backslash). GM"name"size is
// followed by CR LF and exactly `size` bytes of PCX data. Check() holds each
// command to the ranges the manual gives. Nothing here comes from the code
// under test.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace eplref {

struct Param {
  std::string text;  // unescaped for strings
  bool quoted = false;
};

struct Command {
  std::string name;
  std::vector<Param> params;
  std::vector<std::uint8_t> data;  // GM: the graphic's bytes
};

struct Parse {
  std::vector<Command> commands;
  std::string error;  // empty when the whole stream parsed
};

inline bool Number(const std::string& s, long& out) {
  if (s.empty() || s.size() > 9) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

inline Parse Read(const std::string& s) {
  Parse out;
  std::size_t i = 0;
  // Commands named by two letters; any other starts with one.
  static const std::set<std::string> twoLetters{"GG", "GK", "GM", "LS", "LO", "LE", "LW", "ZT", "ZB", "GW", "GI"};
  while (i < s.size()) {
    Command c;
    if (i + 1 < s.size() && twoLetters.count(s.substr(i, 2))) c.name = s.substr(i, 2);
    else if (s[i] >= 'A' && s[i] <= 'Z') c.name = s.substr(i, 1);
    else return out.error = "no command at " + std::to_string(i), out;
    i += c.name.size();
    while (i < s.size() && s[i] != '\r' && s[i] != '\n') {
      Param p;
      if (s[i] == '"') {
        p.quoted = true;
        ++i;
        for (;;) {
          if (i >= s.size() || s[i] == '\r' || s[i] == '\n') return out.error = "unterminated string in " + c.name, out;
          if (s[i] == '\\') {
            if (i + 1 >= s.size() || s[i + 1] == '\r' || s[i + 1] == '\n')
              return out.error = "backslash at a line end in " + c.name, out;
            p.text += s[i + 1];
            i += 2;
          } else if (s[i] == '"') {
            ++i;
            break;
          } else {
            p.text += s[i++];
          }
        }
      } else {
        while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n' && s[i] != '"') p.text += s[i++];
      }
      c.params.push_back(p);
      if (i < s.size() && s[i] == ',') ++i;
      else if (c.name == "GM" && c.params.size() == 1 && p.quoted) continue;  // GM"name"size
      else if (i < s.size() && s[i] != '\r' && s[i] != '\n') return out.error = "junk after a parameter of " + c.name, out;
    }
    if (s.compare(i, 2, "\r\n") != 0) return out.error = "line of " + c.name + " not ended by CR LF", out;
    i += 2;
    if (c.name == "GM") {
      long size = 0;
      if (c.params.size() != 2 || !c.params[0].quoted || !Number(c.params[1].text, size))
        return out.error = "bad GM", out;
      if (i + static_cast<std::size_t>(size) > s.size()) return out.error = "graphic data cut short", out;
      c.data.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i) + size);
      i += static_cast<std::size_t>(size);
    }
    out.commands.push_back(c);
  }
  return out;
}

// The manual's shape and ranges of each command used; empty when it holds.
inline std::string Check(const Command& c) {
  auto nums = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      long v;
      if (k >= c.params.size() || c.params[k].quoted || !Number(c.params[k].text, v)) return false;
    }
    return true;
  };
  auto num = [&](std::size_t k) {
    long v = -1;
    Number(c.params[k].text, v);
    return v;
  };
  auto count = [&](std::size_t n) { return c.params.size() == n; };
  const std::string& n = c.name;
  if (n == "Q" || n == "R") return count(2) && nums(0, 2) ? "" : n + " needs two numbers";
  if (n == "N" || n == "ZT") return c.params.empty() ? "" : n + " takes nothing";
  if (n == "S") return count(1) && nums(0, 1) && num(0) <= 6 ? "" : "S speed";
  if (n == "P") return count(1) && nums(0, 1) && num(0) >= 1 ? "" : "P quantity";
  if (n == "LS" || n == "X") return count(5) && nums(0, 5) ? "" : n + " needs five numbers";
  if (n == "GG") return count(3) && nums(0, 2) && c.params[2].quoted ? "" : "GG x,y,\"name\"";
  if (n == "GK") return count(1) && c.params[0].quoted ? "" : "GK\"name\"";
  if (n == "GM") return c.params[0].text.size() <= 8 ? "" : "GM name longer than 8";
  if (n == "A") {
    if (!count(8) || !nums(0, 6) || c.params[6].quoted || !c.params[7].quoted) return "A shape";
    if (num(2) > 3) return "A rotation";
    if (num(3) < 1 || num(3) > 5) return "A font";
    if (num(4) < 1 || num(4) > 8 || num(4) == 7) return "A horizontal multiplier 1-6, 8";
    if (num(5) < 1 || num(5) > 9) return "A vertical multiplier 1-9";
    if (c.params[6].text != "N" && c.params[6].text != "R") return "A reverse N or R";
    return "";
  }
  if (n == "B") {
    if (!count(9) || !nums(0, 3) || c.params[3].quoted || !nums(4, 7) || !c.params[8].quoted) return "B shape";
    if (num(2) > 3) return "B rotation";
    static const std::set<std::string> sel{"3", "3C", "9", "0", "1", "E30", "E80", "UA0", "UE0", "K"};
    if (!sel.count(c.params[3].text)) return "B selection " + c.params[3].text;
    if (c.params[7].text != "B" && c.params[7].text != "N") return "B readable B or N";
    return "";
  }
  return "unknown command " + n;
}

inline std::string CheckAll(const Parse& p) {
  for (const auto& c : p.commands)
    if (auto e = Check(c); !e.empty()) return e;
  return "";
}

}  // namespace eplref
