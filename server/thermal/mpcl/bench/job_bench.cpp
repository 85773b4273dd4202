// Build time of the format and batch packets of one label as a share of
// their time on the wire at 115,200 baud: a 20-element label with a picture,
// loaded once, 339 variables filled, both packets built again and again.
#include "server/thermal/bench/job_bench.h"
#include "server/thermal/mpcl/mpcl_job.h"

int main() {
  thermal_bench::BenchLabel label = thermal_bench::MakeBenchLabel();
  mpcl::Variables vars;
  thermal_bench::FillVariables(vars);
  std::vector<mpcl::TElementState> states(label.list.size());
  const int count = static_cast<int>(label.list.size());

  return thermal_bench::ReportJobBuild([&] {
    mpcl::TMpclJob job;
    job.Mokvane = &vars;
    return mpcl::FormatPacket(56, 60, label.list.data(), states.data(), count, job).size() +
           mpcl::BatchPacket(1, label.list.data(), states.data(), count, job).size();
  });
}
