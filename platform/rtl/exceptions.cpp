/*
 * Makes the UTF-8 text on demand; the catch keeps what() from throwing.
 */
#include "platform/rtl/exceptions.h"

const char* Exception::what() const noexcept {
  try {
    if (utf8_.empty()) utf8_ = WideToUtf8(message_);
    return utf8_.c_str();
  } catch (...) {
    return "Exception";
  }
}
