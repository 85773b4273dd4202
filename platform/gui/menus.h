#pragma once
// Menus and actions: menu items (owner-drawn ones too), the main menu as a
// model of items, pop-up menus, action lists with short cuts, and the
// short-cut codes with their texts ("Ctrl+S").
//
// Short cuts are looked for on every key press before dialog keys: the
// pop-up menus of the focused control and its parents, the main menus and
// then the action lists owned by its form; Alt with a letter that no short
// cut takes goes to the form as a dialog character (accelerators of
// labels, buttons and check boxes).
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"

// Short cuts: a virtual key in the low byte with the modifier bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift);
// "Ctrl+S", "Shift+Ctrl+F1", "Alt+BkSp"; empty for 0 or an unknown key.
UnicodeString ShortCutToText(TShortCut sc);
// The reverse, ignoring letter case; 0 for a text it cannot read.
TShortCut TextToShortCut(const UnicodeString& text);
TShortCut TextToShortCut(const AnsiString& text);
inline TShortCut TextToShortCut(const char* text) { return TextToShortCut(AnsiString(text)); }
// The short cut of a key message (WM_KEYDOWN / CN_KEYDOWN ...).
TShortCut ShortCutFromMessage(const TMessage& key_message);

class TMenu;
class TMenuItem;
class TCustomActionList;
class TBasicAction;

using TMenuMeasureItemEvent = TClosure<TObject*, TCanvas*, int&, int&>;
using TMenuDrawItemEvent = TClosure<TObject*, TCanvas*, TRect, bool>;
// A menu's items changed: the sender is the menu, the item the one that
// changed (null when the tree was rebuilt), rebuild true when items were
// added, removed or freed.
using TMenuChangeEvent = TClosure<TObject*, TMenuItem*, bool>;

class TMenuItem : public TComponent {
  QX_PERSISTENT(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  static void Published(TPublisher<TMenuItem>& p);

  UnicodeString Caption() const { return caption_; }
  void SetCaption(const UnicodeString& s);
  void SetCaption(const AnsiString& s) { SetCaption(AnsiToWide(s)); }
  void SetCaption(const char* s) { SetCaption(AnsiString(s)); }
  bool IsLine() const { return caption_ == u"-"; }
  TShortCut ShortCut() const { return short_cut_; }
  void SetShortCut(TShortCut s) { short_cut_ = s; Changed(); }
  bool Checked() const { return checked_; }
  // A checked radio item clears the other radio items of its group.
  void SetChecked(bool v);
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool v) { radio_item_ = v; Changed(); }
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v) { group_index_ = v; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; Changed(); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; Changed(); }
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; Changed(); }
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool v) { auto_check_ = v; }
  UnicodeString Hint() const { return hint_; }
  void SetHint(const UnicodeString& s) { hint_ = s; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v) { image_index_ = v; }
  // The images of this item's sub-items (else those of an item above it).
  TCustomImageList* SubMenuImages() const { return sub_menu_images_; }
  void SetSubMenuImages(TCustomImageList* images);
  // The action whose caption, enabled state, check and short cut the item
  // shows and whose Execute a click runs.
  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* a);

  // --- sub-items
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  TMenuItem* operator[](int index) const { return Items(index); }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out (not freed).
  void Remove(TMenuItem* item);
  // Frees the item at index.
  void Delete(int index);
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  // The sub-item with that caption (ignoring '&' and letter case).
  TMenuItem* Find(const UnicodeString& caption) const;
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
  // The menu the item belongs to.
  TMenu* GetParentMenu() const;

  // Runs OnClick (or the action), checking an AutoCheck item first.
  virtual void Click();
  TNotifyEvent OnClick;
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;

  // Owner drawing (used by the menu's window): the size and the picture.
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
  virtual void DrawItem(TCanvas* canvas, TRect rect, bool selected);
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TMenu;
  // Tells the menu (its OnChange) that this item or its sub-items changed.
  void Changed(bool rebuild = false);
  UnicodeString caption_;
  TShortCut short_cut_ = 0;
  bool checked_ = false;
  bool radio_item_ = false;
  int group_index_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  bool auto_check_ = false;
  UnicodeString hint_;
  int image_index_ = -1;
  TCustomImageList* sub_menu_images_ = nullptr;
  TBasicAction* action_ = nullptr;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item
};

enum TMenuAutoFlag { maAutomatic, maManual, maParent };
enum TPopupAlignment { paLeft, paRight, paCenter };
enum TMenuAnimations { maLeftToRight, maRightToLeft, maTopToBottom, maBottomToTop, maNone };
using TMenuAnimation = TSmallSet<TMenuAnimations>;

class TMenu : public TComponent {
  QX_PERSISTENT(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  // The root item; its sub-items are the menu's items.
  TMenuItem* Items() const { return items_.get(); }
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool v) { owner_draw_ = v; }
  TMenuAutoFlag AutoHotkeys() const { return auto_hotkeys_; }
  void SetAutoHotkeys(TMenuAutoFlag f) { auto_hotkeys_ = f; }
  // The item with this short cut (visible and enabled path), or null.
  TMenuItem* FindItemByShortCut(TShortCut sc) const;
  // Runs the item of a key message's short cut; true when one ran.
  virtual bool IsShortCut(TMessage& key_message);
  // Fired when an item of the tree changes or items come and go.
  TMenuChangeEvent OnChange;

 private:
  std::unique_ptr<TMenuItem> items_;
  bool owner_draw_ = false;
  TMenuAutoFlag auto_hotkeys_ = maAutomatic;
};

// The menu bar's model: the items a drawn bar shows and whose short cuts
// work on the form that owns the menu.
class TMainMenu : public TMenu {
  QX_PERSISTENT(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
};

class TPopupMenu : public TMenu {
  QX_PERSISTENT(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool v) { auto_popup_ = v; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment a) { alignment_ = a; }
  TMenuAnimation MenuAnimation() const { return animation_; }
  void SetMenuAnimation(TMenuAnimation a) { animation_ = a; }
  // The control the menu was popped up for (by a right click).
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* c) { popup_component_ = c; }
  // Shows the menu at a screen point and returns when it has closed (the
  // chosen item's Click has run by then). Without a display, and with no
  // test choice queued, it returns at once.
  virtual void Popup(int x, int y);
  TNotifyEvent OnPopup;
  TNotifyEvent OnClose;
  void Notification(TComponent* c, TOperation op) override;

 private:
  bool auto_popup_ = true;
  TPopupAlignment alignment_ = paLeft;
  TMenuAnimation animation_;
  TComponent* popup_component_ = nullptr;
};

// ---------------------------------------------------------------------------
// Actions

using TActionEvent = TClosure<TBasicAction*, bool&>;

class TBasicAction : public TComponent {
  QX_PERSISTENT(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* owner) : TComponent(owner) {}
  // Runs the action: the list's OnExecute first; when it did not handle
  // it, the action's own OnExecute. True when something handled it.
  virtual bool Execute();
  virtual bool Update();
  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
};

class TContainedAction : public TBasicAction {
  QX_PERSISTENT(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
  ~TContainedAction() override;
  TCustomActionList* ActionList() const { return action_list_; }
  void SetActionList(TCustomActionList* list);
  int Index() const;
  UnicodeString Category() const { return category_; }
  void SetCategory(const UnicodeString& c) { category_ = c; }
  bool Execute() override;
  bool Update() override;

 private:
  friend class TCustomActionList;
  TCustomActionList* action_list_ = nullptr;
  UnicodeString category_;
};

class TCustomAction : public TContainedAction {
  QX_PERSISTENT(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* owner) : TContainedAction(owner) {}
  static void Published(TPublisher<TCustomAction>& p);
  UnicodeString Caption() const { return caption_; }
  void SetCaption(const UnicodeString& s) { caption_ = s; }
  void SetCaption(const AnsiString& s) { caption_ = AnsiToWide(s); }
  void SetCaption(const char* s) { caption_ = AnsiToWide(s); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v) { checked_ = v; }
  UnicodeString Hint() const { return hint_; }
  void SetHint(const UnicodeString& s) { hint_ = s; }
  TShortCut ShortCut() const { return short_cut_; }
  void SetShortCut(TShortCut s) { short_cut_ = s; }
  std::vector<TShortCut>& SecondaryShortCuts() { return secondary_; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v) { image_index_ = v; }
  // Without an OnExecute handler the action is disabled at its update.
  bool DisableIfNoHandler() const { return disable_if_no_handler_; }
  void SetDisableIfNoHandler(bool v) { disable_if_no_handler_ = v; }
  // Runs the action for its short cut when it is enabled (after Update).
  bool HandleShortCut();
  bool Execute() override;

 private:
  UnicodeString caption_;
  UnicodeString hint_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  TShortCut short_cut_ = 0;
  std::vector<TShortCut> secondary_;
  int image_index_ = -1;
  bool disable_if_no_handler_ = true;
};

class TAction : public TCustomAction {
  QX_PERSISTENT(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

class TCustomActionList : public TComponent {
  QX_PERSISTENT(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* owner);
  ~TCustomActionList() override;
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }
  // Runs the action of a key message's short cut; true when one ran.
  bool IsShortCut(TMessage& key_message);
  // Called by actions: the list's OnExecute / OnUpdate.
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);
  bool State() const { return enabled_; }
  void SetState(bool enabled) { enabled_ = enabled; }
  TActionEvent OnExecute;
  TActionEvent OnUpdate;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  bool enabled_ = true;
};

class TActionList : public TCustomActionList {
  QX_PERSISTENT(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};

// Installs the short-cut and pop-up hooks of menus and actions (done by
// every menu, action list and accelerator-bearing control it makes).
namespace qx::gui {
void EnsureMenuHooks();
}

namespace qx::gui::testing {
// The next pop-up menu is not shown: `choose` gets the menu and returns the
// item to click (null: the menu is closed without a choice). Choices queue.
void ChooseNextPopupItem(std::function<TMenuItem*(TPopupMenu* menu)> choose);
void ClearPopupChoices();
// Pictures of the last menu shown through a test choice, as the user would
// see it (owner-drawn items drawn by their handlers), for PNG checks.
bool SavePopupMenuToPng(TPopupMenu* menu, const UnicodeString& file_name);
}  // namespace qx::gui::testing
