// Bands as component streams: every property through a round trip, the
// binary layout read from bytes made by hand, older streams' properties and
// the limits of what a band stream may create.
#include <gtest/gtest.h>

#include "lib/errors/print_errors.h"
#include "lib/print/tests/band_stream_fixture.h"
#include "platform/classes/form_text.h"

namespace {

TEST(BandStream, EveryPropertyRoundTripsByteIdenticalAndThroughFormText) {
  TMPrintBand band(nullptr);
  band.SetName("Invoice");
  FillBandWithEverything(band);
  const std::string first = StreamOfBand(band);

  TMPrintBand read(nullptr);
  ReadBandStream(reinterpret_cast<const std::uint8_t*>(first.data()), static_cast<std::int64_t>(first.size()), &read);
  EXPECT_EQ(StreamOfBand(read), first);
  EXPECT_EQ(read.Name(), "Invoice");
  EXPECT_TRUE(read.TextCondensed());

  // Spot checks of what an equal stream could still hide.
  TMPrintField* title = read.FieldByName("Title");
  EXPECT_EQ(title->ColBegin(), read.ColumnByName("Right"));
  EXPECT_EQ(title->ColEnd(), read.ColumnByName("Left"));
  EXPECT_EQ(title->RowBegin(), read.RowByName("Bottom"));
  EXPECT_EQ(title->RowEnd(), read.RowByName("Top"));
  EXPECT_EQ(title->Style(), read.StyleByName("Body"));
  EXPECT_EQ(title->Lines()->StringsA(0), A("Zażółć gęślą jaźń"));
  EXPECT_EQ(title->Rotation(), frot90);
  EXPECT_FALSE(title->StoreDetails());
  ASSERT_NE(title->Picture()->Graphic(), nullptr);
  EXPECT_STREQ(title->Picture()->Graphic()->ClassType()->Name(), "TBitmap");
  EXPECT_EQ(title->Picture()->Width(), 5);
  TMPrintField* logo = read.FieldByName("Logo");
  ASSERT_NE(logo->Picture()->Graphic(), nullptr);
  EXPECT_STREQ(logo->Picture()->Graphic()->ClassType()->Name(), "TJPEGImage");
  TMPrintStyle* body = read.StyleByName("Body");
  EXPECT_DOUBLE_EQ(body->Spacing(), 1.23);
  EXPECT_DOUBLE_EQ(body->CharSpacing(), 12.345);
  EXPECT_DOUBLE_EQ(body->GetMargin(3), 2.0);
  EXPECT_EQ(body->TextModeStyle(), TFontStyles() << fsBold << fsUnderline);
  EXPECT_EQ(body->Font()->Name(), u"Times New Roman");
  EXPECT_EQ(read.ColumnByName("Mid")->DefaultWidth(), 250);
  EXPECT_EQ(read.RowByName("Top")->DefaultHeight(), 40);

  // Doubles travel as 10-byte extended values.
  const std::string spacing = std::string("\x07Spacing\x05", 9);
  EXPECT_NE(first.find(spacing), std::string::npos);

  // Binary -> form text -> binary gives the same bytes.
  TMemoryStream bin, text, back;
  bin.WriteBuffer(first.data(), static_cast<std::int64_t>(first.size()));
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  text.SetPosition(0);
  ObjectTextToBinary(text, back);
  EXPECT_EQ(std::string(back.Bytes().begin(), back.Bytes().end()), first);
}

TEST(BandStream, HandMadeBinaryLayoutReads) {
  StreamBytes s;
  s.Header("TMPrintBand", "Band1");
  s.Prop("Columns").Collection();
  s.Item().Prop("Name").String("Left").Prop("Width").Int16(250).End();
  s.Item().Prop("Name").String("Right").Prop("Active").Bool(false).End();
  s.End();
  s.Prop("Rows").Collection().Item().Prop("Name").String("Top").Prop("TextHeight").Int8(3).End().End();
  s.Prop("Styles").Collection().Item().Prop("Name").String("Bold");
  // 1.5 as an 80-bit extended: mantissa 0xC000000000000000, exponent 0x3FFF.
  s.Prop("Spacing").Byte(5).Raw(std::string("\0\0\0\0\0\0\0\xC0\xFF\x3F", 10));
  s.Prop("TextModeStyle").Set({"fsBold", "fsUnderline"}).End().End();
  s.Prop("Fields").Collection().Item().Prop("Name").String("Total");
  s.Prop("Lines.Strings").Item().String(std::string(A("Suma: zł"))).End();
  s.Prop("AlignmentH").Ident("maCenter");
  s.Prop("ColBeginIndex").Int8(1).Prop("ColEndIndex").Int8(0);
  s.Prop("RowBeginIndex").Int8(0).Prop("RowEndIndex").Int8(0).Prop("StyleIndex").Int8(0);
  s.End().End();
  s.Prop("TextCondensed").Bool(true);
  s.End().End();

  TMPrintBand band(nullptr);
  ReadBandStream(reinterpret_cast<const std::uint8_t*>(s.b.data()), static_cast<std::int64_t>(s.b.size()), &band);
  EXPECT_EQ(band.Name(), "Band1");
  EXPECT_TRUE(band.TextCondensed());
  ASSERT_EQ(band.Columns()->Count(), 2);
  EXPECT_EQ(band.ColumnByName("Left")->Width(), 250);
  EXPECT_FALSE(band.ColumnByName("Right")->Active());
  EXPECT_EQ(band.RowByName("Top")->TextHeight(), 3);
  TMPrintStyle* bold = band.StyleByName("Bold");
  EXPECT_DOUBLE_EQ(bold->Spacing(), 1.5);
  EXPECT_EQ(bold->TextModeStyle(), TFontStyles() << fsBold << fsUnderline);
  TMPrintField* total = band.FieldByName("Total");
  EXPECT_EQ(total->Lines()->StringsA(0), A("Suma: zł"));
  EXPECT_EQ(total->AlignmentH(), maCenter);
  EXPECT_EQ(total->ColBegin(), band.ColumnByName("Right"));
  EXPECT_EQ(total->ColEnd(), band.ColumnByName("Left"));
  EXPECT_EQ(total->RowBegin(), band.RowByName("Top"));
  EXPECT_EQ(total->Style(), bold);
}

// A band with `styles` (their text-mode sets) and one field "F" whose
// properties follow.
std::string OldStream(const std::vector<TFontStyles>& styles, const std::function<void(StreamBytes&)>& field) {
  StreamBytes s;
  s.Header("TMPrintBand", "");
  s.Prop("Rows").Collection().Item().Prop("Name").String("R").End().End();
  if (!styles.empty()) {
    s.Prop("Styles").Collection();
    for (const TFontStyles& st : styles) {
      s.Item().Prop("TextModeStyle").Byte(11);
      const char* names[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
      for (int i = 0; i < 4; ++i)
        if (st.Contains(static_cast<TFontStyle>(i))) s.Str(names[i]);
      s.Str("").End();
    }
    s.End();
  }
  s.Prop("Fields").Collection().Item().Prop("Name").String("F");
  field(s);
  s.End().End().End().End();
  return s.b;
}

void ReadInto(TMPrintBand& band, const std::string& bytes) {
  ReadBandStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(bytes.size()), &band);
}

TEST(BandStream, OlderStreamsTextFontStyleAndAdjustRowIndex) {
  const TFontStyles boldUnderline = TFontStyles() << fsBold << fsUnderline;
  {  // an existing style with exactly that set is taken (the first one)
    TMPrintBand band(nullptr);
    ReadInto(band, OldStream({TFontStyles() << fsBold, boldUnderline, boldUnderline}, [](StreamBytes& s) {
               s.Prop("TextFontStyle").Set({" fsBold ", "fsUnderline", "fsNothing"});
             }));
    EXPECT_EQ(band.Styles()->Count(), 3);
    EXPECT_EQ(band.FieldByName("F")->Style(), band.Styles()->GetStyles(1));
  }
  {  // none matches: a new style with the set
    TMPrintBand band(nullptr);
    ReadInto(band, OldStream({TFontStyles() << fsItalic},
                             [](StreamBytes& s) { s.Prop("TextFontStyle").Set({"fsBold", "fsUnderline"}); }));
    ASSERT_EQ(band.Styles()->Count(), 2);
    EXPECT_EQ(band.FieldByName("F")->Style(), band.Styles()->GetStyles(1));
    EXPECT_EQ(band.Styles()->GetStyles(1)->TextModeStyle(), boldUnderline);
  }
  {  // a value that is not a set is stepped over; what follows still reads
    TMPrintBand band(nullptr);
    ReadInto(band, OldStream({}, [](StreamBytes& s) {
               s.Prop("TextFontStyle").Int8(5).Prop("AdjustRowIndex").Int8(0);
             }));
    EXPECT_EQ(band.Styles()->Count(), 0);
    EXPECT_TRUE(band.FieldByName("F")->AdjustRows());
  }
  for (int index : {-1, 0, 3}) {
    TMPrintBand band(nullptr);
    ReadInto(band, OldStream({}, [index](StreamBytes& s) { s.Prop("AdjustRowIndex").Int8(index); }));
    EXPECT_EQ(band.FieldByName("F")->AdjustRows(), index >= 0) << index;
  }
  {  // an index beyond the band leaves the reference unset
    TMPrintBand band(nullptr);
    ReadInto(band, OldStream({TFontStyles(), TFontStyles(), TFontStyles()},
                             [](StreamBytes& s) { s.Prop("StyleIndex").Int8(7).Prop("RowBeginIndex").Int8(-1); }));
    EXPECT_EQ(band.FieldByName("F")->Style(), nullptr);
    EXPECT_EQ(band.FieldByName("F")->RowBegin(), nullptr);
  }
}

TEST(BandStream, IndexPropertiesOnlyForSetReferences) {
  TMPrintBand band(nullptr);
  band.Columns()->Add();
  band.Fields()->Add();
  std::string bytes = StreamOfBand(band);
  for (const char* name : {"ColBeginIndex", "ColEndIndex", "RowBeginIndex", "RowEndIndex", "StyleIndex",
                           "TextFontStyle", "AdjustRowIndex"})
    EXPECT_EQ(bytes.find(name), std::string::npos) << name;
  band.Fields()->GetFields(0)->SetColBegin(band.Columns()->GetColumns(0));
  bytes = StreamOfBand(band);
  EXPECT_NE(bytes.find("\x0D" "ColBeginIndex\x02\x00", 0), std::string::npos);
  EXPECT_NE(bytes.find("ColEndIndex"), std::string::npos);
  EXPECT_EQ(bytes.find("RowBeginIndex"), std::string::npos);
}

TEST(BandStream, ReadingCreatesOnlyWhatABandHolds) {
  // The error's text, or empty when the stream was read.
  const auto refusal = [](const std::string& bytes) {
    TMPrintBand band(nullptr);
    try {
      ReadInto(band, bytes);
    } catch (const Exception& e) {
      EXPECT_EQ(band.ComponentCount(), 0);
      return e.MessageA();
    }
    return AnsiString();
  };
  // Even a class that streams could create is not made inside a band.
  RegisterClasses<TMPrintBand>();
  EXPECT_NE(refusal(StreamBytes().Header("TMPrintBand", "B").End().Str("TMPrintBand").Str("C").End().End().End().b)
                .find("holds no components"),
            AnsiString::npos);
  EXPECT_NE(refusal(StreamBytes().Header("TMPrintProject", "P").End().End().b).find("not a print band"),
            AnsiString::npos);
  // Metafiles are refused by name.
  StreamBytes pic;
  pic.Header("TMPrintBand", "").Prop("Fields").Collection().Item().Prop("Picture.Data").Byte(10);
  const std::string data = std::string("\x09TMetafile", 10) + "\x01\x00\x00\x00";
  pic.Byte(static_cast<int>(data.size())).Raw(std::string(3, '\0')).Raw(data).End().End().End().End();
  EXPECT_NE(refusal(pic.b).find("TMetafile"), AnsiString::npos);
  UnRegisterClass(TMPrintBand::StaticInfo());
}

TEST(BandStream, EventHandlersAreNotStreamedAndStayBound) {
  TMPrintBand band(nullptr);
  int calls = 0;
  band.OnPlacement.Code = [&calls](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) { ++calls; };
  band.OnPlacement.MethodName = "BandPlacement";
  band.OnPlacement.Data = &band;
  EXPECT_EQ(StreamOfBand(band).find("OnPlacement"), std::string::npos);
  band.OnPlacement(&band, nullptr, TMPrintRecordDescription());
  EXPECT_EQ(calls, 1);
}

}  // namespace
