#pragma once
// Errors of the print engine ("PRN/"): names and lists of the band model's
// columns, rows, styles and fields, document construction, pagination,
// printer and port output, band project files, text mode and export files.
#include <cstdint>

#include "lib/errors/em_exception.h"

class EMPrintError : public EMException {
  QX_EM_CLASS(EMPrintError, EMException)

 public:
  std::int32_t Code() const { return code_; }
  const AnsiString& TextParam() const { return text_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

 protected:
  // text: the name, index in decimal, band name or file name the code's
  // text names.
  EMPrintError(std::int32_t code, AnsiString text, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString text_;
};
