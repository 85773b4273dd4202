#pragma once
// Every text a test process looks up must have an English entry in the
// language file that ships beside the programs.
//
// A test folder includes this header from one of its test files and adds
//   QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();
// at namespace scope. While the tests run, an empty language database is
// the database of lookups (so every lookup still returns its built-in
// Polish text, and each one is recorded as a miss, as the lookup does); at
// the end of the process each recorded module and text identifier is looked
// up in the shipped file, and every one without an entry fails the run with
// its built-in text. So a text added to the programs without its English
// translation is caught by the tests that reach it.
//
// Tests that install a database of their own, or free the one in place,
// keep working: the recorder gives up what it holds when it is freed, and
// the next test gets a new one.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "lang_shipped_file.h"
#include "lib/lang/lg_tools.h"

namespace qx_lang_testing {

// Module and text identifier -> built-in text, in UTF-8 on one line.
using TLookups = std::map<std::pair<std::string, std::string>, std::string>;

inline std::mutex& RecordMutex() {
  static std::mutex m;
  return m;
}
inline TLookups& Recorded() {
  static TLookups r;
  return r;
}

class TLookupRecorder;
inline TLookupRecorder*& LiveRecorder() {
  static TLookupRecorder* live = nullptr;
  return live;
}

// Only the programs' own modules count: the editor's and the servers'.
inline bool ProgramModule(const AnsiString& module) {
  return module.rfind("QXEDYTOR_", 0) == 0 || module.rfind("qxs_", 0) == 0;
}

class TLookupRecorder : public TMLgTools {
 public:
  TLookupRecorder() : TMLgTools(nullptr) { LiveRecorder() = this; }
  ~TLookupRecorder() override {
    Harvest();
    if (LiveRecorder() == this) LiveRecorder() = nullptr;
  }
  void Harvest() {
    AnsiString module, id, context, original, translation;
    bool argUsed = false, dfm = false;
    TMLgToolsStringStatus status = mlgssN;
    std::lock_guard<std::mutex> g(RecordMutex());
    for (int i = 0; GetEncodedStringByIdx(i, module, id, argUsed, dfm, context, status, original, translation); ++i)
      if (ProgramModule(module))
        Recorded().emplace(std::make_pair(module, id),
                           ShippedEnglishTexts::OneLine(WideToUtf8(DecodeString(original, 0))));
  }
};

class TLookupListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (!TMLgTools::LgDB) TMLgTools::LgDB = new TLookupRecorder();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    TLookupRecorder* r = LiveRecorder();
    if (!r) return;
    r->Harvest();
    // A test that put its own database in place left the recorder to us.
    if (TMLgTools::LgDB.Get() != r) delete r;
  }
};

class TEnglishEntriesCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    if (TLookupRecorder* r = LiveRecorder()) r->Harvest();
    TMLgTools file(nullptr);
    file.SetFilePath(ShippedEnglishTexts::Path());
    file.SetFileFormat(mlgffScrambled);
    int code = 0;
    if (!file.LoadStringsFromFile(true, true, &code)) {
      ADD_FAILURE() << "The English language file " << ShippedEnglishTexts::Path() << " cannot be read (code " << code
                    << ")";
      return;
    }
    std::lock_guard<std::mutex> g(RecordMutex());
    AnsiString found;
    for (const auto& [key, text] : Recorded())
      if (!file.FindEncodedString(found, key.first, key.second))
        ADD_FAILURE() << "No English text for " << key.first << " / " << key.second << ": " << text;
  }
};

inline ::testing::Environment* CheckEnglishEntriesOfLookups() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TLookupListener);
  return ::testing::AddGlobalTestEnvironment(new TEnglishEntriesCheck);
}

}  // namespace qx_lang_testing

#define QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS()                     \
  [[maybe_unused]] static ::testing::Environment* const qx_english_entries_check_ = \
      ::qx_lang_testing::CheckEnglishEntriesOfLookups()
