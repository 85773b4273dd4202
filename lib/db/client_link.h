#pragma once
// TMClientLink: the concrete database link over the SQLite and PostgreSQL
// clients, with its result set and parameterised statement. Driver picks
// the database: SQLite (the default) takes the first connect text as its
// database file; PostgreSQL takes it as connection options
// ("host=/tmp/x dbname=labels user=qx") and the second text as the
// password. Both texts come from OnBeforeConnect and are forgotten once the
// connection is made.
//
// Statements go out with "?" placeholders and the values bound apart from
// the text, in the order the parameter scan lists them; a statement whose
// placeholders do not match its values is refused before it runs. Neither
// dialect takes "\" as an escape in quoted strings.
#include <deque>
#include <memory>
#include <vector>

#include "lib/data/db_link.h"
#include "platform/db/db_client.h"

class TVexListOfIntegers;

enum TMDbDriver : std::int32_t { mddSQLite = 0, mddPostgreSQL = 1 };

class TMClientLink : public TMCustomDBLink {
  QX_PERSISTENT(TMClientLink, TMCustomDBLink)
 public:
  explicit TMClientLink(TComponent* owner);
  ~TMClientLink() override;

  TMDbDriver Driver() const { return driver_; }
  // Only while disconnected.
  void SetDriver(TMDbDriver driver);

  TMCustomResultSet* CreateResultSet(TMLinkedQuery* query) override;
  TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* update, int arraySize) override;
  bool InTransaction() override;
  bool IsReallyConnected() override;
  bool BackslashEscapes() const override { return false; }

  // The open connection; DT 391 when there is none.
  TMDbConnection& Connection();
  // The text to send and the values to bind, in placeholder order. Long
  // data answers DT 399.
  AnsiString PrepareText(const AnsiString& sql, TMParams* params, std::vector<int>& order);
  static std::vector<TMDbValue> Values(TMParams* params, const std::vector<int>& order);
  // DT-free check that the database saw one placeholder per value.
  static void CheckPlaceholders(int found, std::size_t values);

 protected:
  void DoConnect(const AnsiString& first, const AnsiString& second) override;
  void DoDisconnect() override;
  void DoStartTransaction() override;
  void DoCommit() override;
  void DoRollback() override;
  void DoExecSQL(const AnsiString& sql, TMParams* params) override;

 private:
  TMDbDriver driver_ = mddSQLite;
  std::unique_ptr<TMDbConnection> connection_;
};

// A result read row by row from the client; rows met are kept, so any row
// up to the furthest read can be visited again. While ExternalIndexData
// holds a row's handle, values are read from that row.
class TMClientResultSet : public TMCustomResultSet {
 public:
  TMClientResultSet(TMClientLink* link, TMLinkedQuery* query) : TMCustomResultSet(link, query) {}

  int GetColumnCount() override { return static_cast<int>(names_.size()); }
  int GetRowPosition() override { return position_; }
  void SetRowPosition(int row) override;
  int GetRowCount() override;
  bool GetRowCountKnown() override;
  bool IsResultEmpty() override;
  AnsiString GetColumnName(int column) override;
  TMFieldType GetColumnType(int column) override;
  void DoOpen(const AnsiString& sql, TMParams* params) override;
  bool IsColumnNull(int column) override;
  AnsiString GetColumnString(int column) override;
  // Raises when the value does not fit 32 bits (it is never cut).
  int GetColumnInteger(int column) override;
  double GetColumnFloat(int column) override;
  mextended GetColumnExtended(int column) override { return GetColumnFloat(column); }
  TDateTime GetColumnDateTime(int column) override;
  // Every row met is kept where it stands, so a row's handle stays valid
  // for the life of the result and serves an external index.
  bool SupportsExternalIndex() override { return true; }
  void* GetCurrentRowData() override;

 private:
  struct Cell {
    bool null = true;
    AnsiString text;
    std::int64_t integer = 0;
    double number = 0;
    TDateTime dateTime = 0;
  };
  using Row = std::vector<Cell>;
  bool ReadRow();
  const Cell& At(int column);

  std::unique_ptr<TMDbCursor> cursor_;
  std::vector<AnsiString> names_;
  std::vector<TMFieldType> types_;
  std::deque<Row> rows_;
  bool atEnd_ = false;
  int position_ = -1;
};

// Rows buffered in arrays and sent in groups; each group goes whole or
// not at all.
class TMClientSQLUpdate : public TMCustomSQLUpdate {
 public:
  TMClientSQLUpdate(TMClientLink* link, TMUpdate* update, int arraySize)
      : TMCustomSQLUpdate(update), link_(link), arraySize_(arraySize) {}

  int GetArraySize() override { return arraySize_; }
  void DoDestroyArrays(TMParams* params) override;
  void DoCreateArrays(const AnsiString& sql, TMParams* params) override;
  void DoPrepare(TMParams* params) override;
  void DoAddRow(TMParams* params, int row) override;
  void DoFetchRows(TMParams* params, int rowCount) override;

 private:
  TMClientLink* link_;
  int arraySize_;
  AnsiString text_;
  std::vector<int> order_;
  std::vector<std::vector<TMDbValue>> rows_;
  std::unique_ptr<TMDbStatement> statement_;
};
