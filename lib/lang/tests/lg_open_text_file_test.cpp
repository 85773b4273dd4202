#include <gtest/gtest.h>

#include <string>

#include "lib/lang/lg_tools.h"
#include "platform/system/file_system.h"

namespace {

using T = TMLgTools;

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
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("a\\HEX0105b\\hex0105"), "a\xB9" "b\xB9");
  EXPECT_EQ(T::MakePLCharsAnsiInEncodedStr("\\HEX00E9"), "\\HEX00E9");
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
