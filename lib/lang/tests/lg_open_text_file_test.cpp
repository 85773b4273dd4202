/*
 * Checks the open text form of a language file, first the encoding and decoding of single records,
 * then whole files written and read through a temporary folder. A file has a marker line, optional
 * header lines, and records made of a line of fields followed by "@" segments for the original and
 * ">" segments for the translation. The round trip compares the rows of two databases, and further
 * tests feed the reader hand-edited, unmarked and randomly damaged content.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/lang/lg_tools.h"
#include "lib/lang/tests/lang_file_rows.h"
#include "platform/rtl/exceptions.h"
#include "platform/system/file_system.h"

namespace {

using T = TMLgTools;

// A failed read is recorded and the text read so far is returned, because ASSERT cannot be used in
// a function with a result.
std::string ReadAll(const AnsiString& path) {
  std::string data;
  EXPECT_TRUE(ReadWholeFile(path, data));
  return data;
}

class OpenTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateTempDirectory("qx-lang-");
    ASSERT_FALSE(dir_.empty());
  }
  AnsiString Path(const char* name) const { return dir_ + "/" + name; }
  AnsiString dir_;
};

// A text is split after each "\ENDL" written in capitals, so "abc\ENDLdef\endl" gives two segments
// and not three. Identifiers are made valid on the way ("m x" to "mx", "1t" to "_1t"), a status
// outside the known ones is written as N, and empty texts produce no segment lines.
TEST(OpenTextRecord, HeaderLineAndSegments) {
  EXPECT_EQ(T::EncodeStringForFile("QXEDYTOR_dbarcode", "Label1Caption", false, false, mlgssN, "", "", ""),
            "\\MODULE:QXEDYTOR_dbarcode \\STRING:Label1Caption \\ARGUSED:N \\DFM:N \\STATUS:N \\CONTEXT:");
  EXPECT_EQ(T::EncodeStringForFile("m x", "1t", true, true, static_cast<TMLgToolsStringStatus>(7), "  ctx \t",
                                   "abc\\ENDLdef\\endl", "ab\\ENDLc"),
            "\\MODULE:mx \\STRING:_1t \\ARGUSED:Y \\DFM:Y \\STATUS:N \\CONTEXT:ctx\r\n"
            "@abc\\ENDL\r\n@def\\endl\r\n>ab\\ENDL\r\n>c");
  // A context cannot carry a backslash or a line break.
  EXPECT_EQ(T::EncodeStringForFile("m", "t", false, false, mlgssE, "a\\b\r\nc", "", ""),
            "\\MODULE:m \\STRING:t \\ARGUSED:N \\DFM:N \\STATUS:E \\CONTEXT:a/b  c");
}

// Fields may come in any order and case, and an absent or unknown value falls back to false, N or
// empty. Module and text identifier are both required: ".." leaves nothing valid of the module, so
// the call fails although the text identifier is still delivered.
TEST(OpenTextRecord, DecodeHeaderLine) {
  struct Case {
    const char* line;
    bool ok;
    const char *module, *text;
    bool argUsed, dfm;
    TMLgToolsStringStatus status;
    const char* context;
  };
  const Case cases[] = {
      {"\\MODULE:m \\STRING:t \\ARGUSED:Y \\DFM:N \\STATUS:L \\CONTEXT: c d ", true, "m", "t", true, false, mlgssL,
       "c d"},
      {"\\string:T \\module:M \\status:u \\argused:xY", true, "M", "T", true, false, mlgssU, ""},
      {"\\MODULE:m \\STRING:t \\ARGUSED: \\DFM:Y", true, "m", "t", false, true, mlgssN, ""},
      {"\\MODULE:m \\STRING:t \\STATUS:zz", true, "m", "t", false, false, mlgssN, ""},
      {"\\MODULE:m", false, "m", "", false, false, mlgssN, ""},
      {"\\MODULE:.. \\STRING:t", false, "", "t", false, false, mlgssN, ""},
      {"", false, "", "", false, false, mlgssN, ""},
  };
  for (const Case& c : cases) {
    // The outputs start with values that no row expects in full, which shows that they are
    // overwritten even when decoding fails.
    AnsiString m = "?", t = "?", ctx = "?";
    bool a = true, d = true;
    TMLgToolsStringStatus s = mlgssE;
    EXPECT_EQ(T::DecodeStringHeader(m, t, a, d, s, ctx, c.line), c.ok) << c.line;
    EXPECT_EQ(m, c.module) << c.line;
    EXPECT_EQ(t, c.text) << c.line;
    EXPECT_EQ(a, c.argUsed) << c.line;
    EXPECT_EQ(d, c.dfm) << c.line;
    EXPECT_EQ(s, c.status) << c.line;
    EXPECT_EQ(ctx, c.context) << c.line;
  }
}

TEST(OpenTextRecord, PolishLettersAsBytes) {
  // The expected literal is in two pieces because the "b" would otherwise be read as a further
  // digit of the \xB9 escape.
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("a\\HEX0105b\\hex0105"), "a\xB9" "b\xB9");
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("\\HEX00E9"), "\\HEX00E9");
  // The doubled backslash is an escaped backslash, so the HEX after it is ordinary text and stays.
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("\\\\HEX0105"), "\\\\HEX0105");
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("x\\HEX01"), "x\\HEX01");
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("\\HEX017B\\HEX00d3\\HEX015a"), "\xAF\xD3\x8C");
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("\\HEX01G5"), "\\HEX01G5");
}

TEST_F(OpenTextFile, EmptyDatabaseIsTheMarkerLine) {
  T db;
  db.SetFilePath(Path("a.txt"));
  db.SaveStringsToOpenTextFile(false);
  EXPECT_EQ(ReadAll(Path("a.txt")), "MLGXFileFormatOpenText\r\n");
}

TEST_F(OpenTextFile, WriterLayout) {
  T db;
  db.SetFilePath(Path("b.txt"));
  db.SetProduct("MokWin");
  db.SetLanguage("EN");
  // This record is added first but expected last in the file, since records are written in the
  // order of their modules. The version is not set, and the file gets no line for it.
  db.SetEncodedString("zz", "b", true, false, true, "", true, mlgssC, true, "A\\HEX0105", true, "x\\ENDLy");
  db.SetEncodedString("aa", "a", true, true, false, "c", true, mlgssN, true, "", true, "");
  db.SaveStringsToOpenTextFile(false);
  EXPECT_EQ(ReadAll(Path("b.txt")),
            "MLGXFileFormatOpenText\r\n\\PRODUCT:MokWin\r\n\\LANGUAGE:EN\r\n"
            "\r\n\\MODULE:aa \\STRING:a \\ARGUSED:Y \\DFM:N \\STATUS:N \\CONTEXT:c\r\n"
            "\r\n\\MODULE:zz \\STRING:b \\ARGUSED:N \\DFM:Y \\STATUS:C \\CONTEXT:\r\n@A\\HEX0105\r\n>x\\ENDL\r\n>y\r\n");
  db.SaveStringsToOpenTextFile(true);
  EXPECT_NE(ReadAll(Path("b.txt")).find("@A\xB9\r\n"), std::string::npos);
}

}  // namespace

namespace {

using lang_test::Row;
using lang_test::Rows;

// The four entries cover flags, statuses, empty texts, escapes and conditional parts. The one of
// module "a" is added last but sorts first, which the round trip relies on when it looks at row 0.
void Fill(T& db) {
  db.SetProduct("MokWin");
  db.SetVersion("1.2.3");
  db.SetLanguage("EN");
  db.SetEncodedString("QXEDYTOR_main", "Label1Caption", true, false, true, "", true, mlgssN, true, "Nazwa", true,
                      "Name");
  db.SetEncodedString("QXEDYTOR_main", "Msg", true, true, false, "Application MessageBox", true, mlgssL, true,
                      "Plik \\ARG\\ENDLz\\HEX0142y\\\\", true, "File \\IF(A=1)one\\ELSE:many\\ENDIF\\ENDL");
  db.SetEncodedString("qxs_gdi_x", "e", true, false, false, "", true, mlgssE, true, "", true, "");
  db.SetEncodedString("a", "b", true, false, false, "c", true, mlgssU, true, "\\HEX0105\\HEX00E9", true, "x");
}

TEST_F(OpenTextFile, WrittenFileReadsBackTheSame) {
  for (bool pl : {false, true}) {
    T db;
    Fill(db);
    db.SetFilePath(Path("rt.txt"));
    db.SaveStringsToOpenTextFile(pl);
    T back;
    back.SetFilePath(Path("rt.txt"));
    ASSERT_TRUE(back.LoadStringsFromOpenTextFile(true));
    EXPECT_EQ(back.Product(), "MokWin");
    EXPECT_EQ(back.Version(), "1.2.3");
    EXPECT_EQ(back.Language(), "EN");
    std::vector<Row> expected = Rows(db);
    if (pl) {
      // With Polish letters written as bytes, the reader cannot tell that they were once escapes,
      // so the expected rows get the same conversion. In row 0 only \HEX0105 turns into a byte;
      // \HEX00E9 is not a Polish letter and remains an escape.
      for (Row& r : expected) {
        r.original = T::MakePLCharsAnsiInEncodedStr(r.original);
        r.translation = T::MakePLCharsAnsiInEncodedStr(r.translation);
      }
      EXPECT_EQ(expected[0].original, "\xB9\\HEX00E9");
    }
    EXPECT_EQ(Rows(back), expected) << pl;
    // Either way the texts decode alike.
    EXPECT_EQ(T::DecodeString(Rows(back)[0].original, 0), W("ąé"));
  }
}

// The marker may have other text around it and any case, and "\n", "\r\n" and "\n\r" all end a
// line. Segments before the first record, or after a record without a valid module, are dropped.
TEST_F(OpenTextFile, ReaderToleratesHandEditedFiles) {
  const std::string content =
      "xx mlgxfileformatopentext yy\n"
      "@segment before any record\n"
      " \\PRODUCT:ignored\n"
      "\\product:Mok Win\n"
      "\\LANGUAGE:EN\n"
      "   \\module:m \\string:t2 \\status:c\n\r"
      "@one\\ENDL\n\r@two\n>three\n"
      "\\MODULE:.. \\STRING:lost\n@dropped\n"
      "\\MODULE:m \\STRING:T1 \\ARGUSED:Y\r\n@first\r\n"
      "\\MODULE:M \\STRING:t1 \\DFM:Y\r\n@second\r\n>tr";  // replaces the previous, no final break
  ASSERT_TRUE(WriteFileAtomically(Path("h.txt"), content));
  T db;
  db.SetFilePath(Path("h.txt"));
  ASSERT_TRUE(db.LoadStringsFromOpenTextFile(true));
  EXPECT_EQ(db.Product(), "MokWin");
  EXPECT_EQ(db.Language(), "EN");
  // The second "t1" record replaces the flags and texts of the first, so argUsed falls back to
  // false, but the spelling "T1" of the first one stays.
  EXPECT_EQ(Rows(db), (std::vector<Row>{{"m", "T1", false, true, "", mlgssN, "second", "tr"},
                                        {"m", "t2", false, false, "", mlgssC, "one\\ENDLtwo", "three"}}));

  // Without taking the header, header lines change nothing.
  T other;
  other.SetFilePath(Path("h.txt"));
  other.SetProduct("Keep");
  ASSERT_TRUE(other.LoadStringsFromOpenTextFile(false));
  EXPECT_EQ(other.Product(), "Keep");
  EXPECT_EQ(other.Language(), "");
}

// The marker counts only in the very first line, so two empty lines before it are enough for a
// refusal. Unsuitable content returns false and stores nothing, whereas a file that does not exist
// throws.
TEST_F(OpenTextFile, FilesWithoutTheMarkerAreRefused) {
  for (const char* content : {"", "\r\n\r\nMLGXFileFormatOpenText\r\n", "MLGXFileFormatScrambled\r\n"}) {
    ASSERT_TRUE(WriteFileAtomically(Path("n.txt"), content));
    T db;
    db.SetFilePath(Path("n.txt"));
    EXPECT_FALSE(db.LoadStringsFromOpenTextFile(true)) << content;
    EXPECT_EQ(db.GetStringCount(), 0);
  }
  T db;
  db.SetFilePath(Path("missing.txt"));
  EXPECT_THROW(db.LoadStringsFromOpenTextFile(true), Exception);
}

TEST_F(OpenTextFile, AnyContentReadsWithoutHarm) {
  T good;
  Fill(good);
  good.SetFilePath(Path("g.txt"));
  good.SaveStringsToOpenTextFile(false);
  std::string data;
  ASSERT_TRUE(ReadWholeFile(Path("g.txt"), data));
  // The fixed seed gives the same damage in every run, so a failing round can be repeated.
  std::mt19937 rng(777);
  for (int round = 0; round < 60; ++round) {
    std::string d = data;
    // Positions may repeat and a new byte may equal the old one, so a round changes at most six
    // bytes.
    for (int e = 0; e < 6; ++e) {
      const std::size_t at = rng() % d.size();
      d[at] = static_cast<char>(rng() & 0xFF);
    }
    ASSERT_TRUE(WriteFileAtomically(Path("f.txt"), d));
    T db;
    db.SetFilePath(Path("f.txt"));
    // The result is ignored on purpose: damage to the marker makes the reader refuse the file,
    // which is as acceptable as a partial load. What matters is that any row that was stored has
    // both identifiers, and a module that validation would leave unchanged.
    db.LoadStringsFromOpenTextFile(true);
    for (const Row& r : Rows(db)) {
      EXPECT_FALSE(r.module.empty() || r.text.empty());
      EXPECT_EQ(T::ValidateId(r.module), r.module);
    }
  }
}

}  // namespace
