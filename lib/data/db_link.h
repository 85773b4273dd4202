#pragma once
// The data layer reaches a database only through three abstract classes a
// database client derives from: the link TMCustomDBLink (connection,
// transactions, statements without result), the result TMCustomResultSet a
// link opens for a query, and the array-bound statement TMCustomSQLUpdate a
// link prepares for a parameterised update. The base classes keep the
// state, make the checks and fire the link's OnQuery trace event around
// every database call; the client supplies the Do... operations.
#include <cstdint>
#include <vector>

#include "lib/data/data_types.h"
#include "platform/classes/component.h"
#include "platform/rtl/exceptions.h"

class TMParams;
class TMUpdate;
class TMCustomDBLink;
class TMCustomResultSet;
class TMCustomSQLUpdate;

enum TMQueryContext : std::int32_t {
  qcBeforeExecute = 0,
  qcExecuteSuccess = 1,
  qcExecuteFailure = 2,
  qcBeforeOpen = 3,
  qcOpenSuccess = 4,
  qcOpenFailure = 5,
  qcBeforeFetch = 6,
  qcFetchSuccess = 7,
  qcFetchFailure = 8,
  qcBeforeBeginUpdate = 9,
  qcBeginUpdateSuccess = 10,
  qcBeginUpdateFailure = 11,
  qcBeforePrepareUpdate = 12,
  qcPrepareUpdateSuccess = 13,
  qcPrepareUpdateFailure = 14,
  qcBeforeUpdateFetch = 15,
  qcUpdateFetchSuccess = 16,
  qcUpdateFetchFailure = 17,
};

// The connect texts are credentials (a database name or connection
// options, and a password): the link never traces, logs or keeps them.
using TKMLinkBeforeConnectEvent = TClosure<TMCustomDBLink*, AnsiString&, AnsiString&>;
// (link, SQL text by reference, parameters, context, error or nil).
using TKMLinkQueryEvent = TClosure<TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext, const Exception*>;
// An error the link caught and did not pass on (rollback, freeing arrays).
using TKMLinkDroppedErrorEvent = TClosure<TMCustomDBLink*, const AnsiString&>;

// What a link and its results need of a query that uses them. The query
// dataset implements it; the link's query list holds these.
class TMLinkedQuery {
 public:
  virtual ~TMLinkedQuery() = default;
  virtual AnsiString LinkSQLText() const = 0;
  virtual TMParams* LinkParams() const = 0;
  // Closes the query (the link disconnects).
  virtual void LinkCloseQuery() = 0;
  // The query's SetLink(nil): it removes itself from the link's list.
  virtual void LinkDetachQuery() = 0;
  // The link's dialect changed (rescan the SQL text).
  virtual void LinkDialectChanged() {}
};

class TMCustomDBLink : public TComponent {
  QX_PERSISTENT(TMCustomDBLink, TComponent)
 public:
  explicit TMCustomDBLink(TComponent* owner);
  // Disconnects (reporting nothing) and detaches every query.
  ~TMCustomDBLink() override;

  bool Connected() const { return connected_; }
  void SetConnected(bool value);
  // DT 391 unless connected.
  void CheckConnected() const;
  // DT 392 when a transaction is open; transactions do not nest.
  void StartTransaction();
  // DT 393 without a transaction.
  void Commit();
  // Never raises: without connection or transaction it does nothing, and
  // errors of the client are reported through OnDroppedError only.
  void Rollback();
  // A statement that returns no rows, traced.
  void ExecSQL(const AnsiString& sql, TMParams* params);

  int GetQueryCount() const { return static_cast<int>(queries_.size()); }
  // nil outside 0..count-1.
  TMLinkedQuery* GetQueries(int index) const;
  // Only for the query's SetLink.
  void RegisterQuery(TMLinkedQuery* query);
  void UnregisterQuery(TMLinkedQuery* query);

  // --- what a client supplies
  virtual TMCustomResultSet* CreateResultSet(TMLinkedQuery* query) = 0;
  // The base offers no parameterised statements: DT 398.
  virtual TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* update, int arraySize);
  virtual bool InTransaction() = 0;
  virtual bool IsReallyConnected() { return connected_; }
  // Whether "\" escapes a quote inside the dialect's quoted strings; the
  // parameter scanner follows it.
  virtual bool BackslashEscapes() const { return true; }

  // Runs a traced call: fires OnQuery before, then after with success or
  // failure. `run` gets the text (as the before-handler left it).
  template <class F>
  void Traced(AnsiString sql, TMParams* params, TMQueryContext before, F&& run);
  // Reports an error that was caught and dropped.
  void ReportDropped(const AnsiString& what);

  TKMLinkBeforeConnectEvent OnBeforeConnect;
  TNotifyEvent OnAfterConnectChange;
  TKMLinkQueryEvent OnQuery;
  TKMLinkDroppedErrorEvent OnDroppedError;

 protected:
  virtual void DoConnect(const AnsiString& first, const AnsiString& second) = 0;
  virtual void DoDisconnect() = 0;
  virtual void DoStartTransaction() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;
  virtual void DoExecSQL(const AnsiString& sql, TMParams* params) = 0;
  // Tells the registered queries that the dialect changed.
  void NotifyDialectChanged();
  // A concrete link's destructor calls this first, while its own parts
  // still live: disconnects silently and detaches every query.
  void ShutDown();

 private:
  std::vector<TMLinkedQuery*> queries_;
  bool connected_ = false;
  bool shutDown_ = false;
};

class TMCustomResultSet : public TObject {
 public:
  TMCustomResultSet(TMCustomDBLink* link, TMLinkedQuery* query) : Link(link), Query(query) {}
  ~TMCustomResultSet() override = default;

  TMCustomDBLink* Link;
  TMLinkedQuery* Query;
  void* ExternalIndexData = nullptr;

  // DT 391 unless the link is connected; then the traced DoOpen.
  void Open(const AnsiString& sql, TMParams* params);
  // The traced SetRowPosition (with the query's text and parameters).
  void SetPositionCommonCode(int row);

  virtual int GetColumnCount() = 0;
  virtual int GetRowPosition() = 0;
  // Afterwards GetRowPosition equals row exactly when that row exists.
  virtual void SetRowPosition(int row) = 0;
  virtual int GetRowCount() = 0;
  virtual bool GetRowCountKnown() = 0;
  virtual bool IsResultEmpty() = 0;
  virtual AnsiString GetColumnName(int column) = 0;
  virtual TMFieldType GetColumnType(int column) = 0;
  virtual void DoOpen(const AnsiString& sql, TMParams* params) = 0;
  virtual bool IsColumnNull(int column) = 0;
  virtual AnsiString GetColumnString(int column) = 0;
  virtual int GetColumnInteger(int column) = 0;
  virtual double GetColumnFloat(int column) = 0;
  virtual mextended GetColumnExtended(int column) = 0;
  virtual TDateTime GetColumnDateTime(int column) = 0;
  // The base has no long data: DT 399.
  virtual void GetLongDataPortion(unsigned char* buffer, bool& flag, int& count, int size, bool first, int column,
                                  int* total);
  virtual bool SupportsExternalIndex() = 0;
  virtual void* GetCurrentRowData() = 0;
};

class TMCustomSQLUpdate : public TObject {
 public:
  explicit TMCustomSQLUpdate(TMUpdate* update) : Update(update) {}
  ~TMCustomSQLUpdate() override = default;

  TMUpdate* Update;
  int RowCapacity = 1;
  int RowCount = 0;
  bool Prepared = false;

  // Traced DoCreateArrays, then RowCapacity from GetArraySize (at least 1).
  void CreateArrays();
  // Never raises; a dropped error is reported through the link.
  void DestroyArrays();
  void Prepare();
  // Stores the parameters as the next row; sends the rows when the
  // capacity is reached and returns how many went (0 otherwise).
  int AddRow();
  // Sends the buffered rows; returns how many.
  int FetchRows();

  virtual int GetArraySize() = 0;
  virtual void DoDestroyArrays(TMParams* params) = 0;
  virtual void DoCreateArrays(const AnsiString& sql, TMParams* params) = 0;
  virtual void DoPrepare(TMParams* params) = 0;
  virtual void DoAddRow(TMParams* params, int row) = 0;
  virtual void DoFetchRows(TMParams* params, int rowCount) = 0;

 private:
  TMCustomDBLink* UpdateLink() const;
  TMParams* UpdateParams() const;
  AnsiString UpdateSQL() const;
};

template <class F>
void TMCustomDBLink::Traced(AnsiString sql, TMParams* params, TMQueryContext before, F&& run) {
  if (OnQuery) OnQuery(this, sql, params, before, nullptr);
  try {
    run(sql);
  } catch (const Exception& e) {
    if (OnQuery) OnQuery(this, sql, params, static_cast<TMQueryContext>(before + 2), &e);
    throw;
  } catch (...) {
    if (OnQuery) OnQuery(this, sql, params, static_cast<TMQueryContext>(before + 2), nullptr);
    throw;
  }
  if (OnQuery) OnQuery(this, sql, params, static_cast<TMQueryContext>(before + 1), nullptr);
}
