#pragma once
// The icons and buttons of the icon toolbar. An icon is a command (name,
// caption, hint, pictures, enabled state, click handler); a button is a
// slot on the bar that shows one icon, or a separator when it shows none.
// One icon may stand on several buttons, or on none.
//
// Every change is reported to the bar through the collections' Update:
// for the item alone (repaint the buttons concerned) or for all items (the
// layout may change).
#include <cstdint>
#include <memory>

#include "lib/controls/named_items.h"
#include "platform/gui/bitmap.h"

class TMToolBar;
class TReader;
class TWriter;
class TMToolIcons;
class TMToolButtons;

class TMToolIcon : public TMNamedItem {
  QX_PERSISTENT(TMToolIcon, TMNamedItem)
 public:
  static const TMNameCodes Codes;

  explicit TMToolIcon(TCollection* collection);
  ~TMToolIcon() override;
  static void Published(TPublisher<TMToolIcon>& p);

  const AnsiString& Group() const { return group_; }
  void SetGroup(const AnsiString& value);
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& value);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& value) { hint_ = value; }
  std::int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(std::int32_t value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TPicture* Picture() const { return picture_.get(); }
  TPicture* HotPicture() const { return hotPicture_.get(); }
  TPicture* MaskPicture() const { return maskPicture_.get(); }
  // Each copies the given picture into the icon's own (null empties it).
  void SetPicture(TPicture* value) { SetAnyPicture(picture_.get(), value); }
  void SetHotPicture(TPicture* value) { SetAnyPicture(hotPicture_.get(), value); }
  void SetMaskPicture(TPicture* value) { SetAnyPicture(maskPicture_.get(), value); }

  TNotifyEvent OnClick;

  // The largest width (height) of the three pictures; 0 when all are empty.
  int PictureWidth() const;
  int PictureHeight() const;
  // At least one button of the icon's bar shows it, visible or not.
  bool IsIconUsed() const;
  // Bitmap pictures are drawn transparent; metafiles and icons carry their
  // own transparency and are left alone.
  void MakeBmpTransparent();

  // The greyed and the tinted renderings the painting keeps here.
  TBitmap* DisabledBmp() const { return disabledBmp_.get(); }
  TBitmap* ColdBmp() const { return coldBmp_.get(); }
  void SetDisabledBmp(std::unique_ptr<TBitmap> bmp) { disabledBmp_ = std::move(bmp); }
  void SetColdBmp(std::unique_ptr<TBitmap> bmp) { coldBmp_ = std::move(bmp); }
  void ClearDisabledBmp() { disabledBmp_.reset(); }
  void ClearColdBmp() { coldBmp_.reset(); }

  TMToolIcons* GetIcons() const;
  TMToolBar* GetToolBar() const;
  static AnsiString ValidateName(const AnsiString& name) { return TMNamedItem::ValidateName(name, Codes); }
  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override;

 private:
  void SetAnyPicture(TPicture* target, TPicture* value);
  void PictureChanged(TObject* sender);
  // Reports for all items when the picture size changed, else for itself.
  void ReportPictures(bool used, int oldWidth, int oldHeight);

  AnsiString group_;
  AnsiString title_;
  AnsiString hint_;
  std::int32_t imageIndex_ = -1;
  bool enabled_ = true;
  std::unique_ptr<TBitmap> disabledBmp_;
  std::unique_ptr<TBitmap> coldBmp_;
  std::unique_ptr<TPicture> picture_;
  std::unique_ptr<TPicture> hotPicture_;
  std::unique_ptr<TPicture> maskPicture_;
  int settingPicture_ = 0;  // in-place change reports are folded into the setter's
};

class TMToolButton : public TCollectionItem {
  QX_PERSISTENT(TMToolButton, TCollectionItem)
 public:
  explicit TMToolButton(TCollection* collection);
  ~TMToolButton() override;
  static void Published(TPublisher<TMToolButton>& p);

  // Layout, written by the bar: left edge in content pixels and width.
  int LayoutLeft() const { return left_; }
  int LayoutWidth() const { return width_; }
  void SetLayout(int left, int width) {
    left_ = left;
    width_ = width;
  }

  TMToolIcon* Icon() const { return icon_; }
  // Resolves the icon by name in this button's bar: an icon of another bar
  // becomes this bar's icon of that name, an unnamed one none.
  void SetIcon(TMToolIcon* value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  TMToolButtons* GetButtons() const;
  TMToolBar* GetToolBar() const;
  void Assign(TPersistent* source) override;
  AnsiString GetDisplayName() const override;
  AnsiString GetNamePath() const override;
  // The icon is stored as the integer "IconIndex".
  void DefineProperties(TFiler& filer) override;

 private:
  friend class TMToolIcon;
  void LoadIconA(TReader& reader);
  void StoreIcon(TWriter& writer);
  void ForgetIcon() { icon_ = nullptr; }

  int left_ = 0;
  int width_ = 0;
  TMToolIcon* icon_ = nullptr;
  bool visible_ = true;
};

class TMToolIcons : public TMNamedItems {
  QX_PERSISTENT(TMToolIcons, TMNamedItems)
 public:
  explicit TMToolIcons(TMToolBar* bar);

  TMToolBar* ToolBar() const { return bar_; }
  TMToolIcon* Add() { return static_cast<TMToolIcon*>(AddNamed()); }
  TMToolIcon* Find(const AnsiString& name) const { return static_cast<TMToolIcon*>(TMNamedItems::Find(name)); }
  TMToolIcon* ByName(const AnsiString& name) const {
    return static_cast<TMToolIcon*>(TMNamedItems::ByName(name));
  }
  TMToolIcon* GetIcons(int index) const { return static_cast<TMToolIcon*>(NamedItem(index)); }
  void SetIcons(int index, TMToolIcon* icon) { SetNamedItem(index, icon); }
  TPersistent* GetOwner() const override;
  void Update(TCollectionItem* item) override;

 private:
  TMToolBar* bar_;
};

class TMToolButtons : public TCollection {
  QX_PERSISTENT(TMToolButtons, TCollection)
 public:
  explicit TMToolButtons(TMToolBar* bar);

  TMToolBar* ToolBar() const { return bar_; }
  // EMCtrlsError 547 when no button was made.
  TMToolButton* Add();
  // EMCtrlsError 548 outside 0..Count-1.
  TMToolButton* GetButtons(int index) const;
  void SetButtons(int index, TMToolButton* button) { GetButtons(index)->Assign(button); }
  // The first button whose icon has the name; buttons without icon skipped.
  TMToolButton* FindButton(const AnsiString& name) const;
  TMToolIcon* FindIcon(const AnsiString& name) const;
  TPersistent* GetOwner() const override;
  void Update(TCollectionItem* item) override;

 private:
  TMToolBar* bar_;
};
