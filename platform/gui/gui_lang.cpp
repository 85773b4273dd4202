#include "platform/gui/gui_lang.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <mutex>

#include "platform/gui/application.h"

namespace {

struct UiLangState {
  std::mutex m;
  AnsiString code = "PL";
  QTranslator* installed = nullptr;
  bool loaded = false;
};

UiLangState& State() {
  static UiLangState s;
  return s;
}

AnsiString Normalised(const AnsiString& code) {
  return code.size() == 2 && (code[0] == 'E' || code[0] == 'e') && (code[1] == 'N' || code[1] == 'n') ? "EN" : "PL";
}

// Swaps Qt's translation for the one of the current language. Qt's texts are
// English by themselves, so a missing English file changes nothing visible;
// a missing Polish one leaves them English.
void InstallLocked(UiLangState& s) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (s.installed) {
    QCoreApplication::removeTranslator(s.installed);
    delete s.installed;
    s.installed = nullptr;
  }
  auto* t = new QTranslator(app);
  const QString name = s.code == "EN" ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_pl");
  s.loaded = t->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Qt's English file holds nothing to translate; Qt refuses to install an
  // empty translator, and needs none.
  if (s.loaded && !t->isEmpty() && QCoreApplication::installTranslator(t)) {
    s.installed = t;
  } else {
    delete t;
  }
}

}  // namespace

namespace qx::gui {
// Called by EnsureGuiApplication once the Qt application exists.
void InstallUiTranslation() {
  UiLangState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  InstallLocked(s);
}
}  // namespace qx::gui

void SetUiLanguage(const AnsiString& code) {
  UiLangState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  const AnsiString wanted = Normalised(code);
  if (wanted == s.code && (s.installed || !QCoreApplication::instance())) return;
  s.code = wanted;
  InstallLocked(s);
}

// The buttons of a message box in the program's language, worded as the
// system's own message boxes word them.
const char* MessageBoxButtonText(int id) {
  if (UiLanguage() == "EN") {
    switch (id) {
      case IDOK: return "OK";
      case IDCANCEL: return "Cancel";
      case IDABORT: return "&Abort";
      case IDRETRY: return "&Retry";
      case IDIGNORE: return "&Ignore";
      case IDYES: return "&Yes";
      case IDNO: return "&No";
      case IDTRYAGAIN: return "&Try Again";
      case IDCONTINUE: return "&Continue";
      default: return "?";
    }
  }
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Anuluj";
    case IDABORT: return "&Przerwij";
    case IDRETRY: return "P&onów próbę";
    case IDIGNORE: return "&Ignoruj";
    case IDYES: return "&Tak";
    case IDNO: return "&Nie";
    case IDTRYAGAIN: return "&Spróbuj ponownie";
    case IDCONTINUE: return "&Kontynuuj";
    default: return "?";
  }
}

AnsiString UiLanguage() {
  UiLangState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  return s.code;
}

bool UiTranslationLoaded() {
  UiLangState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  return s.loaded;
}
