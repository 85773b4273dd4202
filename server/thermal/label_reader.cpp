/*
 * Loads a job's label file into the worker's elements and, where StoresPictures says so, sends the
 * pictures to the printer before the job itself. load_format compares the file's name and write
 * time with the last load, and otherwise reads header, kinds, elements and trailer in file order.
 * DownloadPictures then walks the loaded elements, handing commands to drukuj through job_text and
 * raw bytes to drukuj_bin through bin_data and bin_len. Failures reach the caller as false, with
 * the reason set through SetBlad.
 */
#include "server/thermal/label_reader.h"

#include <cstdio>

#include "labeldoc/label_records.h"
#include "platform/system/files.h"
#include "platform/system/handles.h"
#include "server/core/label_path.h"
#include "server/thermal/pcx.h"

namespace thermal {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

void TLabelMain::Clear() {
  for (auto& e : elements) e.reset();
  TMain::Clear();
}

bool TLabelMain::load_format() {
  SetBlad({});
  const AnsiString format = Job().format;
  if (format.empty()) {
    SetBlad(WorkerText("TMainload_forblad", "Nieokreślony format etykiety."));
    return false;
  }
  // A path that IsReadableLabelFile refuses is never opened; it takes the same error branch as a
  // failed open.
  HANDLE time_handle = IsReadableLabelFile(format)
                           ? CreateFile(format, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)
                           : INVALID_HANDLE_VALUE;
  if (time_handle == INVALID_HANDLE_VALUE || !time_handle) {
    SetBlad(WorkerText("TMainload_forblad_00001", "Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety."));
    return false;
  }
  const bool gotTime = GetFileLastWriteTime(time_handle, &file_time);
  CloseHandle(time_handle);
  if (!gotTime) {
    SetBlad(WorkerText("TMainload_forblad_00002", "Nie mogę odczytać daty pliku formatki etykiety."));
    return false;
  }
  // Both must match, so a label saved again under the same name is read anew. On a match the
  // pictures are not sent again either.
  if (format_name == format && format_time == file_time) return true;

  SetZajety(WorkerText("TMainload_forzajety", "Ładuję z pliku format QXS."));
  format_name = format;
  format_time = file_time;
  Clear();

  std::unique_ptr<std::FILE, FileCloser> label_file(std::fopen(ToKernelPath(format).c_str(), "rb"));
  if (!label_file) {
    // Without a name the next call cannot take the unchanged-file shortcut, so it tries the file
    // again.
    format_name.clear();
    SetBlad(WorkerText("blad", "Nie mogę otworzyć pliku. Błąd odczytu formatu etykiety."));
    return false;
  }
  std::FILE* f = label_file.get();

  // Indexes kIds and kTexts below; 0 means no error, which is why their first entry is null.
  int error = 0;
  labelfile::Header h;
  switch (h.Read(f, true, false)) {
    case labelfile::Header::Status::Ok: break;
    case labelfile::Header::Status::ShortRead: error = 1; break;
    case labelfile::Header::Status::BadMagic: error = 2; break;
    case labelfile::Header::Status::NewerVersion: error = 6; break;
  }
  if (error == 0 || error == 1) {
    // The version counts for the element readers even when the rest failed.
    file_ver = h.version;
  }
  if (!error) {
    label_size.x = h.label_width;
    label_size.y = h.label_height;
    page = h.page.ToBytes();
    screen_dpi = h.pixels_per_inch;
    // A larger count would overrun kinds, so nothing is read here; it becomes error 3 below,
    // unless page[13] has already given error 5.
    if (h.count <= MAX_ELEMENTS) {
      for (int i = 0; i < h.count && !error; ++i)
        if (!labelfile::ReadU8(f, kinds[i])) error = 1;
    }
  }
  if (!error) {
    // These two bytes are read as signed and limited only upwards: 26 becomes 0, while 0xFF is -1
    // and stays.
    auto& ox = reinterpret_cast<std::int8_t&>(page[7]);
    auto& oy = reinterpret_cast<std::int8_t&>(page[8]);
    if (ox > 25) ox = 0;
    if (oy > 25) oy = 0;
    if (page[13] == 0) error = 5;
    else if (page[14] > 25) page[14] = 0;
    if (!error && h.count > MAX_ELEMENTS) error = 3;
  }
  int count = error ? 0 : h.count;
  labelfile::PictureAllowance pictures(h);
  for (int i = 0; i < count && !error; ++i) {
    elements[i] = MakeElement(kinds[i]);
    if (!elements[i]) {
      error = 3;
      break;
    }
    // Counted before Load, so the count already covers an element whose reading fails.
    elements_cnt = i + 1;
    // The number is the element's index, not a count of pictures: an image at index 3 gets 3, the
    // same index DownloadPictures gives to PictureHead.
    if (auto* im = dynamic_cast<Image*>(elements[i].get())) im->picture_no = static_cast<std::uint8_t>(i);
    if (!elements[i]->Load(f)) {
      error = 1;
      break;
    }
    if (auto* im = dynamic_cast<Image*>(elements[i].get()); im && !pictures.Admit(im->dib.get())) {
      error = 3;
    } else if (auto* t = dynamic_cast<Text*>(elements[i].get())) {
      t->Startup();
    } else if (auto* m = dynamic_cast<Mok*>(elements[i].get())) {
      // Ids start at 1: 1 takes Mokvane[0] and 339 takes Mokvane[338], while 0 would index before
      // the array.
      if (m->field_id == 0 || m->field_id > 339) error = 3;
      else m->Startup(Job().Mokvane[m->field_id - 1]);
    } else if (auto* b = dynamic_cast<Barcode*>(elements[i].get())) {
      // Only the label variables exist to fill a barcode.
      if (b->field_id > 339) error = 3;
    }
  }
  // A missing trailer is a short read, a wrong one a damaged file.
  if (!error) {
    std::uint16_t trailer = 0;
    if (!labelfile::ReadU16(f, trailer)) error = 1;
    else if (trailer != labelfile::kTrailer) error = 3;
  }
  if (error) {
    static constexpr const char* kIds[] = {nullptr,
                                           "TMainload_forblad_00003",
                                           "TMainload_forblad_00004",
                                           "TMainload_forblad_00005",
                                           "TMainload_forblad_00006",
                                           "TMainload_forblad_00007",
                                           "TMainload_forblad_00008"};
    static constexpr const char* kTexts[] = {nullptr,
                                             "Nie mogę poprawnie odczytać pliku.",
                                             "To nie jest plik z opisem etykiety.",
                                             "Plik jest uszkodzony.",
                                             "Błąd przydziału pamięci przez system.",
                                             "Nieustawiona szerokość głowicy drukującej.",
                                             "Plik QXS wygenerowany przez nowszą wersję QXEdytora lub QXEdytora2"};
    Clear();
    SetBlad(WorkerText(kIds[error], kTexts[error]));
    return false;
  }
  label_file.reset();
  if (StoresPictures() && !DownloadPictures()) return false;
  return true;
}

// Dropping the name as well as the elements makes the next job reload the label and start the
// download from the beginning.
void TLabelMain::DownloadFailed(const AnsiString& why) {
  SetBlad(why);
  format_name.clear();
  Clear();
}

// At 8 dots per millimetre a 60 x 40 mm label gives 480 * 320 = 153,600 dots. A side of zero or
// less gives 0, which leaves no room for a picture with any dots.
std::uint64_t TLabelMain::LabelDots() const {
  const auto side = [](std::int32_t mm) { return mm > 0 ? static_cast<std::uint64_t>(mm) * dpm : 0; };
  return side(label_size.x) * side(label_size.y);
}

bool TLabelMain::DownloadPictures() {
  std::uint64_t budget = kLabelPictureDots;
  job_text = ClearPicturesCommand();
  if (!drukuj()) {
    DownloadFailed(Utf8ToAnsi("Nie mogę wyczyścić grafiki w drukarce"));
    return false;
  }
  for (int i = 0; i < elements_cnt; ++i) {
    auto* im = dynamic_cast<Image*>(elements[i].get());
    if (!im || !im->HasPicture()) continue;
    // The head goes out before the conversion is tried, so a refused picture fails the load with
    // its head already sent.
    job_text = PictureHead(i);
    if (!drukuj()) {
      DownloadFailed(Utf8ToAnsi("Nie mogę załadować grafiki do drukarki (1)"));
      return false;
    }
    // A picture is bounded by what the printer can print of the label, and
    // the label's pictures together by one conversion budget.
    const TDots dots = PictureDots(*im, dpm);
    const std::uint64_t count = static_cast<std::uint64_t>(dots.width) * static_cast<std::uint64_t>(dots.height);
    std::optional<std::vector<std::uint8_t>> block;
    // Checked before Download, so an oversized picture is refused without being converted.
    if (count <= LabelDots() && count <= budget) {
      budget -= count;
      block = Download(*im);
    }
    if (!block || block->size() > 0xFFFFFFFFu) {
      DownloadFailed(Utf8ToAnsi("Nie mogę skonwertować grafiki"));
      return false;
    }
    bin_len = static_cast<std::uint32_t>(block->size());
    // Borrowed from block, which dies with this pass of the loop, so the pointer is reset on both
    // the failing and the normal path.
    bin_data = block->data();
    job_text = BeforePictureData();
    if (!drukuj()) {
      bin_data = nullptr;
      DownloadFailed(WorkerText("TMainload_forblad_00009", "Nie mogę załadować grafiki/formatu do drukarki (2)"));
      return false;
    }
    const bool sent = drukuj_bin(bin_len);
    bin_data = nullptr;
    if (!sent) {
      DownloadFailed(WorkerText("TMainload_forblad_00010", "Nie mogę załadować grafiki/formatu do drukarki (3)"));
      return false;
    }
  }
  return true;
}

}  // namespace thermal
