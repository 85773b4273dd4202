/*
 * Holds the data of a filter button and the collection that ties the buttons to their panel. The
 * setters written out here drop a value equal to the stored one, then report either a change of
 * the whole or one of the button alone. In the collection's Update, a notification that carries an
 * item repaints that button, and one without an item makes the panel work out its range again. A
 * button reaches the panel through its collection and looks its picture up by name in the panel's
 * list at each request, so it keeps no picture pointer.
 */
#include <algorithm>

#include "lib/bars/filter_panel.h"
#include "lib/controls/named_pictures.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/conversions.h"

// The filter buttons share the status buttons' codes and texts.
const TMNameCodes TMFilterButton::Codes = {531, 532, 533, 534, 535, 536};

TMFilterButton::TMFilterButton(TCollection* collection) : TMNamedItem(collection) {}

TMFilterButton::~TMFilterButton() = default;

void TMFilterButton::Published(TPublisher<TMFilterButton>& p) {
  p.String("PictureName", &TMFilterButton::PictureName, &TMFilterButton::SetPictureName);
  p.Boolean("DimmPicture", &TMFilterButton::DimmPicture, &TMFilterButton::SetDimmPicture);
  p.String("ShortcutText", &TMFilterButton::ShortcutText, &TMFilterButton::SetShortcutText);
  p.String("Caption", &TMFilterButton::Caption, &TMFilterButton::SetCaption);
  p.String("Text", &TMFilterButton::Text, &TMFilterButton::SetText);
  p.String("Hint", &TMFilterButton::Hint, &TMFilterButton::SetHint);
  p.Boolean("ShowCloseBtn", &TMFilterButton::ShowCloseBtn, &TMFilterButton::SetShowCloseBtn).Default(1);
  p.Boolean("Editable", &TMFilterButton::Editable, &TMFilterButton::SetEditable);
  p.Integer("MinTextSpace", &TMFilterButton::MinTextSpace, &TMFilterButton::SetMinTextSpace);
  p.Integer("Param1", &TMFilterButton::Param1, &TMFilterButton::SetParam1);
  p.Integer("Param2", &TMFilterButton::Param2, &TMFilterButton::SetParam2);
  p.Boolean("Accented", &TMFilterButton::Accented, &TMFilterButton::SetAccented);
}

// Null when the button is in no collection or in one of another class; GetPanel passes that null
// on, so callers must test for it.
TMFilterButtons* TMFilterButton::GetButtons() const { return dynamic_cast<TMFilterButtons*>(Collection()); }

TMAdvFilterPanel* TMFilterButton::GetPanel() const {
  TMFilterButtons* b = GetButtons();
  return b ? b->Panel() : nullptr;
}

void TMFilterButton::StoreName(const AnsiString& oldName, const AnsiString& newName) {
  // The caption follows the name while it shows the name (or both are
  // empty); a caption of its own stays and nothing is laid out again.
  if (TextFollowsName(caption_, oldName)) {
    StoreNameOnly(newName);
    // Written directly, since SetCaption would derive a name from the text while the rename is
    // still under way. With name and caption both "Size", a rename to "Width" changes both.
    caption_ = newName;
    WholeChange();
  } else {
    StoreNameOnly(newName);
  }
}

void TMFilterButton::SetPictureName(const AnsiString& value) {
  const AnsiString name = ValidateName(value);
  if (name == picture_name_) return;
  // Only gaining or losing a picture counts as a change of the whole; one found picture replaced
  // by another is the button's own change. The second lookup must follow the assignment, because
  // GetNamedPicture reads picture_name_.
  const bool had = GetNamedPicture() != nullptr;
  picture_name_ = name;
  const bool has = GetNamedPicture() != nullptr;
  if (had != has) WholeChange();
  else OwnChange();
}

void TMFilterButton::SetDimmPicture(bool value) {
  if (value == dimm_picture_) return;
  dimm_picture_ = value;
  // Without a picture name there is nothing to dim, so the flag is stored silently.
  if (!picture_name_.empty()) OwnChange();
}

void TMFilterButton::SetShortcutText(const AnsiString& value) {
  if (value == shortcut_text_) return;
  shortcut_text_ = value;
  WholeChange();
}

void TMFilterButton::SetCaption(const AnsiString& value) {
  if (value == caption_) return;
  caption_ = value;
  DeriveNameFromText(value);
  WholeChange();
}

void TMFilterButton::SetText(const AnsiString& value) {
  if (value == text_) return;
  text_ = value;
  WholeChange();
}

void TMFilterButton::SetShowCloseBtn(bool value) {
  if (value == show_close_btn_) return;
  show_close_btn_ = value;
  WholeChange();
}

void TMFilterButton::SetMinTextSpace(int value) {
  // Clamped before the comparison: 5000 becomes 2048, and setting 5000 again reports no change.
  value = std::clamp(value, 0, 2048);
  if (value == min_text_space_) return;
  min_text_space_ = value;
  WholeChange();
}

void TMFilterButton::SetAccented(bool value) {
  if (value == accented_) return;
  accented_ = value;
  OwnChange();
}

// Gives a picture only if it can be drawn: a blank name, no panel or list, an unknown name and an
// empty graphic all give null.
TMNamedPicture* TMFilterButton::GetNamedPicture() const {
  if (Trim(picture_name_).empty()) return nullptr;
  TMAdvFilterPanel* panel = GetPanel();
  if (!panel || !panel->PictureList()) return nullptr;
  TMNamedPicture* p = panel->PictureList()->FindPicture(picture_name_);
  if (!p || !p->Picture() || !p->Picture()->Graphic() || p->Picture()->Graphic()->Empty()) return nullptr;
  return p;
}

void TMFilterButton::Assign(TPersistent* source) {
  // The cast relies on AssignNamed running the block only for a source of the named class. Hint
  // and the two parameters are copied straight into their fields and report no change.
  AssignNamed(source, "TMFilterButton", [&] {
    auto* s = static_cast<TMFilterButton*>(source);
    SetPictureName(s->picture_name_);
    SetDimmPicture(s->dimm_picture_);
    SetShortcutText(s->shortcut_text_);
    SetCaption(s->caption_);
    SetText(s->text_);
    hint_ = s->hint_;
    SetShowCloseBtn(s->show_close_btn_);
    SetEditable(s->editable_);
    SetMinTextSpace(s->min_text_space_);
    param1_ = s->param1_;
    param2_ = s->param2_;
    SetAccented(s->accented_);
  });
}

// ---------------------------------------------------------------------------

TMFilterButtons::TMFilterButtons(TMAdvFilterPanel* panel)
    : TMNamedItems(TMFilterButton::StaticInfo(), TMFilterButton::Codes), panel_(panel) {}

TMFilterButtons::~TMFilterButtons() = default;

TPersistent* TMFilterButtons::GetOwner() const { return panel_; }

void TMFilterButtons::Update(TCollectionItem* item) {
  if (!panel_) return;
  if (item) panel_->InvalidateBtn(item->Index());
  else panel_->CalcAutoRange();
}
