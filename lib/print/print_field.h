#pragma once
// Print fields: a block of text lines and an optional picture over the
// rectangle of the band grid from column ColBegin to ColEnd and row
// RowBegin to RowEnd, with a text style, frames, a background, alignments
// and a text rotation. The span and style references always name items of
// the field's own band: the setters resolve what they are given by name.
#include <memory>

#include "lib/print/print_items.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/string_list.h"

class TMPrintCharMap;

class TMPrintField : public TMPrintItem {
  QX_PERSISTENT(TMPrintField, TMPrintItem)
 public:
  static const TMNameCodes Codes;  // 921..926

  explicit TMPrintField(TCollection* collection);
  // Leaves the rows' lists of fields they adapt to.
  ~TMPrintField() override;
  static void Published(TPublisher<TMPrintField>& p);

  static AnsiString ValidateName(const AnsiString& name) { return TMCustomNamedItem::ValidateName(name, Codes); }
  TMPrintFields* GetFields() const;

  // --- content
  TStringList* Lines() const { return lines_.get(); }
  // Copies the list (none clears it); always reports.
  void SetLines(TStrings* value);
  TPicture* Picture() const { return picture_.get(); }
  // Copies the picture (none clears it); always reports.
  void SetPicture(TPicture* value);
  int PPI() const { return ppi_; }
  void SetPPI(int value);  // 25..600

  // --- layout
  // Text-mode frame weights per side (0 left .. 3 bottom), 0..2; the
  // setter stores and reports also an unchanged value.
  int GetTextFrame(int side) const;
  void SetTextFrame(int side, int value);
  TMAlignment AlignmentH() const { return alignmentH_; }
  void SetAlignmentH(TMAlignment value);
  TMAlignment AlignmentV() const { return alignmentV_; }
  void SetAlignmentV(TMAlignment value);
  TMPrintFontRotation Rotation() const { return rotation_; }
  void SetRotation(TMPrintFontRotation value);
  int GetFrame(int side) const;  // graphic frame per side, 0..1
  void SetFrame(int side, int value);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor value);
  bool Background() const { return background_; }
  void SetBackground(bool value);
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value);
  // Kept, streamed and copied; nothing lays out by them.
  int GetTextDistance(int side) const;
  void SetTextDistance(int side, int value);  // 0..100
  int GetDistance(int side) const;
  void SetDistance(int side, int value);  // 0..10000

  // --- flags
  bool AdjustRows() const { return adjustRows_; }
  // On a change the spanned rows save their field lists again.
  void SetAdjustRows(bool value);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  bool AutoBreak() const { return autoBreak_; }
  void SetAutoBreak(bool value);
  bool StoreDetails() const { return storeDetails_; }
  void SetStoreDetails(bool value);
  bool FinallyHidden() const { return finallyHidden_; }
  void SetFinallyHidden(bool value);
  // Per record, in memory only: a hidden field needs no space.
  bool Hidden() const { return hidden_; }
  void SetHidden(bool value) { hidden_ = value; }

  // --- references
  TMPrintColumn* ColBegin() const { return colBegin_; }
  TMPrintColumn* ColEnd() const { return colEnd_; }
  TMPrintRow* RowBegin() const { return rowBegin_; }
  TMPrintRow* RowEnd() const { return rowEnd_; }
  TMPrintStyle* Style() const { return style_; }
  // Each resolves the item by name in the field's band (none without a
  // band, for an unnamed item or a name the band lacks). Setting one end
  // of an empty span sets both; clearing one end of a span shrinks it to
  // the other end, or empties it when both ends are the same item.
  void SetColBegin(TMPrintColumn* value);
  void SetColEnd(TMPrintColumn* value);
  void SetRowBegin(TMPrintRow* value);
  void SetRowEnd(TMPrintRow* value);
  void SetStyle(TMPrintStyle* value);

  // --- geometry
  // The field's rectangle in tenths of a millimetre (GetPosition) or in
  // character cells (GetTextPosition) relative to the band; false (and all
  // sides -1 when a reference is missing) when there is no rectangle.
  bool GetPosition(TRect& r) const;
  bool GetTextPosition(TRect& r) const;
  // The sums of the spanned columns' and rows' real sizes.
  void ComputeAvailableSpace(int& width, int& height, bool textMode) const;
  // What the content needs: characters and lines in text mode, tenths of a
  // millimetre measured on the band's measuring canvas in graphic mode.
  void ComputeRequiredSpace(int& width, int& height, bool textMode) const;

  // --- text layout
  // The lines as they are laid out (Lines, broken to the field's width
  // when AutoBreak is set) into `lines` when given; the number of them.
  int ComputeTrueLines(TStrings* lines, bool textMode) const;
  // Breaks every line of Lines to a maximum width: characters without a
  // canvas, the canvas's pixels with one. Tabs count as eight blanks; the
  // blank a line breaks at is dropped, no other character is lost, and an
  // empty line yields no line.
  int AutoBreakLines(TStrings* lines, int maxWidth, TCanvas* canvas) const;
  // Writes the field's text frames and true lines into a character map;
  // r is the field's rectangle in map cells. Cells outside r or the map
  // are left alone.
  void TextPaint(TMPrintCharMap* map, const TRect& r) const;

  // --- graphic painting
  // Paints the field onto a canvas: rect in tenths of a millimetre (the
  // band's offset already added), the device's pixels per inch, what the
  // paint is for and the clip (none: the canvas's own). Nothing is painted
  // outside the clip, not even through OnOwnerDraw.
  void Paint(TCanvas* canvas, const TRect& rect, int resolutionX, int resolutionY, TMPrintContext context,
             TRect* clip);
  // Makes the font a device font from the style's font at the resolution,
  // turned by the field's rotation. Nothing happens without a style.
  void PrepareFont(TFont* font, int resolution) const;

  void Assign(TPersistent* source) override;
  // The span and the style travel in band streams as indices ("ColBeginIndex"
  // .. "StyleIndex"); older streams' "TextFontStyle" and "AdjustRowIndex"
  // are still read (band_stream.cpp).
  void DefineProperties(TFiler& filer) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }

 private:
  void ContentChanged(TObject* sender);
  void SaveRowsOfSpan();
  bool Position(TRect& r, bool text) const;
  // The steps of Paint on the device rectangle d (c: the clip).
  void PaintPicture(TCanvas* canvas, const TRect& d, const TRect& c, int resolutionX, int resolutionY,
                    TMPrintContext context) const;
  void PaintFrames(TCanvas* canvas, const TRect& d, int resolutionX, int resolutionY, TMPrintContext context) const;
  void PaintText(TCanvas* canvas, const TRect& d, int resolutionX, int resolutionY, TMPrintContext context) const;

  std::unique_ptr<TStringList> lines_;
  int textFrame_[4] = {0, 0, 0, 0};
  TMAlignment alignmentH_ = maLeftTop;
  TMAlignment alignmentV_ = maLeftTop;
  TMPrintFontRotation rotation_ = frot0;
  TMPrintColumn* colBegin_ = nullptr;
  TMPrintColumn* colEnd_ = nullptr;
  TMPrintRow* rowBegin_ = nullptr;
  TMPrintRow* rowEnd_ = nullptr;
  bool adjustRows_ = false;
  int frame_[4] = {0, 0, 0, 0};
  TColor frameColor_ = 0;
  bool background_ = false;
  TColor backgroundColor_ = 0xFFFFFF;
  std::unique_ptr<TPicture> picture_;
  int ppi_ = 150;
  TMPrintStyle* style_ = nullptr;
  bool ownerDraw_ = false;
  bool autoBreak_ = false;
  bool storeDetails_ = true;
  bool finallyHidden_ = false;
  bool hidden_ = false;
  int textDistance_[4] = {0, 0, 0, 0};
  int distance_[4] = {0, 0, 0, 0};
};

class TMPrintFields : public TMPrintItems {
  QX_PERSISTENT(TMPrintFields, TMPrintItems)
 public:
  explicit TMPrintFields(TMPrintBand* band);
  TMPrintField* GetFields(int index) const { return ItemAt<TMPrintField>(index); }
  void SetFields(int index, TMPrintField* item) { SetNamedItem(index, item); }
  TMPrintField* Find(const AnsiString& name) const { return FindAs<TMPrintField>(name); }
  TMPrintField* ByName(const AnsiString& name) const { return ByNameAs<TMPrintField>(name); }
  TMPrintField* Add() { return AddAs<TMPrintField>(); }
};
