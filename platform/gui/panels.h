#pragma once
// Containers: panels, group boxes and radio groups (a group box of radio
// buttons made from its items).
#include <memory>
#include <vector>

#include "platform/gui/check_boxes.h"
#include "platform/gui/controls.h"
#include "platform/gui/std_types.h"
#include "platform/rtl/string_list.h"

// Draws a 3-D frame of the given colours and shrinks the rectangle by it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_color, TColor bottom_color, int width);

class TCustomPanel : public TCustomControl {
  QX_PERSISTENT(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner);
  static void Published(TPublisher<TCustomPanel>& p);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut v);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int v);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle s);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool ParentBackground() const { return parent_background_; }
  void SetParentBackground(bool v);
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) override;
  void CreateParams(TCreateParams& params) override;

 private:
  TBevelCut bevel_inner_ = bvNone;
  TBevelCut bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
  bool parent_background_ = false;
};

class TPanel : public TCustomPanel {
  QX_PERSISTENT(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

class TCustomGroupBox : public TCustomControl {
  QX_PERSISTENT(TCustomGroupBox, TCustomControl)
 public:
  explicit TCustomGroupBox(TComponent* owner);
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) override;
  int CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
  QX_PERSISTENT(TGroupBox, TCustomGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// A group box of radio buttons made from Items, laid out in Columns.
class TRadioGroup : public TCustomGroupBox {
  QX_PERSISTENT(TRadioGroup, TCustomGroupBox)
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  static void Published(TPublisher<TRadioGroup>& p);
  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* s) { items_->Assign(*s); }
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  // The radio button of an item (for tests and fine tuning).
  TRadioButton* Buttons(int index) const;
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  void Dispatch(TMessage& m) override;

 protected:
  void BoundsChanged(bool moved, bool resized) override;
  void FontChanged() override;
  void Loaded() override;

 private:
  void UpdateButtons();
  void ArrangeButtons();
  void ButtonClick(TObject* sender);
  std::unique_ptr<TStringList> items_;
  std::vector<TRadioButton*> buttons_;
  int item_index_ = -1;
  // An index read from a stream before the items it points at.
  int read_index_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};
