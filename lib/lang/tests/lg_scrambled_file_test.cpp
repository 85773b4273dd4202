#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/lang/lg_tools.h"
#include "lib/lang/tests/lang_file_rows.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

namespace {

using T = TMLgTools;

using lang_test::Row;
using lang_test::Rows;

void Fill(T& db) {
  db.SetProduct("MokWin");
  db.SetVersion("2.0");
  db.SetLanguage("EN");
  db.SetEncodedString("QXEDYTOR_main", "Label1Caption", true, false, true, "", true, mlgssN, true, "Nazwa", true,
                      "Name");
  db.SetEncodedString("QXEDYTOR_main", "Msg", true, true, false, "Application MessageBox", true, mlgssL, true,
                      "Plik \\ARG\\ENDLz\\HEX0142y\\\\", true, "File \\IF(A=1)one\\ELSE:many\\ENDIF\\ENDL");
  db.SetEncodedString("qxs_gdi_x", "e", true, false, false, "", true, mlgssE, true, "", true, "");
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find("\r\n", start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class ScrambledFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateTempDirectory("qx-lang-");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/lang.mlg";
  }

  // A good file of the three entries of Fill, as lines.
  std::vector<std::string> GoodLines() {
    T db;
    Fill(db);
    db.SetFilePath(path_);
    db.SaveStringsToScrambledFile(T::ScrambleKey);
    std::string data;
    EXPECT_TRUE(ReadWholeFile(path_, data));
    return SplitLines(data);
  }

  // Loads `content` into a fresh database: the code, with the database's
  // entries and language left in `db`.
  int Load(const std::string& content, T& db) {
    EXPECT_TRUE(WriteFileAtomically(path_, content));
    db.SetFilePath(path_);
    return db.LoadStringsFromScrambledFile(T::ScrambleKey, true);
  }

  AnsiString dir_, path_;
};

TEST(ScrambledRecord, HexHelpers) {
  EXPECT_EQ(T::S_CharToHexStr(0x0A), "0A");
  EXPECT_EQ(T::S_CharToHexStr(0xFF), "FF");
  std::uint8_t b = 0;
  EXPECT_TRUE(T::S_HexStrToChar(b, 'a', 'F'));
  EXPECT_EQ(b, 0xAF);
  EXPECT_FALSE(T::S_HexStrToChar(b, 'G', '0'));
  EXPECT_FALSE(T::S_HexStrToChar(b, '0', ' '));
  EXPECT_EQ(T::S_CountChecksum("ab"), 'a' ^ 'b');
  EXPECT_EQ(T::S_CountHeaderChecksum(" P ", "V", "L\t", 12), T::S_CountChecksum("PVL12"));
}

TEST(ScrambledRecord, ScrambleAndBack) {
  const AnsiString text = "\\MODULE:m \\STRING:t \\ARGUSED:N \\DFM:N \\STATUS:N \\CONTEXT:\r\n@x";
  const AnsiString line = T::S_Scramble(0x5A, 17, text, "key");
  EXPECT_EQ(line.size(), 2 * (14 + text.size()));
  int code = -1;
  EXPECT_EQ(T::S_Descramble(code, 0x5A, 17, line, "key"), text);
  EXPECT_EQ(code, 0);
  T::S_Descramble(code, 0x5A, 18, line, "key");
  EXPECT_EQ(code, mlgdeIndex);
  T::S_Descramble(code, 0x5B, 17, line, "key");
  EXPECT_EQ(code, mlgdeHeaderChecksum);
  // Lower-case digits read alike.
  AnsiString lower = line;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  EXPECT_EQ(T::S_Descramble(code, 0x5A, 17, lower, "key"), text);
  EXPECT_EQ(code, 0);
  // An empty key is no reason to fail.
  EXPECT_EQ(T::S_Descramble(code, 1, 0, T::S_Scramble(1, 0, "abc", ""), ""), "abc");
}

TEST_F(ScrambledFile, EmptyDatabaseIsTheHeaderOnly) {
  T db;
  db.SetFilePath(path_);
  db.SaveStringsToScrambledFile(T::ScrambleKey);
  std::string data;
  ASSERT_TRUE(ReadWholeFile(path_, data));
  EXPECT_EQ(data, "MLGXFileFormatScrambled\r\n\\PRODUCT:\r\n\\VERSION:\r\n\\LANGUAGE:\r\n\\STRINGS:0\r\n");
  T back;
  back.SetFilePath(path_);
  EXPECT_EQ(back.LoadStringsFromScrambledFile(T::ScrambleKey, true), 0);
  EXPECT_EQ(back.GetStringCount(), 0);
}

TEST_F(ScrambledFile, WrittenFileReadsBackIdenticalAndStable) {
  const std::vector<std::string> first = GoodLines();
  ASSERT_EQ(first.size(), 5u + 3u);
  EXPECT_EQ(first[4], "\\STRINGS:3");
  EXPECT_EQ(GoodLines(), first);  // the same database gives the same file

  T db;
  Fill(db);
  T back;
  back.SetFilePath(path_);
  EXPECT_EQ(back.LoadStringsFromScrambledFile(T::ScrambleKey, true), 0);
  EXPECT_EQ(Rows(back), Rows(db));
  EXPECT_EQ(back.Product(), "MokWin");
  EXPECT_EQ(back.Version(), "2.0");
  EXPECT_EQ(back.Language(), "EN");
  // Another key refuses every record.
  T wrongKey;
  wrongKey.SetFilePath(path_);
  EXPECT_NE(wrongKey.LoadStringsFromScrambledFile("OtherKey", true), 0);
  EXPECT_EQ(wrongKey.GetStringCount(), 0);
}

TEST_F(ScrambledFile, DamageIsRefusedWithItsCode) {
  const std::vector<std::string> good = GoodLines();
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> damage;
    int code;
    int storedBefore;  // entries stored before the fault
  };
  auto flipDigit = [](std::string& line, std::size_t at) { line[at] = line[at] == '0' ? '1' : '0'; };
  const Case cases[] = {
      {"language changed", [](auto& l) { l[3] = "\\LANGUAGE:PL"; }, mlgdeHeaderChecksum, 0},
      {"count changed", [](auto& l) { l[4] = "\\STRINGS:2"; }, mlgdeHeaderChecksum, 0},
      {"count negative", [](auto& l) { l[4] = "\\STRINGS:-1"; }, T::ErrNotScrambledFile, 0},
      {"count a word", [](auto& l) { l[4] = "\\STRINGS:three"; }, T::ErrNotScrambledFile, 0},
      {"count too large for a number", [](auto& l) { l[4] = "\\STRINGS:99999999999"; }, T::ErrNotScrambledFile, 0},
      {"header key missing", [](auto& l) { l[2] = "VERSION:2.0"; }, T::ErrNotScrambledFile, 0},
      {"wrong first line", [](auto& l) { l[0] = "MLGXFileFormatOpenText"; }, T::ErrNotScrambledFile, 0},
      {"marker only", [](auto& l) { l.resize(1); }, T::ErrFileEnds, 0},
      {"records swapped", [](auto& l) { std::swap(l[6], l[7]); }, mlgdeIndex, 1},
      {"cut short", [](auto& l) { l.resize(7); }, T::ErrFileEnds, 2},
      {"digit removed", [](auto& l) { l[6].erase(10, 1); }, mlgdeLength, 1},
      {"not a hex digit", [](auto& l) { l[6][20] = 'G'; }, mlgdeHexDigit, 1},
      {"first byte changed", [&](auto& l) { flipDigit(l[5], 1); }, mlgdeHeaderChecksum, 0},
      {"last byte changed", [&](auto& l) { flipDigit(l[7], l[7].size() - 1); }, mlgdeTextChecksum, 2},
      {"record too long", [](auto& l) { l[5] = std::string(2 * (14 + 10000), '0'); }, mlgdeLength, 0},
      {"record too short", [](auto& l) { l[5] = std::string(26, '0'); }, mlgdeLength, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = good;
    c.damage(lines);
    T db;
    EXPECT_EQ(Load(JoinLines(lines), db), c.code) << c.what;
    EXPECT_EQ(db.GetStringCount(), c.storedBefore) << c.what;
  }

  // The header is taken as soon as it is read, even when records fail.
  std::vector<std::string> lines = good;
  lines[3] = "\\LANGUAGE:PL";
  T db;
  Load(JoinLines(lines), db);
  EXPECT_EQ(db.Language(), "PL");

  T empty;
  EXPECT_EQ(Load("", empty), T::ErrNotScrambledFile);
}

TEST_F(ScrambledFile, RecordWithoutIdentifierAndZeroByte) {
  const std::uint8_t hc = T::S_CountHeaderChecksum("", "", "", 1);
  const std::string head = "MLGXFileFormatScrambled\r\n\\PRODUCT:\r\n\\VERSION:\r\n\\LANGUAGE:\r\n\\STRINGS:1\r\n";
  T db;
  EXPECT_EQ(Load(head + T::S_Scramble(hc, 0, "@only text", T::ScrambleKey) + "\r\n", db), T::ErrNoIdentifier);
  T db2;
  EXPECT_EQ(Load(head + T::S_Scramble(hc, 0, std::string("\\MODULE:m \\STRING:t\r\n@a\0b", 24), T::ScrambleKey) +
                     "\r\n",
                 db2),
            mlgdeLengthField);
  EXPECT_EQ(db2.GetStringCount(), 0);
}

TEST_F(ScrambledFile, TooLongRecordIsRefusedAndTheOldFileStays) {
  T small;
  Fill(small);
  small.SetFilePath(path_);
  small.SaveStringsToScrambledFile(T::ScrambleKey);
  std::string before;
  ASSERT_TRUE(ReadWholeFile(path_, before));

  T db;
  Fill(db);
  db.SetEncodedString("m", "long", true, false, false, "", true, mlgssN, true, AnsiString(6000, 'a'), true,
                      AnsiString(6000, 'b'));
  db.SetFilePath(path_);
  EXPECT_THROW(db.SaveStringsToScrambledFile(T::ScrambleKey), Exception);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(path_, after));
  EXPECT_EQ(after, before);

  // Just inside the limit still goes through.
  const AnsiString header = T::EncodeStringForFile("m", "long", false, false, mlgssN, "", "", "");
  T edge;
  edge.SetEncodedString("m", "long", true, false, false, "", true, mlgssN, true,
                        AnsiString(T::MaxRecordTextLength - header.size() - 3, 'x'), true, "");
  edge.SetFilePath(path_);
  edge.SaveStringsToScrambledFile(T::ScrambleKey);
  T back;
  back.SetFilePath(path_);
  EXPECT_EQ(back.LoadStringsFromScrambledFile(T::ScrambleKey, true), 0);
  EXPECT_EQ(Rows(back), Rows(edge));
}

TEST_F(ScrambledFile, RandomDamageNeverBreaksTheReader) {
  const std::string good = JoinLines(GoodLines());
  std::mt19937 rng(12345);
  for (int round = 0; round < 120; ++round) {
    std::string data = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % (data.size() + 1);
      switch (rng() % 4) {
        case 0:
          if (at < data.size()) data[at] = static_cast<char>(rng() & 0xFF);
          break;
        case 1:
          data.resize(at);
          break;
        case 2:
          data.insert(at, 1, static_cast<char>(rng() & 0xFF));
          break;
        default:
          if (at < data.size()) data.erase(at, 1);
          break;
      }
    }
    T db;
    const int code = Load(data, db);
    EXPECT_TRUE(code >= 0 && code <= 12 && code != 9) << code;
    if (code == 0) {
      // What a damaged file gives when it passes must still be whole entries.
      for (const Row& r : Rows(db)) EXPECT_FALSE(r.module.empty() || r.text.empty());
    }
  }
}

// Saving and loading by FileFormat.
TEST_F(ScrambledFile, SaveMakesABackupOfTheOldFile) {
  T db;
  Fill(db);
  db.SetFilePath(path_);
  db.SetFileFormat(mlgffScrambled);
  db.SetBackupExtension("bak");
  db.SaveStringsToFile();  // no file yet: no copy
  EXPECT_FALSE(FileExists(dir_ + "/lang.bak"));
  std::string first;
  ASSERT_TRUE(ReadWholeFile(path_, first));

  db.SetEncodedString("m", "new", true, false, false, "", true, mlgssN, true, "n", true, "n");
  db.SaveStringsToFile();
  std::string backup;
  ASSERT_TRUE(ReadWholeFile(dir_ + "/lang.bak", backup));
  EXPECT_EQ(backup, first);

  db.SetBackupExtension("");
  DeleteFile(dir_ + "/lang.bak");
  db.SaveStringsToFile();
  EXPECT_FALSE(FileExists(dir_ + "/lang.bak"));
}

TEST_F(ScrambledFile, LoadByFormatMergesOrClears) {
  T file;
  file.SetEncodedString("m", "a", true, false, false, "", true, mlgssN, true, "fileA", true, "fileA");
  file.SetEncodedString("m", "b", true, false, false, "", true, mlgssN, true, "fileB", true, "fileB");
  file.SetProduct("MokWin");
  for (TMLgToolsFileFormat format : {mlgffOpenText, mlgffOpenTextPL, mlgffScrambled}) {
    file.SetFilePath(path_);
    file.SetFileFormat(format);
    file.SaveStringsToFile();

    T db;
    db.SetFilePath(path_);
    db.SetFileFormat(format);
    db.SetEncodedString("m", "a", true, false, false, "", true, mlgssN, true, "old", true, "old");
    db.SetEncodedString("m", "c", true, false, false, "", true, mlgssN, true, "keep", true, "keep");
    db.SetLanguage("XX");
    int code = -1;
    EXPECT_TRUE(db.LoadStringsFromFile(false, true, &code)) << format;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(db.GetStringCount(), 3);
    AnsiString tr;
    ASSERT_TRUE(db.FindEncodedString(tr, "m", "a"));
    EXPECT_EQ(tr, "fileA");
    EXPECT_EQ(db.Product(), "MokWin");
    EXPECT_EQ(db.Language(), "");  // taken from the file, which has none

    EXPECT_TRUE(db.LoadStringsFromFile(true, false, nullptr));
    EXPECT_EQ(db.GetStringCount(), 2);
  }
}

TEST_F(ScrambledFile, OpenTextReadAsScrambledFailsWithCode10) {
  T file;
  Fill(file);
  file.SetFilePath(path_);
  file.SetFileFormat(mlgffOpenText);
  file.SaveStringsToFile();

  T db;
  db.SetFilePath(path_);
  db.SetFileFormat(mlgffScrambled);
  int code = 0;
  EXPECT_FALSE(db.LoadStringsFromFile(true, true, &code));
  EXPECT_EQ(code, T::ErrNotScrambledFile);
  EXPECT_EQ(db.GetStringCount(), 0);
}

}  // namespace
