#pragma once
// The band editor's property grid: which properties each kind of band item
// shows in text and graphic mode, their names, value texts, edit styles and
// drop lists, and how typed text and the cell buttons change the item.
// The window owns the grid and the selection; it hands the selection in
// (TMBandPropSelection) and binds its grid events to the Cell* routines.
#include "lib/data/data_types.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/text.h"

class TObject;
class TStrings;
class TFont;
class TColorDialog;
class TFontDialog;
class TMPrintBand;
class TMPrintRow;
class TMPrintColumn;
class TMPrintStyle;
class TMPrintField;

enum TMPrintBandEditorProp : int {
  pbepNone = 0,
  pbepRowName, pbepRowActive, pbepRowTextHeight, pbepRowHeight,
  pbepColumnName, pbepColumnActive, pbepColumnTextWidth, pbepColumnWidth,
  pbepStyleName, pbepStyleFont, pbepStyleSpacing, pbepStyleLeftMargin, pbepStyleRightMargin,
  pbepStyleTopMargin, pbepStyleBottomMargin, pbepStyleFontQuality, pbepStyleBold, pbepStyleItalic,
  pbepStyleUnderline, pbepStyleStrikeOut, pbepStyleBreakFactor, pbepStyleCharSpacing,
  pbepFieldName, pbepFieldLines, pbepFieldTextFrameLeft, pbepFieldTextFrameTop, pbepFieldTextFrameRight,
  pbepFieldTextFrameBottom, pbepFieldAlignmentH, pbepFieldAlignmentV, pbepFieldRotation,
  pbepFieldColBegin, pbepFieldColEnd, pbepFieldRowBegin, pbepFieldRowEnd, pbepFieldStyle,
  pbepFieldFrameLeft, pbepFieldFrameTop, pbepFieldFrameRight, pbepFieldFrameBottom, pbepFieldFrameColor,
  pbepFieldBackground, pbepFieldBackgroundColor, pbepFieldPicture, pbepFieldPPI, pbepFieldOwnerDraw,
  pbepFieldAutoBreak, pbepFieldAdjustRows, pbepFieldStoreDetails, pbepFieldFinallyHidden
};

// What the grid shows: the selected item (row, column, style or field, or
// none), the item kind of the list it came from (0 rows, 1 columns, 2 styles,
// 3 fields) and whether the text page is active.
struct TMBandPropSelection {
  TObject* Item = nullptr;
  int ItemKind = 0;
  bool TextMode = false;
};

// The property on grid row `row`; pbepNone past the last row and for an
// unknown kind.
TMPrintBandEditorProp PropRowToProperty(int itemKind, bool textMode, int row);
// 0 without a selected item, else the number of property rows.
int GetPropRowCount(const TMBandPropSelection& sel);
AnsiString PropName(TMPrintBandEditorProp prop);

// Value texts; a property of another kind gives the empty text. `display`
// tells the cell text from the editor's starting text (they are the same).
AnsiString RowPropText(TMPrintRow* row, TMPrintBandEditorProp prop, bool display);
AnsiString ColumnPropText(TMPrintColumn* column, TMPrintBandEditorProp prop, bool display);
AnsiString StylePropText(TMPrintStyle* style, TMPrintBandEditorProp prop, bool display);
AnsiString FieldPropText(TMPrintField* field, TMPrintBandEditorProp prop, bool display);

// Clears `list` and fills the property's choices; names come from `band`.
void GetPropDropList(TStrings* list, TMPrintBandEditorProp prop, TMPrintBand* band);
// For a property outside 1..50 both outputs are left as they were.
void GetPropEditStyle(TMPrintBandEditorProp prop, TMEditStyle& style, bool& textAccepted);

// Apply typed or picked text (itemIndex is not used). Errors of the setters
// and of name look-ups pass to the caller.
void RowPropAcceptText(TMPrintRow* row, TMPrintBandEditorProp prop, const AnsiString& text, int itemIndex);
void ColumnPropAcceptText(TMPrintColumn* column, TMPrintBandEditorProp prop, const AnsiString& text,
                          int itemIndex);
void StylePropAcceptText(TMPrintStyle* style, TMPrintBandEditorProp prop, const AnsiString& text,
                         int itemIndex);
void FieldPropAcceptText(TMPrintField* field, TMPrintBandEditorProp prop, const AnsiString& text,
                         int itemIndex);

// Cell buttons: up/down steps by one (`down` for the down arrow), the font
// and colour dialogs, the lines and picture editors. The result is the font
// dialog's or lines editor's answer, else false.
bool RowPropButtonClick(TMPrintRow* row, TMPrintBandEditorProp prop, bool down);
bool ColumnPropButtonClick(TMPrintColumn* column, TMPrintBandEditorProp prop, bool down);
bool StylePropButtonClick(TMPrintStyle* style, TMPrintBandEditorProp prop, bool down);
bool FieldPropButtonClick(TMPrintField* field, TMPrintBandEditorProp prop, bool down);

// The colour dialog with the sixteen custom greys; true when the user
// confirmed, and then `color` holds the choice.
bool ShowColorDlg(TColor& color);
// How the two dialogs are set up before they are shown.
void PrepareBandColorDialog(TColorDialog* dialog, TColor color);
void PrepareBandFontDialog(TFontDialog* dialog, TFont* font);

// Grid event bodies (column 0 names, column 1 values).
AnsiString PropCellText(const TMBandPropSelection& sel, int col, int row, bool display);
void PropCellEditStyle(const TMBandPropSelection& sel, int col, int row, TMEditStyle& style,
                       bool& textAccepted);
void PropCellDropList(const TMBandPropSelection& sel, TMPrintBand* band, int col, int row, TStrings* list);
// What the window repaints after an accept or a button.
enum TMPropRepaint : int { mprNone = 0, mprValueColumn = 1, mprItemList = 2 };
// Dropped (mprNone) outside column 1, without an item or while `updating`.
int PropCellAcceptText(const TMBandPropSelection& sel, int col, int row, const AnsiString& text,
                       int itemIndex, bool updating);
// `flag` comes in as "down arrow" and goes out false (the cursor stays).
int PropCellButtonClick(const TMBandPropSelection& sel, int col, int row, bool& flag);

// Cursor rules of the grid: Enter and an accepted edit keep the row, and
// the cursor never stands on the name column. `defaultNavigation` is the
// grid's own computation, called with the adjusted move.
template <class TNav, class TDefault>
void PropGridNavigation(TNav move, int& col, int& row, int& left, int& top, bool& editor, bool& handled,
                        TDefault&& defaultNavigation) {
  if (move == TNav::mgnReturn || move == TNav::mgnEditAccepted) move = TNav::mgnNoMove;
  defaultNavigation(move, col, row, left, top, editor);
  if (col == 0) col = 1;
  handled = true;
}
