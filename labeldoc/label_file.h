#pragma once
// A label document and its label file: reading a file into a new document
// (which replaces the caller's only when the whole file was read and
// checked) and writing a document through a temporary file that is renamed
// over the old one only when every write succeeded.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "labeldoc/elements.h"
#include "labeldoc/label_records.h"
#include "platform/rtl/text.h"

// Outcome of reading or writing a label file. 1 to 5 are the reader's error
// numbers; Open and Write have no number of their own.
enum class TLabelFileError : int {
  None = 0,
  Read = 1,      // a short read, or an element record that cannot be read whole
  NotLabel = 2,  // unknown magic
  Damaged = 3,   // count above 100, unknown kind, field id out of range, bad trailer
  Memory = 4,    // no memory for an element
  Version = 5,   // written by a newer editor
  Open = 6,      // the file cannot be opened
  Write = 7,     // a write failed, or the file could not be created or replaced
};

// What the editor holds of a label.
struct TLabelDocument {
  static constexpr int kFieldIds = 339;

  int label_width = 90;  // mm
  int label_height = 90;
  int grid_x = 3;  // mm
  int grid_y = 3;
  bool grid_visible = false;
  bool grid_snap = false;
  labelfile::PageLayout pagelayout = labelfile::PageLayout::NewLabel();
  // Screen pixels per inch: as read from the file, and what a write stores
  // (the writer's screen at the time of saving).
  std::uint16_t pixels_per_inch = 96;
  // Version of the file the document was read from; 61 for a new label.
  std::uint8_t file_ver = labelfile::kVersion;
  // In list order, at most 100.
  std::vector<std::unique_ptr<Bazowy>> elements;
  // Use count of each field id (index 1..339), as the field panel shows
  // them: field elements count their field, barcodes theirs (0 as 3).
  std::array<int, kFieldIds + 1> field_uses{};

  // Recounts field_uses from the elements.
  void CountFieldUses();
};

// What the label's reader will allow one more picture of `doc`: its size,
// with every picture but the one of `except` already counted.
labelfile::PictureAllowance PictureAllowanceOf(const TLabelDocument& doc, const Bazowy* except);

// Which files a reader accepts beyond the editor's own rules.
struct TLabelReadRules {
  bool accept_magic3 = false;        // "QXSerwer3 " (the driver-printing server)
  unsigned char max_kind = 7;        // 6 refuses picture fields (thermal servers)
  bool check_barcode_field = true;   // barcode field id 0, 3, 37, 62 or 206 only
  bool convert_pre30 = true;         // ConvertPre30Element on files older than version 30
};

// Reads a whole label file from the current position of `file` into `out`.
// `out` is replaced only on success; on an error it is left as it was and
// the global file_ver is restored. On success file_ver holds the file's
// version (as out.file_ver does). Elements are loaded but their text
// measurements (Startup) are left to the caller.
TLabelFileError ReadLabel(std::FILE* file, TLabelDocument& out, const TLabelReadRules& rules = {});
// Opens `path` (Windows-1250, backslashes allowed) and reads it as
// ReadLabel does; a wide path is taken through Windows-1250 too. When the
// file cannot be opened the result is Open and the thread's last error
// tells why (GetLastError).
TLabelFileError ReadLabelFile(const AnsiString& path, TLabelDocument& out,
                              const TLabelReadRules& rules = {});
TLabelFileError ReadLabelFile(const UnicodeString& wpath, TLabelDocument& out,
                              const TLabelReadRules& rules = {});

// Writes the document at the current position of `file`: header (version
// 61), kind bytes, records, trailer. Stops at the first failed write and
// writes no trailer after it.
TLabelFileError WriteLabel(std::FILE* file, const TLabelDocument& doc);
// Writes the document to a temporary file beside `path` and renames it over
// `path` when everything was written (WriteFileAtomically); on any failure
// the old file is kept untouched. Open: the file cannot be created there
// (missing folder, no access, read-only file); Write: any other failure.
TLabelFileError WriteLabelFile(const AnsiString& path, const TLabelDocument& doc);
TLabelFileError WriteLabelFile(const UnicodeString& wpath, const TLabelDocument& doc);

// Converts an element read from a file older than version 30: writing
// modes 0 and 1 of texts and fields get a white background, modes 2 and 3
// become mode 1 with white characters; fields of code 2 get 1 row and a box
// 10 mm wide; barcodes a white background.
void ConvertPre30Element(Bazowy& element);

// The editor's message for a label file outcome, looked up in the
// language service under module kLabelFileModule; texts are UTF-8 with the
// built-in Polish default.
struct TLabelFileMessage {
  const char* text_id;
  const char* text;
  const char* caption_id;
  const char* caption;
};
inline constexpr const char* kLabelFileModule = "QXEDYTOR_edytor2";
// None gives empty texts.
TLabelFileMessage LabelFileMessage(TLabelFileError error);
// The question asked before a changed label is replaced.
TLabelFileMessage LabelChangedQuestion();
