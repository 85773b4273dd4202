/*
 * Turns kept labels and jobs not yet taken into a text of one-record lines, and reads such a text
 * back. The text starts with a list of labels by printer, closed by an "E" line; after it come
 * records of later changes, which the reader replays in order to reach the final state. Names and
 * values are escaped, so a blank always parts fields and a line feed always ends a record. The
 * writers and ReadSpoolText must agree on line order and on what may be empty, as the reader
 * refuses the whole text at the first line that breaks a rule.
 */
#include "server/core/kept_labels.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// The reader compares the first line with this text as a whole, so any change here makes files
// already written unreadable.
constexpr std::string_view kHeader = "QXSerwer etykiety oczekujace 1";
// More copies of one label than any job can ask for, by far.
constexpr std::uint32_t kMaxCount = 16u * 1024u * 1024u;

// Appends `text` with control characters, blanks, 0x7F and '%' written as '%' and two hex digits:
// "a b%" becomes "a%20b%25". Bytes from 0x80 up pass unchanged. Runs of plain bytes are added in
// one piece.
void Escape(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + text.size() + text.size() / 8);
  std::size_t plain = 0;  // start of the bytes not yet added
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u > 0x20 && u != 0x7F && u != '%') continue;
    out.append(text.data() + plain, i - plain);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 15];
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// Lower case is refused, as Escape writes capitals only.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Escape. On false `out` may hold the part decoded so far, so callers must drop it.
bool Unescape(std::string_view text, AnsiString& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u <= 0x20 || u == 0x7F) return false;  // written escaped, always
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: for "%4" the size is 2 and i + 2 is 2, so it is refused before
    // reading past the end.
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Takes plain decimal digits only. Nine digits at most (999999999) fit 32 bits, so the value
// cannot overflow; the check of r.ptr refuses trailing text such as "12a".
bool Number(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The first word of the line and the rest after one blank.
std::pair<std::string_view, std::string_view> Split(std::string_view line) {
  const std::size_t blank = line.find(' ');
  // A line without a blank gives an empty rest, which the reader's checks of each field then
  // refuse.
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// An empty value gets no line: a missing index means empty, and the reader refuses a "V" line
// without a value.
void ValueLine(std::string& out, std::size_t index, const AnsiString& value) {
  if (value.empty()) return;
  out += "V ";
  out += std::to_string(index);
  out += ' ';
  Escape(out, value);
  out += '\n';
}

void NotesLine(std::string& out, const AnsiString& notes) {
  if (notes.empty()) return;
  out += "N ";
  Escape(out, notes);
  out += '\n';
}

// The "J" line of a job, and the "L" line that begins an entry.
void JobLine(std::string& out, std::uint32_t number, const AnsiString& printer) {
  out += "J " + std::to_string(number) + ' ';
  Escape(out, printer);
  out += '\n';
}

// Three copies of "a b.lab", not held, give "L 3 0 a%20b.lab".
void LabelsLine(std::string& out, std::uint32_t count, bool held, const AnsiString& format) {
  out += "L " + std::to_string(count) + (held ? " 1 " : " 0 ");
  Escape(out, format);
  out += '\n';
}

// The order L, T, V, N is the one the reader demands: a title after a value or a value after the
// notes is refused.
void EntryText(std::string& out, const TKeptLabels& k) {
  LabelsLine(out, k.count, k.held, k.format);
  if (!k.title.empty()) {
    out += "T ";
    Escape(out, k.title);
    out += '\n';
  }
  // An entry without values is written as its "L" and "T" lines alone; it reads back with an empty
  // copy, not a null pointer.
  if (!k.values) return;
  // The indexes must rise from one pair to the next, or the text cannot be read back.
  for (const auto& [index, value] : k.values->Mokvane) ValueLine(out, index, value);
  NotesLine(out, k.values->Mokvane_Notatki);
}

}  // namespace

// The "A" line and its entry are built as one text because the reader refuses any other line
// between "A" and "L". The count must not be 0, which the reader refuses too.
std::string KeptLabelsAdded(const AnsiString& printer, const TKeptLabels& labels) {
  std::string out = "A ";
  Escape(out, printer);
  out += '\n';
  EntryText(out, labels);
  return out;
}

// `count` is a number of copies, not of entries; the reader takes them from the front of the
// printer's list, across entries if need be.
std::string KeptLabelsDone(const AnsiString& printer, std::uint32_t count) {
  std::string out = "D ";
  Escape(out, printer);
  out += ' ' + std::to_string(count) + '\n';
  return out;
}

// Works on a copy of the labels with the held mark and the title cleared, since the reader accepts
// neither in a job's entry.
std::string SpooledJobText(std::uint32_t number, const TSpooledJob& job) {
  std::string out;
  JobLine(out, number, job.printer);
  TKeptLabels labels = job.labels;
  labels.held = false;
  labels.title.clear();
  EntryText(out, labels);
  return out;
}

// Writes the same lines straight from an array, where the position is the variable's index.
// `valueCount` must not exceed MOKVANE_COUNT, as the reader refuses higher indexes.
std::string SpooledJobText(std::uint32_t number, const AnsiString& printer, const AnsiString& format,
                           std::uint32_t count, const AnsiString* values, std::size_t valueCount,
                           const AnsiString& notes) {
  std::string out;
  JobLine(out, number, printer);
  LabelsLine(out, count, false, format);
  for (std::size_t i = 0; i < valueCount; ++i) ValueLine(out, i, values[i]);
  NotesLine(out, notes);
  return out;
}

// Cancels the "J" record of the same number; the reader refuses a number that no waiting job has.
std::string SpooledJobTaken(std::uint32_t number) { return "K " + std::to_string(number) + '\n'; }

// The name must be neither empty nor hold a '/', or the reader refuses the line.
std::string AbsorbedFileText(const AnsiString& name) {
  std::string out = "S ";
  Escape(out, name);
  out += '\n';
  return out;
}

// The labels come first because their text carries the header and the "E" line, and "S" and "J"
// lines are accepted only after that end.
std::string SpoolText(const TSpoolContent& content) {
  std::string out = KeptLabelsText(content.kept);
  for (const AnsiString& name : content.absorbed) out += AbsorbedFileText(name);
  for (const auto& [number, job] : content.jobs) out += SpooledJobText(number, job);
  return out;
}

// The "E" line counts the entries written, not their copies: entries of 3, 0 and 2 copies give "E
// 2". With nothing kept the text is still valid: the header and "E 0".
std::string KeptLabelsText(const TKeptByPrinter& kept) {
  std::string out;
  out += kHeader;
  out += '\n';
  std::size_t entries = 0;
  for (const auto& [printer, labels] : kept) {
    // Entries whose copies have all been taken are no labels.
    if (std::none_of(labels.begin(), labels.end(), [](const TKeptLabels& k) { return k.count > 0; })) continue;
    out += "P ";
    Escape(out, printer);
    out += '\n';
    for (const TKeptLabels& k : labels) {
      if (k.count == 0) continue;
      ++entries;
      EntryText(out, k);
    }
  }
  out += "E " + std::to_string(entries) + '\n';
  return out;
}

// Reads through ReadSpoolText with no practical bound on printers and jobs, so the whole text is
// checked, but hands out the labels only. `kept` stays as it was on failure.
bool ReadKeptLabelsText(std::string_view text, TKeptByPrinter& kept, std::string& why, std::size_t maxHeld,
                        std::size_t maxSheet) {
  TSpoolContent content;
  TSpoolBounds bounds;
  bounds.maxHeld = maxHeld;
  bounds.maxSheet = maxSheet;
  bounds.maxPrinters = static_cast<std::size_t>(-1);
  bounds.maxJobs = static_cast<std::size_t>(-1);
  if (!ReadSpoolText(text, content, why, bounds)) return false;
  kept = std::move(content.kept);
  return true;
}

// Everything is gathered in local values and moved into `content` only after the last check, so a
// refused text leaves `content` untouched and `why` names the line.
bool ReadSpoolText(std::string_view text, TSpoolContent& content, std::string& why, const TSpoolBounds& bounds) {
  const std::size_t maxHeld = bounds.maxHeld, maxSheet = bounds.maxSheet;
  TKeptByPrinter read;
  std::map<std::uint32_t, TSpooledJob> jobs;
  std::vector<AnsiString> absorbed;
  // The job whose entry is being read; 0: none.
  std::uint32_t jobNumber = 0;
  std::deque<TKeptLabels> jobEntry;
  // Where the next "L" entry goes: a printer's list or `jobEntry`; null when no entry may follow.
  std::deque<TKeptLabels>* printerLabels = nullptr;
  // Held jobs and entries of sheets by printer, against the bounds.
  std::map<AnsiString, std::pair<std::size_t, std::size_t>> bounded;
  // Points into `bounded`, whose elements stay in place when other printers are added, as a
  // std::map guarantees.
  std::pair<std::size_t, std::size_t>* counts = nullptr;
  bool added = false;  // an "A" line waits for its entry
  // The values of the last entry: only what its lines hold.
  std::shared_ptr<TLabelCopy> values;
  bool titleSeen = false;
  bool notesSeen = false;
  std::size_t entries = 0;
  std::size_t lineNo = 0;
  std::size_t at = 0;
  bool ended = false;
  auto fail = [&](const std::string& what) {
    why = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    ++lineNo;
    // A last line without its line feed refuses the whole text; the lines before it are not used
    // either.
    if (nl == std::string_view::npos) return fail("the file ends inside a line");
    const std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    if (lineNo == 1) {
      if (line != kHeader) return fail("not a file of waiting labels of this version");
      continue;
    }
    const auto [tag, rest] = Split(line);
    // "A" and "J" both set `added`, so the very next line must be the entry's "L".
    if (added && tag != "L") return fail("an added entry without its labels");
    // Any line but "V" or "N" closes the job's entry. This has to come before the line itself is
    // handled: a "K" for this same job must find it complete, and storing it after the erase would
    // bring the job back.
    if (jobNumber && !added && tag != "V" && tag != "N") {
      // The job's entry is whole.
      jobs[jobNumber].labels = std::move(jobEntry.front());
      jobEntry.clear();
      jobNumber = 0;
    }
    if (tag == "J") {
      if (!ended) return fail("a job before the end");
      const auto [numberText, printerText] = Split(rest);
      std::uint32_t number = 0;
      AnsiString printer;
      // 0 is refused because `jobNumber` uses it for "no job". A number may come again once a "K"
      // line has removed its job.
      if (!Number(numberText, number) || number == 0 || jobs.count(number)) return fail("bad job number");
      if (!Unescape(printerText, printer) || printer.empty()) return fail("bad printer name");
      // Counts the jobs waiting at this point of the text, so each "K" line makes room for
      // another.
      if (jobs.size() >= bounds.maxJobs) return fail("more jobs than the server keeps");
      jobs[number].printer = std::move(printer);
      jobNumber = number;
      printerLabels = &jobEntry;
      added = true;
      values.reset();
    } else if (tag == "K") {
      std::uint32_t number = 0;
      // erase gives 0 for an unknown number, so taking a job twice is refused.
      if (!ended || !Number(rest, number) || !jobs.erase(number)) return fail("bad taken job");
      printerLabels = nullptr;
      // Without `values` a following "V", "N" or "T" is refused instead of changing the entry
      // before.
      values.reset();
    } else if (tag == "S") {
      AnsiString name;
      if (!ended || !Unescape(rest, name) || name.empty() || name.find('/') != AnsiString::npos)
        return fail("bad absorbed file");
      if (absorbed.size() >= 64) return fail("more absorbed files than the server keeps");
      absorbed.push_back(std::move(name));
      printerLabels = nullptr;
      values.reset();
    } else if (tag == "P" || tag == "A") {
      // "P" names a printer of the list, "A" the printer of an entry added
      // after the end.
      if ((tag == "P") == ended) return fail(ended ? "a printer after the end" : "an entry added before the end");
      AnsiString printer;
      if (!Unescape(rest, printer) || printer.empty()) return fail("bad printer name");
      if (tag == "P" && read.count(printer)) return fail("the printer is named twice");
      // A printer whose labels were all printed still counts, as emptied lists leave `read` only
      // after the last line.
      if (!read.count(printer) && read.size() >= bounds.maxPrinters)
        return fail("more printers than the server keeps labels for");
      printerLabels = &read[printer];
      counts = &bounded[printer];
      added = tag == "A";
      values.reset();
    } else if (tag == "D") {
      // The first labels of a printer's list were printed after the end.
      if (!ended) return fail("printed labels before the end");
      const auto [printerText, countText] = Split(rest);
      AnsiString printer;
      std::uint32_t n = 0;
      if (!Unescape(printerText, printer) || !Number(countText, n) || n == 0) return fail("bad printed labels");
      const auto it = read.find(printer);
      auto& c = bounded[printer];
      // With entries of 3 and 4 copies, "D" with 5 takes the first whole and 2 of the second,
      // leaving one entry of 2 copies.
      while (n > 0) {
        if (it == read.end() || it->second.empty()) return fail("more labels printed than kept");
        TKeptLabels& front = it->second.front();
        const std::uint32_t taken = std::min(n, front.count);
        front.count -= taken;
        n -= taken;
        if (front.count == 0) {
          // Gives the entry's place back, so an entry added later is measured against what is
          // still kept.
          --(front.held ? c.first : c.second);
          it->second.pop_front();
        }
      }
      printerLabels = nullptr;
      values.reset();
    } else if (tag == "L") {
      // Before the end a printer may have many entries; after it each "A" or "J" line opens the
      // list for exactly one.
      if (!printerLabels || (ended && !added)) return fail("labels before their printer");
      added = false;
      const auto [countText, rest1] = Split(rest);
      const auto [heldText, formatText] = Split(rest1);
      TKeptLabels k;
      if (!Number(countText, k.count) || k.count == 0 || k.count > kMaxCount) return fail("bad count");
      if (heldText != "0" && heldText != "1") return fail("bad held mark");
      if (jobNumber && heldText != "0") return fail("a held job not yet taken");
      k.held = heldText == "1";
      // Jobs not taken are bounded by their number, not by a printer's.
      if (!jobNumber && ++(k.held ? counts->first : counts->second) > (k.held ? maxHeld : maxSheet))
        return fail(k.held ? "more held jobs than the server keeps for a printer"
                           : "more labels of sheets than the server keeps for a printer");
      if (!Unescape(formatText, k.format) || k.format.empty()) return fail("bad label file");
      values = std::make_shared<TLabelCopy>();
      titleSeen = false;
      notesSeen = false;
      // The entry shares this copy with `values`, so the "V" and "N" lines that follow still fill
      // it after it has moved into the list.
      k.values = values;
      printerLabels->push_back(std::move(k));
      // Entries added later are left out, because the "E" line covers only the list before it.
      if (!ended) ++entries;
    } else if (tag == "T") {
      if (printerLabels == &jobEntry) return fail("a title of a job not yet taken");
      // The title must stand directly after its "L" line, before any value or the notes.
      if (!values || !values->Mokvane.empty() || notesSeen) return fail("a title not after its labels");
      if (titleSeen) return fail("a title given twice");
      titleSeen = true;
      if (!Unescape(rest, printerLabels->back().title) || printerLabels->back().title.empty())
        return fail("bad title");
    } else if (tag == "V") {
      if (!values) return fail("a value before its labels");
      if (notesSeen) return fail("a value after the notes");
      const auto [indexText, valueText] = Split(rest);
      std::uint32_t index = 0;
      if (!Number(indexText, index) || index >= MOKVANE_COUNT) return fail("bad variable number");
      // Written in rising order, each once.
      if (!values->Mokvane.empty() && index <= values->Mokvane.back().first)
        return fail("a variable given twice or out of order");
      AnsiString value;
      if (!Unescape(valueText, value) || value.empty()) return fail("bad value");
      values->Set(index, std::move(value));
    } else if (tag == "N") {
      if (!values) return fail("notes before their labels");
      if (notesSeen) return fail("notes given twice");
      notesSeen = true;
      if (!Unescape(rest, values->Mokvane_Notatki) || values->Mokvane_Notatki.empty()) return fail("bad notes");
    } else if (tag == "E") {
      if (ended) return fail("the end twice");
      std::uint32_t n = 0;
      // Compares with the entries read, so a list that lost an entry is not taken for a whole one.
      if (!Number(rest, n) || n != entries) return fail("the end does not match the labels read");
      ended = true;
      printerLabels = nullptr;
      values.reset();
    } else {
      return fail("unknown line");
    }
  }
  if (lineNo == 0) return fail("empty file");
  if (!ended) return fail("the file has no end line");
  // Must stay before the next step: a "J" line without its "L" leaves `jobEntry` empty, and
  // front() would then be undefined.
  if (added) return fail("an added entry without its labels");
  // A job's entry may be the last of the text, with no further line to close it.
  if (jobNumber) jobs[jobNumber].labels = std::move(jobEntry.front());
  // Drops printers with no entry left, whether they were named without labels or all theirs were
  // printed. erase gives the next position, so the loop goes on from there.
  for (auto it = read.begin(); it != read.end();) it = it->second.empty() ? read.erase(it) : std::next(it);
  content.kept = std::move(read);
  content.jobs = std::move(jobs);
  content.absorbed = std::move(absorbed);
  return true;
}

// Letters, digits, '_' and '-' stay; every other byte becomes '%' and two hex digits, so "a b"
// gives "oczekujace_a%20b.txt". As '%' is itself escaped, two different names cannot give the same
// text, and no '/' or '.' of the name reaches the path.
AnsiString KeptLabelsFileName(const AnsiString& instanceName) {
  static const char kHex[] = "0123456789ABCDEF";
  AnsiString name = "oczekujace_";
  for (char c : instanceName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
    if (plain) {
      name += c;
    } else {
      const auto u = static_cast<unsigned char>(c);
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 15];
    }
  }
  return name + ".txt";
}

