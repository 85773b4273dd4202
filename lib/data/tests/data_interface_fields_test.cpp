// A control reaches the current record's fields by name through its data
// interface; every failed condition is silent.
#include <gtest/gtest.h>

#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"
#include "platform/rtl/string_list.h"

namespace {

// Tests get a closed set with the fields "k" and "t", so the closed state can be checked before
// anything is opened. The recorder is declared after the set and is therefore destroyed first,
// while the set it is linked to still exists.
class InterfaceFields : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeKeyed(ds);
    r.Link.SetDataSet(&ds);
  }
  TMDataSet ds{nullptr};
  NoticeRecorder r;
};

}  // namespace

TEST_F(InterfaceFields, ConditionsFailSilently) {
  // An interface without a data set answers a read with empty text and drops a write.
  TMDataInterface lone(nullptr, nullptr);
  EXPECT_EQ(lone.GetDisplayText("t"), "");
  lone.SetEditText("t", "x");

  EXPECT_EQ(r.Link.GetDisplayText("t"), "");  // closed
  r.Link.SetEditText("t", "x");
  ds.Open();
  EXPECT_EQ(r.Link.GetEditText("t"), "");  // empty
  Fill(ds, {5});
  EXPECT_EQ(r.Link.GetDisplayText("nothing"), "");
  EXPECT_EQ(r.Link.GetDisplayText("k"), "5");

  // Both ways of writing store into the current record, the one Fill left with key 5.
  r.Link.SetEditText("t", "typed");
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "typed");
  r.Link.SetFromDropList("t", "chosen", 2);
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "chosen");

  ds.SetReadOnly(true);
  // The flag shows that a refused write stops before OnSetText runs. Comparing the stored value
  // alone would miss a handler that was called in vain.
  bool setTextCalled = false;
  ds.FieldByName("t")->OnSetText.Code = [&](TMField*, const AnsiString&, int) { setTextCalled = true; };
  r.Link.SetEditText("t", "refused");
  r.Link.SetFromDropList("t", "refused", 0);
  EXPECT_FALSE(setTextCalled);
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "chosen");

  // A button click still reaches the field of a read-only set; a check
  // style write that would change the value raises 344.
  TMField* k = ds.FieldByName("k");
  k->SetEditStyle(mesRightCheck);
  bool clicked = false;
  k->OnBtnClick.Code = [&](TMField*, bool&) { clicked = true; };
  // The key is 5 and a click would make it 1, so the write is refused. It comes before the
  // handler, which is why clicked stays false here.
  EXPECT_EQ(CatchData([&] { r.Link.RiseBtnClickEvent("k", true); }).Code, 344);
  EXPECT_FALSE(clicked);
  ds.SetReadOnly(false);
  r.Link.RiseBtnClickEvent("k", true);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(k->GetAsInteger(), 1);
}

TEST_F(InterfaceFields, EventsReplaceTheDefaults) {
  Fill(ds, {1});
  TMField* t = ds.FieldByName("t");
  t->SetAsString("value");
  t->OnGetText.Code = [](TMField*, AnsiString& text, bool display) {
    if (display) text = "shown";
  };
  // The handler's text starts out empty, not as "value": once a handler is set, the stored value
  // is no longer the fallback.
  EXPECT_EQ(r.Link.GetEditText("t"), "");  // handler left the text untouched
  EXPECT_EQ(r.Link.GetDisplayText("t"), "shown");

  t->DropList()->Add(u"a");
  t->DropList()->Add(u"b");
  t->SetDropDownRows(3);
  TStringList list;
  list.Add(u"old");
  int rows = 0;
  // The passed list is emptied first: "old" is gone and the count is 2, not 3.
  r.Link.GetDropList("t", &list, rows);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(rows, 3);

  TMCalendarData cal;
  t->OnPrepareCalendar.Code = [](TMField*, TMCalendarData& c) { c.WeekNumbers = true; };
  r.Link.PrepareCalendar("t", cal);
  EXPECT_TRUE(cal.WeekNumbers);

  TMField* k = ds.FieldByName("k");
  // Both flags start opposite to the expected results, so the call has to write them.
  bool checked = true, changeable = false;
  k->SetNull();
  k->GetCheckState(checked, changeable);
  EXPECT_FALSE(checked);
  EXPECT_TRUE(changeable);
  ds.Close();
  checked = true;
  k->GetCheckState(checked, changeable);  // closed: unchecked, no error
  EXPECT_FALSE(checked);
}
