#pragma once
// Small helpers both DDE components share around the DDE library's handles.
#include <cstdint>

#include "platform/dde/ddeml.h"
#include "platform/rtl/text.h"

namespace dde_handles {

// A callback's answer made of result flags (DDE_FACK, DDE_FBUSY, ...).
inline HDDEDATA Flags(UINT flags) { return reinterpret_cast<HDDEDATA>(static_cast<std::uintptr_t>(flags)); }

// A string handle made for one call and freed on every path.
class StringHandle {
 public:
  StringHandle(DWORD instance, const AnsiString& text)
      : instance_(instance), h_(DdeCreateStringHandleA(instance, text.c_str(), CP_WINANSI)) {}
  ~StringHandle() {
    if (h_) DdeFreeStringHandle(instance_, h_);
  }
  StringHandle(const StringHandle&) = delete;
  StringHandle& operator=(const StringHandle&) = delete;
  HSZ get() const { return h_; }

 private:
  DWORD instance_;
  HSZ h_;
};

}  // namespace dde_handles
