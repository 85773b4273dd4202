// Paginating runs of records: where images land, what the placement event
// hears, headers and footers, subpages, the revision of placed records and
// the page bounds, in graphic and in text documents.
#include <string>

#include "lib/print/tests/doc_fixture.h"

namespace {

class Pagination : public ::testing::TestWithParam<bool> {
 protected:
  bool Text() const { return GetParam(); }
};

std::string Trace(const TMPrintRecordDescription& d) {
  return "p" + std::to_string(d.PageIndex) + "/" + std::to_string(d.SubpageIndex) + " r" +
         std::to_string(d.RecordIndex) + "/" + std::to_string(d.RecordCount) + " i" + std::to_string(d.IndexOnPage) +
         (d.LastOnPage ? " last" : "");
}

std::vector<std::string> Traces(const std::vector<TMPrintRecordDescription>& log) {
  std::vector<std::string> out;
  for (const auto& d : log) out.push_back(Trace(d));
  return out;
}

}  // namespace

TEST_P(Pagination, RunOfNothingPlacesNothing) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 40);
  int top = 7, bottom = 9;
  for (int count : {0, -3})
    EXPECT_EQ(doc->AddRecordsInOneColumnEx(count, detail.get(), maLeftTop, {}, 0, "", &top, &bottom, false, 0), 0);
  EXPECT_EQ(doc->GetPageCount(), 0);
  EXPECT_EQ(top, 7);
  EXPECT_EQ(bottom, 9);
  EXPECT_TRUE(detail.Log.empty());
}

TEST_P(Pagination, ThreeRecordsOfWhichTwoFit) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 40);
  detail.Placement = [&](const TMPrintRecordDescription& d) {
    EXPECT_EQ(d.Kind, 5);
    EXPECT_EQ(d.Key, "K");
  };
  // The first run of an empty document starts a page whatever top says.
  int top = 30, bottom = 60;
  EXPECT_EQ(doc->AddRecordsInOneColumnEx(3, detail.get(), maLeftTop, {}, 5, "K", &top, &bottom, false, 0), 3);
  EXPECT_EQ(detail.Document, doc.get());
  const std::vector<std::string> expected = {"p0/-1 r0/3 i0",      "p0/-1 r1/3 i1",     "p0/-1 r2/3 i2 last",
                                             "p0/-1 r1/3 i1 last", "p1/-1 r2/3 i0 last"};
  EXPECT_EQ(Traces(detail.Log), expected);
  ASSERT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(doc->GetPages(0)->GetBandImageCount(), 2);
  EXPECT_EQ(PlacementOf(doc->GetPages(0), 1), TRect(0, 40, 50, 80));
  EXPECT_TRUE(doc->GetPages(0)->GetBandImages(1)->Description().LastOnPage);
  EXPECT_EQ(PlacementOf(doc->GetPages(1), 0), TRect(0, 0, 50, 40));
  EXPECT_EQ(top, 40);
  EXPECT_EQ(bottom, 100);

  // The next run goes on below, on the same page.
  detail.Log.clear();
  EXPECT_EQ(doc->AddRecordsInOneColumnEx(1, detail.get(), maLeftTop, {}, 5, "K", &top, &bottom, false, 0), 1);
  EXPECT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(PlacementOf(doc->GetPages(1), 1), TRect(0, 40, 50, 80));
  EXPECT_EQ(Traces(detail.Log), std::vector<std::string>{"p1/-1 r0/1 i0 last"});

  // No free band left (top beyond the page, or bottom not below top): a new page.
  for (auto [t, b] : {std::pair{150, 100}, std::pair{60, 60}}) {
    top = t;
    bottom = b;
    const int pages = doc->GetPageCount();
    doc->AddRecordsInOneColumnEx(1, detail.get(), maLeftTop, {}, 5, "K", &top, &bottom, false, 0);
    EXPECT_EQ(doc->GetPageCount(), pages + 1);
  }
}

TEST_P(Pagination, LastReserveIsKeptBelowTheLastRecord) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 40);
  int top = 0, bottom = 100;
  EXPECT_EQ(doc->AddRecordsInOneColumnEx(2, detail.get(), maLeftTop, {}, 0, "", &top, &bottom, false, 30), 2);
  ASSERT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(doc->GetPages(0)->GetBandImageCount(), 1);
  EXPECT_EQ(doc->GetPages(1)->GetBandImageCount(), 1);
  EXPECT_EQ(top, 40);
  // With room for the reserve both stay on one page.
  auto doc2 = MakeDocument(Text(), 50, 100);
  EXPECT_EQ(doc2->AddRecordsInOneColumnEx(2, detail.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 20), 2);
  EXPECT_EQ(doc2->GetPageCount(), 1);
}

TEST_P(Pagination, TooTallRecordFailsAfterItsPageWasAdded) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand header("Head", 50, 10);
  LoggedBand detail("Detail", 50, 95);
  const auto [code, text] = PrintErrorOf([&] {
    doc->AddRecordsInOneColumn(1, detail.get(), maLeftTop, header.get(), maLeftTop, nullptr, maLeftTop, 0, "",
                               nullptr, nullptr, false, 0);
  });
  EXPECT_EQ(code, 943);
  EXPECT_EQ(text, "Detail");
  ASSERT_EQ(doc->GetPageCount(), 1);
  EXPECT_EQ(doc->GetPages(0)->GetBandImageCount(), 1);  // the header stays
  EXPECT_EQ(doc->GetPages(0)->GetBandImages(0)->Band(), header.get());
}

TEST_P(Pagination, HeadersAndFootersFrameEveryPage) {
  auto doc = MakeDocument(Text(), 60, 100);
  LoggedBand header("Head", 40, 10);
  LoggedBand footer("Foot", 20, 15);
  LoggedBand detail("Detail", 60, 30);
  int top = 0, bottom = 0;
  EXPECT_EQ(doc->AddRecordsInOneColumn(4, detail.get(), maLeftTop, header.get(), maCenter, footer.get(),
                                       maRightBottom, 1, "x", &top, &bottom, false, 0),
            4);
  EXPECT_EQ(doc->HeaderBand, header.get());
  EXPECT_EQ(doc->FooterAlignment, maRightBottom);
  EXPECT_FALSE(doc->HeaderFooterIgnoreWidth);
  // 75 free lines between header and footer: two records a page.
  ASSERT_EQ(doc->GetPageCount(), 2);
  for (int p = 0; p < 2; ++p) {
    TMPrintPage* page = doc->GetPages(p);
    ASSERT_EQ(page->GetBandImageCount(), 4);
    EXPECT_EQ(PlacementOf(page, 0), TRect(10, 0, 50, 10));
    EXPECT_EQ(PlacementOf(page, 1), TRect(40, 85, 60, 100));
    EXPECT_EQ(PlacementOf(page, 2), TRect(0, 10, 60, 40));
    EXPECT_EQ(page->GetMaxBodyBottom(), 70);
    EXPECT_EQ(page->GetMinFooterTop(), 85);
  }
  EXPECT_EQ(top, 70);
  EXPECT_EQ(bottom, 85);
  EXPECT_EQ(Traces(header.Log), (std::vector<std::string>{"p0/-1 r0/1 i0 last", "p1/-1 r0/1 i0 last"}));

  // A header or footer too tall for the page.
  auto small = MakeDocument(Text(), 60, 12);
  int t = 0, b = 12;
  EXPECT_EQ(PrintErrorOf([&] {
              small->SimpleNewPage(small.get(), new TMPrintPage(small.get(), nullptr), 0, "", t, b);
            }),
            (std::pair<int, AnsiString>{0, ""}));  // no header or footer set: nothing placed
  TMPrintPage* page = small->GetPages(0);
  EXPECT_EQ(PrintErrorOf([&] { page->AddFooterBandImage(footer.get(), t, b, maLeftTop, 0, "", false); }),
            (std::pair<int, AnsiString>{942, "Foot"}));
  t = 5;
  EXPECT_EQ(PrintErrorOf([&] { page->AddHeaderBandImage(header.get(), t, b, maLeftTop, 0, "", false); }),
            (std::pair<int, AnsiString>{941, "Head"}));
  EXPECT_EQ(DescriptionsOf([&] { page->AddHeaderBandImage(header.get(), t, b, maLeftTop, 0, "", false); }),
            (std::pair<AnsiString, AnsiString>{"Header 'Head' does not fit to a page",
                                               "Nag\xB3\xF3wek 'Head' nie mie\x9C\x63i si\xEA na stronie"}));
  EXPECT_EQ(page->GetBandImageCount(), 0);
}

TEST_P(Pagination, AlignmentAndWidthTests) {
  auto doc = MakeDocument(Text(), 10, 100);
  TMPrintPage* page = new TMPrintPage(doc.get(), nullptr);
  LoggedBand seven("Seven", 7, 5);
  TMPrintRecordDescription d;
  TRect area(0, 0, 10, 100);
  ASSERT_NE(page->AddBandImage(seven.get(), area, d, maCenter, maLeftTop, false, false), nullptr);
  EXPECT_EQ(area, TRect(1, 0, 8, 5));
  area = TRect(0, 0, 10, 100);
  page->AddBandImage(seven.get(), area, d, maRightBottom, maRightBottom, false, false);
  EXPECT_EQ(area, TRect(3, 95, 10, 100));
  EXPECT_EQ(page->MinFooterTop, 95);
  EXPECT_EQ(page->MaxBodyBottom, 5);

  LoggedBand wide("Wide", 15, 5);
  area = TRect(0, 0, 10, 100);
  EXPECT_EQ(page->AddBandImage(wide.get(), area, d, maCenter, maLeftTop, false, false), nullptr);
  EXPECT_EQ(area, TRect(0, 0, 10, 100));
  ASSERT_NE(page->AddBandImage(wide.get(), area, d, maCenter, maLeftTop, true, false), nullptr);
  EXPECT_EQ(area, TRect(-2, 0, 13, 5));
  area = TRect(0, 0, 10, 3);
  EXPECT_EQ(page->AddBandImage(wide.get(), area, d, maLeftTop, maLeftTop, true, false), nullptr);
  EXPECT_NE(page->AddBandImage(wide.get(), area, d, maLeftTop, maLeftTop, true, true), nullptr);
}

TEST(DocumentSettings, CondensedBandsMeasureAgainstTheCondensedWidth) {
  TMPrintDocument doc(true);
  LoggedBand band("Wide", 100, 5);
  EXPECT_EQ(PrintErrorOf([&] {
              doc.AddRecordsInOneColumnEx(1, band.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0);
            }).first,
            943);
  band->SetTextCondensed(true);
  EXPECT_EQ(doc.AddRecordsInOneColumnEx(1, band.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0), 1);
  EXPECT_EQ(doc.LineWidth(band.get()), 135);
  // A graphic document measures every band against the page width.
  TMPrintDocument graphic(false);
  EXPECT_EQ(graphic.LineWidth(band.get()), 2000);
}

TEST(DocumentSettings, SizesBelowOneAreStoredAsOne) {
  TMPrintDocument doc(false);
  EXPECT_EQ(doc.PageWidth(), 2000);
  EXPECT_EQ(doc.PageHeight(), 2870);
  EXPECT_EQ(doc.TextNormalWidth(), 80);
  EXPECT_EQ(doc.TextCondensedWidth(), 135);
  EXPECT_EQ(doc.TextHeight(), 50);
  EXPECT_EQ(doc.CurrentCopy, -1);
  EXPECT_EQ(doc.HeaderAlignment, maCenter);
  EXPECT_TRUE(doc.HeaderFooterIgnoreWidth);
  for (int v : {0, -5}) {
    doc.SetPageWidth(v);
    doc.SetPageHeight(v);
    doc.SetTextNormalWidth(v);
    doc.SetTextCondensedWidth(v);
    doc.SetTextHeight(v);
    EXPECT_EQ(doc.PageWidth() + doc.PageHeight() + doc.TextNormalWidth() + doc.TextCondensedWidth() +
                  doc.TextHeight(),
              5);
  }
  EXPECT_EQ(PrintErrorOf([&] { doc.GetPages(0); }), (std::pair<int, AnsiString>{938, "0"}));
  EXPECT_EQ(PrintErrorOf([&] { doc.GetPages(-1); }), (std::pair<int, AnsiString>{938, "-1"}));
}

TEST_P(Pagination, SubpagesCarryTheSameRecords) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 40);
  int newPages = 0;
  doc->OnNewPage.Code = [&](TMPrintDocument*, TMPrintPage* page, int, const AnsiString&, int& t, int& b) {
    ++newPages;
    EXPECT_EQ(t, 0);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(page->GetBandImageCount(), 0);
  };
  int top = 0, bottom = 100;
  EXPECT_EQ(doc->AddMultipageRecords(2, 3, detail.get(), maLeftTop, {}, 0, "", &top, &bottom, false, 0), 3);
  ASSERT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(newPages, 6);
  for (int p = 0; p < 2; ++p) {
    TMPrintPage* page = doc->GetPages(p);
    ASSERT_EQ(page->GetSubpageCount(), 2);
    for (int s = 0; s < 2; ++s) {
      TMPrintPage* sub = page->GetSubpages(s);
      EXPECT_EQ(sub->GetBandImageCount(), page->GetBandImageCount());
      EXPECT_EQ(sub->GetBandImages(0)->Description().RecordIndex, page->GetBandImages(0)->Description().RecordIndex);
      EXPECT_EQ(sub->GetBandImages(0)->Description().SubpageIndex, s);
      EXPECT_EQ(sub->GetBandImages(0)->Description().PageIndex, p);
    }
  }
  // A second run continues on the last page and on its subpages.
  EXPECT_EQ(doc->AddMultipageRecords(2, 1, detail.get(), maLeftTop, {}, 0, "", &top, &bottom, false, 0), 1);
  EXPECT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(doc->GetPages(1)->GetBandImageCount(), 2);
  EXPECT_EQ(doc->GetPages(1)->GetSubpages(1)->GetBandImageCount(), 2);
  EXPECT_EQ(PlacementOf(doc->GetPages(1)->GetSubpages(1), 1), TRect(0, 40, 50, 80));
  EXPECT_EQ(newPages, 6);
}

TEST_P(Pagination, CountAndModifyRecordsRevisesEveryImage) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 40);
  LoggedBand other("Other", 50, 10);
  detail.Placement = [&](const TMPrintRecordDescription& d) {
    detail.field->Lines()->SetText(AnsiString("record ") + IntToStr(d.RecordIndex));
  };
  doc->AddMultipageRecords(1, 3, detail.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0);
  doc->AddRecordsInOneColumnEx(1, other.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0);
  EXPECT_EQ(doc->CountAndModifyRecords(detail.get()), 6);  // 3 on main pages, 3 on subpages
  EXPECT_EQ(doc->CountAndModifyRecords(other.get()), 1);
  LoggedBand none("None", 5, 5);
  EXPECT_EQ(doc->CountAndModifyRecords(none.get()), 0);

  std::vector<std::string> seen;
  detail->OnModification.Code = [&](TMPrintBand*, TMPrintDocument* d, const TMPrintRecordDescription& r) {
    EXPECT_EQ(d, doc.get());
    seen.push_back(WideToUtf8(detail.field->Lines()->Strings(0)) + "@" + Trace(r));
    detail.field->Lines()->SetText("changed");
  };
  EXPECT_EQ(doc->CountAndModifyRecords(detail.get()), 6);
  const std::vector<std::string> expected = {"record 0@p0/-1 r0/3 i0",      "record 1@p0/-1 r1/3 i1 last",
                                             "record 0@p0/0 r0/3 i0",       "record 1@p0/0 r1/3 i1 last",
                                             "record 2@p1/-1 r2/3 i0 last", "record 2@p1/0 r2/3 i0 last"};
  EXPECT_EQ(seen, expected);
  TMPrintBandImage* image = doc->GetPages(1)->GetBandImages(0);
  ASSERT_EQ(image->Band(), detail.get());
  EXPECT_EQ(image->FieldImages(0).LinesText, u"changed\r\n");
}

TEST_P(Pagination, ComputeRecordsHeightSumsEveryRecord) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand detail("Detail", 50, 10);
  detail.Placement = [&](const TMPrintRecordDescription& d) { detail.SetSize(50, 10 + d.RecordIndex); };
  EXPECT_EQ(doc->ComputeRecordsHeight(detail.get(), 3, 2, "k"), 10 + 11 + 12);
  EXPECT_EQ(Traces(detail.Log), (std::vector<std::string>{"p0/-1 r0/3 i0", "p0/-1 r1/3 i1", "p0/-1 r2/3 i2 last"}));
  EXPECT_EQ(doc->GetPageCount(), 0);
  EXPECT_EQ(doc->ComputeRecordsHeight(detail.get(), 0, 2, "k"), 0);
}

TEST_P(Pagination, PageBoundsTakeTheSubpagesIn) {
  auto doc = MakeDocument(Text(), 50, 100);
  LoggedBand footer("Foot", 50, 60);
  LoggedBand body("Body", 50, 30);
  TMPrintPage* page = new TMPrintPage(doc.get(), nullptr);
  TMPrintPage* sub = new TMPrintPage(doc.get(), page);
  EXPECT_EQ(page->GetMaxBodyBottom(), 0);
  EXPECT_EQ(page->GetMinFooterTop(), 0);
  int t = 0, b = 100;
  page->AddFooterBandImage(footer.get(), t, b, maLeftTop, 0, "", false);
  EXPECT_EQ(page->MinFooterTop, 40);
  EXPECT_EQ(page->GetMinFooterTop(), 0);  // the subpage has no footer
  EXPECT_EQ(sub->GetMinFooterTop(), 0);
  t = 0;
  b = 100;
  sub->AddHeaderBandImage(body.get(), t, b, maLeftTop, 0, "", false);
  EXPECT_EQ(page->GetMaxBodyBottom(), 30);
  EXPECT_EQ(page->MaxBodyBottom, -1);
  page->ClearBandImages();
  EXPECT_EQ(page->MinFooterTop, -1);
  EXPECT_EQ(sub->GetBandImageCount(), 1);  // subpages keep their images
}

INSTANTIATE_TEST_SUITE_P(Modes, Pagination, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Text" : "Graphic"; });
