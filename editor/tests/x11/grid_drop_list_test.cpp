// The grids' drop-down cell editor under a real X server: an item chosen
// from its list by mouse, then a click elsewhere on the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/grids/m_inplace_edit.h"
#include "lib/grids/tests/nav_fixture.h"
#include "platform/gui/std_controls.h"
#include "x_display.h"

namespace {

// Every cell of the grid shares the one string in text: the edit-text handler hands it out and the
// accept handler writes the choice back, so a reopened editor would start from the last accepted
// item.
class GridDropList : public NavTest {
 protected:
  GridDropList() {
    grid->SetOptions(grid->Options() << goEditing);
    grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
      s = mesDrop;
      a = true;
    };
    grid->OnGetEditText.Code = [this](TObject*, int, int, AnsiString& t) { t = text; };
    grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString& t, int i) {
      // Each acceptance is logged as the text and the index passed with it, so picking the second
      // item gives "dwa 1".
      accepted.push_back(std::string(t.c_str()) + " " + std::to_string(i));
      text = t;
    };
    grid->OnGetDropList.Code = [](TObject*, int, int, TStrings* items, int&) {
      for (const char* s : {"jeden", "dwa", "trzy"}) items->Add(AnsiString(s));
    };
  }
  XDisplay x;
  AnsiString text = "jeden";
  std::vector<std::string> accepted;
};

}  // namespace

TEST_F(GridDropList, ItemChosenByMouseThenTheNextClickReachesItsButton) {
  ASSERT_TRUE(x.Ok());
  form->SetLeft(60);
  form->SetTop(60);
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(250, 200, 90, 25);
  int clicks = 0;
  button->OnClick.Code = [&](TObject*) { ++clicks; };
  Focus();
  Start(1, 2, 0, 2);
  grid->SetEditorMode(true);
  auto* e = dynamic_cast<TMInplaceEdit*>(grid->InplaceEditor());
  ASSERT_TRUE(e && e->Visible());
  XDisplay::Pump(300);

  // Four pixels in from the editor's right edge at mid-height lands on its drop-down button, not
  // on the text.
  x.Click(e->ClientToScreen(TPoint(e->Width() - 4, e->Height() / 2)));
  XDisplay::Pump(150);
  ASSERT_TRUE(e->ListVisible()) << "the button did not open the list";
  TMPopupListbox* l = e->PopupListbox();
  // Row 1 is "dwa", which differs from the starting "jeden", so the choice really changes the
  // value.
  const TRect item = l->ItemRect(1);
  x.Shot(TRect(60, 60, 480, 380), "grid_drop_list");
  x.Click(l->ClientToScreen(TPoint(item.Left + 10, (item.Top + item.Bottom) / 2)));
  XDisplay::Pump(150);
  EXPECT_FALSE(e->ListVisible());
  // Comparing the whole log also fails if the choice is accepted twice.
  EXPECT_EQ(accepted, std::vector<std::string>{"dwa 1"});
  // Both clicks must count: if the closed list still swallowed the first one, clicks would end at
  // 1.
  for (int i = 0; i < 2; ++i) {
    x.Click(CentreOf(button));
    XDisplay::Pump(100);
    EXPECT_FALSE(e->ListVisible()) << "click " << i << " opened the list again";
  }
  EXPECT_EQ(clicks, 2);
}
