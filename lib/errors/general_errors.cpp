/*
 * Implements the errors that other areas build on and the translator that wraps foreign
 * exceptions. A failed system call becomes an EMWin32LastError, which GenerateArea catches and
 * passes on as the inner cause of an area's own error. Exceptions from the run-time library enter
 * through EMClassicExceptionTranslator, which picks a wrapper by class name. Headlines and
 * descriptions are composed when requested from the stored fields, so they can follow a change of
 * language.
 */
#include "lib/errors/general_errors.h"

#include <cstdio>

#include "lib/foundation/class_tools.h"
#include "platform/system/last_error.h"

using errors_detail::AreaCode;
using errors_detail::IsBlank;
using errors_detail::Pick;

// ---- EMWin32LastError ------------------------------------------------------

EMWin32LastError::EMWin32LastError(std::int32_t errorCode, AnsiString functionName)
    : errorCode_(errorCode), functionName_(std::move(functionName)) {}

std::int32_t EMWin32LastError::VexIcon() const { return IconWarning; }

AnsiString EMWin32LastError::VexCode() const { return AreaCode("L/", errorCode_); }

AnsiString EMWin32LastError::VexMessage() const {
  return Pick("Win32 API function call error", "Błąd wywołania funkcji API Win32");
}

// Error code 5 gives "Error: 0x00000005". The cast to unsigned keeps a negative code at eight
// digits, so -1 prints as FFFFFFFF, and eight digits with the zero fit the 16-byte buffer.
AnsiString EMWin32LastError::VexDescription() const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(errorCode_)));
  AnsiString s = "Error: 0x";
  s += hex;
  s += "\r\n";
  if (!IsBlank(functionName_)) s += "API Function: " + functionName_ + "\r\n";
  s += "Message: " + SysErrorMessage(static_cast<std::uint32_t>(errorCode_));
  return s;
}

std::unique_ptr<EMException> EMWin32LastError::Clone() const {
  return New<EMWin32LastError>(errorCode_, functionName_);
}

void EMWin32LastError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMWin32LastError* s = errors_detail::SourceOfClass<EMWin32LastError>(&source);
  if (!s || s == this) return;
  errorCode_ = s->errorCode_;
  functionName_ = s->functionName_;
}

// The last error is read before anything else because later system calls, even those made while
// building the exception, may overwrite the thread's value.
void EMWin32LastError::Generate(const AnsiString& functionName) {
  const std::uint32_t code = GetLastError();
  Raise<EMWin32LastError>(static_cast<std::int32_t>(code), functionName);
}

// ---- EMMaskEditError -------------------------------------------------------

std::int32_t EMMaskEditError::VexIcon() const { return IconWarning; }

AnsiString EMMaskEditError::VexCode() const { return "Mask"; }

AnsiString EMMaskEditError::VexMessage() const {
  return Pick("Text input error", "Błąd wprowadzania tekstu");
}

AnsiString EMMaskEditError::VexDescription() const {
  return Pick("Text is incompatible with used format",
              "Wprowadzony tekst jest niezgodny z wymaganym formatem");
}

std::unique_ptr<EMException> EMMaskEditError::Clone() const { return New<EMMaskEditError>(); }

// ---- EMRegistryError -------------------------------------------------------

EMRegistryError::EMRegistryError(AnsiString text) : text_(std::move(text)) {}

std::int32_t EMRegistryError::VexIcon() const { return IconWarning; }

AnsiString EMRegistryError::VexCode() const { return "Reg"; }

AnsiString EMRegistryError::VexMessage() const {
  return Pick("Registry read or write error", "Błąd zapisu lub odczytu rejestru");
}

// The registry exception's own message goes last, untranslated. The heading for details appears
// only when that message is not blank, so a blank one leaves no heading with nothing under it.
AnsiString EMRegistryError::VexDescription() const {
  const bool details = !IsBlank(text_);
  AnsiString s;
  if (IsEnglish()) {
    s = "Registry operation error.\r\n";
    if (details) s += "More details:\r\n";
  } else {
    s = A("Błąd operacji na rejestrze systemu.\r\n"
          "Przyczyną może być brak uprawnień do modyfikacji części rejestru "
          "lub typ danych inny niż aplikacja zakłada podczas odczytu. "
          "Sprawdź czy zalogowany użytkownik systemu Windows posiada uprawnienia administratora.\r\n");
    if (details) s += A("Więcej szczegółów:\r\n");
  }
  return s + text_;
}

// The text has to pass through the constructor, since this class has no Assign of its own to copy
// it.
std::unique_ptr<EMException> EMRegistryError::Clone() const { return New<EMRegistryError>(text_); }

// ---- EMClassicException ----------------------------------------------------

EMClassicException::EMClassicException(const Exception* e) {
  if (!e) return;
  // An error that is already a wrapper is copied rather than wrapped again; otherwise className_
  // would become the wrapper's class name and the original one would be lost. Inside a constructor
  // the Assign call runs this class's version.
  if (const auto* classic = errors_detail::SourceOfClass<EMClassicException>(e)) {
    Assign(*classic);
    return;
  }
  className_ = e->ClassType()->Name();
  message_ = e->MessageA();
}

std::int32_t EMClassicException::VexIcon() const { return IconError; }

// The wrapped class name serves as the code, so a wrapped EConvertError shows "EConvertError"
// where other areas show a prefix and a number.
AnsiString EMClassicException::VexCode() const { return className_; }

AnsiString EMClassicException::VexMessage() const {
  return Pick("Application error", "Błąd aplikacji") + "\r\n" + message_;
}

AnsiString EMClassicException::VexDescription() const { return message_; }

// The null pointer creates an empty wrapper; its class name and message are filled in by Assign.
std::unique_ptr<EMException> EMClassicException::Clone() const {
  return New<EMClassicException>(static_cast<const Exception*>(nullptr));
}

void EMClassicException::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMClassicException* s = errors_detail::SourceOfClass<EMClassicException>(&source);
  if (!s || s == this) return;
  className_ = s->className_;
  message_ = s->message_;
}

// ---- EMToolsError ----------------------------------------------------------

EMToolsError::EMToolsError(std::int32_t code, AnsiString text, const Exception* inner)
    : EMException(inner), code_(code), text_(std::move(text)) {}

AnsiString EMToolsError::VexCode() const { return AreaCode("TOOLS/", code_); }

AnsiString EMToolsError::VexMessage() const {
  return Pick("Basic tools error", "Błąd narzędzi podstawowych");
}

AnsiString EMToolsError::VexDescription() const { return AnsiString(); }

// The code and text are passed on, but the inner cause is not, so the new object starts without
// one.
std::unique_ptr<EMException> EMToolsError::Clone() const { return New<EMToolsError>(code_, text_); }

void EMToolsError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMToolsError* s = errors_detail::SourceOfClass<EMToolsError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
  text_ = s->text_;
}

// ---- The default translator ------------------------------------------------

std::unique_ptr<EMException> EMClassicExceptionTranslator(const Exception* e) {
  // Null stands for "no wrapper" and is returned both for a missing exception and for an EAbort,
  // so a caller has to test the result before using it.
  if (!e) return nullptr;
  if (IsNameOfObjectParentClass(e, "EAbort", true)) return nullptr;
  // Classes are matched by name, so their declarations are not needed here. The exception's
  // message is not kept: EMMaskEditError has a fixed text.
  if (IsNameOfObjectParentClass(e, "EDBEditError", true)) return EMException::New<EMMaskEditError>();
  if (IsNameOfObjectParentClass(e, "ERegistryException", true))
    return EMException::New<EMRegistryError>(e->MessageA());
  // This has to stay last, as it accepts whatever the tests above did not claim; a more specific
  // test placed after it would not be reached.
  return EMException::New<EMClassicException>(e);
}
