// The EPL2 picture download: the clear is GK"*" and each picture is stored
// as a PCX graphic named PICT<index>, through the cases every PCX-storing
// language shares.
#include <gtest/gtest.h>

#include <string>

#include "server/thermal/epl/epl_job.h"
#include "server/thermal/epl/tests/epl_reference_reader.h"
#include "server/thermal/tests/pcx_download_cases.h"

namespace {

struct EplPictures {
  using Worker = epl::TEplMain;
  static constexpr const TThermalBuild& build = THERMAL_EPL;
  static constexpr const char* clear = "GK\"*\"\r\n";
  static constexpr const char* clearName = "GK";
  static constexpr const char* downloadName = "GM";
  static constexpr const char* pictureSuffix = "";
  static constexpr const char* picture1Start = "GM\"PICT1\"";
  static constexpr const char* picture1Head = "GM\"PICT1\"";
  static auto Read(const std::string& sent) { return eplref::Read(sent); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Epl, PcxDownload, EplPictures);
