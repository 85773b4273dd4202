#pragma once
// Errors of serial communication ports ("COM/"), worker threads ("THR/") and
// the folder selection dialog ("FDLG/").
#include <cstdint>

#include "lib/errors/em_exception.h"

class EMPortError : public EMException {
  QX_EM_CLASS(EMPortError, EMException)

 public:
  std::int32_t Code() const { return code_; }
  const AnsiString& PortName() const { return portName_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  // "Port: " and the name (when not blank), CR LF, then the code's text.
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

  // Raises a port error; unless `apiName` is blank, with the Win32 error of
  // that call (the thread's last error, read at once) as inner cause.
  [[noreturn]] static void Generate(std::int32_t code, const AnsiString& portName, const AnsiString& apiName);

 protected:
  EMPortError(std::int32_t code, AnsiString portName, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString portName_;
};

class EMThreadError : public EMException {
  QX_EM_CLASS(EMThreadError, EMException)

 public:
  std::int32_t Code() const { return code_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

  // As EMPortError::Generate, without a port.
  [[noreturn]] static void Generate(std::int32_t code, const AnsiString& apiName);

 protected:
  explicit EMThreadError(std::int32_t code, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
};

// Its icon kind and short message are the base's.
class EMFolderDlgError : public EMException {
  QX_EM_CLASS(EMFolderDlgError, EMException)

 public:
  std::int32_t Code() const { return code_; }

  AnsiString VexCode() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

 protected:
  explicit EMFolderDlgError(std::int32_t code, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
};
