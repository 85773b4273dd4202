// How fields refer to columns, rows and styles of their band, and how the
// references follow deletion, copying and clearing.
#include "lib/print/tests/band_fixture.h"

namespace {

struct Span {
  int begin, end;
  friend bool operator==(const Span&, const Span&) = default;
};

Span ColsOf(const TMPrintField* f) { return {IndexOf(f->ColBegin()), IndexOf(f->ColEnd())}; }

TEST(BandReferences, DeletingAColumnMendsTheSpansOnIt) {
  struct Case {
    const char* what;
    Span span;       // column indices before the deletion
    int deleted;     // index of the deleted column
    Span expected;   // indices after it
  };
  const Case cases[] = {
      {"begin moves toward the end", {2, 4}, 2, {2, 3}},
      {"end moves toward the begin", {2, 4}, 4, {2, 3}},
      {"single column loses both ends", {2, 2}, 2, {-1, -1}},
      {"reversed span losing its begin", {4, 2}, 4, {3, 2}},
      {"reversed span losing its end", {4, 2}, 2, {3, 2}},
      {"untouched span shifts", {0, 1}, 3, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMPrintBand band(nullptr);
    AddGrid(band, 6, 1);
    TMPrintField* f = AddSpanField(band, c.span.begin, c.span.end, 0, 0);
    band.Columns()->Delete(c.deleted);
    EXPECT_EQ(ColsOf(f), c.expected);
  }
}

TEST(BandReferences, SettersResolveByNameAndKeepTheSpanWhole) {
  TMPrintBand band(nullptr);
  AddGrid(band, 4, 1);
  TMPrintBand other(nullptr);
  AddGrid(other, 4, 1);
  TMPrintColumns* cols = band.Columns();

  TMPrintField* f = band.Fields()->Add();
  f->SetColBegin(other.Columns()->GetColumns(2));  // another band's "Column3"
  EXPECT_EQ(f->ColBegin(), cols->GetColumns(2));
  EXPECT_EQ(f->ColEnd(), cols->GetColumns(2));

  struct Case {
    const char* what;
    Span start;
    bool begin;  // which setter
    int value;   // index in this band, -1 none, -2 an unnamed column
    Span expected;
  };
  const Case cases[] = {
      {"begin none shrinks to the end", {1, 3}, true, -1, {3, 3}},
      {"end none shrinks to the begin", {1, 3}, false, -1, {1, 1}},
      {"begin none on one column clears", {2, 2}, true, -1, {-1, -1}},
      {"end none on one column clears", {2, 2}, false, -1, {-1, -1}},
      {"unnamed column counts as none", {1, 3}, true, -2, {3, 3}},
      {"end moves alone", {1, 3}, false, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMPrintBand b(nullptr);
    AddGrid(b, 4, 1);
    TMPrintField* g = AddSpanField(b, c.start.begin, c.start.end, 0, 0);
    TMPrintColumn* value = nullptr;
    if (c.value >= 0) value = b.Columns()->GetColumns(c.value);
    if (c.value == -2) {
      value = b.Columns()->Add();
      value->SetName("");
    }
    if (c.begin) g->SetColBegin(value);
    else g->SetColEnd(value);
    EXPECT_EQ(ColsOf(g), c.expected);
  }

  // Setting the same begin again is no change: nothing is reported.
  CountingEditor* editor = new CountingEditor;
  band.Editor = editor;
  f->SetColBegin(cols->GetColumns(2));
  EXPECT_TRUE(editor->Items.empty());
  f->SetColEnd(cols->GetColumns(3));
  EXPECT_EQ(editor->Items, std::vector<TPersistent*>{nullptr});
}

TEST(BandReferences, RowsSaveTheFieldsThatAdjustThem) {
  TMPrintBand band(nullptr);
  AddGrid(band, 1, 4);
  TMPrintRows* rows = band.Rows();
  TMPrintField* f = AddSpanField(band, 0, 0, 2, 0);  // reversed: rows 3 down to 1
  TMPrintField* plain = AddSpanField(band, 0, 0, 0, 3);
  (void)plain;
  f->SetAdjustRows(true);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto& saved = rows->GetRows(k)->AutoAdjustingFields();
    EXPECT_EQ(saved, k <= 2 ? std::vector<TMPrintField*>{f} : std::vector<TMPrintField*>{});
  }
  // Moving an end of an adjusting field makes the rows save again.
  f->SetRowBegin(rows->GetRows(3));
  EXPECT_EQ(rows->GetRows(3)->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
  // A size change does not rebuild the lists.
  f->SetAdjustRows(false);
  rows->GetRows(0)->SaveAutoAdjustingFields();
  EXPECT_TRUE(rows->GetRows(0)->AutoAdjustingFields().empty());
}

TEST(BandReferences, DeletedFieldLeavesTheRowsLists) {
  TMPrintBand band(nullptr);
  AddGrid(band, 1, 2);
  TMPrintField* f = AddSpanField(band, 0, 0, 0, 1);
  f->Lines()->Add("x");
  f->SetAdjustRows(true);
  ASSERT_EQ(band.Rows()->GetRows(1)->AutoAdjustingFields().size(), 1u);
  band.Fields()->Delete(0);
  EXPECT_TRUE(band.Rows()->GetRows(1)->AutoAdjustingFields().empty());
  band.Rows()->GetRows(1)->AutoAdjustToFields(true, false);  // nothing freed is measured
  EXPECT_EQ(band.Rows()->GetRows(1)->TextHeight(), 1);
}

TEST(BandReferences, DeletedStyleAndRowAreForgotten) {
  TMPrintBand band(nullptr);
  AddGrid(band, 2, 3);
  TMPrintStyle* s = band.Styles()->Add();
  TMPrintField* a = AddSpanField(band, 0, 1, 0, 2);
  TMPrintField* b = AddSpanField(band, 0, 0, 1, 1);
  a->SetStyle(s);
  b->SetStyle(s);
  TMPrintBand other(nullptr);
  other.Styles()->Add();
  b->SetStyle(other.Styles()->GetStyles(0));  // "Style1" of another band: this band's
  EXPECT_EQ(b->Style(), s);

  band.Styles()->Delete(0);
  EXPECT_EQ(a->Style(), nullptr);
  EXPECT_EQ(b->Style(), nullptr);

  band.Rows()->Delete(1);
  EXPECT_EQ(IndexOf(a->RowBegin()), 0);
  EXPECT_EQ(IndexOf(a->RowEnd()), 1);
  EXPECT_EQ(b->RowBegin(), nullptr);
  EXPECT_EQ(b->RowEnd(), nullptr);
  TRect r;
  EXPECT_FALSE(b->GetPosition(r));
  EXPECT_EQ(r, TRect(-1, -1, -1, -1));
}

TEST(BandReferences, ForceAssignCopiesIntoTheBandsOwnItems) {
  TMPrintBand source(nullptr);
  AddGrid(source, 3, 2);
  source.Styles()->Add()->SetName("Bold");
  TMPrintField* sf = AddSpanField(source, 2, 0, 0, 1);
  sf->SetName("Total");
  sf->SetStyle(source.Styles()->GetStyles(0));
  sf->SetAdjustRows(true);
  sf->SetOwnerDraw(true);
  sf->Lines()->SetText("a\r\nb");
  source.SetTextCondensed(true);

  TMPrintBand copy(nullptr);
  int placements = 0;
  copy.OnPlacement.Code = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) { ++placements; };
  copy.Fields()->Add();
  copy.ForceAssign(&source);

  ASSERT_EQ(copy.Columns()->Count(), 3);
  ASSERT_EQ(copy.Rows()->Count(), 2);
  ASSERT_EQ(copy.Fields()->Count(), 1);
  TMPrintField* cf = copy.FieldByName("Total");
  EXPECT_EQ(cf->ColBegin(), copy.Columns()->GetColumns(2));
  EXPECT_EQ(cf->ColEnd(), copy.Columns()->GetColumns(0));
  EXPECT_EQ(cf->RowEnd(), copy.Rows()->GetRows(1));
  EXPECT_EQ(cf->Style(), copy.StyleByName("Bold"));
  EXPECT_TRUE(cf->AdjustRows());
  EXPECT_FALSE(cf->OwnerDraw());  // not copied
  EXPECT_EQ(cf->Lines()->Count(), 2);
  EXPECT_TRUE(copy.TextCondensed());
  EXPECT_EQ(copy.Rows()->GetRows(1)->AutoAdjustingFields(), std::vector<TMPrintField*>{cf});
  copy.OnPlacement(&copy, nullptr, TMPrintRecordDescription());
  EXPECT_EQ(placements, 1);  // its own handler stays

  copy.ForceAssign(&copy);
  EXPECT_EQ(copy.Fields()->Count(), 1);
  copy.ForceAssign(nullptr);
  EXPECT_EQ(copy.Columns()->Count() + copy.Rows()->Count() + copy.Styles()->Count() + copy.Fields()->Count(), 0);
  EXPECT_FALSE(copy.TextCondensed());
  EXPECT_TRUE(static_cast<bool>(copy.OnPlacement));
}

TEST(BandReferences, BracketsCloseWhenANotificationThrows) {
  TMPrintBand source(nullptr);
  AddGrid(source, 2, 2);
  AddSpanField(source, 0, 1, 0, 1);
  TMPrintBand band(nullptr);
  AddGrid(band, 1, 1);
  auto* editor = new CountingEditor;
  band.Editor = editor;
  editor->Refuse = true;
  EXPECT_THROW(band.ForceAssign(&source), Exception);
  for (TCollection* c : {static_cast<TCollection*>(band.Columns()), static_cast<TCollection*>(band.Rows()),
                         static_cast<TCollection*>(band.Styles()), static_cast<TCollection*>(band.Fields())})
    EXPECT_EQ(c->UpdateCount(), 0);
  EXPECT_EQ(band.Rows()->SavingDisabledCount(), 0);
  EXPECT_THROW(band.RestoreDefaultRowHeights(), Exception);
  EXPECT_EQ(band.Rows()->SavingDisabledCount(), 0);
  EXPECT_EQ(band.Rows()->UpdateCount(), 0);
  EXPECT_THROW(band.Rows()->GetRows(0)->SetHeight(7), Exception);
  EXPECT_EQ(band.Rows()->SavingDisabledCount(), 0);
  editor->Refuse = false;
}

TEST(BandReferences, ModifiedEditorAndTextCondensed) {
  int destroyed = 0;
  {
    TMPrintBand band(nullptr);
    band.Editor = new CountingEditor(&destroyed);
    auto* editor = static_cast<CountingEditor*>(band.Editor);
    band.SetTextCondensed(false);
    EXPECT_FALSE(band.Modified);
    EXPECT_TRUE(editor->Items.empty());
    TMPrintStyle* s = band.Styles()->Add();
    band.Modified = false;
    editor->Items.clear();
    s->Font()->SetSize(20);  // a font change is a change of the style
    EXPECT_TRUE(band.Modified);
    EXPECT_EQ(editor->Items, std::vector<TPersistent*>{s});
    band.Modified = false;
    band.SetTextCondensed(true);
    EXPECT_TRUE(band.Modified);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(BandReferences, RecordDescriptionDefaults) {
  TMPrintRecordDescription d;
  EXPECT_EQ(d.Kind, 0);
  EXPECT_EQ(d.Key, "");
  EXPECT_EQ(d.PageIndex, 0);
  EXPECT_EQ(d.SubpageIndex, -1);
  EXPECT_EQ(d.RecordIndex, 0);
  EXPECT_EQ(d.RecordCount, 1);
  EXPECT_EQ(d.IndexOnPage, 0);
  EXPECT_TRUE(d.LastOnPage);
  EXPECT_EQ(d.PageColumn, 0);
  EXPECT_TRUE(d.LastPageColumn);
}

}  // namespace
