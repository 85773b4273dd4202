#pragma once
// Error areas that belong to no single component: a failed Win32 call, the
// run-time library's exceptions that the default translator wraps (edit
// mask, registry, any other), and the basic tools' area.
#include <cstdint>
#include <utility>

#include "lib/errors/area_text.h"
#include "lib/errors/em_exception.h"

// A failed Win32 call: "L/" and the thread's last error. Areas whose errors
// come from failed calls raise through GenerateArea, which carries this
// error as their inner cause.
class EMWin32LastError : public EMException {
  QX_EM_CLASS(EMWin32LastError, EMException)

 public:
  std::int32_t ErrorCode() const { return errorCode_; }
  const AnsiString& FunctionName() const { return functionName_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  // English whatever the language: the number in hexadecimal, the function
  // and the system's text for the number.
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

  // Reads the calling thread's last error first thing and raises an
  // EMWin32LastError with it and the function name.
  [[noreturn]] static void Generate(const AnsiString& functionName);

  // Raises an E built from `args` and an inner cause: none when the API
  // name is blank, else the Win32 error of that API (last error read at
  // once). Call it right after the failed call.
  template <class E, class... Args>
  [[noreturn]] static void GenerateArea(const AnsiString& apiName, Args&&... args) {
    if (errors_detail::IsBlank(apiName))
      EMException::Raise<E>(std::forward<Args>(args)..., static_cast<const Exception*>(nullptr));
    try {
      Generate(apiName);
    } catch (const EMWin32LastError& w) {
      EMException::Raise<E>(std::forward<Args>(args)..., static_cast<const Exception*>(&w));
    }
  }

 protected:
  EMWin32LastError(std::int32_t errorCode, AnsiString functionName);

 private:
  std::int32_t errorCode_;
  AnsiString functionName_;
};

// A text that does not fit an edit mask ("Mask").
class EMMaskEditError : public EMException {
  QX_EM_CLASS(EMMaskEditError, EMException)

 public:
  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;

 protected:
  EMMaskEditError() = default;
};

// A registry failure ("Reg") with the registry exception's message.
class EMRegistryError : public EMException {
  QX_EM_CLASS(EMRegistryError, EMException)

 public:
  const AnsiString& Text() const { return text_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  // The text comes with Clone; Assign is the base one.
  std::unique_ptr<EMException> Clone() const override;

 protected:
  explicit EMRegistryError(AnsiString text);

 private:
  AnsiString text_;
};

// Any other exception, wrapped with its class name (the area code) and its
// message.
class EMClassicException : public EMException {
  QX_EM_CLASS(EMClassicException, EMException)

 public:
  const AnsiString& WrappedClassName() const { return className_; }
  const AnsiString& WrappedMessage() const { return message_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

 protected:
  // Wraps `e` (its own class's name and its message); another
  // EMClassicException is copied whole; none leaves both fields empty.
  explicit EMClassicException(const Exception* e);

 private:
  AnsiString className_;
  AnsiString message_;
};

// The basic tools' area ("TOOLS/"); it has no description table.
class EMToolsError : public EMException {
  QX_EM_CLASS(EMToolsError, EMException)

 public:
  std::int32_t Code() const { return code_; }
  const AnsiString& TextParam() const { return text_; }

  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

 protected:
  EMToolsError(std::int32_t code, AnsiString text, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString text_;
};

// The default translator: an EAbort is left alone (null), an EDBEditError
// becomes an EMMaskEditError, an ERegistryException an EMRegistryError with
// its message, anything else an EMClassicException.
std::unique_ptr<EMException> EMClassicExceptionTranslator(const Exception* e);
