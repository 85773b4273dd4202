// A control that wraps a Qt control of its own: its events still arrive
// as messages first, and what the handlers leave reaches the Qt control.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

class LineEdit : public TWinControl {
 public:
  explicit LineEdit(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 120, 22);
  }
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(Widget()); }
  std::vector<UINT> msgs;
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR || m.Msg == WM_KEYUP || m.Msg == WM_LBUTTONDOWN ||
        m.Msg == WM_LBUTTONUP || m.Msg == WM_GETDLGCODE)
      msgs.push_back(m.Msg);
    TWinControl::WndProc(m);
  }

 protected:
  QWidget* CreateWidget(QWidget* parent) override {
    auto* e = new QLineEdit(parent);
    QObject::connect(e, &QLineEdit::textChanged, [this] { qx::gui::SendCommandNotify(this, EN_CHANGE); });
    return e;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE) {
      ++changes;
      return;
    }
    TWinControl::Dispatch(m);
  }

 public:
  int changes = 0;
};

TEST(NativeWidget, KeysReachTheQtControlThroughTheMessages) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* e = new LineEdit(form);
  e->SetParent(form);
  auto* e2 = new LineEdit(form);
  e2->SetParent(form);
  e2->SetTop(40);
  form->Show();
  ASSERT_TRUE(e->Focused());
  SimulateText(u"ab1");
  EXPECT_EQ(e->Edit()->text(), QStringLiteral("ab1"));
  EXPECT_EQ(e->changes, 3);
  // OnKeyPress changes and drops characters before the Qt control sees them.
  e->OnKeyPress.Code = [](TObject*, char16_t& k) {
    if (k >= u'0' && k <= u'9') k = 0;
    else if (k >= u'a' && k <= u'z') k = static_cast<char16_t>(k - 32);
  };
  SimulateText(u"c2d");
  EXPECT_EQ(e->Edit()->text(), QStringLiteral("ab1CD"));
  // OnKeyDown taking a key keeps it from the Qt control (Home does not move).
  e->OnKeyDown.Code = [](TObject*, WORD& k, TShiftState) {
    if (k == VK_HOME) k = 0;
  };
  SimulateKey(VK_HOME);
  EXPECT_EQ(e->Edit()->cursorPosition(), 5);
  SimulateKey(VK_LEFT);
  EXPECT_EQ(e->Edit()->cursorPosition(), 4);
  // Tab is a dialog key: the focus moves, the Qt control gets no tab.
  SimulateKey(VK_TAB);
  EXPECT_TRUE(e2->Focused());
  EXPECT_EQ(form->ActiveControl(), e2);
  SimulateText(u"x");
  EXPECT_EQ(e2->Edit()->text(), QStringLiteral("x"));
  // The font of the control is the Qt control's.
  e2->Font()->SetName("Courier New");
  e2->Font()->SetHeight(-20);
  EXPECT_EQ(e2->Edit()->font().pixelSize(), 20);
  delete form;
}

TEST(NativeWidget, ModalDriverFillsAnEditAndConfirms) {
  auto* form = new TForm(nullptr);
  auto* e = new LineEdit(form);
  e->SetParent(form);
  auto* ok = new TCustomButton(form);
  ok->SetParent(form);
  ok->SetTop(50);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  DriveNextModal([&](TCustomForm*) {
    SimulateText(u"123");
    SimulateKey(VK_RETURN);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(e->Edit()->text(), QStringLiteral("123"));
  delete form;
}

}  // namespace

namespace {

class Plain : public TCustomControl {
 public:
  explicit Plain(TComponent* owner) : TCustomControl(owner) {}
};

TEST(NativeWidget, TheWindowUnderThePointerChoosesTheCursor) {
  auto* form = new TForm(nullptr);
  auto* p = new Plain(form);
  p->SetParent(form);
  p->SetBounds(0, 0, 50, 50);
  auto* e = new LineEdit(form);
  e->SetParent(form);
  e->SetTop(60);
  form->Show();
  p->SetCursor(crCross);
  SimulateMouse(p, WM_MOUSEMOVE, {5, 5});
  EXPECT_EQ(p->Widget()->cursor().shape(), Qt::CrossCursor);
  p->SetCursor(crDefault);
  SimulateMouse(p, WM_MOUSEMOVE, {6, 6});
  EXPECT_EQ(p->Widget()->cursor().shape(), Qt::ArrowCursor);
  // A parent with a cursor of its own gives it to its children that have none.
  form->SetCursor(crHandPoint);
  SimulateMouse(p, WM_MOUSEMOVE, {7, 7});
  EXPECT_EQ(p->Widget()->cursor().shape(), Qt::PointingHandCursor);
  form->SetCursor(crDefault);
  // A Qt control keeps its own cursor; the busy cursor wins everywhere.
  SimulateMouse(e, WM_MOUSEMOVE, {5, 5});
  EXPECT_EQ(e->Edit()->cursor().shape(), Qt::IBeamCursor);
  Screen->SetCursor(crHourGlass);
  SimulateMouse(e, WM_MOUSEMOVE, {6, 5});
  EXPECT_EQ(e->Edit()->cursor().shape(), Qt::WaitCursor);
  Screen->SetCursor(crDefault);
  delete form;
}

}  // namespace

namespace {

class AccelButton : public TCustomButton {
 public:
  explicit AccelButton(TComponent* owner) : TCustomButton(owner) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_DIALOGCHAR && (m.WParam == u'o' || m.WParam == u'O')) {
      Click();
      m.Result = 1;
      return;
    }
    TCustomButton::Dispatch(m);
  }
};

TEST(NativeWidget, AltLetterReachesTheAcceleratorsNotTheEdit) {
  auto* form = new TForm(nullptr);
  auto* e = new LineEdit(form);
  e->SetParent(form);
  auto* b = new AccelButton(form);
  b->SetParent(form);
  b->SetTop(40);
  b->SetModalResult(mrOk);
  DriveNextModal([&](TCustomForm*) {
    SimulateText(u"o");
    SimulateKey('O', TShiftState() << ssAlt);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(e->Edit()->text(), QStringLiteral("o"));
  delete form;
}

TEST(NativeWidget, ActivationMovesBetweenForms) {
  auto* a = new TForm(nullptr);
  auto* b = new TForm(nullptr);
  std::vector<std::string> ev;
  a->OnActivate.Code = [&](TObject*) { ev.push_back("a on"); };
  a->OnDeactivate.Code = [&](TObject*) { ev.push_back("a off"); };
  b->OnActivate.Code = [&](TObject*) { ev.push_back("b on"); };
  b->OnDeactivate.Code = [&](TObject*) { ev.push_back("b off"); };
  a->Show();
  b->Show();
  EXPECT_EQ(Screen->ActiveForm(), b);
  b->Hide();
  EXPECT_EQ(Screen->ActiveForm(), a);
  EXPECT_EQ(ev, (std::vector<std::string>{"a on", "a off", "b on", "b off", "a on"}));
  delete b;
  delete a;
}

}  // namespace
