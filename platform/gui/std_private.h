#pragma once
// Inside the GUI layer only: what the standard controls share (Qt types are
// only named here, never included).
#include "platform/gui/controls.h"

class QFont;
class QColor;
class QPalette;
class QWidget;

namespace qx::gui {

// The Qt font of a control font (face names mapped as the canvas maps them).
QFont QFontOf(TFont* font);
QColor QColorOf(TColor c);
// Font, text colour and background colour of a Qt control from the control.
void ApplyLook(QWidget* w, TControl* c, bool base_is_color);
// The colours Windows gives a disabled edit box (grey background, grey
// text), set in a palette's disabled group when the Qt control is one:
// a line or text edit, a spin box (the date-time picker) or an editable
// combo box's field.
void KeepDisabledEditColours(QWidget* w, QPalette& pal);
// Shows or hides an edit's selection (the selection itself stays): an edit
// shows it only while it has the focus, unless told to keep it showing.
void ShowSelection(QWidget* w, bool shown);
// Tells the control's parent about a command notification (WM_COMMAND with
// the control's handle), which comes back reflected as CN_COMMAND; a
// control without parent gets CN_COMMAND directly.
void NotifyCommand(TWinControl* c, WORD code);
// The accelerator character of a caption ('&x'), 0 when none.
char16_t AccelChar(const UnicodeString& caption);
bool IsAccel(WPARAM ch, const UnicodeString& caption);
// A caption without its '&' markers ("&&" becomes '&').
UnicodeString StripAccel(const UnicodeString& caption);
// A canvas for measuring text with a font (the screen's).
TCanvas* MeasureCanvas(TFont* font);
// After a Qt control painted itself: WM_PAINT with a device context on the
// control's widget goes through the control's WindowProc, so that a derived
// class can paint over the control (its PaintWindow runs after the Qt
// control's own painting, as after the system control's).
void PaintOverNative(TWinControl* control, QWidget* widget);
// The size of a text as DrawText lays it out (word-wrapped within `width`
// when the flags ask for it).
TSize TextSize(TCanvas* c, const UnicodeString& text, UINT flags, int width = 0);
// Draws a caption, embossed when the control is disabled.
void DrawCaption(TCanvas* c, const UnicodeString& text, TRect r, UINT flags, TColor color, bool enabled);
// Moves and widens what a form shows so that no label or check box cuts its
// text off or runs into the control beside it: a caption moves left into
// free room, a check box grows, and where the row is full the form grows by
// a column at the neighbour's left edge. Nothing moves where all fits.
void MakeRoomForCaptions(TWinControl* parent);
// Selects a control's font into a canvas.
void SelectFont(TCanvas* c, TFont* f);

}  // namespace qx::gui
