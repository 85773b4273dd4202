#include "lib/print/print_project.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "lib/errors/file_errors.h"
#include "lib/errors/print_errors.h"
#include "lib/foundation/tx_tools.h"
#include "lib/print/band_stream.h"
#include "platform/classes/streams.h"
#include "platform/rtl/conversions.h"
#include "platform/system/file_system.h"

namespace {

constexpr const char* kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
constexpr const char* kCrLf = "\r\n";
// No band project comes near this; a bigger file is refused rather than
// read into memory.
constexpr std::uint64_t kMaxProjectFile = std::uint64_t{1} << 30;

TMPrintProject::TBandEditorRunner& EditorRunner() {
  static TMPrintProject::TBandEditorRunner runner;
  return runner;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One line from pos: up to a CR, an LF or a zero byte; the break and the
// line breaks right after it are taken, each of CR and LF at most once.
// False when pos is at the end.
bool ReadLineAt(const std::string& data, std::size_t& pos, std::string& line) {
  line.clear();
  if (pos >= data.size()) return false;
  std::size_t i = pos;
  while (i < data.size() && data[i] != '\r' && data[i] != '\n' && data[i] != '\0') ++i;
  line.assign(data, pos, i - pos);
  if (i < data.size()) {
    bool cr = data[i] == '\r', lf = data[i] == '\n';
    ++i;
    while (i < data.size() && ((data[i] == '\r' && !cr) || (data[i] == '\n' && !lf))) {
      (data[i] == '\r' ? cr : lf) = true;
      ++i;
    }
  }
  pos = i;
  return true;
}

// Band names are valid names: letters of A to Z only, so an ASCII
// comparison without regard to case is the whole rule.
bool SameBandName(const AnsiString& a, const AnsiString& b) { return SameText(a, b); }

}  // namespace

struct TMPrintProject::Record {
  std::size_t Start = 0;   // the description line
  std::size_t Stream = 0;  // the band stream
  std::size_t Length = 0;
  AnsiString Name;
  bool Complete = false;  // the stream and its CR LF are all there
  std::size_t End() const { return Stream + Length + 2; }
};

struct TMPrintProject::Scan {
  bool HeaderOk = false;
  std::size_t HeaderEnd = 0;
  std::vector<Record> Records;
  // Every record reads to its end and the last one ends the file.
  bool Clean = false;
};

TMPrintProject::TMPrintProject(TComponent* owner) : TComponent(owner), file_(std::make_unique<TMFile>(nullptr)) {
  file_->SetRandomAccess(true);
}

TMPrintProject::~TMPrintProject() {
  ClearBands();
  file_->Close();
}

void TMPrintProject::Published(TPublisher<TMPrintProject>& p) {
  p.String("Path", &TMPrintProject::GetPath, &TMPrintProject::SetPath);
}

void TMPrintProject::SetBandEditorRunner(TBandEditorRunner runner) { EditorRunner() = std::move(runner); }

AnsiString TMPrintProject::ValidateBandName(const AnsiString& name) {
  AnsiString v = TxTools(TxTools(Trim(name)).NoPl()).DelAnyOtherChar(kNameChars);
  if (!v.empty() && IsDigit(v[0])) v.insert(v.begin(), '_');
  return v;
}

// --- the file --------------------------------------------------------------------

TMPrintProject::Scan TMPrintProject::ScanFile(const std::string& data) {
  Scan scan;
  std::size_t pos = 0;
  std::string line;
  if (!ReadLineAt(data, pos, line)) return scan;
  const std::string_view header(kHeader);
  scan.HeaderOk = line.size() >= header.size() && SameText(std::string_view(line).substr(0, header.size()), header);
  if (!scan.HeaderOk) return scan;
  scan.HeaderEnd = pos;
  bool clean = true;
  for (;;) {
    const std::size_t start = pos;
    if (!ReadLineAt(data, pos, line)) break;
    const AnsiString trimmed = Trim(line);
    if (trimmed.size() < 8 || !std::all_of(trimmed.begin(), trimmed.begin() + 8, IsDigit)) {
      clean = false;  // not a description line: the records end before it
      break;
    }
    Record r;
    r.Start = start;
    r.Stream = pos;
    r.Length = static_cast<std::size_t>(std::stoul(trimmed.substr(0, 8)));
    r.Name = ValidateBandName(trimmed.substr(8));
    r.Complete = r.End() <= data.size() && data.compare(r.End() - 2, 2, kCrLf) == 0;
    clean = clean && r.Complete;
    scan.Records.push_back(std::move(r));
    if (scan.Records.back().End() > data.size()) {
      clean = false;
      break;
    }
    pos = scan.Records.back().End();
  }
  scan.Clean = clean;
  return scan;
}

std::string TMPrintProject::OpenAndRead(bool writable) {
  file_->SetReadOnly(!writable);
  file_->Open();
  const std::uint64_t size = file_->GetSize();
  if (size > kMaxProjectFile) throw EReadError("Band project file too large: " + GetPath());
  std::string data(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  file_->SetPointer(0);
  while (got < data.size()) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::size_t>(data.size() - got, 1 << 20));
    const std::int32_t n = file_->Read(data.data() + got, chunk);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

void TMPrintProject::CheckWritable(const Scan& scan) const {
  if (!scan.HeaderOk || !scan.Clean) RaisePrintError(961, GetPath());
}

void TMPrintProject::StoreFile(std::string_view content) {
  if (!WriteFileAtomically(GetPath(), content)) EMFileError::Generate(file_.get(), EMFileError::WriteFailed, "WriteFile");
}

std::vector<std::uint8_t> TMPrintProject::StreamOf(TMPrintBand* band) const {
  std::vector<std::uint8_t> stream = BandStreamBytes(band);
  if (static_cast<std::int64_t>(stream.size()) > kMaxBandStream)
    throw EWriteError("Band stream of " + std::to_string(stream.size()) +
                      " bytes too long for a band project file: " + GetPath());
  return stream;
}

std::string TMPrintProject::RecordBytes(const AnsiString& name, const std::vector<std::uint8_t>& stream) const {
  if (name.empty()) RaisePrintError(963, GetPath());
  if (static_cast<std::int64_t>(stream.size()) > kMaxBandStream)
    throw EWriteError("Band stream too long for a band project file: " + GetPath());
  char length[16];
  std::snprintf(length, sizeof length, "%08u", static_cast<unsigned>(stream.size()));
  std::string out = length + name + kCrLf;
  out.append(stream.begin(), stream.end());
  out += kCrLf;
  return out;
}

int TMPrintProject::ReadBandNames(TStrings* list) {
  if (list) list->Clear();
  if (!FileExists(GetPath())) return 0;
  Scan scan;
  try {
    scan = ScanFile(OpenAndRead(false));
    if (!scan.HeaderOk) RaisePrintError(961, GetPath());
  } catch (...) {
    file_->Close();
    throw;
  }
  file_->Close();
  if (list)
    for (const Record& r : scan.Records) list->Add(r.Name);
  return static_cast<int>(scan.Records.size());
}

bool TMPrintProject::DeleteBand(const AnsiString& name) {
  const AnsiString v = ValidateBandName(name);
  if (!FileExists(GetPath())) return false;
  bool deleted = false;
  try {
    const std::string data = OpenAndRead(true);
    const Scan scan = ScanFile(data);
    CheckWritable(scan);
    for (const Record& r : scan.Records) {
      if (!SameBandName(r.Name, v)) continue;
      std::string content = data.substr(0, r.Start);
      content.append(data, r.End(), std::string::npos);
      StoreFile(content);
      deleted = true;
      break;
    }
  } catch (...) {
    file_->Close();
    throw;
  }
  file_->Close();
  return deleted;
}

void TMPrintProject::WriteBand(TMPrintBand* band, const AnsiString& name) {
  const AnsiString v = ValidateBandName(name);
  // Refused before a file is made or anything is read.
  if (v.empty()) RaisePrintError(963, GetPath());
  const std::string record = RecordBytes(v, StreamOf(band));
  const bool existed = FileExists(GetPath());
  try {
    const std::string data = OpenAndRead(true);
    std::string content = std::string(kHeader) + kCrLf;
    if (!data.empty()) {
      const Scan scan = ScanFile(data);
      CheckWritable(scan);
      std::size_t from = scan.HeaderEnd;
      for (const Record& r : scan.Records)
        if (SameBandName(r.Name, v)) {
          content.append(data, from, r.Start - from);
          from = r.End();
          break;
        }
      content.append(data, from, std::string::npos);
    }
    content += record;
    StoreFile(content);
  } catch (...) {
    file_->Close();
    // A file this call made only by opening it is empty: it goes again.
    if (!existed && FileExists(GetPath())) {
      std::string left;
      if (ReadWholeFile(GetPath(), left, 1) && left.empty()) ::DeleteFile(GetPath());
    }
    throw;
  }
  file_->Close();
}

bool TMPrintProject::ReadBand(TMPrintBand* band, const AnsiString& name, bool mustExist) {
  const AnsiString v = ValidateBandName(name);
  std::string data;
  try {
    data = OpenAndRead(false);
  } catch (...) {
    file_->Close();
    throw;
  }
  file_->Close();
  const Scan scan = ScanFile(data);
  if (!scan.HeaderOk) RaisePrintError(961, GetPath());

  for (const Record& r : scan.Records) {
    if (!SameBandName(r.Name, v)) continue;
    if (!r.Complete) break;
    // Parsed into a band of its own: the caller's band changes only when
    // the whole record has read.
    TMPrintBand read(nullptr);
    try {
      ReadBandStream(reinterpret_cast<const std::uint8_t*>(data.data() + r.Stream),
                     static_cast<std::int64_t>(r.Length), &read);
    } catch (const Exception& e) {
      if (mustExist) EMException::Raise<EMPrintError>(962, v, &e);
      return false;
    }
    const TMPrintBandPlacementEvent placement = band->OnPlacement;
    const TMPrintBandPlacementEvent modification = band->OnModification;
    const TMPrintBandPlacementEvent restore = band->OnRestore;
    const TMPrintBandOwnerDrawEvent ownerDraw = band->OnOwnerDraw;
    const std::int32_t designInfo = band->DesignInfo();
    band->ForceAssign(&read);
    band->OnPlacement = placement;
    band->OnModification = modification;
    band->OnRestore = restore;
    band->OnOwnerDraw = ownerDraw;
    band->SetDesignInfo(designInfo);
    return true;
  }
  if (mustExist) RaisePrintError(962, v);
  return false;
}

bool TMPrintProject::ShowBandEditor(TMPrintBand* band) {
  if (!band || ComponentState().Contains(csDestroying) || band->ComponentState().Contains(csDestroying)) return false;
  band->Modified = false;
  if (EditorRunner()) EditorRunner()(this, band);
  return band->Modified;
}

// --- the bands in memory -------------------------------------------------------------

void TMPrintProject::CheckIndex(int index) const {
  if (index < 0 || index >= GetBandCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TMPrintBand* TMPrintProject::GetBands(int index) const {
  CheckIndex(index);
  return bands_[static_cast<std::size_t>(index)].get();
}

const AnsiString& TMPrintProject::GetBandNames(int index) const {
  CheckIndex(index);
  return names_[static_cast<std::size_t>(index)];
}

void TMPrintProject::SetBandNames(int index, const AnsiString& name) {
  CheckIndex(index);
  const AnsiString v = Trim(ValidateBandName(name));
  if (!v.empty())
    for (int i = 0; i < GetBandCount(); ++i)
      if (i != index && SameBandName(Trim(names_[static_cast<std::size_t>(i)]), v)) RaisePrintError(964, v);
  AnsiString& stored = names_[static_cast<std::size_t>(index)];
  if (stored != v) stored = v;
}

TMPrintBand* TMPrintProject::CreateBand() {
  bands_.push_back(std::make_unique<TMPrintBand>(nullptr));
  names_.emplace_back();
  return bands_.back().get();
}

void TMPrintProject::DestroyBand(int index) {
  CheckIndex(index);
  std::unique_ptr<TMPrintBand> band = std::move(bands_[static_cast<std::size_t>(index)]);
  bands_.erase(bands_.begin() + index);
  names_.erase(names_.begin() + index);
  band.reset();
}

void TMPrintProject::ClearBands() {
  while (!bands_.empty()) DestroyBand(GetBandCount() - 1);
}

TMPrintBand* TMPrintProject::FindBand(const AnsiString& name) const {
  const AnsiString wanted = AnsiUpperCase(Trim(name));
  if (wanted.empty()) return nullptr;
  for (std::size_t i = 0; i < bands_.size(); ++i)
    if (AnsiUpperCase(Trim(names_[i])) == wanted) return bands_[i].get();
  return nullptr;
}

TMPrintBand* TMPrintProject::BandByName(const AnsiString& name) const {
  TMPrintBand* band = FindBand(name);
  if (!band) RaisePrintError(965, name);
  return band;
}

void TMPrintProject::LoadAllBands() {
  TStringList names;
  ReadBandNames(&names);
  std::vector<std::unique_ptr<TMPrintBand>> bands;
  std::vector<AnsiString> valid;
  for (int i = 0; i < names.Count(); ++i) {
    const AnsiString name = names.StringsA(i);
    auto band = std::make_unique<TMPrintBand>(nullptr);
    ReadBand(band.get(), name, true);
    const AnsiString v = Trim(ValidateBandName(name));
    if (!v.empty())
      for (const AnsiString& other : valid)
        if (SameBandName(Trim(other), v)) RaisePrintError(964, v);
    bands.push_back(std::move(band));
    valid.push_back(v);
  }
  ClearBands();
  bands_ = std::move(bands);
  names_ = std::move(valid);
}

void TMPrintProject::SaveAllBands() {
  // Everything is streamed before the file is touched: a band that cannot
  // be written (963 for a band without a name) leaves the file as it was.
  std::string content = std::string(kHeader) + kCrLf;
  for (std::size_t i = 0; i < bands_.size(); ++i)
    content += RecordBytes(ValidateBandName(names_[i]), StreamOf(bands_[i].get()));
  const bool existed = FileExists(GetPath());
  try {
    const std::string data = OpenAndRead(true);
    if (!data.empty()) CheckWritable(ScanFile(data));
    StoreFile(content);
  } catch (...) {
    file_->Close();
    if (!existed && FileExists(GetPath())) {
      std::string left;
      if (ReadWholeFile(GetPath(), left, 1) && left.empty()) ::DeleteFile(GetPath());
    }
    throw;
  }
  file_->Close();
}
