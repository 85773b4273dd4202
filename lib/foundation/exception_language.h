#pragma once
// The library's language switch for the texts it carries in two languages
// (value-helper failures, error areas, print engine and its dialogs):
// 1 selects English, any other value Polish.
//
// It lives here, below the exception classes, because the value helpers of
// this folder compose their messages from it and cannot depend on the error
// folder. EMException::Language names this same variable, e.g.
//   static inline std::atomic<std::int32_t>& Language = qx::ExceptionLanguage;
// It is written once by the language service at start-up (tests may set it)
// and read at the moment each text is made.

#include <atomic>
#include <cstdint>

namespace qx {

inline std::atomic<std::int32_t> ExceptionLanguage{0};

// True when the library's own texts are to be English.
inline bool ExceptionTextsInEnglish() { return ExceptionLanguage == 1; }

}  // namespace qx
