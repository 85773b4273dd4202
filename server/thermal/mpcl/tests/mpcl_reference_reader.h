/*
 * Turns captured port bytes into plain structs in two stages, then lets a test compare a batch
 * with a format. Split knows only the punctuation and yields packets of fields of parameters; Read
 * gives those parameters their types and ranges and stops at the first error. Check is a separate
 * step on one format and one batch, since a batch may arrive without its format. Callers should
 * look at the error and the packet kinds before they index the results.
 */
#pragma once
// An MPCL II reader for the tests, written from the printer language's
// public packet reference and not from our generator: it splits the bytes
// on the port into packets ("{" ... "}") and fields (parameters separated by
// ",", each field ended by "|"; line breaks only between fields), reads
// format packets (header F and the fields C, T, B, L, Q) and batch packets
// (header B and the data lines "n,"value""), checks every parameter and
// tells whether each data line fills a field of the format by that number.
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mpclref {

// The text is stored without its quotes, so the flag is what tells a quoted empty string from an
// empty parameter, and the letter F from the string "F".
struct Param {
  std::string text;
  bool quoted = false;
};
using Field = std::vector<Param>;

struct TextField {  // T
  int number = 0, chars = 0, row = 0, col = 0, gap = 0, font = 0, hmag = 0, wmag = 0, charRot = 0, rot = 0;
  char kind = 0, colour = 0, align = 0;
};
struct ConstantText {  // C
  int row = 0, col = 0, gap = 0, font = 0, hmag = 0, wmag = 0, charRot = 0, rot = 0;
  char colour = 0, align = 0;
  std::string text;
};
struct BarcodeField {  // B
  int number = 0, chars = 0, row = 0, col = 0, symbology = 0, density = 0, height = 0, text = 0, rot = 0;
  char kind = 0, align = 0;
};
// The type decides what a and b mean: S,320,80,320,320 ends at row 320, column 320, while
// V,200,80,0,160 has angle 0 and length 160.
struct LineField {  // L: S segment (end row, end column), V vector (angle, length)
  char type = 0;
  int row = 0, col = 0, a = 0, b = 0, thickness = 0;
};
struct BoxField {  // Q
  int row = 0, col = 0, row2 = 0, col2 = 0, thickness = 0;
};

// Fields are sorted into one vector per kind, which loses their relative order; the order string
// keeps it, as in CTBLQ.
struct Format {
  int number = 0, length = 0, width = 0;
  char action = 0, device = 0, units = 0;
  std::string name;
  std::string order;  // the field letters in packet order
  std::vector<TextField> texts;
  std::vector<ConstantText> constants;
  std::vector<BarcodeField> barcodes;
  std::vector<LineField> lines;
  std::vector<BoxField> boxes;
};

// Data lines stay in packet order, repeated numbers included; Check is what refuses a number
// filled twice.
struct Batch {
  int format = 0, quantity = 0;
  char mode = 0;
  std::vector<std::pair<int, std::string>> data;
};

// After an error in Read the vectors still hold the packets accepted before it; after an error in
// Split they are empty.
struct Stream {
  std::string error;  // empty when every byte was understood
  std::string kinds;  // "F" or "B" per packet, in order
  std::vector<Format> formats;
  std::vector<Batch> batches;
};

namespace detail {

// Six characters at most keep std::stoi from overflowing, and the digit test refuses signs. A
// number outside the range has already been written to out when the result is false.
inline bool Num(const Param& p, int& out, int lo, int hi) {
  if (p.quoted || p.text.empty() || p.text.size() > 6) return false;
  for (char c : p.text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = std::stoi(p.text);
  return out >= lo && out <= hi;
}
inline bool Letter(const Param& p, char& out, const char* allowed) {
  if (p.quoted || p.text.size() != 1) return false;
  for (const char* a = allowed; *a; ++a)
    if (*a == p.text[0]) {
      out = p.text[0];
      return true;
    }
  return false;
}
// An empty string is accepted here, so callers that need a value or need none test that
// themselves.
inline bool Str(const Param& p, std::string& out) {
  if (!p.quoted) return false;
  out = p.text;
  return true;
}

// The packets and their fields; an error for anything the printer would
// not read as meant.
inline std::vector<std::vector<Field>> Split(const std::string& s, std::string& error) {
  std::vector<std::vector<Field>> packets;
  std::size_t i = 0;
  // The reported offset is wherever i stands at that moment, which can be past the start of the
  // faulty field.
  auto fail = [&](const std::string& why) {
    error = why + " at " + std::to_string(i);
    return packets;
  };
  auto skipBreaks = [&] {
    while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
  };
  while (true) {
    skipBreaks();
    // Input that is empty or holds just line breaks gives no packets and no error, so a test must
    // also check the kinds it expects.
    if (i >= s.size()) return packets;
    if (s[i] != '{') return fail("byte outside a packet");
    ++i;
    std::vector<Field> packet;
    while (true) {
      skipBreaks();
      if (i >= s.size()) return fail("packet not ended");
      // The end mark counts only where a field could start. A packet closed at once has no fields,
      // and Read refuses it for lack of a header.
      if (s[i] == '}') {
        ++i;
        break;
      }
      Field field;
      Param cur;
      bool open = true;
      while (open) {
        if (i >= s.size()) return fail("field not ended");
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
          if (!cur.text.empty() || cur.quoted) return fail("quote inside a parameter");
          // There is no escape for a quote: the string ends at the next one. In 1,"a"b"| it ends
          // after a, and the b that follows is then refused. Commas, bars and braces inside the
          // quotes are plain text.
          const std::size_t close = s.find('"', i + 1);
          if (close == std::string::npos) return fail("string not closed");
          cur.text = s.substr(i + 1, close - i - 1);
          cur.quoted = true;
          for (unsigned char q : cur.text)
            if (q < 0x20 || q == 0x7F) return fail("control byte in a string");
          i = close + 1;
          if (i >= s.size() || (s[i] != ',' && s[i] != '|')) return fail("string not followed by , or |");
          // The separator after the string is not consumed here; the next turn reads it and stores
          // the parameter.
          continue;
        }
        // This also catches CR and LF, so a line break is accepted between fields but not within
        // one.
        if (c < 0x20 || c == 0x7F) return fail("control byte in a field");
        if (c == '{' || c == '}') return fail("packet mark inside a field");
        if (c == '`') return fail("comment inside a field");
        if (c == ',' || c == '|') {
          // Both separators store the current parameter, even an empty one, so a field has at
          // least one parameter and Read may use p[0] without a size check.
          field.push_back(cur);
          cur = Param();
          open = c == ',';
        } else if (c != ' ') {
          if (cur.quoted) return fail("text after a string");
          cur.text += static_cast<char>(c);
        }
        ++i;
      }
      packet.push_back(field);
    }
    packets.push_back(packet);
  }
}

}  // namespace detail

inline Stream Read(const std::string& bytes) {
  using namespace detail;
  Stream out;
  auto packets = Split(bytes, out.error);
  if (!out.error.empty()) return out;
  for (std::size_t k = 0; k < packets.size(); ++k) {
    auto& fields = packets[k];
    // Packets and fields are counted from 0, and field 0 is the header.
    auto fail = [&](std::size_t f, const std::string& why) {
      out.error = "packet " + std::to_string(k) + " field " + std::to_string(f) + ": " + why;
      return out;
    };
    if (fields.empty() || fields[0].empty()) return fail(0, "no header");
    const Field& h = fields[0];
    if (h[0].text == "F" && !h[0].quoted) {
      Format fm;
      // The size test must come first: the && and || chains stop there, before a short field could
      // be indexed out of range. The field tests below rely on the same order.
      if (h.size() != 8 || !Num(h[1], fm.number, 1, 999) || !Letter(h[2], fm.action, "A") ||
          !Letter(h[3], fm.device, "RT") || !Letter(h[4], fm.units, "EMG") || !Num(h[5], fm.length, 1, 99999) ||
          !Num(h[6], fm.width, 1, 99999) || !Str(h[7], fm.name) || fm.name.empty())
        return fail(0, "bad format header");
      // Text fields and barcodes share one set of numbers, because a data line names its target by
      // number alone.
      std::set<int> numbers;
      for (std::size_t f = 1; f < fields.size(); ++f) {
        const Field& p = fields[f];
        // A quoted identifier becomes empty, matches no branch and leaves ok false, so the field
        // is refused.
        const std::string id = p[0].quoted ? "" : p[0].text;
        bool ok = false;
        if (id == "T") {
          TextField t;
          // The insert stands last so that just a field valid in all else claims its number;
          // .second is false when the number is already taken.
          ok = p.size() == 14 && Num(p[1], t.number, 0, 999) && Num(p[2], t.chars, 1, 2710) && Letter(p[3], t.kind, "VF") &&
               Num(p[4], t.row, 0, 65535) && Num(p[5], t.col, 0, 65535) && Num(p[6], t.gap, 0, 99) &&
               Num(p[7], t.font, 1, 9999) && Num(p[8], t.hmag, 0, 7) && Num(p[9], t.wmag, 0, 7) &&
               Letter(p[10], t.colour, "BW") && Letter(p[11], t.align, "LCRBE") && Num(p[12], t.charRot, 0, 3) &&
               Num(p[13], t.rot, 0, 3) && numbers.insert(t.number).second;
          if (ok) fm.texts.push_back(t);
        } else if (id == "C") {
          ConstantText c;
          ok = p.size() == 12 && Num(p[1], c.row, 0, 65535) && Num(p[2], c.col, 0, 65535) && Num(p[3], c.gap, 0, 99) &&
               Num(p[4], c.font, 1, 9999) && Num(p[5], c.hmag, 0, 7) && Num(p[6], c.wmag, 0, 7) &&
               Letter(p[7], c.colour, "BW") && Letter(p[8], c.align, "LCRBE") && Num(p[9], c.charRot, 0, 3) &&
               Num(p[10], c.rot, 0, 3) && Str(p[11], c.text);
          if (ok) fm.constants.push_back(c);
        } else if (id == "B") {
          BarcodeField b;
          ok = p.size() == 12 && Num(p[1], b.number, 0, 999) && Num(p[2], b.chars, 1, 2710) &&
               Letter(p[3], b.kind, "FV") && Num(p[4], b.row, 0, 65535) && Num(p[5], b.col, 0, 65535) &&
               Num(p[6], b.symbology, 1, 99) && Num(p[7], b.density, 1, 99) && Num(p[8], b.height, 0, 99999) &&
               Num(p[9], b.text, 0, 9) && Letter(p[10], b.align, "LCRBE") && Num(p[11], b.rot, 0, 3) &&
               numbers.insert(b.number).second;
          if (ok) fm.barcodes.push_back(b);
        } else if (id == "L") {
          LineField l;
          std::string pattern;
          // Thickness may be 0 here, unlike for a box: a filled shape 4800 dots tall is sent as 64
          // bands of 75 and a last one of 0.
          ok = p.size() == 8 && Letter(p[1], l.type, "SV") && Num(p[2], l.row, 0, 65535) && Num(p[3], l.col, 0, 65535) &&
               Num(p[4], l.a, 0, 65535) && Num(p[5], l.b, 0, 65535) && Num(p[6], l.thickness, 0, 999) &&
               Str(p[7], pattern) && pattern.empty();
          if (ok) fm.lines.push_back(l);
        } else if (id == "Q") {
          BoxField q;
          std::string pattern;
          ok = p.size() == 7 && Num(p[1], q.row, 0, 65535) && Num(p[2], q.col, 0, 65535) && Num(p[3], q.row2, 0, 65535) &&
               Num(p[4], q.col2, 0, 65535) && Num(p[5], q.thickness, 1, 999) && Str(p[6], pattern) && pattern.empty();
          if (ok) fm.boxes.push_back(q);
        }
        if (!ok) return fail(f, "bad field " + id);
        fm.order += id;
      }
      // The format is stored after its last field has passed, so a half-read one never reaches the
      // caller.
      out.formats.push_back(fm);
      out.kinds += 'F';
    } else if (h[0].text == "B" && !h[0].quoted) {
      Batch b;
      // A quantity of 0 is a valid header, as is the 16-bit maximum of 65535.
      if (h.size() != 4 || !Num(h[1], b.format, 1, 999) || !Letter(h[2], b.mode, "NU") ||
          !Num(h[3], b.quantity, 0, 65535))
        return fail(0, "bad batch header");
      for (std::size_t f = 1; f < fields.size(); ++f) {
        const Field& p = fields[f];
        int n = 0;
        std::string v;
        if (p.size() != 2 || !Num(p[0], n, 0, 999) || !Str(p[1], v)) return fail(f, "bad data line");
        b.data.emplace_back(n, v);
      }
      out.batches.push_back(b);
      out.kinds += 'B';
    } else {
      return fail(0, "unknown packet");
    }
  }
  return out;
}

// Empty when every data line of the batch fills a field that the format
// defines by its number, with a value that fits it.
inline std::string Check(const Format& f, const Batch& b) {
  if (b.format != f.number) return "batch for format " + std::to_string(b.format);
  std::map<int, int> chars;
  std::map<int, int> symbology;
  for (const auto& t : f.texts) chars[t.number] = t.chars;
  for (const auto& c : f.barcodes) {
    chars[c.number] = c.chars;
    symbology[c.number] = c.symbology;
  }
  std::set<int> seen;
  for (const auto& [n, v] : b.data) {
    // This test has to precede chars[n], which would otherwise insert an unknown number with
    // length 0.
    if (!chars.count(n)) return "data for undefined field " + std::to_string(n);
    if (!seen.insert(n).second) return "field " + std::to_string(n) + " filled twice";
    // Length is counted in bytes against the declared maximum; a shorter value passes, also for a
    // barcode.
    if (static_cast<int>(v.size()) > chars[n]) return "value too long for field " + std::to_string(n);
    if (symbology.count(n)) {
      // Symbology 4 is Code 39, which takes digits, capitals and a few signs; the others are held
      // to digits. So 12345 passes under both, while E12 passes just under 4 and a lower-case
      // letter under neither.
      const bool digits = symbology[n] != 4;
      for (char c : v) {
        const bool ok = digits ? std::isdigit(static_cast<unsigned char>(c)) != 0
                               : (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z') ||
                                  std::string(" -.$/+%").find(c) != std::string::npos);
        if (!ok) return "character outside the symbology in field " + std::to_string(n);
      }
    }
  }
  return {};
}

}  // namespace mpclref
