#pragma once
// A form with a grid on it, and ways to look at what the grid painted.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/grids/m_custom_grid.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/gui/test_support.h"

// A grid that shows its painting entry and records its repaint requests.
class TestGrid : public TMCustomGrid {
 public:
  using TMCustomGrid::TMCustomGrid;
  using TMCustomGrid::Paint;
  std::vector<TRect> bands;
  int group_opened = 0, group_closed = 0;
  void BeforeGroupPaint() override { ++group_opened; }
  void AfterGroupPaint() override { ++group_closed; }

 protected:
  void InvalidateBand(const TRect& r) override {
    bands.push_back(r);
    TMCustomGrid::InvalidateBand(r);
  }
};

class GridTest : public ::testing::Test {
 protected:
  GridTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    grid = new TestGrid(form.get());
    grid->SetParent(form.get());
  }
  int WgHeight() {
    TCanvas* c = ScreenCanvas();
    c->Font()->Assign(grid->Font());
    return c->TextHeight("Wg");
  }
  qx::gui::testing::Snapshot Shot() { return qx::gui::testing::Grab(grid); }
  static std::string PictureFolder() { return std::string(QX_BINARY_DIR) + "/lib/grids/pictures"; }
  void SavePng(const char* name) {
    std::filesystem::create_directories(PictureFolder());
    EXPECT_TRUE(qx::gui::testing::SaveControlToPng(grid, AnsiString((PictureFolder() + "/" + name).c_str())));
  }
  std::unique_ptr<TForm> form;
  TestGrid* grid;
};
