// A grid following a column header: columns and widths from the active
// sections, scrolling in both directions, and the size and scroll events.
#include <gtest/gtest.h>

#include <memory>

#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_slave.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

class TestHeader : public TMCustomHeader {
 public:
  using TMCustomHeader::TMCustomHeader;
  int full = 1000;

 protected:
  int GetBeginPos() override { return 0; }
  int GetFullSize() override { return full; }
  void RedrawSection(int) override {}
};

class HeaderLink : public ::testing::Test {
 protected:
  HeaderLink() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    header = new TestHeader(form.get());
    grid = new TMCustomGrid(form.get());
    grid->SetParent(form.get());
    grid->SetScrollBars(ssNone);
    grid->SetBounds(0, 0, 200, 100);
    grid->SetRows(3);
    for (int size : {100, 70, 60, 90}) header->Sections()->Add()->SetSize(size);
    header->Sections()->GetSections(1)->SetActive(false);
    form->Show();
  }
  bool Settle() {
    return ProcessMessagesUntil([&] { return grid->IsAdjustedToHeader(); }, 2000);
  }
  std::unique_ptr<TForm> form;
  TestHeader* header;
  TMCustomGrid* grid;
};

}  // namespace

TEST_F(HeaderLink, ActiveSectionsGiveColumnsAndWidths) {
  grid->SetHeader(header);
  EXPECT_EQ(grid->GetHeader(), header);
  EXPECT_EQ(grid->Cols(), 3);
  ASSERT_TRUE(Settle());
  // The visible width is the grid's 200: 100 and 60, and the last active
  // section fills the rest, never narrower than its own size.
  EXPECT_EQ(grid->ColWidths(0), 100);
  EXPECT_EQ(grid->ColWidths(1), 60);
  EXPECT_EQ(grid->ColWidths(2), 90);
  // A negative real size gives width 0.
  header->full = -5;
  header->SetLastSectionAdjust(false);
  ASSERT_TRUE(Settle());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid->ColWidths(i), 0) << i;
  // Leaving the header leaves the columns as they are.
  grid->SetHeader(nullptr);
  EXPECT_EQ(grid->GetHeader(), nullptr);
  EXPECT_TRUE(header->Slaves().empty());
}

TEST_F(HeaderLink, ScrollingEitherSideMovesTheOther) {
  grid->SetHeader(header);
  ASSERT_TRUE(Settle());
  grid->SetLeftCol(1);
  EXPECT_EQ(header->GetFirstVisibleActiveSection(), 1);
  EXPECT_EQ(header->GetFirstVisibleSection(), 2);
  header->SetFirstVisibleSection(0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(grid->LeftCol(), 0);
}

TEST_F(HeaderLink, SizeEventsOnlyWithAHeader) {
  int sizes = 0, scrolls = 0;
  grid->OnSizeChanged.Code = [&](TObject*) { ++sizes; };
  grid->OnTopLeftChanged.Code = [&](TObject*) { ++scrolls; };
  grid->SetCols(6);
  grid->SetLeftCol(2);
  EXPECT_EQ(sizes, 0);
  EXPECT_EQ(scrolls, 1);
  grid->SetLeftCol(0);
  grid->SetHeader(header);
  EXPECT_GT(sizes, 0);
}

TEST_F(HeaderLink, AGridDestroyedLeavesItsHeader) {
  grid->SetHeader(header);
  ASSERT_EQ(header->Slaves().size(), 1u);
  delete grid;
  EXPECT_TRUE(header->Slaves().empty());
  ProcessMessagesFor(20);
}

TEST_F(HeaderLink, SectionsGiveAlignmentsAndTheLastColumnItsEdge) {
  header->Sections()->GetSections(2)->SetAlignment(maCenter);
  grid->SetHeader(header);
  ASSERT_TRUE(Settle());
  TMAlignment a = maLeftTop;
  grid->DoGetAlignment(1, 0, a);  // the second active section
  EXPECT_EQ(a, maCenter);
  // The last column stretched to the edge has no vertical line to hit.
  const int y = 5;
  int col = -1, row = -1;
  grid->MouseToCell(199, y, col, row);
  ASSERT_EQ(col, 2);
  TMCellHit hit;
  ASSERT_TRUE(grid->CellHit(199, y, col, row, hit));
  EXPECT_FALSE(hit.vertical_line);
  EXPECT_TRUE(grid->CellHit(99, y, 0, 0, hit));
  EXPECT_TRUE(hit.vertical_line);
  header->SetLastSectionAdjust(false);
  ASSERT_TRUE(grid->CellHit(100 + 60 + 89, y, 2, 0, hit));
  EXPECT_TRUE(hit.vertical_line);
}
