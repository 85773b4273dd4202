#pragma once
// Pages of a print document and the band images on them. One band object
// serves every record, so a band image keeps a snapshot of what varies per
// record (the condensed flag, every column's and row's activity and size,
// and per field its lines, alignments, frames and colours) and puts it back
// into the band just before it is painted.
//
// Ownership: the document owns its main pages, a main page its subpages,
// a page its band images, a band image its field images. Every object joins
// its owner's list when made and leaves it when freed; freeing an owner
// frees its children from the last to the first.
#include <vector>

#include "lib/print/print_document.h"
#include "platform/rtl/colors.h"

class TMPrintCharMap;

// The per-record state of one field in one band image.
struct TMPrintFieldImage {
  TMPrintField* Field = nullptr;  // not owned
  bool TextMode = false;
  TRect Position;  // relative to the band image's top-left corner
  bool Visible = false;
  UnicodeString LinesText;
  TMAlignment AlignmentH = maLeftTop;
  TMAlignment AlignmentV = maLeftTop;
  // Text-mode frame kinds in a text document, graphic frame flags in a
  // graphic one; left, top, right, bottom.
  int Frames[4] = {0, 0, 0, 0};
  TColor FrameColor = 0;
  bool Background = false;
  TColor BackgroundColor = 0;

  // Takes the field's position and, when it is visible and keeps details,
  // its details.
  void Initialize(TMPrintBandImage* image, TMPrintField* field);
  void StoreFieldDetails();
  void RestoreFieldDetails();
};

class TMPrintPage : public TObject {
  QX_CLASS(TMPrintPage, TObject)
 public:
  // A main page (appended to the document) when parent is none, else a
  // subpage appended to parent's subpages; 939 when parent is a subpage.
  TMPrintPage(TMPrintDocument* document, TMPrintPage* parent);
  // Frees images and subpages, then leaves the parent or the document.
  ~TMPrintPage() override;
  TMPrintPage(const TMPrintPage&) = delete;
  TMPrintPage& operator=(const TMPrintPage&) = delete;

  TMPrintDocument* Document() const { return document_; }
  TMPrintPage* Parent() const { return parent_; }
  // Lowest bottom edge of the images not aligned to the bottom and highest
  // top edge of the bottom-aligned ones; -1 on an empty page.
  int MaxBodyBottom = -1;
  int MinFooterTop = -1;

  bool GetIsSubpage() const { return parent_ != nullptr; }
  // A subpage answers its main page's index; 937 for a page missing from
  // its document.
  int GetPageIndex() const;
  // -1 for a main page; 935 for a subpage missing from its main page.
  int GetSubpageIndex() const;
  int GetSubpageCount() const { return static_cast<int>(subpages_.size()); }
  // 936 for an index outside the list (always on a subpage).
  TMPrintPage* GetSubpages(int index) const;
  int GetBandImageCount() const { return static_cast<int>(images_.size()); }
  // 934 for an index outside the list.
  TMPrintBandImage* GetBandImages(int index) const;
  // Resets the bounds and frees the images from the last to the first.
  void ClearBandImages();
  void ClearSubpages();

  // Paints the images that meet the clip (none: the canvas's clip) onto a
  // canvas addressed in pixels; left and top move the page origin, in
  // tenths of a millimetre. Resolutions below 1 count as 1.
  void Paint(TCanvas* canvas, int left, int top, int pixelsPerInchX, int pixelsPerInchY, TMPrintContext context,
             TRect* clip);
  // Renders a text page into character maps: page cell (x, y) lands in
  // map cell (x - left, y - top) of the condensed or the normal map, as the
  // image was condensed or not. With gapTop >= 0 and gapBottom > gapTop,
  // images at or below gapBottom move up by gapBottom - gapTop.
  void TextPaint(TMPrintCharMap* normalMap, TMPrintCharMap* condensedMap, int normalLeft, int condensedLeft, int top,
                 int gapTop, int gapBottom);

  // One image of the band in the area, aligned in it; none (and nothing
  // changed but the band's state) when it does not fit. On success the
  // area becomes the image's placement.
  TMPrintBandImage* AddBandImage(TMPrintBand* band, TRect& area, const TMPrintRecordDescription& description,
                                 TMAlignment alignH, TMAlignment alignV, bool ignoreWidth, bool ignoreHeight);
  // A header below top (top moves down past it) or a footer above bottom
  // (bottom moves up); 941 or 942 when it does not fit.
  TMPrintBandImage* AddHeaderBandImage(TMPrintBand* band, int& top, int& bottom, TMAlignment alignH, int kind,
                                       const AnsiString& key, bool ignoreWidth);
  TMPrintBandImage* AddFooterBandImage(TMPrintBand* band, int& top, int& bottom, TMAlignment alignH, int kind,
                                       const AnsiString& key, bool ignoreWidth);
  // Records from description.RecordIndex on, one below the other in the
  // area, as many as fit; the record that ends the page is placed again
  // with LastOnPage set. The area becomes the bounding rectangle of the
  // images; images (when given) gets them appended. The number placed.
  int AddColumnOfBandImages(TMPrintBand* band, TRect& area, const TMPrintRecordDescription& description,
                            TMAlignment alignH, TList* images, bool ignoreWidth, int lastReserve);
  // The bounds of this page and, on a main page, of its subpages (0 for a
  // negative bound).
  int GetMaxBodyBottom() const;
  int GetMinFooterTop() const;

 private:
  friend class TMPrintBandImage;
  TMPrintDocument* document_;
  TMPrintPage* parent_;
  std::vector<TMPrintPage*> subpages_;
  std::vector<TMPrintBandImage*> images_;
};

class TMPrintBandImage : public TObject {
  QX_CLASS(TMPrintBandImage, TObject)
 public:
  // Joins the page and takes the snapshot of the band. Images are made by
  // the page's AddBandImage.
  TMPrintBandImage(TMPrintPage* page, TMPrintBand* band, const TRect& placement,
                   const TMPrintRecordDescription& description);
  // Leaves the page.
  ~TMPrintBandImage() override;
  TMPrintBandImage(const TMPrintBandImage&) = delete;
  TMPrintBandImage& operator=(const TMPrintBandImage&) = delete;

  TMPrintPage* Page() const { return page_; }
  TMPrintBand* Band() const { return band_; }
  TMPrintDocument* GetPrintDoc() const { return page_->Document(); }
  void GetPlacement(TRect& out) const { out = placement_; }
  const TRect& Placement() const { return placement_; }
  void GetDescription(TMPrintRecordDescription& out) const { out = description_; }
  const TMPrintRecordDescription& Description() const { return description_; }
  // Position on the page; 933 when missing from it.
  int GetBandImageIndex() const;

  int FieldImageCount() const { return static_cast<int>(fieldImages_.size()); }
  const TMPrintFieldImage& FieldImages(int index) const { return fieldImages_.at(static_cast<size_t>(index)); }
  bool TextCondensed() const { return textCondensed_; }
  // Active columns and rows of size s as s + 1, inactive ones as -s - 1.
  int ColumnCount() const { return static_cast<int>(columnSizes_.size()); }
  int ColumnSizes(int index) const { return columnSizes_.at(static_cast<size_t>(index)); }
  int RowCount() const { return static_cast<int>(rowSizes_.size()); }
  int RowSizes(int index) const { return rowSizes_.at(static_cast<size_t>(index)); }

  // The details of the visible fields that keep them, from the band.
  void StoreBandDetails();
  // Puts the snapshot back into the band, then raises OnRestore. 932 (with
  // the band's name) when the band no longer has the columns, rows and
  // fields the snapshot was taken with.
  void RestoreBandDetails();

  // Restores the snapshot and paints the visible fields moved by (left,
  // top) tenths of a millimetre; FinallyHidden fields are left out for the
  // printer driver contexts. 931 (with the band's name) for a paint of a
  // band that is already being painted.
  void Paint(TCanvas* canvas, int left, int top, int pixelsPerInchX, int pixelsPerInchY, TMPrintContext context,
             TRect* clip);
  // The same in text mode, into a character map at (left, top) cells.
  void TextPaint(TMPrintCharMap* map, int left, int top);

 private:
  friend struct TMPrintFieldImage;
  void CheckSnapshot() const;

  TMPrintPage* page_;
  TMPrintBand* band_;
  std::vector<TMPrintFieldImage> fieldImages_;
  std::vector<int> fieldIds_;
  TRect placement_;
  TMPrintRecordDescription description_;
  bool textCondensed_ = false;
  std::vector<int> columnSizes_;
  std::vector<int> rowSizes_;
};
