#pragma once
// What the tests of the print engine's dialogs share: modal forms driven
// from a callback with a time-out, the library's language per test, typing
// into an edit the way a user does, and where the pictures go.
#include <gtest/gtest.h>

#include <string>

#include "lib/errors/em_exception.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

class FmDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_language_ = EMException::Language.load();
    EMException::Language = 0;
    qx::gui::testing::ClearModalDrivers();
    qx::gui::testing::ClearMessageBoxAnswers();
    qx::gui::testing::ClearMessageBoxLog();
    qx::gui::testing::SetModalTimeout(10000);
  }
  void TearDown() override {
    qx::gui::testing::SetModalTimeout(0);
    qx::gui::testing::ClearModalDrivers();
    qx::gui::testing::ClearDialogAnswers();
    EMException::Language = saved_language_;
    Application->ProcessMessages();
  }
  static void SetEnglish(bool english) { EMException::Language = english ? 1 : 0; }

  // Gives the edit the focus and replaces its text by typing.
  static void TypeInto(TCustomEdit* edit, const char* text) {
    edit->SetFocus();
    qx::gui::testing::ProcessMessagesUntil([edit] { return edit->Focused(); }, 2000);
    edit->SelectAll();
    qx::gui::testing::SimulateText(W(text));
  }
  static void Press(WORD vk, TShiftState shift = TShiftState()) {
    qx::gui::testing::SimulateKey(vk, shift);
    Application->ProcessMessages();
  }
  static std::string Text(const TControl* c) { return WideToUtf8(c->GetText()); }
  static AnsiString PngPath(const char* name) { return AnsiString(QX_BINARY_DIR) + "/lib/print/" + name; }

 private:
  int saved_language_ = 0;
};
