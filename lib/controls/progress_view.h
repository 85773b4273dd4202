#pragma once
// A list view of a long task's steps: the step's text in the first column,
// its state in the second (a percentage, a counter, "OK" or "Błąd!").
// Worker threads post messages (add a step, set the current step's state or
// progress) into a locked queue; the window's thread applies them with
// CheckMessages. Only the last step added (the current item) changes.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "platform/gui/list_controls.h"
#include "platform/rtl/threads.h"

enum LPVState : std::int32_t { LPV_Ok = 0, LPV_Error = 1, LPV_Percent = 2, LPV_Value = 3, LPV_None = 4 };

// One pending message. Kinds: 1 add a step, 2 set the state, 3 set the
// progress; any other is ignored.
class TLPVInfo : public TObject {
  QX_CLASS(TLPVInfo, TObject)
 public:
  std::int32_t Value = 100;
  std::int32_t Kind = 0;
  LPVState State = LPV_None;
};

class TLProgressView : public TListView {
  QX_PERSISTENT(TLProgressView, TListView)
 public:
  explicit TLProgressView(TComponent* owner);
  ~TLProgressView() override;

  // Window thread: a new step row, made current.
  void Add(const AnsiString& text, LPVState state, int maximum);
  void SetState(LPVState state);
  void SetProgress(int progress);
  AnsiString GiveValue() const;
  void ModifySubItem();

  // Any thread: queues one message.
  void AddMessage(int kind, const AnsiString& text, LPVState state, int value);
  // Window thread: applies and frees every queued message, oldest first.
  void CheckMessages();
  bool AnyMessages();
  // Takes the oldest message out of the queue (false when there is none).
  bool GetMessageA(AnsiString& text, std::unique_ptr<TLPVInfo>& info);
  void ParseMessage(const AnsiString& text, TLPVInfo* info);

  LPVState State() const { return state_; }
  int Progress() const { return progress_; }
  int Maximum() const { return maximum_; }
  TListItem* CurrentItem() const { return current_; }
  // When set, every change repaints the current item at once.
  bool UpdateAtOnce() const { return update_at_once_; }
  void SetUpdateAtOnce(bool v) { update_at_once_ = v; }
  int PendingMessages();

 private:
  LPVState state_ = LPV_None;
  std::int32_t progress_ = 0;
  std::int32_t maximum_ = 100;
  bool update_at_once_ = false;
  TListItem* current_ = nullptr;
  std::deque<std::pair<AnsiString, std::unique_ptr<TLPVInfo>>> queue_;
  TCriticalSection lock_;
};
