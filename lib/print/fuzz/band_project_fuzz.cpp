// A libFuzzer target over reading band project files: the input as a whole
// file, and wrapped as the one record of a valid file so that the band
// stream reader gets it whole. Every name found is read (at most 16).
// Built only in a separate clang build and run by hand:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQX_FUZZ=ON
//   cmake --build build-fuzz --target qx_band_project_fuzz
//   build-fuzz/bin/qx_band_project_fuzz -max_total_time=3600 corpus/
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/print/print_project.h"

namespace {

void ReadAll(const std::string& path, const std::string& bytes) {
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  TMPrintProject project(nullptr);
  project.SetPath(path);
  try {
    TStringList names;
    const int n = project.ReadBandNames(&names);
    for (int i = 0; i < n && i < 16; ++i) {
      TMPrintBand band(nullptr);
      try {
        project.ReadBand(&band, names.StringsA(i), true);
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qx_band_project_fuzz_" + std::to_string(::getpid()) + ".qbd"))
          .string();
  const std::string input(reinterpret_cast<const char*>(data), size);
  ReadAll(path, input);
  if (size <= 99999999) {
    char length[16];
    std::snprintf(length, sizeof length, "%08zu", size);
    ReadAll(path, std::string("Vx5PrintProject\r\n") + length + "Fuzz\r\n" + input + "\r\n");
  }
  return 0;
}
