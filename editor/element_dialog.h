#pragma once
// What the editor's element dialogs share. A dialog never touches a label
// element itself: the main window copies the element into the work element
// of its kind, shows the dialog modally, and copies the work element back
// unless the dialog ended with Cancel (modal result 2). The dialog loads its
// controls from the work element in FormShow and writes them back in
// b_okClick.
//
// The frame gives every dialog its look (fixed border, no border icons,
// key preview, button-face background, Arial 11 pixels, labels and boxes
// Arial 13), the visible "Ok" and "Anuluj" speed buttons that click the
// hidden bitmap buttons b_ok (result 1) and b_cancel (result 2), F2 and
// Esc, the localisation of the design texts, the position edits, the
// colour rows and builders for the controls of the dialogs' designs.
#include <cstdint>
#include <initializer_list>

#include "labeldoc/elements.h"
#include "labeldoc/label_records.h"
#include "platform/gui/forms.h"
#include "platform/rtl/text.h"

class TBitBtn;
class TButton;
class TCheckBox;
class TColorDialog;
class TComboBox;
class TEdit;
class TLabel;
class TMokSpeedButton;
class TMPicList;
class TRadioGroup;
class TShape;
class TUpDown;

// The work elements the dialogs edit, one per element class; they live
// for the whole run. The field-as-text and field-as-picture dialogs share
// mok_exchange.
extern TextStatic text_exchange;
extern Mok mok_exchange;
extern Barcode barcode_exchange;
extern Line line_exchange;
extern Shape shape_exchange;
extern Image image_exchange;
// What the label allows the picture of image_exchange (set with it).
extern labelfile::PictureAllowance image_allowance;

// A label colour (red, green, blue bytes) as a colour value and back:
// red in bits 0-7, green 8-15, blue 16-23.
TColor ColorOfRgb(const TRgb& rgb);
TRgb RgbOfColor(TColor color);

// Reads a position edit's text the way the C library reads a wide number:
// at most `digits` characters, leading white space skipped, an optional
// sign, decimal digits up to the first other character (none: 0), taken as
// a signed 16-bit value.
std::int16_t ReadPositionText(const UnicodeString& text, int digits);

class TElementDialog : public TForm {
  QX_PERSISTENT(TElementDialog, TForm)
 public:
  // Positions reach 1189 mm (the largest label), so the position edits
  // take and read four digits.
  static constexpr int kPositionDigits = 4;

  const AnsiString& Module() const { return module_; }

  // --- shared controls
  TMokSpeedButton* sb_ok = nullptr;
  TMokSpeedButton* b_cancel3 = nullptr;
  TBitBtn* b_ok = nullptr;      // never seen: modal result 1, then b_okClick
  TBitBtn* b_cancel = nullptr;  // never seen: modal result 2
  TMPicList* mpiclist = nullptr;

  // --- shared handlers
  // F2 clicks b_ok and Esc clicks b_cancel, whatever control has the focus.
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void sb_okClick(TObject* sender);
  void b_cancel3Click(TObject* sender);

 protected:
  // The form with its look, caption and client size, the picture list and
  // the four buttons (the visible ones at ok_at and cancel_at, the hidden
  // ones at hidden_ok_at and hidden_cancel_at).
  TElementDialog(TComponent* owner, const char* name, const char* module, const char* caption_utf8,
                 int client_width, int client_height, TPoint ok_at, TPoint cancel_at,
                 TPoint hidden_ok_at = TPoint(0, 0), TPoint hidden_cancel_at = TPoint(0, 0));

  // FormCreate's shared part: the glyphs of the hidden buttons from the
  // program's bitmap resources "B_OK" and "B_CANCEL".
  void LoadGlyphs();

  // One localised text: a component's (null name: the form's) caption or
  // item list. Its identifier is the first eight characters of the
  // component's name followed by the property ("cb_italiCaption"); an item
  // list goes as one text, one item a line, separated by CR LF.
  struct Localised {
    const char* component;  // null: the form itself
    const char* property;   // "Caption" or "Items"
  };
  void Localise(std::initializer_list<Localised> texts);

  // --- builders (captions and items in UTF-8)
  TLabel* AddLabel(const char* name, int left, int top, const char* caption);
  TEdit* AddEdit(const char* name, int left, int top, int width, int height, int max_length,
                 const char* text = "");
  // A position edit with its exit handler (which writes the coordinate).
  TEdit* AddPositionEdit(const char* name, int left, int top, TNotifyEvent on_exit);
  // An up-down beside its edit; the edit keeps the given bounds.
  TUpDown* AddUpDown(const char* name, TEdit* edit, int left, int top, int width, int height, int min,
                     int max, int position);
  TRadioGroup* AddRadioGroup(const char* name, int left, int top, int width, int height, const char* caption,
                             std::initializer_list<const char*> items, int item_index);
  TCheckBox* AddCheckBox(const char* name, int left, int top, int width, int height, const char* caption);
  TComboBox* AddDropDownList(const char* name, int left, int top, int width, int height,
                             std::initializer_list<const char*> items = {});

  // A colour row: its swatch (a shape without outline), its "..." button
  // and its colour dialog. The colour dialog holds the working colour; the
  // swatch only shows it.
  struct ColorRow {
    TShape* swatch = nullptr;
    TButton* button = nullptr;
    TColorDialog* dialog = nullptr;
  };
  ColorRow AddColorRow(const char* swatch_name, TPoint swatch_at, const char* button_name, TPoint button_at,
                       const char* dialog_name, TColor initial, TNotifyEvent on_click, int swatch_width = 65);
  // The colour dialog opens on its colour; a confirmed colour fills the
  // swatch (true), a cancelled one changes nothing (false).
  static bool PickColor(const ColorRow& row);
  static void LoadColor(const ColorRow& row, const TRgb& rgb);
  static TRgb StoredColor(const ColorRow& row);

  // --- position edits
  static void ShowPosition(TEdit* edit, int value);
  // Leaving a position edit: its text is selected and read, a negative
  // value becomes 0, the coordinate is written at once and the edit shows
  // the value in decimal. Returns the value.
  static std::int16_t LeavePosition(TEdit* edit, std::int16_t& coordinate);
  static std::int16_t ReadPosition(TEdit* edit);
  // Confirming with F2 or the speed button leaves the focus where it is:
  // the focused edit's exit rule is applied first, as leaving it would.
  void ApplyFocusedExit();

  // A value from a file outside a radio group's items is shown (and so
  // stored) as the nearest item.
  static void SelectItem(TRadioGroup* group, int index);
  static void SelectItem(TComboBox* box, int index);

 private:
  void Style(TControl* control, bool large_font);
  AnsiString module_;
};
