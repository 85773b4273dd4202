#pragma once
// What the print engine's small dialogs share when they build themselves in
// code: the dialog frame (single border, system menu only, centred on the
// screen, not scaled, a font of a given face and height, a client size) and
// named controls at design places. Texts are UTF-8 here and reach the
// controls in the system's 8-bit code page.
#include <string_view>

#include "lib/errors/em_exception.h"
#include "platform/gui/forms.h"

class TBitmap;
class TButton;
class TEdit;
class TLabel;
class TWinControl;

namespace fm_print {

// The English text when the library speaks English, else the Polish one.
inline AnsiString Lang(std::string_view english, std::string_view polish) {
  return A(EMException::IsEnglish() ? english : polish);
}

void SetUpDialog(TForm* form, const char* name, int clientWidth, int clientHeight, const char* fontName,
                 int fontHeight);
TLabel* MakeLabel(TForm* form, TWinControl* parent, const char* name, int left, int top, const AnsiString& caption);
TEdit* MakeEdit(TForm* form, TWinControl* parent, const char* name, int left, int top, int width, int height);
TButton* MakeButton(TForm* form, TWinControl* parent, const char* name, int left, int top, int width, int height,
                    const AnsiString& caption);

// The two-state pictures of the print windows' speed buttons.
enum class Glyph { Help, First, Previous, Next, Last, PageSize, PageWidth, Print, Config, Exit, Export };
void DrawGlyph(TBitmap* bitmap, Glyph kind);

}  // namespace fm_print
