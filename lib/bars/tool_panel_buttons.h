#pragma once
// The items of the sectioned tool panel. An item is either an ordinary
// button (an icon above a title) or a section header; a section owns the
// ordinary buttons that follow it up to the next section, and buttons in
// front of the first section form a head group without a header. The
// collection places every item in rows and sections, gives the rectangles
// of items and sections in the panel's total (scrollable) area and finds
// the item at a point.
#include <cstdint>

#include "lib/controls/named_items.h"
#include "platform/gui/graphics.h"

class TMToolPanel;
class TMToolPanelButton;
class TMToolPanelButtons;

using TMToolPanelButtonEvent = TClosure<TMToolPanel*, TMToolPanelButton*, int>;
using TMToolPanelButtonDeleteEvent = TClosure<TMToolPanel*, TMToolPanelButton*>;

class TMToolPanelButton : public TMNamedItem {
  QX_PERSISTENT(TMToolPanelButton, TMNamedItem)
 public:
  static const TMNameCodes Codes;

  explicit TMToolPanelButton(TCollection* collection);
  ~TMToolPanelButton() override;
  static void Published(TPublisher<TMToolPanelButton>& p);

  const AnsiString& Title() const { return title_; }
  // Reports this item; an unnamed item takes a name made from the title
  // when that name is free.
  void SetTitle(const AnsiString& value);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& value) { hint_ = value; }
  const AnsiString& PictureName() const { return pictureName_; }
  void SetPictureName(const AnsiString& value);
  // A section header is always enabled.
  bool GetEnabled() const { return isSection_ || enabled_; }
  void SetEnabled(bool value);
  bool IsSection() const { return isSection_; }
  void SetIsSection(bool value);
  bool GetIsCollapsedSection() const { return isSection_ && isCollapsed_; }
  // Refused for the section that holds the panel's selected button.
  void SetIsCollapsedSection(bool value);

  // Placement, written by the collection.
  int SectionsAbove = 0;
  int RowsAbove = 0;
  int ColumnInRow = 0;
  bool HiddenByCollapse = false;

  TMToolPanelButtons* GetButtons() const;
  TMToolPanel* GetToolPanel() const;
  // Own index for a section, else the nearest section before, -1 for none.
  int FindOwnSection() const;
  // Ordinary buttons of this item's group.
  int CountButtonsInSection() const;
  // The item's rectangle in total-area coordinates; false when empty.
  bool GetTotalRect(TRect& rect) const;
  // The area of the item's whole group (header and its buttons).
  void GetSectionBoundary(TRect& rect) const;

  static AnsiString ValidateName(const AnsiString& name) { return TMNamedItem::ValidateName(name, Codes); }
  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override;

 private:

  AnsiString title_;
  AnsiString hint_;
  AnsiString pictureName_;
  bool enabled_ = true;
  bool isSection_ = false;
  bool isCollapsed_ = false;
};

class TMToolPanelButtons : public TMNamedItems {
  QX_PERSISTENT(TMToolPanelButtons, TMNamedItems)
 public:
  explicit TMToolPanelButtons(TMToolPanel* panel);

  TMToolPanel* ToolPanel() const { return panel_; }
  TPersistent* GetOwner() const override;
  TMToolPanelButton* Add() { return static_cast<TMToolPanelButton*>(AddNamed()); }
  // EMCtrlsError 545 outside 0..Count-1.
  TMToolPanelButton* GetButtons(int index) const { return static_cast<TMToolPanelButton*>(NamedItem(index)); }
  void SetButtons(int index, TMToolPanelButton* button) { SetNamedItem(index, button); }
  TMToolPanelButton* Find(const AnsiString& name) const {
    return static_cast<TMToolPanelButton*>(TMNamedItems::Find(name));
  }
  // EMCtrlsError 536 when there is no such item.
  TMToolPanelButton* ByName(const AnsiString& name) const {
    return static_cast<TMToolPanelButton*>(TMNamedItems::ByName(name));
  }
  void Update(TCollectionItem* item) override;

  // Rows, columns and sections of every item, maxPerRow buttons a row.
  void ComputeButtonPlacement(int maxPerRow);
  // The shown item at a point of the total area, or none.
  TMToolPanelButton* TestButtonAtPoint(int x, int y) const;

 private:
  TMToolPanel* panel_;
};
