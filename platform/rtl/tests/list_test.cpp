#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/list.h"

namespace {

// Records what the list reports to a derived class.
class TRecordingList : public TList {
 public:
  std::vector<std::pair<void*, TListNotification>> log;

 protected:
  void Notify(void* item, TListNotification action) override { log.emplace_back(item, action); }
};

int a = 1, b = 2, c = 3;

std::vector<void*> Items(const TList& l) { return l.Vector(); }

}  // namespace

TEST(List, AddInsertDeleteAndSearch) {
  TList l;
  EXPECT_EQ(l.Add(&a), 0);
  EXPECT_EQ(l.Add(&c), 1);
  l.Insert(1, &b);
  l.Add(nullptr);
  l.Add(&a);
  EXPECT_EQ(Items(l), (std::vector<void*>{&a, &b, &c, nullptr, &a}));
  EXPECT_EQ(l.IndexOf(&a), 0);
  EXPECT_EQ(l.IndexOf(&c), 2);
  EXPECT_EQ(l.IndexOf(nullptr), 3);
  EXPECT_EQ(l.Remove(&a), 0);  // the first occurrence
  EXPECT_EQ(l.IndexOf(&a), 3);
  EXPECT_EQ(l.Remove(&a), 3);
  EXPECT_EQ(l.Remove(&a), -1);
  l.Pack();
  EXPECT_EQ(Items(l), (std::vector<void*>{&b, &c}));
  l.Exchange(0, 1);
  EXPECT_EQ(l.First(), &c);
  EXPECT_EQ(l.Last(), &b);
  l.Add(&a);
  l.Move(2, 0);
  EXPECT_EQ(Items(l), (std::vector<void*>{&a, &c, &b}));
  l.SetCount(5);
  EXPECT_EQ(l[4], nullptr);
  l.SetCount(1);
  EXPECT_EQ(Items(l), (std::vector<void*>{&a}));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(List, IndexErrors) {
  TList l;
  l.Add(&a);
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"List index out of bounds (1)", [&] { l.Items(1); }},
      {"List index out of bounds (-1)", [&] { l.Delete(-1); }},
      {"List index out of bounds (3)", [&] { l.Insert(3, &b); }},
      {"List index out of bounds (2)", [&] { l.Exchange(0, 2); }},
      {"List index out of bounds (0)", [&] {
         TList empty;
         empty.First();
       }},
      {"List count out of bounds (-1)", [&] { l.SetCount(-1); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const EListError& e) {
      EXPECT_EQ(WideToUtf8(e.Message()), c.what);
    }
  }
  EXPECT_EQ(l.Count(), 1);
}

TEST(List, NotifiesDerivedLists) {
  TRecordingList l;
  l.Add(&a);
  l.Add(nullptr);  // null items are not reported
  l.Add(&b);
  l.Delete(0);
  EXPECT_EQ(l.Extract(&b), &b);
  EXPECT_EQ(l.Extract(&c), nullptr);
  l.Add(&c);
  l.SetItems(1, &a);
  l.Clear();
  using P = std::pair<void*, TListNotification>;
  EXPECT_EQ(l.log, (std::vector<P>{{&a, lnAdded},
                                   {&b, lnAdded},
                                   {&a, lnDeleted},
                                   {&b, lnExtracted},
                                   {&c, lnAdded},
                                   {&c, lnDeleted},
                                   {&a, lnAdded},
                                   {&a, lnDeleted}}));
}

TEST(List, SortIsStable) {
  struct Rec {
    int key;
    int order;
  };
  Rec r[] = {{2, 0}, {1, 1}, {2, 2}, {0, 3}, {1, 4}};
  TList l;
  for (Rec& x : r) l.Add(&x);
  TListSortCompare byKey = [](void* x, void* y) { return static_cast<Rec*>(x)->key - static_cast<Rec*>(y)->key; };
  l.Sort(byKey);
  std::vector<int> order;
  for (int i = 0; i < l.Count(); ++i) order.push_back(static_cast<Rec*>(l[i])->order);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));
  TList copy;
  copy.Assign(l);
  EXPECT_EQ(copy.Vector(), l.Vector());
}
