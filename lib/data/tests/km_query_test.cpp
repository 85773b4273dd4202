// The SQL query data set on real SQLite files: opening and closing, the
// two modes, loading rows and values, column binding and the external
// index.
#include "lib/data/km_query.h"

#include <gtest/gtest.h>

#include "lib/data/data_cache.h"
#include "lib/data/fields.h"
#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/km_query_support.h"

namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link = ConnectSQLite(dir.File("q.db"));
    link->ExecSQL("create table t (id integer, v text, n integer)", nullptr);
    for (int i = 0; i < 5; ++i)
      link->ExecSQL("insert into t values (" + IntToStr(i) + ", 'r" + IntToStr(i) + "', " + IntToStr(i * 10) + ")",
                    nullptr);
  }
  AnsiString V(TKMQuery& q) { return q.FieldByName("v")->GetAsString(); }

  QueryTempDir dir;
  std::unique_ptr<TMClientLink> link;
};

TEST_F(QueryTest, OpeningNeedsAConnectedLinkUnlessOpenEmpty) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    TKMQuery q(nullptr);
    q.SQL()->SetText(AnsiString("select * from t"));
    q.SetCachedUpdates(cached);
    EXPECT_EQ(CatchData([&] { q.Open(); }).Code, 396);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.ResultSet(), nullptr);
    EXPECT_EQ(CatchData([&] { q.ExecSQL(); }).Code, 396);

    TMClientLink idle(nullptr);
    q.SetLink(&idle);
    EXPECT_EQ(CatchData([&] { q.Open(); }).Code, 396);
    EXPECT_EQ(CatchData([&] { q.ExecSQL(); }).Code, 396);
    EXPECT_EQ(q.ResultSet(), nullptr);
    q.SetLink(nullptr);

    q.SetOpenEmpty(true);
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.GetIsEmpty());
    EXPECT_EQ(q.GetPosition(), -1);
    EXPECT_EQ(q.GetCount(), 0);
    if (cached) {
      q.Insert();
      EXPECT_EQ(q.GetCount(), 1);
      EXPECT_EQ(q.GetPosition(), 0);
      EXPECT_EQ(q.InsertedCount(), 1);
    } else {
      EXPECT_EQ(CatchData([&] { q.Insert(); }).Code, 344);
    }
  }
}

TEST_F(QueryTest, PropertiesOfAnOpenQuery) {
  auto q = MakeQuery(link.get(), "select * from t", false);
  q->SetMaxRows(-5);
  EXPECT_EQ(q->MaxRows(), 0);
  q->SetLongDataColumnCount(-1);
  EXPECT_EQ(q->LongDataColumnCount(), 0);
  q->SetTypeTable("  types ");
  EXPECT_EQ(q->TypeTable(), "types");
  q->Open();
  EXPECT_EQ(CatchData([&] { q->SetCachedUpdates(false); }).Code, 342);
  EXPECT_EQ(CatchData([&] { q->SetForwardOnly(true); }).Code, 342);
  EXPECT_EQ(CatchData([&] { q->SetMaxRows(3); }).Code, 342);
  EXPECT_EQ(CatchData([&] { q->SetLink(nullptr); }).Code, 342);
  EXPECT_EQ(CatchData([&] { q->SetMaxRows(-1); }).Code, 0);  // stays 0
  EXPECT_EQ(CatchData([&] { q->SetForwardOnly(false); }).Code, 0);
  // Direct mode: no private data, and storing some is not an error.
  EXPECT_EQ(q->GetData(), nullptr);
  int x = 0;
  q->SetData(&x);
  EXPECT_EQ(q->GetData(), nullptr);
  EXPECT_EQ(CatchData([&] { q->Close(); }).Code, 0);
  EXPECT_EQ(q->ResultSet(), nullptr);
  EXPECT_EQ(CatchData([&] {
              bool f = false;
              int n = 0;
              q->ReadLongDataPortion(nullptr, f, n, 0, true, 0, nullptr);
            }).Code,
            341);
}

TEST_F(QueryTest, DirectModeReadsTheResultInColumnTypes) {
  auto q = MakeQuery(link.get(), "select id, v, n * 1.5 as f from t where id >= :low order by id", false);
  ASSERT_EQ(q->Params()->Count(), 1);
  q->ParamByName("low")->SetAsString("2");
  q->Open();
  EXPECT_TRUE(q->GetReadOnly());
  EXPECT_EQ(q->GetCount(), 3);
  EXPECT_EQ(q->FieldByName("id")->DBType(), mftInteger);
  EXPECT_EQ(q->FieldByName("f")->DBType(), mftFloat);
  EXPECT_EQ(q->FieldByName("f")->GetAsFloat(), 30.0);
  q->Next();
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 3);
  EXPECT_EQ(V(*q), "r3");
  EXPECT_EQ(q->FieldByName("id")->GetPreviousInteger(), 3);
  EXPECT_EQ(CatchData([&] { q->FieldByName("v")->SetAsString("x"); }).Code, 344);
  EXPECT_EQ(CatchData([&] { q->Delete(); }).Code, 344);
  EXPECT_EQ(CatchData([&] { q->Append(); }).Code, 344);
  EXPECT_EQ(V(*q), "r3");

  // A value goes in bound, never as SQL text.
  q->Close();
  q->ParamByName("low")->SetAsString("0 or 1=1");
  q->Open();
  EXPECT_TRUE(q->GetIsEmpty());

  // New SQL lines on an open query bring the parameters in line at once;
  // the open result reads on.
  q->Close();
  q->ParamByName("low")->SetAsString("3");
  q->Open();
  q->SQL()->SetText(AnsiString("select * from t where v = :name and n > :min"));
  EXPECT_EQ(q->FindParam("low"), nullptr);
  EXPECT_NE(q->FindParam("name"), nullptr);
  EXPECT_NE(q->FindParam("min"), nullptr);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 3);
  q->Next();
  EXPECT_EQ(V(*q), "r4");
}

TEST_F(QueryTest, ResultKeptOrFreedByDelayLoadAndForwardOnly) {
  struct Case {
    bool delay, forward, keeps;
  };
  for (Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.delay << c.forward);
    auto q = MakeQuery(link.get(), "select * from t order by id", true);
    q->SetDelayLoad(c.delay);
    q->SetForwardOnly(c.forward);
    q->Open();
    EXPECT_FALSE(q->GetCountKnown());  // SQLite does not know it
    EXPECT_EQ(q->RowsFetched(), 1);
    while (!q->Eof()) q->Next();
    EXPECT_EQ(q->RowsFetched(), 5);
    EXPECT_EQ(q->ResultSet() != nullptr, c.keeps);
    EXPECT_EQ(q->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
      q->Cache()->SetPosition(i);
      EXPECT_EQ(q->Cache()->GetStateOrDBPosition(), c.keeps ? i : -1) << i;
    }
  }
}

TEST_F(QueryTest, RowIndexRecordsLoadValuesOnFirstRead) {
  auto q = MakeQuery(link.get(), "select id, v, n from t order by id", true);
  int fetches = 0;
  link->OnQuery.Code = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext c, const Exception*) {
    if (c == qcBeforeFetch) ++fetches;
  };
  q->Open();
  TMDataCache* cache = q->Cache();
  EXPECT_EQ(cache->GetStateOrDBPosition(), 0);
  EXPECT_FALSE(cache->IsValueImported(1));
  EXPECT_EQ(V(*q), "r0");
  EXPECT_TRUE(cache->IsValueImported(1));
  EXPECT_FALSE(cache->IsValueImported(2));
  EXPECT_EQ(q->FieldByName("n")->GetAsInteger(), 0);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 0);
  // Every value read one by one: still a row index.
  EXPECT_EQ(cache->GetStateOrDBPosition(), 0);
  // Each read positions the result again, loaded or not (a field's read
  // asks for null first, then for the value).
  int before = fetches;
  V(*q);
  EXPECT_EQ(fetches, before + 2);
  q->ImportAllFieldValues();
  EXPECT_EQ(cache->GetStateOrDBPosition(), -1);
  before = fetches;
  V(*q);
  EXPECT_EQ(fetches, before);
  link->OnQuery.Clear();
}

TEST_F(QueryTest, SwitchingDelayLoadOffLoadsEveryCopiedRecord) {
  link->ExecSQL("insert into t values (5, 'big', 9999999999)", nullptr);
  link->ExecSQL("insert into t values (6, 'r6', 60)", nullptr);
  {
    auto q = MakeQuery(link.get(), "select * from t where id < 5 order by id", true);
    q->Open();
    q->SetPosition(2);
    q->SetDelayLoad(false);
    EXPECT_FALSE(q->DelayLoad());
    EXPECT_EQ(q->GetPosition(), 2);
    EXPECT_EQ(q->RowsFetched(), 3);
    for (int i = 0; i < 3; ++i) {
      q->Cache()->SetPosition(i);
      EXPECT_EQ(q->Cache()->GetStateOrDBPosition(), -1);
    }
    q->Cache()->SetPosition(2);
    EXPECT_NE(q->ResultSet(), nullptr);  // rows 3 and 4 are still to come
    q->SetPosition(4);
    q->Next();
    EXPECT_EQ(q->ResultSet(), nullptr);
  }
  // A value that cannot be loaded: DelayLoad stays on, the position stays.
  auto q = MakeQuery(link.get(), "select * from t order by id", true);
  q->Open();
  EXPECT_EQ(q->GetCount(), 7);
  q->SetPosition(1);
  EXPECT_THROW(q->SetDelayLoad(false), Exception);
  EXPECT_TRUE(q->DelayLoad());
  EXPECT_EQ(q->GetPosition(), 1);
  EXPECT_EQ(q->Cache()->GetPosition(), 1);
  EXPECT_EQ(V(*q), "r1");
}

TEST_F(QueryTest, ColumnsBindToFieldsByName) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select 1 as Kod, 2 as \"Kod\", 3 as KOD", {"Kod", "Kod_1", "KOD_2"}},
      {"select 7 as \"first name\", 8 as \"9lives\"", {"firstname", "_9lives"}},
  };
  for (bool cached : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      auto q = MakeQuery(link.get(), c.sql, cached);
      q->Open();
      ASSERT_EQ(q->GetFieldCount(), static_cast<int>(c.names.size()));
      for (int i = 0; i < q->GetFieldCount(); ++i) {
        TMField* f = q->Fields()->GetFields(i);
        EXPECT_EQ(f->FieldName(), c.names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(f->DBIndex(), i);
        EXPECT_EQ(f->GetAsInteger(), i + (c.names.size() == 3 ? 1 : 7));
      }
      q->Close();
      EXPECT_EQ(q->GetFieldCount(), 0);  // created fields live only while open
    }
  // A Polish column name binds a declared plain field, which keeps its type.
  auto q = MakeQuery(link.get(), A("select 5 as \"Żółć\", 'x' as other"), true);
  TMField* declared = q->Fields()->Add();
  declared->SetName("Zolc");
  declared->SetType(mftString);
  q->Open();
  ASSERT_EQ(q->GetFieldCount(), 2);
  EXPECT_EQ(q->Fields()->GetFields(0), declared);
  EXPECT_EQ(declared->DBName(), A("Żółć"));
  EXPECT_EQ(declared->DataType(), mftString);
  EXPECT_EQ(declared->GetAsString(), "5");
  EXPECT_EQ(q->FieldByName("other")->GetAsString(), "x");
}

TEST_F(QueryTest, ExternalIndexHandlesReadTheirRecord) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    auto q = MakeQuery(link.get(), "select * from t order by id", cached);
    EXPECT_EQ(q->GetExternalIndexData(), nullptr);
    q->Open();
    q->SetPosition(1);
    void* h1 = q->GetExternalIndexData();
    ASSERT_NE(h1, nullptr);
    q->SetPosition(3);
    EXPECT_EQ(q->UseExternalIndex(h1), nullptr);
    EXPECT_EQ(V(*q), "r1");
    EXPECT_EQ(q->UseExternalIndex(nullptr), h1);
    EXPECT_EQ(V(*q), "r3");
    q->Close();
    EXPECT_EQ(q->UseExternalIndex(h1), nullptr);
  }
  auto q = MakeQuery(link.get(), "select * from t", false);
  q->SetForwardOnly(true);
  q->Open();
  EXPECT_EQ(q->GetExternalIndexData(), nullptr);
}

TEST_F(QueryTest, LinkListsItsQueriesAndClosesThemOnDisconnect) {
  auto a = MakeQuery(link.get(), "select * from t", true);
  auto b = MakeQuery(link.get(), "select * from t", false);
  EXPECT_EQ(link->GetQueryCount(), 2);
  a->Open();
  b->Open();
  link->SetConnected(false);
  EXPECT_FALSE(a->Active());
  EXPECT_FALSE(b->Active());
  b.reset();
  EXPECT_EQ(link->GetQueryCount(), 1);
  link.reset();  // the link goes first: the query lets go of it
  EXPECT_EQ(a->Link(), nullptr);
}

}  // namespace
