#pragma once
// A thermal worker whose port is a pseudo-terminal mapped as COM7, loading
// label files as a print job does, with the bytes the far end received and
// PCX pictures read back through netpbm's pcxtoppm. Shared by the languages
// that download pictures as PCX files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/comm/pty_pair.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/core/job_state.h"
#include "server/thermal/tests/pcx_read.h"
#include "server/thermal/thermal_build.h"

template <class Worker, const TThermalBuild& Build>
class PcxDownloadFixture : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM7");
    worker = std::make_unique<Worker>(nullptr, Build, state);
    worker->pauses = {0, 0, 0};
  }
  bool Load(const std::string& path, std::string& sent, bool withPort = true) {
    TJob job;
    job.code = JOB_MALUJ;
    job.format = path;
    job.drukarka = "COM7 baud=115200 parity=N data=8 stop=1";
    worker->SetJobForTest(job);
    if (withPort && !worker->open_port()) return false;
    // The far end reads until the reader is done and the line went quiet,
    // however long the reader takes before its first byte.
    std::atomic<bool> done{false};
    sent.clear();
    std::thread reader([&] {
      for (bool last = false; !last;) {
        last = done.load();
        sent += pty.ReadUntilQuiet(200, 30000);
      }
    });
    const bool ok = worker->load_format();
    worker->ClosePort();
    done = true;
    reader.join();
    return ok;
  }
  std::vector<bool> Decode(const std::vector<std::uint8_t>& pcx, int& w, int& h) { return DecodePcx(dir_, pcx, w, h); }
  TJobState state;
  TPtyPair pty;
  std::unique_ptr<Worker> worker;
};
