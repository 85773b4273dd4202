#include <gtest/gtest.h>

#include "lib/foundation/class_tools.h"
#include "platform/rtl/exceptions.h"

namespace {

// A chain TObject <- Exception <- Base <- Middle <- Leaf, where Leaf reuses
// the name "Base" to show that an own-class match stops the search.
class Base : public Exception {
  QX_CLASS(Base, Exception)
};
class Middle : public Base {
  QX_CLASS(Middle, Base)
};
class Leaf : public Middle {
 public:
  static const TClass* StaticClass() {
    static const TClass cls("Base", Middle::StaticClass());
    return &cls;
  }
  const TClass* ClassType() const override { return StaticClass(); }
};

}  // namespace

TEST(IsNameOfObjectParentClass, NullObjectIsNeverAMatch) {
  for (const char* name : {"", "TObject", "Exception"})
    EXPECT_FALSE(IsNameOfObjectParentClass(nullptr, name, true)) << name;
}

TEST(IsNameOfObjectParentClass, OwnClassAndAncestors) {
  const Middle m;
  struct Case {
    const char* name;
    bool includeOwn;
    bool expected;
  };
  const Case cases[] = {
      {"Middle", true, true},     {"Middle", false, false},  {"Base", true, true},
      {"Base", false, true},      {"Exception", false, true}, {"TObject", true, true},
      {"middle", true, false},    {"BASE", true, false},     {"EMException", true, false},
      {"", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNameOfObjectParentClass(&m, c.name, c.includeOwn), c.expected)
        << c.name << " " << c.includeOwn;
}

TEST(IsNameOfObjectParentClass, OwnClassNameDecidesEvenWhenAnAncestorSharesIt) {
  const Leaf leaf;
  EXPECT_TRUE(IsNameOfObjectParentClass(&leaf, "Base", true));
  EXPECT_FALSE(IsNameOfObjectParentClass(&leaf, "Base", false));
  EXPECT_TRUE(IsNameOfObjectParentClass(&leaf, "Middle", false));
}

TEST(IsNameOfObjectParentClass, RunTimeExceptions) {
  const EAbort abort("x");
  EXPECT_TRUE(IsNameOfObjectParentClass(&abort, "EAbort", true));
  EXPECT_TRUE(IsNameOfObjectParentClass(&abort, "Exception", true));
  EXPECT_FALSE(IsNameOfObjectParentClass(&abort, "EConvertError", true));
}

TEST(VexShiftOneColor, BlendAndContrastRule) {
  struct Case {
    int source, target, percent, contrast, expected;
  };
  const Case cases[] = {
      {0, 255, 50, 0, 127},     {0, 255, 0, 0, 0},        {0, 255, 100, 0, 255},
      {255, 0, 50, 0, 127},     {100, 0, 50, 80, 150},    {200, 255, 50, 80, 173},
      {100, 0, 50, 40, 50},     // 50 is not below 40: no turn
      {200, 255, 50, 40, 227},  // 28 is not below 22
      {0x1FF, 0x100, 100, 0, 0},  // only the low eight bits count
      {10, 250, 150, 0, 255},   // percent used as given; result clamped
      {250, 10, 150, 0, 0},     {10, 0, 100, 100, 20},    // turned around: 2a - 0
      {250, 255, 100, 100, 245},  // light channel turned around toward black
      {0, 0, 50, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VexShiftOneColor(c.source, c.target, c.percent, c.contrast), c.expected)
        << c.source << " " << c.target << " " << c.percent << " " << c.contrast;
}

TEST(VexShiftColor, ChannelsPercentClampAndSystemColours) {
  EXPECT_EQ(VexShiftColor(clBlack, clWhite, 50, 0), RGB(127, 127, 127));
  EXPECT_EQ(VexShiftColor(RGB(10, 20, 30), clWhite, 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(VexShiftColor(RGB(10, 20, 30), RGB(200, 100, 50), 100, 0), RGB(200, 100, 50));
  EXPECT_EQ(VexShiftColor(clBlack, clWhite, 150, 0), clWhite);
  EXPECT_EQ(VexShiftColor(RGB(10, 20, 30), clWhite, -5, 0), RGB(10, 20, 30));
  // Channels move separately: red 0->200, green 100->100, blue 200->0.
  EXPECT_EQ(VexShiftColor(RGB(0, 100, 200), RGB(200, 100, 0), 50, 0), RGB(100, 100, 100));
  // A top byte other than a system colour's is dropped.
  EXPECT_EQ(VexShiftColor(0x01000000 | RGB(1, 2, 3), clBlack, 0, 0), RGB(1, 2, 3));
  // System colours shift by their current RGB value.
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(VexShiftColor(clBtnFace, clBtnFace, 50, 0), face);
  EXPECT_EQ(VexShiftColor(clBtnFace, clBlack, 0, 0), face);
  EXPECT_EQ(VexShiftColor(clWhite, clBtnFace, 100, 0), face);
  // Contrast is clamped to 100: (100, 0, 50, 500) behaves as contrast 100.
  EXPECT_EQ(VexShiftColor(RGB(100, 100, 100), clBlack, 50, 500), RGB(150, 150, 150));
}
