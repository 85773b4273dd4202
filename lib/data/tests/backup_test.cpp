// Backup files: byte-exact output against files built by hand, round trips,
// the writing rules, damaged files and random damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/data/backup.h"
#include "lib/data/data_set.h"
#include "lib/data/field.h"
#include "lib/data/fields.h"
#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"
#include "lib/errors/file_errors.h"
#include "lib/foundation/dt_tools.h"
#include "platform/rtl/date_time.h"

namespace fs = std::filesystem;

namespace {

// --- files built by hand, never by the writer ------------------------------

std::uint8_t Xor(const std::string& s) {
  std::uint8_t x = 0;
  for (char c : s) x ^= static_cast<std::uint8_t>(c);
  return x;
}

std::string Hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string Hex8(unsigned v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::string TrimCtl(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
  return s.substr(a, b - a);
}

std::string HandHeader(const std::vector<std::string>& lines) {
  std::string out;
  std::uint8_t sum = 0;
  for (const std::string& l : lines) {
    sum ^= Xor(TrimCtl(l));
    out += l + "\r\n";
  }
  return out + "Checksum: " + Hex2(sum) + "\r\n";
}

std::string HandBlock(unsigned number, const std::string& type, const std::string& coded) {
  std::string stored;
  for (char c : coded) {
    if (static_cast<unsigned char>(c) <= 2) {
      stored += '\x02';
      stored += static_cast<char>('0' + c);
    } else {
      stored += c;
    }
  }
  std::string line = "\x01" + Hex8(number) + Hex8(static_cast<unsigned>(stored.size())) + Hex2(Xor(coded)) + type;
  line += Hex2(Xor(line));
  return line + "\r\n" + stored;
}

// The 17-digit dates of a fixed clock.
constexpr const char* kStart = "20261217103000125";
constexpr const char* kFinish = "20261217103005250";
constexpr const char* kZero = "18991230000000000";

TDateTime At(int h, int n, int s, int ms) { return EncodeDateTime(2026, 12, 17, h, n, s, ms); }

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("qx_backup_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = AnsiString((dir_ / "data.bak").string());
    backup_.SetPath(path_);
    backup_.NowFunction = [this] { return clock_; };
    clock_ = At(10, 30, 0, 125);
  }
  void TearDown() override {
    backup_.Close();
    fs::remove_all(dir_);
  }
  std::string Bytes(const AnsiString& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void Put(const std::string& bytes) {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  TMBackupHeader Header(int blockSize = 16384) {
    TMBackupHeader h;
    h.CurrentBackup = At(9, 0, 0, 0);
    h.BlockSize = blockSize;
    return h;
  }
  std::vector<std::string> HeaderLines(const std::string& blocks, const std::string& finish, int blockSize = 16384,
                                       const std::string& comment = "") {
    return {"VX5DATA_BACKUP_FILE", blocks, "File index: 0", "Last file: Y",
            "Block size: " + std::to_string(blockSize), std::string("Start: ") + kStart, "Finish: " + finish,
            "Current backup: 20261217090000000", "Incremental: N", std::string("Previous backup: ") + kZero,
            "Encryption method: ", "Program name: ", "Program version: ", "Database ID: ", "Backup type: ",
            "User: ", "Station: ", "Comment: " + comment};
  }
  // Writes the sets under their names in one backup.
  void WriteAll(std::vector<std::pair<const char*, TMDataSet*>> sets, TMBackupHeader h) {
    backup_.BeginBackup(h);
    for (auto& [name, ds] : sets) {
      ds->First();
      while (backup_.WriteBlock(name, ds)) {
      }
    }
    int blocks = 0;
    TDateTime duration = 0;
    clock_ = At(10, 30, 5, 250);
    backup_.EndBackup(blocks, duration, true);
  }
  int Restore(int& blocks) {
    TMBackupHeader h;
    bool last = false;
    return backup_.BeginRestore(h, blocks, last);
  }

  // Reads every block of the type into the set, from a sound file, and ends
  // the restore.
  void RestoreAll(const char* type, TMCustomDataSet& into) {
    int blocks = 0;
    ASSERT_EQ(Restore(blocks), 0);
    int bad, unsure;
    ASSERT_EQ(backup_.CreateBlockIndex(bad, unsure), blocks);
    for (int b = 0; backup_.ReadBlock(type, b, &into, false, false); ++b) {
    }
    backup_.EndRestore();
  }

  fs::path dir_;
  AnsiString path_;
  TMBackup backup_;
  TDateTime clock_ = 0;
};

// Adds fields of those names and types, then opens the set.
void OpenWithFields(TMDataSet& ds, std::initializer_list<std::pair<const char*, TMFieldType>> defs) {
  for (auto [name, type] : defs) {
    TMField* f = ds.Fields()->Add();
    f->SetName(name);
    f->SetType(type);
  }
  ds.Open();
}

// A set with one field of each type.
void MakeTypes(TMDataSet& ds) {
  OpenWithFields(ds, {{"s", mftString}, {"i", mftInteger}, {"f", mftFloat}, {"x", mftExtended}, {"d", mftDateTime}});
}

TEST_F(Backup, OutputEqualsAFileBuiltByHandAndReadsBack) {
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  ds.Append();
  ds.FieldByName("s")->SetAsString(AnsiString("\r") + "\x10" + std::string(1, '\0') + "z");
  ds.FieldByName("i")->SetAsInteger(-42);
  ds.FieldByName("f")->SetAsFloat(2.5);
  ds.FieldByName("x")->SetAsExtended(-0.125);
  ds.FieldByName("d")->SetAsDateTime(At(9, 8, 7, 6));
  ds.Append();  // all NULL but f
  ds.FieldByName("f")->SetAsFloat(3.0);
  // A coding handler that puts 0x00 0x01 0x02 before the plain content.
  backup_.OnCodeBlock.Code = [](TMBackup*, TMBackupCodeMode mode, std::uint8_t* target, int& length,
                                const std::uint8_t* source, int sourceLength) {
    if (mode == mbcBufferSize) {
      length += 3;
    } else if (mode == mbcEncode) {
      target[0] = 0, target[1] = 1, target[2] = 2;
      std::memcpy(target + 3, source, static_cast<size_t>(sourceLength));
      length = sourceLength + 3;
    } else {
      std::memcpy(target, source + 3, static_cast<size_t>(sourceLength - 3));
      length = sourceLength - 3;
    }
  };
  TMBackupHeader h = Header();
  h.Param2 = "second";
  const AnsiString polishName = Utf8ToAnsi("1st Łódź!");
  WriteAll({{polishName.c_str(), &ds}}, h);
  const std::string plain = std::string("Ss\x04" "Ii\x04" "Ff\x04" "Xx\x04" "Dd\r\n") +
                            "\x03" "D\x10\x03" "0z\x04-42\x04" "2.5\x04-0.125\x04" "20261217090807006\r\n" +
                            "\x05\x04\x05\x04" "3\x04\x05\x04\x05\r\n";
  std::vector<std::string> lines = HeaderLines("Blocks: 000000001", kFinish);
  lines.push_back("Param2: second");
  const std::string want = HandHeader(lines) + HandBlock(0, "_1stLodz", std::string("\0\1\2", 3) + plain);
  EXPECT_EQ(Bytes(path_), want);

  int blocks = 0;
  ASSERT_EQ(Restore(blocks), 0);
  EXPECT_EQ(blocks, 1);
  int bad = -1, unsure = -1;
  ASSERT_EQ(backup_.CreateBlockIndex(bad, unsure), 1);
  EXPECT_EQ(bad + unsure, 0);
  EXPECT_EQ(backup_.CountBlocksOfType("_1STLODZ"), 1);
  TMDataSet back(nullptr);
  ASSERT_TRUE(backup_.ReadBlock(polishName, 0, &back, false, false));
  ASSERT_EQ(back.GetCount(), 2);
  back.First();
  // The 0x00 inside a text survives.
  EXPECT_EQ(back.FieldByName("s")->GetAsString(), AnsiString("\r") + "\x10" + std::string(1, '\0') + "z");
  EXPECT_EQ(back.FieldByName("i")->GetAsInteger(), -42);
  EXPECT_EQ(back.FieldByName("x")->GetAsExtended(), -0.125);
  EXPECT_EQ(back.FieldByName("d")->GetAsDateTime(), At(9, 8, 7, 6));
  back.Next();
  EXPECT_TRUE(back.FieldByName("s")->GetIsNull());
  EXPECT_EQ(back.FieldByName("f")->GetAsFloat(), 3.0);
  backup_.EndRestore();
}

TEST_F(Backup, HeaderLinesByHand) {
  // An unfinished file: its own second line and the zero finish date; the
  // blank after an empty comment is outside the checksum; a lowercase
  // label is read.
  TMBackupHeader h = Header(100);
  h.Comment = "  note\r\nmore ";
  backup_.BeginBackup(h);
  EXPECT_EQ(h.BlockSize, 1024);
  EXPECT_EQ(h.Comment, "notemore");
  EXPECT_EQ(Bytes(backup_.WorkingPath()),
            HandHeader(HeaderLines("<UNFINISHED FILE>", kZero, 1024, "notemore")));
  EXPECT_FALSE(fs::exists(std::string(path_)));  // the target waits for the end
  backup_.Close();
  TMBackupHeader big = Header(5000000);
  backup_.BeginBackup(big);
  EXPECT_EQ(big.BlockSize, 1048576);
  backup_.Close();

  std::vector<std::string> lines = HeaderLines("blocks: 000000000", kFinish);
  lines[2] = "file index: 7";
  Put(HandHeader(lines));
  TMBackupHeader read;
  int blocks = -1;
  bool last = false;
  EXPECT_EQ(backup_.BeginRestore(read, blocks, last), 0);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(read.FileIndex, 7);
  EXPECT_EQ(read.Comment, "");
  EXPECT_TRUE(last);
  backup_.EndRestore();
}

TEST_F(Backup, RoundTripsIntoClosedAndOpenSets) {
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (int r = 0; r < 50; ++r) {
    ds.Append();
    if (r % 7 == 3) continue;  // all NULL
    ds.FieldByName("s")->SetAsString(r == 0 ? every : AnsiString("Zażółć ") + std::to_string(r));
    ds.FieldByName("i")->SetAsInteger(r * 1000 - 7);
    ds.FieldByName("f")->SetAsFloat(r / 8.0);
    ds.FieldByName("x")->SetAsExtended(-r / 4.0);
    ds.FieldByName("d")->SetAsDateTime(At(r % 24, r, 0, r));
  }
  WriteAll({{"Orders", &ds}}, Header(1024));
  int blocks = 0;
  ASSERT_EQ(Restore(blocks), 0);
  int bad, unsure;
  const int n = backup_.CreateBlockIndex(bad, unsure);
  EXPECT_EQ(n, blocks);
  EXPECT_GT(n, 1);
  // A closed set takes the stored fields; an open one is filled by name.
  TMDataSet closed(nullptr);
  TMDataSet open(nullptr);
  for (const char* name : {"d", "s", "other"}) {
    TMField* f = open.Fields()->Add();
    f->SetName(name);
    f->SetType(std::string(name) == "d" ? mftDateTime : mftString);
  }
  open.Open();
  for (int b = 0; b < n; ++b) {
    ASSERT_TRUE(backup_.ReadBlock("ORDERS", b, &closed, false, false));
    ASSERT_TRUE(backup_.ReadBlock("orders", b, &open, false, false));
  }
  EXPECT_FALSE(backup_.ReadBlock("Orders", n, &closed, false, false));
  ASSERT_EQ(closed.GetCount(), 50);
  ASSERT_EQ(open.GetCount(), 50);
  ds.First();
  closed.First();
  open.First();
  for (int r = 0; r < 50; ++r) {
    for (int k = 0; k < 5; ++k) {
      TMField* a = ds.Fields()->GetFields(k);
      TMField* b = closed.Fields()->GetFields(k);
      EXPECT_EQ(a->FieldName(), b->FieldName());
      EXPECT_EQ(a->DataType(), b->DataType());
      EXPECT_EQ(a->GetIsNull(), b->GetIsNull()) << r << " " << k;
      if (!a->GetIsNull()) {
        EXPECT_EQ(a->GetAsString(), b->GetAsString()) << r << " " << k;
      }
    }
    EXPECT_EQ(open.FieldByName("s")->GetAsString(), ds.FieldByName("s")->GetAsString());
    EXPECT_TRUE(open.FieldByName("other")->GetIsNull());
    ds.Next();
    closed.Next();
    open.Next();
  }
  TMDataSet defs(nullptr);
  EXPECT_EQ(backup_.GetFieldDefsFromBlockOfType(defs.Fields(), "Orders"), 5);
  EXPECT_EQ(backup_.GetFieldDefsFromBlockOfType(defs.Fields(), "Missing"), 0);
  EXPECT_EQ(defs.Fields()->Count(), 0);
}

TEST_F(Backup, WritingRules) {
  // Out of sequence.
  EXPECT_EQ(CatchData([&] { backup_.Open(); }).Code, 1301);
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  EXPECT_EQ(CatchData([&] { backup_.WriteBlock("a", &ds); }).Code, 1301);
  TMBackupHeader h = Header(1024);
  backup_.BeginBackup(h);
  // Empty, closed and finished sets write nothing.
  EXPECT_FALSE(backup_.WriteBlock("a", &ds));
  TMDataSet closed(nullptr);
  EXPECT_FALSE(backup_.WriteBlock("a", &closed));
  EXPECT_FALSE(backup_.WriteBlock("a", nullptr));
  // 1000 short records in 1 KiB blocks: numbered blocks, none lost or doubled.
  for (int r = 0; r < 1000; ++r) {
    ds.Append();
    ds.FieldByName("i")->SetAsInteger(r);
  }
  ds.First();
  int written = 0;
  while (backup_.WriteBlock("n", &ds)) ++written;
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(backup_.WriteBlock("n", &ds));
  // The limit test: a coded size of 1024 and the file's size now.
  const std::uint64_t size = fs::file_size(std::string(backup_.WorkingPath()));
  EXPECT_TRUE(backup_.CanWriteMoreBlocks(size + 2048 + 1));
  EXPECT_FALSE(backup_.CanWriteMoreBlocks(size + 2048));
  EXPECT_FALSE(backup_.CanWriteMoreBlocks(0));
  int blocks = 0;
  TDateTime duration = 0;
  clock_ = At(10, 30, 5, 250);
  backup_.EndBackup(blocks, duration, true);
  EXPECT_EQ(blocks, written);
  EXPECT_NEAR(duration * 86400.0, 5.125, 1e-6);
  int stored = 0;
  ASSERT_EQ(Restore(stored), 0);
  int bad, unsure;
  ASSERT_EQ(backup_.CreateBlockIndex(bad, unsure), written);
  for (int b = 0; b < written; ++b) EXPECT_EQ(backup_.GetBlockIndexNodes(b)->BlockNumber, b);
  TMDataSet back(nullptr);
  for (int b = 0; b < written; ++b) ASSERT_TRUE(backup_.ReadBlock("n", b, &back, false, false));
  ASSERT_EQ(back.GetCount(), 1000);
  back.First();
  for (int r = 0; r < 1000; ++r, back.Next()) ASSERT_EQ(back.FieldByName("i")->GetAsInteger(), r);
  backup_.EndRestore();
}

TEST_F(Backup, RecordsThatDoNotFitHandlersAndBuffers) {
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  ds.Append();
  ds.FieldByName("s")->SetAsString("short");
  ds.Append();
  ds.FieldByName("s")->SetAsString(AnsiString(2000, 'x'));
  TMBackupHeader h = Header(1024);
  backup_.BeginBackup(h);
  ds.First();
  // The long record ends the first block and alone raises 1304.
  EXPECT_TRUE(backup_.WriteBlock("a", &ds));
  EXPECT_EQ(CatchData([&] { backup_.WriteBlock("a", &ds); }).Code, 1304);
  EXPECT_FALSE(backup_.Active());  // closed, unfinished, in its temporary file
  // A handler refusing every record.
  backup_.OnCanStoreRecord.Code = [](TMBackup*, const AnsiString&, TMCustomDataSet*, bool& can) { can = false; };
  h = Header(1024);
  backup_.BeginBackup(h);
  ds.First();
  EXPECT_FALSE(backup_.WriteBlock("a", &ds));
  EXPECT_TRUE(ds.Eof());
  backup_.OnCanStoreRecord.Clear();
  // No definitions: records of a single CR LF.
  backup_.OnStoreFieldDefinition.Code = [](TMBackup*, const AnsiString&, TMCustomDataSet*, int, TMFieldType&,
                                           AnsiString& name) { name.clear(); };
  ds.First();
  EXPECT_TRUE(backup_.WriteBlock("a", &ds));
  backup_.Close();
  backup_.OnStoreFieldDefinition.Clear();
  // A name the reader would refuse fails the block with the naming error.
  backup_.OnStoreFieldDefinition.Code = [](TMBackup*, const AnsiString&, TMCustomDataSet*, int, TMFieldType&,
                                           AnsiString& name) { name = "bad\x04name"; };
  h = Header(1024);
  backup_.BeginBackup(h);
  ds.First();
  EXPECT_NE(CatchData([&] { backup_.WriteBlock("a", &ds); }).Code, 0);
  backup_.OnStoreFieldDefinition.Clear();
  // A handler answering 8 for its buffer gets 1024; one claiming more than
  // its buffer holds is refused (1306).
  int asked = 0;
  backup_.OnCodeBlock.Code = [&](TMBackup*, TMBackupCodeMode mode, std::uint8_t*, int& length, const std::uint8_t*,
                                 int) {
    if (mode == mbcBufferSize) {
      asked = length;
      length = 8;
    } else {
      length = 5000;
    }
  };
  h = Header(1024);
  backup_.BeginBackup(h);
  EXPECT_EQ(asked, 1024);
  ds.First();
  EXPECT_EQ(CatchData([&] { backup_.WriteBlock("a", &ds); }).Code, 1306);
  backup_.OnCodeBlock.Clear();
}

TEST_F(Backup, AFailureMidwayLeavesTheOldTargetWhole) {
  Put("old contents");
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  for (int r = 0; r < 300; ++r) {
    ds.Append();
    ds.FieldByName("i")->SetAsInteger(r);
  }
  backup_.OnStoreFieldValue.Code = [](TMBackup*, const AnsiString&, TMCustomDataSet* d, int, TMFieldType&, bool&,
                                      AnsiString&, int&, double&, mextended&, TDateTime&) {
    if (d->GetPosition() == 200) throw Exception("disk trouble");
  };
  TMBackupHeader h = Header(1024);
  backup_.BeginBackup(h);
  const AnsiString temp = backup_.WorkingPath();
  ds.First();
  EXPECT_THROW(
      {
        while (backup_.WriteBlock("n", &ds)) {
        }
      },
      Exception);
  EXPECT_EQ(Bytes(path_), "old contents");
  // The broken-off backup stays readable in its temporary file.
  EXPECT_EQ(backup_.Path(), path_);
  backup_.SetPath(temp);
  int blocks = 0;
  EXPECT_EQ(Restore(blocks), 2);
  int bad, unsure;
  EXPECT_GT(backup_.CreateBlockIndex(bad, unsure), 0);
  TMDataSet back(nullptr);
  EXPECT_TRUE(backup_.ReadBlock("n", 0, &back, false, false));
  EXPECT_GT(back.GetCount(), 0);
}

// --- bytes kept from one version to the next -------------------------------

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// 700 records of every type over several 1 KiB blocks: texts with every
// byte and the stuffed bytes 0x00..0x02, nulls, the integer limits, numbers
// that the 12-decimal form holds exactly (prices, quantities, -0, large and
// tiny magnitudes) and dates to the millisecond.
void MakeFixture(TMDataSet& ds) {
  MakeTypes(ds);
  std::mt19937 gen(20261217);
  const char* const numbers[] = {"0", "-0", "12.5", "-3.75", "0.01", "1999.99", "123456789012.5", "1e15",
                                 "-987654.321098", "0.000000000001", "4503599627370496", "-0.3"};
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (int r = 0; r < 700; ++r) {
    ds.Append();
    if (r % 11 == 5) continue;  // all NULL
    if (r % 5 != 1) {
      ds.FieldByName("s")->SetAsString(r == 0 ? every
                                       : r % 3 ? AnsiString("Towar ") + std::to_string(gen() % 100000) + "\x01\x02"
                                               : AnsiString());
    }
    if (r % 4 != 2) ds.FieldByName("i")->SetAsInteger(r == 1 ? INT32_MIN : r == 2 ? INT32_MAX : int(gen()) % 2000000);
    if (r % 6 != 3) {
      const double v = r < 12 ? std::strtod(numbers[r], nullptr)
                              : static_cast<double>(static_cast<int>(gen() % 20000000) - 10000000) / 1000.0;
      ds.FieldByName("f")->SetAsFloat(v);
      ds.FieldByName("x")->SetAsExtended(-v / 4.0);
    }
    if (r % 7 != 4) ds.FieldByName("d")->SetAsDateTime(At(r % 24, r % 60, (r * 7) % 60, (r * 37) % 1000) + r);
  }
}

TEST_F(Backup, TheBytesOfAFixtureStayAsBefore) {
  // Pins the file this writer produced before any speed work: a change of
  // a single byte, of the header as of the blocks, shows here.
  TMDataSet ds(nullptr);
  MakeFixture(ds);
  TMBackupHeader h = Header(1024);
  h.Comment = "fixture";
  h.Param8 = "eight";
  WriteAll({{"Towary", &ds}, {"Again", &ds}}, h);
  const std::string bytes = Bytes(path_);
  EXPECT_EQ(bytes.size(), 68817u);
  EXPECT_EQ(Fnv1a(bytes), 0x614421b9a7bac476ull) << std::hex << Fnv1a(bytes);

  // And it reads back into the same records.
  TMDataSet back(nullptr);
  RestoreAll("Towary", back);
  ASSERT_EQ(back.GetCount(), ds.GetCount());
  ds.First();
  back.First();
  for (; !ds.Eof(); ds.Next(), back.Next())
    for (int k = 0; k < 5; ++k) {
      TMField* a = ds.Fields()->GetFields(k);
      TMField* b = back.Fields()->GetFields(k);
      ASSERT_EQ(a->GetIsNull(), b->GetIsNull()) << ds.GetPosition() << " " << k;
      if (k == 2 || k == 3)
        ASSERT_EQ(a->GetAsFloat(), b->GetAsFloat()) << ds.GetPosition() << " " << k;
      else
        ASSERT_EQ(a->GetAsString(), b->GetAsString()) << ds.GetPosition() << " " << k;
    }
}

// A data set that reads and writes its values through the virtual hooks
// only: the writer and reader take their general way with it.
class HookedDataSet : public TMDataSet {
 public:
  using TMDataSet::TMDataSet;
};

TEST_F(Backup, TheInMemoryWayAndTheHookWayGiveTheSameBytesAndValues) {
  // The fixture's values plus dates at the edges of their digits (the zero
  // date, before it, the first and the last day of four-digit years, the
  // last millisecond of a day), Polish letters, blanks and long texts.
  const TDateTime dates[] = {0.0, -1.25, -693593.0, 2958465.0 + 86399999.0 / 86400000.0, 0.9999999999,
                             45657.5 + 1.0 / 86400000.0, 1.0 / 172800000.0};
  const char* const texts[] = {" ", "", "Zażółć gęślą jaźń ZAŻÓŁĆ", "\x03\x04\x05\r\n\t",
                               "A text well beyond the length a string keeps inside itself, with Ł and ś"};
  auto fill = [&](TMDataSet& ds) {
    MakeFixture(ds);
    for (std::size_t k = 0; k < sizeof dates / sizeof dates[0]; ++k) {
      ds.Append();
      ds.FieldByName("d")->SetAsDateTime(dates[k]);
      ds.FieldByName("s")->SetAsString(texts[k % 5]);
      ds.FieldByName("i")->SetAsInteger(-static_cast<int>(k));
    }
  };
  TMDataSet plain(nullptr);
  HookedDataSet hooked(nullptr);
  fill(plain);
  fill(hooked);
  WriteAll({{"Towary", &plain}}, Header(1024));
  const std::string plainBytes = Bytes(path_);
  clock_ = At(10, 30, 0, 125);
  WriteAll({{"Towary", &hooked}}, Header(1024));
  const std::string hookedBytes = Bytes(path_);
  ASSERT_EQ(plainBytes.size(), hookedBytes.size());
  ASSERT_TRUE(plainBytes == hookedBytes) << "first difference at byte "
                                         << std::mismatch(plainBytes.begin(), plainBytes.end(),
                                                          hookedBytes.begin()).first - plainBytes.begin();
  // Each edge date as the date tool writes its 17 digits.
  for (TDateTime d : dates) {
    const std::string text = "\x04" + TdtTools(d).ToString(fmtDateTimeCompressed) + "\r\n";
    EXPECT_NE(plainBytes.find(text), std::string::npos) << text.substr(1, 17);
  }

  // Read back into both kinds: every value the same as written.
  TMDataSet backPlain(nullptr);
  HookedDataSet backHooked(nullptr);
  RestoreAll("Towary", backPlain);
  RestoreAll("Towary", backHooked);
  ASSERT_EQ(backPlain.GetCount(), plain.GetCount());
  ASSERT_EQ(backHooked.GetCount(), plain.GetCount());
  plain.First();
  backPlain.First();
  backHooked.First();
  for (; !plain.Eof(); plain.Next(), backPlain.Next(), backHooked.Next())
    for (int k = 0; k < 5; ++k) {
      TMField* a = plain.Fields()->GetFields(k);
      TMField* b = backPlain.Fields()->GetFields(k);
      TMField* c = backHooked.Fields()->GetFields(k);
      ASSERT_EQ(a->GetIsNull(), b->GetIsNull()) << plain.GetPosition() << " " << k;
      ASSERT_EQ(a->GetIsNull(), c->GetIsNull()) << plain.GetPosition() << " " << k;
      ASSERT_EQ(a->GetAsString(), b->GetAsString()) << plain.GetPosition() << " " << k;
      ASSERT_EQ(a->GetAsString(), c->GetAsString()) << plain.GetPosition() << " " << k;
      if (k == 0) continue;
      const double y = b->GetAsFloat(), z = c->GetAsFloat();
      ASSERT_EQ(std::memcmp(&y, &z, sizeof y), 0) << plain.GetPosition() << " " << k;
    }
}

TEST_F(Backup, EveryFiniteNumberRestoresToItself) {
  // 100,000 doubles from random bit patterns: every exponent, both signs,
  // and one in eight subnormal; half in a float field, half in an extended.
  std::mt19937_64 gen(72);
  std::vector<double> values;
  while (values.size() < 100000) {
    std::uint64_t bits = gen();
    if (values.size() % 8 == 0) bits &= 0x800FFFFFFFFFFFFFull;  // exponent 0
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  TMDataSet ds(nullptr);
  MakeTypes(ds);
  for (std::size_t i = 0; i < values.size(); i += 2) {
    ds.Append();
    ds.FieldByName("f")->SetAsFloat(values[i]);
    ds.FieldByName("x")->SetAsExtended(values[i + 1]);
  }
  WriteAll({{"n", &ds}}, Header(1048576));
  TMDataSet back(nullptr);
  RestoreAll("n", back);
  ASSERT_EQ(back.GetCount(), static_cast<int>(values.size() / 2));
  back.First();
  int wrong = 0;
  for (std::size_t i = 0; i < values.size(); i += 2, back.Next()) {
    const double f = back.FieldByName("f")->GetAsFloat();
    const double x = back.FieldByName("x")->GetAsExtended();
    if (std::memcmp(&f, &values[i], sizeof f) != 0 && ++wrong < 5) ADD_FAILURE() << values[i] << " read " << f;
    if (std::memcmp(&x, &values[i + 1], sizeof x) != 0 && ++wrong < 5) ADD_FAILURE() << values[i + 1] << " read " << x;
  }
  EXPECT_EQ(wrong, 0);

  // Numbers the 12-decimal form holds keep that form; the others get the
  // shortest fixed-point digits that give them back.
  struct Case { double value; const char* text; };
  const Case cases[] = {{2.5, "2.5"}, {3.0, "3"}, {-0.0, "-0"}, {1e22, "10000000000000000000000"},
                        {1e23, "99999999999999991611392"}, {0.1 + 0.2, "0.30000000000000004"},
                        {-1e-20, "-0.00000000000000000001"}, {1234567.890122999903, "1234567.890122999903"}};
  TMDataSet one(nullptr);
  TMField* f = one.Fields()->Add();
  f->SetName("f");
  f->SetType(mftFloat);
  one.Open();
  for (const Case& c : cases) {
    one.Append();
    f->SetAsFloat(c.value);
  }
  WriteAll({{"n", &one}}, Header());
  const std::string bytes = Bytes(path_);
  std::string want = "Ff\r\n";
  for (const Case& c : cases) want += std::string(c.text) + "\r\n";
  EXPECT_NE(bytes.find(want), std::string::npos) << bytes.substr(bytes.find("Ff\r\n"));
}

TEST_F(Backup, NumbersAreWrittenAsTheTwelveDecimalRuleWrites) {
  // The rule as first written: 12 decimals, trailing zeros and a bare point
  // cut, and the shortest fixed-point digits for a value that text would
  // not give back. The writer takes shorter ways to the same text.
  auto rule = [](double v) {
    char buf[400];
    char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 12).ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    double back = 0;
    std::from_chars(buf, end, back, std::chars_format::fixed);
    if (std::memcmp(&back, &v, sizeof v) != 0)
      end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
    return std::string(buf, end);
  };
  std::mt19937_64 gen(8192);
  std::vector<double> values;
  auto add = [&](double v) {
    values.push_back(v);
    values.push_back(-v);
  };
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t bits = gen();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) add(v);
    // Around the bounds of the short ways (8192 and 2^50) and below them.
    const double unit = std::ldexp(static_cast<double>(gen() >> 11), -53);
    add(unit * 16384.0);
    add(8192.0 + (unit - 0.5) * 1e-9);
    add(std::ldexp(1.0, 50) * (0.5 + unit));
    add(std::nextafter(8192.0, 0.0) - unit * 1e-6);
    // Whole 4096ths, money-like cents, and plain decimals.
    add(static_cast<double>(gen() >> 13) / 4096.0);
    add(static_cast<double>(gen() % 100000000) / 100.0);
    add(static_cast<double>(gen() % 1000000000000ull) / 1e9);
  }
  for (double v : {0.0, 0.5, 1.0 / 4096, 3.0 / 8192, 8191.999999999999, 8192.0, 8192.000000000001,
                   std::ldexp(1.0, 50), std::ldexp(1.0, 50) - 0.25, std::ldexp(1.0, 52) + 1, 1e-300, 5e-324})
    add(v);
  TMDataSet ds(nullptr);
  TMField* f = ds.Fields()->Add();
  f->SetName("f");
  f->SetType(mftFloat);
  ds.Open();
  for (double v : values) {
    ds.Append();
    f->SetAsFloat(v);
  }
  WriteAll({{"n", &ds}}, Header(1048576));
  // The record lines of every block, in order (none holds a stuffed byte).
  const std::string bytes = Bytes(path_);
  std::vector<std::string> lines;
  for (std::size_t at = bytes.find("Ff\r\n"), end; at != std::string::npos; at = end + 2) {
    end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    const std::string line = bytes.substr(at, end - at);
    if (line != "Ff" && line[0] != '\x01') lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), values.size());
  int wrong = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (lines[i] != rule(values[i]) && ++wrong < 5) ADD_FAILURE() << rule(values[i]) << " written as " << lines[i];
  EXPECT_EQ(wrong, 0);
  // And each text reads back as the number it came from (short decimals
  // take a shorter way in than long ones).
  TMDataSet back(nullptr);
  RestoreAll("n", back);
  ASSERT_EQ(back.GetCount(), static_cast<int>(values.size()));
  back.First();
  for (std::size_t i = 0; i < values.size(); ++i, back.Next()) {
    const double v = back.FieldByName("f")->GetAsFloat();
    if (std::memcmp(&v, &values[i], sizeof v) != 0 && ++wrong < 5) ADD_FAILURE() << lines[i] << " read as " << v;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Backup, RestoringInPlaceGivesWhatTheTypedWritesGive) {
  // The in-memory data set is filled in place; a data set of a derived
  // class, one with a control attached and fields of other types than the
  // stored ones take the typed writes. Every way ends in the same records,
  // values, nulls and position.
  TMDataSet ds(nullptr);
  MakeFixture(ds);
  for (double v : {-0.0, 1e300, 5e-324, 8191.9999999999, 1.0 / 3}) {
    ds.Append();
    ds.FieldByName("f")->SetAsFloat(v);
    ds.FieldByName("x")->SetAsExtended(-v);
    ds.FieldByName("d")->SetAsDateTime(v > 1e6 ? 2958465.5 : v);
  }
  WriteAll({{"Towary", &ds}}, Header(4096));
  // Open sets: "i" into a float field, "x" into a float one, "d" into a
  // text, "s" as stored, a field the backup lacks and one added after
  // opening (no value slot).
  auto mixed = [](TMDataSet& set) {
    OpenWithFields(set, {{"d", mftString}, {"s", mftString}, {"i", mftFloat}, {"x", mftFloat}, {"other", mftInteger}});
    TMField* late = set.Fields()->Add();
    late->SetName("f");
    late->SetType(mftFloat);
  };
  TMDataSet plain(nullptr), plainMixed(nullptr), watched(nullptr);
  HookedDataSet hooked(nullptr), hookedMixed(nullptr);
  mixed(plainMixed);
  mixed(hookedMixed);
  NoticeRecorder recorder(&watched);
  TMDataSet* const sets[] = {&plain, &hooked, &watched, &plainMixed, &hookedMixed};
  for (TMDataSet* set : sets) {
    int blocks = 0;
    ASSERT_EQ(Restore(blocks), 0);
    int bad, unsure;
    ASSERT_EQ(backup_.CreateBlockIndex(bad, unsure), blocks);
    ASSERT_GT(blocks, 1);
    for (int b = 0; backup_.ReadBlock("Towary", b, set, false, false); ++b) {
    }
    backup_.EndRestore();
  }
  // The control heard every record.
  EXPECT_EQ(std::count(recorder.Log.begin(), recorder.Log.end(), "appended"), ds.GetCount());
  // Where each set stands after the restore, before the walks below.
  for (TMDataSet* set : sets) {
    EXPECT_EQ(set->GetCount(), ds.GetCount());
    EXPECT_EQ(set->GetPosition(), ds.GetCount() - 1);
    EXPECT_FALSE(set->Eof());
  }
  auto same = [](TMDataSet& a, TMDataSet& b) {
    ASSERT_EQ(a.GetCount(), b.GetCount());
    ASSERT_EQ(a.GetFieldCount(), b.GetFieldCount());
    a.First();
    b.First();
    for (; !a.Eof(); a.Next(), b.Next())
      for (int k = 0; k < a.GetFieldCount(); ++k) {
        TMField* x = a.Fields()->GetFields(k);
        TMField* y = b.Fields()->GetFields(k);
        ASSERT_EQ(x->GetIsNull(), y->GetIsNull()) << a.GetPosition() << " " << k;
        ASSERT_EQ(x->GetAsString(), y->GetAsString()) << a.GetPosition() << " " << k;
        if (x->DataType() == mftString) continue;
        const double u = x->GetAsFloat(), v = y->GetAsFloat();
        ASSERT_EQ(std::memcmp(&u, &v, sizeof u), 0) << a.GetPosition() << " " << k;
      }
  };
  same(plain, hooked);
  same(plain, watched);
  same(plainMixed, hookedMixed);
}

// --- damaged files ---------------------------------------------------------

struct Sample {
  std::string bytes;
  std::vector<std::size_t> starts;  // where each block header line starts
};

// Blocks A, A, B, A, B of two records each, built by hand.
Sample FiveBlocks() {
  Sample s;
  s.bytes = HandHeader({"VX5DATA_BACKUP_FILE", "Blocks: 000000005", "Block size: 1024",
                        std::string("Start: ") + kStart, std::string("Finish: ") + kFinish});
  const char* types[] = {"A", "A", "B", "A", "B"};
  for (unsigned b = 0; b < 5; ++b) {
    s.starts.push_back(s.bytes.size());
    const std::string plain =
        "Ik\x04Sname\r\n" + std::to_string(b * 10) + "\x04one\r\n" + std::to_string(b * 10 + 1) + "\x04two\r\n";
    s.bytes += HandBlock(b, types[b], plain);
  }
  return s;
}

TEST_F(Backup, DamagedFiles) {
  const Sample good = FiveBlocks();
  struct Case {
    const char* what;
    std::function<std::string(const Sample&)> damage;
    int begin;  // BeginRestore's result, or the error code it raises
    int blocks;
    int bad, unsure;
    std::function<void(TMBackup&)> check;
  };
  auto readA = [](int index, bool acceptBad, bool acceptUnsure) {
    return [=](TMBackup& b) {
      TMDataSet ds(nullptr);
      b.ReadBlock("A", index, &ds, acceptBad, acceptUnsure);
    };
  };
  auto raises = [](int code, std::function<void(TMBackup&)> fn) {
    return [=](TMBackup& b) { EXPECT_EQ(CatchData([&] { fn(b); }).Code, code); };
  };
  const Case cases[] = {
      {"sound", [](const Sample& s) { return s.bytes; }, 0, 5, 0, 0,
       [](TMBackup& b) {
         EXPECT_EQ(b.CountBlocksOfType("a"), 3);
         EXPECT_EQ(b.CountBlocksOfType("B"), 2);
         TMDataSet ds(nullptr);
         EXPECT_FALSE(b.ReadBlock("A", 3, &ds, false, false));
         EXPECT_TRUE(b.ReadBlock("A", 2, &ds, false, false));
         EXPECT_TRUE(b.ReadBlock("A", 1, &ds, false, false));  // rescans from the start
         EXPECT_EQ(ds.GetCount(), 4);
         EXPECT_FALSE(b.ReadBlockFromPointer(0, 0, 0, nullptr));
       }},
      {"bad signature", [](const Sample& s) { return "VX5DATA_BACKUP_FILX" + s.bytes.substr(19); }, 1302, 0, 0, 0,
       nullptr},
      {"edited checksum",
       [](const Sample& s) {
         std::string t = s.bytes;
         const auto p = t.find("Checksum: ") + 10;
         t[p] = t[p] == '0' ? '1' : '0';
         return t;
       },
       1, 5, 0, 0, nullptr},
      {"never ended",
       [](const Sample& s) {
         std::string t = s.bytes;
         t.replace(t.find("Blocks: 000000005"), 17, "<UNFINISHED FILE>");
         // The checksum follows the new line.
         const auto c = t.find("Checksum: ");
         std::string head = t.substr(0, c);
         std::uint8_t sum = 0;
         std::istringstream in(head);
         for (std::string l; std::getline(in, l);) sum ^= Xor(TrimCtl(l));
         t.replace(c + 10, 2, Hex2(sum));
         return t;
       },
       2, 5, 0, 0, [](TMBackup& b) {
         TMDataSet ds(nullptr);
         EXPECT_TRUE(b.ReadBlock("B", 1, &ds, false, false));
       }},
      {"block number digit changed",
       [](const Sample& s) {
         std::string t = s.bytes;
         t[s.starts[1] + 8] = '7';  // last digit of block 1's number
         return t;
       },
       0, 5, 1, 0,
       [&](TMBackup& b) {
         raises(1305, readA(1, false, false))(b);
         TMDataSet ds(nullptr);
         EXPECT_TRUE(b.ReadBlock("A", 1, &ds, true, false));
       }},
      {"block cut by 10 bytes",
       [](const Sample& s) {
         std::string t = s.bytes;
         t.erase(s.starts[1] - 10, 10);
         return t;
       },
       0, 5, 0, 1,
       [&](TMBackup& b) {
         raises(1306, readA(0, false, false))(b);
         raises(1307, readA(0, false, true))(b);
         TMDataSet ds(nullptr);
         EXPECT_TRUE(b.ReadBlock("A", 1, &ds, false, false));  // the next block is found
       }},
      {"last block truncated",
       [](const Sample& s) { return s.bytes.substr(0, s.bytes.size() - 7); }, 0, 5, 0, 0,
       [](TMBackup& b) {
         TMDataSet ds(nullptr);
         EXPECT_EQ(CatchData([&] { b.ReadBlock("B", 1, &ds, false, false); }).Code, 1307);
       }},
      {"bad stuffing",
       [](const Sample& s) {
         std::string t = s.bytes;
         t[s.starts[1] - 3] = '\x02';
         return t;
       },
       0, 5, 0, 0, raises(1307, readA(0, false, false))},
      {"wrong data checksum",
       [](const Sample& s) {
         std::string t = s.bytes;
         t[s.starts[1] - 4] ^= 0x20;
         return t;
       },
       0, 5, 0, 0, raises(1307, readA(0, false, false))},
      {"bad type letter",
       [](const Sample& s) {
         std::string t = s.bytes;
         const auto p = t.find("Ik", s.starts[0]);
         t[p] = 'Q';
         t[p + 1] = static_cast<char>(t[p + 1] ^ 'I' ^ 'Q');  // keeps the data checksum
         return t;
       },
       0, 5, 0, 0, raises(1307, readA(0, false, false))},
      {"huge block size and lengths beyond the file",
       [](const Sample& s) {
         std::string t = HandHeader({"VX5DATA_BACKUP_FILE", "Blocks: 000000001", "Block size: 2000000000"});
         std::string line = "\x01" + Hex8(0) + Hex8(0x7FFFFFF0) + Hex2(0) + "A";
         line += Hex2(Xor(line));
         (void)s;
         return t + line + "\r\nshort";
       },
       0, 1, 0, 0, raises(1307, readA(0, false, false))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.damage(good));
    TMBackupHeader h;
    int blocks = -9;
    bool last = false;
    int result = 0;
    const RaisedData raised = CatchData([&] { result = backup_.BeginRestore(h, blocks, last); });
    if (raised.Code) {
      EXPECT_EQ(raised.Code, c.begin);
      EXPECT_FALSE(backup_.Active());
      continue;
    }
    EXPECT_EQ(result, c.begin);
    int bad = -1, unsure = -1;
    EXPECT_EQ(backup_.CreateBlockIndex(bad, unsure), c.blocks);
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(unsure, c.unsure);
    if (c.check) c.check(backup_);
    backup_.Close();
  }
}

TEST_F(Backup, RandomDamageEndsWithAResultOrAnError) {
  const Sample good = FiveBlocks();
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    std::string t = good.bytes;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !t.empty(); ++e) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 5) {
        case 0: t[at] = static_cast<char>(rng()); break;
        case 1: t.erase(at, 1 + rng() % 20); break;
        case 2: t.insert(at, 1, '\x01'); break;
        case 3: t.insert(at, 1, '\x02'); break;
        default: {
          // A stretched length in a block header line.
          const std::size_t b = good.starts[rng() % good.starts.size()] + 9;
          if (b + 8 <= t.size()) t.replace(b, 8, Hex8(static_cast<unsigned>(rng())));
        }
      }
    }
    Put(t);
    try {
      TMBackupHeader h;
      int blocks;
      bool last;
      backup_.BeginRestore(h, blocks, last);
      int bad, unsure;
      backup_.CreateBlockIndex(bad, unsure);
      for (const char* type : {"A", "B", ""})
        for (int i = 0; i < 4 && backup_.Active(); ++i) {
          TMDataSet ds(nullptr);
          try {
            backup_.ReadBlock(type, i, &ds, true, true);
          } catch (const EMDataError&) {
          }
        }
    } catch (const Exception&) {
      // A clear error is a fine end for a damaged file.
    }
    backup_.Close();
  }
}

}  // namespace
