#pragma once
// The print document: the paginated form of a report, a list of main
// pages (each with its subpages) holding one band image per placed record.
// A graphic document measures in tenths of a millimetre from the top-left
// corner of the printable area, a text document in character cells. The
// host places runs of records with the operations below; each placement
// raises the band's OnPlacement, adapts the rows, measures the band and
// keeps a snapshot of it in a band image.
//
// Nothing is rolled back when a placement fails: the pages and images
// placed so far stay in the document.
#include <vector>

#include "lib/print/print_types.h"

class TMPrintPage;
class TMPrintBandImage;
class TList;

// Raised for every page the pagination makes, while it is still empty.
// top comes in as 0 and bottom as the page height; the handler may place
// headers and footers and narrow them to the free band between.
using TMPrintNewPageEvent = TClosure<TMPrintDocument*, TMPrintPage*, int, const AnsiString&, int&, int&>;

class TMPrintDocument : public TObject {
  QX_CLASS(TMPrintDocument, TObject)
 public:
  explicit TMPrintDocument(bool textMode);
  // Frees every page (and with them their subpages and images).
  ~TMPrintDocument() override;
  TMPrintDocument(const TMPrintDocument&) = delete;
  TMPrintDocument& operator=(const TMPrintDocument&) = delete;

  bool TextMode() const { return textMode_; }
  // The copy being printed (0-based), -1 when not printing. The document
  // never reads it; handlers that run while pages are painted may.
  int CurrentCopy = -1;

  // Page sizes; a value below 1 is stored as 1. Pages already built stay.
  int TextNormalWidth() const { return textNormalWidth_; }
  void SetTextNormalWidth(int value);
  int TextCondensedWidth() const { return textCondensedWidth_; }
  void SetTextCondensedWidth(int value);
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value);
  int PageWidth() const { return pageWidth_; }
  void SetPageWidth(int value);
  int PageHeight() const { return pageHeight_; }
  void SetPageHeight(int value);

  // What SimpleNewPage places on every new page (not owned).
  TMPrintBand* HeaderBand = nullptr;
  TMAlignment HeaderAlignment = maCenter;
  TMPrintBand* FooterBand = nullptr;
  TMAlignment FooterAlignment = maCenter;
  bool HeaderFooterIgnoreWidth = true;

  // Called for every page the pagination makes, before the caller's own
  // new-page handler.
  TMPrintNewPageEvent OnNewPage;

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  // A main page; 938 for an index outside the list.
  TMPrintPage* GetPages(int index) const;
  // Frees the pages from the last to the first.
  void ClearPages();

  // The stock new-page handler: places HeaderBand and FooterBand of this
  // document (whatever document the call names).
  void SimpleNewPage(TMPrintDocument* document, TMPrintPage* page, int kind, const AnsiString& key, int& top,
                     int& bottom);
  // SimpleNewPage bound to this document.
  TMPrintNewPageEvent SimpleNewPageHandler();

  // Runs of records. top and bottom (none to ignore) narrow the free band
  // on the last page on entry and hold what is left of it on return.
  // lastReserve is room the run's last record leaves free below itself;
  // ignoreWidth lets bands wider than the page through. Each returns the
  // number of records placed on main pages; 943 when a fresh page takes no
  // record.
  int AddRecordsInOneColumn(int recordCount, TMPrintBand* band, TMAlignment alignment, TMPrintBand* header,
                            TMAlignment headerAlignment, TMPrintBand* footer, TMAlignment footerAlignment, int kind,
                            const AnsiString& key, int* top, int* bottom, bool ignoreWidth, int lastReserve);
  int AddRecordsInOneColumnEx(int recordCount, TMPrintBand* band, TMAlignment alignment,
                              const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key, int* top,
                              int* bottom, bool ignoreWidth, int lastReserve);
  // As AddRecordsInOneColumnEx; every main page that takes records gets
  // the same records on subpageCount subpages as well.
  int AddMultipageRecords(int subpageCount, int recordCount, TMPrintBand* band, TMAlignment alignment,
                          const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key, int* top,
                          int* bottom, bool ignoreWidth, int lastReserve);

  // Counts the images of the band; with OnModification assigned each image
  // is restored into the band, handed to the event and stored again.
  int CountAndModifyRecords(TMPrintBand* band);
  // The height a run of records would take; no page or image is made and
  // the band keeps the state of the last record.
  int ComputeRecordsHeight(TMPrintBand* band, int recordCount, int kind, const AnsiString& key);

  // The page height, the line width for a band and the band's measures,
  // in the document's units.
  int PageLength() const { return textMode_ ? textHeight_ : pageHeight_; }
  int LineWidth(const TMPrintBand* band) const;
  int BandWidth(const TMPrintBand* band) const;
  int BandHeight(const TMPrintBand* band) const;
  // Clears Hidden on every field, raises OnPlacement and lets every row
  // adapt to its fields: what each placement does before measuring.
  void PrepareRecord(TMPrintBand* band, const TMPrintRecordDescription& description);

 private:
  friend class TMPrintPage;
  int PlaceRuns(int subpageCount, int recordCount, TMPrintBand* band, TMAlignment alignment,
                const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key, int* top, int* bottom,
                bool ignoreWidth, int lastReserve);
  TMPrintPage* NewPage(TMPrintPage* parent, const TMPrintNewPageEvent& newPage, int kind, const AnsiString& key,
                       int& t, int& b);

  bool textMode_;
  int textNormalWidth_ = 80;
  int textCondensedWidth_ = 135;
  int textHeight_ = 50;
  int pageWidth_ = 2000;
  int pageHeight_ = 2870;
  std::vector<TMPrintPage*> pages_;
};
