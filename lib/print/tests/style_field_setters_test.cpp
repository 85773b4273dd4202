// Limits of the style's and the field's setters, what they report, and
// copying styles and fields.
#include <cmath>
#include <limits>

#include "lib/print/tests/band_fixture.h"

namespace {

TEST(StyleSetters, LimitsAndRounding) {
  TMPrintBand band(nullptr);
  TMPrintStyle* s = band.Styles()->Add();
  EXPECT_EQ(s->Font()->Name(), u"Arial");
  EXPECT_EQ(s->Font()->Charset(), 238);
  EXPECT_EQ(s->Font()->Size(), 12);
  struct Case {
    double in, out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case spacing[] = {{1.234, 1.23}, {1.236, 1.24}, {5, 3}, {-1, 0}, {2.5, 2.5}, {nan, 2.5}, {inf, 2.5}};
  for (const Case& c : spacing) {
    s->SetSpacing(c.in);
    EXPECT_EQ(s->Spacing(), c.out) << c.in;
  }
  const Case pitch[] = {{20000, 10000}, {12.345, 12.345}, {-3, 0}, {nan, 0}};
  for (const Case& c : pitch) {
    s->SetCharSpacing(c.in);
    EXPECT_EQ(s->CharSpacing(), c.out) << c.in;
  }
  s->SetMargin(4, 1.0);
  s->SetMargin(-1, 1.0);
  s->SetMargin(2, 0.5);
  s->SetMargin(1, 7);
  s->SetMargin(0, nan);
  EXPECT_EQ(s->GetMargin(-1), 0);
  EXPECT_EQ(s->GetMargin(4), 0);
  EXPECT_EQ(s->LeftMargin(), 0);
  EXPECT_EQ(s->TopMargin(), 3);
  EXPECT_EQ(s->RightMargin(), 0.5);
  const std::pair<int, int> breaks[] = {{100, 99}, {-3, 0}, {42, 42}};
  for (auto [in, out] : breaks) {
    s->SetBreakFactor(in);
    EXPECT_EQ(s->BreakFactor(), out);
  }
  s->SetFontQuality(7);
  EXPECT_EQ(s->FontQuality(), 1);
  s->SetFontQuality(-7);
  EXPECT_EQ(s->FontQuality(), 0);
}

TEST(StyleSetters, ReportsOnlyChangesOfTheStyle) {
  TMPrintBand band(nullptr);
  TMPrintStyle* s = band.Styles()->Add();
  auto* editor = new CountingEditor;
  band.Editor = editor;
  s->SetSpacing(1.001);  // rounds to the stored 1.00
  s->SetBreakFactor(5);
  EXPECT_TRUE(editor->Items.empty());
  s->SetSpacing(2);
  s->SetTextModeStyle(TFontStyles() << fsBold);
  EXPECT_EQ(editor->Items, (std::vector<TPersistent*>{s, s}));
}

TEST(StyleSetters, CopyTakesValuesAndFont) {
  TMPrintBand band(nullptr);
  TMPrintStyle* source = band.Styles()->Add();
  source->SetSpacing(2.5);
  source->SetBreakFactor(20);
  source->SetCharSpacing(12.345);
  source->Font()->SetName("Courier New");
  source->Font()->SetStyle(TFontStyles() << fsItalic);
  TMPrintBand other(nullptr);
  TMPrintStyle* copy = other.Styles()->Add();
  copy->Assign(source);
  EXPECT_EQ(copy->Spacing(), 2.5);
  EXPECT_EQ(copy->BreakFactor(), 20);
  EXPECT_EQ(copy->CharSpacing(), 12.345);
  EXPECT_EQ(copy->Font()->Name(), u"Courier New");
  EXPECT_TRUE(copy->Font()->Style().Contains(fsItalic));
  EXPECT_EQ(copy->Name(), "Style1");
  TMPrintField field(nullptr);
  EXPECT_THROW(copy->Assign(&field), EConvertError);
}

TEST(FieldSetters, LimitsAndReports) {
  TMPrintBand band(nullptr);
  TMPrintField* f = band.Fields()->Add();
  auto* editor = new CountingEditor;
  band.Editor = editor;
  f->SetTextFrame(0, 7);
  EXPECT_EQ(f->GetTextFrame(0), 2);
  f->SetTextFrame(0, 2);  // unchanged, still reported
  EXPECT_EQ(editor->Items.size(), 2u);
  struct Case {
    const char* what;
    void (*set)(TMPrintField*, int);
    int (*get)(const TMPrintField*);
    int in, out;
  };
  const Case cases[] = {
      {"frame", [](TMPrintField* x, int v) { x->SetFrame(1, v); }, [](const TMPrintField* x) { return x->GetFrame(1); }, -4, 0},
      {"frame high", [](TMPrintField* x, int v) { x->SetFrame(1, v); }, [](const TMPrintField* x) { return x->GetFrame(1); }, 9, 1},
      {"ppi low", [](TMPrintField* x, int v) { x->SetPPI(v); }, [](const TMPrintField* x) { return x->PPI(); }, 10, 25},
      {"ppi high", [](TMPrintField* x, int v) { x->SetPPI(v); }, [](const TMPrintField* x) { return x->PPI(); }, 1000, 600},
      {"distance", [](TMPrintField* x, int v) { x->SetDistance(3, v); }, [](const TMPrintField* x) { return x->GetDistance(3); }, 20000, 10000},
      {"text distance", [](TMPrintField* x, int v) { x->SetTextDistance(2, v); }, [](const TMPrintField* x) { return x->GetTextDistance(2); }, 101, 100},
      {"side 4 ignored", [](TMPrintField* x, int v) { x->SetFrame(4, v); }, [](const TMPrintField* x) { return x->GetFrame(4); }, 1, 0},
      {"side -1 ignored", [](TMPrintField* x, int v) { x->SetTextFrame(-1, v); }, [](const TMPrintField* x) { return x->GetTextFrame(-1); }, 1, 0},
  };
  for (const Case& c : cases) {
    c.set(f, c.in);
    EXPECT_EQ(c.get(f), c.out) << c.what;
  }
  editor->Items.clear();
  f->Lines()->Add("x");
  TPicture pic;
  f->SetPicture(&pic);
  f->SetLines(nullptr);
  EXPECT_EQ(f->Lines()->Count(), 0);
  EXPECT_GE(editor->Items.size(), 3u);
  for (TPersistent* item : editor->Items) EXPECT_EQ(item, f);
}

TEST(FieldSetters, CopyFromAnotherBandByName) {
  TMPrintBand source(nullptr);
  AddGrid(source, 3, 2);
  source.Styles()->Add()->SetName("Big");
  TMPrintField* sf = AddSpanField(source, 0, 2, 0, 1);
  sf->SetStyle(source.Styles()->GetStyles(0));
  sf->SetAdjustRows(true);
  sf->SetOwnerDraw(true);

  TMPrintBand band(nullptr);
  AddGrid(band, 2, 2);  // no "Column3", no style
  TMPrintField* f = band.Fields()->Add();
  f->Assign(sf);
  // "Column3" is missing here: clearing the end of a one-column span
  // clears the span.
  EXPECT_EQ(f->ColBegin(), nullptr);
  EXPECT_EQ(f->ColEnd(), nullptr);
  EXPECT_EQ(f->RowEnd(), band.Rows()->GetRows(1));
  EXPECT_EQ(f->Style(), nullptr);
  EXPECT_FALSE(f->OwnerDraw());
  EXPECT_TRUE(f->AdjustRows());
}

TEST(FieldSetters, NewFieldTakesTheFirstFreeNumber) {
  TMPrintBand band(nullptr);
  for (int i = 0; i < 3; ++i) band.Fields()->Add();
  band.Fields()->Delete(1);
  EXPECT_EQ(band.Fields()->Add()->Name(), "Field2");
}

}  // namespace
