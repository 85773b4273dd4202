/*
 * Converts form text to the binary component stream and back, reads both into components and
 * checks how malformed input is refused. TextToBinary and BinaryToText wrap the streams in
 * strings, so most tests compare whole results or search them for one piece. The FormText fixture
 * registers the classes first, because reading creates components by class name; the picture test
 * needs no components and goes without it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/classes/filer.h"
#include "platform/classes/form_text.h"
#include "platform/classes/picture_data.h"
#include "platform/classes/tests/test_classes.h"

using namespace testcls;

namespace {

// A picture that keeps its stored form ("Data").
class TTestPicture : public TPersistent {
  QX_PERSISTENT(TTestPicture, TPersistent)
 public:
  TPictureData Data;
  // The two functions capture this, so the picture must outlive the filer's use of them. The last
  // argument says whether there is anything to store, and is false for an empty class name.
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { Data = ReadPictureData(s); },
        [this](TStream& s) { WritePictureData(s, Data); }, !Data.GraphicClass.empty());
  }
};

class TTestImage : public TComponent {
  QX_PERSISTENT(TTestImage, TComponent)
 public:
  explicit TTestImage(TComponent* owner) : TComponent(owner) {}

 private:  // the table may be private
  static void Published(TPublisher<TTestImage>& p) {
    p.Integer("Left", &TTestImage::Left, &TTestImage::Left);
    p.Integer("Top", &TTestImage::Top, &TTestImage::Top);
    p.Integer("Width", &TTestImage::Width, &TTestImage::Width).Default(105);
    p.Integer("Height", &TTestImage::Height, &TTestImage::Height).Default(105);
    // Only a getter is given: the picture lives inside the image and is filled in place, which is
    // why the text addresses it as Picture.Data.
    p.Object("Picture", &TTestImage::GetPicture);
    p.Boolean("Transparent", &TTestImage::Transparent, &TTestImage::Transparent);
  }

 public:
  TTestPicture* GetPicture() { return &picture_; }
  int Left = 0, Top = 0, Width = 105, Height = 105;
  bool Transparent = false;

 private:
  TTestPicture picture_;
};

std::string Bytes(const TMemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

std::string TextToBinary(const std::string& text) {
  TStringStream in(text);
  TMemoryStream out;
  ObjectTextToBinary(in, out);
  return Bytes(out);
}

std::string BinaryToText(const std::string& bin) {
  TStringStream in(bin);
  TStringStream out;
  ObjectBinaryToText(in, out);
  return out.DataString();
}

// The line ends are CR LF because a test compares the writer's output with this text exactly. The
// data is 16 bytes: a length of 7 and TBitmap, the 32-bit length 4, then 4 bytes of bitmap.
const char* const kImageText =
    "object ImageStop: TTestImage\r\n"
    "  Left = 8\r\n"
    "  Top = 16\r\n"
    "  Width = 32\r\n"
    "  Height = 32\r\n"
    "  Picture.Data = {\r\n"
    "    07544269746D617004000000424D0000}\r\n"
    "  Transparent = True\r\n"
    "end\r\n";

class FormText : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    RegisterClasses<TTestImage>();
  }
};

}  // namespace

TEST_F(FormText, ImageTextGivesTheKnownBinaryAndReadsIntoAnExistingImage) {
  // The explicit length 16 is needed because a plain literal would end at its first zero byte. The
  // literal is split before BM since B is a hexadecimal digit and would join the escape.
  const std::string data = std::string("\x07TBitmap\x04\x00\x00\x00" "BM\x00\x00", 16);
  // Names carry a length byte and values a type byte: Left is 04 and its letters, then 02 for a
  // small integer and 08 for the value. Binary data has 0A and a 32-bit length, here 16. The two
  // zeros at the end close the property list and the list of children.
  const std::string expected = std::string("TPF0\x0ATTestImage\x09ImageStop") + "\x04Left\x02\x08" +
                               "\x03Top\x02\x10" + "\x05Width\x02\x20" + "\x06Height\x02\x20" +
                               "\x0CPicture.Data\x0A" + std::string("\x10\x00\x00\x00", 4) + data +
                               "\x0BTransparent\x09" + std::string(2, '\0');
  EXPECT_EQ(TextToBinary(kImageText), expected);

  TTestImage img(nullptr);
  EXPECT_EQ(ReadComponentFromText(kImageText, &img), &img);
  EXPECT_EQ(img.Name(), "ImageStop");
  EXPECT_EQ(img.Left, 8);
  EXPECT_EQ(img.Top, 16);
  EXPECT_EQ(img.Width, 32);
  EXPECT_TRUE(img.Transparent);
  EXPECT_EQ(img.GetPicture()->Data.GraphicClass, "TBitmap");
  // Bytes is what follows the class name, so for a bitmap it starts with the length; put into a
  // stream of its own and rewound, it can be read with the length removed.
  TMemoryStream g;
  g.WriteBuffer(img.GetPicture()->Data.Bytes.data(), static_cast<std::int64_t>(img.GetPicture()->Data.Bytes.size()));
  g.SetPosition(0);
  EXPECT_EQ(ReadLengthPrefixedGraphic(g), (std::vector<std::uint8_t>{'B', 'M', 0, 0}));

  // And back to the same text.
  EXPECT_EQ(ComponentToText(&img), kImageText);
}

TEST_F(FormText, BinaryToTextToBinaryIsByteIdentical) {
  auto form = MakeForm();
  // Values of every kind the writer makes, long texts and binary included.
  auto* w1 = static_cast<TTestWidget*>(form->FindComponent("W1"));
  w1->Caption = std::string(200, 'a') + "'" + A("ż") + std::string(100, 'b');  // split over lines
  w1->Blob = std::string(100, '\x5A') + std::string("\x00\x01", 2);
  w1->Big = -(std::int64_t{1} << 50);
  w1->Price = -0.0001L;
  // Far below the smallest double, which is near 5e-324, so the value survives only if each step
  // keeps extended precision.
  w1->Precise = -1e-4000L;
  TMemoryStream bin;
  bin.WriteComponent(form.get());
  std::string text = BinaryToText(Bytes(bin));
  EXPECT_EQ(TextToBinary(text), Bytes(bin)) << text;
  EXPECT_NE(text.find("  object W1: TTestWidget\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Styles = [fsBold, fsStrikeOut]"), std::string::npos);
  EXPECT_NE(text.find("Align = alClient"), std::string::npos);
  EXPECT_NE(text.find("Color = 197121"), std::string::npos);  // no colour name for it
  EXPECT_NE(text.find("Font.Color = clRed"), std::string::npos);
  EXPECT_NE(text.find("OnClick = WidgetClick"), std::string::npos);
  EXPECT_NE(text.find("Buddy = W2"), std::string::npos);
  EXPECT_NE(text.find("Hint = #20013#25991' and ASCII'"), std::string::npos) << text;
  // The suffixes c, s and d keep the kind of number, so that the way back writes the same value
  // type.
  EXPECT_NE(text.find("Price = -0.0001c"), std::string::npos);
  EXPECT_NE(text.find("Small = 2.5s"), std::string::npos);
  EXPECT_NE(text.find("When = 45000.75d"), std::string::npos);
  EXPECT_NE(text.find("Items = <\r\n      item\r\n        Caption = 'second'\r\n      end"), std::string::npos);
  EXPECT_NE(text.find("Lines.Strings = (\r\n      'line 1'\r\n      ''\r\n      #261#281"), std::string::npos)
      << text;

  // The text reads straight into components too.
  std::unique_ptr<TComponent> copy(ReadComponentFromText(text, nullptr));
  auto* c1 = static_cast<TTestWidget*>(copy->FindComponent("W1"));
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->Caption, w1->Caption);
  EXPECT_EQ(c1->Precise, w1->Precise);
  EXPECT_EQ(c1->Blob, w1->Blob);
  // The reference is stored as a name, so it has to lead to the W2 of the copy and not to the one
  // in the first form.
  EXPECT_EQ(c1->Buddy(), copy->FindComponent("W2"));
}

TEST_F(FormText, TextNotation) {
  // Notation that a person may type: '' is one quote, #13#10 are codes joined to the text, + goes
  // on to the next line, and both #$105 and $7F are hexadecimal. Big needs more than 32 bits, and
  // Ratio gives a whole number to a floating-point property.
  const char* text =
      "object W: TTestWidget [3]\n"
      "  Caption = 'It''s'#13#10'a' +\n"
      "    ' test ' + #$105\n"
      "  Hint = 'x'#20013\n"
      "  Count = $7F\n"
      "  Big = -5000000000\n"
      "  Precise = 1.5E3\n"
      "  Ratio = 2\n"
      "  Styles = []\n"
      "  Lines.Strings = ()\n"
      "  Items = <\n"
      "    item [7]\n"
      "      Caption = 'a'\n"
      "    end\n"
      "    item\n"
      "    end>\n"
      "  IconIndex = 2\n"
      "end\n";
  std::string bin = TextToBinary(text);
  // The child position comes first, as a header prefix.
  EXPECT_EQ(bin.substr(0, 7), std::string("TPF0\xF2\x02\x03", 7));
  TMemoryStream m;
  m.WriteBuffer(bin.data(), static_cast<std::int64_t>(bin.size()));
  m.SetPosition(0);
  std::unique_ptr<TComponent> c(m.ReadComponent(nullptr));
  auto* w = static_cast<TTestWidget*>(c.get());
  EXPECT_EQ(w->Caption, "It's\r\na test " + A("ą"));
  EXPECT_EQ(w->Hint, u"x\u4e2d");
  EXPECT_EQ(w->Count, 127);
  EXPECT_EQ(w->Big, -5000000000);
  EXPECT_EQ(w->Precise, 1500.0L);
  EXPECT_EQ(w->Ratio, 2.0);
  ASSERT_EQ(w->GetItems()->Count(), 2);
  EXPECT_EQ(w->GetItems()->Item(0)->Caption(), "a");
  EXPECT_EQ(w->IconIndex, 2);
  EXPECT_NE(BinaryToText(bin).find("object W: TTestWidget [3]"), std::string::npos);

  // 8-bit text in the form is Windows-1250; with a byte-order mark, UTF-8.
  TTestWidget a(nullptr), b(nullptr);
  ReadComponentFromText("object A: TTestWidget\n Caption = '" + A("żółw") + "'\nend", &a);
  // The mark EF BB BF makes the same letters arrive as UTF-8. Hint needs it, as Windows-1250 has
  // no such character.
  ReadComponentFromText("\xEF\xBB\xBFobject B: TTestWidget\n Caption = 'żółw'\n Hint = '中'\nend", &b);
  EXPECT_EQ(a.Caption, A("żółw"));
  EXPECT_EQ(b.Caption, A("żółw"));
  EXPECT_EQ(b.Hint, u"\u4e2d");
}

TEST_F(FormText, ParserErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "Line 1: 'object' expected"},
      {"objekt A: TTestWidget\nend", "'object' expected"},
      {"object A: TTestWidget\n  Count = 1\n", "Line 3: 'end' expected"},
      {"object A: TTestWidget\n  Caption = 'abc\nend", "Line 2: Unterminated string"},
      {"object A: TTestWidget\n  Count 1\nend", "Line 2: '=' expected"},
      {"object A: TTestWidget\n  Count = )\nend", "Invalid property value"},
      {"object A: TTestWidget\n  Blob = {ABC}\nend", "Invalid binary value"},
      {"object A: TTestWidget\n  Blob = {AG}\nend", "Invalid binary value"},
      {"object A: TTestWidget\n  Count = 99999999999999999999\nend", "out of range"},
      {"object A: TTestWidget\n  Caption = #70000\nend", "Invalid character code"},
      {"object A: TTestWidget\n  Price = 1.23456c\nend", "Invalid number"},
      {"object A: TTestWidget\nend\nend", "End of text expected"},
  };
  for (const auto& c : cases) {
    try {
      TextToBinary(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_NE(e.MessageA().find(c.expected), std::string::npos) << c.text << " -> " << e.MessageA();
    }
  }
  // Deep nesting has to end in a parser error and not in an exhausted stack: 5000 open lists here,
  // then 500 objects inside one another.
  std::string deep = "object A: TTestWidget\n  Lines.Strings = " + std::string(5000, '(') + "\nend";
  EXPECT_THROW(TextToBinary(deep), EParserError);
  std::string deepObjects;
  for (int i = 0; i < 500; ++i) deepObjects += "object A: TTestWidget\n";
  EXPECT_THROW(TextToBinary(deepObjects), EParserError);
}

TEST_F(FormText, DamagedBinaryRaisesReadErrorsWhenConverted) {
  auto form = MakeForm();
  TMemoryStream bin;
  bin.WriteComponent(form.get());
  const std::string full = Bytes(bin);
  // Each cut leaves a true prefix of the stream, starting with no bytes at all.
  for (std::size_t n = 0; n < full.size(); n += 7) EXPECT_THROW(BinaryToText(full.substr(0, n)), EReadError) << n;
  EXPECT_THROW(BinaryToText("TPF1" + full.substr(4)), EReadError);
}

TEST(PictureData, LengthsAreCheckedBeforeAllocating) {
  // The graphic claims FF FF FF 7F, that is 2147483647 bytes, while 2 follow. ReadPictureData
  // passes it on as 6 plain bytes and does not look at the length; reading the graphic below
  // compares it with the 2 bytes left and raises.
  TStringStream s(std::string("\x07TBitmap\xFF\xFF\xFF\x7F" "BM", 14));
  TPictureData p = ReadPictureData(s);
  EXPECT_EQ(p.GraphicClass, "TBitmap");
  TMemoryStream g;
  g.WriteBuffer(p.Bytes.data(), static_cast<std::int64_t>(p.Bytes.size()));
  g.SetPosition(0);
  EXPECT_THROW(ReadLengthPrefixedGraphic(g), EReadError);
  TStringStream cut(std::string("\x07TBit", 5));
  EXPECT_THROW(ReadPictureData(cut), EReadError);
  TStringStream empty("");
  EXPECT_TRUE(ReadPictureData(empty).GraphicClass.empty());
  TMemoryStream out;
  WritePictureData(out, {"TIcon", {1, 2}});
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), std::string("\x05TIcon\x01\x02", 8));
}

TEST_F(FormText, RandomDamageToTextNeverCrashes) {
  auto form = MakeForm();
  const std::string text = ComponentToText(form.get());
  // A fixed seed gives the same edits in each run, so a failure can be repeated.
  std::mt19937 rng(777);
  const char pool[] = "'#$(){}<>[]=+-.,:0123456789eEscd \r\nobjectendiemAZ_\xB9\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string s = text;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) {
      // At most 4 edits remove at most 8 characters each, so the long form text never runs empty
      // and the remainder is defined.
      std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = pool[rng() % (sizeof pool - 1)]; break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        default: s.insert(at, 1, pool[rng() % (sizeof pool - 1)]); break;
      }
    }
    try {
      // A new form in each round keeps what a half-read text left behind out of the next. An
      // Exception is an accepted outcome; another type of exception fails the test.
      TTestForm target(nullptr);
      ReadComponentFromText(s, &target);
    } catch (const Exception&) {
    }
  }
}

TEST_F(FormText, InheritedInlineAndPositionedChildrenRoundTrip) {
  const std::string text =
      "object Form1: TTestForm\r\n"
      "  inherited W1: TTestWidget [0]\r\n"
      "    Count = 5\r\n"
      "    HorzScrollBarIncrementXY = 3\r\n"
      "  end\r\n"
      "  inline W2: TTestWidget\r\n"
      "    Caption = 'two'\r\n"
      "  end\r\n"
      "  object W3: TTestWidget [300]\r\n"
      "  end\r\n"
      "  inherited W4: TTestWidget\r\n"
      "  end\r\n"
      "end\r\n";
  const std::string bin = TextToBinary(text);
  // Each flagged child starts with its prefix byte (position as an integer).
  EXPECT_NE(bin.find(std::string("\xF3\x02\x00\x0BTTestWidget\x02W1", 17)), std::string::npos);
  // The low bits of the prefix add up: F1 is inherited, F2 has a position, F4 is inline, and F3
  // above is inherited with a position.
  EXPECT_NE(bin.find("\xF4\x0BTTestWidget\x02W2"), std::string::npos);
  // 300 is 0x012C and too large for one signed byte, so it is stored as type 03 with the low byte
  // first.
  EXPECT_NE(bin.find("\xF2\x03\x2C\x01\x0BTTestWidget\x02W3"), std::string::npos);
  EXPECT_NE(bin.find("\xF1\x0BTTestWidget\x02W4"), std::string::npos);
  EXPECT_EQ(BinaryToText(bin), text);

  // The binary form reads into components (the long property is unknown
  // to the widget and passed over).
  TMemoryStream m;
  m.WriteBuffer(bin.data(), static_cast<std::int64_t>(bin.size()));
  m.SetPosition(0);
  TReader r(m);
  std::vector<std::string> errors;
  // Returning true lets the reader go on after the error, so one unknown property does not end the
  // whole read.
  r.OnError = [&](const Exception& e) {
    errors.push_back(e.MessageA());
    return true;
  };
  std::unique_ptr<TComponent> form(r.ReadRootComponent(nullptr));
  ASSERT_EQ(form->ComponentCount(), 4);
  EXPECT_EQ(static_cast<TTestWidget*>(form->FindComponent("W1"))->Count, 5);
  // W2 comes after the skipped property, so it can be right only if the reader passed over exactly
  // that value.
  EXPECT_EQ(static_cast<TTestWidget*>(form->FindComponent("W2"))->Caption, "two");
  EXPECT_NE(form->FindComponent("W4"), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"Error reading W1.HorzScrollBarIncrementXY: "
                                              "Property HorzScrollBarIncrementXY does not exist"}));
}

TEST_F(FormText, NamesFormTextCannotHoldAreRefused) {
  // Names come from the stream as raw bytes; text holds them unquoted, so
  // a name that would not read back as the same name is refused.
  const std::string head = std::string("TPF0\x09TTestForm\x05" "Form1");
  // One zero ends the property list, the other the list of children.
  const std::string end2(2, '\0');
  // Length bytes are taken from the strings, so a bad name still has a correct length and the name
  // is the thing that is wrong.
  auto child = [](const std::string& cls, const std::string& name, const std::string& props = "") {
    return std::string(1, static_cast<char>(cls.size())) + cls + std::string(1, static_cast<char>(name.size())) +
           name + props + std::string(2, '\0');
  };
  auto prop = [](const std::string& name, const std::string& value) {
    return std::string(1, static_cast<char>(name.size())) + name + value;
  };
  const std::string ok = head + std::string(1, '\0') + child("TTestWidget", "W1", prop("Count", "\x02\x05")) + '\0';
  // A stream built the same way with good names converts, so the refusals below come from the
  // names.
  ASSERT_NO_THROW(BinaryToText(ok));
  // The bad name is placed in turn as component, class, property, identifier value, set member and
  // item property. In the value cases 07 starts an identifier, 0B a set and 0E a collection; 07 00
  // is an identifier of no letters.
  const std::string bad[] = {
      head + std::string(1, '\0') + child("TTestWidget", "W\r\n1") + '\0',  // component name
      head + std::string(1, '\0') + child("TTestWidget", "W'1") + '\0',
      head + std::string(1, '\0') + child("TTest Widget", "W1") + '\0',  // class name
      std::string("TPF0\x09TTestForm\x07" "Form1\n ") + end2,  // root's name
      head + prop("Co'unt", "\x02\x05") + end2,                  // property name
      head + prop("Count\r\n  Caption", "\x02\x05") + end2,
      head + prop("1Count", "\x02\x05") + end2,
      head + prop("end", "\x02\x05") + end2,  // a word of the text's own
      head + prop("Object", "\x02\x05") + end2,
      head + prop("Align", std::string("\x07\x03" "a\"b", 5)) + end2,  // identifier value
      head + prop("Align", std::string("\x07\x00", 2)) + end2,
      head + prop("Styles", std::string("\x0B\x03" "f b", 5) + '\0') + end2,  // set member
      head + prop("Items", std::string("\x0E\x01\x04" "Ca'p\x02\x01", 9) + end2) + end2,  // item property
  };
  for (const std::string& b : bad) {
    std::string text;
    try {
      text = BinaryToText(b);
      ADD_FAILURE() << "converted: " << text;
    } catch (const EReadError& e) {
      EXPECT_NE(e.MessageA().find("Invalid stream format"), std::string::npos) << e.MessageA();
      // The message shows the name without its control characters.
      EXPECT_EQ(e.MessageA().find_first_of("\r\n"), std::string::npos) << e.MessageA();
    }
  }
  // A name with a point or underscores is text's own and goes both ways.
  const std::string dotted = head + prop("Font.Height_2", "\x02\x05") + end2;
  EXPECT_EQ(TextToBinary(BinaryToText(dotted)), dotted);
}
