// The standard classes a form text may name.
#include "platform/gui/control_classes.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

// Names the classes as template arguments, so the compiler needs their full definitions: a class
// added here needs its header included above. Run this before the first form text is read, since
// the text can then name these classes.
void RegisterStandardControlClasses() {
  RegisterClasses<TButton, TBitBtn, TSpeedButton, TLabel, TStaticText, TEdit, TMemo, TCheckBox, TRadioButton,
                  TRadioGroup, TPanel, TGroupBox, TPaintBox, TImage, TComboBox, TListBox, TListView, TUpDown,
                  TScrollBar, TTrackBar, TDateTimePicker, TPageControl, TTabSheet, TStatusBar, TScrollBox, TSplitter,
                  TMainMenu, TPopupMenu, TMenuItem, TActionList, TAction, TOpenDialog, TSaveDialog, TColorDialog,
                  TFontDialog>();
}
