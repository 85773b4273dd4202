// TxTools::MsgBox: the library's message box, answered by OnMsgBox when an
// application sets it and by the application's message box otherwise.
#include "lib/foundation/tx_tools.h"
#include "platform/gui/application.h"

int TxTools::MsgBox(std::string_view text, std::string_view caption, long flags) {
  if (OnMsgBox.Data || OnMsgBox.Code) {
    int result = 2;  // IDCANCEL, unless the hook answers otherwise
    OnMsgBox(result, AnsiString(text), AnsiString(caption), flags);
    return result;
  }
  const UnicodeString wideText = AnsiToWide(text), wideCaption = AnsiToWide(caption);
  if (!Application) return ::MessageBox(nullptr, wideText, wideCaption, static_cast<UINT>(flags));
  return Application->MessageBox(wideText, wideCaption, static_cast<UINT>(flags));
}
