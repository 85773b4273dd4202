// The record cache: block layout, imported flags, conversions of the
// checked writes, backup, switch, compare and freeing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/data/data_cache.h"
#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Slots: 0 text, 1 integer, 2 float, 3 extended, 4 date-time.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t = 0; t < 5; ++t) {
      TMField* f = ds.Fields()->Add();
      f->SetName(AnsiString("f") + std::to_string(t));
      f->SetType(static_cast<TMFieldType>(t));
    }
    cache.AllocFields(ds.Fields());
    cache.Append(-2);
  }
  TMDataSet ds{nullptr};
  TMDataCache cache;
};

AnsiString Decimal() { return AnsiString(1, static_cast<char>(GetFormatSettings().DecimalSeparator)); }

}  // namespace

TEST(CacheLayout, ThreeFieldsMakeA63ByteBlock) {
  TMDataSet ds(nullptr);
  for (const char* n : {"a", "b", "c"}) ds.Fields()->Add()->SetName(n);
  TMDataCache cache;
  EXPECT_TRUE(cache.GetIsEmpty());
  EXPECT_EQ(cache.GetPosition(), -1);
  cache.AllocFields(ds.Fields());
  EXPECT_EQ(cache.BlockSize(), 63);
  EXPECT_EQ(cache.StateOffset(), 0);
  EXPECT_EQ(cache.UserDataOffset(), 4);
  EXPECT_EQ(cache.NewValuesOffset(), 12);
  EXPECT_EQ(cache.OldValuesOffset(), 36);
  EXPECT_EQ(cache.ImportedFlagsOffset(), 60);
  cache.FreeFields();
  EXPECT_EQ(cache.BlockSize(), 0);
  EXPECT_EQ(cache.FieldCount(), 0);
}

TEST_F(Cache, ImportedFlagsFollowTheState) {
  cache.Append(5);
  EXPECT_EQ(cache.GetStateOrDBPosition(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(cache.IsValueImported(i)) << i;
  cache.SetIntegerValueRaw(1, false, 3);
  EXPECT_TRUE(cache.IsValueImported(1));
  cache.SetStringValueRaw(0, true, "old");  // an old value marks nothing
  EXPECT_FALSE(cache.IsValueImported(0));
  cache.SetPosition(0);
  cache.Insert(-2);
  EXPECT_EQ(cache.GetPosition(), 0);
  EXPECT_EQ(cache.GetStateOrDBPosition(), -2);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.IsValueImported(i)) << i;
  EXPECT_EQ(cache.GetCount(), 3);
}

TEST_F(Cache, CheckedWritesConvertToTheSlotType) {
  struct Case {
    const char* what;
    std::function<void(TMDataCache&)> write;
    int slot;
    std::string expected;  // as read back in the slot's type
  };
  const AnsiString d = Decimal();
  auto read = [&](int slot) -> std::string {
    if (cache.IsValueNull(slot, false)) return "null";
    switch (slot) {
      case 0: return cache.GetStringValue(0, false);
      case 1: return std::to_string(cache.GetIntegerValue(1, false));
      case 2: return std::to_string(cache.GetFloatValue(2, false));
      case 3: return std::to_string(cache.GetExtendedValue(3, false));
      default: return std::to_string(static_cast<double>(cache.GetDateTimeValue(4, false)));
    }
  };
  const Case cases[] = {
      {"text 12.5 -> int", [](TMDataCache& c) { c.SetStringValue(1, false, "12.5"); }, 1, "0"},
      {"text ' 42 ' -> int", [](TMDataCache& c) { c.SetStringValue(1, false, " 42 "); }, 1, "42"},
      {"text no date -> date", [](TMDataCache& c) { c.SetStringValue(4, false, "tomorrow"); }, 4, "0.000000"},
      {"text -> float", [](TMDataCache& c) { c.SetStringValue(2, false, "1.25abc"); }, 2, "1.250000"},
      {"text junk -> float", [](TMDataCache& c) { c.SetStringValue(2, false, "abc"); }, 2, "0.000000"},
      {"double 2.5 -> int", [](TMDataCache& c) { c.SetFloatValue(1, false, 2.5); }, 1, "3"},
      {"double -2.5 -> int", [](TMDataCache& c) { c.SetFloatValue(1, false, -2.5); }, 1, "-3"},
      {"double huge -> int", [](TMDataCache& c) { c.SetFloatValue(1, false, 1e300); }, 1, "2147483647"},
      {"double 2.0 -> text", [](TMDataCache& c) { c.SetFloatValue(0, false, 2.0); }, 0, "2" + d + "0"},
      {"double 1/3 -> text", [](TMDataCache& c) { c.SetFloatValue(0, false, 1.0 / 3); }, 0, "0" + d + "333333"},
      {"int -> text", [](TMDataCache& c) { c.SetIntegerValue(0, false, -17); }, 0, "-17"},
      {"int -> date", [](TMDataCache& c) { c.SetIntegerValue(4, false, 3); }, 4, "3.000000"},
      {"date -> int", [](TMDataCache& c) { c.SetDateTimeValue(1, false, -2.75); }, 1, "-2"},
      {"extended -> int", [](TMDataCache& c) { c.SetExtendedValue(1, false, 7.5); }, 1, "8"},
      {"float -> extended", [](TMDataCache& c) { c.SetFloatValue(3, false, 0.5); }, 3, "0.500000"},
  };
  for (const Case& c : cases) {
    c.write(cache);
    EXPECT_EQ(read(c.slot), c.expected) << c.what;
  }
  // A date written to a text slot comes back from the compressed form.
  cache.SetDateTimeValue(0, false, 45000.5);
  const AnsiString text = cache.GetStringValue(0, false);
  cache.SetStringValue(4, false, text);
  EXPECT_DOUBLE_EQ(static_cast<double>(cache.GetDateTimeValue(4, false)), 45000.5) << text;
}

TEST_F(Cache, BackupCompareSwitchAndDrop) {
  EXPECT_FALSE(cache.HaveValuesChanged());
  cache.SetStringValueRaw(0, false, "Abc");
  EXPECT_TRUE(cache.HaveValuesChanged());  // one side null
  cache.SetIntegerValueRaw(1, false, 4);
  cache.SetFloatValueRaw(2, false, 1.5);
  cache.BackupNewValues();
  EXPECT_FALSE(cache.HaveValuesChanged());
  EXPECT_EQ(cache.GetStringValue(0, true), "Abc");
  cache.SetStringValueRaw(0, false, "abc");  // case counts
  EXPECT_TRUE(cache.HaveValuesChanged());
  cache.SetStringValueRaw(0, false, "Abc");
  cache.SetFloatValueRaw(2, false, NAN);
  cache.SetFloatValueRaw(2, true, NAN);
  EXPECT_TRUE(cache.HaveValuesChanged());  // a NaN always differs
  cache.SetFloatValueRaw(2, false, 1.5);
  cache.SetFloatValueRaw(2, true, 1.5);

  cache.SetIntegerValueRaw(1, false, 9);
  cache.SwitchValues();
  EXPECT_EQ(cache.GetIntegerValue(1, false), 4);
  EXPECT_EQ(cache.GetIntegerValue(1, true), 9);
  cache.SwitchValues();
  EXPECT_EQ(cache.GetIntegerValue(1, false), 9);
  EXPECT_EQ(cache.GetIntegerValue(1, true), 4);

  cache.SetValueNull(1, false);
  cache.BackupNewValues();  // a null new value nulls the old one
  EXPECT_TRUE(cache.IsValueNull(1, true));
  cache.DeleteOldValues();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.IsValueNull(i, true));
  cache.DeleteNewValues();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.IsValueNull(i, false) && cache.IsValueImported(i));
  EXPECT_EQ(cache.GetStringValue(0, false), "");
}

TEST_F(Cache, RecordsPositionsAndUserData) {
  std::vector<void*> freed;
  cache.OnDeleteUserData = [&](TMDataCache* sender, void* p) {
    EXPECT_EQ(sender, &cache);
    freed.push_back(p);
  };
  int user = 0;
  cache.SetData(&user);
  cache.Append(0);
  cache.Append(1);
  cache.SetPosition(cache.GetCount() + 5);
  EXPECT_EQ(cache.GetPosition(), 2);
  cache.Delete();
  EXPECT_EQ(cache.GetPosition(), 1);
  EXPECT_EQ(cache.GetStateOrDBPosition(), 0);
  EXPECT_TRUE(freed.empty());  // no user data: no call

  cache.SetPosition(0);
  cache.SetStringValueRaw(0, false, "first");
  cache.Exchange(1);
  EXPECT_EQ(cache.GetPosition(), 1);
  EXPECT_EQ(cache.GetStringValue(0, false), "first");
  EXPECT_EQ(cache.GetData(), &user);

  void* block = cache.ExtractCurrentDataForExternalIndex();
  cache.SetPosition(0);
  cache.ExternalBlock = block;
  EXPECT_EQ(cache.GetStringValue(0, false), "first");
  cache.ExternalBlock = nullptr;
  EXPECT_EQ(cache.GetStateOrDBPosition(), 0);

  cache.Clear();
  EXPECT_EQ(freed, (std::vector<void*>{&user}));
  EXPECT_TRUE(cache.GetIsEmpty());
  cache.FreeFields();
  cache.Clear();  // no storage: nothing
  EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(Cache, ARaisingUserDataHookStillFreesEveryBlock) {
  int a = 0, b = 0;
  cache.SetData(&a);
  cache.Append(0);
  cache.SetData(&b);
  cache.SetStringValueRaw(0, false, "kept until freed");
  int calls = 0;
  cache.OnDeleteUserData = [&](TMDataCache*, void*) {
    ++calls;
    throw Exception("cannot free");
  };
  EXPECT_THROW(cache.FreeFields(), Exception);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(cache.GetIsEmpty());
  EXPECT_EQ(cache.BlockSize(), 0);
}
