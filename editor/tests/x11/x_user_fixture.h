// The ground of the tests that drive the editor's windows as a person does,
// under a real X server: no message box or modal form may wait for a person,
// and an error box that shows up fails the test.
#pragma once

#include <gtest/gtest.h>

#include "editor/tests/editor_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/test_support.h"
#include "x_display.h"

class XUserTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    ASSERT_TRUE(x.Ok()) << "no X server with the XTest extension (run under xvfb-run)";
    qx::gui::testing::ClearModalDrivers();
    qx::gui::testing::ClearMessageBoxAnswers();
    qx::gui::testing::ClearMessageBoxLog();
    // A message box nobody expected must not wait for a person.
    qx::gui::testing::SetMessageBoxHandler([](const qx::gui::testing::MessageBoxRequest&) { return IDOK; });
    qx::gui::testing::SetModalTimeout(30000);
  }
  void TearDown() override {
    qx::gui::testing::ClearModalDrivers();
    qx::gui::testing::SetModalTimeout(0);
    XDisplay::Pump(50);
    qx::gui::testing::SetMessageBoxHandler(nullptr);
    for (const qx::gui::testing::MessageBoxRecord& r : qx::gui::testing::MessageBoxLog())
      if (r.Request.Flags & MB_ICONERROR) ADD_FAILURE() << "error box: " << WideToUtf8(r.Request.Text);
    EditorTest::TearDown();
  }

  XDisplay x;
};
