#include "server/core/job_state.h"

#include <exception>
#include <limits>

#include "platform/rtl/exceptions.h"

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

bool TJobState::HandOver(std::uint8_t code, bool setBusy) {
  {
    TLocked l(*this);
    if (pending_.size() >= MAX_PENDING_JOBS) return false;
    if (setBusy) v_.zajety = BUSY_ORDER_TEXT;
    v_.order = code;
    TJob& job = pending_.emplace_back();
    job.code = code;
    job.drukarka = v_.drukarka;
    job.format = v_.format;
    job.ilosc = v_.ilosc;
    if (code == JOB_MALUJ) {
      job.Mokvane = v_.Mokvane;
      job.Mokvane_Notatki = v_.Mokvane_Notatki;
    }
  }
  // The job is in the queue before the worker can wake for it.
  go_order.SetEvent();
  return true;
}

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
    v_.order = pending_.back().code;
    v_.zajety = BUSY_ORDER_TEXT;
  }
}

void TJobState::ServeJobs(const std::function<bool()>& stop, const std::function<void(const TJob&)>& run,
                          std::uint32_t sliceMs) {
  while (!stop()) {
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
    EndJob();
  }
}

std::size_t TJobState::PendingJobs() {
  TLocked l(*this);
  return pending_.size();
}

std::uint16_t HeldJobsFor(const TJobValues& values, const AnsiString& printer) {
  const auto it = values.held_jobs.find(printer);
  return it == values.held_jobs.end() ? 0 : it->second;
}

TJobState& JobState() {
  static TJobState state;
  return state;
}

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
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  // The quantity keeps the low 16 bits of the 32-bit value.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}
