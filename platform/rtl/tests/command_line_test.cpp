/*
 * Checks the command-line queries and the file path helpers against fixed inputs. The argument
 * list is shared by the whole process: SetArgs installs one, free functions read it back, and the
 * fixture clears it after each test. The program's own path comes from the running executable, so
 * ParamStr(0) does not give the name that SetArgs puts there. The path tests only take texts
 * apart, so the files named need not exist.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "platform/rtl/command_line.h"
#include "platform/rtl/file_paths.h"

namespace {

// Puts a program name at index 0, as main gets it, so the first text given becomes ParamStr(1).
// The pointer array is gone once this returns; the literals live on.
void SetArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "qx_test_program");
  InitCommandLine(static_cast<int>(args.size()), args.data());
}

class CommandLine : public ::testing::Test {
 protected:
  // Without this reset NoArgumentsGiven, which sets no arguments, would see those of an earlier
  // test.
  void TearDown() override { InitCommandLine(0, static_cast<const char* const*>(nullptr)); }
};

}  // namespace

TEST_F(CommandLine, ParametersInWindows1250) {
  SetArgs({"-lang:", "en", "plik zółty.lbl", ""});
  EXPECT_EQ(ParamCount(), 4);
  EXPECT_EQ(ParamStr(1), "-lang:");
  EXPECT_EQ(ParamStr(3), A("plik zółty.lbl"));
  EXPECT_EQ(ParamStr(4), "");
  // An index out of range gives an empty text too, so only ParamCount tells it from the real empty
  // parameter 4.
  EXPECT_EQ(ParamStr(5), "");
  EXPECT_EQ(ParamStr(-1), "");
  AnsiString program = ProgramFileName();
  if (program.find(' ') != AnsiString::npos) program = "\"" + program + "\"";
  EXPECT_EQ(CmdLine(), program + " -lang: en \"" + A("plik zółty.lbl") + "\" \"\"");
  EXPECT_EQ(ParamStr(0), ProgramFileName());
}

TEST_F(CommandLine, SwitchSearch) {
  SetArgs({"/TCP", "-port", "9100", "-app", "-x", "-db=baza", "-Name:val", "--two"});
  // All that follows one prefix character must match: "-db=baza" is not "db", and "--two" is found
  // only as "-two". An empty prefix set compares the parameter as it stands, which finds "9100".
  const struct {
    const char* sw;
    const char* chars;
    bool ignoreCase;
    bool found;
  } cases[] = {
      {"tcp", "-/", true, true},  {"tcp", "-/", false, false}, {"TCP", "-", false, false},
      {"port", "-/", true, true}, {"db", "-/", true, false},    {"-two", "-/", true, true},
      {"two", "-/", true, false}, {"9100", "", true, true},     {"9100", "-/", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCmdLineSwitch(c.sw, c.chars, c.ignoreCase), c.found) << c.sw;

  const struct {
    const char* sw;
    TCmdLineSwitchTypes types;
    bool found;
    const char* value;
  } values[] = {
      {"PORT", clstValueNextParam, true, "9100"},
      {"app", clstValueNextParam, true, ""},  // the next parameter is a switch
      {"two", clstValueNextParam, false, ""},
      {"name", clstValueNextParam, false, ""},  // only "-name" itself counts
      {"name", clstValueAppended, true, "val"},
      {"name", clstValueNextParam | clstValueAppended, true, "val"},
      {"-two", clstValueNextParam, true, ""},  // the last parameter
  };
  for (const auto& c : values) {
    // The old text shows that a switch found without a value empties v.
    AnsiString v = "old";
    EXPECT_EQ(FindCmdLineSwitch(c.sw, v, true, c.types), c.found) << c.sw;
    if (c.found) {
      EXPECT_EQ(v, c.value) << c.sw;
    }
  }
}

TEST_F(CommandLine, NoArgumentsGiven) {
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
  EXPECT_FALSE(FindCmdLineSwitch("tcp"));
  EXPECT_EQ(CmdLine(), ProgramFileName().find(' ') == AnsiString::npos ? ProgramFileName()
                                                                         : "\"" + ProgramFileName() + "\"");
}

TEST_F(CommandLine, ProgramFileAndFolder) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // Has to stop the test here: a length of -1 would become a huge size in the std::string below.
  ASSERT_GT(n, 0);
  EXPECT_EQ(ProgramFileNameUtf8(), std::string(buf, n));
  EXPECT_EQ(ExtractFileName(ProgramFileName()), "qx_platform_rtl_tests");
  EXPECT_EQ(ProgramFolder(), ExtractFilePath(ProgramFileName()));
  EXPECT_EQ(ProgramFolder().back(), '/');
  EXPECT_EQ(access(AnsiToUtf8(ProgramFolder()).c_str(), F_OK), 0);
}

TEST(FilePaths, Parts) {
  // The extension starts at the last dot after the last delimiter, so "/a.d/name" has none and
  // ".profile" is all extension.
  const struct {
    const char* path;
    const char* filePath;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/opt/qx/QXEdytor", "/opt/qx/", "/opt/qx", "QXEdytor", ""},
      {"/opt/qx/label.lbl", "/opt/qx/", "/opt/qx", "label.lbl", ".lbl"},
      {"/a/b.tar.gz", "/a/", "/a", "b.tar.gz", ".gz"},
      {"/a.d/name", "/a.d/", "/a.d", "name", ""},
      {"name.", "", "", "name.", "."},
      {".profile", "", "", ".profile", ".profile"},
      {"/root", "/", "/", "root", ""},
      {"/dir/", "/dir/", "/dir", "", ""},
      {"C:\\Prog\\QXPL.mlg", "C:\\Prog\\", "C:\\Prog", "QXPL.mlg", ".mlg"},
      {"mixed\\dir/file.txt", "mixed\\dir/", "mixed\\dir", "file.txt", ".txt"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
}

TEST(FilePaths, ChangingAndDelimiters) {
  EXPECT_EQ(ChangeFileExt("/a/QXPL.mlg", ".log"), "/a/QXPL.log");
  EXPECT_EQ(ChangeFileExt("/a.d/name", ".log"), "/a.d/name.log");
  EXPECT_EQ(ChangeFileExt("/a/b.tar.gz", ""), "/a/b.tar");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/qx"), "/opt/qx/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/qx/"), "/opt/qx/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/qx/"), "/opt/qx");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/qx"), "/opt/qx");
  // The root keeps its slash, since without it the path would be empty.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_TRUE(IsPathDelimiter("/a", 0));
  EXPECT_FALSE(IsPathDelimiter("/a", 1));
  EXPECT_FALSE(IsPathDelimiter("/a", 5));
}
