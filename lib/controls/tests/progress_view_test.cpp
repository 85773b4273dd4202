// The progress list view: the second column's texts, the current item, and
// messages posted from worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "lib/controls/progress_view.h"
#include "platform/gui/test_support.h"
#include "surface.h"

namespace {

// Gives each test a fresh progress view on its own form and checks it by the texts it ends up
// showing. A test either drives the view directly, with Add starting a row and SetProgress and
// SetState changing the current one, or posts with AddMessage and lets CheckMessages apply the
// queue on the test's thread. Results are read back through Second. The form owns the view, so the
// raw pointer is valid just as long as the form.
class ProgressView : public ::testing::Test {
 protected:
  ProgressView() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 300, 200);
    view = new TLProgressView(form.get());
    view->SetParent(form.get());
    view->SetBounds(0, 0, 280, 180);
  }
  // A negative row means the current item, which is null until the first Add, so call this only
  // once a row exists. The caption fills the first column, hence sub-item 0 is the second.
  UnicodeString Second(int row = -1) {
    TListItem* item = row < 0 ? view->CurrentItem() : view->Items()->Item(row);
    return item->SubItems()->Strings(0);
  }
  std::unique_ptr<TForm> form;
  TLProgressView* view;
};

TEST_F(ProgressView, Construction) {
  EXPECT_EQ(view->ViewStyle(), vsReport);
  EXPECT_FALSE(view->ColumnClick());
  EXPECT_TRUE(view->RowSelect());
  EXPECT_TRUE(view->ReadOnly());
  EXPECT_EQ(view->Columns()->Count(), 2);
  EXPECT_EQ(view->State(), LPV_None);
  EXPECT_EQ(view->Maximum(), 100);
  EXPECT_EQ(view->CurrentItem(), nullptr);
}

TEST_F(ProgressView, SecondColumnTexts) {
  struct Case {
    const char* what;
    LPVState state;
    int maximum, progress;
    UnicodeString want;
  };
  const Case cases[] = {
      {"ceiling of 37.5", LPV_Percent, 200, 75, u"38 %"},
      {"no maximum", LPV_Percent, 0, 75, u"0 %"},
      {"padded to two places", LPV_Percent, 100, 5, u" 5 %"},
      {"nothing done yet", LPV_Percent, 100, 0, u" 0 %"},
      {"all of it", LPV_Percent, 7, 7, u"100 %"},
      {"counter", LPV_Value, 100, 12, u"12"},
      {"ok", LPV_Ok, 100, 3, u"OK"},
      {"error", LPV_Error, 100, 3, u"Błąd!"},
      {"none", LPV_None, 100, 3, u""},
  };
  // SetProgress acts on the row that Add has just made current, so the two calls must stay in this
  // order. A zero maximum gives an unpadded "0 %", while zero of 100 gives " 0 %".
  for (const Case& c : cases) {
    view->Add("step", c.state, c.maximum);
    view->SetProgress(c.progress);
    EXPECT_EQ(Second(), c.want) << c.what;
  }
  // Earlier rows keep what they showed.
  EXPECT_EQ(Second(0), u"38 %");
  EXPECT_EQ(view->Items()->Count(), 9);
  // The last added row is current and selected.
  EXPECT_EQ(view->CurrentItem(), view->Items()->Item(8));
  EXPECT_TRUE(view->CurrentItem()->Selected());
  EXPECT_EQ(view->CurrentItem()->Caption(), u"step");

  // The last row is in state LPV_None, so the 12 is only stored here and appears once the state
  // becomes LPV_Value.
  view->SetProgress(12);
  view->SetState(LPV_Value);
  EXPECT_EQ(Second(), u"12");
  // A number outside the states used above falls back to LPV_None, with an empty text.
  view->SetState(static_cast<LPVState>(7));
  EXPECT_EQ(Second(), u"");
  EXPECT_EQ(view->State(), LPV_None);
}

TEST_F(ProgressView, UnchangedValuesRepaintNothing) {
  view->HandleNeeded();
  int changes = 0;
  view->OnChange.Code = [&](TObject*) { ++changes; };
  view->SetUpdateAtOnce(true);
  view->Add("step", LPV_Percent, 100);
  view->SetProgress(10);
  // Only a baseline: how many changes one Add and one SetProgress raise is left open, as long as
  // there is at least one.
  const int after = changes;
  EXPECT_GT(after, 0);
  view->SetProgress(10);
  view->SetState(LPV_Percent);
  EXPECT_EQ(changes, after);
  view->SetProgress(11);
  EXPECT_GT(changes, after);
}

TEST_F(ProgressView, SetStateBeforeAnyAdd) {
  // With no row yet, state and progress are kept in the view itself and no item is created.
  view->SetState(LPV_Ok);
  EXPECT_EQ(view->State(), LPV_Ok);
  view->SetProgress(4);
  EXPECT_EQ(view->Progress(), 4);
  EXPECT_EQ(view->Items()->Count(), 0);
  // Add starts the new step afresh.
  view->Add("first", LPV_Value, 10);
  EXPECT_EQ(view->Progress(), 0);
  EXPECT_EQ(Second(), u"0");
}

TEST_F(ProgressView, MessagesFromWorkersAppearAtCheckMessagesInOrder) {
  constexpr int kThreads = 4, kPerThread = 300;
  for (int round = 0; round < 3; ++round) {
    view->Items()->Clear();
    // Holds the workers back until all four exist, so that their posts really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kPerThread; ++i) {
          // Only kind 1 adds a row. Kinds 0 and 3 are mixed in to load the queue, so the expected
          // count stays 4 * 300 = 1200.
          view->AddMessage(1, AnsiString(std::to_string(t) + ":" + std::to_string(i)), LPV_Value, 50);
          view->AddMessage(0, "dropped", LPV_Ok, 0);
          view->AddMessage(3, "", LPV_None, i);
        }
      });
    go = true;
    // Drained while the workers still post, and once more at the end.
    int drains = 0;
    // The limit on drains turns a lost message into a failed count below instead of an endless
    // loop.
    while (view->Items()->Count() < kThreads * kPerThread && drains < 100000) {
      view->CheckMessages();
      ++drains;
      std::this_thread::yield();
    }
    for (auto& w : workers) w.join();
    // Messages of kind 0 or 3 can still be queued behind the last row. After the joins nobody
    // posts any more, so this drain must leave the queue empty.
    view->CheckMessages();
    EXPECT_FALSE(view->AnyMessages());
    ASSERT_EQ(view->Items()->Count(), kThreads * kPerThread);
    // Order is promised per thread only: next[t] is the number expected from thread t, while rows
    // of different threads may interleave freely. "2:17" is message 17 of thread 2.
    std::vector<int> next(kThreads, 0);
    for (int row = 0; row < view->Items()->Count(); ++row) {
      const std::string caption = WideToAnsi(view->Items()->Item(row)->Caption());
      const int t = std::stoi(caption.substr(0, caption.find(':')));
      const int i = std::stoi(caption.substr(caption.find(':') + 1));
      ASSERT_EQ(i, next[static_cast<size_t>(t)]) << caption;
      ++next[static_cast<size_t>(t)];
    }
  }
  // Nothing shows before CheckMessages.
  view->Items()->Clear();
  std::thread([&] { view->AddMessage(1, "late", LPV_Ok, 0); }).join();
  EXPECT_TRUE(view->AnyMessages());
  EXPECT_EQ(view->Items()->Count(), 0);
  view->CheckMessages();
  EXPECT_EQ(view->Items()->Count(), 1);
  EXPECT_EQ(Second(), u"OK");
}

// A message whose applying fails is taken out and freed; the rest wait.
TEST_F(ProgressView, AFailingMessageLeavesTheRestQueued) {
  view->AddMessage(1, "one", LPV_Percent, 100);
  view->AddMessage(3, "", LPV_None, 40);
  view->AddMessage(1, "two", LPV_Percent, 100);
  // A handler that fails while the second row is added.
  view->OnChange.Code = [&](TObject*) {
    // Throws while "two" is being added, the third message of four, so just the kind 2 message is
    // left waiting.
    if (view->Items()->Count() == 2) throw Exception("no room");
  };
  view->HandleNeeded();
  view->AddMessage(2, "", LPV_Ok, 0);
  EXPECT_THROW(view->CheckMessages(), Exception);
  EXPECT_EQ(view->PendingMessages(), 1);
  // Must go before the next drain, since two rows exist and any further change would throw again.
  view->OnChange.Clear();
  view->CheckMessages();
  EXPECT_EQ(view->PendingMessages(), 0);
  // The message that waited was applied to "two", the row current when the failure came.
  EXPECT_EQ(Second(), u"OK");
  // The lock was left: a worker can post again.
  std::thread([&] { view->AddMessage(3, "", LPV_None, 1); }).join();
  EXPECT_EQ(view->PendingMessages(), 1);
}

TEST_F(ProgressView, Picture) {
  view->Columns()->Items(0)->SetCaption("Step");
  view->Columns()->Items(0)->SetWidth(180);
  view->Columns()->Items(1)->SetCaption("State");
  view->Columns()->Items(1)->SetWidth(80);
  view->Add("Reading the label", LPV_Ok, 100);
  view->Add("Checking fields", LPV_Error, 100);
  view->Add("Printing", LPV_Percent, 40);
  // 13 of 40 is 32.5 percent, which rounds up to the 33 checked below.
  view->SetProgress(13);
  view->Add("Copies", LPV_Value, 100);
  view->SetProgress(7);
  std::filesystem::create_directories(PictureFolder());
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(view, AnsiString(PictureFolder() + "/progress_view.png")));
  EXPECT_EQ(Second(2), u"33 %");
}

}  // namespace
