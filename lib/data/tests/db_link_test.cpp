// The link, result and statement base classes over a recording fake
// client, and the parameterised update on top of them.
#include "lib/data/db_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/data/query_params.h"
#include "lib/data/sql_update.h"
#include "lib/errors/data_errors.h"

namespace {

using Log = std::vector<std::string>;

int DataCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMDataError& e) {
    return e.Code();
  }
  return 0;
}

class FakeLink;

class FakeResult : public TMCustomResultSet {
 public:
  FakeResult(TMCustomDBLink* link, TMLinkedQuery* q, Log& log) : TMCustomResultSet(link, q), log_(log) {}
  int GetColumnCount() override { return 0; }
  int GetRowPosition() override { return pos_; }
  void SetRowPosition(int row) override {
    log_.push_back("position " + std::to_string(row));
    pos_ = row;
  }
  int GetRowCount() override { return 0; }
  bool GetRowCountKnown() override { return true; }
  bool IsResultEmpty() override { return true; }
  AnsiString GetColumnName(int) override { return ""; }
  TMFieldType GetColumnType(int) override { return mftString; }
  void DoOpen(const AnsiString& sql, TMParams*) override { log_.push_back("open " + sql); }
  bool IsColumnNull(int) override { return true; }
  AnsiString GetColumnString(int) override { return ""; }
  int GetColumnInteger(int) override { return 0; }
  double GetColumnFloat(int) override { return 0; }
  mextended GetColumnExtended(int) override { return 0; }
  TDateTime GetColumnDateTime(int) override { return 0; }
  bool SupportsExternalIndex() override { return false; }
  void* GetCurrentRowData() override { return nullptr; }

 private:
  Log& log_;
  int pos_ = -1;
};

class FakeStatement : public TMCustomSQLUpdate {
 public:
  FakeStatement(TMUpdate* u, int size, Log& log, int& failFetch) : TMCustomSQLUpdate(u), size_(size), log_(log),
                                                                    failFetch_(failFetch) {}
  int GetArraySize() override { return size_; }
  void DoDestroyArrays(TMParams*) override { log_.push_back("destroy"); }
  void DoCreateArrays(const AnsiString& sql, TMParams*) override { log_.push_back("arrays " + sql); }
  void DoPrepare(TMParams*) override { log_.push_back("prepare"); }
  void DoAddRow(TMParams* ps, int row) override {
    log_.push_back("row " + std::to_string(row) + "=" + (ps->Count() ? ps->GetParams(0)->GetAsString() : ""));
  }
  void DoFetchRows(TMParams*, int n) override {
    if (failFetch_ == 0) {
      failFetch_ = -1;
      throw Exception("the database refused");
    }
    if (failFetch_ > 0) --failFetch_;
    log_.push_back("fetch " + std::to_string(n));
  }

 private:
  int size_;
  Log& log_;
  int& failFetch_;
};

class FakeLink : public TMCustomDBLink {
 public:
  explicit FakeLink(Log& log) : TMCustomDBLink(nullptr), log_(log) {}
  ~FakeLink() override { ShutDown(); }
  TMCustomResultSet* CreateResultSet(TMLinkedQuery* q) override { return new FakeResult(this, q, log_); }
  TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* u, int size) override {
    return new FakeStatement(u, ArraySizeOverride >= -1 ? ArraySizeOverride : size, log_, FailFetch);
  }
  bool InTransaction() override { return inTx_; }

  bool FailConnect = false;
  bool FailRollback = false;
  int FailFetch = -1;  // the fetch (0 = the next) that fails
  int ArraySizeOverride = -2;

 protected:
  void DoConnect(const AnsiString& a, const AnsiString& b) override {
    if (FailConnect) throw Exception("no server");
    log_.push_back("connect " + a + "/" + b);
  }
  void DoDisconnect() override { log_.push_back("disconnect"); }
  void DoStartTransaction() override { inTx_ = true; }
  void DoCommit() override { inTx_ = false; }
  void DoRollback() override {
    if (FailRollback) throw Exception("connection lost");
    inTx_ = false;
  }
  void DoExecSQL(const AnsiString& sql, TMParams*) override {
    log_.push_back("exec " + sql);
    if (sql == "bad") throw Exception("syntax");
  }

 private:
  Log& log_;
  bool inTx_ = false;
};

// A link that offers no parameterised statements.
class PlainLink : public FakeLink {
 public:
  using FakeLink::FakeLink;
  TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* u, int size) override {
    return TMCustomDBLink::CreateSQLUpdate(u, size);
  }
};

struct FakeQuery : TMLinkedQuery {
  FakeQuery(TMCustomDBLink* l, Log& log) : link(l), log_(log) { link->RegisterQuery(this); }
  AnsiString LinkSQLText() const override { return "select q"; }
  TMParams* LinkParams() const override { return nullptr; }
  void LinkCloseQuery() override { log_.push_back("close query"); }
  void LinkDetachQuery() override {
    log_.push_back("detach query");
    link->UnregisterQuery(this);
  }
  TMCustomDBLink* link;
  Log& log_;
};

void Trace(TMCustomDBLink& link, Log& log, const char* rewrite = nullptr) {
  link.OnQuery.Code = [&log, rewrite](TMCustomDBLink*, AnsiString& sql, TMParams*, TMQueryContext c,
                                      const Exception* e) {
    log.push_back("ctx " + std::to_string(c) + (e ? " " + e->MessageA() : ""));
    if (rewrite && (c == qcBeforeExecute || c == qcBeforeFetch || c == qcBeforeOpen)) sql = rewrite;
  };
}

TEST(DBLink, TracePointsAndRewrites) {
  Log log;
  FakeLink link(log);
  link.SetConnected(true);
  Trace(link, log, "rewritten");
  link.ExecSQL("original", nullptr);
  FakeQuery q(&link, log);
  std::unique_ptr<TMCustomResultSet> r(link.CreateResultSet(&q));
  r->Open("select 1", nullptr);
  r->SetPositionCommonCode(3);
  // The text a before-handler leaves is what runs; a fetch takes no text.
  EXPECT_EQ(log, (Log{"connect /", "ctx 0", "exec rewritten", "ctx 1", "ctx 3", "open rewritten", "ctx 4", "ctx 6",
                      "position 3", "ctx 7"}));

  // Failure: the failure context carries the error, which goes on.
  log.clear();
  Trace(link, log);
  EXPECT_THROW(link.ExecSQL("bad", nullptr), Exception);
  EXPECT_EQ(log, (Log{"ctx 0", "exec bad", "ctx 2 syntax"}));
}

TEST(DBLink, ConnectingAndTransactions) {
  Log log;
  FakeLink link(log);
  int changes = 0;
  link.OnAfterConnectChange.Code = [&](TObject*) { ++changes; };
  link.OnBeforeConnect.Code = [](TMCustomDBLink*, AnsiString& a, AnsiString& b) {
    a = "db";
    b = "secret";
  };
  link.FailConnect = true;
  EXPECT_THROW(link.SetConnected(true), Exception);
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(changes, 0);

  Trace(link, log);
  EXPECT_EQ(DataCode([&] { link.ExecSQL("x", nullptr); }), 391);
  EXPECT_EQ(DataCode([&] { link.StartTransaction(); }), 391);
  link.Rollback();  // nothing, no error
  EXPECT_TRUE(log.empty());

  link.FailConnect = false;
  link.SetConnected(true);
  link.SetConnected(true);
  EXPECT_EQ(log, (Log{"connect db/secret"}));
  EXPECT_EQ(changes, 1);

  EXPECT_EQ(DataCode([&] { link.Commit(); }), 393);
  link.StartTransaction();
  EXPECT_EQ(DataCode([&] { link.StartTransaction(); }), 392);
  link.Commit();
  EXPECT_FALSE(link.InTransaction());

  // Rollback never raises; what it drops is reported.
  Log dropped;
  link.OnDroppedError.Code = [&](TMCustomDBLink*, const AnsiString& m) { dropped.push_back(m); };
  link.StartTransaction();
  link.FailRollback = true;
  EXPECT_NO_THROW(link.Rollback());
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].find("connection lost"), std::string::npos);
}

TEST(DBLink, QueryListDisconnectAndDestruction) {
  Log log;
  auto link = std::make_unique<FakeLink>(log);
  FakeQuery a(link.get(), log), b(link.get(), log);
  EXPECT_EQ(link->GetQueryCount(), 2);
  EXPECT_EQ(link->GetQueries(-1), nullptr);
  EXPECT_EQ(link->GetQueries(2), nullptr);
  EXPECT_EQ(link->GetQueries(1), &b);
  link->SetConnected(true);
  log.clear();
  int changes = 0;
  link->OnAfterConnectChange.Code = [&](TObject*) { ++changes; };
  link->SetConnected(false);
  EXPECT_EQ(log, (Log{"close query", "close query", "disconnect"}));
  EXPECT_EQ(changes, 1);
  link->SetConnected(true);
  log.clear();
  link.reset();
  EXPECT_EQ(log, (Log{"close query", "close query", "disconnect", "detach query", "detach query"}));
  EXPECT_EQ(changes, 2);  // destruction reports nothing
}

TEST(DBLink, StatementCapacityAndAddRowCounts) {
  Log log;
  FakeLink link(log);
  link.SetConnected(true);
  TMUpdate u(nullptr);
  u.SetLink(&link);
  for (int size : {0, 1, 3}) {
    SCOPED_TRACE(size);
    link.ArraySizeOverride = size;
    std::unique_ptr<TMCustomSQLUpdate> s(link.CreateSQLUpdate(&u, 99));
    s->CreateArrays();
    const int cap = size < 1 ? 1 : size;
    EXPECT_EQ(s->RowCapacity, cap);
    std::vector<int> sent;
    for (int i = 0; i < 4; ++i) sent.push_back(s->AddRow());
    std::vector<int> expected;
    for (int i = 1; i <= 4; ++i) expected.push_back(i % cap == 0 ? cap : 0);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(s->FetchRows(), 4 % cap);
    EXPECT_EQ(s->FetchRows(), 0);
  }
}

TEST(Update, BatchesOfTheLinksCapacity) {
  Log log;
  FakeLink link(log);
  TMUpdate u(nullptr);
  u.SQL()->SetText(AnsiString("insert into t values (:v)"));
  ASSERT_EQ(u.Params()->Count(), 1);
  // No link, or a disconnected one: 397 and idle.
  EXPECT_EQ(DataCode([&] { u.ExecSQL(); }), 397);
  u.SetLink(&link);
  EXPECT_EQ(DataCode([&] { u.ExecSQL(); }), 397);
  EXPECT_EQ(u.Statement(), nullptr);
  link.SetConnected(true);
  u.EndUpdate();  // no batch: nothing
  log.clear();

  Log fetches;
  link.OnQuery.Code = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext c, const Exception*) {
    if (c == qcUpdateFetchSuccess) fetches.push_back(log.back());
  };
  u.BeginUpdate();
  std::vector<int> fetchedAt;
  for (int i = 1; i <= 45; ++i) {
    u.ParamByName("v")->SetAsString(std::to_string(i));
    const std::size_t before = fetches.size();
    u.ExecSQL();
    if (fetches.size() != before) fetchedAt.push_back(i);
  }
  EXPECT_EQ(fetchedAt, (std::vector<int>{20, 40}));
  u.EndUpdate();
  EXPECT_EQ(fetches, (Log{"fetch 20", "fetch 20", "fetch 5"}));
  EXPECT_EQ(log.front(), "arrays insert into t values (:v)\r\n");
  EXPECT_EQ(log[1], "prepare");
  EXPECT_EQ(log.back(), "destroy");

  // Outside a batch one row goes at once; a new batch ends a running one.
  log.clear();
  std::vector<int> contexts;
  link.OnQuery.Code = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext c, const Exception*) {
    contexts.push_back(c);
  };
  u.ExecSQL();
  EXPECT_EQ(log, (Log{"arrays insert into t values (:v)\r\n", "prepare", "row 0=45", "fetch 1", "destroy"}));
  EXPECT_EQ(contexts, (std::vector<int>{qcBeforeBeginUpdate, qcBeginUpdateSuccess, qcBeforePrepareUpdate,
                                        qcPrepareUpdateSuccess, qcBeforeUpdateFetch, qcUpdateFetchSuccess}));
  link.OnQuery.Clear();
  log.clear();
  u.BeginUpdate();
  u.ExecSQL();
  u.BeginUpdate();
  EXPECT_EQ(log[3], "fetch 1");
  EXPECT_EQ(log[4], "destroy");
  u.EndUpdate();
}

TEST(Update, AFailedGroupEndsTheBatch) {
  Log log;
  FakeLink link(log);
  link.SetConnected(true);
  link.ArraySizeOverride = 3;
  TMUpdate u(nullptr);
  u.SQL()->SetText(AnsiString("insert into t values (:v)"));
  u.SetLink(&link);
  u.BeginUpdate();
  link.FailFetch = 1;  // the second group fails
  for (int i = 0; i < 3; ++i) u.ExecSQL();
  u.ExecSQL();
  u.ExecSQL();
  try {
    u.ExecSQL();
    FAIL() << "the failed group was not reported";
  } catch (const Exception& e) {
    EXPECT_NE(e.MessageA().find("3 rows not sent"), std::string::npos) << e.MessageA();
  }
  EXPECT_EQ(u.Statement(), nullptr);
  EXPECT_EQ(log.back(), "destroy");

  // A link without parameterised statements.
  PlainLink plain(log);
  plain.SetConnected(true);
  u.SetLink(&plain);
  EXPECT_EQ(DataCode([&] { u.BeginUpdate(); }), 398);
  EXPECT_EQ(u.Statement(), nullptr);
}

}  // namespace
