// Band projects: the container byte for byte, names, the bands in memory,
// loading and saving, damaged files and failed writes that must leave the
// old file exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/errors/file_errors.h"
#include "lib/errors/print_errors.h"
#include "lib/print/fuzz/band_seeds.h"
#include "lib/print/print_project.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/band_stream_fixture.h"
#include "platform/gui/tests/child_cost.h"

namespace fs = std::filesystem;

namespace {

const std::string kHead = "Vx5PrintProject\r\n";

std::string Record(const std::string& name, const std::string& stream, const std::string& end = "\r\n") {
  char len[16];
  std::snprintf(len, sizeof len, "%08zu", stream.size());
  return len + name + "\r\n" + stream + end;
}

// A band with `columns` columns, so that bands can be told apart.
std::string BandBytes(int columns) {
  TMPrintBand band(nullptr);
  for (int i = 0; i < columns; ++i) band.Columns()->Add();
  return StreamOfBand(band);
}

class PrintProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("qx_qbd_") + info->name() + "_" +
                                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    project_.SetPath(Path());
    EMException::Language = 1;
  }
  void TearDown() override {
    EMException::Language = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  AnsiString Path() const { return (dir_ / "bands.qbd").string(); }
  void Put(const std::string& bytes) const { std::ofstream(dir_ / "bands.qbd", std::ios::binary) << bytes; }
  std::string Content() const {
    std::ifstream in(dir_ / "bands.qbd", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists() const { return fs::exists(dir_ / "bands.qbd"); }
  // Nothing but the project file (no temporary file left behind).
  int FilesInFolder() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }
  std::vector<AnsiString> Names() {
    TStringList list;
    project_.ReadBandNames(&list);
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.StringsA(i));
    return out;
  }

  fs::path dir_;
  TMPrintProject project_{nullptr};
};

TEST(PrintProjectNames, ValidateBandName) {
  const std::pair<const char*, const char*> cases[] = {
      {" Faktura 1 ", "Faktura1"}, {"1abc", "_1abc"}, {"Łódź_Żółw ęą", "Lodz_Zolwea"}, {"!?.,- ", ""},
      {"a-b.c", "abc"},           {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TMPrintProject::ValidateBandName(A(in)), out) << in;
}

TEST_F(PrintProjectTest, ContainerByteForByte) {
  TMPrintBand band(nullptr);
  FillBandWithEverything(band);
  project_.WriteBand(&band, " Faktura 1 ");
  EXPECT_EQ(Content(), kHead + Record("Faktura1", StreamOfBand(band)));

  // A record of 12 bytes, and the header as a prefix in any letter case.
  Put("VX5PRINTPROJECT version 2\r\n00000012abc\r\n" + std::string("123456789012") + "\r\n");
  EXPECT_EQ(Names(), std::vector<AnsiString>{"abc"});
  EXPECT_TRUE(project_.DeleteBand("ABC"));
  EXPECT_EQ(Content(), "VX5PRINTPROJECT version 2\r\n");
  EXPECT_FALSE(project_.DeleteBand("abc"));
}

TEST_F(PrintProjectTest, ReplacingABandLeavesOneRecordAtTheEnd) {
  TMPrintBand one(nullptr), two(nullptr);
  one.Columns()->Add();
  for (int i = 0; i < 2; ++i) two.Columns()->Add();
  project_.WriteBand(&one, "abc");
  project_.WriteBand(&one, "other");
  project_.WriteBand(&two, "ABC");
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"other", "ABC"}));
  EXPECT_EQ(Content(), kHead + Record("other", BandBytes(1)) + Record("ABC", BandBytes(2)));

  TMPrintBand read(nullptr);
  EXPECT_TRUE(project_.ReadBand(&read, " abc", true));
  EXPECT_EQ(read.Columns()->Count(), 2);
  EXPECT_FALSE(project_.ReadBand(&read, "missing", false));
  EXPECT_EQ(PrintErrorOf([&] { project_.ReadBand(&read, "miss ing", true); }), std::make_pair(962, AnsiString("missing")));
  EXPECT_EQ(read.Columns()->Count(), 2);
}

TEST_F(PrintProjectTest, EmptyNameRefusedBeforeAFileIsMade) {
  TMPrintBand band(nullptr);
  EXPECT_EQ(PrintErrorOf([&] { project_.WriteBand(&band, " ?! "); }), std::make_pair(963, Path()));
  EXPECT_FALSE(Exists());
  EXPECT_EQ(project_.ReadBandNames(nullptr), 0);
  EXPECT_FALSE(project_.DeleteBand("abc"));
  EXPECT_THROW(project_.ReadBand(&band, "abc", false), EMFileError);
  EXPECT_FALSE(Exists());
}

TEST_F(PrintProjectTest, ReadBandKeepsHandlersAndDesignPosition) {
  TMPrintBand stored(nullptr);
  FillBandWithEverything(stored);
  project_.WriteBand(&stored, "Full");

  TMPrintBand band(nullptr);
  band.Fields()->Add();
  band.SetDesignInfo(0x00200010);
  int calls = 0;
  band.OnRestore.Code = [&calls](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) { ++calls; };
  ASSERT_TRUE(project_.ReadBand(&band, "full", true));
  // The band is what a copy of the stored band is, in its own place.
  TMPrintBand expected(nullptr);
  expected.ForceAssign(&stored);
  expected.SetDesignInfo(0x00200010);
  EXPECT_EQ(StreamOfBand(band), StreamOfBand(expected));
  EXPECT_EQ(band.DesignInfo(), 0x00200010);
  band.OnRestore(&band, nullptr, TMPrintRecordDescription());
  EXPECT_EQ(calls, 1);
}

TEST_F(PrintProjectTest, BandsInMemory) {
  TMPrintBand* a = project_.CreateBand();
  TMPrintBand* b = project_.CreateBand();
  EXPECT_EQ(project_.GetBandNames(1), "");
  project_.SetBandNames(0, " FAKTURA ");
  EXPECT_EQ(PrintErrorOf([&] { project_.SetBandNames(1, "faktura"); }), std::make_pair(964, AnsiString("faktura")));
  project_.SetBandNames(0, "FAKTURA");
  project_.SetBandNames(1, "");
  project_.SetBandNames(1, "Rachunek");
  EXPECT_EQ(project_.FindBand("  faktura "), a);
  EXPECT_EQ(project_.FindBand("RACHUNEK"), b);
  EXPECT_EQ(project_.FindBand(""), nullptr);
  EXPECT_EQ(PrintErrorOf([&] { project_.BandByName(" none "); }), std::make_pair(965, AnsiString(" none ")));
  EXPECT_THROW(project_.GetBands(2), EListError);
  EXPECT_THROW(project_.GetBandNames(-1), EListError);
  project_.DestroyBand(0);
  EXPECT_EQ(project_.GetBandCount(), 1);
  EXPECT_EQ(project_.GetBands(0), b);
}

TEST_F(PrintProjectTest, SaveAndLoadAllBands) {
  for (int i = 1; i <= 3; ++i) {
    TMPrintBand* band = project_.CreateBand();
    for (int c = 0; c < i; ++c) band->Columns()->Add();
    project_.SetBandNames(i - 1, "Band" + std::to_string(i));
  }
  TMPrintBand extra(nullptr);
  project_.WriteBand(&extra, "Old");
  project_.SaveAllBands();
  EXPECT_EQ(Content(), kHead + Record("Band1", BandBytes(1)) + Record("Band2", BandBytes(2)) + Record("Band3", BandBytes(3)));

  TMPrintProject other(nullptr);
  other.SetPath(Path());
  other.CreateBand();
  other.LoadAllBands();
  ASSERT_EQ(other.GetBandCount(), 3);
  EXPECT_EQ(other.GetBandNames(2), "Band3");
  EXPECT_EQ(other.GetBands(2)->Columns()->Count(), 3);

  // A band without a name stops the save before the file is touched.
  const std::string before = Content();
  project_.CreateBand();
  EXPECT_EQ(PrintErrorOf([&] { project_.SaveAllBands(); }).first, 963);
  EXPECT_EQ(Content(), before);

  // A file that is not a band project: 961, and the bands stay.
  Put("Something else\r\n");
  EXPECT_EQ(PrintErrorOf([&] { other.LoadAllBands(); }), std::make_pair(961, Path()));
  EXPECT_EQ(other.GetBandCount(), 3);
}

// Damaged files: writers refuse them untouched; readers list what they can.
TEST_F(PrintProjectTest, DamagedFilesAreNeverChanged) {
  const std::string a = BandBytes(1), b = BandBytes(2);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<AnsiString> names;  // what ReadBandNames lists (961 when foreign)
    bool aReads;
  };
  const Case cases[] = {
      {"foreign file", "Hello\r\n" + Record("a", a), {}, false},
      {"record longer than the file", kHead + Record("b", b) + "99999999a\r\n" + a + "\r\n", {"b", "a"}, false},
      {"length not 8 digits", kHead + Record("a", a) + "1234x678b\r\n" + b + "\r\n", {"a"}, true},
      {"record without CR LF", kHead + Record("a", a, "XY") + Record("b", b), {"a", "b"}, false},
      {"cut short after its stream", kHead + Record("b", b) + Record("a", a, ""), {"b", "a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.bytes);
    TMPrintBand band(nullptr);
    EXPECT_EQ(PrintErrorOf([&] { project_.WriteBand(&band, "new"); }), std::make_pair(961, Path()));
    EXPECT_EQ(PrintErrorOf([&] { project_.DeleteBand("a"); }), std::make_pair(961, Path()));
    TMPrintProject all(nullptr);
    all.SetPath(Path());
    all.CreateBand();
    all.SetBandNames(0, "x");
    EXPECT_EQ(PrintErrorOf([&] { all.SaveAllBands(); }), std::make_pair(961, Path()));
    if (c.names.empty()) {
      EXPECT_EQ(PrintErrorOf([&] { Names(); }).first, 961);
    } else {
      EXPECT_EQ(Names(), c.names);
      TMPrintBand read(nullptr);
      EXPECT_EQ(project_.ReadBand(&read, "a", false), c.aReads);
    }
    EXPECT_EQ(Content(), c.bytes);
    EXPECT_EQ(FilesInFolder(), 1);
  }
}

// Streams that do not read: false, 962 with the cause, the band untouched.
TEST_F(PrintProjectTest, UnreadableStreamsLeaveTheBandAlone) {
  TMPrintBand full(nullptr);
  FillBandWithEverything(full);
  const std::string good = StreamOfBand(full);
  std::vector<std::string> streams;
  for (std::size_t cut = 0; cut < good.size(); ++cut) streams.push_back(good.substr(0, cut));
  // A text claiming 2 GB, a binary claiming more than is there, an unknown
  // class, a component of the wrong class.
  streams.push_back(StreamBytes().Header("TMPrintBand", "").Prop("Fields").Collection().Item().Prop("Name").Byte(12).Raw(
      std::string("\xFF\xFF\xFF\x7F", 4)).Raw("ab").b);
  streams.push_back(StreamBytes().Header("TMPrintBand", "").Prop("Fields").Collection().Item().Prop("Picture.Data").Byte(10).Raw(
      std::string("\xFF\xFF\xFF\x0F", 4)).Raw("abc").b);
  streams.push_back(StreamBytes().Header("TFoo", "x").End().End().b);
  streams.push_back(StreamBytes().Header("TMPrintProject", "x").End().End().b);

  std::string file = kHead;
  for (std::size_t i = 0; i < streams.size(); ++i) file += Record("s" + std::to_string(i), streams[i]);
  Put(file);
  TMPrintBand band(nullptr);
  band.Columns()->Add()->SetName("Mine");
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const AnsiString name = "s" + std::to_string(i);
    EXPECT_FALSE(project_.ReadBand(&band, name, false)) << i;
    try {
      project_.ReadBand(&band, name, true);
      ADD_FAILURE() << i;
    } catch (const EMPrintError& e) {
      EXPECT_EQ(e.Code(), 962);
      EXPECT_NE(e.InnerException(), nullptr) << i;
    }
    ASSERT_EQ(band.Columns()->Count(), 1);
    EXPECT_EQ(band.Columns()->GetColumns(0)->Name(), "Mine");
  }
  EXPECT_EQ(Content(), file);
}

// A band whose field holds a compressed picture of about a hundred bytes
// claiming 16,384 x 8,192 pixels: read at once and cheaply, refused as an
// unreadable band that says why, and the bands around it read as before.
// Measured in a child process.
TEST_F(PrintProjectTest, APictureClaimingAHugeSizeLeavesOnlyItsBandUnread) {
  const std::string file = qxseeds::BandProjectWithPicture(dir_ / "bands.qbd", qxseeds::ClaimingRleBmp());
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Content(), file);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(cost::ExitWithCost(
                  [&] {
                    std::string fault;
                    if (Names() != std::vector<AnsiString>{"Naglowek", "Obraz", "Stopka"}) fault += "names;";
                    for (const char* name : {"Naglowek", "Stopka"}) {
                      TMPrintBand band(nullptr);
                      if (!project_.ReadBand(&band, name, false) || band.Fields()->Count() != 1 ||
                          band.Fields()->GetFields(0)->Lines()->Count() != 1)
                        fault += std::string(name) + " not read;";
                    }
                    TMPrintBand band(nullptr);
                    band.Columns()->Add()->SetName("Mine");
                    if (project_.ReadBand(&band, "Obraz", false)) fault += "Obraz read;";
                    try {
                      project_.ReadBand(&band, "Obraz", true);
                      fault += "no 962;";
                    } catch (const EMPrintError& e) {
                      const EMException* cause = e.InnerException();
                      if (e.Code() != 962 || !cause ||
                          (cause->MessageA() + cause->VexDescription()).find("picture of a print field cannot be read") ==
                              AnsiString::npos)
                        fault += "962 without the picture's cause;";
                    }
                    if (band.Columns()->Count() != 1) fault += "band changed;";
                    return fault;
                  },
                  1.0, 32),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Content(), file);
}

// The project's file writing refused part way, as a full disk would.
class RefusingProject : public TMPrintProject {
 public:
  RefusingProject() : TMPrintProject(nullptr) {}

 protected:
  void StoreFile(std::string_view) override { throw Exception("disk full"); }
};

TEST_F(PrintProjectTest, FailedWritesLeaveTheOldFile) {
  TMPrintBand band(nullptr);
  project_.WriteBand(&band, "a");
  const std::string before = Content();

  // The band's stream cannot be made (a name too long for the stream).
  TMPrintBand bad(nullptr);
  bad.SetName(std::string(300, 'n'));
  EXPECT_ANY_THROW(project_.WriteBand(&bad, "b"));
  EXPECT_EQ(Content(), before);

  RefusingProject refusing;
  refusing.SetPath(Path());
  EXPECT_ANY_THROW(refusing.WriteBand(&band, "b"));
  EXPECT_ANY_THROW(refusing.DeleteBand("a"));
  refusing.CreateBand();
  refusing.SetBandNames(0, "c");
  EXPECT_ANY_THROW(refusing.SaveAllBands());
  EXPECT_EQ(Content(), before);
  EXPECT_EQ(FilesInFolder(), 1);

  // A new file that could not be written is not left behind empty.
  refusing.SetPath((dir_ / "new.qbd").string());
  EXPECT_ANY_THROW(refusing.WriteBand(&band, "b"));
  EXPECT_FALSE(fs::exists(dir_ / "new.qbd"));

  // Another writer holding the file: refused, not interleaved.
  TMFile other(nullptr);
  other.SetPath(Path());
  other.Open();
  try {
    project_.WriteBand(&band, "b");
    ADD_FAILURE();
  } catch (const EMFileError&) {
  }
  other.Close();
  EXPECT_EQ(Content(), before);
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(PrintProjectTest, BandEditorHook) {
  TMPrintBand band(nullptr);
  band.Modified = true;
  EXPECT_FALSE(project_.ShowBandEditor(&band));
  TMPrintProject::SetBandEditorRunner([](TMPrintProject*, TMPrintBand* b) { b->Columns()->Add(); });
  EXPECT_TRUE(project_.ShowBandEditor(&band));
  TMPrintProject::SetBandEditorRunner(nullptr);
}

}  // namespace
