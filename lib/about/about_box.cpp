#include "lib/about/about_box.h"

#include <memory>

#include "lib/lang/lg_tools.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/labels.h"
#include "platform/gui/std_controls.h"
#include "platform/system/process.h"

TAbout* About = nullptr;

TAbout::Opener TAbout::opener = [](const AnsiString& program, const std::vector<AnsiString>& args) {
  // No shell sees the address; an opener that cannot start is ignored.
  StartProgram(program, args);
};
const char* TAbout::version_text = nullptr;

namespace {

// The program's icon: a label with bars, drawn so that no picture file is
// needed.
std::unique_ptr<TBitmap> IconPicture() {
  auto bmp = std::make_unique<TBitmap>(32, 32);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(TRect(0, 0, 32, 32));
  c->Pen()->SetColor(clNavy);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(2, 4, 30, 28);
  c->Brush()->SetColor(clBlack);
  const int bars[] = {5, 7, 10, 11, 14, 17, 18, 21, 23, 26};
  for (int x : bars) c->FillRect(TRect(x, 8, x + 1 + (x % 3 == 0), 22));
  bmp->SetTransparent(true);
  return bmp;
}

// The background: soft bars fading to the right.
std::unique_ptr<TBitmap> BackgroundPicture() {
  auto bmp = std::make_unique<TBitmap>(274, 166);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect(0, 0, 274, 166));
  for (int x = 10, i = 0; x < 264; x += 6 + (i % 3) * 3, ++i) {
    const int shade = 200 + x * 40 / 274;
    c->Brush()->SetColor(static_cast<TColor>(shade | shade << 8 | 235 << 16));
    c->FillRect(TRect(x, 70, x + 2 + (i % 2) * 2, 150));
  }
  return bmp;
}

}  // namespace

TAbout::TAbout(TComponent* owner) : TAbout(owner, TAboutProgram()) {}

TAbout::TAbout(TComponent* owner, const TAboutProgram& program) : TForm(owner), program_(program) {
  if (!About) About = this;
  SetName("About");
  SetCaption(W("Informacja o programie"));
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  SetScaled(false);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  SetClientWidth(451);
  SetClientHeight(171);
  Font()->SetName("Arial");

  auto image = [this](const char* name, int left, int top, int width, int height, std::unique_ptr<TBitmap> bmp) {
    auto* i = new TImage(this);
    i->SetName(name);
    i->SetParent(this);
    i->SetBounds(left, top, width, height);
    i->SetTransparent(true);
    i->Picture()->SetGraphic(bmp.get());
    return i;
  };
  Image3 = image("Image3", 0, 5, 274, 166, BackgroundPicture());
  Image1 = image("Image1", 8, 8, 32, 32, IconPicture());

  auto label = [this](const char* name, int left, int top, int height, const UnicodeString& caption) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetTransparent(true);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetParentFont(false);
    l->Font()->SetName("Arial");
    l->Font()->SetHeight(-height);
    l->Font()->SetStyle(TFontStyles() << fsBold);
    l->SetCaption(caption);
    return l;
  };
  Label2 = label("Label2", 48, 10, 19, AnsiToWide(program_.title));
  Label1 = label("Label1", 48, 36, 13, W("wersja"));
  l_build = label("l_build", 98, 36, 13, W("build"));
  Label4 = label("Label4", 282, 18, 16, W("Norvel"));
  Label5 = label("Label5", 282, 46, 13, W("ul. Prosta 1"));
  Label6 = label("Label6", 282, 64, 13, W("00-001 Warszawa"));
  Label7 = label("Label7", 282, 88, 13, AnsiToWide(program_.phone));
  l_www = label("l_www", 282, 118, 13, AnsiToWide(program_.web));
  l_www->Font()->SetColor(clGreen);
  l_www->SetCursor(crHandPoint);
  l_www->OnClick = Bind(this, &TAbout::l_wwwClick);

  if (program_.identity) {
    // Right of the title, on its own ground so that it reads over the
    // background picture.
    st_printer = new TStaticText(this);
    st_printer->SetName("st_printer");
    st_printer->SetParent(this);
    st_printer->SetAutoSize(false);
    st_printer->SetBounds(156, 10, 286, 21);
    st_printer->SetParentFont(false);
    st_printer->Font()->SetName("Arial");
    st_printer->Font()->SetHeight(-19);
    st_printer->Font()->SetStyle(TFontStyles() << fsBold);
    st_printer->SetCaption(u"..........");
    // The identity's line reaches into the right half: the contact block
    // moves down below it.
    for (TLabel* l : {Label4, Label5, Label6, Label7, l_www}) l->SetTop(l->Top() + 20);
  }

  OnShow = Bind(this, &TAbout::FormShow);
  OnKeyDown = Bind(this, &TAbout::FormKeyDown);

  const AnsiString& m = program_.module;
  SetCaption(TMLgTools::GetString(m, "Caption", 0, Caption()));
  for (TLabel* l : {Label2, Label1, Label4, Label5, Label6, Label7, l_www, l_build})
    l->SetCaption(TMLgTools::GetString(m, l->Name().substr(0, 8) + "Caption", 0, l->Caption()));
}

TAbout::~TAbout() {
  if (About == this) About = nullptr;
}

void TAbout::FormShow(TObject*) {
  if (st_printer) st_printer->SetCaption(AnsiToWide(program_.identity()));
  l_build->SetCaption(version_text ? ProgramVersionText(version_text) : GetProgramVersionText());
}

void TAbout::FormKeyDown(TObject*, WORD& key, TShiftState) {
  // Shown modally (the editor) the box ends with mrCancel; shown from a
  // tray menu (the server) it hides.
  if (key == VK_F2 || key == VK_ESCAPE) Close();
}

void TAbout::l_wwwClick(TObject*) {
  // The desktop's opener shows the page in the user's browser; the fixed
  // address is its one argument.
  if (opener) opener("xdg-open", {AnsiString(kMakerAddress)});
}
