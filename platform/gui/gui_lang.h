#pragma once
// The language of the texts the graphics layer shows on its own: the
// standard dialogs (colour, file, font) and the buttons of message boxes.
// A program sets it once at start-up, right after choosing its language;
// until then, and for any code other than "EN", it is Polish.
#include "platform/rtl/text.h"

// "EN" or "PL" (letter case ignored; anything else counts as "PL"). Loads
// Qt's own translation for it (qtbase_XX.qm from Qt's translations folder)
// now or, when the Qt application does not exist yet, as soon as it is made.
void SetUiLanguage(const AnsiString& code);
// "EN" or "PL".
AnsiString UiLanguage();
// The caption of a message box button (IDOK, IDCANCEL, ...) in UTF-8, with
// its accelerator mark.
const char* MessageBoxButtonText(int id);
// Whether Qt's translation of the current language was found (and, when it
// translates anything, installed).
bool UiTranslationLoaded();

namespace qx::gui {
// Installs the translation of the current language into the Qt application
// just made (EnsureGuiApplication calls it).
void InstallUiTranslation();
}  // namespace qx::gui
