/*
 * Turns an exception into a converted error held in current_ and drives the details window from
 * it. ShowException sets current_, lets the event adjust the position and visibility, then gives
 * the window a plain function with this as its data pointer. The window calls back through
 * ShowSingleErr into ShowSingleError, which reads current_, so that member has to stay set until
 * the window call returns.
 */
#include "lib/errors/exception_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/application.h"

namespace {

// Copies text into a buffer of `size` characters plus the terminating zero.
void CopyCut(char* buffer, int size, const AnsiString& text) {
  // With size 5 and a seven-character text, five bytes are copied and the zero goes to buffer[5],
  // so the buffer needs size + 1 bytes.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

TMExceptionDialog::TMExceptionDialog(TComponent* owner) : TComponent(owner) {}

TMExceptionDialog::~TMExceptionDialog() = default;

void TMExceptionDialog::Published(TPublisher<TMExceptionDialog>& p) {
  p.Event("OnDlgShow", &TMExceptionDialog::OnDlgShow);
  p.Boolean("SingleDetails", &TMExceptionDialog::SingleDetails, &TMExceptionDialog::SetSingleDetails);
}

void TMExceptionDialog::ShowException(const Exception* e) {
  // The conversion stands outside the try block, so an exception from it is not swallowed by the
  // catch below.
  current_ = EMException::ToEMException(e);
  try {
    std::int32_t x = Screen->Width() / 2;
    std::int32_t y = Screen->Height() / 2;
    // An operation the user aborted is not shown unless the event asks.
    bool show = !current_->Aborted();
    if (OnDlgShow) OnDlgShow(this, x, y, current_.get(), show);
    if (show) {
      const AnsiString texts = EMException::IsEnglish()
                                   ? AnsiString("&OK\r\n&Details\r\nNo &details\r\n&Previous\r\n&Next")
                                   : A("&OK\r\n&Szczegóły\r\nBez &szczegółów\r\n&Poprzedni\r\n&Następny");
      ShowFVxErr(x, y, texts, &ShowSingleErr, this);
    }
  } catch (...) {
    // Failing to show an error must not raise another one where the first
    // was being handled.
  }
  // Reached after the catch as well, so current_ is null again whether the window closed normally
  // or something threw.
  current_.reset();
}

void TMExceptionDialog::ShowSingleError(std::int32_t& index, char* title, char* message, char* description,
                                        std::int32_t& flags) {
  flags = 0;
  if (!current_) return;
  const int count = current_->GetTopicCount();
  if (single_details_ || index < 0)
    index = 0;
  else if (index > count - 1)
    index = count - 1;
  // With three topics, index 0 gets the inner flag, index 1 both flags and index 2 the outer one.
  if (!single_details_ && count > 1) {
    if (index > 0) flags |= VexErrHasOuter;
    if (index < count - 1) flags |= VexErrHasInner;
  }
  const EMException* topic = current_->GetTopics(index);
  if (!topic) return;
  switch (topic->VexIcon()) {
    case EMException::IconWarning:
      flags |= VexErrIconWarning;
      break;
    case EMException::IconInformation:
      flags |= VexErrIconInformation;
      break;
    case EMException::IconQuestion:
      flags |= VexErrIconQuestion;
      break;
    default:
      break;
  }
  CopyCut(title, VexErrTitleSize, topic->GetTitle());
  CopyCut(message, VexErrMessageSize, topic->MessageA());
  AnsiString text = topic->GetDescription();
  if (single_details_) {
    // Topic 0 already supplied the title, the message and the start of the text, so appending
    // begins at the next topic.
    for (int i = 1; i < count; ++i) {
      const EMException* inner = current_->GetTopics(i);
      text += "\r\n###\r\n[" + inner->GetTitle() + "]\r\n" + inner->MessageA() + "\r\n(" + inner->GetDescription() +
              ")";
      // Nothing past the buffer is shown; a long chain stops growing there.
      if (text.size() > static_cast<std::size_t>(VexErrDescriptionSize)) break;
    }
  }
  CopyCut(description, VexErrDescriptionSize, text);
}

void ShowSingleErr(void* data, std::int32_t& index, char* title, char* message, char* description,
                   std::int32_t& flags) {
  static_cast<TMExceptionDialog*>(data)->ShowSingleError(index, title, message, description, flags);
}

void EMException::ShowExceptionNow(Exception* e) {
  // An application event takes the place of the dialog: with one set, no window is built here,
  // even for a null e.
  if (Application && Application->OnException) {
    if (e) Application->OnException(nullptr, e);
    return;
  }
  std::unique_ptr<TMExceptionDialog> dialog(new TMExceptionDialog(nullptr));
  dialog->ShowException(e);
}
