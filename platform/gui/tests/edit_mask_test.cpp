// Edit masks: what typed keys make of the text, with and without the
// literals, and a masked cell editor typed into.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/custom_grid.h"
#include "platform/gui/edit_mask.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/format_settings.h"

using namespace qx::gui::testing;

namespace {

std::string U8(const UnicodeString& s) { return WideToAnsi(s).c_str(); }

// Types the keys into an empty edit: '\b' is Backspace, '\x7f' Delete at
// the caret, '<' moves the caret to the start.
UnicodeString TypeKeys(const TEditMask& m, const char* keys, bool* refused = nullptr) {
  UnicodeString d = m.EmptyText();
  int caret = 0;
  for (const char* k = keys; *k; ++k) {
    if (*k == '\b') m.Backspace(d, caret);
    else if (*k == '\x7f') m.Delete(d, caret);
    else if (*k == '<') caret = 0;
    else if (!m.Type(d, caret, static_cast<char16_t>(*k)) && refused) *refused = true;
  }
  return d;
}

TEST(EditMask, TypedKeysTextAndTextWithoutLiterals) {
  TFormatSettings fs = GetFormatSettings();
  fs.DateSeparator = u'.';
  fs.TimeSeparator = u':';
  SetFormatSettings(fs);
  struct Case {
    const char* mask;
    const char* keys;
    const char* display;
    const char* text;
    const char* bare;
  } cases[] = {
      // a date with the separator of the settings; typing it steps across
      {"!99/99/0000;1;_", "12.5", "12.5_.____", "12.5", "125"},
      {"!99/99/0000;1;_", "12052024", "12.05.2024", "12.05.2024", "12052024"},
      // a postal code, literals not saved, a digit refused at a letter
      {"00-000;0;_", "12345", "12-345", "12345", "12345"},
      // upper-cased letters, then as typed
      {">LL<>aa;1;_", "abcD", "ABcD", "ABcD", "ABcD"},
      {"<LLL;1;_", "XyZ", "xyz", "xyz", "xyz"},
      // optional positions left empty, another blank
      {"9990;1;*", "7", "7***", "7", "7"},
      // an escaped literal and the time separator
      {"\\A00:00;1;_", "1234", "A12:34", "A12:34", "1234"},
      // Backspace and Delete empty positions
      {"0000;1;_", "1234\b\b", "12__", "12", "12"},
      {"0000;1;_", "1234<\x7f", "_234", " 234", " 234"},
  };
  for (const Case& c : cases) {
    const TEditMask m(AnsiToWide(AnsiString(c.mask)));
    const UnicodeString d = TypeKeys(m, c.keys);
    EXPECT_EQ(U8(d), c.display) << c.mask << " " << c.keys;
    EXPECT_EQ(U8(m.Text(d)), c.text) << c.mask;
    EXPECT_EQ(U8(m.TextWithoutLiterals(d)), c.bare) << c.mask;
  }
  const TEditMask postal(u"00-000;0;_");
  bool refused = false;
  TypeKeys(postal, "1a", &refused);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(postal.Complete(postal.Format(u"12")));
  EXPECT_TRUE(postal.Complete(postal.Format(u"12345")));
  // A stored text laid back into the mask, with or without its literals.
  const TEditMask date(u"!99/99/0000;1;_");
  EXPECT_EQ(U8(date.Format(u"01.02.2003")), "01.02.2003");
  EXPECT_EQ(U8(date.Format(u"01022003")), "01.02.2003");
  SetFormatSettings(TFormatSettings());
}

TEST(EditMask, AMaskedCellEditorTakesOnlyWhatFits) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(0, 0, 300, 200);
  auto* e = new TInplaceEdit(form.get());
  e->SetParent(form.get());
  form->Show();
  e->SetFocus();
  e->SetEditMask("00-000;0;_");
  EXPECT_EQ(U8(e->EditText()), "__-___");
  e->SetSelStart(0);
  SimulateText(u"12x345", e);
  EXPECT_EQ(U8(e->EditText()), "12-345");
  EXPECT_EQ(U8(e->GetText()), "12345");
  e->SetText(u"98765");
  EXPECT_EQ(U8(e->EditText()), "98-765");
  e->SetEditMask("");
  EXPECT_EQ(U8(e->GetText()), "98765");
}

}  // namespace
