// Backup speed, run by hand:
//   build/bin/qx_backup_bench
// Writes a backup of 100,000 records of an in-memory dataset and reads it
// back, each in MB/s of the backup file, beside a plain copy of a file of
// the same size made in the same run, and beside the same copy flushed to
// disk on closing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/data/backup.h"
#include "lib/data/data_set.h"
#include "lib/data/field.h"
#include "lib/data/fields.h"
#include "lib/foundation/m_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Make(TMDataSet& ds, int records) {
  const std::pair<const char*, TMFieldType> defs[] = {
      {"id", mftInteger}, {"name", mftString}, {"price", mftFloat}, {"when", mftDateTime}};
  for (auto [name, type] : defs) {
    TMField* f = ds.Fields()->Add();
    f->SetName(name);
    f->SetType(type);
  }
  ds.Open();
  for (int r = 0; r < records; ++r) {
    ds.Append();
    ds.FieldByName("id")->SetAsInteger(r);
    ds.FieldByName("name")->SetAsString("Towar numer " + std::to_string(r) + " 12,50 zl");
    ds.FieldByName("price")->SetAsFloat(r * 0.25);
    ds.FieldByName("when")->SetAsDateTime(46000.0 + r / 1440.0);
  }
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("qx_backup_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "data.bak").string();
  TMDataSet ds(nullptr);
  Make(ds, 100000);

  TMBackup backup(nullptr);
  backup.SetPath(path);
  TMBackupHeader header;
  header.BlockSize = 65536;
  auto t0 = Clock::now();
  backup.BeginBackup(header);
  ds.First();
  while (backup.WriteBlock("Towary", &ds)) {
  }
  int blocks = 0;
  TDateTime duration = 0;
  backup.EndBackup(blocks, duration, true);
  const double write = Seconds(Clock::now() - t0);
  const double mb = static_cast<double>(fs::file_size(path)) / 1e6;

  t0 = Clock::now();
  TMBackupHeader read;
  int stored = 0;
  bool last = false;
  backup.BeginRestore(read, stored, last);
  int bad = 0, unsure = 0;
  const int n = backup.CreateBlockIndex(bad, unsure);
  TMDataSet back(nullptr);
  for (int b = 0; b < n; ++b) backup.ReadBlock("Towary", b, &back, false, false);
  backup.EndRestore();
  const double restore = Seconds(Clock::now() - t0);

  t0 = Clock::now();
  fs::copy_file(path, dir / "copy.bak", fs::copy_options::overwrite_existing);
  const double copy = Seconds(Clock::now() - t0);
  // The backup's file is flushed to disk when it is closed, as every file of
  // the file component is; the same copy flushed the same way shows what of
  // the write is the disk's.
  t0 = Clock::now();
  fs::copy_file(path, dir / "flushed.bak", fs::copy_options::overwrite_existing);
  {
    TMFile flushed;
    flushed.SetPath((dir / "flushed.bak").string());
    flushed.Open();
    flushed.Close();
  }
  const double flushedCopy = Seconds(Clock::now() - t0);

  std::printf("backup of %d records in %d blocks, %.1f MB\n", back.GetCount(), n, mb);
  std::printf("write %.1f MB/s, read back %.1f MB/s, plain copy %.1f MB/s (ratios %.3f and %.3f)\n", mb / write,
              mb / restore, mb / copy, (mb / write) / (mb / copy), (mb / restore) / (mb / copy));
  std::printf("plain copy flushed to disk on closing, as the backup is: %.1f MB/s (write ratio %.3f)\n",
              mb / flushedCopy, (mb / write) / (mb / flushedCopy));
  fs::remove_all(dir);
  return back.GetCount() == 100000 ? 0 : 1;
}
