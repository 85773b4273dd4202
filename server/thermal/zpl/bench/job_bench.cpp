// Build time of one ZPL job as a share of its time on the wire at 115,200
// baud: a 20-element label with a picture, loaded once, 339 variables
// filled, the job text built again and again.
#include "server/thermal/bench/job_bench.h"
#include "server/thermal/zpl/zpl_job.h"

int main() {
  thermal_bench::BenchLabel label = thermal_bench::MakeBenchLabel();
  zpl::Variables vars;
  thermal_bench::FillVariables(vars);
  zpl::TLabelValues values;
  values.width_mm = 56;
  values.height_mm = 60;
  values.page[13] = 104;
  values.ilosc = 1;

  return thermal_bench::ReportJobBuild([&] {
    zpl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    return zpl::JobText(values, label.list.data(), static_cast<int>(label.list.size()), ctx).size();
  });
}
