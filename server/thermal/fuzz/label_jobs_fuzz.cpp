// libFuzzer target: a label file and the label's values through one job of
// a build (see fuzz_input.h): the driver reads the label and draws it on a
// page; a thermal build runs its whole print job, picture download
// included, against LPT1 mapped to /dev/null. Any input must end in a
// finished job or its refusal in `blad`: no crash, no escaping exception,
// no leak, and never more than a bounded time or memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/comm/comm.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/registry/registry.h"
#include "server/core/job_state.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"
#include "server/thermal/dpl/dpl_job.h"
#include "server/thermal/epl/epl_job.h"
#include "server/thermal/fuzz/fuzz_input.h"
#include "server/thermal/mpcl/mpcl_job.h"
#include "server/thermal/tspl/tspl_job.h"
#include "server/thermal/zpl/zpl_job.h"

namespace {

std::string label_path;

void Fill(std::array<AnsiString, MOKVANE_COUNT>& values, const std::string& text) {
  std::size_t i = 0, at = 0;
  while (i < values.size() && at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    values[i++] = text.substr(at, end - at);
    at = end + 1;
  }
}

template <class Worker>
void ThermalJob(const TThermalBuild& build, const std::string& values) {
  TJobState state;
  Worker worker(nullptr, build, state);
  worker.pauses = {0, 0, 0};
  TJob job;
  job.code = JOB_MALUJ;
  job.ilosc = 1;
  job.drukarka = "LPT1";
  job.format = label_path;
  Fill(job.Mokvane, values);
  worker.SetJobForTest(job);
  try {
    worker.maluj();
  } catch (...) {
    // Nothing may escape a job: the label reading and the conversions
    // refuse what they cannot do.
    std::abort();
  }
  if (worker.h_port) std::abort();
}

void DriverJob(const std::string& values) {
  TJobState state;
  driver::TMain worker(nullptr, {}, state);
  worker.format = label_path;
  if (!worker.load_format()) return;
  driver::dpm = 8;
  driver::dpi = 203;
  TBitmap page(640, 640);
  worker.dc = page.Canvas();
  Fill(driver::label_values.Mokvane, values);
  worker.maluj(0);
  worker.dc = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/qx-label-jobs-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::filesystem::path root(dir);
  for (const char* d : {"reg", "state"}) std::filesystem::create_directories(root / d);
  setenv("QX_REGISTRY_DIR", (root / "reg").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  label_path = (root / "label.qxs").string();
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(DEVICE_MAP_KEY, true);
  reg.WriteString("/dev/null", "LPT1");
  EnsureGuiApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto build = static_cast<qxfuzz::Build>(data[0] % qxfuzz::kBuilds);
  const std::size_t values_size = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
  const std::string values(reinterpret_cast<const char*>(data + 3), values_size);
  {
    std::FILE* f = std::fopen(label_path.c_str(), "wb");
    if (!f) std::abort();
    const std::size_t label_size = size - 3 - values_size;
    if (label_size && std::fwrite(data + 3 + values_size, 1, label_size, f) != label_size) std::abort();
    std::fclose(f);
  }
  switch (build) {
    case qxfuzz::kDriver: DriverJob(values); break;
    case qxfuzz::kDpl: ThermalJob<dpl::TDplMain>(THERMAL_DPL, values); break;
    case qxfuzz::kTspl: ThermalJob<tspl::TTsplMain>(THERMAL_TSPL, values); break;
    case qxfuzz::kZpl: ThermalJob<zpl::TZplMain>(THERMAL_ZPL, values); break;
    case qxfuzz::kEpl: ThermalJob<epl::TEplMain>(THERMAL_EPL, values); break;
    default: ThermalJob<mpcl::TMpclMain>(THERMAL_MPCL, values); break;
  }
  return 0;
}
