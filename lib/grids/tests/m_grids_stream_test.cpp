// The published grids, one-cell editors and configuration go through the
// component stream, binary and as form text, with their events bound to
// the form's methods.
#include <gtest/gtest.h>

#include <functional>

#include "lib/data/data_set.h"
#include "lib/grids/m_cfg_grid.h"
#include "lib/grids/m_data_grid.h"
#include "lib/grids/m_editor.h"
#include "lib/grids/m_header.h"
#include "lib/grids/m_text_grid.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/forms.h"

namespace {

class TGridsForm : public TForm {
  QX_PERSISTENT(TGridsForm, TForm)
 public:
  explicit TGridsForm(TComponent* owner) : TForm(owner) {}
  static void Published(TPublisher<TGridsForm>& p) {
    p.Method("GridGetText", &TGridsForm::GridGetText);
    p.Method("FieldByColumn", &TGridsForm::FieldByColumn);
    p.Method("ParamEncode", &TGridsForm::ParamEncode);
    p.Method("DeleteData", &TGridsForm::DeleteData);
  }
  void GridGetText(TObject*, int, int, AnsiString& t) { t = "from the form"; }
  void FieldByColumn(TObject*, TMField*&, TMCustomDataSet*, int) {}
  void ParamEncode(TMCfgParam*, TMFieldType, const AnsiString&, int, double, mextended, TDateTime) {}
  void DeleteData(TMConfig*, void*) {}
};

template <class T>
T* Make(TForm* form, const char* name) {
  auto* c = new T(form);
  c->SetName(name);
  if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(form);
  return c;
}

void Check(TGridsForm& f) {
  auto* text = dynamic_cast<TMTextGrid*>(f.FindComponent("Text1"));
  auto* header = dynamic_cast<TMHeader*>(f.FindComponent("Header1"));
  auto* data = dynamic_cast<TMDataSet*>(f.FindComponent("Data1"));
  auto* grid = dynamic_cast<TMDataGrid*>(f.FindComponent("DataGrid1"));
  auto* edit = dynamic_cast<TMEditor*>(f.FindComponent("Edit1"));
  auto* data_edit = dynamic_cast<TMDataEditor*>(f.FindComponent("DataEdit1"));
  auto* config = dynamic_cast<TMConfig*>(f.FindComponent("Config1"));
  auto* cfg_grid = dynamic_cast<TMCfgGrid*>(f.FindComponent("CfgGrid1"));
  ASSERT_TRUE(text && header && data && grid && edit && data_edit && config && cfg_grid);
  EXPECT_EQ(text->Rows(), 12);
  EXPECT_EQ(text->Mode(), mgmPreferEdit);
  EXPECT_EQ(text->Style(), mgsMultiRowSelect);
  EXPECT_TRUE(text->ReadOnly());
  EXPECT_EQ(text->GridLineSize(), 2);
  EXPECT_FALSE(text->ShowVerticalLine());
  EXPECT_EQ(text->LinesPerRow(), 2);
  EXPECT_TRUE(text->Report());
  EXPECT_TRUE(text->ThumbTracking());
  EXPECT_EQ(text->GetHeader(), header);
  AnsiString s;
  text->DoGetText(0, 0, s);
  EXPECT_EQ(s, "from the form");
  EXPECT_EQ(text->OnGetText.MethodName, "GridGetText");

  EXPECT_EQ(grid->GetDataSet(), data);
  EXPECT_EQ(grid->Mode(), mgmNormal);
  EXPECT_EQ(grid->Style(), mgsRowSelect);
  EXPECT_EQ(grid->OnGetFieldByColumn.MethodName, "FieldByColumn");

  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(edit->EditMask(), "99");
  EXPECT_EQ(edit->DropDownRows(), 3);
  EXPECT_EQ(edit->DropList()->Count(), 2);
  EXPECT_FALSE(edit->MAutoSize());
  EXPECT_EQ(data_edit->GetDataSet(), data);
  EXPECT_EQ(data_edit->FieldName(), "Nazwa");

  EXPECT_EQ(cfg_grid->Config(), config);
  EXPECT_EQ(config->GetGridCount(), 1);
  EXPECT_EQ(cfg_grid->TitleCol(), 1);
  EXPECT_EQ(cfg_grid->ValueCol(), 0);
  EXPECT_EQ(cfg_grid->Rows(), 1);
  ASSERT_EQ(config->Params()->Count(), 1);
  EXPECT_EQ(config->Params()->GetParams(0)->OnEncode.MethodName, "ParamEncode");
  EXPECT_EQ(config->OnDeleteData.MethodName, "DeleteData");
}

}  // namespace

TEST(GridsStream, PublishedPropertiesAndEventsTravelBothWays) {
  RegisterGridClasses();
  RegisterClasses<TGridsForm, TMHeader, TMDataSet>();
  TGridsForm src(nullptr);
  src.SetName("GridsForm");
  auto* header = Make<TMHeader>(&src, "Header1");
  auto* text = Make<TMTextGrid>(&src, "Text1");
  text->SetRows(12);
  text->SetMode(mgmPreferEdit);
  text->SetStyle(mgsMultiRowSelect);
  text->SetReadOnly(true);
  text->SetGridLineSize(2);
  text->SetShowVerticalLine(false);
  text->SetLinesPerRow(2);
  text->SetReport(true);
  text->SetThumbTracking(true);
  text->SetHeader(header);
  text->OnGetText = MethodClosure<TObject*, int, int, AnsiString&>(&src, "GridGetText");
  auto* data = Make<TMDataSet>(&src, "Data1");
  auto* grid = Make<TMDataGrid>(&src, "DataGrid1");
  grid->SetDataSet(data);
  grid->SetMode(mgmNormal);
  grid->OnGetFieldByColumn =
      MethodClosure<TObject*, TMField*&, TMCustomDataSet*, int>(&src, "FieldByColumn");
  auto* edit = Make<TMEditor>(&src, "Edit1");
  edit->SetText("abc");
  edit->SetEditMask("99");
  edit->SetDropDownRows(3);
  edit->DropList()->Add(u"a");
  edit->DropList()->Add(u"b");
  edit->SetMAutoSize(false);
  auto* data_edit = Make<TMDataEditor>(&src, "DataEdit1");
  data_edit->SetDataSet(data);
  data_edit->SetFieldName("Nazwa");
  auto* config = Make<TMConfig>(&src, "Config1");
  TMCfgParam* p = config->Params()->Add();
  p->SetName("Width");
  p->OnEncode = MethodClosure<TMCfgParam*, TMFieldType, const AnsiString&, int, double, mextended, TDateTime>(
      &src, "ParamEncode");
  config->OnDeleteData = MethodClosure<TMConfig*, void*>(&src, "DeleteData");
  auto* cfg_grid = Make<TMCfgGrid>(&src, "CfgGrid1");
  cfg_grid->SetConfig(config);
  cfg_grid->SetTitleCol(1);
  cfg_grid->SetValueCol(0);
  Check(src);

  TMemoryStream stream;
  stream.WriteComponent(&src);
  stream.SetPosition(0);
  TGridsForm binary(nullptr);
  stream.ReadComponent(&binary);
  Check(binary);

  const AnsiString form_text = ComponentToText(&src);
  TGridsForm from_text(nullptr);
  ReadComponentFromText(form_text, &from_text);
  Check(from_text);

  // Defaults stay out of the stream.
  for (const char* name : {"ThumbTracking = False", "MAutoSize = True", "DropDownRows = 7", "TitleCol = 0"})
    EXPECT_EQ(ComponentToText(&binary).find(name), AnsiString::npos) << name;
}
