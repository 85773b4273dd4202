#pragma once
// The language database and the text lookup every program goes through.
//
// User-visible texts are written into the programs in Polish and looked up
// with TMLgTools::GetString(module id, text id, argument, built-in text):
// the translation held in the database TMLgTools::LgDB when there is one,
// the built-in text otherwise. A text the database lacks is recorded in
// memory (argument 0 only), so a translator can later see what is missing.
//
// Texts are stored in an escaped 8-bit (Windows-1250) form: "\\" a
// backslash, "\ENDL" CR LF, "\TAB", "\ARG" the lookup argument, "\HEX" and
// 4 hexadecimal digits one UTF-16 code unit, "\IF(" a conditional text;
// escape names in any letter case.
//
// Threads: the print servers look texts up on the main thread and on the
// print worker at once. Every operation on the entry list takes the
// database's lock; decoding and encoding run outside it on copies. LgDB
// itself is replaced or freed only through its slot (LgDB = db, LgDB.Free()),
// which waits until no lookup is using the old database.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "lib/lang/conditional_text.h"
#include "platform/classes/component.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

class TMFile;
class TStrings;

// State of an entry's translation, written to the language files as the
// letters N, U, C, L and E. An entry in state L is kept by RemoveString.
enum TMLgToolsStringStatus : std::int32_t {
  mlgssN = 0,
  mlgssU = 1,
  mlgssC = 2,
  mlgssL = 3,
  mlgssE = 4,
};

// Form of the language file for saving and loading.
enum TMLgToolsFileFormat : std::int32_t {
  mlgffOpenText = 0,
  mlgffOpenTextPL = 1,
  mlgffScrambled = 2,
};

// Faults of one record line of a scrambled language file (codes 1..8).
// The readers also answer 10 (not a scrambled language file), 11 (a record
// without module or text identifier) and 12 (the file ends too early).
enum TMLgToolsDescrambleError : std::int32_t {
  mlgdeOK = 0,
  mlgdeLength = 1,          // odd length, or the text length outside 0..9999
  mlgdeHexDigit = 2,        // not a hexadecimal digit
  mlgdeTextChecksum = 3,    // text checksum does not match
  mlgdeHeaderChecksum = 4,  // record of a file with another header
  mlgdeIndexDigit = 5,      // index field not decimal
  mlgdeIndex = 6,           // record at another place in the file
  mlgdeLengthDigit = 7,     // length field not decimal
  mlgdeLengthField = 8,     // length field wrong, or a zero byte in the text
};

// One database entry. Identifiers are checked ones (ValidateId); texts are
// in the stored form.
struct TMLgString {
  AnsiString ModuleId;
  AnsiString TextId;
  bool ArgUsed = false;
  bool DFM = false;
  AnsiString Context;
  TMLgToolsStringStatus Status = mlgssN;
  AnsiString Original;
  AnsiString Translation;

  using List = std::vector<std::unique_ptr<TMLgString>>;

  // Removes and frees every entry, the last first.
  static void ClearList(List& list);
  // Binary search of low..high of a list sorted by module id, then text id,
  // both compared ignoring letter case. True when found; index: the entry
  // found, or where the key would be inserted.
  static bool FindInList(const List& list, const AnsiString& moduleId, const AnsiString& textId, int& index,
                         int low, int high);
};

class TMLgTools;

// The slot of the database the lookup uses. Assigning or freeing waits
// until no lookup is using the database it held, so the old one may be
// freed as soon as the assignment returns.
class TMLgDBSlot {
 public:
  TMLgDBSlot() = default;
  TMLgDBSlot(const TMLgDBSlot&) = delete;
  TMLgDBSlot& operator=(const TMLgDBSlot&) = delete;

  TMLgTools* Get() const { return db_.load(std::memory_order_acquire); }
  operator TMLgTools*() const { return Get(); }
  TMLgTools* operator->() const { return Get(); }

  // Puts `db` in place (null allowed) and returns the previous database,
  // which no lookup uses any more and which the caller owns.
  TMLgTools* Exchange(TMLgTools* db);
  TMLgDBSlot& operator=(TMLgTools* db) {
    Exchange(db);
    return *this;
  }
  // Empties the slot and frees the database it held.
  void Free();

 private:
  friend class TMLgTools;
  mutable std::shared_mutex use_;
  std::atomic<TMLgTools*> db_{nullptr};
};

class TMLgTools : public TComponent, public TMLgConditionalText {
  QX_CLASS(TMLgTools, TComponent)

 public:
  explicit TMLgTools(TComponent* owner = nullptr);
  ~TMLgTools() override;

  // ---- the process's database and the lookup
  // Null until the language selection at start-up creates it.
  static inline TMLgDBSlot LgDB;
  // A document is being printed in the database's language / the database
  // is meant for printed documents only. Nothing changes them; while they
  // are equal every lookup with a database translates.
  static inline std::atomic<bool> IsPrintingDocInLg{false};
  static inline std::atomic<bool> LgDBPrintDocOnly{false};

  // The translation of the text (decoded with `arg`), else `defaultText`
  // unchanged. With arg 0 a missing text is recorded in LgDB.
  static UnicodeString GetString(const AnsiString& moduleId, const AnsiString& textId, int arg,
                                 const UnicodeString& defaultText);

  // ---- stored form
  static UnicodeString DecodeString(const AnsiString& stored, int arg);
  // Without conditionals: decoding the result gives the text back, each
  // CR, LF, CR LF and LF CR as CR LF.
  static AnsiString EcodeStringNoPar(const UnicodeString& text);
  // Polish letters to Latin ones; keeps A-Z, a-z, 0-9 and "_", drops the
  // rest; "_" in front of a leading digit. May give the empty text.
  static AnsiString ValidateId(const AnsiString& id);
  // Keeps the printable ASCII characters without the blank (33..126).
  static AnsiString ValidateDescriptionText(const AnsiString& text);

  // ---- entries (each takes the lock for one search and one copy or change)
  bool FindEncodedString(AnsiString& translation, const AnsiString& moduleId, const AnsiString& textId);
  bool GetEncodedString(const AnsiString& moduleId, const AnsiString& textId, bool& argUsed, bool& dfm,
                        AnsiString& context, TMLgToolsStringStatus& status, AnsiString& original,
                        AnsiString& translation);
  bool GetEncodedStringByIdx(int index, AnsiString& moduleId, AnsiString& textId, bool& argUsed, bool& dfm,
                             AnsiString& context, TMLgToolsStringStatus& status, AnsiString& original,
                             AnsiString& translation);
  // True when the entry existed before the call; false when it was created
  // or when an identifier is empty after the check (nothing changes then).
  bool SetEncodedString(const AnsiString& moduleId, const AnsiString& textId, bool updateHeader, bool argUsed,
                        bool dfm, const AnsiString& context, bool updateStatus, TMLgToolsStringStatus status,
                        bool updateOriginal, const AnsiString& original, bool updateTranslation,
                        const AnsiString& translation);
  // True when the entry was removed; found tells whether it existed (an
  // entry in state L is kept).
  bool RemoveString(const AnsiString& moduleId, const AnsiString& textId, bool& found);
  void ClearStrings();
  int GetStringCount();

  // ---- header and file properties
  const AnsiString& Product() const { return product_; }
  void SetProduct(const AnsiString& v) { product_ = ValidateDescriptionText(v); }
  const AnsiString& Version() const { return version_; }
  void SetVersion(const AnsiString& v) { version_ = ValidateDescriptionText(v); }
  const AnsiString& Language() const { return language_; }
  void SetLanguage(const AnsiString& v) { language_ = ValidateDescriptionText(v); }
  TMLgToolsFileFormat FileFormat() const { return fileFormat_; }
  void SetFileFormat(TMLgToolsFileFormat v) { fileFormat_ = v; }
  const AnsiString& FilePath() const { return filePath_; }
  void SetFilePath(const AnsiString& v);
  const AnsiString& BackupExtension() const { return backupExtension_; }
  void SetBackupExtension(const AnsiString& v);

  // ---- language files: saving and loading by FileFormat (lg_file.cpp)
  // Copies an existing file to the BackupExtension first (when set), then
  // writes the file in the form FileFormat names. The file is replaced
  // whole: written beside it and renamed over it.
  void SaveStringsToFile();
  // Reads FilePath in the form FileFormat names. clear: empty the database
  // first; takeHeader: Product, Version and Language come from the file.
  // errorCode (when given): 0 or the scrambled reader's code 1..12.
  bool LoadStringsFromFile(bool clear, bool takeHeader, int* errorCode = nullptr);

  // ---- the open-text form (lg_open_text_file.cpp)
  void SaveStringsToOpenTextFile(bool polishLettersAsBytes);
  // False when the file has no first line or it lacks the marker.
  bool LoadStringsFromOpenTextFile(bool takeHeader);
  // The record block of one entry: header line, "@" original and ">"
  // translation segment lines, joined by CR LF, no final CR LF.
  static AnsiString EncodeStringForFile(const AnsiString& moduleId, const AnsiString& textId, bool argUsed,
                                        bool dfm, TMLgToolsStringStatus status, const AnsiString& context,
                                        const AnsiString& original, const AnsiString& translation);
  // Parses a record header line; true when both identifiers came out.
  static bool DecodeStringHeader(AnsiString& moduleId, AnsiString& textId, bool& argUsed, bool& dfm,
                                 TMLgToolsStringStatus& status, AnsiString& context, const AnsiString& line);
  // "\HEX" escapes of the 18 Polish letters as their Windows-1250 bytes.
  static AnsiString MakePLCharsAnsiInEncodedStr(const AnsiString& stored);

  // ---- the scrambled form (lg_scrambled_file.cpp)
  // The key both directions use in the programs.
  static const AnsiString ScrambleKey;
  static constexpr int MaxRecordTextLength = 9999;
  static constexpr int MaxRecordIndex = 99999999;
  static constexpr int ErrNotScrambledFile = 10;
  static constexpr int ErrNoIdentifier = 11;
  static constexpr int ErrFileEnds = 12;

  // Raises (and writes nothing) when an entry's record text is longer than
  // MaxRecordTextLength: the format cannot carry it.
  void SaveStringsToScrambledFile(const AnsiString& key);
  // 0, or the code of the first fault (records before it stay stored).
  int LoadStringsFromScrambledFile(const AnsiString& key, bool takeHeader);
  // The writers append to the file's content being built in `file`.
  void S_WriteHeader(AnsiString& file, std::uint8_t& headerChecksum);
  bool S_WriteStringByIdx(AnsiString& file, std::uint8_t headerChecksum, int index, const AnsiString& key);
  int S_ReadHeader(TMFile& file, std::uint8_t& headerChecksum, int& count, bool takeHeader);
  int S_ReadStringByIdx(TMFile& file, std::uint8_t headerChecksum, int index, const AnsiString& key);
  static std::uint8_t S_CountChecksum(const AnsiString& text);
  static std::uint8_t S_CountHeaderChecksum(const AnsiString& product, const AnsiString& version,
                                            const AnsiString& language, int count);
  static AnsiString S_CharToHexStr(std::uint8_t byte);
  static bool S_HexStrToChar(std::uint8_t& byte, char first, char second);
  static AnsiString S_Scramble(std::uint8_t headerChecksum, int index, const AnsiString& text,
                               const AnsiString& key);
  static AnsiString S_Descramble(int& errorCode, std::uint8_t headerChecksum, int index, const AnsiString& line,
                                 const AnsiString& key);

  // ---- identifiers and module maintenance (lg_id_tools.cpp)
  static AnsiString MakeStringIdFromOriginalText(const UnicodeString& text, int maxLength);
  static AnsiString MakeStringIdFromDFMProperty(const AnsiString& componentName, const AnsiString& innerName,
                                                int itemIndex, const AnsiString& itemName,
                                                const AnsiString& propertyName, int partLength);
  static AnsiString MakeStringIdFromContext(const AnsiString& context, int wordLength, int maxLength);
  // True when the identifier was changed to a numbered form ("_001".."_999",
  // "_00001".."_99999"); raises when every numbered form is taken.
  bool MakeModuleIdUnique(AnsiString& moduleId);
  bool MakeStringIdUniqueInModule(AnsiString& textId, const AnsiString& moduleId);
  int EnumModules(TStrings* list);
  int EnumStringsInModule(TStrings* list, const AnsiString& moduleId);
  int EnumModulesWithStringId(TStrings* list, const AnsiString& textId);
  // 0 matches, 1 missing, 2 an entry in state L differs, 3 another differs.
  int MustUpdate(const AnsiString& moduleId, const AnsiString& textId, bool argUsed, bool dfm,
                 const AnsiString& context, const UnicodeString& original, TMLgToolsStringStatus& status);

 private:
  static UnicodeString Decode(const AnsiString& stored, int arg, int depth);

  TCriticalSection lock_;
  TMLgString::List entries_;
  AnsiString product_;
  AnsiString version_;
  AnsiString language_;
  TMLgToolsFileFormat fileFormat_ = mlgffOpenText;
  AnsiString filePath_;
  AnsiString backupExtension_;
};
