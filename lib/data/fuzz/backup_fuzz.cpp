// A libFuzzer target over restoring a backup file: the header, the block
// index and reading every block of every type found. Built only in a
// separate clang build and run by hand:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQX_FUZZ=ON
//   cmake --build build-fuzz --target qx_backup_fuzz
//   build-fuzz/bin/qx_backup_fuzz -max_total_time=3600 corpus/
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "lib/data/backup.h"
#include "lib/data/data_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qx_backup_fuzz_" + std::to_string(::getpid()) + ".bak")).string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TMBackup backup(nullptr);
  backup.SetPath(path);
  try {
    TMBackupHeader header;
    int blocks = 0;
    bool last = false;
    backup.BeginRestore(header, blocks, last);
    int bad = 0, unsure = 0;
    const int n = backup.CreateBlockIndex(bad, unsure);
    std::set<AnsiString> types;
    for (int i = 0; i < n; ++i) types.insert(backup.GetBlockIndexNodes(i)->DataTypeName);
    for (const AnsiString& type : types)
      for (int i = 0; i < n && backup.Active(); ++i) {
        TMDataSet ds(nullptr);
        try {
          backup.ReadBlock(type, i, &ds, true, true);
        } catch (const Exception&) {
        }
      }
  } catch (const Exception&) {
  }
  backup.Close();
  return 0;
}
