// The TSPL picture download: the clear is KILL"*" and each picture is stored
// as a file named PICT<index>.PCX, through the cases every PCX-storing
// language shares.
#include <gtest/gtest.h>

#include <string>

#include "server/thermal/tests/pcx_download_cases.h"
#include "server/thermal/tspl/tests/tspl_reference_reader.h"
#include "server/thermal/tspl/tspl_job.h"

namespace {

struct TsplPictures {
  using Worker = tspl::TTsplMain;
  static constexpr const TThermalBuild& build = THERMAL_TSPL;
  static constexpr const char* clear = "KILL\"*\"\r\n";
  static constexpr const char* clearName = "KILL";
  static constexpr const char* downloadName = "DOWNLOAD";
  static constexpr const char* pictureSuffix = ".PCX";
  static constexpr const char* picture1Start = "DOWNLOAD";
  static constexpr const char* picture1Head = "DOWNLOAD \"PICT1.PCX\",";
  static auto Read(const std::string& sent) { return tsplref::Read(sent); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Tspl, PcxDownload, TsplPictures);
