// The backup component: its state, buffers and the writing side.
#include "lib/data/backup.h"

#include <algorithm>
#include <cstring>

#include "lib/data/custom_data_set.h"
#include "lib/data/data_set.h"
#include "lib/data/field.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "lib/errors/file_errors.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

namespace {

constexpr int kMinBlock = 1024;
constexpr int kMaxBlock = 1048576;

}  // namespace

TMBackup::TMBackup(TComponent* owner) : TMCustomFile(owner) {}

TMBackup::~TMBackup() {
  // The override of SetActive is gone by the time the base destructor runs.
  Close();
}

void TMBackup::SetFetchSize(int value) { fetchSize_ = std::clamp(value, kMinBlock, kMaxBlock); }

TDateTime TMBackup::NowValue() const { return NowFunction ? NowFunction() : Now(); }

void TMBackup::Sequence() const { EMException::Raise<EMDataError>(1301, AnsiString()); }

void TMBackup::SetActive(bool value) {
  if (!value) {
    backup_ = restore_ = false;
    FreeBlockIndex();
    FreeBlocks();
    TMCustomFile::SetActive(false);
    // An unfinished backup stays in its temporary file; the component names
    // the caller's file again.
    if (!targetPath_.empty()) {
      const AnsiString target = targetPath_;
      targetPath_.clear();
      SetPath(target);
    }
    return;
  }
  if (!GetActive() && !opening_) Sequence();
  TMCustomFile::SetActive(true);
}

void TMBackup::CloseQuietly() {
  try {
    Close();
  } catch (...) {
  }
}

void TMBackup::FreeBlocks() {
  std::vector<std::uint8_t>().swap(plain_);
  std::vector<std::uint8_t>().swap(coded_);
  std::string().swap(stuffed_);
}

void TMBackup::AllocBlocks(int size) {
  FreeBlocks();
  size = std::clamp(size, kMinBlock, kMaxBlock);
  blockSize_ = codedSize_ = size;
  if (OnCodeBlock) {
    int answer = size;
    OnCodeBlock(this, mbcBufferSize, nullptr, answer, nullptr, size);
    // A coded block is never smaller than a kilobyte, and never more than
    // the largest block in the file format allows twice over.
    codedSize_ = std::clamp(answer, kMinBlock, 2 * kMaxBlock);
  }
  plain_.assign(static_cast<std::size_t>(blockSize_) + 1, 0);
  coded_.assign(static_cast<std::size_t>(codedSize_) + 1, 0);
  stuffed_.reserve(2 * static_cast<std::size_t>(codedSize_) + 1);
}

// ---------------------------------------------------------------------------
// Writing.

void TMBackup::BeginBackup(TMBackupHeader& header) {
  CheckNotActive();
  header.Validate();
  SetRandomAccess(false);
  SetReadOnly(false);
  blockCounter_ = 0;
  try {
    AllocBlocks(header.BlockSize);
    backup_ = true;
    restore_ = false;
    // The backup goes to a new private file beside its target; the target
    // keeps its old content until EndBackup renames the new one over it.
    const AnsiString target = Path();
    AnsiString folder = ExtractFilePath(target);
    const AnsiString temp = CreateTempFile(folder.empty() ? AnsiString("./") : folder,
                                           ExtractFileName(target) + ".");
    if (temp.empty()) EMFileError::Generate(this, EMFileError::OpenFailed, "CreateTempFile");
    SetPath(temp);
    targetPath_ = target;
    workingPath_ = temp;
    opening_ = true;
    try {
      Open();
    } catch (...) {
      opening_ = false;
      throw;
    }
    opening_ = false;
    // The working file is private until EndBackup syncs it and puts it in
    // place; syncing it earlier would keep nothing a failure could lose.
    WriteHeader(header, -1, true, NowValue(), 0);
    DoSetEof();
  } catch (...) {
    const AnsiString temp = workingPath_;
    CloseQuietly();
    if (!temp.empty() && GetSize() == 0) DeleteFile(temp);
    workingPath_.clear();
    throw;
  }
}

bool TMBackup::WriteBlock(const AnsiString& dataTypeName, TMCustomDataSet* dataSet) {
  const AnsiString type = ValidateDataType(dataTypeName);
  if (!backup_) Sequence();
  CheckActive(true);
  if (!dataSet || !dataSet->Active() || dataSet->Eof()) return false;
  int stored = 0;
  try {
    // A coding handler is given the whole buffer; without one only the
    // bytes written are ever read.
    if (OnCodeBlock) std::fill(plain_.begin(), plain_.end(), 0);
    int pos = 0;
    std::string line;
    const int definitions = StoreFieldDefinitions(type, dataSet, line);
    if (static_cast<int>(line.size()) > blockSize_) EMException::Raise<EMDataError>(1303, AnsiString());
    std::memcpy(plain_.data(), line.data(), line.size());
    pos = static_cast<int>(line.size());
    plain_[static_cast<std::size_t>(pos)] = 0;
    // Without record and value handlers, and with no control attached that
    // could change the set while it moves on, the in-memory data set's
    // values are read straight from its records.
    const TMDataSet* memory = !OnCanStoreRecord && !OnStoreFieldValue && dataSet->InterfaceCount() == 0
                                  ? dataSet->ExactMemorySet()
                                  : nullptr;
    if (memory) {
      columns_.assign(static_cast<std::size_t>(definitions), Column());
      for (int index = 0; index < definitions && index < dataSet->GetFieldCount(); ++index) {
        const TMField* f = dataSet->Fields()->GetFields(index);
        columns_[static_cast<std::size_t>(index)].Slot = f->DSIndex();
        columns_[static_cast<std::size_t>(index)].Type = f->DataType();
      }
    }
    while (!dataSet->Eof()) {
      bool canStore = true;
      if (OnCanStoreRecord) OnCanStoreRecord(this, type, dataSet, canStore);
      if (canStore) {
        if (memory) StoreDirect(memory, line);
        else StoreValues(type, dataSet, definitions, line);
        if (pos + static_cast<int>(line.size()) > blockSize_) {
          // The record starts the next block; alone it never fits.
          if (stored > 0) break;
          EMException::Raise<EMDataError>(1304, AnsiString());
        }
        std::memcpy(plain_.data() + pos, line.data(), line.size());
        pos += static_cast<int>(line.size());
        plain_[static_cast<std::size_t>(pos)] = 0;
        ++stored;
      }
      dataSet->Next();
    }
    if (stored > 0) {
      const std::uint8_t* codedBytes = plain_.data();
      int codedLength = pos;
      if (OnCodeBlock) {
        codedLength = pos;
        OnCodeBlock(this, mbcEncode, coded_.data(), codedLength, plain_.data(), pos);
        // A handler that claims more than its buffer holds is refused.
        if (codedLength < 0 || codedLength > codedSize_) EMException::Raise<EMDataError>(1306, AnsiString());
        codedBytes = coded_.data();
      }
      const std::uint8_t checksum = XorBytes(codedBytes, static_cast<std::size_t>(codedLength));
      Stuff(codedBytes, codedLength, stuffed_);
      DoWriteLine(FormatBlockHeader(blockCounter_, type, static_cast<std::int32_t>(stuffed_.size()), checksum),
                  "\r\n");
      for (std::size_t off = 0; off < stuffed_.size(); off += static_cast<std::size_t>(fetchSize_)) {
        const std::size_t n = std::min(stuffed_.size() - off, static_cast<std::size_t>(fetchSize_));
        DoWrite(stuffed_.data() + off, static_cast<std::int32_t>(n));
      }
      ++blockCounter_;
    }
  } catch (...) {
    CloseQuietly();
    throw;
  }
  return stored > 0;
}

bool TMBackup::CanWriteMoreBlocks(std::uint64_t maxSize) {
  if (!backup_) Sequence();
  CheckActive(true);
  return GetSize() + 2 * static_cast<std::uint64_t>(codedSize_) < maxSize;
}

void TMBackup::EndBackup(int& blocks, TDateTime& duration, bool lastFile) {
  if (!backup_) Sequence();
  CheckActive(true);
  blocks = blockCounter_;
  TMBackupHeader header;
  int readBlocks = 0;
  bool readLast = true;
  TDateTime start = 0, finish = 0;
  SetPointer(0);
  ReadHeader(header, readBlocks, readLast, start, finish);
  header.Validate();
  SetPointer(0);
  finish = NowValue();
  duration = finish - start;
  WriteHeader(header, blocks, lastFile, start, finish);
  DoFlush();
  const AnsiString temp = workingPath_;
  const AnsiString target = targetPath_;
  Close();
  workingPath_.clear();
  if (!MoveFileReplacing(temp, target))
    EMFileError::Generate(this, EMFileError::WriteFailed, "MoveFileEx");
}
