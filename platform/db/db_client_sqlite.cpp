// The SQLite client: a database file, its transactions, prepared
// statements with positional values, and row cursors. Date-times are kept
// as ISO-8601 text; columns declared DATE, DATETIME or TIMESTAMP read back
// as date-times.
#include <sqlite3.h>

#include <cctype>
#include <climits>

#include "platform/db/db_client.h"
#include "platform/rtl/conversions.h"

namespace {

[[noreturn]] void Fail(sqlite3* db, const AnsiString& what) {
  RaiseDbError(what, db ? sqlite3_errmsg(db) : "out of memory");
}

std::string Upper(const char* s) {
  std::string u = s ? s : "";
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

TMDbColumnType DeclaredType(const char* decl) {
  const std::string u = Upper(decl);
  if (u.empty()) return TMDbColumnType::Text;
  if (u.find("DATE") != std::string::npos || u.find("TIME") != std::string::npos)
    return TMDbColumnType::DateTime;
  if (u.find("INT") != std::string::npos) return TMDbColumnType::Integer;
  if (u.find("REAL") != std::string::npos || u.find("FLOA") != std::string::npos ||
      u.find("DOUB") != std::string::npos || u.find("NUM") != std::string::npos || u.find("DEC") != std::string::npos)
    return TMDbColumnType::Float;
  return TMDbColumnType::Text;
}

void Bind(sqlite3* db, sqlite3_stmt* st, const std::vector<TMDbValue>& values) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const TMDbValue& v = values[i];
    int rc = SQLITE_OK;
    switch (v.kind) {
      case TMDbValue::Null: rc = sqlite3_bind_null(st, k); break;
      case TMDbValue::Integer: rc = sqlite3_bind_int64(st, k, v.integer); break;
      case TMDbValue::Float: rc = sqlite3_bind_double(st, k, v.number); break;
      case TMDbValue::DateTime: {
        const AnsiString t = DateTimeToIso(v.dateTime);
        rc = sqlite3_bind_text(st, k, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case TMDbValue::Text: {
        const std::string t = AnsiToUtf8(v.text);
        rc = sqlite3_bind_text(st, k, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) Fail(db, "binding value " + IntToStr(k));
  }
}

sqlite3_stmt* PrepareOne(sqlite3* db, const AnsiString& sql) {
  const std::string u = AnsiToUtf8(sql);
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, u.data(), static_cast<int>(u.size()), &st, &tail) != SQLITE_OK) {
    if (st) sqlite3_finalize(st);
    Fail(db, "preparing statement");
  }
  // One statement per call: a second one would run unseen and unbound.
  for (const char* p = tail; p && p < u.data() + u.size(); ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
      if (st) sqlite3_finalize(st);
      throw EMDbClientError("preparing statement: more than one statement in the text");
    }
  if (!st) throw EMDbClientError("preparing statement: the text holds no statement");
  return st;
}

class SQLiteStatement : public TMDbStatement {
 public:
  SQLiteStatement(sqlite3* db, const AnsiString& sql) : db_(db), st_(PrepareOne(db, sql)) {}
  ~SQLiteStatement() override { sqlite3_finalize(st_); }
  int PlaceholderCount() override { return sqlite3_bind_parameter_count(st_); }
  void Run(const std::vector<TMDbValue>& values) override {
    Bind(db_, st_, values);
    int rc;
    while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
    }
    sqlite3_reset(st_);
    if (rc != SQLITE_DONE) Fail(db_, "running statement");
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_;
};

class SQLiteCursor : public TMDbCursor {
 public:
  SQLiteCursor(sqlite3* db, const AnsiString& sql, const std::vector<TMDbValue>& values)
      : db_(db), st_(PrepareOne(db, sql)) {
    try {
      if (sqlite3_bind_parameter_count(st_) != static_cast<int>(values.size()))
        throw EMDbClientError("opening query: the text has " + IntToStr(sqlite3_bind_parameter_count(st_)) +
                              " placeholders for " + IntToStr(static_cast<int>(values.size())) + " values");
      Bind(db_, st_, values);
      Step();
    } catch (...) {
      sqlite3_finalize(st_);
      throw;
    }
  }
  ~SQLiteCursor() override { sqlite3_finalize(st_); }

  int ColumnCount() override { return sqlite3_column_count(st_); }
  AnsiString ColumnName(int c) override {
    const char* n = sqlite3_column_name(st_, c);
    return Utf8ToAnsi(n ? n : "");
  }
  TMDbColumnType ColumnType(int c) override {
    const char* decl = sqlite3_column_decltype(st_, c);
    if (decl) return DeclaredType(decl);
    // An expression: the type of its value in the first row.
    if (!firstRow_) return TMDbColumnType::Text;
    switch (sqlite3_column_type(st_, c)) {
      case SQLITE_INTEGER: return TMDbColumnType::Integer;
      case SQLITE_FLOAT: return TMDbColumnType::Float;
      default: return TMDbColumnType::Text;
    }
  }
  bool Next() override {
    if (pendingFirst_) {
      pendingFirst_ = false;
      return hasRow_;
    }
    if (!hasRow_) return false;
    firstRow_ = false;
    Step();
    return hasRow_;
  }
  int KnownRowCount() override { return -1; }
  bool IsNull(int c) override { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  AnsiString Text(int c) override {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    const int n = sqlite3_column_bytes(st_, c);
    return t ? Utf8ToAnsi(std::string_view(t, static_cast<std::size_t>(n))) : AnsiString();
  }
  std::int64_t Integer(int c) override { return sqlite3_column_int64(st_, c); }
  double Float(int c) override { return sqlite3_column_double(st_, c); }
  TDateTime DateTime(int c) override {
    const int type = sqlite3_column_type(st_, c);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_column_double(st_, c);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    TDateTime v = 0;
    if (!t || !IsoToDateTime(t, v)) throw EMDbClientError("reading column " + IntToStr(c) + ": not a date-time");
    return v;
  }

 private:
  void Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
      hasRow_ = true;
    else if (rc == SQLITE_DONE)
      hasRow_ = false;
    else
      Fail(db_, "reading rows");
  }

  sqlite3* db_;
  sqlite3_stmt* st_;
  bool hasRow_ = false;
  bool pendingFirst_ = true;
  bool firstRow_ = true;
};

class SQLiteConnection : public TMDbConnection {
 public:
  explicit SQLiteConnection(const AnsiString& fileName) {
    const std::string u = AnsiToUtf8(fileName);
    if (sqlite3_open_v2(u.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      RaiseDbError("opening database", m);
    }
    // Another connection's write lock is waited for a while, not refused.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~SQLiteConnection() override { sqlite3_close_v2(db_); }

  std::unique_ptr<TMDbStatement> Prepare(const AnsiString& sql) override {
    return std::make_unique<SQLiteStatement>(db_, sql);
  }
  std::unique_ptr<TMDbCursor> Query(const AnsiString& sql, const std::vector<TMDbValue>& values) override {
    return std::make_unique<SQLiteCursor>(db_, sql, values);
  }
  void Begin() override { Exec("BEGIN"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  bool InTransaction() override { return sqlite3_get_autocommit(db_) == 0; }
  bool Alive() override { return db_ != nullptr; }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, sql);
  }
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<TMDbConnection> OpenSQLiteConnection(const AnsiString& fileName, const AnsiString& /*password*/) {
  // SQLite files carry no password; the second text is not used.
  if (fileName.empty()) throw EMDbClientError("opening database: no database file named");
  return std::make_unique<SQLiteConnection>(fileName);
}
