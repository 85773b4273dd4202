// Combo boxes, list boxes and list views, driven offscreen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"

using namespace qx::gui::testing;

namespace {

// Fills combo boxes, list boxes and list views on a form, then changes them by properties, by keys
// and by window messages, and checks that these ways agree on the chosen item. Handlers count or
// record the notices, which tells changes made by the user from those made by the program. Keys go
// to the focused control, so a test shows the form and sets the focus before it sends them.
class ListControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(80, 80, 420, 320);
  }
  void TearDown() override {
    delete form;
    // Deleting the form may leave messages in the queue; they are handled here and not in the next
    // test.
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

TEST_F(ListControlsTest, DropDownListFollowsKeysAndNotifies) {
  auto* combo = Make<TComboBox>(form, 10, 10, 150, 21);
  combo->SetStyle(csDropDownList);
  combo->Items()->Add("Mały");
  combo->Items()->Add("Średni");
  combo->Items()->Add("Duży");
  // Chosen before the handler is set, so the event list starts with what the key does.
  combo->SetItemIndex(0);
  std::vector<std::string> events;
  combo->OnChange.Code = [&](TObject*) { events.push_back("change " + std::to_string(combo->ItemIndex())); };
  combo->OnDropDown.Code = [&](TObject*) { events.push_back("dropdown"); };
  combo->OnCloseUp.Code = [&](TObject*) { events.push_back("closeup"); };
  form->Show();
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetFocus();
  // The key works on the closed list: item 1 is chosen and its text becomes the combo's text, with
  // one OnChange.
  SimulateKey(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), combo->Items()->Strings(1));
  combo->SetDroppedDown(true);
  EXPECT_TRUE(combo->DroppedDown());
  combo->SetDroppedDown(false);
  EXPECT_FALSE(combo->DroppedDown());
  std::vector<std::string> want = {"change 1", "dropdown", "closeup"};
  EXPECT_EQ(events, want);
  // Programmatic changes do not fire OnChange; messages work as the system's.
  combo->SetItemIndex(2);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(combo->Perform(CB_GETCOUNT), 3);
  EXPECT_EQ(combo->Perform(CB_GETCURSEL), 2);
  // The message and the property share one state, so ItemIndex follows a choice made by message.
  combo->Perform(CB_SETCURSEL, 0);
  EXPECT_EQ(combo->ItemIndex(), 0);
  // Setting a text equal to one of the items chooses that item.
  combo->SetText(combo->Items()->Strings(2));
  EXPECT_EQ(combo->ItemIndex(), 2);
  // Items kept over a new window.
  combo->SetStyle(csDropDown);
  EXPECT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetFocus();
  int changes = 0;
  combo->OnChange.Code = [&](TObject*) { ++changes; };
  // Clearing the text from the program gives no OnChange. The count of 2 comes from the two typed
  // letters.
  combo->SetText(u"");
  SimulateText(u"xy");
  EXPECT_EQ(combo->Text(), u"xy");
  EXPECT_EQ(changes, 2);
  // "xy" is none of the items, so the earlier choice of item 2 is dropped.
  EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ListControlsTest, OpenComboTakesItsHeightAsFieldPlusList) {
  auto* combo = Make<TComboBox>(form, 10, 10, 150, 21);
  for (const char* s : {"a", "b", "c"}) combo->Items()->Add(s);
  form->Show();
  // Read back, not assumed to be the 21 asked for, since the sums below depend on the real height
  // of the field.
  const int field = combo->Height();
  // Closed: a height is the field's, and the open rectangle is computed.
  EXPECT_EQ(combo->DroppedControlRect().Height(), field + 3 * combo->GetItemHt() + 2);
  // Sized while opening (as handlers of the drop-down do) and while open.
  combo->OnDropDown.Code = [&](TObject*) { combo->SetBounds(10, 10, 200, field + 120); };
  // While opening and while open, a height given to SetBounds means field and list together. The
  // handler's field + 120 therefore leaves Height at the field's own and gives the list the other
  // 120.
  combo->SetDroppedDown(true);
  EXPECT_EQ(combo->Height(), field);
  EXPECT_EQ(combo->Width(), 200);
  EXPECT_EQ(combo->DroppedControlRect(), Bounds(10, 10, 200, field + 120));
  TRect viaMessage;
  // The message fills a rectangle through a pointer in its last parameter and must agree with the
  // property.
  combo->Perform(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&viaMessage));
  EXPECT_EQ(viaMessage, Bounds(10, 10, 200, field + 120));
  // A new size while open changes the list part at once: 60 below the field where there were 120.
  combo->SetBounds(10, 10, 200, field + 60);
  EXPECT_EQ(combo->Height(), field);
  EXPECT_EQ(combo->DroppedControlRect().Height(), field + 60);
  // The height set while open is forgotten on closing, and the rectangle is again worked out from
  // three items and a border of 2.
  combo->SetDroppedDown(false);
  // Closed again: heights are the field's once more.
  EXPECT_EQ(combo->DroppedControlRect().Height(), field + 3 * combo->GetItemHt() + 2);
  // With the list closed the same call sizes the field itself.
  combo->SetBounds(10, 10, 200, 30);
  EXPECT_EQ(combo->Height(), 30);
}

TEST_F(ListControlsTest, OwnerDrawnComboDrawsTheFieldAndItsItems) {
  auto* combo = Make<TComboBox>(form, 10, 10, 150, 22);
  combo->SetStyle(csOwnerDrawFixed);
  combo->Items()->Add("a");
  combo->Items()->Add("b");
  combo->SetItemIndex(1);
  std::vector<std::pair<int, bool>> drawn;
  combo->OnDrawItem.Code = [&](TWinControl* c, int index, TRect r, TOwnerDrawState s) {
    // The flag tells the field from a line of the open list, as one handler draws both.
    drawn.push_back({index, s.Contains(odComboBoxEdit)});
    TCanvas* cv = static_cast<TComboBox*>(c)->Canvas();
    cv->Brush()->SetColor(clFuchsia);
    cv->FillRect(r);
  };
  form->Show();
  Snapshot s = Grab(form);
  ASSERT_FALSE(drawn.empty());
  // A closed combo draws its chosen item, 1, in the field.
  EXPECT_EQ(drawn.back(), std::make_pair(1, true));
  // A point inside the field: 20 right of and 11 below the combo's corner at (10, 10).
  EXPECT_EQ(s.Pixel(10 + 20, 10 + 11), clFuchsia);
  // Index 0 sets the height of the list's lines. Index -1 below sets the field's, and the combo
  // adds 6 around it: 18 + 6 = 24.
  combo->Perform(CB_SETITEMHEIGHT, 0, 20);
  EXPECT_EQ(combo->ItemHeight(), 20);
  combo->Perform(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 18);
  EXPECT_EQ(combo->Height(), 24);
}

TEST_F(ListControlsTest, ListBoxSelectionAndOwnerDraw) {
  auto* list = Make<TListBox>(form, 10, 40, 150, 120);
  for (const char* s : {"one", "two", "three", "four"}) list->Items()->Add(s);
  int clicks = 0;
  list->OnClick.Code = [&](TObject*) { ++clicks; };
  form->Show();
  // A choice made by the program gives no OnClick; the same change made by a key does.
  list->SetItemIndex(1);
  EXPECT_EQ(clicks, 0);
  list->SetFocus();
  SimulateKey(VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_TRUE(list->Selected(2));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list->Perform(LB_GETCURSEL), 2);
  EXPECT_EQ(list->ItemAtPos({list->ItemRect(3).Left + 2, list->ItemRect(3).Top + 2}, true), 3);
  // The point lies below the four lines. With `true` the answer there is -1 and not a position
  // after the last item.
  EXPECT_EQ(list->ItemAtPos({5, 115}, true), -1);
  // An index past the end throws instead of answering false.
  EXPECT_THROW(list->Selected(9), EListError);
  // Item 2, chosen by the key, stays selected through the switch, so with items 0 and 3 the count
  // is 3.
  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->SetSelected(3, true);
  EXPECT_EQ(list->SelCount(), 3);
  list->Items()->Delete(0);
  EXPECT_EQ(list->Items()->Count(), 3);

  // A second list, so the drawing handler does not mix with the selection checks above. It joins a
  // form that is already shown.
  auto* drawn = Make<TListBox>(form, 200, 40, 150, 120);
  drawn->SetStyle(lbOwnerDrawFixed);
  drawn->SetItemHeight(20);
  drawn->Items()->Add("x");
  int draws = 0;
  drawn->OnDrawItem.Code = [&](TWinControl* c, int, TRect r, TOwnerDrawState) {
    ++draws;
    static_cast<TListBox*>(c)->Canvas()->Brush()->SetColor(clTeal);
    static_cast<TListBox*>(c)->Canvas()->FillRect(r);
  };
  Snapshot s = Grab(form);
  EXPECT_GE(draws, 1);
  TRect r = drawn->ItemRect(0);
  EXPECT_EQ(r.Height(), 20);
  // Turns a point of the first line into form coordinates, as the snapshot covers the whole form.
  TPoint p = drawn->ClientToParent({r.Left + 5, r.Top + 5}, form);
  EXPECT_EQ(s.Pixel(p.x, p.y), clTeal);
}

// A list of one choice that takes the focus with no line chosen frames its
// first line and chooses none: ItemIndex and LB_GETCURSEL answer -1 until
// a key chooses a line. The first navigation key, whichever it is, chooses
// the framed line (and tells of it); the next one moves on from there.
TEST_F(ListControlsTest, ListBoxTakingTheFocusChoosesNoLineUntilAKeyChoosesTheFramedOne) {
  auto* list = Make<TListBox>(form, 10, 40, 150, 120);
  // Needed to take the focus away, so that `list` can receive it anew in each round.
  auto* other = Make<TListBox>(form, 200, 40, 150, 120);
  for (int i = 0; i < 30; ++i) list->Items()->Add(AnsiString("line ") + std::to_string(i).c_str());
  int clicks = 0;
  list->OnClick.Code = [&](TObject*) { ++clicks; };
  form->Show();
  // The list takes the focus with nothing chosen.
  auto focus_afresh = [&] {
    list->SetItemIndex(-1);
    other->SetFocus();
    ASSERT_TRUE(ProcessMessagesUntil([other] { return other->Focused(); }, 2000));
    list->SetFocus();
    ASSERT_TRUE(ProcessMessagesUntil([list] { return list->Focused(); }, 2000));
    EXPECT_EQ(list->ItemIndex(), -1);
    // The message and the property must both say that nothing is chosen, and the loop below checks
    // it line by line.
    EXPECT_EQ(static_cast<int>(list->Perform(LB_GETCURSEL)), -1);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(list->Selected(i)) << i;
  };
  struct Case {
    WORD first;
    WORD next;  // 0: none
    int after_next;
  };
  for (const Case& c : {Case{VK_DOWN, VK_DOWN, 1}, Case{VK_UP, VK_DOWN, 1}, Case{VK_HOME, VK_DOWN, 1},
                        Case{VK_END, VK_END, 29}, Case{VK_PRIOR, VK_UP, 0}, Case{VK_NEXT, 0, 0}}) {
    SCOPED_TRACE(c.first);
    focus_afresh();
    // Reset after the focus change, so that the count covers the first key alone.
    clicks = 0;
    SimulateKey(c.first);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(list->Selected(0));
    EXPECT_EQ(clicks, 1);
    if (!c.next) continue;
    SimulateKey(c.next);
    EXPECT_EQ(list->ItemIndex(), c.after_next);
  }
}

// An emptied list box starts again at its top: filled anew after it was
// scrolled down, it shows its first line first, however it was emptied.
TEST_F(ListControlsTest, EmptiedListBoxShowsItsFirstLineWhenFilledAgain) {
  auto* list = Make<TListBox>(form, 10, 40, 150, 120);
  // Thirty lines are more than the box can show, so there is something to scroll.
  auto fill = [list] {
    for (int i = 0; i < 30; ++i) list->Items()->Add(AnsiString("line ") + std::to_string(i).c_str());
  };
  form->Show();
  // Three ways to empty the list, the last one taking the items off one by one. They may run
  // through different code but must all reset the top line.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Clear", [list] { list->Clear(); }},
      {"Items()->Clear", [list] { list->Items()->Clear(); }},
      {"every item deleted", [list] { while (list->Items()->Count() > 0) list->Items()->Delete(0); }},
  };
  for (const auto& [how, empty] : ways) {
    SCOPED_TRACE(how);
    fill();
    list->SetTopIndex(20);
    // Makes sure the list has really scrolled; without this the check for 0 below could pass with
    // nothing tested.
    ASSERT_TRUE(ProcessMessagesUntil([list] { return list->TopIndex() == 20; }, 2000));
    empty();
    fill();
    // Gives late scroll updates time to arrive, so that one which would bring the old position
    // back is caught.
    ProcessMessagesFor(50);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(static_cast<int>(list->Perform(LB_GETTOPINDEX)), 0);
    // Leaves the next round an empty list, or fill() would add to the thirty lines already there.
    list->Clear();
  }
}

TEST_F(ListControlsTest, ReportListViewColumnsItemsAndSelection) {
  auto* lv = Make<TListView>(form, 10, 10, 380, 200);
  lv->Columns()->Add()->SetCaption("Nazwa");
  lv->Columns()->Items(0)->SetWidth(150);
  TListColumn* size = lv->Columns()->Add();
  size->SetCaption("Rozmiar");
  size->SetAlignment(taRightJustify);
  // Must be paired with the EndUpdate after the loop.
  lv->Items()->BeginUpdate();
  for (int i = 0; i < 5; ++i) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption("file" + std::to_string(i) + ".lbl");
    // The caption fills the first column; the first sub-item, index 0, fills the second.
    it->SubItems()->Add(std::to_string(i * 100));
  }
  lv->Items()->EndUpdate();
  std::vector<std::pair<int, bool>> sel;
  // Set after the items are added, so the record starts with the first selection.
  lv->OnSelectItem.Code = [&](TObject*, TListItem* item, bool s) { sel.push_back({item->Index(), s}); };
  form->Show();
  lv->SetSelected(lv->Items()->Item(1));
  EXPECT_EQ(lv->ItemIndex(), 1);
  lv->SetFocus();
  SimulateKey(VK_DOWN);
  EXPECT_EQ(lv->ItemIndex(), 2);
  EXPECT_EQ(lv->SelCount(), 1);
  // The key first takes the selection from item 1 and then gives it to item 2, so a handler sees
  // the loss before the gain.
  std::vector<std::pair<int, bool>> want = {{1, true}, {1, false}, {2, true}};
  EXPECT_EQ(sel, want);
  lv->Items()->Item(2)->SubItems()->SetStrings(0, AnsiString("999"));
  // The selection belongs to the item and not to its index: file2.lbl moves from index 2 to 1 and
  // stays selected.
  lv->Items()->Delete(0);
  EXPECT_EQ(lv->Items()->Count(), 4);
  EXPECT_EQ(lv->Selected()->Caption(), u"file2.lbl");
  std::string file = ::testing::TempDir() + "qx_list_view.png";
  EXPECT_TRUE(SaveControlToPng(form, AnsiString(file)));
}

}  // namespace
