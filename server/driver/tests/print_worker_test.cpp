// The print worker on the real job state: job codes, failures, the tray
// menu item and termination.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/exceptions.h"
#include "server/driver/print_worker.h"
#include "server/driver/tests/render_test_util.h"
#include "server/driver/tests/label_files.h"

namespace driver {
namespace {

using namespace std::chrono;
using testing::TPage;

// A tray menu with the main form's four items.
struct TTrayMenu {
  TTrayMenu() {
    for (const char* caption : {"Ustawienia", "O programie", "Zamknij", "Wydruk oczekujących"}) {
      auto* item = new TMenuItem(&menu);
      item->SetCaption(A(caption));
      item->SetEnabled(caption[0] != 'W');
      menu.Items()->Add(item);
    }
  }
  TMenuItem* PrintOut() { return menu.Items()->Items(TMain::PRINT_OUT_ITEM); }
  TPopupMenu menu{nullptr};
};

// An element whose drawing fails.
class TFailing : public Bazowy {
 public:
  TFailing() { layer = 1; }
  void Paint(HDC, std::uint8_t pass) override {
    if (pass == layer) throw Exception(A("rysowanie nie powiodło się"));
  }
};

class PrintWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();  // on this thread, the main thread
    label_values = TLabelValues();
  }
  void TearDown() override {
    if (worker_) {
      worker_->Terminate();
      worker_->WaitFor();
      worker_.reset();
    }
    qx::gui::testing::ProcessMessagesFor(0);
  }
  // Starts a worker ready to draw sheets of `perSheet` labels of one field
  // onto the page.
  void Start(int perSheet, std::unique_ptr<Bazowy> element = nullptr) {
    worker_ = std::make_unique<TMain>(&tray_.menu, TTrayHost{nullptr, nullptr, "QXS_TEST"}, state_);
    worker_->labels_per_sheet = perSheet;
    worker_->fixed_page = page_.dc();
    // The elements stand for the label file, which is taken as read.
    worker_->format_name = label_.path;
    worker_->format_time = label_.time;
    if (!element) {
      auto field = testing::Field(1, 2, 2);
      element = std::move(field);
    }
    worker_->elements[0] = std::move(element);
    worker_->elements_cnt = 1;
    worker_->Start();
  }
  // Hands over a job and waits until the worker has ended it.
  void Run(std::uint8_t code) {
    ASSERT_TRUE(state_.HandOver(code, true));
    ASSERT_TRUE(qx::gui::testing::ProcessMessagesUntil(
        [&] { return state_.PendingJobs() == 0 && !state_.IsBusy(); }, 5000));
    qx::gui::testing::ProcessMessagesFor(0);  // the menu changes queued meanwhile
  }
  void Order(const char* name, const char* printer, std::uint16_t quantity) {
    auto l = state_.Lock();
    l->Mokvane[0] = name;
    l->format = label_.path;
    l->drukarka = printer;
    l->ilosc = quantity;
  }
  std::uint16_t LabelsCnt() { return state_.Get(&TJobValues::labels_cnt); }
  AnsiString Blad() { return state_.Get(&TJobValues::blad); }

  TJobState state_;
  TTrayMenu tray_;
  testing::TLabelOnDisk label_;
  TPage page_{600, 400};
  std::unique_ptr<TMain> worker_;
};

TEST_F(PrintWorker, ConstructionEmptiesTheJobTexts) {
  state_.SetSlotDefaults("PDF", "/tmp/a.qxs");
  state_.Set(&TJobValues::labels_cnt, std::uint16_t{7});
  TMain worker(nullptr, {}, state_);
  EXPECT_EQ(state_.Get(&TJobValues::drukarka), "");
  EXPECT_EQ(state_.Get(&TJobValues::format), "");
  EXPECT_EQ(state_.Get(&TJobValues::labels_cnt), 0);
}

TEST_F(PrintWorker, CodeZeroChangesNothingButTheBusyText) {
  Start(3);
  Run(JOB_NONE);
  EXPECT_EQ(state_.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(state_.Get(&TJobValues::zajety), "");
  EXPECT_EQ(LabelsCnt(), 0);
  EXPECT_TRUE(page_.Ink().Empty());
}

TEST_F(PrintWorker, StoreReportsAMissingLabelOrPrinterAndStaysBusyAWhile) {
  Start(3);
  Order("Ser", "PDF", 1);
  state_.Set(&TJobValues::format, AnsiString());
  const auto start = steady_clock::now();
  Run(JOB_MALUJ);
  EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 350);
  EXPECT_EQ(Blad(), A("Nieokreślony format etykiety."));
  EXPECT_EQ(LabelsCnt(), 0);

  Order("Ser", "", 1);
  Run(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("Nie określona drukarka."));
  EXPECT_EQ(LabelsCnt(), 0);
  EXPECT_EQ(state_.Get(&TJobValues::zajety), "");
}

TEST_F(PrintWorker, StoreBuffersCopiesAndPrintsFullSheets) {
  Start(3);
  Order("Ser", "PDF", 2);
  Run(JOB_MALUJ);
  EXPECT_EQ(LabelsCnt(), 2);
  EXPECT_TRUE(tray_.PrintOut()->Enabled());
  EXPECT_TRUE(page_.Ink().Empty());
  // A value written after the hand-over does not reach the buffered labels.
  state_.SetVariable(0, "Mleko");

  // Code 2 prints the waiting labels as one sheet.
  Run(JOB_DRUKUJ);
  EXPECT_EQ(LabelsCnt(), 0);
  EXPECT_FALSE(tray_.PrintOut()->Enabled());
  EXPECT_FALSE(page_.Ink().Empty());
  EXPECT_EQ(Blad(), "");

  // A quantity that fills a sheet prints it at once and keeps the rest.
  page_.Clear();
  Order("Chleb", "PDF", 4);
  Run(JOB_MALUJ);
  EXPECT_EQ(LabelsCnt(), 1);
  EXPECT_FALSE(page_.Ink().Empty());
  EXPECT_TRUE(tray_.PrintOut()->Enabled());
}

TEST_F(PrintWorker, CodeThreeDiscardsTheBuffer) {
  Start(5);
  Order("Ser", "PDF", 3);
  Run(JOB_MALUJ);
  ASSERT_EQ(LabelsCnt(), 3);
  Run(JOB_ZERUJ);
  EXPECT_EQ(LabelsCnt(), 0);
  EXPECT_FALSE(tray_.PrintOut()->Enabled());
  // Nothing is left to print.
  Run(JOB_DRUKUJ);
  EXPECT_TRUE(page_.Ink().Empty());
}

TEST_F(PrintWorker, AJobWhoseRenderingThrowsEndsWithItsReasonAndTheWorkerGoesOn) {
  Start(1, std::make_unique<TFailing>());
  Order("Ser", "PDF", 1);
  Run(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("rysowanie nie powiodło się"));
  // The failed sheet's labels are not left behind.
  EXPECT_EQ(LabelsCnt(), 0);
  EXPECT_EQ(state_.Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(state_.Get(&TJobValues::zajety), "");

  // The next job runs.
  Order("Ser", "", 1);
  Run(JOB_MALUJ);
  EXPECT_EQ(Blad(), A("Nie określona drukarka."));
}

TEST_F(PrintWorker, EveryLabelPrintsItsOwnNotes) {
  auto notes = testing::Field(24, 2, 2);
  notes->max_length = 255;
  Mok* field = notes.get();
  Start(2, std::move(notes));
  AnsiString longNotes(1500, 'n');
  {
    auto l = state_.Lock();
    l->Mokvane[23] = longNotes;
    l->Mokvane_Notatki = longNotes + "FIRST";
    l->format = label_.path;
    l->drukarka = "PDF";
    l->ilosc = 1;
  }
  ASSERT_TRUE(state_.HandOver(JOB_MALUJ));
  {
    auto l = state_.Lock();
    l->Mokvane_Notatki = longNotes + "SECOND";
  }
  Run(JOB_MALUJ);  // the second label fills the sheet
  // Drawn last: the second label, with its own notes.
  EXPECT_EQ(field->text, longNotes + "SECOND");
  EXPECT_EQ(label_values.Mokvane_Notatki, longNotes + "SECOND");
  EXPECT_EQ(label_values.Mokvane[23].size(), 1023u);
}

TEST_F(PrintWorker, TerminationWhileIdleEndsWithinOneWaitSlice) {
  Start(3);
  Run(JOB_NONE);
  const auto start = steady_clock::now();
  worker_->Terminate();
  worker_->WaitFor();
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(),
            static_cast<long>(TJobState::WAIT_SLICE_MS) + 300);
  EXPECT_EQ(worker_->elements_cnt, 0);  // the label is cleared at the end
}

TEST_F(PrintWorker, TrayIconLivesWhileTheWorkerRuns) {
  TForm form(nullptr);
  TImageList icons(16, 16);
  TBitmap image(16, 16);
  icons.Add(&image);
  TMain worker(&tray_.menu, TTrayHost{form.Handle(), &icons, "QXS_TEST"}, state_);
  worker.Start();
  auto icon = [&]() -> const qx::gui::testing::TrayIconState* {
    static qx::gui::testing::TrayIconState found;
    for (const auto& i : qx::gui::testing::TrayIcons())
      if (i.Wnd == form.Handle() && i.Id == TMain::TRAY_ICON_ID) return &(found = i);
    return nullptr;
  };
  ASSERT_TRUE(qx::gui::testing::ProcessMessagesUntil([&] { return icon() != nullptr; }, 5000));
  EXPECT_EQ(icon()->Tip, u"QXS_TEST");
  EXPECT_EQ(icon()->CallbackMessage, TMain::TRAY_CALLBACK_MESSAGE);
  EXPECT_NE(icon()->Icon, nullptr);
  worker.Terminate();
  worker.WaitFor();
  EXPECT_EQ(icon(), nullptr);
}

}  // namespace
}  // namespace driver
