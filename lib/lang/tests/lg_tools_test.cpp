#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/lang/lg_tools.h"

namespace {

using T = TMLgTools;

// Each test leaves the process's database slot empty.
class LgTools : public ::testing::Test {
 protected:
  void TearDown() override { T::LgDB.Free(); }
};

struct Entry {
  bool argUsed, dfm;
  AnsiString context;
  TMLgToolsStringStatus status;
  AnsiString original, translation;
};

bool Get(T& db, const AnsiString& m, const AnsiString& t, Entry& e) {
  return db.GetEncodedString(m, t, e.argUsed, e.dfm, e.context, e.status, e.original, e.translation);
}

void Put(T& db, const AnsiString& m, const AnsiString& t, const AnsiString& translation,
         TMLgToolsStringStatus status = mlgssN) {
  db.SetEncodedString(m, t, true, false, false, "", true, status, true, translation, true, translation);
}

TEST_F(LgTools, WithoutDatabaseTheDefaultComesBackUnchanged) {
  const UnicodeString def = W("Zażółć \\ENDL \\ARG gęślą");
  EXPECT_EQ(T::GetString("QXEDYTOR_main", "Label1Caption", 0, def), def);
  EXPECT_EQ(T::GetString("QXEDYTOR_main", "Label1Caption", 5, def), def);
}

TEST_F(LgTools, MissRecordsTheDefaultOnlyForArgumentZero) {
  T::LgDB = new T(nullptr);
  const UnicodeString def = u"a\rb\nc\n\rd\te\\f" + W("ż");
  EXPECT_EQ(T::GetString("mod", "txt", 0, def), def);
  Entry e;
  ASSERT_TRUE(Get(*T::LgDB, "mod", "txt", e));
  EXPECT_FALSE(e.argUsed);
  EXPECT_TRUE(e.dfm);
  EXPECT_EQ(e.context, "");
  EXPECT_EQ(e.status, mlgssN);
  EXPECT_EQ(e.original, "a\\ENDLb\\ENDLc\\ENDLd\\TABe\\\\f\\HEX017C");
  EXPECT_EQ(e.translation, e.original);
  // The next lookup finds it; every line break now comes back as CR LF.
  EXPECT_EQ(T::GetString("MOD", "TXT", 0, u"other"), u"a\r\nb\r\nc\r\nd\te\\f" + W("ż"));

  EXPECT_EQ(T::GetString("mod", "other", 3, u"x"), u"x");
  EXPECT_EQ(T::LgDB->GetStringCount(), 1);
  // Identifiers the check empties give the default and record nothing.
  EXPECT_EQ(T::GetString("...", "txt", 0, u"y"), u"y");
  EXPECT_EQ(T::LgDB->GetStringCount(), 1);
}

TEST_F(LgTools, PrintingFlagsThatDifferSkipTheDatabase) {
  T::LgDB = new T(nullptr);
  Put(*T::LgDB, "m", "t", "EN");
  T::IsPrintingDocInLg = true;
  EXPECT_EQ(T::GetString("m", "t", 0, u"PL"), u"PL");
  T::LgDBPrintDocOnly = true;
  EXPECT_EQ(T::GetString("m", "t", 0, u"PL"), u"EN");
  T::IsPrintingDocInLg = false;
  T::LgDBPrintDocOnly = false;
}

TEST_F(LgTools, DecodingFollowsTheEscapeTable) {
  struct Case {
    const char* stored;
    int arg;
    UnicodeString want;
  } cases[] = {
      {"a\\\\b", 0, u"a\\b"},
      {"\\\\ENDL", 0, u"\\ENDL"},
      {"x\\endly\\Tab z", 0, u"x\r\ny\t z"},
      {"n=\\ARG!", -42, u"n=-42!"},
      {"n=\\arg", 7, u"n=7"},
      {"\\HEX017c\\hex017C", 0, u"\u017C\u017C"},
      {"a\\HEXZZ12bcdef", 0, u"abcdef"},
      {"a\\HEX12", 0, u"a"},
      {"a\\HEX", 0, u"a"},
      {"a\\ELSE:b", 0, u"a"},
      {"a\\ENDIFb", 0, u"a"},
      {"a\\", 0, u"a"},
      {"a\\q", 0, u"a"},
      {"\\IF(A=1)one\\ENDL\\ELSE:many \\ARG\\ENDIF.", 1, u"one\r\n."},
      {"\\if(a=1)one\\else:many \\arg\\endif.", 3, u"many 3."},
      {"\xB9\x9C", 0, u"\u0105\u015B"},
  };
  for (const Case& c : cases) EXPECT_EQ(T::DecodeString(c.stored, c.arg), c.want) << c.stored;
}

TEST_F(LgTools, EncodingRoundTripsAndUsesTheShortHexOnlyBelowSixteen) {
  EXPECT_EQ(T::EcodeStringNoPar(UnicodeString(u"\x01\x0F\x10\x1F", 4)), AnsiString("\\HEX0001\\HEX000F\x10\x1F"));
  EXPECT_EQ(T::EcodeStringNoPar(UnicodeString(u"\0x", 2)), "\\HEX0000x");
  EXPECT_EQ(T::EcodeStringNoPar(u"\r\r\n\n\r"), "\\ENDL\\ENDL\\ENDL");
  UnicodeString all;
  for (char16_t c = 0; c < 600; ++c) {
    if (c != 10 && c != 13) all += c;
  }
  all += u"\xFFFF";
  EXPECT_EQ(T::DecodeString(T::EcodeStringNoPar(all), 9), all);
}

TEST_F(LgTools, IdentifierCheck) {
  EXPECT_EQ(T::ValidateId("7Label 1.Caption"), "_7Label1Caption");
  EXPECT_EQ(T::ValidateId(A("Łódź_żółw")), "Lodz_zolw");
  EXPECT_EQ(T::ValidateId(" .,;!"), "");
  EXPECT_EQ(T::ValidateId("a7"), "a7");
  EXPECT_EQ(T::ValidateId(A("ü") + "9"), "_9");
  EXPECT_EQ(T::ValidateDescriptionText(A("Q X\t~!ż")), "QX~!");
}

TEST_F(LgTools, PropertiesAreCleaned) {
  T db(nullptr);
  db.SetProduct(" QX Edytor ");
  EXPECT_EQ(db.Product(), "QXEdytor");
  db.SetFilePath(" \tC:\\a b\\x.mlg\r\n");
  EXPECT_EQ(db.FilePath(), "C:\\a b\\x.mlg");
  db.SetBackupExtension(" .. . bak ");
  EXPECT_EQ(db.BackupExtension(), "bak");
  EXPECT_EQ(db.FileFormat(), mlgffOpenText);
}

TEST_F(LgTools, EntriesStaySortedAndAreFoundIgnoringCase) {
  T db(nullptr);
  const char* ids[] = {"zeta", "Alpha", "mid", "beta", "Beta_00001", "_1", "ALPHA2"};
  for (const char* id : ids) EXPECT_FALSE(db.SetEncodedString("M", id, true, true, false, "ctx", true, mlgssC,
                                                             true, "o", true, AnsiString("t") + id));
  EXPECT_FALSE(db.SetEncodedString("A", "x", false, false, false, "", false, mlgssE, false, "o", false, "t"));
  ASSERT_EQ(db.GetStringCount(), 8);
  AnsiString prevM, prevT;
  for (int i = 0; i < db.GetStringCount(); ++i) {
    AnsiString m, t, c, o, tr;
    bool au, dfm;
    TMLgToolsStringStatus st;
    ASSERT_TRUE(db.GetEncodedStringByIdx(i, m, t, au, dfm, c, st, o, tr));
    if (i > 0) {
      const int cm = AnsiCompareText(prevM, m);
      EXPECT_TRUE(cm < 0 || (cm == 0 && AnsiCompareText(prevT, t) < 0)) << prevT << " " << t;
    }
    prevM = m;
    prevT = t;
  }
  Entry e;
  ASSERT_TRUE(Get(db, "m", "BETA_00001", e));
  EXPECT_EQ(e.translation, "tBeta_00001");
  EXPECT_TRUE(e.argUsed);
  EXPECT_EQ(e.status, mlgssC);
  // A new entry without the status flag starts in state N.
  ASSERT_TRUE(Get(db, "a", "X", e));
  EXPECT_EQ(e.status, mlgssN);

  AnsiString m = "junk", t = "junk", c, o, tr;
  bool au = true, dfm = true;
  TMLgToolsStringStatus st = mlgssE;
  EXPECT_FALSE(db.GetEncodedStringByIdx(8, m, t, au, dfm, c, st, o, tr));
  EXPECT_FALSE(db.GetEncodedStringByIdx(-1, m, t, au, dfm, c, st, o, tr));
  EXPECT_EQ(m, "");
  EXPECT_FALSE(au);
  EXPECT_EQ(st, mlgssN);
}

TEST_F(LgTools, SetWithoutUpdateFlagsChangesNothingAndRefusesEmptyIds) {
  T db(nullptr);
  Put(db, "m", "t", "one", mlgssU);
  EXPECT_TRUE(db.SetEncodedString("M", "T", false, true, true, "c", false, mlgssE, false, "x", false, "y"));
  Entry e;
  ASSERT_TRUE(Get(db, "m", "t", e));
  EXPECT_EQ(e.translation, "one");
  EXPECT_EQ(e.status, mlgssU);
  EXPECT_FALSE(e.dfm);
  EXPECT_FALSE(db.SetEncodedString("m", "!!", true, true, true, "c", true, mlgssE, true, "x", true, "y"));
  EXPECT_EQ(db.GetStringCount(), 1);
}

TEST_F(LgTools, RemoveKeepsLockedEntries) {
  T db(nullptr);
  Put(db, "m", "locked", "x", mlgssL);
  Put(db, "m", "free", "y", mlgssE);
  bool found = true;
  EXPECT_FALSE(db.RemoveString("m", "missing", found));
  EXPECT_FALSE(found);
  EXPECT_FALSE(db.RemoveString("m", "LOCKED", found));
  EXPECT_TRUE(found);
  EXPECT_TRUE(db.RemoveString("m", "free", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(db.GetStringCount(), 1);
  EXPECT_FALSE(db.RemoveString("", "locked", found));
  EXPECT_FALSE(found);
  db.ClearStrings();
  EXPECT_EQ(db.GetStringCount(), 0);
}

// The main thread and the print worker look texts up at once while one of
// them records misses and a third fills the database; every answer must be
// either the default or the translation, and each missing text is
// recorded exactly once.
TEST_F(LgTools, LookupsFromSeveralThreadsWhileTheDatabaseFills) {
  T::LgDB = new T(nullptr);
  constexpr int kTexts = 300;
  constexpr int kRounds = 100;
  std::atomic<int> bad{0};
  auto reader = [&](int seed) {
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kTexts; ++i) {
        const int k = (i * 7 + seed + r) % kTexts;
        const std::string id = "t" + std::to_string(k);
        const UnicodeString got = T::GetString("qxs_gdi_main", id, 0, u"def" + Utf8ToWide(id));
        if (got != u"def" + Utf8ToWide(id) && got != u"tr" + Utf8ToWide(id) + u"\r\n") ++bad;
      }
    }
  };
  auto filler = [&] {
    for (int r = 0; r < kRounds; ++r)
      for (int i = 0; i < kTexts; i += 2) {
        const std::string id = "t" + std::to_string(i);
        T::LgDB->SetEncodedString("qxs_gdi_main", id, true, false, false, "", true, mlgssU, true, "o",
                                  true, "tr" + id + "\\ENDL");
        if (i % 50 == 0) T::LgDB->ClearStrings();
      }
  };
  std::thread a(reader, 0), b(reader, 1), c(filler);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(bad.load(), 0);
  // After one more pass every text is in the database, once.
  for (int i = 0; i < kTexts; ++i) T::GetString("qxs_gdi_main", "t" + std::to_string(i), 0, u"x");
  EXPECT_EQ(T::LgDB->GetStringCount(), kTexts);
  for (int i = 0; i < kTexts; ++i) {
    AnsiString tr;
    EXPECT_TRUE(T::LgDB->FindEncodedString(tr, "qxs_gdi_main", "t" + std::to_string(i))) << i;
  }
}

// Replacing and freeing the database while lookups run.
TEST_F(LgTools, FreeingTheDatabaseWaitsForRunningLookups) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  auto reader = [&] {
    while (!stop) {
      const UnicodeString got = T::GetString("m", "t", 0, u"PL");
      if (got != u"PL" && got != u"EN") ++bad;
    }
  };
  std::thread a(reader), b(reader);
  for (int i = 0; i < 300; ++i) {
    T* db = new T(nullptr);
    Put(*db, "m", "t", "EN");
    delete T::LgDB.Exchange(db);
    if (i % 3 == 0) T::LgDB.Free();
    if (i % 5 == 0) delete T::LgDB.Get();  // the destructor leaves the slot first
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
