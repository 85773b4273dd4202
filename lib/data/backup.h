#pragma once
// Backup files of datasets: a text header with a checksum, then typed blocks
// of records with their field definitions. Each block's data may be coded
// by the caller's handler (the format has no cipher of its own: without a
// handler a backup is in clear) and is byte-stuffed, so that the blocks of a
// damaged file can still be found one by one. The XOR checksums find
// accidents, not tampering.
//
// Writing:   BeginBackup(header); WriteBlock(type, dataSet) until false, for
//            each dataset; EndBackup(blocks, duration, lastFile).
// Restoring: BeginRestore(header, blocks, lastFile); CreateBlockIndex(...);
//            ReadBlock(type, n, dataSet, ...) as often as wanted; EndRestore().
//
// A backup goes to a temporary file (mode 0600) beside its Path and replaces
// the file there only when EndBackup has finished it; one that is never
// ended stays in the temporary file, readable up to its last block.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/data/data_types.h"
#include "lib/foundation/m_file.h"
#include "platform/classes/persistent.h"
#include "platform/rtl/date_time.h"

class TMBackup;
class TMCustomDataSet;
class TMDataSet;
class TMFields;

struct TMBackupHeader {
  std::int32_t FileIndex;
  std::int32_t BlockSize;
  TDateTime CurrentBackup;
  bool Incremental;
  TDateTime PreviousBackup;
  AnsiString EncryptionMethod;
  AnsiString ProgramName;
  AnsiString ProgramVersion;
  AnsiString DatabaseID;
  AnsiString BackupType;
  AnsiString User;
  AnsiString Station;
  AnsiString Comment;
  AnsiString Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8;

  TMBackupHeader() { Reset(); }
  void Reset();
  // The form that is written: limits, dates in order, one-line texts.
  void Validate();
};

enum TMBackupCodeMode : std::int32_t { mbcBufferSize = 0, mbcEncode = 1, mbcDecode = 2 };

using TMBackupCodeBlockEvent =
    TClosure<TMBackup*, TMBackupCodeMode, std::uint8_t*, int&, const std::uint8_t*, int>;
using TMBackupCanStoreRecordEvent = TClosure<TMBackup*, const AnsiString&, TMCustomDataSet*, bool&>;
using TMBackupStoreFieldDefinitionEvent =
    TClosure<TMBackup*, const AnsiString&, TMCustomDataSet*, int, TMFieldType&, AnsiString&>;
using TMBackupStoreFieldValueEvent =
    TClosure<TMBackup*, const AnsiString&, TMCustomDataSet*, int, TMFieldType&, bool&, AnsiString&, int&, double&,
             mextended&, TDateTime&>;

// One block of the index of a file being restored.
struct TMBackupIndexNode {
  bool BadHeader = true;
  bool LengthUnsure = true;
  std::int32_t BlockNumber = -1;
  std::uint64_t DataPos = ~std::uint64_t{0};
  std::int32_t DataLength = -1;
  std::uint8_t DataChecksum = 0;
  AnsiString DataTypeName;
  AnsiString HeaderLine;
};

class TMBackup : public TMCustomFile {
  QX_CLASS(TMBackup, TMCustomFile)

 public:
  explicit TMBackup(TComponent* owner = nullptr);
  ~TMBackup() override;

  TMBackupCodeBlockEvent OnCodeBlock;
  TMBackupCanStoreRecordEvent OnCanStoreRecord;
  TMBackupStoreFieldDefinitionEvent OnStoreFieldDefinition;
  TMBackupStoreFieldValueEvent OnStoreFieldValue;
  int FetchSize() const { return fetchSize_; }
  void SetFetchSize(int value);
  // The clock of the start and finish dates (tests set their own).
  std::function<TDateTime()> NowFunction;

  // Opening goes through BeginBackup and BeginRestore only (DT/1301).
  void SetActive(bool value) override;

  // --- writing
  void BeginBackup(TMBackupHeader& header);
  bool WriteBlock(const AnsiString& dataTypeName, TMCustomDataSet* dataSet);
  bool CanWriteMoreBlocks(std::uint64_t maxSize);
  void EndBackup(int& blocks, TDateTime& duration, bool lastFile);
  // The file a backup is being written to (empty when none).
  const AnsiString& WorkingPath() const { return workingPath_; }

  // --- restoring
  // 0: a sound header; 1: its checksum missing or wrong; 2: never ended.
  int BeginRestore(TMBackupHeader& header, int& blocks, bool& lastFile);
  int CreateBlockIndex(int& badHeaders, int& unsureLengths);
  bool FindNextBlock(TMBackupIndexNode& node);
  bool ReadBlock(const AnsiString& dataTypeName, int index, TMCustomDataSet* dataSet, bool acceptBadHeader,
                 bool acceptUnsureLength);
  bool ReadBlockFromPointer(std::uint64_t dataPos, int dataLength, std::uint8_t dataChecksum,
                            TMCustomDataSet* dataSet);
  int CountBlocksOfType(const AnsiString& dataTypeName);
  int GetFieldDefsFromBlockOfType(TMFields* fields, const AnsiString& dataTypeName);
  void EndRestore();
  int GetBlockIndexSize() const { return index_ ? static_cast<int>(index_->size()) : 0; }
  const TMBackupIndexNode* GetBlockIndexNodes(int i) const;

  // --- the format's pieces, shared by both sides
  // Trimmed, Polish letters made plain, only A-Z a-z 0-9 _ kept, "_" before
  // a leading digit; may be empty.
  static AnsiString ValidateDataType(const AnsiString& name);
  // The header lines (CR LF each), the checksum line last; blocks < 0
  // writes "<UNFINISHED FILE>".
  static AnsiString FormatHeader(const TMBackupHeader& header, int blocks, bool lastFile, TDateTime start,
                                 TDateTime finish);
  // The block header line without its CR LF.
  static AnsiString FormatBlockHeader(std::int32_t number, const AnsiString& dataTypeName, std::int32_t length,
                                      std::uint8_t checksum);
  static bool ParseBlockHeader(const AnsiString& line, std::int32_t& number, AnsiString& dataTypeName,
                               std::int32_t& length, std::uint8_t& checksum);
  // Stuffing of coded bytes (0x00, 0x01, 0x02 as 0x02 "0", "1", "2") and
  // back; Unstuff gives -1 for bad stuffing or more than `room` bytes.
  static void Stuff(const std::uint8_t* coded, int length, std::string& out);
  static int Unstuff(const std::uint8_t* stored, int length, std::uint8_t* out, int room, std::uint8_t& checksum);
  // One value's text with the escapes of bytes below 0x10.
  static void AppendEscaped(std::string& out, std::string_view text);
  // The XOR of the bytes (the block checksum).
  static std::uint8_t XorBytes(const std::uint8_t* bytes, std::size_t length);
  // A date's day (as its rounded milliseconds give it) with its calendar
  // date, and a date's first eight digits with their date: what the date
  // writer and reader keep of the last day they saw.
  struct DayCache {
    bool Known = false;
    long long Day = 0;
    std::uint16_t Year = 0, Month = 0, DayOfMonth = 0;
  };
  struct DigitsCache {
    bool Known = false;
    char Digits[8] = {};
    TDateTime Date = 0;
  };

 protected:
  void AllocBlocks(int size);
  void FreeBlocks();
  void WriteHeader(const TMBackupHeader& header, int blocks, bool lastFile, TDateTime start, TDateTime finish);
  bool ReadHeader(TMBackupHeader& header, int& blocks, bool& lastFile, TDateTime& start, TDateTime& finish);
  int StoreFieldDefinitions(const AnsiString& dataTypeName, TMCustomDataSet* dataSet, std::string& line);
  bool StoreValues(const AnsiString& dataTypeName, TMCustomDataSet* dataSet, int definitions, std::string& line);
  bool RestoreFieldDefinitions(const std::uint8_t* data, int length, int& pos, TMFields* fields);
  bool RestoreValues(const std::uint8_t* data, int length, int& pos, TMFields* definitions,
                     TMCustomDataSet* dataSet);

 private:
  TDateTime NowValue() const;
  [[noreturn]] void Sequence() const;
  void CloseQuietly();
  // Reads a block's stored bytes and turns them into plain content; the
  // plain length, or -1 when the block is unreadable.
  int LoadBlock(std::uint64_t dataPos, int dataLength, std::uint8_t dataChecksum);
  // Leaves the position on the next 0x01 (or at the end of the file).
  void SearchBlockStart();
  void FreeBlockIndex();
  // StoreValues for the in-memory data set without handlers, through
  // columns_ made for the block.
  void StoreDirect(const TMDataSet* dataSet, std::string& line) const;
  // Sets columns_ and direct_ for a block about to be restored.
  void PrepareDirect(TMFields* definitions, TMCustomDataSet* dataSet);

  bool backup_ = false;
  bool restore_ = false;
  bool opening_ = false;
  std::int32_t blockCounter_ = 0;
  int blockSize_ = 16384;
  int codedSize_ = 16384;
  std::vector<std::uint8_t> plain_;
  std::vector<std::uint8_t> coded_;
  std::string stuffed_;
  std::unique_ptr<std::vector<TMBackupIndexNode>> index_;
  int cursorPos_ = -1;
  int cursorOrdinal_ = -1;
  int fetchSize_ = 4096;
  // Writing: the caller's path and the temporary file in its place.
  AnsiString targetPath_;
  AnsiString workingPath_;
  // Restoring: the text of the value being read.
  std::string valueText_;
  // Where each stored field goes in the in-memory data set being written or
  // filled, when its values can be read or written in place: the value slot
  // (-1: none) and whether the slot takes the field's type as it stands.
  struct Column {
    int Slot = -1;
    TMFieldType Type = mftString;
    bool Direct = false;
  };
  std::vector<Column> columns_;
  // The last day a date was written or read in (the dates of a block
  // mostly share their days).
  mutable DayCache writeDay_;
  DigitsCache readDay_;
  // Restoring: the data set filled in place, nil when it takes the typed
  // writes.
  TMDataSet* direct_ = nullptr;
};
