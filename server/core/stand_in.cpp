/*
 * Serves print jobs by counting labels, and logs what the request fronts are asked to open. Jobs
 * reach Run through ServeJobs; results go into the shared job state, and the form is told by
 * posted calls made outside the lock. The fronts keep what is open in dde and tcp, and these
 * decide whether a close is recorded.
 */
#include "server/core/stand_in.h"

#include <string>

#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/core/start_param.h"

TStandInWorker::TStandInWorker(TQXSerwer& form) : form_(form) {
  auto l = JobState().Lock();
  l->drukarka.clear();
  l->format.clear();
  l->labels_cnt = 0;
}

TStandInWorker::~TStandInWorker() {
  // The thread is stopped here, while the members that Run uses still exist; a worker that was
  // never started has nothing to wait for.
  Terminate();
  if (Started()) WaitFor();
}

void TStandInWorker::Execute() {
  JobState().ServeJobs([this] { return Terminated(); }, [this](const TJob& job) { Run(job); });
}

void TStandInWorker::Run(const TJob& job) {
  TJobState& state = JobState();
  switch (job.code) {
    case JOB_MALUJ: {
      if (job.format.empty()) {
        state.Set(&TJobValues::blad, AnsiString("Nieokreślony format etykiety."));
        return;
      }
      if (job.drukarka.empty()) {
        state.Set(&TJobValues::blad, AnsiString("Nie określona drukarka."));
        return;
      }
      std::uint16_t count;
      {
        auto l = state.Lock();
        l->blad.clear();
        // Added as int and capped: 65530 waiting plus 10 gives 65535 instead of wrapping round to
        // 4.
        l->labels_cnt = static_cast<std::uint16_t>(std::min<int>(65535, l->labels_cnt + job.ilosc));
        count = l->labels_cnt;
      }
      if (count) form_.PostPrintOutEnabled(true);
      ServerLog("stand-in worker: " + std::to_string(count) + " labels waiting");
      break;
    }
    case JOB_DRUKUJ: {
      std::uint16_t count = state.Get(&TJobValues::labels_cnt);
      if (!count) return;
      // Sleeps without holding the job lock, so the state can still be read while a print is under
      // way.
      if (printMs) Sleep(printMs);
      state.Set(&TJobValues::labels_cnt, std::uint16_t(0));
      *printed += count;
      form_.PostPrintOutEnabled(false);
      ServerLog("stand-in worker: " + std::to_string(count) + " labels printed");
      break;
    }
    case JOB_ZERUJ:
      state.Set(&TJobValues::labels_cnt, std::uint16_t(0));
      form_.PostPrintOutEnabled(false);
      ServerLog(AnsiString("stand-in worker: buffer discarded"));
      break;
    default:
      break;
  }
}

void TStandInFronts::OpenDDE(const AnsiString& serviceName) {
  calls->push_back("dde " + serviceName);
  dde = serviceName;
  ServerLog("DDE service " + serviceName + " registered (stand-in front)");
}

void TStandInFronts::OpenTCP(int port) {
  calls->push_back("tcp " + std::to_string(port));
  tcp = port;
  ServerLog("TCP listener on port " + std::to_string(port) + " (stand-in front)");
}

// Settles only the connection name and leaves tcp as it was, so without an earlier OpenTCP a later
// CloseTCP records nothing.
bool TStandInFronts::PrzydzielPortTCP() {
  calls->push_back("tcp-assign");
  TStartParam::NazwaPolaczenia = TStartParam::getDbParam();
  ServerLog(AnsiString("TCP-only mode: no TCP listener in this build (stand-in front)"));
  return true;
}

void TStandInFronts::CloseDDE() {
  if (dde.empty()) return;
  calls->push_back("close-dde");
  dde.clear();
}

void TStandInFronts::CloseTCP() {
  if (!tcp) return;
  calls->push_back("close-tcp");
  tcp = 0;
}
