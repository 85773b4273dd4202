#pragma once
// What the editor takes from outside before it shows a label: the file
// named on its command line, the screen's scale, the installation folder,
// the saved sample values of the fields and the defaults of a new label.
// None of these touches a window, so each can be checked on its own.
#include "labeldoc/editor_view.h"
#include "platform/rtl/text.h"

// The editor's own registry key (under HKEY_LOCAL_MACHINE).
inline constexpr const char* kEditorKey = "\\Software\\Norvel\\MokWin\\QXEdytor";
inline constexpr const char* kInstallKey = "\\Software\\Norvel\\MokWin\\Instalacja";

// The text after the program name: the parameters joined by single blanks,
// so that a path with blanks given unquoted stays one name.
AnsiString EditorCommandLine();

// The label file the command line names, or "" for none: every option word
// beginning with "-lang:" or "/lang:" is removed whole (the language service
// has read it already), the rest is trimmed, and when no file of that name
// exists the double quotes are taken out.
AnsiString LabelFileArgument(const AnsiString& command_line);

// Screen pixels per millimetre at zoom 1:1, rounded up; at least 1.
unsigned char BaseDpmFor(int pixels_per_inch);

// The back-office system's installation folder ("Binaria"), or "" when the
// key, the value or a readable string is missing. Never raises.
AnsiString ReadInstallFolder();

// Today's date and the time as the samples of "Data bieżąca" (catalogue
// index 34) and "Czas bieżący" (index 35) show them.
AnsiString TodaySample();
AnsiString NowTimeSample();

// Fills the view's sample values: the date and time samples from the clock,
// the others from the values saved under kEditorKey when the marker
// "mok_45" is there, else from the examples; the barcode letter likewise
// ('A' when none is saved or it is empty). A value of another type than a
// string counts as missing. Creates no key.
void LoadSampleValues(EditorView& view, char& moks_bc_type);

// The size and grid step of a new label: 90 x 90 mm and 3 x 3 mm, unless
// the integers "Grid" (x + 256 * y, each 2..10) and "Label"
// (width + 65536 * height, each 10..1189) under kEditorKey say otherwise;
// a value of another type or with a part out of range is ignored.
struct TNewLabelDefaults {
  int label_width_mm = 90;
  int label_height_mm = 90;
  int grid_x_mm = 3;
  int grid_y_mm = 3;
};
TNewLabelDefaults ReadNewLabelDefaults();
