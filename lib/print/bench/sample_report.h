#pragma once
// A sample stock report: a header, a detail band of six boxed fields
// (code, name, quantity, price, a picture and a turned number) filled per
// record in OnPlacement, and a footer with the page number. The same bands
// serve graphic documents (tenths of a millimetre) and text documents
// (character cells).
#include <memory>
#include <string>

#include "lib/print/m_prn_doc.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/conversions.h"

class SampleReport {
 public:
  SampleReport() {
    MakePicture();
    MakeHeader();
    MakeDetail();
    MakeFooter();
  }

  // Places `records` detail records, each on `subpages` subpages as well,
  // with the header and footer on every page.
  int Build(TMPrintDocument& doc, int records, int subpages = 0) {
    doc.HeaderBand = &header;
    doc.HeaderAlignment = maCenter;
    doc.FooterBand = &footer;
    doc.FooterAlignment = maCenter;
    doc.HeaderFooterIgnoreWidth = false;
    int top = 0, bottom = 0;
    return doc.AddMultipageRecords(subpages, records, &detail, maCenter, doc.SimpleNewPageHandler(), 0, "stock",
                                   &top, &bottom, false, 0);
  }

  TMPrintBand header{nullptr};
  TMPrintBand detail{nullptr};
  TMPrintBand footer{nullptr};
  TMPrintField* fields[6] = {};
  TMPrintField* pageField = nullptr;
  // Shows the picture only in the first record of each page.
  bool OnePicturePerPage = false;

 private:
  struct Grid {
    int width, textWidth;
  };
  static TMPrintStyle* AddStyle(TMPrintBand& band, int size, bool bold) {
    TMPrintStyle* s = band.Styles()->Add();
    s->Font()->SetName("Liberation Sans");
    s->Font()->SetSize(size);
    s->Font()->SetColor(0);
    if (bold) s->Font()->SetStyle(TFontStyles() << fsBold);
    s->SetMargin(0, 0.5);
    s->SetMargin(2, 0.5);
    return s;
  }
  static void AddColumns(TMPrintBand& band, std::initializer_list<Grid> columns) {
    for (const Grid& g : columns) {
      TMPrintColumn* c = band.Columns()->Add();
      c->SetWidth(g.width);
      c->SetTextWidth(g.textWidth);
    }
  }
  static void AddRows(TMPrintBand& band, std::initializer_list<Grid> rows) {
    for (const Grid& g : rows) {
      TMPrintRow* r = band.Rows()->Add();
      r->SetHeight(g.width);
      r->SetTextHeight(g.textWidth);
    }
  }
  static TMPrintField* Span(TMPrintBand& band, int c0, int c1, int r0, int r1, TMPrintStyle* style) {
    TMPrintField* f = band.Fields()->Add();
    f->SetColBegin(band.Columns()->GetColumns(c0));
    f->SetColEnd(band.Columns()->GetColumns(c1));
    f->SetRowBegin(band.Rows()->GetRows(r0));
    f->SetRowEnd(band.Rows()->GetRows(r1));
    f->SetStyle(style);
    f->SetAlignmentV(maCenter);
    return f;
  }
  static void Box(TMPrintField* f, bool left, bool right) {
    f->SetFrame(0, left);
    f->SetFrame(1, 1);
    f->SetFrame(2, right);
    f->SetFrame(3, 1);
    f->SetTextFrame(0, left);
    f->SetTextFrame(1, 1);
    f->SetTextFrame(2, right);
    f->SetTextFrame(3, 1);
  }

  void MakePicture() {
    picture_.SetPixelFormat(pf24bit);
    picture_.SetSize(60, 40);
    TCanvas* c = picture_.Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(0xFFFFFF);  // the bottom-left pixel: the key
    c->FillRect(TRect(0, 0, 60, 40));
    c->Brush()->SetColor(0x2080F0);
    c->Ellipse(5, 2, 55, 38);
    c->Brush()->SetColor(0x804000);
    c->FillRect(TRect(25, 10, 35, 30));
  }

  void MakeHeader() {
    header.SetName("Header");
    AddColumns(header, {{1900, 58}});
    AddRows(header, {{100, 1}, {5, 1}});
    TMPrintStyle* s = AddStyle(header, 14, true);
    TMPrintField* title = Span(header, 0, 0, 0, 1, s);
    title->SetAlignmentH(maCenter);
    title->Lines()->SetText("Stock report");
    title->SetFrame(3, 1);
    title->SetTextFrame(3, 2);
    title->SetBackground(true);
    title->SetBackgroundColor(0xF0E0D0);
  }

  void MakeDetail() {
    detail.SetName("Detail");
    AddColumns(detail, {{3, 1}, {250, 7}, {800, 26}, {200, 6}, {250, 10}, {300, 0}, {94, 5}, {3, 1}});
    AddRows(detail, {{3, 1}, {120, 1}, {3, 1}});
    TMPrintStyle* text = AddStyle(detail, 9, false);
    TMPrintStyle* turned = AddStyle(detail, 7, false);
    fields[0] = Span(detail, 0, 1, 0, 2, text);
    fields[1] = Span(detail, 2, 2, 0, 2, text);
    fields[2] = Span(detail, 3, 3, 0, 2, text);
    fields[3] = Span(detail, 4, 4, 0, 2, text);
    fields[4] = Span(detail, 5, 5, 0, 2, nullptr);
    fields[5] = Span(detail, 6, 7, 0, 2, turned);
    Box(fields[0], true, false);
    for (int i = 1; i < 5; ++i) Box(fields[i], false, false);
    Box(fields[5], false, true);
    fields[2]->SetAlignmentH(maRightBottom);
    fields[3]->SetAlignmentH(maRightBottom);
    fields[4]->Picture()->SetGraphic(&picture_);
    fields[4]->SetPPI(150);
    fields[4]->SetAlignmentH(maCenter);
    fields[5]->SetRotation(frot90);
    fields[5]->SetAlignmentH(maCenter);
    detail.OnPlacement.Code = [this](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
      const int n = d.RecordIndex + 1;
      const bool sub = d.SubpageIndex >= 0;
      fields[0]->Lines()->SetText(AnsiString(sub ? "B" : "A") + IntToStr(1000 + n));
      fields[1]->Lines()->SetText(sub ? AnsiString("(continued) warehouse ") + IntToStr(n % 7)
                                      : AnsiString("Article number ") + IntToStr(n) + " of the stock");
      fields[2]->Lines()->SetText(IntToStr(n * 3 % 97));
      fields[3]->Lines()->SetText(IntToStr(n * 17 % 1000) + ",50");
      fields[5]->Lines()->SetText(IntToStr(n));
      fields[4]->SetHidden(OnePicturePerPage && d.IndexOnPage > 0);
      fields[3]->SetBackground(n % 2 == 0);
      fields[3]->SetBackgroundColor(0xD0F0D0);
    };
  }

  void MakeFooter() {
    footer.SetName("Footer");
    AddColumns(footer, {{1900, 58}});
    AddRows(footer, {{3, 1}, {60, 1}});
    TMPrintStyle* s = AddStyle(footer, 8, false);
    pageField = Span(footer, 0, 0, 0, 1, s);
    pageField->SetAlignmentH(maRightBottom);
    pageField->SetFrame(1, 1);
    pageField->SetTextFrame(1, 1);
    footer.OnPlacement.Code = [this](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
      AnsiString text = AnsiString("Page ") + IntToStr(d.PageIndex + 1);
      if (d.SubpageIndex >= 0) text += AnsiString(".") + IntToStr(d.SubpageIndex + 1);
      pageField->Lines()->SetText(text);
    };
  }

  TBitmap picture_;
};
