// The open-text language file: the readable form of the database that
// translators edit. One record per entry: a header line with the
// identifiers, flags, status and context, then the original text as "@"
// lines and the translation as ">" lines, cut behind every "\ENDL".
#include <string_view>

#include "lib/foundation/m_file.h"
#include "lib/foundation/tx_tools.h"
#include "lib/lang/lg_file_common.h"
#include "lib/lang/lg_tools.h"

using namespace lg_file;

namespace {

// The loader accepts a first line that merely contains this text, so other characters around it do
// no harm.
constexpr std::string_view kOpenTextMarker = "MLGXFileFormatOpenText";

// Text segments: each ends just behind a "\ENDL" or at the end of the text.
void AppendSegments(AnsiString& out, const AnsiString& text, char lead) {
  // Each piece begins with its own line break and none follows the last, so the caller has to end
  // the block. Empty text writes no line at all. The 5 is the length of "\ENDL": in "Ala\ENDLkot"
  // it is found at 3, so the pieces are "Ala\ENDL" and "kot". Loading joins the pieces without
  // adding anything, so where a cut falls never changes the text.
  const TxTools tx(text);
  int pos = 0;
  const int n = static_cast<int>(text.size());
  while (pos < n) {
    const int endl = tx.FindStr("\\ENDL", true, pos);
    const int end = endl < 0 ? n : endl + 5;
    out += "\r\n";
    out += lead;
    out.append(text, static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos));
    pos = end;
  }
}

// The value of `key` in a record header line: from behind the key up to
// the next backslash or the end of the line. found: the key is there.
AnsiString KeyValue(const AnsiString& line, std::string_view key, bool& found) {
  const int at = TxTools(line).FindStr(key, true, 0);
  found = at >= 0;
  if (!found) return AnsiString();
  // A value cannot hold a backslash, since the next one ends it. From "\STRING:Caption \ARGUSED:N"
  // the value is "Caption " with its blank, which the callers clean off or skip.
  const std::size_t start = static_cast<std::size_t>(at) + key.size();
  const std::size_t end = line.find('\\', start);
  return line.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

// The first of `letters` in the value decides; index into letters or -1.
int FirstLetterOf(const AnsiString& value, std::string_view letters) {
  // Characters not in the set are skipped and lower case counts as upper, so " no" against "YN"
  // gives 1. The set itself must be in upper case.
  for (char c : value) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    const std::size_t p = letters.find(u);
    if (p != std::string_view::npos) return static_cast<int>(p);
  }
  return -1;
}

// The Windows-1250 bytes of the 18 Polish letters, by UTF-16 code.
bool PolishLetterByte(unsigned code, char& byte) {
  static constexpr struct {
    unsigned code;
    unsigned char byte;
  } kLetters[] = {
      {0x0104, 0xA5}, {0x0105, 0xB9}, {0x0106, 0xC6}, {0x0107, 0xE6}, {0x0118, 0xCA}, {0x0119, 0xEA},
      {0x0141, 0xA3}, {0x0142, 0xB3}, {0x0143, 0xD1}, {0x0144, 0xF1}, {0x00D3, 0xD3}, {0x00F3, 0xF3},
      {0x015A, 0x8C}, {0x015B, 0x9C}, {0x0179, 0x8F}, {0x017A, 0x9F}, {0x017B, 0xAF}, {0x017C, 0xBF},
  };
  for (const auto& l : kLetters) {
    if (l.code == code) {
      byte = static_cast<char>(l.byte);
      return true;
    }
  }
  return false;
}

}  // namespace

// The block has no line break at its end; both savers add it. The scrambled file stores this same
// block, so a change to the layout affects both formats and has to be matched in
// DecodeStringHeader.
AnsiString TMLgTools::EncodeStringForFile(const AnsiString& moduleId, const AnsiString& textId, bool argUsed,
                                          bool dfm, TMLgToolsStringStatus status, const AnsiString& context,
                                          const AnsiString& original, const AnsiString& translation) {
  AnsiString out = "\\MODULE:";
  out += ValidateId(moduleId);
  out += " \\STRING:";
  out += ValidateId(textId);
  out += " \\ARGUSED:";
  out += argUsed ? 'Y' : 'N';
  out += " \\DFM:";
  out += dfm ? 'Y' : 'N';
  out += " \\STATUS:";
  out += StatusLetter(status);
  out += " \\CONTEXT:";
  out += CleanContext(context);
  AppendSegments(out, original, '@');
  AppendSegments(out, translation, '>');
  return out;
}

bool TMLgTools::DecodeStringHeader(AnsiString& moduleId, AnsiString& textId, bool& argUsed, bool& dfm,
                                   TMLgToolsStringStatus& status, AnsiString& context, const AnsiString& line) {
  // Nothing here stops at a missing key: it reads as an empty value, which gives false for a flag,
  // mlgssN for the status and an empty context. Only an identifier that is empty after cleaning
  // makes the result false, and the other out-values are set even then.
  bool found = false;
  moduleId = ValidateId(KeyValue(line, "\\MODULE:", found));
  textId = ValidateId(KeyValue(line, "\\STRING:", found));

  const AnsiString arg = KeyValue(line, "\\ARGUSED:", found);
  argUsed = FirstLetterOf(arg, "YN") == 0;
  const AnsiString d = KeyValue(line, "\\DFM:", found);
  dfm = FirstLetterOf(d, "YN") == 0;

  const int s = FirstLetterOf(KeyValue(line, "\\STATUS:", found), kStatusLetters);
  // The position of the letter is cast straight to the status, so kStatusLetters must keep the
  // order of the enumeration's values.
  status = s < 0 ? mlgssN : static_cast<TMLgToolsStringStatus>(s);

  context = TrimBlanksAndControls(KeyValue(line, "\\CONTEXT:", found));
  return !moduleId.empty() && !textId.empty();
}

AnsiString TMLgTools::MakePLCharsAnsiInEncodedStr(const AnsiString& stored) {
  AnsiString out;
  out.reserve(stored.size());
  const std::size_t n = stored.size();
  std::size_t i = 0;
  while (i < n) {
    // An escaped backslash is copied as a pair before "\HEX" is looked for. Otherwise its second
    // half, followed by plain text such as HEX0105, would be taken for a character code.
    if (stored[i] == '\\' && i + 1 < n && stored[i + 1] == '\\') {
      out += "\\\\";
      i += 2;
      continue;
    }
    // Eight characters are needed, four for the name and four digits. "\HEX0105" becomes the
    // single byte 0xB9; a code outside the Polish table or with a bad digit falls through and is
    // copied unchanged, character by character.
    if (stored[i] == '\\' && n - i >= 8 && TxTools(stored).NCompareFrom(static_cast<int>(i), "\\HEX", 4, true) == 0) {
      bool ok = true;
      unsigned code = 0;
      for (std::size_t k = i + 4; k < i + 8; ++k) code = (code << 4) | static_cast<unsigned>(TxTools::Char2Hex(stored[k], ok));
      char byte = 0;
      if (ok && PolishLetterByte(code, byte)) {
        out += byte;
        i += 8;
        continue;
      }
    }
    out += stored[i];
    ++i;
  }
  return out;
}

void TMLgTools::SaveStringsToOpenTextFile(bool polishLettersAsBytes) {
  AnsiString file;
  file += kOpenTextMarker;
  file += "\r\n";
  if (!Product().empty()) file += "\\PRODUCT:" + Product() + "\r\n";
  if (!Version().empty()) file += "\\VERSION:" + Version() + "\r\n";
  if (!Language().empty()) file += "\\LANGUAGE:" + Language() + "\r\n";

  AnsiString moduleId, textId, context, original, translation;
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  // Each call locks the list only for itself, so the numbering holds only while no other thread
  // inserts or removes entries during the loop.
  for (int i = 0; GetEncodedStringByIdx(i, moduleId, textId, argUsed, dfm, context, status, original, translation);
       ++i) {
    if (polishLettersAsBytes) {
      original = MakePLCharsAnsiInEncodedStr(original);
      translation = MakePLCharsAnsiInEncodedStr(translation);
    }
    file += "\r\n";
    file += EncodeStringForFile(moduleId, textId, argUsed, dfm, status, context, original, translation);
    file += "\r\n";
  }
  WriteWholeLanguageFile(FilePath(), file);
}

bool TMLgTools::LoadStringsFromOpenTextFile(bool takeHeader) {
  TMFile f(nullptr);
  OpenForReading(f, FilePath());

  AnsiString line;
  if (!f.ReadLine(line, "\r\n") || !TxTools(line).ContainsStr(kOpenTextMarker, true)) return false;

  AnsiString moduleId, textId, context, original, translation;
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  // A record's end shows only when the next header or the end of the file comes, so storing is
  // delayed until then. All update flags are set: a record overwrites an entry with the same
  // identifiers, the last duplicate wins, and entries the file does not name stay. Clearing the
  // identifiers keeps a record from being stored twice.
  auto storePending = [&] {
    if (!moduleId.empty() && !textId.empty())
      SetEncodedString(moduleId, textId, true, argUsed, dfm, context, true, status, true, original, true,
                       translation);
    moduleId.clear();
    textId.clear();
  };

  while (f.ReadLine(line, "\r\n")) {
    switch (KindOfRecordLine(line)) {
      case RecordLine::Original:
        // Position 1 drops the lead character; the pieces join up again without a separator.
        original.append(line, 1);
        break;
      case RecordLine::Translation:
        translation.append(line, 1);
        break;
      case RecordLine::Header:
        storePending();
        DecodeStringHeader(moduleId, textId, argUsed, dfm, status, context, line);
        original.clear();
        translation.clear();
        break;
      case RecordLine::Other:
        if (takeHeader) TakeHeaderLine(*this, line);
        break;
    }
  }
  // The last record has no header behind it to trigger its storing.
  storePending();
  return true;
}
