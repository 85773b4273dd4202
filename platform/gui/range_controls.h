#pragma once
// Controls that hold a value in a range: the up-down bound to an edit, the
// scroll bar, the track bar and the date and time picker.
#include "platform/gui/controls.h"
#include "platform/rtl/date_time.h"

enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = TClosure<TObject*, TUDBtnType>;
using TUDChangingEvent = TClosure<TObject*, bool&>;

// Two arrow buttons that step Position between Min and Max. Bound to an
// edit (Associate) it sits at the edit's edge, writes the position into
// the edit, takes the edit's Up and Down keys, and, when the edit is left,
// replaces a text that is no number within the range by the position.
class TUpDown : public TCustomControl {
  QX_PERSISTENT(TUpDown, TCustomControl)
 public:
  explicit TUpDown(TComponent* owner);
  ~TUpDown() override;
  static void Published(TPublisher<TUpDown>& p);
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* c);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  // The position; with an associate, its text read back (a text that is no
  // whole number within the range keeps the last position).
  int Position();
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v) { wrap_ = v; }
  bool ArrowKeys() const { return arrow_keys_; }
  void SetArrowKeys(bool v) { arrow_keys_ = v; }
  // Thousands separators in the associate's text (the format settings').
  bool Thousands() const { return thousands_; }
  void SetThousands(bool v);
  TUDAlignButton AlignButton() const { return align_button_; }
  void SetAlignButton(TUDAlignButton a);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation o);
  // Steps as a click on a button does (OnChanging, position, OnClick).
  void Step(TUDBtnType button);
  // Reads the associate's number (keeping the position when it is not a
  // number within the range) and writes the position back.
  void Normalize();
  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  void Unhook();
  void PlaceAtAssociate(bool shrink);
  void WriteAssociate();
  bool ReadAssociate(int& value);
  UnicodeString FormatValue(int v) const;
  TWinControl* associate_ = nullptr;
  TWndMethod old_proc_;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int increment_ = 1;
  bool wrap_ = false;
  bool arrow_keys_ = true;
  bool thousands_ = true;
  TUDAlignButton align_button_ = udRight;
  TUDOrientation orientation_ = udVertical;
  int pressed_ = 0;  // 1 upper / left button, -1 the other, 0 none
  bool timer_on_ = false;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = TClosure<TObject*, TScrollCode, int&>;

class TScrollBar : public TWinControl {
  QX_PERSISTENT(TScrollBar, TWinControl)
 public:
  explicit TScrollBar(TComponent* owner);
  ~TScrollBar() override;
  static void Published(TPublisher<TScrollBar>& p);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind k);
  int Min() const { return min_; }
  void SetMin(int v) { SetParams(position_, v, max_); }
  int Max() const { return max_; }
  void SetMax(int v) { SetParams(position_, min_, v); }
  int Position() const { return position_; }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  void SetParams(int position, int min, int max);
  int SmallChange() const { return small_change_; }
  void SetSmallChange(int v);
  int LargeChange() const { return large_change_; }
  void SetLargeChange(int v);
  int PageSize() const { return page_size_; }
  void SetPageSize(int v);
  TNotifyEvent OnChange;
  TScrollEvent OnScroll;
  void Dispatch(TMessage& m) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void DestroyWnd() override;
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& pos);
  void KeyDown(WORD& key, TShiftState shift) override;
  void SyncWidget();
  // Sends the scroll notification to the parent (reflected as CN_HSCROLL /
  // CN_VSCROLL), as the system's scroll bar does.
  void NotifyScroll(int code, int pos);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0;
  int small_change_ = 1, large_change_ = 1, page_size_ = 0;
  bool syncing_ = false;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
  QX_PERSISTENT(TTrackBar, TWinControl)
 public:
  explicit TTrackBar(TComponent* owner);
  ~TTrackBar() override;
  static void Published(TPublisher<TTrackBar>& p);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Frequency() const { return frequency_; }
  void SetFrequency(int v);
  int LineSize() const { return line_size_; }
  void SetLineSize(int v);
  int PageSize() const { return page_size_; }
  void SetPageSize(int v);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation o);
  TTickMark TickMarks() const { return tick_marks_; }
  void SetTickMarks(TTickMark t);
  TTickStyle TickStyle() const { return tick_style_; }
  void SetTickStyle(TTickStyle t);
  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void DestroyWnd() override;
  virtual void Changed();
  void SyncWidget();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, line_size_ = 1, page_size_ = 2;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tick_marks_ = tmBottomRight;
  TTickStyle tick_style_ = tsAuto;
  bool syncing_ = false;
};

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };

class TDateTimePicker : public TWinControl {
  QX_PERSISTENT(TDateTimePicker, TWinControl)
 public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;
  static void Published(TPublisher<TDateTimePicker>& p);
  TDateTime DateTime() const;
  void SetDateTime(TDateTime v);
  TDateTime Date() const { return DateOf(DateTime()); }
  void SetDate(TDateTime v) { SetDateTime(ComposeDateTime(DateOf(v), TimeOf(DateTime()))); }
  TDateTime Time() const { return TimeOf(DateTime()); }
  void SetTime(TDateTime v) { SetDateTime(ComposeDateTime(DateOf(DateTime()), TimeOf(v))); }
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k);
  TDTDateFormat DateFormat() const { return date_format_; }
  void SetDateFormat(TDTDateFormat f);
  // 0: no limit.
  TDateTime MinDate() const { return min_date_; }
  void SetMinDate(TDateTime v);
  TDateTime MaxDate() const { return max_date_; }
  void SetMaxDate(TDateTime v);
  bool ShowCheckbox() const { return show_checkbox_; }
  void SetShowCheckbox(bool v) { show_checkbox_ = v; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v) { checked_ = v; }
  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void DestroyWnd() override;
  void FontChanged() override;
  virtual void Change();
  void SyncWidget();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  TDateTime value_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat date_format_ = dfShort;
  TDateTime min_date_ = 0;
  TDateTime max_date_ = 0;
  bool show_checkbox_ = false;
  bool checked_ = true;
  bool syncing_ = false;
};
