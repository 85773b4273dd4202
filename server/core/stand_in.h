#pragma once
// Stand-ins for a build's print worker and request fronts, used until a
// build has its own. The worker keeps labels as a count and "prints" them
// by writing the count to standard error; the fronts say on standard error
// what they would open. Tests record with them too.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "server/core/job_state.h"
#include "server/core/server_seams.h"

class TStandInWorker : public TThread {
 public:
  explicit TStandInWorker(TQXSerwer& form);
  ~TStandInWorker() override;
  // Labels printed so far (job code 2 adds the buffer's count); shared, so
  // that it can be read after the worker has gone.
  std::shared_ptr<std::atomic<int>> printed = std::make_shared<std::atomic<int>>(0);
  // Time one "print" takes.
  std::atomic<std::uint32_t> printMs{0};

 protected:
  void Execute() override;
  void Run(const TJob& job);

 private:
  TQXSerwer& form_;
};

class TStandInFronts : public TRequestFronts {
 public:
  void OpenDDE(const AnsiString& serviceName) override;
  void OpenTCP(int port) override;
  bool PrzydzielPortTCP() override;
  void CloseDDE() override;
  void CloseTCP() override;

  // What is open now: the DDE service name ("" none) and the port (0 none).
  AnsiString dde;
  int tcp = 0;
  // Every call, in order: "dde NAME", "tcp PORT", "tcp-assign", "close-dde", "close-tcp".
  std::shared_ptr<std::vector<AnsiString>> calls = std::make_shared<std::vector<AnsiString>>();
};
