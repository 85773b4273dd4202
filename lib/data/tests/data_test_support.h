#pragma once
// Catches the EMDataError a call raises, with its texts in both languages.
#include <functional>

#include "lib/errors/data_errors.h"

struct RaisedData {
  int Code = 0;  // 0: nothing raised
  AnsiString Param;
  AnsiString English;
  AnsiString Polish;
};

inline RaisedData CatchData(const std::function<void()>& fn) {
  RaisedData r;
  try {
    fn();
  } catch (const EMDataError& e) {
    r.Code = e.Code();
    r.Param = e.TextParam();
    const std::int32_t old = EMException::Language.load();
    EMException::Language = 1;
    r.English = EMException::New<EMDataError>(e.Code(), e.TextParam())->VexDescription();
    EMException::Language = 0;
    r.Polish = EMException::New<EMDataError>(e.Code(), e.TextParam())->VexDescription();
    EMException::Language = old;
  }
  return r;
}
