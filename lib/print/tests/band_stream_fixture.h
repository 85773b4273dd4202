#pragma once
// A band with every streamed property away from its default, and a writer
// of component stream bytes by hand (the binary layout, byte by byte).
#include <cstdint>
#include <string>
#include <vector>

#include "lib/print/band_stream.h"
#include "lib/print/m_prn_band.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/text.h"

inline void FillBandWithEverything(TMPrintBand& band) {
  band.SetTextCondensed(true);
  for (const char* n : {"Left", "Mid", "Right"}) band.Columns()->Add()->SetName(n);
  TMPrintColumn* mid = band.ColumnByName("Mid");
  mid->SetActive(false);
  mid->SetTextWidth(7);
  mid->SetWidth(250);
  for (const char* n : {"Top", "Bottom"}) band.Rows()->Add()->SetName(n);
  band.RowByName("Top")->SetTextHeight(2);
  band.RowByName("Top")->SetHeight(40);
  band.RowByName("Bottom")->SetActive(false);

  TMPrintStyle* body = band.Styles()->Add();
  body->SetName("Body");
  body->Font()->SetName("Times New Roman");
  body->Font()->SetSize(10);
  body->Font()->SetColor(0x0000FF);
  body->Font()->SetStyle(TFontStyles() << fsBold << fsItalic);
  body->SetSpacing(1.23);
  for (int i = 0; i < 4; ++i) body->SetMargin(i, 0.5 * (i + 1));
  body->SetFontQuality(1);
  body->SetTextModeStyle(TFontStyles() << fsBold << fsUnderline);
  body->SetBreakFactor(20);
  body->SetCharSpacing(12.345);
  TMPrintStyle* plain = band.Styles()->Add();
  plain->SetName("Plain");
  plain->SetTextModeStyle(TFontStyles() << fsItalic << fsStrikeOut);

  TMPrintField* title = band.Fields()->Add();
  title->SetName("Title");
  title->Lines()->Add(A("Zażółć gęślą jaźń"));
  title->Lines()->Add(A("ŁÓDŹ, Śląsk"));
  for (int i = 0; i < 4; ++i) {
    title->SetTextFrame(i, 1 + i % 2);
    title->SetFrame(i, 1);
    title->SetTextDistance(i, 5 + i);
    title->SetDistance(i, 100 * (i + 1));
  }
  title->SetAlignmentH(maCenter);
  title->SetAlignmentV(maRightBottom);
  title->SetRotation(frot90);
  // A reversed span: the end lies left of and above the begin.
  title->SetColBegin(band.ColumnByName("Right"));
  title->SetColEnd(band.ColumnByName("Left"));
  title->SetRowBegin(band.RowByName("Bottom"));
  title->SetRowEnd(band.RowByName("Top"));
  title->SetAdjustRows(true);
  title->SetStyle(body);
  title->SetFrameColor(0x0000FF);
  title->SetBackground(true);
  title->SetBackgroundColor(0x00FF00);
  TBitmap bmp(5, 3);
  bmp.SetPixelFormat(pf24bit);
  bmp.Canvas()->Brush()->SetColor(0x00FF00);
  bmp.Canvas()->FillRect(TRect(0, 0, 2, 2));
  title->Picture()->SetGraphic(&bmp);
  title->SetPPI(300);
  title->SetOwnerDraw(true);
  title->SetAutoBreak(true);
  title->SetStoreDetails(false);
  title->SetFinallyHidden(true);

  TMPrintField* logo = band.Fields()->Add();
  logo->SetName("Logo");
  TJPEGImage jpeg;
  jpeg.Assign(bmp);
  logo->Picture()->SetGraphic(&jpeg);
  logo->SetColBegin(mid);
  logo->SetRowBegin(band.RowByName("Top"));
  logo->SetStyle(plain);
}

inline std::string StreamOfBand(TMPrintBand& band) {
  std::vector<std::uint8_t> b = BandStreamBytes(&band);
  return std::string(b.begin(), b.end());
}

// Component stream bytes, written by hand.
struct StreamBytes {
  std::string b;
  StreamBytes& Raw(std::string_view s) {
    b += s;
    return *this;
  }
  StreamBytes& Byte(int v) {
    b += static_cast<char>(v);
    return *this;
  }
  StreamBytes& Str(std::string_view s) {  // short string
    return Byte(static_cast<int>(s.size())).Raw(s);
  }
  StreamBytes& Prop(std::string_view name) { return Str(name); }
  StreamBytes& Int8(int v) { return Byte(2).Byte(v & 0xFF); }
  StreamBytes& Int16(int v) { return Byte(3).Byte(v & 0xFF).Byte((v >> 8) & 0xFF); }
  StreamBytes& String(std::string_view s) { return Byte(6).Str(s); }
  StreamBytes& Ident(std::string_view s) { return Byte(7).Str(s); }
  StreamBytes& Bool(bool v) { return Byte(v ? 9 : 8); }
  StreamBytes& Set(std::initializer_list<std::string_view> names) {
    Byte(11);
    for (auto n : names) Str(n);
    return Str("");
  }
  StreamBytes& Header(std::string_view cls, std::string_view name) { return Raw("TPF0").Str(cls).Str(name); }
  StreamBytes& Collection() { return Byte(14); }
  StreamBytes& Item() { return Byte(1); }
  StreamBytes& End() { return Byte(0); }
};
