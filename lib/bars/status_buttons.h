#pragma once
// The buttons of the status button bar: a text button with an optional
// short cut shown in bold before its caption ("F3 Eksport"), in a named
// collection owned by the bar. Inside an update bracket the collection
// remembers how every button looked, so that the closing report relays the
// bar out only when something it shows really changed.
#include <cstdint>
#include <vector>

#include "lib/controls/named_items.h"
#include "platform/gui/menus.h"

class TMStatusButton;
class TMStatusButtons;
class TMStatusButtonBar;
class TMNamedPicture;

using TMStatusButtonClickEvent = TClosure<TMStatusButton*, bool&>;
using TMStatusButtonBarClickEvent = TClosure<TMStatusButtonBar*, TMStatusButton*, bool&>;
using TMStatusButtonBarCompareEvent = TClosure<TMStatusButtonBar*, TMStatusButton*, TMStatusButton*, int&>;

class TMStatusButton : public TMNamedItem {
  QX_PERSISTENT(TMStatusButton, TMNamedItem)
 public:
  static const TMNameCodes Codes;
  // Buttons from this index on are never shown.
  static constexpr int kFirstHiddenIndex = 127;

  explicit TMStatusButton(TCollection* collection);
  ~TMStatusButton() override;
  static void Published(TPublisher<TMStatusButton>& p);

  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& value);
  const AnsiString& Description() const { return description_; }
  void SetDescription(const AnsiString& value) { description_ = value; }
  const AnsiString& ShortCutText() const { return short_cut_text_; }
  void SetShortCutText(const AnsiString& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // The stored flag; GetVisible is what the bar goes by.
  bool StoredVisible() const { return visible_; }
  bool GetVisible() const;
  void SetVisible(bool value);
  bool ShowAmp() const { return show_amp_; }
  void SetShowAmp(bool value);
  bool ShowShortCut() const { return show_short_cut_; }
  void SetShowShortCut(bool value);
  bool ShowAsDefault() const { return show_as_default_; }
  void SetShowAsDefault(bool value);
  int Param() const { return param_; }
  void SetParam(int value) { param_ = value; }
  WORD ShortCut() const { return short_cut_; }
  void SetShortCut(WORD value);
  TMStatusButtonClickEvent OnClick;

  TMStatusButtons* GetButtons() const;
  TMStatusButtonBar* GetBar() const;
  static AnsiString ValidateName(const AnsiString& name) { return TMNamedItem::ValidateName(name, Codes); }
  // The short-cut text shown before the caption.
  AnsiString ShortCutResult() const;
  // The button's picture in the bar's picture list, or none.
  TMNamedPicture* GetNamedPicture() const;
  // The pressed flash and the click; false when nothing handled it.
  bool DoClick();
  void HelpMenuClick(TObject* sender);
  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override;

 private:
  void WholeChange() { Changed(true); }
  void OwnChange() { Changed(false); }

  AnsiString text_;
  AnsiString description_;
  AnsiString short_cut_text_;
  bool enabled_ = true;
  bool visible_ = true;
  bool show_amp_ = false;
  bool show_short_cut_ = true;
  bool show_as_default_ = false;
  int param_ = 0;
  WORD short_cut_ = 0;
};

// What a button showed when an update bracket opened.
struct TMStatusButtonState {
  AnsiString Text;
  AnsiString ShortCutText;
  bool Enabled = true;
  bool Visible = true;
  bool ShowAmp = false;
  bool ShowShortCut = true;
  bool ShowAsDefault = false;
  WORD ShortCut = 0;

  static TMStatusButtonState Of(const TMStatusButton* button);
  bool operator==(const TMStatusButtonState&) const = default;
};

class TMStatusButtons : public TMNamedItems {
  QX_PERSISTENT(TMStatusButtons, TMNamedItems)
 public:
  explicit TMStatusButtons(TMStatusButtonBar* bar);
  ~TMStatusButtons() override;

  TMStatusButton* GetButtons(int index) const { return static_cast<TMStatusButton*>(NamedItem(index)); }
  void SetButtons(int index, TMStatusButton* item) { SetNamedItem(index, item); }
  TMStatusButton* Find(const AnsiString& name) const {
    return static_cast<TMStatusButton*>(TMNamedItems::Find(name));
  }
  TMStatusButton* ByName(const AnsiString& name) const {
    return static_cast<TMStatusButton*>(TMNamedItems::ByName(name));
  }
  TMStatusButton* Add() { return static_cast<TMStatusButton*>(AddNamed()); }
  TMStatusButtonBar* Bar() const { return bar_; }
  TPersistent* GetOwner() const override;

  void BeginUpdate() override;
  void EndUpdate() override;
  void Update(TCollectionItem* item) override;
  // The states saved by the outermost BeginUpdate (empty outside a bracket).
  const std::vector<TMStatusButtonState>& SavedStates() const { return states_; }

 private:
  TMStatusButtonBar* bar_;
  std::vector<TMStatusButtonState> states_;
};
