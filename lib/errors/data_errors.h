#pragma once
// Errors of the data access layer and its backup files ("DT/"): value
// conversions of fields and parameters, field and parameter names and
// lists, dataset state, database link and transactions, backup blocks.
#include <cstdint>

#include "lib/errors/em_exception.h"

class EMDataError : public EMException {
  QX_EM_CLASS(EMDataError, EMException)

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
  // text: the field or parameter name, the index in decimal or the class
  // name the code's text names.
  EMDataError(std::int32_t code, AnsiString text, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString text_;
};
