// The band editor window: caption, kinds and selection, new and reorder,
// change reports, opening through the band project.
#include "lib/print/fm_band_editor.h"

#include <gtest/gtest.h>

#include "lib/grids/m_inplace_edit.h"
#include "lib/grids/m_text_grid.h"
#include "lib/print/band_editor_status.h"
#include "lib/print/print_document.h"
#include "lib/print/print_field.h"
#include "lib/print/print_page.h"
#include "lib/print/print_grid.h"
#include "lib/print/print_project.h"
#include "lib/controls/mok_painters.h"
#include "lib/print/print_style.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/test_support.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

class BandEditorTest : public FmDialogTest {
 protected:
  // The window keeps its settings in the registry: each test has its own.
  void SetUp() override {
    FmDialogTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string("qx_band_editor_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("QX_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QX_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
    FmDialogTest::TearDown();
  }
  std::filesystem::path dir_;
  TMPrintBand band{nullptr};
};

TEST_F(BandEditorTest, StartsOnFieldsAndSelectsTheFirstOne) {
  {
    TFmMPrintBandEditor empty(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
    EXPECT_EQ(empty.ItemKind(), 3);
    EXPECT_EQ(empty.CurrSelection(), nullptr);
    EXPECT_TRUE(empty.SbFields->Down());
    // The test print and exit buttons carry their enabled and greyed pictures.
    for (TSpeedButton* b : {empty.SbPrint, empty.SbExit}) {
      EXPECT_EQ(b->NumGlyphs(), 2);
      EXPECT_EQ(b->Glyph()->Width(), 32);
      EXPECT_EQ(b->Glyph()->Height(), 16);
    }
  }
  AddGrid(band, 3, 2);
  TMPrintField* f0 = AddSpanField(band, 0, 1, 0, 0);
  AddSpanField(band, 2, 2, 1, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  EXPECT_EQ(ed.CurrSelection(), f0);
  // Kind away and back returns to the item; a row selected switches kind.
  ed.SbItemKindClick(ed.SbColumns);
  EXPECT_EQ(ed.CurrSelection(), band.Columns()->GetColumns(0));
  ed.SetCurrSelection(band.Columns()->GetColumns(2));
  ed.SbItemKindClick(ed.SbFields);
  EXPECT_EQ(ed.CurrSelection(), f0);
  ed.SbItemKindClick(ed.SbColumns);
  EXPECT_EQ(ed.CurrSelection(), band.Columns()->GetColumns(2));
  ed.SetCurrSelection(band.Rows()->GetRows(1));
  EXPECT_EQ(ed.ItemKind(), 0);
  EXPECT_TRUE(ed.SbRows->Down());
  EXPECT_FALSE(ed.SbColumns->Down());
}

TEST_F(BandEditorTest, CaptionInBothLanguages) {
  TMPrintProject project(nullptr);
  TMPrintBand* held = project.CreateBand();
  project.SetBandNames(0, "Invoice");
  {
    TFmMPrintBandEditor ed(nullptr, held, nullptr, TNotifyEvent(), &project, false);
    EXPECT_EQ(Text(&ed), "Edycja parametr\xC3\xB3w pasma - Invoice");
  }
  SetEnglish(true);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), &project, false);
  EXPECT_EQ(Text(&ed), "Band editor - ");
  EXPECT_EQ(Text(ed.SbStyles), "&Styles of text");
}

TEST_F(BandEditorTest, NewCopiesTheLastFieldAndReorderStopsAtTheEnds) {
  AddGrid(band, 2, 2);
  TMPrintField* f0 = AddSpanField(band, 0, 1, 0, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.SbNewClick(nullptr);
  ASSERT_EQ(band.Fields()->Count(), 2);
  TMPrintField* f1 = band.Fields()->GetFields(1);
  EXPECT_EQ(ed.CurrSelection(), f1);
  EXPECT_EQ(f1->ColEnd(), f0->ColEnd());
  EXPECT_EQ(WideToUtf8(f1->Lines()->Text()).find(WideToUtf8(AnsiToWide(f1->Name()))), 0u);
  ed.SbDownClick(nullptr);  // already last
  EXPECT_EQ(f1->Index(), 1);
  ed.SbUpClick(nullptr);
  EXPECT_EQ(f1->Index(), 0);
  ed.SbUpClick(nullptr);
  EXPECT_EQ(f1->Index(), 0);
}

TEST_F(BandEditorTest, ChangesAreReportedAlsoWithoutTextCells) {
  int calls = 0;
  struct Counter : TObject {
    int* n;
    void Hit(TObject*) { ++*n; }
  } counter;
  counter.n = &calls;
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, Bind(&counter, &Counter::Hit), nullptr, false);
  ed.PgCtrl->SetActivePage(ed.TsText);
  ed.InvalidateSelection(nullptr);
  EXPECT_EQ(calls, 1);
  ed.BeginUpdate();
  ed.InvalidateSelection(nullptr);
  EXPECT_EQ(calls, 1);
  ed.EndUpdate();  // reports the whole band once
  EXPECT_EQ(calls, 2);
}

TEST_F(BandEditorTest, ProjectOpensTheEditorAndReportsChanges) {
  InstallBandEditor();
  TMPrintProject project(nullptr);
  TMPrintBand* b = project.CreateBand();
  AddGrid(*b, 1, 1);
  b->Modified = false;
  qx::gui::testing::DriveNextModal([](TCustomForm* form) {
    auto* ed = dynamic_cast<TFmMPrintBandEditor*>(form);
    ASSERT_NE(ed, nullptr);
    ed->SbItemKindClick(ed->SbRows);
    ed->SbNewClick(nullptr);
    qx::gui::testing::SaveControlToPng(ed, PngPath("band_editor_graph.png"));
    ed->SbExitClick(nullptr);
  });
  EXPECT_TRUE(project.ShowBandEditor(b));
  EXPECT_EQ(b->Rows()->Count(), 2);
  EXPECT_EQ(b->Editor, nullptr);
  TMPrintProject::SetBandEditorRunner(nullptr);
}

TEST_F(BandEditorTest, DeleteAsksAndMovesTheSelection) {
  AddGrid(band, 3, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.SetCurrSelection(band.Columns()->GetColumns(2));
  qx::gui::testing::AnswerNextMessageBox(IDNO);
  ed.SbDelClick(nullptr);
  EXPECT_EQ(band.Columns()->Count(), 3);
  qx::gui::testing::AnswerNextMessageBox(IDYES);
  ed.SbDelClick(nullptr);
  ASSERT_EQ(band.Columns()->Count(), 2);
  EXPECT_EQ(ed.CurrSelection(), band.Columns()->GetColumns(1));
  ed.SetCurrSelection(band.Rows()->GetRows(0));
  qx::gui::testing::AnswerNextMessageBox(IDYES);
  ed.SbDelClick(nullptr);
  EXPECT_EQ(band.Rows()->Count(), 0);
  EXPECT_EQ(ed.CurrSelection(), nullptr);
  const auto& log = qx::gui::testing::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(WideToUtf8(log.back().Request.Text), "Potwierdź usunięcie");
}

TEST_F(BandEditorTest, SettingsAreClampedAndMaximizedKeepsBounds) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\Norvel\\Vx5Print\\Designer\\BandEditor", true));
    reg.WriteInteger("Split", 100);
    reg.WriteInteger("Left", 10);
    reg.WriteInteger("Top", 20);
    reg.WriteInteger("Width", Screen->Width() + 500);
    reg.WriteInteger("Height", 500);
    reg.WriteInteger("TextMode", 1);
  }
  {
    TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
    ed.ReadSettings();
    EXPECT_EQ(ed.Width(), Screen->Width());
    EXPECT_EQ(ed.Left(), 0);
    EXPECT_EQ(ed.PanCtrls->Height(), 185);
    EXPECT_TRUE(ed.GetTextMode());
    ed.SetWindowState(wsMaximized);
    ed.WriteSettings();
  }
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Norvel\\Vx5Print\\Designer\\BandEditor"));
  EXPECT_EQ(reg.ReadInteger("Maximized"), 1);
  EXPECT_EQ(reg.ReadInteger("Width"), Screen->Width() + 500);
  reg.CloseKey();
  {
    TFmMPrintBandEditor lines(nullptr, &band, nullptr, TNotifyEvent(), nullptr, true);
    lines.ReadSettings();
    EXPECT_FALSE(lines.PanCtrls->Visible());
    EXPECT_FALSE(lines.GetTextMode());
  }
}

TEST_F(BandEditorTest, PicturesOfBothPagesAndLanguages) {
  AddGrid(band, 3, 3);
  for (int i = 0; i < 3; ++i) {
    band.Columns()->GetColumns(i)->SetWidth(400);
    band.Columns()->GetColumns(i)->SetTextWidth(12);
    band.Rows()->GetRows(i)->SetHeight(100);
    band.Rows()->GetRows(i)->SetTextHeight(2);
  }
  band.Styles()->Add();
  TMPrintField* f = AddSpanField(band, 0, 1, 1, 1);
  f->Lines()->SetText(W("Sample"));
  struct Shot {
    bool english, text;
    TPersistent* item;
    const char* png;
  } shots[] = {{false, false, f, "band_editor_pl_graph_field.png"},
               {false, true, band.Rows()->GetRows(0), "band_editor_pl_text_row.png"},
               {true, false, band.Columns()->GetColumns(2), "band_editor_en_graph_column.png"},
               {true, true, f, "band_editor_en_text_field.png"}};
  for (const Shot& k : shots) {
    SetEnglish(k.english);
    TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
    ed.PgCtrl->SetActivePage(k.text ? ed.TsText : ed.TsGraph);
    ed.Show();
    ed.SetCurrSelection(k.item);
    ed.TextPreview()->AdjustToBand(true);
    ed.GraphPreview()->AdjustToBand(true);
    Application->ProcessMessages();
    EXPECT_EQ(ed.SbNew->BoundsRect(), TRect(248, 8, 289, 48));
    EXPECT_EQ(ed.SbFields->BoundsRect(), TRect(8, 104, 121, 134));
    EXPECT_EQ(ed.PanCtrls->Height(), 185);
    TRect r;
    TColor colour;
    ASSERT_TRUE(ed.GraphPreview()->SelectionToRect(r, k.item, colour));
    if (!k.text) {
      const auto shot = qx::gui::testing::Grab(ed.GraphPreview());
      const int x = ed.GraphPreview()->UnitsToScreen(r.Left, false);
      const int y = ed.GraphPreview()->UnitsToScreen(r.Top, true);
      EXPECT_EQ(shot.Pixel(x, y), kPreviewOutlineColor) << k.png;
    }
    qx::gui::testing::SaveControlToPng(&ed, PngPath(k.png));
    ed.Hide();
  }
}

TEST_F(BandEditorTest, ZoomBoxShowsTheEntryAtOrBelowAndAppliesOnlyEntries) {
  AddGrid(band, 1, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  struct Case {
    int zoom;
    int index;
  } cases[] = {{1000, 19}, {5, -1}, {100, 10}, {99, 9}};
  for (const Case& k : cases) {
    ed.GraphPreview()->SetZoom(k.zoom);
    ed.PrepareZoomCombo();
    EXPECT_EQ(ed.CbZoom->ItemIndex(), k.index) << k.zoom;
  }
  ed.CbZoom->SetItemIndex(7);  // 50
  ed.CbZoomExit(nullptr);
  EXPECT_EQ(ed.GraphPreview()->Zoom(), 50);
  ed.CbZoom->SetItemIndex(-1);
  ed.CbZoomExit(nullptr);
  EXPECT_EQ(ed.GraphPreview()->Zoom(), 50);

  ed.PgCtrl->SetActivePage(ed.TsText);
  ed.TextPreview()->Font()->SetSize(11);
  ed.PrepareZoomCombo();
  EXPECT_EQ(WideToUtf8(ed.CbZoom->Items()->Strings(ed.CbZoom->ItemIndex())), "10");
  EXPECT_EQ(Text(ed.LblZoom), "C&zcionka:");
}

TEST_F(BandEditorTest, TestPrintDocumentHoldsTheWholeBandInTheModeShown) {
  AddGrid(band, 2, 1);
  band.Columns()->GetColumns(0)->SetWidth(300);
  band.Columns()->GetColumns(1)->SetWidth(200);
  band.Columns()->GetColumns(0)->SetTextWidth(12);
  band.Columns()->GetColumns(1)->SetTextWidth(8);
  band.Rows()->GetRows(0)->SetHeight(50);
  band.Rows()->GetRows(0)->SetTextHeight(2);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  struct Case {
    bool text;
    int width, height;
  };
  for (const Case& k : {Case{false, band.GetTotalWidth(), band.GetTotalHeight()},
                        Case{true, band.GetTextTotalWidth(), band.GetTextTotalHeight()}}) {
    SCOPED_TRACE(k.text ? "text" : "graphic");
    ed.PgCtrl->SetActivePage(k.text ? ed.TsText : ed.TsGraph);
    TMPrintDocument doc(k.text);
    ed.BuildTestDoc(nullptr, &doc);
    ASSERT_EQ(doc.GetPageCount(), 1);
    TMPrintPage* page = doc.GetPages(0);
    ASSERT_EQ(page->GetBandImageCount(), 1);
    TMPrintBandImage* image = page->GetBandImages(0);
    EXPECT_EQ(image->Band(), &band);
    EXPECT_EQ(image->Placement(), TRect(0, 0, k.width, k.height));
  }
  EXPECT_EQ(band.GetTotalWidth(), 500);
  EXPECT_EQ(band.GetTextTotalWidth(), 20);
}

TEST_F(BandEditorTest, TimerRefreshesEveryTwoHundredVirtualMilliseconds) {
  qx::gui::testing::VirtualClock clock;
  AddGrid(band, 1, 1);
  band.Columns()->GetColumns(0)->SetWidth(254);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  clock.Advance(200);
  EXPECT_EQ(ed.GraphPreview()->Width(), 96);
  band.Columns()->GetColumns(0)->SetWidth(508);
  clock.Advance(199);
  EXPECT_EQ(ed.GraphPreview()->Width(), 96);
  clock.Advance(1);
  EXPECT_EQ(ed.GraphPreview()->Width(), 192);
  // A selected item that left the band is dropped by the next tick.
  ed.SbItemKindClick(ed.SbRows);
  ASSERT_NE(ed.CurrSelection(), nullptr);
  delete band.Rows()->GetRows(0);
  clock.Advance(200);
  EXPECT_EQ(ed.CurrSelection(), nullptr);
  ed.Hide();
}

}  // namespace

namespace {

TEST_F(BandEditorTest, PropertyGridFollowsTheSelectionAndTheMode) {
  AddGrid(band, 3, 2);
  TMPrintField* f0 = AddSpanField(band, 0, 1, 0, 0);
  TMPrintField* f1 = AddSpanField(band, 2, 2, 1, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  ASSERT_EQ(ed.CurrSelection(), f0);
  EXPECT_EQ(ed.GrItems->Rows(), 2);
  EXPECT_EQ(ed.GrProperties->Rows(), 24);
  ASSERT_TRUE(ed.PgCtrl->ChangeActivePage(ed.TsText));
  EXPECT_EQ(ed.GrProperties->Rows(), 16);
  AnsiString text;
  ed.GrItemsGetText(ed.GrItems, 0, 1, text);
  EXPECT_EQ(text, f1->Name());
  ed.GrItemsGetText(ed.GrItems, 0, 2, text);
  EXPECT_EQ(text, "");
  ed.GrPropertiesGetText(ed.GrProperties, 0, 0, text);
  EXPECT_EQ(text, "Name");

  // A typed value reaches the field, but not while the window updates.
  ed.GrPropertiesAcceptText(ed.GrProperties, 1, 0, "  Renamed ", -1);
  EXPECT_EQ(f0->Name(), "Renamed");
  ed.GrPropertiesGetText(ed.GrProperties, 1, 0, text);
  EXPECT_EQ(text, "Renamed");
  ed.GrItemsGetText(ed.GrItems, 0, 0, text);
  EXPECT_EQ(text, "Renamed");
  ed.BeginUpdate();
  ed.GrPropertiesAcceptText(ed.GrProperties, 1, 0, "Other", -1);
  EXPECT_EQ(f0->Name(), "Renamed");
  ed.EndUpdate();

  // Other kinds show their own rows; none without a selection.
  ed.SbItemKindClick(ed.SbRows);
  EXPECT_EQ(ed.GrItems->Rows(), band.Rows()->Count());
  EXPECT_EQ(ed.GrProperties->Rows(), 3);
  ed.SetCurrSelection(nullptr);
  ed.SbItemKindClick(ed.SbFields);
  EXPECT_GT(ed.GrProperties->Rows(), 0);
}

TEST_F(BandEditorTest, ItemClickedInTheListBecomesTheSelection) {
  AddGrid(band, 3, 2);
  AddSpanField(band, 0, 1, 0, 0);
  TMPrintField* f1 = AddSpanField(band, 2, 2, 1, 1);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  const int h = ed.GrItems->RowHeight();
  qx::gui::testing::SimulateClick(ed.GrItems, TPoint(20, h + h / 2));
  EXPECT_EQ(ed.CurrSelection(), f1);
  EXPECT_EQ(ed.GrItems->GetSelRow(), 1);
  // Another kind rebuilds the list with its own items.
  ed.SbItemKindClick(ed.SbColumns);
  EXPECT_EQ(ed.GrItems->Rows(), 3);
  EXPECT_EQ(ed.GrItems->GetSelRow(), 0);
}

}  // namespace

namespace {

TEST_F(BandEditorTest, TimerDescribesTheSelectionInTheUnitsOfThePage) {
  qx::gui::testing::VirtualClock clock;
  AddGrid(band, 3, 2);
  TMPrintField* f = AddSpanField(band, 0, 1, 0, 0);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  ASSERT_EQ(ed.StatusBar->Panels()->Count(), 5);
  auto panel = [&ed](int i) { return WideToUtf8(ed.StatusBar->Panels()->Items(i)->Text()); };
  for (bool text : {false, true}) {
    if (text) {
      ASSERT_TRUE(ed.PgCtrl->ChangeActivePage(ed.TsText));
    }
    clock.Advance(200);
    const TMBandStatusTexts want = DescribeSelectionTexts(&band, f, text);
    EXPECT_EQ(panel(1), WideToUtf8(AnsiToWide(want.Selection))) << text;
    EXPECT_EQ(panel(2), WideToUtf8(AnsiToWide(want.Need))) << text;
    EXPECT_EQ(panel(3), WideToUtf8(AnsiToWide(want.Band))) << text;
    EXPECT_EQ(panel(1).rfind("pole ", 0), 0u) << panel(1);
  }
  ed.Hide();
}

}  // namespace

namespace {

TEST_F(BandEditorTest, PropertyRowIsKeptPerKindAndFocusReturnsToTheLastGrid) {
  AddGrid(band, 3, 2);
  AddSpanField(band, 0, 1, 0, 0);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  ed.GrProperties->SetSelRow(5);
  ASSERT_TRUE(ed.PgCtrl->ChangeActivePage(ed.TsText));
  EXPECT_EQ(ed.GrProperties->GetSelRow(), 5);
  ed.SbItemKindClick(ed.SbRows);
  EXPECT_EQ(ed.GrProperties->GetSelRow(), 0);
  ed.GrProperties->SetSelRow(2);
  ed.SbItemKindClick(ed.SbFields);
  EXPECT_EQ(ed.GrProperties->GetSelRow(), 5);
  // A remembered row beyond the other page's list is clamped there.
  ASSERT_TRUE(ed.PgCtrl->ChangeActivePage(ed.TsGraph));
  ed.GrProperties->SetSelRow(20);
  ASSERT_TRUE(ed.PgCtrl->ChangeActivePage(ed.TsText));
  EXPECT_EQ(ed.GrProperties->GetSelRow(), 15);

  // The zoom box and the check box hand the focus back to the last grid.
  ed.GrEnter(ed.GrProperties);
  ed.SetActiveControl(ed.CbZoom);
  ed.ReturnToPrevControl();
  EXPECT_EQ(ed.ActiveControl(), ed.GrProperties);
  ed.GrEnter(ed.GrItems);
  ed.SetActiveControl(ed.CbCondensed);
  ed.CbCondensedClick(ed.CbCondensed);
  EXPECT_EQ(ed.ActiveControl(), ed.GrItems);
  EXPECT_FALSE(ed.CbCondensed->TabStop());
  ed.Hide();
}

}  // namespace

namespace {

TEST_F(BandEditorTest, EscClosesThePropertyDropDownBeforeTheWindow) {
  AddGrid(band, 3, 2);
  AddSpanField(band, 0, 1, 0, 0);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  ed.SetActiveControl(ed.GrProperties);
  ed.GrProperties->SetSelRow(2);  // a drop-down row
  ed.GrProperties->ShowEditor();
  auto* editor = dynamic_cast<TMInplaceEdit*>(ed.GrProperties->InplaceEditor());
  ASSERT_NE(editor, nullptr);
  editor->DropDown();
  ASSERT_TRUE(ed.GrProperties->GetExtendedEdition());
  WORD key = VK_ESCAPE;
  ed.FormKeyDown(&ed, key, TShiftState());
  EXPECT_EQ(key, VK_ESCAPE);
  EXPECT_TRUE(ed.Visible());
  editor->CloseUp(false);
  ed.FormKeyDown(&ed, key, TShiftState());
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(ed.Visible());
}

}  // namespace

namespace {

TEST_F(BandEditorTest, PropertyCursorKeepsItsRowOnEnterAndStaysOnTheValues) {
  AddGrid(band, 3, 2);
  AddSpanField(band, 0, 1, 0, 0);
  TFmMPrintBandEditor ed(nullptr, &band, nullptr, TNotifyEvent(), nullptr, false);
  ed.Show();
  struct Case {
    TMGridNavigation move;
    int wantRow;
  } cases[] = {{mgnReturn, 3}, {mgnEditAccepted, 3}, {mgnLeft, 3}, {mgnDown, 4}};
  for (const Case& c : cases) {
    int col = 1, row = 3, left = 0, top = 0;
    bool editor = false, handled = false;
    ed.GrPropertiesNavigation(ed.GrProperties, c.move, col, row, left, top, editor, handled);
    EXPECT_EQ(col, 1) << int(c.move);
    EXPECT_EQ(row, c.wantRow) << int(c.move);
    EXPECT_TRUE(handled);
  }
  ed.Hide();
}

}  // namespace
