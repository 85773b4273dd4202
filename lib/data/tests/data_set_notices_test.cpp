// The notices an attached control receives, in order.
#include <gtest/gtest.h>

#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"

using Log = std::vector<std::string>;

namespace {

// Fails to open after the descendant's storage was prepared.
class FailingOpen : public TMDataSet {
 public:
  FailingOpen() : TMDataSet(nullptr) {}
 protected:
  void DoActivate() override {
    // The base runs first, so the exception arrives when there is already storage to undo.
    TMDataSet::DoActivate();
    throw Exception("no storage");
  }
};

}  // namespace

TEST(DataSetNotices, OpenCloseAndRaisingReceivers) {
  TMDataSet ds(nullptr);
  MakeKeyed(ds);
  NoticeRecorder r(&ds);
  ds.Open();
  ds.Open();  // already open: nothing
  EXPECT_EQ(r.Log, (Log{"opened"}));
  EXPECT_EQ(ds.FieldByName("k")->DSIndex(), 0);

  r.Log.clear();
  // The recorder logs the notice before it raises, so "closing" is still in the log. Close is not
  // wrapped here: an exception escaping from it would fail the test.
  r.RaiseOn = mdiaClosing;
  ds.Close();  // the receiver's failure does not keep the set open
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.GetPosition(), -1);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("k")->DSIndex(), -1);
  EXPECT_EQ(r.Log, (Log{"closing"}));
}

TEST(DataSetNotices, ARaisingActivationLeavesTheSetClosedAndItsFieldsReset) {
  FailingOpen ds;
  MakeKeyed(ds);
  NoticeRecorder r(&ds);
  // The exception reaches the caller, but only after the slots are back at -1. The opened notice
  // follows a successful activation, so the log stays empty.
  EXPECT_THROW(ds.Open(), Exception);
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("k")->DSIndex(), -1);
  EXPECT_EQ(ds.FieldByName("t")->DSIndex(), -1);
  EXPECT_TRUE(r.Log.empty());
}

TEST(DataSetNotices, AttachingMovingAndForeignNotices) {
  TMDataSet a(nullptr), b(nullptr);
  NoticeRecorder r;
  r.Link.SetDataSet(&a);
  r.Link.SetDataSet(&a);  // the same set: nothing
  EXPECT_EQ(r.Log, (Log{"attached"}));
  EXPECT_EQ(a.InterfaceCount(), 1);

  r.Log.clear();
  std::vector<TMCustomDataSet*> seen;
  // The recorder's own handler is kept so that the wrapper below can forward to it and the log
  // goes on filling.
  auto record = r.Link.OnNotify.Code;
  r.Link.OnNotify.Code = [&](TMDataInterface* i, TMDataInterfaceAction act, int p) {
    seen.push_back(i->DataSet());
    record(i, act, p);
  };
  r.Link.SetDataSet(&b);
  EXPECT_EQ(r.Log, (Log{"detached", "attached"}));
  // During "detached" the link still names the old set, and during "attached" it already names the
  // new one. A receiver can therefore ask the link which set a notice is about.
  EXPECT_EQ(seen, (std::vector<TMCustomDataSet*>{&a, &b}));
  EXPECT_EQ(a.InterfaceCount(), 0);
  EXPECT_EQ(b.InterfaceCount(), 1);

  r.Log.clear();
  // Notices are filtered by sender: one from a set other than the attached one, or from null, is
  // dropped.
  r.Link.NotifyOwner(&a, mdiaOpened, 0);  // not the attached set
  r.Link.NotifyOwner(nullptr, mdiaOpened, 0);
  a.BeginUpdate();
  EXPECT_TRUE(r.Log.empty());
  b.BeginUpdate();
  EXPECT_EQ(r.Log, (Log{"begin"}));
  r.Link.OnNotify.Code = record;  // `seen` goes before the link does
}

TEST(DataSetNotices, DestroyingTheSetDetachesFirstSoClosingReachesNoOne) {
  NoticeRecorder r;
  {
    TMDataSet ds(nullptr);
    MakeKeyed(ds);
    r.Link.SetDataSet(&ds);
    // The set is left open with two records, so its destructor has a real close to do. The notices
    // of filling are cleared away before that.
    Fill(ds, {1, 2});
    r.Log.clear();
  }
  EXPECT_EQ(r.Log, (Log{"detached"}));
  EXPECT_EQ(r.Link.DataSet(), nullptr);
}

TEST(DataSetNotices, DestroyingTheInterfaceLeavesTheSet) {
  TMDataSet ds(nullptr);
  {
    NoticeRecorder r(&ds);
    EXPECT_EQ(ds.InterfaceCount(), 1);
  }
  EXPECT_EQ(ds.InterfaceCount(), 0);
  ds.Open();  // no dangling receiver
  ds.Close();
}

TEST(DataSetNotices, RecordOperationsAndTheirNotices) {
  TMDataSet ds(nullptr);
  MakeKeyed(ds);
  NoticeRecorder r(&ds);
  Fill(ds, {10, 20, 30});
  // Fill opens the closed set, and each record then gives two notices: one for the append and one
  // for writing its key into field 0.
  EXPECT_EQ(r.Log, (Log{"opened", "appended", "field 0", "appended", "field 0", "appended", "field 0"}));

  r.Log.clear();
  ds.SetPosition(1);
  ds.SetPosition(1);  // no change: nothing
  ds.SetBookmark(true);
  ds.Delete();
  // The second "bookmark 1" comes from Delete, which removes the mark of the doomed record before
  // it reports the deletion.
  EXPECT_EQ(r.Log, (Log{"position", "bookmark 1", "bookmark 1", "deleted"}));

  r.Log.clear();
  ds.BeginScrollUpdate();
  ds.SetPosition(0);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 1);
  ds.EndScrollUpdate();
  // Ending the scroll update returns to position 1, where it began. That return is the second
  // "position" in the log, sent before the closing "scroll".
  EXPECT_EQ(ds.GetPosition(), 1);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(r.Log, (Log{"scroll", "position", "position", "scroll"}));

  r.Log.clear();
  ds.Clear();
  EXPECT_EQ(r.Log, (Log{"begin", "deleted", "deleted", "end"}));
  EXPECT_TRUE(ds.Eof());
  r.Log.clear();
  ds.Clear();  // empty: nothing
  EXPECT_TRUE(r.Log.empty());
}

TEST(DataSetNotices, AClearWhoseDeletionRaisesStillEndsTheBatch) {
  TMDataSet ds(nullptr);
  MakeKeyed(ds);
  Fill(ds, {1, 2, 3});
  // Only the addresses of these two serve as private data; the handler compares them and raises
  // for b alone.
  int a = 0, b = 0;
  ds.SetPosition(0);
  ds.SetData(&a);
  ds.SetPosition(1);
  ds.SetData(&b);
  ds.OnDeleteData.Code = [&](TMCustomDataSet*, void* p) {
    if (p == &b) throw Exception("cannot free");
  };
  ds.SetPosition(0);
  NoticeRecorder r(&ds);
  EXPECT_THROW(ds.Clear(), Exception);
  EXPECT_EQ(r.Log, (Log{"begin", "deleted", "end"}));
  // Three records, one "deleted" notice and one record left: the record whose data raised is gone
  // too, but without a notice. "end" is still sent, so receivers do not stay in a batch.
  EXPECT_EQ(ds.GetCount(), 1);  // the records already deleted stay deleted
  // The remaining record is still to be freed when the set is destroyed, and by then b, which the
  // handler refers to, no longer exists.
  ds.OnDeleteData.Clear();
}
