// libFuzzer target over the label file reader: any input is either refused
// with an error code or read into a label that writes back and reads again
// to the same elements. Build and run with run.sh beside this file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "labeldoc/label_file.h"

namespace {

std::FILE* FileWith(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::tmpfile();
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::rewind(f);
  return f;
}

std::vector<std::uint8_t> Write(const TLabelDocument& d) {
  std::FILE* f = std::tmpfile();
  if (!f || WriteLabel(f, d) != TLabelFileError::None) std::abort();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size()) std::abort();
  std::fclose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TLabelDocument doc;
  std::FILE* f = FileWith(data, size);
  const TLabelFileError r = ReadLabel(f, doc);
  std::fclose(f);
  if (r != TLabelFileError::None) {
    if (!doc.elements.empty()) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> once = Write(doc);
  TLabelDocument again;
  f = FileWith(once.data(), once.size());
  if (ReadLabel(f, again) != TLabelFileError::None) std::abort();
  std::fclose(f);
  if (Write(again) != once) std::abort();
  return 0;
}
