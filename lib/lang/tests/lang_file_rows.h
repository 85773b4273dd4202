#pragma once
// The database's entries as comparable rows, for the language file tests.
#include <ostream>
#include <vector>

#include "lib/lang/lg_tools.h"

namespace lang_test {

struct Row {
  AnsiString module, text;
  bool argUsed, dfm;
  AnsiString context;
  TMLgToolsStringStatus status;
  AnsiString original, translation;
  bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& r, std::ostream* os) {
  *os << r.module << "." << r.text << " " << r.argUsed << r.dfm << " [" << r.context << "] " << r.status << " @"
      << r.original << " >" << r.translation;
}

// Every entry, in the database's order.
inline std::vector<Row> Rows(TMLgTools& db) {
  std::vector<Row> out;
  Row r;
  for (int i = 0;
       db.GetEncodedStringByIdx(i, r.module, r.text, r.argUsed, r.dfm, r.context, r.status, r.original, r.translation);
       ++i)
    out.push_back(r);
  return out;
}

}  // namespace lang_test
