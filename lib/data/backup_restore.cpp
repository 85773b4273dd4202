// The reading side of the backup component: the header, the block index
// (tolerating damaged block header lines and lengths) and restoring the
// records of a block into a dataset. Everything read from the file is
// bounded by the buffers allocated for the header's block size.
#include <algorithm>

#include "lib/data/backup.h"
#include "lib/data/custom_data_set.h"
#include "lib/data/data_set.h"
#include "lib/data/field.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"

namespace {

// SearchBlockStart reads the file in pieces of this many bytes and takes a shorter read as the end
// of the file.
constexpr int kSearchPiece = 1024;

}  // namespace

// The cursor holds positions in index_, so both go together; -1 makes the next ReadBlock scan from
// the first node.
void TMBackup::FreeBlockIndex() {
  index_.reset();
  cursorPos_ = cursorOrdinal_ = -1;
}

// Gives null without an index or for a position outside it. The pointer leads into the index
// itself, so it dies when the index is freed or built again.
const TMBackupIndexNode* TMBackup::GetBlockIndexNodes(int i) const {
  if (!index_ || i < 0 || i >= static_cast<int>(index_->size())) return nullptr;
  return &(*index_)[static_cast<std::size_t>(i)];
}

// Returns 0 for a sound header, 1 when its checksum is wrong or absent, and 2 when it is sound but
// holds no block count, as in an unfinished file. Results 1 and 2 still leave the file open for
// restoring; a wrong signature raises an error and closes it.
int TMBackup::BeginRestore(TMBackupHeader& header, int& blocks, bool& lastFile) {
  CheckNotActive();
  header.Reset();
  blocks = 0;
  lastFile = true;
  SetRandomAccess(true);
  SetReadOnly(true);
  blockCounter_ = 0;
  backup_ = false;
  restore_ = true;
  try {
    opening_ = true;
    try {
      Open();
    } catch (...) {
      opening_ = false;
      throw;
    }
    opening_ = false;
    SetPointer(0);
    TDateTime start = 0, finish = 0;
    const bool sound = ReadHeader(header, blocks, lastFile, start, finish);
    const int result = !sound ? 1 : blocks < 0 ? 2 : 0;
    blockCounter_ = blocks;
    // The size comes from the file: it gets the writer's limits.
    AllocBlocks(header.BlockSize);
    // Leaves the pointer on the first block header, where FindNextBlock and CreateBlockIndex
    // expect it.
    SearchBlockStart();
    return result;
  } catch (...) {
    CloseQuietly();
    throw;
  }
}

// Moves the pointer to the next 0x01 byte, or to the end of the file if there is none. The search
// works inside block data because Stuff writes bytes 0 to 2 as 0x02 and a digit, so a raw 0x01
// there can only open a block header.
void TMBackup::SearchBlockStart() {
  char piece[kSearchPiece];
  for (;;) {
    const std::uint64_t at = GetPointer();
    const int n = DoRead(piece, kSearchPiece);
    for (int i = 0; i < n; ++i)
      if (piece[i] == '\x01') {
        // The read has moved past the hit, so the pointer is set back: a piece read at 4096 with
        // the mark at i = 10 gives 4106.
        SetPointer(at + static_cast<std::uint64_t>(i));
        return;
      }
    if (n < kSearchPiece) return;
  }
}

// Reads one block header and moves on to the next without loading the data; false means no line
// was left. The node's two flags are only cleared here, so a new node has to start as bad and
// unsure.
bool TMBackup::FindNextBlock(TMBackupIndexNode& node) {
  node = TMBackupIndexNode();
  if (!restore_) Sequence();
  CheckActive(false);
  try {
    AnsiString line;
    if (!DoReadLine(line, "\r\n")) return false;
    if (line.empty() || line[0] != '\x01') Sequence();
    node.HeaderLine = line;
    node.DataPos = GetPointer();
    // A failed parse may still have filled in the number, length or name, so the length is tried
    // below even when the header is bad.
    if (ParseBlockHeader(line, node.BlockNumber, node.DataTypeName, node.DataLength, node.DataChecksum))
      node.BadHeader = false;
    node.DataTypeName = ValidateDataType(node.DataTypeName);
    if (node.DataLength > 0) {
      const std::uint64_t next = node.DataPos + static_cast<std::uint64_t>(node.DataLength);
      char first = 0;
      // A length is believed only if another block header follows the data: data at 500 with
      // length 300 needs 0x01 at 800. The last block has no follower, so reaching the end of the
      // file counts instead.
      bool confirmed = next >= GetSize();
      if (!confirmed) {
        SetPointer(next);
        confirmed = DoRead(&first, 1) == 1 && first == '\x01';
      }
      if (confirmed) {
        node.LengthUnsure = false;
        SetPointer(std::min(next, GetSize()));
      }
    }
    // With no usable length the data is taken to run up to the next 0x01: data at 500 and a mark
    // at 900 give 400. The node stays marked as unsure.
    if (node.LengthUnsure) {
      SetPointer(node.DataPos);
      SearchBlockStart();
      node.DataLength = static_cast<std::int32_t>(
          std::min<std::uint64_t>(GetPointer() - node.DataPos, static_cast<std::uint64_t>(INT32_MAX)));
    }
    return true;
  } catch (...) {
    CloseQuietly();
    throw;
  }
}

// Indexes from the current pointer without rewinding, so it relies on BeginRestore having left the
// pointer at the first block. One block can count in both totals.
int TMBackup::CreateBlockIndex(int& badHeaders, int& unsureLengths) {
  if (!restore_) Sequence();
  CheckActive(false);
  badHeaders = unsureLengths = 0;
  FreeBlockIndex();
  index_ = std::make_unique<std::vector<TMBackupIndexNode>>();
  for (;;) {
    TMBackupIndexNode node;
    if (!FindNextBlock(node)) break;  // an error has closed the file
    if (node.BadHeader) ++badHeaders;
    if (node.LengthUnsure) ++unsureLengths;
    index_->push_back(std::move(node));
  }
  return static_cast<int>(index_->size());
}

// Leaves the block's plain bytes in plain_ and returns their count, or -1 if the length, stuffing,
// checksum or decoded size is wrong. The size limit is twice codedSize_ because stuffing turns a
// byte into two at most.
int TMBackup::LoadBlock(std::uint64_t dataPos, int dataLength, std::uint8_t dataChecksum) {
  // Never more than the buffers hold, whatever the file claims.
  if (dataLength < 0 || static_cast<std::int64_t>(dataLength) > 2 * static_cast<std::int64_t>(codedSize_))
    return -1;
  SetPointer(dataPos);
  stuffed_.resize(static_cast<std::size_t>(dataLength));
  for (int off = 0; off < dataLength;) {
    const int n = DoRead(stuffed_.data() + off, std::min(fetchSize_, dataLength - off));
    if (n <= 0) return -1;
    off += n;
  }
  // With a coding handler the unstuffed bytes are still coded and need their own buffer; without
  // one they are already the plain text.
  const bool coded = static_cast<bool>(OnCodeBlock);
  std::uint8_t* target = coded ? coded_.data() : plain_.data();
  const int room = coded ? codedSize_ : blockSize_;
  std::uint8_t sum = 0;
  int n = Unstuff(reinterpret_cast<const std::uint8_t*>(stuffed_.data()), dataLength, target, room, sum);
  // The checksum covers the coded bytes, so it is compared before the handler decodes them.
  if (n < 0 || sum != dataChecksum) return -1;
  if (coded) {
    int length = n;
    OnCodeBlock(this, mbcDecode, plain_.data(), length, coded_.data(), n);
    if (length < 0 || length > blockSize_) return -1;
    n = length;
  }
  // n may equal blockSize_, so plain_ must hold at least one byte more than that.
  plain_[static_cast<std::size_t>(n)] = 0;
  return n;
}

void TMBackup::PrepareDirect(TMFields* defs, TMCustomDataSet* dataSet) {
  // Values go straight into the records of the exact in-memory data set
  // when nothing could tell the difference: no control attached (no
  // notices to send), writable, no external record in use, and no two
  // stored fields landing in one slot. A field whose slot is of another
  // type than the stored one still takes the typed write.
  direct_ = nullptr;
  TMDataSet* memory = dataSet->ExactMemorySet();
  if (!memory || dataSet->InterfaceCount() != 0 || dataSet->GetReadOnly() || memory->Values()->ExternalRecord())
    return;
  const int count = defs->Count();
  // Entries follow the order of the stored fields, as RestoreValues looks them up by value number.
  // One skipped below keeps its defaults and takes the typed path, which drops values of unmapped
  // fields.
  columns_.assign(static_cast<std::size_t>(count), Column());
  std::vector<bool> taken(static_cast<std::size_t>(memory->FieldCountOpen()), false);
  for (int i = 0; i < count; ++i) {
    const int mapped = defs->GetFields(i)->Param();
    if (mapped < 0 || mapped >= dataSet->GetFieldCount()) continue;
    Column& c = columns_[static_cast<std::size_t>(i)];
    c.Slot = dataSet->Fields()->GetFields(mapped)->DSIndex();
    c.Type = defs->GetFields(i)->DataType();
    if (c.Slot < 0 || c.Slot >= memory->FieldCountOpen()) continue;
    if (taken[static_cast<std::size_t>(c.Slot)]) return;
    taken[static_cast<std::size_t>(c.Slot)] = true;
    c.Direct = memory->FieldTypeOpen(c.Slot) == c.Type;
  }
  // Set last, so that each early return leaves the whole block to the typed writes.
  direct_ = memory;
}

// Appends the block's records to dataSet and puts the file pointer back, so a walk with
// FindNextBlock can go on afterwards. False means no data set, or a block that failed to load or
// has unreadable definitions.
bool TMBackup::ReadBlockFromPointer(std::uint64_t dataPos, int dataLength, std::uint8_t dataChecksum,
                                    TMCustomDataSet* dataSet) {
  if (!restore_) Sequence();
  CheckActive(false);
  if (!dataSet) return false;
  // Holds only the block's field definitions; its records are never used.
  TMDataSet stored(nullptr);
  try {
    const std::uint64_t saved = GetPointer();
    bool ok = false;
    const int length = LoadBlock(dataPos, dataLength, dataChecksum);
    int pos = 0;
    if (length >= 0 && RestoreFieldDefinitions(plain_.data(), length, pos, stored.Fields())) {
      ok = true;
      TMFields* defs = stored.Fields();
      // A closed data set takes over the block's fields; an open one keeps its own, and stored
      // fields are matched to them by name.
      if (!dataSet->Active()) {
        dataSet->Fields()->Clear();
        for (int i = 0; i < defs->Count(); ++i) {
          TMField* f = dataSet->Fields()->Add();
          f->SetName(defs->GetFields(i)->FieldName());
          f->SetType(defs->GetFields(i)->DataType());
        }
        dataSet->Open();
      }
      for (int i = 0; i < defs->Count(); ++i) {
        TMField* match = dataSet->Fields()->Find(defs->GetFields(i)->FieldName());
        defs->GetFields(i)->SetParam(match ? match->Index() : -1);
      }
      PrepareDirect(defs, dataSet);
      // pos already stands at the first record line and moves on with each call. The loop ends
      // with the text, or at a record with too few values, which RestoreValues deletes again.
      while (RestoreValues(plain_.data(), length, pos, defs, dataSet)) {
      }
      direct_ = nullptr;
    }
    SetPointer(saved);
    return ok;
  } catch (...) {
    direct_ = nullptr;
    CloseQuietly();
    throw;
  }
}

// index counts from 0 among the blocks of this type; false means there are not that many.
bool TMBackup::ReadBlock(const AnsiString& dataTypeName, int index, TMCustomDataSet* dataSet, bool acceptBadHeader,
                         bool acceptUnsureLength) {
  const AnsiString type = ValidateDataType(dataTypeName);
  if (!restore_ || !index_) Sequence();
  CheckActive(false);
  if (index < 0) return false;
  const int size = static_cast<int>(index_->size());
  int pos = 0, ordinal = 0;
  // Reading blocks in rising order resumes at the last one read. With the type at positions 0, 3
  // and 5, index 1 leaves the cursor at position 3, ordinal 1, and index 2 goes on from there; a
  // lower index or another type starts over.
  if (cursorPos_ >= 0 && cursorPos_ < size && cursorOrdinal_ >= 0 &&
      AnsiSameText((*index_)[static_cast<std::size_t>(cursorPos_)].DataTypeName, type) && index >= cursorOrdinal_) {
    pos = cursorPos_;
    ordinal = cursorOrdinal_;
  } else {
    cursorPos_ = cursorOrdinal_ = -1;
  }
  for (; pos < size; ++pos) {
    const TMBackupIndexNode& node = (*index_)[static_cast<std::size_t>(pos)];
    if (!AnsiSameText(node.DataTypeName, type)) continue;
    if (ordinal < index) {
      ++ordinal;
      continue;
    }
    if (!acceptBadHeader && node.BadHeader) EMException::Raise<EMDataError>(1305, AnsiString());
    if (!acceptUnsureLength && node.LengthUnsure) EMException::Raise<EMDataError>(1306, AnsiString());
    if (!ReadBlockFromPointer(node.DataPos, node.DataLength, node.DataChecksum, dataSet))
      EMException::Raise<EMDataError>(1307, AnsiString());
    // Moved only after a successful read, so the cursor always names a block that was restored.
    cursorPos_ = pos;
    cursorOrdinal_ = ordinal;
    return true;
  }
  return false;
}

// Damaged blocks count too, so ReadBlock may refuse some of them unless told to accept them.
int TMBackup::CountBlocksOfType(const AnsiString& dataTypeName) {
  const AnsiString type = ValidateDataType(dataTypeName);
  if (!index_) Sequence();
  return static_cast<int>(std::count_if(index_->begin(), index_->end(), [&](const TMBackupIndexNode& n) {
    return AnsiSameText(n.DataTypeName, type);
  }));
}

// Only the first block of the type is tried: if it cannot be loaded, fields stays empty and the
// result is 0.
int TMBackup::GetFieldDefsFromBlockOfType(TMFields* fields, const AnsiString& dataTypeName) {
  const AnsiString type = ValidateDataType(dataTypeName);
  if (!restore_ || !index_) Sequence();
  fields->Clear();
  for (const TMBackupIndexNode& node : *index_) {
    if (!AnsiSameText(node.DataTypeName, type)) continue;
    const std::uint64_t saved = GetPointer();
    const int length = LoadBlock(node.DataPos, node.DataLength, node.DataChecksum);
    int pos = 0;
    // Definitions added before the unreadable one are removed, so no partial list is returned.
    if (length >= 0 && !RestoreFieldDefinitions(plain_.data(), length, pos, fields)) fields->Clear();
    SetPointer(saved);
    break;
  }
  return fields->Count();
}

void TMBackup::EndRestore() {
  if (!restore_) Sequence();
  CheckActive(false);
  Close();
}
