/*
 * Connects the data layer to a database client, PostgreSQL or SQLite. A statement takes the same
 * path whether it is executed, queried or run in groups: PrepareText swaps named markers for
 * positional placeholders and notes which parameter each one needs, then Values turns those
 * parameters into typed values in that order. The text and the order list belong together and must
 * come from the same scan. Result sets read rows on demand and keep them, so positions can move
 * back; updates collect rows of values first and send them as one group.
 */
#include "lib/db/client_link.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "lib/data/query_params.h"
#include "lib/data/sql_update.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/vex_integers.h"
#include "platform/rtl/conversions.h"

namespace {

// Marked noreturn so that callers can go straight on to use what they have just checked.
[[noreturn]] void RaiseData(std::int32_t code) { EMException::Raise<EMDataError>(code, ""); }

void Run(TMDbConnection& c, const char* sql) { c.Prepare(sql)->Run({}); }

// The data layer's type of a column the client read.
TMFieldType FieldType(TMDbColumnType type) {
  // There is no default case: text, like a value outside the listed ones, falls through to the
  // string type.
  switch (type) {
    case TMDbColumnType::Integer: return mftInteger;
    case TMDbColumnType::Float: return mftFloat;
    case TMDbColumnType::DateTime: return mftDateTime;
    case TMDbColumnType::Text: break;
  }
  return mftString;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMClientLink

TMClientLink::TMClientLink(TComponent* owner) : TMCustomDBLink(owner) {}

// Done here rather than left to the base class, whose destructor can no longer reach this class's
// overrides.
TMClientLink::~TMClientLink() { ShutDown(); }

void TMClientLink::SetDriver(TMDbDriver driver) {
  // DoConnect reads driver_ to choose the client, so a change during a connection would leave
  // driver_ disagreeing with the open one.
  if (Connected()) throw EMDbClientError("The database driver cannot change while the link is connected");
  driver_ = driver;
}

// The way to the connection for code that needs one: it raises when there is none, so the
// reference is valid until DoDisconnect or the next DoConnect.
TMDbConnection& TMClientLink::Connection() {
  if (!connection_) RaiseData(391);
  return *connection_;
}

void TMClientLink::DoConnect(const AnsiString& first, const AnsiString& second) {
  connection_ = driver_ == mddPostgreSQL ? OpenPostgreSQLConnection(first, second) : OpenSQLiteConnection(first, second);
}

void TMClientLink::DoDisconnect() { connection_.reset(); }

bool TMClientLink::InTransaction() { return Connection().InTransaction(); }

// Tests connection_ directly instead of calling Connection(), so a closed link answers false
// rather than raising.
bool TMClientLink::IsReallyConnected() { return connection_ && connection_->Alive(); }

void TMClientLink::DoStartTransaction() { Connection().Begin(); }
void TMClientLink::DoCommit() { Connection().Commit(); }
void TMClientLink::DoRollback() { Connection().Rollback(); }

// Fills order with one parameter index per placeholder, repeats included: "a = :p and b = :q and c
// = :p" becomes "a = ? and b = ? and c = ?" with order 0, 1, 0. Without params the text goes
// through unchanged and order is left empty.
AnsiString TMClientLink::PrepareText(const AnsiString& sql, TMParams* params, std::vector<int>& order) {
  order.clear();
  if (!params) return sql;
  TVexListOfIntegers list(100);
  const AnsiString text = params->AdjustToQueryText(sql, &list, false, BackslashEscapes());
  for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetValues(i));
  return text;
}

// Returns one value per entry of order, so a parameter used twice is sent twice. params may be
// null only when order is empty, as PrepareText leaves it in that case.
std::vector<TMDbValue> TMClientLink::Values(TMParams* params, const std::vector<int>& order) {
  std::vector<TMDbValue> values;
  values.reserve(order.size());
  for (int index : order) {
    TMParam* p = params->GetParams(index);
    TMDbValue v;
    // Checked before null, so a parameter with a long data option is refused even when it has no
    // value.
    if (p->LongDataOption != plongdataNone) RaiseData(399);
    // A valid typed cache is the current value (setting a text drops them
    // all), and goes typed: its text form is the regional one.
    // A valid typed cache is the current value (setting a text drops them
    // all) and goes typed, picked in the order the text form is built in:
    // that text is the regional one, not the database's.
    const bool floatType = p->DataType == mftFloat || p->DataType == mftExtended;
    // The cache matching DataType wins; failing that, the first valid one of integer, float and
    // date-time. A string parameter with only IntegerValid set goes as an integer, while a float
    // parameter with both integer and float valid goes as a float. 0 means no valid cache, so the
    // text is sent.
    int kind = 0;
    if (p->DataType == mftInteger && p->IntegerValid)
      kind = 1;
    else if (floatType && p->FloatValid)
      kind = 2;
    else if (p->DataType == mftDateTime && p->DateTimeValid)
      kind = 3;
    else
      kind = p->IntegerValid ? 1 : p->FloatValid ? 2 : p->DateTimeValid ? 3 : 0;
    // Null is tested before kind, so a cache still marked valid under IsNull does not reach the
    // database.
    if (p->IsNull) {
      v.kind = TMDbValue::Null;
    } else if (kind == 1) {
      v.kind = TMDbValue::Integer;
      v.integer = p->IntegerValue;
    } else if (kind == 2) {
      v.kind = TMDbValue::Float;
      v.number = p->FloatValue;
    } else if (kind == 3) {
      v.kind = TMDbValue::DateTime;
      v.dateTime = p->DateTimeValue;
    } else {
      v.kind = TMDbValue::Text;
      v.text = p->GetAsString();
    }
    values.push_back(std::move(v));
  }
  return values;
}

void TMClientLink::CheckPlaceholders(int found, std::size_t values) {
  // A marker inside a comment, or a "?" in a macro's text, would shift
  // every value after it to the wrong place.
  if (found != static_cast<int>(values))
    throw EMDbClientError("The statement has " + IntToStr(found) + " placeholders for " +
                          IntToStr(static_cast<int>(values)) + " parameter values");
}

void TMClientLink::DoExecSQL(const AnsiString& sql, TMParams* params) {
  std::vector<int> order;
  const AnsiString text = PrepareText(sql, params, order);
  // Values are gathered before the statement is prepared, so a parameter that cannot be sent
  // raises first.
  std::vector<TMDbValue> values = Values(params, order);
  auto st = Connection().Prepare(text);
  CheckPlaceholders(st->PlaceholderCount(), values.size());
  st->Run(values);
}

TMCustomResultSet* TMClientLink::CreateResultSet(TMLinkedQuery* query) { return new TMClientResultSet(this, query); }

TMCustomSQLUpdate* TMClientLink::CreateSQLUpdate(TMUpdate* update, int arraySize) {
  return new TMClientSQLUpdate(this, update, arraySize);
}

// ---------------------------------------------------------------------------
// TMClientResultSet

void TMClientResultSet::DoOpen(const AnsiString& sql, TMParams* params) {
  auto* link = static_cast<TMClientLink*>(Link);
  std::vector<int> order;
  const AnsiString text = link->PrepareText(sql, params, order);
  cursor_ = link->Connection().Query(text, TMClientLink::Values(params, order));
  rows_.clear();
  atEnd_ = false;
  position_ = -1;
  // Settles whether there is a row at all. Its cells are not kept, since types_ is still empty
  // here or left from an earlier opening.
  ReadRow();
  names_.clear();
  types_.clear();
  for (int c = 0; c < cursor_->ColumnCount(); ++c) {
    names_.push_back(cursor_->ColumnName(c));
    types_.push_back(FieldType(cursor_->ColumnType(c)));
  }
  // The first row was read under the types before they were known.
  if (!rows_.empty()) {
    // A result with rows is therefore queried twice and an empty one once. atEnd_ has to be reset
    // with the new cursor, or ReadRow would refuse to read.
    rows_.clear();
    cursor_ = link->Connection().Query(text, TMClientLink::Values(params, order));
    atEnd_ = false;
    ReadRow();
  }
  position_ = rows_.empty() ? -1 : 0;
}

// Appends the next row to rows_ and returns false when there is none. The end is remembered in
// atEnd_, so the cursor is not asked again after it.
bool TMClientResultSet::ReadRow() {
  if (atEnd_ || !cursor_) return false;
  if (!cursor_->Next()) {
    atEnd_ = true;
    return false;
  }
  Row row(static_cast<std::size_t>(cursor_->ColumnCount()));
  for (std::size_t c = 0; c < row.size(); ++c) {
    Cell& cell = row[c];
    const int col = static_cast<int>(c);
    cell.null = cursor_->IsNull(col);
    if (cell.null) continue;
    // The text is kept for every type: GetColumnInteger parses it for columns that are not
    // integers and quotes it in its range error.
    cell.text = cursor_->Text(col);
    const TMFieldType type = c < types_.size() ? types_[c] : mftString;
    if (type == mftInteger) cell.integer = cursor_->Integer(col);
    if (type == mftFloat || type == mftExtended) cell.number = cursor_->Float(col);
    if (type == mftDateTime) cell.dateTime = cursor_->DateTime(col);
  }
  rows_.push_back(std::move(row));
  return true;
}

// Reads only as far as the row asked for. With 3 rows in all, asking for row 5 ends on position 2;
// with no rows it gives -1.
void TMClientResultSet::SetRowPosition(int row) {
  if (row < 0) {
    position_ = -1;
    return;
  }
  while (static_cast<int>(rows_.size()) <= row && ReadRow()) {
  }
  // Past the end the position stays on the last row, which tells the
  // caller the row asked for does not exist.
  position_ = row < static_cast<int>(rows_.size()) ? row : static_cast<int>(rows_.size()) - 1;
}

// Reads all the remaining rows into memory to count them; position_ does not move.
int TMClientResultSet::GetRowCount() {
  while (ReadRow()) {
  }
  return static_cast<int>(rows_.size());
}

// True when GetRowCount has nothing left to read, or when the cursor can already tell the number.
bool TMClientResultSet::GetRowCountKnown() { return atEnd_ || (cursor_ && cursor_->KnownRowCount() >= 0); }

// Correct without reading further, because DoOpen has already tried to fetch the first row.
bool TMClientResultSet::IsResultEmpty() { return rows_.empty(); }

AnsiString TMClientResultSet::GetColumnName(int column) {
  if (column < 0 || column >= GetColumnCount()) EMException::Raise<EMDataError>(336, IntToStr(column));
  return names_[static_cast<std::size_t>(column)];
}

TMFieldType TMClientResultSet::GetColumnType(int column) {
  if (column < 0 || column >= GetColumnCount()) EMException::Raise<EMDataError>(336, IntToStr(column));
  return types_[static_cast<std::size_t>(column)];
}

// The pointer is to a Row inside rows_, the same type At expects in ExternalIndexData.
void* TMClientResultSet::GetCurrentRowData() {
  if (position_ < 0 || position_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(position_)];
}

const TMClientResultSet::Cell& TMClientResultSet::At(int column) {
  // A row given through ExternalIndexData takes precedence over position_, so columns of another
  // row can be read without moving the set.
  const Row* current = static_cast<const Row*>(ExternalIndexData);
  if (!current) {
    if (position_ < 0 || position_ >= static_cast<int>(rows_.size())) EMException::Raise<EMDataError>(343, "");
    current = &rows_[static_cast<std::size_t>(position_)];
  }
  const Row& row = *current;
  if (column < 0 || column >= static_cast<int>(row.size())) EMException::Raise<EMDataError>(336, IntToStr(column));
  return row[static_cast<std::size_t>(column)];
}

bool TMClientResultSet::IsColumnNull(int column) { return At(column).null; }

AnsiString TMClientResultSet::GetColumnString(int column) { return At(column).text; }

int TMClientResultSet::GetColumnInteger(int column) {
  const Cell& c = At(column);
  if (c.null) return 0;
  std::int64_t v = c.integer;
  const TMFieldType t = types_[static_cast<std::size_t>(column)];
  if (t != mftInteger) {
    double d = GetColumnFloat(column);
    // The text is tried first because it is exact; rounding the float is the fallback. " 12 "
    // gives 12, "7.6" gives 8, and text with no leading number gives 0.
    if (!TryStrToInt64(Trim(c.text), v)) v = static_cast<std::int64_t>(std::llround(d));
  }
  // Raises instead of cutting the value down: 2147483648 would not survive the cast to int.
  if (v < INT_MIN || v > INT_MAX)
    throw EMDbClientError("Column " + IntToStr(column) + " value " + c.text + " does not fit a 32-bit integer");
  return static_cast<int>(v);
}

double TMClientResultSet::GetColumnFloat(int column) {
  const Cell& c = At(column);
  if (c.null) return 0;
  switch (types_[static_cast<std::size_t>(column)]) {
    case mftInteger: return static_cast<double>(c.integer);
    case mftFloat:
    case mftExtended: return c.number;
    case mftDateTime: return c.dateTime;
    // strtod takes the leading number and ignores the rest: "12abc" gives 12 and "abc" gives 0.
    default: return std::strtod(c.text.c_str(), nullptr);
  }
}

TDateTime TMClientResultSet::GetColumnDateTime(int column) {
  const Cell& c = At(column);
  if (c.null) return 0;
  if (types_[static_cast<std::size_t>(column)] == mftDateTime) return c.dateTime;
  TDateTime v = 0;
  // A column of another type is read as ISO text first; if that fails, its number is taken as the
  // date-time value itself.
  if (IsoToDateTime(c.text, v)) return v;
  return GetColumnFloat(column);
}

// ---------------------------------------------------------------------------
// TMClientSQLUpdate

void TMClientSQLUpdate::DoCreateArrays(const AnsiString& sql, TMParams* params) {
  text_ = link_->PrepareText(sql, params, order_);
  // At least one row, even for an array size of 0. Each starts with no values until DoAddRow fills
  // it.
  rows_.assign(static_cast<std::size_t>(std::max(1, arraySize_)), {});
}

void TMClientSQLUpdate::DoDestroyArrays(TMParams* /*params*/) {
  // Dropping the statement makes the next DoFetchRows prepare again from text_.
  statement_.reset();
  rows_.clear();
}

void TMClientSQLUpdate::DoPrepare(TMParams* /*params*/) {
  statement_ = link_->Connection().Prepare(text_);
  TMClientLink::CheckPlaceholders(statement_->PlaceholderCount(), order_.size());
}

void TMClientSQLUpdate::DoAddRow(TMParams* params, int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) EMException::Raise<EMDataError>(385, IntToStr(row));
  // The values are taken now, so the caller can change the parameters for the next row. Setting
  // the same row again replaces it.
  rows_[static_cast<std::size_t>(row)] = TMClientLink::Values(params, order_);
}

void TMClientSQLUpdate::DoFetchRows(TMParams* /*params*/, int rowCount) {
  // Prepared on first use if DoPrepare was not called, and before the group begins, so a
  // placeholder mismatch raises with no savepoint or transaction opened.
  if (!statement_) DoPrepare(nullptr);
  TMDbConnection& c = link_->Connection();
  // A group goes whole or not at all: inside the caller's transaction under
  // a savepoint, otherwise in a transaction of its own.
  const bool nested = c.InTransaction();
  Run(c, nested ? "SAVEPOINT qx_group" : "BEGIN");
  try {
    for (int i = 0; i < rowCount && i < static_cast<int>(rows_.size()); ++i)
      statement_->Run(rows_[static_cast<std::size_t>(i)]);
  } catch (...) {
    try {
      if (nested) {
        Run(c, "ROLLBACK TO SAVEPOINT qx_group");
        // Rolling back to a savepoint leaves it in place, so it must also be released, or it would
        // stay in the caller's transaction.
        Run(c, "RELEASE SAVEPOINT qx_group");
      } else {
        Run(c, "ROLLBACK");
      }
    } catch (...) {
      // The statement's own error is the one to report.
    }
    throw;
  }
  Run(c, nested ? "RELEASE SAVEPOINT qx_group" : "COMMIT");
}
