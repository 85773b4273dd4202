/*
 * Builds the common frame of the element dialogs and moves values between their controls and the
 * work elements, which are the globals defined here. The constructor sets up the form, its picture
 * list and two pairs of buttons, and every way of closing through a speed button or key ends in a
 * click on one of the hidden pair. A derived dialog adds its controls with the builders, which set
 * the form as owner and parent. Positions pass through ReadPositionText and colours through the
 * ColorOfRgb and RgbOfColor pair, so those three fix how edited values are read and stored.
 */
#include "editor/element_dialog.h"

#include <algorithm>
#include <string>

#include "editor/editor_pictures.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/controls/named_pictures.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/program_resources.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

TextStatic text_exchange;
Mok mok_exchange;
Barcode barcode_exchange;
Line line_exchange;
Shape shape_exchange;
Image image_exchange;
labelfile::PictureAllowance image_allowance{90, 90};

// The bytes {255, 128, 0} give 255 + 128 * 256 = 33023, which is 0x0080FF.
TColor ColorOfRgb(const TRgb& rgb) {
  return static_cast<TColor>(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
}

// Bits 24-31 are dropped, so a value carrying a flag there comes back as its low three bytes
// alone. 33023 gives {255, 128, 0} again.
TRgb RgbOfColor(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
          static_cast<unsigned char>((c >> 16) & 0xFF)};
}

std::int16_t ReadPositionText(const UnicodeString& text, int digits) {
  // The limit counts blanks and the sign as well as digits: with a limit of 4, " -123" is read as
  // " -12" and gives -12. A negative limit reads nothing and gives 0.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(digits, 0)));
  std::size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < n && blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long v = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) v = v * 10 + (text[i] - u'0');
  if (negative) v = -v;
  // Going through the unsigned type keeps the low 16 bits, so 40000 would become -25536. With
  // kPositionDigits at 4 the largest value is 9999 and nothing wraps.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

TElementDialog::TElementDialog(TComponent* owner, const char* name, const char* module, const char* caption_utf8,
                               int client_width, int client_height, TPoint ok_at, TPoint cancel_at,
                               TPoint hidden_ok_at, TPoint hidden_cancel_at)
    : TForm(owner), module_(module) {
  RegisterEditorResources();
  SetName(name);
  SetCaption(A(caption_utf8));
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons());
  // With key preview the form sees a key before the focused control does, which FormKeyDown relies
  // on for F2 and Esc.
  SetKeyPreview(true);
  // The builders place controls at fixed pixel positions, so the form must not be rescaled.
  SetScaled(false);
  SetPosition(poDesigned);
  SetColor(clBtnFace);
  Font()->SetName("Arial");
  // A negative height measures the characters themselves in pixels, without the spacing above
  // them.
  Font()->SetHeight(-11);
  Font()->SetCharset(EASTEUROPE_CHARSET);
  SetClientWidth(client_width);
  SetClientHeight(client_height);

  // The list has to exist before the speed buttons, which are given it and then pick their picture
  // by name.
  mpiclist = new TMPicList(this);
  mpiclist->SetName("mpiclist");
  for (const char* picture : {"ok", "cancel"}) {
    TMNamedPicture* item = mpiclist->Pictures()->Add();
    item->SetName(picture);
    item->SetPicture(LoadPictureResource(picture).get());
  }

  // The form is the owner and frees the button; the caller only keeps the pointer.
  auto speed = [this](const char* n, TPoint at, const char* caption, const char* picture, bool flat) {
    auto* b = new TMokSpeedButton(this);
    b->SetName(n);
    b->SetParent(this);
    b->SetBounds(at.x, at.y, 80, 40);
    b->SetCaption(A(caption));
    b->SetFlat(flat);
    b->SetControlDrawStyle(mokcdsAero);
    b->SetPictureList(mpiclist);
    b->SetPictureName(picture);
    return b;
  };
  sb_ok = speed("sb_ok", ok_at, "Ok", "ok", true);
  b_cancel3 = speed("b_cancel3", cancel_at, "Anuluj", "cancel", false);
  sb_ok->OnClick = Bind(this, &TElementDialog::sb_okClick);
  b_cancel3->OnClick = Bind(this, &TElementDialog::b_cancel3Click);

  auto hidden = [this](const char* n, TPoint at, const char* caption, TModalResult result) {
    auto* b = new TBitBtn(this);
    b->SetName(n);
    b->SetParent(this);
    b->SetBounds(at.x, at.y, 75, 25);
    b->SetCaption(A(caption));
    b->SetModalResult(result);
    // Hiding the button does not stop Click from working when code calls it, and that is the only
    // way it is used.
    b->SetVisible(false);
    return b;
  };
  b_ok = hidden("b_ok", hidden_ok_at, "  OK", mrOk);
  b_cancel = hidden("b_cancel", hidden_cancel_at, "Anuluj", mrCancel);

  OnKeyDown = Bind(this, &TElementDialog::FormKeyDown);
}

void TElementDialog::LoadGlyphs() {
  b_ok->SetGlyph(LoadBitmapResource("B_OK").get());
  b_cancel->SetGlyph(LoadBitmapResource("B_CANCEL").get());
}

// The key is not cleared, so the focused control may still receive it after the click.
void TElementDialog::FormKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_F2) b_ok->Click();
  if (key == VK_ESCAPE) b_cancel->Click();
}

void TElementDialog::sb_okClick(TObject*) { b_ok->Click(); }

void TElementDialog::b_cancel3Click(TObject*) { b_cancel->Click(); }

// Components that share their first eight characters share an identifier: b_cancel and b_cancel3
// both look up "b_cancelCaption". For the form itself the identifier is just the property.
void TElementDialog::Localise(std::initializer_list<Localised> texts) {
  for (const Localised& t : texts) {
    TComponent* c = t.component ? FindComponent(t.component) : this;
    // A name the form does not own is skipped without an error, so a misspelt name simply stays
    // untranslated.
    if (!c) continue;
    const AnsiString id = (t.component ? c->Name().substr(0, 8) : AnsiString()) + t.property;
    if (AnsiString(t.property) == "Items") {
      TStrings* items = nullptr;
      int index = -1;
      if (auto* g = dynamic_cast<TRadioGroup*>(c)) {
        items = g->Items();
        // Replacing the items below can lose the chosen index, so it is saved here and set again
        // afterwards.
        index = g->ItemIndex();
      } else if (auto* b = dynamic_cast<TComboBox*>(c)) {
        items = b->Items();
        index = b->ItemIndex();
      }
      if (!items) continue;
      // The current items are joined into one text and passed along with the identifier, the way a
      // caption is.
      UnicodeString all;
      for (int i = 0; i < items->Count(); ++i) {
        if (i) all += u"\r\n";
        all += items->Strings(i);
      }
      items->SetText(TMLgTools::GetString(module_, id, 0, all));
      if (auto* g = dynamic_cast<TRadioGroup*>(c)) g->SetItemIndex(index);
      else if (auto* b = dynamic_cast<TComboBox*>(c)) b->SetItemIndex(index);
    } else if (auto* control = dynamic_cast<TControl*>(c)) {
      control->SetCaption(TMLgTools::GetString(module_, id, 0, control->Caption()));
    }
  }
}

// Without large_font the control goes on using the form's 11-pixel font.
void TElementDialog::Style(TControl* control, bool large_font) {
  control->SetParent(this);
  if (!large_font) return;
  control->SetParentFont(false);
  control->Font()->SetName("Arial");
  control->Font()->SetHeight(-13);
  control->Font()->SetCharset(EASTEUROPE_CHARSET);
}

TLabel* TElementDialog::AddLabel(const char* name, int left, int top, const char* caption) {
  auto* l = new TLabel(this);
  l->SetName(name);
  Style(l, true);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(A(caption));
  return l;
}

TEdit* TElementDialog::AddEdit(const char* name, int left, int top, int width, int height, int max_length,
                               const char* text) {
  auto* e = new TEdit(this);
  e->SetName(name);
  Style(e, false);
  e->SetBounds(left, top, width, height);
  e->SetMaxLength(max_length);
  e->SetText(W(text));
  return e;
}

// The length limit equals the number of characters ReadPosition looks at, so nothing that can be
// typed is ignored for its length.
TEdit* TElementDialog::AddPositionEdit(const char* name, int left, int top, TNotifyEvent on_exit) {
  TEdit* e = AddEdit(name, left, top, 29, 22, kPositionDigits, "0");
  e->OnExit = std::move(on_exit);
  return e;
}

TUpDown* TElementDialog::AddUpDown(const char* name, TEdit* edit, int left, int top, int width, int height,
                                   int min, int max, int position) {
  const TRect edit_bounds = edit->BoundsRect();
  auto* u = new TUpDown(this);
  u->SetName(name);
  Style(u, false);
  // The range goes in first, so the position is checked against these limits and not the control's
  // initial ones.
  u->SetMin(min);
  u->SetMax(max);
  u->SetPosition(position);
  u->SetAssociate(edit);
  // Associating the two can move and resize them, so the edit gets its saved bounds back and the
  // up-down is placed only after that.
  edit->SetBounds(edit_bounds.Left, edit_bounds.Top, edit_bounds.Width(), edit_bounds.Height());
  u->SetBounds(left, top, width, height);
  return u;
}

TRadioGroup* TElementDialog::AddRadioGroup(const char* name, int left, int top, int width, int height,
                                           const char* caption, std::initializer_list<const char*> items,
                                           int item_index) {
  auto* g = new TRadioGroup(this);
  g->SetName(name);
  Style(g, true);
  g->SetBounds(left, top, width, height);
  g->SetCaption(A(caption));
  for (const char* item : items) g->Items()->Add(W(item));
  // The index can only refer to an item that exists, so it is set after the items are added.
  g->SetItemIndex(item_index);
  return g;
}

TCheckBox* TElementDialog::AddCheckBox(const char* name, int left, int top, int width, int height,
                                       const char* caption) {
  auto* b = new TCheckBox(this);
  b->SetName(name);
  Style(b, true);
  b->SetBounds(left, top, width, height);
  b->SetCaption(A(caption));
  return b;
}

TComboBox* TElementDialog::AddDropDownList(const char* name, int left, int top, int width, int height,
                                           std::initializer_list<const char*> items) {
  auto* b = new TComboBox(this);
  b->SetName(name);
  Style(b, false);
  // This style allows only choices from the list, with no typing. No index is set here, so the
  // dialog has to select an item itself.
  b->SetStyle(csDropDownList);
  b->SetBounds(left, top, width, height);
  for (const char* item : items) b->Items()->Add(W(item));
  return b;
}

TElementDialog::ColorRow TElementDialog::AddColorRow(const char* swatch_name, TPoint swatch_at,
                                                     const char* button_name, TPoint button_at,
                                                     const char* dialog_name, TColor initial,
                                                     TNotifyEvent on_click, int swatch_width) {
  ColorRow row;
  row.swatch = new TShape(this);
  row.swatch->SetName(swatch_name);
  Style(row.swatch, false);
  row.swatch->SetBounds(swatch_at.x, swatch_at.y, swatch_width, 21);
  row.swatch->Pen()->SetStyle(psClear);
  row.swatch->Brush()->SetColor(initial);
  row.button = new TButton(this);
  row.button->SetName(button_name);
  Style(row.button, false);
  row.button->SetBounds(button_at.x, button_at.y, 25, 24);
  row.button->SetCaption("...");
  // The handler comes from the derived dialog, which can call PickColor on this row and store the
  // result.
  row.button->OnClick = std::move(on_click);
  row.dialog = new TColorDialog(this);
  row.dialog->SetName(dialog_name);
  row.dialog->SetOptions(TColorDialogOptions{cdFullOpen, cdPreventFullOpen, cdAnyColor});
  row.dialog->SetColor(initial);
  return row;
}

bool TElementDialog::PickColor(const ColorRow& row) {
  // A cancelled dialog returns before the swatch is touched.
  if (!row.dialog->Execute()) return false;
  row.swatch->Brush()->SetColor(row.dialog->Color());
  return true;
}

void TElementDialog::LoadColor(const ColorRow& row, const TRgb& rgb) {
  // Dialog and swatch are set together because StoredColor reads only the dialog; filling the
  // swatch alone would show one colour and store another.
  row.dialog->SetColor(ColorOfRgb(rgb));
  row.swatch->Brush()->SetColor(ColorOfRgb(rgb));
}

TRgb TElementDialog::StoredColor(const ColorRow& row) { return RgbOfColor(row.dialog->Color()); }

void TElementDialog::ShowPosition(TEdit* edit, int value) { edit->SetText(AnsiToWide(std::to_string(value))); }

std::int16_t TElementDialog::ReadPosition(TEdit* edit) {
  return ReadPositionText(edit->GetText(), kPositionDigits);
}

std::int16_t TElementDialog::LeavePosition(TEdit* edit, std::int16_t& coordinate) {
  edit->SelectAll();
  // "12a" reads as 12 and "-5" as -5, which then becomes 0. The edit is rewritten below, so it
  // shows what was stored and not what was typed.
  std::int16_t v = ReadPosition(edit);
  if (v < 0) v = 0;
  coordinate = v;
  ShowPosition(edit, v);
  return v;
}

void TElementDialog::ApplyFocusedExit() {
  // Whatever control has the focus gets its own OnExit with itself as sender. No focus or no
  // handler means nothing to do.
  if (TWinControl* focused = ActiveControl(); focused && focused->OnExit) focused->OnExit(focused);
}

void TElementDialog::SelectItem(TRadioGroup* group, int index) {
  const int last = group->Items()->Count() - 1;
  // With 3 items, index 7 becomes 2 and -1 becomes 0. An empty group would give an upper bound of
  // -1, below the lower one, which std::clamp does not allow, so the bound is raised to 0.
  group->SetItemIndex(std::clamp(index, 0, std::max(last, 0)));
}

// Follows the same rule as the radio group, so -1 selects the first item instead of leaving the
// box without a choice.
void TElementDialog::SelectItem(TComboBox* box, int index) {
  const int last = box->Items()->Count() - 1;
  box->SetItemIndex(std::clamp(index, 0, std::max(last, 0)));
}
