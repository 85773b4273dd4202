#pragma once
// The about box of the editor and of the print servers: the program's icon,
// title and version over a faint picture, the maker's contact lines and a
// link that opens the maker's web site. F2 and Esc close it (modal result
// 2 when shown modally), as does the title bar's close button; it has no
// push button. A print server's box is the same form with its own texts,
// its own title and the server identity beside the title.
#include <functional>
#include <vector>

#include "platform/gui/forms.h"

class TImage;
class TLabel;
class TStaticText;

// Which program a box is about.
struct TAboutProgram {
  // Language module of the box's texts.
  AnsiString module = "QXEDYTOR_o_prog2";
  // The title beside the icon.
  AnsiString title = "QXEdytor3";
  // The telephone line and the web address as the form holds them (the
  // language file may give others).
  AnsiString phone = "tel./fax +48 22 000 00 00";
  AnsiString web = "www.norvel.pl";
  // The identity shown in `st_printer` on every showing; null: the box has
  // no `st_printer`.
  std::function<AnsiString()> identity;
};

class TAbout : public TForm {
  QX_PERSISTENT(TAbout, TForm)
 public:
  // The editor's box.
  explicit TAbout(TComponent* owner);
  TAbout(TComponent* owner, const TAboutProgram& program);
  ~TAbout() override;

  // The maker's web site that the link opens.
  static constexpr const char* kMakerAddress = "https://www.norvel.pl";

  // Starts a program with its arguments; the desktop's opener by default.
  // Tests put a recorder here.
  using Opener = std::function<void(const AnsiString& program, const std::vector<AnsiString>& args)>;
  static Opener opener;
  // The version text shown; null: the one the program was built with.
  static const char* version_text;

  void FormShow(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void l_wwwClick(TObject* sender);

  const TAboutProgram& Program() const { return program_; }

  TImage *Image1 = nullptr, *Image3 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr,
         *Label7 = nullptr, *l_build = nullptr, *l_www = nullptr;
  // The server identity, right of the title (a server's box only).
  TStaticText* st_printer = nullptr;

 private:
  TAboutProgram program_;
};

extern TAbout* About;
