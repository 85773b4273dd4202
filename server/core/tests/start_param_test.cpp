// Start options: switch grammar, instance names, port probing and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/command_line.h"
#include "server/core/start_param.h"

namespace {

// SetParams takes a list of UnicodeString, and this builds one from literals written in place. The
// table tests below keep their arguments in vectors, which an initializer_list parameter does not
// accept, so they convert them in their own loops.
std::vector<UnicodeString> Args(std::initializer_list<const char*> utf8) {
  std::vector<UnicodeString> out;
  for (const char* a : utf8) out.push_back(W(a));
  return out;
}

// TStartParam is used through static members, so what one test sets would still be there for the
// next. SetUp fixes the program path, title source, probe and port before every test. TearDown
// goes back to the process command line and drops the probe and title source, whose lambdas may
// refer to a test's locals.
class StartParam : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no title source set, the title comes from this path: the tests expect "qxs_gdi".
    TStartParam::SetProgramPath(u"/opt/qx/qxs_gdi");
    TStartParam::SetApplicationTitleSource(nullptr);
    TStartParam::SetPortProbe(nullptr);
    TStartParam::portTCP = 0;
  }
  void TearDown() override {
    TStartParam::UseProcessCommandLine();
    TStartParam::SetPortProbe(nullptr);
    TStartParam::SetApplicationTitleSource(nullptr);
  }
};

TEST_F(StartParam, RunTimeCommandLineByDefault) {
  const char* argv[] = {"/opt/qx/qxs_tspl", "-TCP", "-db=Sklep", "-app", "KASA1"};
  // The count includes the program's own path in argv[0], which Params() leaves out: 5 entries
  // here give the 4 parameters checked below.
  InitCommandLine(5, argv);
  TStartParam::UseProcessCommandLine();
  EXPECT_TRUE(TStartParam::IsTCPServer());
  EXPECT_TRUE(TStartParam::IsDbParam());
  EXPECT_EQ(TStartParam::getDbParam(), "Sklep");
  UnicodeString app;
  EXPECT_TRUE(TStartParam::FindSwitch("app", app));
  EXPECT_EQ(app, u"KASA1");
  EXPECT_EQ(TStartParam::Params().size(), 4u);
  const char* none[] = {"/opt/qx/qxs_tspl"};
  // UseProcessCommandLine is not called again, so the checks below hold only if the switches are
  // looked up in the current process command line and not in a list taken earlier.
  InitCommandLine(1, none);
  EXPECT_FALSE(TStartParam::IsTCPServer());
  EXPECT_EQ(TStartParam::getDbParam(), "");
}

// "-tcp" has to be a whole argument, in any letter case and at any position, so "-tcp=1" and
// "/tcp" do not count. "-db=" is a prefix whose value is the rest of the same argument.
TEST_F(StartParam, Switches) {
  struct Row {
    std::vector<const char*> args;
    bool tcp;
    // True for "-db=" with nothing after it as well, which tells an empty value from a missing
    // switch; getDbParam gives "" for both.
    bool db;
    const char* dbValue;
    // Upper-cased as a whole, Polish letters included, with "_" and the database value added when
    // that value is not empty: "qxs_gdi" and "łódź" give "QXS_GDI_ŁÓDŹ", while "-db=" adds
    // nothing.
    const char* mutexName;  // of the title qxs_gdi
  };
  const Row rows[] = {
      {{}, false, false, "", "QXS_GDI"},
      {{"-tcp"}, true, false, "", "QXS_GDI"},
      {{"-TCP"}, true, false, "", "QXS_GDI"},
      {{"x", "-Tcp"}, true, false, "", "QXS_GDI"},
      {{"-tcp=1"}, false, false, "", "QXS_GDI"},
      {{"--tcp"}, false, false, "", "QXS_GDI"},
      {{"tcp"}, false, false, "", "QXS_GDI"},
      {{"/tcp"}, false, false, "", "QXS_GDI"},
      {{"-db=Sklep1"}, false, true, "Sklep1", "QXS_GDI_SKLEP1"},
      // One rule for letter case: the prefix is matched without it everywhere.
      {{"-DB=Sklep"}, false, true, "Sklep", "QXS_GDI_SKLEP"},
      {{"-Db=Sklep"}, false, true, "Sklep", "QXS_GDI_SKLEP"},
      // The first "-db=" ends the search, even when it has no value.
      {{"-db=", "-db=Sklep"}, false, true, "", "QXS_GDI"},
      {{"-db=A", "-db=B"}, false, true, "A", "QXS_GDI_A"},
      {{"-db"}, false, false, "", "QXS_GDI"},
      {{"db=Sklep"}, false, false, "", "QXS_GDI"},
      {{"-tcp", "-db=Kasa"}, true, true, "Kasa", "QXS_GDI_KASA"},
      {{"-db=łódź"}, false, true, "łódź", "QXS_GDI_ŁÓDŹ"},
  };
  for (const Row& r : rows) {
    std::vector<UnicodeString> args;
    for (const char* a : r.args) args.push_back(W(a));
    TStartParam::SetParams(args);
    std::string label = r.args.empty() ? "(none)" : r.args.front();
    EXPECT_EQ(TStartParam::IsTCPServer(), r.tcp) << label;
    EXPECT_EQ(TStartParam::IsDbParam(), r.db) << label;
    EXPECT_EQ(TStartParam::getDbParam(), A(r.dbValue)) << label;
    EXPECT_EQ(TStartParam::getNameMutex("qxs_gdi"), A(r.mutexName)) << label;
  }
}

// FindSwitch wants the exact name after one "-" or "/", without regard to case, and takes the next
// argument as the value. A next argument that itself starts with "-" or "/" is another switch, so
// "-port -app KASA1" finds "port" with an empty value. The first match wins.
TEST_F(StartParam, FindSwitch) {
  struct Row {
    std::vector<const char*> args;
    const char* name;
    bool found;
    const char* value;
  };
  const Row rows[] = {
      {{"-port", "55010"}, "port", true, "55010"},
      {{"/PORT", "55010"}, "port", true, "55010"},
      {{"-Port", "abc"}, "port", true, "abc"},
      {{"-port"}, "port", true, ""},
      {{"-port", "-app", "KASA1"}, "port", true, ""},
      {{"-port", "/x"}, "port", true, ""},
      {{"-port=55010"}, "port", false, ""},
      {{"-port:55010"}, "port", false, ""},
      {{"-port55010"}, "port", false, ""},
      {{"port", "55010"}, "port", false, ""},
      {{"--port", "55010"}, "port", false, ""},
      {{"-port", "1", "-port", "2"}, "port", true, "1"},
      {{"-tcp", "-app", "KASA1", "-db=Sklep"}, "app", true, "KASA1"},
      {{"-app"}, "app", true, ""},
      {{}, "app", false, ""},
  };
  for (const Row& r : rows) {
    std::vector<UnicodeString> args;
    for (const char* a : r.args) args.push_back(W(a));
    TStartParam::SetParams(args);
    // A leftover text shows that the value is overwritten with "" even when the switch is not
    // found.
    UnicodeString value = u"old";
    EXPECT_EQ(TStartParam::FindSwitch(r.name, value), r.found) << (r.args.empty() ? "" : r.args.front());
    EXPECT_EQ(value, W(r.value)) << (r.args.empty() ? "" : r.args.front());
  }
}

TEST_F(StartParam, TitlesAndInstanceNames) {
  TStartParam::SetParams(Args({"-db=Sklep"}));
  EXPECT_EQ(TStartParam::ApplicationTitle(), "qxs_gdi");
  // Title and database value are upper-cased but the application code keeps its case, as
  // "QXSERWER_Kasa" below shows. An empty code still adds its "_".
  EXPECT_EQ(TStartParam::addAppCodeToTitle("KASA1"), "QXS_GDI_SKLEP_KASA1");
  EXPECT_EQ(TStartParam::addAppCodeToTitle(""), "QXS_GDI_SKLEP_");
  EXPECT_EQ(TStartParam::addPortToTitle(55000), u"QXS_GDI_SKLEP_55000");
  TStartParam::SetApplicationTitleSource([] { return AnsiString("QXSerwer"); });
  // Drops "-db=Sklep", so the next name is made of the title and the code alone.
  TStartParam::SetParams({});
  EXPECT_EQ(TStartParam::addAppCodeToTitle("Kasa"), "QXSERWER_Kasa");

  struct Row { const char* title; const char* cut; };
  // The cut is at the first "_", so "QXS_GDI_SKLEP" loses both later parts. It needs text on both
  // sides: "AB_" and "_ABC" stay whole, and "_A_B" is not cut at its second "_" either.
  const Row rows[] = {
      {"QXS_GDI_SKLEP", "QXS"}, {"QXSERWER_SKLEP", "QXSERWER"}, {"QXSERWER", "QXSERWER"},
      {"_ABC", "_ABC"}, {"A_", "A_"}, {"AB_", "AB_"}, {"A_B", "A"}, {"", ""}, {"_", "_"},
      {"_A_B", "_A_B"},
  };
  for (const Row& r : rows) EXPECT_EQ(TStartParam::getTitleWithoutDB(r.title), r.cut) << r.title;
}

TEST_F(StartParam, ExeName) {
  struct Row { const char16_t* path; const char* name; };
  // Both kinds of slash end the folder part. The extension goes only when it is a lower-case
  // ".exe" at the end of the name, so "QXS_GDI.EXE" keeps it and the folder "a.exe.d" does no
  // harm.
  const Row rows[] = {
      {u"C:\\Serwer\\qxs_gdi.exe", "qxs_gdi"},
      {u"/opt/qx/qxs_dpl", "qxs_dpl"},
      {u"C:\\Serwer\\QXS_GDI.EXE", "QXS_GDI.EXE"},
      {u"/opt/a.exe.d/qxs_gdi.exe", "qxs_gdi"},
      {u"qxs_tspl", "qxs_tspl"},
  };
  for (const Row& r : rows) {
    TStartParam::SetProgramPath(r.path);
    EXPECT_EQ(TStartParam::getExeName(), r.name);
  }
}

TEST_F(StartParam, PortProbing) {
  TStartParam::SetParams(Args({"-tcp"}));
  std::vector<int> tried;
  // A probe that throws counts as a taken port: 55001 is passed over and the search goes on to
  // 55002, the first one to return true.
  TStartParam::SetPortProbe([&](int port) {
    tried.push_back(port);
    if (port == 55001) throw std::runtime_error("busy");
    return port == 55002;
  });
  EXPECT_EQ(TStartParam::addPort("QXS_GDI"), "QXS_GDI_55002");
  EXPECT_EQ(TStartParam::portTCP, 55002);
  EXPECT_EQ(tried, (std::vector<int>{55000, 55001, 55002}));

  // Every port taken: portTCP keeps its value, and addPort set it to 0 first.
  tried.clear();
  TStartParam::SetPortProbe([&](int port) {
    tried.push_back(port);
    return false;
  });
  // A value that is neither 0 nor a probed port, so that an untouched portTCP can be told from one
  // that was reset.
  TStartParam::portTCP = 7;
  TStartParam::SetPortA();
  EXPECT_EQ(TStartParam::portTCP, 7);
  // Ports 55000 to 55998 make 999 tries. The assertion stops the test before front() and back()
  // could read an empty vector.
  ASSERT_EQ(tried.size(), 999u);
  EXPECT_EQ(tried.front(), 55000);
  EXPECT_EQ(tried.back(), 55998);
  EXPECT_EQ(TStartParam::addPort("QXS_GDI"), "QXS_GDI_0");

  // Without "-tcp" the title comes back unchanged and nothing is probed.
  TStartParam::SetParams({});
  tried.clear();
  EXPECT_EQ(TStartParam::addPort("QXS_GDI"), "QXS_GDI");
  EXPECT_TRUE(tried.empty());
  EXPECT_EQ(TStartParam::portTCP, 0);
}

TEST_F(StartParam, ZapLogAppendsLines) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "qx-zaplog";
  // ZapLog appends, so a log left by an earlier run would shift every offset checked below.
  fs::remove_all(dir);
  const char* old = std::getenv("APPDATA");
  // Copied because setenv may invalidate the pointer from getenv; afterwards `old` is tested for
  // null and no longer read.
  std::string saved = old ? old : "";
  // The folder does not exist yet and has a space in its name, so ZapLog has to create it along
  // with "Norvel".
  setenv("APPDATA", (dir / "app data").c_str(), 1);
  TStartParam::SetProgramPath(u"/opt/qx/qxs_gdi.exe");

  // The second argument says whether the entry ends its line. With false the next entry, stamp
  // included, follows directly on the same line.
  TStartParam::ZapLog(W("start łódź"), false);
  TStartParam::ZapLog(u" dalej", true);
  TStartParam::ZapLog(u"koniec", true);

  std::ifstream f(dir / "app data" / "Norvel" / "qxs_gdi.log", std::ios::binary);
  ASSERT_TRUE(f);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // yyyy-mm-dd hh:mm:ss message, the second entry continuing the first line.
  const std::string stamp = "dddd-dd-dd dd:dd:dd ";
  // In the pattern "d" stands for any digit and other characters for themselves. The size check
  // also guarantees that the substr calls after each assertion start inside the text.
  auto matchesStamp = [&](std::size_t at) {
    if (all.size() < at + stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
      char c = all[at + i];
      if (stamp[i] == 'd' ? !(c >= '0' && c <= '9') : c != stamp[i]) return false;
    }
    return true;
  };
  ASSERT_TRUE(matchesStamp(0)) << all;
  // Offsets count UTF-8 bytes: the stamp takes 20 and "start łódź" 13, so the second stamp is at
  // 33, and the third at 33 + 20 + 8 = 61.
  std::size_t second = stamp.size() + std::string("start łódź").size();
  EXPECT_EQ(all.substr(stamp.size(), second - stamp.size()), "start łódź");
  ASSERT_TRUE(matchesStamp(second)) << all;
  std::size_t third = second + stamp.size() + std::string(" dalej\r\n").size();
  EXPECT_EQ(all.substr(second + stamp.size(), 8), " dalej\r\n");
  ASSERT_TRUE(matchesStamp(third)) << all;
  EXPECT_EQ(all.substr(third + stamp.size()), "koniec\r\n");

  // A folder that cannot be made is swallowed.
  std::ofstream(dir / "plik") << "x";
  // APPDATA now names a regular file, in which no folder can be made. An exception leaving ZapLog
  // would fail the test.
  setenv("APPDATA", (dir / "plik").c_str(), 1);
  TStartParam::ZapLog(u"nic", true);

  if (old) setenv("APPDATA", saved.c_str(), 1);
  else unsetenv("APPDATA");
  fs::remove_all(dir);
}

}  // namespace
