/*
 * Gives errors a wide message, a class name that can be asked for at run time, and a what() for
 * code that knows only std::exception.
 */
#pragma once
// The run-time library's exception classes. Message is wide text, as the
// run-time library keeps it; what() gives it in UTF-8.
#include <exception>
#include <string>

#include "platform/rtl/object.h"

class Exception : public TObject, public std::exception {
  QX_CLASS(Exception, TObject)
 public:
  Exception() = default;
  explicit Exception(UnicodeString message) : message_(std::move(message)) {}
  // 8-bit (Windows-1250) message.
  explicit Exception(const AnsiString& message) : message_(AnsiToWide(message)) {}
  explicit Exception(const char* message) : message_(AnsiToWide(message)) {}

  const UnicodeString& Message() const { return message_; }
  // Dropping the cached text is needed here, because what() converts again only when the cache is
  // empty.
  void SetMessage(UnicodeString m) { message_ = std::move(m); utf8_.clear(); }
  AnsiString MessageA() const { return WideToAnsi(message_); }
  const char* what() const noexcept override;

 private:
  UnicodeString message_;
  // Filled by the const what(), hence mutable. The pointer what() returned points into it and ends
  // with the next SetMessage or with the exception.
  mutable std::string utf8_;
};

// Inheriting the parent's constructors lets each type be raised with the same kinds of message.
#define QX_EXCEPTION(Name, Parent)                          \
  class Name : public Parent {                              \
    QX_CLASS(Name, Parent)                                  \
   public:                                                  \
    using Parent::Parent;                                   \
  };

QX_EXCEPTION(EAbort, Exception)
QX_EXCEPTION(EConvertError, Exception)
QX_EXCEPTION(EDBEditError, Exception)
QX_EXCEPTION(ERegistryException, Exception)
QX_EXCEPTION(EOutOfMemory, Exception)
QX_EXCEPTION(EListError, Exception)
QX_EXCEPTION(EStringListError, Exception)
QX_EXCEPTION(EInvalidOperation, Exception)
QX_EXCEPTION(EThread, Exception)
QX_EXCEPTION(EOSError, Exception)
