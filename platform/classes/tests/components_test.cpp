/*
 * Checks ownership, naming and notification of components, assignment, collections, bound events
 * and streams, mostly through the small classes of test_classes.h. Components made with an owner
 * are freed by it, so the tests delete them by hand only where the deletion itself is under test.
 * Destructors report to one shared Log(), which a test clears before it relies on the entries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/classes/collection.h"
#include "platform/classes/component.h"
#include "platform/classes/streams.h"
#include "platform/classes/tests/test_classes.h"

using namespace testcls;

namespace {

// Keeps one entry for each notification: a sign for insert or not, then the name the component has
// at that moment, which may still be empty.
class Recorder : public TComponent {
  QX_PERSISTENT(Recorder, TComponent)
 public:
  using TComponent::TComponent;
  std::vector<std::string> Seen;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    Seen.push_back((op == TOperation::opInsert ? "+" : "-") + c->Name());
  }
};

}  // namespace

TEST(Component, OwnerFreesOwnedComponentsLastFirstAndForgetsFreedOnes) {
  Log().clear();
  {
    // The inner block destroys the form before the log is compared, so the entries cover both the
    // explicit delete and the form's own clean-up.
    auto form = std::make_unique<TTestForm>(nullptr);
    for (const char* n : {"A", "B", "C"}) (new TTestWidget(form.get()))->SetName(n);
    EXPECT_EQ(form->ComponentCount(), 3);
    delete form->FindComponent("b");  // letter case ignored
    EXPECT_EQ(form->ComponentCount(), 2);
    // C moved from index 2 to 1 when B went, so index 2 is now out of range.
    EXPECT_EQ(form->Components(1)->Name(), "C");
    EXPECT_THROW(form->Components(2), EListError);
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"~B", "~C", "~A"}));
}

TEST(Component, NameRules) {
  TTestForm form(nullptr);
  auto* a = new TTestWidget(&form);
  auto* b = new TTestWidget(&form);
  a->SetName("Button1");
  // A leading digit, a hyphen, a space and a letter outside ASCII.
  for (const char* bad : {"1abc", "a-b", "a b", "ż"}) {
    EXPECT_THROW(b->SetName(A(bad)), EComponentError) << bad;
  }
  try {
    b->SetName("BUTTON1");
    FAIL();
  } catch (const EComponentError& e) {
    // The message shows the name asked for, not the spelling Button1 already in use.
    EXPECT_EQ(e.MessageA(), "A component named BUTTON1 already exists");
  }
  EXPECT_EQ(b->Name(), "");
  a->SetName("BUTTON1");  // own name in another case
  EXPECT_EQ(a->Name(), "BUTTON1");
  b->SetName("_x9");
  a->SetName("");
  b->SetName("");  // several unnamed components are fine
  // Both components are unnamed now, yet an empty name finds neither.
  EXPECT_EQ(form.FindComponent(""), nullptr);
  // A free component has nobody to clash with.
  TTestWidget lone(nullptr);
  lone.SetName("Button1");
}

TEST(Component, InsertAndRemoveNotifyOwnerAndItsComponents) {
  Recorder owner(nullptr);
  auto* watcher = new Recorder(&owner);
  watcher->SetName("W");
  auto* c = new TTestWidget(nullptr);
  c->SetName("C");
  owner.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &owner);
  delete c;
  // W is inserted by its constructor, before it has a name.
  EXPECT_EQ(owner.Seen, (std::vector<std::string>{"+", "+C", "-C"}));
  // The watcher has no entry for its own insertion, while the owner has one with an empty name.
  EXPECT_EQ(watcher->Seen, (std::vector<std::string>{"+C", "-C"}));
  EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
  TTestForm f1(nullptr), f2(nullptr);
  auto* a = new TTestWidget(&f1);
  auto* b = new TTestWidget(&f2);
  // The two belong to different forms, so no common owner can pass on the news; setting the buddy
  // has to arrange it, and in both directions here.
  a->SetBuddy(b);
  b->SetBuddy(a);
  delete b;  // a hears of it
  EXPECT_EQ(a->Buddy(), nullptr);
  auto* c = new TTestWidget(&f2);
  a->SetBuddy(c);
  delete a;  // c must not keep a dangling notification entry
  delete c;
}

TEST(Component, StateAndTag) {
  TTestForm form(nullptr);
  auto* w = new TTestWidget(&form);
  form.SetDesigning(true);
  EXPECT_TRUE(w->ComponentState().Contains(csDesigning));
  auto* later = new TTestWidget(&form);
  // Inserted after the flag was set, it takes the state over from its owner.
  EXPECT_TRUE(later->ComponentState().Contains(csDesigning));
  w->SetTag(-5);
  EXPECT_EQ(w->Tag(), -5);
  later->SetComponentIndex(0);
  EXPECT_EQ(form.Components(0), later);
  EXPECT_EQ(w->ComponentIndex(), 1);
}

class DestroyProbe : public TComponent {
  QX_PERSISTENT(DestroyProbe, TComponent)
 public:
  using TComponent::TComponent;
  // Runs before the base destructor, while Owner() and the state can still be asked. An owner flag
  // of 0 covers both no owner and an owner that is not being destroyed.
  ~DestroyProbe() override {
    Log().push_back(std::string("probe owner destroying=") +
                    (Owner() && Owner()->ComponentState().Contains(csDestroying) ? "1" : "0") +
                    " self=" + (ComponentState().Contains(csDestroying) ? "1" : "0"));
  }
};

TEST(Component, OwnedComponentsSeeTheDestroyingState) {
  Log().clear();
  auto* owner = new TTestForm(nullptr);
  new DestroyProbe(owner);
  delete owner;
  // The owned component is taken off the owner before it is freed.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], "probe owner destroying=0 self=1");
}

// --- persistent and collections --------------------------------------------------------

TEST(Persistent, AssignBetweenUnrelatedClassesRaises) {
  TTestFont f;
  TTestWidget w(nullptr);
  try {
    f.Assign(&w);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.MessageA(), "Cannot assign a TTestWidget to a TTestFont");
  }
  EXPECT_THROW(f.Assign(nullptr), EConvertError);
  TTestFont g;
  g.Name = "Arial";
  f.Assign(&g);
  EXPECT_EQ(f.Name, "Arial");
}

TEST(Collection, AddInsertDeleteMoveAndIds) {
  TTestForm form(nullptr);
  form.SetName("Form1");
  auto* w = new TTestWidget(&form);
  w->SetName("W");
  TTestItems& items = *w->GetItems();
  for (const char* c : {"a", "b", "c"}) static_cast<TTestItem*>(items.Add())->SetCaption(c);
  auto* ins = static_cast<TTestItem*>(items.Insert(1));
  ins->SetCaption("x");
  EXPECT_EQ(ins->Index(), 1);
  // a, b and c took the identifiers 0, 1 and 2, so the inserted item gets 3 although its index is
  // 1.
  EXPECT_EQ(ins->ID(), 3);
  EXPECT_EQ(items.Item(2)->Caption(), "b");
  items.Item(0)->SetIndex(3);  // a moves to the end
  EXPECT_EQ(items.Item(3)->Caption(), "a");
  EXPECT_EQ(items.Item(0)->Caption(), "x");
  EXPECT_THROW(items.Item(0)->SetIndex(4), EListError);
  EXPECT_THROW(items.Insert(9), EListError);
  EXPECT_EQ(items.FindItemID(3), ins);
  // Removes x, the item with identifier 3, leaving b, c, a.
  items.Delete(0);
  EXPECT_EQ(items.FindItemID(3), nullptr);
  EXPECT_EQ(items.Count(), 3);
  auto* added = items.Add();
  EXPECT_EQ(added->ID(), 4);  // identifiers are never reused
  EXPECT_EQ(items.Item(1)->GetNamePath(), "W.Items[1]");
  EXPECT_EQ(items.GetNamePath(), "W.Items");
  // Without a caption the item shows its class name.
  EXPECT_EQ(added->DisplayName(), "TTestItem");
  EXPECT_EQ(items.Item(0)->DisplayName(), "b");
  delete items.Item(0);  // an item freed directly leaves its collection
  EXPECT_EQ(items.Count(), 3);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(items.Items(0), EListError);
}

TEST(Collection, ChangesAreReportedOnceAtTheEndOfAnUpdate) {
  TTestItems items(nullptr);
  auto* a = static_cast<TTestItem*>(items.Add());
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"all"}));
  items.Insert(0);
  EXPECT_EQ(items.Brackets, 0);  // adding opens no bracket a collection could see
  EXPECT_EQ(items.Updates.size(), 2u);
  items.Updates.clear();
  a->SetCaption("a");
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"item:a"}));
  items.Updates.clear();
  items.BeginUpdate();
  items.BeginUpdate();
  a->SetCaption("b");
  items.Add();
  a->SetIndex(1);
  // Closes the inner of two nested updates; the report waits for the outer one.
  items.EndUpdate();
  EXPECT_TRUE(items.Updates.empty());
  items.EndUpdate();
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"all"}));
  items.Updates.clear();
  items.EndUpdate();  // unbalanced: nothing happens
  EXPECT_TRUE(items.Updates.empty());
}

TEST(Collection, AssignCopiesItems) {
  TTestItems a(nullptr), b(nullptr);
  static_cast<TTestItem*>(a.Add())->SetCaption("one");
  auto* two = static_cast<TTestItem*>(a.Add());
  two->SetCaption("two");
  two->Width = 7;
  b.Add();
  b.Add();
  b.Add();
  b.Updates.clear();
  // The three old items of b give way to copies of the two in a, and the whole exchange is
  // reported once.
  b.Assign(&a);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Item(1)->Caption(), "two");
  EXPECT_EQ(b.Item(1)->Width, 7);
  EXPECT_EQ(b.Updates, (std::vector<std::string>{"all"}));
  TTestFont f;
  EXPECT_THROW(b.Assign(&f), EConvertError);
}

// --- events -----------------------------------------------------------------------------

TEST(Events, BoundAndPublishedMethods) {
  TTestForm form(nullptr);
  TTestWidget w(nullptr);
  w.OnClick = Bind(&form, &TTestForm::WidgetClick);
  w.OnClick(&w);
  EXPECT_EQ(form.Clicks, (std::vector<TObject*>{&w}));
  EXPECT_TRUE(w.OnClick.MethodName.empty());
  // Found by name without regard to case; MethodName then holds the declared spelling. A method
  // bound by pointer, as above, has no name.
  w.OnClick = MethodClosure<TObject*>(&form, "widgetclick");
  EXPECT_EQ(w.OnClick.MethodName, "WidgetClick");
  w.OnClick(nullptr);
  EXPECT_EQ(form.Clicks.size(), 2u);
  EXPECT_FALSE(MethodClosure<TObject*>(&form, "WrongKind"));  // another signature
  EXPECT_FALSE(MethodClosure<TObject*>(&form, "Nothing"));
  w.OnClick.Clear();
  w.OnClick(nullptr);  // an empty event does nothing
  EXPECT_EQ(form.Clicks.size(), 2u);
}

// --- streams ----------------------------------------------------------------------------

TEST(Streams, MemoryStreamReadWriteSeekAndGrow) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  m.SetPosition(8);
  m.WriteBuffer("!", 1);  // a gap is filled with zeros
  EXPECT_EQ(m.Size(), 9);
  EXPECT_EQ(m.Bytes()[6], 0);
  // From position 3 of 9 bytes only 6 are left, so a request for 16 gives 6.
  m.SetPosition(3);
  char buf[16] = {};
  EXPECT_EQ(m.Read(buf, 16), 6);
  EXPECT_EQ(m.Read(buf, 1), 0);
  m.SetPosition(7);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  // The failed read had already taken the last 2 bytes and left the position at 9, so this asks
  // for -1.
  EXPECT_THROW(m.Seek(-10, TSeekOrigin::soCurrent), EStreamError);
  EXPECT_EQ(m.Seek(-2, TSeekOrigin::soEnd), 7);
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  TStringStream s("abcdef");
  s.SetPosition(2);
  TMemoryStream copy;
  // Copies from the source's position 2 and leaves it at 5. The next copy rewinds the source and
  // appends all 6 bytes to the 3, giving 9.
  EXPECT_EQ(copy.CopyFrom(s, 3), 3);
  EXPECT_EQ(std::string(copy.Bytes().begin(), copy.Bytes().end()), "cde");
  copy.CopyFrom(s, 0);  // whole source
  EXPECT_EQ(copy.Size(), 9);
  EXPECT_EQ(s.ReadString(100), "");
  s.SetPosition(4);
  EXPECT_EQ(s.ReadString(100), "ef");
}

TEST(Streams, FileStreamsAndAtomicSave) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "qx_classes_streams";
  fs::remove_all(dir);
  fs::create_directories(dir);
  AnsiString name = A((dir / "zażółć.bin").string());
  // Nothing has been created yet, so opening fails; below, the missing directory makes creation
  // fail.
  EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(A((dir / "no" / "x").string()), fmCreate), EFCreateError);
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    // Positions beyond 4 GiB work (the file is sparse).
    const std::int64_t far = (std::int64_t{5} << 30);
    EXPECT_EQ(f.Seek(far, TSeekOrigin::soBeginning), far);
    f.WriteBuffer("x", 1);
    EXPECT_EQ(f.Size(), far + 1);
    // Cuts the file back to its 10 digits and pulls the position back from beyond 5 GiB.
    f.SetSize(10);
    EXPECT_EQ(f.Size(), 10);
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    f.SetPosition(4);
    char b[3];
    f.ReadBuffer(b, 3);
    EXPECT_EQ(std::string(b, 3), "456");
    f.SetPosition(8);
    EXPECT_THROW(f.ReadBuffer(b, 3), EReadError);
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(m.Size(), 10);
  // Loading leaves the position at 0; without this step the two letters would replace the first
  // digits.
  m.SetPosition(10);
  m.WriteBuffer("AB", 2);
  m.SaveToFile(name);
  TMemoryStream again;
  again.LoadFromFile(name);
  EXPECT_EQ(again.Size(), 12);
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
  // Creating the temporary file fails because its directory is missing; EFCreateError derives from
  // EStreamError.
  EXPECT_THROW(m.SaveToFile(A((dir / "missing" / "f").string())), EStreamError);
  fs::remove_all(dir);
}
