// Pages and band images: ownership and indices, the snapshot of a record
// and its restoring, and painting pages onto bitmaps and character maps.
#include <string>

#include "lib/print/tests/doc_fixture.h"
#include "lib/print/tests/paint_fixture.h"

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;

int Dev96(int tenths) { return tenths * 96 / 254; }

// A graphic document with one page, and a band of two columns and two
// rows (100 tenths each) and two fields, the second one a background over
// the second column.
struct OnePage {
  OnePage() : band("Detail", 100, 100) {
    band->Columns()->Add()->SetWidth(100);
    band->Rows()->Add()->SetHeight(100);
    second = AddSpanField(*band, 1, 1, 0, 1);
    second->SetBackground(true);
    second->SetBackgroundColor(kRed);
    page = new TMPrintPage(&doc, nullptr);
  }
  TMPrintBandImage* Place(const TRect& where) {
    TRect area = where;
    return page->AddBandImage(band.get(), area, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true);
  }
  TMPrintDocument doc{false};
  LoggedBand band;
  TMPrintField* second;
  TMPrintPage* page;
};

}  // namespace

TEST(PrintPages, SubpagesAndIndices) {
  TMPrintDocument doc(false);
  TMPrintPage* first = new TMPrintPage(&doc, nullptr);
  TMPrintPage* main = new TMPrintPage(&doc, nullptr);
  TMPrintPage* sub0 = new TMPrintPage(&doc, main);
  TMPrintPage* sub1 = new TMPrintPage(&doc, main);
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPages(1), main);
  EXPECT_FALSE(main->GetIsSubpage());
  EXPECT_TRUE(sub1->GetIsSubpage());
  EXPECT_EQ(main->GetSubpageIndex(), -1);
  EXPECT_EQ(sub1->GetSubpageIndex(), 1);
  EXPECT_EQ(sub1->GetPageIndex(), 1);
  EXPECT_EQ(main->GetSubpageCount(), 2);
  EXPECT_EQ(sub0->GetSubpageCount(), 0);
  EXPECT_EQ(PrintErrorOf([&] { sub0->GetSubpages(0); }), (std::pair<int, AnsiString>{936, "0"}));
  EXPECT_EQ(PrintErrorOf([&] { main->GetSubpages(2); }), (std::pair<int, AnsiString>{936, "2"}));
  EXPECT_EQ(PrintErrorOf([&] { new TMPrintPage(&doc, sub0); }), (std::pair<int, AnsiString>{939, ""}));
  EXPECT_EQ(main->GetSubpageCount(), 2);
  EXPECT_EQ(PrintErrorOf([&] { main->GetBandImages(0); }), (std::pair<int, AnsiString>{934, "0"}));
  EXPECT_EQ(DescriptionsOf([&] { main->GetBandImages(0); }).first, "Print document construction error");

  // Freeing a page or subpage takes it out of its owner's list.
  delete sub0;
  EXPECT_EQ(main->GetSubpageCount(), 1);
  EXPECT_EQ(sub1->GetSubpageIndex(), 0);
  delete first;
  EXPECT_EQ(main->GetPageIndex(), 0);
  EXPECT_EQ(sub1->GetPageIndex(), 0);
}

TEST(PrintPages, FreeingTheDocumentFreesEverything) {
  // Run under LeakSanitizer this shows nothing is left behind.
  auto doc = MakeDocument(false, 100, 250);
  LoggedBand detail("Detail", 100, 100);
  doc->AddMultipageRecords(2, 7, detail.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0);
  ASSERT_EQ(doc->GetPageCount(), 4);
  TMPrintBandImage* image = doc->GetPages(1)->GetSubpages(1)->GetBandImages(1);
  EXPECT_EQ(image->GetBandImageIndex(), 1);
  EXPECT_EQ(image->GetPrintDoc(), doc.get());
  delete image;
  EXPECT_EQ(doc->GetPages(1)->GetSubpages(1)->GetBandImageCount(), 1);
  doc->ClearPages();
  EXPECT_EQ(doc->GetPageCount(), 0);
  doc->AddRecordsInOneColumnEx(3, detail.get(), maLeftTop, {}, 0, "", nullptr, nullptr, false, 0);
  doc.reset();
}

TEST(PrintPages, SizesAreEncodedWithTheirActivity) {
  struct Case {
    bool active;
    int size;
    int stored;
  };
  const Case cases[] = {{true, 0, 1}, {false, 0, -1}, {true, 250, 251}, {false, 250, -251}};
  for (bool text : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(text) + " " + std::to_string(c.active) + " " + std::to_string(c.size));
      auto doc = MakeDocument(text, 1000, 1000);
      TMPrintPage* page = new TMPrintPage(doc.get(), nullptr);
      LoggedBand band("B", 10, 10);
      TMPrintColumn* col = band->Columns()->Add();
      TMPrintRow* row = band->Rows()->Add();
      if (text) {
        col->SetTextWidth(c.size);
        row->SetTextHeight(c.size);
      } else {
        col->SetWidth(c.size);
        row->SetHeight(c.size);
      }
      col->SetActive(c.active);
      row->SetActive(c.active);
      TRect area(0, 0, 1000, 1000);
      TMPrintBandImage* image =
          page->AddBandImage(band.get(), area, TMPrintRecordDescription(), maLeftTop, maLeftTop, false, false);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->ColumnSizes(1), c.stored);
      EXPECT_EQ(image->RowSizes(1), c.stored);
      EXPECT_EQ(image->ColumnSizes(0), 11);
      col->SetActive(!c.active);
      col->SetWidth(77);
      col->SetTextWidth(77);
      row->SetActive(!c.active);
      image->RestoreBandDetails();
      EXPECT_EQ(col->Active(), c.active);
      EXPECT_EQ(row->Active(), c.active);
      EXPECT_EQ(text ? col->TextWidth() : col->Width(), c.size);
      EXPECT_EQ(text ? row->TextHeight() : row->Height(), c.size);
    }
  }
}

TEST(PrintPages, SnapshotRestoresTheRecordAndRaisesOnRestore) {
  OnePage p;
  p.band.field->SetStyle(p.band->Styles()->Add());
  p.band.Placement = [&](const TMPrintRecordDescription& d) {
    p.band.field->Lines()->SetText(AnsiString("rec") + IntToStr(d.RecordIndex));
    p.band.field->SetFrame(2, d.RecordIndex % 2);
    p.band.field->SetAlignmentH(d.RecordIndex ? maCenter : maLeftTop);
    p.second->SetBackgroundColor(d.RecordIndex ? 0x123456 : kRed);
    p.band->SetTextCondensed(d.RecordIndex == 1);
  };
  TRect area(0, 0, 1000, 2000);
  TMPrintRecordDescription d;
  d.RecordCount = 2;
  TMPrintBandImage* first = p.page->AddBandImage(p.band.get(), area, d, maLeftTop, maLeftTop, false, false);
  d.RecordIndex = 1;
  d.Key = "second";
  TMPrintBandImage* second = p.page->AddBandImage(p.band.get(), area, d, maLeftTop, maLeftTop, false, false);
  std::vector<std::string> restored;
  p.band->OnRestore.Code = [&](TMPrintBand* b, TMPrintDocument* doc, const TMPrintRecordDescription& r) {
    EXPECT_EQ(b, p.band.get());
    EXPECT_EQ(doc, &p.doc);
    restored.push_back(std::string(r.Key) + ":" + WideToUtf8(p.band.field->Lines()->Strings(0)));
  };
  first->RestoreBandDetails();
  EXPECT_EQ(p.band.field->GetFrame(2), 0);
  EXPECT_EQ(p.band.field->AlignmentH(), maLeftTop);
  EXPECT_EQ(p.second->BackgroundColor(), kRed);
  EXPECT_FALSE(p.band->TextCondensed());
  second->RestoreBandDetails();
  EXPECT_EQ(p.band.field->GetFrame(2), 1);
  EXPECT_EQ(p.band.field->AlignmentH(), maCenter);
  EXPECT_EQ(p.second->BackgroundColor(), 0x123456);
  EXPECT_TRUE(p.band->TextCondensed());
  EXPECT_EQ(restored, (std::vector<std::string>{":rec0", "second:rec1"}));
  EXPECT_EQ(second->FieldImageCount(), 2);
  EXPECT_TRUE(second->TextCondensed());

  // A field that keeps no details shows what the band holds when painted.
  p.band.field->SetStoreDetails(false);
  p.band.field->Lines()->SetText("now");
  first->RestoreBandDetails();
  EXPECT_EQ(restored.back(), ":now");
}

TEST(PrintPages, HiddenAndOutlyingFieldsAreNeitherPaintedNorRestored) {
  OnePage p;
  p.second->Lines()->SetText("kept");
  bool hide = true;
  p.band.Placement = [&](const TMPrintRecordDescription&) { p.second->SetHidden(hide); };
  TMPrintBandImage* hidden = p.Place(TRect(0, 0, 1000, 1000));
  EXPECT_FALSE(hidden->FieldImages(1).Visible);
  EXPECT_TRUE(hidden->FieldImages(0).Visible);
  hide = false;
  TMPrintBandImage* shown = p.Place(TRect(0, 0, 1000, 1000));
  ASSERT_TRUE(shown->FieldImages(1).Visible);
  EXPECT_EQ(shown->FieldImages(1).Position, TRect(100, 0, 200, 200));
  // An image 100 wide: the second column (from 100 on) lies beyond it.
  auto* narrow = new TMPrintBandImage(p.page, p.band.get(), TRect(0, 0, 100, 200), TMPrintRecordDescription());
  EXPECT_FALSE(narrow->FieldImages(1).Visible);
  EXPECT_TRUE(narrow->FieldImages(0).Visible);

  p.second->Lines()->SetText("changed");
  p.band.Placement = nullptr;
  auto bmp = WhiteBitmap(100, 100);
  hidden->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, 0, 0));
  EXPECT_EQ(p.second->Lines()->Strings(0), u"changed");  // not restored
  shown->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  EXPECT_EQ(PixelAt(*bmp, Dev96(150), 10), kRed);
  EXPECT_EQ(p.second->Lines()->Strings(0), u"kept");
}

TEST(PrintPages, PagePaintClipsByImageAndTreatsResolutionZeroAsOne) {
  OnePage p;
  p.Place(TRect(0, 0, 1000, 1000));    // 0..200 across
  p.Place(TRect(254, 0, 1000, 1000));  // one inch to the right
  new TMPrintBandImage(p.page, p.band.get(), TRect(0, 500, 0, 700), TMPrintRecordDescription());
  std::vector<int> painted;
  p.band->OnRestore.Code = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) {
    painted.push_back(static_cast<int>(painted.size()));
  };
  auto bmp = WhiteBitmap(300, 100);
  // At 100 dpi the first image ends at 200 tenths = 78.7 pixels: a clip
  // from pixel 79 on meets it on its edge (79 pixels = 200.66 tenths, taken
  // down to 200).
  TRect clip(79, 0, 300, 100);
  p.page->Paint(bmp->Canvas(), 0, 0, 100, 100, pctxDocPreview, &clip);
  EXPECT_EQ(painted.size(), 2u);
  clip = TRect(80, 0, 300, 100);
  painted.clear();
  p.page->Paint(bmp->Canvas(), 0, 0, 100, 100, pctxDocPreview, &clip);
  EXPECT_EQ(painted.size(), 1u);
  painted.clear();
  // The empty image is never painted; at resolution 0 (as 1) every image
  // lies within the clip's tenths.
  p.page->Paint(bmp->Canvas(), 0, 0, 0, 0, pctxDocPreview, nullptr);
  EXPECT_EQ(painted.size(), 2u);
  // The page origin moves every image.
  painted.clear();
  p.page->Paint(bmp->Canvas(), -1000, 0, 100, 100, pctxDocPreview, nullptr);
  EXPECT_EQ(painted.size(), 0u);
}

TEST(PrintPages, FinallyHiddenOnPagesOnlyForDrivers) {
  OnePage p;
  p.second->SetFinallyHidden(true);
  p.Place(TRect(0, 0, 1000, 1000));
  for (auto [context, red] : {std::pair{pctxDocPreview, true}, std::pair{pctxEMF, true},
                              std::pair{pctxDriver, false}, std::pair{pctxDriverNoRaster, false}}) {
    auto bmp = WhiteBitmap(100, 100);
    p.page->Paint(bmp->Canvas(), 0, 0, 96, 96, context, nullptr);
    EXPECT_EQ(PixelAt(*bmp, 50, 10), red ? kRed : kWhite) << context;
  }
}

TEST(PrintPages, TextPagesDropTheGapAndPickTheCondensedMap) {
  auto doc = MakeDocument(true, 80, 100);
  TMPrintPage* page = new TMPrintPage(doc.get(), nullptr);
  LoggedBand band("T", 10, 3);
  band.field->Lines()->SetText("X");
  bool condensed = false;
  band.Placement = [&](const TMPrintRecordDescription&) { band->SetTextCondensed(condensed); };
  auto place = [&](int top) {
    TRect area(0, top, 80, 100);
    page->AddBandImage(band.get(), area, TMPrintRecordDescription(), maLeftTop, maLeftTop, false, false);
  };
  place(50);
  place(49);
  condensed = true;
  place(60);
  TMPrintCharMap normal(80, 100), compact(135, 100);
  auto at = [](TMPrintCharMap& m, int x, int y) { return m.Chars(x, y)->Character; };
  page->TextPaint(&normal, &compact, 0, 0, 0, 30, 50);
  EXPECT_EQ(at(normal, 0, 30), 'X');  // 50..52 moved to 30..32
  EXPECT_EQ(at(normal, 0, 50), 0);
  EXPECT_EQ(at(normal, 0, 49), 'X');  // 49..51 stays
  EXPECT_EQ(at(compact, 0, 40), 'X');
  for (auto [gapTop, gapBottom] : {std::pair{30, 30}, std::pair{-1, -1}}) {
    normal.Clear();
    page->TextPaint(&normal, &compact, 0, 0, 0, gapTop, gapBottom);
    EXPECT_EQ(at(normal, 0, 50), 'X');
    EXPECT_EQ(at(normal, 0, 30), 0);
  }
  // A window of the page: page cell (x, y) lands in map cell (x - left, y - top).
  TMPrintCharMap window(10, 10);
  page->TextPaint(&window, &compact, -2, 0, 45, -1, -1);
  EXPECT_EQ(window.Chars(2, 4)->Character, 'X');
  EXPECT_EQ(window.Chars(2, 5)->Character, 'X');
}

TEST(PrintPages, ChangedBandRefusesToRestore) {
  OnePage p;
  TMPrintBandImage* image = p.Place(TRect(0, 0, 1000, 1000));
  // Another field in place of the second one: same count, another field.
  delete p.second;
  AddSpanField(*p.band, 0, 0, 0, 0);
  EXPECT_EQ(PrintErrorOf([&] { image->RestoreBandDetails(); }), (std::pair<int, AnsiString>{932, "Detail"}));
  auto bmp = WhiteBitmap(10, 10);
  EXPECT_EQ(PrintErrorOf([&] { image->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr); }).first, 932);
  EXPECT_EQ(PrintErrorOf([&] { p.doc.CountAndModifyRecords(p.band.get()); }).first, 0);  // no handler: only counts
  p.band->Columns()->Add();
  TMPrintCharMap map(10, 10);
  EXPECT_EQ(PrintErrorOf([&] { image->TextPaint(&map, 0, 0); }).first, 932);
  // A band left as it was restores.
  TMPrintBandImage* fresh = p.Place(TRect(0, 0, 1000, 1000));
  EXPECT_EQ(PrintErrorOf([&] { fresh->RestoreBandDetails(); }).first, 0);
}

TEST(PrintPages, NestedPaintOfTheSameBandIsRefused) {
  OnePage p;
  TMPrintBandImage* first = p.Place(TRect(0, 0, 1000, 1000));
  TMPrintBandImage* second = p.Place(TRect(0, 0, 1000, 1000));
  auto bmp = WhiteBitmap(50, 50);
  int nested = 0;
  p.band->OnRestore.Code = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) {
    if (nested++ == 0) second->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  };
  EXPECT_EQ(PrintErrorOf([&] { first->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr); }),
            (std::pair<int, AnsiString>{931, "Detail"}));
  // The guard is released: painting works again.
  p.band->OnRestore.Code = nullptr;
  EXPECT_EQ(PrintErrorOf([&] { second->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr); }).first, 0);
  // A different band may be painted from inside a paint.
  OnePage other;
  TMPrintBandImage* elsewhere = other.Place(TRect(0, 0, 1000, 1000));
  p.band->OnRestore.Code = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) {
    elsewhere->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  };
  EXPECT_EQ(PrintErrorOf([&] { first->Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr); }).first, 0);
}
