// The concrete link on real databases: SQLite files in a temporary folder,
// and a throw-away PostgreSQL cluster the test starts on a Unix socket of
// its own.
#include "lib/db/client_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/data/fields.h"
#include "lib/data/km_query.h"
#include "lib/data/query_params.h"
#include "lib/data/sql_update.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"

namespace fs = std::filesystem;

namespace {

// Draws a random number for the name and claims the folder in one step, so two runs at once cannot
// end up sharing it.
fs::path MakeTempDir(const char* stem) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / (std::string(stem) + std::to_string(rd()));
    // create_directory answers false for a folder that already exists, which leads to another
    // draw, at most a hundred in all. Other failures, such as a read-only temporary folder, throw
    // at once from this overload.
    if (fs::create_directory(p)) return p;
  }
  throw std::runtime_error("no temporary folder");
}

// A temporary folder removed with everything in it when the test ends,
// also when it fails.
struct TempDir {
  TempDir() : path(MakeTempDir("qx_sqlite_")) {}
  // The error_code form keeps a failed removal from throwing out of a destructor, which would end
  // the whole test program if another exception were already on its way.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Gives back an open link or throws; on a throw the unique_ptr frees the half-made link. The
// driver is set first because it may change only while disconnected.
std::unique_ptr<TMClientLink> Connect(TMDbDriver driver, const std::string& first) {
  auto link = std::make_unique<TMClientLink>(nullptr);
  link->SetDriver(driver);
  // first is captured by value because the handler stays in the returned link after this call's
  // arguments are gone. The second text, the password, is left as it came.
  link->OnBeforeConnect.Code = [first](TMCustomDBLink*, AnsiString& a, AnsiString&) { a = first; };
  link->SetConnected(true);
  return link;
}

void Exec(TMClientLink& link, const AnsiString& sql) { link.ExecSQL(sql, nullptr); }

// Reads the first column of the first row, so the statement must give one, as count(*) does even
// on an empty table. The result lives only for this call: each count runs afresh, and no cursor
// stays open that could hold up a commit on the other SQLite connection.
int CountRows(TMClientLink& link, const AnsiString& sql) {
  TMClientResultSet r(&link, nullptr);
  r.Open(sql, nullptr);
  return r.GetColumnInteger(0);
}

// Writes the parameter's fields directly. The three validity flags are cleared before one is
// raised, so a value left from an earlier row cannot be taken for the current one. Types other
// than mftDateTime go through FloatValue.
void SetTyped(TMParam* p, TMFieldType type, double v) {
  p->SetOption(mpoInput);
  p->IsNull = false;
  p->DataType = type;
  p->IntegerValid = p->FloatValid = p->DateTimeValid = false;
  if (type == mftDateTime) {
    p->DateTimeValue = v;
    p->DateTimeValid = true;
  } else {
    p->FloatValue = v;
    p->FloatValid = true;
  }
}

// Touches only the option and the null flag; type and old values stay. SetTyped lowers the flag
// again when the next row has a value.
void SetNull(TMParam* p) {
  p->SetOption(mpoInput);
  p->IsNull = true;
}

// One row to store and read back. An empty big makes the scenario bind null for all of txt, n, f
// and d, not for n alone.
struct Hostile {
  std::string text;
  std::string big;  // "" for null
  double number;
  TDateTime when;
};

// The integers are kept as text because they reach past what a double holds: 9007199254740993 is
// 2^53 + 1 and would come back as 9007199254740992 after a detour through one. The list also has
// both ends of the signed 64-bit range and 2^32.
std::vector<Hostile> HostileRows(bool zeroByte) {
  std::vector<Hostile> rows = {
      {"it's \"quoted\"", "9007199254740993", 0.123456789012, EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)},
      {"back\\slash \\' \\\\", "-9223372036854775808", -98765.432109876543, EncodeDateTime(1999, 12, 31, 0, 0, 0, 1)},
      {"x'); drop table t;--", "9223372036854775807", 1e-12, EncodeDateTime(2000, 1, 1, 12, 30, 15, 500)},
      {"cr\rlf\nboth\r\n tab\t bell\x07 esc\x1B", "4294967296", 3.141592653589, EncodeDate(1970, 1, 1)},
      {A("Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ"), "", 0, EncodeDateTime(2023, 6, 15, 8, 9, 10, 11)},
      {":notaparam ? $1 %s", "0", 1e15 + 0.25, EncodeDateTime(2100, 12, 31, 23, 59, 59, 0)},
  };
  // The length is given because a plain char pointer would stop at the zero byte: 3 + 1 + 6 = 10
  // bytes, not 3.
  if (zeroByte) rows.push_back({std::string("nul\0inside", 10), "1", 2.5, EncodeDate(2020, 5, 5)});
  return rows;
}

// The batch, hostile-value and transaction scenario on one database; a
// second connection watches what is committed.
void RunScenario(TMClientLink& link, TMClientLink& watcher, const AnsiString& createTable, bool zeroByte) {
  Exec(link, createTable);

  // 45 rows through an update holding 20: groups of 20, 20 and 5, each
  // committed as it goes.
  TMUpdate up(nullptr);
  up.SetLink(&link);
  up.SQL()->SetText(AnsiString("insert into t (id, txt) values (:id, :txt)"));
  std::vector<int> seen;
  link.OnQuery.Code = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext c, const Exception*) {
    // Counting through the second connection shows a group only once it is committed, so the list
    // grows as 20, 20 + 20 = 40, 40 + 5 = 45.
    if (c == qcUpdateFetchSuccess) seen.push_back(CountRows(watcher, "select count(*) from t"));
  };
  // The statement is built for the parameters as they are when the batch
  // starts: new markers are macros until they get a value.
  up.ParamByName("id")->SetOption(mpoInput);
  up.ParamByName("txt")->SetOption(mpoInput);
  up.BeginUpdate();
  for (int i = 0; i < 45; ++i) {
    up.ParamByName("id")->SetAsString(IntToStr(i));
    up.ParamByName("txt")->SetAsString("row " + IntToStr(i));
    up.ExecSQL();
  }
  // The last five rows do not fill a group of 20, so it is ending the batch that sends them.
  up.EndUpdate();
  // The handler refers to locals of this function while the link outlives it, and later statements
  // must not add to seen.
  link.OnQuery.Clear();
  EXPECT_EQ(seen, (std::vector<int>{20, 40, 45}));
  // With 45 rows in total, 45 different ids within 0 to 44 mean that no row was lost or sent
  // twice.
  EXPECT_EQ(CountRows(watcher, "select count(distinct id) from t where id between 0 and 44"), 45);

  // Hostile values go bound and come back exactly.
  const std::vector<Hostile> rows = HostileRows(zeroByte);
  TMUpdate ins(nullptr);
  ins.SetLink(&link);
  ins.SQL()->SetText(AnsiString("insert into t (id, txt, n, f, d) values (:id, :txt, :n, :f, :d)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Ids from 1000 up keep these rows apart from the batch's 0 to 44, and ordering by id later
    // returns them in the order of the vector.
    ins.ParamByName("id")->SetAsString(IntToStr(1000 + static_cast<int>(i)));
    ins.ParamByName("txt")->SetAsString(rows[i].text);
    if (rows[i].big.empty()) {
      SetNull(ins.ParamByName("n"));
      SetNull(ins.ParamByName("f"));
      SetNull(ins.ParamByName("d"));
      SetNull(ins.ParamByName("txt"));
    } else {
      ins.ParamByName("n")->SetAsString(rows[i].big);
      SetTyped(ins.ParamByName("f"), mftFloat, rows[i].number);
      SetTyped(ins.ParamByName("d"), mftDateTime, rows[i].when);
    }
    ins.ExecSQL();
  }
  TMParams sel(nullptr);
  TMClientResultSet r(&link, nullptr);
  r.Open("select id, txt, n, f, d from t where id >= 1000 order by id", nullptr);
  EXPECT_EQ(r.GetColumnType(3), mftFloat);
  EXPECT_EQ(r.GetColumnType(4), mftDateTime);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    r.SetPositionCommonCode(static_cast<int>(i));
    // ASSERT leaves the scenario here, since comparing columns of a wrong row would only bury the
    // real failure.
    ASSERT_EQ(r.GetRowPosition(), static_cast<int>(i));
    EXPECT_EQ(r.GetColumnInteger(0), 1000 + static_cast<int>(i));
    if (rows[i].big.empty()) {
      for (int c = 1; c <= 4; ++c) EXPECT_TRUE(r.IsColumnNull(c)) << c;
      continue;
    }
    EXPECT_EQ(r.GetColumnString(1), rows[i].text);
    EXPECT_EQ(r.GetColumnString(2), rows[i].big);
    EXPECT_EQ(r.GetColumnFloat(3), rows[i].number);
    // A TDateTime is a floating-point count of days whose last bits may change on the way through
    // the database, so the seven calendar parts, down to the millisecond, are compared instead.
    Word a[7], b[7];
    DecodeDateTime(r.GetColumnDateTime(4), a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    DecodeDateTime(rows[i].when, b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
    EXPECT_EQ(std::vector<Word>(a, a + 7), std::vector<Word>(b, b + 7));
    // The largest 32-bit value, 2147483647, has ten digits, so the longer texts in this list are
    // all out of range. The ten-digit 4294967296 is not put to this check.
    if (rows[i].big.size() > 10) {
      // A value beyond 32 bits is refused, never cut.
      EXPECT_THROW(r.GetColumnInteger(2), Exception);
    }
  }
  // Positions start at 0, so this asks for one row past the last. The position must not land
  // there, and the count must still be exact afterwards.
  r.SetPositionCommonCode(static_cast<int>(rows.size()));
  EXPECT_NE(r.GetRowPosition(), static_cast<int>(rows.size()));
  EXPECT_EQ(r.GetRowCount(), static_cast<int>(rows.size()));

  // A marker inside a comment would bind a value to no placeholder.
  TMParams ps(nullptr);
  const AnsiString commented = "insert into t (id) values (:id) -- :note\n";
  ps.AdjustToQueryText(commented, nullptr, false);
  ps.ByName("id")->SetAsString("7");
  ps.ByName("note")->SetAsString("x");
  try {
    // The scan lists both :id and :note, so two values wait, while the database sees a single
    // placeholder because the other stands in a comment.
    link.ExecSQL(commented, &ps);
    ADD_FAILURE() << "a placeholder count that differs from the values went through";
  } catch (const Exception& e) {
    EXPECT_NE(e.MessageA().find("placeholders"), std::string::npos) << e.MessageA();
  }

  // Transactions, as the second connection sees them.
  const int before = CountRows(watcher, "select count(*) from t");
  link.StartTransaction();
  Exec(link, "insert into t (id) values (5000)");
  up.ParamByName("id")->SetAsString("5001");
  // A group sent inside an open transaction must leave the commit to that transaction; otherwise
  // row 5001 would show up in the watcher's count below.
  up.ExecSQL();
  EXPECT_EQ(CountRows(watcher, "select count(*) from t"), before);
  link.Rollback();
  EXPECT_FALSE(link.InTransaction());
  EXPECT_EQ(CountRows(watcher, "select count(*) from t"), before);
  // A connection sees its own uncommitted rows, so this count tells that both inserts are really
  // undone and not merely hidden from the watcher.
  EXPECT_EQ(CountRows(link, "select count(*) from t"), before);
  link.StartTransaction();
  Exec(link, "insert into t (id) values (5002)");
  link.Commit();
  EXPECT_EQ(CountRows(watcher, "select count(*) from t where id = 5002"), 1);
}

TEST(SQLiteLink, BatchesHostileValuesAndTransactions) {
  // Declared before the links and so destroyed after them: the files are closed by the time the
  // folder goes.
  TempDir temp;
  const fs::path& dir = temp.path;
  const std::string file = (dir / "data.db").string();
  {
    auto link = Connect(mddSQLite, file);
    auto watcher = Connect(mddSQLite, file);
    // SQLite text can hold a zero byte, hence the true at the end.
    RunScenario(*link, *watcher, "create table t (id integer, txt text, n integer, f real, d timestamp)", true);
  }
}

TEST(SQLiteLink, LiteralsReadBackExactly) {
  TempDir temp;
  const fs::path& dir = temp.path;
  {
    auto link = Connect(mddSQLite, (dir / "lit.db").string());
    // DBLiterals is shared by all code that uses TxTools, so it is put back for the tests that
    // follow. The loop uses EXPECT, which carries on after a mismatch and so still reaches the
    // restoring line.
    const int saved = TxTools::DBLiterals;
    TxTools::DBLiterals = 5;
    for (const Hostile& h : HostileRows(true)) {
      SCOPED_TRACE(h.text);
      TMClientResultSet r(link.get(), nullptr);
      // Nothing is bound here: the value is part of the statement, so quotes, backslashes and the
      // zero byte survive only if ToDBField writes them in a form SQLite reads back unchanged.
      // Only text is used, so the row with an empty big takes part as well.
      r.Open("select " + TxTools(h.text).ToDBField(-1), nullptr);
      EXPECT_EQ(r.GetColumnString(0), h.text);
    }
    TxTools::DBLiterals = saved;
  }
}

TEST(SQLiteLink, UpdateScansByTheLinksDialect) {
  // Neither database takes "\" as an escape: the quote after it ends the
  // string, so the marker after it is a real one.
  const AnsiString sql = "update t set a = 'it\\' where b = :x";
  TMUpdate up(nullptr);
  up.SQL()->SetText(sql);
  // Without a link the scan takes "\'" as an escaped quote; the string then never closes and
  // swallows :x, which gives no parameters.
  EXPECT_EQ(up.Params()->Count(), 0);
  TMClientLink link(nullptr);
  // Setting the link must scan the unchanged text again, now ending the string at the quote after
  // the backslash.
  up.SetLink(&link);
  EXPECT_EQ(up.Params()->Count(), 1);
  // Dropping the link brings the first reading back. It also lets go of link before its destructor
  // runs, which comes before that of up.
  up.SetLink(nullptr);
  EXPECT_EQ(up.Params()->Count(), 0);
}

TEST(SQLiteLink, FailuresAreReported) {
  TempDir temp;
  const fs::path& dir = temp.path;
  {
    // A folder that does not exist cannot hold the database.
    EXPECT_THROW(Connect(mddSQLite, (dir / "none" / "x.db").string()), Exception);
    auto link = Connect(mddSQLite, (dir / "f.db").string());
    EXPECT_EQ(link->Connected(), true);
    EXPECT_THROW(Exec(*link, "select * from missing"), Exception);
    // Each half is valid alone, so what gets refused is the second statement in one text.
    EXPECT_THROW(Exec(*link, "create table a (x); drop table a"), Exception);
    // Long data has no place in this link.
    Exec(*link, "create table b (x text)");
    TMParams ps(nullptr);
    ps.AdjustToQueryText("insert into b values (:x)", nullptr, false);
    ps.ByName("x")->SetAsString("v");
    ps.ByName("x")->LongDataOption = plongdataText;
    try {
      link->ExecSQL("insert into b values (:x)", &ps);
      ADD_FAILURE();
    } catch (const EMDataError& e) {
      EXPECT_EQ(e.Code(), 399);
    }
    // The refusal comes while the text is being prepared, before anything is sent, so the table
    // stays empty.
    EXPECT_EQ(CountRows(*link, "select count(*) from b"), 0);
    link->SetConnected(false);
    try {
      TMClientResultSet r(link.get(), nullptr);
      r.Open("select 1", nullptr);
      ADD_FAILURE();
    } catch (const EMDataError& e) {
      EXPECT_EQ(e.Code(), 391);
    }
  }
}

// A private PostgreSQL cluster: initdb in a temporary folder, the server
// listening only on a Unix socket there, stopped and removed at the end.
class PgCluster {
 public:
  // Trouble is reported through skip_ and an early return, not by throwing, so a machine without a
  // usable server skips the tests instead of failing them. Callers must look at Skip() before
  // using Options().
  PgCluster() {
    // Debian keeps the server tools off the PATH, in the version's folder.
    std::string bin;
    std::error_code ec;
    // With the error_code form a missing folder gives an empty loop, which leaves bin empty and
    // leads to the skip below.
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      const fs::path b = e.path() / "bin";
      if (fs::exists(b / "initdb") && fs::exists(b / "pg_ctl") && b.string() > bin) bin = b.string();
    }
    if (bin.empty()) {
      skip_ = "PostgreSQL server tools (initdb, pg_ctl) not found under /usr/lib/postgresql";
      return;
    }
    dir_ = MakeTempDir("qxpg");
    // initdb refuses root: the cluster then runs as the postgres user.
    std::string prefix;
    if (std::system("[ \"$(id -u)\" -eq 0 ]") == 0) {
      const char* user = std::system("id postgres >/dev/null 2>&1") == 0 ? "postgres" : "nobody";
      // The folder was made by root, so it has to be handed over before the other user can create
      // the data folder in it.
      std::system(("chown " + std::string(user) + " '" + dir_.string() + "'").c_str());
      prefix = std::string("runuser -u ") + user + " -- ";
    }
    const std::string d = dir_.string();
    // Trust authentication means no password is needed, so Connect can supply the options alone.
    // The superuser named by -U must match the user in Options(). Skipping the sync saves time on
    // data that is thrown away.
    const std::string init = prefix + bin + "/initdb -D '" + d + "/data' -A trust -U qx -E UTF8 --locale=C --no-sync >'" +
                             d + "/initdb.log' 2>&1";
    if (std::system(init.c_str()) != 0) {
      skip_ = "initdb failed (see " + d + "/initdb.log)";
      return;
    }
    // -w makes pg_ctl wait, up to 60 seconds, until the server is ready; without it the first
    // connection could come too early. The trailing space is for the command appended by the start
    // and by the destructor.
    ctl_ = prefix + bin + "/pg_ctl -D '" + d + "/data' -w -t 60 ";
    // -k puts the socket into the temporary folder and the empty listen_addresses turns TCP off,
    // so clusters of parallel runs do not compete for a port. -F does without fsync.
    const std::string start = ctl_ + "-l '" + d + "/server.log' -o \"-k '" + d +
                              "' -c listen_addresses='' -F\" start >/dev/null 2>&1";
    if (std::system(start.c_str()) != 0) {
      skip_ = "the PostgreSQL server did not start (see " + d + "/server.log)";
      return;
    }
    started_ = true;
  }
  ~PgCluster() {
    // The server must be down before its folder is removed. An immediate stop skips the orderly
    // shutdown, which costs nothing when the data is discarded next.
    if (started_) std::system((ctl_ + "-m immediate stop >/dev/null 2>&1").c_str());
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }
  const std::string& Skip() const { return skip_; }
  std::string Options(const char* db = "postgres") const {
    // A host that begins with a slash is taken by the PostgreSQL client as the folder of the Unix
    // socket, not as a network name.
    return "host=" + dir_.string() + " dbname=" + db + " user=qx connect_timeout=10";
  }

 private:
  fs::path dir_;
  std::string ctl_;
  std::string skip_;
  bool started_ = false;
};

TEST(PostgreSQLLink, BatchesHostileValuesAndTransactions) {
  // Declared first, so the links made below close before the server is stopped.
  PgCluster cluster;
  if (!cluster.Skip().empty()) GTEST_SKIP() << cluster.Skip();
  auto link = Connect(mddPostgreSQL, cluster.Options());
  auto watcher = Connect(mddPostgreSQL, cluster.Options());
  // The column types differ from the SQLite table because integer is only 32 bits wide in
  // PostgreSQL, and timestamp(3) keeps the milliseconds that are compared. Its text cannot hold a
  // zero byte, hence the false.
  RunScenario(*link, *watcher,
              "create table t (id integer, txt text, n bigint, f double precision, d timestamp(3))", false);

  // A zero byte cannot be stored: refused, not cut short.
  TMParams ps(nullptr);
  ps.AdjustToQueryText("insert into t (id, txt) values (9999, :x)", nullptr, false);
  ps.ByName("x")->SetAsString(std::string("a\0b", 3));
  EXPECT_THROW(link->ExecSQL("insert into t (id, txt) values (9999, :x)", &ps), Exception);
  EXPECT_EQ(CountRows(*watcher, "select count(*) from t where id = 9999"), 0);

  // A failed statement inside a transaction: the group is undone, the
  // transaction lives on for a rollback.
  link->StartTransaction();
  TMUpdate up(nullptr);
  up.SetLink(link.get());
  up.SQL()->SetText(AnsiString("insert into t (id, n) values (:id, :n)"));
  up.ParamByName("id")->SetAsString("77");
  up.ParamByName("n")->SetAsString("not a number");
  EXPECT_THROW(up.ExecSQL(), Exception);
  // After an error PostgreSQL refuses further statements in a transaction until it is rolled back,
  // fully or to a savepoint. That this count runs at all shows that the failed group was undone on
  // its own.
  EXPECT_EQ(CountRows(*link, "select count(*) from t where id = 77"), 0);
  link->Rollback();

  // Wrong credentials name the failure, not the password.
  auto bad = std::make_unique<TMClientLink>(nullptr);
  bad->SetDriver(mddPostgreSQL);
  bad->OnBeforeConnect.Code = [&](TMCustomDBLink*, AnsiString& a, AnsiString& b) {
    // The cluster asks for no password, so it is the unknown database that makes the connection
    // fail while a password has been supplied.
    a = cluster.Options("no_such_db");
    b = "s3cret-pw";
  };
  try {
    bad->SetConnected(true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.MessageA().find("s3cret-pw"), std::string::npos);
  }
  EXPECT_FALSE(bad->Connected());
}

// A parameterised query in cached mode, edited, written back through
// parameterised updates in a transaction and read back. The server knows
// its row count, so counting copies nothing.
TEST(PostgreSQLLink, CachedQueryAppliesThroughUpdates) {
  PgCluster cluster;
  if (!cluster.Skip().empty()) GTEST_SKIP() << cluster.Skip();
  auto link = Connect(mddPostgreSQL, cluster.Options());
  Exec(*link, "create table q (id integer primary key, v text)");
  for (int i = 0; i < 6; ++i) Exec(*link, "insert into q values (" + IntToStr(i) + ", 'r" + IntToStr(i) + "')");

  TKMQuery query(nullptr);
  query.SetLink(link.get());
  query.SQL()->SetText(AnsiString("select id, v from q where id >= :low order by id"));
  query.SetCachedUpdates(true);
  query.ParamByName("low")->SetAsString("2");
  query.Open();
  EXPECT_TRUE(query.GetCountKnown());
  // Six rows with ids 0 to 5 are stored and low is 2, which leaves ids 2, 3, 4 and 5.
  EXPECT_EQ(query.GetCount(), 4);
  EXPECT_EQ(query.RowsFetched(), 1);
  // The query stands on its first row, id 2, after opening. Position 1 is id 3, which is deleted,
  // and id 50 is appended, so each kind of change occurs once.
  query.FieldByName("v")->SetAsString(A("zmieniony 'ż'"));
  query.SetPosition(1);
  query.Delete();
  query.Append();
  query.FieldByName("id")->SetAsInteger(50);
  query.FieldByName("v")->SetAsString("new");

  TMUpdate upd(nullptr), ins(nullptr), del(nullptr);
  for (TMUpdate* u : {&upd, &ins, &del}) u->SetLink(link.get());
  upd.SQL()->SetText(AnsiString("update q set v = :v where id = :key"));
  ins.SQL()->SetText(AnsiString("insert into q (id, v) values (:id, :v)"));
  del.SQL()->SetText(AnsiString("delete from q where id = :key"));
  // Runs for each changed row and picks the statement by kind. Update and delete take their key
  // from GetPreviousInteger, because the condition has to match the row as it stands in the table,
  // not as edited.
  query.OnUpdateRecord.Code = [&](TKMQuery* q, TMUpdateKind k, TMUpdateResult&, bool&) {
    TMField* id = q->FieldByName("id");
    if (k == mukInsert) {
      ins.ParamByName("id")->SetAsString(id->GetAsString());
      ins.ParamByName("v")->SetAsString(q->FieldByName("v")->GetAsString());
      ins.ExecSQL();
    } else if (k == mukModify) {
      upd.ParamByName("key")->SetAsString(IntToStr(id->GetPreviousInteger()));
      upd.ParamByName("v")->SetAsString(q->FieldByName("v")->GetAsString());
      upd.ExecSQL();
    } else {
      del.ParamByName("key")->SetAsString(IntToStr(id->GetPreviousInteger()));
      del.ExecSQL();
    }
  };
  // The three statements share one transaction and so become visible together.
  link->StartTransaction();
  query.ApplyUpdates(mumAll);
  link->Commit();
  EXPECT_EQ(query.ModifiedCount() + query.InsertedCount() + query.DeletedCount(), 0);

  query.Close();
  query.SetCachedUpdates(false);
  // Starting from 0 brings in rows 0 and 1 as well, which the edited query did not hold and which
  // must be unchanged. Row 3 has to be missing.
  query.ParamByName("low")->SetAsString("0");
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.push_back(query.FieldByName("id")->GetAsString() + "=" + query.FieldByName("v")->GetAsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"0=r0", "1=r1", "2=" + A("zmieniony 'ż'"), "4=r4", "5=r5", "50=new"}));
}

}  // namespace
