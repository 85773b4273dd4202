#pragma once
// An ordered sequence of untyped data pointers with one cursor, held in a
// doubly linked chain of chunks so that moving the cursor walks chunks first
// and then a short way inside one chunk. The deque never owns the data: its
// owner disposes of removed data through OnDeleteData and orders data through
// OnCompareAB.
#include <functional>

#include "platform/rtl/object.h"

class TVexDeque;
class TVexDequeList;

class TVexDequeNode : public TObject {
  QX_CLASS(TVexDequeNode, TObject)
 public:
  TVexDequeNode(TVexDequeList* list, TVexDequeNode* prev, TVexDequeNode* next, void* data);

  TVexDequeNode* Prev = nullptr;
  TVexDequeNode* Next = nullptr;
  void* Data = nullptr;
};

class TVexDequeList : public TObject {
  QX_CLASS(TVexDequeList, TObject)
 public:
  explicit TVexDequeList(TVexDeque* owner);
  ~TVexDequeList() override;

  void Clear();
  void SetCurrentPosition(int index);
  int FindPosition(void* key);
  void* GetCurrentData() const { return CurrentNode ? CurrentNode->Data : nullptr; }
  void InsertNodeBeforeCurrent(void* data);
  void InsertNodeAfterCurrent(void* data);
  // Unlinks and frees the node at the cursor and returns its data; the caller
  // hands the data to the owner once its own bookkeeping is done.
  void* DeleteCurrentNode();
  void MergeNextListData();
  void BreakDataToNextList();
  void ClearAccelerator() {
    AccIndex = -1;
    AccNode = nullptr;
  }

  TVexDeque* Owner;
  TVexDequeList* PrevList = nullptr;
  TVexDequeList* NextList = nullptr;
  TVexDequeNode* First = nullptr;
  TVexDequeNode* Last = nullptr;
  int Count = 0;
  int CurrentIndex = -1;
  TVexDequeNode* CurrentNode = nullptr;
  int AccIndex = -1;
  TVexDequeNode* AccNode = nullptr;
};

class TVexDeque : public TObject {
  QX_CLASS(TVexDeque, TObject)
 public:
  using TDeleteDataEvent = std::function<void(TVexDeque* sender, void* data)>;
  using TCompareABEvent = std::function<void(TVexDeque* sender, int& result, void* a, void* b)>;

  explicit TVexDeque(int chunkSize);
  ~TVexDeque() override;
  TVexDeque(const TVexDeque&) = delete;
  TVexDeque& operator=(const TVexDeque&) = delete;

  void Clear();
  int GetCurrentPosition() const;
  void SetCurrentPosition(int position);
  bool GetIsEmpty() const { return Count < 1; }
  void* GetCurrentData() const;
  void DoInsertBeforeCurrent(void* data);
  void DoInsertAfterCurrent(void* data);
  void DoDeleteCurrent();
  // 0: found, cursor on the equal element; 1: absent, cursor on the element
  // the key belongs before; -1: absent, cursor on the element it belongs
  // after (also -1 for an empty deque).
  int DoFindPosition(void* key);
  void Exchange(int position);
  int DoCompareAB(void* a, void* b);
  void DoDeleteData(void* data);
  void ClearAccelerators();
  void SaveAccelerator();

  int ChunkSize;
  int Count = 0;
  TDeleteDataEvent OnDeleteData;
  TCompareABEvent OnCompareAB;

 private:
  friend class TVexDequeList;
  void DoInsert(void* data, bool before);
  void DestroyChunk(TVexDequeList* chunk);

  TVexDequeList* current_ = nullptr;
  int start_ = 0;
  TVexDequeList* accChunk_[3] = {nullptr, nullptr, nullptr};
  int accStart_[3] = {-1, -1, -1};
};
