/*
 * Turns a label file's bytes into a TLabelDocument and back. Reading runs header, kind bytes, one
 * record per element, then trailer, into a local document that is moved to the caller once
 * everything has passed. The global file_ver is shared with the elements' Load, so it has to be
 * set from the header before the first record. Writing produces the same sequence, and the path
 * version first builds the whole file in memory before it replaces anything on disk. The functions
 * taking a path only open or replace files and leave the format to ReadLabel and WriteLabel.
 */
#include "labeldoc/label_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "platform/system/file_system.h"
#include "platform/system/files.h"
#include "platform/system/last_error.h"

using namespace labelfile;

// Starts from zero each time, so it can be called again after any change to the elements. Elements
// that are neither field nor barcode keep the id -1 and fall out at the range test.
void TLabelDocument::CountFieldUses() {
  field_uses.fill(0);
  for (const auto& e : elements) {
    int id = -1;
    if (const auto* m = dynamic_cast<const Mok*>(e.get())) {
      id = m->field_id;
    } else if (const auto* b = dynamic_cast<const Barcode*>(e.get())) {
      id = b->field_id == 0 ? 3 : b->field_id;
    }
    // The array has kFieldIds + 1 entries indexed by the id itself, so slot 0 stays unused. An id
    // outside 1..339, such as a barcode id read with check_barcode_field off, is left uncounted
    // instead of indexing past the end.
    if (id >= 1 && id <= kFieldIds) ++field_uses[id];
  }
}

// Run this once per element. Mode 2 becomes mode 1 with white ink; a second run would then take
// the first branch, set the paper white too, and leave white on white.
void ConvertPre30Element(Bazowy& element) {
  auto convert_mode = [&element](unsigned char& colors) {
    if (colors <= 1) {
      element.paper_color = {255, 255, 255};
    } else {
      // The paper colour stays as it was loaded here; only the mode and the ink change.
      colors = 1;
      element.ink_color = {255, 255, 255};
    }
  };
  if (auto* t = dynamic_cast<TextStatic*>(&element)) {
    convert_mode(t->colors);
  } else if (auto* m = dynamic_cast<Mok*>(&element)) {
    convert_mode(m->colors);
    // Fields with another kind code keep the rows and box width they were loaded with.
    if (m->kind == kField) {
      m->rows = 1;
      m->box_width = 10;
    }
  } else if (dynamic_cast<Barcode*>(&element)) {
    element.paper_color = {255, 255, 255};
  }
}

// Passing null as `except` counts every picture. An element being given a new picture is left out
// so that its old one does not use up the allowance.
labelfile::PictureAllowance PictureAllowanceOf(const TLabelDocument& doc, const Bazowy* except) {
  // Clamps instead of casting alone: 70000 becomes 65535, where a bare cast would wrap to 4464,
  // and a negative size becomes 0.
  const auto mm = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); };
  labelfile::PictureAllowance allowance(mm(doc.label_width), mm(doc.label_height));
  for (const auto& e : doc.elements)
    if (const auto* im = dynamic_cast<const Image*>(e.get()); im && im != except && !im->no_picture)
      allowance.Admit(im->picture.get());
  return allowance;
}

namespace {

// Fills doc step by step, so after an error it may hold some of the elements; the caller has to
// discard it.
TLabelFileError ReadInto(std::FILE* file, TLabelDocument& doc, const TLabelReadRules& rules) {
  Header h;
  switch (h.Read(file, true, rules.accept_magic3)) {
    case Header::Status::Ok: break;
    case Header::Status::ShortRead: return TLabelFileError::Read;
    case Header::Status::BadMagic: return TLabelFileError::NotLabel;
    case Header::Status::NewerVersion: return TLabelFileError::Version;
  }
  // Must come before any Load, which picks its record layout by this global.
  file_ver = h.version;
  doc.file_ver = h.version;
  doc.label_width = h.label_width;
  doc.label_height = h.label_height;
  // One byte holds both spacings, x in the low four bits and y in the high four: 0x53 gives x 3
  // and y 5.
  doc.grid_x = h.grid & 0x0F;
  doc.grid_y = h.grid >> 4;
  doc.grid_visible = (h.flags & 1) != 0;
  doc.grid_snap = (h.flags & 2) != 0;
  doc.pagelayout = h.page;
  doc.pixels_per_inch = h.pixels_per_inch;

  // The count is checked before any kind byte is read.
  if (h.count > kMaxElements) return TLabelFileError::Damaged;
  // Sized for the largest count accepted above, which keeps the read inside the array.
  std::array<std::uint8_t, kMaxElements> kinds{};
  if (!ReadBytes(file, kinds.data(), h.count)) return TLabelFileError::Read;

  // Lives across the whole loop, so each picture is judged together with those admitted before it.
  PictureAllowance pictures(h);
  try {
    // Reserving up front means push_back below never has to reallocate.
    doc.elements.reserve(h.count);
  } catch (const std::bad_alloc&) {
    return TLabelFileError::Memory;
  }
  for (int i = 0; i < h.count; ++i) {
    const std::uint8_t k = kinds[i];
    if (k < 1 || k > rules.max_kind) return TLabelFileError::Damaged;
    std::unique_ptr<Bazowy> e;
    try {
      e = CreateElement(k);
    } catch (const std::bad_alloc&) {
      return TLabelFileError::Memory;
    }
    if (!e) return TLabelFileError::Damaged;
    // A false result covers both a short read and an unusable record. A bad_alloc thrown inside
    // Load is not caught here but in ReadLabel, which reports it as Memory.
    if (!e->Load(file)) return TLabelFileError::Read;
    if (const auto* im = dynamic_cast<const Image*>(e.get()); im && !pictures.Admit(im->picture.get()))
      return TLabelFileError::Damaged;
    if (h.version < 30 && rules.convert_pre30) ConvertPre30Element(*e);
    // Id 0 is refused for a field, while a barcode may carry it and is then counted as field 3.
    if (const auto* m = dynamic_cast<const Mok*>(e.get())) {
      if (m->field_id == 0 || m->field_id > TLabelDocument::kFieldIds)
        return TLabelFileError::Damaged;
    } else if (const auto* b = dynamic_cast<const Barcode*>(e.get())) {
      if (rules.check_barcode_field && !IsBarcodeField(b->field_id))
        return TLabelFileError::Damaged;
    }
    doc.elements.push_back(std::move(e));
  }

  // The trailer directly follows the last record, so a record read with the wrong length will
  // normally show up here as a mismatch.
  std::uint16_t trailer = 0;
  if (!ReadU16(file, trailer)) return TLabelFileError::Read;
  if (trailer != kTrailer) return TLabelFileError::Damaged;
  doc.CountFieldUses();
  return TLabelFileError::None;
}

TLabelFileError ReadPath(const AnsiString& path, TLabelDocument& out, const TLabelReadRules& rules) {
  // A folder opens on Linux, not on Windows; the caller sees what Windows
  // would answer. A pipe or device named as a label would leave the reader
  // waiting for data that may never come, so it is refused the same way.
  if (DirectoryExists(path) || (FileExists(path) && !IsRegularFile(path))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return TLabelFileError::Open;
  }
  errno = 0;
  std::FILE* f = path.empty() ? nullptr : std::fopen(ToKernelPath(path).c_str(), "rb");
  if (!f) {
    // Saved at once, because the calls that follow may change errno.
    const int err = errno;
    SetLastError(err == ENOENT || path.empty() ? MissingPathError(path) : Win32ErrorFromErrno(err));
    return TLabelFileError::Open;
  }
  const TLabelFileError r = ReadLabel(f, out, rules);
  std::fclose(f);
  return r;
}

// The whole file as it is to be written.
bool Serialise(const TLabelDocument& doc, std::string& data, TLabelFileError& error) {
  std::FILE* f = std::tmpfile();
  if (!f) {
    error = TLabelFileError::Write;
    return false;
  }
  error = WriteLabel(f, doc);
  if (error == TLabelFileError::None) {
    const long size = std::ftell(f);
    // Buffered writes can fail as late as the flush, so its result counts as a write result. The
    // seek is also required by C between writing and reading the same stream.
    if (std::fflush(f) != 0 || size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      error = TLabelFileError::Write;
    } else {
      data.resize(static_cast<std::size_t>(size));
      if (!ReadBytes(f, data.data(), data.size())) error = TLabelFileError::Write;
    }
  }
  std::fclose(f);
  return error == TLabelFileError::None;
}

}  // namespace

TLabelFileError ReadLabel(std::FILE* file, TLabelDocument& out, const TLabelReadRules& rules) {
  // ReadInto overwrites the global as soon as the header is accepted, so the old value is kept for
  // the error path.
  const unsigned char saved_ver = file_ver;
  TLabelFileError r;
  TLabelDocument doc;
  try {
    r = ReadInto(file, doc, rules);
  } catch (const std::bad_alloc&) {
    r = TLabelFileError::Memory;
  }
  if (r != TLabelFileError::None) {
    file_ver = saved_ver;
    return r;
  }
  out = std::move(doc);
  return r;
}

TLabelFileError ReadLabelFile(const AnsiString& path, TLabelDocument& out,
                              const TLabelReadRules& rules) {
  return ReadPath(path, out, rules);
}

TLabelFileError ReadLabelFile(const UnicodeString& wpath, TLabelDocument& out,
                              const TLabelReadRules& rules) {
  return ReadPath(WideToAnsi(wpath), out, rules);
}

TLabelFileError WriteLabel(std::FILE* file, const TLabelDocument& doc) {
  // Checked before the first byte goes out: the count is stored in one byte, kinds has
  // kMaxElements slots, and the loops below dereference every element.
  if (doc.elements.size() > static_cast<std::size_t>(kMaxElements)) return TLabelFileError::Write;
  for (const auto& e : doc.elements)
    if (!e) return TLabelFileError::Write;
  Header h;
  // The current version is written whatever doc.file_ver says, so a document read from an older
  // file is saved in the new format.
  h.version = kVersion;
  h.label_width = static_cast<std::uint16_t>(doc.label_width);
  h.label_height = static_cast<std::uint16_t>(doc.label_height);
  // The reverse of the reader's split: x 3 and y 5 give 3 + 16 * 5 = 83, or 0x53. Each spacing has
  // to fit in four bits, 0..15.
  h.grid = static_cast<std::uint8_t>(doc.grid_x + 16 * doc.grid_y);
  h.flags = static_cast<std::uint8_t>((doc.grid_visible ? 1 : 0) | (doc.grid_snap ? 2 : 0));
  h.page = doc.pagelayout;
  h.pixels_per_inch = doc.pixels_per_inch;
  h.count = static_cast<std::uint8_t>(doc.elements.size());
  if (!h.Write(file)) return TLabelFileError::Write;
  std::array<std::uint8_t, kMaxElements> kinds{};
  // All kind bytes precede the records, since the reader needs the kind to create the element that
  // loads the record.
  for (std::size_t i = 0; i < doc.elements.size(); ++i) kinds[i] = doc.elements[i]->kind;
  if (!WriteBytes(file, kinds.data(), doc.elements.size())) return TLabelFileError::Write;
  for (const auto& e : doc.elements)
    if (!e->Save(file)) return TLabelFileError::Write;
  if (!WriteU16(file, kTrailer)) return TLabelFileError::Write;
  return TLabelFileError::None;
}

TLabelFileError WriteLabelFile(const AnsiString& path, const TLabelDocument& doc) {
  std::string data;
  TLabelFileError error;
  try {
    // Nothing at `path` is touched until the complete content is in memory, so an element that
    // fails to save leaves the old file alone.
    if (!Serialise(doc, data, error)) return error;
  } catch (const std::bad_alloc&) {
    return TLabelFileError::Write;
  }
  if (WriteFileAtomically(path, data)) return TLabelFileError::None;
  // Fetched straight after the failed replacement, before another call can overwrite the thread's
  // last error.
  const std::uint32_t why = GetLastError();
  return why == ERROR_PATH_NOT_FOUND || why == ERROR_FILE_NOT_FOUND || why == ERROR_ACCESS_DENIED
             ? TLabelFileError::Open
             : TLabelFileError::Write;
}

TLabelFileError WriteLabelFile(const UnicodeString& wpath, const TLabelDocument& doc) {
  return WriteLabelFile(WideToAnsi(wpath), doc);
}

// The returned pointers refer to string literals, so they stay valid and must not be freed.
TLabelFileMessage LabelFileMessage(TLabelFileError error) {
  switch (error) {
    case TLabelFileError::None: return {"", "", "", ""};
    case TLabelFileError::Read:
      return {"ApplicatMessageBWideStri_00032", "Nie mogę poprawnie odczytać pliku.",
              "ApplicatMessageBWideStri_00033", "Błąd"};
    case TLabelFileError::NotLabel:
      return {"ApplicatMessageBWideStri_00034", "To nie jest plik z opisem etykiety.",
              "ApplicatMessageBWideStri_00035", "Błąd"};
    case TLabelFileError::Damaged:
      return {"ApplicatMessageBWideStri_00036", "Plik jest uszkodzony.",
              "ApplicatMessageBWideStri_00037", "Błąd"};
    case TLabelFileError::Memory:
      return {"ApplicatMessageBWideStri_00038", "Błąd przydziału pamięci przez system.",
              "ApplicatMessageBWideStri_00039", "Błąd"};
    case TLabelFileError::Version:
      return {"ApplicatMessageBWideStri_00040",
              "Niewłaściwa wersja pliku QXS.\nPlik został wygenerowany przez nowszą wersję "
              "QXEdytora lub QXEdytora2.",
              "ApplicatMessageBWideStri_00041", "Błąd"};
    case TLabelFileError::Open:
      return {"ApplicatMessageBWideStri_00042", "Nie mogę otworzyć pliku.",
              "ApplicatMessageBWideStri_00043", "Błąd"};
    case TLabelFileError::Write:
      return {"ApplicatMessageBWideStri_00046", "Nie mogę poprawnie zapisać pliku.",
              "ApplicatMessageBWideStri_00047", "Błąd"};
  }
  // Reached only for a value that is none of the enumerators; it gets the same empty texts as
  // None.
  return {"", "", "", ""};
}

TLabelFileMessage LabelChangedQuestion() {
  return {"ApplicatMessageBWideStri_00030",
          "Zawartość etykiety uległa zmianie.\n\nCzy zapisać zmiany?",
          "ApplicatMessageBWideStri_00031", "Uwaga"};
}
