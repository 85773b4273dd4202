// A form being destroyed runs none of its controls' handlers.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

TEST(FormTeardown, TheFocusLeavingDyingControlsRunsNoExitHandler) {
  EnsureGuiApplication();
  int exits = 0;
  auto* form = new TForm(nullptr);
  form->SetClientSize(200, 100);
  TEdit* edits[3];
  for (int i = 0; i < 3; ++i) {
    edits[i] = new TEdit(form);
    edits[i]->SetParent(form);
    edits[i]->SetBounds(10, 10 + 30 * i, 100, 21);
    edits[i]->OnExit.Code = [&exits](TObject*) { ++exits; };
  }
  form->Show();
  edits[0]->SetFocus();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return edits[0]->Focused(); }, 2000));
  edits[1]->SetFocus();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return edits[1]->Focused(); }, 2000));
  ASSERT_EQ(exits, 1);
  // The widgets hand the focus on as each goes; the handlers belong to a
  // form that is no longer there.
  delete form;
  EXPECT_EQ(exits, 1);
}

}  // namespace
