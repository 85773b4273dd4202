#pragma once
// The English language file that the build puts beside the programs, made the
// database of lookups for one test, and the lookups that found no English
// text while it was in place. Shared by the tests of the programs' folders.
#include <memory>
#include <string>
#include <vector>

#include "lib/lang/lg_tools.h"
#include "platform/rtl/text.h"

class ShippedEnglishTexts {
 public:
  static AnsiString Path() { return AnsiString(QX_BINARY_DIR) + "/bin/QXEN.mlg"; }

  // Loads the file as the programs do at start-up (scrambled form, header
  // taken) and installs it; Code() is the reader's error code.
  ShippedEnglishTexts() {
    auto db = std::make_unique<TMLgTools>(nullptr);
    db->SetFilePath(Path());
    db->SetFileFormat(mlgffScrambled);
    loaded_ = db->LoadStringsFromFile(true, true, &code_);
    product_ = db->Product();
    language_ = db->Language();
    count_ = db->GetStringCount();
    previous_ = TMLgTools::LgDB.Exchange(db.release());
  }
  ~ShippedEnglishTexts() { delete TMLgTools::LgDB.Exchange(previous_); }
  ShippedEnglishTexts(const ShippedEnglishTexts&) = delete;
  ShippedEnglishTexts& operator=(const ShippedEnglishTexts&) = delete;

  bool Loaded() const { return loaded_; }
  int Code() const { return code_; }
  const AnsiString& Product() const { return product_; }
  const AnsiString& Language() const { return language_; }
  int Count() const { return count_; }

  // A text on one line: its line ends written as \r and \n.
  static std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else out += c;
    }
    return out;
  }

  // A lookup that misses leaves an entry behind in the database, so every
  // entry beyond the file's own is a text without an English translation:
  // one "module / id: built-in text" line each, in UTF-8, on one line.
  std::vector<std::string> Missed() const {
    TMLgTools file(nullptr);
    file.SetFilePath(Path());
    file.SetFileFormat(mlgffScrambled);
    file.LoadStringsFromFile(true, true);
    std::vector<std::string> missed;
    AnsiString module, id, context, original, translation, found;
    bool argUsed = false, dfm = false;
    TMLgToolsStringStatus status = mlgssN;
    for (int i = 0; TMLgTools::LgDB->GetEncodedStringByIdx(i, module, id, argUsed, dfm, context, status, original,
                                                           translation);
         ++i) {
      if (!file.FindEncodedString(found, module, id))
        missed.push_back(module + " / " + id + ": " + OneLine(WideToUtf8(TMLgTools::DecodeString(original, 0))));
    }
    return missed;
  }

 private:
  TMLgTools* previous_ = nullptr;
  bool loaded_ = false;
  int code_ = 0;
  int count_ = 0;
  AnsiString product_, language_;
};
