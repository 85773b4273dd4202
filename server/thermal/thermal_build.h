#pragma once
// The five thermal print servers run the same code; these values tell them
// apart: the identity (DDE service, settings value, printer slot, about
// form), the single-instance lock without "-tcp" (also the tray tip after a
// picture download) and the printer family the splash names.
#include "platform/rtl/text.h"

struct TThermalBuild {
  const char* identity;  // "QXS_DPL"
  const char* mutexName;  // "QXSerwer2_data"
  const char* family;     // "Datamax" (UTF-8)
};

inline constexpr TThermalBuild THERMAL_DPL{"QXS_DPL", "QXSerwer2_data", "Datamax"};
inline constexpr TThermalBuild THERMAL_TSPL{"QXS_TSPL", "QXSerwer2_clev", "Clever"};
inline constexpr TThermalBuild THERMAL_ZPL{"QXS_ZPL", "QXSerwer2_zebr", "Zebra"};
inline constexpr TThermalBuild THERMAL_EPL{"QXS_EPL", "QXSerwer2_eltr", "Eltron"};
inline constexpr TThermalBuild THERMAL_MPCL{"QXS_MPCL", "QXSerwer2_pitn", "Pitney Bowes"};

// The build of an identity (letter case counts); null for none of the five.
const TThermalBuild* FindThermalBuild(const AnsiString& identity);
// The build of the running program (set by ThermalMain; DPL before).
const TThermalBuild& ThermalBuild();
void SetThermalBuild(const TThermalBuild& build);
