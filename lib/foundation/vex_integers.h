#pragma once
// A sorted set of integers without repeats and an indexed list of integers,
// both kept in a chunked deque, and a text collector that grows its string in
// blocks of 64 characters.
#include <string>

#include "lib/foundation/vex_deque.h"

class TVexSetOfIntegers {
 public:
  explicit TVexSetOfIntegers(int chunkSize);
  TVexSetOfIntegers(const TVexSetOfIntegers& other);
  TVexSetOfIntegers& operator=(const TVexSetOfIntegers&) = delete;
  virtual ~TVexSetOfIntegers();

  int GetCount() const { return deque_->Count; }
  bool GetIsEmpty() const { return deque_->GetIsEmpty(); }
  int GetValues(int index) const;
  int ChunkSize() const { return deque_->ChunkSize; }

  void Clear();
  void Add(int value);
  void Remove(int value);
  void Delete(int index);
  void AddSet(const TVexSetOfIntegers& other);
  void RemoveSet(const TVexSetOfIntegers& other);
  void CopySet(const TVexSetOfIntegers& other);
  int IndexOf(int value);
  bool Contains(int value) { return IndexOf(value) >= 0; }
  bool GetFirst(int& value) const;
  bool GetLast(int& value) const;
  bool GetNext(int& value);
  bool GetPrevious(int& value);

  // A flat copy for runs of searches on an unchanging set; any change drops it.
  void BuildTab();
  void DestroyTab();
  bool HasTab() const { return tab_ != nullptr; }
  // 0: value at position; 1: absent, belongs before it; -1: absent, after it.
  int FindPositionInTab(int& position, int value) const;

 private:
  void FDequeCompareAB(TVexDeque* sender, int& result, void* a, void* b);
  void FDequeDeleteData(TVexDeque* sender, void* data);
  void Hook();

  int* tab_ = nullptr;
  TVexDeque* deque_;
};

class TVexListOfIntegers {
 public:
  explicit TVexListOfIntegers(int chunkSize);
  TVexListOfIntegers(const TVexListOfIntegers&) = delete;
  TVexListOfIntegers& operator=(const TVexListOfIntegers&) = delete;
  virtual ~TVexListOfIntegers();

  int GetCount() const { return deque_->Count; }
  int GetValues(int index) const;
  void SetValues(int index, int value);
  int Add(int value);
  void Delete(int index);
  void Clear() { deque_->Clear(); }

 private:
  void FDequeDeleteData(TVexDeque* sender, void* data);
  TVexDeque* deque_;
};

class TMStrBuffer {
 public:
  TMStrBuffer() { Clear(); }
  void Clear();
  void AddChar(char c) { AddBuff(&c, 1); }
  // A negative count takes the characters up to the terminating zero.
  void AddBuff(const char* chars, int count);
  void AddStr(const std::string& s) { AddBuff(s.data(), static_cast<int>(s.size())); }
  std::string Data();

 private:
  std::string text_;
  int total_ = 0;
  char block_[65] = {};
  int blockLength_ = 0;
};
