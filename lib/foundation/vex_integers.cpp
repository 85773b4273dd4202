/*
 * Heap-allocated ints are handed to a deque that orders and frees them through callbacks bound
 * back to the owning object. In the set, a search leaves the deque's cursor beside the key, and
 * the following insert, delete or step works from that cursor. Lookups switch to a flat array
 * while one exists, so each mutation drops it first. The text buffer is separate: characters
 * gather in a fixed block that spills into a string when more arrive.
 */
#include "lib/foundation/vex_integers.h"

#include <climits>
#include <cstring>

// ---------------------------------------------------------------- set

TVexSetOfIntegers::TVexSetOfIntegers(int chunkSize) : deque_(new TVexDeque(chunkSize)) { Hook(); }

TVexSetOfIntegers::TVexSetOfIntegers(const TVexSetOfIntegers& other)
    : deque_(new TVexDeque(other.deque_->ChunkSize)) {
  // The callbacks capture this, so a copy needs its own, and they must be in place before CopySet,
  // whose inserts search by comparison.
  Hook();
  CopySet(other);
}

TVexSetOfIntegers::~TVexSetOfIntegers() {
  DestroyTab();
  delete deque_;
}

void TVexSetOfIntegers::Hook() {
  using namespace std::placeholders;
  deque_->OnCompareAB = std::bind(&TVexSetOfIntegers::FDequeCompareAB, this, _1, _2, _3, _4);
  deque_->OnDeleteData = std::bind(&TVexSetOfIntegers::FDequeDeleteData, this, _1, _2);
}

void TVexSetOfIntegers::FDequeCompareAB(TVexDeque*, int& result, void* a, void* b) {
  int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
  // Compared rather than subtracted, since x - y would overflow for values such as INT_MIN and 1.
  result = x < y ? -1 : (x > y ? 1 : 0);
}

void TVexSetOfIntegers::FDequeDeleteData(TVexDeque*, void* data) { delete static_cast<int*>(data); }

int TVexSetOfIntegers::GetValues(int index) const {
  // Reading moves the shared cursor even though the method is const, so a cursor position must not
  // be kept across this call.
  deque_->SetCurrentPosition(index);
  void* d = deque_->GetCurrentData();
  return d ? *static_cast<int*>(d) : 0;
}

void TVexSetOfIntegers::Clear() {
  DestroyTab();
  deque_->Clear();
}

void TVexSetOfIntegers::Add(int value) {
  // The array goes first, even if the value turns out to be present: its length is taken from the
  // deque's count, which an insert changes.
  DestroyTab();
  int r = deque_->DoFindPosition(&value);
  if (r == 0) return;
  if (r < 0) deque_->DoInsertAfterCurrent(new int(value));
  else deque_->DoInsertBeforeCurrent(new int(value));
}

void TVexSetOfIntegers::Remove(int value) {
  DestroyTab();
  if (deque_->DoFindPosition(&value) == 0) deque_->DoDeleteCurrent();
}

void TVexSetOfIntegers::Delete(int index) {
  if (GetIsEmpty()) return;
  // Values are unique, so the value found at the index identifies the element to remove.
  Remove(GetValues(index));
}

void TVexSetOfIntegers::AddSet(const TVexSetOfIntegers& other) {
  if (&other == this) return;
  for (int i = 0; i < other.GetCount(); ++i) Add(other.GetValues(i));
}

void TVexSetOfIntegers::RemoveSet(const TVexSetOfIntegers& other) {
  // Looping over itself while shrinking would skip elements: {1, 2, 3} would lose 1, then 3, and
  // keep 2.
  if (&other == this) {
    Clear();
    return;
  }
  for (int i = 0; i < other.GetCount(); ++i) Remove(other.GetValues(i));
}

void TVexSetOfIntegers::CopySet(const TVexSetOfIntegers& other) {
  // Must come before Clear, which would otherwise empty the source as well.
  if (&other == this) return;
  Clear();
  AddSet(other);
}

int TVexSetOfIntegers::IndexOf(int value) {
  if (tab_) {
    int p;
    return FindPositionInTab(p, value) == 0 ? p : -1;
  }
  return deque_->DoFindPosition(&value) == 0 ? deque_->GetCurrentPosition() : -1;
}

bool TVexSetOfIntegers::GetFirst(int& value) const {
  if (GetIsEmpty()) return false;
  value = tab_ ? tab_[0] : GetValues(0);
  return true;
}

bool TVexSetOfIntegers::GetLast(int& value) const {
  if (GetIsEmpty()) return false;
  value = tab_ ? tab_[GetCount() - 1] : GetValues(GetCount() - 1);
  return true;
}

bool TVexSetOfIntegers::GetNext(int& value) {
  // Nothing lies above INT_MAX; value + 1 would overflow.
  if (GetIsEmpty() || value == INT_MAX) return false;
  int target = value + 1;
  const int n = GetCount();
  if (tab_) {
    int p;
    // With {3, 7, 12} and value 7, the target 8 is absent and belongs after 7 at position 1, so
    // the step up reaches 12. Results 0 and 1 already point at the answer.
    if (FindPositionInTab(p, target) < 0) ++p;
    if (p >= n) return false;
    value = tab_[p];
    return true;
  }
  if (deque_->DoFindPosition(&target) < 0) {
    if (deque_->GetCurrentPosition() >= n - 1) return false;
    deque_->SetCurrentPosition(deque_->GetCurrentPosition() + 1);
  }
  int v = *static_cast<int*>(deque_->GetCurrentData());
  if (v < target) return false;
  value = v;
  return true;
}

bool TVexSetOfIntegers::GetPrevious(int& value) {
  if (GetIsEmpty() || value == INT_MIN) return false;
  int target = value - 1;
  if (tab_) {
    int p;
    if (FindPositionInTab(p, target) > 0) --p;
    if (p < 0) return false;
    value = tab_[p];
    return true;
  }
  // Mirror of GetNext: only a cursor resting above the target has to step back, and at position 0
  // nothing smaller exists.
  if (deque_->DoFindPosition(&target) > 0) {
    if (deque_->GetCurrentPosition() <= 0) return false;
    deque_->SetCurrentPosition(deque_->GetCurrentPosition() - 1);
  }
  int v = *static_cast<int*>(deque_->GetCurrentData());
  if (v > target) return false;
  value = v;
  return true;
}

void TVexSetOfIntegers::BuildTab() {
  // An existing array is still current because mutations drop it. Below two elements none is
  // built, and callers fall back to the deque.
  if (tab_ || GetCount() < 2) return;
  const int n = GetCount();
  tab_ = new int[n];
  for (int i = 0; i < n; ++i) tab_[i] = GetValues(i);
}

void TVexSetOfIntegers::DestroyTab() {
  delete[] tab_;
  tab_ = nullptr;
}

int TVexSetOfIntegers::FindPositionInTab(int& position, int value) const {
  const int n = GetCount();
  position = 0;
  if (!tab_ || n < 1) return -1;
  int step = n / 2;
  position = step;
  int last = -1;
  for (;;) {
    int d = tab_[position];
    if (d < value) {
      step = step / 2 < 1 ? 1 : step / 2;
      // Steps halve down to 1, so returning to the previous position means value lies between two
      // neighbours. In {10, 20, 30, 40}, 25 goes from position 2 to 1, would step back to 2, and
      // ends as -1 at position 1.
      if (position + step == last) return -1;
      last = position;
      position += step;
      if (position > n - 1) {
        position = n - 1;
        return -1;
      }
    } else if (d > value) {
      step = step / 2 < 1 ? 1 : step / 2;
      if (position - step == last) return 1;
      last = position;
      position -= step;
      if (position < 0) {
        position = 0;
        return 1;
      }
    } else {
      return 0;
    }
  }
}

// ---------------------------------------------------------------- list

TVexListOfIntegers::TVexListOfIntegers(int chunkSize) : deque_(new TVexDeque(chunkSize)) {
  using namespace std::placeholders;
  // No comparison callback is set, as the list works by index and never searches.
  deque_->OnDeleteData = std::bind(&TVexListOfIntegers::FDequeDeleteData, this, _1, _2);
}

TVexListOfIntegers::~TVexListOfIntegers() { delete deque_; }

void TVexListOfIntegers::FDequeDeleteData(TVexDeque*, void* data) { delete static_cast<int*>(data); }

int TVexListOfIntegers::GetValues(int index) const {
  deque_->SetCurrentPosition(index);
  void* d = deque_->GetCurrentData();
  return d ? *static_cast<int*>(d) : 0;
}

void TVexListOfIntegers::SetValues(int index, int value) {
  deque_->SetCurrentPosition(index);
  if (void* d = deque_->GetCurrentData()) *static_cast<int*>(d) = value;
}

int TVexListOfIntegers::Add(int value) {
  // Moving to the last element makes the insert an append; for an empty list the requested
  // position is -1.
  deque_->SetCurrentPosition(deque_->Count - 1);
  deque_->DoInsertAfterCurrent(new int(value));
  return deque_->Count - 1;
}

void TVexListOfIntegers::Delete(int index) {
  deque_->SetCurrentPosition(index);
  deque_->DoDeleteCurrent();
}

// ---------------------------------------------------------------- string buffer

void TMStrBuffer::Clear() {
  // Between calls, total_ equals the length of text_ plus blockLength_; all three restart
  // together.
  text_.clear();
  total_ = 0;
  blockLength_ = 0;
  block_[0] = 0;
}

void TMStrBuffer::AddBuff(const char* chars, int count) {
  if (!chars) return;
  if (count < 0) count = static_cast<int>(std::strlen(chars));
  while (count > 0) {
    int room = 64 - blockLength_;
    // A full block is flushed only when more characters follow. Adding 100 to an empty buffer
    // moves 64 into text_ and leaves 36 in the block.
    if (room == 0) {
      // Moved with its length, so zero characters are kept too.
      text_.append(block_, static_cast<std::size_t>(blockLength_));
      blockLength_ = 0;
      room = 64;
    }
    int take = count < room ? count : room;
    std::memcpy(block_ + blockLength_, chars, static_cast<std::size_t>(take));
    blockLength_ += take;
    total_ += take;
    chars += take;
    count -= take;
  }
  // The index can reach 64, which is why block_ has 65 bytes.
  block_[blockLength_] = 0;
}

std::string TMStrBuffer::Data() {
  // Equal counts mean nothing has spilled into text_, so the block alone is the whole text and
  // stays open for more.
  if (total_ == blockLength_) return std::string(block_, static_cast<std::size_t>(blockLength_));
  if (blockLength_ > 0) {
    text_.append(block_, static_cast<std::size_t>(blockLength_));
    // Emptying the block keeps a repeated call from appending the same characters twice; total_ is
    // unchanged because they only moved.
    blockLength_ = 0;
    block_[0] = 0;
  }
  return text_;
}
