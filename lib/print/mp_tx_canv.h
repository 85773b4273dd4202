#pragma once
// Text pages as character maps: a grid of cells, each holding a character
// with font styles or the half-lines of single and double frames, with a
// border of one cell around the shown part. Field painters fill maps; the
// text output and the preview read them, and Draw paints them on a canvas.
#include <cstdint>
#include <vector>

#include "lib/print/print_types.h"
#include "platform/gui/graphics.h"

class TMPrintCharMap;

struct TMPrintChar {
  TMPrintCharMap* Map = nullptr;
  int CellLine = -1;
  int CellColumn = -1;
  char Character = 0;  // Windows-1250; 0 = none
  TFontStyles Style;
  // Half-lines from the cell's centre to its edges: 0 none, 1 single,
  // 2 double. They count only while the cell holds no character.
  int LeftLine = 0;
  int TopLine = 0;
  int RightLine = 0;
  int BottomLine = 0;

  void Clear();
  bool FramesUsed() const;
  // The character hides the frame lines (they stay).
  void PutCharacter(TFontStyles style, char character);
  // Removes the character; each side keeps the heavier of its line and the
  // new one (clamped to 0..2), so frames of neighbouring fields merge.
  void PutFrame(int left, int top, int right, int bottom);
  // The half-lines to draw: a lone half-line goes through the cell, and
  // lines join the arms their neighbours stretch toward them.
  bool GetFinalFrame(int& left, int& top, int& right, int& bottom) const;
};

class TMPrintCharMap : public TObject {
  QX_CLASS(TMPrintCharMap, TObject)
 public:
  // Sizes below 1 count as 1.
  TMPrintCharMap(int width, int height);
  TMPrintCharMap(const TMPrintCharMap&) = delete;
  TMPrintCharMap& operator=(const TMPrintCharMap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // None outside the map.
  TMPrintChar* Chars(int column, int line);
  const TMPrintChar* Chars(int column, int line) const;
  bool IsLineEmpty(int line) const;
  void MarkLineUsed(int line);
  void Clear();

  // Draws the shown cells (all but the border) evenly over rect; a map
  // without shown cells draws nothing.
  void Draw(TCanvas* canvas, const TRect& rect, int charWidth, int charHeight, TMPrintContext context);
  // The character size at which `lines` lines fill the height (a line 9/8
  // of a character) and `columns` characters take no more than 8/9 of the
  // width; the canvas keeps that font height.
  static void ComputeFontSize(TCanvas* canvas, int width, int height, int lines, int columns, int& charWidth,
                              int& charHeight);
  // Both sizes for normal and condensed lines; the smaller height may grow
  // by factor percent (0..99), never beyond the other.
  static void NegotiateFontSizes(TCanvas* canvas, int width, int height, int normalColumns, int condensedColumns,
                                 int lines, int& normalCharWidth, int& normalCharHeight, int& condensedCharWidth,
                                 int& condensedCharHeight, int factor);
  // The cells (with the border) and pixels of the map needed to draw the
  // part of a page of columns x lines cells in `page` that lies in `clip`.
  static bool GetRequiredMapSize(TRect& cells, TRect& pixels, const TRect& clip, const TRect& page, int columns,
                                 int lines);

 private:
  int width_;
  int height_;
  std::vector<TMPrintChar> cells_;
  std::vector<bool> lineEmpty_;
};
