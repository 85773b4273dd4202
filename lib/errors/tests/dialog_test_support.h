#pragma once
// What the exception dialog and error details window tests share: an error
// with chosen texts and icon, a three-level chain, the dialog's answer for
// one topic, and reading and pressing the window's controls.
#include <string>

#include "lib/errors/data_errors.h"
#include "lib/errors/em_exception.h"
#include "lib/errors/error_details_form.h"
#include "lib/errors/exception_dialog.h"
#include "platform/gui/forms.h"

// An error with a chosen icon kind, short message and description.
class EMTestError : public EMException {
  QX_EM_CLASS(EMTestError, EMException)
 public:
  std::int32_t VexIcon() const override { return icon_; }
  AnsiString VexMessage() const override { return message_; }
  AnsiString VexDescription() const override { return description_; }
  std::unique_ptr<EMException> Clone() const override { return New<EMTestError>(icon_, message_, description_); }

 protected:
  EMTestError(std::int32_t icon, AnsiString message, AnsiString description, const Exception* inner = nullptr)
      : EMException(inner), icon_(icon), message_(std::move(message)), description_(std::move(description)) {}

 private:
  std::int32_t icon_;
  AnsiString message_;
  AnsiString description_;
};

// A data error (336) caused by a warning caused by an information.
inline std::unique_ptr<EMException> ThreeLevelChain() {
  auto third = EMException::New<EMTestError>(EMException::IconInformation, "Third", "Third description");
  auto second =
      EMException::New<EMTestError>(EMException::IconWarning, "Second", "Second description", third.get());
  return EMException::New<EMDataError>(336, AnsiString("7"), second.get());
}

// The dialog's answer for one topic.
struct Topic {
  std::int32_t index = 0;
  std::int32_t flags = -1;
  AnsiString title, message, description;
};

inline Topic AskDialog(TMExceptionDialog* dialog, std::int32_t index) {
  Topic t;
  t.index = index;
  std::string title(VexErrTitleSize + 1, '\0'), message(VexErrMessageSize + 1, '\0'),
      description(VexErrDescriptionSize + 1, '\0');
  dialog->ShowSingleError(t.index, title.data(), message.data(), description.data(), t.flags);
  t.title = title.c_str();
  t.message = message.c_str();
  t.description = description.c_str();
  return t;
}

// The message memo's text of a shown error details window.
UnicodeString MessageMemoText(TCustomForm* form);
// Presses the window's OK button.
void PressOK(TCustomForm* form);
