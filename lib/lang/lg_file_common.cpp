/*
 * Holds the line-level rules that readers and writers of language files share. Contexts are
 * cleaned so that they fit into a record header line, lines are sorted into kinds by how they
 * begin, and header lines fill the database's properties. Finished content is written as a whole,
 * and a failed write raises a file error.
 */
#include "lib/lang/lg_file_common.h"

#include "lib/errors/file_errors.h"
#include "lib/foundation/tx_tools.h"
#include "platform/system/file_system.h"

namespace lg_file {

char StatusLetter(TMLgToolsStringStatus status) {
  const int s = static_cast<int>(status);
  return s >= 0 && s < static_cast<int>(kStatusLetters.size()) ? kStatusLetters[static_cast<std::size_t>(s)] : 'N';
}

AnsiString TrimBlanksAndControls(std::string_view s) {
  // The comparison is unsigned because letters above 127 would be negative as signed characters
  // and be trimmed away.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return AnsiString(s.substr(b, e - b));
}

AnsiString CleanContext(const AnsiString& context) {
  AnsiString out = context;
  for (char& c : out) {
    if (c == '\\')
      c = '/';
    else if (static_cast<unsigned char>(c) < ' ')
      c = ' ';
  }
  // Trimming comes last, so blanks made from control characters at the ends go too.
  return TrimBlanksAndControls(out);
}

bool IsRecordHeaderLine(const AnsiString& line) {
  return TxTools(TrimBlanksAndControls(line)).NCompare("\\MODULE:", 8, true) == 0;
}

RecordLine KindOfRecordLine(const AnsiString& line) {
  if (!line.empty() && line[0] == '@') return RecordLine::Original;
  if (!line.empty() && line[0] == '>') return RecordLine::Translation;
  // The marks "@" and ">" count only in the first column, but a header may be indented: "
  // \module:x" is a Header, " @x" is Other.
  if (IsRecordHeaderLine(line)) return RecordLine::Header;
  return RecordLine::Other;
}

void OpenForReading(TMFile& file, const AnsiString& path) {
  file.SetPath(path);
  file.SetRandomAccess(false);
  file.SetReadOnly(true);
  file.Open();
  file.SetPointer(0);
}

void TakeHeaderLine(TMLgTools& db, const AnsiString& line) {
  const TxTools tx(line);
  if (tx.NCompare("\\PRODUCT:", 9, true) == 0) {
    // The first line with a value wins; later ones are ignored.
    if (db.Product().empty()) db.SetProduct(line.substr(9));
  } else if (tx.NCompare("\\VERSION:", 9, true) == 0) {
    if (db.Version().empty()) db.SetVersion(line.substr(9));
  } else if (tx.NCompare("\\LANGUAGE:", 10, true) == 0) {
    if (db.Language().empty()) db.SetLanguage(line.substr(10));
  }
}

void WriteWholeLanguageFile(const AnsiString& path, std::string_view content) {
  if (!WriteFileAtomically(path, content))
    EMFileError::Generate(EMFileError::WriteFailed, "TMLgTools", "", path, "WriteFile");
}

}  // namespace lg_file
