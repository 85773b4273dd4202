/*
 * Holds the toolbar's data: icons describe commands, and buttons are places in the row that each
 * point to an icon or act as separators. Setters store a value and call Changed, which reaches the
 * collection's Update: a change to the layout rebuilds the bar, while a change to looks repaints
 * only the buttons concerned. Buttons find icons by name within their own bar and stream them by
 * index. Icons own their three pictures and the greyed and tinted copies that painting leaves with
 * them, and drop those copies when a picture changes.
 */
#include "lib/bars/tool_items.h"

#include <algorithm>

#include "lib/bars/tool_bar.h"
#include "lib/errors/control_errors.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/filer.h"
#include "platform/rtl/conversions.h"

// Filled by position, so reordering the numbers changes which failure raises which code. The last,
// 546, is the one for a name that no icon has.
const TMNameCodes TMToolIcon::Codes = {541, 542, 543, 544, 545, 546};

namespace {

constexpr std::int32_t kButtonNotAdded = 547;
constexpr std::int32_t kButtonIndex = 548;

bool DrawsItsOwnTransparency(const TGraphic* g) {
  return IsNameOfObjectParentClass(g, "TMetafile", true) || IsNameOfObjectParentClass(g, "TIcon", true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The icon.

TMToolIcon::TMToolIcon(TCollection* collection)
    : TMNamedItem(collection),
      picture_(std::make_unique<TPicture>()),
      hotPicture_(std::make_unique<TPicture>()),
      maskPicture_(std::make_unique<TPicture>()) {
  // The handlers capture this icon, which is why the destructor unhooks them before the pictures
  // go.
  for (TPicture* p : {picture_.get(), hotPicture_.get(), maskPicture_.get()})
    p->OnChange = [this](TObject* sender) { PictureChanged(sender); };
  GiveDefaultName("Icon");
}

TMToolIcon::~TMToolIcon() {
  // Buttons never keep an icon that is gone: each turns into a separator.
  if (TMToolBar* bar = GetToolBar()) {
    TMToolButtons* buttons = bar->Buttons();
    for (int i = 0; buttons && i < buttons->Count(); ++i) {
      auto* b = static_cast<TMToolButton*>(buttons->Items(i));
      // Goes through SetIcon rather than the field, so that the bar also lays itself out again
      // without the icon.
      if (b->Icon() == this) b->SetIcon(nullptr);
    }
  }
  for (TPicture* p : {picture_.get(), hotPicture_.get(), maskPicture_.get()}) p->OnChange = nullptr;
  disabledBmp_.reset();
  coldBmp_.reset();
}

// Values equal to their Default are not streamed, so a default here must agree with what a new
// icon starts with.
void TMToolIcon::Published(TPublisher<TMToolIcon>& p) {
  p.String("Group", &TMToolIcon::Group, &TMToolIcon::SetGroup);
  p.String("Title", &TMToolIcon::Title, &TMToolIcon::SetTitle);
  p.String("Hint", &TMToolIcon::Hint, &TMToolIcon::SetHint);
  p.Integer("ImageIndex", &TMToolIcon::ImageIndex, &TMToolIcon::SetImageIndex).Default(-1);
  p.Boolean("Enabled", &TMToolIcon::Enabled, &TMToolIcon::SetEnabled).Default(1);
  p.Event("OnClick", &TMToolIcon::OnClick);
  p.Object("Picture", &TMToolIcon::Picture);
  p.Object("HotPicture", &TMToolIcon::HotPicture);
  p.Object("MaskPicture", &TMToolIcon::MaskPicture);
}

// Null for an icon outside a TMToolIcons collection; GetToolBar and the notifications then quietly
// do nothing.
TMToolIcons* TMToolIcon::GetIcons() const { return dynamic_cast<TMToolIcons*>(Collection()); }

TMToolBar* TMToolIcon::GetToolBar() const {
  TMToolIcons* icons = GetIcons();
  return icons ? icons->ToolBar() : nullptr;
}

void TMToolIcon::StoreName(const AnsiString& oldName, const AnsiString& newName) {
  // Decided against the old name before it is replaced. A title that followed the name is then set
  // through SetTitle, so the button widths are worked out again.
  const bool follows = TextFollowsName(title_, oldName);
  StoreNameOnly(newName);
  if (follows) SetTitle(newName);
}

void TMToolIcon::SetGroup(const AnsiString& value) { group_ = Trim(value); }

void TMToolIcon::SetTitle(const AnsiString& value) {
  if (value == title_) return;
  title_ = value;
  if (IsIconUsed()) Changed(true);  // captions change button widths
}

void TMToolIcon::SetImageIndex(std::int32_t value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  // Painting reuses a copy it finds, so without this a disabled or cold button would go on showing
  // the old image.
  ClearDisabledBmp();
  ClearColdBmp();
  if (IsIconUsed()) Changed(false);
}

// The cached copies stay: neither depends on this flag, and painting picks the one it needs by
// state.
void TMToolIcon::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (IsIconUsed()) Changed(false);
}

// The largest of the three pictures counts, so that swapping normal, hot and mask pictures never
// needs more room than was reserved.
int TMToolIcon::PictureWidth() const {
  return std::max({picture_->Width(), hotPicture_->Width(), maskPicture_->Width(), 0});
}

int TMToolIcon::PictureHeight() const {
  return std::max({picture_->Height(), hotPicture_->Height(), maskPicture_->Height(), 0});
}

// Guards the setters' notifications: an icon that no button shows changes silently, without a
// rebuild or repaint.
bool TMToolIcon::IsIconUsed() const {
  TMToolBar* bar = GetToolBar();
  if (!bar || !bar->Buttons()) return false;
  TMToolButtons* buttons = bar->Buttons();
  for (int i = 0; i < buttons->Count(); ++i)
    if (static_cast<TMToolButton*>(buttons->Items(i))->Icon() == this) return true;
  return false;
}

void TMToolIcon::MakeBmpTransparent() {
  for (TPicture* p : {picture_.get(), hotPicture_.get(), maskPicture_.get()}) {
    TGraphic* g = p->Graphic();
    if (g && !DrawsItsOwnTransparency(g) && !g->Transparent()) g->SetTransparent(true);
  }
}

// Changed(true) asks for a new layout, Changed(false) for a repaint. Going from 16x16 to 24x24
// rebuilds the bar, but if the hot picture is already 32x32 the maximum stays 32 and a repaint is
// enough.
void TMToolIcon::ReportPictures(bool used, int oldWidth, int oldHeight) {
  if (!used) return;
  Changed(PictureWidth() != oldWidth || PictureHeight() != oldHeight);
}

// Sizes are taken before the assignment, as the old ones are gone afterwards. A null value empties
// the target; passing the target itself skips the copy but still refreshes the cached copies and
// reports.
void TMToolIcon::SetAnyPicture(TPicture* target, TPicture* value) {
  const bool used = IsIconUsed();
  const int oldWidth = used ? PictureWidth() : 0;
  const int oldHeight = used ? PictureHeight() : 0;
  // While this is above zero PictureChanged returns at once, so the notices raised by Assign and
  // SetTransparent do not each reach the bar. It must come down on an exception too, or later
  // picture changes would be ignored for good.
  ++settingPicture_;
  try {
    if (value != target) {
      if (value) target->Assign(value);
      else target->SetGraphic(nullptr);
    }
    ClearDisabledBmp();
    ClearColdBmp();
    MakeBmpTransparent();
  } catch (...) {
    --settingPicture_;
    throw;
  }
  --settingPicture_;
  ReportPictures(used, oldWidth, oldHeight);
}

// Handles pictures changed directly, not through a setter. The counter is raised here as well,
// because making a graphic transparent can fire the same event again.
void TMToolIcon::PictureChanged(TObject*) {
  // A setter reports once, when it is done.
  if (settingPicture_ > 0) return;
  ++settingPicture_;
  ClearDisabledBmp();
  ClearColdBmp();
  try {
    MakeBmpTransparent();
  } catch (...) {
    --settingPicture_;
    throw;
  }
  --settingPicture_;
  const bool used = IsIconUsed();
  ReportPictures(used, PictureWidth(), PictureHeight());
}

// Most values go through their setters, so that caches and the bar follow. The hint is stored
// directly, as it affects neither layout nor drawing.
void TMToolIcon::Assign(TPersistent* source) {
  AssignNamed(source, "TMToolIcon", [&] {
    auto* from = static_cast<TMToolIcon*>(source);
    SetGroup(from->group_);
    SetTitle(from->title_);
    hint_ = from->hint_;
    SetImageIndex(from->imageIndex_);
    SetEnabled(from->enabled_);
    SetPicture(from->Picture());
    SetHotPicture(from->HotPicture());
    SetMaskPicture(from->MaskPicture());
  });
}

// ---------------------------------------------------------------------------
// The button.

TMToolButton::TMToolButton(TCollection* collection) : TCollectionItem(collection) {}

TMToolButton::~TMToolButton() = default;

// Only Visible is listed; the icon is a reference into another collection and is streamed by
// DefineProperties instead.
void TMToolButton::Published(TPublisher<TMToolButton>& p) {
  p.Boolean("Visible", &TMToolButton::Visible, &TMToolButton::SetVisible).Default(1);
}

TMToolButtons* TMToolButton::GetButtons() const { return dynamic_cast<TMToolButtons*>(Collection()); }

TMToolBar* TMToolButton::GetToolBar() const {
  TMToolButtons* buttons = GetButtons();
  return buttons ? buttons->ToolBar() : nullptr;
}

// The icon is looked up by name in this button's own bar, so one from another bar is replaced by
// its namesake here. With no match, a null value or no bar, the button becomes a separator. An
// unchanged result causes no rebuild.
void TMToolButton::SetIcon(TMToolIcon* value) {
  TMToolBar* bar = GetToolBar();
  TMToolIcon* resolved = nullptr;
  if (bar && value) resolved = bar->FindIcon(value->Name());
  if (resolved == icon_) return;
  icon_ = resolved;
  Changed(true);
}

void TMToolButton::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed(true);
}

// Because SetIcon resolves names, copying a button that shows "Save" from another bar picks this
// bar's "Save", or leaves a separator if there is none.
void TMToolButton::Assign(TPersistent* source) {
  if (!IsNameOfObjectParentClass(source, "TMToolButton", true)) {
    TCollectionItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMToolButton*>(source);
  SetIcon(from->icon_);
  SetVisible(from->visible_);
}

AnsiString TMToolButton::GetDisplayName() const {
  if (icon_ && !icon_->Name().empty()) return icon_->Name();
  return TCollectionItem::GetDisplayName();
}

// A button with a named icon is addressed by that name after the collection's path, as in ".Save";
// separators and unnamed icons fall back to the inherited path.
AnsiString TMToolButton::GetNamePath() const {
  if (icon_ && !icon_->Name().empty() && Collection()) return Collection()->GetNamePath() + "." + icon_->Name();
  return TCollectionItem::GetNamePath();
}

void TMToolButton::DefineProperties(TFiler& filer) {
  TCollectionItem::DefineProperties(filer);
  // The stream never has an ancestor here (no inherited forms), so the
  // index is written whenever the button shows an icon.
  filer.DefineProperty(
      "IconIndex", [this](TReader& r) { LoadIconA(r); }, [this](TWriter& w) { StoreIcon(w); },
      icon_ != nullptr);
}

void TMToolButton::StoreIcon(TWriter& writer) {
  // Stays -1 when the button has no bar or the icon is not in its list; LoadIconA reads a negative
  // index as a separator.
  int index = -1;
  TMToolBar* bar = GetToolBar();
  if (icon_ && bar) {
    TMToolIcons* icons = bar->Icons();
    for (int i = 0; i < icons->Count(); ++i)
      if (icons->Items(i) == icon_) index = i;
  }
  writer.WriteInteger(index);
}

void TMToolButton::LoadIconA(TReader& reader) {
  const std::int32_t n = reader.ReadInteger();
  TMToolBar* bar = GetToolBar();
  // The index counts only icons the bar holds at this moment, so they must be loaded before the
  // buttons. With three icons, 2 is accepted and 3 gives a separator.
  if (bar && n >= 0 && n < bar->Icons()->Count()) {
    // The icon is taken as it stands; an unnamed icon still would be
    // refused by SetIcon, as everywhere else.
    SetIcon(bar->Icons()->GetIcons(n));
  } else {
    SetIcon(nullptr);
  }
}

// ---------------------------------------------------------------------------
// The collections.

TMToolIcons::TMToolIcons(TMToolBar* bar) : TMNamedItems(TMToolIcon::StaticInfo(), TMToolIcon::Codes), bar_(bar) {}

TPersistent* TMToolIcons::GetOwner() const { return bar_; }

// A null item means a change that may move things, so the whole bar is rebuilt. Otherwise the loop
// runs to the end, since several buttons may show the same icon.
void TMToolIcons::Update(TCollectionItem* item) {
  if (!bar_) return;
  if (!item) {
    bar_->RebuildButtons(false);
    return;
  }
  TMToolButtons* buttons = bar_->Buttons();
  if (!buttons) return;
  for (int i = 0; i < buttons->Count(); ++i)
    if (static_cast<TMToolButton*>(buttons->Items(i))->Icon() == item) bar_->InvalidateButton(i);
}

TMToolButtons::TMToolButtons(TMToolBar* bar) : TCollection(TMToolButton::StaticInfo()), bar_(bar) {}

TPersistent* TMToolButtons::GetOwner() const { return bar_; }

TMToolButton* TMToolButtons::Add() {
  // The cast gives null both when nothing was created and when the item is of another class;
  // either raises error 547 instead of returning null.
  auto* b = dynamic_cast<TMToolButton*>(TCollection::Add());
  if (!b) EMException::Raise<EMCtrlsError>(kButtonNotAdded, AnsiString());
  return b;
}

// The checked way in: a bad index raises error 548 with the index as text, so the cast below only
// sees existing items.
TMToolButton* TMToolButtons::GetButtons(int index) const {
  if (index < 0 || index >= Count()) EMException::Raise<EMCtrlsError>(kButtonIndex, IntToStr(index));
  return static_cast<TMToolButton*>(Items(index));
}

// Gives the first match in button order when several buttons show the icon. Separators are passed
// over, and an icon that no button shows is not found, unlike in the bar's own FindIcon.
TMToolButton* TMToolButtons::FindButton(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i) {
    auto* b = static_cast<TMToolButton*>(Items(i));
    if (b->Icon() && b->Icon()->HasName(name)) return b;
  }
  return nullptr;
}

TMToolIcon* TMToolButtons::FindIcon(const AnsiString& name) const {
  TMToolButton* b = FindButton(name);
  return b ? b->Icon() : nullptr;
}

// Here the item is itself a button, so its index is enough to repaint it; a null item rebuilds the
// layout.
void TMToolButtons::Update(TCollectionItem* item) {
  if (!bar_) return;
  if (item) bar_->InvalidateButton(item->Index());
  else bar_->RebuildButtons(false);
}
