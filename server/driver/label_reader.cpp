// The driver build's label reader: the label file named by the job into the
// worker's elements, and from it the sheet layout.
#include <cstdio>
#include <cstring>
#include <new>

#include "labeldoc/label_records.h"
#include "platform/system/files.h"
#include "platform/system/last_error.h"
#include "server/core/file_error_text.h"
#include "server/core/label_path.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"

namespace driver {

namespace {

// Field numbers count from 1 and index the values at field_id - 1, so 339 reaches the last
// variable, index 338.
constexpr int kMaxFieldId = 339;

// Kinds 2 and 7 both become a Mok. The caller has already refused kinds outside 1 to 7, so it
// never has to handle the null result.
std::unique_ptr<Bazowy> MakeElement(std::uint8_t kind) {
  switch (kind) {
    case 1: return std::make_unique<Text>();
    case 2: return std::make_unique<Mok>();
    case 3: return std::make_unique<Barcode>();
    case 4: return std::make_unique<Line>();
    case 5: return std::make_unique<Shape>();
    case 6: return std::make_unique<Image>();
    case 7: return std::make_unique<Mok>();
    default: return nullptr;
  }
}

// Files older than version 30 kept the background as a writing mode.
template <class E>
void ConvertOldBackground(E& e) {
  // With 0 or 1 the flag stays as read and the background turns white. A larger value, such as 2,
  // becomes 1 with white as the foreground, and the background colour read from the file is kept.
  if (e.opaque <= 1) {
    e.backColor = TRgb{255, 255, 255};
  } else {
    e.opaque = 1;
    e.foreColor = TRgb{255, 255, 255};
  }
}

}  // namespace

// The reason comes from the last error at the moment of the call, so a caller with an older error
// code must set it again first, as SaveKept does.
AnsiString TMain::GetBladOtwarciaPliku(const AnsiString& message, const AnsiString& path) {
  return FileErrorText(message, path, GetLastError());
}

// Runs as a step that StoreLabels may repeat while descriptors are short, so each call starts from
// cleared elements and messages. True means that the file was read; the sheet may still have no
// room for a label, which the caller checks through labels_per_sheet.
bool TMain::load_format() {
  SetBlad(AnsiString());
  Clear();
  layout_error.clear();
  // Only a regular label file is read: the name comes from the client.
  std::FILE* file = nullptr;
  if (IsReadableLabelFile(format)) file = std::fopen(ToKernelPath(format).c_str(), "rb");
  if (!file) {
    format_name.clear();
    SetBlad(WorkerText("TMainload_forblad_00005", "Nie mogę otworzyć pliku. Błąd odczytu formatu etykiety."));
    return false;
  }
  struct TCloser {
    std::FILE*& f;
    ~TCloser() {
      if (f) std::fclose(f);
      f = nullptr;
    }
  } closer{file};

  int error = 0;
  int created = 0;
  // The lambda lets any depth of the reading stop with a plain return. The code left in `error`
  // picks the message at error - 1, so a newer version, 5, takes the fifth entry.
  [&] {
    labelfile::Header h;
    switch (h.Read(file, true, true)) {
      case labelfile::Header::Status::Ok: break;
      case labelfile::Header::Status::ShortRead: error = 1; return;
      case labelfile::Header::Status::BadMagic: error = 2; return;
      case labelfile::Header::Status::NewerVersion: error = 5; return;
    }
    file_ver = h.version;
    label_size.x = h.label_width;
    label_size.y = h.label_height;
    page = h.page.ToBytes();
    screen_dpi = h.pixels_per_inch;
    // The count must be checked before it sets how many bytes go into `kinds` and how many
    // elements are filled.
    if (h.count > MAX_ELEMENTS) {
      error = 3;
      return;
    }
    elements_cnt = h.count;
    if (elements_cnt == 0 || std::fread(kinds.data(), 1, h.count, file) != h.count) {
      error = 1;
      return;
    }
    for (auto& e : elements) e.reset();
    labelfile::PictureAllowance pictures(h);
    for (int i = 0; i < elements_cnt; ++i) {
      const std::uint8_t kind = kinds[static_cast<std::size_t>(i)];
      if (kind < 1 || kind > 7) {
        error = 3;
        return;
      }
      std::unique_ptr<Bazowy> e;
      try {
        e = MakeElement(kind);
      } catch (const std::bad_alloc&) {
        error = 4;
        return;
      }
      Bazowy* raw = e.get();
      // The array takes ownership before loading; `raw` stays valid because only the pointer
      // moves, not the object.
      elements[static_cast<std::size_t>(i)] = std::move(e);
      created = i + 1;
      if (!raw->Load(file)) {
        error = 1;
        return;
      }
      if (raw->kind == 6 && !pictures.Admit(static_cast<Image&>(*raw).dib.get())) {
        error = 3;
        return;
      }
      if (file_ver < 30) {
        if (raw->kind == 1) ConvertOldBackground(static_cast<Text&>(*raw));
        if (raw->kind == 2) ConvertOldBackground(static_cast<Mok&>(*raw));
      }
      // A number outside 1 to 339 would index past the label's values when the field is painted.
      if (raw->kind == 2) {
        const auto& m = static_cast<Mok&>(*raw);
        if (m.field_id == 0 || m.field_id > kMaxFieldId) {
          error = 3;
          return;
        }
      }
      // A barcode that names no variable or an unknown size is damage.
      if (raw->kind == 3 && !static_cast<Barcode&>(*raw).Usable()) {
        error = 3;
        return;
      }
    }
    std::uint16_t trailer = 0;
    if (!labelfile::ReadU16(file, trailer)) {
      error = 1;
      return;
    }
    if (trailer != 0xAA55) error = 3;
  }();
  (void)created;

  // Only the elements are dropped here; page, size and version keep what the failed file gave.
  // StoreLabels clears format_name after a failure, so the next job loads the file again.
  if (error) {
    Clear();
    static const struct {
      const char* id;
      const char* text;
    } kErrors[] = {
        {"TMainload_forblad", "Nie mogę poprawnie odczytać pliku."},
        {"TMainload_forblad_00001", "To nie jest plik z opisem etykiety."},
        {"TMainload_forblad_00002", "Plik jest uszkodzony."},
        {"TMainload_forblad_00003", "Błąd przydziału pamięci przez system."},
        {"TMainload_forblad_00004", "Plik QXS wygenerowany przez nowszą wersję QXEdytora lub QXEdytora2"},
    };
    SetBlad(WorkerText(kErrors[error - 1].id, kErrors[error - 1].text));
    return false;
  }
  ComputeSheetLayout();
  return true;
}

// The results are zeroed first, so an early return leaves no cells and the reason in layout_error.
void TMain::ComputeSheetLayout() {
  labels_per_sheet = 0;
  cells = {};
  footer_pos = {};
  layout_error.clear();
  const labelfile::PageLayout p = labelfile::PageLayout::FromBytes(page.data());
  // This check also keeps the paper table's index within 0 to 6, as 7 means the size given in the
  // file.
  if (p.paper > 7 || p.orientation > 1) {
    layout_error = WorkerText("TMainstoreblad_00007", "Nieznany format lub orientacja kartki.");
    return;
  }
  int W = 0, H = 0;
  if (p.paper == 7) {
    W = p.user_width;
    H = p.user_height;
    // Before version 40 a size given in the file is used as it stands, whatever the orientation.
    if (file_ver >= 40 && p.orientation == 1) std::swap(W, H);
  } else {
    W = labelfile::kPaperTable[p.paper].width_mm;
    H = labelfile::kPaperTable[p.paper].height_mm;
    if (p.orientation == 1) std::swap(W, H);
  }
  // A step is the label plus its gap, cut to 16 bits; zero is refused before it becomes a divisor.
  const auto stepX = static_cast<std::uint16_t>(label_size.x + p.gap_x);
  const auto stepY = static_cast<std::uint16_t>(label_size.y + p.gap_y);
  if (stepX == 0 || stepY == 0) {
    layout_error = WorkerText("TMainstoreblad_00006", "Etykieta z odstępem ma zerową szerokość lub wysokość.");
    return;
  }
  // Whole steps are counted from the left margin: width 210, margin 10 and step 60 give 200 / 60 =
  // 3 columns.
  const int columns = W > p.left ? static_cast<std::uint8_t>((W - p.left) / stepX) : 0;
  const int rows = H > p.top ? static_cast<std::uint8_t>((H - p.top) / stepY) : 0;
  int n = 0;
  // Cells run left to right, then down, and maluj draws buffer slot n in cell n, so this order is
  // the order of the labels on the sheet.
  for (int r = 0; r < rows && n < MAX_LABELS; ++r)
    for (int c = 0; c < columns && n < MAX_LABELS; ++c) cells[static_cast<std::size_t>(n++)] = {p.left + c * stepX, p.top + r * stepY};
  labels_per_sheet = std::min(columns * rows, MAX_LABELS);
  footer_pos = {2, rows * stepY + 3};
}

}  // namespace driver
