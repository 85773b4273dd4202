#pragma once
// The header control: a strip of column buttons ("sections") with a text,
// a width kept between a minimum and a maximum, painted by the control or
// by its owner. Dragging a divider between two buttons resizes the left
// one (with the resize cursor; live under FullDrag, else at the release);
// with DragReorder a button dragged sideways drops onto another's place,
// shown by a drop mark while it moves. Clicks on a button that allows them
// show it pressed and fire OnSectionClick.
#include <memory>
#include <vector>

#include "platform/gui/controls.h"

class THeaderControl;
class THeaderSections;

enum THeaderStyle : std::uint8_t { hsButtons, hsFlat };
enum THeaderSectionStyle : std::uint8_t { hsText, hsOwnerDraw };
enum TSectionTrackState : std::uint8_t { tsTrackBegin, tsTrackMove, tsTrackEnd };

class THeaderSection {
 public:
  explicit THeaderSection(THeaderSections* owner) : owner_(owner) {}
  int Index() const;
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& v);
  int Width() const { return width_; }
  void SetWidth(int v);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int v);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int v);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  bool AllowClick() const { return allow_click_; }
  void SetAllowClick(bool v) { allow_click_ = v; }
  THeaderSectionStyle Style() const { return style_; }
  void SetStyle(THeaderSectionStyle v);
  // Left and right edge in the control's client coordinates.
  int Left() const;
  int Right() const { return Left() + width_; }

 private:
  void Changed();
  THeaderSections* owner_;
  AnsiString text_;
  int width_ = 50;
  int min_width_ = 0;
  int max_width_ = 10000;
  bool auto_size_ = false;
  bool allow_click_ = true;
  THeaderSectionStyle style_ = hsText;
};

class THeaderSections {
 public:
  explicit THeaderSections(THeaderControl* control) : control_(control) {}
  int Count() const { return static_cast<int>(items_.size()); }
  THeaderSection* Items(int index) const;
  THeaderSection* Add();
  void Delete(int index);
  void Clear();
  // Moves the section at `from` to index `to`.
  void Move(int from, int to);
  int IndexOf(const THeaderSection* s) const;
  THeaderControl* Control() const { return control_; }

 private:
  friend class THeaderSection;
  THeaderControl* control_;
  std::vector<std::unique_ptr<THeaderSection>> items_;
};

using TSectionNotifyEvent = TClosure<THeaderControl*, THeaderSection*>;
using TSectionTrackEvent = TClosure<THeaderControl*, THeaderSection*, int, TSectionTrackState>;
using TSectionDragEvent = TClosure<TObject*, THeaderSection*, THeaderSection*, bool&>;
using TDrawSectionEvent = TClosure<THeaderControl*, THeaderSection*, const TRect&, bool>;

class THeaderControl : public TCustomControl {
  QX_PERSISTENT(THeaderControl, TCustomControl)
 public:
  // Pixels either side of a divider that grab it.
  static constexpr int kDividerGrip = 4;
  // Pixels a press must move sideways before a button is dragged.
  static constexpr int kDragThreshold = 5;

  explicit THeaderControl(TComponent* owner);
  ~THeaderControl() override;

  THeaderSections* Sections() const { return sections_.get(); }
  THeaderStyle Style() const { return style_; }
  void SetStyle(THeaderStyle v);
  bool DragReorder() const { return drag_reorder_; }
  void SetDragReorder(bool v) { drag_reorder_ = v; }
  bool FullDrag() const { return full_drag_; }
  void SetFullDrag(bool v) { full_drag_ = v; }

  // The section whose divider lies under x (the rightmost one when several
  // meet, so a zero-width section can be opened again), -1 for none.
  int DividerAt(int x) const;
  // The section under x, -1 for none.
  int SectionAt(int x) const;
  // State of a press (for drawing and tests).
  int PressedSection() const { return pressed_; }
  int TrackingSection() const { return tracking_; }
  int DraggingSection() const { return dragging_ ? drag_from_ : -1; }
  // Index the dragged section would take when dropped now, -1 for none.
  int DropTarget() const { return drop_to_; }
  // Called whenever the section layout changed.
  void SectionsChanged();

  void Dispatch(TMessage& m) override;

  TSectionNotifyEvent OnSectionClick;
  TSectionNotifyEvent OnSectionResize;
  TSectionTrackEvent OnSectionTrack;
  TSectionDragEvent OnSectionDrag;
  TNotifyEvent OnSectionEndDrag;
  TDrawSectionEvent OnDrawSection;
  // The control's font changed.
  TNotifyEvent OnFontChange;

 protected:
  void Paint() override;
  virtual void DrawSection(THeaderSection* section, const TRect& rect, bool pressed);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void FontChanged() override;

 private:
  void EndPress(int x, bool apply);
  std::unique_ptr<THeaderSections> sections_;
  THeaderStyle style_ = hsButtons;
  bool drag_reorder_ = false;
  bool full_drag_ = false;
  int pressed_ = -1;
  bool press_inside_ = false;
  int tracking_ = -1;
  int track_start_x_ = 0;
  int track_start_width_ = 0;
  int track_width_ = 0;
  int drag_from_ = -1;
  int drag_start_x_ = 0;
  bool dragging_ = false;
  int drop_to_ = -1;
};
