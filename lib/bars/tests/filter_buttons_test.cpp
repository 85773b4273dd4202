// Filter buttons: names derived from captions, renames, the error codes,
// change reports, pictures and copying.
#include <gtest/gtest.h>

#include <functional>

#include "filter_panel_fixture.h"
#include "lib/controls/named_pictures.h"
#include "lib/errors/control_errors.h"

namespace {

// Gives 0 when nothing is thrown; an exception of another type passes through and fails the test.
int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    return e.Code();
  }
  return 0;
}

// The marker "(none)" keeps a call that raised nothing apart from an error with an empty
// parameter.
AnsiString ParamOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    return e.TextParam();
  }
  return "(none)";
}

TEST(FilterButtons, NamesFollowCaptions) {
  PanelOnForm f;
  // The literal is split before the d because d is a hex digit and would be read as part of the
  // \xF3 escape.
  TMFilterButton* a = f.Add("Kontrahent: \xA3\xF3" "d\x9F", "");
  EXPECT_EQ(a->Name(), "KontrahentLodz");
  EXPECT_EQ(a->Caption(), "Kontrahent: \xA3\xF3" "d\x9F");
  TMFilterButton* b = f.Add("Kontrahent: \xA3\xF3" "d\x9F", "");  // name taken: stays unnamed, no error
  EXPECT_EQ(b->Name(), "");
  // The space is dropped, and an underscore goes in front because a name may not start with a
  // digit.
  EXPECT_EQ(f.Add("2024 rok", "")->Name(), "_2024rok");
  EXPECT_EQ(f.Add(":-)", "")->Name(), "");
  // Both lookups ignore case. Unnamed buttons still take an index, so "2024 rok" is at 2.
  EXPECT_EQ(f.panel->FindButton("kontrahentlodz"), a);
  EXPECT_EQ(f.panel->ButtonByName("_2024ROK"), f.Btn(2));
}

TEST(FilterButtons, RenameCarriesAFollowingCaptionAndRelaysOut) {
  PanelOnForm f;
  TMFilterButton* a = f.Add("", "");
  a->SetName("abc");
  EXPECT_EQ(a->Caption(), "abc");  // both empty: caption follows
  f.panel->Reset();
  a->SetName(" abc ");  // same name: nothing
  EXPECT_EQ(f.panel->relayouts, 0);
  a->SetName("Xyz");
  EXPECT_EQ(a->Caption(), "Xyz");
  EXPECT_GE(f.panel->relayouts, 1);

  TMFilterButton* b = f.Add("Own caption", "");
  f.panel->Reset();
  b->SetName("other");
  EXPECT_EQ(b->Caption(), "Own caption");
  // The name itself is not shown, so a rename beside an independent caption moves nothing.
  EXPECT_EQ(f.panel->relayouts, 0);
}

TEST(FilterButtons, ErrorCodes) {
  PanelOnForm f;
  TMFilterButton* a = f.Add("abc", "");
  TMFilterButton* b = f.Add("", "");
  // A leading digit has its own code, 532, apart from the 531 for a forbidden character; the
  // duplicate check below ignores case.
  EXPECT_EQ(CodeOf([&] { b->SetName("1abc"); }), 532);
  EXPECT_EQ(CodeOf([&] { b->SetName("a-b"); }), 531);
  EXPECT_EQ(CodeOf([&] { b->SetName("ABC"); }), 533);
  EXPECT_EQ(ParamOf([&] { b->SetName("ABC"); }), "ABC");
  EXPECT_EQ(CodeOf([&] { b->SetPictureName("a b"); }), 531);
  // A refused name leaves the old value in place.
  EXPECT_EQ(b->Name(), "");
  EXPECT_EQ(b->PictureName(), "");
  EXPECT_EQ(CodeOf([&] { f.panel->Buttons()->GetButtons(-1); }), 535);
  // With two buttons the valid indexes are 0 and 1, so 2 is the first one refused, and the error
  // carries it as text.
  EXPECT_EQ(ParamOf([&] { f.panel->Buttons()->GetButtons(2); }), "2");
  EXPECT_EQ(CodeOf([&] { f.panel->ButtonByName("none"); }), 536);
  EXPECT_EQ(a->Name(), "abc");
}

TEST(FilterButtons, ChangesRepaintOneButtonOrRelayOut) {
  PanelOnForm f;
  TMPicList pics(f.form);
  pics.SetName("pics");
  TMNamedPicture* np = pics.Pictures()->Add();
  np->SetName("star");
  auto bmp = std::make_unique<TBitmap>(16, 16);
  auto pic = std::make_unique<TPicture>();
  pic->SetGraphic(bmp.get());
  np->SetPicture(pic.get());
  f.panel->SetPictureList(&pics);
  TMFilterButton* a = f.Add("A", "x");
  f.panel->Reset();
  a->SetPictureName(" missing ");  // no such picture: this button only
  EXPECT_EQ(a->PictureName(), "missing");
  EXPECT_EQ(f.panel->relayouts, 0);
  // Taken after the missing name is set, so the growth measured below comes from the picture
  // alone: 16 for its width and 1 more.
  const int w = a->BtnRect.Width();
  a->SetPictureName("star");  // gains a picture part
  EXPECT_EQ(f.panel->relayouts, 1);
  EXPECT_EQ(a->BtnRect.Width(), w + 16 + 1);
  EXPECT_NE(a->GetNamedPicture(), nullptr);
  f.panel->Reset();
  a->SetAccented(true);
  a->SetDimmPicture(true);
  a->SetEditable(true);
  EXPECT_EQ(f.panel->relayouts, 0);
  a->SetMinTextSpace(5000);
  // 5000 is cut to the upper limit of 2048.
  EXPECT_EQ(a->MinTextSpace(), 2048);
  EXPECT_EQ(f.panel->relayouts, 1);
  f.panel->SetPictureList(nullptr);
  EXPECT_EQ(a->GetNamedPicture(), nullptr);
}

TEST(FilterButtons, AssignTakesAFreeNameOnly) {
  PanelOnForm f;
  TMFilterButton* x = f.Add("", "value");
  x->SetName("x");
  x->SetHint("hint");
  x->SetParam1(7);
  x->SetShowCloseBtn(false);
  TMFilterButton* t = f.Add("", "");
  t->Assign(x);  // name taken, caption "x" then derives... the name x is taken too
  EXPECT_EQ(t->Name(), "");
  EXPECT_EQ(t->Caption(), "x");
  EXPECT_EQ(t->Text(), "value");
  EXPECT_EQ(t->Hint(), "hint");
  EXPECT_EQ(t->Param1(), 7);
  EXPECT_FALSE(t->ShowCloseBtn());

  // The source keeps the name "x" here, since a new caption does not replace a name it already
  // has; the last check relies on that.
  x->SetCaption("Fresh caption");
  TMFilterButton* u = f.Add("", "");
  u->Assign(x);
  EXPECT_EQ(u->Name(), "Freshcaption");  // taken name dropped, new caption derives one

  // Names need to be unique only within one collection, so "x" is free in this one, which has no
  // panel.
  TMFilterButtons other(nullptr);
  TMFilterButton* free = other.Add();
  free->Assign(x);
  EXPECT_EQ(free->Name(), "x");
}

}  // namespace
