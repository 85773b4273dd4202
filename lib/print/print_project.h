#pragma once
// Band projects: named bands kept in memory and in one band project file
// (".qbd"). The file is a header line "Vx5PrintProject", then per band a
// description line (the stream's length as 8 digits and the band's name),
// the band's component stream and CR LF. Bands are found by name without
// regard to letter case; a stored band is replaced by removing its record
// and appending the new one.
//
// The file is never changed in place: every writing operation builds the
// whole new file, writes it beside the old one and renames it over it,
// while it holds the old file open for reading and writing with read
// sharing only, so that a second writer is refused rather than interleaved
// and readers see either the old or the new complete file. A file that is
// not a band project, or holds a record that does not read to its end, is
// refused (961) and left as it is, never cut short.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/foundation/m_file.h"
#include "lib/print/m_prn_band.h"
#include "platform/rtl/string_list.h"

class TMPrintProject : public TComponent {
  QX_PERSISTENT(TMPrintProject, TComponent)
 public:
  explicit TMPrintProject(TComponent* owner);
  ~TMPrintProject() override;
  static void Published(TPublisher<TMPrintProject>& p);

  // The first line of every band project file.
  static constexpr const char* kHeader = "Vx5PrintProject";
  // The length field has eight digits.
  static constexpr std::int64_t kMaxBandStream = 99999999;

  // The band project file (the file component's path; a change while the
  // file is open is refused by the file component).
  const AnsiString& GetPath() const { return file_->Path(); }
  void SetPath(const AnsiString& path) { file_->SetPath(path); }
  TMFile* File() const { return file_.get(); }
  // The band editor's lines-only flag.
  bool EditLinesOnly = false;

  // Trimmed, Polish letters made plain, only A-Z, a-z, 0-9 and "_" kept, a
  // leading digit preceded by "_". May be empty.
  static AnsiString ValidateBandName(const AnsiString& name);

  // The names of the bands in the file, in file order (0 and an empty list
  // for a missing file). 961 for a file without the header.
  int ReadBandNames(TStrings* list);
  // Removes the first record of the name from the file; false when the
  // file or the record is not there.
  bool DeleteBand(const AnsiString& name);
  // Stores the band under the name, replacing a stored band of that name
  // (its record goes, the new one is appended). 963 for an empty valid
  // name, before a file is made.
  void WriteBand(TMPrintBand* band, const AnsiString& name);
  // Loads the stored band into the band, which keeps its event handlers and
  // design position and is changed only when the record reads. False when
  // the band is not stored or its record does not read; with mustExist 962
  // instead (carrying the read error as its inner cause when there is one).
  bool ReadBand(TMPrintBand* band, const AnsiString& name, bool mustExist);
  // Edits the band in the band editor; whether it was changed.
  bool ShowBandEditor(TMPrintBand* band);

  // --- the bands in memory, with one name each
  int GetBandCount() const { return static_cast<int>(bands_.size()); }
  TMPrintBand* GetBands(int index) const;        // EListError out of range
  const AnsiString& GetBandNames(int index) const;
  // Stores the valid form of the name; 964 when another band has it. An
  // empty name is always accepted.
  void SetBandNames(int index, const AnsiString& name);
  // A new band (no owner component) with an empty name at the end.
  TMPrintBand* CreateBand();
  void DestroyBand(int index);
  // Destroys every band, the last first.
  void ClearBands();
  // The band of the (trimmed) name in any letter case, or none.
  TMPrintBand* FindBand(const AnsiString& name) const;
  // FindBand, or 965.
  TMPrintBand* BandByName(const AnsiString& name) const;

  // Replaces the bands in memory by those in the file; on failure the
  // project keeps the bands it had.
  void LoadAllBands();
  // Replaces the file's content by the bands in memory, in list order.
  void SaveAllBands();

  // How the band editor is shown: set by the band editor's module. It gets
  // the project and the band; the band's Modified flag, cleared before and
  // set by every change while the editor shows it, is the result.
  using TBandEditorRunner = std::function<void(TMPrintProject* project, TMPrintBand* band)>;
  static void SetBandEditorRunner(TBandEditorRunner runner);

 protected:
  // Replaces the file's whole content at once: the content goes to a new
  // file beside it, which is renamed over the old one when complete. A
  // failure raises and leaves the old file as it was.
  virtual void StoreFile(std::string_view content);

 private:
  struct Record;
  struct Scan;
  static Scan ScanFile(const std::string& data);
  // Opens the file (read-only or for writing) and reads all of it.
  std::string OpenAndRead(bool writable);
  // 961 unless the file is a band project whose records all read to their
  // end.
  void CheckWritable(const Scan& scan) const;
  // The description line (963 for an empty name), the stream and CR LF.
  std::string RecordBytes(const AnsiString& name, const std::vector<std::uint8_t>& stream) const;
  std::vector<std::uint8_t> StreamOf(TMPrintBand* band) const;
  void CheckIndex(int index) const;

  std::unique_ptr<TMFile> file_;
  std::vector<std::unique_ptr<TMPrintBand>> bands_;
  std::vector<AnsiString> names_;
};
