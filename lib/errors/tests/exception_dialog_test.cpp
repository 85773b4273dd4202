// The exception dialog's answers for the topics of an error chain, its
// event, and ShowExceptionNow with and without the application's event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/errors/data_errors.h"
#include "lib/errors/exception_dialog.h"
#include "lib/errors/tests/dialog_test_support.h"
#include "lib/errors/tests/error_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// Stands in for a translator that fails while an error is being converted, which lets a test see
// where that failure ends up.
std::unique_ptr<EMException> TranslateByThrowing(const Exception*) { throw EConvertError("translator failed"); }

class ExceptionDialogTest : public ErrorsTest {
 protected:
  // Application outlives the test. A handler left on it would catch the errors of later
  // ShowExceptionNow calls and write to locals that are gone, so it is cleared along with the
  // queued drivers.
  void TearDown() override {
    Application->OnException.Clear();
    ClearModalDrivers();
    ErrorsTest::TearDown();
  }

  // Asks the dialog about topic `index` of `e` from inside its event, where
  // the converted error is current; no window is shown.
  static Topic Ask(const Exception* e, std::int32_t index, bool single = false) {
    // The question is put from inside OnDlgShow because the dialog has a current error only while
    // ShowException runs. Clearing the show flag ends the call without a window, and the answer is
    // copied out to a local before that error is freed.
    TMExceptionDialog dialog(nullptr);
    dialog.SetSingleDetails(single);
    Topic t;
    dialog.OnDlgShow.Code = [&](TMExceptionDialog* d, std::int32_t&, std::int32_t&, const EMException*, bool& show) {
      t = AskDialog(d, index);
      show = false;
    };
    dialog.ShowException(e);
    return t;
  }
};

TEST_F(ExceptionDialogTest, TopicsOfAChainCorrectTheIndexAndTellWhereToMove) {
  English();
  auto chain = ThreeLevelChain();
  // An index outside the chain is moved to its nearest end: -1 becomes 0 and 7 becomes 2, the last
  // of three topics. The flags say which neighbours exist, so only the middle topic has both. The
  // first topic carries no icon bit, which means the error picture.
  struct Case {
    std::int32_t asked, index, flags;
    const char* message;
  } cases[] = {
      {-1, 0, VexErrHasInner, "[DT/336] Data management error"},
      {0, 0, VexErrHasInner, "[DT/336] Data management error"},
      {1, 1, VexErrHasInner | VexErrHasOuter | VexErrIconWarning, "Second"},
      {2, 2, VexErrHasOuter | VexErrIconInformation, "Third"},
      {7, 2, VexErrHasOuter | VexErrIconInformation, "Third"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Topic t = Ask(chain.get(), c.asked);
    EXPECT_EQ(t.index, c.index);
    EXPECT_EQ(t.flags, c.flags);
    EXPECT_EQ(t.message, c.message);
  }
  Topic inner = Ask(chain.get(), 1);
  EXPECT_EQ(inner.title, "Warning");
  EXPECT_EQ(inner.description, "Second description");
}

TEST_F(ExceptionDialogTest, IconKindsBecomeIconBits) {
  // Kind 3 has its own icon bit but shares the Warning title. Kind 5 is unknown and is answered
  // like kind 0, with no bit and the Error title.
  struct Case {
    std::int32_t icon, bits;
    const char* en;
    const char* pl;
  } cases[] = {
      {0, 0, "Error", "Wystąpił błąd"},         {1, VexErrIconWarning, "Warning", "Uwaga"},
      {2, VexErrIconInformation, "Information", "Informacja"},
      {3, VexErrIconQuestion, "Warning", "Uwaga"}, {5, 0, "Error", "Wystąpił błąd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    // One error object serves both languages, because its title is worked out when the dialog is
    // asked and not when the error is made.
    auto e = EMException::New<EMTestError>(c.icon, "m", "d");
    English();
    Topic en = Ask(e.get(), 0);
    EXPECT_EQ(en.flags, c.bits);
    EXPECT_EQ(en.title, c.en);
    Polish();
    EXPECT_EQ(Ask(e.get(), 0).title, A(c.pl));
  }
}

TEST_F(ExceptionDialogTest, SingleDetailsShowsTheFirstTopicWithTheChainAppended) {
  English();
  auto chain = ThreeLevelChain();
  // Topic 2 is asked for, yet the answer is topic 0 without the inner and outer flags. In this
  // mode there is nowhere to move, since each cause is appended as a separator, its title in
  // brackets, its message and its description in parentheses.
  Topic t = Ask(chain.get(), 2, true);
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.flags, 0);
  const AnsiString first = chain->GetDescription();
  EXPECT_EQ(t.description, first +
                               "\r\n###\r\n[Warning]\r\nSecond\r\n(Second description)"
                               "\r\n###\r\n[Information]\r\nThird\r\n(Third description)");
}

TEST_F(ExceptionDialogTest, LongTextsAreCutAtTheBufferSizes) {
  auto e = EMException::New<EMTestError>(0, std::string(3000, 'm'), std::string(10000, 'd'));
  Topic t = Ask(e.get(), 0);
  EXPECT_EQ(t.message, std::string(VexErrMessageSize, 'm'));
  EXPECT_EQ(t.description, std::string(VexErrDescriptionSize, 'd'));
  // A long chain appended in one description stops at the buffer too.
  auto inner = EMException::New<EMTestError>(0, std::string(900, 'i'), std::string(900, 'j'));
  std::vector<std::unique_ptr<EMException>> levels;
  levels.push_back(std::move(inner));
  // Each new error takes the one before it as its cause, so the last is the outermost of 13 and
  // the vector keeps them all alive. Its 900 characters plus 12 causes of 1800 make over 22000,
  // far more than the description buffer takes.
  for (int i = 0; i < 12; ++i)
    levels.push_back(EMException::New<EMTestError>(0, std::string(900, 'o'), std::string(900, 'p'),
                                                   levels.back().get()));
  Topic s = Ask(levels.back().get(), 0, true);
  EXPECT_EQ(s.description.size(), static_cast<std::size_t>(VexErrDescriptionSize));
}

TEST_F(ExceptionDialogTest, WithoutACurrentErrorTheBuffersStayEmpty) {
  TMExceptionDialog dialog(nullptr);
  // Index 3 comes back unchanged: with no current error there is no chain to correct it against.
  Topic t = AskDialog(&dialog, 3);
  EXPECT_EQ(t.flags, 0);
  EXPECT_EQ(t.index, 3);
  EXPECT_TRUE(t.title.empty() && t.message.empty() && t.description.empty());
}

TEST_F(ExceptionDialogTest, EventGetsTheScreenCentreTheErrorAndTheShowFlag) {
  struct Case {
    bool abort;
    bool expected_show;
  } cases[] = {{false, true}, {true, false}};
  // The show flag arrives already set to the dialog's own decision, false for an EAbort and true
  // for other errors, and the event may change it.
  for (const Case& c : cases) {
    TMExceptionDialog dialog(nullptr);
    int calls = 0;
    dialog.OnDlgShow.Code = [&](TMExceptionDialog* d, std::int32_t& x, std::int32_t& y, const EMException* e,
                                bool& show) {
      ++calls;
      EXPECT_EQ(d, &dialog);
      EXPECT_EQ(x, Screen->Width() / 2);
      EXPECT_EQ(y, Screen->Height() / 2);
      // The event gets the converted error, the same object that CurrentException returns, and not
      // the exception passed to ShowException. It is valid only during the call, as the null check
      // after it shows.
      EXPECT_EQ(e, d->CurrentException());
      EXPECT_EQ(e->Aborted(), c.abort);
      EXPECT_EQ(show, c.expected_show);
      show = false;
    };
    if (c.abort) {
      EAbort a("stop");
      dialog.ShowException(&a);
    } else {
      EConvertError a("bad number");
      dialog.ShowException(&a);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog.CurrentException(), nullptr);
  }
}

TEST_F(ExceptionDialogTest, AnAbortedOperationShowsNoWindowUnlessTheEventAsks) {
  EAbort abort("stop");
  {
    TMExceptionDialog dialog(nullptr);
    int shown = 0;
    DriveNextModal([&](TCustomForm*) { ++shown; });
    dialog.ShowException(&abort);
    EXPECT_EQ(shown, 0);
    // The first driver was never used. It has to go before the next block, or it would still be
    // queued there with a reference to a counter that no longer exists.
    ClearModalDrivers();
  }
  {
    TMExceptionDialog dialog(nullptr);
    dialog.OnDlgShow.Code = [](TMExceptionDialog*, std::int32_t&, std::int32_t&, const EMException*,
                               bool& show) { show = true; };
    int shown = 0;
    DriveNextModal([&](TCustomForm* f) {
      ++shown;
      EXPECT_NE(dynamic_cast<TFmVexErrorDetails*>(f), nullptr);
    });
    dialog.ShowException(&abort);
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(ExceptionDialogTest, WhatTheEventRaisesIsDroppedAndTheErrorFreed) {
  TMExceptionDialog dialog(nullptr);
  dialog.OnDlgShow.Code = [](TMExceptionDialog*, std::int32_t&, std::int32_t&, const EMException*, bool&) {
    throw EConvertError("event failed");
  };
  int shown = 0;
  DriveNextModal([&](TCustomForm*) { ++shown; });
  EConvertError e("x");
  // An exception from the event stays inside ShowException. The window is skipped, and the current
  // error is still cleared, so the dialog does not keep a pointer to a freed object.
  EXPECT_NO_THROW(dialog.ShowException(&e));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(dialog.CurrentException(), nullptr);
}

TEST_F(ExceptionDialogTest, AFailedConversionReachesTheCaller) {
  // The registration is global. ErrorsTest::TearDown drops all translators and puts the classic
  // one back, so later tests do not meet this one.
  EMException::RegisterExceptionTranslator(&TranslateByThrowing);
  EDBEditError e("x");
  TMExceptionDialog dialog(nullptr);
  // Unlike an exception from the event, a failure to convert is passed on, as there is no error to
  // show yet. ShowExceptionNow lets it through in the same way.
  EXPECT_THROW(dialog.ShowException(&e), EConvertError);
  EXPECT_EQ(dialog.CurrentException(), nullptr);
  EXPECT_THROW(EMException::ShowExceptionNow(&e), EConvertError);
}

TEST_F(ExceptionDialogTest, ShowExceptionNowHandsTheErrorToTheApplicationsEvent) {
  std::vector<std::pair<TObject*, Exception*>> calls;
  Application->OnException.Code = [&](TObject* sender, Exception* e) { calls.push_back({sender, e}); };
  int shown = 0;
  DriveNextModal([&](TCustomForm*) { ++shown; });
  EConvertError e("bad");
  EMException::ShowExceptionNow(&e);
  // With a handler set, a null exception does not reach it and opens no window either, so only the
  // first call is recorded. That one arrives as the original object, not a converted copy, with a
  // null sender.
  EMException::ShowExceptionNow(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, nullptr);
  EXPECT_EQ(calls[0].second, &e);
  EXPECT_EQ(shown, 0);
}

TEST_F(ExceptionDialogTest, ShowExceptionNowWithoutTheEventShowsTheWindow) {
  English();
  struct Case {
    bool none;
    const char* message;
  } cases[] = {{true, "Unknown exception"}, {false, "[DT/336] Data management error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The text is copied out while the window is open, since its controls cannot be read after the
    // call returns.
    UnicodeString memo;
    int shown = 0;
    DriveNextModal([&](TCustomForm* f) {
      ++shown;
      memo = MessageMemoText(f);
      PressOK(f);
    });
    if (c.none) {
      // Without a handler a null exception is still reported, as an unknown one, in contrast to
      // the test above where the same call does nothing visible.
      EMException::ShowExceptionNow(nullptr);
    } else {
      auto chain = ThreeLevelChain();
      EMException::ShowExceptionNow(chain.get());
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(WideToAnsi(memo), c.message);
  }
}

}  // namespace
