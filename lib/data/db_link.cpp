/*
 * Keeps the connection, query list and row-buffer state that database clients build on, and wraps
 * their Do... operations in checks and trace events. Statements, opens and fetches pass through
 * Traced, which fires OnQuery before the call and again with its outcome; an array update finds
 * its link through its TMUpdate. Errors normally travel on to the caller, but shutdown, rollback
 * and freeing arrays hand them to ReportDropped instead. An update's arrays set the row capacity,
 * which decides when AddRow sends the buffered rows.
 */
#include "lib/data/db_link.h"

#include <algorithm>

#include "lib/data/sql_update.h"
#include "lib/errors/data_errors.h"

namespace {

[[noreturn]] void RaiseData(std::int32_t code) { EMException::Raise<EMDataError>(code, ""); }

AnsiString MessageOf(const std::exception& e) {
  if (auto* x = dynamic_cast<const Exception*>(&e)) return x->MessageA();
  return e.what();
}

}  // namespace

// ---------------------------------------------------------------------------
// TMCustomDBLink

TMCustomDBLink::TMCustomDBLink(TComponent* owner) : TComponent(owner) {}

// Does nothing if the concrete link's destructor has already run ShutDown. That earlier call is
// needed because, by the time this body runs, virtual calls no longer reach the derived class's
// DoDisconnect.
TMCustomDBLink::~TMCustomDBLink() { ShutDown(); }

void TMCustomDBLink::ShutDown() {
  if (shutDown_) return;
  // Set before any work, so a nested or second call returns at once.
  shutDown_ = true;
  // Destruction reports nothing.
  OnAfterConnectChange.Clear();
  try {
    SetConnected(false);
  } catch (const std::exception& e) {
    ReportDropped(MessageOf(e));
  } catch (...) {
    ReportDropped("disconnect failed");
  }
  while (!queries_.empty()) {
    // The front is read afresh each round because detaching shrinks the list.
    TMLinkedQuery* q = queries_.front();
    q->LinkDetachQuery();
    // A query that did not remove itself is dropped all the same, so the
    // loop ends.
    if (!queries_.empty() && queries_.front() == q) queries_.erase(queries_.begin());
  }
}

void TMCustomDBLink::SetConnected(bool value) {
  if (value == connected_) return;
  if (value) {
    AnsiString first, second;
    if (OnBeforeConnect) OnBeforeConnect(this, first, second);
    DoConnect(first, second);
    // Set only once DoConnect has returned, so a failed connect leaves the link disconnected and
    // fires no change event.
    connected_ = true;
  } else {
    // Queries close while the connection still exists, before DoDisconnect takes it away.
    for (std::size_t i = 0; i < queries_.size(); ++i) queries_[i]->LinkCloseQuery();
    DoDisconnect();
    connected_ = false;
  }
  if (OnAfterConnectChange) OnAfterConnectChange(this);
}

void TMCustomDBLink::CheckConnected() const {
  if (!connected_) RaiseData(391);
}

void TMCustomDBLink::StartTransaction() {
  CheckConnected();
  if (InTransaction()) RaiseData(392);
  DoStartTransaction();
}

void TMCustomDBLink::Commit() {
  CheckConnected();
  if (!InTransaction()) RaiseData(393);
  DoCommit();
}

void TMCustomDBLink::Rollback() {
  if (!connected_) return;
  try {
    if (InTransaction()) DoRollback();
  } catch (const std::exception& e) {
    ReportDropped("rollback: " + MessageOf(e));
  } catch (...) {
    ReportDropped("rollback failed");
  }
}

void TMCustomDBLink::ExecSQL(const AnsiString& sql, TMParams* params) {
  CheckConnected();
  // The client receives s, the text as the before-handler left it, not the caller's sql.
  Traced(sql, params, qcBeforeExecute, [&](const AnsiString& s) { DoExecSQL(s, params); });
}

TMLinkedQuery* TMCustomDBLink::GetQueries(int index) const {
  if (index < 0 || index >= GetQueryCount()) return nullptr;
  return queries_[static_cast<std::size_t>(index)];
}

void TMCustomDBLink::RegisterQuery(TMLinkedQuery* query) {
  // Nil and already listed queries are ignored, so one UnregisterQuery call is enough to remove a
  // query. The list does not own its entries.
  if (query && std::find(queries_.begin(), queries_.end(), query) == queries_.end()) queries_.push_back(query);
}

void TMCustomDBLink::UnregisterQuery(TMLinkedQuery* query) {
  auto it = std::find(queries_.begin(), queries_.end(), query);
  if (it != queries_.end()) queries_.erase(it);
}

TMCustomSQLUpdate* TMCustomDBLink::CreateSQLUpdate(TMUpdate* /*update*/, int /*arraySize*/) { RaiseData(398); }

void TMCustomDBLink::ReportDropped(const AnsiString& what) {
  if (!OnDroppedError) return;
  try {
    OnDroppedError(this, what);
  } catch (...) {
    // A failing report must not turn a silent operation into a raising one.
  }
}

void TMCustomDBLink::NotifyDialectChanged() {
  for (TMLinkedQuery* q : queries_) q->LinkDialectChanged();
}

// ---------------------------------------------------------------------------
// TMCustomResultSet

void TMCustomResultSet::Open(const AnsiString& sql, TMParams* params) {
  Link->CheckConnected();
  Link->Traced(sql, params, qcBeforeOpen, [&](const AnsiString& s) { DoOpen(s, params); });
}

void TMCustomResultSet::SetPositionCommonCode(int row) {
  // A handler's change to the text has no effect here, since the row move ignores it. The outcome
  // context is counted from qcBeforeFetch (6): 7 for success, 8 for failure.
  Link->Traced(Query ? Query->LinkSQLText() : AnsiString(), Query ? Query->LinkParams() : nullptr, qcBeforeFetch,
               [&](const AnsiString&) { SetRowPosition(row); });
}

void TMCustomResultSet::GetLongDataPortion(unsigned char*, bool&, int&, int, bool, int, int*) { RaiseData(399); }

// ---------------------------------------------------------------------------
// TMCustomSQLUpdate

TMCustomDBLink* TMCustomSQLUpdate::UpdateLink() const { return Update ? Update->Link() : nullptr; }
TMParams* TMCustomSQLUpdate::UpdateParams() const { return Update ? Update->Params() : nullptr; }
AnsiString TMCustomSQLUpdate::UpdateSQL() const { return Update ? Update->SQLText() : AnsiString(); }

namespace {

// The statement's trace goes through its update's link; without one the
// call runs untraced.
template <class F>
void TraceThrough(TMCustomDBLink* link, const AnsiString& sql, TMParams* params, TMQueryContext before, F&& run) {
  if (link)
    link->Traced(sql, params, before, run);
  else
    run(sql);
}

}  // namespace

void TMCustomSQLUpdate::CreateArrays() {
  TMParams* params = UpdateParams();
  TraceThrough(UpdateLink(), UpdateSQL(), params, qcBeforeBeginUpdate, [&](const AnsiString& s) {
    DoCreateArrays(s, params);
    // Read after DoCreateArrays, so the client can settle the size there. A reported size of 0
    // becomes 1, and each AddRow then sends its row at once.
    RowCapacity = std::max(1, GetArraySize());
  });
}

void TMCustomSQLUpdate::DestroyArrays() {
  try {
    DoDestroyArrays(UpdateParams());
  } catch (const std::exception& e) {
    if (TMCustomDBLink* l = UpdateLink()) l->ReportDropped("freeing statement arrays: " + MessageOf(e));
  } catch (...) {
    if (TMCustomDBLink* l = UpdateLink()) l->ReportDropped("freeing statement arrays failed");
  }
}

void TMCustomSQLUpdate::Prepare() {
  if (Prepared) return;
  TMParams* params = UpdateParams();
  TraceThrough(UpdateLink(), UpdateSQL(), params, qcBeforePrepareUpdate, [&](const AnsiString&) {
    DoPrepare(params);
    // Stays false when DoPrepare raises, so a later call tries again.
    Prepared = true;
  });
}

int TMCustomSQLUpdate::AddRow() {
  // RowCount is the zero-based index of the new row and rises only after the row is stored; a row
  // that raises is overwritten by the next. With capacity 3, rows 0 and 1 return 0, and row 2
  // brings the count to 3, sends all three and returns 3.
  DoAddRow(UpdateParams(), RowCount);
  ++RowCount;
  if (RowCount >= RowCapacity) return FetchRows();
  return 0;
}

int TMCustomSQLUpdate::FetchRows() {
  int n = RowCount;
  // Reset before sending, so the buffer starts again at row 0 even when DoFetchRows raises; those
  // rows are not sent again by a later call.
  RowCount = 0;
  n = std::min(n, RowCapacity);
  // An empty buffer makes no database call and fires no trace event.
  if (n <= 0) return 0;
  TMParams* params = UpdateParams();
  TraceThrough(UpdateLink(), UpdateSQL(), params, qcBeforeUpdateFetch,
               [&](const AnsiString&) { DoFetchRows(params, n); });
  return n;
}
