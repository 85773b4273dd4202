/*
 * Keeps buttons and section headers in one flat list, where order alone decides which group an
 * item belongs to. Setters store a value and report it through Changed; the collection's Update
 * then repaints a single item or has the panel fit its range again. ComputeButtonPlacement walks
 * the list once and writes the four placement fields of each item, and GetTotalRect turns those
 * fields and the panel's sizes into a rectangle. Group boundaries and the hit test build on
 * GetTotalRect, so they are right only once placement has run for the current items.
 */
#include "lib/bars/tool_panel_buttons.h"

#include "lib/bars/tool_panel.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMToolPanelButton::Codes = {531, 532, 533, 547, 545, 536};

// ---------------------------------------------------------------------------
// The item.

TMToolPanelButton::TMToolPanelButton(TCollection* collection) : TMNamedItem(collection) {}

TMToolPanelButton::~TMToolPanelButton() {
  // The host learns of every item that goes, also when the panel is freed;
  // its handler must not stop the item from going.
  if (TMToolPanel* panel = GetToolPanel()) {
    if (panel->OnButtonDelete) {
      try {
        panel->OnButtonDelete(panel, this);
      } catch (...) {
      }
    }
  }
}

void TMToolPanelButton::Published(TPublisher<TMToolPanelButton>& p) {
  p.String("Title", &TMToolPanelButton::Title, &TMToolPanelButton::SetTitle);
  p.String("Hint", &TMToolPanelButton::Hint, &TMToolPanelButton::SetHint);
  p.String("PictureName", &TMToolPanelButton::PictureName, &TMToolPanelButton::SetPictureName);
  // The order matters when values are applied one by one: SetEnabled does nothing on a section and
  // SetIsCollapsedSection does nothing on an ordinary button, so IsSection stands between them.
  p.Boolean("Enabled", &TMToolPanelButton::GetEnabled, &TMToolPanelButton::SetEnabled).Default(1);
  p.Boolean("IsSection", &TMToolPanelButton::IsSection, &TMToolPanelButton::SetIsSection).Default(0);
  p.Boolean("IsCollapsedSection", &TMToolPanelButton::GetIsCollapsedSection,
            &TMToolPanelButton::SetIsCollapsedSection)
      .Default(0);
}

// Gives null without a collection or with one of another class. GetToolPanel passes that null on,
// so its callers test the panel before they use it.
TMToolPanelButtons* TMToolPanelButton::GetButtons() const { return dynamic_cast<TMToolPanelButtons*>(Collection()); }

TMToolPanel* TMToolPanelButton::GetToolPanel() const {
  TMToolPanelButtons* buttons = GetButtons();
  return buttons ? buttons->ToolPanel() : nullptr;
}

void TMToolPanelButton::StoreName(const AnsiString& oldName, const AnsiString& newName) {
  const bool follows = TextFollowsName(title_, oldName);
  StoreNameOnly(newName);
  if (follows) {
    // Written directly, because SetTitle would go on to derive a name from the text while a name
    // is being stored.
    title_ = newName;
    Changed(false);
  }
}

void TMToolPanelButton::SetTitle(const AnsiString& value) {
  if (value == title_) return;
  title_ = value;
  Changed(false);
  DeriveNameFromText(value);
}

void TMToolPanelButton::SetPictureName(const AnsiString& value) {
  const AnsiString trimmed = Trim(value);
  if (trimmed == pictureName_) return;
  pictureName_ = trimmed;
  Changed(false);
}

void TMToolPanelButton::SetEnabled(bool value) {
  // On a section the value is dropped and the stored enabled_ stays, to show again when the item
  // becomes an ordinary button.
  if (isSection_ || value == enabled_) return;
  enabled_ = value;
  Changed(false);
}

void TMToolPanelButton::SetIsSection(bool value) {
  if (value == isSection_) return;
  isSection_ = value;
  // A header takes a full row and starts a group, so the items behind it move too and the whole
  // list is reported.
  Changed(true);
}

void TMToolPanelButton::SetIsCollapsedSection(bool value) {
  if (!isSection_ || value == isCollapsed_) return;
  TMToolPanel* panel = GetToolPanel();
  if (value && panel) {
    // The selected button must stay visible: its section is not collapsed
    // under it.
    const int sel = panel->GetSelBtn();
    if (sel >= 0) {
      TMToolPanelButton* selected = panel->Buttons()->GetButtons(sel);
      if (!selected->IsSection() && selected->FindOwnSection() == Index()) return;
    }
  }
  // Stored and reported before the event, so the handler finds the new state.
  isCollapsed_ = value;
  Changed(true);
  if (panel && panel->OnSectionExpandOrCollapse) {
    try {
      panel->OnSectionExpandOrCollapse(panel, this, Index());
    } catch (...) {
    }
  }
}

int TMToolPanelButton::FindOwnSection() const {
  if (isSection_) return Index();
  TCollection* c = Collection();
  if (!c) return -1;
  for (int i = Index() - 1; i >= 0; --i)
    if (static_cast<TMToolPanelButton*>(c->Items(i))->IsSection()) return i;
  return -1;
}

int TMToolPanelButton::CountButtonsInSection() const {
  TCollection* c = Collection();
  if (!c) return 0;
  const int own = FindOwnSection();
  int n = 0;
  // With B B S B, index 0 has no section: the count starts at 0, stops at the header and gives 2.
  // For a section the header itself is not counted.
  for (int i = own < 0 ? 0 : own + 1; i < c->Count(); ++i) {
    if (static_cast<TMToolPanelButton*>(c->Items(i))->IsSection()) break;
    ++n;
  }
  return n;
}

bool TMToolPanelButton::GetTotalRect(TRect& rect) const {
  TMToolPanel* panel = GetToolPanel();
  if (!panel) {
    rect = TRect(-1, -1, -1, -1);
    return false;
  }
  const int hs = panel->BtnHorzSpace(), vs = panel->BtnVertSpace();
  // With a gap of 4, headers 20 high and buttons 50 high, one section and two rows above give 4 +
  // 1 * 24 + 2 * 54 = 136.
  rect.Top = vs + SectionsAbove * (panel->SectionHeight() + vs) + RowsAbove * (panel->BtnHeight() + vs);
  if (isSection_) {
    rect.Left = hs;
    rect.Right = hs + panel->LayoutWidth();
    rect.Bottom = rect.Top + panel->SectionHeight();
  } else {
    rect.Left = hs + ColumnInRow * (panel->BtnWidth() + hs);
    // A hidden button gets an empty rectangle at its place, so the result is false and the hit
    // test passes over it.
    if (HiddenByCollapse) {
      rect.Right = rect.Left;
      rect.Bottom = rect.Top;
    } else {
      rect.Right = rect.Left + panel->BtnWidth();
      rect.Bottom = rect.Top + panel->BtnHeight();
    }
  }
  return rect.Width() > 0 && rect.Height() > 0;
}

void TMToolPanelButton::GetSectionBoundary(TRect& rect) const {
  TMToolPanel* panel = GetToolPanel();
  if (!panel) {
    rect = TRect(-1, -1, -1, -1);
    return;
  }
  TMToolPanelButtons* buttons = GetButtons();
  const int hs = panel->BtnHorzSpace();
  rect.Left = hs;
  rect.Right = hs + panel->LayoutWidth();
  const int s = FindOwnSection();
  TRect r;
  if (s < 0) {
    rect.Top = panel->BtnVertSpace();
    // Only an ordinary button in front of all sections gets here, so the count is at least 1 and,
    // as the group starts at 0, count - 1 is its last button.
    buttons->GetButtons(CountButtonsInSection() - 1)->GetTotalRect(r);
    rect.Bottom = r.Bottom;
    return;
  }
  TMToolPanelButton* section = buttons->GetButtons(s);
  section->GetTotalRect(r);
  rect.Top = r.Top;
  rect.Bottom = r.Bottom;
  const int n = section->CountButtonsInSection();
  // A collapsed or empty section is only as high as its header; otherwise its last button, at s +
  // n, sets the bottom.
  if (!section->GetIsCollapsedSection() && n > 0) {
    buttons->GetButtons(s + n)->GetTotalRect(r);
    rect.Bottom = r.Bottom;
  }
}

void TMToolPanelButton::Assign(TPersistent* source) {
  AssignNamed(source, "TMToolPanelButton", [&] {
    auto* from = static_cast<TMToolPanelButton*>(source);
    SetTitle(from->Title());
    SetHint(from->Hint());
    SetPictureName(from->PictureName());
    // Enabled before IsSection: a section taking an ordinary button's
    // values keeps its own stored Enabled.
    SetEnabled(from->GetEnabled());
    SetIsSection(from->isSection_);
    SetIsCollapsedSection(from->GetIsCollapsedSection());
  });
}

// ---------------------------------------------------------------------------
// The collection.

TMToolPanelButtons::TMToolPanelButtons(TMToolPanel* panel)
    : TMNamedItems(TMToolPanelButton::StaticInfo(), TMToolPanelButton::Codes), panel_(panel) {}

TPersistent* TMToolPanelButtons::GetOwner() const { return panel_; }

void TMToolPanelButtons::Update(TCollectionItem* item) {
  if (!panel_) return;
  if (item) panel_->InvalidateButton(item->Index());
  else panel_->CalcAutoRange();
}

// With 3 a row, four buttons, a header and one button: the buttons get rows 0, 0, 0, 1, the header
// closes the started row and has 2 rows above, and the last button has 1 section and 2 rows above.
void TMToolPanelButtons::ComputeButtonPlacement(int maxPerRow) {
  int sections = 0, rows = 0, column = 0;
  bool collapsed = false;
  for (int i = 0; i < Count(); ++i) {
    TMToolPanelButton* b = GetButtons(i);
    if (b->IsSection()) {
      // A full row was counted when its last button was placed and left column at 0, so it is not
      // counted twice here.
      if (column > 0) {
        ++rows;
        column = 0;
      }
      b->SectionsAbove = sections;
      b->RowsAbove = rows;
      b->ColumnInRow = 0;
      b->HiddenByCollapse = false;
      ++sections;
      collapsed = b->GetIsCollapsedSection();
    } else {
      b->SectionsAbove = sections;
      b->RowsAbove = rows;
      b->ColumnInRow = column;
      b->HiddenByCollapse = collapsed;
      // Buttons of a collapsed section do not advance the column, so they take up no row.
      if (!collapsed && ++column >= maxPerRow) {
        ++rows;
        column = 0;
      }
    }
  }
}

TMToolPanelButton* TMToolPanelButtons::TestButtonAtPoint(int x, int y) const {
  for (int i = 0; i < Count(); ++i) {
    TMToolPanelButton* b = GetButtons(i);
    TRect r;
    // Right and bottom edges lie outside, so a point in the gap between two items hits neither.
    if (b->GetTotalRect(r) && r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom) return b;
  }
  return nullptr;
}
