#include "server/core/about_form.h"

#include "lib/lang/lg_tools.h"
#include "platform/gui/graphics.h"
#include "platform/system/process.h"
#include "server/core/server_identity.h"

TAbout* About = nullptr;

TAbout::TAbout(TComponent* owner) : TForm(owner) {
  if (!About) About = this;
  SetName("About");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(300);
  SetClientHeight(170);
  Font()->SetName("Arial");
  Font()->SetHeight(-12);
  SetKeyPreview(true);
  const AnsiString m = LangModule();
  SetCaption(TMLgTools::GetString(m, "Caption", 0, u"O programie"));

  auto label = [this](const char* name, int top, int height) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetAutoSize(false);
    l->SetAlignment(taCenter);
    l->SetBounds(8, top, 284, height);
    return l;
  };
  l_title = label("l_title", 12, 34);
  l_title->SetCaption("QXSerwer3");
  l_title->Font()->SetName("Arial Narrow");
  l_title->Font()->SetHeight(-31);
  l_title->Font()->SetStyle(TFontStyles() << fsBold);
  st_printer = label("st_printer", 52, 20);
  st_printer->Font()->SetHeight(-16);
  st_printer->Font()->SetStyle(TFontStyles() << fsBold);
  l_build = label("l_build", 78, 16);
  l_maker = label("l_maker", 100, 16);
  l_maker->SetCaption("Norvel");
  b_ok = new TButton(this);
  b_ok->SetName("b_ok");
  b_ok->SetParent(this);
  b_ok->SetBounds(112, 134, 75, 25);
  b_ok->SetCaption(TMLgTools::GetString(m, "b_okCaption", 0, u"OK"));
  b_ok->SetCancel(true);
  b_ok->OnClick.Code = [this](TObject*) { Close(); };

  OnShow = Bind(this, &TAbout::FormShow);
  OnKeyDown = Bind(this, &TAbout::FormKeyDown);
}

void TAbout::FormShow(TObject*) {
  st_printer->SetCaption(SERVICE_NAME);
  l_build->SetCaption(GetProgramVersionText());
}

void TAbout::FormKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_F2 || key == VK_ESCAPE) Close();
}
