/*
 * Holds what each status button shows and tells the owning bar how much to redraw when that
 * changes. The setters here return early on an equal value, then report through Changed:
 * WholeChange leads to UpdateButton(-1), OwnChange to an update of the one button. The outermost
 * BeginUpdate photographs all buttons and the closing Update compares them with that record, so a
 * bracket that changed nothing visible costs no relayout. EndUpdate must therefore let the base
 * class report before it clears the record.
 */
#include "lib/bars/status_buttons.h"

#include "lib/bars/status_button_bar.h"
#include "lib/controls/named_pictures.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMStatusButton::Codes = {531, 532, 533, 534, 535, 536};

TMStatusButton::TMStatusButton(TCollection* collection) : TMNamedItem(collection) {}

TMStatusButton::~TMStatusButton() = default;

void TMStatusButton::Published(TPublisher<TMStatusButton>& p) {
  p.String("Text", &TMStatusButton::Text, &TMStatusButton::SetText);
  p.String("Description", &TMStatusButton::Description, &TMStatusButton::SetDescription);
  p.String("ShortCutText", &TMStatusButton::ShortCutText, &TMStatusButton::SetShortCutText);
  p.Boolean("Enabled", &TMStatusButton::Enabled, &TMStatusButton::SetEnabled).Default(1);
  // The stored flag is published, not GetVisible, so a button hidden only by its index is not
  // saved as invisible. The defaults match the member initialisers in the header; keep both in
  // step.
  p.Boolean("Visible", &TMStatusButton::StoredVisible, &TMStatusButton::SetVisible).Default(1);
  p.Boolean("ShowAmp", &TMStatusButton::ShowAmp, &TMStatusButton::SetShowAmp);
  p.Boolean("ShowShortCut", &TMStatusButton::ShowShortCut, &TMStatusButton::SetShowShortCut).Default(1);
  p.Boolean("ShowAsDefault", &TMStatusButton::ShowAsDefault, &TMStatusButton::SetShowAsDefault);
  p.Integer("Param", &TMStatusButton::Param, &TMStatusButton::SetParam).Default(0);
  p.Integer("ShortCut", &TMStatusButton::ShortCut, &TMStatusButton::SetShortCut).Default(0);
  p.Event("OnClick", &TMStatusButton::OnClick);
}

// Null when the button is in no collection or in one of another kind; GetBar passes that null on,
// and its callers here test for it.
TMStatusButtons* TMStatusButton::GetButtons() const { return dynamic_cast<TMStatusButtons*>(Collection()); }

TMStatusButtonBar* TMStatusButton::GetBar() const {
  TMStatusButtons* b = GetButtons();
  return b ? b->Bar() : nullptr;
}

void TMStatusButton::StoreName(const AnsiString& oldName, const AnsiString& newName) {
  // The caption follows the name while it shows the name (or both are
  // empty); a caption of its own stays and nothing is laid out again.
  if (TextFollowsName(text_, oldName)) {
    StoreNameOnly(newName);
    // Set directly, because SetText would derive a name from the caption again in the middle of a
    // rename.
    text_ = newName;
    WholeChange();
  } else {
    StoreNameOnly(newName);
  }
}

void TMStatusButton::SetText(const AnsiString& value) {
  if (value == text_) return;
  text_ = value;
  DeriveNameFromText(value);
  WholeChange();
}

void TMStatusButton::SetShortCutText(const AnsiString& value) {
  // Trimmed before comparing, so " F3 " over "F3" is no change, and blanks alone become empty,
  // which lets ShortCutResult fall back to the key code.
  const AnsiString trimmed = Trim(value);
  if (trimmed == short_cut_text_) return;
  short_cut_text_ = trimmed;
  WholeChange();
}

void TMStatusButton::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  OwnChange();
}

// Indexes 0 to 126 can show. The stored flag is untouched, so a button moved from 127 down to 126
// shows again.
bool TMStatusButton::GetVisible() const { return visible_ && Index() < kFirstHiddenIndex; }

void TMStatusButton::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  WholeChange();
}

void TMStatusButton::SetShowAmp(bool value) {
  if (value == show_amp_) return;
  show_amp_ = value;
  WholeChange();
}

void TMStatusButton::SetShowShortCut(bool value) {
  if (value == show_short_cut_) return;
  show_short_cut_ = value;
  WholeChange();
}

void TMStatusButton::SetShowAsDefault(bool value) {
  if (value == show_as_default_) return;
  show_as_default_ = value;
  OwnChange();
}

void TMStatusButton::SetShortCut(WORD value) {
  if (value == short_cut_) return;
  short_cut_ = value;
  WholeChange();
}

// A switched-off short cut wins over everything, then the explicit text, then the text made from
// the key code.
AnsiString TMStatusButton::ShortCutResult() const {
  if (!show_short_cut_) return AnsiString();
  if (!short_cut_text_.empty()) return short_cut_text_;
  return WideToAnsi(ShortCutToText(short_cut_));
}

// The picture is looked up by the button's own name. One whose graphic is missing or empty counts
// as none, so a non-null result has something to draw.
TMNamedPicture* TMStatusButton::GetNamedPicture() const {
  if (Trim(Name()).empty()) return nullptr;
  TMStatusButtonBar* bar = GetBar();
  if (!bar || !bar->PictureList()) return nullptr;
  TMNamedPicture* p = bar->PictureList()->FindPicture(Name());
  if (!p || !p->Picture() || !p->Picture()->Graphic() || p->Picture()->Graphic()->Empty()) return nullptr;
  return p;
}

bool TMStatusButton::DoClick() {
  TMStatusButtonBar* bar = GetBar();
  if (!enabled_ || !bar) return false;
  // The flash comes before the handler runs; a disabled button or one without a bar gets neither.
  bar->EmulateButtonPressed(this);
  return bar->DoButtonClick(this);
}

void TMStatusButton::HelpMenuClick(TObject*) { DoClick(); }

void TMStatusButton::Assign(TPersistent* source) {
  AssignNamed(source, "TMStatusButton", [&] {
    auto* s = static_cast<TMStatusButton*>(source);
    SetText(s->text_);
    SetShortCutText(s->short_cut_text_);
    SetEnabled(s->enabled_);
    // Copies the effective visibility: a source at index 127 or beyond hands over false.
    SetVisible(s->GetVisible());
    SetShowAmp(s->show_amp_);
    SetShowShortCut(s->show_short_cut_);
    SetShowAsDefault(s->show_as_default_);
    param_ = s->param_;
    SetShortCut(s->short_cut_);
  });
}

// ---------------------------------------------------------------------------

TMStatusButtonState TMStatusButtonState::Of(const TMStatusButton* b) {
  TMStatusButtonState s;
  s.Text = b->Text();
  s.ShortCutText = b->ShortCutText();
  s.Enabled = b->Enabled();
  s.Visible = b->GetVisible();
  s.ShowAmp = b->ShowAmp();
  s.ShowShortCut = b->ShowShortCut();
  s.ShowAsDefault = b->ShowAsDefault();
  s.ShortCut = b->ShortCut();
  return s;
}

TMStatusButtons::TMStatusButtons(TMStatusButtonBar* bar)
    : TMNamedItems(TMStatusButton::StaticInfo(), TMStatusButton::Codes), bar_(bar) {}

TMStatusButtons::~TMStatusButtons() {
  // The items go with the base class; the bar hears nothing more of them.
  bar_ = nullptr;
  states_.clear();
}

TPersistent* TMStatusButtons::GetOwner() const { return bar_; }

void TMStatusButtons::BeginUpdate() {
  TMNamedItems::BeginUpdate();
  // A nested bracket leaves the record of the outermost one alone.
  if (UpdateCount() != 1) return;
  states_.clear();
  for (int i = 0; i < Count(); ++i) states_.push_back(TMStatusButtonState::Of(GetButtons(i)));
}

void TMStatusButtons::EndUpdate() {
  TMNamedItems::EndUpdate();
  if (UpdateCount() == 0) states_.clear();
}

void TMStatusButtons::Update(TCollectionItem* item) {
  if (!bar_) return;
  if (item) {
    bar_->UpdateButton(item->Index());
    return;
  }
  // A bracket that changed nothing the bar shows costs no relayout.
  if (!states_.empty() && static_cast<int>(states_.size()) == Count()) {
    bool same = true;
    for (int i = 0; same && i < Count(); ++i)
      same = states_[static_cast<size_t>(i)] == TMStatusButtonState::Of(GetButtons(i));
    if (same) return;
  }
  bar_->UpdateButton(-1);
}
