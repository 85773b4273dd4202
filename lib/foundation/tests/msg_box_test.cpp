// The library's message box: answered by the replaceable hook, else by the
// application's message box (answered here by the test support).
#include <gtest/gtest.h>

#include "lib/foundation/tx_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/test_support.h"

namespace {

using namespace qx::gui::testing;

// Restores an empty hook and clears the message box answers after each test.
class MsgBox : public ::testing::Test {
 protected:
  void TearDown() override {
    TxTools::OnMsgBox.Clear();
    ClearMessageBoxAnswers();
    ClearMessageBoxLog();
  }
};

class Asker : public TObject {
 public:
  void Answer(int& result, const AnsiString& text, const AnsiString& caption, long flags) {
    seenResult = result;
    seenText = text;
    seenCaption = caption;
    seenFlags = flags;
    if (answer) result = answer;
  }
  int answer = 0;
  int seenResult = -1;
  AnsiString seenText, seenCaption;
  long seenFlags = 0;
};

TEST_F(MsgBox, HookAnswersAndNothingIsShown) {
  Asker asker;
  asker.answer = IDYES;
  TxTools::OnMsgBox = Bind(&asker, &Asker::Answer);
  const AnsiString text = A("Zapisać zmiany?");
  EXPECT_EQ(TxTools::MsgBox(text, A("Eksport"), MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(asker.seenResult, IDCANCEL);  // preset before the call
  EXPECT_EQ(asker.seenText, text);
  EXPECT_EQ(asker.seenCaption, A("Eksport"));
  EXPECT_EQ(asker.seenFlags, static_cast<long>(MB_YESNOCANCEL | MB_ICONQUESTION));
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(MsgBox, HookThatLeavesTheResultGivesCancel) {
  Asker asker;
  TxTools::OnMsgBox = Bind(&asker, &Asker::Answer);
  EXPECT_EQ(TxTools::MsgBox("text", "caption", MB_OK), IDCANCEL);
  EXPECT_TRUE(MessageBoxLog().empty());

  // An object without a function counts as a hook too: nothing is shown.
  TxTools::OnMsgBox.Clear();
  TxTools::OnMsgBox.Data = &asker;
  EXPECT_EQ(TxTools::MsgBox("text", "caption", MB_OK), IDCANCEL);
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(MsgBox, WithoutHookTheApplicationAsks) {
  for (int answer : {IDOK, IDNO, IDRETRY}) {
    ClearMessageBoxLog();
    AnswerNextMessageBox(answer);
    EXPECT_EQ(TxTools::MsgBox(A("Plik już istnieje. Zastąpić?"), A("Zapis"), MB_YESNO | MB_ICONWARNING), answer);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].Request.Text, W("Plik już istnieje. Zastąpić?"));
    EXPECT_EQ(MessageBoxLog()[0].Request.Caption, W("Zapis"));
    EXPECT_EQ(MessageBoxLog()[0].Request.Flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  }
}

}  // namespace
