// Configuration parameters, their typed access and names, and the grid
// that shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "lib/errors/control_errors.h"
#include "lib/foundation/f_tools.h"
#include "lib/grids/m_cfg_grid.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_time.h"

namespace {

int CtrlsCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    return e.Code();
  }
  return 0;
}

// A configuration grid that records the bands it repaints.
class RecordingCfgGrid : public TMCfgGrid {
 public:
  using TMCfgGrid::TMCfgGrid;
  std::vector<TRect> bands;

 protected:
  void InvalidateBand(const TRect& r) override {
    bands.push_back(r);
    TMCfgGrid::InvalidateBand(r);
  }
};

class CfgTest : public ::testing::Test {
 protected:
  CfgTest() : form(new TForm(nullptr)), config(new TMConfig(form.get())) {
    form->SetBounds(0, 0, 300, 200);
    grid = new RecordingCfgGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 240, 160);
    grid->SetCols(2);
    grid->HandleNeeded();
  }
  TMCfgParam* Add(const char* name, const char* title, bool visible = true) {
    TMCfgParam* p = config->Params()->Add();
    p->SetName(name);
    p->SetTitle(title);
    p->SetVisible(visible);
    return p;
  }
  AnsiString Text(int col, int row) {
    AnsiString s;
    grid->DoGetText(col, row, s);
    return s;
  }
  std::unique_ptr<TForm> form;
  TMConfig* config;
  RecordingCfgGrid* grid;
};

}  // namespace

TEST(CfgParam, BuiltInConversion) {
  TMConfig config(nullptr);
  TMCfgParam* p = config.Params()->Add();
  struct Case {
    const char* value;
    int integer;
    double real;
  } cases[] = {{"12a", 0, 0}, {"12", 12, 12}, {" 1,5 ", 0, 1.5}, {"1.5", 0, 1.5}, {"-2,25", 0, -2.25}, {"", 0, 0}};
  for (const Case& c : cases) {
    p->SetValue(c.value);
    EXPECT_EQ(p->GetAsInteger(), c.integer) << c.value;
    EXPECT_DOUBLE_EQ(p->GetAsFloat(), c.real) << c.value;
    EXPECT_DOUBLE_EQ(p->GetAsExtended(), c.real) << c.value;
    EXPECT_EQ(p->GetAsString(), c.value);
  }
  EXPECT_EQ(p->GetAsDateTime(), 0);  // empty

  p->SetAsFloat(2.5);
  EXPECT_EQ(p->Value(), TfTools(2.5).ToString(0, 12));
  EXPECT_EQ(p->GetAsFloat(), 2.5);
  p->SetAsInteger(-17);
  EXPECT_EQ(p->Value(), "-17");
  const TDateTime when = EncodeDate(2026, 12, 17) + EncodeTime(6, 5, 4, 321);
  p->SetAsDateTime(when);
  EXPECT_EQ(p->Value(), "20261217060504321");
  EXPECT_NEAR(p->GetAsDateTime(), when, 0.5 / 86400000.0);

  // A date with no text keeps the stored value.
  p->SetValue("kept");
  p->SetAsDateTime(std::nan(""));
  EXPECT_EQ(p->Value(), "kept");
  p->SetAsDateTime(1e9);
  EXPECT_EQ(p->Value(), "kept");
  p->SetAsFloat(INFINITY);
  EXPECT_EQ(p->Value(), "kept");
}

TEST(CfgParam, EventsReplaceTheConversionWithoutCallingThemselves) {
  TMConfig config(nullptr);
  TMCfgParam* p = config.Params()->Add();
  int encodes = 0;
  p->OnEncode.Code = [&](TMCfgParam* self, TMFieldType type, const AnsiString&, int integer, double, mextended,
                         TDateTime) {
    ++encodes;
    EXPECT_EQ(type, mftInteger);
    self->SetAsString("#" + std::to_string(integer));  // the built-in conversion, not this handler
  };
  p->SetAsInteger(5);
  EXPECT_EQ(encodes, 1);
  EXPECT_EQ(p->Value(), "#5");

  p->OnDecode.Code = [](TMCfgParam* self, TMFieldType type, AnsiString& text, int& integer, double&, mextended&,
                        TDateTime&) {
    text = "seen " + self->GetAsString();
    if (type == mftInteger) integer = 99;
  };
  EXPECT_EQ(p->GetAsString(), "seen #5");
  EXPECT_EQ(p->GetAsInteger(), 99);

  // A handler that raises is put back all the same.
  p->OnEncode.Code = [](TMCfgParam*, TMFieldType, const AnsiString&, int, double, mextended, TDateTime) {
    throw Exception(u"refused");
  };
  EXPECT_THROW(p->SetAsString("x"), Exception);
  EXPECT_TRUE(static_cast<bool>(p->OnEncode));
  EXPECT_EQ(p->Value(), "#5");

  // Texts for an editor.
  p->OnEncode.Clear();
  p->OnDecode.Clear();
  std::vector<std::pair<AnsiString, int>> set;
  p->SetEditText("typed");
  EXPECT_EQ(p->Value(), "typed");
  p->OnSetText.Code = [&](TMCfgParam*, const AnsiString& t, int i) { set.emplace_back(t, i); };
  p->SetEditText("again");
  p->SetFromDropList("chosen", 3);
  EXPECT_EQ(p->Value(), "typed");
  EXPECT_EQ(set, (std::vector<std::pair<AnsiString, int>>{{"again", -1}, {"chosen", 3}}));
  p->OnGetText.Code = [](TMCfgParam*, AnsiString& t, bool display) { t = display ? "\xB3\xF3" : "edit"; };
  EXPECT_EQ(p->GetEditText(), "edit");
  EXPECT_EQ(p->GetDisplayText(), u"łó");
}

TEST(CfgParam, NamesTitlesAndClamps) {
  TMConfig config(nullptr);
  TMCfgParams* params = config.Params();
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"(D\xB3ugo\x9C\xE6 etykiety)", "Dlugoscetykiety"},  // Polish letters, a blank and brackets
      {"2 kopie", "_2kopie"},
      {"(-) .", ""},
      {"dlugoscEtykiety", ""},  // the name is taken (letter case aside)
  };
  for (const Case& c : cases) {
    TMCfgParam* p = params->Add();
    p->SetTitle(c.title);
    EXPECT_EQ(p->Name(), c.name) << c.title;
    EXPECT_EQ(p->Title(), c.title);
  }
  // A named parameter keeps its name; the title follows a rename while it
  // is the name.
  TMCfgParam* q = params->GetParams(1);
  q->SetTitle("Other");
  EXPECT_EQ(q->Name(), "_2kopie");
  TMCfgParam* r = params->GetParams(2);
  r->SetName("Plain");
  EXPECT_EQ(r->Title(), "(-) .");
  r->SetTitle("Plain");
  r->SetName("Plainer");
  EXPECT_EQ(r->Title(), "Plainer");

  EXPECT_EQ(CtrlsCode([&] { r->SetName("a b"); }), 521);
  EXPECT_EQ(CtrlsCode([&] { r->SetName("1a"); }), 522);
  EXPECT_EQ(CtrlsCode([&] { r->SetName("_2KOPIE"); }), 523);
  EXPECT_EQ(CtrlsCode([&] { params->GetParams(-1); }), 525);
  EXPECT_EQ(CtrlsCode([&] { config.ParamByName("none"); }), 526);
  EXPECT_EQ(config.FindParam("none"), nullptr);
  EXPECT_EQ(config.ParamByName("plainer"), r);

  r->SetDropDownRows(0);
  EXPECT_EQ(r->DropDownRows(), 1);
  r->SetEditLimit(-5);
  EXPECT_EQ(r->EditLimit(), 0);
}

TEST(CfgParam, CopiesStreamsAndDeletesData) {
  auto config = std::make_unique<TMConfig>(nullptr);
  config->SetName("Config1");
  TMCfgParam* a = config->Params()->Add();
  a->SetName("Width");
  a->SetValue("12");
  a->SetTitle("Szeroko\x9C\xE6");
  a->SetVisible(false);
  a->SetTag(4);
  a->SetAlignment(maCenter);
  a->SetEditLimit(3);
  a->SetEditMask("999");
  a->SetEditStyle(mesDrop);
  a->SetAllowEdit(false);
  a->DropList()->Add(u"10");
  a->DropList()->Add(u"12");
  a->SetDropDownRows(4);
  config->SetReadOnly(true);
  auto same = [](TMConfig& c) {
    ASSERT_EQ(c.Params()->Count(), 1);
    TMCfgParam* p = c.Params()->GetParams(0);
    EXPECT_EQ(p->Name(), "Width");
    EXPECT_EQ(p->Value(), "12");
    EXPECT_EQ(p->Title(), "Szeroko\x9C\xE6");
    EXPECT_FALSE(p->Visible());
    EXPECT_EQ(p->Tag(), 4);
    EXPECT_EQ(p->Alignment(), maCenter);
    EXPECT_EQ(p->EditLimit(), 3);
    EXPECT_EQ(p->EditMask(), "999");
    EXPECT_EQ(p->EditStyle(), mesDrop);
    EXPECT_FALSE(p->AllowEdit());
    EXPECT_EQ(p->DropList()->Count(), 2);
    EXPECT_EQ(p->DropDownRows(), 4);
    EXPECT_TRUE(c.ReadOnly());
  };
  TMemoryStream stream;
  stream.WriteComponent(config.get());
  stream.SetPosition(0);
  TMConfig binary(nullptr);
  stream.ReadComponent(&binary);
  same(binary);
  TMConfig fromText(nullptr);
  ReadComponentFromText(ComponentToText(config.get()), &fromText);
  same(fromText);
  TMConfig plain(nullptr);
  plain.Params()->Add();
  const AnsiString defaults = ComponentToText(&plain);
  for (const char* name : {"Visible", "EditStyle", "DropDownRows", "AllowEdit", "ReadOnly", "Alignment"})
    EXPECT_EQ(defaults.find(name), AnsiString::npos) << name << "\n" << defaults;

  // Copying into a list where the name is taken leaves the copy unnamed;
  // data and events stay behind.
  a->Data = &stream;
  a->OnGetText.Code = [](TMCfgParam*, AnsiString&, bool) {};
  TMCfgParam* b = binary.Params()->Add();
  b->Assign(a);
  EXPECT_EQ(b->Name(), "");
  EXPECT_EQ(b->Value(), "12");
  EXPECT_EQ(b->Data, nullptr);
  EXPECT_FALSE(static_cast<bool>(b->OnGetText));

  std::vector<void*> deleted;
  config->OnDeleteData.Code = [&](TMConfig*, void* d) { deleted.push_back(d); };
  config.reset();
  EXPECT_EQ(deleted, (std::vector<void*>{&stream}));
}

TEST_F(CfgTest, RowsFollowTheVisibleParameters) {
  Add("A", "Alpha");
  TMCfgParam* b = Add("B", "Beta", false);
  Add("C", "Gamma");
  grid->SetConfig(config);
  EXPECT_EQ(grid->Rows(), 2);
  EXPECT_EQ(Text(0, 1), "Gamma");
  EXPECT_EQ(grid->RowToParam(2), nullptr);
  EXPECT_EQ(grid->RowToParam(-1), nullptr);

  b->SetValue("hidden");  // invisible: nothing repainted
  EXPECT_TRUE(grid->bands.empty());
  b->SetVisible(true);
  EXPECT_EQ(grid->Rows(), 3);
  EXPECT_EQ(Text(0, 1), "Beta");
  grid->bands.clear();
  b->SetValue("shown");  // only its row
  ASSERT_EQ(grid->bands.size(), 1u);
  EXPECT_EQ(grid->bands[0].Top, grid->RowHeight());
  EXPECT_EQ(Text(1, 1), "shown");
  EXPECT_EQ(Text(1, 5), "");  // no parameter: nothing

  // Attaching twice keeps one entry; another configuration takes it over.
  grid->SetConfig(config);
  EXPECT_EQ(config->GetGridCount(), 1);
  TMConfig other(nullptr);
  grid->SetConfig(&other);
  EXPECT_EQ(config->GetGridCount(), 0);
  EXPECT_EQ(other.GetGridCount(), 1);
  EXPECT_EQ(grid->Rows(), 0);

  // A configuration that goes leaves its grids detached and empty.
  auto gone = std::make_unique<TMConfig>(nullptr);
  gone->Params()->Add();
  grid->SetConfig(gone.get());
  auto* second = new TMCfgGrid(form.get());
  second->SetConfig(gone.get());
  EXPECT_EQ(grid->Rows(), 1);
  gone.reset();
  EXPECT_EQ(grid->Config(), nullptr);
  EXPECT_EQ(second->Config(), nullptr);
  EXPECT_EQ(grid->Rows(), 0);
  EXPECT_EQ(second->Rows(), 0);
}

TEST_F(CfgTest, TextsAndAcceptedValues) {
  TMCfgParam* a = Add("A", "Alpha");
  a->SetValue("1");
  grid->SetConfig(config);
  grid->OnGetText.Code = [](TObject*, int col, int, AnsiString& t) {
    if (col == 1) t += "!";
  };
  EXPECT_EQ(Text(1, 0), "1!");
  AnsiString edit;
  grid->DoGetEditText(1, 0, edit);
  EXPECT_EQ(edit, "1!");  // OnGetText stands in for OnGetEditText
  grid->OnGetEditText.Code = [](TObject*, int, int, AnsiString& t) { t = "[" + t + "]"; };
  edit.clear();
  grid->DoGetEditText(1, 0, edit);
  EXPECT_EQ(edit, "[1]");
  grid->OnGetText.Clear();

  grid->DoAcceptEditText(0, 0, "title col", -1);  // dropped
  EXPECT_EQ(a->Value(), "1");
  EXPECT_EQ(a->Title(), "Alpha");
  grid->DoAcceptEditText(1, 0, "2", -1);
  EXPECT_EQ(a->Value(), "2");

  // One column for both: it shows the title and takes the value.
  grid->SetValueCol(0);
  EXPECT_EQ(Text(0, 0), "Alpha");
  grid->DoAcceptEditText(0, 0, "3", -1);
  EXPECT_EQ(a->Value(), "3");

  std::vector<std::pair<AnsiString, int>> seen;
  a->OnSetText.Code = [&](TMCfgParam*, const AnsiString& t, int i) { seen.emplace_back(t, i); };
  grid->DoAcceptEditText(0, 0, "chosen", 2);
  EXPECT_EQ(a->Value(), "3");
  EXPECT_EQ(seen, (std::vector<std::pair<AnsiString, int>>{{"chosen", 2}}));

  int accepted = 0;
  grid->OnAcceptText.Code = [&](TObject*, int, int, const AnsiString&, int) { ++accepted; };
  grid->DoAcceptEditText(0, 0, "x", -1);
  grid->DoAcceptEditText(0, 9, "x", -1);  // no parameter: nothing
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(seen.size(), 1u);

  // Read-only round trip of the grids' mode.
  grid->SetMode(mgmNormal);
  config->SetReadOnly(true);
  EXPECT_EQ(grid->Mode(), mgmNormal);
}

TEST_F(CfgTest, APictureOfTheGrid) {
  grid->SetColWidths(0, 110);
  grid->SetColWidths(1, 110);
  Add("Szerokosc", "Szeroko\x9C\xE6 etykiety")->SetAsInteger(100);
  Add("Ukryty", "Ukryty", false);
  Add("Data", "Data wydruku")->SetAsDateTime(EncodeDate(2026, 12, 17));
  TMCfgParam* d = config->FindParam("Data");
  d->OnGetText.Code = [](TMCfgParam* p, AnsiString& t, bool) { t = DateToStr(p->GetAsDateTime()); };
  Add("Kopie", "Liczba kopii")->SetAsInteger(2);
  grid->SetConfig(config);
  form->Show();
  EXPECT_EQ(grid->Rows(), 3);
  std::filesystem::create_directories(std::string(QX_BINARY_DIR) + "/lib/grids/pictures");
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(
      form.get(), AnsiString(std::string(QX_BINARY_DIR) + "/lib/grids/pictures/config_grid.png")));
}
