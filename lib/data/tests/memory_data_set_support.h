#pragma once
// An in-memory data set with an integer key field "k" and a text field
// "t", and an attached interface that records every notice it hears.
#include <string>
#include <vector>

#include "lib/data/data_interface.h"
#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/foundation/vex_integers.h"
#include "platform/rtl/conversions.h"

inline TMDataSet* MakeKeyed(TMDataSet& ds) {
  TMField* k = ds.Fields()->Add();
  k->SetName("k");
  k->SetType(mftInteger);
  TMField* t = ds.Fields()->Add();
  t->SetName("t");
  t->SetType(mftString);
  return &ds;
}

// Opens the set and appends one record per key.
inline void Fill(TMDataSet& ds, const std::vector<int>& keys) {
  if (!ds.Active()) ds.Open();
  for (int key : keys) {
    ds.Append();
    ds.FieldByName("k")->SetAsInteger(key);
  }
}

inline std::vector<int> Keys(TMDataSet& ds) {
  std::vector<int> keys;
  ds.First();
  while (!ds.Eof()) {
    keys.push_back(ds.FieldByName("k")->GetAsInteger());
    ds.Next();
  }
  return keys;
}

inline const char* ActionName(TMDataInterfaceAction a) {
  static const char* const names[] = {"attached",  "detached", "begin",    "end",      "closing", "opened",
                                      "deleted",   "appended", "field",    "bookmark", "position", "scroll"};
  return names[a];
}

struct NoticeRecorder {
  explicit NoticeRecorder(TMCustomDataSet* ds = nullptr) : Link(nullptr, nullptr) {
    // (members are set up in declaration order: Log, RaiseOn, Link)
    Link.OnNotify.Code = [this](TMDataInterface* i, TMDataInterfaceAction a, int p) {
      std::string s = ActionName(a);
      if (a == mdiaBookmarkChanged || a == mdiaFieldChanged) s += " " + std::to_string(p);
      if (i->DataSet() == nullptr) s += " (none)";
      Log.push_back(s);
      if (RaiseOn >= 0 && a == RaiseOn) throw Exception(u"receiver failed");
    };
    if (ds) Link.SetDataSet(ds);
    Log.clear();
  }
  // The log outlives the link: the link's destruction still reports.
  std::vector<std::string> Log;
  int RaiseOn = -1;
  TMDataInterface Link;
};
