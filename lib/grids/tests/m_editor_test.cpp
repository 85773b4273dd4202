// One-cell editors: a text of their own, or one field of a data set's
// current record.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/data/tests/data_test_support.h"
#include "lib/grids/m_editor.h"
#include "lib/grids/m_inplace_edit.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

namespace {

template <class E>
class Recording : public E {
 public:
  using E::E;
  using E::GetEditMask;
  std::vector<TRect> bands;

 protected:
  void InvalidateBand(const TRect& r) override {
    bands.push_back(r);
    E::InvalidateBand(r);
  }
};

class OneCellEditorTest : public ::testing::Test {
 protected:
  OneCellEditorTest() : form(new TForm(nullptr)), ds(form.get()) {
    form->SetBounds(0, 0, 300, 160);
    editor = new Recording<TMEditor>(form.get());
    editor->SetParent(form.get());
    editor->SetBounds(10, 10, 200, 80);
    data_editor = new Recording<TMDataEditor>(form.get());
    data_editor->SetParent(form.get());
    data_editor->SetBounds(10, 60, 200, 80);
    TMField* f = ds.Fields()->Add();
    f->SetName("Nazwa");
    f = ds.Fields()->Add();
    f->SetName("Ilosc");
    f->SetType(mftInteger);
  }
  void Fill(int n) {
    if (!ds.Active()) ds.Open();
    for (int i = 0; i < n; ++i) {
      ds.Append();
      ds.FieldByName("Nazwa")->SetAsString("Rekord " + std::to_string(ds.GetCount() - 1));
      ds.FieldByName("Ilosc")->SetAsInteger(ds.GetCount() - 1);
    }
  }
  template <class E>
  static AnsiString Text(E* e) {
    AnsiString s;
    e->DoGetText(0, 0, s);
    return s;
  }
  std::unique_ptr<TForm> form;
  TMDataSet ds;
  Recording<TMEditor>* editor;
  Recording<TMDataEditor>* data_editor;
};

}  // namespace

TEST_F(OneCellEditorTest, ANewEditorIsOneCellThatSetsItsOwnHeight) {
  form->Show();
  for (TMCustomEditor* e : {static_cast<TMCustomEditor*>(editor), static_cast<TMCustomEditor*>(data_editor)}) {
    EXPECT_EQ(e->Cols(), 1);
    EXPECT_EQ(e->Rows(), 1);
    EXPECT_EQ(e->GridLineSize(), 0);
    EXPECT_FALSE(e->ShowHorizontalLine());
    EXPECT_FALSE(e->ShowVerticalLine());
    EXPECT_EQ(e->GetHeader(), nullptr);
    EXPECT_EQ(e->ScrollBars(), ssNone);
    EXPECT_EQ(e->Mode(), mgmPreferEdit);
    EXPECT_EQ(e->Style(), mgsCellSelect);
    EXPECT_TRUE(e->MAutoSize());
    e->SetBounds(10, 10, 200, 80);
    EXPECT_EQ(e->ClientHeight(), e->RowHeight());
  }
  editor->Font()->SetSize(editor->Font()->Size() * 2);
  EXPECT_EQ(editor->ClientHeight(), editor->RowHeight());
  editor->SetMAutoSize(false);
  editor->SetBounds(10, 10, 200, 80);
  EXPECT_EQ(editor->Height(), 80);
  editor->SetMAutoSize(true);
  EXPECT_EQ(editor->ClientHeight(), editor->RowHeight());
}

TEST_F(OneCellEditorTest, EditorTextCheckBoxDropListAndMask) {
  form->Show();
  struct Case {
    const char* text;
    bool checked;
  } cases[] = {{"1", true}, {" 12 ", true}, {"0", false}, {"", false}, {"tak", false}};
  bool checked, grayed, allow, dimmed;
  for (const Case& c : cases) {
    editor->SetText(c.text);
    editor->GetCheckState(0, 0, checked, grayed, allow, dimmed);
    EXPECT_EQ(checked, c.checked) << c.text;
    EXPECT_TRUE(allow);
    EXPECT_FALSE(dimmed);
  }
  editor->SetReadOnly(true);
  editor->OnGetCheckStateEx.Code = [](TObject*, int, int, bool&, bool& a, bool& d) {
    a = true;
    d = false;
  };
  editor->GetCheckState(0, 0, checked, grayed, allow, dimmed);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(dimmed);
  editor->SetReadOnly(false);
  editor->OnGetCheckStateEx.Clear();
  editor->GetCheckState(1, 0, checked, grayed, allow, dimmed);  // no such cell
  EXPECT_FALSE(checked);
  EXPECT_FALSE(allow);

  // Accepting stores and repaints; the same text again repaints nothing.
  editor->bands.clear();
  editor->DoAcceptEditText(0, 0, "nowy", -1);
  EXPECT_EQ(editor->Text(), "nowy");
  EXPECT_EQ(Text(editor), "nowy");
  EXPECT_EQ(editor->bands.size(), 1u);
  editor->SetText("nowy");
  EXPECT_EQ(editor->bands.size(), 1u);
  AnsiString taken;
  editor->OnAcceptText.Code = [&](TObject*, int, int, const AnsiString& t, int) { taken = t; };
  editor->DoAcceptEditText(0, 0, "inny", 2);
  EXPECT_EQ(taken, "inny");
  EXPECT_EQ(editor->Text(), "nowy");

  editor->DropList()->Add(u"jeden");
  editor->DropList()->Add(u"dwa");
  TStringList items;
  items.Add(u"stary");
  int rows = 0;
  editor->DoGetDropList(0, 0, &items, rows);
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(items.Strings(1), u"dwa");
  EXPECT_EQ(rows, 7);
  editor->OnGetDropList.Code = [](TObject*, int, int, TStrings*, int& r) { r = 3; };
  editor->DoGetDropList(0, 0, &items, rows);
  EXPECT_EQ(rows, 3);

  // The mask reaches the cell editor of an editable cell, and its event
  // has the last word.
  editor->SetEditMask("999;0; ");
  EXPECT_EQ(editor->GetEditMask(0, 0), "");  // static without OnGetEditStyle
  editor->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
  EXPECT_EQ(editor->GetEditMask(0, 0), "999;0; ");
  editor->OnGetEditMask.Code = [](TObject*, int, int, AnsiString& m) { m += "!"; };
  EXPECT_EQ(editor->GetEditMask(0, 0), "999;0; !");
}

TEST_F(OneCellEditorTest, DataEditorShowsTheCurrentRecordsField) {
  form->Show();
  data_editor->SetDataSet(&ds);
  data_editor->SetFieldName(" Nazwa ");
  EXPECT_EQ(data_editor->FieldName(), "Nazwa");
  EXPECT_EQ(Text(data_editor), "");  // closed
  ds.Open();
  EXPECT_EQ(Text(data_editor), "");  // empty
  data_editor->DoAcceptEditText(0, 0, "ignored", -1);
  Fill(5);
  ds.SetPosition(2);
  EXPECT_EQ(Text(data_editor), "Rekord 2");
  data_editor->DoAcceptEditText(0, 0, "Zmieniony", -1);
  EXPECT_EQ(ds.FieldByName("Nazwa")->GetAsString(), "Zmieniony");
  AnsiString edit;
  data_editor->OnGetText.Code = [](TObject*, int, int, AnsiString& t) { t += "?"; };
  data_editor->DoGetEditText(0, 0, edit);
  EXPECT_EQ(edit, "Zmieniony?");

  // Another record repaints; a bookmark does not; nothing moves the set.
  data_editor->bands.clear();
  ds.SetPosition(4);
  EXPECT_FALSE(data_editor->bands.empty());
  data_editor->bands.clear();
  ds.SetBookmark(true);
  EXPECT_TRUE(data_editor->bands.empty());
  EXPECT_EQ(Text(data_editor), "Rekord 4?");
  EXPECT_EQ(ds.GetPosition(), 4);
  data_editor->OnGetText.Clear();

  // A field the set does not have shows nothing and takes nothing.
  data_editor->SetFieldName("Brak");
  EXPECT_EQ(Text(data_editor), "");
  data_editor->DoAcceptEditText(0, 0, "x", -1);
  EXPECT_EQ(ds.FieldByName("Nazwa")->GetAsString(), "Rekord 4");

  // A refused name keeps the old one.
  EXPECT_EQ(CatchData([&] { data_editor->SetFieldName("Zla nazwa"); }).Code, 332);
  EXPECT_EQ(CatchData([&] { data_editor->SetFieldName("1pole"); }).Code, 333);
  EXPECT_EQ(data_editor->FieldName(), "Brak");

  // The field's edit settings reach the cell; a read-only set locks it.
  data_editor->SetFieldName("Ilosc");
  TMField* ilosc = ds.FieldByName("Ilosc");
  ilosc->SetEditStyle(mesRightCheck);
  TMEditStyle style;
  bool allow;
  data_editor->DoGetEditStyle(0, 0, style, allow);
  EXPECT_EQ(style, mesRightCheck);
  EXPECT_TRUE(allow);
  bool checked, grayed, dimmed;
  data_editor->GetCheckState(0, 0, checked, grayed, allow, dimmed);
  EXPECT_TRUE(checked);
  bool value = false;
  data_editor->DoEditButtonClick(0, 0, value);
  EXPECT_EQ(ilosc->GetAsInteger(), 0);
  ds.SetReadOnly(true);
  data_editor->DoGetEditStyle(0, 0, style, allow);
  EXPECT_FALSE(allow);
  data_editor->GetCheckState(0, 0, checked, grayed, allow, dimmed);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(dimmed);
  ds.SetReadOnly(false);

  std::filesystem::create_directories(std::string(QX_BINARY_DIR) + "/lib/grids/pictures");
  ilosc->SetEditStyle(mesEdit);
  data_editor->SetFieldName("Nazwa");
  editor->SetText("Tekst edytora");
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(
      form.get(), AnsiString(std::string(QX_BINARY_DIR) + "/lib/grids/pictures/one_cell_editors.png")));

  // A data set that goes leaves the editor empty.
  ds.Close();
  EXPECT_EQ(Text(data_editor), "");
  data_editor->SetDataSet(nullptr);
  EXPECT_EQ(ds.InterfaceCount(), 0);
}

TEST_F(OneCellEditorTest, TheCellEditorWritesTypedAndChosenTextsIntoTheField) {
  using namespace qx::gui::testing;
  form->Show();
  data_editor->SetDataSet(&ds);
  data_editor->SetFieldName("Nazwa");
  Fill(5);
  ds.SetPosition(3);
  TMField* nazwa = ds.FieldByName("Nazwa");
  nazwa->SetEditStyle(mesDrop);
  for (const char16_t* s : {u"Jeden", u"Dwa", u"Trzy"}) nazwa->DropList()->Add(s);
  data_editor->SetFocus();
  data_editor->SetEditorMode(true);
  auto* e = dynamic_cast<TMInplaceEdit*>(data_editor->InplaceEditor());
  ASSERT_TRUE(e && e->Visible());
  EXPECT_EQ(e->Text(), u"Rekord 3");
  SimulateKey(VK_DOWN, TShiftState() << ssAlt, e);
  ASSERT_TRUE(e->ListVisible());
  EXPECT_EQ(e->PopupListbox()->Items()->Count(), 3);
  e->PopupListbox()->SetItemIndex(2);
  SimulateKey(VK_RETURN, TShiftState(), e);
  EXPECT_EQ(nazwa->GetAsString(), "Trzy");

  // Another record reloads the open editor; typed text goes to it.
  data_editor->SetEditorMode(true);
  ds.SetPosition(1);
  EXPECT_EQ(e->Text(), u"Rekord 1");
  e->SetText(u"Wpisany");
  data_editor->HideEditorNoMove();
  EXPECT_EQ(nazwa->GetAsString(), "Wpisany");
  EXPECT_EQ(ds.GetPosition(), 1);
}
