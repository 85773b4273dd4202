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
#include "platform/rtl/object.h"

// The owner is taken for the component classes; until the database becomes
// a component it is not kept.
class TComponent;
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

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

class TMLgTools : public TObject, public TMLgConditionalText {
  QX_CLASS(TMLgTools, TObject)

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
