// QuickSort and QuickFind through the two events, against std::sort and
// std::lower_bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>

#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"

namespace {

// The key remembered by OnCacheCurrentValue, or set by hand for a search.
struct KeyEvents {
  explicit KeyEvents(TMDataSet& ds) : ds_(ds) {
    ds.OnCacheCurrentValue.Code = [this](TMCustomDataSet*) { Key = Current(); };
    ds.OnCompareCurrentValue.Code = [this](TMCustomDataSet*, TMDSCompareResult& r) {
      if (++Compares > MaxCompares) throw Exception("too many comparisons");
      const int c = Current();
      // How deep the sort went: the stack grows down from the first call.
      char here = 0;
      const auto at = reinterpret_cast<std::uintptr_t>(&here);
      if (Top == 0) Top = at;
      if (at < Top) Depth = std::max(Depth, Top - at);
      r = Key > c ? mcmpCacheGreater : Key < c ? mcmpCurrentGreater : mcmpCacheEqualsCurrent;
    };
  }
  int Current() const { return ds_.FieldByName("k")->GetAsInteger(); }

  int Key = 0;
  int Compares = 0;
  int MaxCompares = INT_MAX;
  std::uintptr_t Top = 0;
  std::uintptr_t Depth = 0;

 private:
  TMDataSet& ds_;
};

std::vector<int> RandomKeys(int n, int range, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(0, range);
  std::vector<int> keys(static_cast<std::size_t>(n));
  for (int& k : keys) k = d(gen) * 2;  // even: every odd key is absent
  return keys;
}

}  // namespace

TEST(Sorting, QuickSortMatchesStdSortAndDropsTheMarks) {
  for (int n : {1, 2, 3, 10, 57, 500}) {
    TMDataSet ds(nullptr);
    MakeKeyed(ds);
    KeyEvents ev(ds);
    std::vector<int> keys = RandomKeys(n, n / 3, static_cast<unsigned>(n));
    Fill(ds, keys);
    ds.SetPosition(n / 2);
    ds.SetBookmark(true);
    NoticeRecorder r(&ds);
    ds.QuickSort();
    EXPECT_EQ(ds.GetPosition(), 0) << n;
    EXPECT_TRUE(ds.Bookmarks()->GetIsEmpty()) << n;
    EXPECT_EQ(r.Log.front(), "begin");
    EXPECT_EQ(r.Log.back(), "end");
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(Keys(ds), keys) << n;
  }
}

TEST(Sorting, QuickFindMatchesLowerBound) {
  for (int n : {1, 2, 3, 4, 7, 64, 333}) {
    TMDataSet ds(nullptr);
    MakeKeyed(ds);
    KeyEvents ev(ds);
    std::vector<int> keys = RandomKeys(n, n / 2, 100u + static_cast<unsigned>(n));
    std::sort(keys.begin(), keys.end());
    Fill(ds, keys);
    for (int key = -3; key <= keys.back() + 3; ++key) {
      ds.SetPosition(0);
      ev.Key = key;
      ev.Compares = 0;
      const int result = ds.QuickFind();
      const int pos = ds.GetPosition();
      const int found = keys[static_cast<std::size_t>(pos)];
      const bool present = std::binary_search(keys.begin(), keys.end(), key);
      EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
      if (present) {
        EXPECT_EQ(result, 0) << n << " " << key;
        EXPECT_EQ(found, key);
        continue;
      }
      // Absent: the set ends beside the key's place, on the side it says.
      const auto lb = std::lower_bound(keys.begin(), keys.end(), key) - keys.begin();
      if (result == -1) {
        EXPECT_LT(found, key) << n << " " << key;
        EXPECT_EQ(pos, lb - 1) << n << " " << key;
      } else {
        ASSERT_EQ(result, 1) << n << " " << key;
        EXPECT_GT(found, key);
        EXPECT_EQ(pos, lb) << n << " " << key;
      }
      if (key < keys.front()) { EXPECT_EQ(pos, 0); }
      if (key > keys.back()) { EXPECT_EQ(pos, n - 1); }
      if (n == 1) { EXPECT_EQ(ev.Compares, 1); }
    }
  }
}

TEST(Sorting, EventsAreCheckedOnlyWhereNeeded) {
  TMDataSet ds(nullptr);
  MakeKeyed(ds);
  ds.Open();
  ds.QuickSort();  // empty: no check of the events
  EXPECT_EQ(ds.QuickFind(), -1);
  EXPECT_EQ(ds.GetPosition(), -1);
  Fill(ds, {3, 1, 2});
  EXPECT_EQ(CatchData([&] { ds.QuickSort(); }).Code, 347);
  ds.OnCompareCurrentValue.Code = [](TMCustomDataSet*, TMDSCompareResult&) {};
  EXPECT_EQ(CatchData([&] { ds.QuickSort(); }).Code, 347);
  ds.OnCompareCurrentValue.Clear();
  ds.OnCacheCurrentValue.Code = [](TMCustomDataSet*) {};
  EXPECT_EQ(CatchData([&] { ds.QuickFind(); }).Code, 348);
  ds.SetReadOnly(true);
  EXPECT_EQ(CatchData([&] { ds.QuickSort(); }).Code, 344);
}

TEST(Sorting, DeepInputsKeepTheStackShallowAndProgressSane) {
  const int n = 100000;
  std::vector<int> sorted(n), reversed(n), equal(n, 7), organ(n);
  for (int i = 0; i < n; ++i) {
    sorted[static_cast<std::size_t>(i)] = i;
    reversed[static_cast<std::size_t>(i)] = n - i;
    organ[static_cast<std::size_t>(i)] = i < n / 2 ? i : n - i;
  }
  for (const std::vector<int>* keys : {&sorted, &reversed, &equal, &organ}) {
    TMDataSet ds(nullptr);
    MakeKeyed(ds);
    KeyEvents ev(ds);
    // n log n comparisons with room to spare; a quadratic sort stops here
    // at once instead of running for minutes.
    ev.MaxCompares = 4 * n * 17;
    Fill(ds, *keys);
    int lastProgress = -1;
    bool inRange = true;
    ds.OnProgress.Code = [&](TMCustomDataSet*, int percent) {
      inRange = inRange && percent >= 0 && percent <= 100;
      lastProgress = percent;
    };
    ds.QuickSort();
    EXPECT_TRUE(inRange);
    EXPECT_GE(lastProgress, 0);
    // About 20 partition levels: far below what a recursion per record
    // would need.
    EXPECT_LT(ev.Depth, 256u * 1024u);
    std::vector<int> expected = *keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Keys(ds), expected);
  }
}

TEST(Sorting, AnAdversaryCannotMakeItQuadratic) {
  // McIlroy's adversary decides the keys while the sort runs: every key
  // starts undecided ("gas", above all decided ones) and is fixed, lowest
  // first, when it meets the record the sort seems to use as its pivot.
  // It drives any plain quicksort to n^2 comparisons; the sort must stay
  // near n log n and still order the keys it was given.
  const int n = 3000;
  const int gas = n;
  std::vector<int> value(n, gas);
  int solid = 0;
  int candidate = -1;
  long compares = 0;
  auto compare = [&](int x, int y) {
    ++compares;
    if (value[static_cast<std::size_t>(x)] == gas && value[static_cast<std::size_t>(y)] == gas)
      value[static_cast<std::size_t>(x == candidate ? x : y)] = solid++;
    if (value[static_cast<std::size_t>(x)] == gas) candidate = x;
    else if (value[static_cast<std::size_t>(y)] == gas) candidate = y;
    return value[static_cast<std::size_t>(x)] - value[static_cast<std::size_t>(y)];
  };
  TMDataSet ds(nullptr);
  MakeKeyed(ds);
  std::vector<int> ids(n);
  for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i;
  Fill(ds, ids);
  TMField* k = ds.FieldByName("k");
  int cached = 0;
  ds.OnCacheCurrentValue.Code = [&](TMCustomDataSet*) { cached = k->GetAsInteger(); };
  ds.OnCompareCurrentValue.Code = [&](TMCustomDataSet*, TMDSCompareResult& r) {
    const int c = compare(cached, k->GetAsInteger());
    r = c > 0 ? mcmpCacheGreater : c < 0 ? mcmpCurrentGreater : mcmpCacheEqualsCurrent;
  };
  ds.QuickSort();
  EXPECT_LT(compares, 20L * n * 12);
  int last = -1;
  for (int id : Keys(ds)) {
    EXPECT_GE(value[static_cast<std::size_t>(id)], last);
    last = value[static_cast<std::size_t>(id)];
  }
}
