/*
 * Keeps an ordered sequence of data pointers in a chain of chunks, each a doubly linked list of
 * nodes, with one cursor where inserts and deletes happen. current_ is the cursor's chunk and
 * start_ the deque index of that chunk's first item; CurrentIndex counts within the chunk. Cursor
 * moves start from a near known point, helped by remembered places, the accelerators, which
 * inserts and deletes invalidate. Inserts split a chunk that outgrows ChunkSize, and deletes join
 * small neighbours. Searches need the items in ascending order by OnCompareAB.
 */
#include "lib/foundation/vex_deque.h"

#include <cstdlib>

// prev and next must be neighbours in list, or null at its ends. First, Last and Count are updated
// here; CurrentNode and CurrentIndex are left to the caller.
TVexDequeNode::TVexDequeNode(TVexDequeList* list, TVexDequeNode* prev, TVexDequeNode* next, void* data)
    : Prev(prev), Next(next), Data(data) {
  if (prev) prev->Next = this;
  else list->First = this;
  if (next) next->Prev = this;
  else list->Last = this;
  ++list->Count;
}

// ---------------------------------------------------------------- chunk

TVexDequeList::TVexDequeList(TVexDeque* owner) : Owner(owner) {
  // The new chunk goes right after the current one, so start_ stays correct. It becomes current
  // only when the deque has no current chunk.
  if (TVexDequeList* cur = owner->current_) {
    PrevList = cur;
    NextList = cur->NextList;
    if (NextList) NextList->PrevList = this;
    cur->NextList = this;
  } else {
    owner->current_ = this;
  }
}

TVexDequeList::~TVexDequeList() {
  // Remaining data is handed to the owner before the chunk leaves the chain. start_ is not
  // adjusted, so whoever removes a chunk must put current_ and start_ right.
  Clear();
  if (Owner->current_ == this) Owner->current_ = nullptr;
  if (PrevList) PrevList->NextList = NextList;
  if (NextList) NextList->PrevList = PrevList;
}

void TVexDequeList::Clear() {
  // Relies on CurrentNode being set whenever Count > 0: with a null cursor DeleteCurrentNode would
  // return without lowering Count, and the loop would not end.
  while (Count > 0) {
    void* data = DeleteCurrentNode();
    if (data) Owner->DoDeleteData(data);
  }
}

void TVexDequeList::SetCurrentPosition(int target) {
  if (target < 0 && Count > 0) target = 0;
  else if (target > Count - 1) target = Count - 1;
  // An empty chunk has a negative target by now and returns, so the code below can count on nodes.
  if (target < 0 || target == CurrentIndex) return;

  const int dCur = std::abs(target - CurrentIndex);
  const int dAcc = std::abs(target - AccIndex);
  const int dFirst = target;
  const int dLast = Count - 1 - target;

  TVexDequeNode* node;
  int index;
  // The walk starts from the nearest of accelerator, first, last and current node. With 100 items,
  // the cursor at 50 and no accelerator, target 90 is 40 from the cursor but 9 from the last node,
  // so it walks back 9 steps from Last.
  if (AccNode && dAcc < dCur && dAcc < dFirst && dAcc < dLast) {
    node = AccNode;
    index = AccIndex;
  } else if (dFirst < dCur && dFirst < dLast) {
    node = First;
    index = 0;
  } else if (dLast < dCur) {
    node = Last;
    index = Count - 1;
  } else {
    node = CurrentNode;
    index = CurrentIndex;
  }
  // Must follow the choice above, since it may overwrite the accelerator the walk starts from. The
  // old cursor place is remembered unless it is an end, which is directly reachable anyway; moves
  // of 15 or less do not replace an existing accelerator.
  if (CurrentNode != First && CurrentNode != Last && (!AccNode || dCur > 15)) {
    AccNode = CurrentNode;
    AccIndex = CurrentIndex;
  }
  while (index < target) {
    node = node->Next;
    ++index;
  }
  while (index > target) {
    node = node->Prev;
    --index;
  }
  CurrentNode = node;
  CurrentIndex = index;
}

// Walks from the cursor until the key is met or passed and leaves the cursor there. Gives 0 on a
// match, 1 when the key belongs just before the current item, -1 when just after it or the chunk
// is empty. In 10, 20, 30 with the cursor on 10, key 25 steps to 20 and 30 and gives 1.
int TVexDequeList::FindPosition(void* key) {
  if (Count == 0) return -1;
  int dir = 0;
  for (;;) {
    int c = Owner->DoCompareAB(key, CurrentNode->Data);
    if (c == 0) return 0;
    // Tried only before the first step. If the key lies on the same side of both nodes, the walk
    // starts from the accelerator, and the old cursor place becomes the new accelerator.
    if (dir == 0 && AccNode) {
      int ca = Owner->DoCompareAB(key, AccNode->Data);
      if ((c < 0 && ca <= 0) || (c > 0 && ca >= 0)) {
        std::swap(AccNode, CurrentNode);
        std::swap(AccIndex, CurrentIndex);
        if (ca == 0) return 0;
        c = ca;
      }
    }
    if (c < 0) {
      // dir has the sign of the previous comparison; a change of sign means the key falls between
      // this node and the one just left.
      if (dir > 0 || CurrentNode == First) return 1;
      CurrentNode = CurrentNode->Prev;
      --CurrentIndex;
    } else {
      if (dir < 0 || CurrentNode == Last) return -1;
      CurrentNode = CurrentNode->Next;
      ++CurrentIndex;
    }
    dir = c;
  }
}

void TVexDequeList::InsertNodeBeforeCurrent(void* data) {
  // The accelerator's index may be one too low after the insertion, so it is dropped.
  ClearAccelerator();
  if (!CurrentNode) {
    CurrentNode = new TVexDequeNode(this, nullptr, nullptr, data);
    CurrentIndex = 0;
    return;
  }
  // The new node takes over the cursor's index, so CurrentIndex stays as it is.
  CurrentNode = new TVexDequeNode(this, CurrentNode->Prev, CurrentNode, data);
}

void TVexDequeList::InsertNodeAfterCurrent(void* data) {
  ClearAccelerator();
  if (!CurrentNode) {
    CurrentNode = new TVexDequeNode(this, nullptr, nullptr, data);
    CurrentIndex = 0;
    return;
  }
  CurrentNode = new TVexDequeNode(this, CurrentNode, CurrentNode->Next, data);
  ++CurrentIndex;
}

// Hands the data back without releasing it, so the caller chooses when the delete hook runs.
void* TVexDequeList::DeleteCurrentNode() {
  ClearAccelerator();
  if (!CurrentNode) return nullptr;
  TVexDequeNode* node = CurrentNode;
  // The next node inherits the index; only at the end does the cursor step back. Removing the sole
  // node gives a null cursor and index -1, the empty state.
  if (node->Next) {
    CurrentNode = node->Next;
  } else {
    CurrentNode = node->Prev;
    --CurrentIndex;
  }
  if (node->Prev) node->Prev->Next = node->Next;
  else First = node->Next;
  if (node->Next) node->Next->Prev = node->Prev;
  else Last = node->Prev;
  --Count;
  void* data = node->Data;
  delete node;
  return data;
}

void TVexDequeList::MergeNextListData() {
  TVexDequeList* next = NextList;
  if (!next || next->Count == 0) return;
  // Appending leaves the indices here valid, so cursor and accelerator stay. An empty chunk takes
  // over those of the next one.
  if (Count > 0) {
    Last->Next = next->First;
    next->First->Prev = Last;
    Last = next->Last;
    Count += next->Count;
  } else {
    First = next->First;
    Last = next->Last;
    Count = next->Count;
    CurrentNode = next->CurrentNode;
    CurrentIndex = next->CurrentIndex;
    AccNode = next->AccNode;
    AccIndex = next->AccIndex;
  }
  // The nodes belong to this chunk now; if the next one kept its pointers and count, its
  // destructor would delete them again.
  next->First = next->Last = nullptr;
  next->Count = 0;
  next->CurrentNode = nullptr;
  next->CurrentIndex = -1;
  next->ClearAccelerator();
}

void TVexDequeList::BreakDataToNextList() {
  TVexDequeList* next = NextList;
  if (!next || next->Count != 0 || Count < 2) return;
  // The cursor serves as the cut point: of 5 nodes n is 2, the cursor goes to index 2, and nodes 3
  // and 4 move.
  const int n = Count / 2;
  SetCurrentPosition(Count - n - 1);
  // An accelerator behind the cut points at a node that is about to leave this chunk.
  if (AccIndex > CurrentIndex) ClearAccelerator();
  Count -= n;
  next->First = CurrentNode->Next;
  next->Last = Last;
  next->Count = n;
  next->CurrentNode = next->First;
  next->CurrentIndex = 0;
  next->ClearAccelerator();
  next->First->Prev = nullptr;
  CurrentNode->Next = nullptr;
  Last = CurrentNode;
}

// ---------------------------------------------------------------- deque

TVexDeque::TVexDeque(int chunkSize) : ChunkSize(chunkSize < 2 ? 2 : chunkSize) {}

TVexDeque::~TVexDeque() { Clear(); }

void TVexDeque::Clear() {
  SetCurrentPosition(Count - 1);
  ClearAccelerators();
  while (Count > 0) DoDeleteCurrent();
}

// start_ counts the items in the chunks before the current one; with start_ 40 and chunk index 3
// the position is 43.
int TVexDeque::GetCurrentPosition() const {
  if (!current_) return -1;
  return start_ + current_->CurrentIndex;
}

void* TVexDeque::GetCurrentData() const { return current_ ? current_->GetCurrentData() : nullptr; }

void TVexDeque::ClearAccelerators() {
  for (int i = 0; i < 3; ++i) {
    accChunk_[i] = nullptr;
    accStart_[i] = -1;
  }
}

void TVexDeque::SaveAccelerator() {
  if (!current_) {
    ClearAccelerators();
    return;
  }
  // Slots run from the latest saved chunk to the oldest. i is the slot to overwrite: the chunk's
  // own if it is already stored, else the last, so no chunk is stored twice.
  int i = 2;
  if (accChunk_[0] == current_) i = 0;
  else if (accChunk_[1] == current_) i = 1;
  for (int k = i; k > 0; --k) {
    accChunk_[k] = accChunk_[k - 1];
    accStart_[k] = accStart_[k - 1];
  }
  accChunk_[0] = current_;
  accStart_[0] = start_;
}

void TVexDeque::SetCurrentPosition(int target) {
  if (!current_) return;
  if (target < 0) target = 0;
  if (target > Count - 1) target = Count - 1;
  if (target < start_ || target > start_ + current_->Count - 1) {
    int d = std::abs(start_ - target);
    int d2 = std::abs(start_ + current_->Count - 1 - target);
    if (d2 < d) d = d2;
    // d is the distance in items to the nearer end of the current chunk. With ChunkSize 100, a
    // chunk covering 0 to 79 and target 5000, d is 4921, above 1000, so the chunk is saved. The
    // loop below cannot pick it, as it is no nearer than d.
    if (d > 10 * ChunkSize) SaveAccelerator();
    int candidate = -1;
    for (int i = 0; i < 3; ++i) {
      if (!accChunk_[i]) continue;
      int s = accStart_[i], c = accChunk_[i]->Count;
      int m1 = std::abs(s - target), m2 = std::abs(s + c - 1 - target);
      if (m1 < d || m2 < d) {
        candidate = i;
        d = m1 < m2 ? m1 : m2;
      }
    }
    if (candidate >= 0) {
      current_ = accChunk_[candidate];
      start_ = accStart_[candidate];
    }
  }
  // Going back subtracts the count of the chunk entered; going forward adds the count of the chunk
  // left.
  while (target < start_ && current_->PrevList) {
    current_ = current_->PrevList;
    start_ -= current_->Count;
  }
  while (target > start_ + current_->Count - 1 && current_->NextList) {
    start_ += current_->Count;
    current_ = current_->NextList;
  }
  current_->SetCurrentPosition(target - start_);
}

void TVexDeque::DoInsertBeforeCurrent(void* data) { DoInsert(data, true); }
void TVexDeque::DoInsertAfterCurrent(void* data) { DoInsert(data, false); }

void TVexDeque::DoInsert(void* data, bool before) {
  ClearAccelerators();
  ++Count;
  if (!current_) {
    new TVexDequeList(this);  // becomes the current chunk
    current_->InsertNodeAfterCurrent(data);
    start_ = 0;
    return;
  }
  TVexDequeList* cur = current_;
  // At a chunk border the item can equally go to the near end of the neighbour. Choosing the
  // neighbour when it holds fewer items keeps the order and puts off a split.
  if (before && cur->CurrentIndex == 0 && cur->PrevList && cur->PrevList->Count < cur->Count) {
    current_ = cur->PrevList;
    start_ -= current_->Count;
    current_->SetCurrentPosition(current_->Count - 1);
    current_->InsertNodeAfterCurrent(data);
  } else if (!before && cur->CurrentIndex == cur->Count - 1 && cur->NextList && cur->NextList->Count < cur->Count) {
    start_ += cur->Count;
    current_ = cur->NextList;
    current_->SetCurrentPosition(0);
    current_->InsertNodeBeforeCurrent(data);
  } else if (before) {
    cur->InsertNodeBeforeCurrent(data);
  } else {
    cur->InsertNodeAfterCurrent(data);
  }

  cur = current_;
  if (cur->Count > ChunkSize) {
    // Splitting moves the chunk's cursor, so the new item's index is saved first. With ChunkSize 4
    // and five items, cur keeps 3; index 4 becomes index 1 of the added chunk and start_ grows by
    // 3.
    int i = cur->CurrentIndex;
    auto* added = new TVexDequeList(this);  // linked after the current chunk
    cur->BreakDataToNextList();
    if (i > cur->Count - 1) {
      start_ += cur->Count;
      i -= cur->Count;
      current_ = added;
    }
    current_->SetCurrentPosition(i);
  }
}

void TVexDeque::DestroyChunk(TVexDequeList* chunk) {
  for (int i = 0; i < 3; ++i)
    if (accChunk_[i] == chunk) {
      accChunk_[i] = nullptr;
      accStart_[i] = -1;
    }
  if (current_ == chunk) current_ = nullptr;
  delete chunk;
}

void TVexDeque::DoDeleteCurrent() {
  if (!current_) return;
  ClearAccelerators();
  TVexDequeList* cur = current_;
  const int i = cur->CurrentIndex;
  void* data = cur->DeleteCurrentNode();
  --Count;

  if (cur->Count == 0) {
    TVexDequeList* next = cur->NextList;
    TVexDequeList* prev = cur->PrevList;
    // The emptied chunk covers no positions, so the next one begins at the same start_. Going back
    // instead lowers start_ by the previous chunk's count.
    if (next) {
      current_ = next;
      next->SetCurrentPosition(0);
    } else if (prev) {
      current_ = prev;
      start_ -= prev->Count;
      prev->SetCurrentPosition(prev->Count - 1);
    } else {
      current_ = nullptr;
    }
    if (current_ == cur) current_ = nullptr;
    TVexDequeList* keep = current_;
    delete cur;  // unlinks itself; it is no longer the current chunk
    current_ = keep;
  } else if (cur->CurrentIndex != i && cur->NextList) {
    // The index changed because the chunk's last item went; crossing over puts the cursor on the
    // item after the deleted one.
    start_ += cur->Count;
    current_ = cur->NextList;
    current_->SetCurrentPosition(0);
  }

  if (current_) {
    // Neighbours join only when together they fill at most half a chunk, leaving room before the
    // next split: with ChunkSize 100, 20 and 25 join, 30 and 25 do not.
    const int h = ChunkSize / 2;
    bool merged = true;
    while (merged) {
      merged = false;
      TVexDequeList* c = current_;
      if (c->PrevList && c->PrevList->Count + c->Count <= h) {
        TVexDequeList* p = c->PrevList;
        // Worked out before the merge changes p->Count: index 3 behind a 20-item chunk becomes 23.
        int idx = c->CurrentIndex + p->Count;
        start_ -= p->Count;
        current_ = p;
        p->MergeNextListData();
        p->SetCurrentPosition(idx);
        DestroyChunk(c);
        merged = true;
        continue;
      }
      if (c->NextList && c->NextList->Count + c->Count <= h) {
        TVexDequeList* n = c->NextList;
        // The nodes are appended behind the cursor, so start_ and CurrentIndex still hold.
        c->MergeNextListData();
        DestroyChunk(n);
        merged = true;
      }
    }
  }
  // The owner's hook runs only once the deque is whole again, so a hook that
  // reads or changes the deque finds it consistent.
  if (data) DoDeleteData(data);
}

// Goes from the current chunk towards the key, comparing it with the chunk ends, and searches
// inside a chunk only when the key lies between them. Results mean the same as in
// TVexDequeList::FindPosition.
int TVexDeque::DoFindPosition(void* key) {
  if (!current_) return -1;
  for (;;) {
    TVexDequeList* c = current_;
    c->SetCurrentPosition(0);
    int c1 = DoCompareAB(key, c->GetCurrentData());
    if (c1 == 0) return 0;
    int c2 = c1;
    if (c->Count >= 2) {
      c->SetCurrentPosition(c->Count - 1);
      c2 = DoCompareAB(key, c->GetCurrentData());
      if (c2 == 0) return 0;
      if (c1 > 0 && c2 < 0) {
        // The cursor is already on the second item, just behind the key's place.
        if (c->Count == 2) return 1;
        return c->FindPosition(key);
      }
    }
    if (c1 < 0) {
      if (!c->PrevList) {
        c->SetCurrentPosition(0);
        return 1;
      }
      TVexDequeList* p = c->PrevList;
      p->SetCurrentPosition(p->Count - 1);
      // The key falls in the gap between two chunks. Without this test and its mirror below, the
      // loop would swing between them forever.
      if (DoCompareAB(key, p->GetCurrentData()) > 0) {
        c->SetCurrentPosition(0);
        return 1;
      }
      start_ -= p->Count;
      current_ = p;
    } else {
      if (!c->NextList) {
        c->SetCurrentPosition(c->Count - 1);
        return -1;
      }
      TVexDequeList* n = c->NextList;
      n->SetCurrentPosition(0);
      if (DoCompareAB(key, n->GetCurrentData()) < 0) {
        c->SetCurrentPosition(c->Count - 1);
        return -1;
      }
      start_ += c->Count;
      current_ = n;
    }
  }
}

void TVexDeque::Exchange(int position) {
  if (!current_) return;
  if (position < 0) position = 0;
  if (position > Count - 1) position = Count - 1;
  if (position == GetCurrentPosition()) return;
  // Moving the cursor frees no nodes, so a stays valid. Only the data pointers trade places, and
  // the cursor ends at position on the data it started with.
  TVexDequeNode* a = current_->CurrentNode;
  SetCurrentPosition(position);
  TVexDequeNode* b = current_->CurrentNode;
  std::swap(a->Data, b->Data);
}

// Without a handler every pair counts as equal, so a search stops at the first item it compares.
int TVexDeque::DoCompareAB(void* a, void* b) {
  int result = 0;
  if (OnCompareAB) OnCompareAB(this, result, a, b);
  return result;
}

void TVexDeque::DoDeleteData(void* data) {
  if (OnDeleteData) OnDeleteData(this, data);
}
