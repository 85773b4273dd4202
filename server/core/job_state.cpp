/*
 * Passes jobs from the request fronts to a print worker through a queue kept with the shared job
 * values under one lock. HandOver copies the current values into a job, writes a print job to the
 * spool file first and then wakes the worker; ServeJobs takes jobs from the front of the queue,
 * runs them and has the spool drop them. OpenSpool must come before the jobs that are to survive a
 * stop; the labels it finds wait for TakeStartKept, and RetakeSpool tries again while the file
 * cannot be taken.
 */
#include "server/core/job_state.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/system/last_error.h"
#include "server/core/file_error_text.h"
#include "server/core/server_identity.h"

AnsiString TJobState::GetVariable(int index) {
  if (index < 0 || index >= MOKVANE_COUNT) return AnsiString();
  TLocked l(*this);
  return l->Mokvane[static_cast<std::size_t>(index)];
}

bool TJobState::SetVariable(int index, AnsiString value) {
  if (index < 0 || index >= MOKVANE_COUNT) return false;
  TLocked l(*this);
  l->Mokvane[static_cast<std::size_t>(index)] = std::move(value);
  return true;
}

// Characters with codes 0 to 32 do not count, so a text of spaces alone means idle. The cast keeps
// 8-bit letters above 127 from comparing as negative where char is signed.
bool TJobState::IsBusy() {
  TLocked l(*this);
  for (char c : l->zajety)
    if (static_cast<unsigned char>(c) > ' ') return true;
  return false;
}

void TJobState::SetSlotDefaults(const AnsiString& printer, const AnsiString& label) {
  TLocked l(*this);
  l->printer = printer;
  l->label = label;
  l->drukarka = printer;
  l->format = label;
}

namespace {

TJob JobOf(std::uint32_t number, const TSpooledJob& s) {
  TJob job;
  job.code = JOB_MALUJ;
  job.drukarka = s.printer;
  job.format = s.labels.format;
  // The spool's count is wider than the job's: 70000 becomes 65535 here rather than wrapping to
  // 4464.
  job.ilosc = static_cast<std::uint16_t>(std::min<std::uint32_t>(s.labels.count, 0xFFFF));
  job.spool_number = number;
  if (s.labels.values) {
    for (const auto& [index, value] : s.labels.values->Mokvane)
      if (index < job.Mokvane.size()) job.Mokvane[index] = value;
    job.Mokvane_Notatki = s.labels.values->Mokvane_Notatki;
  }
  return job;
}

// The message, then why the spool's last write failed and on which file.
AnsiString SpoolErrorText(TJobSpool& spool, const AnsiString& message) {
  AnsiString path;
  const std::uint32_t code = spool.LastError(&path);
  return FileErrorText(message, path, code);
}

}  // namespace

// Runs under the job lock up to the queue entry, so the job is a consistent copy of the values.
// False means nothing was queued: the queue is full, or the spool could not write the job, and
// only then is `blad` set.
bool TJobState::HandOver(std::uint8_t code, bool setBusy) {
  {
    TLocked l(*this);
    if (pending_.size() >= MAX_PENDING_JOBS) return false;
    TJob job;
    job.code = code;
    job.drukarka = v_.drukarka;
    job.format = v_.format;
    job.ilosc = v_.ilosc;
    if (code == JOB_MALUJ) {
      job.Mokvane = v_.Mokvane;
      job.Mokvane_Notatki = v_.Mokvane_Notatki;
      // A print job is answered OK only once it is in the file: a kill after
      // the answer loses none. One that cannot be written is refused.
      const auto lines = [&](std::uint32_t number) {
        return SpooledJobText(number, job.drukarka, job.format, job.ilosc, job.Mokvane.data(), job.Mokvane.size(),
                              job.Mokvane_Notatki);
      };
      // A job with quantity 0, or one handed over while no spool is open, is queued in memory
      // only. Accept takes the spool's mutex while the job lock is held, so code holding that
      // mutex must not ask for the job lock.
      if (spool_ && job.ilosc > 0 && !spool_->Accept(lines, job.spool_number)) {
        v_.blad = SpoolErrorText(*spool_, SpoolText("TMainstoreblad_00013",
                                                    "Nie mogę zapisać zlecenia w pliku etykiet oczekujących; "
                                                    "zlecenie nie zostało przyjęte."));
        return false;
      }
    }
    if (setBusy) v_.zajety = BUSY_ORDER_TEXT;
    v_.order = code;
    pending_.push_back(std::move(job));
  }
  // The job is in the queue before the worker can wake for it.
  go_order.SetEvent();
  return true;
}

// May return nothing before the timeout: a signal left over from a job already taken ends the wait
// at once. Callers must read an empty result as "no job yet" and ask again.
std::optional<TJob> TJobState::WaitForJob(std::uint32_t timeoutMs) {
  auto take = [this]() -> std::optional<TJob> {
    TLocked l(*this);
    if (pending_.empty()) return std::nullopt;
    std::optional<TJob> job(std::move(pending_.front()));
    pending_.pop_front();
    return job;
  };
  // The queue, not the event, says whether a job waits: a signal that found
  // the worker busy, or two signals that merged into one, lose nothing.
  if (auto job = take()) return job;
  go_order.WaitFor(timeoutMs);
  return take();
}

void TJobState::EndJob() {
  TLocked l(*this);
  if (pending_.empty()) {
    v_.order = JOB_NONE;
    v_.zajety.clear();
  } else {
    // The newest waiting job gives the order shown, as it did when HandOver queued it.
    v_.order = pending_.back().code;
    v_.zajety = BUSY_ORDER_TEXT;
  }
}

// The stop is asked only between jobs, so a running job is finished first, and sliceMs bounds how
// long an idle worker waits before asking again. `between` runs outside the try, so an exception
// from it leaves the loop.
void TJobState::ServeJobs(const std::function<bool()>& stop, const std::function<void(const TJob&)>& run,
                          std::uint32_t sliceMs, const std::function<void()>& between) {
  while (!stop()) {
    if (between) between();
    std::optional<TJob> job = WaitForJob(sliceMs);
    if (!job) continue;
    try {
      run(*job);
    } catch (const Exception& e) {
      Set(&TJobValues::blad, e.MessageA());
    } catch (const std::exception& e) {
      Set(&TJobValues::blad, Utf8ToAnsi(e.what()));
    } catch (...) {
      Set(&TJobValues::blad, AnsiString("?"));
    }
    // Whatever became of it, the job is no longer one to take at a start.
    if (job->spool_number && spool_) spool_->Append({}, job->spool_number);
    EndJob();
  }
}

std::size_t TJobState::PendingJobs() {
  TLocked l(*this);
  return pending_.size();
}

void TJobState::OpenSpool(const AnsiString& path, TSpoolBounds bounds) {
  spool_ = std::make_unique<TJobSpool>(path, bounds);
  spool_trouble_.clear();
  TSpoolContent theirs;
  // At the start there are no labels of this server's own to add, so theirs go back unchanged. If
  // the file is not taken, the spool stays in use and writes new jobs to a file of its own.
  const TJobSpool::TTake take = spool_->TakeOver([](const TKeptByPrinter& t) { return t; }, theirs);
  if (take == TJobSpool::TTake::Taken) {
    start_kept_ = std::move(theirs.kept);
    QueueFirst(theirs.jobs);
    if (!theirs.jobs.empty())
      ServerLog("print server: " + std::to_string(theirs.jobs.size()) + " jobs answered OK before taken from " + path);
  }
  SaySpool(take);
}

void TJobState::SaySpool(TJobSpool::TTake take, bool again) {
  AnsiString said;
  for (const auto& [aside, why] : spool_->TakeSetAside()) {
    said += SpoolText("TMainstoreblad_00009", "Plik etykiet oczekujących jest uszkodzony; odłożony jako: ") + aside;
    ServerLog("print server: a damaged file of waiting labels (" + why + ") set aside as " + aside);
  }
  if (take == TJobSpool::TTake::NotTaken) {
    const AnsiString trouble = SpoolErrorText(
        *spool_, spool_->FileFound()
                     ? SpoolText("TMainstoreblad_00011",
                                 "Nie mogę zmienić pliku etykiet oczekujących; nie drukuję ich, aby żadna nie "
                                 "wyszła dwa razy.")
                     : SpoolText("TMainstoreblad_00010",
                                 "Nie mogę zapisać pliku etykiet oczekujących; etykiety czekające na drukarkę nie "
                                 "przetrwają zatrzymania serwera."));
    // RetakeSpool comes here again and again while the trouble lasts; the same text is not
    // repeated, so it does not cover an error a job has set since.
    const bool same = again && trouble == spool_trouble_;
    spool_trouble_ = trouble;
    if (same && said.empty()) return;
    if (!said.empty()) said += "\n";
    said += trouble;
    ServerLog("print server: the file of waiting labels is not taken: " + trouble);
  } else if (take == TJobSpool::TTake::Taken) {
    // A trouble said before is over.
    TLocked l(*this);
    // The error is cleared only while it still holds the trouble said before. The check for an
    // empty trouble is needed because find matches an empty text in any string, which would clear
    // an unrelated error.
    if (!spool_trouble_.empty() && l->blad.find(spool_trouble_) != AnsiString::npos) l->blad.clear();
    spool_trouble_.clear();
    if (said.empty()) return;
  }
  if (!said.empty()) Set(&TJobValues::blad, said);
}

void TJobState::QueueFirst(const std::map<std::uint32_t, TSpooledJob>& jobs) {
  if (jobs.empty()) return;
  TLocked l(*this);
  std::deque<TJob> first;
  for (const auto& [number, job] : jobs) first.push_back(JobOf(number, job));
  // Jobs from earlier runs go ahead of those already queued, and the map's order keeps them in
  // ascending number.
  pending_.insert(pending_.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
  v_.order = pending_.back().code;
  v_.zajety = BUSY_ORDER_TEXT;
  go_order.SetEvent();
}

TKeptByPrinter TJobState::TakeStartKept() { return std::exchange(start_kept_, {}); }

// An empty optional means the file was not taken this time; an empty map means it was taken and
// held no labels. `merged` runs with the spool's mutex held, so it must neither call the spool nor
// take the job lock, which HandOver takes in the opposite order.
std::optional<TKeptByPrinter> TJobState::RetakeSpool(
    const std::function<TKeptByPrinter(const TKeptByPrinter& theirs)>& merged) {
  if (!spool_ || spool_->Taken()) return std::nullopt;
  constexpr std::uint32_t kPauseMs = 2000;
  const std::uint32_t now = GetTickCount();
  // The signed difference works across a wrap of the tick count. A try at 10000 sets 12001: at
  // 11000 the difference is -1001 and nothing is done, at 12001 it is 0 and the file is tried
  // again.
  if (retake_after_ != 0 && static_cast<std::int32_t>(now - retake_after_) < 0) return std::nullopt;
  // Setting the lowest bit keeps the value from being 0, which stands for "not tried yet".
  retake_after_ = (now + kPauseMs) | 1;
  TSpoolContent theirs;
  const TJobSpool::TTake take = spool_->TakeOver(merged, theirs);
  SaySpool(take, true);
  if (take != TJobSpool::TTake::Taken) return std::nullopt;
  QueueFirst(theirs.jobs);
  ServerLog("print server: the file of waiting labels " + spool_->Path() + " taken");
  return std::move(theirs.kept);
}

bool TJobState::CloseSpool(const TKeptByPrinter& kept) {
  if (!spool_) return true;
  return spool_->Finish(kept);
}

std::uint16_t HeldJobsFor(const TJobValues& values, const AnsiString& printer) {
  const auto it = values.held_jobs.find(printer);
  return it == values.held_jobs.end() ? 0 : it->second;
}

TJobState& JobState() {
  static TJobState state;
  return state;
}

// Reads an optional sign and decimal digits; an empty text, a lone sign or any other character,
// spaces included, gives 0. "12" gives 12, "12x" gives 0, "70000" gives 4464 and "-1" gives 65535.
std::uint16_t QuantityFromText(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked at each digit, so a long text cannot overflow the 64-bit value. The limit is one
    // above the 32-bit maximum to let -2147483648 through; the same number without the minus is
    // turned away after the loop.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  // The quantity keeps the low 16 bits of the 32-bit value.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}
