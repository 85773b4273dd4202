/*
 * Holds the current build as an atomic pointer, which only ever points at one of the five
 * constants, so a reference handed out earlier stays valid.
 */
#include "server/thermal/thermal_build.h"

#include <atomic>

namespace {
std::atomic<const TThermalBuild*> g_build{&THERMAL_DPL};
}

const TThermalBuild* FindThermalBuild(const AnsiString& identity) {
  for (const TThermalBuild* b : {&THERMAL_DPL, &THERMAL_TSPL, &THERMAL_ZPL, &THERMAL_EPL, &THERMAL_MPCL})
    if (identity == b->identity) return b;
  return nullptr;
}

const TThermalBuild& ThermalBuild() { return *g_build.load(); }
void SetThermalBuild(const TThermalBuild& build) {
  const TThermalBuild* known = FindThermalBuild(build.identity);
  // An identity outside the five selects DPL.
  g_build = known ? known : &THERMAL_DPL;
}
