/*
 * Drives the deque, integer set, integer list and string buffer through seeded random or
 * hand-picked operations and checks them against standard containers or known results. The random
 * tests apply each operation to the tested object and to a plain model, then compare what the
 * object reports, so a mismatch shows up close to the step that caused it. Fixed seeds make a
 * failing step repeatable. The deque works through a cursor, so its tests also model where that
 * cursor lands, and reading the contents moves it. The last test only prints timings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <climits>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include "lib/foundation/vex_deque.h"
#include "lib/foundation/vex_integers.h"

namespace {

// Data pointers are small integers cast to pointers; the deque never
// dereferences them without the owner's hooks.
void* P(long v) { return reinterpret_cast<void*>(v); }
long V(void* p) { return reinterpret_cast<long>(p); }

// Reads through the cursor, so a non-empty deque is left standing on its last element; a caller
// that goes on using the cursor has to put it back.
std::vector<long> Contents(TVexDeque& d) {
  std::vector<long> out;
  for (int i = 0; i < d.Count; ++i) {
    d.SetCurrentPosition(i);
    out.push_back(V(d.GetCurrentData()));
  }
  return out;
}

}  // namespace

// The model keeps its own cursor index, -1 while empty, and applies the deque's cursor rules by
// hand. Several chunk sizes run the same checks so that splits and joins fall in different places.
TEST(VexDeque, RandomOperationsMatchStdDeque) {
  for (int chunk : {0, 2, 3, 4, 7, 16}) {
    std::mt19937 rng(1234 + chunk);
    TVexDeque d(chunk);
    std::vector<long> deleted;
    d.OnDeleteData = [&](TVexDeque*, void* p) { deleted.push_back(V(p)); };
    std::deque<long> model;
    int cursor = -1;
    long next = 1;
    for (int step = 0; step < 6000; ++step) {
      int op = static_cast<int>(rng() % 10);
      if (op < 3) {  // move
        // Targets run from -3 to size + 2, so both ends get clamped: with 4 elements the range is
        // -3..6 and the cursor must end in 0..3.
        int target = model.empty() ? 0 : static_cast<int>(rng() % (model.size() + 6)) - 3;
        d.SetCurrentPosition(target);
        if (!model.empty()) cursor = std::clamp(target, 0, static_cast<int>(model.size()) - 1);
      } else if (op < 5) {
        // Values count up from 1 and are not reused, so a lost, doubled or misplaced element
        // cannot pass for another one.
        long v = next++;
        d.DoInsertBeforeCurrent(P(v));
        if (model.empty()) cursor = 0;
        // The new element takes the cursor's index and pushes the old current one back, so the
        // index stays the same but now names the new element.
        model.insert(model.begin() + cursor, v);
      } else if (op < 7) {
        long v = next++;
        d.DoInsertAfterCurrent(P(v));
        // Inserting after also makes the new element current: the cursor steps forward by one,
        // except in an empty deque, where the element lands at 0.
        if (model.empty()) cursor = 0;
        else ++cursor;
        model.insert(model.begin() + cursor, v);
      } else if (op < 9) {
        deleted.clear();
        d.DoDeleteCurrent();
        if (!model.empty()) {
          // The delete hook must fire exactly once, with the element under the cursor; on an empty
          // deque it must not fire at all.
          ASSERT_EQ(deleted, std::vector<long>{model[cursor]});
          model.erase(model.begin() + cursor);
          // The index stays put, so the following element becomes current. Only when the last one
          // goes does the cursor step back, and deleting the sole element gives -1, the empty
          // state.
          if (cursor > static_cast<int>(model.size()) - 1) cursor = static_cast<int>(model.size()) - 1;
        } else {
          ASSERT_TRUE(deleted.empty());
        }
      } else if (!model.empty()) {
        int pos = static_cast<int>(rng() % model.size());
        d.Exchange(pos);
        std::swap(model[cursor], model[pos]);
        // The cursor travels with its element, so the current data is the same before and after
        // the exchange.
        cursor = pos;
      }
      ASSERT_EQ(d.Count, static_cast<int>(model.size()));
      ASSERT_EQ(d.GetCurrentPosition(), model.empty() ? -1 : cursor) << "chunk " << chunk << " step " << step;
      if (!model.empty()) {
        ASSERT_EQ(V(d.GetCurrentData()), model[cursor]);
      }
      if (step % 500 == 0) {
        ASSERT_EQ(Contents(d), std::vector<long>(model.begin(), model.end()));
        // The walk in Contents left the deque on its last element while the model's cursor did not
        // move; without this the next step would start from different places.
        if (!model.empty()) d.SetCurrentPosition(cursor);
      }
    }
    ASSERT_EQ(Contents(d), std::vector<long>(model.begin(), model.end()));
    deleted.clear();
    d.Clear();
    std::vector<long> expect(model.rbegin(), model.rend());  // last element first
    EXPECT_EQ(deleted, expect);
    EXPECT_TRUE(d.GetIsEmpty());
    EXPECT_EQ(d.GetCurrentPosition(), -1);
  }
}

TEST(VexDeque, EmptyDequeAndClamping) {
  TVexDeque d(1);
  EXPECT_EQ(d.ChunkSize, 2);
  EXPECT_EQ(d.DoFindPosition(P(5)), -1);
  EXPECT_EQ(d.GetCurrentData(), nullptr);
  // Deleting and exchanging on an empty deque must be harmless; the insertion that follows shows
  // it still works.
  d.DoDeleteCurrent();
  d.Exchange(3);
  d.DoInsertAfterCurrent(P(10));
  EXPECT_EQ(d.GetCurrentPosition(), 0);
  // Each insertion becomes current, so inserting after it again appends: the deque ends up holding
  // 10..19 in order.
  for (long v = 11; v < 20; ++v) d.DoInsertAfterCurrent(P(v));
  d.SetCurrentPosition(-5);
  EXPECT_EQ(d.GetCurrentPosition(), 0);
  d.SetCurrentPosition(d.Count + 3);
  EXPECT_EQ(d.GetCurrentPosition(), d.Count - 1);
  // Without a compare hook everything is "equal": found at the first compared.
  EXPECT_EQ(d.DoFindPosition(P(99)), 0);
  // Deleting the last element leaves the cursor on the new last one.
  d.SetCurrentPosition(d.Count - 1);
  d.DoDeleteCurrent();
  EXPECT_EQ(d.GetCurrentPosition(), d.Count - 1);
  EXPECT_EQ(V(d.GetCurrentData()), 18);
  // Index 3 holds 13; once it is deleted, 14 moves into that index and becomes current.
  d.SetCurrentPosition(3);
  d.DoDeleteCurrent();
  EXPECT_EQ(d.GetCurrentPosition(), 3);
  EXPECT_EQ(V(d.GetCurrentData()), 14);
}

TEST(VexDeque, SortedInsertionThroughFindPosition) {
  for (int chunk : {2, 4, 5, 64}) {
    TVexDeque d(chunk);
    d.OnCompareAB = [](TVexDeque*, int& r, void* a, void* b) { r = V(a) < V(b) ? -1 : (V(a) > V(b) ? 1 : 0); };
    std::mt19937 rng(chunk);
    std::set<long> model;
    for (int i = 0; i < 2000; ++i) {
      long v = static_cast<long>(rng() % 700);
      // The search leaves the cursor beside the place where the value belongs: 0 means it stands
      // on an equal element, 1 that the value goes before it, -1 after it. An empty deque gives
      // -1, so the first value takes the insert-after path.
      int r = d.DoFindPosition(P(v));
      ASSERT_EQ(r == 0, model.count(v) == 1);
      if (r == 0) {
        ASSERT_EQ(V(d.GetCurrentData()), v);
      } else if (r == 1) {
        d.DoInsertBeforeCurrent(P(v));
      } else {
        d.DoInsertAfterCurrent(P(v));
      }
      model.insert(v);
    }
    EXPECT_EQ(Contents(d), std::vector<long>(model.begin(), model.end()));
  }
}

TEST(VexDeque, DeleteHookMayUseTheDeque) {
  TVexDeque d(4);
  for (long v = 1; v <= 30; ++v) d.DoInsertAfterCurrent(P(v));
  std::vector<int> countsSeen;
  d.OnDeleteData = [&](TVexDeque* sender, void*) {
    // The count is already lowered when the hook runs: deleting one of 30 elements shows 29.
    countsSeen.push_back(sender->Count);
    // Walking the deque from inside the hook must find it whole.
    for (int i = 0; i < sender->Count; ++i) sender->SetCurrentPosition(i);
  };
  d.SetCurrentPosition(5);
  d.DoDeleteCurrent();
  EXPECT_EQ(countsSeen, std::vector<int>{29});
  d.Clear();
  EXPECT_EQ(d.Count, 0);
  // One call came from the single delete and 29 from Clear, even though the hook kept moving the
  // cursor in between.
  EXPECT_EQ(countsSeen.size(), 30u);
}

TEST(VexSetOfIntegers, MatchesStdSet) {
  TVexSetOfIntegers s(8);
  std::set<int> model;
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    int v = static_cast<int>(rng() % 500) - 250;
    if (rng() % 3 == 0) {
      s.Remove(v);
      model.erase(v);
    } else {
      s.Add(v);
      model.insert(v);
    }
    // Building the table only now and then makes lookups run both with it and without it, since a
    // change discards it.
    if (i % 97 == 0) s.BuildTab();
    ASSERT_EQ(s.GetCount(), static_cast<int>(model.size()));
    // Probes span -260..259 while stored values span -250..249, so some fall outside the set at
    // either end.
    int probe = static_cast<int>(rng() % 520) - 260;
    auto it = model.find(probe);
    ASSERT_EQ(s.IndexOf(probe), it == model.end() ? -1 : static_cast<int>(std::distance(model.begin(), it)));
    int n = probe;
    auto up = model.upper_bound(probe);
    ASSERT_EQ(s.GetNext(n), up != model.end());
    // GetNext looks for the nearest value strictly above n, which need not be in the set itself;
    // on failure n keeps its value.
    ASSERT_EQ(n, up != model.end() ? *up : probe);
    int p = probe;
    // lower_bound finds the first value not below the probe, so the one before it is the nearest
    // strictly smaller value, as GetPrevious must return.
    auto lo = model.lower_bound(probe);
    bool hasPrev = lo != model.begin();
    ASSERT_EQ(s.GetPrevious(p), hasPrev);
    ASSERT_EQ(p, hasPrev ? *std::prev(lo) : probe);
  }
  TVexSetOfIntegers copy(s);
  std::vector<int> walked;
  int v;
  for (bool ok = copy.GetFirst(v); ok; ok = copy.GetNext(v)) walked.push_back(v);
  EXPECT_EQ(walked, std::vector<int>(model.begin(), model.end()));
}

TEST(VexSetOfIntegers, LookupTableAndExtremes) {
  TVexSetOfIntegers s(4);
  s.Add(10);
  s.BuildTab();
  EXPECT_FALSE(s.HasTab());  // one value never gets a table
  s.Add(20);
  s.BuildTab();
  ASSERT_TRUE(s.HasTab());
  struct Case { int value, result, position; };
  // The result compares the element at the returned position with the value sought. With 10 and 20
  // stored, 15 stops at position 0 with -1 because 10 is smaller, while 5 stops there with 1
  // because 10 is larger.
  for (Case c : {Case{15, -1, 0}, Case{5, 1, 0}, Case{25, -1, 1}, Case{20, 0, 1}}) {
    int p = -7;
    EXPECT_EQ(s.FindPositionInTab(p, c.value), c.result) << c.value;
    EXPECT_EQ(p, c.position) << c.value;
  }
  s.Add(10);  // present: unchanged, but a change all the same
  EXPECT_FALSE(s.HasTab());

  s.Add(INT_MAX);
  s.Add(INT_MIN);
  // The set is now INT_MIN, 10, 20, INT_MAX. Stepping past either extreme must fail rather than
  // wrap round, with the table and without it.
  for (bool tab : {false, true}) {
    if (tab) s.BuildTab();
    int v = INT_MAX;
    EXPECT_FALSE(s.GetNext(v));
    EXPECT_EQ(v, INT_MAX);
    v = INT_MIN;
    EXPECT_FALSE(s.GetPrevious(v));
    v = INT_MAX - 1;
    EXPECT_TRUE(s.GetNext(v));
    EXPECT_EQ(v, INT_MAX);
    v = 12;
    EXPECT_TRUE(s.GetNext(v));
    EXPECT_EQ(v, 20);
  }
  TVexSetOfIntegers other(4);
  other.Add(10);
  other.Add(99);
  // Only 10 is shared, so four values become three; 99 is absent and is ignored.
  s.RemoveSet(other);
  EXPECT_EQ(s.GetCount(), 3);
  s.Remove(12345);
  EXPECT_EQ(s.GetCount(), 3);
}

TEST(VexListOfIntegers, MatchesVector) {
  TVexListOfIntegers l(5);
  std::vector<int> model;
  EXPECT_EQ(l.Add(7), 0);
  model.push_back(7);
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    int op = static_cast<int>(rng() % 4);
    if (op < 2) {
      ASSERT_EQ(l.Add(i), static_cast<int>(model.size()));
      model.push_back(i);
    } else if (op == 2 && !model.empty()) {
      int idx = static_cast<int>(rng() % model.size());
      l.Delete(idx);
      model.erase(model.begin() + idx);
    } else if (!model.empty()) {
      int idx = static_cast<int>(rng() % model.size());
      l.SetValues(idx, -i);
      model[idx] = -i;
    }
  }
  ASSERT_EQ(l.GetCount(), static_cast<int>(model.size()));
  for (int i = 0; i < l.GetCount(); ++i) ASSERT_EQ(l.GetValues(i), model[i]);
  if (!model.empty()) {
    // An index past the end reads the last element.
    EXPECT_EQ(l.GetValues(l.GetCount() + 10), model.back());
  }
}

TEST(MStrBuffer, BlocksAndZeroBytes) {
  TMStrBuffer b;
  EXPECT_EQ(b.Data(), "");
  std::string s64(64, 'x');
  b.AddStr(s64);
  EXPECT_EQ(b.Data(), s64);
  b.AddChar('y');
  EXPECT_EQ(b.Data(), s64 + "y");
  EXPECT_EQ(b.Data(), s64 + "y");  // may be asked again
  // A length of -1 means up to the terminating zero, so only "abc" is added.
  b.AddBuff("abc\0def", -1);
  EXPECT_EQ(b.Data(), s64 + "yabc");
  b.Clear();
  // The explicit length 3 keeps the zero byte; built from the literal alone, the string would end
  // after "a".
  std::string withZero("a\0b", 3);
  for (int i = 0; i < 50; ++i) b.AddStr(withZero);
  std::string expect;
  for (int i = 0; i < 50; ++i) expect += withZero;
  EXPECT_EQ(b.Data(), expect);  // zero characters are kept
}

// Prints what cursor moves cost on a large deque; the chunks and the saved
// starting points keep a move to a walk over chunks plus one chunk. No timed
// assertion: the figure is for reading.
TEST(VexDeque, MeasuredCursorMoves) {
  constexpr int kCount = 200000;
  TVexDeque d(64);
  // Values are appended in index order, so the element at index i holds i and a move can be
  // checked without a second container.
  for (long v = 0; v < kCount; ++v) d.DoInsertAfterCurrent(P(v));
  std::mt19937 rng(11);
  long sum = 0;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kMoves = 20000;
  for (int i = 0; i < kMoves; ++i) {
    int target = static_cast<int>(rng() % kCount);
    d.SetCurrentPosition(target);
    sum += V(d.GetCurrentData()) - target;  // stays 0 when every move lands right
  }
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(sum, 0);
  std::printf("[ measured ] %d random moves over %d elements (chunk 64): %lld us, %.2f us per move\n", kMoves, kCount,
              static_cast<long long>(us), static_cast<double>(us) / kMoves);
}
