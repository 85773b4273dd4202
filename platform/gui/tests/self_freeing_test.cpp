// Controls and forms freed inside their own input handlers: the message
// translation must not touch them (nor their window data) afterwards.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// A framed custom control that deletes itself when `free_on` arrives.
class SelfFreeing : public TCustomControl {
 public:
  SelfFreeing(TComponent* owner, UINT free_on, bool* freed)
      : TCustomControl(owner), free_on_(free_on), freed_(freed) {
    SetTabStop(true);
  }
  ~SelfFreeing() override { *freed_ = true; }
  void WndProc(TMessage& m) override {
    if (m.Msg == free_on_) {
      delete this;
      return;
    }
    TCustomControl::WndProc(m);
  }

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    p.ExStyle |= WS_EX_CLIENTEDGE;
  }

 private:
  UINT free_on_;
  bool* freed_;
};

struct SelfFreeCase {
  const char* name;
  UINT free_on;
  void (*input)(TControl* c);
};

const SelfFreeCase kSelfFreeCases[] = {
    {"mouse down", WM_LBUTTONDOWN, [](TControl* c) { SimulateMouse(c, WM_LBUTTONDOWN, {10, 10}); }},
    {"mouse move", WM_MOUSEMOVE, [](TControl* c) { SimulateMouse(c, WM_MOUSEMOVE, {10, 10}); }},
    {"mouse down on the frame", WM_NCLBUTTONDOWN, [](TControl* c) { SimulateMouse(c, WM_LBUTTONDOWN, {-1, 5}); }},
    {"wheel", WM_MOUSEWHEEL, [](TControl* c) { SimulateMouseWheel(c, {10, 10}, 120); }},
    {"key down", WM_KEYDOWN, [](TControl*) { SimulateKeyDown('A'); }},
    {"character", WM_CHAR, [](TControl*) { SimulateKeyDown('A'); }},
    {"key up", WM_KEYUP, [](TControl*) { SimulateKeyUp('A'); }},
};

class SelfFreeingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 300, 200);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

TEST_F(SelfFreeingTest, AControlFreedInItsOwnInputHandlerIsLeftAlone) {
  for (const SelfFreeCase& k : kSelfFreeCases) {
    SCOPED_TRACE(k.name);
    bool freed = false;
    auto* c = new SelfFreeing(form, k.free_on, &freed);
    c->SetParent(form);
    c->SetBounds(20, 20, 100, 60);
    auto* other = new TPanel(form);
    other->SetParent(form);
    other->SetBounds(200, 20, 40, 40);
    form->Show();
    c->SetFocus();
    ASSERT_TRUE(c->Focused());
    k.input(c);
    EXPECT_TRUE(freed);
    if (!freed) delete c;
    Application->ProcessMessages();
    // The form goes on working.
    EXPECT_EQ(form->ControlCount(), 1);
    SimulateClick(other, {5, 5});
    delete other;
    form->Hide();
  }
}

TEST_F(SelfFreeingTest, AFormFreedWhileItsWindowIsResizedIsLeftAlone) {
  bool freed = false;
  struct Freer : TForm {
    explicit Freer(bool* f) : TForm(nullptr), freed(f) {}
    ~Freer() override { *freed = true; }
    void WndProc(TMessage& m) override {
      if (m.Msg == WM_SIZE && armed) {
        delete this;
        return;
      }
      TForm::WndProc(m);
    }
    bool* freed;
    bool armed = false;
  };
  auto* f = new Freer(&freed);
  f->SetBounds(50, 50, 200, 150);
  f->Show();
  f->armed = true;
  ASSERT_FALSE(freed);
  QWidget* w = f->Widget();
  ASSERT_NE(w, nullptr);
  w->resize(w->width() + 30, w->height() + 20);
  Application->ProcessMessages();
  EXPECT_TRUE(freed);
  if (!freed) {
    f->armed = false;
    delete f;
  }
}

}  // namespace

namespace {

// The system's controls (over Qt controls) freed by their own change and
// click handlers, and a form freed by a button's click: the Qt control is
// in the middle of its own signal then.
TEST_F(SelfFreeingTest, StandardControlsFreedInTheirOwnHandlers) {
  form->Show();
  {
    SCOPED_TRACE("edit");
    auto* e = new TEdit(form);
    e->SetParent(form);
    e->SetBounds(10, 10, 100, 21);
    e->OnChange.Code = [e](TObject*) { delete e; };
    e->SetFocus();
    SimulateText(u"x");
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
  for (int way = 0; way < 3; ++way) {
    // An editor in place that goes away on Enter, on its character or on
    // the key's release.
    SCOPED_TRACE(way == 0 ? "edit key down" : way == 1 ? "edit key press" : "edit key up");
    auto* e = new TEdit(form);
    e->SetParent(form);
    e->SetBounds(10, 10, 100, 21);
    if (way == 0) e->OnKeyDown.Code = [e](TObject*, WORD& key, TShiftState) { if (key == VK_RETURN) delete e; };
    if (way == 1) e->OnKeyPress.Code = [e](TObject*, char16_t& key) { if (key == u'\r') delete e; };
    if (way == 2) e->OnKeyUp.Code = [e](TObject*, WORD& key, TShiftState) { if (key == VK_RETURN) delete e; };
    e->SetFocus();
    SimulateKey(VK_RETURN);
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
  {
    SCOPED_TRACE("memo");
    auto* m = new TMemo(form);
    m->SetParent(form);
    m->SetBounds(10, 10, 100, 60);
    m->OnChange.Code = [m](TObject*) { delete m; };
    m->SetFocus();
    SimulateText(u"x");
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
  {
    SCOPED_TRACE("list box");
    auto* l = new TListBox(form);
    l->SetParent(form);
    l->SetBounds(10, 10, 100, 80);
    for (const char* s : {"one", "two", "three"}) l->Items()->Add(s);
    l->SetItemIndex(0);
    l->OnClick.Code = [l](TObject*) { delete l; };
    l->SetFocus();
    SimulateKey(VK_DOWN);
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
  {
    SCOPED_TRACE("combo box");
    auto* c = new TComboBox(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 100, 21);
    c->SetStyle(csDropDownList);
    for (const char* s : {"one", "two", "three"}) c->Items()->Add(s);
    c->SetItemIndex(0);
    c->OnChange.Code = [c](TObject*) { delete c; };
    c->SetFocus();
    SimulateKey(VK_DOWN);
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
  {
    SCOPED_TRACE("check box");
    auto* b = new TCheckBox(form);
    b->SetParent(form);
    b->SetBounds(10, 10, 100, 17);
    b->OnClick.Code = [b](TObject*) { delete b; };
    SimulateClick(b, {5, 8});
    Application->ProcessMessages();
    EXPECT_EQ(form->ControlCount(), 0);
  }
}

TEST_F(SelfFreeingTest, AButtonClickFreesItsForm) {
  bool freed = false;
  struct Freer : TForm {
    explicit Freer(bool* f) : TForm(nullptr), freed(f) {}
    ~Freer() override { *freed = true; }
    bool* freed;
  };
  auto* f = new Freer(&freed);
  f->SetBounds(50, 50, 200, 150);
  auto* b = new TButton(f);
  b->SetParent(f);
  b->SetBounds(10, 10, 75, 25);
  b->OnClick.Code = [f](TObject*) { delete f; };
  f->Show();
  SimulateMouse(b, WM_MOUSEMOVE, {5, 5});
  SimulateMouse(b, WM_LBUTTONDOWN, {5, 5});
  SimulateMouse(b, WM_LBUTTONUP, {5, 5});
  Application->ProcessMessages();
  EXPECT_TRUE(freed);

  // The same through Enter on the default button, from an edit.
  freed = false;
  f = new Freer(&freed);
  f->SetBounds(50, 50, 200, 150);
  b = new TButton(f);
  b->SetParent(f);
  b->SetBounds(10, 10, 75, 25);
  b->SetDefault(true);
  b->OnClick.Code = [f](TObject*) { delete f; };
  auto* e = new TEdit(f);
  e->SetParent(f);
  e->SetBounds(10, 50, 100, 21);
  f->Show();
  e->SetFocus();
  SimulateKeyDown(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_TRUE(freed);
}

}  // namespace
