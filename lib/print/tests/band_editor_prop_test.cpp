// The band editor's property grid: rows per kind and mode, value texts,
// accepting typed and picked text, drop lists, edit styles and buttons.
#include <memory>

#include "lib/print/band_editor_prop.h"
#include "lib/print/fm_print_lines.h"
#include "lib/print/print_field.h"
#include "lib/print/print_style.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/string_list.h"

namespace {

class BandProps : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    AddGrid(band, 3, 3);
    style = band.Styles()->Add();
    field = AddSpanField(band, 0, 1, 0, 0);
  }
  std::vector<int> Rows(int kind, bool text) {
    std::vector<int> out;
    TMBandPropSelection sel{field, kind, text};
    for (int r = 0; r < GetPropRowCount(sel); ++r) out.push_back(PropRowToProperty(kind, text, r));
    EXPECT_EQ(PropRowToProperty(kind, text, GetPropRowCount(sel)), pbepNone);
    return out;
  }
  TMPrintBand band{nullptr};
  TMPrintStyle* style = nullptr;
  TMPrintField* field = nullptr;
};

TEST_F(BandProps, RowsPerKindAndMode) {
  using V = std::vector<int>;
  EXPECT_EQ(Rows(0, true), (V{1, 2, 3}));
  EXPECT_EQ(Rows(0, false), (V{1, 2, 4}));
  EXPECT_EQ(Rows(1, true), (V{5, 6, 7}));
  EXPECT_EQ(Rows(1, false), (V{5, 6, 8}));
  EXPECT_EQ(Rows(2, true), (V{9, 17, 18, 19, 20}));
  EXPECT_EQ(Rows(2, false), (V{9, 10, 11, 12, 14, 13, 15, 16, 21, 22}));
  EXPECT_EQ(Rows(3, true), (V{23, 24, 29, 30, 47, 36, 32, 33, 34, 35, 48, 49, 25, 26, 27, 28}));
  EXPECT_EQ(Rows(3, false),
            (V{23, 24, 29, 30, 47, 36, 32, 33, 34, 35, 48, 49, 37, 38, 39, 40, 41, 42, 43, 44, 45, 31, 46, 50}));
  EXPECT_TRUE(Rows(4, false).empty());
  EXPECT_EQ(PropRowToProperty(0, true, -1), pbepNone);
  EXPECT_EQ(GetPropRowCount(TMBandPropSelection{nullptr, 3, false}), 0);
  EXPECT_EQ(PropCellText(TMBandPropSelection{nullptr, 0, false}, 1, 0, true), "");

  EXPECT_EQ(PropName(pbepStyleBold), "TextModeStyle.fsBold");
  EXPECT_EQ(PropName(pbepFieldFinallyHidden), "FinallyHidden");
  EXPECT_EQ(PropName(pbepStyleRightMargin), "RightMargin");
  EXPECT_EQ(PropName(pbepNone), "");
  EXPECT_EQ(PropName(static_cast<TMPrintBandEditorProp>(51)), "");
}

TEST_F(BandProps, ValueTextsPerKind) {
  TMPrintRow* row = band.Rows()->GetRows(0);
  TMBandPropSelection rowSel{row, 0, false};
  EXPECT_EQ(PropCellText(rowSel, 0, 2, true), "Height");
  EXPECT_EQ(PropCellText(rowSel, 1, 0, true), row->Name());
  EXPECT_EQ(PropCellText(rowSel, 1, 1, false), "yes");
  EXPECT_EQ(PropCellText(rowSel, 1, 2, true), IntToStr(row->Height()));
  EXPECT_EQ(PropCellText(rowSel, 2, 0, true), "");

  style->SetSpacing(1);
  style->SetMargin(1, 0.25);
  const std::string sep = WideToUtf8(std::u16string(1, GetDecimalSeparator()));
  EXPECT_EQ(StylePropText(style, pbepStyleSpacing, true), "1" + sep + "0");
  EXPECT_EQ(StylePropText(style, pbepStyleTopMargin, true), "0" + sep + "25");
  EXPECT_EQ(StylePropText(style, pbepStyleFont, true), "...");
  EXPECT_EQ(StylePropText(style, pbepRowName, true), "");

  field->SetStyle(style);
  EXPECT_EQ(FieldPropText(field, pbepFieldColEnd, true), "Column2");
  EXPECT_EQ(FieldPropText(field, pbepFieldStyle, true), style->Name());
  EXPECT_EQ(FieldPropText(field, pbepFieldAlignmentH, true), "maLeftTop");
  EXPECT_EQ(FieldPropText(field, pbepFieldRotation, true), "frot0");
  EXPECT_EQ(FieldPropText(field, pbepFieldPicture, true), "...");
  field->SetStyle(nullptr);
  EXPECT_EQ(FieldPropText(field, pbepFieldStyle, true), "");
}

TEST_F(BandProps, AcceptingText) {
  TMBandPropSelection sel{field, 3, false};
  auto accept = [&](TMPrintBandEditorProp p, const AnsiString& text) { FieldPropAcceptText(field, p, text, -1); };
  struct BoolCase {
    const char* text;
    bool before, after;
  };
  for (const BoolCase& c : {BoolCase{"Yes", false, true}, {" y", false, true}, {"YES", false, true},
                            {"No", true, false}, {"tak", true, true}, {"1", false, false}, {"", true, true}}) {
    field->SetAutoBreak(c.before);
    accept(pbepFieldAutoBreak, c.text);
    EXPECT_EQ(field->AutoBreak(), c.after) << c.text;
  }
  accept(pbepFieldAlignmentH, "maRightBottom");
  EXPECT_EQ(field->AlignmentH(), maRightBottom);
  field->SetAlignmentH(maLeftTop);
  accept(pbepFieldAlignmentH, "MAR");
  EXPECT_EQ(field->AlignmentH(), maRightBottom);
  accept(pbepFieldAlignmentH, "center");
  EXPECT_EQ(field->AlignmentH(), maRightBottom);
  for (auto [text, rot] : {std::pair{"frot90", frot90}, {"FROT9", frot90}, {"frot18", frot180}, {"x", frot180}}) {
    accept(pbepFieldRotation, text);
    EXPECT_EQ(field->Rotation(), rot) << text;
  }
  // A cleared end takes the other one (the span's own rule).
  accept(pbepFieldColBegin, "  ");
  EXPECT_EQ(IndexOf(field->ColBegin()), 1);
  accept(pbepFieldColBegin, "Column3");
  EXPECT_EQ(IndexOf(field->ColBegin()), 2);
  EXPECT_EQ(PrintErrorOf([&] { accept(pbepFieldColBegin, "Nowhere"); }).first, 906);
  EXPECT_EQ(IndexOf(field->ColBegin()), 2);

  for (const char* text : {"1,5", "1.5"}) {
    style->SetSpacing(1);
    StylePropAcceptText(style, pbepStyleSpacing, text, -1);
    EXPECT_EQ(style->Spacing(), 1.5) << text;
    EXPECT_EQ(PropCellText(TMBandPropSelection{style, 2, false}, 1, 2, true),
              "1" + WideToUtf8(std::u16string(1, GetDecimalSeparator())) + "5");
  }
  for (int lang : {1, 0}) {
    EMException::Language = lang;
    try {
      StylePropAcceptText(style, pbepStyleSpacing, "abc", -1);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(WideToUtf8(e.Message()).rfind("[TfTools] ", 0), 0u);
    }
  }
  EXPECT_EQ(style->Spacing(), 1.5);
  StylePropAcceptText(style, pbepStyleSpacing, "-2", -1);
  EXPECT_EQ(style->Spacing(), 0);
  StylePropAcceptText(style, pbepStyleItalic, "yes", -1);
  EXPECT_TRUE(style->TextModeStyle().Contains(fsItalic));
  StylePropAcceptText(style, pbepStyleItalic, "n", -1);
  EXPECT_FALSE(style->TextModeStyle().Contains(fsItalic));

  TMPrintRow* row = band.Rows()->GetRows(1);
  row->SetHeight(45);
  RowPropAcceptText(row, pbepRowHeight, "abc", -1);
  EXPECT_EQ(row->Height(), 45);
  RowPropAcceptText(row, pbepRowHeight, " 60 ", -1);
  EXPECT_EQ(row->Height(), 60);

  // Duplicate names: each collection's own code.
  band.Styles()->Add();
  band.Fields()->Add();
  EXPECT_EQ(PrintErrorOf([&] { ColumnPropAcceptText(band.Columns()->GetColumns(0), pbepColumnName, "Column2", -1); }).first, 903);
  EXPECT_EQ(PrintErrorOf([&] { RowPropAcceptText(row, pbepRowName, band.Rows()->GetRows(0)->Name(), -1); }).first, 913);
  EXPECT_EQ(PrintErrorOf([&] { StylePropAcceptText(style, pbepStyleName, band.Styles()->GetStyles(1)->Name(), -1); }).first, 909);
  EXPECT_EQ(PrintErrorOf([&] { accept(pbepFieldName, band.Fields()->GetFields(1)->Name()); }).first, 923);

  // The cell routine: only column 1, only with an item, never while updating.
  field->SetAutoBreak(false);
  EXPECT_EQ(PropCellAcceptText(sel, 1, 4, "yes", -1, true), mprNone);
  EXPECT_EQ(PropCellAcceptText(sel, 0, 4, "yes", -1, false), mprNone);
  EXPECT_FALSE(field->AutoBreak());
  EXPECT_EQ(PropCellAcceptText(sel, 1, 4, "yes", 1, false), mprValueColumn);
  EXPECT_TRUE(field->AutoBreak());
  EXPECT_EQ(PropCellAcceptText(sel, 1, 0, "Renamed", -1, false), mprValueColumn | mprItemList);
  EXPECT_EQ(field->Name(), "Renamed");
}

TEST_F(BandProps, DropListsAndEditStyles) {
  TStringList list;
  auto items = [&](TMPrintBandEditorProp p) {
    GetPropDropList(&list, p, &band);
    return WideToUtf8(list.Text());
  };
  EXPECT_EQ(items(pbepRowActive), "no\r\nyes\r\n");
  EXPECT_EQ(items(pbepFieldTextFrameTop), "0\r\n1\r\n2\r\n");
  EXPECT_EQ(items(pbepFieldFrameTop), "0\r\n1\r\n");
  EXPECT_EQ(items(pbepFieldAlignmentV), "maLeftTop\r\nmaRightBottom\r\nmaCenter\r\n");
  EXPECT_EQ(items(pbepFieldRotation), "frot0\r\nfrot90\r\nfrot180\r\nfrot270\r\n");
  band.Columns()->GetColumns(1)->SetName("Wide");
  EXPECT_EQ(items(pbepFieldColEnd), "Column1\r\nWide\r\nColumn3\r\n");
  EXPECT_EQ(items(pbepFieldPPI), "");

  struct Case {
    TMPrintBandEditorProp prop;
    TMEditStyle style;
    bool accepted;
  };
  const Case cases[] = {{pbepRowName, mesEdit, true},          {pbepRowActive, mesDrop, true},
                        {pbepColumnWidth, mesUpDown, true},    {pbepStyleFont, mesButton, false},
                        {pbepStyleSpacing, mesEdit, true},     {pbepStyleFontQuality, mesDrop, true},
                        {pbepStyleBreakFactor, mesUpDown, true}, {pbepFieldLines, mesButton, false},
                        {pbepFieldFrameColor, mesButton, false}, {pbepFieldPicture, mesButton, false},
                        {pbepFieldPPI, mesUpDown, true},       {pbepFieldStyle, mesDrop, true}};
  for (const Case& c : cases) {
    TMEditStyle s = mesStatic;
    bool a = !c.accepted;
    GetPropEditStyle(c.prop, s, a);
    EXPECT_EQ(s, c.style) << PropName(c.prop);
    EXPECT_EQ(a, c.accepted) << PropName(c.prop);
  }
  TMEditStyle s = mesCalendar;
  bool a = true;
  GetPropEditStyle(pbepNone, s, a);
  EXPECT_EQ(s, mesCalendar);
  PropCellEditStyle(TMBandPropSelection{field, 3, false}, 0, 0, s, a);
  EXPECT_EQ(s, mesStatic);
  EXPECT_FALSE(a);
}

TEST_F(BandProps, Buttons) {
  TMPrintRow* row = band.Rows()->GetRows(0);
  TMPrintColumn* col = band.Columns()->GetColumns(0);
  row->SetHeight(40);
  row->SetTextHeight(2);
  col->SetWidth(300);
  col->SetTextWidth(10);
  style->SetBreakFactor(5);
  field->SetPPI(100);
  RowPropButtonClick(row, pbepRowHeight, false);
  RowPropButtonClick(row, pbepRowTextHeight, true);
  ColumnPropButtonClick(col, pbepColumnWidth, true);
  ColumnPropButtonClick(col, pbepColumnTextWidth, false);
  StylePropButtonClick(style, pbepStyleBreakFactor, true);
  FieldPropButtonClick(field, pbepFieldPPI, false);
  EXPECT_EQ(row->Height(), 41);
  EXPECT_EQ(row->TextHeight(), 1);
  EXPECT_EQ(col->Width(), 299);
  EXPECT_EQ(col->TextWidth(), 11);
  EXPECT_EQ(style->BreakFactor(), 4);
  EXPECT_EQ(field->PPI(), 101);

  // The cell routine passes the flag as "down" and hands it back false.
  bool flag = true;
  EXPECT_EQ(PropCellButtonClick(TMBandPropSelection{field, 3, false}, 1, 20, flag), mprValueColumn);
  EXPECT_FALSE(flag);
  EXPECT_EQ(field->PPI(), 100);

  TFontDialog fd(nullptr);
  PrepareBandFontDialog(&fd, style->Font());
  EXPECT_EQ(fd.Device(), fdBoth);
  EXPECT_EQ(fd.Options(), (TFontDialogOptions{fdTrueTypeOnly, fdEffects, fdNoVectorFonts, fdWysiwyg, fdScalableOnly}));
  EXPECT_EQ(fd.Font()->Name(), style->Font()->Name());
  qx::gui::testing::AnswerNextFontDialog([](TFont* f) {
    f->SetName(u"Courier New");
    f->SetSize(20);
    return true;
  });
  EXPECT_TRUE(StylePropButtonClick(style, pbepStyleFont, false));
  EXPECT_EQ(style->Font()->Name(), u"Courier New");
  EXPECT_EQ(style->Font()->Size(), 20);

  TColorDialog cd(nullptr);
  cd.CustomColors()->Add("ColorZ=123456");
  PrepareBandColorDialog(&cd, clRed);
  EXPECT_EQ(cd.Color(), clRed);
  EXPECT_EQ(cd.Options(), TColorDialogOptions{cdPreventFullOpen});
  EXPECT_EQ(WideToUtf8(cd.CustomColors()->Text()),
            "ColorA=000000\r\nColorB=101010\r\nColorC=203040\r\nColorD=303030\r\nColorE=404040\r\n"
            "ColorF=505050\r\nColorG=606060\r\nColorH=707070\r\nColorI=808080\r\nColorJ=909090\r\n"
            "ColorK=A0A0A0\r\nColorL=B0B0B0\r\nColorM=C0C0C0\r\nColorN=D0D0D0\r\nColorO=E0E0E0\r\n"
            "ColorP=F0F0F0\r\n");
  qx::gui::testing::AnswerNextColorDialog(clGreen);
  FieldPropButtonClick(field, pbepFieldBackgroundColor, false);
  EXPECT_EQ(field->BackgroundColor(), clGreen);
  qx::gui::testing::AnswerNextColorDialog(std::nullopt);
  TColor c = clBlue;
  EXPECT_FALSE(ShowColorDlg(c));
  EXPECT_EQ(c, clBlue);

  field->Lines()->SetText("old");
  qx::gui::testing::DriveNextModal([](TCustomForm* f) {
    auto* d = static_cast<TFmPrintLines*>(f);
    d->Memo->SetText(u"new");
    d->SetModalResult(mrOk);
  }, mrNone);
  EXPECT_TRUE(FieldPropButtonClick(field, pbepFieldLines, false));
  EXPECT_EQ(WideToUtf8(field->Lines()->Text()), "new\r\n");
}

// A stand-in for the grid's move codes and its own navigation.
enum FakeNav { mgnNoMove, mgnReturn, mgnLeft, mgnEditAccepted };

TEST(BandPropNavigation, KeepsRowAndValueColumn) {
  struct Case {
    FakeNav move;
    int colAfterDefault;
    FakeNav seen;
  };
  for (const Case& c : {Case{mgnReturn, 1, mgnNoMove}, {mgnEditAccepted, 1, mgnNoMove}, {mgnLeft, 0, mgnLeft}}) {
    int col = 1, row = 3, left = 0, top = 0;
    bool editor = false, handled = false;
    FakeNav seen = mgnLeft;
    PropGridNavigation(c.move, col, row, left, top, editor, handled,
                       [&](FakeNav m, int& cl, int&, int&, int&, bool&) {
                         seen = m;
                         cl = c.colAfterDefault;
                       });
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 3);
    EXPECT_TRUE(handled);
  }
}

}  // namespace
