// Slaves and headers: attaching, moving and refusing, the notifications in
// order, size queries, a header following another, and silent departures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/grids/m_slave.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"

namespace {

class TestHeader : public TMCustomHeader {
 public:
  using TMCustomHeader::TMCustomHeader;
  using TMCustomHeader::GetSlaveSize;
  int full = 300;
  int redraws = 0;

 protected:
  int GetBeginPos() override { return 0; }
  int GetFullSize() override { return full; }
  void RedrawSection(int) override { ++redraws; }
};

const char* Name(TMSlaveNotification n) {
  static const char* names[] = {"attached", "detached", "scroll", "update", "leader+", "leader-"};
  return names[n];
}

class SlaveTest : public ::testing::Test {
 protected:
  SlaveTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    for (int i = 0; i < 3; ++i) {
      headers[i] = new TestHeader(form.get());
      headers[i]->SetName(("h" + std::to_string(i)).c_str());
    }
  }
  // A slave for a control on the form answering `width`, recording its
  // notifications.
  TMSlave* NewSlave(int width, const std::string& name) {
    auto* control = new TForm(form.get());
    auto* s = new TMSlave(form.get(), control);
    s->OnNotify.Code = [this, name](TObject*, TMSlaveNotification n, int i) {
      log.push_back(name + " " + Name(n) + " " + std::to_string(i));
    };
    s->OnGetSize.Code = [width](TObject*, int& w, int& h) {
      w = width;
      h = 100;
    };
    controls.push_back(control);
    return s;
  }
  TMSection* AddSection(TMMaster* m, int size) {
    TMSection* s = m->Sections()->Add();
    s->SetSize(size);
    return s;
  }
  std::unique_ptr<TForm> form;
  TestHeader* headers[3];
  std::vector<TForm*> controls;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(SlaveTest, AttachMoveAndRefuse) {
  TMSlave* s = NewSlave(200, "s");
  s->SetHeader(headers[0]);
  EXPECT_EQ(log, (std::vector<std::string>{"s attached -1", "s update -1"}));
  EXPECT_EQ(headers[0]->Slaves(), std::vector<TMSlave*>{s});
  log.clear();
  s->SetHeader(headers[0]);
  EXPECT_TRUE(log.empty());
  const int redraws = headers[0]->redraws;
  s->SetHeader(headers[1]);
  EXPECT_EQ(log, (std::vector<std::string>{"s detached -1", "s attached -1", "s update -1"}));
  EXPECT_TRUE(headers[0]->Slaves().empty());
  EXPECT_GT(headers[0]->redraws, redraws);  // the header left recomputes too
  // A header that follows another takes no slaves.
  headers[2]->SetHeader(headers[0]);
  ASSERT_EQ(headers[2]->GetHeader(), headers[0]);
  log.clear();
  s->SetHeader(headers[2]);
  EXPECT_EQ(s->Header(), headers[1]);
  EXPECT_TRUE(log.empty());
  // A header that starts following another loses its slaves.
  TMSlave* t = NewSlave(200, "t");
  t->SetHeader(headers[1]);
  log.clear();
  headers[1]->SetHeader(headers[0]);
  // (t, still attached, hears that s left.)
  EXPECT_EQ(log, (std::vector<std::string>{"s detached -1", "t update -1", "t detached -1"}));
  EXPECT_EQ(s->Header(), nullptr);
  EXPECT_EQ(t->Header(), nullptr);
  EXPECT_EQ(headers[1]->GetHeader(), headers[0]);
  // A header cannot follow itself.
  headers[0]->SetHeader(headers[0]);
  EXPECT_EQ(headers[0]->GetHeader(), nullptr);
}

TEST_F(SlaveTest, SizeQueries) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  TMSlave* s = NewSlave(250, "s");
  TMSlave* other = NewSlave(100, "o");
  s->SetHeader(headers[0]);
  other->SetHeader(headers[1]);
  int w = 0, h = 0;
  // Not showing: the screen size.
  s->GetSize(w, h);
  EXPECT_EQ((std::pair{w, h}), (std::pair{sw, sh}));
  EXPECT_EQ(headers[0]->GetMaxSize(), 300);
  form->Show();
  controls[0]->SetParent(form.get());
  controls[0]->Show();
  ASSERT_TRUE(controls[0]->Showing());
  s->GetSize(w, h);
  EXPECT_EQ((std::pair{w, h}), (std::pair{250, 100}));
  EXPECT_EQ(headers[0]->GetMaxSize(), 250);
  int size = -1;
  headers[0]->GetSlaveSize(other, size);
  EXPECT_EQ(size, 0);
  // A query from inside the answer gets the screen size at once.
  std::pair<int, int> nested;
  s->OnGetSize.Code = [&](TObject*, int& ww, int& hh) {
    s->GetSize(nested.first, nested.second);
    ww = 10;
    hh = 10;
  };
  s->GetSize(w, h);
  EXPECT_EQ(nested, (std::pair{sw, sh}));
  EXPECT_EQ(w, 10);
  s->OnGetSize.Clear();
  s->GetSize(w, h);
  EXPECT_EQ(w, sw);
}

TEST_F(SlaveTest, DestroyedSlavesLeaveSilently) {
  TMSlave* s = NewSlave(200, "s");
  TMSlave* t = NewSlave(200, "t");
  s->SetHeader(headers[0]);
  t->SetHeader(headers[0]);
  log.clear();
  delete s;
  EXPECT_EQ(headers[0]->Slaves(), std::vector<TMSlave*>{t});
  // Only the remaining slave hears of the change.
  EXPECT_EQ(log, (std::vector<std::string>{"t update -1"}));
  // A header that goes detaches its slaves first.
  log.clear();
  delete headers[0];
  EXPECT_EQ(t->Header(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"t detached -1"}));
}

TEST_F(SlaveTest, AFollowerKeepsTheSectionsOfItsHeader) {
  TestHeader* followed = headers[0];
  TestHeader* follower = headers[1];
  AddSection(followed, 100);
  AddSection(followed, 120);
  TMSlave* s = NewSlave(200, "s");
  s->SetHeader(followed);
  follower->SetHeader(followed);
  // Attaching copied the sections.
  ASSERT_EQ(follower->Sections()->Count(), 2);
  EXPECT_EQ(follower->Sections()->GetSections(1)->Size(), 120);
  // A change in the followed header is copied.
  followed->Sections()->GetSections(0)->SetSize(90);
  EXPECT_EQ(follower->Sections()->GetSections(0)->Size(), 90);
  // A section resized in the follower goes back to the followed header,
  // whose other slaves hear of it.
  log.clear();
  follower->DoSectionResize(1, 80);
  EXPECT_EQ(followed->Sections()->GetSections(1)->Size(), 80);
  EXPECT_EQ(follower->Sections()->GetSections(1)->Size(), 80);
  EXPECT_EQ(log, (std::vector<std::string>{"s update -1"}));
  // Scrolling the follower scrolls the followed header first.
  followed->full = 100;
  follower->full = 100;
  follower->SetFirstVisibleSection(1);
  EXPECT_EQ(followed->GetFirstVisibleSection(), 1);
  EXPECT_EQ(follower->GetFirstVisibleSection(), 1);
  // A header that goes stops its follower following it.
  delete followed;
  EXPECT_EQ(follower->GetHeader(), nullptr);
}
