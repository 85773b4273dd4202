#pragma once
// Label files on disk for the worker: written record by record in a unique
// temporary folder, and a placeholder whose time stands for a loaded label.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "labeldoc/label_records.h"
#include "platform/system/files.h"
#include "platform/system/handles.h"

namespace driver::testing {

inline std::filesystem::path UniqueTempDir(const char* stem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  return mkdtemp(tmpl.data());
}

// One record of a label file to write.
struct TRecord {
  std::uint8_t kind;
  std::function<bool(std::FILE*)> write;
};

inline TRecord FieldRec(int id, int x, int y, int points, std::uint8_t layer = 0) {
  labelfile::FieldRecord r;
  r.id_lo = static_cast<std::uint8_t>(id & 0xFF);
  r.id_hi = static_cast<std::uint8_t>(id >> 8);
  r.x1 = static_cast<std::int16_t>(x);
  r.y1 = static_cast<std::int16_t>(y);
  r.height_lo = static_cast<std::uint8_t>(points);
  std::snprintf(r.font.data(), r.font.size(), "Arial");
  r.max_length = 30;
  r.layer_byte = layer;
  r.rows = 1;
  r.paper = {255, 255, 255};
  return {static_cast<std::uint8_t>(labelfile::IsPictureField(id) ? 7 : 2), [r](std::FILE* f) { return r.Write(f); }};
}
inline TRecord LineRec(int x1, int y1, int x2, int y2, int tenths) {
  labelfile::LineRecord r;
  r.x1 = static_cast<std::int16_t>(x1);
  r.y1 = static_cast<std::int16_t>(y1);
  r.x2 = static_cast<std::int16_t>(x2);
  r.y2 = static_cast<std::int16_t>(y2);
  r.width = static_cast<std::uint8_t>(tenths);
  return {4, [r](std::FILE* f) { return r.Write(f); }};
}
inline TRecord BarcodeRec(int id, int x, int y, int heightMm, std::uint8_t size = 2) {
  labelfile::BarcodeRecord r;
  r.x1 = static_cast<std::int16_t>(x);
  r.y1 = static_cast<std::int16_t>(y);
  r.height = static_cast<std::uint8_t>(heightMm);
  r.size = size;
  r.module = 20;
  r.id_lo = static_cast<std::uint8_t>(id & 0xFF);
  r.id_hi = static_cast<std::uint8_t>(id >> 8);
  r.paper = {255, 255, 255};
  return {3, [r](std::FILE* f) { return r.Write(f); }};
}

struct TLabelSpec {
  int width = 60, height = 40;  // mm
  labelfile::PageLayout page = [] {
    labelfile::PageLayout p;
    p.paper = 0;
    return p;
  }();
  std::uint8_t version = labelfile::kVersion;
  const char* magic = "QXSerwer  ";
  std::vector<TRecord> records;
  std::uint16_t trailer = 0xAA55;
};

// A 50 x 30 mm label with the name field on 64 x 44 mm paper: a sheet of
// one label, printed as soon as it is stored.
inline TLabelSpec OnePerSheetLabel() {
  TLabelSpec s;
  s.page.paper = 7;
  s.page.user_width = 64;
  s.page.user_height = 44;
  s.width = 50;
  s.height = 30;
  s.records = {FieldRec(1, 2, 1, 10)};
  return s;
}

// Writes the label file; the header's count is the number of records
// unless `count` is given.
inline void WriteLabel(const std::filesystem::path& path, const TLabelSpec& layout, int count = -1) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  labelfile::Header h;
  std::copy_n(layout.magic, 10, h.magic.begin());
  h.version = layout.version;
  h.label_width = static_cast<std::uint16_t>(layout.width);
  h.label_height = static_cast<std::uint16_t>(layout.height);
  h.page = layout.page;
  h.pixels_per_inch = 96;
  h.count = static_cast<std::uint8_t>(count >= 0 ? count : static_cast<int>(layout.records.size()));
  h.Write(f);
  for (const auto& r : layout.records) std::fputc(r.kind, f);
  for (const auto& r : layout.records) r.write(f);
  labelfile::WriteU16(f, layout.trailer);
  std::fclose(f);
}

// A label file that exists, with its last-write time.
struct TLabelOnDisk {
  TLabelOnDisk() {
    dir = UniqueTempDir("qx-driver-label");
    path = (dir / "cena.qxs").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fclose(f);
    HANDLE h = CreateFile(path, 0, FILE_SHARE_READ, OPEN_EXISTING);
    GetFileLastWriteTime(h, &time);
    CloseHandle(h);
  }
  ~TLabelOnDisk() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  AnsiString path;
  std::int64_t time = 0;
};

}  // namespace driver::testing
