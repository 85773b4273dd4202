// Sections and their master: defaults and clamps, alignments, names from
// titles, the geometry of real sizes, scrolling, positions and hits, the
// active-section mapping, the change scopes and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/errors/control_errors.h"
#include "lib/grids/m_slave.h"

namespace {

// A master as wide as `full`, recording what it redraws and tells its
// slaves (stand-ins that are never looked into).
class TestMaster : public TMMaster {
 public:
  using TMMaster::TMMaster;
  // Returned by GetFullSize, so it is the view width that the expected real sizes, scroll limits
  // and hits below are worked out from.
  int full = 300;
  // When false, FreeSlave counts the call but leaves the list alone, so FreeAllSlaves has to empty
  // it by itself.
  bool free_removes = true;
  // Section indexes in call order; -1 in updated stands for all sections.
  std::vector<int> redrawn, updated;
  int scrolled = 0, freed = 0;
  // Pushes straight into the list, so no attaching code runs on a pointer that must not be
  // dereferenced.
  void AddSlave(TMSlave* s) { slaves_.push_back(s); }
  // Must happen here: once a base destructor runs, virtual calls no longer reach the FreeSlave
  // override of this class.
  ~TestMaster() override { FreeAllSlaves(); }

 protected:
  void UpdateSlave(TMSlave*, int index) override { updated.push_back(index); }
  void ScrollSlave(TMSlave*) override { ++scrolled; }
  void FreeSlave(TMSlave* s) override {
    ++freed;
    if (free_removes) slaves_.erase(std::find(slaves_.begin(), slaves_.end(), s));
  }
  void GetSlaveSize(TMSlave*, int&) override {}
  int GetBeginPos() override { return 0; }
  int GetFullSize() override { return full; }
  void RedrawSection(int index) override { redrawn.push_back(index); }
  void LocalSlaveNotify(TMSlave*, TMSlaveNotification, int) override {}
};

class Sections : public ::testing::Test {
 protected:
  // Appends to m, so the order of the Add calls in a test gives the section indexes.
  TMSection* Add(int size, bool active = true) {
    TMSection* s = m.Sections()->Add();
    s->SetSize(size);
    s->SetActive(active);
    return s;
  }
  std::vector<int> RealSizes() {
    std::vector<int> r;
    for (int i = 0; i < m.Sections()->Count(); ++i) r.push_back(m.Sections()->GetSections(i)->GetRealSize());
    return r;
  }
  // Returns 0 when f throws nothing; an exception of another type passes through and fails the
  // test.
  int ErrorCode(const std::function<void()>& f) {
    try {
      f();
    } catch (const EMCtrlsError& e) {
      return e.Code();
    }
    return 0;
  }
  TestMaster m{nullptr};
  // Only the addresses matter: three distinct bytes give three distinct slave pointers, so Slave
  // takes 0 to 2.
  char slave_stand_ins[3] = {};
  TMSlave* Slave(int i) { return reinterpret_cast<TMSlave*>(&slave_stand_ins[i]); }
};

}  // namespace

TEST_F(Sections, NewSectionAndClamps) {
  TMSection* s = Add(50);
  EXPECT_EQ(s->Size(), 50);
  EXPECT_EQ(s->MinSize(), 0);
  EXPECT_EQ(s->MaxSize(), 10000);
  EXPECT_EQ(s->FirstImageIndex(), -1);
  EXPECT_EQ(s->SecondImageIndex(), -1);
  EXPECT_TRUE(s->AllowClick());
  EXPECT_TRUE(s->Active());
  EXPECT_FALSE(s->OwnerDraw());
  EXPECT_EQ(s->Alignment(), maLeftTop);
  struct Case {
    const char* what;
    int min, max, size;        // start
    // The setter under test, called with value once the start state is in place.
    void (TMSection::*set)(int);
    int value;
    int emin, emax, esize;     // expected
  };
  // In "max below min" the range starts as 10 to 10000 with size 50; SetMaxSize(5) stops at the
  // minimum 10, and the size is pulled down to 10 with it. "min above max" is the mirror: 200
  // stops at 100 and lifts the size to 100.
  const Case cases[] = {
      {"max above the limit", 0, 10000, 50, &TMSection::SetMaxSize, 20000, 0, 10000, 50},
      {"max below min", 10, 10000, 50, &TMSection::SetMaxSize, 5, 10, 10, 10},
      {"negative min", 5, 10000, 50, &TMSection::SetMinSize, -3, 0, 10000, 50},
      {"min above max", 0, 100, 50, &TMSection::SetMinSize, 200, 100, 100, 100},
      {"min raises size", 0, 10000, 50, &TMSection::SetMinSize, 70, 70, 10000, 70},
      {"max lowers size", 0, 10000, 50, &TMSection::SetMaxSize, 30, 0, 30, 30},
      {"size below min", 20, 100, 50, &TMSection::SetSize, 5, 20, 100, 20},
      {"size above max", 20, 100, 50, &TMSection::SetSize, 500, 20, 100, 100},
  };
  for (const Case& c : cases) {
    // The bounds are opened before the size is set, or those of the previous case would clamp it:
    // after "max below min" they are 10 and 10, and a start size of 50 would end as 10.
    s->SetMaxSize(10000);
    s->SetMinSize(0);
    s->SetSize(c.size);
    s->SetMinSize(c.min);
    s->SetMaxSize(c.max);
    (s->*c.set)(c.value);
    EXPECT_EQ((std::vector<int>{s->MinSize(), s->MaxSize(), s->Size()}),
              (std::vector<int>{c.emin, c.emax, c.esize}))
        << c.what;
  }
}

TEST_F(Sections, ChangeScopesReachSlavesOnlyForSizes) {
  TMSection* s = Add(50);
  Add(60);
  m.AddSlave(Slave(0));
  m.redrawn.clear();
  m.updated.clear();
  s->SetTitle("Kwota");  // also names it
  s->SetFirstImageIndex(2);
  // The title, the name derived from it and the image index account for one redraw of section 0
  // apiece.
  EXPECT_EQ(m.redrawn, (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(m.updated.empty());
  // Lowering MaxSize below Size moves Size: all sections, and the slaves.
  s->SetMaxSize(40);
  EXPECT_EQ(m.updated, std::vector<int>{-1});
  m.updated.clear();
  s->SetActive(false);
  EXPECT_EQ(m.updated, std::vector<int>{-1});
  // One change for a whole update bracket.
  m.updated.clear();
  m.Sections()->BeginUpdate();
  s->SetSize(10);
  s->SetActive(true);
  EXPECT_TRUE(m.updated.empty());
  m.Sections()->EndUpdate();
  EXPECT_EQ(m.updated, std::vector<int>{-1});
}

TEST_F(Sections, AlignmentsFollowEachOtherWithoutFloatingTitles) {
  TMSection* s = Add(50);
  s->SetAlignment(maCenter);
  EXPECT_EQ(s->TitleAlignment(), maCenter);
  s->SetTitleAlignment(maRightBottom);
  EXPECT_EQ(s->Alignment(), maRightBottom);
  m.SetFloatingTitles(true);
  s->SetAlignment(maLeftTop);
  EXPECT_EQ(s->TitleAlignment(), maRightBottom);
  m.SetFloatingTitles(false);
  // Turning floating titles off copies Alignment to TitleAlignment, not the reverse, so
  // maRightBottom is lost.
  EXPECT_EQ(s->TitleAlignment(), maLeftTop);
  // Without a master the two stay apart.
  TMSections lone(nullptr);
  TMSection* t = lone.Add();
  t->SetAlignment(maCenter);
  EXPECT_EQ(t->TitleAlignment(), maLeftTop);
}

TEST_F(Sections, TitlesNameUnnamedSections) {
  struct Case {
    const char* title;
    const char* name;
  };
  // Spaces are dropped, a leading digit gets an underscore in front, and the two non-ASCII bytes
  // become plain s and c.
  const Case cases[] = {{"Cena netto", "Cenanetto"}, {"1 szt", "_1szt"}, {"Ilo\x9c\xe6", "Ilosc"}};
  for (const Case& c : cases) {
    TMSection* s = Add(50);
    s->SetTitle(c.title);
    EXPECT_EQ(s->Name(), c.name) << c.title;
  }
  // The derived name is taken: the section stays unnamed, quietly.
  TMSection* twin = Add(50);
  // Both spaces are dropped, which gives Cenanetto again, the name of the first case. SetTitle
  // swallows the clash that SetName reports as 513.
  EXPECT_NO_THROW(twin->SetTitle("Cena  netto"));
  EXPECT_EQ(twin->Name(), "");
  // A named section keeps its name.
  TMSection* named = Add(50);
  named->SetName("Kod");
  named->SetTitle("Symbol");
  EXPECT_EQ(named->Name(), "Kod");
  // A rename carries a title that was the old name; another title stays.
  named->SetTitle(" kod ");
  named->SetName("Indeks");
  // " kod " counted as the old name Kod, so the comparison ignores letter case and outer spaces.
  EXPECT_EQ(named->Title(), "Indeks");
  named->SetTitle("Symbol");
  named->SetName("Towar");
  EXPECT_EQ(named->Title(), "Symbol");
  // A failed rename changes nothing.
  EXPECT_EQ(ErrorCode([&] { named->SetName("Cenanetto"); }), 513);
  // 511 is for a character not allowed inside a name, here the space; 512 is for a bad first
  // character, here the digit.
  EXPECT_EQ(ErrorCode([&] { named->SetName("Ce na"); }), 511);
  EXPECT_EQ(ErrorCode([&] { named->SetName("9a"); }), 512);
  EXPECT_EQ(named->Name(), "Towar");
  EXPECT_EQ(named->Title(), "Symbol");
}

TEST_F(Sections, RealSizesFillTheVisibleWidth) {
  Add(100);
  Add(100);
  Add(50);
  // The sizes add up to 250 of 300, so the last section grows by the 50 left over.
  EXPECT_EQ(RealSizes(), (std::vector<int>{100, 100, 100}));
  m.SetLastSectionAdjust(false);
  EXPECT_EQ(RealSizes(), (std::vector<int>{100, 100, 50}));
  // Wider than the view: clamped to it.
  m.Sections()->GetSections(0)->SetSize(500);
  // The sections behind it keep their sizes even though the first one already fills the view.
  EXPECT_EQ(RealSizes(), (std::vector<int>{300, 100, 50}));
}

TEST_F(Sections, ScrollingPositionsAndHits) {
  Add(200);
  Add(200);
  Add(200);
  // Sections 1 and 2 need 400 of the 300 pixels, section 2 alone 200, so the last section fits
  // whole only when the view starts at 2.
  EXPECT_EQ(m.GetMaxFirstVisibleSection(), 2);
  int scrolls = 0;
  m.OnSectionScroll.Code = [&](TObject*) { ++scrolls; };
  m.SetFirstVisibleSection(5);
  EXPECT_EQ(m.GetFirstVisibleSection(), 2);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(m.scrolled, 0);  // no slaves
  // Positions count from the first visible section: sections 0 and 1, 200 wide each, lie to the
  // left of section 2.
  EXPECT_EQ(m.GetSectionPositions(0), -400);
  EXPECT_EQ(m.GetSectionPositions(2), 0);
  m.SetFirstVisibleSection(2);
  // Setting the value it already has raises no event.
  EXPECT_EQ(scrolls, 1);
  m.SetFirstVisibleSection(0);
  // Section 1 starts at 200 and is cut off at 300, yet it counts as visible.
  EXPECT_EQ(m.GetLastVisibleSection(), 1);
  struct Case {
    int x, section;
  };
  // Section 0 runs 0-199, section 1 200-399: 4 pixels at each side are grip.
  const Case cases[] = {{-1, -1}, {3, -1}, {4, 0}, {196, 0}, {197, -1}, {203, -1}, {204, 1}};
  for (const Case& c : cases) EXPECT_EQ(m.PositionToSection(c.x), c.section) << c.x;
}

TEST_F(Sections, WithoutActiveSections) {
  EXPECT_EQ(m.GetFirstVisibleSection(), 0);
  Add(100, false);
  Add(100, false);
  // -1 means there are sections but none is active; an empty master answers 0 instead.
  EXPECT_EQ(m.GetFirstVisibleSection(), -1);
  EXPECT_EQ(RealSizes(), (std::vector<int>{0, 0}));
  EXPECT_EQ(m.PositionToSection(10), -1);
  EXPECT_EQ(m.GetActiveSectionCount(), 0);
}

TEST_F(Sections, ActiveSectionMapping) {
  // Section 1 is inactive, so active indexes 0, 1 and 2 stand for sections 0, 2 and 3.
  for (bool active : {true, false, true, true}) Add(50, active);
  EXPECT_EQ(m.GetActiveSectionCount(), 3);
  EXPECT_EQ(m.GetActiveSectionIndexes(2), 3);
  EXPECT_EQ(m.GetActiveSectionIndexes(3), -1);
  EXPECT_EQ(m.GetActiveIndexOfSection(1), -1);
  EXPECT_EQ(m.GetActiveIndexOfSection(3), 2);
  EXPECT_EQ(m.GetActiveSections(1), m.Sections()->GetSections(2));
  EXPECT_EQ(m.FindActiveSection(1), m.Sections()->GetSections(2));
  EXPECT_EQ(m.FindActiveSection(3), nullptr);
  EXPECT_EQ(m.FindActiveSection(-1), nullptr);
  // Takes a section index, not an active one: the active sections need 150 of 300 pixels, so
  // section 3 is the last visible.
  EXPECT_TRUE(m.IsIndexOfLastVisibleSection(3));
  EXPECT_FALSE(m.IsIndexOfLastVisibleSection(2));
  // Past the end, GetActiveSections throws, while FindActiveSection gives null and
  // GetActiveSectionIndexes -1.
  EXPECT_EQ(ErrorCode([&] { m.GetActiveSections(3); }), 515);
}

TEST_F(Sections, AssignAndErrors) {
  TMSection* a = Add(70);
  a->SetTitle("Netto");  // named Netto by its title
  a->SetMinSize(20);
  a->Param = 7;
  TMSection* b = Add(50);
  // Assign must replace this limit before it copies the size, or 70 would be cut to 30.
  b->SetMaxSize(30);
  // The source's name is taken here: the copy stays unnamed.
  b->Assign(a);
  EXPECT_EQ(b->Name(), "");
  EXPECT_EQ(b->Title(), "Netto");
  EXPECT_EQ((std::vector<int>{b->MinSize(), b->MaxSize(), b->Size(), b->Param}),
            (std::vector<int>{20, 10000, 70, 7}));
  // Into another master's sections it keeps the name.
  TestMaster other(nullptr);
  TMSection* c = other.Sections()->Add();
  c->Assign(a);
  EXPECT_EQ(c->Name(), "Netto");
  EXPECT_TRUE(m.ChainedMasterDiffers(&other));
  // Copies from the argument into the receiver: other takes over the two sections of m.
  other.AdjustToChainedMaster(&m);
  EXPECT_FALSE(m.ChainedMasterDiffers(&other));
  struct Case {
    const char* what;
    std::function<void()> f;
    int code;
  };
  // m holds a and b, so index 2 is the first one past the end.
  const Case cases[] = {
      {"index -1", [&] { m.Sections()->GetSections(-1); }, 515},
      {"index Count", [&] { m.Sections()->GetSections(2); }, 515},
      {"no such name", [&] { m.SectionByName("Brutto"); }, 516},
  };
  for (const Case& k : cases) EXPECT_EQ(ErrorCode(k.f), k.code) << k.what;
  EXPECT_EQ(m.FindSection("Brutto"), nullptr);
  // b has the title Netto too but no name, so the lookup by name can only give a.
  EXPECT_EQ(m.SectionByName(" netto "), a);
}

TEST_F(Sections, FreeAllSlavesEndsWhateverFreeSlaveDoes) {
  for (int i = 0; i < 3; ++i) m.AddSlave(Slave(i));
  m.free_removes = false;
  // A loop that waited for FreeSlave to shrink the list would never end here; the count of 3 shows
  // that no slave is freed twice.
  m.FreeAllSlaves();
  EXPECT_TRUE(m.Slaves().empty());
  EXPECT_EQ(m.freed, 3);
  // There are no sections yet, so index 5 is out of range and must not throw.
  m.DoSectionResize(5, 10);  // ignored
  TMSection* s = Add(50);
  int resized = 0;
  m.OnSectionResize.Code = [&](TObject*, TMSection* r) { resized += r == s; };
  // The size is clamped to the default maximum of 10000, and the event still comes once, with s as
  // its section.
  m.DoSectionResize(0, 20000);
  EXPECT_EQ(s->Size(), 10000);
  EXPECT_EQ(resized, 1);
}
