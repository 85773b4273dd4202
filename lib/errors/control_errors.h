#pragma once
// Errors of the library's visual components ("CTRLS/"): names of header
// sections, configuration parameters, hint buttons, tool icons and buttons
// and named pictures, and the drop-down calendar's date limits.
#include <cstdint>

#include "lib/errors/em_exception.h"

class EMCtrlsError : public EMException {
  QX_EM_CLASS(EMCtrlsError, EMException)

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
  // text: the name, the index in decimal or the date the code's text names.
  EMCtrlsError(std::int32_t code, AnsiString text, const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString text_;
};
