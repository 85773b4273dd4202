#include "lib/print/band_editor_prop.h"

#include <memory>

#include "lib/foundation/class_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/print/fm_print_lines.h"
#include "lib/print/fm_print_picture.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "lib/print/print_style.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/string_list.h"

namespace {

using P = TMPrintBandEditorProp;

// Row lists per kind, text mode first; each ends with pbepNone.
const P kRowsText[] = {pbepRowName, pbepRowActive, pbepRowTextHeight, pbepNone};
const P kRowsGraph[] = {pbepRowName, pbepRowActive, pbepRowHeight, pbepNone};
const P kColsText[] = {pbepColumnName, pbepColumnActive, pbepColumnTextWidth, pbepNone};
const P kColsGraph[] = {pbepColumnName, pbepColumnActive, pbepColumnWidth, pbepNone};
const P kStylesText[] = {pbepStyleName, pbepStyleBold, pbepStyleItalic, pbepStyleUnderline, pbepStyleStrikeOut,
                         pbepNone};
const P kStylesGraph[] = {pbepStyleName,        pbepStyleFont,         pbepStyleSpacing,
                          pbepStyleLeftMargin,  pbepStyleTopMargin,    pbepStyleRightMargin,
                          pbepStyleBottomMargin, pbepStyleFontQuality, pbepStyleBreakFactor,
                          pbepStyleCharSpacing, pbepNone};
#define QX_FIELD_COMMON                                                                                  \
  pbepFieldName, pbepFieldLines, pbepFieldAlignmentH, pbepFieldAlignmentV, pbepFieldAutoBreak, pbepFieldStyle, \
      pbepFieldColBegin, pbepFieldColEnd, pbepFieldRowBegin, pbepFieldRowEnd, pbepFieldAdjustRows,        \
      pbepFieldStoreDetails
const P kFieldsText[] = {QX_FIELD_COMMON,          pbepFieldTextFrameLeft, pbepFieldTextFrameTop,
                         pbepFieldTextFrameRight, pbepFieldTextFrameBottom, pbepNone};
const P kFieldsGraph[] = {QX_FIELD_COMMON,       pbepFieldFrameLeft,       pbepFieldFrameTop,  pbepFieldFrameRight,
                          pbepFieldFrameBottom,  pbepFieldFrameColor,      pbepFieldBackground,
                          pbepFieldBackgroundColor, pbepFieldPicture,      pbepFieldPPI,       pbepFieldRotation,
                          pbepFieldOwnerDraw,    pbepFieldFinallyHidden,   pbepNone};
#undef QX_FIELD_COMMON

const char* const kNames[] = {
    "",
    "Name", "Active", "TextHeight", "Height",
    "Name", "Active", "TextWidth", "Width",
    "Name", "Font", "Spacing", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "FontQuality",
    "TextModeStyle.fsBold", "TextModeStyle.fsItalic", "TextModeStyle.fsUnderline", "TextModeStyle.fsStrikeOut",
    "BreakFactor", "CharSpacing",
    "Name", "Lines", "TextFrameLeft", "TextFrameTop", "TextFrameRight", "TextFrameBottom", "AlignmentH",
    "AlignmentV", "Rotation", "ColBegin", "ColEnd", "RowBegin", "RowEnd", "Style", "FrameLeft", "FrameTop",
    "FrameRight", "FrameBottom", "FrameColor", "Background", "BackgroundColor", "Picture", "PPI", "OwnerDraw",
    "AutoBreak", "AdjustRows", "StoreDetails", "FinallyHidden"};

const char* const kAlignNames[] = {"maLeftTop", "maRightBottom", "maCenter"};
const TMAlignment kAligns[] = {maLeftTop, maRightBottom, maCenter};
const char* const kRotNames[] = {"frot0", "frot90", "frot180", "frot270"};
const char* const kRotPrefixes[] = {"frot0", "frot9", "frot1", "frot2"};
const TMPrintFontRotation kRots[] = {frot0, frot90, frot180, frot270};

const char kButtonText[] = "...";

AnsiString YesNo(bool b) { return b ? "yes" : "no"; }
AnsiString Decimal(double v) { return TfTools(v).ToString(1, 2); }
int WholeNumber(const AnsiString& text, int current) { return StrToIntDef(Trim(text), current); }
double DecimalNumber(const AnsiString& text) { return TfTools(0).FromString(text, 2, true).Value(); }
// 'y', 'n' or 0: the first character of the lower-cased, trimmed text.
char BoolChar(const AnsiString& text) {
  AnsiString t = LowerCase(Trim(text));
  return t.empty() ? 0 : t.c_str()[0];
}
template <class T, class F>
void SetBool(T* item, char c, F setter) {
  if (c == 'y') (item->*setter)(true);
  else if (c == 'n') (item->*setter)(false);
}
bool PrefixMatch(const AnsiString& text, const char* name, size_t n) {
  std::string_view a(text.c_str(), text.size());
  std::string_view b(name);
  return SameText(a.substr(0, n), b.substr(0, n));
}
template <class T>
AnsiString NameOf(const T* item) {
  return item ? item->Name() : AnsiString();
}

bool IsKind(TObject* item, const char* cls) { return IsNameOfObjectParentClass(item, cls, true); }

}  // namespace

TMPrintBandEditorProp PropRowToProperty(int itemKind, bool textMode, int row) {
  const P* list = nullptr;
  switch (itemKind) {
    case 0: list = textMode ? kRowsText : kRowsGraph; break;
    case 1: list = textMode ? kColsText : kColsGraph; break;
    case 2: list = textMode ? kStylesText : kStylesGraph; break;
    case 3: list = textMode ? kFieldsText : kFieldsGraph; break;
    default: return pbepNone;
  }
  if (row < 0) return pbepNone;
  for (int i = 0; i <= row; ++i)
    if (list[i] == pbepNone) return pbepNone;
  return list[row];
}

int GetPropRowCount(const TMBandPropSelection& sel) {
  if (!sel.Item) return 0;
  int n = 0;
  while (PropRowToProperty(sel.ItemKind, sel.TextMode, n) != pbepNone) ++n;
  return n;
}

AnsiString PropName(TMPrintBandEditorProp prop) {
  if (prop < 1 || prop > pbepFieldFinallyHidden) return AnsiString();
  return kNames[prop];
}

AnsiString RowPropText(TMPrintRow* row, TMPrintBandEditorProp prop, bool) {
  switch (prop) {
    case pbepRowName: return row->Name();
    case pbepRowActive: return YesNo(row->Active());
    case pbepRowTextHeight: return IntToStr(row->TextHeight());
    case pbepRowHeight: return IntToStr(row->Height());
    default: return AnsiString();
  }
}

AnsiString ColumnPropText(TMPrintColumn* column, TMPrintBandEditorProp prop, bool) {
  switch (prop) {
    case pbepColumnName: return column->Name();
    case pbepColumnActive: return YesNo(column->Active());
    case pbepColumnTextWidth: return IntToStr(column->TextWidth());
    case pbepColumnWidth: return IntToStr(column->Width());
    default: return AnsiString();
  }
}

AnsiString StylePropText(TMPrintStyle* style, TMPrintBandEditorProp prop, bool) {
  switch (prop) {
    case pbepStyleName: return style->Name();
    case pbepStyleFont: return kButtonText;
    case pbepStyleSpacing: return Decimal(style->Spacing());
    case pbepStyleLeftMargin: return Decimal(style->GetMargin(0));
    case pbepStyleTopMargin: return Decimal(style->GetMargin(1));
    case pbepStyleRightMargin: return Decimal(style->GetMargin(2));
    case pbepStyleBottomMargin: return Decimal(style->GetMargin(3));
    case pbepStyleFontQuality: return IntToStr(style->FontQuality());
    case pbepStyleBold: return YesNo(style->TextModeStyle().Contains(fsBold));
    case pbepStyleItalic: return YesNo(style->TextModeStyle().Contains(fsItalic));
    case pbepStyleUnderline: return YesNo(style->TextModeStyle().Contains(fsUnderline));
    case pbepStyleStrikeOut: return YesNo(style->TextModeStyle().Contains(fsStrikeOut));
    case pbepStyleBreakFactor: return IntToStr(style->BreakFactor());
    case pbepStyleCharSpacing: return Decimal(style->CharSpacing());
    default: return AnsiString();
  }
}

AnsiString FieldPropText(TMPrintField* field, TMPrintBandEditorProp prop, bool) {
  switch (prop) {
    case pbepFieldName: return field->Name();
    case pbepFieldLines:
    case pbepFieldFrameColor:
    case pbepFieldBackgroundColor:
    case pbepFieldPicture: return kButtonText;
    case pbepFieldTextFrameLeft:
    case pbepFieldTextFrameTop:
    case pbepFieldTextFrameRight:
    case pbepFieldTextFrameBottom: return IntToStr(field->GetTextFrame(prop - pbepFieldTextFrameLeft));
    case pbepFieldAlignmentH:
    case pbepFieldAlignmentV: {
      TMAlignment a = prop == pbepFieldAlignmentH ? field->AlignmentH() : field->AlignmentV();
      for (int i = 0; i < 3; ++i)
        if (kAligns[i] == a) return kAlignNames[i];
      return AnsiString();
    }
    case pbepFieldRotation:
      for (int i = 0; i < 4; ++i)
        if (kRots[i] == field->Rotation()) return kRotNames[i];
      return AnsiString();
    case pbepFieldColBegin: return NameOf(field->ColBegin());
    case pbepFieldColEnd: return NameOf(field->ColEnd());
    case pbepFieldRowBegin: return NameOf(field->RowBegin());
    case pbepFieldRowEnd: return NameOf(field->RowEnd());
    case pbepFieldStyle: return NameOf(field->Style());
    case pbepFieldFrameLeft:
    case pbepFieldFrameTop:
    case pbepFieldFrameRight:
    case pbepFieldFrameBottom: return IntToStr(field->GetFrame(prop - pbepFieldFrameLeft));
    case pbepFieldBackground: return YesNo(field->Background());
    case pbepFieldPPI: return IntToStr(field->PPI());
    case pbepFieldOwnerDraw: return YesNo(field->OwnerDraw());
    case pbepFieldAutoBreak: return YesNo(field->AutoBreak());
    case pbepFieldAdjustRows: return YesNo(field->AdjustRows());
    case pbepFieldStoreDetails: return YesNo(field->StoreDetails());
    case pbepFieldFinallyHidden: return YesNo(field->FinallyHidden());
    default: return AnsiString();
  }
}

void GetPropDropList(TStrings* list, TMPrintBandEditorProp prop, TMPrintBand* band) {
  list->Clear();
  auto add = [list](std::initializer_list<const char*> items) {
    for (const char* s : items) list->Add(s);
  };
  switch (prop) {
    case pbepRowActive:
    case pbepColumnActive:
    case pbepStyleBold:
    case pbepStyleItalic:
    case pbepStyleUnderline:
    case pbepStyleStrikeOut:
    case pbepFieldBackground:
    case pbepFieldOwnerDraw:
    case pbepFieldAutoBreak:
    case pbepFieldAdjustRows:
    case pbepFieldStoreDetails:
    case pbepFieldFinallyHidden: add({"no", "yes"}); break;
    case pbepStyleFontQuality: add({"0", "1"}); break;
    case pbepFieldTextFrameLeft:
    case pbepFieldTextFrameTop:
    case pbepFieldTextFrameRight:
    case pbepFieldTextFrameBottom: add({"0", "1", "2"}); break;
    case pbepFieldFrameLeft:
    case pbepFieldFrameTop:
    case pbepFieldFrameRight:
    case pbepFieldFrameBottom: add({"0", "1"}); break;
    case pbepFieldAlignmentH:
    case pbepFieldAlignmentV: add({"maLeftTop", "maRightBottom", "maCenter"}); break;
    case pbepFieldRotation: add({"frot0", "frot90", "frot180", "frot270"}); break;
    case pbepFieldColBegin:
    case pbepFieldColEnd:
      if (band)
        for (int i = 0; i < band->Columns()->Count(); ++i) list->Add(band->Columns()->GetColumns(i)->Name());
      break;
    case pbepFieldRowBegin:
    case pbepFieldRowEnd:
      if (band)
        for (int i = 0; i < band->Rows()->Count(); ++i) list->Add(band->Rows()->GetRows(i)->Name());
      break;
    case pbepFieldStyle:
      if (band)
        for (int i = 0; i < band->Styles()->Count(); ++i) list->Add(band->Styles()->GetStyles(i)->Name());
      break;
    default: break;
  }
}

void GetPropEditStyle(TMPrintBandEditorProp prop, TMEditStyle& style, bool& textAccepted) {
  if (prop < 1 || prop > pbepFieldFinallyHidden) return;
  textAccepted = true;
  switch (prop) {
    case pbepRowName:
    case pbepColumnName:
    case pbepStyleName:
    case pbepFieldName:
    case pbepStyleSpacing:
    case pbepStyleLeftMargin:
    case pbepStyleRightMargin:
    case pbepStyleTopMargin:
    case pbepStyleBottomMargin:
    case pbepStyleCharSpacing: style = mesEdit; break;
    case pbepRowTextHeight:
    case pbepRowHeight:
    case pbepColumnTextWidth:
    case pbepColumnWidth:
    case pbepStyleBreakFactor:
    case pbepFieldPPI: style = mesUpDown; break;
    case pbepStyleFont:
    case pbepFieldLines:
    case pbepFieldFrameColor:
    case pbepFieldBackgroundColor:
    case pbepFieldPicture:
      style = mesButton;
      textAccepted = false;
      break;
    default: style = mesDrop; break;
  }
}

void RowPropAcceptText(TMPrintRow* row, TMPrintBandEditorProp prop, const AnsiString& text, int) {
  char c = BoolChar(text);
  switch (prop) {
    case pbepRowName: row->SetName(Trim(text)); break;
    case pbepRowActive: SetBool(row, c, &TMPrintRow::SetActive); break;
    case pbepRowTextHeight: row->SetTextHeight(WholeNumber(text, row->TextHeight())); break;
    case pbepRowHeight: row->SetHeight(WholeNumber(text, row->Height())); break;
    default: break;
  }
}

void ColumnPropAcceptText(TMPrintColumn* column, TMPrintBandEditorProp prop, const AnsiString& text, int) {
  char c = BoolChar(text);
  switch (prop) {
    case pbepColumnName: column->SetName(Trim(text)); break;
    case pbepColumnActive: SetBool(column, c, &TMPrintColumn::SetActive); break;
    case pbepColumnTextWidth: column->SetTextWidth(WholeNumber(text, column->TextWidth())); break;
    case pbepColumnWidth: column->SetWidth(WholeNumber(text, column->Width())); break;
    default: break;
  }
}

void StylePropAcceptText(TMPrintStyle* style, TMPrintBandEditorProp prop, const AnsiString& text, int) {
  char c = BoolChar(text);
  auto flag = [&](TFontStyle fs) {
    if (c != 'y' && c != 'n') return;
    TFontStyles s = style->TextModeStyle();
    if (c == 'y') s << fs;
    else s >> fs;
    style->SetTextModeStyle(s);
  };
  switch (prop) {
    case pbepStyleName: style->SetName(Trim(text)); break;
    case pbepStyleSpacing: style->SetSpacing(DecimalNumber(text)); break;
    case pbepStyleLeftMargin: style->SetMargin(0, DecimalNumber(text)); break;
    case pbepStyleTopMargin: style->SetMargin(1, DecimalNumber(text)); break;
    case pbepStyleRightMargin: style->SetMargin(2, DecimalNumber(text)); break;
    case pbepStyleBottomMargin: style->SetMargin(3, DecimalNumber(text)); break;
    case pbepStyleFontQuality: style->SetFontQuality(WholeNumber(text, style->FontQuality())); break;
    case pbepStyleBold: flag(fsBold); break;
    case pbepStyleItalic: flag(fsItalic); break;
    case pbepStyleUnderline: flag(fsUnderline); break;
    case pbepStyleStrikeOut: flag(fsStrikeOut); break;
    case pbepStyleBreakFactor: style->SetBreakFactor(WholeNumber(text, style->BreakFactor())); break;
    case pbepStyleCharSpacing: style->SetCharSpacing(DecimalNumber(text)); break;
    default: break;
  }
}

void FieldPropAcceptText(TMPrintField* field, TMPrintBandEditorProp prop, const AnsiString& text, int) {
  char c = BoolChar(text);
  AnsiString t = Trim(text);
  TMPrintBand* band = field->GetBand();
  switch (prop) {
    case pbepFieldName: field->SetName(t); break;
    case pbepFieldTextFrameLeft:
    case pbepFieldTextFrameTop:
    case pbepFieldTextFrameRight:
    case pbepFieldTextFrameBottom: {
      int side = prop - pbepFieldTextFrameLeft;
      field->SetTextFrame(side, WholeNumber(text, field->GetTextFrame(side)));
      break;
    }
    case pbepFieldAlignmentH:
    case pbepFieldAlignmentV:
      for (int i = 0; i < 3; ++i) {
        if (!PrefixMatch(t, kAlignNames[i], 3)) continue;
        if (prop == pbepFieldAlignmentH) field->SetAlignmentH(kAligns[i]);
        else field->SetAlignmentV(kAligns[i]);
        break;
      }
      break;
    case pbepFieldRotation:
      for (int i = 0; i < 4; ++i) {
        if (!PrefixMatch(t, kRotPrefixes[i], 5)) continue;
        field->SetRotation(kRots[i]);
        break;
      }
      break;
    case pbepFieldColBegin: field->SetColBegin(t.empty() ? nullptr : band->ColumnByName(t)); break;
    case pbepFieldColEnd: field->SetColEnd(t.empty() ? nullptr : band->ColumnByName(t)); break;
    case pbepFieldRowBegin: field->SetRowBegin(t.empty() ? nullptr : band->RowByName(t)); break;
    case pbepFieldRowEnd: field->SetRowEnd(t.empty() ? nullptr : band->RowByName(t)); break;
    case pbepFieldStyle: field->SetStyle(t.empty() ? nullptr : band->StyleByName(t)); break;
    case pbepFieldFrameLeft:
    case pbepFieldFrameTop:
    case pbepFieldFrameRight:
    case pbepFieldFrameBottom: {
      int side = prop - pbepFieldFrameLeft;
      field->SetFrame(side, WholeNumber(text, field->GetFrame(side)));
      break;
    }
    case pbepFieldBackground: SetBool(field, c, &TMPrintField::SetBackground); break;
    case pbepFieldPPI: field->SetPPI(WholeNumber(text, field->PPI())); break;
    case pbepFieldOwnerDraw: SetBool(field, c, &TMPrintField::SetOwnerDraw); break;
    case pbepFieldAutoBreak: SetBool(field, c, &TMPrintField::SetAutoBreak); break;
    case pbepFieldAdjustRows: SetBool(field, c, &TMPrintField::SetAdjustRows); break;
    case pbepFieldStoreDetails: SetBool(field, c, &TMPrintField::SetStoreDetails); break;
    case pbepFieldFinallyHidden: SetBool(field, c, &TMPrintField::SetFinallyHidden); break;
    default: break;
  }
}

bool RowPropButtonClick(TMPrintRow* row, TMPrintBandEditorProp prop, bool down) {
  int step = down ? -1 : 1;
  if (prop == pbepRowTextHeight) row->SetTextHeight(row->TextHeight() + step);
  else if (prop == pbepRowHeight) row->SetHeight(row->Height() + step);
  return false;
}

bool ColumnPropButtonClick(TMPrintColumn* column, TMPrintBandEditorProp prop, bool down) {
  int step = down ? -1 : 1;
  if (prop == pbepColumnTextWidth) column->SetTextWidth(column->TextWidth() + step);
  else if (prop == pbepColumnWidth) column->SetWidth(column->Width() + step);
  return false;
}

void PrepareBandFontDialog(TFontDialog* dialog, TFont* font) {
  dialog->SetDevice(fdBoth);
  dialog->SetFont(font);
  dialog->SetOptions({fdTrueTypeOnly, fdEffects, fdNoVectorFonts, fdWysiwyg, fdScalableOnly});
}

bool StylePropButtonClick(TMPrintStyle* style, TMPrintBandEditorProp prop, bool down) {
  if (prop == pbepStyleBreakFactor) {
    style->SetBreakFactor(style->BreakFactor() + (down ? -1 : 1));
    return false;
  }
  if (prop != pbepStyleFont) return false;
  auto dialog = std::make_unique<TFontDialog>(Application);
  PrepareBandFontDialog(dialog.get(), style->Font());
  bool ok = dialog->Execute();
  if (ok) style->SetFont(dialog->Font());
  return ok;
}

bool FieldPropButtonClick(TMPrintField* field, TMPrintBandEditorProp prop, bool down) {
  TColor color;
  switch (prop) {
    case pbepFieldLines: return TFmPrintLines::EditLines(field);
    case pbepFieldPicture: TFmPrintPicture::ShowPictureDlg(field); return false;
    case pbepFieldPPI: field->SetPPI(field->PPI() + (down ? -1 : 1)); return false;
    case pbepFieldFrameColor:
      color = field->FrameColor();
      if (ShowColorDlg(color)) field->SetFrameColor(color);
      return false;
    case pbepFieldBackgroundColor:
      color = field->BackgroundColor();
      if (ShowColorDlg(color)) field->SetBackgroundColor(color);
      return false;
    default: return false;
  }
}

void PrepareBandColorDialog(TColorDialog* dialog, TColor color) {
  static const char* const kGreys[] = {
      "ColorA=000000", "ColorB=101010", "ColorC=203040", "ColorD=303030", "ColorE=404040", "ColorF=505050",
      "ColorG=606060", "ColorH=707070", "ColorI=808080", "ColorJ=909090", "ColorK=A0A0A0", "ColorL=B0B0B0",
      "ColorM=C0C0C0", "ColorN=D0D0D0", "ColorO=E0E0E0", "ColorP=F0F0F0"};
  dialog->SetColor(color);
  dialog->SetOptions({cdPreventFullOpen});
  dialog->CustomColors()->Clear();
  for (const char* g : kGreys) dialog->CustomColors()->Add(g);
}

bool ShowColorDlg(TColor& color) {
  auto dialog = std::make_unique<TColorDialog>(nullptr);
  PrepareBandColorDialog(dialog.get(), color);
  bool ok = dialog->Execute();
  if (ok) color = dialog->Color();
  return ok;
}

AnsiString PropCellText(const TMBandPropSelection& sel, int col, int row, bool display) {
  P prop = PropRowToProperty(sel.ItemKind, sel.TextMode, row);
  if (col == 0) return PropName(prop);
  if (col != 1 || !sel.Item) return AnsiString();
  TObject* item = sel.Item;
  if (IsKind(item, "TMPrintRow")) return RowPropText(static_cast<TMPrintRow*>(item), prop, display);
  if (IsKind(item, "TMPrintColumn")) return ColumnPropText(static_cast<TMPrintColumn*>(item), prop, display);
  if (IsKind(item, "TMPrintField")) return FieldPropText(static_cast<TMPrintField*>(item), prop, display);
  if (IsKind(item, "TMPrintStyle")) return StylePropText(static_cast<TMPrintStyle*>(item), prop, display);
  return AnsiString();
}

void PropCellEditStyle(const TMBandPropSelection& sel, int col, int row, TMEditStyle& style,
                       bool& textAccepted) {
  style = mesStatic;
  textAccepted = false;
  if (col == 1) GetPropEditStyle(PropRowToProperty(sel.ItemKind, sel.TextMode, row), style, textAccepted);
}

void PropCellDropList(const TMBandPropSelection& sel, TMPrintBand* band, int col, int row, TStrings* list) {
  list->Clear();
  if (col == 1) GetPropDropList(list, PropRowToProperty(sel.ItemKind, sel.TextMode, row), band);
}

int PropCellAcceptText(const TMBandPropSelection& sel, int col, int row, const AnsiString& text, int itemIndex,
                       bool updating) {
  if (col != 1 || !sel.Item || updating) return mprNone;
  P prop = PropRowToProperty(sel.ItemKind, sel.TextMode, row);
  TObject* item = sel.Item;
  if (IsKind(item, "TMPrintRow")) RowPropAcceptText(static_cast<TMPrintRow*>(item), prop, text, itemIndex);
  else if (IsKind(item, "TMPrintColumn"))
    ColumnPropAcceptText(static_cast<TMPrintColumn*>(item), prop, text, itemIndex);
  else if (IsKind(item, "TMPrintField"))
    FieldPropAcceptText(static_cast<TMPrintField*>(item), prop, text, itemIndex);
  else if (IsKind(item, "TMPrintStyle"))
    StylePropAcceptText(static_cast<TMPrintStyle*>(item), prop, text, itemIndex);
  bool name = prop == pbepRowName || prop == pbepColumnName || prop == pbepStyleName || prop == pbepFieldName;
  return mprValueColumn | (name ? mprItemList : 0);
}

int PropCellButtonClick(const TMBandPropSelection& sel, int col, int row, bool& flag) {
  if (col != 1 || !sel.Item) return mprNone;
  P prop = PropRowToProperty(sel.ItemKind, sel.TextMode, row);
  TObject* item = sel.Item;
  if (IsKind(item, "TMPrintRow")) RowPropButtonClick(static_cast<TMPrintRow*>(item), prop, flag);
  else if (IsKind(item, "TMPrintColumn")) ColumnPropButtonClick(static_cast<TMPrintColumn*>(item), prop, flag);
  else if (IsKind(item, "TMPrintField")) FieldPropButtonClick(static_cast<TMPrintField*>(item), prop, flag);
  else if (IsKind(item, "TMPrintStyle")) StylePropButtonClick(static_cast<TMPrintStyle*>(item), prop, flag);
  flag = false;
  return mprValueColumn;
}
