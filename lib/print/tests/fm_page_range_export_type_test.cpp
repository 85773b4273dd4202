#include <functional>
#include <string>

#include "lib/print/fm_print_export_type.h"
#include "lib/print/fm_print_page_range.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/list_controls.h"

using namespace qx::gui::testing;

namespace {

class PageRangeDialog : public FmDialogTest {
 protected:
  struct Result {
    bool ok = false;
    int from = 0, to = 0, copies = 0;
  };
  // QueryUser on a document of `pages` pages, the dialog driven by `drive`.
  static Result Query(int from, int to, int copies, bool exportMode,
                      const std::function<void(TFmMPrintPageRange*)>& drive, int pages = 10) {
    DriveNextModal([&](TCustomForm* f) { drive(static_cast<TFmMPrintPageRange*>(f)); });
    Result r{false, from, to, copies};
    r.ok = TFmMPrintPageRange::QueryUser(r.from, r.to, pages, exportMode, r.copies);
    return r;
  }
};

TEST_F(PageRangeDialog, EntriesAreCorrectedWhenLeft) {
  struct Case {
    const char* what;
    int from, to, copies;
    const char* edit;  // "from", "to" or "copies"
    const char* typed;
    const char* from_shown;
    const char* to_shown;
    const char* copies_shown;
  } cases[] = {
      {"first page beyond the end", 0, 9, 1, "from", "12", "10", "10", "1"},
      {"first page 0", 4, 9, 1, "from", "0", "1", "10", "1"},
      {"last page before the first", 4, 7, 1, "to", "3", "3", "3", "1"},
      {"copies not a number", 0, 9, 3, "copies", "abc", "1", "10", "3"},
      {"too many copies", 0, 9, 3, "copies", "500", "1", "10", "100"},
      {"no copies", 0, 9, 3, "copies", "0", "1", "10", "1"},
      {"page not a number", 2, 5, 1, "to", "x", "3", "6", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string from, to, copies;
    const Result r = Query(c.from, c.to, c.copies, false, [&](TFmMPrintPageRange* d) {
      TEdit* e = std::string(c.edit) == "from" ? d->EdFromPage : std::string(c.edit) == "to" ? d->EdToPage : d->EdCopies;
      TypeInto(e, c.typed);
      Press(VK_TAB);  // leaving the edit corrects it
      from = Text(d->EdFromPage), to = Text(d->EdToPage), copies = Text(d->EdCopies);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(from, c.from_shown);
    EXPECT_EQ(to, c.to_shown);
    EXPECT_EQ(copies, c.copies_shown);
    // Cancelled: the caller's values stay.
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(r.copies, c.copies);
  }
}

TEST_F(PageRangeDialog, OkTakesOverTheEntryNotYetLeft) {
  const Result r = Query(0, 9, 2, false, [&](TFmMPrintPageRange* d) {
    TypeInto(d->EdFromPage, "4");
    SimulateClick(d->BtnOK, TPoint(10, 10));
    Application->ProcessMessages();
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, 3);
  EXPECT_EQ(r.to, 9);
  EXPECT_EQ(r.copies, 2);
}

TEST_F(PageRangeDialog, EnterWalksTheEntriesAndNeverCloses) {
  for (bool exportMode : {false, true}) {
    SCOPED_TRACE(exportMode ? "export" : "print");
    std::vector<TWinControl*> seen, expected;
    TModalResult after_enter = mrNone;
    const Result r = Query(1, 2, 1, exportMode, [&](TFmMPrintPageRange* d) {
      expected = exportMode ? std::vector<TWinControl*>{d->EdFromPage, d->EdToPage, d->BtnOK}
                            : std::vector<TWinControl*>{d->EdFromPage, d->EdToPage, d->EdCopies, d->BtnOK};
      d->EdFromPage->SetFocus();
      ProcessMessagesUntil([d] { return d->EdFromPage->Focused(); }, 2000);
      seen.push_back(d->ActiveControl());
      SimulateText(W("7"));
      for (std::size_t i = 1; i < expected.size(); ++i) {
        Press(VK_RETURN);
        seen.push_back(d->ActiveControl());
      }
      // The focus moved through the exit handler: 7 was taken.
      EXPECT_EQ(Text(d->EdFromPage), "7");
      EXPECT_EQ(Text(d->EdToPage), "7");
      after_enter = d->ModalResult();
    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(after_enter, mrNone);
    EXPECT_FALSE(r.ok);
  }
}

TEST_F(PageRangeDialog, ExportHidesTheCopiesRowAndKeepsTheCopies) {
  struct Case {
    int copies_in, copies_out;
  } cases[] = {{0, 1}, {7, 7}, {500, 100}};
  for (const Case& c : cases) {
    const Result r = Query(0, 3, c.copies_in, true, [&](TFmMPrintPageRange* d) {
      EXPECT_FALSE(d->EdCopies->Visible());
      EXPECT_FALSE(d->LblCopies->Visible());
      d->BtnOKClick(d);
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.copies, c.copies_out);
    EXPECT_EQ(r.to, 3);
  }
}

TEST_F(PageRangeDialog, LayoutTextsAndPictures) {
  struct Case {
    bool exportMode, english;
    int client_height, button_top;
    const char *caption, *from_label, *copies_label, *cancel, *png;
  } cases[] = {
      {false, false, 105, 64, "Podaj zakres stron", "Wydruk od &strony", "&Ile kopii", "&Anuluj", "page_range_pl.png"},
      {true, false, 81, 40, "Podaj zakres stron", "Eksport od &strony", "&Ile kopii", "&Anuluj", "page_range_export_pl.png"},
      {false, true, 105, 64, "Enter page range", "Print &from page", "Cop&ies", "&Cancel", "page_range_en.png"},
      {true, true, 81, 40, "Enter page range", "Export &from page", "Cop&ies", "&Cancel", "page_range_export_en.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    SetEnglish(c.english);
    TFmMPrintPageRange d(nullptr, c.exportMode);
    EXPECT_EQ(d.ClientWidth(), 289);
    EXPECT_EQ(d.ClientHeight(), c.client_height);
    EXPECT_EQ(d.BtnOK->BoundsRect(), TRect(32, c.button_top, 32 + 83, c.button_top + 33));
    EXPECT_EQ(d.BtnCancel->BoundsRect(), TRect(176, c.button_top, 176 + 81, c.button_top + 33));
    EXPECT_EQ(d.EdFromPage->BoundsRect(), TRect(128, 8, 169, 32));
    EXPECT_EQ(d.EdToPage->BoundsRect(), TRect(240, 8, 281, 32));
    EXPECT_EQ(d.EdCopies->BoundsRect(), TRect(128, 32, 169, 56));
    EXPECT_EQ(TPoint(d.LblFromPage->Left(), d.LblFromPage->Top()), TPoint(8, 12));
    EXPECT_EQ(TPoint(d.LblToPage->Left(), d.LblToPage->Top()), TPoint(176, 12));
    EXPECT_EQ(TPoint(d.LblCopies->Left(), d.LblCopies->Top()), TPoint(8, 36));
    EXPECT_EQ(d.CaptionA(), A(c.caption));
    EXPECT_EQ(d.LblFromPage->CaptionA(), A(c.from_label));
    EXPECT_EQ(d.LblCopies->CaptionA(), A(c.copies_label));
    EXPECT_EQ(d.BtnCancel->CaptionA(), A(c.cancel));
    EXPECT_EQ(d.LblToPage->CaptionA(), A(c.english ? "&to page" : "&do strony"));
    EXPECT_EQ(d.LblFromPage->FocusControl(), d.EdFromPage);
    d.SetPageCount(12);
    d.SetFromPage(2);
    d.SetToPage(11);
    d.EdFromPage->SetText(u"3");
    d.EdToPage->SetText(u"12");
    d.EdCopies->SetText(u"1");
    EXPECT_TRUE(SaveControlToPng(&d, PngPath(c.png)));
  }
}

using ExportTypeDialog = FmDialogTest;

TEST_F(ExportTypeDialog, LayoutTextsAndChoice) {
  for (bool english : {false, true}) {
    SetEnglish(english);
    TFmMPrintExportType d(nullptr);
    EXPECT_EQ(d.ClientWidth(), 243);
    EXPECT_EQ(d.ClientHeight(), 171);
    EXPECT_EQ(d.LbFormat->BoundsRect(), TRect(8, 24, 233, 121));
    EXPECT_EQ(TPoint(d.LblFormat->Left(), d.LblFormat->Top()), TPoint(8, 4));
    EXPECT_EQ(d.BtnOK->BoundsRect(), TRect(24, 128, 107, 161));
    EXPECT_EQ(d.BtnCancel->BoundsRect(), TRect(136, 128, 217, 161));
    EXPECT_EQ(d.CaptionA(), A(english ? "Choose export type" : "Wybierz typ eksportu"));
    EXPECT_EQ(d.LblFormat->CaptionA(), A(english ? "Export file format" : "&Format pliku eksportu:"));
    EXPECT_EQ(d.BtnOK->CaptionA(), "&OK");
    EXPECT_EQ(d.BtnCancel->CaptionA(), A(english ? "&Cancel" : "&Anuluj"));
    d.LbFormat->Items()->Clear();
    for (const char* name : {"EMF", "Tekst", "PDF"}) d.LbFormat->Items()->Add(name);
    d.LbFormat->SetItemIndex(0);
    EXPECT_TRUE(SaveControlToPng(&d, PngPath(english ? "export_type_en.png" : "export_type_pl.png")));

    // The user picks the third type with the arrows and confirms with Enter;
    // Esc cancels.
    DriveNextModal([](TCustomForm* f) {
      auto* e = static_cast<TFmMPrintExportType*>(f);
      e->LbFormat->SetFocus();
      ProcessMessagesUntil([e] { return e->LbFormat->Focused(); }, 2000);
      Press(VK_DOWN);
      Press(VK_DOWN);
      Press(VK_RETURN);
    });
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.LbFormat->ItemIndex(), 2);
    DriveNextModal([](TCustomForm*) { Press(VK_ESCAPE); });
    EXPECT_EQ(d.ShowModal(), mrCancel);
  }
}

}  // namespace
