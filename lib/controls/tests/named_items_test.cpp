// The naming protocol on named pictures, and on a family whose text
// follows and derives the name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/controls/named_pictures.h"
#include "lib/errors/control_errors.h"
#include "platform/rtl/conversions.h"
#include "test_pictures.h"

namespace {

// Runs fn and returns the EMCtrlsError it raised (code 0 when none).
struct Raised {
  int Code = 0;
  // The three texts stay empty when nothing was raised, so a test that expects success needs to
  // look at Code only.
  AnsiString Param;
  AnsiString English;
  AnsiString Polish;
};
// Only EMCtrlsError is caught; any other exception passes through and fails the test. The two
// descriptions are not taken from the caught object: for each language a new exception is made
// from the same code and parameter, after the language was switched.
Raised Catch(const std::function<void()>& fn) {
  Raised r;
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    r.Code = e.Code();
    r.Param = e.TextParam();
    // The language is shared by the whole program, so the old value is kept and put back.
    // Otherwise later tests would get their messages in Polish, the last language set here.
    const std::int32_t old = EMException::Language.load();
    EMException::Language = 1;
    r.English = EMException::New<EMCtrlsError>(e.Code(), e.TextParam())->VexDescription();
    EMException::Language = 0;
    r.Polish = EMException::New<EMCtrlsError>(e.Code(), e.TextParam())->VexDescription();
    EMException::Language = old;
  }
  return r;
}

// The list has no owner and is built anew for each test. Its name matters to the test of name
// paths, which start with it.
class Pictures : public ::testing::Test {
 protected:
  Pictures() : list(nullptr) { list.SetName("mpiclist"); }
  // The collection gives a new item a default name, which SetName replaces at once. Passing an
  // empty string is therefore the way to get an unnamed item. If the name is refused, the
  // exception leaves the helper and the item stays in the list under its default name.
  TMNamedPicture* Add(const AnsiString& name) {
    TMNamedPicture* p = list.Pictures()->Add();
    p->SetName(name);
    return p;
  }
  TMPicList list;
};

TEST_F(Pictures, NamesAreValidatedWithTheirTexts) {
  struct Case {
    const char* given;
    const char* stored;  // null: refused
    int code;
    const char* english;
    const char* polish;  // UTF-8
  };
  // "1-a" breaks both rules and gives 551, so illegal characters take precedence over a bad first
  // one. Blanks around a name are cut before the check, so " 9 " is reported as '9'. The literal
  // with \xF3 is split because the d after it is a hex digit and would be read as part of the
  // escape.
  const Case cases[] = {
      {"  abc  ", "abc", 0, "", ""},
      {"_1abc", "_1abc", 0, "", ""},
      {"", "", 0, "", ""},
      {"   ", "", 0, "", ""},
      {"1abc", nullptr, 552, "Picture name '1abc' begins with illegal character",
       "Nazwa obrazka '1abc' rozpoczyna się od niedozwolonego znaku"},
      {" 9 ", nullptr, 552, "Picture name '9' begins with illegal character",
       "Nazwa obrazka '9' rozpoczyna się od niedozwolonego znaku"},
      {"a b", nullptr, 551, "Picture name 'a b' contains illegal characters",
       "Nazwa obrazka 'a b' zawiera niedozwolone znaki"},
      {"a-b", nullptr, 551, "Picture name 'a-b' contains illegal characters",
       "Nazwa obrazka 'a-b' zawiera niedozwolone znaki"},
      {"a.b", nullptr, 551, "Picture name 'a.b' contains illegal characters",
       "Nazwa obrazka 'a.b' zawiera niedozwolone znaki"},
      {"\xB3\xF3" "dka", nullptr, 551, "Picture name '\xB3\xF3" "dka' contains illegal characters",
       "Nazwa obrazka 'łódka' zawiera niedozwolone znaki"},
      {"1-a", nullptr, 551, "Picture name '1-a' contains illegal characters",
       "Nazwa obrazka '1-a' zawiera niedozwolone znaki"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TMNamedPicture* p = list.Pictures()->Add();
    // This is the default name, which a refused SetName must leave in place.
    const AnsiString before = p->Name();
    const Raised r = Catch([&] { p->SetName(c.given); });
    EXPECT_EQ(r.Code, c.code);
    if (c.stored) {
      EXPECT_EQ(p->Name(), c.stored);
      // ValidateName needs no item: it returns the trimmed name, or raises the same errors as a
      // rename.
      EXPECT_EQ(TMNamedPicture::ValidateName(c.given), c.stored);
    } else {
      EXPECT_EQ(p->Name(), before);
      // Renaming validates the trimmed name, and names that one.
      EXPECT_EQ(r.Param, Trim(c.given));
      EXPECT_EQ(r.English, c.english);
      // The Polish texts in the table are UTF-8, and A converts them to the encoding of the
      // messages.
      EXPECT_EQ(r.Polish, A(c.polish));
    }
    // The list is emptied so that names from one row cannot clash with those of the next.
    list.Pictures()->Clear();
  }
  // Asked directly, validation names the text as given.
  EXPECT_EQ(Catch([] { TMNamedPicture::ValidateName(" 9 "); }).Param, " 9 ");
}

TEST_F(Pictures, NamesAreUniqueWithoutRegardToCase) {
  TMNamedPicture* ok = Add("  ok ");
  EXPECT_EQ(ok->Name(), "ok");
  TMNamedPicture* other = Add("");
  Raised r = Catch([&] { other->SetName(" OK "); });
  EXPECT_EQ(r.Code, 553);
  // Here the parameter keeps its blanks, unlike in the errors about illegal characters, which
  // carry the trimmed name.
  EXPECT_EQ(r.Param, " OK ");
  EXPECT_EQ(r.English, "Picture name ' OK ' already used in this picture list");
  EXPECT_EQ(r.Polish, A("Nazwa obrazka ' OK ' już została użyta w tej liście obrazków"));
  EXPECT_EQ(other->Name(), "");
  // The item itself may change the case of its own name.
  ok->SetName("OK");
  EXPECT_EQ(ok->Name(), "OK");
  // Any number of unnamed items.
  Add("");
  EXPECT_EQ(list.Pictures()->Count(), 3);

  // An item moved in from another list may share a name in another case;
  // setting its own name again then does nothing.
  TMPicList second(nullptr);
  TMNamedPicture* moved = second.Pictures()->Add();
  moved->SetName("ok");
  // Moving the item does not check its name, so the list now holds both "OK" and "ok".
  moved->SetCollection(list.Pictures());
  EXPECT_EQ(Catch([&] { moved->SetName("ok"); }).Code, 0);
  // "oK" differs from the item's present name, so this is a real rename, and it fails on the other
  // item's "OK". The call before it passed because the name was exactly the same.
  EXPECT_EQ(Catch([&] { moved->SetName("oK"); }).Code, 553);
}

TEST_F(Pictures, LookupsAndIndexedAccess) {
  Add("ok");
  Add("cancel");
  Add("");
  TMNamedPictures* pics = list.Pictures();
  // Find trims its argument and ignores case.
  EXPECT_EQ(pics->Find(" CANCEL "), pics->GetNamedPictures(1));
  EXPECT_EQ(list.FindPicture("Ok"), pics->GetNamedPictures(0));
  // The item at index 2 has no name, yet a search for an empty or blank name does not return it.
  EXPECT_EQ(pics->Find(""), nullptr);
  EXPECT_EQ(pics->Find("   "), nullptr);
  EXPECT_EQ(list.FindPicture("none"), nullptr);
  EXPECT_EQ(list.PictureByName("cancel"), pics->GetNamedPictures(1));

  struct Case {
    std::function<void()> fn;
    int code;
    const char* param;
    const char* english;
  };
  // The list has three items, so 3 is the first index past the end. PictureByName raises 556 where
  // Find returns null, and it reports the name untrimmed.
  const Case cases[] = {
      {[&] { list.PictureByName(""); }, 556, "", "Picture with name '' was not found"},
      {[&] { list.PictureByName(" x "); }, 556, " x ", "Picture with name ' x ' was not found"},
      {[&] { pics->GetNamedPictures(-1); }, 555, "-1", "Picture index -1 out of bounds"},
      {[&] { pics->GetNamedPictures(3); }, 555, "3", "Picture index 3 out of bounds"},
      {[&] { pics->SetNamedPictures(3, pics->GetNamedPictures(0)); }, 555, "3", "Picture index 3 out of bounds"},
  };
  for (const Case& c : cases) {
    const Raised r = Catch(c.fn);
    EXPECT_EQ(r.Code, c.code) << c.english;
    EXPECT_EQ(r.Param, c.param);
    EXPECT_EQ(r.English, c.english);
  }
  EXPECT_EQ(Catch([&] { pics->GetNamedPictures(-1); }).Polish,
            A("Indeks obrazka -1 znajduje się poza zakresem listy"));
  EXPECT_EQ(Catch([&] { list.PictureByName("x"); }).Polish, A("Nie znaleziono obrazka o nazwie 'x'"));
}

TEST_F(Pictures, DefaultNamesReuseFreedNumbers) {
  TMNamedPictures* pics = list.Pictures();
  pics->Add();
  pics->Add();
  pics->Add();
  EXPECT_EQ(pics->GetNamedPictures(0)->Name(), "NamedPicture1");
  EXPECT_EQ(pics->GetNamedPictures(1)->Name(), "NamedPicture2");
  EXPECT_EQ(pics->GetNamedPictures(2)->Name(), "NamedPicture3");
  pics->Delete(0);
  // The new item goes to the end but takes the lowest free number, so the names in order are now
  // 2, 3, 1.
  EXPECT_EQ(pics->Add()->Name(), "NamedPicture1");
  // A number taken by a name in another case is passed over.
  pics->GetNamedPictures(0)->SetName("NAMEDPICTURE4");
  // The rename above turned the item with number 2 into number 4. The next search finds 1 taken
  // and 2 free.
  EXPECT_EQ(pics->Add()->Name(), "NamedPicture2");
  // Outside a collection an item stays unnamed.
  TMNamedPicture loose(nullptr);
  EXPECT_EQ(loose.Name(), "");
}

TEST_F(Pictures, DisplayNameAndNamePath) {
  TMNamedPicture* ok = Add("ok");
  TMNamedPicture* unnamed = Add("");
  EXPECT_EQ(ok->GetDisplayName(), "ok");
  EXPECT_EQ(ok->GetNamePath(), "mpiclist.Pictures.ok");
  // Without a name the item shows its class name, and its path falls back to the index, which is 1
  // here.
  EXPECT_EQ(unnamed->GetDisplayName(), "TMNamedPicture");
  EXPECT_EQ(unnamed->GetNamePath(), "mpiclist.Pictures[1]");
}

TEST_F(Pictures, AssignCases) {
  auto cross = test_pictures::CrossBitmap(clRed);
  TMNamedPicture* ok = Add("ok");
  ok->Picture()->SetGraphic(cross.get());
  TMNamedPicture* target = Add("target");

  // Within one list the copy stays unnamed and takes the picture.
  target->Assign(ok);
  // The source itself bears the name in this list, so taking it over would make a duplicate.
  // Assign leaves the name empty instead of raising an error, and the old name "target" is lost.
  EXPECT_EQ(target->Name(), "");
  ASSERT_NE(target->Picture()->Graphic(), nullptr);
  EXPECT_EQ(target->Picture()->Width(), 8);

  TMPicList other(nullptr);
  TMNamedPicture* free = other.Pictures()->Add();
  free->SetName("add");
  TMNamedPicture* taken = other.Pictures()->Add();
  taken->SetName("OK");
  TMNamedPicture* blank = other.Pictures()->Add();
  blank->SetName("");

  struct Case {
    const char* what;
    TMNamedPicture* into;
    TMNamedPicture* from;
    const char* name;
  };
  // The rows run in order on shared items, so each starts from the names the earlier ones left:
  // target is "add" after the first row and unnamed after the second. The comparison ignores case,
  // which is why "OK" from the other list counts as taken beside "ok".
  const std::vector<Case> cases = {
      {"a free name is copied", target, free, "add"},
      {"a name taken in this list is not", target, taken, ""},
      {"nor one this item already bears", ok, taken, ""},
      {"an unnamed source leaves the copy unnamed", target, blank, ""},
      {"into a list whose item has the name in another case", taken, ok, ""},
  };
  for (const Case& c : cases) {
    c.into->Assign(c.from);
    EXPECT_EQ(c.into->Name(), c.name) << c.what;
  }
  // Without a collection the name always comes along.
  TMNamedPicture loose(nullptr);
  loose.Assign(free);
  EXPECT_EQ(loose.Name(), "add");

  // Anything else is refused and nothing changes.
  free->Picture()->SetGraphic(cross.get());
  // A TPicture is persistent but not a named picture, so the assignment ends in the conversion
  // error.
  TPicture notAnItem;
  EXPECT_THROW(free->Assign(&notAnItem), EConvertError);
  EXPECT_EQ(free->Name(), "add");
  EXPECT_NE(free->Picture()->Graphic(), nullptr);
  // A count above zero would mean that an assignment opened an update on this list without closing
  // it.
  EXPECT_EQ(list.Pictures()->UpdateCount(), 0);
}

TEST_F(Pictures, CollectionAssignmentCopiesItemByItem) {
  Add("ok");
  Add("cancel");
  TMPicList copy(nullptr);
  copy.Pictures()->Add()->SetName("old");
  copy.SetPictures(list.Pictures());
  // The item "old" is gone: assignment replaces the contents and does not append to them.
  ASSERT_EQ(copy.Pictures()->Count(), 2);
  EXPECT_EQ(copy.Pictures()->GetNamedPictures(0)->Name(), "ok");
  EXPECT_EQ(copy.Pictures()->GetNamedPictures(1)->Name(), "cancel");
}

// A family whose visible text follows its name and names an unnamed item:
// the protocol with other codes, no default name and its own StoreName.
class TTestHintButton : public TMNamedItem {
  QX_PERSISTENT(TTestHintButton, TMNamedItem)
 public:
  static const TMNameCodes Codes;
  explicit TTestHintButton(TCollection* c) : TMNamedItem(c) {}
  const AnsiString& Text() const { return text_; }
  // Setting the same text again returns early, so it neither counts as a change nor tries to
  // derive a name.
  void SetText(const AnsiString& v) {
    if (v == text_) return;
    text_ = v;
    DeriveNameFromText(v);
    ++wholeChanges;
  }
  // Counts the changes of the visible text, whether they come from SetText or from a rename that
  // the text follows.
  int wholeChanges = 0;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  // The old name has to be compared with the text before StoreNameOnly replaces it. Both branches
  // store the new name; only the first one also changes the text and counts a change.
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override {
    if (TextFollowsName(text_, oldName)) {
      text_ = newName;
      StoreNameOnly(newName);
      ++wholeChanges;
    } else {
      StoreNameOnly(newName);
    }
  }

 private:
  AnsiString text_;
};
// The order of the codes matters. The test below sees the first three as illegal character, bad
// first character and name already used.
const TMNameCodes TTestHintButton::Codes = {531, 532, 533, 534, 535, 536};

TEST(NamedItemFamily, TextFollowsAndDerivesTheName) {
  // The collection creates items of the class described by StaticInfo, which is what makes the
  // static_casts below valid.
  TMNamedItems buttons(TTestHintButton::StaticInfo(), TTestHintButton::Codes);
  auto* exit = static_cast<TTestHintButton*>(buttons.AddNamed());
  EXPECT_EQ(exit->Name(), "");
  exit->SetText(A("Wyjście"));
  // The accented letter is replaced by its plain form, as a name may not contain it.
  EXPECT_EQ(exit->Name(), "Wyjscie");
  // The derived name is taken: the second button stays unnamed, no error.
  auto* again = static_cast<TTestHintButton*>(buttons.AddNamed());
  again->SetText(A("Wyjście"));
  EXPECT_EQ(again->Name(), "");
  auto* year = static_cast<TTestHintButton*>(buttons.AddNamed());
  year->SetText("2024 rok");
  // The blank is dropped, and an underscore is put in front because a name may not begin with a
  // digit.
  EXPECT_EQ(year->Name(), "_2024rok");
  auto* signs = static_cast<TTestHintButton*>(buttons.AddNamed());
  signs->SetText("?!");
  // No character of "?!" can be used in a name, so the item stays unnamed without an error.
  EXPECT_EQ(signs->Name(), "");

  // Renaming: a text that is the old name (any case, outer blanks) follows.
  year->SetText(" _2024ROK ");
  // The count is taken after SetText, so that the rename alone accounts for the difference of one.
  const int before = year->wholeChanges;
  year->SetName("Rok");
  EXPECT_EQ(year->Text(), "Rok");
  EXPECT_EQ(year->wholeChanges, before + 1);
  // A text of its own stays, and nothing is reported.
  exit->SetText("Koniec");
  const int exitBefore = exit->wholeChanges;
  exit->SetName("Exit");
  EXPECT_EQ(exit->Text(), "Koniec");
  EXPECT_EQ(exit->wholeChanges, exitBefore);

  // The first button is now called "Exit", and the comparison ignores case.
  const Raised r = Catch([&] { signs->SetName("exit"); });
  EXPECT_EQ(r.Code, 533);
  EXPECT_EQ(r.English, "Hint button name 'exit' already used in this hint button list");
  EXPECT_EQ(Catch([&] { signs->SetName("1x"); }).Code, 532);
  EXPECT_EQ(Catch([&] { signs->SetName("a-b"); }).Code, 531);
  EXPECT_EQ(Catch([&] { buttons.ByName("none"); }).Polish,
            A("Nie znaleziono przycisku podpowiedzi o nazwie 'none'"));
  // The collection holds four buttons, so 9 is far out of range.
  EXPECT_EQ(Catch([&] { buttons.NamedItem(9); }).English, "Hint button index 9 out of bounds");
}

}  // namespace
