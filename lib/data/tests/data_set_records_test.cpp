// Walking, positioning, deleting, exchanging and marking records of the
// in-memory data set, and its private data and external record.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/data/tests/data_test_support.h"
#include "lib/data/tests/memory_data_set_support.h"

namespace {

// The set starts closed and a test opens it directly or through Fill. As a member it outlives the
// locals of the test body, which matters for handlers that capture those locals.
class Records : public ::testing::Test {
 protected:
  void SetUp() override { MakeKeyed(ds); }
  TMDataSet ds{nullptr};
};

// Returns the marked positions in the order the bookmark list holds them, so the comparisons below
// check their ascending order as well.
std::vector<int> Marks(TMDataSet& ds) {
  std::vector<int> m;
  for (int i = 0; i < ds.Bookmarks()->GetCount(); ++i) m.push_back(ds.Bookmarks()->GetValues(i));
  return m;
}

}  // namespace

TEST_F(Records, WalkingAndPositioning) {
  ds.Open();
  ds.First();  // empty
  EXPECT_EQ(ds.GetPosition(), -1);
  EXPECT_TRUE(ds.Eof());
  Fill(ds, {0, 1, 2, 3, 4});
  EXPECT_EQ(ds.GetPosition(), 4);  // the appended record is current

  // Stepping off the end raises Eof but leaves the last record current; a further step changes
  // nothing.
  ds.Next();  // past the last
  EXPECT_EQ(ds.GetPosition(), 4);
  EXPECT_TRUE(ds.Eof());
  ds.Next();
  EXPECT_EQ(ds.GetPosition(), 4);
  EXPECT_EQ(Keys(ds), (std::vector<int>{0, 1, 2, 3, 4}));

  // Positions out of range are clamped to the nearest record: 100 becomes 4 and -5 becomes 0.
  ds.SetPosition(100);
  EXPECT_EQ(ds.GetPosition(), 4);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 4);
  ds.SetPosition(-5);
  EXPECT_EQ(ds.GetPosition(), 0);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 0);
}

TEST_F(Records, DeletingTheLastAndTheOnlyRecord) {
  Fill(ds, {0, 1, 2});
  ds.SetPosition(2);
  ds.Delete();
  // No record follows the deleted one, so the position steps back from 2 to 1.
  EXPECT_EQ(ds.GetPosition(), 1);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 1);
  ds.SetPosition(0);
  ds.Delete();  // the following record becomes current
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 1);
  ds.Delete();
  EXPECT_EQ(ds.GetPosition(), -1);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(CatchData([&] { ds.Delete(); }).Code, 343);
}

TEST_F(Records, MarksFollowDeletionsAndExchanges) {
  Fill(ds, {0, 1, 2, 3, 4});
  for (int p : {1, 2, 4}) {
    ds.SetPosition(p);
    ds.SetBookmark(true);
  }
  // The mark on 2 goes with its record, and the mark on 4 moves down to 3 with the record it
  // belongs to. The mark on 1 lies before the gap and stays.
  ds.SetPosition(2);
  ds.Delete();
  EXPECT_EQ(Marks(ds), (std::vector<int>{1, 3}));
  EXPECT_EQ(Keys(ds), (std::vector<int>{0, 1, 3, 4}));

  // records 0 1 3 4, marks on 1 and 3 (keys 1 and 4)
  ds.SetPosition(1);
  NoticeRecorder r(&ds);
  ds.Exchange(100);  // beyond the end: with the last record
  EXPECT_EQ(r.Log.front(), "begin");
  EXPECT_EQ(r.Log.back(), "end");
  // The current record stays current and takes its new place: key 1 moves from position 1 to 3,
  // and the position follows it.
  EXPECT_EQ(ds.GetPosition(), 3);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 1);
  EXPECT_EQ(Keys(ds), (std::vector<int>{0, 4, 3, 1}));
  EXPECT_EQ(Marks(ds), (std::vector<int>{1, 3}));  // keys 4 and 1 kept theirs

  ds.SetPosition(0);
  // Only one of the two records is marked here, so the move shows: key 4 takes its mark from
  // position 1 to 0, while the mark on 3 is untouched. The exchange before joined two marked
  // records and left the same positions marked.
  ds.Exchange(1);
  EXPECT_EQ(Keys(ds), (std::vector<int>{4, 0, 3, 1}));
  EXPECT_EQ(Marks(ds), (std::vector<int>{0, 3}));

  ds.SetPosition(2);
  r.Log.clear();
  // Not even a begin and end pair is sent when there is nothing to exchange.
  ds.Exchange(2);  // onto itself
  EXPECT_TRUE(r.Log.empty());
  EXPECT_EQ(ds.GetPosition(), 2);

  ds.Close();
  EXPECT_TRUE(ds.Bookmarks()->GetIsEmpty());
  // Asking a closed set for the current mark answers false instead of raising.
  EXPECT_FALSE(ds.GetBookmark());
}

TEST_F(Records, StateChecks) {
  // The codes tell the states apart: 341 for a closed set, 343 for an open set without a current
  // record and 344 for a read-only one.
  EXPECT_EQ(CatchData([&] { ds.Append(); }).Code, 341);
  EXPECT_EQ(CatchData([&] { ds.Exchange(0); }).Code, 341);
  EXPECT_EQ(CatchData([&] { ds.QuickFind(); }).Code, 341);
  ds.Open();
  EXPECT_EQ(CatchData([&] { ds.SetBookmark(true); }).Code, 343);
  EXPECT_EQ(CatchData([&] { ds.Exchange(0); }).Code, 343);
  ds.SetReadOnly(true);
  EXPECT_EQ(CatchData([&] { ds.Append(); }).Code, 344);
  // The set is empty, and Clear on an empty writable set does nothing. The read-only check must
  // therefore come before the check for records.
  EXPECT_EQ(CatchData([&] { ds.Clear(); }).Code, 344);
  EXPECT_EQ(ds.GetCount(), 0);
}

TEST_F(Records, PrivateDataIsOfferedOncePerRecordOnClose) {
  std::vector<void*> freed;
  ds.OnDeleteData.Code = [&](TMCustomDataSet* sender, void* p) {
    EXPECT_EQ(sender, &ds);
    freed.push_back(p);
  };
  int a = 0, b = 0;
  ds.SetData(&a);  // closed: ignored
  EXPECT_EQ(ds.GetData(), nullptr);
  Fill(ds, {0, 1, 2});
  ds.SetPosition(0);
  ds.SetData(&a);
  ds.SetPosition(2);
  ds.SetData(&b);
  EXPECT_EQ(ds.GetData(), &b);
  ds.Close();
  // Closing frees from the last record to the first. The middle record never got private data, so
  // the handler is not called for it.
  EXPECT_EQ(freed, (std::vector<void*>{&b, &a}));
  ds.Open();
  EXPECT_EQ(ds.GetCount(), 0);
  ds.Close();
  // Closing again without records offers nothing, so no pointer is freed twice.
  EXPECT_EQ(freed.size(), 2u);

  freed.clear();
  Fill(ds, {7});
  ds.SetData(&a);
  // Deleting a single record offers its private data just as closing does.
  ds.Delete();
  EXPECT_EQ(freed, (std::vector<void*>{&a}));
}

TEST_F(Records, TheBaseStoresNoPrivateData) {
  // Overrides only what is needed to create an instance and leaves private data alone, so SetData
  // reaches the base's own handling.
  struct Bare : TMCustomDataSet {
    Bare() : TMCustomDataSet(nullptr) {}
    bool IsCurrentFieldNull(int, int) const override { return true; }
    AnsiString GetCurrentStringFieldValue(int, int) const override { return {}; }
    int GetCurrentIntegerFieldValue(int, int) const override { return 0; }
    double GetCurrentFloatFieldValue(int, int) const override { return 0; }
    mextended GetCurrentExtendedFieldValue(int, int) const override { return 0; }
    TDateTime GetCurrentDateTimeFieldValue(int, int) const override { return 0.0; }
    int DoGetCount() const override { return 0; }
    void DoActivate() override {}
    void DoDeactivate() override {}
    int GetRealPosition() const override { return -1; }
  } bare;
  // The base refuses even a null pointer on a closed set, unlike the in-memory set, which ignores
  // the call when closed. The parameter carries the class name, so the message can name the class.
  const RaisedData r = CatchData([&] { bare.SetData(nullptr); });
  EXPECT_EQ(r.Code, 346);
  EXPECT_EQ(r.Param, AnsiString(WideToAnsi(bare.ClassName())));
  EXPECT_EQ(bare.GetData(), nullptr);
}

TEST_F(Records, NewRecordsReadNullAndSetNullFreesTheBox) {
  // The fields are added while the set is closed, so opening gives them slots like the others.
  TMField* d = ds.Fields()->Add();
  d->SetName("d");
  d->SetType(mftDateTime);
  TMField* f = ds.Fields()->Add();
  f->SetName("f");
  f->SetType(mftFloat);
  Fill(ds, {1});
  // Nothing is written to this second record, so its fields show what a new record holds.
  ds.Append();
  for (int i = 0; i < ds.GetFieldCount(); ++i) EXPECT_TRUE(ds.Fields()->GetFields(i)->GetIsNull()) << i;
  // A null date does not read as 0 but as the day number 25569.
  EXPECT_EQ(static_cast<double>(d->GetAsDateTime()), 25569.0);
  ds.FieldByName("t")->SetAsString("abc");
  f->SetAsFloat(2.5);
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "abc");
  // After SetNull, the earlier "abc" and 2.5 must not show through: the reads give the defaults of
  // their types.
  ds.FieldByName("t")->SetNull();
  f->SetNull();
  EXPECT_TRUE(ds.FieldByName("t")->GetIsNull());
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "");
  EXPECT_EQ(f->GetAsFloat(), 0.0);
}

TEST_F(Records, AnExternalRecordTakesOverReadsAndWritesUntilItGoes) {
  Fill(ds, {10, 20, 30});
  // The call returns the external record that was in force before it, here none.
  EXPECT_EQ(ds.UseExternalIndex(nullptr), nullptr);
  ds.SetPosition(0);
  void* first = ds.GetExternalIndexData();
  ASSERT_NE(first, nullptr);
  ds.SetPosition(2);
  // From here on the position stays at 2, but fields are read from and written to the record of
  // position 0. The 11 written below therefore ends up there, and key 30 stays as it was.
  EXPECT_EQ(ds.UseExternalIndex(first), nullptr);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 10);
  ds.FieldByName("k")->SetAsInteger(11);
  EXPECT_EQ(ds.UseExternalIndex(nullptr), first);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 30);
  ds.SetPosition(0);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 11);

  // Deleting the external record drops it: no access reaches freed memory.
  ds.UseExternalIndex(first);
  // The position is 0, so this deletes the very record that is in use as the external one.
  ds.Delete();
  EXPECT_EQ(ds.UseExternalIndex(nullptr), nullptr);
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 20);

  // Closing frees the records, so it must also drop the external one. The check after reopening
  // shows that it does not come back.
  ds.UseExternalIndex(ds.GetExternalIndexData());
  ds.Close();
  EXPECT_EQ(ds.UseExternalIndex(nullptr), nullptr);  // closed: nothing changes
  ds.Open();
  EXPECT_EQ(ds.UseExternalIndex(nullptr), nullptr);
}

TEST_F(Records, TheCurrentRecordReadsRightAfterEveryChangeWithoutAMove) {
  // A read of the current record, then a change of the records (or of the
  // external record), then reads again without a move: they must see the
  // record now current, never the one read before.
  TMField* k = ds.FieldByName("k");
  // One change to the records: the position to start from, the action, and the position and key
  // expected afterwards.
  struct Case {
    const char* name;
    int from;
    std::function<void()> change;
    int position;
    int key;  // -1: null
  };
  // The cases capture this variable by reference, and the loop sets it anew before each change. A
  // pointer taken once would be stale, because every case closes the set and builds new records.
  void* fourth = nullptr;
  const Case cases[] = {
      {"delete", 1, [&] { ds.Delete(); }, 1, 30},
      {"delete the last", 3, [&] { ds.Delete(); }, 2, 30},
      {"append", 1, [&] { ds.Append(); }, 4, -1},
      {"exchange", 1, [&] { ds.Exchange(3); }, 3, 20},
      {"external record", 1, [&] { ds.UseExternalIndex(fourth); }, 1, 40},
      {"external record dropped", 1,
       [&] {
         ds.UseExternalIndex(fourth);
         // This read makes the external record the last one read, so dropping it has to bring the
         // reads back to position 1.
         EXPECT_EQ(k->GetAsInteger(), 40);
         ds.UseExternalIndex(nullptr);
       },
       1, 20},
      {"sort", 2,
       [&] {
         int cached = 0;
         // During the sort the handlers read whichever record is current at that moment, so the
         // field must follow each move. Calling the smaller key the greater one turns the order
         // round: 10 20 30 40 ends with 40 at position 0.
         ds.OnCacheCurrentValue.Code = [&](TMCustomDataSet*) { cached = k->GetAsInteger(); };
         ds.OnCompareCurrentValue.Code = [&](TMCustomDataSet*, TMDSCompareResult& r) {
           const int c = k->GetAsInteger();
           r = cached < c ? mcmpCacheGreater : cached > c ? mcmpCurrentGreater : mcmpCacheEqualsCurrent;
         };
         ds.QuickSort();  // descending
       },
       0, 40},
      {"write", 1, [&] { k->SetAsInteger(25); }, 1, 25},
      {"null", 1, [&] { k->SetNull(); }, 1, -1},
      {"reopen", 1,
       [&] {
         ds.Close();
         ds.Open();
         // The set is open again but empty, so the reads must raise 343 and not return the 20 read
         // before closing.
         EXPECT_EQ(CatchData([&] { k->GetIsNull(); }).Code, 343);
         EXPECT_EQ(CatchData([&] { k->GetAsInteger(); }).Code, 343);
         Fill(ds, {7});
       },
       0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds.Close();
    // The sort case's handlers capture a local of its lambda that is gone once the case ends, so
    // they must not stay attached.
    ds.OnCacheCurrentValue.Clear();
    ds.OnCompareCurrentValue.Clear();
    Fill(ds, {10, 20, 30, 40});
    ds.SetPosition(3);
    fourth = ds.GetExternalIndexData();
    ds.SetPosition(c.from);
    EXPECT_FALSE(k->GetIsNull());
    // Keys rise by ten from 10, so starting position 1 must read 20. This is also the read that
    // the change has to make outdated.
    EXPECT_EQ(k->GetAsInteger(), c.from * 10 + 10);
    c.change();
    EXPECT_EQ(ds.GetPosition(), c.position);
    EXPECT_EQ(k->GetIsNull(), c.key < 0);
    // A null key is expected to read as 0 and as empty text.
    EXPECT_EQ(k->GetAsInteger(), c.key < 0 ? 0 : c.key);
    EXPECT_EQ(k->GetAsString(), c.key < 0 ? AnsiString() : IntToStr(c.key));
  }
  // Emptied: reads raise, as they do on any empty data set.
  ds.SetPosition(0);
  EXPECT_EQ(k->GetAsInteger(), 7);
  ds.Clear();
  EXPECT_EQ(CatchData([&] { k->GetIsNull(); }).Code, 343);
  EXPECT_EQ(CatchData([&] { k->GetAsString(); }).Code, 343);
}

TEST_F(Records, ReadsCheckTheStateAsEveryDataSetDoes) {
  // The in-memory data set's own reads make the checks of the general way:
  // a receiver of the closing notice finds the data set closed although
  // its records are still there; a field without a slot reads defaults.
  TMField* k = ds.FieldByName("k");
  Fill(ds, {10, 20});
  // Added while the set is open, this field gets no slot. Its reads give null and the type's
  // default, and do not raise.
  TMField* late = ds.Fields()->Add();
  late->SetType(mftInteger);
  EXPECT_TRUE(late->GetIsNull());
  EXPECT_EQ(late->GetAsInteger(), 0);
  EXPECT_EQ(late->GetAsString(), "");
  EXPECT_EQ(late->GetAsDateTime(), TMField::NullDateTime);
  std::vector<int> codes;
  TMDataInterface link(nullptr, nullptr);
  link.OnNotify.Code = [&](TMDataInterface*, TMDataInterfaceAction a, int) {
    if (a != mdiaClosing) return;
    // The reads are caught inside the handler, so the codes are collected and no exception leaves
    // the notice.
    codes.push_back(CatchData([&] { k->GetIsNull(); }).Code);
    codes.push_back(CatchData([&] { k->GetAsInteger(); }).Code);
    codes.push_back(CatchData([&] { k->GetAsString(); }).Code);
  };
  link.SetDataSet(&ds);
  EXPECT_EQ(k->GetAsInteger(), 20);
  ds.Close();
  // The code is 341 and not 343: the closed state is checked before the question of a current
  // record.
  EXPECT_EQ(codes, (std::vector<int>{341, 341, 341}));
  EXPECT_EQ(CatchData([&] { k->GetAsFloat(); }).Code, 341);
}

TEST(RecordsFieldMoves, AFieldReadsTheDataSetOfTheCollectionItIsIn) {
  // A field taken into another data set's fields reads that data set, and
  // one in no collection has no data set.
  TMDataSet first(nullptr), second(nullptr);
  MakeKeyed(first);
  TMField* x = second.Fields()->Add();
  x->SetName("x");
  x->SetType(mftInteger);
  // Both sets have an integer in their first field, 10 here and 20 in the other set, so the value
  // read tells which set answered.
  Fill(first, {10});
  second.Open();
  second.Append();
  x->SetAsInteger(20);
  TMField* k = first.FieldByName("k");
  EXPECT_EQ(k->GetAsInteger(), 10);
  // The field k now reads the 20 that was written through x, because it looks into the current
  // record of its new set.
  k->SetCollection(second.Fields());
  EXPECT_EQ(k->GetDataSet(), &second);
  EXPECT_FALSE(k->GetIsNull());
  EXPECT_EQ(k->GetAsInteger(), 20);
  k->SetCollection(nullptr);
  EXPECT_EQ(CatchData([&] { k->GetAsInteger(); }).Code, 331);
  EXPECT_EQ(CatchData([&] { k->GetIsNull(); }).Code, 331);
  // No collection owns the field any more, so the test has to delete it.
  delete k;
}

TEST_F(Records, CopyingValuesByNameAndByIndex) {
  TMDataSet other(nullptr);
  TMField* t = other.Fields()->Add();
  t->SetName("t");
  t->SetType(mftString);
  TMField* x = other.Fields()->Add();
  x->SetName("x");
  x->SetType(mftInteger);
  other.Open();
  other.Append();
  t->SetAsString("hello");
  x->SetAsInteger(5);
  Fill(ds, {1});
  // Only "t" exists in both sets. The field "x" has no partner and is skipped, and "k" has no
  // source and keeps its 1.
  ds.CopyFieldValuesByName(&other);
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "hello");
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 1);
  // The copy by index puts this text into the integer field k, so it must be one that converts to
  // a number.
  t->SetAsString("42");
  ds.CopyFieldValuesByIndex(&other);  // t -> k, x -> t
  EXPECT_EQ(ds.FieldByName("k")->GetAsInteger(), 42);
  EXPECT_EQ(ds.FieldByName("t")->GetAsString(), "5");
  t->SetNull();
  ds.CopyFieldValuesByName(&other);
  // A null is copied as a null, not as an empty string.
  EXPECT_TRUE(ds.FieldByName("t")->GetIsNull());
}

TEST(RecordsInsert, TheInsertHookPutsAnEmptyRecordBeforeTheCurrentOne) {
  // Makes the insert hook callable. After DoInsert the position is applied again, so that the new
  // record at that place becomes the current one.
  struct Inserting : TMDataSet {
    Inserting() : TMDataSet(nullptr) {}
    void InsertHere() {
      DoInsert();
      ReapplyPosition();
    }
  } ds;
  MakeKeyed(ds);
  ds.Open();
  ds.InsertHere();  // into an empty set
  EXPECT_EQ(ds.GetCount(), 1);
  EXPECT_EQ(ds.GetPosition(), 0);
  ds.FieldByName("k")->SetAsInteger(1);
  // The set is already open, so this appends to it and gives the keys 1 and 2.
  Fill(ds, {2});
  ds.SetPosition(1);
  ds.InsertHere();
  EXPECT_EQ(ds.GetPosition(), 1);
  EXPECT_TRUE(ds.FieldByName("k")->GetIsNull());
  // Keys reports the null key of the inserted record as 0.
  EXPECT_EQ(Keys(ds), (std::vector<int>{1, 0, 2}));
}

TEST_F(Records, ARaisingOnDeleteDataStillFreesEveryRecordOnClose) {
  int a = 0, b = 0;
  Fill(ds, {1, 2, 3});
  ds.SetPosition(0);
  ds.SetData(&a);
  ds.SetPosition(2);
  ds.SetData(&b);
  int calls = 0;
  ds.OnDeleteData.Code = [&](TMCustomDataSet*, void*) {
    ++calls;
    throw Exception("cannot free");
  };
  // The first failure does not stop the close: both pointers are offered, the records are freed,
  // and only then does the exception reach the caller.
  EXPECT_THROW(ds.Close(), Exception);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ds.Values()->GetCount(), 0);
  ds.Open();
  EXPECT_EQ(ds.GetCount(), 0);
  Fill(ds, {4});
  ds.SetData(&a);
  // This handler captures nothing, because it is still called when the fixture destroys the set,
  // after calls and the other locals have ended.
  ds.OnDeleteData.Code = [](TMCustomDataSet*, void*) { throw Exception("cannot free"); };
  // Destroying an open set whose handler raises ends neither the program
  // nor leaks (the sanitizer run checks the latter).
}

TEST(RecordsModel, RandomEditsReadBackAsAPlainListHoldsThem) {
  // Appends, inserts, deletions, exchanges, writes and nulls at random
  // places, with reads near and far: after every step the record read at a
  // random position, and now and then every record, is what a plain list
  // of the same edits holds; private data is offered once per record.
  struct Editing : TMDataSet {
    Editing() : TMDataSet(nullptr) {}
    void InsertHere() {
      DoInsert();
      ReapplyPosition();
    }
  } ds;
  MakeKeyed(ds);
  int freed = 0;
  // Each record's data is a heap integer that this handler deletes. A second offer would be a
  // double delete, and a missed one leaves freed behind made.
  ds.OnDeleteData.Code = [&](TMCustomDataSet*, void* p) {
    ++freed;
    delete static_cast<int*>(p);
  };
  TMField* k = ds.FieldByName("k");
  TMField* t = ds.FieldByName("t");
  struct Row {
    // The defaults describe a record nobody has written to, so an insert needs no more than an
    // empty Row in the model.
    int key = -1;  // -1: null
    std::string text;
    bool textNull = true;
  };
  std::vector<Row> model;
  // The fixed seed makes a failing step repeatable.
  std::mt19937 gen(5);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  // Moves the position as a side effect, so each edit below sets its own. A failed ASSERT leaves
  // only this lambda, and the steps go on.
  auto check = [&](int pos) {
    ds.SetPosition(pos);
    ASSERT_EQ(ds.GetPosition(), pos);
    const Row& r = model[static_cast<std::size_t>(pos)];
    ASSERT_EQ(k->GetIsNull(), r.key < 0) << pos;
    if (r.key >= 0) {
      ASSERT_EQ(k->GetAsInteger(), r.key) << pos;
    }
    ASSERT_EQ(t->GetIsNull(), r.textNull) << pos;
    ASSERT_EQ(t->GetAsString(), r.text) << pos;
  };
  int made = 0;
  for (int round = 0; round < 3; ++round) {
    ds.Open();
    model.clear();
    for (int step = 0; step < 4000; ++step) {
      const int n = static_cast<int>(model.size());
      // Below 50 records every step appends, so pick(n) never gets 0 and there is always something
      // to delete or exchange. Above that, four steps in ten append, one inserts and one deletes,
      // so the list keeps growing.
      const int op = n < 50 ? 0 : pick(10);
      if (op <= 3) {  // append, mostly
        ds.Append();
        ds.SetData(new int(++made));
        k->SetAsInteger(step);
        // Each step number divisible by three gets the longer text.
        t->SetAsString("text " + std::to_string(step) + (step % 3 ? "" : " long enough to leave the string itself"));
        model.push_back({step, t->GetAsString(), false});
      } else if (op == 4) {  // insert before a record
        const int p = pick(n);
        ds.SetPosition(p);
        ds.InsertHere();
        // Inserted records get data as well, so the number freed on closing can be compared with
        // the record count.
        ds.SetData(new int(++made));
        model.insert(model.begin() + p, Row{});
      } else if (op == 5) {
        const int p = pick(n);
        ds.SetPosition(p);
        ds.Delete();
        model.erase(model.begin() + p);
      } else if (op == 6) {
        // The two places may be equal, which covers an exchange of a record with itself.
        const int a = pick(n), b = pick(n);
        ds.SetPosition(a);
        ds.Exchange(b);
        std::swap(model[static_cast<std::size_t>(a)], model[static_cast<std::size_t>(b)]);
      } else if (op == 7) {
        const int p = pick(n);
        ds.SetPosition(p);
        Row& r = model[static_cast<std::size_t>(p)];
        if (gen() % 2) {
          k->SetNull();
          r.key = -1;
        } else {
          t->SetNull();
          r.text.clear();
          r.textNull = true;
        }
      } else {  // a write far from the last place
        const int p = pick(n);
        ds.SetPosition(p);
        // Steps end at 3999, so a key from 100000 upwards shows at once that it came from this
        // branch.
        k->SetAsInteger(p + 100000);
        model[static_cast<std::size_t>(p)].key = p + 100000;
      }
      ASSERT_EQ(ds.GetCount(), static_cast<int>(model.size()));
      if (!model.empty()) check(pick(static_cast<int>(model.size())));
      // A full comparison takes place eight times in a round, after steps 499, 999 and so on up to
      // 3999. Checking everything after each step would be slow.
      if (step % 500 == 499)
        for (int p = 0; p < static_cast<int>(model.size()); ++p) check(p);
    }
    // Deletions during the round have already been counted, so only the difference belongs to this
    // close.
    const int before = freed;
    const int count = ds.GetCount();
    ds.Close();
    EXPECT_EQ(freed - before, count);
  }
  EXPECT_EQ(freed, made);
}

TEST(RecordsWide, ValuesAndNullsOfManyFieldsReadTheSameInPlaceAndThroughTheHooks) {
  // 150 fields of every type: the null marks span three words. A class
  // derived from the data set reads through the hooks; both must agree
  // after the same random writes and nulls.
  class Hooked : public TMDataSet {
   public:
    using TMDataSet::TMDataSet;
  };
  TMDataSet plain(nullptr);
  Hooked hooked(nullptr);
  // With five types taken in turn, each type has 30 fields.
  constexpr int kFields = 150;
  const TMFieldType types[] = {mftString, mftInteger, mftFloat, mftExtended, mftDateTime};
  for (TMDataSet* ds : {&plain, static_cast<TMDataSet*>(&hooked)}) {
    for (int i = 0; i < kFields; ++i) {
      TMField* f = ds->Fields()->Add();
      f->SetName("f" + std::to_string(i));
      f->SetType(types[i % 5]);
    }
    ds->Open();
    // The generator is created anew with the same seed for each set, so both receive the same
    // writes in the same order.
    std::mt19937 gen(150);
    for (int r = 0; r < 40; ++r) {
      ds->Append();
      for (int i = 0; i < kFields; ++i) {
        TMField* f = ds->Fields()->GetFields(i);
        // On 0 the field is never written, and on 3 it is written and then set to null. On 1 and 2
        // it keeps a value, so about half of the fields end up null.
        const unsigned pick = gen() % 4;
        if (pick == 0) continue;
        if (pick == 3) {
          f->SetAsInteger(static_cast<int>(gen() % 1000));
          f->SetNull();
          continue;
        }
        switch (types[i % 5]) {
          // A pick of 2 writes an empty string, so the two sets must also agree on how that
          // differs from a null.
          case mftString: f->SetAsString(pick == 1 ? AnsiString("Łódź ") + std::to_string(r) : AnsiString()); break;
          case mftInteger: f->SetAsInteger(static_cast<int>(gen()) - 5); break;
          default: f->SetAsFloat(static_cast<double>(gen() % 100000) / 7.0); break;
        }
      }
    }
  }
  // The walk below tests only the first set for its end, so the counts have to match first.
  ASSERT_EQ(plain.GetCount(), 40);
  ASSERT_EQ(hooked.GetCount(), 40);
  int nulls = 0;
  for (plain.First(), hooked.First(); !plain.Eof(); plain.Next(), hooked.Next())
    for (int i = 0; i < kFields; ++i) {
      TMField* a = plain.Fields()->GetFields(i);
      TMField* b = hooked.Fields()->GetFields(i);
      ASSERT_EQ(a->GetIsNull(), b->GetIsNull()) << plain.GetPosition() << " " << i;
      nulls += a->GetIsNull();
      ASSERT_EQ(a->GetAsString(), b->GetAsString()) << plain.GetPosition() << " " << i;
      // The text fields hold words that are not numbers, so they are not compared as floats.
      if (types[i % 5] != mftString) {
        ASSERT_EQ(a->GetAsFloat(), b->GetAsFloat()) << plain.GetPosition() << " " << i;
      }
    }
  // Of 6000 values about 3000 should be null. The limits of 1500 and 4500 catch null marks that
  // are nearly all set or nearly all clear in both sets, where the comparison alone would still
  // pass.
  EXPECT_GT(nulls, 40 * kFields / 4);
  EXPECT_LT(nulls, 40 * kFields * 3 / 4);
}
