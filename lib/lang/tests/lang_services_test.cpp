/*
 * Exercises how a start picks its language and language file. A case writes scrambled files into
 * folders below a temporary directory, names those folders in registry values, sets a command line
 * and calls LangInit; it then reads LangUsed, EMException::Language and one looked-up text. The
 * command line, the registry directory variable, T::LgDB and the language flag are shared by the
 * whole process, so the fixture sets them up and clears them around each of its tests. The search
 * in the program's own folder needs a real program there, so that test copies its own executable
 * and runs it as a child.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/errors/em_exception.h"
#include "lib/foundation/dt_tools.h"
#include "lib/lang/lang_services.h"
#include "lib/lang/lg_tools.h"
#include "platform/registry/registry.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"
#include "platform/system/process.h"

namespace {

using T = TMLgTools;

// The tests put three values under this key: Language with the language code, Sterowniki with the
// drivers folder and Binaria with the installation folder.
constexpr const char* kInstallKey = "\\SOFTWARE\\NORVEL\\MokWin\\Instalacja";

// The first element stands for the program's name, so the given parameters start at index 1. An
// empty list leaves only that name, which removes the switches of an earlier case.
void SetCommandLine(const std::vector<const char*>& params) {
  std::vector<const char*> argv{"program"};
  argv.insert(argv.end(), params.begin(), params.end());
  InitCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Writes a scrambled language file with one translated text.
void WriteLangFile(const AnsiString& path, const AnsiString& product, const AnsiString& language,
                   const AnsiString& translation = "Name") {
  // Product and language go into the file's header, and LangInit compares them with what it wants.
  // A file can therefore be made unacceptable just by passing another product or language here.
  T db;
  db.SetProduct(product);
  db.SetVersion("1.0");
  db.SetLanguage(language);
  // The same module and text identifiers are asked for by Lookup(), so after a successful load the
  // translation given here is what the lookup returns.
  db.SetEncodedString("QXEDYTOR_main", "Label1Caption", true, false, true, "", true, mlgssN, true, "Nazwa", true,
                      translation);
  db.SetFilePath(path);
  db.SetFileFormat(mlgffScrambled);
  db.SaveStringsToFile();
}

// The marker text makes a missing file show up as itself in a failed comparison, distinct from a
// file that is empty.
std::string ReadText(const AnsiString& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) return "<missing>";
  return data;
}

class LangServices : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateTempDirectory("qx-langsrv-");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(ForceDirectories(dir_ + "/reg"));
    ASSERT_TRUE(ForceDirectories(dir_ + "/drv"));
    ASSERT_TRUE(ForceDirectories(dir_ + "/bin"));
    setenv("QX_REGISTRY_DIR", (dir_ + "/reg").c_str(), 1);
    SetCommandLine({});
  }
  // LangFree leaves EMException::Language as the last start set it, so the flag is put back
  // separately; otherwise a test that chose English would hand the value 1 to the next one.
  void TearDown() override {
    TLangServices::LangFree();
    EMException::Language = 0;
    SetCommandLine({});
    unsetenv("QX_REGISTRY_DIR");
  }

  // The assertion ends only this helper when the key cannot be opened; the calling test runs on,
  // with the failure recorded.
  void SetInstallValue(const char* name, const AnsiString& value, bool expandable = false) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kInstallKey, true));
    if (expandable)
      reg.WriteExpandString(name, value);
    else
      reg.WriteString(name, value);
  }

  // The last argument is the built-in text. Getting "Nazwa" back means that no translation was
  // found, and such a miss also adds an entry to the database.
  static UnicodeString Lookup() { return T::GetString("QXEDYTOR_main", "Label1Caption", 0, u"Nazwa"); }

  AnsiString dir_;
};

// Two characters are taken from the zero-based position and upper-cased, and whatever follows them
// is ignored: "xPl" at 1 gives "PL", "english" at 0 gives "EN". A code other than those two, too
// few characters or a negative position gives an empty string.
TEST(LangValidate, TwoLettersAtThePosition) {
  EXPECT_EQ(TLangServices::LangValidate("en", 0), "EN");
  EXPECT_EQ(TLangServices::LangValidate("xPl", 1), "PL");
  EXPECT_EQ(TLangServices::LangValidate("english", 0), "EN");
  EXPECT_EQ(TLangServices::LangValidate("DE", 0), "");
  EXPECT_EQ(TLangServices::LangValidate("E", 0), "");
  EXPECT_EQ(TLangServices::LangValidate("EN", 1), "");
  EXPECT_EQ(TLangServices::LangValidate("EN", -1), "");
  EXPECT_EQ(TLangServices::LangValidate("", 0), "");
}

// The folder does not enter the identifier. QXEdytor comes out in capitals and qxs_gdi as it is,
// while the five names in the loop share the identifier of qxs_tspl; the last of them shows that
// case and an .exe ending do not matter.
TEST(LangServicesModule, ModuleIdFollowsTheProgram) {
  EXPECT_EQ(TLangServices::ModuleIdForProgram("/opt/qx/QXEdytor"), "QXEDYTOR_LangServices");
  EXPECT_EQ(TLangServices::ModuleIdForProgram("/opt/qx/qxs_gdi"), "qxs_gdi_LangServices");
  for (const char* p : {"qxs_dpl", "qxs_tspl", "qxs_zpl", "qxs_epl", "QXS_MPCL.exe"})
    EXPECT_EQ(TLangServices::ModuleIdForProgram(p), "qxs_tspl_LangServices") << p;
  TLangServices::SetModuleId("mine");
  EXPECT_EQ(TLangServices::ModuleId(), "mine");
  TLangServices::SetModuleId("");
}

// TearDown calls LangFree after each test of the fixture, also where no start took place or the
// test has already freed the database, so a call without a database has to be harmless.
TEST_F(LangServices, FreeWithoutInitDoesNothing) {
  TLangServices::LangFree();
  EXPECT_EQ(T::LgDB.Get(), nullptr);
  EXPECT_EQ(TLangServices::LangUsed(), "");
}

struct Selection {
  std::vector<const char*> params;
  const char* registryLanguage;  // null: no value
  bool expandable;
  const char* expected;
};

// The sources are asked in a fixed order: "-lang:", then "/lang:", then the registry, then PL. A
// switch that is present but has no valid code ends the search of the command line. With
// "-lang:DE", "/lang:PL" and the registry text " en\t", DE is rejected, "/lang:PL" is not
// consulted, and the trimmed registry text gives EN.
TEST_F(LangServices, LanguageFromCommandLineRegistryOrDefault) {
  // The first row shows that the code may also stand in the parameter after the switch.
  const Selection cases[] = {
      {{"-lang:", "en"}, nullptr, false, "EN"},
      {{"/lang:PL"}, "EN", false, "PL"},
      {{"-LANG:english"}, nullptr, false, "EN"},
      {{"/lang:EN", "x", "-lang:pl"}, nullptr, false, "PL"},  // "-lang:" decides wherever it stands
      {{"-lang:DE", "/lang:EN"}, nullptr, false, "PL"},       // an unknown code asks the registry
      {{"-lang:DE", "/lang:PL"}, " en\t", false, "EN"},
      {{"-lang:"}, "EN", false, "EN"},
      {{}, "EN", true, "PL"},  // an expandable text does not count
      {{}, "de", false, "PL"},
      {{}, nullptr, false, "PL"},
  };
  for (const Selection& c : cases) {
    TLangServices::LangFree();
    {
      // Removes the value left by the previous row, since a row with a null registryLanguage
      // relies on there being none. The block destroys this registry object before SetInstallValue
      // opens the key with its own.
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      reg.DeleteKey(kInstallKey);
    }
    if (c.registryLanguage) SetInstallValue("Language", c.registryLanguage, c.expandable);
    SetCommandLine(c.params);
    TLangServices::LangInit();
    EXPECT_EQ(TLangServices::LangUsed(), c.expected) << CmdLine();
    EXPECT_EQ(EMException::Language.load(), AnsiString(c.expected) == "EN" ? 1 : 0) << CmdLine();
    ASSERT_NE(T::LgDB.Get(), nullptr);
  }
  TLangServices::LangFree();
  EXPECT_EQ(T::LgDB.Get(), nullptr);
  EXPECT_EQ(TLangServices::LangUsed(), "");
  EXPECT_EQ(EMException::Language.load(), 0);  // kept by LangFree: the last selection was PL
}

// Both folders hold an acceptable file with different translations, so the looked-up text tells
// which one was read: the drivers folder comes before the installation folder. One folder value
// ends in a slash and the other does not, and both forms are accepted.
TEST_F(LangServices, CommandLineEnglishLoadsTheDriversFolderFile) {
  WriteLangFile(dir_ + "/drv/MokWinEN.mlg", "MokWin", "EN");
  WriteLangFile(dir_ + "/bin/MokWinEN.mlg", "MokWin", "EN", "From the installation folder");
  SetInstallValue("Sterowniki", dir_ + "/drv");
  SetInstallValue("Binaria", dir_ + "/bin/");
  SetCommandLine({"-lang:EN"});
  TLangServices::LangInit();
  EXPECT_EQ(TLangServices::LangUsed(), "EN");
  EXPECT_EQ(EMException::Language.load(), 1);
  EXPECT_EQ(Lookup(), u"Name");
  EXPECT_EQ(T::LgDB->Language(), "EN");
  EXPECT_EQ(T::LgDB->FilePath(), dir_ + "/drv/MokWinEN.mlg");
  // A refused file leaves a log of the same name beside it, so the absence of one shows that the
  // file was accepted at once.
  EXPECT_FALSE(FileExists(dir_ + "/drv/MokWinEN.log"));
}

// The header says "mokwin" and "en", so product and language are compared without regard to case.
// The folder value is trimmed and gets a closing slash before the file name is added.
TEST_F(LangServices, RegistryLanguageAloneLoadsTheInstallationFolderFile) {
  WriteLangFile(dir_ + "/bin/MokWinEN.mlg", "mokwin", "en", "Installed");
  SetInstallValue("Language", "EN");
  SetInstallValue("Binaria", "  " + dir_ + "/bin\t");
  TLangServices::LangInit();
  EXPECT_EQ(TLangServices::LangUsed(), "EN");
  EXPECT_EQ(Lookup(), u"Installed");
  EXPECT_EQ(TLangServices::WczytajSciezkeDoBinariow(), dir_ + "/bin/");
}

TEST_F(LangServices, WithoutAnySourceThePolishFileIsStillLoaded) {
  WriteLangFile(dir_ + "/drv/MokWinPL.mlg", "MokWin", "PL", "Nazwa z pliku");
  SetInstallValue("Sterowniki", dir_ + "/drv/");
  TLangServices::LangInit();
  EXPECT_EQ(TLangServices::LangUsed(), "PL");
  EXPECT_EQ(EMException::Language.load(), 0);
  EXPECT_EQ(Lookup(), W("Nazwa z pliku"));
  EXPECT_EQ(TLangServices::OkreslSciezkeDoSterownikow(), dir_ + "/drv/");
}

TEST_F(LangServices, NoFileAnywhereLeavesTheEmptyDatabase) {
  SetCommandLine({"-lang:en"});
  TLangServices::LangInit();
  TMLgTools* first = T::LgDB.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Lookup(), u"Nazwa");
  EXPECT_GT(first->GetStringCount(), 0);  // the miss was recorded
  // A second start keeps the database object and empties it.
  TLangServices::LangInit();
  EXPECT_EQ(T::LgDB.Get(), first);
  EXPECT_EQ(first->GetStringCount(), 0);
  // Without registry values the drivers folder is the program's folder.
  EXPECT_EQ(TLangServices::OkreslSciezkeDoSterownikow(), ProgramFolder());
  EXPECT_EQ(TLangServices::WczytajSciezkeDoBinariow(), "");
}

TEST_F(LangServices, TheCurrentFolderIsTheLastPlace) {
  const std::filesystem::path before = std::filesystem::current_path();
  // No registry value names this folder, so the file can be found only through the current folder.
  // The relative path given to WriteLangFile lands there as well.
  std::filesystem::current_path(std::string(dir_ + "/bin"));
  WriteLangFile("MokWinEN.mlg", "MokWin", "EN", "Here");
  SetCommandLine({"-lang:EN"});
  TLangServices::LangInit();
  // The old folder is restored before the checks, so that a failing one cannot leave later tests
  // in a folder of this test. The lookup needs only the texts already loaded.
  std::filesystem::current_path(before);
  EXPECT_EQ(Lookup(), u"Here");
  EXPECT_EQ(T::LgDB->FilePath(), "MokWinEN.mlg");
}

struct Refusal {
  const char* what;
  std::function<void(std::string&)> damage;
  const char* product;
  const char* language;
  const char* messageEnd;  // after the path and " - "
};

TEST_F(LangServices, RefusedFilesAreLoggedAndTheBuiltInTextsServe) {
  const AnsiString path = dir_ + "/drv/MokWinEN.mlg";
  const AnsiString log = dir_ + "/drv/MokWinEN.log";
  SetInstallValue("Sterowniki", dir_ + "/drv");
  // The file ends in "\r\n", so the character at size - 3 is the last one of the last record. It
  // is exchanged for another valid digit, which leaves the checksum as the only thing wrong.
  auto lastHexDigitChanged = [](std::string& d) {
    const std::size_t at = d.size() - 3;
    d[at] = d[at] == '0' ? '1' : '0';
  };
  // Searching backwards from size - 3 skips the final line break and finds the one before the last
  // record. Adding 2 keeps that break, so "cut short" loses exactly one whole record and still
  // ends cleanly. The last two rows damage nothing: their header alone does not fit the wanted
  // MokWin and EN.
  const Refusal cases[] = {
      {"bad checksum", lastHexDigitChanged, "MokWin", "EN", "kod błędu: 3"},
      {"cut short", [](std::string& d) { d.resize(d.rfind("\r\n", d.size() - 3) + 2); }, "MokWin", "EN",
       "kod błędu: 12"},
      {"record too long",
       [](std::string& d) { d.replace(d.rfind("\r\n", d.size() - 3) + 2, std::string::npos, std::string(20030, '0') + "\r\n"); },
       "MokWin", "EN", "kod błędu: 1"},
      {"wrong first line", [](std::string& d) { d.replace(0, d.find("\r\n"), "MLGXFileFormatOpenText"); }, "MokWin",
       "EN", "kod błędu: 10"},
      {"another language", [](std::string&) {}, "MokWin", "PL", "niewłaściwy produkt lub język."},
      {"another product", [](std::string&) {}, "Other", "EN", "niewłaściwy produkt lub język."},
  };
  int lines = 0;
  for (const Refusal& c : cases) {
    TLangServices::LangFree();
    WriteLangFile(path, c.product, c.language);
    std::string data = ReadText(path);
    c.damage(data);
    ASSERT_TRUE(WriteFileAtomically(path, data));
    SetCommandLine({"-lang:EN"});
    TLangServices::LangInit();
    ++lines;

    EXPECT_EQ(TLangServices::LangUsed(), "EN") << c.what;
    EXPECT_EQ(EMException::Language.load(), 1) << c.what;  // English library texts nevertheless
    EXPECT_EQ(Lookup(), u"Nazwa") << c.what;
    ASSERT_NE(T::LgDB.Get(), nullptr);
    EXPECT_EQ(T::LgDB->FilePath(), "") << c.what;

    const std::string all = ReadText(log);
    std::size_t start = 0;
    // The log is appended to, one line for each refused start, so the line of the third case
    // begins after two line breaks. The text is then taken up to the end of the log, so a second
    // line from the same start would fail the comparison.
    for (int i = 1; i < lines; ++i) start = all.find("\r\n", start) + 2;
    const std::string line = all.substr(start);
    const std::string message = AnsiToUtf8(A("Błąd odczytu pliku językowego") + "\"" + path + "\" - " +
                                           A(c.messageEnd)) + "\r\n";
    // "<date and time>: <message>"
    const std::size_t sep = line.find(": ");
    // The first ": " is the right separator although the message may contain another one, because
    // the colons inside the time have no space after them.
    ASSERT_NE(sep, std::string::npos);
    EXPECT_EQ(AnsiToUtf8(line.substr(sep + 2)), message) << c.what;
    const TDateTime when = TdtTools().FromString(line.substr(0, sep), fmt4YDateTime).Value();
    // Date values count days, so 2.0 / 24 / 60 is two minutes.
    EXPECT_LT(std::fabs(when - Now()), 2.0 / 24 / 60) << line;
  }
}

// The header says PL while EN is wanted, so the file is refused and a log entry is attempted. The
// folder of that name makes the writing fail, and the start still has to finish with the built-in
// texts.
TEST_F(LangServices, ALogThatCannotBeWrittenDoesNotStopTheStart) {
  const AnsiString path = dir_ + "/drv/MokWinEN.mlg";
  WriteLangFile(path, "MokWin", "PL");
  ASSERT_TRUE(ForceDirectories(dir_ + "/drv/MokWinEN.log"));  // a folder where the log would go
  SetInstallValue("Sterowniki", dir_ + "/drv");
  SetCommandLine({"-lang:EN"});
  TLangServices::LangInit();
  EXPECT_EQ(TLangServices::LangUsed(), "EN");
  EXPECT_EQ(Lookup(), u"Nazwa");
}

// A program's life: started as its own process from a folder of its own,
// with the language file beside it.
TEST(LangServicesProgram, ChildRun) {
  // The variable is set only while the parent test starts its child, so in an ordinary run of all
  // tests this one is skipped.
  const char* out = std::getenv("QX_LANG_CHILD_OUT");
  if (!out) GTEST_SKIP() << "runs only as the child of ProgramFolderFileIsTakenFirst";
  const char* args = std::getenv("QX_LANG_CHILD_ARGS");
  std::vector<const char*> argv{"program"};
  if (args && *args) argv.push_back(args);
  InitCommandLine(static_cast<int>(argv.size()), argv.data());

  TLangServices::LangInit();
  const UnicodeString text = T::GetString("QXEDYTOR_main", "Label1Caption", 0, u"Nazwa");
  // Four fields for the parent to compare: language, module identifier, file name and looked-up
  // text. An empty third field means a database without a loaded file, "-" that there is no
  // database at all.
  const AnsiString result = TLangServices::LangUsed() + "|" + TLangServices::ModuleId() + "|" +
                            (T::LgDB ? ExtractFileName(T::LgDB->FilePath()) : AnsiString("-")) + "|" +
                            WideToAnsi(text);
  TLangServices::LangFree();
  ASSERT_EQ(T::LgDB.Get(), nullptr);
  ASSERT_TRUE(WriteFileAtomically(out, result));
}

TEST_F(LangServices, ProgramFolderFileIsTakenFirst) {
  const AnsiString prog = dir_ + "/prog";
  ASSERT_TRUE(ForceDirectories(prog));
  // The name of the copy matters as well as its folder: the child derives its module identifier
  // from it.
  ASSERT_TRUE(CopyFile(ProgramFileName(), prog + "/QXEdytor", false));
  WriteLangFile(dir_ + "/drv/MokWinEN.mlg", "MokWin", "EN", "Drivers");
  SetInstallValue("Sterowniki", dir_ + "/drv");

  auto run = [&](const char* args) {
    const AnsiString out = dir_ + "/out.txt";
    // The result of the previous run must go first, or a child that wrote nothing would seem to
    // have succeeded with the old text.
    DeleteFile(out);
    setenv("QX_LANG_CHILD_OUT", out.c_str(), 1);
    setenv("QX_LANG_CHILD_ARGS", args, 1);
    TProcessInfo info;
    // The child inherits the environment, so it works with this fixture's registry directory too.
    // EXPECT is used throughout because ASSERT cannot stand in a lambda that returns a value.
    EXPECT_TRUE(StartProgram(prog + "/QXEdytor", {"--gtest_filter=LangServicesProgram.ChildRun", "--gtest_brief=1"}, &info));
    // Starts as a failure, so that a wait that does not deliver an exit code cannot pass for
    // success.
    std::uint32_t exitCode = 1;
    EXPECT_TRUE(WaitForProgram(info, 30000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    unsetenv("QX_LANG_CHILD_OUT");
    unsetenv("QX_LANG_CHILD_ARGS");
    return ReadText(out);
  };

  // Only the drivers folder has a file.
  EXPECT_EQ(run("-lang:EN"), "EN|QXEDYTOR_LangServices|MokWinEN.mlg|Drivers");
  // The program's own QXEN.mlg comes first.
  WriteLangFile(prog + "/QXEN.mlg", "MokWin", "EN", "Program folder");
  // The file in the drivers folder is still there, so this result proves the order and not merely
  // that the new file is found.
  EXPECT_EQ(run("-lang:EN"), "EN|QXEDYTOR_LangServices|QXEN.mlg|Program folder");
  // A Polish start looks for QXPL.mlg and, finding nothing, keeps the built-in texts.
  EXPECT_EQ(run(""), "PL|QXEDYTOR_LangServices||Nazwa");
}

}  // namespace
