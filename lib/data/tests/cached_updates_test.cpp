// Cached updates of the query on a real SQLite table: editing in the
// cache, walking the pending changes, applying them through a handler
// inside a link transaction, and a seeded model-based run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/data/data_cache.h"
#include "lib/data/fields.h"
#include "lib/data/sql_update.h"
#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/km_query_support.h"

namespace {

using Log = std::vector<std::string>;

const char* KindName(TMUpdateKind k) { return k == mukInsert ? "ins" : k == mukModify ? "mod" : "del"; }

class CachedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir.File("c.db");
    link = ConnectSQLite(file);
    Fill(5);
  }
  void Fill(int rows) {
    link->ExecSQL("drop table if exists t", nullptr);
    link->ExecSQL("create table t (id integer primary key, v text)", nullptr);
    for (int i = 0; i < rows; ++i)
      link->ExecSQL("insert into t values (" + IntToStr(i) + ", 'r" + IntToStr(i) + "')", nullptr);
  }
  std::unique_ptr<TKMQuery> Open(const AnsiString& sql = "select id, v from t order by id") {
    auto q = MakeQuery(link.get(), sql, true);
    q->Open();
    return q;
  }
  static int Id(TKMQuery& q, TMUpdateKind k) {
    TMField* f = q.FieldByName("id");
    return k == mukDelete ? f->GetPreviousInteger() : f->GetAsInteger();
  }
  // A handler that logs each change and answers from a table by id.
  static void Logging(TKMQuery& q, Log& log, std::vector<TMUpdateResult> answers = {}, int abortAt = -1) {
    q.OnUpdateRecord.Code = [&q, &log, answers, abortAt](TKMQuery*, TMUpdateKind k, TMUpdateResult& r, bool& abort) {
      const int id = Id(q, k);
      log.push_back(std::string(KindName(k)) + " " + std::to_string(id));
      if (id >= 0 && id < static_cast<int>(answers.size())) r = answers[static_cast<std::size_t>(id)];
      if (id == abortAt) abort = true;
    };
  }
  std::vector<int> Ids(TKMQuery& q) {
    std::vector<int> ids;
    const int saved = q.GetPosition();
    for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName("id")->GetAsInteger());
    if (saved >= 0) q.SetPosition(saved);
    return ids;
  }

  QueryTempDir dir;
  std::string file;
  std::unique_ptr<TMClientLink> link;
};

TEST_F(CachedTest, DeletingTheOnlyRecordAndUndoingIt) {
  auto q = Open("select id, v from t where id = 2");
  q->Delete();
  EXPECT_TRUE(q->GetIsEmpty());
  EXPECT_EQ(q->GetPosition(), -1);
  EXPECT_EQ(q->GetCount(), 0);
  EXPECT_EQ(q->Cache()->GetCount(), 1);
  EXPECT_EQ(q->DeletedCount(), 1);
  q->UndoUpdates(mumAll);
  EXPECT_FALSE(q->GetIsEmpty());
  EXPECT_EQ(q->GetPosition(), 0);
  EXPECT_EQ(q->FieldByName("v")->GetAsString(), "r2");
  EXPECT_EQ(q->DeletedCount(), 0);
}

TEST_F(CachedTest, AnInsertedRecordDeletedLeavesNothingPending) {
  auto q = Open();
  q->SetPosition(2);
  q->Insert();
  q->FieldByName("id")->SetAsInteger(99);
  EXPECT_EQ(q->GetPosition(), 2);
  EXPECT_EQ(q->GetCount(), 6);
  q->Delete();
  EXPECT_EQ(q->InsertedCount(), 0);
  EXPECT_EQ(q->DeletedCount(), 0);
  EXPECT_EQ(q->Cache()->GetCount(), 5);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 2);
  TMUpdateKind k;
  EXPECT_FALSE(q->GotoFirstModification(k));
}

TEST_F(CachedTest, PositionsCountOnlyVisibleRecords) {
  auto q = Open();
  q->SetPosition(1);
  q->Delete();
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 2);
  q->SetPosition(2);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 3);
  q->Delete();
  EXPECT_EQ(q->GetCount(), 3);
  EXPECT_EQ(q->GetPosition(), 2);
  EXPECT_EQ(q->Cache()->GetPosition(), 4);
  q->SetPosition(0);
  q->SetPosition(2);
  EXPECT_EQ(q->Cache()->GetPosition(), 4);
  EXPECT_EQ(q->GetPosition(), 2);
  EXPECT_EQ(Ids(*q), (std::vector<int>{0, 2, 4}));
  // Deleting the last visible record moves back over the hidden ones.
  q->Delete();
  EXPECT_EQ(q->GetPosition(), 1);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 2);
  // Far targets end at the visible ends.
  q->SetPosition(100);
  EXPECT_EQ(q->GetPosition(), 1);
  q->SetPosition(-7);
  EXPECT_EQ(q->GetPosition(), 0);
}

TEST_F(CachedTest, ExchangingMovesRecordsAroundHiddenOnes) {
  auto q = Open();
  q->SetPosition(1);
  q->Delete();
  q->SetPosition(0);
  q->Exchange(2);
  EXPECT_EQ(q->GetPosition(), 2);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 0);
  EXPECT_EQ(Ids(*q), (std::vector<int>{3, 2, 0, 4}));
  EXPECT_EQ(q->DeletedCount(), 1);
}

TEST_F(CachedTest, PrivateDataIsHandedBackWhenItsRecordGoes) {
  auto q = Open();
  std::vector<void*> freed;
  q->OnDeleteData.Code = [&](TMCustomDataSet*, void* data) { freed.push_back(data); };
  int a = 0, b = 0;
  q->SetData(&a);
  EXPECT_EQ(q->GetData(), &a);
  q->Insert();
  q->SetData(&b);
  q->Delete();  // an inserted record leaves the cache at once
  EXPECT_EQ(freed, std::vector<void*>{&b});
  q->Close();
  EXPECT_EQ(freed, (std::vector<void*>{&b, &a}));
}

TEST_F(CachedTest, CountingAnOpenCountCopiesEveryRow) {
  auto q = Open();
  EXPECT_FALSE(q->GetCountKnown());
  EXPECT_EQ(q->RowsFetched(), 1);
  EXPECT_EQ(q->GetCount(), 5);
  EXPECT_EQ(q->RowsFetched(), 5);
  EXPECT_EQ(q->GetPosition(), 0);
  EXPECT_EQ(q->Cache()->GetPosition(), 0);
  // Appending copies the rest first, then adds at the end.
  auto r = Open();
  r->Append();
  EXPECT_EQ(r->GetPosition(), 5);
  EXPECT_EQ(r->RowsFetched(), 5);
}

TEST_F(CachedTest, AutoUndoTurnsARestoredRecordUnchanged) {
  for (bool autoUndo : {false, true}) {
    SCOPED_TRACE(autoUndo);
    auto q = Open();
    q->SetAutoUndo(autoUndo);
    q->SetPosition(1);
    TMField* v = q->FieldByName("v");
    v->SetAsString("changed");
    EXPECT_EQ(q->ModifiedCount(), 1);
    EXPECT_EQ(q->GetPreviousStringFieldValue(v->DSIndex(), v->DBIndex()), "r1");
    v->SetAsString("r1");
    EXPECT_EQ(q->ModifiedCount(), autoUndo ? 0 : 1);
    EXPECT_EQ(q->Cache()->GetStateOrDBPosition(), autoUndo ? -1 : -3);
    v->SetNull();
    EXPECT_TRUE(v->GetIsNull());
    EXPECT_FALSE(q->WasPreviousFieldNull(v->DSIndex(), v->DBIndex()));
  }
}

TEST_F(CachedTest, ApplyingWalksChangesInTheMethodsOrder) {
  // mod 0, del 1, ins 7 before row 2, mod 3, del 4.
  auto make = [&] {
    auto q = Open();
    q->FieldByName("v")->SetAsString("a");
    q->SetPosition(1);
    q->Delete();
    q->Insert();
    q->FieldByName("id")->SetAsInteger(7);
    q->SetPosition(3);
    q->FieldByName("v")->SetAsString("b");
    q->SetPosition(4);
    q->Delete();
    q->SetPosition(1);
    return q;
  };
  struct Case {
    TMUpdateMethod method;
    Log expected;
    int modified, inserted, deleted;
  };
  const Case cases[] = {
      {mumAll, {"mod 0", "del 1", "ins 7", "mod 3", "del 4"}, 0, 0, 0},
      {mumOrdered, {"del 1", "del 4", "mod 0", "mod 3", "ins 7"}, 0, 0, 0},
      {mumModifyOnly, {"mod 0", "mod 3"}, 0, 1, 2},
      {mumInsertOnly, {"ins 7"}, 2, 0, 2},
      {mumDeleteOnly, {"del 1", "del 4"}, 2, 1, 0},
      {static_cast<TMUpdateMethod>(9), {"del 1", "del 4"}, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto q = make();
    Log log;
    Logging(*q, log);
    q->ApplyUpdates(c.method);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(q->ModifiedCount(), c.modified);
    EXPECT_EQ(q->InsertedCount(), c.inserted);
    EXPECT_EQ(q->DeletedCount(), c.deleted);
    // The record current before stays current.
    EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 7);
    EXPECT_EQ(q->GetPosition(), 1);
    EXPECT_FALSE(q->Updating());
    EXPECT_EQ(q->UpdatePosition(), -1);
  }
}

TEST_F(CachedTest, HandlerAnswersAbortAndSkip) {
  auto q = Open();
  for (int i = 0; i < 5; ++i) {
    q->SetPosition(i);
    q->FieldByName("v")->SetAsString("x" + IntToStr(i));
  }
  Log log;
  // 0 accepted, 1 undone, 2 skipped, abort after 3 (accepted); 4 untouched.
  Logging(*q, log, {murAccept, murUndo, murSkip, murAccept}, 3);
  q->ApplyUpdates(mumAll);
  EXPECT_EQ(log, (Log{"mod 0", "mod 1", "mod 2", "mod 3"}));
  EXPECT_EQ(q->ModifiedCount(), 2);
  EXPECT_EQ(q->GetPosition(), 4);
  std::vector<std::string> values;
  for (q->First(); !q->Eof(); q->Next()) values.push_back(q->FieldByName("v")->GetAsString());
  EXPECT_EQ(values, (std::vector<std::string>{"x0", "r1", "x2", "x3", "x4"}));
  log.clear();
  Logging(*q, log);
  q->ApplyUpdates(mumAll);
  EXPECT_EQ(log, (Log{"mod 2", "mod 4"}));
  EXPECT_EQ(q->ModifiedCount(), 0);
}

TEST_F(CachedTest, CurrentRecordKeptAfterAcceptedDeletionsBeforeIt) {
  auto q = Open();
  q->Delete();
  q->Delete();
  q->SetPosition(1);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 3);
  Log log;
  Logging(*q, log);
  q->ApplyUpdates(mumAll);
  EXPECT_EQ(q->RowsFetched(), 4);
  EXPECT_EQ(q->Cache()->GetCount(), 2);
  EXPECT_EQ(q->HiddenBefore(), 0);
  EXPECT_EQ(q->GetPosition(), 1);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 3);
}

TEST_F(CachedTest, NeverLeftOnAHiddenRecordWhileVisibleOnesRemain) {
  // The current record is inserted and undone; the record that takes its
  // place is a deletion the handler skips.
  auto q = Open("select id, v from t where id < 2 order by id");
  q->SetPosition(1);
  q->Insert();
  q->FieldByName("id")->SetAsInteger(9);
  q->SetPosition(2);
  q->Delete();
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 9);
  q->OnUpdateRecord.Code = [&](TKMQuery*, TMUpdateKind k, TMUpdateResult& r, bool&) {
    r = k == mukInsert ? murUndo : murSkip;
  };
  q->ApplyUpdates(mumAll);
  EXPECT_EQ(q->DeletedCount(), 1);
  EXPECT_EQ(q->GetPosition(), 0);
  EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 0);
  EXPECT_EQ(q->GetCount(), 1);
  q->UndoUpdates(mumAll);
  EXPECT_EQ(Ids(*q), (std::vector<int>{0, 1}));
}

TEST_F(CachedTest, ChangingRecordsInsideTheHandlerIsRefused) {
  auto q = Open();
  q->FieldByName("v")->SetAsString("x");
  std::vector<int> codes;
  q->OnUpdateRecord.Code = [&](TKMQuery* self, TMUpdateKind, TMUpdateResult& r, bool&) {
    codes.push_back(CatchData([&] { self->SetPosition(3); }).Code);
    codes.push_back(CatchData([&] { self->Append(); }).Code);
    codes.push_back(CatchData([&] { self->Insert(); }).Code);
    codes.push_back(CatchData([&] { self->Delete(); }).Code);
    codes.push_back(CatchData([&] { self->ApplyUpdates(mumAll); }).Code);
    codes.push_back(CatchData([&] { self->UndoUpdates(mumAll); }).Code);
    codes.push_back(CatchData([&] { self->SetDelayLoad(false); }).Code);
    r = murSkip;
  };
  q->ApplyUpdates(mumAll);
  EXPECT_EQ(codes, std::vector<int>(7, 345));
  EXPECT_EQ(q->ModifiedCount(), 1);
  EXPECT_EQ(q->GetCount(), 5);
}

TEST_F(CachedTest, ApplyingWithoutAHandlerIsRefused) {
  auto q = Open();
  q->FieldByName("v")->SetAsString("x");
  q->SetPosition(2);
  q->Delete();
  const RaisedData e = CatchData([&] { q->ApplyUpdates(mumAll); });
  EXPECT_EQ(e.Code, 349);
  EXPECT_EQ(e.English, "Event required for applying updates not assigned (OnUpdateRecord)");
  EXPECT_EQ(e.Polish, A("Nie przypisano procedury obsługi potrzebnej do zapisu zmian (OnUpdateRecord)"));
  EXPECT_EQ(q->ModifiedCount(), 1);
  EXPECT_EQ(q->DeletedCount(), 1);
  q->UndoUpdates(mumAll);
  EXPECT_EQ(q->ModifiedCount() + q->DeletedCount(), 0);
  EXPECT_EQ(CatchData([&] { q->ApplyUpdates(mumAll); }).Code, 0);  // nothing pending
}

// --- applying through the link, inside a transaction

class Writer {
 public:
  explicit Writer(TMCustomDBLink* link) : ins_(nullptr), upd_(nullptr), del_(nullptr) {
    for (TMUpdate* u : {&ins_, &upd_, &del_}) u->SetLink(link);
    ins_.SQL()->SetText(AnsiString("insert into t (id, v) values (:id, :v)"));
    upd_.SQL()->SetText(AnsiString("update t set id = :id, v = :v where id = :key"));
    del_.SQL()->SetText(AnsiString("delete from t where id = :key"));
  }
  // Writes the current change of the query; the key is the previous id.
  void Write(TKMQuery& q, TMUpdateKind k) {
    TMField* id = q.FieldByName("id");
    TMField* v = q.FieldByName("v");
    TMUpdate& u = k == mukInsert ? ins_ : k == mukModify ? upd_ : del_;
    if (k != mukInsert) u.ParamByName("key")->SetAsString(IntToStr(id->GetPreviousInteger()));
    if (k != mukDelete) {
      u.ParamByName("id")->SetAsString(id->GetAsString());
      TMParam* p = u.ParamByName("v");
      p->SetAsString(v->GetAsString());
      p->IsNull = v->GetIsNull();
    }
    u.ExecSQL();
  }

 private:
  TMUpdate ins_, upd_, del_;
};

std::vector<std::string> TableRows(TMClientLink& link) {
  TMClientResultSet r(&link, nullptr);
  r.Open("select id, coalesce(v, '<null>') from t order by id", nullptr);
  std::vector<std::string> rows;
  for (int i = 0;; ++i) {
    r.SetPositionCommonCode(i);
    if (r.GetRowPosition() != i) break;
    rows.push_back(r.GetColumnString(0) + "=" + r.GetColumnString(1));
  }
  return rows;
}

TEST_F(CachedTest, HandlerWritesEachChangeInsideATransaction) {
  auto watcher = ConnectSQLite(file);
  auto edit = [&](TKMQuery& q) {
    q.FieldByName("v")->SetAsString(A("it's \"ż\"; drop table t;--"));
    q.SetPosition(1);
    q.Delete();
    q.SetPosition(2);
    q.FieldByName("id")->SetAsInteger(30);
    q.FieldByName("v")->SetNull();
    q.Append();
    q.FieldByName("id")->SetAsInteger(10);
    q.FieldByName("v")->SetAsString("new");
  };
  const std::vector<std::string> before = TableRows(*watcher);

  // A handler that fails at the third change: the caller rolls back and
  // the table is as it was; the changes handled before the error stay
  // accepted in the cache, the others stay pending.
  {
    auto q = Open();
    edit(*q);
    Writer w(link.get());
    int calls = 0;
    q->OnUpdateRecord.Code = [&](TKMQuery* self, TMUpdateKind k, TMUpdateResult&, bool&) {
      if (++calls == 3) throw Exception("the handler failed");
      w.Write(*self, k);
    };
    link->StartTransaction();
    try {
      q->ApplyUpdates(mumAll);
      ADD_FAILURE() << "the handler's error was lost";
    } catch (const Exception&) {
      link->Rollback();
    }
    EXPECT_FALSE(link->InTransaction());
    EXPECT_EQ(TableRows(*watcher), before);
    EXPECT_EQ(q->ModifiedCount(), 1);  // row 3; row 0 accepted
    EXPECT_EQ(q->DeletedCount(), 0);   // row 1 accepted
    EXPECT_EQ(q->InsertedCount(), 1);
    EXPECT_FALSE(q->Updating());
    EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 10);
  }

  // The same edits applied and committed: a second connection sees
  // exactly them.
  auto q = Open();
  edit(*q);
  Writer w(link.get());
  q->OnUpdateRecord.Code = [&](TKMQuery* self, TMUpdateKind k, TMUpdateResult&, bool&) { w.Write(*self, k); };
  link->StartTransaction();
  q->ApplyUpdates(mumOrdered);
  EXPECT_EQ(TableRows(*watcher), before);
  link->Commit();
  EXPECT_EQ(TableRows(*watcher), (std::vector<std::string>{"0=" + A("it's \"ż\"; drop table t;--"), "2=r2", "4=r4",
                                                           "10=new", "30=<null>"}));
  EXPECT_EQ(q->ModifiedCount() + q->InsertedCount() + q->DeletedCount(), 0);
}

// --- a seeded model-based run

struct MRec {
  int id;
  std::optional<int> v;
  std::optional<int> old;
  char st;  // 'U' unchanged, 'I' inserted, 'M' modified, 'D' deleted
};

class Model {
 public:
  std::vector<MRec> list;  // cache order, rows not yet copied at the end
  int cur = 0;             // index of the current record in list
  bool autoUndo = false;

  int Visible() const {
    int n = 0;
    for (const MRec& r : list) n += r.st != 'D';
    return n;
  }
  int Position() const {
    if (list.empty() || list[static_cast<std::size_t>(cur)].st == 'D') return -1;
    int n = 0;
    for (int i = 0; i < cur; ++i) n += list[static_cast<std::size_t>(i)].st != 'D';
    return n;
  }
  int IndexOfVisible(int pos) const {
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
      if (list[static_cast<std::size_t>(i)].st != 'D' && pos-- == 0) return i;
    return -1;
  }
  int Pending(char st) const {
    int n = 0;
    for (const MRec& r : list) n += r.st == st;
    return n;
  }
  MRec& Cur() { return list[static_cast<std::size_t>(cur)]; }

  void Move(int target) {
    const int n = Visible();
    if (n == 0) return;
    cur = IndexOfVisible(std::clamp(target, 0, n - 1));
  }
  void Insert(int id) {
    if (list.empty()) cur = 0;
    list.insert(list.begin() + cur, MRec{id, std::nullopt, std::nullopt, 'I'});
  }
  void Append(int id) {
    list.push_back(MRec{id, std::nullopt, std::nullopt, 'I'});
    cur = static_cast<int>(list.size()) - 1;
  }
  void Exchange(int target) {
    const int n = Visible();
    const int p = Position();
    const int t = std::clamp(target, 0, n - 1);
    if (t == p) return;
    std::swap(list[static_cast<std::size_t>(IndexOfVisible(p))], list[static_cast<std::size_t>(IndexOfVisible(t))]);
    cur = IndexOfVisible(t);
  }
  void Edit(std::optional<int> nv) {
    MRec& r = Cur();
    if (nv == r.v) return;  // a field writes nothing it holds already
    if (r.st == 'U') {
      r.old = r.v;
      r.st = 'M';
    }
    r.v = nv;
    if (r.st == 'M' && autoUndo && r.v == r.old) {
      r.st = 'U';
      r.old.reset();
    }
  }
  void Delete() {
    const int p = Position();
    MRec& r = Cur();
    if (r.st == 'I') {
      list.erase(list.begin() + cur);
    } else {
      if (r.st == 'U') r.old = r.v;
      r.v.reset();
      r.st = 'D';
    }
    const int n = Visible();
    cur = n == 0 ? 0 : IndexOfVisible(std::min(p, n - 1));
  }
  // The pending changes a walk hands over, as (kind, id); the answers
  // come from answer(id), which also says whether to abort.
  template <class Answer>
  Log Walk(TMUpdateMethod method, bool apply, int cacheCount, Answer answer) {
    Log log;
    int upd = cur;
    char kind = method == mumModifyOnly ? 'M' : method == mumInsertOnly ? 'I' : 'D';
    bool abort = false;
    for (;;) {
      for (int i = 0; i < static_cast<int>(list.size()) && !abort;) {
        MRec& r = list[static_cast<std::size_t>(i)];
        if (r.st == 'U' || (method != mumAll && r.st != kind)) {
          ++i;
          continue;
        }
        TMUpdateResult res = murUndo;
        if (apply) {
          log.push_back(std::string(r.st == 'I' ? "ins " : r.st == 'M' ? "mod " : "del ") + std::to_string(r.id));
          res = answer(r.id, abort);
        }
        bool removed = false;
        if (res == murAccept) {
          if (r.st == 'D') removed = true;
          r.st = 'U';
          r.old.reset();
        } else if (res == murUndo) {
          if (r.st == 'I') {
            removed = true;
          } else if (r.st == 'M' || r.st == 'D') {
            r.v = r.old;
            r.old.reset();
            r.st = 'U';
          }
        }
        if (removed) {
          list.erase(list.begin() + i);
          --cacheCount;
          if (i < upd) --upd;
        } else {
          ++i;
        }
      }
      if (abort || method != mumOrdered || kind == 'I') break;
      kind = kind == 'D' ? 'M' : 'I';
    }
    // Back to the record current before; when it went, the one that took
    // its place in the cache; off a hidden one to the nearest visible.
    cur = std::max(0, std::min(upd, cacheCount - 1));
    if (!list.empty() && Cur().st == 'D') {
      int i = cur + 1;
      while (i < static_cast<int>(list.size()) && list[static_cast<std::size_t>(i)].st == 'D') ++i;
      if (i < static_cast<int>(list.size())) {
        cur = i;
      } else {
        int j = cur - 1;
        while (j >= 0 && list[static_cast<std::size_t>(j)].st == 'D') --j;
        if (j >= 0) cur = j;
      }
    }
    return log;
  }
};

TMUpdateResult Answer(int id, int round, bool& abort) {
  abort = (id * 5 + round) % 11 == 0;
  switch ((id * 7 + round * 3) % 5) {
    case 2: return murUndo;
    case 3: return murSkip;
    default: return murAccept;
  }
}

std::string Describe(std::optional<int> v) { return v ? std::to_string(*v) : "null"; }

TEST_F(CachedTest, RandomEditsMatchASimpleModel) {
  const TMUpdateMethod methods[] = {mumAll, mumOrdered, mumModifyOnly, mumInsertOnly, mumDeleteOnly};
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int rows = pick(8);
    link->ExecSQL("drop table if exists m", nullptr);
    link->ExecSQL("create table m (id integer, v integer)", nullptr);
    Model model;
    for (int i = 0; i < rows; ++i) {
      std::optional<int> v;
      if (pick(4)) v = pick(3);
      link->ExecSQL("insert into m values (" + IntToStr(i) + ", " + (v ? IntToStr(*v) : AnsiString("null")) + ")",
                    nullptr);
      model.list.push_back(MRec{i, v, std::nullopt, 'U'});
    }
    auto q = MakeQuery(link.get(), "select id, v from m order by id", true);
    model.autoUndo = pick(2) == 1;
    q->SetAutoUndo(model.autoUndo);
    q->SetForwardOnly(pick(3) == 0);
    q->Open();
    TMField* fid = q->FieldByName("id");
    TMField* fv = q->FieldByName("v");
    int nextId = 100;
    int round = 0;
    std::string trace;
    for (int step = 0; step < 45; ++step) {
      const int op = pick(11);
      const bool any = model.Visible() > 0;
      Log expected, actual;
      if (op <= 2) {
        const int target = pick(model.Visible() + 3) - 1;
        trace += " move" + std::to_string(target);
        q->SetPosition(target);
        model.Move(target);
      } else if (op == 3) {
        trace += " ins";
        q->Insert();
        model.Insert(nextId);
        fid->SetAsInteger(nextId++);
      } else if (op == 4) {
        trace += " app";
        q->Append();
        model.Append(nextId);
        fid->SetAsInteger(nextId++);
      } else if (op <= 6 && any) {
        std::optional<int> v;
        if (pick(5)) v = pick(3);
        trace += " edit" + Describe(v);
        if (v)
          fv->SetAsInteger(*v);
        else
          fv->SetNull();
        model.Edit(v);
      } else if (op == 7 && any) {
        trace += " del";
        q->Delete();
        model.Delete();
      } else if (op == 10) {
        if (!any) continue;
        const int target = pick(model.Visible() + 2) - 1;
        trace += " xchg" + std::to_string(target);
        q->Exchange(target);
        model.Exchange(target);
      } else if (op >= 8) {
        const TMUpdateMethod method = methods[pick(5)];
        const bool apply = op == 9;
        trace += std::string(apply ? " apply" : " undo") + std::to_string(method);
        ++round;
        const int cacheCount = q->Cache()->GetCount();
        q->OnUpdateRecord.Code = [&](TKMQuery* self, TMUpdateKind k, TMUpdateResult& r, bool& abort) {
          const int id = Id(*self, k);
          actual.push_back(std::string(KindName(k)) + " " + std::to_string(id));
          r = Answer(id, round, abort);
        };
        expected = model.Walk(method, apply, cacheCount, [&](int id, bool& abort) { return Answer(id, round, abort); });
        if (apply)
          q->ApplyUpdates(method);
        else
          q->UndoUpdates(method);
        ASSERT_EQ(actual, expected) << trace;
      }
      // Position, current record and counters after every step.
      ASSERT_EQ(q->GetPosition(), model.Position()) << trace;
      if (model.Position() >= 0) {
        ASSERT_EQ(fid->GetAsInteger(), model.Cur().id) << trace;
        ASSERT_EQ(Describe(fv->GetIsNull() ? std::nullopt : std::optional<int>(fv->GetAsInteger())),
                  Describe(model.Cur().v))
            << trace;
      }
      ASSERT_EQ(q->ModifiedCount(), model.Pending('M')) << trace;
      ASSERT_EQ(q->InsertedCount(), model.Pending('I')) << trace;
      ASSERT_EQ(q->DeletedCount(), model.Pending('D')) << trace;
      ASSERT_EQ(q->GetIsEmpty(), model.Visible() == 0) << trace;
      // Now and then every record: this copies every row, so the lazy
      // paths run in the steps before.
      if (step % 9 == 8 || step == 44) {
        ASSERT_EQ(q->GetCount(), model.Visible()) << trace;
        const int saved = q->GetPosition();
        for (int i = 0; i < model.Visible(); ++i) {
          q->SetPosition(i);
          const MRec& r = model.list[static_cast<std::size_t>(model.IndexOfVisible(i))];
          ASSERT_EQ(q->GetPosition(), i) << trace;
          ASSERT_EQ(fid->GetAsInteger(), r.id) << trace;
          ASSERT_EQ(Describe(fv->GetIsNull() ? std::nullopt : std::optional<int>(fv->GetAsInteger())),
                    Describe(r.v))
              << trace << " at " << i;
          const int s = q->Cache()->GetStateOrDBPosition();
          ASSERT_EQ(s >= 0 ? 'U' : s == -1 ? 'U' : s == -2 ? 'I' : s == -3 ? 'M' : '?', r.st) << trace;
          if (r.st == 'M') {
            ASSERT_EQ(q->WasPreviousFieldNull(fv->DSIndex(), fv->DBIndex()) ? "null"
                                                                              : std::to_string(fv->GetPreviousInteger()),
                      Describe(r.old))
                << trace;
          }
        }
        // Hidden records: every deleted id once, with the values before
        // any change.
        std::vector<std::string> hidden, modelHidden;
        TMDataCache* c = q->Cache();
        const int cachePos = c->GetPosition();
        for (int i = 0; i < c->GetCount(); ++i) {
          c->SetPosition(i);
          if (c->GetStateOrDBPosition() != -4) continue;
          hidden.push_back(std::to_string(c->GetIntegerValue(fid->DSIndex(), true)) + "=" +
                           (c->IsValueNull(fv->DSIndex(), true) ? "null"
                                                                : std::to_string(c->GetIntegerValue(fv->DSIndex(), true))));
        }
        c->SetPosition(cachePos);
        for (const MRec& r : model.list)
          if (r.st == 'D') modelHidden.push_back(std::to_string(r.id) + "=" + Describe(r.old));
        ASSERT_EQ(hidden, modelHidden) << trace;
        ASSERT_EQ(c->GetCount(), static_cast<int>(model.list.size())) << trace;
        if (saved >= 0) q->SetPosition(saved);
        ASSERT_EQ(q->GetPosition(), saved) << trace;
      }
    }
  }
}

}  // namespace
