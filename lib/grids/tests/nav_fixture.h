#pragma once
// A shown form with a grid of six columns of uneven widths (30 to 80) and
// twenty rows of 20 pixels in a 200 x 100 client area without scroll bars,
// recording the moves its OnNavigation sees.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/grids/m_custom_grid.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

class NavGrid : public TMCustomGrid {
 public:
  using TMCustomGrid::TMCustomGrid;
  using TMCustomGrid::KeyDown;
  using TMCustomGrid::GetEditMask;
  using TMCustomGrid::GetEditLimit;
  int border = 0;  // cell borders of this width when above 0
  bool GetCellBorderWidths(TRect& widths, int col, int row) override {
    if (border <= 0) return TMCustomGrid::GetCellBorderWidths(widths, col, row);
    widths = TRect(border, border, border, border);
    return true;
  }
};

class NavTest : public ::testing::Test {
 protected:
  NavTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    grid = new NavGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 200, 100);
    grid->SetScrollBars(ssNone);  // the whole 200 x 100 is client area
    grid->SetCols(6);
    for (int i = 0; i < 6; ++i) grid->SetColWidths(i, 30 + 10 * i);
    grid->SetRows(20);
    grid->SetRowHeight(20);
    grid->OnNavigation.Code = [this](TObject*, TMGridNavigation m, int&, int&, int&, int&, bool&, bool&) {
      moves.push_back(m);
    };
  }
  void Focus() {
    form->Show();
    grid->SetFocus();
    ASSERT_TRUE(grid->Focused());
  }
  // Current cell, top-left and anchor, then the selected rows as ranges:
  // "c,r L,T a:3 {3-5,8}".
  std::string State() {
    std::string s = std::to_string(grid->GetSelCol()) + "," + std::to_string(grid->GetSelRow()) + " " +
                    std::to_string(grid->LeftCol()) + "," + std::to_string(grid->TopRow()) + " a:" +
                    std::to_string(grid->MRAnchor()) + " " + Selection();
    return s;
  }
  std::string Selection() {
    std::string s = "{";
    int start = -1, prev = -2;
    auto flush = [&] {
      if (start < 0) return;
      if (s.size() > 1) s += ",";
      s += std::to_string(start);
      if (prev != start) s += "-" + std::to_string(prev);
    };
    for (int r = 0; r < grid->Rows(); ++r) {
      if (!grid->SelectedRows().Contains(r)) continue;
      if (r != prev + 1) {
        flush();
        start = r;
      }
      prev = r;
    }
    flush();
    return s + "}";
  }
  // Puts the cursor on (c, r) with the view's top row at top, the anchor at
  // anchor and the multi-row selection exactly {r}.
  void Start(int c, int r, int top, int anchor) {
    grid->CancelEditor();
    if (form->Visible()) grid->SetFocus();
    grid->SetSelCol(c);
    grid->SetSelRow(r);
    grid->SetLeftCol(0);
    grid->SetTopRow(top);
    grid->SelectedRows().Clear();
    if (grid->Style() == mgsMultiRowSelect) grid->SelectedRows().Add(r);
    grid->SetMRAnchor(anchor);
    moves.clear();
  }
  std::unique_ptr<TForm> form;
  NavGrid* grid;
  std::vector<TMGridNavigation> moves;
};
