/*
 * Shows the steps of a task as rows and rewrites the second column of the newest row as the task
 * goes on. AddMessage only fills queue_; CheckMessages empties it and turns each known message
 * into Add, SetState or SetProgress, which meet in ModifySubItem. lock_ guards the queue, while
 * the row and its state have no guard of their own and belong to the window's thread.
 */
#include "lib/controls/progress_view.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {
// The second column's fixed texts (Windows-1250).
const char kOk[] = "OK";
// The literal is split because a hex escape runs on over hex digits and would swallow the "d".
const char kError[] = "B\xB3\xB9" "d!";
}  // namespace

TLProgressView::TLProgressView(TComponent* owner) : TListView(owner) {
  SetViewStyle(vsReport);
  SetColumnClick(false);
  SetRowSelect(true);
  SetReadOnly(true);
  Columns()->Add();
  Columns()->Add();
}

TLProgressView::~TLProgressView() {
  std::lock_guard<TCriticalSection> hold(lock_);
  queue_.clear();
}

void TLProgressView::Add(const AnsiString& text, LPVState state, int maximum) {
  current_ = Items()->Add();
  current_->SetCaption(text);
  current_->SubItems()->Add(AnsiString());
  current_->SetSelected(true);
  current_->MakeVisible(false);
  // Set directly, as SetState returns early on an equal state and the new row would get no text.
  state_ = state;
  maximum_ = maximum;
  progress_ = 0;
  ModifySubItem();
}

void TLProgressView::SetState(LPVState state) {
  if (state == state_) return;
  state_ = state;
  ModifySubItem();
}

void TLProgressView::SetProgress(int progress) {
  if (progress == progress_) return;
  progress_ = progress;
  ModifySubItem();
}

AnsiString TLProgressView::GiveValue() const {
  char buf[32];
  switch (state_) {
    case LPV_Percent: {
      if (maximum_ == 0) return "0 %";
      // Rounded up: 1 of 300 shows 1 %, and 299 of 300 already shows 100 %.
      const double p = std::ceil(100.0 * progress_ / maximum_);
      std::snprintf(buf, sizeof buf, "%2.0f %%", p);
      return buf;
    }
    case LPV_Value:
      std::snprintf(buf, sizeof buf, "%d", static_cast<int>(progress_));
      return buf;
    default:
      return AnsiString();
  }
}

void TLProgressView::ModifySubItem() {
  // There is no row before the first Add.
  if (!current_) return;
  AnsiString text;
  switch (state_) {
    case LPV_Ok: text = kOk; break;
    case LPV_Error: text = kError; break;
    case LPV_Percent:
    case LPV_Value: text = GiveValue(); break;
    default: state_ = LPV_None; break;
  }
  // Sub-item 0 is the second column; the caption fills the first.
  TStrings* sub = current_->SubItems();
  if (sub->Count() < 1) sub->Add(text);
  else sub->SetStrings(0, AnsiToWide(text));
  if (update_at_once_) Update();
}

void TLProgressView::AddMessage(int kind, const AnsiString& text, LPVState state, int value) {
  // Built before the lock is taken, which keeps the locked part short.
  auto info = std::make_unique<TLPVInfo>();
  info->State = state;
  info->Value = value;
  info->Kind = kind;
  std::lock_guard<TCriticalSection> hold(lock_);
  queue_.emplace_back(text, std::move(info));
}

// Other threads may change the queue as soon as this returns, so the answer is only a hint.
bool TLProgressView::AnyMessages() {
  std::lock_guard<TCriticalSection> hold(lock_);
  return !queue_.empty();
}

int TLProgressView::PendingMessages() {
  std::lock_guard<TCriticalSection> hold(lock_);
  return static_cast<int>(queue_.size());
}

bool TLProgressView::GetMessageA(AnsiString& text, std::unique_ptr<TLPVInfo>& info) {
  std::lock_guard<TCriticalSection> hold(lock_);
  if (queue_.empty()) return false;
  text = std::move(queue_.front().first);
  info = std::move(queue_.front().second);
  queue_.pop_front();
  return true;
}

// The lock is held for the whole loop, so producers wait while messages are
// applied. A message whose applying fails is freed all the same; the ones
// after it stay queued for the next call.
void TLProgressView::CheckMessages() {
  // GetMessageA takes the same lock again on this thread, so lock_ has to be re-entrant.
  std::lock_guard<TCriticalSection> hold(lock_);
  AnsiString text;
  std::unique_ptr<TLPVInfo> info;
  while (GetMessageA(text, info)) {
    ParseMessage(text, info.get());
    info.reset();
  }
}

void TLProgressView::ParseMessage(const AnsiString& text, TLPVInfo* info) {
  if (!info) return;
  switch (info->Kind) {
    case 3: SetProgress(info->Value); break;
    case 2: SetState(info->State); break;
    // For a new step the message's value is the maximum, not the progress.
    case 1: Add(text, info->State, info->Value); break;
    default: break;
  }
}
