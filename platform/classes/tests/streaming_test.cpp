/*
 * Writes components to memory streams in the binary TPF0 format, reads them back and compares
 * values, names and raw bytes. Hand-built literals pin the layout: signature, class name,
 * component name, properties up to a zero byte, then children up to another zero byte. The damage
 * tests take one good stream from MakeForm, alter or cut it, and pass it to ReadError, which turns
 * a raised Exception into text. A stream has to be rewound between writing and reading, and
 * classes must be registered before a read creates them by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/classes/filer.h"
#include "platform/classes/tests/test_classes.h"

using namespace testcls;

namespace {

// Takes the whole content whatever the current position, so a stream that has already been read to
// its end can still be compared.
std::string Bytes(TMemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position behind the last byte; without the rewind a reader would start at
  // the end and find nothing.
  m.SetPosition(0);
  return m;
}

// Floating point members are compared without tolerance, since streaming has to keep their exact
// bits. Both arguments must be non-null.
void ExpectSameWidget(TTestWidget* a, TTestWidget* b) {
  EXPECT_EQ(a->Name(), b->Name());
  EXPECT_EQ(a->Tag(), b->Tag());
  EXPECT_EQ(a->Count, b->Count);
  EXPECT_EQ(a->Big, b->Big);
  EXPECT_EQ(a->Enabled, b->Enabled);
  EXPECT_EQ(a->Flag, b->Flag);
  EXPECT_EQ(a->Align, b->Align);
  EXPECT_EQ(a->Styles, b->Styles);
  EXPECT_EQ(a->Accel, b->Accel);
  EXPECT_EQ(a->WAccel, b->WAccel);
  EXPECT_EQ(a->Ratio, b->Ratio);
  EXPECT_EQ(a->Precise, b->Precise);
  EXPECT_EQ(a->Small, b->Small);
  EXPECT_EQ(a->Price, b->Price);
  EXPECT_EQ(a->When, b->When);
  EXPECT_EQ(a->Caption, b->Caption);
  EXPECT_EQ(a->Hint, b->Hint);
  EXPECT_EQ(a->Color, b->Color);
  EXPECT_TRUE(*a->GetFont() == *b->GetFont());
  // The loop below indexes both collections with the count of a, so unequal counts must stop here.
  // ASSERT leaves only this helper; the calling test goes on with its next statement.
  ASSERT_EQ(a->GetItems()->Count(), b->GetItems()->Count());
  for (int i = 0; i < a->GetItems()->Count(); ++i) {
    EXPECT_EQ(a->GetItems()->Item(i)->Caption(), b->GetItems()->Item(i)->Caption());
    EXPECT_EQ(a->GetItems()->Item(i)->Width, b->GetItems()->Item(i)->Width);
  }
  // The buddies live in different trees and can never be the same object, so their names are
  // compared, with an empty string for no buddy.
  EXPECT_EQ(a->Buddy() ? a->Buddy()->Name() : "", b->Buddy() ? b->Buddy()->Name() : "");
  // Only the method name can match, because each handler is bound to the form of its own tree.
  EXPECT_EQ(a->OnClick.MethodName, b->OnClick.MethodName);
  EXPECT_EQ(a->Lines, b->Lines);
  EXPECT_TRUE(a->GetNotes()->Equals(*b->GetNotes()));
  // IconIndex and Blob travel through DefineProperties rather than the published list, so these
  // checks cover that second path.
  EXPECT_EQ(a->IconIndex, b->IconIndex);
  EXPECT_EQ(a->Blob, b->Blob);
  EXPECT_EQ(a->DesignInfo(), b->DesignInfo());
}

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    // The log is one static vector for the whole process, and widgets destroyed by an earlier test
    // have added their "~" entries to it. Tests that compare it exactly need it empty.
    Log().clear();
  }
};

}  // namespace

TEST_F(Streaming, ComponentTreeRoundTripsWithEveryPropertyType) {
  auto form = MakeForm();
  TMemoryStream m;
  m.WriteComponent(form.get());
  // WriteComponent leaves the position at the end of what it wrote.
  m.SetPosition(0);

  // Created by class name.
  std::unique_ptr<TComponent> read(m.ReadComponent(nullptr));
  auto* copy = dynamic_cast<TTestForm*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Form1");
  ASSERT_EQ(copy->ComponentCount(), 2);
  auto* w1 = static_cast<TTestWidget*>(copy->FindComponent("W1"));
  auto* w2 = static_cast<TTestWidget*>(copy->FindComponent("W2"));
  ExpectSameWidget(static_cast<TTestWidget*>(form->FindComponent("W1")), w1);
  ExpectSameWidget(static_cast<TTestWidget*>(form->FindComponent("W2")), w2);
  // The two references cover both directions: W2 does not exist yet when W1's buddy is read, while
  // W1 already exists when W2's is read.
  EXPECT_EQ(w1->Buddy(), w2);
  EXPECT_EQ(w2->Buddy(), w1);
  // MakeForm moves "first" from index 0 to 2, so finding it last shows that items are stored in
  // their current order, not in the order they were added.
  EXPECT_EQ(w1->GetItems()->Item(2)->Caption(), "first");
  // The event is bound to the new form's method.
  w1->OnClick(w1);
  EXPECT_EQ(copy->Clicks, (std::vector<TObject*>{w1}));
  // Loaded runs after every reference is resolved, and the flags are gone.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Loaded W1 buddy=W2", "Loaded W2 buddy=W1"}));
  EXPECT_FALSE(w1->ComponentState().Contains(csLoading));
  EXPECT_FALSE(w1->ComponentState().Contains(csReading));
  EXPECT_FALSE(copy->ComponentState().Contains(csLoading));

  // Written again, the stream is the same.
  TMemoryStream again;
  again.WriteComponent(copy);
  // Comparing bytes also catches changes that ExpectSameWidget does not look at, such as property
  // order or the chosen integer width.
  EXPECT_EQ(Bytes(again), Bytes(m));

  // Read into an existing form: its components are found by name.
  TTestForm target(nullptr);
  auto* existing = new TTestWidget(&target);
  // The name is what ties this widget to the stored W2. The count of 2 below then means that W1
  // was created and W2 reused; a second W2 would have made it 3.
  existing->SetName("W2");
  m.SetPosition(0);
  EXPECT_EQ(m.ReadComponent(&target), &target);
  EXPECT_EQ(target.ComponentCount(), 2);
  EXPECT_EQ(static_cast<TTestWidget*>(target.FindComponent("W1"))->Buddy(), existing);
}

TEST_F(Streaming, DefaultsAreNotStored) {
  TTestWidget w(nullptr);
  w.SetName("W");
  // The font name starts as "MS Sans Serif" and has no declared default, so it would be stored. An
  // empty string is not, which leaves the font with nothing to write.
  w.GetFont()->Name.clear();
  (new TTestWidget(&w))->SetName("Inner");  // a plain component streams none of what it owns
  TMemoryStream m;
  m.WriteComponent(&w);
  // The 20 bytes are 4 for the signature, 1 + 11 for the class name, 1 + 1 for the name and two
  // zeros that end the property list and the child list. The explicit length keeps those zeros, at
  // which a plain literal would stop.
  EXPECT_EQ(Bytes(m), std::string("TPF0\x0BTTestWidget\x01W\x00\x00", 20));
}

// A stream laid out by hand, byte by byte.
TEST_F(Streaming, HandMadeStreamReadsAndWritesBackIdentically) {
  // Names are preceded by their length. Literals are split after an escape when the next character
  // is a hex digit: "\x05Count" would take the C as part of the number. Properties stand in the
  // order of Published, with IconIndex last, because the final check compares the rewritten stream
  // byte for byte. Items shows the nesting: 0x01 opens each item, a zero ends its properties and
  // one more zero ends the collection.
  const std::string fixture = std::string("TPF0") +
      "\x0BTTestWidget" "\x02W1" +
      "\x05" "Count" "\x02\x07" +
      "\x07" "Enabled" "\x08" +
      "\x05" "Align" "\x07\x05" "alTop" +
      "\x06" "Styles" "\x0B\x06" "fsBold" "\x0B" "fsUnderline" + std::string(1, '\0') +
      "\x07" "Precise" "\x05" + std::string("\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F", 10) +
      "\x07" "Caption" "\x06\x02" "Hi" +
      "\x04" "Hint" "\x12" + std::string("\x01\x00\x00\x00\x2D\x4E", 6) +
      "\x05" "Color" "\x07\x05" "clRed" +
      "\x09" "Font.Name" "\x06\x05" "Arial" +
      "\x05" "Items" "\x0E" "\x01" "\x07" "Caption" "\x06\x01" "a" + std::string(1, '\0') +
      "\x01" "\x05" "Width" "\x03\x2C\x01" + std::string(2, '\0') +
      "\x09" "IconIndex" "\x02\x03" + std::string(2, '\0');
  TMemoryStream m = StreamOf(fixture);
  std::unique_ptr<TComponent> c(m.ReadComponent(nullptr));
  auto* w = dynamic_cast<TTestWidget*>(c.get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Name(), "W1");
  EXPECT_EQ(w->Count, 7);
  EXPECT_FALSE(w->Enabled);
  EXPECT_EQ(w->Align, alTop);
  // Set members are bit numbers, so fsBold (0) and fsUnderline (2) give 1 | 4 = 5.
  EXPECT_EQ(w->Styles, (1u << fsBold) | (1u << fsUnderline));
  EXPECT_EQ(w->Precise, 1.5L);
  EXPECT_EQ(w->Caption, "Hi");
  EXPECT_EQ(w->Hint, u"\u4e2d");
  EXPECT_EQ(w->Color, clRed);
  EXPECT_EQ(w->GetFont()->Name, "Arial");
  ASSERT_EQ(w->GetItems()->Count(), 2);
  EXPECT_EQ(w->GetItems()->Item(0)->Caption(), "a");
  // The value bytes 2C 01 are little-endian, 0x012C = 300.
  EXPECT_EQ(w->GetItems()->Item(1)->Width, 300);
  EXPECT_EQ(w->IconIndex, 3);
  TMemoryStream out;
  out.WriteComponent(w);
  EXPECT_EQ(Bytes(out), fixture);
}

TEST_F(Streaming, ExtendedFloatsAreReadAndWrittenExactly) {
  // The list holds both zeros, a fraction that needs the full mantissa, magnitudes far outside the
  // range of double, and infinity.
  for (long double v : {0.0L, -0.0L, 1.0L, -2.75L, 1.0L / 3.0L, 1e-4000L, 1e4000L, 3.4e38L,
                        static_cast<long double>(0.1), HUGE_VALL}) {
    std::uint8_t b[10];
    ExtendedToBytes(v, b);
    long double back = BytesToExtended(b);
    // The sign is checked on its own because -0.0 == 0.0 is true, so a lost sign would pass the
    // comparison.
    EXPECT_TRUE(back == v && std::signbit(back) == std::signbit(v)) << static_cast<double>(v);
  }
  // Unlike double, this format stores the leading 1 of the mantissa, hence 0x80 in the eighth
  // byte. The last two bytes hold the biased exponent 0x3FFF, which means 2 to the power 0.
  std::uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(BytesToExtended(one), 1.0L);
}

TEST_F(Streaming, ReadersOfOtherValueTypes) {
  // Older or foreign writers use other encodings of the same values.
  TMemoryStream m;
  TWriter w(m);
  // The reads below must follow the order of these writes, since each one consumes exactly one
  // value. The first three all go through ReadFloat, which has to accept an integer, a double and
  // a single.
  w.WriteInteger(5);
  w.WriteDouble(0.25);
  w.WriteSingle(0.5f);
  w.WriteUTF8String("\xC5\x82");  // ł
  // This string is put together by hand: the type byte, a four-byte little-endian length of 3,
  // then the characters. It is later read as a wide string although it was stored as narrow text.
  w.WriteValue(TValueType::vaLString);
  std::uint8_t len[4] = {3, 0, 0, 0};
  m.WriteBuffer(len, 4);
  m.WriteBuffer("abc", 3);
  w.WriteIdent("nil");
  w.WriteInteger(INT64_C(1) << 33);
  m.SetPosition(0);
  TReader r(m);
  EXPECT_EQ(r.ReadFloat(), 5.0L);
  EXPECT_EQ(r.ReadFloat(), 0.25L);
  EXPECT_EQ(r.ReadFloat(), 0.5L);
  EXPECT_EQ(r.ReadString(), A("ł"));
  EXPECT_EQ(r.ReadWideString(), u"abc");
  EXPECT_EQ(r.ReadIdent(), "nil");
  EXPECT_THROW(r.ReadInteger(), EReadError);  // beyond 32 bits
}

// --- damaged input ---------------------------------------------------------------------

namespace {

std::string ValidStream() {
  auto form = MakeForm();
  TMemoryStream m;
  m.WriteComponent(form.get());
  return Bytes(m);
}

// Reads into a fresh form or by class name; returns the error message, or
// "" when the stream was read.
std::string ReadError(const std::string& bytes, bool intoInstance, std::function<bool(const Exception&)> onError = {}) {
  TMemoryStream m = StreamOf(bytes);
  try {
    TReader r(m);
    // Set before reading starts; an empty function leaves the reader without a handler, so errors
    // reach the catch below.
    r.OnError = std::move(onError);
    if (intoInstance) {
      TTestForm f(nullptr);
      r.ReadRootComponent(&f);
    } else {
      // When the reader creates the root itself, the caller owns the result and has to delete it.
      delete r.ReadRootComponent(nullptr);
    }
  } catch (const Exception& e) {
    // An exception with an empty message becomes "?", so it cannot be mistaken for the empty
    // string that means success.
    return e.MessageA().empty() ? "?" : e.MessageA();
  }
  return "";
}

// Changes the first occurrence only, which in a stream from MakeForm usually belongs to W1. A
// pattern that is not found fails the test, as the damage would otherwise silently not happen.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  auto p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// A form whose components are nested n deep.
std::string NestedComponents(int n) {
  std::string s = std::string("TPF0\x09TTestForm\x05" "Form1") + std::string(1, '\0');
  for (int i = 0; i < n; ++i) {
    char name[16];
    // The modulo keeps the number at four digits, so the name is five characters long for every i
    // and the length byte 0x05 below stays true.
    std::snprintf(name, sizeof name, "N%04d", i % 10000);
    s += std::string("\x0BTTestWidget\x05") + name + std::string(1, '\0');
  }
  // Each component's child list is still open here. One zero closes each of the n widgets and one
  // more closes the form.
  return s + std::string(static_cast<std::size_t>(n) + 1, '\0');
}

}  // namespace

TEST_F(Streaming, EveryCutShortStreamRaisesAClearError) {
  const std::string full = ValidStream();
  ASSERT_EQ(ReadError(full, false), "");
  // Every proper prefix is tried, down to the empty one and up to the stream that lacks just its
  // last zero byte. Even lengths read into an existing form and odd ones create it by name.
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_NE(ReadError(full.substr(0, n), n % 2 == 0), "") << "cut at " << n;
  }
}

TEST_F(Streaming, DamagedStreamsRaiseClearErrors) {
  const std::string full = ValidStream();
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;  // part of the message
  };
  // Little-endian 0x7FFFFFFF, the largest positive 32-bit length. The reader has to compare it
  // with the bytes that remain rather than believe it.
  const std::string huge = "\xFF\xFF\xFF\x7F";
  // Replaced names keep their length, so the length byte before them stays right and only the
  // intended damage is met. The "beyond the end" cases put the huge length in front of the old
  // one. Type byte 0x63 is 99, the number expected in the message.
  std::vector<Case> cases = {
      {"wrong signature", "TPF1" + full.substr(4), "Invalid stream format"},
      {"not a stream", "hello", "Invalid stream format"},
      {"unknown root class", Replace(full, "\x09TTestForm", "\x09TNopeForm"), "Class TNopeForm not found"},
      {"unknown child class", Replace(full, "\x0BTTestWidget\x02W2", "\x0BTNopeWidget\x02W2"),
       "Class TNopeWidget not found"},
      {"unknown property", Replace(full, "\x05" "Count", "\x05" "Cound"),
       "Error reading W1.Cound: Property Cound does not exist"},
      {"unknown sub-property", Replace(full, "\x0B" "Font.Height", "\x0B" "Font.Heigxx"),
       "Property Heigxx does not exist"},
      {"unknown enumeration value", Replace(full, "\x08" "alClient", "\x08" "alMiddle"), "Invalid property value"},
      {"unknown method", Replace(full, "\x0BWidgetClick", "\x0BWidgetClack"), "Method WidgetClack not found"},
      {"wrong value type", Replace(full, std::string("\x05" "Count" "\x03", 7), std::string("\x05" "Count" "\x08", 7)),
       "Invalid property value"},
      {"unknown value type", Replace(full, std::string("\x05" "Count" "\x03", 7), std::string("\x05" "Count" "\x63", 7)),
       "unknown value type 99"},
      {"long string beyond the end", Replace(full, std::string("\x07" "Caption" "\x06", 9),
                                              std::string("\x07" "Caption" "\x0C", 9) + huge),
       "beyond the end"},
      {"wide string beyond the end", Replace(full, std::string("\x04" "Hint" "\x12", 6),
                                              std::string("\x04" "Hint" "\x12", 6) + huge),
       "beyond the end"},
      {"binary beyond the end", Replace(full, std::string("\x04" "Blob" "\x0A", 6),
                                         std::string("\x04" "Blob" "\x0A", 6) + huge),
       "beyond the end"},
      {"invalid component name", Replace(full, "\x0BTTestWidget\x02W2", "\x0BTTestWidget\x02-2"), "not a valid component name"},
      {"components nested too deep", NestedComponents(1000), "too deep"},
  };
  for (const auto& c : cases) {
    for (bool into : {false, true}) {
      if (into && std::string(c.what) == "unknown root class") continue;  // the instance is given
      std::string msg = ReadError(c.bytes, into);
      EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    }
  }
}

TEST_F(Streaming, AnErrorHandlerCanSkipUnknownProperties) {
  const std::string full = ValidStream();
  // Count and Items are both properties of W1 and appear in this order, so the handler sees
  // Count's error first and the one for Items second.
  std::string bad = Replace(full, "\x05" "Count", "\x05" "Cound");
  bad = Replace(bad, "\x05Items", "\x05Itemz");  // a whole collection skipped
  std::vector<std::string> seen;
  EXPECT_EQ(ReadError(bad, false,
                      [&](const Exception& e) {
                        seen.push_back(e.MessageA());
                        // Returning true tells the reader to skip the value and go on with the
                        // next property.
                        return true;
                      }),
            "");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "Error reading W1.Itemz: Property Itemz does not exist");
}

TEST_F(Streaming, DeepNestingIsRefusedAndModerateNestingReads) {
  EXPECT_EQ(ReadError(NestedComponents(50), false), "");
  // Deeply nested lists in a skipped property.
  std::string full = ValidStream();
  // Each 0x01 opens another list inside the previous one, 5000 levels deep, under a property name
  // that does not exist. The handler agrees to every skip, yet the depth error must still come out
  // of the read.
  std::string bad = Replace(full, std::string("\x05" "Count", 6), std::string("\x05" "Cnest") + std::string(5000, '\x01'));
  std::string msg = ReadError(bad, false, [](const Exception&) { return true; });
  EXPECT_NE(msg.find("too deep"), std::string::npos) << msg;
}

TEST_F(Streaming, RandomDamageNeverCrashes) {
  const std::string full = ValidStream();
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string s = full;
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) s[rng() % s.size()] = static_cast<char>(rng() % 256);
    // Damage that hits only a value may still read well, so the result is ignored. ReadError
    // catches only Exception; anything else thrown would escape and fail the test.
    ReadError(s, round % 2 == 0);  // either reads or raises; must not crash
  }
}

namespace {

// Older streams carry a set under a name that is only read, never written;
// a value of another kind is skipped.
class TLegacyItem : public TComponent {
  QX_PERSISTENT(TLegacyItem, TComponent)
 public:
  using TComponent::TComponent;
  static void Published(TPublisher<TLegacyItem>& p) {
    p.Integer("Limit", &TLegacyItem::limit_, &TLegacyItem::SetLimit).Default(0);
  }
  void SetLimit(int v) {
    // Thrown before the assignment, so a refused value leaves limit_ as it was.
    if (v > 10) throw EConvertError("Limit too big");
    limit_ = v;
  }
  int limit_ = 0;
  std::vector<AnsiString> StyleNames;
  int Adjust = 0;
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "TextFontStyle",
        [this](TReader& r) {
          // NextValue only looks ahead. Another kind of value must still be consumed by SkipValue,
          // or the reader would take its bytes for the next property name.
          if (r.NextValue() != TValueType::vaSet) {
            r.SkipValue();
            return;
          }
          // Consumes the type byte of the set, so that ReadSetNames starts at the first name.
          r.ReadValue();
          StyleNames = r.ReadSetNames();
        },
        nullptr, false);
    filer.DefineProperty(
        "AdjustRowIndex", [this](TReader& r) { Adjust = r.ReadInteger() >= 0 ? 1 : -1; }, nullptr, false);
  }
};

}  // namespace

TEST_F(Streaming, ReadOnlyDefinedPropertiesOfOlderStreams) {
  RegisterClasses<TLegacyItem>();
  auto read = [](const std::string& props) {
    std::string s = std::string("TPF0\x0BTLegacyItem\x01L", 18) + props + std::string(2, '\0');
    TMemoryStream m = StreamOf(s);
    auto* c = static_cast<TLegacyItem*>(m.ReadComponent(nullptr));
    std::unique_ptr<TLegacyItem> owner(c);
    // The pair holds copies, which outlive the component that owner frees on return.
    return std::make_pair(c->StyleNames, c->Adjust);
  };
  auto [names, adjust] = read(std::string("\x0DTextFontStyle\x0B\x06" "fsBold\x0B" "fsUnderline\x00", 35) +
                              "\x0E" "AdjustRowIndex\x02\xFF");
  EXPECT_EQ(names, (std::vector<AnsiString>{"fsBold", "fsUnderline"}));
  EXPECT_EQ(adjust, -1);
  // A string stands where a set is expected. That AdjustRowIndex still reads correctly afterwards
  // shows that the skip ended at the right byte. Its value 0 counts as not negative and gives 1.
  auto [names2, adjust2] = read(std::string("\x0DTextFontStyle\x06\x03" "abc", 19) + std::string("\x0E" "AdjustRowIndex\x02\x00", 17));
  EXPECT_TRUE(names2.empty());
  EXPECT_EQ(adjust2, 1);
  // Nothing of it is written back.
  TLegacyItem item(nullptr);
  item.Adjust = 5;
  TMemoryStream out;
  out.WriteComponent(&item);
  // Signature, class name with its length byte, one length byte for the empty name, and the two
  // end markers: 19 bytes. Adjust is 5 but has no writer.
  EXPECT_EQ(out.Size(), 4 + 12 + 1 + 2);
}

TEST_F(Streaming, ASettersOwnErrorKeepsItsClass) {
  RegisterClasses<TLegacyItem>();
  // The value 0x14 is 20, above the limit of 10 that SetLimit accepts.
  std::string s = std::string("TPF0\x0BTLegacyItem\x01L\x05Limit\x02\x14", 26) + std::string(2, '\0');
  TMemoryStream m = StreamOf(s);
  try {
    delete m.ReadComponent(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.MessageA(), "Limit too big");
  }
  // A handler may pass over it.
  m.SetPosition(0);
  TReader r(m);
  int calls = 0;
  // Counts the call and returns true, since the count is at least 1 by then.
  r.OnError = [&](const Exception&) { return ++calls > 0; };
  std::unique_ptr<TComponent> c(r.ReadRootComponent(nullptr));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(static_cast<TLegacyItem*>(c.get())->limit_, 0);
}

namespace {

// A scroll bar sub-object gives "HorzScrollBar.Increment" (23 characters);
// "Extra" is kept under a name of any length.
class TTestScrollBar : public TPersistent {
  QX_PERSISTENT(TTestScrollBar, TPersistent)
 public:
  static void Published(TPublisher<TTestScrollBar>& p) {
    p.Integer("Increment", &TTestScrollBar::Increment, &TTestScrollBar::Increment).Default(8);
  }
  int Increment = 8;
};

class TTestScrollBox : public TComponent {
  QX_PERSISTENT(TTestScrollBox, TComponent)
 public:
  using TComponent::TComponent;
  static void Published(TPublisher<TTestScrollBox>& p) {
    p.Object("HorzScrollBar", &TTestScrollBox::GetHorzScrollBar);
    p.Integer("Width", &TTestScrollBox::Width, &TTestScrollBox::Width).Default(0);
  }
  TTestScrollBar* GetHorzScrollBar() { return &bar_; }
  int Width = 0;
  // Shared by all instances and looked up whenever DefineProperties runs, so a stream reads back
  // only while the name is the one it was written with.
  static inline AnsiString ExtraName = "Extra";
  int Extra = 0;
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        ExtraName, [this](TReader& r) { Extra = r.ReadInteger(); }, [this](TWriter& w) { w.WriteInteger(Extra); },
        Extra != 0);
  }

 private:
  TTestScrollBar bar_;
};

}  // namespace

TEST_F(Streaming, PropertyNamesOfAnyLengthReadBack) {
  RegisterClasses<TTestScrollBox>();
  // A name's length byte is no value type: lengths from 21 (the last value
  // type) up to 255 must all read back.
  for (std::size_t len : {std::size_t{21}, std::size_t{22}, std::size_t{23}, std::size_t{100}, std::size_t{255}}) {
    // One capital X plus len - 1 small ones makes exactly len characters.
    TTestScrollBox::ExtraName = "X" + std::string(len - 1, 'x');
    TTestScrollBox box(nullptr);
    box.SetName("Box");
    box.GetHorzScrollBar()->Increment = 17;
    box.Width = 40;  // after the long name
    // Must not be 0, or DefineProperties would leave the long-named property out of the stream.
    box.Extra = 9;
    TMemoryStream m;
    m.WriteComponent(&box);
    m.SetPosition(0);
    std::unique_ptr<TComponent> c;
    ASSERT_NO_THROW(c.reset(m.ReadComponent(nullptr))) << len;
    auto* back = static_cast<TTestScrollBox*>(c.get());
    EXPECT_EQ(back->GetHorzScrollBar()->Increment, 17);
    EXPECT_EQ(back->Width, 40);
    EXPECT_EQ(back->Extra, 9) << len;
    // Skipped by an error handler too.
    TTestScrollBox::ExtraName = "Other";
    m.SetPosition(0);
    TReader r(m);
    r.OnError = [](const Exception&) { return true; };
    // The class no longer defines the stored name, so the reader has to step over a name of len
    // characters and its value to reach the end markers.
    std::unique_ptr<TComponent> skipped(r.ReadRootComponent(nullptr));
    EXPECT_EQ(static_cast<TTestScrollBox*>(skipped.get())->Width, 40) << len;
  }
  // Puts the static name back for later users of the class.
  TTestScrollBox::ExtraName = "Extra";
}
