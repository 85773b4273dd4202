// Forms and controls through the component stream (form text).
#include <gtest/gtest.h>

#include "platform/classes/form_text.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"

namespace {

class TTestPanel : public TCustomControl {
  QX_PERSISTENT(TTestPanel, TCustomControl)
 public:
  explicit TTestPanel(TComponent* owner) : TCustomControl(owner) {}
};

class TTestTimerForm : public TForm {
  QX_PERSISTENT(TTestTimerForm, TForm)
 public:
  explicit TTestTimerForm(TComponent* owner) : TForm(owner) {}
  static void Published(TPublisher<TTestTimerForm>& p) { p.Method("FormShow", &TTestTimerForm::FormShow); }
  void FormShow(TObject*) { ++shows; }
  int shows = 0;
};

const char* kForm =
    "object TestForm: TTestTimerForm\n"
    "  Left = 10\n"
    "  Top = 20\n"
    "  BorderStyle = bsDialog\n"
    "  Caption = 'Zapis'#261\n"
    "  ClientHeight = 200\n"
    "  ClientWidth = 300\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = EASTEUROPE_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'Arial'\n"
    "  Font.Style = [fsBold]\n"
    "  KeyPreview = True\n"
    "  OldCreateOrder = True\n"
    "  Position = poScreenCenter\n"
    "  OnShow = FormShow\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 14\n"
    "  object Tick: TTimer\n"
    "    Interval = 250\n"
    "    Enabled = False\n"
    "  end\n"
    "  object Top1: TTestPanel\n"
    "    Left = 0\n"
    "    Top = 0\n"
    "    Width = 300\n"
    "    Height = 40\n"
    "    Align = alTop\n"
    "    TabOrder = 1\n"
    "    TabStop = True\n"
    "    object Inner: TTestPanel\n"
    "      Left = 5\n"
    "      Top = 6\n"
    "      Width = 20\n"
    "      Height = 10\n"
    "      Hint = 'hint'\n"
    "      ParentFont = False\n"
    "      Font.Height = -20\n"
    "      Font.Name = 'Courier New'\n"
    "    end\n"
    "  end\n"
    "  object Rest: TTestPanel\n"
    "    Left = 0\n"
    "    Top = 40\n"
    "    Width = 300\n"
    "    Height = 160\n"
    "    Align = alClient\n"
    "    TabOrder = 0\n"
    "    TabStop = True\n"
    "  end\n"
    "end\n";

TEST(FormStream, FormTextBuildsTheFormAndWritesItBack) {
  RegisterClasses<TTestPanel, TTestTimerForm, TTimer, TForm>();
  auto* form = new TTestTimerForm(nullptr);
  ReadComponentFromText(kForm, form);
  EXPECT_EQ(form->Name(), "TestForm");
  EXPECT_EQ(form->Caption(), u"Zapisą");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Font()->Name(), u"Arial");
  EXPECT_TRUE(form->Font()->Style().Contains(fsBold));
  EXPECT_EQ(form->Font()->Charset(), EASTEUROPE_CHARSET);
  auto* top = dynamic_cast<TTestPanel*>(form->FindComponent("Top1"));
  auto* rest = dynamic_cast<TTestPanel*>(form->FindComponent("Rest"));
  auto* inner = dynamic_cast<TTestPanel*>(form->FindComponent("Inner"));
  auto* tick = dynamic_cast<TTimer*>(form->FindComponent("Tick"));
  ASSERT_TRUE(top && rest && inner && tick);
  EXPECT_EQ(top->Parent(), form);
  EXPECT_EQ(inner->Parent(), top);
  EXPECT_EQ(inner->Owner(), form);
  EXPECT_EQ(tick->Interval(), 250u);
  EXPECT_FALSE(tick->Enabled());
  EXPECT_EQ(rest->TabOrder(), 0);
  EXPECT_EQ(top->TabOrder(), 1);
  EXPECT_EQ(rest->BoundsRect(), TRect(0, 40, 300, 200));
  // Fonts: the parent's unless the control has its own.
  EXPECT_EQ(top->Font()->Name(), u"Arial");
  EXPECT_EQ(inner->Font()->Name(), u"Courier New");
  EXPECT_EQ(inner->Font()->Height(), -20);
  EXPECT_EQ(inner->Hint(), u"hint");
  form->Show();
  EXPECT_EQ(form->shows, 1);
  form->Hide();

  // Written back and read into a new form: the same form.
  AnsiString text = ComponentToText(form);
  EXPECT_NE(text.find("object Inner: TTestPanel"), AnsiString::npos);
  EXPECT_NE(text.find("Font.Name = 'Courier New'"), AnsiString::npos);
  EXPECT_NE(text.find("object Tick: TTimer"), AnsiString::npos);
  EXPECT_LT(text.find("object Tick"), text.find("object Top1"));
  auto* copy = new TTestTimerForm(nullptr);
  ReadComponentFromText(text, copy);
  auto* inner2 = dynamic_cast<TTestPanel*>(copy->FindComponent("Inner"));
  ASSERT_NE(inner2, nullptr);
  EXPECT_EQ(inner2->Parent(), copy->FindComponent("Top1"));
  EXPECT_EQ(inner2->BoundsRect(), inner->BoundsRect());
  EXPECT_EQ(copy->ClientWidth(), 300);
  EXPECT_EQ(copy->Caption(), form->Caption());
  delete copy;
  delete form;
}

}  // namespace
