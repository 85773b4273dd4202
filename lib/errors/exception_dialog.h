#pragma once
// The exception dialog: a non-visual component that shows any exception in
// the error details window. It converts the exception into a library error,
// lets the program move or suppress the window through OnDlgShow, and
// answers the window's questions about the topics of the error's chain
// (the error itself, then its inner causes).
//
//   TMExceptionDialog dlg(nullptr);
//   dlg.ShowException(&e);          // returns when the window is closed
//
// EMException::ShowExceptionNow(&e) does the same with a dialog of its own,
// unless the application has its own exception event.
#include <cstdint>
#include <memory>

#include "lib/errors/em_exception.h"
#include "lib/errors/error_details_form.h"
#include "platform/classes/component.h"

class TMExceptionDialog;

// Called before the window is shown: the dialog, the window's centre (may
// be moved), the converted error, and whether to show the window at all
// (may be changed; it starts false for an operation the user aborted).
using TMDlgShowEvent = TClosure<TMExceptionDialog*, std::int32_t&, std::int32_t&, const EMException*, bool&>;

class TMExceptionDialog : public TComponent {
  QX_PERSISTENT(TMExceptionDialog, TComponent)
 public:
  explicit TMExceptionDialog(TComponent* owner);
  ~TMExceptionDialog() override;
  static void Published(TPublisher<TMExceptionDialog>& p);

  // Shows the exception (null: an unknown error) and returns when the
  // window is closed. Only a failure to convert the exception reaches the
  // caller; whatever the event or the window raises is dropped.
  void ShowException(const Exception* e);

  // The window's question for the current error: the texts, icon and
  // navigation state of the topic at `index` (corrected to the chain).
  // Buffers as the window's callback gets them (VexErrTitleSize ... plus
  // one for the terminating zero).
  void ShowSingleError(std::int32_t& index, char* title, char* message, char* description, std::int32_t& flags);

  // False: the window walks the chain topic by topic. True: it shows the
  // first topic only, with the whole chain appended to its description.
  bool SingleDetails() const { return single_details_; }
  void SetSingleDetails(bool v) { single_details_ = v; }

  // The converted error while ShowException runs; null at other times.
  const EMException* CurrentException() const { return current_.get(); }

  TMDlgShowEvent OnDlgShow;

 private:
  std::unique_ptr<EMException> current_;
  bool single_details_ = false;
};

// The window's callback: ShowSingleError of the dialog `data` points to.
void ShowSingleErr(void* data, std::int32_t& index, char* title, char* message, char* description,
                   std::int32_t& flags);
