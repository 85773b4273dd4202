#pragma once
// The database clients under the concrete link: one connection, its
// transactions, statements with values bound by position, and row
// cursors. Texts cross as Windows-1250 on this side; the clients convert
// to and from the database's UTF-8. Nothing here names a client library's
// types: the SQLite and PostgreSQL clients live in their own files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

// A database refused a connection or a statement.
QX_EXCEPTION(EMDbClientError, Exception)

// One value bound to a placeholder.
struct TMDbValue {
  enum Kind { Null, Integer, Float, Text, DateTime };
  Kind kind = Null;
  std::int64_t integer = 0;
  double number = 0;
  AnsiString text;  // Windows-1250
  TDateTime dateTime = 0;
};

// The type of a result column as the client reads it.
enum class TMDbColumnType { Text, Integer, Float, DateTime };

class TMDbCursor {
 public:
  virtual ~TMDbCursor() = default;
  virtual int ColumnCount() = 0;
  virtual AnsiString ColumnName(int column) = 0;
  virtual TMDbColumnType ColumnType(int column) = 0;
  // Moves to the next row; false after the last one.
  virtual bool Next() = 0;
  // The number of rows when the client knows it without reading; -1 when
  // it does not.
  virtual int KnownRowCount() = 0;
  virtual bool IsNull(int column) = 0;
  virtual AnsiString Text(int column) = 0;
  virtual std::int64_t Integer(int column) = 0;
  virtual double Float(int column) = 0;
  virtual TDateTime DateTime(int column) = 0;
};

class TMDbStatement {
 public:
  virtual ~TMDbStatement() = default;
  // How many placeholders the database found in the text.
  virtual int PlaceholderCount() = 0;
  // Runs the statement once with these values.
  virtual void Run(const std::vector<TMDbValue>& values) = 0;
};

class TMDbConnection {
 public:
  virtual ~TMDbConnection() = default;
  // The text uses "?" placeholders outside quoted strings.
  virtual std::unique_ptr<TMDbStatement> Prepare(const AnsiString& sql) = 0;
  virtual std::unique_ptr<TMDbCursor> Query(const AnsiString& sql, const std::vector<TMDbValue>& values) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() = 0;
  virtual bool Alive() = 0;
};

// Opens a SQLite database file (created when missing). Raises on failure.
std::unique_ptr<TMDbConnection> OpenSQLiteConnection(const AnsiString& fileName, const AnsiString& password);
// Opens a PostgreSQL connection from libpq connection options
// ("host=... dbname=..."); the password, when given, is passed apart from
// them. Raises on failure.
std::unique_ptr<TMDbConnection> OpenPostgreSQLConnection(const AnsiString& options, const AnsiString& password);

// "?" placeholders outside quoted strings and comments counted and, when
// numbered, replaced by "$1", "$2", ... (PostgreSQL's form).
AnsiString NumberPlaceholders(const AnsiString& sql, int& count);

// Date-times as ISO-8601 text to the millisecond, and back (a date alone,
// a "T" or blank between date and time, seconds and fractions optional).
AnsiString DateTimeToIso(TDateTime value);
bool IsoToDateTime(const std::string& text, TDateTime& value);

// The raised error of a client, with the database's own message.
[[noreturn]] void RaiseDbError(const AnsiString& what, const std::string& utf8Message);
