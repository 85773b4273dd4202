#pragma once
// The editor's about box: the program's title and version, the maker's
// contact lines and a link that opens the maker's web site. F2 and Esc
// close it (modal result 2).
#include <functional>
#include <vector>

#include "platform/gui/forms.h"

class TImage;
class TLabel;

class TAbout : public TForm {
  QX_PERSISTENT(TAbout, TForm)
 public:
  explicit TAbout(TComponent* owner);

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

  TImage *Image1 = nullptr, *Image3 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr,
         *Label7 = nullptr, *l_build = nullptr, *l_www = nullptr;
};

extern TAbout* About;
