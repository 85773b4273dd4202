// The PostgreSQL client: one server connection in UTF-8, its transactions,
// prepared statements with positional values sent as text apart from the
// statement, and results read whole.
#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/db/db_client.h"
#include "platform/rtl/conversions.h"

namespace {

// Type numbers of the server's built-in types.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

// Texts of the values, kept alive for one call.
struct TextValues {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  explicit TextValues(const std::vector<TMDbValue>& values) {
    texts.resize(values.size());
    pointers.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const TMDbValue& v = values[i];
      char buf[64];
      switch (v.kind) {
        case TMDbValue::Null: pointers[i] = nullptr; continue;
        case TMDbValue::Integer: texts[i] = std::to_string(v.integer); break;
        case TMDbValue::Float:
          std::snprintf(buf, sizeof buf, "%.17g", v.number);
          texts[i] = buf;
          break;
        case TMDbValue::DateTime: texts[i] = DateTimeToIso(v.dateTime); break;
        case TMDbValue::Text:
          // Values go as C texts: a zero byte would cut the value short
          // without a word, and the server's texts cannot hold one anyway.
          if (v.text.find('\0') != AnsiString::npos)
            throw EMDbClientError("binding value " + IntToStr(static_cast<int>(i) + 1) +
                                  ": PostgreSQL text cannot hold the character of code 0");
          texts[i] = AnsiToUtf8(v.text);
          break;
      }
      pointers[i] = texts[i].c_str();
    }
  }
};

void Check(PGconn* c, PGresult* r, const AnsiString& what) {
  const ExecStatusType s = PQresultStatus(r);
  if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
  const std::string m = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
  PQclear(r);
  RaiseDbError(what, m);
}

class PgStatement : public TMDbStatement {
 public:
  PgStatement(PGconn* c, const AnsiString& sql) : c_(c) {
    static std::atomic<int> counter{0};
    name_ = "qx_stmt_" + std::to_string(++counter);
    int count = 0;
    const std::string text = AnsiToUtf8(NumberPlaceholders(sql, count));
    Check(c_, PQprepare(c_, name_.c_str(), text.c_str(), 0, nullptr), "preparing statement");
    PGresult* d = PQdescribePrepared(c_, name_.c_str());
    Check(c_, d, "preparing statement");
    params_ = PQnparams(d);
    PQclear(d);
  }
  ~PgStatement() override {
    // The name is the statement's own, made above.
    PQclear(PQexec(c_, ("DEALLOCATE " + name_).c_str()));
  }
  int PlaceholderCount() override { return params_; }
  void Run(const std::vector<TMDbValue>& values) override {
    TextValues t(values);
    PGresult* r = PQexecPrepared(c_, name_.c_str(), static_cast<int>(values.size()), t.pointers.data(), nullptr,
                                 nullptr, 0);
    Check(c_, r, "running statement");
    PQclear(r);
  }

 private:
  PGconn* c_;
  std::string name_;
  int params_ = 0;
};

class PgCursor : public TMDbCursor {
 public:
  PgCursor(PGconn* c, const AnsiString& sql, const std::vector<TMDbValue>& values) {
    int count = 0;
    const std::string text = AnsiToUtf8(NumberPlaceholders(sql, count));
    if (count != static_cast<int>(values.size()))
      throw EMDbClientError("opening query: the text has " + IntToStr(count) + " placeholders for " +
                            IntToStr(static_cast<int>(values.size())) + " values");
    TextValues t(values);
    r_ = PQexecParams(c, text.c_str(), count, nullptr, t.pointers.data(), nullptr, nullptr, 0);
    Check(c, r_, "opening query");
  }
  ~PgCursor() override { PQclear(r_); }

  int ColumnCount() override { return PQnfields(r_); }
  AnsiString ColumnName(int col) override { return Utf8ToAnsi(PQfname(r_, col)); }
  TMDbColumnType ColumnType(int col) override {
    switch (PQftype(r_, col)) {
      case kInt2:
      case kInt4: return TMDbColumnType::Integer;
      case kFloat4:
      case kFloat8:
      case kNumeric: return TMDbColumnType::Float;
      case kDate:
      case kTimestamp:
      case kTimestampTz: return TMDbColumnType::DateTime;
      case kInt8:  // read as text so no digit is lost
      case kBool:
      default: return TMDbColumnType::Text;
    }
  }
  bool Next() override {
    if (row_ < PQntuples(r_)) ++row_;
    return row_ < PQntuples(r_);
  }
  int KnownRowCount() override { return PQntuples(r_); }
  bool IsNull(int col) override { return PQgetisnull(r_, row_, col) != 0; }
  AnsiString Text(int col) override {
    return Utf8ToAnsi(std::string_view(PQgetvalue(r_, row_, col), static_cast<std::size_t>(PQgetlength(r_, row_, col))));
  }
  std::int64_t Integer(int col) override {
    std::int64_t v = 0;
    if (!TryStrToInt64(PQgetvalue(r_, row_, col), v)) throw EMDbClientError("reading column: not an integer");
    return v;
  }
  double Float(int col) override { return std::strtod(PQgetvalue(r_, row_, col), nullptr); }
  TDateTime DateTime(int col) override {
    TDateTime v = 0;
    if (!IsoToDateTime(PQgetvalue(r_, row_, col), v)) throw EMDbClientError("reading column: not a date-time");
    return v;
  }

 private:
  PGresult* r_ = nullptr;
  int row_ = -1;
};

class PgConnection : public TMDbConnection {
 public:
  PgConnection(const AnsiString& options, const AnsiString& password) {
    const std::string dsn = AnsiToUtf8(options);
    const std::string pw = AnsiToUtf8(password);
    const char* keys[] = {"dbname", "client_encoding", password.empty() ? nullptr : "password", nullptr};
    const char* vals[] = {dsn.c_str(), "UTF8", password.empty() ? nullptr : pw.c_str(), nullptr};
    c_ = PQconnectdbParams(keys, vals, 1);
    if (!c_ || PQstatus(c_) != CONNECTION_OK) {
      const std::string m = c_ ? PQerrorMessage(c_) : "out of memory";
      PQfinish(c_);
      RaiseDbError("connecting", m);
    }
  }
  ~PgConnection() override { PQfinish(c_); }

  std::unique_ptr<TMDbStatement> Prepare(const AnsiString& sql) override {
    return std::make_unique<PgStatement>(c_, sql);
  }
  std::unique_ptr<TMDbCursor> Query(const AnsiString& sql, const std::vector<TMDbValue>& values) override {
    return std::make_unique<PgCursor>(c_, sql, values);
  }
  void Begin() override { Exec("BEGIN"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  bool InTransaction() override {
    const PGTransactionStatusType s = PQtransactionStatus(c_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
  }
  bool Alive() override { return PQstatus(c_) == CONNECTION_OK; }

 private:
  void Exec(const char* sql) { PQclear(CheckedExec(sql)); }
  PGresult* CheckedExec(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    Check(c_, r, sql);
    return r;
  }
  PGconn* c_ = nullptr;
};

}  // namespace

std::unique_ptr<TMDbConnection> OpenPostgreSQLConnection(const AnsiString& options, const AnsiString& password) {
  return std::make_unique<PgConnection>(options, password);
}
