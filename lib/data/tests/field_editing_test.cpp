// What a field tells the controls that show and edit it: texts, values
// taken back from editors, styles, drop lists, calendars, buttons and
// check boxes.
#include <gtest/gtest.h>

#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"
#include "platform/rtl/string_list.h"

namespace {

class FieldEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeKeyed(ds);
    Fill(ds, {7});
    k = ds.FieldByName("k");
    t = ds.FieldByName("t");
    t->SetAsString("held");
  }
  TMDataSet ds{nullptr};
  TMField* k = nullptr;
  TMField* t = nullptr;
};

}  // namespace

TEST_F(FieldEditing, TextsComeFromTheValueOrOnlyFromTheHandler) {
  EXPECT_EQ(t->GetEditText(), "held");
  EXPECT_EQ(k->GetDisplayText(), "7");
  bool lastDisplay = false;
  t->OnGetText.Code = [&](TMField*, AnsiString& text, bool display) {
    EXPECT_TRUE(text.empty());
    lastDisplay = display;
  };
  EXPECT_EQ(t->GetEditText(), "");
  EXPECT_FALSE(lastDisplay);
  EXPECT_EQ(t->GetDisplayText(), "");
  EXPECT_TRUE(lastDisplay);
}

TEST_F(FieldEditing, OnSetTextSwallowsTypedAndChosenTexts) {
  t->SetEditText("typed");
  EXPECT_EQ(t->GetAsString(), "typed");
  t->SetFromDropList("chosen", 4);  // the index means nothing without a handler
  EXPECT_EQ(t->GetAsString(), "chosen");

  std::vector<std::pair<AnsiString, int>> seen;
  t->OnSetText.Code = [&](TMField*, const AnsiString& text, int index) { seen.emplace_back(text, index); };
  t->SetEditText("typed again");
  t->SetFromDropList("picked", 2);
  EXPECT_EQ(t->GetAsString(), "chosen");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(AnsiString("typed again"), -1));
  EXPECT_EQ(seen[1], std::make_pair(AnsiString("picked"), 2));

  // A date from the calendar: stored, or handed to the handler only.
  TMField* d = ds.Fields()->Add();
  d->SetName("d");
  d->SetType(mftDateTime);  // added while open: reads defaults, ignores writes
  ds.Close();
  ds.Open();
  ds.Append();
  d = ds.FieldByName("d");
  d->SetFromDateTimeEditor(45000.5);
  EXPECT_DOUBLE_EQ(d->GetAsDateTime(), 45000.5);
  TDateTime given = 0;
  d->OnSetDateTime.Code = [&](TMField*, TDateTime v) { given = v; };
  d->SetFromDateTimeEditor(45001.0);
  EXPECT_DOUBLE_EQ(given, 45001.0);
  EXPECT_DOUBLE_EQ(d->GetAsDateTime(), 45000.5);
}

TEST_F(FieldEditing, StyleDropListCalendarAndBoldDays) {
  t->SetEditStyle(mesDrop);
  t->SetAllowEdit(false);
  TMEditStyle style = mesStatic;
  bool allow = true;
  t->RetrieveEditStyle(style, allow);
  EXPECT_EQ(style, mesDrop);
  EXPECT_FALSE(allow);
  t->OnGetEditStyle.Code = [](TMField*, TMEditStyle& s, bool& a) {
    EXPECT_EQ(s, mesDrop);
    s = mesCalendar;
    a = true;
  };
  t->RetrieveEditStyle(style, allow);
  EXPECT_EQ(style, mesCalendar);
  EXPECT_TRUE(allow);

  // The handler refills the list before it is copied; the target's old
  // items go.
  t->SetDropDownRows(0);
  t->OnPrepareDropList.Code = [](TMField* f) {
    f->DropList()->Clear();
    f->DropList()->Add(u"fresh");
  };
  TStringList list;
  list.Add(u"old 1");
  list.Add(u"old 2");
  int rows = 0;
  t->GetDropList(&list, rows);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), u"fresh");
  EXPECT_EQ(rows, 1);

  TMCalendarData cal;
  t->PrepareCalendar(cal);  // nothing without a handler
  EXPECT_EQ(cal.MinDate, 0);
  TVexSetOfIntegers days(31);
  t->GetBoldDays(2026, 12, &days);
  EXPECT_EQ(days.GetCount(), 0);
  t->OnGetBoldDays.Code = [](TMField*, int year, int month, TVexSetOfIntegers* d) {
    if (year == 2026 && month == 12) d->Add(24);
  };
  t->GetBoldDays(2026, 12, &days);
  EXPECT_TRUE(days.Contains(24));
}

TEST_F(FieldEditing, ButtonClicksAndCheckStates) {
  // Other styles store nothing; the handler sees the value.
  std::vector<bool> clicks;
  k->OnBtnClick.Code = [&](TMField*, bool& v) { clicks.push_back(v); };
  k->SetEditStyle(mesUpDown);
  k->RiseBtnClickEvent(true);
  EXPECT_EQ(k->GetAsInteger(), 7);

  k->SetEditStyle(mesLeftCheck);
  k->RiseBtnClickEvent(false);
  EXPECT_EQ(k->GetAsInteger(), 0);
  bool checked = true, changeable = false;
  k->GetCheckState(checked, changeable);
  EXPECT_FALSE(checked);
  EXPECT_TRUE(changeable);

  // A read-only set refuses the change before the handler runs, unless
  // the value already is the new state.
  ds.SetReadOnly(true);
  EXPECT_EQ(CatchData([&] { k->RiseBtnClickEvent(true); }).Code, 344);
  EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
  k->RiseBtnClickEvent(false);
  EXPECT_EQ(clicks, (std::vector<bool>{true, false, false}));
  ds.SetReadOnly(false);

  k->OnGetCheckState.Code = [](TMField*, bool& c, bool& ch) {
    c = !c;
    ch = false;
  };
  k->GetCheckState(checked, changeable);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(changeable);

  // A text that is no number reads unchecked, without an error.
  k->OnGetCheckState.Clear();
  t->SetEditStyle(mesRightCheck);
  checked = true;
  t->GetCheckState(checked, changeable);
  EXPECT_FALSE(checked);
}
