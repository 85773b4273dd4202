// Jobs of the five thermal languages whose label cannot be made ready: a
// picture that cannot be converted, or an exception out of the label's
// reading. Each job runs on the worker's own thread against a
// pseudo-terminal, as a request front hands it over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "platform/gui/bitmap.h"
#include "server/core/job_state.h"
#include "server/thermal/dpl/dpl_job.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/epl/epl_job.h"
#include "server/thermal/mpcl/mpcl_job.h"
#include "server/thermal/tspl/tspl_job.h"
#include "server/thermal/zpl/zpl_job.h"

namespace {

using namespace std::chrono_literals;

struct ThrowSwitch {
  bool throw_now = false;
};

// A worker of a language whose label reading can be made to throw after
// the file was read, as a conversion deep inside it once did.
template <class Base>
class Throwing : public Base, public ThrowSwitch {
 public:
  using Base::Base;
  bool load_format() override {
    const bool ok = Base::load_format();
    if (throw_now) throw EInvalidGraphic("Bitmap too large");
    return ok;
  }
};

struct Case {
  const char* name;
  std::function<std::unique_ptr<thermal::TLabelMain>(TJobState&)> make;
  // What a job sends before a picture that cannot be converted is refused;
  // empty for a language whose printers keep no pictures.
  std::string sent_before_refusal;
};

template <class W>
std::unique_ptr<thermal::TLabelMain> Make(TJobState& state, const TThermalBuild& build) {
  return std::make_unique<Throwing<W>>(nullptr, build, state);
}

const Case kLanguages[] = {
    {"DPL", [](TJobState& s) { return Make<dpl::TDplMain>(s, THERMAL_DPL); },
     "\x02qA\r\n\x02XA\x01" "D\r\n\x02IAPPICT1\r\n"},
    {"TSPL", [](TJobState& s) { return Make<tspl::TTsplMain>(s, THERMAL_TSPL); },
     "KILL\"*\"\r\nDOWNLOAD \"PICT1.PCX\","},
    {"ZPL", [](TJobState& s) { return Make<zpl::TZplMain>(s, THERMAL_ZPL); }, "^EG\r\n~DGR:PICT1.GRF,"},
    {"EPL", [](TJobState& s) { return Make<epl::TEplMain>(s, THERMAL_EPL); }, "GK\"*\"\r\nGM\"PICT1\""},
    {"MPCL", [](TJobState& s) { return Make<mpcl::TMpclMain>(s, THERMAL_MPCL); }, ""},
};

class PictureJobs : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM7");
  }
  void Start(const Case& c) {
    worker = c.make(state);
    worker->pauses = {0, 0, 0};
    worker->Start();
  }
  void TearDown() override {
    worker.reset();
    TempDir::TearDown();
  }
  void SetThrow(bool on) { dynamic_cast<ThrowSwitch&>(*worker).throw_now = on; }
  // Hands one print job over and returns what the port received by the
  // time the job ended and the line went quiet.
  std::string Job(const std::string& label) {
    std::atomic<bool> done{false};
    std::string sent;
    std::thread reader([&] {
      for (bool last = false; !last;) {
        last = done.load();
        sent += pty.ReadUntilQuiet(100, 20000);
      }
    });
    {
      auto l = state.Lock();
      l->drukarka = "COM7 baud=115200 parity=N data=8 stop=1";
      l->format = label;
      l->ilosc = 1;
      l.HandOver(JOB_MALUJ, true);
    }
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!(state.PendingJobs() == 0 && state.Get(&TJobValues::order) == 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    done = true;
    reader.join();
    return sent;
  }
  AnsiString Blad() { return state.Get(&TJobValues::blad); }

  TJobState state;
  TPtyPair pty;
  std::unique_ptr<thermal::TLabelMain> worker;
};

}  // namespace

// A frame of 1000 x 1000 mm on a 50 x 40 mm label is more than the printer
// can print of it: each job refuses it with the conversion's text, prints
// nothing, reads the label again and leaves the port closed. Printers that
// keep no pictures print the label without it.
TEST_F(PictureJobs, APictureThatCannotBeConvertedFailsEveryJobOfItsLabel) {
  labels::Label l;
  l.elements = {labels::Text(1, 1, "ABC"), labels::Picture(0, 0, 1000, 1000, labels::Bmp(16, 8, 1))};
  const std::string path = Write("huge.qxs", l.Bytes());
  for (const Case& c : kLanguages) {
    SCOPED_TRACE(c.name);
    Start(c);
    for (int job = 0; job < 2; ++job) {
      SCOPED_TRACE(job);
      const std::string sent = Job(path);
      if (c.sent_before_refusal.empty()) {
        EXPECT_EQ(Blad(), "");
        EXPECT_FALSE(sent.empty());
      } else {
        EXPECT_EQ(Blad(), Utf8ToAnsi("Nie mogę skonwertować grafiki"));
        EXPECT_EQ(sent, c.sent_before_refusal);
        EXPECT_EQ(worker->format_name, "");
        EXPECT_EQ(worker->elements_cnt, 0);
      }
      EXPECT_EQ(worker->h_port, nullptr);
    }
    worker.reset();
  }
}

// An exception out of the label's reading ends the job with its text in
// `blad`, the label forgotten and the port closed; the next job reads the
// label again and sends what a first job sends.
TEST_F(PictureJobs, AnExceptionOutOfTheLabelsReadingLeavesItToBeReadAgain) {
  labels::Label l;
  l.elements = {labels::Text(1, 1, "ABC"), labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1))};
  const std::string path = Write("small.qxs", l.Bytes());
  for (const Case& c : kLanguages) {
    SCOPED_TRACE(c.name);
    Start(c);
    const std::string first = Job(path);
    ASSERT_EQ(Blad(), "");
    ASSERT_NE(first.find("ABC"), std::string::npos);
    worker.reset();

    Start(c);
    SetThrow(true);
    Job(path);
    EXPECT_EQ(Blad(), "Bitmap too large");
    EXPECT_EQ(worker->format_name, "");
    EXPECT_EQ(worker->elements_cnt, 0);
    EXPECT_EQ(worker->h_port, nullptr);
    SetThrow(false);
    EXPECT_EQ(Job(path), first);
    EXPECT_EQ(Blad(), "");
    worker.reset();
  }
}
