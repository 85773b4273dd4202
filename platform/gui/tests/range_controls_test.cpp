// Up-down with its edit, scroll bar, track bar and date-time picker.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"

using namespace qx::gui::testing;

namespace {

class RangeControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(60, 60, 400, 300);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

TEST_F(RangeControlsTest, UpDownKeepsItsEditWithinRange) {
  auto* edit = Make<TEdit>(form, 10, 10, 80, 21);
  auto* other = Make<TEdit>(form, 10, 50, 80, 21);
  auto* ud = Make<TUpDown>(form, 0, 0, 17, 21);
  ud->SetMin(1);
  ud->SetMax(10);
  ud->SetPosition(5);
  ud->SetAssociate(edit);
  EXPECT_EQ(edit->Text(), u"5");
  EXPECT_EQ(edit->Width(), 80 - 17);
  EXPECT_EQ(ud->Left(), edit->Left() + edit->Width());
  std::vector<int> clicks;
  ud->OnClick.Code = [&](TObject*, TUDBtnType b) { clicks.push_back(b == btNext ? 1 : -1); };
  form->Show();
  SimulateClick(ud, {5, 3});
  EXPECT_EQ(edit->Text(), u"6");
  EXPECT_TRUE(edit->Focused());
  SimulateKey(VK_UP);
  EXPECT_EQ(edit->Text(), u"7");
  SimulateKey(VK_DOWN);
  SimulateClick(ud, {5, 18});
  EXPECT_EQ(ud->Position(), 5);
  EXPECT_EQ(clicks, (std::vector<int>{1, 1, -1, -1}));
  // A number typed beyond the range gives way to the last position when
  // the edit is left; one within the range is taken.
  edit->SelectAll();
  SimulateText(u"50");
  EXPECT_EQ(edit->Text(), u"50");
  SimulateKey(VK_TAB);
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(edit->Text(), u"5");
  EXPECT_EQ(ud->Position(), 5);
  edit->SetText(u"10");
  EXPECT_EQ(ud->Position(), 10);
  ud->Step(btNext);
  EXPECT_EQ(ud->Position(), 10);
  ud->SetWrap(true);
  ud->Step(btNext);
  EXPECT_EQ(edit->Text(), u"1");
  // A text that is no number keeps the last position.
  edit->SetText(u"abc");
  ud->Normalize();
  EXPECT_EQ(edit->Text(), u"1");
  // OnChanging can refuse a step.
  ud->OnChanging.Code = [](TObject*, bool& allow) { allow = false; };
  ud->Step(btNext);
  EXPECT_EQ(ud->Position(), 1);
  // Thousands separated as the format settings say.
  ud->OnChanging.Clear();
  ud->SetMax(5000);
  ud->SetPosition(1234);
  EXPECT_EQ(edit->Text(), u"1\u00A0234");
  EXPECT_EQ(ud->Position(), 1234);
  delete edit;  // the up-down lets go of it
  ud->Step(btNext);
  EXPECT_EQ(ud->Position(), 1235);
}

TEST_F(RangeControlsTest, ScrollBarScrollsByItsChanges) {
  auto* sb = Make<TScrollBar>(form, 10, 100, 200, 17);
  sb->SetParams(10, 0, 100);
  sb->SetLargeChange(20);
  std::vector<int> codes;
  int changes = 0;
  sb->OnScroll.Code = [&](TObject*, TScrollCode c, int& pos) {
    codes.push_back(c);
    if (c == scPageDown) pos += 1;  // the handler may move the result
  };
  sb->OnChange.Code = [&](TObject*) { ++changes; };
  form->Show();
  sb->SetFocus();
  SimulateKey(VK_RIGHT);
  EXPECT_EQ(sb->Position(), 11);
  sb->Perform(CN_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  EXPECT_EQ(sb->Position(), 32);
  sb->Perform(CN_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(sb->Position(), 100);
  EXPECT_EQ(codes, (std::vector<int>{scLineDown, scEndScroll, scPageDown, scBottom}));
  EXPECT_EQ(changes, 3);
  sb->SetPageSize(10);
  EXPECT_EQ(sb->Position(), 91);
  EXPECT_THROW(sb->SetParams(0, 10, 5), EInvalidOperation);
}

TEST_F(RangeControlsTest, TrackBarAndDatePicker) {
  auto* tb = Make<TTrackBar>(form, 10, 10, 200, 40);
  tb->SetMax(20);
  int changes = 0;
  tb->OnChange.Code = [&](TObject*) { ++changes; };
  tb->SetPosition(5);
  EXPECT_EQ(changes, 1);
  tb->SetPosition(50);
  EXPECT_EQ(tb->Position(), 20);
  form->Show();
  tb->SetFocus();
  SimulateKey(VK_LEFT);
  EXPECT_EQ(tb->Position(), 19);
  EXPECT_EQ(changes, 3);

  auto* dp = Make<TDateTimePicker>(form, 10, 80, 150, 21);
  dp->SetDate(EncodeDate(2024, 2, 29));
  EXPECT_EQ(DateOf(dp->Date()), EncodeDate(2024, 2, 29));
  dp->SetTime(EncodeTime(13, 45, 10, 0));
  Word h, mi, s, ms;
  DecodeTime(dp->Time(), h, mi, s, ms);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(mi, 45);
  EXPECT_EQ(DateOf(dp->Date()), EncodeDate(2024, 2, 29));
  dp->SetMinDate(EncodeDate(2025, 1, 1));
  dp->SetDate(EncodeDate(2024, 6, 1));
  EXPECT_EQ(DateOf(dp->Date()), EncodeDate(2025, 1, 1));
  int dchanges = 0;
  dp->OnChange.Code = [&](TObject*) { ++dchanges; };
  dp->SetFocus();
  SimulateKey(VK_UP);
  EXPECT_EQ(dchanges, 1);
  EXPECT_GT(dp->Date(), EncodeDate(2025, 1, 1));
}

}  // namespace
